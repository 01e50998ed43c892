// Devices, buffers and events of the stand-in.
#include "platform/metal/metal_p.h"

#include <cstdlib>
#include <cstring>

namespace platform::metal::detail {
namespace {

// Creates buffers, events and queues over one OpenCL context and keeps count of the memory they
// use. The buffer factories meet in makeBuffer, which reserves the bytes, finds host memory where
// needed, creates the OpenCL object and passes everything to a BufferImpl, whose destructor undoes
// those steps. A host-visible buffer stays mapped while the device is not using it; beginDeviceUse
// and endDeviceUse must be paired around device work to move it over and back. Events share one
// lock and one condition variable in the runtime.
bool knownOptions(uint32_t options) {
    return options == kResourceStorageModeShared || options == kResourceCPUCacheModeWriteCombined ||
           options == kResourceStorageModePrivate;
}

// With a page of P bytes, lengths 1 to P give P, and P + 1 gives 2P.
uint64_t roundUpToPage(uint64_t length) {
    return (length + kNoCopyPageSize - 1) / kNoCopyPageSize * kNoCopyPageSize;
}

}  // namespace

DeviceImpl::DeviceImpl(const DeviceDescription& description, size_t index, const ClFunctions& cl,
                       cl_device_id clDevice, cl_context context, cl_command_queue hostQueue)
    : description_(description),
      index_(index),
      cl_(cl),
      clDevice_(clDevice),
      context_(context),
      hostQueue_(hostQueue),
      memoryLimit_(description.memoryBytes) {}

// Each buffer holds a shared pointer to its device, so this cannot run before the last buffer has
// released its OpenCL memory.
DeviceImpl::~DeviceImpl() {
    for (const auto& [key, program] : programs_) cl_.clReleaseProgram(program);
    cl_.clReleaseCommandQueue(hostQueue_);
    cl_.clReleaseContext(context_);
}

bool DeviceImpl::reserveMemory(uint64_t bytes, bool allocated) {
    if (allocated) {
        const uint64_t limit = memoryLimit_.load();
        int64_t current = allocated_.load();
        do {
            // Testing bytes against the limit first keeps limit - bytes from wrapping below zero.
            // With a limit of 100 and 70 in use, 30 more fits (70 > 70 is false) and 40 does not
            // (70 > 60). A failed exchange reloads current, so the test is repeated on the fresh
            // value.
            if (bytes > limit || static_cast<uint64_t>(current) > limit - bytes) return false;
        } while (!allocated_.compare_exchange_weak(current, current + static_cast<int64_t>(bytes)));
    }
    liveBuffers_.fetch_add(1);
    allocations_.fetch_add(1);
    liveBytes_.fetch_add(static_cast<int64_t>(bytes));
    return true;
}

// Needs the same arguments as the matching reserveMemory call, or the counters drift. allocations_
// is left alone because it is a running total.
void DeviceImpl::releaseMemory(uint64_t bytes, bool allocated) {
    if (allocated) allocated_.fetch_sub(static_cast<int64_t>(bytes));
    liveBuffers_.fetch_sub(1);
    liveBytes_.fetch_sub(static_cast<int64_t>(bytes));
}

bool DeviceImpl::takeCommitFailure(std::string& description) {
    std::lock_guard<std::mutex> guard(planMutex_);
    // Commits are counted even when no plan is set, because setFailurePlan places its range
    // relative to this count.
    const uint64_t ordinal = ++commits_;
    if (plan_.first == 0 || ordinal < plan_.first || ordinal > plan_.last) return false;
    description = plan_.description;
    return true;
}

void DeviceImpl::setFailurePlan(uint64_t first, uint64_t count, const std::string& description) {
    std::lock_guard<std::mutex> guard(planMutex_);
    if (first == 0 || count == 0) {
        plan_ = {};
        return;
    }
    // Counts from the next commit: after 5 commits, first 2 and count 3 give the range 7 to 9, so
    // the sixth passes and the next three fail.
    plan_.first = commits_ + first;
    plan_.last = plan_.first + count - 1;
    plan_.description = description;
}

std::shared_ptr<CommandQueue> DeviceImpl::newCommandQueue() {
    cl_int status = CL_SUCCESS;
    // Each command queue gets an OpenCL queue of its own, apart from hostQueue_, which serves the
    // mapping of buffers. Properties of 0 mean in-order execution.
    cl_command_queue queue = cl_.clCreateCommandQueue(context_, clDevice_, 0, &status);
    if (!queue) {
        diagnose("cannot make an OpenCL queue: error " + std::to_string(status));
        return nullptr;
    }
    auto core = std::make_shared<QueueCore>(shared_from_this(), queue);
    return std::make_shared<QueueImpl>(std::move(core));
}

std::shared_ptr<Buffer> DeviceImpl::newBuffer(uint64_t length, uint32_t options) {
    return makeBuffer(length, options, nullptr, nullptr);
}

std::shared_ptr<Buffer> DeviceImpl::newBufferWithBytes(const void* bytes, uint64_t length,
                                                       uint32_t options) {
    if (!bytes) return nullptr;
    return makeBuffer(length, options, bytes, nullptr);
}

std::shared_ptr<Buffer> DeviceImpl::newBufferNoCopy(void* pointer, uint64_t length, uint32_t options) {
    // A private buffer is refused because it has no host address, which would leave the caller's
    // memory without a use.
    if (!pointer || reinterpret_cast<uintptr_t>(pointer) % kNoCopyPageSize != 0 ||
        length % kNoCopyPageSize != 0 || options == kResourceStorageModePrivate)
        return nullptr;
    return makeBuffer(length, options, nullptr, pointer);
}

std::shared_ptr<Buffer> DeviceImpl::makeBuffer(uint64_t length, uint32_t options, const void* bytes,
                                               void* callerMemory) {
    if (length == 0 || !knownOptions(options)) return nullptr;
    {
        Runtime& rt = runtime();
        std::lock_guard<std::mutex> guard(rt.mutex);
        // Comes after the argument check, so invalid requests do not use up the count. At 2, the
        // next two valid requests fail and the third goes on.
        if (rt.failBufferAllocations > 0) {
            --rt.failBufferAllocations;
            return nullptr;
        }
    }
    // Memory the caller owns is not the device's to limit.
    const bool allocated = callerMemory == nullptr;
    // From here until the BufferImpl exists, every failing path has to give the reservation back
    // itself.
    if (!reserveMemory(length, allocated)) return nullptr;
    if (options == kResourceCPUCacheModeWriteCombined) writeCombinedAllocations_.fetch_add(1);

    const bool shared = options != kResourceStorageModePrivate;
    void* host = callerMemory;
    bool ownsHost = false;
    if (shared && !host) {
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding. The
        // padding is not charged to the device, which reserved only length.
        host = std::aligned_alloc(kNoCopyPageSize, roundUpToPage(length));
        if (!host) {
            releaseMemory(length, allocated);
            return nullptr;
        }
        ownsHost = true;
        if (bytes) {
            std::memcpy(host, bytes, length);
        } else {
            std::memset(host, 0, length);
        }
    }
    // Shared buffers work directly on the host memory. A private one with initial bytes has them
    // copied during creation, so the caller's bytes are not needed afterwards.
    cl_mem_flags flags = CL_MEM_READ_WRITE;
    if (shared) {
        flags |= CL_MEM_USE_HOST_PTR;
    } else if (bytes) {
        flags |= CL_MEM_COPY_HOST_PTR;
    }
    cl_int status = CL_SUCCESS;
    cl_mem memory = cl_.clCreateBuffer(context_, flags, length, shared ? host : const_cast<void*>(bytes),
                                       &status);
    if (!memory) {
        if (ownsHost) std::free(host);
        releaseMemory(length, allocated);
        return nullptr;
    }
    auto buffer = std::make_shared<BufferImpl>(shared_from_this(), memory, shared ? host : nullptr,
                                               ownsHost, allocated, length, options);
    // On failure the local pointer is the only owner, so the destructor releases the OpenCL
    // object, the host memory and the reservation.
    if (shared && !buffer->mapForHost()) return nullptr;
    return buffer;
}

std::shared_ptr<Event> DeviceImpl::newEvent() { return newSharedEvent(); }

std::shared_ptr<SharedEvent> DeviceImpl::newSharedEvent() {
    {
        Runtime& rt = runtime();
        std::lock_guard<std::mutex> guard(rt.mutex);
        if (rt.failEventCreation) return nullptr;
    }
    return std::make_shared<EventImpl>(shared_from_this());
}

BufferImpl::BufferImpl(std::shared_ptr<DeviceImpl> device, cl_mem memory, void* host, bool ownsHost,
                       bool allocated, uint64_t length, uint32_t options)
    : device_(std::move(device)),
      memory_(memory),
      host_(host),
      ownsHost_(ownsHost),
      allocated_(allocated),
      length_(length),
      options_(options) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.bufferMutex);
    id_ = rt.nextBufferID++;
    rt.liveBufferIDs.insert(id_);
}

BufferImpl::~BufferImpl() {
    {
        Runtime& rt = runtime();
        std::lock_guard<std::mutex> guard(rt.bufferMutex);
        rt.liveBufferIDs.erase(id_);
    }
    const ClFunctions& cl = device_->cl();
    // The unmap must have finished before the memory goes away. The host memory is freed only
    // after the OpenCL object built on it has been released.
    if (mapped_) {
        cl.clEnqueueUnmapMemObject(device_->hostQueue(), memory_, host_, 0, nullptr, nullptr);
        cl.clFinish(device_->hostQueue());
    }
    cl.clReleaseMemObject(memory_);
    if (ownsHost_) std::free(host_);
    device_->releaseMemory(length_, allocated_);
}

bool BufferImpl::mapForHost() {
    const ClFunctions& cl = device_->cl();
    cl_int status = CL_SUCCESS;
    // The blocking map returns once the host can see the buffer's current contents.
    void* mapped = cl.clEnqueueMapBuffer(device_->hostQueue(), memory_, CL_TRUE, CL_MAP_READ | CL_MAP_WRITE,
                                         0, length_, 0, nullptr, nullptr, &status);
    if (!mapped) {
        diagnose("cannot map a buffer for the host: error " + std::to_string(status));
        return false;
    }
    if (mapped != host_) {
        // A host-pointer buffer maps at its own memory; anything else would break contents().
        cl.clEnqueueUnmapMemObject(device_->hostQueue(), memory_, mapped, 0, nullptr, nullptr);
        cl.clFinish(device_->hostQueue());
        diagnose("a host-pointer buffer mapped at another address");
        return false;
    }
    mapped_ = true;
    return true;
}

bool BufferImpl::beginDeviceUse() {
    std::lock_guard<std::mutex> guard(mapMutex_);
    // Only the first user unmaps; later ones are just counted. The lock is held through clFinish,
    // so a second user cannot go ahead before the unmap is complete.
    if (deviceUsers_++ > 0 || !mapped_) return true;
    const ClFunctions& cl = device_->cl();
    if (cl.clEnqueueUnmapMemObject(device_->hostQueue(), memory_, host_, 0, nullptr, nullptr) != CL_SUCCESS ||
        cl.clFinish(device_->hostQueue()) != CL_SUCCESS) {
        // The failed user is not counted, so a false result must not be followed by endDeviceUse.
        --deviceUsers_;
        return false;
    }
    mapped_ = false;
    return true;
}

void BufferImpl::endDeviceUse() {
    std::lock_guard<std::mutex> guard(mapMutex_);
    // With two users the first call goes from 2 to 1 and returns; the last one maps the buffer for
    // the host again.
    if (--deviceUsers_ > 0 || mapped_) return;
    mapForHost();
}

void EventImpl::setSignaledValue(uint64_t value) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.gate);
    // Stored under the gate so that a waiter cannot miss the change between testing its condition
    // and going to sleep. All waiters are woken because they may be waiting for different events
    // or values.
    value_.store(value);
    rt.changed.notify_all();
}

bool EventImpl::waitFor(uint64_t value, uint64_t epoch) {
    Runtime& rt = runtime();
    std::unique_lock<std::mutex> lock(rt.gate);
    // A change of epoch also ends the wait. The result then still depends on the value alone, so
    // false means the wait was broken off before the value was reached.
    rt.changed.wait(lock, [&] { return value_.load() >= value || rt.epoch != epoch; });
    return value_.load() >= value;
}

}  // namespace platform::metal::detail
