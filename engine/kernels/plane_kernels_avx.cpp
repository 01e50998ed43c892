// 8-wide AVX forms of the element-wise kernels, statistics, copy and fill.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/plane_ops_p.h"
#include "engine/kernels/plane_vector_p.h"

namespace brelka::simd {
namespace {

// Bit selects: g++ turns a blend whose mask it can see come from a compare into lane-by-lane
// branches.
inline __m256 pick(__m256 mask, __m256 a, __m256 b) {
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}
inline __m128i pickBytes(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Eight elements per round: a compare, bit selects of the float planes and, for the index, the
// compare mask narrowed to bytes. A round that changes anything stores all eight elements,
// with their old values where the compare fails.
void runningMaxUpdate(const float* value, const float* payload, float* maxValue, float* maxPayload,
                      uint8_t* maxIndex, uint8_t index, int64_t n) {
    const __m128i indexBytes = _mm_set1_epi8(static_cast<char>(index));
    int64_t i = 0;
    for (; n - i >= 8; i += 8) {
        const __m256 v = _mm256_loadu_ps(value + i);
        const __m256 m = _mm256_loadu_ps(maxValue + i);
        const __m256 ge = _mm256_cmp_ps(v, m, _CMP_GE_OQ);  // false for NaN, as in the reference
        // Rounds where the maximum stays (common where one direction dominates) write nothing.
        if (_mm256_movemask_ps(ge) == 0) continue;
        _mm256_storeu_ps(maxValue + i, pick(ge, v, m));
        _mm256_storeu_ps(maxPayload + i,
                         pick(ge, _mm256_loadu_ps(payload + i), _mm256_loadu_ps(maxPayload + i)));
        if (maxIndex != nullptr) {
            const __m256i mask = _mm256_castps_si256(ge);
            const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(mask), _mm256_extractf128_si256(mask, 1));
            const __m128i bytes = _mm_packs_epi16(words, words);
            const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(maxIndex + i));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(maxIndex + i), pickBytes(bytes, indexBytes, old));
        }
    }
    reference::runningMaxUpdate(value, payload, maxValue, maxPayload, maxIndex, index, i, n);
}

// As above without the index; the payload's two planes are read only in rounds that change.
void runningMaxUpdateSum(const float* value, const float* a, const float* b, float* maxValue, float* maxPayload,
                         int64_t n) {
    int64_t i = 0;
    for (; n - i >= 8; i += 8) {
        const __m256 v = _mm256_loadu_ps(value + i);
        const __m256 m = _mm256_loadu_ps(maxValue + i);
        const __m256 ge = _mm256_cmp_ps(v, m, _CMP_GE_OQ);
        if (_mm256_movemask_ps(ge) == 0) continue;
        _mm256_storeu_ps(maxValue + i, pick(ge, v, m));
        const __m256 sum = _mm256_add_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i));
        _mm256_storeu_ps(maxPayload + i, pick(ge, sum, _mm256_loadu_ps(maxPayload + i)));
    }
    reference::runningMaxUpdateSum(value, a, b, maxValue, maxPayload, i, n);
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
        _mm256_storeu_ps(outA + i, pick(mask, _mm256_loadu_ps(a + i), _mm256_loadu_ps(outA + i)));
        _mm256_storeu_ps(outB + i, pick(mask, _mm256_loadu_ps(b + i), _mm256_loadu_ps(outB + i)));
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
    t.RunningMaxUpdateSum = &runningMaxUpdateSum;
    t.SelectByIndex = &selectByIndex;
}

}  // namespace brelka::simd
