// The stages of one pyramid level on a GPU device (filterPlaneLevelGPU): the device form of
// the CPU level filter (spatial_level_filter.cpp) over kernel sets B and C. A level runs its
// preparation, the directional block stages its mode and size allow (the first with the
// memory of the coarser level, the second, the third, the final residual check as the
// fourth), the combination into the gain and the sharpening, each booked with the tile's
// GPUJobSet when it ends. The directional lines are the CPU line sets' for every plane size.
//
//   const GPULineDirection d = gpuLineDirection(mode.angle[k]);
//   launchFilterKernel4(dst, src, w, h, radius, d.kind, d.slope);   // boxAlongLines
#pragma once

#include "engine/core/noise_parameters.h"
#include "engine/filter/block_matching/gpu_sad_filter.h"
#include "engine/core/plane_filter_settings.h"
#include "engine/filter/cancellation.h"
#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>

namespace brelka {

class GPUJobSet;

// The digital lines of one angle as the device's line box mean walks them: the same lines
// as buildLineSet's for every plane size (no limit on the line length or count).
struct GPULineDirection {
    uint32_t kind = 0;   // 0 rows, 1 columns, 2 one sample per column, 3 one per row; + 4 mirrored
    float slope = 0.0f;  // the line's step per sample
};

// The lines of `angle` (radians, 0 to pi).
GPULineDirection gpuLineDirection(float angle);

// The maps a level reads from the coarser level and writes for the finer one (level size,
// any may be empty): the direction weight (floats), the direction index (bytes or floats)
// the weak structure of the coarser levels (floats) and the mask of their strong structure
// (floats 0 or 1).
struct GPULevelCarry {
    GPUBuffer weight;
    GPUBuffer direction;
    bool byteDirection = true;
    GPUBuffer structure;
    GPUBuffer mask;
    bool fromCoarser = false;  // the maps hold a coarser level's values
    bool carryOn = false;      // a finer level follows: write the maps for it
};

struct GPULevelInput {
    int64_t mode = 0;
    const PlaneFilterSettings* settings = nullptr;
    const NoiseParameters* planeData = nullptr;
    int level = 0;
    int64_t width = 0;
    int64_t height = 0;
    GPUBuffer band;   // the level's band
    GPUBuffer guide;  // the level's guide (empty: none); the band is divided by it + 0.0001
    // The block-matching stage: the plane (its channel, 0..2), the frame set's analysis and
    // its tables on the device (record 0 of the last upload). Without them, or with the
    // channel not analysed, the stage passes the level through.
    int channel = 0;
    const SADAnalysis* matchAnalysis = nullptr;
    const std::array<GPUSADSetTables, 2>* sadTables = nullptr;
};

// True when the level runs the first block stage on this road: the mode has directions, the
// level's first parameter is present and twice the mode's base block size is below the
// level's width and height.
bool gpuLevelRunsFirstStage(const NoiseParameters& planeData, int64_t mode, int level, int64_t width,
                            int64_t height);

// True when the level runs the block-matching stage: it runs the third block stage (its
// parameter above 0, twice the mode's stage-3 size below width and height), the mode allows
// block matching and the plane's strength for the level is above 0.
bool gpuLevelRunsBlockMatching(const PlaneFilterSettings& settings, const NoiseParameters& planeData, int level,
                               int64_t width, int64_t height);

// Filters one level into `gain` (width x height floats): the removed share of the noise
// part plus the sharpening, in the units of the band divided by its guide. The level's
// planes are pushed on `stack` for the call. Answers true when `abortCheck` (may be null)
// asked to stop after a stage; the gain is then incomplete.
bool filterPlaneLevelGPU(CancellationSource* abortCheck, const GPULevelInput& in, GPULevelCarry& carry,
                         const GPUBuffer& gain, GPUJobSet* jobs, GrowingMemoryStackGPU& stack);

}  // namespace brelka
