// The noise analysis passes of job kinds 7 and 8 and their driver.
#include "engine/profile/building/noise_analysis_jobs.h"

#include "engine/core/noise_parameters.h"
#include "engine/runtime/locks.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/profile/filter_instance.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace brelka {

namespace {

// The record travels as the pass's destination pointer; only this file turns it back.
NoiseParameters* recordOf(const EngineJobThread::PassArgs& pass) {
    return reinterpret_cast<NoiseParameters*>(pass.destination);
}

bool runPass(EngineJobThread& job, bool level) {
    const EngineJobThread::PassArgs& pass = job.pass;
    NoiseParameters* out = recordOf(pass);
    if (out == nullptr) return true;  // nothing to fill: the pass is complete
    const int scales = static_cast<int>(std::clamp<int64_t>(pass.mode, 0, kAnalysisBands));
    const NoiseAnalysisOptions options =
        level ? levelAnalysisOptions(scales, pass.value) : areaAnalysisOptions(scales, pass.value);
    std::optional<GrowingMemoryStack> own;
    GrowingMemoryStack* stack = job.stage.scratch;
    if (stack == nullptr) stack = &own.emplace();
    (void)analyseNoise(pass.source, pass.width, pass.height, options, *out, *stack, job.instance);
    return true;
}

}  // namespace

bool runFrameNoiseAnalysisJob(EngineJobThread& job) { return runPass(job, true); }
bool runAreaNoiseAnalysisJob(EngineJobThread& job) { return runPass(job, false); }

void setNoiseAnalysisPass(EngineJobThread& job, const float* plane, int64_t width, int64_t height,
                          NoiseParameters& out, int scales, float brightnessOffset, GrowingMemoryStack* stack,
                          SpinSemaphore* completion) {
    job.pass.source = plane;
    job.pass.width = width;
    job.pass.height = height;
    job.pass.destination = reinterpret_cast<float*>(&out);
    job.pass.mode = scales;
    job.pass.value = brightnessOffset;
    job.pass.completion = completion;
    job.stage.scratch = stack;
}

bool runNoiseAnalysisJobs(FilterInstance& instance, EngineJobKind kind, int scales,
                          std::span<const NoiseAnalysisPlane> planes, int64_t concurrent) {
    if (kind != EngineJobKind::FrameNoiseAnalysis && kind != EngineJobKind::AreaCandidateAnalysis) return false;
    for (const NoiseAnalysisPlane& p : planes)
        if (p.out == nullptr) return false;
    auto& threads = instance.jobThreads();
    threads.clear();
    SpinSemaphore slots(std::max<int64_t>(concurrent, 1));
    // Joins every started thread on every way out, before the lock goes away.
    struct JoinAll {
        std::vector<std::unique_ptr<EngineJobThread>>& threads;
        ~JoinAll() {
            for (auto& t : threads) t->finish();
        }
    } joiner{threads};
    int64_t index = 0;
    for (const NoiseAnalysisPlane& p : planes) {
        threads.push_back(std::make_unique<EngineJobThread>(static_cast<int32_t>(kind), index++, instance.jobTable()));
        EngineJobThread& t = *threads.back();
        t.instance = &instance;
        setNoiseAnalysisPass(t, p.plane, p.width, p.height, *p.out, scales, p.brightnessOffset, p.stack, &slots);
        slots.acquire();
        t.startOrRun();
    }
    bool ok = true;
    for (auto& t : threads) ok = t->finish() && ok;
    return ok;
}

namespace {
[[maybe_unused]] const bool kJobsRegistered = registerEngineJob(EngineJobKind::FrameNoiseAnalysis, &runFrameNoiseAnalysisJob) &&
                             registerEngineJob(EngineJobKind::AreaCandidateAnalysis, &runAreaNoiseAnalysisJob);
}  // namespace

}  // namespace brelka
