// Box smoothing of flat float planes of one size, for the block-matching stage: the 3 x 3
// box mean and the local RMS over a square window, on the box filters of box_filters.h
// with replicated edges.
#pragma once

#include "engine/filter/planes/line_set.h"

#include <cstdint>

namespace brelka {

class SmoothingObject {
public:
    SmoothingObject(int64_t width, int64_t height);

    int64_t width() const { return rows_.width; }
    int64_t height() const { return rows_.height; }

    // dst = 3 x 3 box mean of src (a mean of three along rows, then along columns); tmp is a
    // scratch plane of the same size. dst must differ from src.
    void boxMean3x3(const float* src, float* dst, float* tmp) const;
    // dst = scale x sqrt(box mean of src squared over a (2 radius + 1) square); tmp as above.
    void localRms(const float* src, float* dst, float* tmp, int radius, float scale) const;

private:
    LineSet rows_;  // a plain row set: the box filters take the plane's size from it
};

}  // namespace brelka
