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

// A pass over one plane; true once it finished (with nothing to fill as well).
bool runPass(CancellationSource* cancel, const NoiseAnalysisPlane& plane, int scales, bool level) {
    if (plane.out == nullptr) return true;  // nothing to fill: the pass is complete
    // Out-of-range scale counts are pulled into 0..kAnalysisBands rather than refused, so a
    // negative request runs with 0 scales.
    scales = std::clamp(scales, 0, kAnalysisBands);
    const NoiseAnalysisOptions options =
        level ? levelAnalysisOptions(scales, plane.brightnessOffset) : areaAnalysisOptions(scales, plane.brightnessOffset);
    // The optional builds a private stack only when the plane brings none. It is declared at
    // function level because the raw pointer taken from it must stay valid through the analysis.
    std::optional<GrowingMemoryStack> own;
    GrowingMemoryStack* stack = plane.stack;
    if (stack == nullptr) stack = &own.emplace();
    (void)analyseNoise(plane.plane, plane.width, plane.height, options, *plane.out, *stack, cancel);
    // Whatever analyseNoise answers, the pass counts as finished. A caller that cares about
    // cancellation has to ask the instance, not this result.
    return true;
}

}  // namespace

// A thread without stored arguments counts as finished, just like a plane without a record. The
// instance doubles as the cancellation source.
bool runFrameNoiseAnalysisJob(EngineJobThread& job) {
    const auto* args = job.arguments<FrameNoiseAnalysisArgs>();
    return args == nullptr || runPass(job.instance, args->plane, args->scales, true);
}

bool runAreaNoiseAnalysisJob(EngineJobThread& job) {
    const auto* args = job.arguments<AreaCandidateAnalysisArgs>();
    return args == nullptr || runPass(job.instance, args->plane, args->scales, false);
}

// The thread's kind picks the argument type, since each job body reads back only its own type.
bool setNoiseAnalysisPass(EngineJobThread& job, const NoiseAnalysisPlane& plane, int scales,
                          SpinSemaphore* completion) {
    bool stored = false;
    if (job.kind() == static_cast<int32_t>(EngineJobKind::FrameNoiseAnalysis))
        stored = job.setArguments(FrameNoiseAnalysisArgs{plane, scales});
    else if (job.kind() == static_cast<int32_t>(EngineJobKind::AreaCandidateAnalysis))
        stored = job.setArguments(AreaCandidateAnalysisArgs{plane, scales});
    // The semaphore is attached only along with stored arguments, so a refused thread keeps its
    // previous completion.
    if (stored) job.completion = completion;
    return stored;
}

bool runNoiseAnalysisJobs(StageHandle handle, EngineJobKind kind, int scales,
                          std::span<const NoiseAnalysisPlane> planes, int64_t concurrent) {
    FilterInstance& instance = *handle.instance_;
    // Kind and records are checked before the instance's thread list is touched, so a refused call
    // leaves that list as it was.
    if (kind != EngineJobKind::FrameNoiseAnalysis && kind != EngineJobKind::AreaCandidateAnalysis) return false;
    for (const NoiseAnalysisPlane& p : planes)
        if (p.out == nullptr) return false;
    auto& threads = instance.jobThreads();
    threads.clear();
    // At least one slot is needed: with none, the first acquire below would wait for a release
    // that no thread could give. The semaphore is declared before the joiner, so it is destroyed
    // after it.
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
        // Threads are held by pointer, so their addresses stay put when the vector grows while
        // earlier ones are running.
        threads.push_back(std::make_unique<EngineJobThread>(static_cast<int32_t>(kind), index++, instance.jobTable()));
        EngineJobThread& t = *threads.back();
        t.instance = &instance;
        setNoiseAnalysisPass(t, p, scales, &slots);
        // With concurrent = 2 and six planes, the third turn waits here until one of the first two
        // passes releases its slot.
        slots.acquire();
        t.startOrRun();
    }
    bool ok = true;
    // finish() stands left of the && so that it is called on every thread, even after one has
    // answered false. An empty plane list gives true.
    for (auto& t : threads) ok = t->finish() && ok;
    return ok;
}

namespace {
[[maybe_unused]] const bool kJobsRegistered = registerEngineJob(EngineJobKind::FrameNoiseAnalysis, &runFrameNoiseAnalysisJob) &&
                             registerEngineJob(EngineJobKind::AreaCandidateAnalysis, &runAreaNoiseAnalysisJob);
}  // namespace

}  // namespace brelka
