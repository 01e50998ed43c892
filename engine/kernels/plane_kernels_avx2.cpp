// AVX2 forms of the integer statistics, the arg-max over planes and the candidate update.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/plane_vector_p.h"

namespace brelka::simd {
namespace {

// The cursor i runs through all three stages: each counts whole rounds from i and must leave i at
// the first element it did not take, otherwise elements are counted twice or missed. The order
// goes from the widest stage to the scalar tail.
template <bool AtMost>
int64_t countInt(const int32_t* v, int64_t n, int32_t t) {
    int64_t i = 0;
    int64_t count = countIntRoundsAvx2<AtMost>(v, i, n, t);
    count += countIntRoundsSse<AtMost>(v, i, n, t);
    return count + countIntTail<AtMost>(v, i, n, t);
}

// Both the search state s and the cursor i carry over between stages, so a best value found in the
// wide rounds still competes with the tail. The result is read from s only after the tail has run.
template <bool AtMost>
int32_t nearestInt(const int32_t* v, int64_t n, int32_t t) {
    NearestState s;
    int64_t i = 0;
    nearestRoundsAvx2<AtMost>(s, v, i, n, t);
    nearestRoundsSse41<AtMost>(s, v, i, n, t);
    nearestTail<AtMost>(s, v, i, n, t);
    return nearestResult(s, t, AtMost);
}

void argMaxOverPlanes(const float* planes, int64_t planeStride, int planeCount, float* maxValue,
                      uint8_t* maxIndex, int64_t n) {
    // With no planes there is no maximum, and both outputs keep their old contents.
    if (planeCount < 1) return;
    int64_t i = argMaxRounds<F8, 2>(planes, planeStride, planeCount, maxValue, maxIndex, 0, n);
    i = argMaxRounds<F4, 2>(planes, planeStride, planeCount, maxValue, maxIndex, i, n);
    i = argMaxRounds<F4, 1>(planes, planeStride, planeCount, maxValue, maxIndex, i, n);
    argMaxTail(planes, planeStride, planeCount, maxValue, maxIndex, i, n);
}

// Eight elements per round with gathers from the class tables; the rounds compute in
// float in the same order as the reference, so both give the same bits.
template <bool Update>
int64_t bestCandidateRounds(const float* a, float* b, float* best, const uint8_t* u, uint8_t* v,
                            float* o, const float* w, const float* t, int64_t rowLength, int64_t n) {
    const __m256i length = _mm256_set1_epi32(static_cast<int32_t>(rowLength));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 one = _mm256_set1_ps(1.0f);
    int64_t i = 0;
    for (; n - i >= 8; i += 8) {
        const __m256i position = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(i)), lane);
        const __m256i vi = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i)));
        const __m256i ui = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i)));
        // Table offset is class * rowLength + position: class 3, rowLength 100 and position 10
        // give 310. The gathers scale it by 4, the size of a float.
        const __m256i current = _mm256_add_epi32(_mm256_mullo_epi32(vi, length), position);
        const __m256i candidate = _mm256_add_epi32(_mm256_mullo_epi32(ui, length), position);
        const __m256 va = _mm256_loadu_ps(a + i);
        const __m256 vb = _mm256_loadu_ps(b + i);
        const __m256 vbest = _mm256_loadu_ps(best + i);
        const __m256 weight = _mm256_i32gather_ps(w, current, 4);
        // A fused multiply-add here would round once instead of twice and could change the last
        // bit against the reference.
        const __m256 q = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(va, vb), one), weight);
        // The ordered compare is false for NaN, so such lanes take tu.
        const __m256 better = _mm256_cmp_ps(vbest, q, _CMP_LT_OQ);
        const __m256 tv = _mm256_i32gather_ps(t, current, 4);
        const __m256 tu = _mm256_i32gather_ps(t, candidate, 4);
        _mm256_storeu_ps(o + i, _mm256_blendv_ps(tu, tv, better));
        // Operand order matters: max_ps returns its second operand when either is NaN, so a NaN in
        // best gives way to q.
        _mm256_storeu_ps(best + i, _mm256_max_ps(vbest, q));
        if constexpr (Update) {
            _mm256_storeu_ps(b + i, va);
            std::memcpy(v + i, u + i, 8);
        }
    }
    return i;
}

void bestCandidateUpdate(const float* a, float* b, float* best, const uint8_t* u, uint8_t* v,
                         float* o, const float* w, const float* t, int64_t rowLength, bool update,
                         int64_t n) {
    // Table offsets are formed in 32 bits: larger tables take the reference loop.
    if (rowLength < 0 || n > INT32_MAX - 8 || rowLength > (INT32_MAX - n) / 256) {
        reference::bestCandidateUpdate(a, b, best, u, v, o, w, t, rowLength, update, n);
        return;
    }
    const int64_t i = update ? bestCandidateRounds<true>(a, b, best, u, v, o, w, t, rowLength, n)
                             : bestCandidateRounds<false>(a, b, best, u, v, o, w, t, rowLength, n);
    // The tables w and t are shifted by i as well, because the reference loop counts its positions
    // from 0 again.
    if (i < n)
        reference::bestCandidateUpdate(a + i, b + i, best + i, u + i, v + i, o + i, w + i, t + i,
                                       rowLength, update, n - i);
}

}  // namespace

// Replaces six entries and leaves the others in t alone. Running installPlaneReference afterwards
// would undo all six.
void installPlaneAvx2(KernelTable& t) {
    t.CountIntAtMost = &countInt<true>;
    t.CountIntAtLeast = &countInt<false>;
    t.NearestIntAtMost = &nearestInt<true>;
    t.NearestIntAtLeast = &nearestInt<false>;
    t.ArgMaxOverPlanes = &argMaxOverPlanes;
    t.BestCandidateUpdate = &bestCandidateUpdate;
}

}  // namespace brelka::simd
