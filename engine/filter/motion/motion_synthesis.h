// Compensated-frame synthesis: writes a motion-compensated copy of a neighbour into the
// output frame. Every block's 32 x 32 surroundings are fetched from the neighbour at the
// block's displacement and laid over the output with the tent window, in a ring of 32 rows;
// the reciprocal weight sums normalise the overlapping windows. Blocks displaced partly
// outside the neighbour read mirrored samples; blocks displaced wholly outside add nothing,
// or the central block's mean when the frame set asks to fill them.
//
// Alongside, each plane's brightness is fitted against the central frame over the reliable
// blocks (central mean ~ gain x compensated mean + offset), which the temporal filter uses
// to cancel flicker.
#pragma once

#include "engine/core/image.h"
#include "engine/filter/motion/motion_block.h"
#include "engine/filter/motion/motion_compensator.h"

#include <cstdint>

namespace brelka {

class GrowingMemoryStack;

// Synthesises the neighbour's planes into `output` (made with the neighbour's size, bit
// depth and plane count) from the level-0 blocks and fills the result's brightness fits.
// Uses the active field state's weights and the central analysis of the compensator.
// False when the output cannot be made (or is the neighbour itself).
bool synthesiseNeighbour(MotionCompensator& compensator, const Image& neighbour, Image& output,
                         const MotionBlock* blocks, int64_t blocksX, int64_t blocksY, NeighbourMotionResult& result,
                         GrowingMemoryStack& stack);

// The inputs of one plane's synthesis.
struct PlaneSynthesis {
    const void* neighbour = nullptr;  // packed rows of width samples
    void* output = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    ImageBitDepth bitDepth = ImageBitDepth::UInt8;
    const MotionBlock* blocks = nullptr;
    int64_t blocksX = 0;
    int64_t blocksY = 0;
    void* ring = nullptr;                 // one ring of the frame width (synthesisRingBytes)
    const SynthesisWeights* weights = nullptr;
    const float* centralMeans = nullptr;  // the central frame's level-0 block means of the plane
    float* compensatedMeans = nullptr;    // out: per block, -1 unless reliable and fetched inside
    bool fillOutside = false;
};

// Bytes of the ring of one plane.
int64_t synthesisRingBytes(int64_t width, ImageBitDepth bitDepth);

// Synthesises one plane and fits its brightness.
void synthesisePlane(const PlaneSynthesis& plane, PlaneBrightnessFit& fit);

// The fit over the blocks with a compensated mean (h) against the central means (s): with
// more than 30 % of the blocks and a non-degenerate spread, gain = least-squares slope in
// [0.66, 1.5] and offset in [-64, 64], with the mean absolute errors before and after;
// otherwise gain 1, offset 0, errors 0. reliablePercent is stored in either case.
void fitPlaneBrightness(const float* compensatedMeans, const float* centralMeans, int64_t count,
                        PlaneBrightnessFit& fit);

struct BrightnessCorrection {
    float gain = 1.0f;
    float offset = 0.0f;
};

// Pulls the fits towards gain 1 and offset 0 unless they clearly reduce the error: per
// plane d = clamp(2 r - 1.5, 0, 1) with r = errorBefore / (1.5 errorAfter) (errorAfter 0:
// d = 1 when errorBefore > 0, else 0); D = the largest d; gain = gain D + (1 - D), offset =
// offset D. With equaliseFits every plane receives the mean gain and offset. Answers
// plane 0's gain and offset.
BrightnessCorrection dampBrightnessFit(NeighbourMotionResult& result);

}  // namespace brelka
