#include "engine/profile/engine_job_thread.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/locks.h"
#include "engine/runtime/numeric.h"
#include "engine/filter/job_progress.h"
#include "engine/profile/building/block_statistics.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/noise_analysis_jobs.h"
#include "engine/profile/building/noise_images.h"
#include "engine/profile/building/profile_analysis.h"
#include "engine/profile/render/render_frame.h"
#include "engine/profile/temporal/temporal_stage.h"

#include <algorithm>
#include <exception>

namespace brelka {

namespace {

constexpr uint64_t kJobExceptionId = 0x8F1A0030;
constexpr uint64_t kNestedRenderJobId = 0x8F1A0031;

// The engine's job bodies by kind. The bodies of the other kinds are added here by the
// stages that own them (spatial and temporal stages, render, block statistics, noise
// images, profile analysis, frame noise analysis).
constexpr EngineJobTable kEngineJobs = [] {
    EngineJobTable table{};
    table[static_cast<size_t>(EngineJobKind::SpatialStage)] = &runSpatialStageJob;
    table[static_cast<size_t>(EngineJobKind::TemporalStage)] = &runTemporalStageJob;
    table[static_cast<size_t>(EngineJobKind::BlockStatistics)] = &runBlockStatisticsJob;
    table[static_cast<size_t>(EngineJobKind::NoiseImages)] = &runNoiseImagesJob;
    table[static_cast<size_t>(EngineJobKind::RenderFrame)] = &runRenderFrameJob;
    table[static_cast<size_t>(EngineJobKind::ProfileAnalysis)] = &runProfileAnalysisJob;
    table[static_cast<size_t>(EngineJobKind::FrameNoiseAnalysis)] = &runFrameNoiseAnalysisJob;
    table[static_cast<size_t>(EngineJobKind::AreaCandidateAnalysis)] = &runAreaNoiseAnalysisJob;
    table[static_cast<size_t>(EngineJobKind::SampleQuantile)] = &runSampleQuantileJob;
    return table;
}();

bool isPassKind(int32_t kind) { return kind >= 7 && kind <= 9; }

}  // namespace

const EngineJobTable& engineJobTable() { return kEngineJobs; }

bool runSampleQuantileJob(EngineJobThread& job) {
    const EngineJobThread::PassArgs& pass = job.pass;
    if (pass.source == nullptr || pass.result == nullptr || pass.count <= 0) return false;
    *pass.result = sampleQuantile(pass.source, pass.count, pass.value);
    return true;
}

// ---- EngineJobThread --------------------------------------------------------------------

EngineJobThread::EngineJobThread(int32_t kind, int64_t workerIndex, const EngineJobTable& table)
    : kind_(kind), workerIndex_(workerIndex), table_(table) {}

EngineJobThread::~EngineJobThread() {
    if (isStarted() && !isJoined()) join();
}

void EngineJobThread::execute() {
    result_ = false;
    if (kind_ < 1 || kind_ > kEngineJobKinds) return;
    const EngineJobBody body = table_[static_cast<size_t>(kind_)];
    if (body != nullptr) {
        // Nothing may leave a worker thread: an escaping exception would end the host.
        try {
            result_ = body(*this);
        } catch (const ProcessingStop&) {
            result_ = false;
        } catch (const EngineError&) {
            result_ = false;  // reported where it was raised
        } catch (const std::exception& e) {
            reportFatal(kTitleError, e.what(), __func__, __LINE__, kJobExceptionId, static_cast<uint64_t>(kind_));
            result_ = false;
        } catch (...) {
            reportFatal(kTitleError, "Unknown exception in an engine job", __func__, __LINE__, kJobExceptionId,
                        static_cast<uint64_t>(kind_));
            result_ = false;
        }
    }
    if (isPassKind(kind_) && pass.completion != nullptr) pass.completion->release();
    // A render job that ended leaves the compensator idle, whatever its body did (or when
    // the table has none), so that a host thread feeding it frames stops waiting at once.
    if (kind_ == static_cast<int32_t>(EngineJobKind::RenderFrame) && instance != nullptr) {
        instance->compensatorState().store(0);
    }
}

void EngineJobThread::run() { execute(); }

bool EngineJobThread::startOrRun() {
    if (isStarted() || ranInline_) return isStarted();
    if (start() == 0) return true;
    ranInline_ = true;
    execute();
    return false;
}

bool EngineJobThread::finish() {
    if (isStarted()) join();
    return result_;
}

// ---- render job -------------------------------------------------------------------------

bool startRenderJob(FilterInstance& instance, std::span<Image* const> frames, Image* output, int64_t position) {
    if (static_cast<int64_t>(frames.size()) > kMaxFrameSetSize) return false;
    const int64_t self = currentThread();
    if (instance.renderJobOwner().load() == self && instance.renderJob() != nullptr) {
        reportFatal(kTitleAssertion, "Render job started twice without waiting", __func__, __LINE__,
                    kNestedRenderJobId, 0);
        return false;
    }
    instance.acquireJobSlot();
    instance.renderJobOwner().store(self);
    instance.resetProgress();
    instance.compensatorState().store(1);
    // Made here, before the job's thread starts, so that the host thread that feeds it
    // (feedMotionCompensator) reads the pointer only after it was written.
    instance.ensureCompensator(kMotionProgressWeight);
    auto job = std::make_unique<EngineJobThread>(static_cast<int32_t>(EngineJobKind::RenderFrame), -1,
                                                 instance.jobTable());
    job->instance = &instance;
    job->outputImage = output;
    job->render.frameCount = static_cast<int64_t>(frames.size());
    std::copy(frames.begin(), frames.end(), job->render.frames.begin());
    job->render.position = position;
    EngineJobThread& started = *job;
    instance.renderJob() = std::move(job);
    started.startOrRun();
    return true;
}

bool waitRenderJob(FilterInstance& instance) {
    std::unique_ptr<EngineJobThread> job = std::move(instance.renderJob());
    if (job == nullptr) return false;
    const bool result = job->finish();
    job.reset();
    instance.renderJobOwner().store(0);
    instance.releaseJobSlot();
    return result;
}

// ---- parallel stages --------------------------------------------------------------------

bool runParallelStage(FilterInstance& instance, EngineJobKind kind, int64_t workers,
                      const std::function<void(EngineJobThread& worker)>& prepare,
                      const std::function<bool()>& own) {
    auto& threads = instance.jobThreads();
    threads.clear();
    const int64_t extra = std::max<int64_t>(workers, 1) - 1;
    for (int64_t index = 1; index <= extra; ++index) {
        threads.push_back(std::make_unique<EngineJobThread>(static_cast<int32_t>(kind), index, instance.jobTable()));
        EngineJobThread& worker = *threads.back();
        worker.instance = &instance;
        if (prepare) prepare(worker);
    }
    // Joins every started worker on every way out of this function.
    struct JoinAll {
        std::vector<std::unique_ptr<EngineJobThread>>& threads;
        bool workersOk = true;
        void join() {
            for (auto& worker : threads) workersOk = worker->finish() && workersOk;
        }
        ~JoinAll() {
            for (auto& worker : threads) worker->finish();
        }
    } joiner{threads};
    for (auto& worker : threads) worker->startOrRun();

    bool ownOk = true;
    try {
        ownOk = own ? own() : true;
    } catch (const ProcessingStop&) {
        ownOk = false;
    }
    joiner.join();
    return ownOk && joiner.workersOk;
}

}  // namespace brelka
