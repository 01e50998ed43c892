// The per-thread side of the Metal back end: queues and their command buffers, contexts and
// the kernel sets' libraries, streams, events, synchronisation, memory and copies.
#include "engine/runtime/fatal_error.h"
#include "engine/gpu/gpu_memory_stats.h"
#include "engine/gpu/metal/gpu_metal_api.h"
#include "platform/host_memory.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace brelka {
namespace {

namespace mtl = platform::metal;

// Granule of LockedPages. Metal takes host memory without copying it only as whole pages, so
// address and length are both rounded to this. The masks built from kPage - 1 need it to be a
// power of two.
constexpr uint64_t kPage = mtl::kNoCopyPageSize;

// True while the buffer still accepts commands. Metal allows one commit per command buffer, so
// each commit in MetalQueue is guarded by this test, and a buffer that fails it must be replaced
// before more is encoded.
bool notCommitted(const mtl::CommandBuffer& buffer) {
    const mtl::CommandBufferStatus status = buffer.status();
    return status == mtl::CommandBufferStatus::NotEnqueued ||
           status == mtl::CommandBufferStatus::Enqueued;
}

// Reports without throwing, for places that must carry on after a failure, such as the queue's
// destructor and releaseStream.
void reportMetal(uint8_t device, GPUErrorKind kind, const std::string& detail,
                 const char* operation) {
    reportGPUError(GPUError(kGPUBackEndMetal, device, kind, 0, detail.c_str(), operation), nullptr);
}

// Reports first and then throws the same error, so the report exists even when a caller swallows
// the exception.
[[noreturn]] void raiseMetal(uint8_t device, GPUErrorKind kind, const std::string& detail,
                             const char* operation) {
    const GPUError error(kGPUBackEndMetal, device, kind, 0, detail.c_str(), operation);
    reportGPUError(error, nullptr);
    throwGPUError(error);
}

// Host pages locked for one copy; unlocked when the copy is done, also on an exception.
class LockedPages {
public:
    // Widens the range to whole pages. Were kPage 0x1000, address 0x5010 with 0x20 bytes would
    // give base 0x5000, end 0x602F masked to 0x6000, length 0x1000, and offsetOf(address) 0x10. A
    // failed lock does not throw; callers must ask locked() before they wrap the pages.
    LockedPages(const void* address, uint64_t bytes) {
        const auto start = reinterpret_cast<uintptr_t>(address);
        base_ = start & ~static_cast<uintptr_t>(kPage - 1);
        const uintptr_t end = (start + bytes + kPage - 1) & ~static_cast<uintptr_t>(kPage - 1);
        length_ = end - base_;
        locked_ = platform::lockPages(reinterpret_cast<const void*>(base_), length_);
    }
    ~LockedPages() {
        if (locked_) platform::unlockPages(reinterpret_cast<const void*>(base_), length_);
    }
    // A copy would unlock the same pages a second time.
    LockedPages(const LockedPages&) = delete;
    LockedPages& operator=(const LockedPages&) = delete;

    bool locked() const { return locked_; }
    void* base() const { return reinterpret_cast<void*>(base_); }
    uint64_t length() const { return length_; }
    // Distance from the rounded-down base to the caller's address; a buffer that wraps the pages
    // starts at base, so the blit needs this offset.
    uint64_t offsetOf(const void* address) const {
        return reinterpret_cast<uintptr_t>(address) - base_;
    }

private:
    uintptr_t base_ = 0;
    uint64_t length_ = 0;
    bool locked_ = false;
};

}  // namespace

// --- queues ---

MetalQueue::MetalQueue(std::shared_ptr<mtl::CommandQueue> queue, uint8_t device, bool hostOwned)
    : device_(device), hostOwned_(hostOwned), queue_(std::move(queue)) {}

// Commits and waits for the remaining work, which makes destroying a queue a blocking step. A
// failure is reported and not thrown, because an exception leaving a destructor would end the
// program. The command buffer reference is dropped before the queue that made it.
MetalQueue::~MetalQueue() {
    flush();
    const std::string failure = waitForFailure();
    if (!failure.empty()) reportMetal(device_, GPUErrorKind::NativeError, failure, "~MetalQueue");
    current_ = Current{};
    queue_.reset();
}

// Moves the recorded failure out and clears the flag under the lock, so one failure is handed out
// once. The lock is needed because completion handlers write the record from another thread.
bool MetalQueue::takeFailure(std::string& description) {
    std::lock_guard<std::mutex> guard(failures_->lock);
    if (!failures_->failed) return false;
    failures_->failed = false;
    description = std::move(failures_->description);
    failures_->description.clear();
    return true;
}

// Looks without taking: the failure stays recorded for the next commandBuffer or wait. It covers
// what handlers have recorded and does not examine the current buffer's status.
bool MetalQueue::hasPendingFailure() const {
    std::lock_guard<std::mutex> guard(failures_->lock);
    return failures_->failed;
}

// Handles an error of the current buffer, which both this thread and the buffer's handler may
// notice. The exchange on `taken` decides who owns it: if this thread flips it first, it returns
// the description itself and the handler then records nothing. Otherwise the failure is looked up
// in the shared record. This keeps one error from being raised twice.
bool MetalQueue::takeCurrentFailure(std::string& description) {
    if (!current_.buffer || current_.buffer->status() != mtl::CommandBufferStatus::Error) {
        return false;
    }
    // Read before current_ is reset, since that may drop the last reference to the buffer.
    const std::string own = current_.buffer->errorDescription();
    const bool mine = !current_.taken->exchange(true);
    current_ = Current{};
    if (mine) {
        description = own;
        return true;
    }
    // Its handler has recorded it already.
    return takeFailure(description);
}

void MetalQueue::raiseFailure(const std::string& description, const char* operation) const {
    raiseMetal(device_, GPUErrorKind::NativeError, description, operation);
}

// Gives the open command buffer, or a new one when there is none or the last was committed. Each
// call counts as one command, so a caller should encode one command per call and not keep the
// buffer for later ones: a following call or a flush may commit it.
std::shared_ptr<mtl::CommandBuffer> MetalQueue::commandBuffer() {
    std::string failure;
    // Failures of buffers committed earlier surface here, before new work is placed behind them.
    if (takeFailure(failure)) raiseFailure(failure, "buffer");
    // Calls 1 to 32 share one buffer and leave encoded_ at 32. Call 33 commits that buffer, sets
    // the count to 0 and then to 1, and goes on to make a new buffer, since the old one is no
    // longer open.
    if (encoded_ > kCommandsPerBuffer - 1) {
        if (current_.buffer && notCommitted(*current_.buffer)) current_.buffer->commit();
        encoded_ = 0;
    }
    ++encoded_;
    if (current_.buffer) {
        if (notCommitted(*current_.buffer)) return current_.buffer;
        if (takeCurrentFailure(failure)) raiseFailure(failure, "buffer");
        // The committed buffer may still be running. Letting go of it is fine for error tracking,
        // as its handler records a later failure.
        current_ = Current{};
    }
    std::shared_ptr<mtl::CommandBuffer> buffer = queue_->commandBuffer();
    auto taken = std::make_shared<std::atomic<bool>>(false);
    // Runs on the queue's worker thread once the buffer has finished.
    buffer->addCompletedHandler(
        [failures = failures_, taken](mtl::CommandBuffer& finished) {
            if (finished.status() != mtl::CommandBufferStatus::Error) return;
            if (taken->exchange(true)) return;
            std::lock_guard<std::mutex> guard(failures->lock);
            if (failures->failed) return;  // the first failure is the one raised
            failures->failed = true;
            failures->description = finished.errorDescription();
        });
    current_ = Current{buffer, std::move(taken)};
    return buffer;
}

// Starts the gathered work without waiting for it. The count restarts because the next command
// goes into a new buffer; with nothing open only the count changes.
void MetalQueue::flush() {
    if (current_.buffer && notCommitted(*current_.buffer)) current_.buffer->commit();
    encoded_ = 0;
}

// Waits for the current buffer only. Buffers of one Metal queue execute in commit order, so
// earlier ones have executed by then. The current buffer's own error is preferred; without one, a
// failure recorded by a handler is returned.
std::string MetalQueue::waitForFailure() {
    std::string failure;
    if (current_.buffer) {
        // A buffer never committed would never complete.
        if (notCommitted(*current_.buffer)) current_.buffer->commit();
        current_.buffer->waitUntilCompleted();
        if (!takeCurrentFailure(failure)) current_ = Current{};
    }
    if (failure.empty()) takeFailure(failure);
    return failure;
}

// Raising twin of waitForFailure. It commits an open buffer itself but leaves encoded_ as it was,
// which is why the copies call flush first.
void MetalQueue::wait() {
    std::string failure;
    if (current_.buffer) {
        if (notCommitted(*current_.buffer)) current_.buffer->commit();
        current_.buffer->waitUntilCompleted();
        // takeCurrentFailure has already dropped the failed buffer, so the queue can be used again
        // after the exception.
        if (takeCurrentFailure(failure)) raiseFailure(failure, "wait");
        current_ = Current{};
    }
    if (takeFailure(failure)) raiseFailure(failure, "wait");
}

// --- contexts ---

MetalQueue& GPUMetalApi::currentQueue() { return *current("currentQueue").current; }

// Builds the calling thread's record, registers it and then sets up the kernel sets. The device
// index is used unchecked, so callers validate it first. An adopted context gets the host's queue
// as its current stream and sets up no kernel sets.
void GPUMetalApi::initContext(std::shared_ptr<mtl::CommandQueue> hostQueue, uint8_t device,
                              uint8_t slotIndex, bool adopted, bool profiling) {
    const DeviceInfo& info = devices_[device];
    // Made before the record exists, so a failure here leaves no context behind. An adopted
    // context gets this queue too, since getHandle and the default stream rely on it.
    std::shared_ptr<mtl::CommandQueue> queue = info.device->newCommandQueue();
    if (!queue) raiseMetal(device, GPUErrorKind::NativeError, "Cannot create queue", "initContext");

    auto record = std::make_unique<ThreadData>();
    record->slotIndex = slotIndex;
    record->device = device;
    record->adopted = adopted ? 1 : 0;
    record->profiling = profiling ? 1 : 0;
    record->metalDevice = info.device;
    record->defaultQueue = std::make_unique<MetalQueue>(std::move(queue), device, false);
    record->current = record->defaultQueue.get();
    // The host's queue takes stream slot 0 and counts as both created and acquired, so
    // acquireStream continues at slot 1 and releaseStream accepts this queue like any other
    // stream.
    if (hostQueue) {
        record->streams[0] = std::make_unique<MetalQueue>(std::move(hostQueue), device, true);
        record->current = record->streams[0].get();
        record->acquired = record->created = 1;
    }
    // A copy of the table, so that destroyContext releases exactly the providers set up here even
    // if others register or unregister meanwhile.
    if (!adopted) record->providers = registeredMetalProgramProviders();
    // Registration comes before the set-up loop because destroyContext, used there on failure,
    // finds the record through current(). From here on the record is reached through `data`.
    ThreadData& data = static_cast<ThreadData&>(addContext(std::move(record)));
    if (adopted) return;

    const char* name = info.name ? info.name->c_str() : "";
    for (const MetalProgramProvider& provider : data.providers) {
        GPUErrorKind kind = GPUErrorKind::Success;
        std::string detail;
        int32_t variant = 0;
        const uint8_t* binary = nullptr;
        size_t size = 0;
        // A kernel set without a binary for this device name fails the whole context; it is not
        // skipped.
        if (!provider.getBinary || !provider.getBinary(name, variant, binary, size) || !binary) {
            kind = GPUErrorKind::GetModuleFailed;
        } else {
            std::string error;
            // The binary becomes a library on this device. If Metal rejects it, the start of
            // Metal's message, cut to kDetailLength, is kept as the error detail.
            std::shared_ptr<mtl::Library> library = info.device->newLibraryWithData(binary, size, &error);
            if (!library) {
                kind = GPUErrorKind::NoSourceToLoad;
                detail = error.substr(0, GPUError::kDetailLength);
            } else if (!provider.setUp ||
                       !provider.setUp(device, slotIndex, variant, info.device, library)) {
                kind = GPUErrorKind::InitModuleFailed;
            }
            // The library goes here; what setUp made from it keeps what it needs.
        }
        // Undoes the sets already set up. If the second of three fails, providersSetUp is 1, so
        // only the first gets its release call; a setUp that returns false must clean up after
        // itself. destroyContext frees the record, so `data` must not be touched afterwards and
        // the error is built from locals.
        if (kind != GPUErrorKind::Success) {
            destroyContext();
            raiseMetal(device, kind, detail, "initContext");
        }
        // Counted only after success; destroyContext uses this as the number of leading providers
        // to release.
        ++data.providersSetUp;
    }
}

// The checks come before initContext, which indexes devices_ without testing the range. The null
// host queue makes the default queue the current one.
void GPUMetalApi::createContext(uint8_t device, uint8_t slotIndex,
                                const std::string& /*temporaryFolder*/, bool profiling) {
    if (!isInitialised()) {
        reportFatal(kTitleAssertion, "Metal context before init", "createContext", __LINE__,
                    0x6A0C7404, 0);
        raise(device, GPUErrorKind::NoDeviceFound, 0, "Not initialised", "createContext");
    }
    requireNoContext("createContext");
    requireDevice(device, "createContext");
    initContext(nullptr, device, slotIndex, false, profiling);
}

// Wraps a queue the host already has. Kernel sets are not loaded, and profiling is off.
void GPUMetalApi::adoptContext(GPUStream hostQueue, uint8_t device, uint8_t slotIndex,
                               const std::string& /*temporaryFolder*/) {
    if (!isInitialised()) {
        reportFatal(kTitleAssertion, "Metal context before init", "adoptContext", __LINE__,
                    0x6A0C7404, 1);
        raise(device, GPUErrorKind::NoDeviceFound, 0, "Not initialised", "adoptContext");
    }
    requireNoContext("adoptContext");
    requireDevice(device, "adoptContext");
    // A null queue has to be refused here: initContext would take it as "no host queue" and build
    // an adopted context without the host's stream.
    if (!hostQueue) raise(device, GPUErrorKind::NativeError, 0, "No queue", "adoptContext");
    // The host passes a bare pointer; the shared reference obtained here is what the stream's
    // MetalQueue holds.
    initContext(mtl::retainCommandQueue(*static_cast<mtl::CommandQueue*>(hostQueue)), device,
                slotIndex, true, false);
}

// Takes over a context that releaseContext detached, identified by the handle it gave out. An
// unknown handle is reported as an internal error and raised.
void GPUMetalApi::attachContext(GPUContextHandle handle) {
    requireNoContext("attachContext");
    if (claimDetachedContext(handle)) return;
    reportFatal(kTitleAssertion, "No detached Metal context with this handle", "attachContext",
                __LINE__, 0x6A0C7405, 0);
    raise(kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0, "Unknown context", "attachContext");
}

// Tears down in dependency order: queues first, then kernel sets, then the record. Destroying a
// queue waits for its work, so kernels have finished before the sets that own them are released.
// The wait includes a host-owned queue, unlike in releaseContext. Failures of the queues are
// reported by their destructors and do not stop the teardown.
void GPUMetalApi::destroyContext() {
    ThreadData& data = current("destroyContext");
    // Each queue commits and waits for its work as it goes.
    data.current = nullptr;
    data.defaultQueue.reset();
    for (auto& stream : data.streams) stream.reset();
    // Stops at providersSetUp and not at the end of the list, because initContext also calls this
    // with the list half set up.
    for (int32_t i = 0; i < data.providersSetUp; ++i) {
        if (data.providers[static_cast<size_t>(i)].release) {
            data.providers[static_cast<size_t>(i)].release(data.slotIndex);
        }
    }
    takeContext(data);  // frees the record
}

// Completes the work of the default queue and the acquired streams. With raiseFirst, the first
// failure is thrown once all queues have been waited for; otherwise each failure is reported and
// the call returns. Idle streams are left out, as releaseStream has already flushed them.
void GPUMetalApi::waitAll(ThreadData& data, bool skipHostOwned, const char* operation,
                          bool raiseFirst) {
    // All queues are committed before the first wait, so they can run side by side while this
    // thread blocks. Host-owned queues are flushed too, even when the wait skips them.
    data.defaultQueue->flush();
    for (int32_t i = 0; i < data.acquired; ++i) data.streams[static_cast<size_t>(i)]->flush();
    std::optional<GPUError> first;
    const auto waitFor = [&](MetalQueue& queue) {
        if (skipHostOwned && queue.hostOwned()) return;
        const std::string failure = queue.waitForFailure();
        if (failure.empty()) return;
        const GPUError error(kGPUBackEndMetal, data.device, GPUErrorKind::NativeError, 0,
                             failure.c_str(), operation);
        if (raiseFirst) {
            // Later failures are still taken from their queues but only the first is kept, so the
            // remaining queues are waited for before anything is thrown.
            if (!first) first = error;
        } else {
            reportGPUError(error, nullptr);
        }
    };
    waitFor(*data.defaultQueue);
    for (int32_t i = 0; i < data.acquired; ++i) waitFor(*data.streams[static_cast<size_t>(i)]);
    if (first) {
        reportGPUError(*first, nullptr);
        throwGPUError(*first);
    }
}

// Detaches the context from this thread without destroying it. Failures are reported and not
// raised, so they do not keep the context from being detached. The host's own queue is flushed but
// not waited for.
void GPUMetalApi::releaseContext(GPUContextHandle& handle) {
    ThreadData& data = current("releaseContext");
    waitAll(data, true, "releaseContext", false);
    // The next owner starts on the default queue, whichever stream was current here. The handle is
    // the same pointer that getHandle returns.
    data.current = data.defaultQueue.get();
    handle = data.defaultQueue.get();
    detachContext(data);
}

// --- streams ---

GPUStream GPUMetalApi::acquireStream() {
    ThreadData& data = current("acquireStream");
    // The streams array has the acquired queues in [0, acquired) and idle ones in [acquired,
    // created). An idle queue is reused before a new one is made: with acquired 1 and created 2,
    // slot 1 is handed out and acquired becomes 2.
    if (data.acquired < data.created) return data.streams[static_cast<size_t>(data.acquired++)].get();
    // The limit counts queues created, including a host queue in slot 0.
    if (data.created >= kMaxStreams) {
        raise(data.device, GPUErrorKind::TooManyStreams, 0, "", "acquireStream");
    }
    std::shared_ptr<mtl::CommandQueue> queue = data.metalDevice->newCommandQueue();
    if (!queue) raise(data.device, GPUErrorKind::NativeError, 0, "Cannot create queue", "acquireStream");
    data.streams[static_cast<size_t>(data.created++)] =
        std::make_unique<MetalQueue>(std::move(queue), data.device, false);
    return data.streams[static_cast<size_t>(data.acquired++)].get();
}

// Returns a stream to the idle part of the array; the queue itself is kept for acquireStream.
void GPUMetalApi::releaseStream(GPUStream stream) {
    ThreadData& data = current("releaseStream");
    const auto begin = data.streams.begin();
    const auto end = begin + data.acquired;
    // Only acquired slots are searched, so a second release of the same stream is refused and not
    // counted twice.
    const auto found = std::find_if(begin, end, [&](const std::unique_ptr<MetalQueue>& q) {
        return q.get() == stream;
    });
    if (found == end) {
        reportFatal(kTitleAssertion, "Release of a stream that is not acquired", "releaseStream",
                    __LINE__, 0x6A0C7406, 0);
        raise(data.device, GPUErrorKind::NoDeviceFound, 0, "Not acquired", "releaseStream");
    }
    // The released stream goes just behind the acquired ones, keeping their order.
    std::rotate(found, found + 1, end);
    // With A, B, C acquired, releasing A rotates the slots to B, C, A and lowers acquired from 3
    // to 2, so slot 2 is now the released queue and the next one to be handed out.
    --data.acquired;
    MetalQueue& released = *data.streams[static_cast<size_t>(data.acquired)];
    // A released stream must not stay current, or later commands would land in a queue that
    // another user may acquire.
    if (data.current == &released) data.current = data.defaultQueue.get();
    released.flush();
    // Waiting leaves the queue empty for its next user. A queue of the host is only flushed, so
    // the host's other work does not block this call.
    if (!released.hostOwned()) {
        const std::string failure = released.waitForFailure();
        if (!failure.empty()) {
            reportMetal(data.device, GPUErrorKind::NativeError, failure, "releaseStream");
        }
    }
}

// Null stands for the default queue, and setCurrentStream accepts it as such, so a caller can save
// the current stream and restore it later.
GPUStream GPUMetalApi::getCurrentStream() {
    ThreadData& data = current("getCurrentStream");
    return data.current == data.defaultQueue.get() ? nullptr : data.current;
}

// Starts from the default queue and switches only if the handle matches a created stream; null or
// an unknown handle therefore selects the default queue.
void GPUMetalApi::setCurrentStream(GPUStream stream) {
    ThreadData& data = current("setCurrentStream");
    data.current = data.defaultQueue.get();
    if (!stream) return;
    for (int32_t i = 0; i < data.created; ++i) {
        if (data.streams[static_cast<size_t>(i)].get() == stream) {
            data.current = data.streams[static_cast<size_t>(i)].get();
        }
    }
}

void GPUMetalApi::flushCurrentStream() { current("flushCurrentStream").current->flush(); }

// Null means the default queue, as in setCurrentStream; a handle that matches no created stream
// does nothing.
void GPUMetalApi::flushStream(GPUStream stream) {
    ThreadData& data = current("flushStream");
    if (!stream) {
        data.defaultQueue->flush();
        return;
    }
    for (int32_t i = 0; i < data.created; ++i) {
        if (data.streams[static_cast<size_t>(i)].get() == stream) {
            data.streams[static_cast<size_t>(i)]->flush();
        }
    }
}

// --- events ---

GPUEvent GPUMetalApi::createEvent(GPUCompletionNotice* notice) {
    ThreadData& data = current("createEvent");
    MetalQueue& queue = *data.current;
    std::shared_ptr<mtl::Event> event = data.metalDevice->newEvent();
    if (!event) raise(data.device, GPUErrorKind::NativeError, 0, "Cannot create event", "MetalEvent");
    // Commits earlier work first so that the signal gets a command buffer of its own. The event
    // then completes after that work, and the buffer's status tells about the signal alone.
    queue.flush();
    std::shared_ptr<mtl::CommandBuffer> buffer = queue.commandBuffer();
    buffer->encodeSignalEvent(event, 1);
    if (notice) {
        // Armed only after commandBuffer, which may raise; an exception there leaves the notice
        // untouched.
        const uint64_t ticket = armCompletionNotice(*notice);
        // Runs on the queue's worker thread and touches only the notice (through its ticket).
        buffer->addCompletedHandler([ticket](mtl::CommandBuffer& finished) {
            const bool completed = finished.status() == mtl::CommandBufferStatus::Completed;
            fireCompletionNotice(ticket, completed ? 0 : static_cast<int32_t>(finished.status()));
        });
    }
    // Committed at once: a signal left in an open buffer would keep waiters on other queues or on
    // the CPU blocked.
    queue.flush();
    return new MetalEvent{std::move(buffer), std::move(event)};
}

// Null is accepted. Pending work is not waited for.
void GPUMetalApi::destroyEvent(GPUEvent& event) {
    delete static_cast<MetalEvent*>(event);
    event = nullptr;
}

// Makes the current stream wait on the GPU; the calling thread does not block. Commands encoded
// into this stream afterwards run once the event is signalled.
void GPUMetalApi::waitAndDestroy(GPUEvent& event) {
    ThreadData& data = current("waitAndDestroy");
    if (!event) return;
    // Ownership is taken and the caller's handle cleared before encoding, so the record is freed
    // even if commandBuffer raises.
    std::unique_ptr<MetalEvent> owned(static_cast<MetalEvent*>(event));
    event = nullptr;
    // The value 1 matches the one createEvent signals. The wait stays in the open buffer and is
    // committed with the commands that follow.
    data.current->commandBuffer()->encodeWaitForEvent(owned->event, 1);
}

// Blocks the calling thread until the signalling buffer has finished, and needs no context. An
// error of that buffer is not raised here; it stays with the queue that made it.
void GPUMetalApi::waitOnCPUAndDestroy(GPUEvent& event) {
    if (!event) return;
    std::unique_ptr<MetalEvent> owned(static_cast<MetalEvent*>(event));
    event = nullptr;
    owned->signaller->waitUntilCompleted();
}

// A MetalEvent holds no time, so this and getEventTimestamp raise instead of returning a number
// that could be taken for a measurement.
double GPUMetalApi::timeBetweenEvents(GPUEvent, GPUEvent) {
    raise(kNoGPUDevice, GPUErrorKind::NativeError, 0, "Not implemented", "timeBetweenEvents");
}

double GPUMetalApi::getEventTimestamp(GPUEvent) {
    raise(kNoGPUDevice, GPUErrorKind::NativeError, 0, "Not implemented", "getEventTimestamp");
}

// A failed buffer counts as finished, otherwise a caller polling for the end would loop forever.
// Null also answers true.
bool GPUMetalApi::getEventStatus(GPUEvent& event) {
    if (!event) return true;
    const mtl::CommandBufferStatus status = static_cast<MetalEvent*>(event)->signaller->status();
    return status == mtl::CommandBufferStatus::Completed || status == mtl::CommandBufferStatus::Error;
}

// --- synchronisation ---

void GPUMetalApi::synchronize() { waitAll(current("synchronize"), false, "synchronize", true); }

// Does the same full wait as synchronize: markSynchronized is empty on this back end, so there is
// no remembered state that could allow skipping it.
void GPUMetalApi::ensureSynchronized() {
    waitAll(current("ensureSynchronized"), false, "ensureSynchronized", true);
}

// --- memory ---

GPUBufferHandle GPUMetalApi::mallocGPU(uint64_t bytes) {
    ThreadData& data = current("mallocGPU");
    std::shared_ptr<mtl::Buffer> buffer =
        data.metalDevice->newBuffer(bytes, mtl::kResourceStorageModePrivate);
    if (!buffer) raise(data.device, GPUErrorKind::NativeError, 0, "VRAM allocation failed", "mallocGPU");
    auto* handle = new GPUMetalBuffer{std::move(buffer)};
    UpdateMallocGPUStats(data.slotIndex, data.getHandle(), handle, static_cast<int64_t>(bytes));
    return handle;
}

void GPUMetalApi::freeGPU(GPUBufferHandle buffer) {
    ThreadData& data = current("freeGPU");
    if (!buffer) return;
    // The statistics are updated while the handle is still valid; -1 in place of a size marks the
    // release.
    UpdateMallocGPUStats(data.slotIndex, data.getHandle(), buffer, -1);
    delete static_cast<GPUMetalBuffer*>(buffer);
}

// --- copies ---

void GPUMetalApi::blit(MetalQueue& queue, const std::shared_ptr<mtl::Buffer>& source,
                       uint64_t sourceOffset, const std::shared_ptr<mtl::Buffer>& destination,
                       uint64_t destinationOffset, uint64_t bytes) {
    std::shared_ptr<mtl::CommandBuffer> buffer = queue.commandBuffer();
    std::shared_ptr<mtl::BlitCommandEncoder> encoder = buffer->blitCommandEncoder();
    // One encoder is opened per copy, and it must be ended before another encoder is opened or the
    // buffer is committed. Nothing is committed here, so callers decide whether to flush and wait.
    if (!encoder) raise(queue.device(), GPUErrorKind::NativeError, 0, "No blit encoder", "blit");
    encoder->copyFromBuffer(source, sourceOffset, destination, destinationOffset, bytes);
    encoder->endEncoding();
}

// Has two paths. Pinned host memory is blitted directly and, on a stream other than the default,
// returns before the copy has run, so the caller must leave the source unchanged until that stream
// is synchronised. Other memory goes through a temporary shared buffer and the call blocks until
// the copy is done.
void GPUMetalApi::memcpyHtoD(const void* source, GPUBufferHandle buffer, uint64_t offset,
                             uint64_t bytes) {
    ThreadData& data = current("memcpyHtoD");
    if (bytes == 0) return;
    MetalQueue& queue = *data.current;
    const std::shared_ptr<mtl::Buffer>& destination = metalBufferRef(buffer);
    PinnedHit hit;
    if (findPinned(source, bytes, data.device, hit)) {
        blit(queue, hit.buffer, hit.offset, destination, offset, bytes);
        // The default queue is the synchronous one: a copy on it is complete on return.
        if (&queue == data.defaultQueue.get()) {
            queue.flush();
            queue.wait();
        }
        return;
    }
    // Declared before `staging`, so on leaving the scope the buffer reference goes first and the
    // pages it wraps are unlocked afterwards.
    LockedPages pages(source, bytes);
    std::shared_ptr<mtl::Buffer> staging;
    uint64_t stagingOffset = 0;
    if (pages.locked()) {
        staging = data.metalDevice->newBufferNoCopy(pages.base(), pages.length(),
                                                    mtl::kResourceStorageModeShared);
        stagingOffset = pages.offsetOf(source);
    }
    // Reached when the pages could not be locked or Metal would not wrap them; the bytes are then
    // copied into a new buffer.
    if (!staging) {
        staging = data.metalDevice->newBufferWithBytes(source, bytes, mtl::kResourceStorageModeShared);
        // The new buffer starts at the first source byte, so an offset computed from the page base
        // no longer applies.
        stagingOffset = 0;
    }
    if (!staging) raise(data.device, GPUErrorKind::NativeError, 0, "Staging failed", "memcpyHtoD");
    blit(queue, staging, stagingOffset, destination, offset, bytes);
    queue.flush();
    // The wait is needed on streams too, because the staging buffer may be the caller's own
    // memory, whose pages are unlocked on return.
    queue.wait();
}

// Mirrors memcpyHtoD. On a pinned destination with a stream other than the default current, the
// data is there only after that stream has been synchronised.
void GPUMetalApi::memcpyDtoH(GPUBufferHandle buffer, uint64_t offset, void* destination,
                             uint64_t bytes) {
    ThreadData& data = current("memcpyDtoH");
    if (bytes == 0) return;
    MetalQueue& queue = *data.current;
    const std::shared_ptr<mtl::Buffer>& source = metalBufferRef(buffer);
    PinnedHit hit;
    if (findPinned(destination, bytes, data.device, hit)) {
        blit(queue, source, offset, hit.buffer, hit.offset, bytes);
        if (&queue == data.defaultQueue.get()) {
            queue.flush();
            queue.wait();
        }
        return;
    }
    LockedPages pages(destination, bytes);
    std::shared_ptr<mtl::Buffer> staging;
    uint64_t stagingOffset = 0;
    // Set when the blit writes straight into the caller's pages, in which case no second copy on
    // the CPU is needed.
    bool wrapped = false;
    if (pages.locked()) {
        staging = data.metalDevice->newBufferNoCopy(pages.base(), pages.length(),
                                                    mtl::kResourceStorageModeShared);
        stagingOffset = pages.offsetOf(destination);
        wrapped = staging != nullptr;
    }
    if (!staging) staging = data.metalDevice->newBuffer(bytes, mtl::kResourceStorageModeShared);
    if (!staging) raise(data.device, GPUErrorKind::NativeError, 0, "Staging failed", "memcpyDtoH");
    blit(queue, source, offset, staging, stagingOffset, bytes);
    queue.flush();
    queue.wait();
    if (!wrapped) std::memcpy(destination, staging->contents(), bytes);
}

// Only encodes the blit on the current stream, the default queue included; neither a commit nor a
// wait follows. Later commands of the same stream come after it, but other streams need an event.
void GPUMetalApi::memcpyDtoD(GPUBufferHandle source, uint64_t sourceOffset,
                             GPUBufferHandle destination, uint64_t destinationOffset,
                             uint64_t bytes) {
    ThreadData& data = current("memcpyDtoD");
    if (bytes == 0) return;
    blit(*data.current, metalBufferRef(source), sourceOffset, metalBufferRef(destination),
         destinationOffset, bytes);
}

// Rectangle copies are not offered on Metal (supportsRectCopies answers false); a call
// copies nothing and says so instead of returning as if it had copied.
void GPUMetalApi::memcpyHtoDRect(const void*, uint64_t, uint64_t, uint64_t, GPUBufferHandle,
                                 uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t) {
    current("memcpyHtoDRect");
    raise(kNoGPUDevice, GPUErrorKind::NativeError, 0, "Not implemented", "memcpyHtoDRect");
}

void GPUMetalApi::memcpyDtoHRect(GPUBufferHandle, uint64_t, uint64_t, uint64_t, uint64_t, void*,
                                 uint64_t, uint64_t, uint64_t, uint64_t, uint64_t) {
    current("memcpyDtoHRect");
    raise(kNoGPUDevice, GPUErrorKind::NativeError, 0, "Not implemented", "memcpyDtoHRect");
}

bool GPUMetalApi::memcpyDtoDRect(GPUBufferHandle, uint64_t, uint64_t, uint64_t, uint64_t,
                                 GPUBufferHandle, uint64_t, uint64_t, uint64_t, uint64_t,
                                 uint64_t, uint64_t) {
    // The refusal is given through the return value, so a caller can fall back to another way of
    // copying; the two host variants return nothing and have to raise.
    current("memcpyDtoDRect");
    return false;
}

}  // namespace brelka
