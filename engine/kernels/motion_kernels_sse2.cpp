// SSE2 forms of the motion kernels (16-byte integer rows, 4-wide floats); the float block
// kernels are the templates of motion_ops_p.h at 4 lanes.
#include "engine/kernels/motion_install_p.h"
#include "engine/kernels/motion_ops_p.h"

namespace brelka::simd {
namespace {

// ---- luma rows ----

void lumaRow8(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, int64_t n) {
    // Interleaving with zero widens bytes to words, needed because the weighted sum reaches 1020.
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = load128(a + i), vb = load128(b + i), vc = load128(c + i);
        const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vc, zero)),
                                         _mm_slli_epi16(_mm_unpacklo_epi8(vb, zero), 1));
        const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vc, zero)),
                                         _mm_slli_epi16(_mm_unpackhi_epi8(vb, zero), 1));
        // The pack restores the order that the low and high unpacks split, and its saturation
        // never acts as the shifted sums end at 255.
        store128(out + i, _mm_packus_epi16(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2)));
    }
    // The remaining 0 to 15 samples use the scalar formula, so nothing beyond n is read or
    // written.
    for (; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] + 2 * b[i] + c[i]) >> 2);
}

void lumaRow16(const uint16_t* a, const uint16_t* b, const uint16_t* c, uint8_t* out, int64_t n) {
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    // Eight samples per round: they widen to two vectors of 32-bit sums and shrink to eight output
    // bytes.
    for (; i + 8 <= n; i += 8) {
        const __m128i va = load128(a + i), vb = load128(b + i), vc = load128(c + i);
        const __m128i lo = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(va, zero), _mm_unpacklo_epi16(vc, zero)),
                                         _mm_slli_epi32(_mm_unpacklo_epi16(vb, zero), 1));
        const __m128i hi = _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(va, zero), _mm_unpackhi_epi16(vc, zero)),
                                         _mm_slli_epi32(_mm_unpackhi_epi16(vb, zero), 1));
        // At most 255 (4 x 65535 >> 10), so the signed packs keep every value.
        const __m128i words = _mm_packs_epi32(_mm_srli_epi32(lo, 10), _mm_srli_epi32(hi, 10));
        // Both halves of the packed vector hold the same eight bytes, and storing only the low
        // half keeps the write inside the round.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    for (; i < n; ++i) {
        const uint32_t v = (uint32_t{a[i]} + 2 * uint32_t{b[i]} + c[i]) >> 10;
        out[i] = static_cast<uint8_t>(v < 255 ? v : 255);
    }
}

void lumaRowF(const float* a, const float* b, const float* c, uint8_t* out, int64_t n) {
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 vb = _mm_loadu_ps(b + i);
        // The grouping (a + (b + b)) + c is that of the reference; another order could round
        // differently and change a byte.
        const __m128 v = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_loadu_ps(a + i), _mm_add_ps(vb, vb)), _mm_loadu_ps(c + i)),
                                    _mm_set1_ps(0.25f));
        // The values are already 0..255, so both packs only narrow them and the four results end
        // up in the lowest four bytes.
        const __m128i words = _mm_packs_epi32(clampRound255(v), _mm_setzero_si128());
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        // Copies exactly four bytes without requiring out + i to be aligned.
        std::memcpy(out + i, &bytes, 4);
    }
    // The last 1 to 3 samples go through the reference loop with all pointers advanced by i.
    if (i < n) reference::lumaRowF(a + i, b + i, c + i, out + i, n - i);
}

// ---- block costs ----

template <int N>
uint32_t sad(const uint8_t* block, const uint8_t* candidate, int64_t stride) {
    // _mm_sad_epu8 leaves one sum of eight absolute differences in the low part of each 64-bit
    // lane. The upper parts stay zero, so 32-bit additions are enough: for a 32 x 32 block a lane
    // reaches at most 512 x 255 = 130560.
    __m128i acc = _mm_setzero_si128();
    // Two rows per step, which relies on N being even; both instantiated sizes, 16 and 32, are.
    for (int y = 0; y < N; y += 2) {
        const uint8_t* p = block + y * stride;
        const uint8_t* q = candidate + y * stride;
        // One round for N = 16 and two for N = 32, so N has to be a multiple of 16.
        for (int x = 0; x < N; x += 16) {
            acc = _mm_add_epi32(acc, _mm_sad_epu8(load128(p + x), load128(q + x)));
            acc = _mm_add_epi32(acc, _mm_sad_epu8(load128(p + stride + x), load128(q + stride + x)));
        }
    }
    return sadTotal(acc);
}

template <int N>
uint32_t sadSwapped(const uint8_t* candidate, const uint8_t* block, int64_t stride) {
    return sad<N>(block, candidate, stride);
}

template <int N>
int pairSad(const uint8_t* block, const uint8_t* first, const uint8_t* second, int64_t stride, uint32_t* out) {
    // Two separate accumulators let both candidates be costed in one walk over the block.
    __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
    for (int y = 0; y < N; ++y) {
        const int64_t row = y * stride;
        for (int x = 0; x < N; x += 16) {
            // Each piece of the block is loaded once and compared with both candidates, which
            // saves the second load that two calls of sad would make.
            const __m128i b = load128(block + row + x);
            acc0 = _mm_add_epi32(acc0, _mm_sad_epu8(b, load128(first + row + x)));
            acc1 = _mm_add_epi32(acc1, _mm_sad_epu8(b, load128(second + row + x)));
        }
    }
    out[0] = sadTotal(acc0);
    out[1] = sadTotal(acc1);
    // Strictly less, so equal costs answer 0 as in the reference.
    return out[1] < out[0] ? 1 : 0;
}

// ---- block sums ----

uint32_t blockSum8(const uint8_t* block, int64_t stride) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (int y = 0; y < 16; y += 2) {
        // The absolute difference from zero is the byte itself, so this instruction adds up eight
        // bytes per lane.
        acc = _mm_add_epi32(acc, _mm_sad_epu8(load128(block + y * stride), zero));
        acc = _mm_add_epi32(acc, _mm_sad_epu8(load128(block + (y + 1) * stride), zero));
    }
    return sadTotal(acc);
}

uint32_t blockSum16(const uint16_t* block, int64_t stride) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (int y = 0; y < 16; ++y) {
        const uint16_t* p = rowAt(block, stride, y);
        for (int x = 0; x < 16; x += 8) {
            const __m128i v = load128(p + x);
            // Words are widened to 32 bits before adding. Each of the four lanes takes 64 samples,
            // at most 64 x 65535 = 4194240, far from overflow.
            acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_unpacklo_epi16(v, zero), _mm_unpackhi_epi16(v, zero)));
        }
    }
    // Folds the upper two lanes onto the lower two, then lane 1 onto lane 0, which ends up holding
    // the whole sum.
    acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 8));
    acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 4));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
}

// ---- box means of the detail pyramid ----

void boxRow3(const uint8_t* src, uint8_t* dst, int64_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i third = _mm_set1_epi16(21845);
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // The load at i + 1 ends at src[i + 16], which is at most src[n], so the vector rounds
        // need no more margin than the reference does.
        const __m128i l = load128(src + i - 1), c = load128(src + i), r = load128(src + i + 1);
        const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(c, zero)),
                                         _mm_unpacklo_epi8(r, zero));
        const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(c, zero)),
                                         _mm_unpackhi_epi8(r, zero));
        // The high half of the unsigned 16-bit product equals the scalar multiply and >> 16; the
        // sum of three bytes, at most 765, fits a word.
        store128(dst + i, _mm_packus_epi16(_mm_mulhi_epu16(lo, third), _mm_mulhi_epu16(hi, third)));
    }
    for (; i < n; ++i) dst[i] = static_cast<uint8_t>(((src[i - 1] + src[i] + src[i + 1]) * 21845u) >> 16);
}

// Direct window sums, 16 outputs per round (the sums are exact integers, so they equal the
// running sums of the reference).
void boxRowMean8(const uint8_t* src, uint8_t* dst, int64_t n, int radius) {
    // At radius 0 the reciprocal is 65536, which does not fit a 16-bit lane and would turn into 0.
    // The mean of one sample is the sample, so the row is copied.
    if (radius == 0) {
        if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    // The cast only keeps the bit pattern; _mm_mulhi_epu16 reads the lanes as unsigned again.
    const __m128i reciprocal = _mm_set1_epi16(static_cast<int16_t>(windowReciprocal(radius)));
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // The sums are held in 16-bit lanes, which is exact up to 257 samples (257 x 255 = 65535),
        // that is up to radius 128. The reference sums in 32 bits and has no such limit.
        __m128i lo = zero, hi = zero;
        // Each step loads the 16 samples at distance j from the 16 outputs, so the work per round
        // grows with the radius.
        for (int j = -radius; j <= radius; ++j) {
            const __m128i v = load128(src + i + j);
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
        }
        store128(dst + i, _mm_packus_epi16(_mm_mulhi_epu16(lo, reciprocal), _mm_mulhi_epu16(hi, reciprocal)));
    }
    // The shifted source still has its left neighbours in memory, so the reference can build its
    // first window from src[i - radius] on.
    if (i < n) reference::boxRowMean8(src + i, dst + i, n - i, radius);
}

// 128 + mean - destination, saturated to bytes, for 16 columns held as two word vectors.
inline __m128i detailBytes(__m128i sumLo, __m128i sumHi, __m128i reciprocal, bool plain, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    // With a window of one row the sum is already the mean and the multiplication is skipped.
    const __m128i mLo = plain ? sumLo : _mm_mulhi_epu16(sumLo, reciprocal);
    const __m128i mHi = plain ? sumHi : _mm_mulhi_epu16(sumHi, reciprocal);
    // The result lies between 128 + 0 - 255 = -127 and 128 + 255 - 0 = 383. Both fit a signed
    // word, and the pack below clamps them to 0 and 255.
    const __m128i lo = _mm_sub_epi16(_mm_add_epi16(bias, mLo), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = _mm_sub_epi16(_mm_add_epi16(bias, mHi), _mm_unpackhi_epi8(d, zero));
    return _mm_packus_epi16(lo, hi);
}

void verticalDetail16(const uint8_t* src, uint8_t* dst, int64_t stride, int64_t rows, int radius) {
    if (rows <= 0) return;
    const __m128i zero = _mm_setzero_si128();
    const bool plain = radius == 0;  // the window is the row itself (reciprocal 65536)
    // The 0 is a filler for radius 0: detailBytes ignores the reciprocal when plain is set.
    const __m128i reciprocal = _mm_set1_epi16(static_cast<int16_t>(plain ? 0 : windowReciprocal(radius)));
    __m128i lo = zero, hi = zero;
    // Builds the window of row 0 from rows -radius to radius, so the source needs radius valid
    // rows above and below. The same 16-bit limit on the window as in boxRowMean8 applies.
    for (int j = -radius; j <= radius; ++j) {
        const __m128i v = load128(src + j * stride);
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
    }
    for (int64_t y = 0;; ++y) {
        uint8_t* d = dst + y * stride;
        // The old destination row is an input as well, so it is loaded before the store replaces
        // it.
        store128(d, detailBytes(lo, hi, reciprocal, plain, load128(d)));
        // Leaves before sliding, since the next incoming row would lie beyond the last window.
        if (y + 1 == rows) break;
        const __m128i in = load128(src + (y + radius + 1) * stride);
        const __m128i out = load128(src + (y - radius) * stride);
        // Adds the row that enters and removes the row that leaves: for y = 0 and radius 2, row 3
        // comes in and row -2 goes out. Lane arithmetic is modular, so the order of the two steps
        // cannot change the result.
        lo = _mm_sub_epi16(_mm_add_epi16(lo, _mm_unpacklo_epi8(in, zero)), _mm_unpacklo_epi8(out, zero));
        hi = _mm_sub_epi16(_mm_add_epi16(hi, _mm_unpackhi_epi8(in, zero)), _mm_unpackhi_epi8(out, zero));
    }
}

// Columns do not depend on one another, so two passes of 16 give the 32-column result.
void verticalDetail32(const uint8_t* src, uint8_t* dst, int64_t stride, int64_t rows, int radius) {
    verticalDetail16(src, dst, stride, rows, radius);
    verticalDetail16(src + 16, dst + 16, stride, rows, radius);
}

// ---- window accumulation and normalisation ----

void accumulateWindow8(const uint8_t* block, int64_t stride, const uint16_t* table, uint16_t* const* ring,
                       int64_t column) {
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 32; ++y) {
        const uint8_t* p = block + y * stride;
        const uint16_t* w = table + y * 32;
        uint16_t* r = ring[y] + column;
        for (int x = 0; x < 32; x += 16) {
            const __m128i v = load128(p + x);
            // Keeps the low 16 bits of each product, which gives the same wrapped sums as the cast
            // in the reference. The low bytes pair with the first eight weights, the high bytes
            // with the next eight.
            const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), load128(w + x));
            const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), load128(w + x + 8));
            store128(r + x, _mm_add_epi16(load128(r + x), lo));
            store128(r + x + 8, _mm_add_epi16(load128(r + x + 8), hi));
        }
    }
}

void normaliseRow8(const uint16_t* sums, const uint16_t* reciprocals, uint8_t* out, int64_t n) {
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // Signed high product, matching the int16_t casts of the scalar tail below.
        const __m128i lo = _mm_mulhi_epi16(load128(sums + i), load128(reciprocals + i));
        const __m128i hi = _mm_mulhi_epi16(load128(sums + i + 8), load128(reciprocals + i + 8));
        // The signed-to-unsigned pack does the clamp: negative products become 0 and those above
        // 255 become 255.
        store128(out + i, _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) {
        const int32_t product = int32_t{static_cast<int16_t>(sums[i])} * static_cast<int16_t>(reciprocals[i]);
        const int32_t v = product >> 16;
        out[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// ---- display pixels ----

void displayPixels(const float* p0, const float* p1, const float* p2, const float* mask, uint32_t* out,
                   int64_t count, const float* gains, const float* offsets, float maskColour, const float* dither,
                   int* ditherIndex) {
    int index = *ditherIndex & 255;
    const float* planes[3] = {p0, p1, p2};
    const __m128 k = _mm_set1_ps(maskColour);
    const __m128 one = _mm_set1_ps(1.0f);
    for (int64_t i = 0; i + 4 <= count; i += 4) {
        // The index is already masked, so only the later three entries need wrapping: 254 picks
        // entries 254, 255, 0 and 1. _mm_setr_ps puts the first into the lowest lane, which
        // belongs to pixel i.
        const __m128 d = _mm_setr_ps(dither[index], dither[(index + 1) & 255], dither[(index + 2) & 255],
                                     dither[(index + 3) & 255]);
        // The zero only gives w a defined value; without a mask it is not used in the blend.
        __m128 w = _mm_setzero_ps();
        if (mask) w = _mm_div_ps(_mm_loadu_ps(mask + i), _mm_set1_ps(255.0f));
        __m128i value[3];
        for (int p = 0; p < 3; ++p) {
            // Multiply, offset, dither, in the order of the scalar expression, so that each lane
            // rounds as it does there.
            __m128 v = _mm_add_ps(
                _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(planes[p] + i), _mm_set1_ps(gains[p])), _mm_set1_ps(offsets[p])), d);
            if (mask) v = _mm_add_ps(_mm_mul_ps(v, w), _mm_mul_ps(k, _mm_sub_ps(one, w)));
            value[p] = clampRound255(v);
        }
        store128(out + i, packPixels(value[0], value[1], value[2]));
        index = (index + 4) & 255;
    }
    *ditherIndex = index;
}

void displayTint(const float* p0, const float* p1, const float* p2, const float* mask, uint32_t* out,
                 int64_t count, float gain, float offset) {
    const __m128 vgain = _mm_set1_ps(gain), voffset = _mm_set1_ps(offset), three = _mm_set1_ps(3.0f);
    const __m128 one = _mm_set1_ps(1.0f), c07 = _mm_set1_ps(0.7f), c09 = _mm_set1_ps(0.9f),
                 c045 = _mm_set1_ps(0.45f), c127 = _mm_set1_ps(127.0f), c075 = _mm_set1_ps(0.75f),
                 c025 = _mm_set1_ps(0.25f);
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 s = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(p0 + i), _mm_loadu_ps(p1 + i)), _mm_loadu_ps(p2 + i));
        // Divides by 3 rather than multiplying by a rounded third, which could differ from the
        // reference in the last bit.
        __m128 v = _mm_add_ps(_mm_div_ps(_mm_mul_ps(s, vgain), three), voffset);
        // v has to be the first operand of the max: with NaN the instruction returns its second
        // operand, here zero.
        v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
        const __m128 w = _mm_div_ps(_mm_loadu_ps(mask + i), _mm_set1_ps(255.0f));
        const __m128 red = _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(c07, w)), v);
        const __m128 green = _mm_mul_ps(_mm_sub_ps(c09, _mm_mul_ps(c045, w)), v);
        const __m128 blue = _mm_add_ps(_mm_mul_ps(c127, w), _mm_mul_ps(_mm_sub_ps(c075, _mm_mul_ps(c025, w)), v));
        store128(out + i, packPixels(clampRound255(red), clampRound255(green), clampRound255(blue)));
    }
    // The mask is read without a null test, in the rounds as well as in this tail of up to three
    // pixels.
    if (i < count) reference::displayTint(p0 + i, p1 + i, p2 + i, mask + i, out + i, count - i, gain, offset);
}

}  // namespace

// Leaves accumulateWindow16 and normaliseRow16 untouched, so the functions already in the table
// stay in force for them.
void installMotionSse2(MotionKernelTable& t) {
    t.lumaRow8 = &lumaRow8;
    t.lumaRow16 = &lumaRow16;
    t.lumaRowF = &lumaRowF;
    t.sad16 = &sad<16>;
    t.sad16Swapped = &sadSwapped<16>;
    t.sad32 = &sad<32>;
    t.sad32Swapped = &sadSwapped<32>;
    t.pairSad16 = &pairSad<16>;
    t.pairSad32 = &pairSad<32>;
    t.blockSum8 = &blockSum8;
    t.blockSum16 = &blockSum16;
    t.boxRow3 = &boxRow3;
    t.boxRowMean8 = &boxRowMean8;
    t.verticalDetail32 = &verticalDetail32;
    t.verticalDetail16 = &verticalDetail16;
    t.accumulateWindow8 = &accumulateWindow8;
    t.normaliseRow8 = &normaliseRow8;
    t.displayPixels = &displayPixels;
    t.displayTint = &displayTint;
    // Four lanes per vector for the float block templates, replacing the one-lane entries of the
    // reference.
    installFloatBlockKernels<F4>(t);
}

}  // namespace brelka::simd
