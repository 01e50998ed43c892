// Block motion estimation: for every 16 x 16 block of the central frame, the displacement
// at which a neighbour frame shows the same content. The search runs coarse to fine on the
// 8-bit detail pyramids of the two frames: each level starts from the vectors of the level
// above (doubled and mixed bilinearly), searches a small pattern around that prediction and
// around parent vectors that differ much from it, and keeps a better match only when it
// beats the prediction by more than the block's noise can explain. A prediction that holds
// is refined to sub-pixel precision on 32 x 32 windows; at the finest level the vectors
// may be smoothed towards their neighbours'.
//
// Results do not depend on the number of threads: each block is searched from its own
// prediction, and smoothing works in phases separated by barriers.
#pragma once

#include "engine/filter/motion/motion_block.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/planes/padded_plane.h"

#include <cstdint>
#include <span>

namespace brelka {

// Thresholds of one level: searchScale multiplies the block noise in the improvement test,
// refineScale gives the sub-pixel tolerance. l = motionScale x (temporalNoiseLevel unless
// motionScaleMode is 1) x motionLevelScale[min(level, 3)]; searchScale = l x floor16[level],
// refineScale = l x floor32[level].
struct MotionThresholds {
    float searchScale = 0.0f;
    float refineScale = 0.0f;
};
MotionThresholds motionThresholds(const ValidatedSettings& settings, const MotionNoiseFloors& floors,
                                  int64_t level);

// Nearest integer of a vector component (ties to even, as the vector kernels round).
int32_t roundVector(float v);

// The eight neighbour offsets of the search pattern, in the order that breaks ties.
inline constexpr int kPatternSize = 8;
inline constexpr int kPatternX[kPatternSize] = {-1, 0, 1, -1, 1, -1, 0, 1};
inline constexpr int kPatternY[kPatternSize] = {-1, -1, -1, 0, 0, 1, 1, 1};

struct TwoStepResult {
    uint32_t startCost = kInvalidSad;  // cost at the start position
    int32_t bestX = 0;                 // best position (absolute, in the level)
    int32_t bestY = 0;
    uint32_t bestCost = kInvalidSad;
};

// 16 x 16 search around the start position (absolute, in the neighbour's level): a pass
// with step 2, then one with step 1, each moving to the best of the eight pattern positions
// when it is strictly cheaper (the earlier pattern position wins ties). Positions are used
// only within [-8, size - 8]; a start outside makes every result invalid. `central` is the
// central block; both planes share one stride.
TwoStepResult twoStepSearch(const uint8_t* central, const PaddedPlane& neighbour, int32_t startX, int32_t startY);

struct SubPixelResult {
    bool valid = false;
    float x = 0.0f;  // refined position (absolute, in the level)
    float y = 0.0f;
    uint32_t cost = kInvalidSad;  // the smallest 32 x 32 cost
};

// Sub-pixel position of the 32 x 32 window `window` (in the central plane) around the
// integer position (centreX, centreY) of the neighbour: the centre and its eight pattern
// neighbours are weighted by 1 - 0.66 (cost - smallest) / (threshold + 0.01), 0 where that
// ratio reaches 1.5151515, and the weighted mean of their offsets is added to the centre.
// Positions outside [-8, size - 24] do not count; an invalid centre gives no result.
SubPixelResult refineSubPixel(const uint8_t* window, const PaddedPlane& neighbour, int32_t centreX, int32_t centreY,
                              float threshold);

// Predicted vectors and candidates of a level from the searched level above it.
void propagateVectors(const MotionBlock* parents, int64_t parentsX, int64_t parentsY, MotionBlock* blocks,
                      int64_t blocksX, int64_t blocksY);

// Searches every block of one level (on the calling thread and assisting threads), then
// smooths the vectors at level 0 when the settings ask for it. `noise` holds the central
// frame's block noise levels of the level.
void searchLevel(MotionCompensator& compensator, const PaddedPlane& neighbour, const PaddedPlane& central,
                 int64_t level, int64_t blocksX, int64_t blocksY, MotionBlock* blocks, const float* noise);

// Searches every level from topLevel down to 0, propagating the vectors between levels.
// False when the run was cancelled (tested once per level).
bool estimateNeighbourMotion(MotionCompensator& compensator, const FrameAnalysis& neighbour,
                             const FrameAnalysis& central, std::span<MotionBlock* const> blocks,
                             int64_t neighbourIndex, int64_t topLevel);

}  // namespace brelka
