// The one dispatch point of the plane kernels: a table of function pointers filled from
// the processor-feature flags.
//
// Every kernel has a plain reference loop; the vector forms (4-wide SSE, 8-wide AVX, with
// fused multiply-add or AVX2 where a kernel uses them) replace table entries in order of
// increasing instruction set, so an entry always holds the widest form the flags allow.
// The vector forms live in their own translation units compiled for their instruction
// set; the rest of the library stays baseline x86-64.
//
// Callers normally use the free functions of plane_kernels.h, neighbourhood_kernels.h,
// pixel_format_kernels.h and colour_kernels.h, which call through kernels(). Tests and
// benchmarks build tables for chosen feature sets with makeKernelTable.
#pragma once

#include "engine/kernels/kernel_types.h"

#include <cstdint>

namespace brelka {

// The instruction sets a table may use. Flags the processor lacks are never used, and
// fma and avx2 count only together with avx.
struct KernelFeatures {
    bool vector = true;  // false: the plain reference loops only
    bool sse41 = true;
    bool avx = true;
    bool fma = true;
    bool avx2 = true;

    bool operator==(const KernelFeatures&) const = default;
};

struct KernelTable {
    // Element-wise float kernels: inputs, output (may be the same array as an input),
    // element count, scalars.
    void (*SquarePlane)(const float* x, float* out, int64_t n);
    void (*SqrtAbsPlane)(const float* x, float* out, int64_t n);
    void (*ScaledSqrtAbsPlane)(const float* x, float* out, int64_t n, float k);
    void (*ReciprocalOffsetPlane)(const float* x, float* out, int64_t n, float k);
    void (*ScalePlane)(const float* x, float* out, int64_t n, float k);
    void (*MultiplyPlanes)(const float* a, const float* b, float* out, int64_t n);
    void (*ScaledProductAddPlanes)(const float* a, const float* b, const float* c, float* out,
                                   int64_t n, float k);
    void (*AffineProductAddPlanes)(const float* a, const float* b, const float* c, float* out,
                                   int64_t n, float s, float t);
    void (*AffinePlane)(const float* x, float* out, int64_t n, float s, float t);
    void (*DivideOffsetPlanes)(const float* a, const float* b, float* out, int64_t n, float k);
    void (*ScaledRatioOffsetPlanes)(const float* a, const float* b, float* out, int64_t n,
                                    float s, float t);
    void (*SubtractPlanes)(const float* a, const float* b, float* out, int64_t n);
    void (*AddPlanes)(const float* a, const float* b, float* out, int64_t n);
    void (*ScaledAddOffsetPlanes)(const float* a, const float* b, float* out, int64_t n, float s,
                                  float t);
    void (*AddScaledSquarePlane)(const float* a, const float* b, float* out, int64_t n, float k);
    void (*LinearCombination2)(const float* a, const float* b, float* out, int64_t n, float s,
                               float t);
    void (*PositivePartTimes)(const float* a, const float* b, const float* c, float* out,
                              int64_t n);
    void (*MaxPlanes)(const float* a, const float* b, float* out, int64_t n);
    void (*AbsPlane)(const float* x, float* out, int64_t n);
    void (*ClampedAffineTimes)(const float* a, const float* b, float* out, int64_t n, float s,
                               float t, float lo, float hi);
    void (*RampPlane)(const float* x, float* out, int64_t n, float in0, float in1, float out0,
                      float out1);
    void (*RampTimesPlane)(const float* x, const float* b, float* out, int64_t n, float in0,
                           float in1, float out0, float out1);
    void (*AttenuateByRatio)(const float* x, const float* m, float* out, int64_t n, float k);
    void (*AttenuateByRatioSquared)(const float* x, const float* m, float* out, int64_t n,
                                    float k);
    void (*AttenuateByDifferenceSquared)(const float* a, const float* b, float* out, int64_t n,
                                         float k);

    // Statistics.
    float (*MeanPlane)(const float* x, int64_t n, float* result);
    float (*RmsDeviation)(const float* x, int64_t n, float m, float* result);
    float (*BlockRmsDeviation32)(const float* block, int64_t strideBytes, float m);
    void (*MinMaxPlane)(const float* x, int64_t n, float* minimum, float* maximum);
    int64_t (*CountAtMost)(const float* x, int64_t n, float t);
    int64_t (*CountIntAtMost)(const int32_t* v, int64_t n, int32_t t);
    int64_t (*CountIntAtLeast)(const int32_t* v, int64_t n, int32_t t);
    int32_t (*NearestIntAtMost)(const int32_t* v, int64_t n, int32_t t);
    int32_t (*NearestIntAtLeast)(const int32_t* v, int64_t n, int32_t t);
    void (*ArgMaxOverPlanes)(const float* planes, int64_t planeStride, int planeCount,
                             float* maxValue, uint8_t* maxIndex, int64_t n);
    void (*RunningMaxUpdate)(const float* value, const float* payload, float* maxValue,
                             float* maxPayload, uint8_t* maxIndex, uint8_t index, int64_t n);
    void (*RunningMaxUpdateSum)(const float* value, const float* a, const float* b, float* maxValue,
                                float* maxPayload, int64_t n);
    void (*SelectByIndex)(const uint8_t* indices, uint8_t index, const float* a, const float* b,
                          float* outA, float* outB, int64_t n);
    void (*BestCandidateUpdate)(const float* a, float* b, float* best, const uint8_t* u,
                                uint8_t* v, float* o, const float* w, const float* t,
                                int64_t rowLength, bool update, int64_t n);

    // Copy and fill.
    void (*CopyBytes)(void* destination, const void* source, int64_t bytes, CopyMode mode);
    void (*FillWords)(void* destination, const uint32_t* pattern, int64_t bytes);

    // Neighbourhood kernels.
    void (*ColumnBoxMean1)(const float* src, float* dst, int64_t pitch, int64_t rows, int radius,
                           EdgePolicy edge);
    void (*ColumnBoxMean4)(const float* src, float* dst, int64_t pitch, int64_t rows, int radius,
                           EdgePolicy edge);
    void (*ColumnBoxMean8)(const float* src, float* dst, int64_t pitch, int64_t rows, int radius,
                           EdgePolicy edge);
    void (*ColumnBoxMean16)(const float* src, float* dst, int64_t pitch, int64_t rows,
                            int radius, EdgePolicy edge);
    void (*RowBoxMean)(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge);
    void (*RowBoxMean2)(const float* src, float* dst, int64_t length, int radius,
                        EdgePolicy edge);
    void (*RowMean3x4)(const float* src, float* dst, int64_t length, int64_t rowCount,
                       EdgePolicy edge);
    void (*RowMean3x8)(const float* src, float* dst, int64_t length, int64_t rowCount,
                       EdgePolicy edge);
    void (*BoxMean3x3x4)(const float* src, float* dst, int64_t pitch, int64_t rows,
                         EdgePolicy edge, bool atLeftEdge, bool atRightEdge);
    void (*BoxMean3x3x8)(const float* src, float* dst, int64_t pitch, int64_t rows,
                         EdgePolicy edge, bool atLeftEdge, bool atRightEdge);
    void (*LocalRms3x3x4)(const float* src, float* dst, int64_t pitch, int64_t rows,
                          EdgePolicy edge, bool atLeftEdge, bool atRightEdge, float scale);
    void (*LocalRms3x3x8)(const float* src, float* dst, int64_t pitch, int64_t rows,
                          EdgePolicy edge, bool atLeftEdge, bool atRightEdge, float scale);
    void (*DoubleBoxRms)(const float* src, float* dst, int64_t width, int64_t height, int radius,
                         float scale, float* scratch);
    void (*AttenuateByResidualRms)(const float* x, const float* m, float* out, int64_t width,
                                   int64_t height, float k, float* scratch);
    void (*LaneBoxMean8)(const float* values, float* means, int64_t steps, int radius);
    void (*GatherSkewed8x8)(const float* const* rows, const int32_t* shift, float* values,
                            int64_t pitch);
    void (*ScatterSkewed8x8)(const float* values, int64_t pitch, const int32_t* shift,
                             float* const* rows);
    void (*LineSumsStep)(double* sums, const float* enter, int64_t enterAt, float* out, int64_t outAt,
                         const float* leave, int64_t leaveAt, int64_t width, double scale);
    void (*StripToRows8)(const float* src, int64_t srcPitch, float* dst, int64_t dstPitch, int64_t rows);
    void (*RowsToStrip8)(const float* src, int64_t srcPitch, float* dst, int64_t dstPitch, int64_t rows);
    void (*Downsample2x2)(const float* rows, float* out, int64_t n);
    void (*Upsample2xLinear4)(const float* src, int64_t srcPitch, int64_t rows, float* dst,
                              int64_t dstPitch, bool atLeftEdge, bool atRightEdge);
    void (*Upsample2xLinear8)(const float* src, int64_t srcPitch, int64_t rows, float* dst,
                              int64_t dstPitch, bool atLeftEdge, bool atRightEdge);
    void (*UpsampleResidual4)(const float* src, int64_t srcPitch, int64_t rows, const float* fine,
                              float* dst, int64_t dstPitch, bool atLeftEdge, bool atRightEdge);
    void (*UpsampleResidual8)(const float* src, int64_t srcPitch, int64_t rows, const float* fine,
                              float* dst, int64_t dstPitch, bool atLeftEdge, bool atRightEdge);

    // Pixel format kernels.
    void (*BytesToFloat)(const uint8_t* u, float* out, int64_t n);
    void (*BytesAffineAdd)(const uint8_t* u, const float* x, float* out, int64_t n, float s,
                           float t);
    void (*WordsAffineAdd)(const uint16_t* u, const float* x, float* out, int64_t n, float s,
                           float t);
    void (*BytesAffineMulAdd)(const uint8_t* u, const float* x, const float* y, float* out,
                              int64_t n, float s, float t);
    void (*WordsAffineMulAdd)(const uint16_t* u, const float* x, const float* y, float* out,
                              int64_t n, float s, float t);
    void (*FloatToBytes)(const float* x, uint8_t* out, int64_t n);
    void (*FloatAffineToBytes)(const float* x, uint8_t* out, int64_t n, float s, float t);
    void (*FloatDitherToBytes)(const float* x, uint8_t* out, int64_t n, const float* dither,
                               int start);
    void (*SplitChannels4x8)(const uint8_t* pixels, uint8_t* plane0, uint8_t* plane1,
                             uint8_t* plane2, uint8_t* plane3, int64_t count);
    void (*MergeChannels4x8)(const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                             const uint8_t* plane3, uint8_t* pixels, int64_t count);
    void (*SplitChannels4xFloat)(const float* pixels, float* plane0, float* plane1,
                                 float* plane2, float* plane3, bool signedRoot, float k,
                                 int64_t count);
    void (*MergeChannels4xFloat)(const float* plane0, const float* plane1, const float* plane2,
                                 const float* plane3, float* pixels, bool signedSquare, float k,
                                 int64_t count);
    void (*SignedPower)(const float* src, float* dst, int64_t count, float a, float b, float c);

    // Colour kernels.
    void (*ForwardYCrCbWeighted)(const float* r, const float* g, const float* b, float* y, float* cr,
                                 float* cb, int64_t n);
    void (*InverseYCrCbWeighted)(const float* y, const float* cr, const float* cb, float* r, float* g,
                                 float* b, int64_t n);
    void (*RootOfWeightedSum3)(const float* p0, const float* p1, const float* p2, float* out, int64_t n,
                               const double* w);
    void (*WeightedSum3)(const float* p0, const float* p1, const float* p2, float* out, int64_t n,
                         float w0, float w1, float w2);
    void (*NoiseSigmaFromLevels)(const float* p0, const float* p1, const float* p2, const float* t0,
                                 const float* t1, const float* t2, float* out0, float* out1,
                                 float* out2, const float* c, int64_t n);
};

// A table for the wanted features, narrowed to what the processor offers (as systemInfo()
// reports it at the time of the call).
KernelTable makeKernelTable(KernelFeatures wanted);

// The plain reference loops, against which every vector form is checked.
const KernelTable& referenceKernelTable();

// The active table, chosen on first use from systemInfo(). Safe from any thread.
const KernelTable& kernels();

// The features of the active table.
KernelFeatures activeKernelFeatures();

// Chooses the active table again from systemInfo(); call it after
// restrictSystemFeatures. Calls already running finish with the table they started with.
void reselectKernels();

}  // namespace brelka
