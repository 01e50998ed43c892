/*
 * Wraps POSIX threads and the sleep, yield and identity helpers used around them. The constructor
 * prepares the attributes, start() passes them to pthread_create with the object as argument, and
 * entry() calls the subclass's run() on the new thread. running_ is atomic because that thread
 * writes it while others may read it.
 */
#include "engine/runtime/thread.h"

#include <sched.h>

#include <cerrno>

namespace brelka {
namespace {
std::atomic<ThreadEndCallback> threadEndCallback{nullptr};
std::atomic<int64_t> threadsStarted{0};
}

void yieldProcessor() { sched_yield(); }

timespec sleepRequest(int64_t ms) {
    if (ms < 0) ms = 0;
    timespec request{};
    request.tv_sec = static_cast<time_t>(ms / 1000);
    // For example, 2500 ms gives tv_sec 2 and 2500000000 % 1000000000 = 500000000 ns.
    request.tv_nsec = static_cast<long>((ms * 1000000) % 1000000000);
    return request;
}

void sleepMs(int64_t ms) {
    timespec request = sleepRequest(ms);
    // When a signal interrupts nanosleep, the unslept time lands here, so the loop sleeps only the
    // rest instead of starting over.
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

int64_t currentThread() {
    // pthread_t is an opaque pointer-sized value on glibc; it is unique among live threads.
    return static_cast<int64_t>(pthread_self());
}

void setThreadEndCallback(ThreadEndCallback callback) { threadEndCallback.store(callback); }

int64_t startedThreadCount() { return threadsStarted.load(std::memory_order_relaxed); }

ZkThread::ZkThread() {
    pthread_attr_init(&attributes_);
    // Explicit (not inherited) scheduling with the normal policy, so a worker started from
    // a host thread with raised priority does not inherit it.
    pthread_attr_setinheritsched(&attributes_, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes_, SCHED_OTHER);
    sched_param param{};
    param.sched_priority = 0;
    pthread_attr_setschedparam(&attributes_, &param);
    pthread_attr_setstacksize(&attributes_, kStackSize);
    startable_ = true;
}

ZkThread::~ZkThread() {
    pthread_attr_destroy(&attributes_);
    if (started_ && !joined_) pthread_detach(handle_);
    if (ThreadEndCallback callback = threadEndCallback.load()) callback(handle_);
}

void* ZkThread::entry(void* self) {
    auto* thread = static_cast<ZkThread*>(self);
    thread->running_.store(true, std::memory_order_release);
    thread->run();
    thread->running_.store(false, std::memory_order_release);
    return nullptr;
}

int ZkThread::start() {
    // An object starts at most one thread, even after a join; a failed creation leaves started_
    // false, so start() may be tried again.
    if (!startable_ || started_) return EINVAL;
    const int rc = pthread_create(&handle_, &attributes_, &ZkThread::entry, this);
    if (rc == 0) {
        started_ = true;
        threadsStarted.fetch_add(1, std::memory_order_relaxed);
    }
    return rc;
}

int ZkThread::join() {
    if (!started_) return ESRCH;
    // Repeating a successful join answers 0 here, because joining the same POSIX thread twice is
    // undefined.
    if (joined_) return 0;
    const int rc = pthread_join(handle_, nullptr);
    joined_ = rc == 0;
    return rc;
}

}  // namespace brelka
