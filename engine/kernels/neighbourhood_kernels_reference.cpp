// Reference loops of the neighbourhood kernels: the vector templates run on one lane.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/neighbourhood_ops_p.h"
#include "engine/kernels/plane_ops_p.h"

namespace brelka::simd {
namespace {

// Value at `index` of a line of `length` values at `step` apart, with the edge policy.
float padded(const float* x, int64_t step, int64_t length, int64_t index, EdgePolicy edge) {
    // A step of 1 walks along a row and a step of the pitch walks down a column, so the same
    // lookup serves both directions.
    if (index >= 0 && index < length) return x[index * step];
    if (edge == EdgePolicy::Zero) return 0.0f;
    return index < 0 ? x[0] : x[(length - 1) * step];
}

// Direct window mean of every element of a line (any length).
void directLineMean(const float* x, float* out, int64_t step, int64_t length, int radius,
                    EdgePolicy edge) {
    const float f = 1.0f / static_cast<float>(2 * radius + 1);
    for (int64_t i = 0; i < length; ++i) {
        float sum = 0.0f;
        // Each window is summed afresh from x, including elements whose means are already stored,
        // so out must not overlap x.
        for (int64_t j = i - radius; j <= i + radius; ++j) sum += padded(x, step, length, j, edge);
        out[i * step] = sum * f;
    }
}

// The second row starts directly after the first, in src and in dst: the distance between rows is
// the length itself, with no separate pitch.
void rowBoxMean2(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge,
                 void (*row)(const float*, float*, int64_t, int, EdgePolicy)) {
    row(src, dst, length, radius, edge);
    row(src + length, dst + length, length, radius, edge);
}

// If the window does not fit the row, the template hands over to reference::rowBoxMean, which
// applies the same test and so takes the direct mean instead of calling the template again.
void rowBoxMeanReference(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge) {
    rowBoxMean<ReferenceStages>(src, dst, length, radius, edge);
}
void rowBoxMean2Reference(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge) {
    rowBoxMean2(src, dst, length, radius, edge, &rowBoxMeanReference);
}

// The running sums of the eight lanes: the entering row is added before the mean is
// taken, the leaving one dropped after.
void laneBoxMean8(const float* values, float* means, int64_t steps, int radius) {
    if (steps <= 0 || radius < 0) return;
    const double full = 1.0 / (2.0 * radius + 1.0);
    // One less than the number of values in a window, because the last one enters inside the main
    // loop. values must therefore hold steps + 2 * radius rows of eight.
    const int64_t window = 2 * static_cast<int64_t>(radius);
    double sum[8] = {};
    // Primes each lane with all but the last row of its first window. With radius 1 and a lane of
    // 1, 2, 3, 4, the sum starts at 3; step 0 adds 3 and stores 6 / 3 = 2, then drops 1; step 1
    // adds 4 and stores 9 / 3 = 3.
    for (int64_t t = 0; t < window; ++t)
        for (int l = 0; l < 8; ++l) sum[l] += values[t * 8 + l];
    for (int64_t j = 0; j < steps; ++j) {
        for (int l = 0; l < 8; ++l) {
            sum[l] += values[(j + window) * 8 + l];
            means[j * 8 + l] = static_cast<float>(sum[l] * full);
            // Row j of values is read again here, after row j of means was written, so the two
            // must not share memory.
            sum[l] -= values[j * 8 + l];
        }
    }
}

// Output line q collects element q of the eight consecutive rows starting at shift[q], a transpose
// whose columns may start at different rows. With shift[1] = 3, values[pitch + 0] comes from
// rows[3][1]. Every row pointer reached this way must be valid, as there is no null test.
void gatherSkewed8x8(const float* const* rows, const int32_t* shift, float* values, int64_t pitch) {
    for (int q = 0; q < 8; ++q)
        for (int l = 0; l < 8; ++l) values[q * pitch + l] = rows[l + shift[q]][q];
}

// The inverse mapping of gatherSkewed8x8, except that a null row pointer is allowed and its values
// are dropped.
void scatterSkewed8x8(const float* values, int64_t pitch, const int32_t* shift, float* const* rows) {
    for (int q = 0; q < 8; ++q)
        for (int l = 0; l < 8; ++l)
            if (float* row = rows[l + shift[q]]; row != nullptr) row[q] = values[q * pitch + l];
}

// One step of a running sum over whole lines. Each null pointer skips its part, so a caller can
// prime the sums with enter alone. The order matters: out sees the entering line and still
// contains the leaving one. With equal offsets, a sum of 5, enter 3, scale 0.25 and leave 2 give
// an output of 2 and a remaining sum of 6.
void lineSumsStep(double* sums, const float* enter, int64_t enterAt, float* out, int64_t outAt,
                  const float* leave, int64_t leaveAt, int64_t width, double scale) {
    if (enter != nullptr)
        for (int64_t x = 0; x < width; ++x) sums[enterAt + x] += enter[x];
    if (out != nullptr)
        for (int64_t x = 0; x < width; ++x) out[x] = static_cast<float>(sums[outAt + x] * scale);
    if (leave != nullptr)
        for (int64_t x = 0; x < width; ++x) sums[leaveAt + x] -= leave[x];
}

// Transposes a strip eight columns wide into eight rows of `rows` elements, so dstPitch must be at
// least `rows` to keep them apart. rowsToStrip8 undoes it.
void stripToRows8(const float* src, int64_t srcPitch, float* dst, int64_t dstPitch, int64_t rows) {
    for (int64_t y = 0; y < rows; ++y)
        for (int q = 0; q < 8; ++q) dst[q * dstPitch + y] = src[y * srcPitch + q];
}

void rowsToStrip8(const float* src, int64_t srcPitch, float* dst, int64_t dstPitch, int64_t rows) {
    for (int64_t y = 0; y < rows; ++y)
        for (int q = 0; q < 8; ++q) dst[y * dstPitch + q] = src[q * srcPitch + y];
}

}  // namespace

namespace reference {

// The running form reads up to index 2 * radius before it reaches the trailing margin, so the
// whole window must fit: radius 2 needs 5 rows. Widening before the doubling keeps a large radius
// from overflowing int.
bool columnBoxMeanRuns(int64_t rows, int radius) { return radius >= 0 && rows >= 2 * int64_t(radius) + 1; }
bool rowBoxMeanRuns(int64_t length, int radius) { return radius >= 0 && length >= 2 * int64_t(radius) + 1; }

// The vector template comes here when its window is too tall, passing its strip width as columns.
// The test below is the one the template makes, so the two cannot call each other endlessly.
void columnBoxMean(const float* src, float* dst, int64_t pitch, int64_t rows, int radius,
                   EdgePolicy edge, int columns) {
    if (rows <= 0 || radius < 0) return;
    for (int c = 0; c < columns; ++c) {
        if (columnBoxMeanRuns(rows, radius)) {
            simd::columnBoxMean<F1, 1>(src + c, dst + c, pitch, rows, radius, edge);
        } else {
            directLineMean(src + c, dst + c, pitch, rows, radius, edge);
        }
    }
}

void rowBoxMean(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge) {
    // An empty line has to stop here, because repeating its ends would read elements that do not
    // exist.
    if (length <= 0 || radius < 0) return;
    if (rowBoxMeanRuns(length, radius))
        simd::rowBoxMean<ReferenceStages>(src, dst, length, radius, edge);
    else
        directLineMean(src, dst, 1, length, radius, edge);
}

}  // namespace reference

// Fills the slots with one-lane forms. The second template argument counts vectors, so with F1 it
// equals the number of columns.
void installNeighbourhoodReference(KernelTable& t) {
    t.ColumnBoxMean1 = &columnBoxMean<F1, 1>;
    t.ColumnBoxMean4 = &columnBoxMean<F1, 4>;
    t.ColumnBoxMean8 = &columnBoxMean<F1, 8>;
    t.ColumnBoxMean16 = &columnBoxMean<F1, 16>;
    t.RowBoxMean = &rowBoxMeanReference;
    t.RowBoxMean2 = &rowBoxMean2Reference;
    // Both widths share one function, since the row length and row count arrive as arguments.
    t.RowMean3x4 = &rowMean3<ReferenceStages>;
    t.RowMean3x8 = &rowMean3<ReferenceStages>;
    // The mean form of box3x3 does not use scale in its result; the lambda supplies 1.0f so that
    // the slot's signature can omit it.
    t.BoxMean3x3x4 = [](const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                        bool atLeft, bool atRight) {
        box3x3<F1, 4, false>(src, dst, pitch, rows, edge, atLeft, atRight, 1.0f);
    };
    t.BoxMean3x3x8 = [](const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                        bool atLeft, bool atRight) {
        box3x3<F1, 8, false>(src, dst, pitch, rows, edge, atLeft, atRight, 1.0f);
    };
    t.LocalRms3x3x4 = &box3x3<F1, 4, true>;
    t.LocalRms3x3x8 = &box3x3<F1, 8, true>;
    t.Downsample2x2 = &downsample2x2<ReferenceStages>;
    t.DoubleBoxRms = &doubleBoxRms<ReferenceStages>;
    t.AttenuateByResidualRms = &attenuateByResidualRms<ReferenceStages>;
    t.LaneBoxMean8 = &laneBoxMean8;
    t.GatherSkewed8x8 = &gatherSkewed8x8;
    t.ScatterSkewed8x8 = &scatterSkewed8x8;
    t.LineSumsStep = &lineSumsStep;
    t.StripToRows8 = &stripToRows8;
    t.RowsToStrip8 = &rowsToStrip8;
    // Without Residual the fine plane is never read, so null is passed for it.
    t.Upsample2xLinear4 = [](const float* src, int64_t srcPitch, int64_t rows, float* dst,
                             int64_t dstPitch, bool atLeft, bool atRight) {
        upsample2x<F1, 4, false>(src, srcPitch, rows, nullptr, dst, dstPitch, atLeft, atRight);
    };
    t.Upsample2xLinear8 = [](const float* src, int64_t srcPitch, int64_t rows, float* dst,
                             int64_t dstPitch, bool atLeft, bool atRight) {
        upsample2x<F1, 8, false>(src, srcPitch, rows, nullptr, dst, dstPitch, atLeft, atRight);
    };
    t.UpsampleResidual4 = &upsample2x<F1, 4, true>;
    t.UpsampleResidual8 = &upsample2x<F1, 8, true>;
}

}  // namespace brelka::simd
