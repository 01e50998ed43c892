// The noise analysis passes on engine job threads: job kind 7 (the level analysis of
// profile building, one plane per thread) and job kind 8 (the area analysis of a sample
// area or a candidate of the uniform-area search), and the driver that analyses several
// planes at once.
//
// A pass reads from its thread's arguments:
//   pass.source       the plane (width x height floats)
//   pass.width, .height
//   pass.destination  the NoiseParameters record to fill (setNoiseAnalysisPass stores it)
//   pass.mode         the number of scales (0 to 5)
//   pass.value        the brightness offset of the channel (noise_analysis.h)
//   stage.scratch     the memory stack of the pass (null: the pass makes its own)
// and reports nothing but its completion: the result byte becomes 1 and the completion
// semaphore, when given, is released.
//
//   std::array<NoiseAnalysisPlane, 6> planes = ...;
//   runNoiseAnalysisJobs(instance, EngineJobKind::FrameNoiseAnalysis, 5, planes, 6);
#pragma once

#include "engine/profile/engine_job_thread.h"

#include <cstdint>
#include <span>

namespace brelka {

class GrowingMemoryStack;
class SpinSemaphore;
struct NoiseParameters;

// The bodies of job kinds 7 and 8.
bool runFrameNoiseAnalysisJob(EngineJobThread& job);
bool runAreaNoiseAnalysisJob(EngineJobThread& job);

// Fills the pass arguments of a kind-7 or kind-8 thread.
void setNoiseAnalysisPass(EngineJobThread& job, const float* plane, int64_t width, int64_t height,
                          NoiseParameters& out, int scales, float brightnessOffset, GrowingMemoryStack* stack,
                          SpinSemaphore* completion);

// One plane to analyse.
struct NoiseAnalysisPlane {
    const float* plane = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    NoiseParameters* out = nullptr;
    float brightnessOffset = 0.0f;
    GrowingMemoryStack* stack = nullptr;  // null: the pass makes its own
};

// Analyses every plane on a job thread of `kind` (7 or 8) of the instance (its jobThreads()
// and jobTable()), at most `concurrent` (>= 1) at a time: a counting lock is taken before
// each thread starts and released when its pass has finished. Every thread is joined
// before the call returns. Answers the AND of the threads' results (false for a kind
// other than 7 or 8, or a plane without record). Each plane's result does not depend on
// how many run at once.
bool runNoiseAnalysisJobs(FilterInstance& instance, EngineJobKind kind, int scales,
                          std::span<const NoiseAnalysisPlane> planes, int64_t concurrent);

}  // namespace brelka
