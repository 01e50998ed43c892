// The Metal objects the GPU layer uses, as a small interface of our own: devices, buffers,
// command queues, command buffers, blit encoders, events, libraries, compute pipelines,
// argument encoders and compute encoders. Metal is not on this system, so
// every device here is backed by an OpenCL device (through the OpenCL entry-point table) and
// runs its work for real on it.
//
// Objects are reference-counted handles (std::shared_ptr): holding a handle retains the
// object, dropping it releases it. A command buffer holds what its commands use until it has
// completed. By default no device is configured (metal_configuration.h), so nothing here
// offers a device unless a test or the BRELKA_METAL_STANDIN file sets some up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::metal {

class ArgumentEncoder;
class Buffer;
class BlitCommandEncoder;
class CommandBuffer;
class CommandQueue;
class ComputeCommandEncoder;
class ComputePipelineState;
class Device;
class Event;
class Function;
class Library;
class SharedEvent;

// Resource options, by the values callers pass.
inline constexpr uint32_t kResourceStorageModeShared = 0;
inline constexpr uint32_t kResourceCPUCacheModeWriteCombined = 1;  // shared, write-combined
inline constexpr uint32_t kResourceStorageModePrivate = 32;

// Resource usage declared on a compute encoder.
inline constexpr uint32_t kResourceUsageRead = 1;
inline constexpr uint32_t kResourceUsageWrite = 2;

// Buffers made over caller memory must start on a page and cover whole pages of this size.
inline constexpr uint64_t kNoCopyPageSize = 4096;

struct Size {
    uint64_t width = 1;
    uint64_t height = 1;
    uint64_t depth = 1;
};

enum class CommandBufferStatus : int {
    NotEnqueued = 0,
    Enqueued = 1,
    Committed = 2,
    Scheduled = 3,  // running on its queue
    Completed = 4,
    Error = 5,
};

class Device {
public:
    virtual ~Device() = default;

    virtual const std::string& name() const = 0;
    virtual uint64_t registryID() const = 0;
    virtual bool isLowPower() const = 0;
    virtual bool hasUnifiedMemory() const = 0;
    virtual uint64_t recommendedMaxWorkingSetSize() const = 0;
    virtual Size maxThreadsPerThreadgroup() const = 0;

    virtual std::shared_ptr<CommandQueue> newCommandQueue() = 0;
    // A buffer of `length` bytes (zero-filled when shared); null when the options are unknown,
    // the length is 0 or the device's memory is exhausted.
    virtual std::shared_ptr<Buffer> newBuffer(uint64_t length, uint32_t options) = 0;
    // A buffer holding a copy of `length` bytes at `bytes`.
    virtual std::shared_ptr<Buffer> newBufferWithBytes(const void* bytes, uint64_t length,
                                                       uint32_t options) = 0;
    // A shared buffer over caller memory, which must stay valid while the buffer lives. Null
    // unless `pointer` starts a 4096-byte page and `length` is a whole number of pages.
    virtual std::shared_ptr<Buffer> newBufferNoCopy(void* pointer, uint64_t length,
                                                    uint32_t options) = 0;
    // Null when the device cannot make one.
    virtual std::shared_ptr<Event> newEvent() = 0;
    virtual std::shared_ptr<SharedEvent> newSharedEvent() = 0;

    // A library from an image (metal_library_format.h); the data is not kept. Null with the
    // reason in `error` for a damaged image or a failed build (the description then starts
    // with the compiler's log).
    virtual std::shared_ptr<Library> newLibraryWithData(const void* data, size_t size, std::string* error) = 0;
    virtual std::shared_ptr<ComputePipelineState> newComputePipelineStateWithFunction(
        const std::shared_ptr<Function>& function, std::string* error) = 0;
};

// The configured devices in configuration order (empty without a configuration or OpenCL).
std::vector<std::shared_ptr<Device>> copyAllDevices();
// The device the configuration marks as the default, else the first, else null.
std::shared_ptr<Device> createSystemDefaultDevice();

class Buffer {
public:
    virtual ~Buffer() = default;

    virtual uint64_t length() const = 0;
    // Host memory of a shared buffer; null for a private one. The host may read and write it
    // while no command buffer that uses the buffer is running.
    virtual void* contents() const = 0;
    virtual uint32_t resourceOptions() const = 0;
    virtual std::shared_ptr<Device> device() const = 0;
};

class CommandQueue {
public:
    virtual ~CommandQueue() = default;

    virtual std::shared_ptr<Device> device() const = 0;
    // A new command buffer of this queue (status NotEnqueued).
    virtual std::shared_ptr<CommandBuffer> commandBuffer() = 0;
};

// Another owning handle to a queue that the caller knows by its address (a host hands its
// queue over that way); the queue must be alive.
std::shared_ptr<CommandQueue> retainCommandQueue(CommandQueue& queue);

class CommandBuffer {
public:
    using CompletedHandler = std::function<void(CommandBuffer&)>;

    virtual ~CommandBuffer() = default;

    virtual std::shared_ptr<CommandQueue> commandQueue() const = 0;
    virtual CommandBufferStatus status() const = 0;
    // Why the command buffer ended in error; empty otherwise.
    virtual std::string errorDescription() const = 0;

    // Reserves the buffer's place in its queue's order (status Enqueued).
    virtual void enqueue() = 0;
    // Hands the buffer to its queue, which runs its committed buffers in order.
    virtual void commit() = 0;
    // Blocks until the status is Completed or Error. A buffer never committed would block for
    // ever: that is reported through the diagnostic hook and the call returns at once.
    virtual void waitUntilCompleted() = 0;
    // Handlers added before commit run on the queue's worker thread once the status is final,
    // in the order added.
    virtual void addCompletedHandler(CompletedHandler handler) = 0;

    // Encoders write into this buffer until endEncoding; one encoder at a time.
    virtual std::shared_ptr<BlitCommandEncoder> blitCommandEncoder() = 0;
    virtual std::shared_ptr<ComputeCommandEncoder> computeCommandEncoder() = 0;
    // After the earlier work of this buffer has completed, sets the event's value.
    virtual void encodeSignalEvent(const std::shared_ptr<Event>& event, uint64_t value) = 0;
    // The later work of this buffer starts once the event's value is at least `value`.
    virtual void encodeWaitForEvent(const std::shared_ptr<Event>& event, uint64_t value) = 0;
};

class BlitCommandEncoder {
public:
    virtual ~BlitCommandEncoder() = default;

    // Copies `size` bytes; a range outside either buffer, or a buffer of another device,
    // ends the command buffer in error and writes nothing.
    virtual void copyFromBuffer(const std::shared_ptr<Buffer>& source, uint64_t sourceOffset,
                                const std::shared_ptr<Buffer>& destination,
                                uint64_t destinationOffset, uint64_t size) = 0;
    virtual void endEncoding() = 0;
};

class Library {
public:
    virtual ~Library() = default;
    virtual std::shared_ptr<Device> device() const = 0;
    virtual std::vector<std::string> functionNames() const = 0;
    // Null when the library lacks the function, or when its argument layout does not match
    // its kernel's parameters (reported through the diagnostic hook).
    virtual std::shared_ptr<Function> newFunctionWithName(const std::string& name) = 0;
};

class Function {
public:
    virtual ~Function() = default;
    virtual const std::string& name() const = 0;
    virtual std::shared_ptr<Device> device() const = 0;
    // An encoder for the function's argument buffer; only index 0 exists (else null).
    virtual std::shared_ptr<ArgumentEncoder> newArgumentEncoderWithBufferIndex(uint32_t index) = 0;
};

// Writes a function's arguments into an argument buffer. The values live in the buffer's
// bytes and are read when a dispatch that uses the buffer runs.
class ArgumentEncoder {
public:
    virtual ~ArgumentEncoder() = default;
    virtual uint64_t encodedLength() const = 0;
    // The shared buffer (and byte offset) the following calls write into.
    virtual void setArgumentBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset) = 0;
    // Binds a buffer (null: unbound) at a buffer member's index, at a byte offset.
    virtual void setBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint32_t index) = 0;
    // Where a constant member's bytes go in the argument buffer; null for another index.
    virtual void* constantDataAtIndex(uint32_t index) = 0;
};

class ComputePipelineState {
public:
    virtual ~ComputePipelineState() = default;
    virtual std::shared_ptr<Device> device() const = 0;
    virtual uint64_t maxTotalThreadsPerThreadgroup() const = 0;
};

// Serial dispatch, the argument buffer bound at index 0.
class ComputeCommandEncoder {
public:
    virtual ~ComputeCommandEncoder() = default;
    virtual void setComputePipelineState(const std::shared_ptr<ComputePipelineState>& state) = 0;
    virtual void setBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint32_t index) = 0;
    // Declares a buffer the encoder's dispatches use (kResourceUsageRead, optionally with Write).
    virtual void useResource(const std::shared_ptr<Buffer>& buffer, uint32_t usage) = 0;
    // `grid` threadgroups of `group` threads each.
    virtual void dispatchThreadgroups(Size grid, Size group) = 0;
    virtual void endEncoding() = 0;
};

class Event {
public:
    virtual ~Event() = default;
    virtual std::shared_ptr<Device> device() const = 0;
};

// An event whose value the host can read and set.
class SharedEvent : public Event {
public:
    virtual uint64_t signaledValue() const = 0;
    virtual void setSignaledValue(uint64_t value) = 0;
};

// Receives the stand-in's diagnostics (misuse, configuration errors); by default they go to
// standard error. Null restores the default.
using DiagnosticHandler = std::function<void(const std::string&)>;
void setDiagnosticHandler(DiagnosticHandler handler);

}  // namespace platform::metal
