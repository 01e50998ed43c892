// Reference loops of the pixel format kernels.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/pixel_format_ops_p.h"

namespace brelka::simd {
namespace {

void bytesToFloat(const uint8_t* u, float* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) out[i] = static_cast<float>(u[i]);
}

template <class Sample>
void affineAdd(const Sample* u, const float* x, float* out, int64_t n, float s, float t) {
    // The sample arrives as a double, so the sum is formed in double and rounded to float once.
    // That parameter type also lets the byte-named rule serve 16-bit samples.
    for (int64_t i = 0; i < n; ++i) out[i] = bytesAffineAdd(u[i], x[i], s, t);
}

template <class Sample>
void affineMulAddPlanes(const Sample* u, const float* x, const float* y, float* out, int64_t n,
                        float s, float t) {
    // Offset and scale apply to the sample before x does: u = 10, s = 0.5, t = 1, x = 2, y = 3
    // gives 6 * 2 + 3 = 15.
    for (int64_t i = 0; i < n; ++i) out[i] = affineMulAdd(u[i], x[i], y[i], s, t);
}

void floatToBytes(const float* x, uint8_t* out, int64_t n) {
    // Ties go to the even integer: 2.5 gives 2 and 3.5 gives 4, while 300 gives 255.
    for (int64_t i = 0; i < n; ++i) out[i] = toByte(x[i]);
}

void floatAffineToBytes(const float* x, uint8_t* out, int64_t n, float s, float t) {
    for (int64_t i = 0; i < n; ++i) out[i] = toByte(static_cast<float>(double(s) * x[i] + t));
}

void floatDitherToBytes(const float* x, uint8_t* out, int64_t n, const float* dither, int start) {
    // The mask keeps the index inside the 256 entries for any start, negative ones included: -1
    // begins at entry 255, and 260 at entry 4.
    int j = start & 255;
    for (int64_t i = 0; i < n; ++i, j = (j + 1) & 255) out[i] = toByte(x[i] + dither[j]);
}

void splitChannels4x8(const uint8_t* pixels, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint8_t* p3,
                      int64_t count) {
    for (int64_t i = 0; i < count; ++i) splitPixel8(pixels + 4 * i, p0 + i, p1 + i, p2 + i, p3 + i);
}

void mergeChannels4x8(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3,
                      uint8_t* pixels, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        pixels[4 * i] = p0[i];
        pixels[4 * i + 1] = p1[i];
        pixels[4 * i + 2] = p2[i];
        pixels[4 * i + 3] = p3[i];
    }
}

void splitChannels4xFloat(const float* pixels, float* p0, float* p1, float* p2, float* p3,
                          bool signedRoot, float k, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        // A value that is not finite becomes 0 before the clamp, so an infinity does not end up at
        // the limit. With signedRoot and k = 2, -9 becomes -3 and then -6.
        p0[i] = splitValue(pixels[4 * i], signedRoot, k);
        p1[i] = splitValue(pixels[4 * i + 1], signedRoot, k);
        p2[i] = splitValue(pixels[4 * i + 2], signedRoot, k);
        p3[i] = splitValue(pixels[4 * i + 3], signedRoot, k);
    }
}

void mergeChannels4xFloat(const float* p0, const float* p1, const float* p2, const float* p3,
                          float* pixels, bool signedSquare, float k, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        // The scale comes before the square, so k counts twice: v = -3 with k = 0.5 gives -1.5 *
        // 1.5 = -2.25. Merging with 1 / k therefore undoes a split with k, apart from rounding and
        // replaced or clamped values.
        pixels[4 * i] = mergeValue(p0[i], signedSquare, k);
        pixels[4 * i + 1] = mergeValue(p1[i], signedSquare, k);
        pixels[4 * i + 2] = mergeValue(p2[i], signedSquare, k);
        pixels[4 * i + 3] = mergeValue(p3[i], signedSquare, k);
    }
}

}  // namespace

namespace reference {

// c sign(y) |y|^b with y = a x, exactly; 0 stays 0.
void signedPower(const float* src, float* dst, int64_t count, float a, float b, float c) {
    for (int64_t i = 0; i < count; ++i) {
        const float y = a * src[i];
        // pow would give 1 for exponent 0 and infinity for a negative exponent, so zero is settled
        // here. The test is on the product, so an a * x that underflows to zero, or is -0, also
        // stores +0.
        if (y == 0.0f) {
            dst[i] = 0.0f;
            continue;
        }
        // The power is taken of the magnitude because pow of a negative base with a fractional
        // exponent is NaN; the sign returns in the next step. With a = 2, x = -2, b = 0.5, c = 3:
        // y = -4, the power is 2 and the result -6.
        const double power = __builtin_pow(absd(y), b);
        dst[i] = static_cast<float>(c * (y < 0.0f ? -power : power));
    }
}

}  // namespace reference

void installPixelFormatReference(KernelTable& t) {
    t.BytesToFloat = &bytesToFloat;
    t.BytesAffineAdd = &affineAdd<uint8_t>;
    t.WordsAffineAdd = &affineAdd<uint16_t>;
    t.BytesAffineMulAdd = &affineMulAddPlanes<uint8_t>;
    t.WordsAffineMulAdd = &affineMulAddPlanes<uint16_t>;
    t.FloatToBytes = &floatToBytes;
    t.FloatAffineToBytes = &floatAffineToBytes;
    t.FloatDitherToBytes = &floatDitherToBytes;
    t.SplitChannels4x8 = &splitChannels4x8;
    t.MergeChannels4x8 = &mergeChannels4x8;
    t.SplitChannels4xFloat = &splitChannels4xFloat;
    t.MergeChannels4xFloat = &mergeChannels4xFloat;
    // This loop sits in a named namespace, unlike the others here, because the SSE2 and AVX2 forms
    // call it for their last elements.
    t.SignedPower = &reference::signedPower;
}

}  // namespace brelka::simd
