/*
 * Runs slow file work on background threads: one reader follows a moving window of frame numbers,
 * and a pool empties a bounded job queue. Callers change the shared state under a mutex and
 * notify; the threads sleep until that state gives them work, and release the mutex while decoding
 * or writing. On destruction the reader drops frames it has not begun, whereas the queue finishes
 * its jobs.
 */
#include "tools/host/background_io.h"

#include "tools/host/clip.h"

#include <algorithm>
#include <exception>

namespace brelka::standin {

namespace {

// More frames ahead than this do not help: one is decoded faster than one renders.
constexpr int32_t kMostFramesAhead = 4;

}  // namespace

ReadAhead::ReadAhead(const Clip& clip, size_t budgetBytes) : clip_(clip) {
    // The lower bound of 1 keeps the divisor below above zero. At 8 bits, 1920x1080 takes
    // 8,294,400 bytes, so a budget of 20,000,000 gives a depth of 2.
    const size_t frameBytes = size_t(std::max(clip.width(), 1)) * size_t(std::max(clip.height(), 1)) *
                              (clip.bits() == 16 ? 8u : 4u);
    depth_ = int32_t(std::min<size_t>(kMostFramesAhead, budgetBytes / frameBytes));
    if (depth_ > 0) thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ReadAhead::renderAt(int32_t frame, int32_t last) {
    if (depth_ == 0) return;
    {
        std::lock_guard lock(mutex_);
        // Neither bound moves back, so no frame is read ahead twice. With depth 4, a render of 10
        // wants 11 to 14; the render of 11 then adds just 15.
        next_ = std::max(next_, frame + 1);
        wanted_ = std::max(wanted_, std::min(last, frame + depth_));
        if (next_ > wanted_) return;
    }
    wake_.notify_all();
}

void ReadAhead::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || next_ <= wanted_; });
        if (stop_) return;
        // Claimed before unlocking, so renderAt sees this frame as taken during the decode.
        const int32_t frame = next_++;
        lock.unlock();
        try {
            if (frame >= 0 && frame < clip_.frameCount()) clip_.frame(frame);
        } catch (...) {
            // The render that needs the frame reads it again and reports the failure.
        }
        lock.lock();
    }
}

WriteQueue::WriteQueue(size_t threads, size_t depth, std::function<void(const std::string&)> failed)
    : depth_(std::max<size_t>(depth, 1)), failed_(std::move(failed)) {
    for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i) threads_.emplace_back([this] { run(); });
}

WriteQueue::~WriteQueue() {
    drain();
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WriteQueue::push(Job job) {
    {
        std::unique_lock lock(mutex_);
        // Running jobs count too: with depth_ 3 and two running, one can wait.
        changed_.wait(lock, [this] { return jobs_.size() + running_ < depth_; });
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void WriteQueue::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

void WriteQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        lock.unlock();
        std::string failure;
        try {
            job();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown failure";
        }
        // Several writing threads may call this at once, without the mutex; an exception escaping
        // it would terminate the program.
        if (!failure.empty() && failed_) failed_(failure);
        job = nullptr;  // what the job holds (a frame) goes before room is made
        lock.lock();
        // Lowered last, so drain returns only after failures are reported and jobs destroyed.
        --running_;
        changed_.notify_all();
    }
}

}  // namespace brelka::standin
