/*
 * Forwards the public plane functions to the kernel table that kernels() returns, so callers need
 * not know which vector form runs. The table is asked for on every call and nothing is cached
 * here. Arguments pass through unchanged and results come straight back, which leaves the
 * preconditions in the header to the caller. The exception is ArgMaxOverPlanes, which checks its
 * plane count before it dispatches.
 */
#include "engine/kernels/plane_kernels.h"

#include "engine/runtime/fatal_error.h"
#include "engine/kernels/kernel_table.h"

namespace brelka {

void SquarePlane(const float* x, float* out, int64_t n) { kernels().SquarePlane(x, out, n); }
void SqrtAbsPlane(const float* x, float* out, int64_t n) { kernels().SqrtAbsPlane(x, out, n); }
void ScaledSqrtAbsPlane(const float* x, float* out, int64_t n, float k) {
    kernels().ScaledSqrtAbsPlane(x, out, n, k);
}
void ReciprocalOffsetPlane(const float* x, float* out, int64_t n, float k) {
    kernels().ReciprocalOffsetPlane(x, out, n, k);
}
void ScalePlane(const float* x, float* out, int64_t n, float k) { kernels().ScalePlane(x, out, n, k); }
void MultiplyPlanes(const float* a, const float* b, float* out, int64_t n) {
    kernels().MultiplyPlanes(a, b, out, n);
}
void ScaledProductAddPlanes(const float* a, const float* b, const float* c, float* out, int64_t n,
                            float k) {
    kernels().ScaledProductAddPlanes(a, b, c, out, n, k);
}
void AffineProductAddPlanes(const float* a, const float* b, const float* c, float* out, int64_t n,
                            float s, float t) {
    kernels().AffineProductAddPlanes(a, b, c, out, n, s, t);
}
void AffinePlane(const float* x, float* out, int64_t n, float s, float t) {
    kernels().AffinePlane(x, out, n, s, t);
}
void DivideOffsetPlanes(const float* a, const float* b, float* out, int64_t n, float k) {
    kernels().DivideOffsetPlanes(a, b, out, n, k);
}
// Unlike DivideOffsetPlanes, nothing is added to the divisor b here; t is added to the finished
// quotient.
void ScaledRatioOffsetPlanes(const float* a, const float* b, float* out, int64_t n, float s, float t) {
    kernels().ScaledRatioOffsetPlanes(a, b, out, n, s, t);
}
void SubtractPlanes(const float* a, const float* b, float* out, int64_t n) {
    kernels().SubtractPlanes(a, b, out, n);
}
void AddPlanes(const float* a, const float* b, float* out, int64_t n) { kernels().AddPlanes(a, b, out, n); }
void ScaledAddOffsetPlanes(const float* a, const float* b, float* out, int64_t n, float s, float t) {
    kernels().ScaledAddOffsetPlanes(a, b, out, n, s, t);
}
void AddScaledSquarePlane(const float* a, const float* b, float* out, int64_t n, float k) {
    kernels().AddScaledSquarePlane(a, b, out, n, k);
}
void LinearCombination2(const float* a, const float* b, float* out, int64_t n, float s, float t) {
    kernels().LinearCombination2(a, b, out, n, s, t);
}
// Where a <= b the first factor is 0. For a = 5, b = 3, c = 2 the result is (5 - 3) * 2 = 4.
void PositivePartTimes(const float* a, const float* b, const float* c, float* out, int64_t n) {
    kernels().PositivePartTimes(a, b, c, out, n);
}
void MaxPlanes(const float* a, const float* b, float* out, int64_t n) { kernels().MaxPlanes(a, b, out, n); }
void AbsPlane(const float* x, float* out, int64_t n) { kernels().AbsPlane(x, out, n); }
// The upper limit is applied last, so hi wins if lo exceeds it. With s = 2, a = 3, t = 1 and hi =
// 5, the 7 is cut to 5 before b multiplies it.
void ClampedAffineTimes(const float* a, const float* b, float* out, int64_t n, float s, float t,
                        float lo, float hi) {
    kernels().ClampedAffineTimes(a, b, out, n, s, t, lo, hi);
}
void RampPlane(const float* x, float* out, int64_t n, float in0, float in1, float out0, float out1) {
    kernels().RampPlane(x, out, n, in0, in1, out0, out1);
}
void RampTimesPlane(const float* x, const float* b, float* out, int64_t n, float in0, float in1,
                    float out0, float out1) {
    kernels().RampTimesPlane(x, b, out, n, in0, in1, out0, out1);
}
void AttenuateByRatio(const float* x, const float* m, float* out, int64_t n, float k) {
    kernels().AttenuateByRatio(x, m, out, n, k);
}
// Elements with |m| <= k pass unattenuated. For x = 10, m = -8, k = 2 the ratio is 4, giving 10 /
// 16 = 0.625, where AttenuateByRatio gives 2.5.
void AttenuateByRatioSquared(const float* x, const float* m, float* out, int64_t n, float k) {
    kernels().AttenuateByRatioSquared(x, m, out, n, k);
}
void AttenuateByDifferenceSquared(const float* a, const float* b, float* out, int64_t n, float k) {
    kernels().AttenuateByDifferenceSquared(a, b, out, n, k);
}

// The header's default for result is filled in at the call site, so the table entry receives an
// explicit null when the caller gives none.
float MeanPlane(const float* x, int64_t n, float* result) { return kernels().MeanPlane(x, n, result); }
float RmsDeviation(const float* x, int64_t n, float m, float* result) {
    return kernels().RmsDeviation(x, n, m, result);
}
// The stride is in bytes, so a tightly packed block passes 128; the planeStride of
// ArgMaxOverPlanes counts floats.
float BlockRmsDeviation32(const float* block, int64_t strideBytes, float m) {
    return kernels().BlockRmsDeviation32(block, strideBytes, m);
}
void MinMaxPlane(const float* x, int64_t n, float* minimum, float* maximum) {
    kernels().MinMaxPlane(x, n, minimum, maximum);
}
int64_t CountAtMost(const float* x, int64_t n, float t) { return kernels().CountAtMost(x, n, t); }
int64_t CountIntAtMost(const int32_t* v, int64_t n, int32_t t) { return kernels().CountIntAtMost(v, n, t); }
int64_t CountIntAtLeast(const int32_t* v, int64_t n, int32_t t) { return kernels().CountIntAtLeast(v, n, t); }
// A result above t means that no element qualified: for values 3 and 9, t = 5 gives 3, while t = 2
// also gives 3, there as the marker t + 1.
int32_t NearestIntAtMost(const int32_t* v, int64_t n, int32_t t) { return kernels().NearestIntAtMost(v, n, t); }
int32_t NearestIntAtLeast(const int32_t* v, int64_t n, int32_t t) {
    return kernels().NearestIntAtLeast(v, n, t);
}

void ArgMaxOverPlanes(const float* planes, int64_t planeStride, int planeCount, float* maxValue,
                      uint8_t* maxIndex, int64_t n) {
    // The index is stored as a byte: more planes than that cannot be told apart.
    if (planeCount > 256) {
        // Exactly 256 planes still fit, with indices 0 to 255; index 256 would wrap to 0 in a
        // byte. The cast keeps the count's value, since it is positive here.
        reportFatal(kTitleAssertion, "ArgMaxOverPlanes: more than 256 planes", __func__, __LINE__,
                    0x4b524e4c00000001ull, static_cast<uint64_t>(planeCount));
        // If the report returns, the kernel is skipped and both outputs keep their previous
        // contents.
        return;
    }
    kernels().ArgMaxOverPlanes(planes, planeStride, planeCount, maxValue, maxIndex, n);
}

void RunningMaxUpdateSum(const float* value, const float* a, const float* b, float* maxValue, float* maxPayload,
                         int64_t n) {
    kernels().RunningMaxUpdateSum(value, a, b, maxValue, maxPayload, n);
}
// maxValue carries the running maximum from call to call, so it must be set before the first one.
// A NaN left there is never replaced, because the comparison stays false.
void RunningMaxUpdate(const float* value, const float* payload, float* maxValue, float* maxPayload,
                      uint8_t* maxIndex, uint8_t index, int64_t n) {
    kernels().RunningMaxUpdate(value, payload, maxValue, maxPayload, maxIndex, index, n);
}

void SelectByIndex(const uint8_t* indices, uint8_t index, const float* a, const float* b, float* outA,
                   float* outB, int64_t n) {
    kernels().SelectByIndex(indices, index, a, b, outA, outB, n);
}

// b, v and best carry state between calls. For a = 2, b = 3, W = 0.5 and best = 3, q is 3.5: o
// takes T from row v and best becomes 3.5. Only then does update replace b and v.
void BestCandidateUpdate(const float* a, float* b, float* best, const uint8_t* u, uint8_t* v, float* o,
                         const float* w, const float* t, int64_t rowLength, bool update, int64_t n) {
    kernels().BestCandidateUpdate(a, b, best, u, v, o, w, t, rowLength, update, n);
}

void CopyBytes(void* destination, const void* source, int64_t bytes, CopyMode mode) {
    kernels().CopyBytes(destination, source, bytes, mode);
}
// The size is in bytes, not words: 10 writes the pattern twice and then its first two bytes.
void FillWords(void* destination, const uint32_t* pattern, int64_t bytes) {
    kernels().FillWords(destination, pattern, bytes);
}

}  // namespace brelka
