// Decomposition of a plane into the bands of the pyramid levels and a low-pass residual:
// band l = level l - expandPlane(level l + 1), with level l + 1 = reducePlane(level l).
// Adding the expanded residual and the bands back, coarsest first, rebuilds the plane.
#pragma once

#include "engine/filter/cancellation.h"
#include "engine/filter/planes/pyramid_geometry.h"

#include <cstdint>

namespace brelka {

// Splits `plane` (level 0 of `geometry`) over `levelCount` levels (0 to 5) into `pyramid`,
// a buffer of geometry.bufferFloats() floats: the band of level l at geometry.offset[l]
// for l < levelCount and the residual (level levelCount) at geometry.offset[levelCount].
// With levelCount 0 the residual is a copy of the plane. `work0` holds at least size[0]
// floats and `work1` at least size[1]; neither may be the plane or lie in the pyramid.
//
// `cancel` (may be null) is asked once before each level; answers true when it asked to
// stop, with the pyramid only partly built. A level count outside 0 to 5 is reported and
// throws EngineError.
[[nodiscard]] bool buildBandPyramid(const PyramidGeometry& geometry, int levelCount, const float* plane,
                                    float* pyramid, float* work0, float* work1,
                                    CancellationSource* cancel);

}  // namespace brelka
