/*
 * Carries out the GPU interface on the CPU. init() turns the device descriptions into records,
 * contexts are created on those, and copies look up their storage through buffer(), which checks
 * bounds before plain memory is moved. Many operations pass through maybeFail(), where a failure
 * planned by a test is raised. Notices armed by createEvent() go to waiting_ or straight to
 * queue_, depending on the completion mode, and completionLoop() fires them from its own thread.
 * Failures and buffers are guarded by mutex_, the notice queues by completionMutex_, and
 * completionLoop() holds neither while a hook or callback runs.
 */
#include "fake_gpu_api.h"

#include "engine/gpu/gpu_memory_stats.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace brelka::test {

FakeGPUApi::FakeGPUApi(int32_t index, std::vector<FakeDevice> devices)
    : index_(index), devices_(std::move(devices)) {
    // Started in the body, when all members exist, because the loop uses the completion mutex,
    // condition variable and queue at once.
    completionThread_ = std::thread([this] { completionLoop(); });
}

FakeGPUApi::~FakeGPUApi() {
    destroyDetachedContexts();
    {
        // The flag is set under the mutex the loop waits with; otherwise the thread could test it,
        // miss the notification and sleep on, and join() would never return.
        std::lock_guard<std::mutex> lock(completionMutex_);
        stopping_ = true;
    }
    completionWake_.notify_all();
    completionThread_.join();
}

const char* FakeGPUApi::getName() const {
    return index_ == kGPUBackEndMetal ? "Metal" : index_ == kGPUBackEndOpenCL ? "OpenCL" : "Fake";
}

const char* FakeGPUApi::getErrorString(int32_t code) const {
    if (code == kFailureCode) return "FAKE_FAILURE";
    if (code == kOutOfMemoryCode) return "FAKE_OUT_OF_MEMORY";
    return nullptr;
}

// A second call for the same operation replaces the earlier plan instead of adding to it. The name
// must equal the string that the operation passes to maybeFail(), or "init", which init() looks up
// itself. The rectangle copies have no entry of their own: plan "memcpyHtoD" to make a row of
// memcpyHtoDRect() fail.
void FakeGPUApi::failOperation(const std::string& operation, int times, int32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_[operation] = {times, code};
}

void FakeGPUApi::clearFailures() {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.clear();
}

// Raises the planned failure, if there is one left. With times = 2 the count goes 2, 1, 0, so two
// calls fail and the third returns at the zero test.
void FakeGPUApi::maybeFail(const char* operation, uint8_t device) {
    int32_t code = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = failures_.find(operation);
        if (it == failures_.end() || it->second.first == 0) return;
        // Negative counts are left as they are, which makes the failure permanent until
        // clearFailures() or a new plan.
        if (it->second.first > 0) --it->second.first;
        code = it->second.second;
    }
    // Raised after the lock scope has closed, so error handling can call back into methods that
    // take mutex_.
    raise(device, GPUErrorKind::NativeError, code, "F", operation);
}

FakeGPUApi::Context& FakeGPUApi::context(const char* operation) {
    return requireContextAs<Context>(operation);
}

// Returns the start of the storage, not the address at offset; callers add the offset themselves.
// The code after the check relies on raise() not returning.
uint8_t* FakeGPUApi::buffer(GPUBufferHandle handle, uint64_t offset, uint64_t bytes,
                            const char* operation) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = buffers_.find(handle);
    // The offset is tested first so that size - offset cannot wrap, and offset + bytes, which
    // could overflow, is never formed. For a buffer of 16 bytes, offset 12 with 8 bytes fails
    // since 8 > 4, while offset 16 with 0 bytes passes.
    if (it == buffers_.end() || offset > it->second.size || bytes > it->second.size - offset) {
        lock.unlock();
        raise(kNoGPUDevice, GPUErrorKind::NativeError, kFailureCode, "Bounds", operation);
    }
    return it->second.bytes.get();
}

int FakeGPUApi::liveBuffers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(buffers_.size());
}

// Needs no context and checks no range. The pointer is valid until freeGPU() erases the buffer,
// and the handle must be the one mallocGPU() returned, not an address inside the buffer.
uint8_t* FakeGPUApi::bufferBytes(GPUBufferHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = buffers_.find(handle);
    return it == buffers_.end() ? nullptr : it->second.bytes.get();
}

// Records exist after init(); at() throws std::out_of_range for an index beyond them.
GPUApi::BaseDeviceInfo& FakeGPUApi::getDeviceInfo(uint8_t device) { return *records_.at(device); }
const GPUApi::BaseDeviceInfo& FakeGPUApi::getDeviceInfo(uint8_t device) const {
    return *records_.at(device);
}

void FakeGPUApi::memcpyHtoD(const void* source, GPUBufferHandle handle, uint64_t offset,
                            uint64_t bytes) {
    Context& c = context("memcpyHtoD");
    maybeFail("memcpyHtoD", c.device);
    std::memcpy(buffer(handle, offset, bytes, "memcpyHtoD") + offset, source, bytes);
}

// Copies row by row through memcpyHtoD(), so each row is checked for bounds and uses up one
// planned "memcpyHtoD" failure. A failure at row 2 leaves rows 0 and 1 written. A height of 0
// still requires a context.
void FakeGPUApi::memcpyHtoDRect(const void* host, uint64_t hostX, uint64_t hostY,
                                uint64_t hostPitch, GPUBufferHandle handle, uint64_t offset,
                                uint64_t bufferX, uint64_t bufferY, uint64_t bufferPitch,
                                uint64_t width, uint64_t height) {
    context("memcpyHtoDRect");
    for (uint64_t row = 0; row < height; ++row) {
        // A row starts at (y + row) * pitch + x on both sides: with hostPitch 100, hostY 2 and
        // hostX 5, row 1 is read from byte 305.
        memcpyHtoD(static_cast<const uint8_t*>(host) + (hostY + row) * hostPitch + hostX, handle,
                   offset + (bufferY + row) * bufferPitch + bufferX, width);
    }
}

void FakeGPUApi::memcpyDtoH(GPUBufferHandle handle, uint64_t offset, void* destination,
                            uint64_t bytes) {
    Context& c = context("memcpyDtoH");
    maybeFail("memcpyDtoH", c.device);
    std::memcpy(destination, buffer(handle, offset, bytes, "memcpyDtoH") + offset, bytes);
}

void FakeGPUApi::memcpyDtoHRect(GPUBufferHandle handle, uint64_t offset, uint64_t bufferX,
                                uint64_t bufferY, uint64_t bufferPitch, void* host,
                                uint64_t hostX, uint64_t hostY, uint64_t hostPitch,
                                uint64_t width, uint64_t height) {
    context("memcpyDtoHRect");
    for (uint64_t row = 0; row < height; ++row) {
        memcpyDtoH(handle, offset + (bufferY + row) * bufferPitch + bufferX,
                   static_cast<uint8_t*>(host) + (hostY + row) * hostPitch + hostX, width);
    }
}

void FakeGPUApi::memcpyDtoD(GPUBufferHandle source, uint64_t sourceOffset,
                            GPUBufferHandle destination, uint64_t destinationOffset,
                            uint64_t bytes) {
    Context& c = context("memcpyDtoD");
    maybeFail("memcpyDtoD", c.device);
    const uint8_t* from = buffer(source, sourceOffset, bytes, "memcpyDtoD");
    uint8_t* to = buffer(destination, destinationOffset, bytes, "memcpyDtoD");
    // Source and destination may be overlapping ranges of one buffer, which memmove allows and
    // memcpy does not.
    std::memmove(to + destinationOffset, from + sourceOffset, bytes);
}

bool FakeGPUApi::memcpyDtoDRect(GPUBufferHandle source, uint64_t sourceOffset, uint64_t sourceX,
                                uint64_t sourceY, uint64_t sourcePitch,
                                GPUBufferHandle destination, uint64_t destinationOffset,
                                uint64_t destinationX, uint64_t destinationY,
                                uint64_t destinationPitch, uint64_t width, uint64_t height) {
    context("memcpyDtoDRect");
    for (uint64_t row = 0; row < height; ++row) {
        memcpyDtoD(source, sourceOffset + (sourceY + row) * sourcePitch + sourceX, destination,
                   destinationOffset + (destinationY + row) * destinationPitch + destinationX,
                   width);
    }
    return true;
}

bool FakeGPUApi::checkDevice(uint8_t device, const std::string& temporaryFolder,
                             std::string& report) {
    requireDevice(device, "checkDevice");
    // The general check of the base class runs first; a planned failure and the device's own
    // passesCheck flag count only once it has succeeded.
    if (!GPUApi::checkDevice(device, temporaryFolder, report)) return false;
    maybeFail("checkDevice", device);
    if (!records_[device]->device.passesCheck) {
        report += "This device is not supported\n";
        return false;
    }
    return true;
}

// On failure the three output values stay untouched. The error is reported in either case; noThrow
// decides whether the caller then sees false or an exception.
bool FakeGPUApi::getDeviceMemory(uint8_t device, bool& limited32Bit, uint64_t& total,
                                 uint64_t& available, bool noThrow) {
    requireDevice(device, "getDeviceMemory");
    const FakeDevice& d = records_[device]->device;
    if (d.memoryQueryFails) {
        const GPUError error(index_, device, GPUErrorKind::NativeError, kFailureCode, "3",
                             "getDeviceMemory");
        reportGPUError(error, nullptr);
        if (noThrow) return false;
        throwGPUError(error);
    }
    limited32Bit = d.limited32Bit;
    total = d.totalBytes;
    available = d.availableBytes;
    return true;
}

uint64_t FakeGPUApi::getDeviceUIDAt(uint8_t device) const {
    const FakeDevice& d = records_.at(device)->device;
    // A uid of 0 in the description stands for a generated one, so device 2 gets 1002. A test that
    // sets its own uids should keep clear of these values.
    return d.uid ? d.uid : 1000 + device;
}

uint64_t FakeGPUApi::getDeviceUID(GPUStream /*stream*/) {
    return getDeviceUIDAt(context("getDeviceUID").device);
}

uint64_t FakeGPUApi::getNativeDeviceUID(GPUNativeDevice device) const {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(device));
}

// Searches in index order, so if two devices share a uid the lower index is returned.
uint8_t FakeGPUApi::findDeviceByUID(uint64_t uid) const {
    for (size_t i = 0; i < records_.size(); ++i) {
        if (getDeviceUIDAt(static_cast<uint8_t>(i)) == uid) return static_cast<uint8_t>(i);
    }
    return kNoGPUDevice;
}

int32_t FakeGPUApi::getDeviceArchCode(uint8_t /*device*/) const { return 801; }
int32_t FakeGPUApi::getCurrentDeviceArchCode() {
    context("getCurrentDeviceArchCode");
    return 801;
}

void FakeGPUApi::init(std::string* report) {
    if (isInitialised()) return;
    {
        // Does the work of maybeFail() by hand because the error must also be reported into the
        // caller's report string. It comes before any record is added, so init() can be called
        // again after a planned failure.
        std::unique_lock<std::mutex> lock(mutex_);
        auto it = failures_.find("init");
        if (it != failures_.end() && it->second.first != 0) {
            if (it->second.first > 0) --it->second.first;
            const GPUError error(index_, kNoGPUDevice, GPUErrorKind::NativeError,
                                 it->second.second, "F", "init");
            // Unlocked before reporting and throwing, so neither runs with mutex_ held.
            lock.unlock();
            reportGPUError(error, report);
            throwGPUError(error);
        }
    }
    for (size_t i = 0; i < devices_.size(); ++i) {
        auto record = std::make_unique<DeviceRecord>();
        record->name = devices_[i].name;
        record->fullName = devices_[i].fullName;
        record->index = static_cast<uint8_t>(i);
        record->device = devices_[i];
        records_.push_back(std::move(record));
    }
    // Names are made unique after the loop, when all records are in place, and the API is marked
    // initialised as the last step.
    makeUniqueDeviceNames(*this);
    markInitialised();
}

void FakeGPUApi::createContext(uint8_t device, uint8_t slotIndex,
                               const std::string& /*temporaryFolder*/, bool profiling) {
    requireNoContext("createContext");
    requireDevice(device, "createContext");
    // Comes after the device check, so a planned failure is raised with a valid device index, and
    // before the context exists, so createdContexts_ counts successful calls.
    maybeFail("createContext", device);
    auto c = std::make_unique<Context>();
    c->device = device;
    c->slotIndex = slotIndex;
    c->profiling = profiling;
    addContext(std::move(c));
    std::lock_guard<std::mutex> lock(mutex_);
    ++createdContexts_;
}

void FakeGPUApi::adoptContext(GPUStream /*hostQueue*/, uint8_t device, uint8_t slotIndex,
                              const std::string& temporaryFolder) {
    // Goes through createContext(), so an adopted context adds to createdContexts_ and is subject
    // to failures planned for "createContext".
    createContext(device, slotIndex, temporaryFolder, false);
    context("adoptContext").adopted = 1;
}

void FakeGPUApi::attachContext(GPUContextHandle handle) {
    requireNoContext("attachContext");
    // Raised before the claim, so a planned failure leaves the context detached and a later attach
    // can still find it.
    maybeFail("attachContext", kNoGPUDevice);
    if (!claimDetachedContext(handle)) {
        raise(kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0, "No such context", "attachContext");
    }
}

void FakeGPUApi::destroyContext() {
    Context& c = context("destroyContext");
    // Takes over ownership. Because it is declared before the lock, the context is freed after
    // mutex_ has been released.
    std::unique_ptr<BaseThreadData> taken = takeContext(c);
    std::lock_guard<std::mutex> lock(mutex_);
    ++destroyedContexts_;
}

void FakeGPUApi::releaseContext(GPUContextHandle& handle) {
    Context& c = context("releaseContext");
    // Whoever attaches this context later starts on the default stream. The handle is the address
    // of a member of the context, so it identifies this context for as long as the object lives.
    c.current = nullptr;
    handle = c.getHandle();
    detachContext(c);
}

// The first c.acquired entries of c.streams are in use and the rest are released ones kept for
// reuse. A new Stream is made when no released one is left.
GPUStream FakeGPUApi::acquireStream() {
    Context& c = context("acquireStream");
    maybeFail("acquireStream", c.device);
    if (c.acquired >= kMaxStreams) {
        raise(c.device, GPUErrorKind::TooManyStreams, 0, "", "acquireStream");
    }
    if (c.acquired == static_cast<int>(c.streams.size())) {
        c.streams.push_back(std::make_unique<Stream>());
        // Read after the push, so the first acquired stream gets index 1, and 0 stays with the
        // default stream.
        c.streams.back()->index = static_cast<int>(c.streams.size());
    }
    return c.streams[static_cast<size_t>(c.acquired++)].get();
}

void FakeGPUApi::releaseStream(GPUStream stream) {
    Context& c = context("releaseStream");
    auto end = c.streams.begin() + c.acquired;
    auto it = std::find_if(c.streams.begin(), end,
                           [&](const std::unique_ptr<Stream>& s) { return s.get() == stream; });
    if (it == end) return;
    // Moves the released stream to the end of the range in use, keeping the others in order. With
    // A, B, C acquired, releasing A gives B, C, A and a count of 2, so the next acquireStream()
    // returns A again. A stream not in use has already been ignored above.
    std::rotate(it, it + 1, end);
    --c.acquired;
    if (c.current == stream) c.current = nullptr;
}

GPUStream FakeGPUApi::getCurrentStream() { return context("getCurrentStream").current; }

void FakeGPUApi::setCurrentStream(GPUStream stream) {
    Context& c = context("setCurrentStream");
    // Null, or a stream that is not currently acquired, selects the default stream.
    c.current = nullptr;
    for (int i = 0; i < c.acquired; ++i) {
        if (c.streams[static_cast<size_t>(i)].get() == stream) c.current = c.streams[static_cast<size_t>(i)].get();
    }
}

void FakeGPUApi::flushCurrentStream() { context("flushCurrentStream"); }
void FakeGPUApi::flushStream(GPUStream /*stream*/) { context("flushStream"); }

// A planned failure is raised before the notice is armed, so a failing call leaves no ticket
// behind. In Lost mode the notice is armed but its ticket is put in neither list. The event itself
// is done from the start, whatever happens to the notice.
GPUEvent FakeGPUApi::createEvent(GPUCompletionNotice* notice) {
    Context& c = context("createEvent");
    maybeFail("createEvent", c.device);
    if (notice) {
        const uint64_t ticket = armCompletionNotice(*notice);
        std::lock_guard<std::mutex> lock(completionMutex_);
        if (mode_ == CompletionMode::Immediate) {
            queue_.push_back(ticket);
            completionWake_.notify_all();
        } else if (mode_ == CompletionMode::OnSynchronize || mode_ == CompletionMode::Manual) {
            waiting_.push_back(ticket);
        }
    }
    ++liveEvents_;
    return new Event;
}

// Accepts null, and clears the caller's variable so that a second call does nothing.
void FakeGPUApi::destroyEvent(GPUEvent& event) {
    if (event != nullptr) --liveEvents_;
    delete static_cast<Event*>(event);
    event = nullptr;
}
// Events are created as done, so there is nothing to wait for here or in waitOnCPUAndDestroy().
void FakeGPUApi::waitAndDestroy(GPUEvent& event) {
    context("waitAndDestroy");
    destroyEvent(event);
}
void FakeGPUApi::waitOnCPUAndDestroy(GPUEvent& event) {
    context("waitOnCPUAndDestroy");
    destroyEvent(event);
}
double FakeGPUApi::timeBetweenEvents(GPUEvent, GPUEvent) { return 0.0; }
double FakeGPUApi::getEventTimestamp(GPUEvent) { return 0.0; }
bool FakeGPUApi::getEventStatus(GPUEvent& event) {
    return event == nullptr || static_cast<Event*>(event)->done;
}

bool FakeGPUApi::supportsByteAddressableStore() { return true; }

void FakeGPUApi::synchronize() {
    Context& c = context("synchronize");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++synchronizeCalls_;
    }
    {
        // Held notices are handed over by a synchronize that fails too, as by a device that
        // reports its error once its queue has run.
        std::lock_guard<std::mutex> lock(completionMutex_);
        if (mode_ == CompletionMode::OnSynchronize) {
            queue_.insert(queue_.end(), waiting_.begin(), waiting_.end());
            waiting_.clear();
            completionWake_.notify_all();
        }
    }
    // Comes last so that a failing call has already been counted and has already handed over its
    // notices.
    maybeFail("synchronize", c.device);
}
// Runs a full synchronize() each time, which raises synchronizeCalls_ and can trigger its planned
// failure.
void FakeGPUApi::ensureSynchronized() { synchronize(); }
void FakeGPUApi::markSynchronized() { context("markSynchronized"); }

GPUBufferHandle FakeGPUApi::mallocGPU(uint64_t bytes) {
    Context& c = context("mallocGPU");
    maybeFail("mallocGPU", c.device);
    // Plain new[] leaves the bytes uninitialised, where make_unique would zero them. A request for
    // 0 bytes allocates one, so the handle is a distinct address, but the recorded size stays 0
    // and buffer() refuses any access of one byte or more.
    Buffer storage{std::unique_ptr<uint8_t[]>(new uint8_t[bytes > 0 ? bytes : 1]), bytes};
    GPUBufferHandle handle = storage.bytes.get();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        buffers_[handle] = std::move(storage);
    }
    UpdateMallocGPUStats(c.slotIndex, c.getHandle(), handle, static_cast<int64_t>(bytes));
    return handle;
}

void FakeGPUApi::freeGPU(GPUBufferHandle handle) {
    // Null returns before the context is looked up, so freeing it works without a current context.
    if (!handle) return;
    Context& c = context("freeGPU");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        buffers_.erase(handle);
    }
    UpdateMallocGPUStats(c.slotIndex, c.getHandle(), handle, -1);
}

bool FakeGPUApi::pinMemory(void*, uint64_t) { return false; }
void FakeGPUApi::unpinMemory(void*) {}
bool FakeGPUApi::supportsRectCopies() {
    return records_.at(context("supportsRectCopies").device)->device.rectCopies;
}
bool FakeGPUApi::getAuxDeviceFlag() {
    return records_.at(context("getAuxDeviceFlag").device)->device.auxFlag;
}
int32_t FakeGPUApi::getMaxThreadsPerGroup() {
    context("getMaxThreadsPerGroup");
    return 256;
}
uint8_t FakeGPUApi::getCurrentDevice() { return context("getCurrentDevice").device; }

// Affects notices armed from now on. Those already in waiting_ stay there until a delivery, even
// if the new mode is Immediate.
void FakeGPUApi::setCompletionMode(CompletionMode mode) {
    std::lock_guard<std::mutex> lock(completionMutex_);
    mode_ = mode;
}

// The loop copies the hook for each ticket it takes, so a change applies from the next ticket and
// does not disturb a hook that is running.
void FakeGPUApi::setCompletionHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(completionMutex_);
    completionHook_ = std::move(hook);
}

void FakeGPUApi::deliver() {
    std::lock_guard<std::mutex> lock(completionMutex_);
    if (mode_ == CompletionMode::Lost) return;
    queue_.insert(queue_.end(), waiting_.begin(), waiting_.end());
    waiting_.clear();
    completionWake_.notify_all();
}

void FakeGPUApi::deliverShuffled(uint32_t seed) {
    std::lock_guard<std::mutex> lock(completionMutex_);
    if (mode_ == CompletionMode::Lost) return;
    // The generator is built anew from the seed, so the same seed and number of waiting notices
    // give the same order again with the same standard library.
    std::shuffle(waiting_.begin(), waiting_.end(), std::mt19937(seed));
    queue_.insert(queue_.end(), waiting_.begin(), waiting_.end());
    waiting_.clear();
    completionWake_.notify_all();
}

// Positions refer to waiting_ as it is on entry. Those out of range or repeated are skipped: with
// a, b, c, d waiting, the order {2, 0, 2, 9} queues c, then a, and leaves b and d waiting in their
// old order.
void FakeGPUApi::deliverInOrder(const std::vector<size_t>& order) {
    std::lock_guard<std::mutex> lock(completionMutex_);
    if (mode_ == CompletionMode::Lost) return;
    std::vector<bool> taken(waiting_.size(), false);
    for (size_t position : order) {
        if (position >= waiting_.size() || taken[position]) continue;
        taken[position] = true;
        queue_.push_back(waiting_[position]);
    }
    std::vector<uint64_t> rest;
    for (size_t i = 0; i < waiting_.size(); ++i)
        if (!taken[i]) rest.push_back(waiting_[i]);
    waiting_ = std::move(rest);
    completionWake_.notify_all();
}

// Notices still in waiting_ do not hold this up. It must not be called from the hook or a notice
// callback, since inFlight_ is then at least 1 and the wait would never end.
void FakeGPUApi::drainCompletions() {
    std::unique_lock<std::mutex> lock(completionMutex_);
    // An empty queue is not enough: a ticket leaves the queue before it is fired, and inFlight_
    // covers that gap.
    completionWake_.wait(lock, [this] { return queue_.empty() && inFlight_ == 0; });
}

void FakeGPUApi::completionLoop() {
    std::unique_lock<std::mutex> lock(completionMutex_);
    for (;;) {
        completionWake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Stopping takes precedence over queued tickets, so those left at destruction are not
        // fired; call drainCompletions() first if they matter.
        if (stopping_) return;
        const uint64_t ticket = queue_.front();
        queue_.pop_front();
        ++inFlight_;
        std::function<void()> hook = completionHook_;
        // The hook and callback run unlocked, so they can call createEvent() or deliver(), which
        // lock completionMutex_, and a blocked hook does not stall other threads.
        lock.unlock();
        if (hook) hook();
        fireCompletionNotice(ticket, 0);
        lock.lock();
        --inFlight_;
        // Wakes drainCompletions(), which waits on the same condition variable as this loop.
        completionWake_.notify_all();
    }
}

}  // namespace brelka::test
