// Neighbourhood kernels of float planes: running box means along columns and rows,
// three-tap and 3x3 means, the 3x3 local root mean square, 2x2 reduction and 2x expansion
// with bilinear weights (and the residual against a fine plane).
//
// They work on contiguous float planes with a row pitch in floats, never read outside the
// picture where an edge flag or the edge policy says it ends, and share the conventions of
// plane_kernels.h (feature flags, no state, no allocation). The destination must not
// overlap the source, except that the residual may write over its fine plane. Every named
// form works on any processor; its name gives the strip it covers.
#pragma once

#include "engine/kernels/kernel_types.h"

#include <cstdint>

namespace brelka {

// Running box mean (window 2 radius + 1) down a strip of 1, 4, 8 or 16 adjacent columns of
// `rows` rows; src and dst share the pitch. The running sum is carried and scaled by
// 1 / (2 radius + 1) at every row. Strips shorter than the window are served by direct
// window sums. Nothing is written for rows <= 0 or radius < 0.
void ColumnBoxMean1(const float* src, float* dst, int64_t pitch, int64_t rows, int radius, EdgePolicy edge);
void ColumnBoxMean4(const float* src, float* dst, int64_t pitch, int64_t rows, int radius, EdgePolicy edge);
void ColumnBoxMean8(const float* src, float* dst, int64_t pitch, int64_t rows, int radius, EdgePolicy edge);
void ColumnBoxMean16(const float* src, float* dst, int64_t pitch, int64_t rows, int radius, EdgePolicy edge);

// Running box mean along one row of `length` values (the mean is carried from element to
// element); RowBoxMean2 does two consecutive rows of a packed plane.
void RowBoxMean(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge);
void RowBoxMean2(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge);

// (x[i-1] + x[i] + x[i+1]) 0.33333334 over rowCount packed rows of `length` values.
void RowMean3x4(const float* src, float* dst, int64_t length, int64_t rowCount, EdgePolicy edge);
void RowMean3x8(const float* src, float* dst, int64_t length, int64_t rowCount, EdgePolicy edge);

// 3x3 mean of a strip of 4 or 8 columns and `rows` rows. The column left (right) of the
// strip is read from the plane unless atLeftEdge (atRightEdge) says the strip touches the
// picture's edge; the edge policy then fills it, and rows -1 and `rows`, with 0 or copies.
void BoxMean3x3x4(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                  bool atLeftEdge, bool atRightEdge);
void BoxMean3x3x8(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                  bool atLeftEdge, bool atRightEdge);
// |scale| times the 3x3 root mean square, with the approximate reciprocal square root.
void LocalRms3x3x4(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                   bool atLeftEdge, bool atRightEdge, float scale);
void LocalRms3x3x8(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                   bool atLeftEdge, bool atRightEdge, float scale);

// scale sqrt|B(B(src^2))| over a packed width x height plane, B the 2-D box mean of
// `radius` counting samples outside the plane as zero: the squares' local RMS smoothed
// twice, in one pass over the plane. `scratch` holds DoubleBoxRmsScratch(width, radius)
// floats (its old contents do not matter). The square root is the approximate one; the
// sums are direct window sums, so the result differs from the separate passes by rounding.
void DoubleBoxRms(const float* src, float* dst, int64_t width, int64_t height, int radius, float scale,
                  float* scratch);
int64_t DoubleBoxRmsScratch(int64_t width, int radius);

// x times min(1, k / rms)^2 over a packed width x height plane, rms the 3 x 3 root mean
// square of x - m (zero outside the plane): the local RMS of the residual and
// AttenuateByRatioSquared by it, in one pass. `out` may be x or m. `scratch` holds
// AttenuateByResidualRmsScratch(width) floats. The root and the ratio are the approximate
// ones, as in LocalRms3x3x8 and AttenuateByRatioSquared.
void AttenuateByResidualRms(const float* x, const float* m, float* out, int64_t width, int64_t height, float k,
                            float* scratch);
int64_t AttenuateByResidualRmsScratch(int64_t width);

// Running box means of eight lines side by side (one lane per line): `values` holds
// steps + 2 radius rows of eight floats (row t is sample t - radius of every line, zero
// outside it), and row j of `means` gets the window sums of rows j ... j + 2 radius times
// 1 / (2 radius + 1). The sums run in double and add the entering row before they drop
// the leaving one, so every form gives the same bits.
void LaneBoxMean8(const float* values, float* means, int64_t steps, int radius);

// An 8 x 8 block of eight neighbouring lines that step one column per sample (the rows of a
// line may step down by one between columns): lane l of column q is rows[l + shift[q]][q],
// written to values[q * pitch + l] (pitch may be negative). shift[q] lies in 0 ... 7, and
// every row the block reads must hold eight floats (point rows outside the picture at zeros).
void GatherSkewed8x8(const float* const* rows, const int32_t* shift, float* values, int64_t pitch);
// The inverse: rows[l + shift[q]][q] = values[q * pitch + l], where that row is not null.
// Nothing else of the rows is written.
void ScatterSkewed8x8(const float* values, int64_t pitch, const int32_t* shift, float* const* rows);

// One step of running box sums along all lines of a slanted set at once, one sum per line.
// The step's row of `width` samples holds, at column x, the line whose sum is sums[at + x]:
// the entering row is added (sums[enterAt + x] += enter[x]), then the means are written
// (out[x] = sums[outAt + x] * scale, rounded to float), then the leaving row is dropped
// (sums[leaveAt + x] -= leave[x]); a null row is skipped. Each sum sees those three in that
// order, so every form gives the same bits.
void LineSumsStep(double* sums, const float* enter, int64_t enterAt, float* out, int64_t outAt,
                  const float* leave, int64_t leaveAt, int64_t width, double scale);

// A strip of `rows` rows of eight floats (src, pitch srcPitch) into eight rows of `rows`
// floats: dst[q * dstPitch + y] = src[y * srcPitch + q]. RowsToStrip8 is the inverse:
// dst[y * dstPitch + q] = src[q * srcPitch + y]. Pitches may be negative.
void StripToRows8(const float* src, int64_t srcPitch, float* dst, int64_t dstPitch, int64_t rows);
void RowsToStrip8(const float* src, int64_t srcPitch, float* dst, int64_t dstPitch, int64_t rows);

// Two consecutive rows of n values (the second starts n values after the first) to n / 2
// means of 2x2 blocks.
void Downsample2x2(const float* rows, float* out, int64_t n);

// 2x expansion of a strip of 4 or 8 input columns and `rows` input rows into 2 rows rows of
// 8 or 16 values: horizontally 0.75 x[k] + 0.25 x[k -/+ 1] (the pixel itself beyond an edge
// flag), vertically 0.75 / 0.25 between neighbouring rows, the first and last rows copied.
void Upsample2xLinear4(const float* src, int64_t srcPitch, int64_t rows, float* dst, int64_t dstPitch,
                       bool atLeftEdge, bool atRightEdge);
void Upsample2xLinear8(const float* src, int64_t srcPitch, int64_t rows, float* dst, int64_t dstPitch,
                       bool atLeftEdge, bool atRightEdge);
// fine - the expansion, fine read with the destination pitch: a Laplacian detail level.
void UpsampleResidual4(const float* src, int64_t srcPitch, int64_t rows, const float* fine, float* dst,
                       int64_t dstPitch, bool atLeftEdge, bool atRightEdge);
void UpsampleResidual8(const float* src, int64_t srcPitch, int64_t rows, const float* fine, float* dst,
                       int64_t dstPitch, bool atLeftEdge, bool atRightEdge);

}  // namespace brelka
