// 8-wide AVX forms of the element-wise kernels, statistics, copy and fill.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/plane_ops_p.h"
#include "engine/kernels/plane_vector_p.h"

namespace brelka::simd {
namespace {

// Eight elements per round: a compare, blends of the float planes and, for the index, the
// compare mask narrowed to bytes. Stores are whole rounds, so every element is written, with
// its old value where the compare fails.
void runningMaxUpdate(const float* value, const float* payload, float* maxValue, float* maxPayload,
                      uint8_t* maxIndex, uint8_t index, int64_t n) {
    const __m128i indexBytes = _mm_set1_epi8(static_cast<char>(index));
    int64_t i = 0;
    for (; n - i >= 8; i += 8) {
        const __m256 v = _mm256_loadu_ps(value + i);
        const __m256 m = _mm256_loadu_ps(maxValue + i);
        const __m256 ge = _mm256_cmp_ps(v, m, _CMP_GE_OQ);  // false for NaN, as in the reference
        _mm256_storeu_ps(maxValue + i, _mm256_blendv_ps(m, v, ge));
        _mm256_storeu_ps(maxPayload + i,
                         _mm256_blendv_ps(_mm256_loadu_ps(maxPayload + i), _mm256_loadu_ps(payload + i), ge));
        if (maxIndex != nullptr) {
            const __m256i mask = _mm256_castps_si256(ge);
            const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(mask), _mm256_extractf128_si256(mask, 1));
            const __m128i bytes = _mm_packs_epi16(words, words);
            const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(maxIndex + i));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(maxIndex + i), _mm_blendv_epi8(old, indexBytes, bytes));
        }
    }
    reference::runningMaxUpdate(value, payload, maxValue, maxPayload, maxIndex, index, i, n);
}

void selectByIndex(const uint8_t* indices, uint8_t index, const float* a, const float* b, float* outA,
                   float* outB, int64_t n) {
    const __m128i indexBytes = _mm_set1_epi8(static_cast<char>(index));
    int64_t i = 0;
    for (; n - i >= 8; i += 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + i));
        const __m128i equal = _mm_cmpeq_epi8(bytes, indexBytes);
        if (_mm_movemask_epi8(equal) == 0) continue;
        const __m256 mask = _mm256_castsi256_ps(_mm256_insertf128_si256(
            _mm256_castsi128_si256(_mm_cvtepi8_epi32(equal)), _mm_cvtepi8_epi32(_mm_srli_si128(equal, 4)), 1));
        _mm256_storeu_ps(outA + i, _mm256_blendv_ps(_mm256_loadu_ps(outA + i), _mm256_loadu_ps(a + i), mask));
        _mm256_storeu_ps(outB + i, _mm256_blendv_ps(_mm256_loadu_ps(outB + i), _mm256_loadu_ps(b + i), mask));
    }
    reference::selectByIndex(indices, index, a, b, outA, outB, i, n);
}

}  // namespace

void installPlaneAvx(KernelTable& t) {
    // ScalePlane, MaxPlanes and AbsPlane have no AVX stage; their entries run the same
    // SSE rounds as the SSE2 table, only encoded for AVX.
    ElementwiseKernels<AvxStages>::install(t);
    installStatistics<AvxStages>(t);
    t.BlockRmsDeviation32 = &blockRmsDeviation32<F8>;
    t.CopyBytes = &copyBytesVector;
    t.FillWords = &fillWordsVector;
    t.RunningMaxUpdate = &runningMaxUpdate;
    t.SelectByIndex = &selectByIndex;
}

}  // namespace brelka::simd
