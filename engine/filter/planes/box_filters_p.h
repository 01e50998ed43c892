// Helpers shared by the box filters and the pyramid resampling.
#pragma once

#include "engine/kernels/kernel_table.h"
#include "engine/kernels/kernel_types.h"
#include "engine/filter/planes/line_set.h"

#include <cstdint>

namespace brelka::detail {

// Covers `width` (at least 4) columns with the strip kernels: 8-column strips where the
// processor has the 256-bit instructions, then 4-column strips; the last columns that fit
// no strip are served by a 4-column strip that overlaps the one before. The callables get
// the strip's first column and whether it touches the left and the right edge.
template <class Strip8, class Strip4>
void coverWithStrips(int64_t width, Strip8&& strip8, Strip4&& strip4) {
    int64_t x = 0;
    if (activeKernelFeatures().avx) {
        for (; x + 8 <= width; x += 8) strip8(x, x == 0, x + 8 == width);
    }
    for (; x + 4 <= width; x += 4) strip4(x, x == 0, x + 4 == width);
    if (x < width) {
        x = width - 4;
        strip4(x, x == 0, true);
    }
}

// 3 x 3 mean of a width x height plane into a different buffer: the fused kernels on
// planes of at least 4 x 2, a scalar row pass and an in-place column pass otherwise.
// Box means along the lines of a slanted set. boxSlantedLines is the plain form, one line
// at a time; boxSlantedLinesGrouped serves zero outside the line, kGroupedLanes lines at a
// time, and hands radii above kGroupedMaxRadius to the plain form. boxAlongLines chooses.
constexpr int kGroupedLanes = 8;
constexpr int kGroupedMaxRadius = 64;
void boxSlantedLines(const LineSet& set, const float* src, float* dst, int radius, bool zeroOutside);
void boxSlantedLinesGrouped(const LineSet& set, const float* src, float* dst, int radius);
// The same sums as the grouped form, all lines at once, walking the plane row by row.
void boxSlantedLinesByRows(const LineSet& set, const float* src, float* dst, int radius);

void boxMean3x3(const float* src, float* dst, int64_t width, int64_t height, EdgePolicy edge);

}  // namespace brelka::detail
