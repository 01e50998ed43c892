// The geometry of a frame set as the motion compensator sees it: the frame size, the
// pyramid of levels halved down to below 32 pixels, the 16 x 16 block grid of each level,
// the field and the fill flag. The record is the one the GPU stages share
// (GPUFrameGeometry), so the CPU and GPU roads describe a frame set the same way.
//
// Levels: level 0 is the frame; a level whose width or height is below 32 is the last one
// (it can be smaller than 32 in one direction), and there are at most 16. A 40 x 40 frame
// has two levels (40 x 40, 20 x 20), a 64 x 30 frame one.
#pragma once

#include "engine/core/image.h"
#include "engine/gpu/gpu_frame_geometry.h"

#include <algorithm>
#include <cstdint>

namespace brelka {

using MotionGeometry = GPUFrameGeometry;

inline constexpr int kMotionMaxLevels = GPUFrameGeometry::kMaxLevels;
inline constexpr int64_t kMotionBlockSize = GPUFrameGeometry::kBlockSize;
// The border of the detail planes: searches may reach 8 pixels outside a level.
inline constexpr int64_t kMotionBorder = 8;
// Row alignment of the pyramid planes.
inline constexpr int64_t kMotionAlignment = 32;
// The smallest frame the block grid serves: one block in each direction.
inline constexpr int64_t kMotionMinimumSize = kMotionBlockSize;

// Zeroes the neighbour count, the level count, the size, the field, the fill flag and the
// alignment.
inline void clearMotionPyramidGeometry(MotionGeometry& geometry) { geometry.reset(); }

// Stores the frame set's values (from the central frame) every time and rebuilds the level
// tables only when the frame size changed.
inline void setMotionPyramidGeometry(MotionGeometry& geometry, const Image& central, int64_t neighbourCount,
                                     int32_t field, bool fillOutside) {
    geometry.update(central.width(), central.height(), neighbourCount, static_cast<int32_t>(central.bitDepth()),
                    central.mono() ? 1 : 0, field, fillOutside ? 1 : 0, kMotionAlignment);
}

// Origin of block `index` of a row or column of blocks over `size` pixels: blocks start
// every 16 pixels and the last one starts at size - 16, overlapping its neighbour.
constexpr int64_t motionBlockOrigin(int64_t index, int64_t size) {
    return std::min(kMotionBlockSize * index, size - kMotionBlockSize);
}

// Blocks of a level.
inline int64_t motionBlockCount(const MotionGeometry& geometry, int64_t level) {
    return geometry.blocksX[level] * geometry.blocksY[level];
}

}  // namespace brelka
