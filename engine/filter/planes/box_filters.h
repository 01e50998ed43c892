// Box means of float planes along the lines of a line set, along rows, along columns, the
// separable 2-D box mean and the local root mean square.
//
// Planes are set.width x set.height floats, row-major with the width as stride. The window
// of radius r spans 2r + 1 samples. With `zeroOutside` samples beyond the plane (or the
// line) count as zero and every sum is divided by 2r + 1. Without it rows and columns
// replicate their edge samples, while a mean along a slanted line is divided by the number
// of the line's samples inside the window. The source and destination of boxAlongLines,
// boxRows and boxColumns must be different buffers; a negative radius, or the same buffer
// for both, is reported and throws EngineError.
#pragma once

#include "engine/filter/planes/line_set.h"

namespace brelka {

// Box mean along the lines of `set` (plain row and column sets use boxRows and boxColumns).
void boxAlongLines(const LineSet& set, const float* src, float* dst, int radius, bool zeroOutside);

void boxRows(const LineSet& set, const float* src, float* dst, int radius, bool zeroOutside);
void boxColumns(const LineSet& set, const float* src, float* dst, int radius, bool zeroOutside);

// Box mean along rows, then along columns. `dst` and `tmp` name two buffers of the plane's
// size; the result is left in the one that `dst` names on return (the two are exchanged
// first when `src` is dst's buffer, and may be exchanged again). `src` may be either buffer.
void boxMean2D(const LineSet& set, const float* src, float*& dst, float*& tmp, int radius,
               bool zeroOutside);

// scale * sqrt(|box mean of src squared|), with the buffers handled as by boxMean2D. The
// square root is the kernels' approximate one (about 12 significant bits).
void localRms(const LineSet& set, const float* src, float*& dst, float*& tmp, int radius,
              bool zeroOutside, float scale);

// scale * sqrt(|boxMean2D applied twice to src squared|) into dst: the local RMS smoothed
// twice. With zero outside, on planes with rows enough to hold the kernel's scratch in
// `tmp`, one pass over the plane (DoubleBoxRms); otherwise the separate passes. `tmp` and
// `tmp2` are temporaries of the plane's size; src, dst, tmp and tmp2 are four buffers.
void doubleBoxRms(const LineSet& set, const float* src, float* dst, float* tmp, float* tmp2, int radius,
                  bool zeroOutside, float scale);

// x times min(1, k / rms)^2, rms the 3 x 3 local RMS of x - m with zero outside: one pass
// (AttenuateByResidualRms) on planes with rows enough to hold its scratch in `tmp`,
// otherwise the difference, localRms and AttenuateByRatioSquared. `out` must differ from
// x and m; `tmp` and `tmp2` are temporaries of the plane's size.
void attenuateByResidualRms(const LineSet& set, const float* x, const float* m, float* out, float* tmp,
                            float* tmp2, float k);

// The empty operation that the block-matching stage calls in place of a box filter.
inline void noOperation(void* /*data*/) {}

}  // namespace brelka
