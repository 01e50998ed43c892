#include "engine/filter/planes/band_pyramid.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/kernels/plane_kernels.h"
#include "engine/filter/planes/line_set.h"
#include "engine/filter/planes/plane_resample.h"

namespace brelka {

bool buildBandPyramid(const PyramidGeometry& geometry, int levelCount, const float* plane,
                      float* pyramid, float* work0, float* work1, CancellationSource* cancel) {
    if (levelCount < 0 || levelCount >= kPyramidLevels)
        reportAndThrow(kTitleAssertion, "Pyramid level count out of range", __func__, __LINE__,
                       0xBA9D0001, static_cast<uint64_t>(static_cast<int64_t>(levelCount)));

    // Level l + 1 is reduced into the work plane that does not hold level l, so the two work
    // planes take turns: work0 holds levels 1, 3, 5 and work1 levels 2 and 4.
    float* work[2] = {work0, work1};
    const float* fine = plane;
    LineSet rows;
    for (int l = 0; l < levelCount; ++l) {
        if (cancel != nullptr && cancel->cancelRequested()) return true;
        float* coarse = work[l % 2];
        buildLineSet(rows, geometry.width[l], geometry.height[l], 0.0f);
        reducePlane(rows, fine, coarse, coarse);
        splitBand(coarse, fine, pyramid + geometry.offset[l], geometry.width[l + 1], geometry.height[l + 1],
                  geometry.oddWidth[l] != 0, geometry.oddHeight[l] != 0);
        fine = coarse;
    }
    const int64_t residualBytes = geometry.size[levelCount] * static_cast<int64_t>(sizeof(float));
    if (residualBytes > 0) CopyBytes(pyramid + geometry.offset[levelCount], fine, residualBytes);
    return false;
}

}  // namespace brelka
