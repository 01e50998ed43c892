/*
 * Wraps the box filters so that the result ends up in the caller's dst: they work on local copies
 * of the two buffer pointers, which may come back exchanged, and keepIn copies the plane if so.
 */
#include "engine/filter/block_matching/smoothing_object.h"

#include "engine/filter/planes/box_filters.h"
#include "engine/kernels/plane_kernels.h"

namespace brelka {
namespace {

// The box filters leave their result in whichever buffer `dst` names on return.
void keepIn(float* wanted, const float* result, int64_t n) {
    if (result != wanted) CopyBytes(wanted, result, n * static_cast<int64_t>(sizeof(float)));
}

}  // namespace

SmoothingObject::SmoothingObject(int64_t width, int64_t height) { resetAndBuildLineSet(rows_, width, height, 0.0f); }

void SmoothingObject::boxMean3x3(const float* src, float* dst, float* tmp) const {
    float* result = dst;
    float* scratch = tmp;
    boxMean2D(rows_, src, result, scratch, 1, false);
    keepIn(dst, result, rows_.width * rows_.height);
}

void SmoothingObject::localRms(const float* src, float* dst, float* tmp, int radius, float scale) const {
    float* result = dst;
    float* scratch = tmp;
    // The qualification is needed, as the plain name would find this member instead of the box
    // filter.
    brelka::localRms(rows_, src, result, scratch, radius, false, scale);
    keepIn(dst, result, rows_.width * rows_.height);
}

}  // namespace brelka
