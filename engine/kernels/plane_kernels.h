// Element-wise float plane kernels, statistics, copy and fill.
//
// Plain functions of pointers, an element count and scalars: they allocate nothing, keep no
// state and take no locks, so any number of threads may run them on disjoint outputs. Each
// picks its vector width from the processor-feature flags (kernel_table.h): 8-wide AVX
// rounds where allowed, then 4-wide SSE rounds, then a scalar tail computed in double and
// rounded once. No kernel reads or writes past its count; loads may be unaligned.
//
// An output may be the same array as an input (not a shifted view of it). Kernels marked
// "approximate" use the processor's approximate reciprocal or reciprocal square root in
// their vector rounds (relative error below 1/2048) and exact division in the tail; other
// compound kernels differ between paths by float rounding only, and the single-operation
// kernels (add, subtract, multiply, square, scale, abs, max) give the same bits on every
// path.
#pragma once

#include "engine/kernels/kernel_types.h"

#include <cstdint>

namespace brelka {

// ---- element-wise: x, a, b, c input planes; k, s, t, lo, hi scalars ----

void SquarePlane(const float* x, float* out, int64_t n);                      // x * x
void SqrtAbsPlane(const float* x, float* out, int64_t n);                     // sqrt|x|, approximate
void ScaledSqrtAbsPlane(const float* x, float* out, int64_t n, float k);      // k sqrt|x|, approximate
void ReciprocalOffsetPlane(const float* x, float* out, int64_t n, float k);   // 1 / (k + x), approximate
void ScalePlane(const float* x, float* out, int64_t n, float k);              // k x
void MultiplyPlanes(const float* a, const float* b, float* out, int64_t n);   // a b
void ScaledProductAddPlanes(const float* a, const float* b, const float* c, float* out, int64_t n,
                            float k);                                         // k a b + c
void AffineProductAddPlanes(const float* a, const float* b, const float* c, float* out, int64_t n,
                            float s, float t);                                // (s a + t) b + c
void AffinePlane(const float* x, float* out, int64_t n, float s, float t);    // s x + t
void DivideOffsetPlanes(const float* a, const float* b, float* out, int64_t n,
                        float k);                                             // a / (k + b), approximate
void ScaledRatioOffsetPlanes(const float* a, const float* b, float* out, int64_t n, float s,
                             float t);                                        // t + s a / b, approximate
void SubtractPlanes(const float* a, const float* b, float* out, int64_t n);   // a - b
void AddPlanes(const float* a, const float* b, float* out, int64_t n);        // a + b
void ScaledAddOffsetPlanes(const float* a, const float* b, float* out, int64_t n, float s,
                           float t);                                          // a + s b + t
void AddScaledSquarePlane(const float* a, const float* b, float* out, int64_t n,
                          float k);                                           // a + k b b
void LinearCombination2(const float* a, const float* b, float* out, int64_t n, float s,
                        float t);                                             // s a + t b
void PositivePartTimes(const float* a, const float* b, const float* c, float* out,
                       int64_t n);                                            // (max(a, b) - b) c
void MaxPlanes(const float* a, const float* b, float* out, int64_t n);        // max(a, b)
void AbsPlane(const float* x, float* out, int64_t n);                         // |x|
// min(max(s a + t, lo), hi) b
void ClampedAffineTimes(const float* a, const float* b, float* out, int64_t n, float s, float t,
                        float lo, float hi);
// The linear ramp through (in0, out0) and (in1, out1), clamped to the output range. An
// empty or tiny input range (in1 - in0 <= |in1| 0.00001) is first widened to
// [in0 - 0.00001 |in0| - 0.00001, in1 + 0.00001 |in1| + 0.00001].
void RampPlane(const float* x, float* out, int64_t n, float in0, float in1, float out0, float out1);
void RampTimesPlane(const float* x, const float* b, float* out, int64_t n, float in0, float in1,
                    float out0, float out1);                                  // ramp(x) b
// x / max(1, |m| / k), k > 0; approximate.
void AttenuateByRatio(const float* x, const float* m, float* out, int64_t n, float k);
// x / max(1, |m| / k)^2; approximate.
void AttenuateByRatioSquared(const float* x, const float* m, float* out, int64_t n, float k);
// a / max(1, |a - b| / k)^2; approximate.
void AttenuateByDifferenceSquared(const float* a, const float* b, float* out, int64_t n, float k);

// ---- statistics ----

// Mean of n values (0 for n <= 0), also stored to *result when given. Summed in chunks of
// 2048 values with float partial sums, the chunk sums in double.
float MeanPlane(const float* x, int64_t n, float* result = nullptr);
// sqrt(sum of (x - m)^2 / n), chunked like MeanPlane; 0 for n <= 0.
float RmsDeviation(const float* x, int64_t n, float m, float* result = nullptr);
// sqrt(sum of (x - m)^2 / 1024) over a 32 x 32 block: rows of 32 floats, strideBytes apart.
float BlockRmsDeviation32(const float* block, int64_t strideBytes, float m);
// Smallest and largest value; +3.4028235e38 and -3.4028235e38 when n <= 0. NaNs are skipped.
void MinMaxPlane(const float* x, int64_t n, float* minimum, float* maximum);
// Number of x <= t.
int64_t CountAtMost(const float* x, int64_t n, float t);
// Number of v <= t and of v >= t (signed 32-bit).
int64_t CountIntAtMost(const int32_t* v, int64_t n, int32_t t);
int64_t CountIntAtLeast(const int32_t* v, int64_t n, int32_t t);
// Largest v <= t, or t + 1 (modulo 2^32) when none qualifies; smallest v >= t, or t - 1.
int32_t NearestIntAtMost(const int32_t* v, int64_t n, int32_t t);
int32_t NearestIntAtLeast(const int32_t* v, int64_t n, int32_t t);
// Per element, the largest value over planeCount planes (1..256) planeStride floats apart and
// the index of the plane that holds it (ties go to the later plane).
void ArgMaxOverPlanes(const float* planes, int64_t planeStride, int planeCount, float* maxValue,
                      uint8_t* maxIndex, int64_t n);
// Per element, where value >= maxValue (false for NaN): maxValue = value, maxPayload = payload
// and, when maxIndex is not null, maxIndex = index. Ties go to the later call.
void RunningMaxUpdate(const float* value, const float* payload, float* maxValue, float* maxPayload,
                      uint8_t* maxIndex, uint8_t index, int64_t n);
// RunningMaxUpdate without an index whose payload is a + b (added only where it is taken),
// with the bits of AddPlanes followed by RunningMaxUpdate.
void RunningMaxUpdateSum(const float* value, const float* a, const float* b, float* maxValue, float* maxPayload,
                         int64_t n);
// Per element, where indices == index: outA = a and outB = b.
void SelectByIndex(const uint8_t* indices, uint8_t index, const float* a, const float* b, float* outA,
                   float* outB, int64_t n);
// Per element i of the call, with W and T tables of rows of rowLength floats, one row per class:
//   q = (a[i] b[i] + 1) W[v[i] rowLength + i];
//   o[i] = best[i] < q ? T[v[i] rowLength + i] : T[u[i] rowLength + i];  best[i] = max(best[i], q);
//   with update, b[i] = a[i] and v[i] = u[i].
void BestCandidateUpdate(const float* a, float* b, float* best, const uint8_t* u, uint8_t* v,
                         float* o, const float* w, const float* t, int64_t rowLength, bool update,
                         int64_t n);

// ---- copy and fill ----

// Copies bytes between buffers that must not overlap (see CopyMode).
void CopyBytes(void* destination, const void* source, int64_t bytes, CopyMode mode = CopyMode::Plain);
// Writes the 32-bit pattern repeatedly; a count not divisible by 4 ends with the first
// bytes of the pattern.
void FillWords(void* destination, const uint32_t* pattern, int64_t bytes);

}  // namespace brelka
