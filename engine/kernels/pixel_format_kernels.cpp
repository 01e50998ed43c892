/*
 * Forwards each call, arguments unchanged, to the entry of the same name in the table that
 * kernels() returns. The table is fetched anew on every call and nothing is kept here between
 * calls. No count, pointer or overlap is checked on the way, so any such limits are those of the
 * installed kernel, and the entry must be filled before its first use.
 */
#include "engine/kernels/pixel_format_kernels.h"

#include "engine/kernels/kernel_table.h"

namespace brelka {

void BytesToFloat(const uint8_t* u, float* out, int64_t n) { kernels().BytesToFloat(u, out, n); }
// s and t are neighbouring floats passed by position, so swapping them still compiles.
void BytesAffineAdd(const uint8_t* u, const float* x, float* out, int64_t n, float s, float t) {
    kernels().BytesAffineAdd(u, x, out, n, s, t);
}
void WordsAffineAdd(const uint16_t* u, const float* x, float* out, int64_t n, float s, float t) {
    kernels().WordsAffineAdd(u, x, out, n, s, t);
}
void BytesAffineMulAdd(const uint8_t* u, const float* x, const float* y, float* out, int64_t n, float s,
                       float t) {
    kernels().BytesAffineMulAdd(u, x, y, out, n, s, t);
}
void WordsAffineMulAdd(const uint16_t* u, const float* x, const float* y, float* out, int64_t n, float s,
                       float t) {
    kernels().WordsAffineMulAdd(u, x, y, out, n, s, t);
}
void FloatToBytes(const float* x, uint8_t* out, int64_t n) { kernels().FloatToBytes(x, out, n); }
void FloatAffineToBytes(const float* x, uint8_t* out, int64_t n, float s, float t) {
    kernels().FloatAffineToBytes(x, out, n, s, t);
}
// start goes through as given; it is neither reduced nor range-checked at this level.
void FloatDitherToBytes(const float* x, uint8_t* out, int64_t n, const float* dither, int start) {
    kernels().FloatDitherToBytes(x, out, n, dither, start);
}
void SplitChannels4x8(const uint8_t* pixels, uint8_t* plane0, uint8_t* plane1, uint8_t* plane2,
                      uint8_t* plane3, int64_t count) {
    kernels().SplitChannels4x8(pixels, plane0, plane1, plane2, plane3, count);
}
void MergeChannels4x8(const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                      const uint8_t* plane3, uint8_t* pixels, int64_t count) {
    kernels().MergeChannels4x8(plane0, plane1, plane2, plane3, pixels, count);
}
// The planes are told apart by position alone, and MergeChannels4xFloat takes them in the same
// order. Its flag and k are separate arguments, and nothing here ties them to the ones used for
// splitting.
void SplitChannels4xFloat(const float* pixels, float* plane0, float* plane1, float* plane2, float* plane3,
                          bool signedRoot, float k, int64_t count) {
    kernels().SplitChannels4xFloat(pixels, plane0, plane1, plane2, plane3, signedRoot, k, count);
}
void MergeChannels4xFloat(const float* plane0, const float* plane1, const float* plane2,
                          const float* plane3, float* pixels, bool signedSquare, float k, int64_t count) {
    kernels().MergeChannels4xFloat(plane0, plane1, plane2, plane3, pixels, signedSquare, k, count);
}
void SignedPower(const float* src, float* dst, int64_t count, float a, float b, float c) {
    kernels().SignedPower(src, dst, count, a, b, c);
}

}  // namespace brelka
