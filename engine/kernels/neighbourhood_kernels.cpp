/*
 * Forwards each neighbourhood kernel call, arguments unchanged, to the function pointer of the
 * same name in the table that kernels() returns, so callers never name an instruction set. The
 * table is fetched again on every call and no argument is checked here, which leaves ranges,
 * pitches and edge cases to the installed form. Only the two scratch size functions compute
 * anything themselves. A caller sizes its buffer with them first, then passes it to the matching
 * kernel with the same width and, where there is one, the same radius.
 */
#include "engine/kernels/neighbourhood_kernels.h"

#include "engine/kernels/kernel_table.h"

namespace brelka {

void ColumnBoxMean1(const float* src, float* dst, int64_t pitch, int64_t rows, int radius, EdgePolicy edge) {
    kernels().ColumnBoxMean1(src, dst, pitch, rows, radius, edge);
}
void ColumnBoxMean4(const float* src, float* dst, int64_t pitch, int64_t rows, int radius, EdgePolicy edge) {
    kernels().ColumnBoxMean4(src, dst, pitch, rows, radius, edge);
}
void ColumnBoxMean8(const float* src, float* dst, int64_t pitch, int64_t rows, int radius, EdgePolicy edge) {
    kernels().ColumnBoxMean8(src, dst, pitch, rows, radius, edge);
}
void ColumnBoxMean16(const float* src, float* dst, int64_t pitch, int64_t rows, int radius, EdgePolicy edge) {
    kernels().ColumnBoxMean16(src, dst, pitch, rows, radius, edge);
}
void RowBoxMean(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge) {
    kernels().RowBoxMean(src, dst, length, radius, edge);
}
// There is no pitch argument: the AVX form takes the second row at src + length and dst + length,
// so padded rows have to go through RowBoxMean one at a time.
void RowBoxMean2(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge) {
    kernels().RowBoxMean2(src, dst, length, radius, edge);
}
void DoubleBoxRms(const float* src, float* dst, int64_t width, int64_t height, int radius, float scale,
                  float* scratch) {
    kernels().DoubleBoxRms(src, dst, width, height, radius, scale, scratch);
}
// Two rings of 2 radius + 1 rows, and two rows padded by the radius on both sides.
int64_t DoubleBoxRmsScratch(int64_t width, int radius) {
    // A negative radius is sized like radius 0, which gives 4 * width floats. Widening to 64 bits
    // first keeps 2 * r + 1 from overflowing int.
    const int64_t r = radius < 0 ? 0 : radius;
    // For width 100 and radius 2 this is 2 * 5 * 100 + 2 * 104 = 1208 floats.
    return 2 * (2 * r + 1) * width + 2 * (width + 2 * r);
}
void AttenuateByResidualRms(const float* x, const float* m, float* out, int64_t width, int64_t height, float k,
                            float* scratch) {
    kernels().AttenuateByResidualRms(x, m, out, width, height, k, scratch);
}
// A ring of three rows, and a row padded by one on both sides.
int64_t AttenuateByResidualRmsScratch(int64_t width) { return 4 * width + 2; }
// With steps 10 and radius 2, values must hold 14 rows (112 floats) and means receives 10 rows (80
// floats).
void LaneBoxMean8(const float* values, float* means, int64_t steps, int radius) {
    kernels().LaneBoxMean8(values, means, steps, radius);
}
// The AVX form loads all eight floats of rows[l + e] for every e up to the largest shift, even
// where no column selects them. A largest shift of 2 therefore needs rows[0] to rows[9] readable.
void GatherSkewed8x8(const float* const* rows, const int32_t* shift, float* values, int64_t pitch) {
    kernels().GatherSkewed8x8(rows, shift, values, pitch);
}
// The AVX form reads, merges and writes back rows that the block covers in part, so no other
// thread may write to those eight floats meanwhile.
void ScatterSkewed8x8(const float* values, int64_t pitch, const int32_t* shift, float* const* rows) {
    kernels().ScatterSkewed8x8(values, pitch, shift, rows);
}
void LineSumsStep(double* sums, const float* enter, int64_t enterAt, float* out, int64_t outAt,
                  const float* leave, int64_t leaveAt, int64_t width, double scale) {
    kernels().LineSumsStep(sums, enter, enterAt, out, outAt, leave, leaveAt, width, scale);
}
void StripToRows8(const float* src, int64_t srcPitch, float* dst, int64_t dstPitch, int64_t rows) {
    kernels().StripToRows8(src, srcPitch, dst, dstPitch, rows);
}
void RowsToStrip8(const float* src, int64_t srcPitch, float* dst, int64_t dstPitch, int64_t rows) {
    kernels().RowsToStrip8(src, srcPitch, dst, dstPitch, rows);
}
void RowMean3x4(const float* src, float* dst, int64_t length, int64_t rowCount, EdgePolicy edge) {
    kernels().RowMean3x4(src, dst, length, rowCount, edge);
}
void RowMean3x8(const float* src, float* dst, int64_t length, int64_t rowCount, EdgePolicy edge) {
    kernels().RowMean3x8(src, dst, length, rowCount, edge);
}
void BoxMean3x3x4(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                  bool atLeftEdge, bool atRightEdge) {
    kernels().BoxMean3x3x4(src, dst, pitch, rows, edge, atLeftEdge, atRightEdge);
}
void BoxMean3x3x8(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                  bool atLeftEdge, bool atRightEdge) {
    kernels().BoxMean3x3x8(src, dst, pitch, rows, edge, atLeftEdge, atRightEdge);
}
void LocalRms3x3x4(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                   bool atLeftEdge, bool atRightEdge, float scale) {
    kernels().LocalRms3x3x4(src, dst, pitch, rows, edge, atLeftEdge, atRightEdge, scale);
}
void LocalRms3x3x8(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                   bool atLeftEdge, bool atRightEdge, float scale) {
    kernels().LocalRms3x3x8(src, dst, pitch, rows, edge, atLeftEdge, atRightEdge, scale);
}
// For n = 8 this reads 16 values and writes 4.
void Downsample2x2(const float* rows, float* out, int64_t n) { kernels().Downsample2x2(rows, out, n); }
void Upsample2xLinear4(const float* src, int64_t srcPitch, int64_t rows, float* dst, int64_t dstPitch,
                       bool atLeftEdge, bool atRightEdge) {
    kernels().Upsample2xLinear4(src, srcPitch, rows, dst, dstPitch, atLeftEdge, atRightEdge);
}
void Upsample2xLinear8(const float* src, int64_t srcPitch, int64_t rows, float* dst, int64_t dstPitch,
                       bool atLeftEdge, bool atRightEdge) {
    kernels().Upsample2xLinear8(src, srcPitch, rows, dst, dstPitch, atLeftEdge, atRightEdge);
}
// One pitch serves both fine and dst, so a fine plane with another row spacing can't be passed
// directly.
void UpsampleResidual4(const float* src, int64_t srcPitch, int64_t rows, const float* fine, float* dst,
                       int64_t dstPitch, bool atLeftEdge, bool atRightEdge) {
    kernels().UpsampleResidual4(src, srcPitch, rows, fine, dst, dstPitch, atLeftEdge, atRightEdge);
}
void UpsampleResidual8(const float* src, int64_t srcPitch, int64_t rows, const float* fine, float* dst,
                       int64_t dstPitch, bool atLeftEdge, bool atRightEdge) {
    kernels().UpsampleResidual8(src, srcPitch, rows, fine, dst, dstPitch, atLeftEdge, atRightEdge);
}

}  // namespace brelka
