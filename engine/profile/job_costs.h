// Cost estimates of the editor's jobs, in work units. They only weight the stages of one job
// against each other in its progress bar, so they need only grow with the work: units
// proportional to the pixels a stage processes, with one rate per kind of stage.
//
//   const uint64_t total = jobCost(JobCost::AreaSearch, w, h) + kAutoProfileBuildCost;
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brelka {

enum class JobCost : int32_t {
    AreaSearch = 0,    // the uniform-area search over a frame
    ProfileBuild = 1,  // a profile built from an area of this size
    FineTune = 2,      // the automatic fine-tune over a frame
    Filtering = 3,     // the spatial filter over a frame or a preview area
    Temporal = 4,      // the temporal filter of one frame set (per frame of the set)
    Adaptation = 5,    // the adaptive noise-level preparation of a frame
};

// The profile stage of the automatic jobs, whose area is not known beforehand.
inline constexpr uint64_t kAutoProfileBuildCost = 1050;

// Units per 1,000 pixels of each stage (relative run times of the stages on the CPU).
inline constexpr std::array<uint64_t, 6> kJobCostRates = {6, 40, 3, 20, 8, 3};

// The stage's units for `width` x `height` pixels (`frames` frames for the temporal filter):
// at least 1 for any pixel, 0 for an empty size.
constexpr uint64_t jobCost(JobCost kind, int64_t width, int64_t height, int64_t frames = 1) {
    if (width <= 0 || height <= 0 || frames <= 0) return 0;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                            static_cast<uint64_t>(kind == JobCost::Temporal ? frames : 1);
    const uint64_t units = pixels * kJobCostRates[static_cast<size_t>(kind)] / 1000;
    return units > 0 ? units : 1;
}

}  // namespace brelka
