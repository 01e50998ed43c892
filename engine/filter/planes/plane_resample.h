// Resampling steps of the plane pyramid: reduction to half size, bilinear 2x expansion,
// the band (fine minus expanded coarse), the 2x expansion of a byte mask, and the
// placement of a processed region back into a full plane.
//
// Float planes are row-major with the width as stride. A coarse plane of cw x ch expands
// to (2 cw + extraColumn) x (2 ch + extraRow): the extra column and row repeat the last
// expanded ones, so a level of odd size is rebuilt from the level below it. Sizes are
// those of a PyramidGeometry (pyramid_geometry.h).
#pragma once

#include "engine/filter/planes/line_set.h"
#include "engine/filter/planes/pyramid_geometry.h"

#include <cstdint>

namespace brelka {

// 2 x 2 mean decimation: height / 2 rows of width / 2 values, each
// (top-left + top-right + bottom-left + bottom-right) * 0.25 summed in that order; a last
// odd row or column is dropped. dst may be src (every output lies before its inputs).
void decimateRows(const float* src, float* dst, int64_t width, int64_t height);

// 3 x 3 box mean of `fine` with replicated borders into `scratch`, then decimateRows into
// `coarse` (width >> 1 by height >> 1). `set` is a line set of the fine plane's size (the
// plain row set of the level); only its size is read. `coarse` may be `scratch`.
void reducePlane(const LineSet& set, const float* fine, float* coarse, float* scratch);

// Bilinear 2x expansion with half-pixel centres and clamped borders: output (j, i) samples
// the coarse plane at ((j - 0.5) / 2, (i - 0.5) / 2). An empty coarse plane (no columns or
// no rows) expands to zeros.
void expandPlane(const float* coarse, float* fine, int64_t coarseWidth, int64_t coarseHeight,
                 bool extraColumn, bool extraRow);

// band = fine - expandPlane(coarse), element by element, the expansion fused with the
// subtraction. `band` must be a buffer of its own (neither `fine` nor `coarse`).
void splitBand(const float* coarse, const float* fine, float* band, int64_t coarseWidth,
               int64_t coarseHeight, bool extraColumn, bool extraRow);

// Nearest-neighbour 2x expansion of a width x height byte mask: every byte fills a 2 x 2
// block, the extra column and row repeat the ones before them. An empty mask expands to
// zeros.
void expandMask(const uint8_t* src, uint8_t* dst, int64_t width, int64_t height, bool extraColumn,
                bool extraRow);

// Writes the packed region image `src` (region.width x region.height elements of
// elementSize bytes) into the planeWidth x planeHeight plane `dst` at (region.top,
// region.left) and zeroes every element outside the region. `src` either lies apart from
// dst or starts at dst's first byte. A region outside the plane is reported and throws
// EngineError.
void placeRegion(const void* src, void* dst, int64_t planeWidth, int64_t planeHeight,
                 const LevelRect& region, int64_t elementSize);

}  // namespace brelka
