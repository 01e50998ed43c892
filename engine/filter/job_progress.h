// Progress and cancellation of a filtering job, as the filter stages see them.
//
// The filter instance of the engine interface is a JobProgress: every stage of a job
// (tile filtering, temporal filtering, pyramid passes, analyses) receives it, adds its
// share of the work to `progress` and asks cancelRequested() at its stopping points. The
// application layer stops a job either through a TerminationObserver that it installs or
// by requestCancel().
//
//   void filterTiles(JobProgress& job, ...) {
//       const float share = job.progressSpan() / tileCount;
//       while (TileRecord* tile = ...) {
//           throwIfCancelled(job);   // ends the stage with ProcessingStop
//           ...
//           job.addProgress(share);
//       }
//   }
#pragma once

#include "engine/filter/cancellation.h"

#include <atomic>
#include <exception>

namespace brelka {

// What a job asks to learn that the user wants it to stop (the application layer's task
// implements it). Called from worker threads while the job runs.
class TerminationObserver {
public:
    virtual ~TerminationObserver() = default;
    virtual bool terminationRequested() const = 0;
};

// Holds an optional termination observer (not owned) and latches the cancellation: once a
// job saw a stop request, cancelRequested() stays true until clearCancel() starts the next
// job. Safe from any thread.
class TerminateNotifier : public CancellationSource {
public:
    TerminateNotifier() = default;
    TerminateNotifier(const TerminateNotifier&) = delete;
    TerminateNotifier& operator=(const TerminateNotifier&) = delete;
    ~TerminateNotifier() override = default;

    // True when the job was cancelled: the latch is set, or the observer reports a stop
    // request (which sets the latch).
    bool cancelRequested() override;

    void setTerminationObserver(TerminationObserver* observer) { observer_.store(observer, std::memory_order_release); }
    TerminationObserver* terminationObserver() const { return observer_.load(std::memory_order_acquire); }

    // Makes every later cancelRequested() answer true (the editor's abort).
    void requestCancel() { cancelled_.store(true, std::memory_order_release); }
    // Clears the latch; every job calls it when it starts.
    void clearCancel() { cancelled_.store(false, std::memory_order_release); }
    // The latch alone, without asking the observer.
    bool cancelLatched() const { return cancelled_.load(std::memory_order_acquire); }

private:
    std::atomic<TerminationObserver*> observer_{nullptr};
    std::atomic<bool> cancelled_{false};
};

// The progress of the running job: `progress` runs from 0 to 1; `progressSpan` is the part
// of it that the current stage covers, which the stage's workers add to in shares (without
// a lock: the additions are atomic).
class JobProgress : public TerminateNotifier {
public:
    float progress() const { return progress_.load(std::memory_order_relaxed); }
    void setProgress(float value) { progress_.store(value, std::memory_order_relaxed); }
    void addProgress(float delta) { progress_.fetch_add(delta, std::memory_order_relaxed); }
    void resetProgress() { setProgress(0.0f); }

    float progressSpan() const { return progressSpan_.load(std::memory_order_relaxed); }
    void setProgressSpan(float span) { progressSpan_.store(span, std::memory_order_relaxed); }

    // A job's start: progress 0, span 1, cancellation cleared.
    void beginJob() {
        clearCancel();
        setProgress(0.0f);
        setProgressSpan(1.0f);
    }

private:
    std::atomic<float> progress_{0.0f};
    std::atomic<float> progressSpan_{1.0f};
};

// The stop exception of the filter stages: thrown by a stage worker that found its job
// cancelled, caught by the stage driver, which ends the stage with false. It carries the
// stage's stop code 1.
class ProcessingStop final : public std::exception {
public:
    static constexpr int kCode = 1;
    int code() const noexcept { return kCode; }
    const char* what() const noexcept override { return "Processing stopped"; }
};

// Throws ProcessingStop when the job was cancelled.
inline void throwIfCancelled(CancellationSource& job) {
    if (job.cancelRequested()) throw ProcessingStop();
}

}  // namespace brelka
