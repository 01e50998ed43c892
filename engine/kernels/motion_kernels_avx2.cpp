// AVX2 forms of the motion kernels: 32-byte integer rows for the block costs, block sums,
// luma rows, the vertical detail pass and the 8-bit window accumulation.
#include "engine/kernels/motion_install_p.h"
#include "engine/kernels/motion_ops_p.h"

namespace brelka::simd {
namespace {

inline __m256i load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Two 16-byte rows in one register.
inline __m256i loadRows(const uint8_t* p, int64_t stride) {
    // The row at p goes to the low lane and the next row to the high lane, so exactly 16 bytes of
    // each row are read.
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load128(p)), load128(p + stride), 1);
}

// The byte SAD instruction leaves four partial sums, one per 64-bit group; the upper two are
// folded onto the lower two before sadTotal finishes.
inline uint32_t sadTotal256(__m256i acc) {
    return sadTotal(_mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)));
}

void lumaRow8(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, int64_t n) {
    int64_t i = 0;
    // Samples are widened to 16 bits because the weighted sum reaches 4 * 255 = 1020.
    for (; i + 16 <= n; i += 16) {
        const __m256i x = _mm256_cvtepu8_epi16(load128(a + i));
        const __m256i y = _mm256_cvtepu8_epi16(load128(b + i));
        const __m256i z = _mm256_cvtepu8_epi16(load128(c + i));
        const __m256i v = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, z), _mm256_slli_epi16(y, 1)), 2);
        // Packing works within each 128-bit lane, so packing v with itself gives quarters A A B B.
        // Selector 0x08 brings quarters 0 and 2 together in the low half, restoring the order of
        // the 16 pixels.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
        store128(out + i, _mm256_castsi256_si128(packed));
    }
    for (; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] + 2 * b[i] + c[i]) >> 2);
}

uint32_t sad16(const uint8_t* block, const uint8_t* candidate, int64_t stride) {
    __m256i acc = _mm256_setzero_si256();
    // Two rows are handled per step. The total is at most 256 * 255 = 65280, so the 32-bit lanes
    // cannot overflow.
    for (int y = 0; y < 16; y += 2)
        acc = _mm256_add_epi32(acc, _mm256_sad_epu8(loadRows(block + y * stride, stride),
                                                    loadRows(candidate + y * stride, stride)));
    return sadTotal256(acc);
}

uint32_t sad32(const uint8_t* block, const uint8_t* candidate, int64_t stride) {
    // Even and odd rows collect in separate accumulators, which lets the two additions of a step
    // run independently; they are joined only at the end.
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    for (int y = 0; y < 32; y += 2) {
        const int64_t row = y * stride;
        acc0 = _mm256_add_epi32(acc0, _mm256_sad_epu8(load256(block + row), load256(candidate + row)));
        acc1 = _mm256_add_epi32(acc1, _mm256_sad_epu8(load256(block + row + stride), load256(candidate + row + stride)));
    }
    return sadTotal256(_mm256_add_epi32(acc0, acc1));
}

// Absolute difference is symmetric, so exchanging the arguments is enough.
uint32_t sad16Swapped(const uint8_t* candidate, const uint8_t* block, int64_t stride) {
    return sad16(block, candidate, stride);
}
uint32_t sad32Swapped(const uint8_t* candidate, const uint8_t* block, int64_t stride) {
    return sad32(block, candidate, stride);
}

int pairSad16(const uint8_t* block, const uint8_t* first, const uint8_t* second, int64_t stride, uint32_t* out) {
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    for (int y = 0; y < 16; y += 2) {
        const int64_t row = y * stride;
        // The block rows are loaded once and compared with both candidates.
        const __m256i b = loadRows(block + row, stride);
        acc0 = _mm256_add_epi32(acc0, _mm256_sad_epu8(b, loadRows(first + row, stride)));
        acc1 = _mm256_add_epi32(acc1, _mm256_sad_epu8(b, loadRows(second + row, stride)));
    }
    out[0] = sadTotal256(acc0);
    out[1] = sadTotal256(acc1);
    // A tie answers 0, so the first candidate wins: costs 500 and 500 give 0, 500 and 499 give 1.
    return out[1] < out[0] ? 1 : 0;
}

int pairSad32(const uint8_t* block, const uint8_t* first, const uint8_t* second, int64_t stride, uint32_t* out) {
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    for (int y = 0; y < 32; ++y) {
        const int64_t row = y * stride;
        const __m256i b = load256(block + row);
        acc0 = _mm256_add_epi32(acc0, _mm256_sad_epu8(b, load256(first + row)));
        acc1 = _mm256_add_epi32(acc1, _mm256_sad_epu8(b, load256(second + row)));
    }
    out[0] = sadTotal256(acc0);
    out[1] = sadTotal256(acc1);
    return out[1] < out[0] ? 1 : 0;
}

uint32_t blockSum8(const uint8_t* block, int64_t stride) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc = zero;
    // The difference from zero is the sample itself, so the SAD instruction serves as a byte sum.
    for (int y = 0; y < 16; y += 2) acc = _mm256_add_epi32(acc, _mm256_sad_epu8(loadRows(block + y * stride, stride), zero));
    return sadTotal256(acc);
}

// 128 + mean - destination for 32 columns, the sums in two registers of 16 words.
void verticalDetail32(const uint8_t* src, uint8_t* dst, int64_t stride, int64_t rows, int radius) {
    // The loop below tests for its end only after storing a row, so a count of zero or less has to
    // be turned away here.
    if (rows <= 0) return;
    const bool plain = radius == 0;  // the window is the row itself (reciprocal 65536)
    // For radius 0 the reciprocal would be 65536, which 16 bits cut to 0, making each mean 0; the
    // plain path uses the sum directly. For radius 1 it is 21845: three samples of 90 sum to 270,
    // and 270 * 21845 >> 16 is 89, not 90, because the reciprocal is rounded down. With 90 in dst
    // the result is 128 + 89 - 90 = 127.
    const __m256i reciprocal = _mm256_set1_epi16(static_cast<int16_t>(plain ? 0 : windowReciprocal(radius)));
    const __m256i bias = _mm256_set1_epi16(128);
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    // Sums the full window of row 0, so the radius rows above src must be readable.
    for (int j = -radius; j <= radius; ++j) {
        const uint8_t* p = src + j * stride;
        lo = _mm256_add_epi16(lo, _mm256_cvtepu8_epi16(load128(p)));
        hi = _mm256_add_epi16(hi, _mm256_cvtepu8_epi16(load128(p + 16)));
    }
    for (int64_t y = 0;; ++y) {
        uint8_t* d = dst + y * stride;
        const __m256i mLo = plain ? lo : _mm256_mulhi_epu16(lo, reciprocal);
        const __m256i mHi = plain ? hi : _mm256_mulhi_epu16(hi, reciprocal);
        // The value lies between 128 + 0 - 255 = -127 and 128 + 255 - 0 = 383, which fits signed
        // 16 bits; the unsigned saturating pack then does the clamp to 0..255.
        const __m256i vLo = _mm256_sub_epi16(_mm256_add_epi16(bias, mLo), _mm256_cvtepu8_epi16(load128(d)));
        const __m256i vHi = _mm256_sub_epi16(_mm256_add_epi16(bias, mHi), _mm256_cvtepu8_epi16(load128(d + 16)));
        // The pack interleaves lanes as lo0 hi0 lo1 hi1; selector 0xD8 swaps the middle quarters
        // to put the 32 columns back in order.
        store256(d, _mm256_permute4x64_epi64(_mm256_packus_epi16(vLo, vHi), 0xD8));
        // Leaving before the window slides keeps the last source row read at rows - 1 + radius.
        if (y + 1 == rows) break;
        // Moving from row y to y + 1 adds row y + radius + 1 and drops row y - radius. The dropped
        // row is read from src again after dst rows up to y were written, so the pass cannot run
        // in place: the sum would lose a different value than it gained.
        const uint8_t* in = src + (y + radius + 1) * stride;
        const uint8_t* out = src + (y - radius) * stride;
        lo = _mm256_sub_epi16(_mm256_add_epi16(lo, _mm256_cvtepu8_epi16(load128(in))), _mm256_cvtepu8_epi16(load128(out)));
        hi = _mm256_sub_epi16(_mm256_add_epi16(hi, _mm256_cvtepu8_epi16(load128(in + 16))),
                              _mm256_cvtepu8_epi16(load128(out + 16)));
    }
}

void accumulateWindow8(const uint8_t* block, int64_t stride, const uint16_t* table, uint16_t* const* ring,
                       int64_t column) {
    for (int y = 0; y < 32; ++y) {
        const uint8_t* p = block + y * stride;
        const uint16_t* w = table + y * 32;
        // Each ring row has its own pointer, so the rows need not be adjacent in memory; column
        // counts elements, not bytes.
        uint16_t* r = ring[y] + column;
        for (int x = 0; x < 32; x += 16) {
            // Only the low 16 bits of each product are kept, and the addition wraps too, matching
            // uint16_t arithmetic: 255 * 300 = 76500 contributes 10964.
            const __m256i v = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(load128(p + x)), load256(w + x));
            store256(r + x, _mm256_add_epi16(load256(r + x), v));
        }
    }
}

}  // namespace

// Entries not set here, such as verticalDetail16, keep what the earlier installers put in the
// table.
void installMotionAvx2(MotionKernelTable& t) {
    t.lumaRow8 = &lumaRow8;
    t.sad16 = &sad16;
    t.sad16Swapped = &sad16Swapped;
    t.sad32 = &sad32;
    t.sad32Swapped = &sad32Swapped;
    t.pairSad16 = &pairSad16;
    t.pairSad32 = &pairSad32;
    t.blockSum8 = &blockSum8;
    t.verticalDetail32 = &verticalDetail32;
    t.accumulateWindow8 = &accumulateWindow8;
}

}  // namespace brelka::simd
