// AVX forms of the motion kernels: 8-wide float block sums, window accumulation,
// normalisation, block accumulation and cell copies.
#include "engine/filter/kernels/motion_install_p.h"
#include "engine/filter/kernels/motion_ops_p.h"

namespace brelka::simd {
namespace {

// Each pixel is (a + 2b + c) / 4, rounded to nearest under the default rounding mode: 10, 20 and
// 31 give 81 / 4 = 20.25, stored as 20.
void lumaRowF(const float* a, const float* b, const float* c, uint8_t* out, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 vb = _mm256_loadu_ps(b + i);
        __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(a + i), _mm256_add_ps(vb, vb)), _mm256_loadu_ps(c + i));
        v = _mm256_mul_ps(v, _mm256_set1_ps(0.25f));
        // The value must stay the first operand of max, which returns its second operand for a NaN
        // and so makes it 0; with the operands swapped, the NaN would pass on to min and come out
        // as 255.
        v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
        const __m256i ints = _mm256_cvtps_epi32(v);
        // The halves are packed as 128-bit registers because AVX alone has no 256-bit integer
        // pack; the eight pixels stay in order.
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(ints), _mm256_extractf128_si256(ints, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    if (i < n) reference::lumaRowF(a + i, b + i, c + i, out + i, n - i);
}

// Column sums in N / 8 registers, folded in halves as the reference does.
template <int N>
float blockSumFloat(const float* block, int64_t stride) {
    constexpr int kRegs = N / 8;
    __m256 acc[kRegs];
    for (int k = 0; k < kRegs; ++k) acc[k] = _mm256_setzero_ps();
    for (int y = 0; y < N; ++y) {
        const float* p = rowAt(block, stride, y);
        for (int k = 0; k < kRegs; ++k) acc[k] = _mm256_add_ps(acc[k], _mm256_loadu_ps(p + 8 * k));
    }
    // For N = 32 this adds registers 0 + 2 and 1 + 3, then 0 + 1; for N = 16 only 0 + 1. Float
    // addition is not associative, so another order could change the last bits.
    for (int half = kRegs / 2; half >= 1; half /= 2)
        for (int k = 0; k < half; ++k) acc[k] = _mm256_add_ps(acc[k], acc[k + half]);
    return foldSum4(_mm_add_ps(_mm256_castps256_ps128(acc[0]), _mm256_extractf128_ps(acc[0], 1)));
}

// Each of the 32 rows is reached through its own ring pointer, so the rows need not be contiguous.
// `stride` counts bytes, `column` counts floats, and every ring row needs 32 floats from `column`
// on.
void accumulateWindowF(const float* block, int64_t stride, const float* table, float* const* ring,
                       int64_t column) {
    for (int y = 0; y < 32; ++y) {
        const float* p = rowAt(block, stride, y);
        const float* w = table + y * 32;
        float* r = ring[y] + column;
        for (int x = 0; x < 32; x += 8)
            _mm256_storeu_ps(r + x, _mm256_add_ps(_mm256_loadu_ps(r + x),
                                                  _mm256_mul_ps(_mm256_loadu_ps(p + x), _mm256_loadu_ps(w + x))));
    }
}

void normaliseRowF(const float* sums, const float* reciprocals, float* out, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_loadu_ps(sums + i), _mm256_loadu_ps(reciprocals + i)));
    // Of the last 0 to 7 values, four go through one 128-bit step if there are that many, and the
    // rest singly.
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(sums + i), _mm_loadu_ps(reciprocals + i)));
    for (; i < n; ++i) out[i] = sums[i] * reciprocals[i];
}

template <int N>
void accumulateBlock(const float* src, int64_t srcStride, float* dst, int64_t dstStride, const float* window,
                     float weight) {
    const __m256 vw = _mm256_set1_ps(weight);
    for (int y = 0; y < N; ++y) {
        const float* s = rowAt(src, srcStride, y);
        float* d = rowAt(dst, dstStride, y);
        const float* w = window + y * N;
        for (int x = 0; x < N; x += 8) {
            // The weight is multiplied by the window first and by the sample second; regrouping
            // the product could round differently.
            const __m256 t = _mm256_mul_ps(_mm256_mul_ps(vw, _mm256_loadu_ps(w + x)), _mm256_loadu_ps(s + x));
            _mm256_storeu_ps(d + x, _mm256_add_ps(_mm256_loadu_ps(d + x), t));
        }
    }
}

// N has to be a multiple of 8, since whole registers are copied: one per row for N = 8, two for N
// = 16.
template <int N>
void copyCell(const float* src, int64_t srcStride, float* dst, int64_t dstStride) {
    for (int y = 0; y < N; ++y) {
        const float* s = rowAt(src, srcStride, y);
        float* d = rowAt(dst, dstStride, y);
        for (int x = 0; x < N; x += 8) _mm256_storeu_ps(d + x, _mm256_loadu_ps(s + x));
    }
}

}  // namespace

// Replaces just the entries listed here; the rest of the table keeps what it held before the call.
void installMotionAvx(MotionKernelTable& t) {
    t.lumaRowF = &lumaRowF;
    t.blockSumF = &blockSumFloat<16>;
    t.blockSumF32 = &blockSumFloat<32>;
    t.accumulateWindowF = &accumulateWindowF;
    t.normaliseRowF = &normaliseRowF;
    t.accumulate16 = &accumulateBlock<16>;
    t.accumulate32 = &accumulateBlock<32>;
    t.copyCell8 = &copyCell<8>;
    t.copyCell16 = &copyCell<16>;
}

}  // namespace brelka::simd
