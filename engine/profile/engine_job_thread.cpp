/*
 * Runs engine jobs by kind, looking up each body in a table that the owners of the bodies fill. A
 * job thread runs its job once, on a pool worker or, failing that, on the calling thread, and
 * keeps the result until finish() hands it out. The parallel stage builds on this: it prepares its
 * workers, starts them, does the caller's own share, then joins them and combines the results.
 * Arguments and the instance must be set before the start, since the job reads them without a
 * lock.
 */
#include "engine/profile/engine_job_thread.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/locks.h"
#include "engine/runtime/thread.h"
#include "engine/filter/job_progress.h"
#include "engine/profile/filter_instance.h"

#include <algorithm>
#include <exception>

namespace brelka {

namespace {

constexpr uint64_t kJobExceptionId = 0x8F1A0030;

// The job bodies by kind, filled by their owners at start-up (registerEngineJob).
EngineJobTable& registeredJobs() {
    // A function-local static is built on first use, so owners may register during static
    // initialisation in whatever order their files are initialised.
    static EngineJobTable table{};
    return table;
}

bool isPassKind(int32_t kind) { return kind >= 7 && kind <= 9; }

}  // namespace

const EngineJobTable& engineJobTable() { return registeredJobs(); }

bool registerEngineJob(EngineJobKind kind, EngineJobBody body) {
    const auto index = static_cast<size_t>(kind);
    // A negative kind becomes a huge size_t in the cast, so the upper bound refuses it too.
    // Registering a kind again replaces its earlier body.
    if (index < 1 || index > static_cast<size_t>(kEngineJobKinds)) return false;
    registeredJobs()[index] = body;
    return true;
}

// ---- EngineJobThread --------------------------------------------------------------------

EngineJobThread::EngineJobThread(int32_t kind, int64_t workerIndex, const EngineJobTable& table)
    : kind_(kind), workerIndex_(workerIndex), table_(table) {}

EngineJobThread::~EngineJobThread() { finish(); }

void EngineJobThread::execute() {
    running_.store(true, std::memory_order_release);
    // Clears running_ on every return, including the early one. It acts last, so isRunning() can
    // still be true just after the semaphore is released.
    struct Ended {
        std::atomic<bool>& running;
        ~Ended() { running.store(false, std::memory_order_release); }
    } ended{running_};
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
    if (isPassKind(kind_) && completion != nullptr) completion->release();
    // A render job that ended leaves the compensator idle, whatever its body did (or when
    // the table has none), so that a host thread feeding it frames stops waiting at once.
    if (kind_ == static_cast<int32_t>(EngineJobKind::RenderFrame) && instance != nullptr) {
        instance->compensatorState().store(0);
    }
}

bool EngineJobThread::startOrRun() {
    if (started_ || ranInline_) return started_;
    started_ = task_.launch([this] { execute(); });
    if (started_) return true;
    ranInline_ = true;
    execute();
    return false;
}

// May be called repeatedly: only the first call after a start on a worker waits. A job that ran
// inline needs no wait, and one never started answers false.
bool EngineJobThread::finish() {
    if (started_ && !joined_) {
        task_.wait();
        joined_ = true;
    }
    return result_;
}

// ---- parallel stages --------------------------------------------------------------------

bool runParallelStage(StageHandle handle, EngineJobKind kind, int64_t workers,
                      const std::function<void(EngineJobThread& worker)>& prepare,
                      const std::function<bool()>& own) {
    FilterInstance& instance = *handle.instance_;
    auto& threads = instance.jobThreads();
    threads.clear();
    // With workers = 4 this makes three threads, indices 1 to 3; with 1 or less it makes none and
    // only `own` runs.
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
            // finish() stands first in the AND, so an earlier failure can't short-circuit the join
            // of the remaining workers.
            for (auto& worker : threads) workersOk = worker->finish() && workersOk;
        }
        ~JoinAll() {
            for (auto& worker : threads) worker->finish();
        }
    } joiner{threads};
    // Starts only after all workers are prepared, so an exception from `prepare` leaves none
    // running.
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
