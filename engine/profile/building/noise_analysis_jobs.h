// The noise analysis passes on engine job threads: job kind 7 (the level analysis of
// profile building, one plane per thread) and job kind 8 (the area analysis of a sample
// area or a candidate of the uniform-area search), and the driver that analyses several
// planes at once.
//
// A pass reads its plane (NoiseAnalysisPlane: the plane, its size, the NoiseParameters record
// to fill, the channel's brightness offset, noise_analysis.h, and its memory stack) and the
// number of scales (0 to 5) from its thread's arguments (FrameNoiseAnalysisArgs or
// AreaCandidateAnalysisArgs, stored by setNoiseAnalysisPass), and reports nothing but its
// completion: the result byte becomes 1 and the completion semaphore, when given, is
// released.
//
//   std::array<NoiseAnalysisPlane, 6> planes = ...;
//   runNoiseAnalysisJobs(instance.stageHandle(), EngineJobKind::FrameNoiseAnalysis, 5, planes, 6);
#pragma once

#include "engine/profile/engine_job_thread.h"

#include <cstdint>
#include <span>

namespace brelka {

class GrowingMemoryStack;
class SpinSemaphore;
struct NoiseParameters;

// One plane to analyse.
struct NoiseAnalysisPlane {
    const float* plane = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    NoiseParameters* out = nullptr;  // null: the pass has nothing to fill
    float brightnessOffset = 0.0f;
    GrowingMemoryStack* stack = nullptr;  // null: the pass makes its own
};

// The arguments of job kinds 7 and 8: one plane and the number of scales.
struct FrameNoiseAnalysisArgs {
    static constexpr EngineJobKind kKind = EngineJobKind::FrameNoiseAnalysis;
    NoiseAnalysisPlane plane;
    int scales = 0;
};
struct AreaCandidateAnalysisArgs {
    static constexpr EngineJobKind kKind = EngineJobKind::AreaCandidateAnalysis;
    NoiseAnalysisPlane plane;
    int scales = 0;
};

// The bodies of job kinds 7 and 8.
bool runFrameNoiseAnalysisJob(EngineJobThread& job);
bool runAreaNoiseAnalysisJob(EngineJobThread& job);

// Stores the pass arguments of a kind-7 or kind-8 thread (by its kind) and its completion
// semaphore. False, storing nothing, for a thread of another kind.
bool setNoiseAnalysisPass(EngineJobThread& job, const NoiseAnalysisPlane& plane, int scales,
                          SpinSemaphore* completion);

// Analyses every plane on a job thread of `kind` (7 or 8) of the handle's instance (its
// jobThreads() and jobTable(); the threads' cancellation), at most `concurrent` (>= 1) at a time: a counting lock is taken before
// each thread starts and released when its pass has finished. Every thread is joined
// before the call returns. Answers the AND of the threads' results (false for a kind
// other than 7 or 8, or a plane without record). Each plane's result does not depend on
// how many run at once.
bool runNoiseAnalysisJobs(StageHandle handle, EngineJobKind kind, int scales,
                          std::span<const NoiseAnalysisPlane> planes, int64_t concurrent);

}  // namespace brelka
