// The kinds of the engine's filter jobs, by their numeric codes, and what a job kind's
// argument record must declare, so that the owner of a job body can declare its arguments
// without the job thread.
//
//   struct SpatialStageArgs {
//       static constexpr EngineJobKind kKind = EngineJobKind::SpatialStage;
//       const SpatialStageData* data = nullptr;
//       GrowingMemoryStack* scratch = nullptr;
//   };
#pragma once

#include <concepts>
#include <cstdint>

namespace brelka {

enum class EngineJobKind : int32_t {
    None = 0,
    SpatialStage = 1,            // worker part of the spatial stage of a frame
    TemporalStage = 2,           // worker part of the temporal stage of a frame
    BlockStatistics = 3,         // block statistics of a frame for the noise analysis
    NoiseImages = 4,             // noise component images by tiles
    RenderFrame = 5,             // render one frame
    ProfileAnalysis = 6,         // a pass of the profile analysis
    FrameNoiseAnalysis = 7,      // one plane of the frame noise analysis of profile building
    AreaCandidateAnalysis = 8,   // a candidate pass of the uniform-area search
    SampleQuantile = 9,          // one sample quantile, stored through the given address
};
inline constexpr int32_t kEngineJobKinds = 9;

// The argument record of one job kind: copyable, naming its kind as `kKind`. Its pointers
// are borrowed from the job's creator.
template <class Args>
concept EngineJobArguments = std::copy_constructible<Args> && requires {
    { Args::kKind } -> std::convertible_to<EngineJobKind>;
};

}  // namespace brelka
