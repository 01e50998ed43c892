// EngineJobThread: the worker of the engine's filter jobs. It carries a job kind and that
// job's arguments (a typed record per kind, declared by the body's owner, engine_job_kind.h;
// what the record points to is borrowed), runs the job once when started (on a worker of the
// process's pool, worker_pool.h) and keeps its result until it is joined.
//
// The render road starts one per rendered frame (kind 5, startRenderJob / waitRenderJob);
// the parallel stages start one per extra CPU worker (kinds 1 to 4 and 6) through
// runParallelStage, the calling thread taking a share of the work itself; the noise
// analysis passes use kinds 7 to 9.
//
// The job bodies are looked up by kind in an EngineJobTable; engineJobTable() is the
// engine's own, which the owners of the bodies fill at start-up (registerEngineJob, each
// beside its body and the stage that starts it), so that this primitive knows none of them.
// A kind whose body the table lacks runs nothing and answers false.
#pragma once

#include "engine/runtime/worker_pool.h"
#include "engine/profile/engine_job_kind.h"
#include "engine/profile/stage_handle.h"

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace brelka {

class FilterInstance;
class Image;
class SpinSemaphore;
class EngineJobThread;

// A job body: runs the job described by the thread's arguments (arguments<Args>(), the
// record of its kind) and answers its success.
// Bodies of kinds 7 to 9 answer true once their pass has finished. A body may throw
// ProcessingStop (the job was cancelled) or EngineError (already reported); the thread
// turns either into false.
using EngineJobBody = bool (*)(EngineJobThread& job);
// Bodies by kind (index 0 is unused). A null entry is a kind without a body.
using EngineJobTable = std::array<EngineJobBody, kEngineJobKinds + 1>;

// The engine's job bodies, as their owners registered them.
const EngineJobTable& engineJobTable();
// Enters `body` as the engine's body of `kind`; called by the body's owner during static
// initialisation (`const bool registered = registerEngineJob(...)`). Answers whether the
// kind is one of the table's.
bool registerEngineJob(EngineJobKind kind, EngineJobBody body);

class EngineJobThread final {
public:
    // A thread of `kind` for worker `workerIndex` (-1 for the render job), with its
    // result cleared. The creator stores the arguments of its kind and then starts it.
    EngineJobThread(int32_t kind, int64_t workerIndex, const EngineJobTable& table = engineJobTable());
    // Waits for a job that was started and not joined, so that a running job never
    // outlives its arguments.
    ~EngineJobThread();
    EngineJobThread(const EngineJobThread&) = delete;
    EngineJobThread& operator=(const EngineJobThread&) = delete;

    int32_t kind() const { return kind_; }
    int64_t workerIndex() const { return workerIndex_; }
    // The job's result: false until a job of a known kind finished with success.
    bool result() const { return result_; }
    // True while the job runs.
    bool isRunning() const { return running_.load(std::memory_order_acquire); }

    // Starts the job on a pool worker; when no worker can be had, the job runs on the
    // calling thread instead, so that its work is done either way. Answers whether it runs
    // on a worker.
    bool startOrRun();
    // Waits for the job (when it runs on a worker) and answers its result.
    bool finish();

    // ---- arguments ------------------------------------------------------------------
    // The job's instance (every kind; a render job that ends leaves its compensator idle).
    FilterInstance* instance = nullptr;
    // Kinds 7 to 9: released after the pass (also when the kind has no body).
    SpinSemaphore* completion = nullptr;

    // Stores a copy of the job's arguments; the creator calls it before the start. Answers
    // false, leaving the thread without arguments, for a record of another kind than the
    // thread's.
    template <EngineJobArguments Args>
    bool setArguments(const Args& args) {
        if (static_cast<int32_t>(Args::kKind) != kind_) {
            arguments_.reset();
            return false;
        }
        arguments_ = args;
        return true;
    }
    // The stored arguments, or null when the creator stored no record of type Args.
    template <EngineJobArguments Args>
    const Args* arguments() const {
        return std::any_cast<Args>(&arguments_);
    }

private:
    void execute();

    int32_t kind_;
    int64_t workerIndex_;
    const EngineJobTable& table_;
    bool result_ = false;
    bool started_ = false;
    bool joined_ = false;
    bool ranInline_ = false;
    std::atomic<bool> running_{false};
    std::any arguments_;
    WorkerTasks task_;
};

// ---- the render job (defined by the render road, render/render_frame.cpp) ----------------

// Starts the render job of one frame: waits until no other job of the instance runs (jobs
// of one instance are serialised, never interleaved), clears the progress, sets the
// compensator state to 1 (starting), and starts a kind-5 thread with the frame set (caller's
// order), the output image and the frame's position in the clip. The job belongs to the
// instance until waitRenderJob. Answers false, starting nothing, for a frame set larger than
// kMaxFrameSetSize, and when the calling thread already has a render job of this instance
// that it has not waited for (reported: waiting here would wait for itself).
bool startRenderJob(FilterInstance& instance, std::span<Image* const> frames, Image* output, int64_t position);

// Waits for the render job, destroys its thread and answers the job's result (true when
// the output holds a valid frame); false when the instance has no render job.
bool waitRenderJob(FilterInstance& instance);

// ---- parallel stages ----------------------------------------------------------------------

// Runs one parallel stage of the handle's instance: workers - 1 job threads of `kind` (worker
// indices 1 to workers - 1, given the instance and its jobTable(), kept in its jobThreads()
// until the next stage), each filled by
// `prepare`, and the calling thread's own share `own` (worker 0). Every thread is joined
// before the stage returns, also when `own` throws. The answer is the AND of the calling
// thread's answer and every worker's result; a ProcessingStop thrown by `own` answers
// false, other exceptions pass on after the join.
bool runParallelStage(StageHandle handle, EngineJobKind kind, int64_t workers,
                      const std::function<void(EngineJobThread& worker)>& prepare,
                      const std::function<bool()>& own);

}  // namespace brelka
