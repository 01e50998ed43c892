// Pixel format kernels: widening of 8- and 16-bit samples to float planes, narrowing of
// floats to bytes with rounding, clamping and dither, four-channel interleaving, and a
// fast signed power for gamma-like curves. Conventions as in plane_kernels.h.
#pragma once

#include <cstdint>

namespace brelka {

// ---- widening (u unsigned 8- or 16-bit samples; x, y float planes) ----

void BytesToFloat(const uint8_t* u, float* out, int64_t n);                                  // u
void BytesAffineAdd(const uint8_t* u, const float* x, float* out, int64_t n, float s, float t);   // s u + t + x
void WordsAffineAdd(const uint16_t* u, const float* x, float* out, int64_t n, float s, float t);  // s u + t + x
void BytesAffineMulAdd(const uint8_t* u, const float* x, const float* y, float* out, int64_t n, float s,
                       float t);                                                             // (s u + t) x + y
void WordsAffineMulAdd(const uint16_t* u, const float* x, const float* y, float* out, int64_t n, float s,
                       float t);                                                             // (s u + t) x + y

// ---- narrowing to bytes: rounded to nearest (ties to even), clamped to [0, 255], NaN to 0 ----

void FloatToBytes(const float* x, uint8_t* out, int64_t n);
void FloatAffineToBytes(const float* x, uint8_t* out, int64_t n, float s, float t);  // round(s x + t)
// round(x[i] + dither[j]) with j = start, advancing by one per element and wrapping from 255
// to 0; dither holds 256 floats. The start index is meant to be a multiple of 8 (others are
// served too, the first elements then one at a time).
void FloatDitherToBytes(const float* x, uint8_t* out, int64_t n, const float* dither, int start);

// ---- four-channel interleaving (channel order as stored) ----

// Pixels of four bytes to four byte planes (plane k receives byte k of every pixel), and back.
void SplitChannels4x8(const uint8_t* pixels, uint8_t* plane0, uint8_t* plane1, uint8_t* plane2,
                      uint8_t* plane3, int64_t count);
void MergeChannels4x8(const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                      const uint8_t* plane3, uint8_t* pixels, int64_t count);
// Pixels of four floats to four planes: NaN and +-Inf become 0, values are clamped to
// [-2.1260088e9, 2.1260088e9], with signedRoot replaced by sign(v) sqrt|v|, then times k.
void SplitChannels4xFloat(const float* pixels, float* plane0, float* plane1, float* plane2, float* plane3,
                          bool signedRoot, float k, int64_t count);
// Four planes to pixels of four floats: v k, with signedSquare then (v k) |v k|.
void MergeChannels4xFloat(const float* plane0, const float* plane1, const float* plane2,
                          const float* plane3, float* pixels, bool signedSquare, float k, int64_t count);

// c sign(y) |y|^b with y = a x, from a fast logarithm and exponential (relative error about
// 1e-3); 0 gives 0.
void SignedPower(const float* src, float* dst, int64_t count, float a, float b, float c);

}  // namespace brelka
