// SSE2 forms of the pixel format kernels.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/pixel_format_ops_p.h"

namespace brelka::simd {
namespace {

void bytesToFloat(const uint8_t* u, float* out, int64_t n) {
    int64_t i = 0;
    // A round needs eight whole samples because widen loads eight at once; n = 19 runs two rounds
    // and leaves three to the scalar loop. Bytes convert to float exactly, so both loops give the
    // same bits.
    for (; n - i >= 8; i += 8) {
        F4 lo, hi;
        widen(u + i, lo, hi);
        lo.store(out + i);
        hi.store(out + i + 4);
    }
    for (; i < n; ++i) out[i] = static_cast<float>(u[i]);
}

template <class Sample>
void affineAdd(const Sample* u, const float* x, float* out, int64_t n, float s, float t) {
    const F4 vs = F4::splat(s), vt = F4::splat(t);
    int64_t i = 0;
    for (; n - i >= 8; i += 8) {
        F4 lo, hi;
        // Overload resolution on Sample picks the byte or the word form of widen; both consume
        // eight samples, so one loop serves both instantiations.
        widen(u + i, lo, hi);
        // The rounds work in float and round at each operation, while the tail works in double and
        // rounds once. The last bits of a result can therefore depend on whether its element fell
        // in a round or in the tail.
        const F4 a = (vs * lo + vt) + F4::load(x + i);
        const F4 b = (vs * hi + vt) + F4::load(x + i + 4);
        a.store(out + i);
        b.store(out + i + 4);
    }
    for (; i < n; ++i) out[i] = bytesAffineAdd(u[i], x[i], s, t);
}

template <class Sample>
void affineMulAddPlanes(const Sample* u, const float* x, const float* y, float* out, int64_t n,
                        float s, float t) {
    const F4 vs = F4::splat(s), vt = F4::splat(t);
    int64_t i = 0;
    for (; n - i >= 8; i += 8) {
        F4 lo, hi;
        widen(u + i, lo, hi);
        // The parentheses hold the order of the scalar rule affineMulAdd: the scaled and shifted
        // sample is the factor of x, and y is added last.
        const F4 a = (vs * lo + vt) * F4::load(x + i) + F4::load(y + i);
        const F4 b = (vs * hi + vt) * F4::load(x + i + 4) + F4::load(y + i + 4);
        a.store(out + i);
        b.store(out + i + 4);
    }
    for (; i < n; ++i) out[i] = affineMulAdd(u[i], x[i], y[i], s, t);
}

void floatToBytes(const float* x, uint8_t* out, int64_t n) {
    // The inner call converts the full groups of eight and returns the first index it left, which
    // is where the tail starts. With n < 8 it returns 0 and the tail does everything.
    floatToBytesTail(x, out, floatToBytesSse(x, out, 0, n), n);
}

void floatAffineToBytes(const float* x, uint8_t* out, int64_t n, float s, float t) {
    // Both stages need the same s and t: the SSE rounds apply them in float, the tail in double
    // before rounding to float and then to a byte.
    floatAffineToBytesTail(x, out, floatAffineToBytesSse(x, out, 0, n, s, t), n, s, t);
}

void floatDitherToBytes(const float* x, uint8_t* out, int64_t n, const float* dither, int start) {
    // With start = 253 the lead-in loop handles three elements with entries 253, 254 and 255, and
    // the rounds then begin at entry 0. An n smaller than the lead-in ends there, and the later
    // loops do not run.
    int j = start & 255;
    int64_t i = 0;
    // The vector rounds read eight consecutive table entries from a multiple of 8.
    for (; i < n && (j & 7) != 0; ++i, j = (j + 1) & 255) out[i] = toByte(x[i] + dither[j]);
    // Here j is a multiple of 8 and at most 248, so a round reads no further than entry 255 and
    // the wrap to 0 falls between rounds. Without the lead-in a round could run past the table's
    // end.
    for (; n - i >= 8; i += 8, j = (j + 8) & 255)
        storeBytes8(F4::load(x + i) + F4::load(dither + j), F4::load(x + i + 4) + F4::load(dither + j + 4),
                    out + i);
    for (; i < n; ++i, j = (j + 1) & 255) out[i] = toByte(x[i] + dither[j]);
}

// Gathers one byte from each of sixteen pixels, in pixel order. Pixel bytes 10 20 30 40 (hex) load
// as 0x40302010 on little-endian x86, so Shift = 16 leaves 0x4030 and the mask 0x30. The mask
// matters because both packs saturate: an unmasked 0x4030 would come out as 255.
template <int Shift>
__m128i channelBytes(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i mask = _mm_set1_epi32(0xff);
    const __m128i ab = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, Shift), mask),
                                       _mm_and_si128(_mm_srli_epi32(b, Shift), mask));
    const __m128i cd = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(c, Shift), mask),
                                       _mm_and_si128(_mm_srli_epi32(d, Shift), mask));
    return _mm_packus_epi16(ab, cd);
}

void splitChannels4x8(const uint8_t* pixels, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint8_t* p3,
                      int64_t count) {
    int64_t i = 0;
    // Sixteen pixels are 64 bytes, exactly four registers, and yield one full register for each
    // plane.
    for (; count - i >= 16; i += 16) {
        const __m128i* in = reinterpret_cast<const __m128i*>(pixels + 4 * i);
        const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p0 + i), channelBytes<0>(a, b, c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p1 + i), channelBytes<8>(a, b, c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p2 + i), channelBytes<16>(a, b, c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p3 + i), channelBytes<24>(a, b, c, d));
    }
    for (; i < count; ++i) splitPixel8(pixels + 4 * i, p0 + i, p1 + i, p2 + i, p3 + i);
}

void mergeChannels4x8(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3,
                      uint8_t* pixels, int64_t count) {
    int64_t i = 0;
    for (; count - i >= 16; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3 + i));
        // Interleaving bytes first gives pairs a0 b0 a1 b1 and c0 d0 c1 d1; interleaving those
        // pairs as 16-bit units then gives a0 b0 c0 d0, a whole pixel. The low halves hold pixels
        // 0 to 7 and the high halves 8 to 15, so the four stores must keep this order.
        const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
        const __m128i cd0 = _mm_unpacklo_epi8(c, d), cd1 = _mm_unpackhi_epi8(c, d);
        __m128i* out = reinterpret_cast<__m128i*>(pixels + 4 * i);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(ab0, cd0));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(ab0, cd0));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(ab1, cd1));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(ab1, cd1));
    }
    for (; i < count; ++i) {
        pixels[4 * i] = p0[i];
        pixels[4 * i + 1] = p1[i];
        pixels[4 * i + 2] = p2[i];
        pixels[4 * i + 3] = p3[i];
    }
}

F4 splitVector(F4 v, bool signedRoot, F4 k) {
    // The comparison is false for NaN and for both infinities, and the all-zero mask then clears
    // the value. This has to precede the clamp, which would otherwise turn an infinity into the
    // limit.
    v = v & lessMask(vabs(v), F4::splat(__builtin_inff()));  // NaN and +-Inf to 0
    v = vmin(vmax(v, F4::splat(-kSplitClamp)), F4::splat(kSplitClamp));
    // The root is taken of the magnitude, since the root of a negative number is NaN, and the sign
    // bit is put back afterwards: -9 gives -3.
    if (signedRoot) v = vsqrt(vabs(v)) | signBits(v);
    return v * k;
}

void splitChannels4xFloat(const float* pixels, float* p0, float* p1, float* p2, float* p3,
                          bool signedRoot, float k, int64_t count) {
    const F4 vk = F4::splat(k);
    int64_t i = 0;
    for (; count - i >= 4; i += 4) {
        const float* in = pixels + 4 * i;
        __m128 a = _mm_loadu_ps(in), b = _mm_loadu_ps(in + 4);
        __m128 c = _mm_loadu_ps(in + 8), d = _mm_loadu_ps(in + 12);
        // Before the transpose each register holds one pixel; after it, a holds channel 0 of all
        // four pixels, b channel 1, and so on, ready for one store per plane.
        _MM_TRANSPOSE4_PS(a, b, c, d);
        splitVector({a}, signedRoot, vk).store(p0 + i);
        splitVector({b}, signedRoot, vk).store(p1 + i);
        splitVector({c}, signedRoot, vk).store(p2 + i);
        splitVector({d}, signedRoot, vk).store(p3 + i);
    }
    for (; i < count; ++i) {
        p0[i] = splitValue(pixels[4 * i], signedRoot, k);
        p1[i] = splitValue(pixels[4 * i + 1], signedRoot, k);
        p2[i] = splitValue(pixels[4 * i + 2], signedRoot, k);
        p3[i] = splitValue(pixels[4 * i + 3], signedRoot, k);
    }
}

__m128 mergeVector(const float* p, bool signedSquare, F4 k) {
    // Scaling comes before the optional square, as in mergeValue, so that k enters the squared
    // result twice.
    const F4 v = F4::load(p) * k;
    return signedSquare ? (v * vabs(v)).v : v.v;
}

void mergeChannels4xFloat(const float* p0, const float* p1, const float* p2, const float* p3,
                          float* pixels, bool signedSquare, float k, int64_t count) {
    const F4 vk = F4::splat(k);
    int64_t i = 0;
    for (; count - i >= 4; i += 4) {
        __m128 a = mergeVector(p0 + i, signedSquare, vk), b = mergeVector(p1 + i, signedSquare, vk);
        __m128 c = mergeVector(p2 + i, signedSquare, vk), d = mergeVector(p3 + i, signedSquare, vk);
        // The transpose runs the other way here: registers enter as four values of one plane and
        // leave as one complete pixel each.
        _MM_TRANSPOSE4_PS(a, b, c, d);
        float* out = pixels + 4 * i;
        _mm_storeu_ps(out, a);
        _mm_storeu_ps(out + 4, b);
        _mm_storeu_ps(out + 8, c);
        _mm_storeu_ps(out + 12, d);
    }
    for (; i < count; ++i) {
        pixels[4 * i] = mergeValue(p0[i], signedSquare, k);
        pixels[4 * i + 1] = mergeValue(p1[i], signedSquare, k);
        pixels[4 * i + 2] = mergeValue(p2[i], signedSquare, k);
        pixels[4 * i + 3] = mergeValue(p3[i], signedSquare, k);
    }
}

void signedPower(const float* src, float* dst, int64_t count, float a, float b, float c) {
    // The rounds use the fast approximation and the remainder exact pow: with count = 10, elements
    // 0 to 7 are approximate and 8 and 9 exact. Equal inputs can thus give slightly different
    // outputs at different positions.
    const int64_t i = signedPowerRounds<F4>(src, dst, 0, count, a, b, c);
    reference::signedPower(src + i, dst + i, count - i, a, b, c);
}

}  // namespace

// Assigns the same entries as installPixelFormatReference, so whichever of the two runs last
// decides them all. The AVX2 installers replace only some of these entries and must run after this
// one for their forms to stay in place.
void installPixelFormatSse2(KernelTable& t) {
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
    t.SignedPower = &signedPower;
}

}  // namespace brelka::simd
