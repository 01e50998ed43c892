// Internals of the Metal stand-in: the runtime state, the OpenCL-backed objects and the
// commands a command buffer runs.
#pragma once

#include "platform/metal/metal.h"
#include "platform/metal/metal_configuration.h"
#include "platform/metal/metal_opencl_p.h"
#include "platform/metal/metal_testing.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace platform::metal::detail {

class BufferImpl;
class CommandBufferImpl;
class DeviceImpl;
class QueueCore;

void diagnose(const std::string& text);

// Counts the stand-in's live objects, so that the configuration is only replaced when none
// is left and tests can see that everything was released.
class Tracked {
public:
    Tracked();
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked();
};

// The process-wide state. Lives to the end of the process (worker threads of queues that were
// never released may still run while static objects are destroyed).
struct Runtime {
    std::mutex mutex;  // configuration, devices, injections
    Configuration configuration;
    bool devicesMade = false;
    std::vector<std::shared_ptr<DeviceImpl>> devices;
    int failBufferAllocations = 0;
    bool failEventCreation = false;
    std::optional<std::string> failNextLibrary;
    std::set<std::string> failFunctions;
    std::map<std::string, std::string> failPipelines;
    struct DispatchRule {
        int64_t first = 0;  // compute-encoder ordinals, inclusive; 0: no rule
        int64_t last = 0;   // -1: no end
        testing::DispatchFailure how = testing::DispatchFailure::Refused;
        std::string description;
        const Device* device = nullptr;  // null: any device
        int64_t counted = 0;             // encoders of the rule's device(s) so far
    } dispatchRule;

    // Buffers by id, so a dispatch can tell a released buffer from one never declared.
    std::mutex bufferMutex;
    std::unordered_set<uint64_t> liveBufferIDs;
    uint64_t nextBufferID = 1;

    std::mutex traceMutex;
    bool tracing = false;
    std::vector<testing::TracedDispatch> trace;

    std::mutex diagnosticMutex;
    DiagnosticHandler diagnosticHandler;

    // Guards every queue's list of command buffers, the statuses, holds and event values;
    // `changed` wakes every worker and waiter when any of them changes.
    std::mutex gate;
    std::condition_variable changed;
    // Advanced by reset: a wait or hold that began before ends in error.
    uint64_t epoch = 0;

    std::atomic<int64_t> liveObjects{0};
    std::atomic<int64_t> workerThreads{0};
    std::atomic<int64_t> committed{0};
    std::atomic<int64_t> completed{0};
    std::atomic<int64_t> failed{0};
    std::atomic<int64_t> libraryBuilds{0};
    std::atomic<int64_t> computeEncoders{0};
};
Runtime& runtime();

// Counts a compute encoder asked for on `device` and answers whether the dispatch rule fails
// it: false, or true with `how` and `description` set.
bool takeDispatchFailure(const Device& device, testing::DispatchFailure& how, std::string& description);

// Makes the configured devices on first use (under runtime().mutex).
void makeDevicesLocked(Runtime& rt);

// A nesting hold on a device's or a queue's execution (under runtime().gate). A reset
// advances the epoch, which ends every hold taken before it.
struct Hold {
    int count = 0;
    uint64_t epoch = 0;
    void take(uint64_t now) {
        if (epoch != now) count = 0;
        epoch = now;
        ++count;
    }
    void give(uint64_t now) {
        if (epoch == now && count > 0) --count;
    }
    bool active(uint64_t now) const { return epoch == now && count > 0; }
};

// Which of a device's command buffers an injection fails.
struct FailurePlan {
    uint64_t first = 0;  // commit ordinals, inclusive; 0: none
    uint64_t last = 0;
    std::string description;
};

class DeviceImpl final : public Device, public std::enable_shared_from_this<DeviceImpl> {
public:
    DeviceImpl(const DeviceDescription& description, size_t index, const ClFunctions& cl,
               cl_device_id clDevice, cl_context context, cl_command_queue hostQueue);
    ~DeviceImpl() override;

    const std::string& name() const override { return description_.name; }
    uint64_t registryID() const override { return description_.registryID; }
    bool isLowPower() const override { return description_.lowPower; }
    bool hasUnifiedMemory() const override { return description_.unifiedMemory; }
    uint64_t recommendedMaxWorkingSetSize() const override { return description_.memoryBytes; }
    Size maxThreadsPerThreadgroup() const override { return description_.maxThreadsPerThreadgroup; }

    std::shared_ptr<CommandQueue> newCommandQueue() override;
    std::shared_ptr<Buffer> newBuffer(uint64_t length, uint32_t options) override;
    std::shared_ptr<Buffer> newBufferWithBytes(const void* bytes, uint64_t length,
                                               uint32_t options) override;
    std::shared_ptr<Buffer> newBufferNoCopy(void* pointer, uint64_t length, uint32_t options) override;
    std::shared_ptr<Event> newEvent() override;
    std::shared_ptr<SharedEvent> newSharedEvent() override;
    std::shared_ptr<Library> newLibraryWithData(const void* data, size_t size, std::string* error) override;
    std::shared_ptr<ComputePipelineState> newComputePipelineStateWithFunction(
        const std::shared_ptr<Function>& function, std::string* error) override;

    const ClFunctions& cl() const { return cl_; }
    cl_device_id clDevice() const { return clDevice_; }
    cl_context context() const { return context_; }
    // The queue that maps and unmaps host-visible buffers.
    cl_command_queue hostQueue() const { return hostQueue_; }
    size_t index() const { return index_; }

    // Counts a buffer of `bytes`; one the device allocates (not one over caller memory) also
    // reserves device memory: false when the limit would be passed.
    bool reserveMemory(uint64_t bytes, bool allocated);
    void releaseMemory(uint64_t bytes, bool allocated);
    void setMemoryLimit(uint64_t bytes) { memoryLimit_.store(bytes); }
    int64_t liveBuffers() const { return liveBuffers_.load(); }
    int64_t liveBufferBytes() const { return liveBytes_.load(); }
    int64_t bufferAllocations() const { return allocations_.load(); }
    int64_t writeCombinedAllocations() const { return writeCombinedAllocations_.load(); }

    // Counts a commit and answers the injected failure description for it, if any.
    bool takeCommitFailure(std::string& description);
    void setFailurePlan(uint64_t first, uint64_t count, const std::string& description);

    Hold hold;  // under runtime().gate

private:
    std::shared_ptr<Buffer> makeBuffer(uint64_t length, uint32_t options, const void* bytes,
                                       void* callerMemory);

    DeviceDescription description_;
    size_t index_;
    const ClFunctions& cl_;
    cl_device_id clDevice_;
    cl_context context_;
    cl_command_queue hostQueue_;
    std::atomic<uint64_t> memoryLimit_;
    std::atomic<int64_t> allocated_{0};
    std::atomic<int64_t> liveBuffers_{0};
    std::atomic<int64_t> allocations_{0};
    std::atomic<int64_t> writeCombinedAllocations_{0};
    std::atomic<int64_t> liveBytes_{0};
    std::mutex planMutex_;
    uint64_t commits_ = 0;
    FailurePlan plan_;
    // Built programs by source and options, kept for the life of the OpenCL context.
    std::mutex programMutex_;
    std::map<std::string, cl_program> programs_;
};

class BufferImpl final : public Buffer, private Tracked {
public:
    // `host` is the buffer's host memory (null for private buffers); `ownsHost` frees it;
    // `allocated` says the device's memory was reserved for it.
    BufferImpl(std::shared_ptr<DeviceImpl> device, cl_mem memory, void* host, bool ownsHost, bool allocated,
               uint64_t length, uint32_t options);
    ~BufferImpl() override;

    uint64_t length() const override { return length_; }
    void* contents() const override { return host_; }
    uint32_t resourceOptions() const override { return options_; }
    std::shared_ptr<Device> device() const override { return device_; }

    DeviceImpl* deviceImpl() const { return device_.get(); }
    cl_mem memory() const { return memory_; }
    // Never reused within the process; what an argument buffer stores for the buffer.
    uint64_t id() const { return id_; }
    bool hostVisible() const { return host_ != nullptr; }

    // Host-visible buffers stay mapped for the host while no command buffer uses them: the
    // first running user unmaps them, the last maps them back (OpenCL's rule for host-pointer
    // buffers). False when OpenCL refuses.
    bool mapForHost();
    bool beginDeviceUse();
    void endDeviceUse();

private:
    std::shared_ptr<DeviceImpl> device_;
    cl_mem memory_;
    void* host_;
    bool ownsHost_;
    bool allocated_;
    uint64_t length_;
    uint32_t options_;
    uint64_t id_;
    std::mutex mapMutex_;
    int deviceUsers_ = 0;
    bool mapped_ = false;
};

// What one command sees while it runs on its queue's worker thread.
struct ExecutionContext {
    DeviceImpl& device;
    cl_command_queue queue;
    uint64_t epoch;  // the runtime's epoch when the command buffer started
};

class Command {
public:
    virtual ~Command() = default;
    // Host-visible buffers the command's device work touches.
    virtual void collectBuffers(std::vector<BufferImpl*>& /*out*/) const {}
    // Runs or enqueues the work; false with `error` set ends the command buffer in error.
    virtual bool execute(ExecutionContext& context, std::string& error) = 0;
};

class EventImpl final : public SharedEvent, private Tracked {
public:
    explicit EventImpl(std::shared_ptr<DeviceImpl> device) : device_(std::move(device)) {}

    std::shared_ptr<Device> device() const override { return device_; }
    uint64_t signaledValue() const override { return value_.load(); }
    void setSignaledValue(uint64_t value) override;

    DeviceImpl* deviceImpl() const { return device_.get(); }
    // Blocks until the value reaches `value`; false when a reset ended the wait.
    bool waitFor(uint64_t value, uint64_t epoch);

private:
    std::shared_ptr<DeviceImpl> device_;
    std::atomic<uint64_t> value_{0};
};

// The state a queue shares with its worker thread and its command buffers.
class QueueCore {
public:
    QueueCore(std::shared_ptr<DeviceImpl> device, cl_command_queue queue)
        : device(std::move(device)), queue(queue) {}
    ~QueueCore();

    // Runs the queue's committed command buffers in order until the queue is stopped and
    // nothing is left.
    void run();

    const std::shared_ptr<DeviceImpl> device;
    const cl_command_queue queue;
    // Under runtime().gate:
    std::deque<std::shared_ptr<CommandBufferImpl>> order;  // enqueued, not yet started
    bool stopping = false;
    Hold hold;
    std::thread::id worker;

private:
    void execute(CommandBufferImpl& buffer, uint64_t epoch);
};

class QueueImpl final : public CommandQueue, public std::enable_shared_from_this<QueueImpl>,
                        private Tracked {
public:
    explicit QueueImpl(std::shared_ptr<QueueCore> core);
    ~QueueImpl() override;

    std::shared_ptr<Device> device() const override { return core_->device; }
    std::shared_ptr<CommandBuffer> commandBuffer() override;

    QueueCore& core() const { return *core_; }

private:
    std::shared_ptr<QueueCore> core_;
    std::thread thread_;
};

class CommandBufferImpl final : public CommandBuffer,
                                public std::enable_shared_from_this<CommandBufferImpl>,
                                private Tracked {
public:
    CommandBufferImpl(std::shared_ptr<QueueCore> core, std::weak_ptr<QueueImpl> queue)
        : core_(std::move(core)), queue_(std::move(queue)) {}

    std::shared_ptr<CommandQueue> commandQueue() const override { return queue_.lock(); }
    CommandBufferStatus status() const override { return status_.load(); }
    std::string errorDescription() const override;
    void enqueue() override;
    void commit() override;
    void waitUntilCompleted() override;
    void addCompletedHandler(CompletedHandler handler) override;
    std::shared_ptr<BlitCommandEncoder> blitCommandEncoder() override;
    std::shared_ptr<ComputeCommandEncoder> computeCommandEncoder() override;
    void encodeSignalEvent(const std::shared_ptr<Event>& event, uint64_t value) override;
    void encodeWaitForEvent(const std::shared_ptr<Event>& event, uint64_t value) override;

    // Adds a command; refused (with a diagnostic naming `what`) once committed.
    void append(std::unique_ptr<Command> command, const char* what);
    // An encoder began or ended; a second encoder while one is open is reported.
    bool beginEncoder(const char* what);
    void endEncoder() { encoderOpen_ = false; }

    // Used by the worker thread.
    std::vector<std::unique_ptr<Command>>& commands() { return commands_; }
    const std::optional<std::string>& injectedFailure() const { return injectedFailure_; }
    void setScheduled() { status_.store(CommandBufferStatus::Scheduled); }
    void finish(CommandBufferStatus status, const std::string& error);

private:
    std::shared_ptr<QueueCore> core_;
    std::weak_ptr<QueueImpl> queue_;
    std::atomic<CommandBufferStatus> status_{CommandBufferStatus::NotEnqueued};
    // Under runtime().gate:
    bool handlersDone_ = false;
    std::string error_;
    // Only the encoding thread touches these before commit, the worker after.
    std::vector<std::unique_ptr<Command>> commands_;
    std::vector<CompletedHandler> handlers_;
    std::optional<std::string> injectedFailure_;
    bool encoderOpen_ = false;
};

}  // namespace platform::metal::detail
