/*
 * Keeps the size-dependent level tables apart from the values that may change with every call, so
 * repeating a size costs only a few assignments.
 */
#include "engine/gpu/gpu_frame_geometry.h"

namespace brelka {

void GPUFrameGeometry::reset() {
    *this = GPUFrameGeometry{};
}

void GPUFrameGeometry::update(int64_t frameWidth, int64_t frameHeight, int64_t neighbours,
                              int32_t depth, int32_t isMono, int32_t fieldIndex, uint8_t fill,
                              int64_t rowAlignment) {
    neighbourCount = neighbours;
    bitDepth = depth;
    mono = isMono;
    field = fieldIndex;
    fieldStep = fieldIndex != 0 ? 2 : 1;
    fillOutside = fill;
    alignment = rowAlignment;
    if (frameWidth == width && frameHeight == height) return;

    width = frameWidth;
    height = frameHeight;
    int64_t w = width;
    int64_t h = height;
    levelCount = 0;
    for (int level = 0; level < kMaxLevels; ++level) {
        levelWidth[level] = w;
        levelHeight[level] = h;
        // Rounds up so that a partial block counts: 1080 rows give 68 blocks.
        blocksX[level] = (w + kBlockSize - 1) / kBlockSize;
        blocksY[level] = (h + kBlockSize - 1) / kBlockSize;
        levelCount = level + 1;
        // Tested after the level is stored, so the small one counts too: 1920x1080 ends at 30x16
        // with levelCount 7. Entries past levelCount keep older values.
        if (w < kSmallestLevel || h < kSmallestLevel) break;
        w /= 2;
        h /= 2;
    }
}

}  // namespace brelka
