// The Metal back end of the device interface. It enumerates the Metal devices, refuses those
// the filter cannot use, gives each calling thread a context whose streams are Metal command
// queues, loads the libraries of every registered Metal kernel set into each context,
// allocates device buffers, copies between host and device with blit encoders and pins host
// memory (also for the engine's pinned blocks, as interface slot 2 of the allocator).
//
// Handles handed out through GPUApi: a buffer is a GPUMetalBuffer, a stream and a context
// handle are a MetalQueue, an event is a MetalEvent, a native device is a
// platform::metal::Device and a host queue given to adoptContext a
// platform::metal::CommandQueue.
#pragma once

#include "engine/runtime/allocator.h"
#include "engine/runtime/locks.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_manager.h"
#include "platform/metal/metal.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brelka {

// A device buffer of the Metal back end (what a GPUBufferHandle of this back end points at).
struct GPUMetalBuffer {
    std::shared_ptr<platform::metal::Buffer> buffer;
};
// The Metal buffer behind a handle of this back end; null for a null handle.
inline platform::metal::Buffer* metalBuffer(GPUBufferHandle handle) {
    return handle ? static_cast<GPUMetalBuffer*>(handle)->buffer.get() : nullptr;
}
inline const std::shared_ptr<platform::metal::Buffer>& metalBufferRef(GPUBufferHandle handle) {
    static const std::shared_ptr<platform::metal::Buffer> none;
    return handle ? static_cast<GPUMetalBuffer*>(handle)->buffer : none;
}

// One stream: a command queue and the command buffer being filled. Commands are gathered
// into the current command buffer, which is committed after 32 commands or by flush. Every
// command buffer the queue makes records its failure, so that a buffer that failed after it
// was committed is still seen: at the next commandBuffer ("buffer"), at wait ("wait"), and
// at destruction, where it is only reported ("~MetalQueue").
class MetalQueue {
public:
    static constexpr int32_t kCommandsPerBuffer = 32;

    MetalQueue(std::shared_ptr<platform::metal::CommandQueue> queue, uint8_t device,
               bool hostOwned);
    ~MetalQueue();
    MetalQueue(const MetalQueue&) = delete;
    MetalQueue& operator=(const MetalQueue&) = delete;

    // The command buffer to encode the next command into; raises a recorded failure.
    std::shared_ptr<platform::metal::CommandBuffer> commandBuffer();
    // Commits the current command buffer when it is not yet committed.
    void flush();
    // Waits until the current command buffer has completed and drops it; raises a failure.
    void wait();
    // wait without raising: the failure's description, empty when none.
    std::string waitForFailure();

    // Whether a handler has recorded a failure that the queue has not raised yet.
    bool hasPendingFailure() const;

    const std::shared_ptr<platform::metal::CommandQueue>& queue() const { return queue_; }
    uint8_t device() const { return device_; }
    bool hostOwned() const { return hostOwned_; }
    int32_t encodedCommands() const { return encoded_; }

private:
    struct Failures {
        std::mutex lock;
        bool failed = false;
        std::string description;
    };
    struct Current {
        std::shared_ptr<platform::metal::CommandBuffer> buffer;
        // Set once the buffer's failure was taken, by its handler or by the queue.
        std::shared_ptr<std::atomic<bool>> taken;
    };

    // A failure recorded by a handler, or the current buffer's own; empty when none.
    bool takeFailure(std::string& description);
    bool takeCurrentFailure(std::string& description);
    [[noreturn]] void raiseFailure(const std::string& description, const char* operation) const;

    int32_t encoded_ = 0;
    uint8_t device_ = kNoGPUDevice;
    bool hostOwned_ = false;
    std::shared_ptr<platform::metal::CommandQueue> queue_;
    Current current_;
    std::shared_ptr<Failures> failures_ = std::make_shared<Failures>();
};

// An event: the command buffer that signals it and the Metal event.
struct MetalEvent {
    std::shared_ptr<platform::metal::CommandBuffer> signaller;
    std::shared_ptr<platform::metal::Event> event;
};

// The functions one Metal kernel set registers. The device name is the device record's
// name; the variant is the kernel set's own number of the library it handed out.
struct MetalProgramProvider {
    bool (*hasBinary)(const char* deviceName) = nullptr;
    bool (*getBinary)(const char* deviceName, int32_t& variant, const uint8_t*& data,
                      size_t& size) = nullptr;
    bool (*setUp)(uint8_t device, uint8_t slot, int32_t variant,
                  const std::shared_ptr<platform::metal::Device>& metalDevice,
                  const std::shared_ptr<platform::metal::Library>& library) = nullptr;
    void (*release)(uint8_t slot) = nullptr;

    bool operator==(const MetalProgramProvider&) const = default;
};

inline constexpr size_t kMaxMetalProgramProviders = 16;

// Appends a provider; a 17th is an internal error: reported ("Assertion failed") and refused
// (false). Unregistering removes every entry equal in all four functions.
bool registerMetalProgramProvider(const MetalProgramProvider& provider);
void unregisterMetalProgramProvider(const MetalProgramProvider& provider);
std::vector<MetalProgramProvider> registeredMetalProgramProviders();

// Metal family code of a device name: 0 for a model of the table, 99 otherwise.
inline constexpr int32_t kMetalFamilyKnown = 0;
inline constexpr int32_t kMetalFamilyUnknown = 99;
int32_t getMetalFamilyCode(const char* deviceName);
// 32 or 64: the wavefront width the kernel sets build their library for.
int32_t getMetalWavefrontWidth(const char* deviceName);

// The back end's start-up: false (with the line of isMetalAvailable) before macOS 11 and
// without a Metal device; "Metal initialized successfully.\n" when it may start.
bool initMetal(std::string* report, bool& keepHooks);

class GPUMetalApi : public GPUApi, private PinnedMemoryRegistrar {
public:
    struct DeviceInfo : BaseDeviceInfo {
        uint8_t metalIndex = kNoGPUDevice;
        uint8_t usable = 1;
        int32_t familyCode = kMetalFamilyUnknown;
        int64_t generation = 0;
        int32_t archCode = 0;
        std::shared_ptr<platform::metal::Device> device;
        uint8_t rectCopies = 0;
        uint8_t auxFlag = 0;
        int64_t maxThreadGroupWidth = 0;
    };

    struct ThreadData : BaseThreadData {
        GPUContextHandle getHandle() const override { return defaultQueue.get(); }

        MetalQueue* current = nullptr;
        std::unique_ptr<MetalQueue> defaultQueue;
        std::array<std::unique_ptr<MetalQueue>, kMaxStreams> streams{};
        int32_t acquired = 0;
        int32_t created = 0;
        std::shared_ptr<platform::metal::Device> metalDevice;
        std::vector<MetalProgramProvider> providers;  // the table when the context was made
        int32_t providersSetUp = 0;
    };

    GPUMetalApi();
    ~GPUMetalApi() override;

    using GPUApi::memcpyDtoD;
    using GPUApi::memcpyDtoDRect;
    using GPUApi::memcpyDtoH;
    using GPUApi::memcpyDtoHRect;
    using GPUApi::memcpyHtoD;
    using GPUApi::memcpyHtoDRect;

    DeviceInfo& getDeviceInfo(uint8_t device) override;
    const DeviceInfo& getDeviceInfo(uint8_t device) const override;

    void memcpyHtoD(const void* source, GPUBufferHandle buffer, uint64_t offset,
                    uint64_t bytes) override;
    void memcpyHtoDRect(const void* host, uint64_t hostX, uint64_t hostY, uint64_t hostPitch,
                        GPUBufferHandle buffer, uint64_t offset, uint64_t bufferX,
                        uint64_t bufferY, uint64_t bufferPitch, uint64_t width,
                        uint64_t height) override;
    void memcpyDtoH(GPUBufferHandle buffer, uint64_t offset, void* destination,
                    uint64_t bytes) override;
    void memcpyDtoHRect(GPUBufferHandle buffer, uint64_t offset, uint64_t bufferX,
                        uint64_t bufferY, uint64_t bufferPitch, void* host, uint64_t hostX,
                        uint64_t hostY, uint64_t hostPitch, uint64_t width,
                        uint64_t height) override;
    void memcpyDtoD(GPUBufferHandle source, uint64_t sourceOffset, GPUBufferHandle destination,
                    uint64_t destinationOffset, uint64_t bytes) override;
    bool memcpyDtoDRect(GPUBufferHandle source, uint64_t sourceOffset, uint64_t sourceX,
                        uint64_t sourceY, uint64_t sourcePitch, GPUBufferHandle destination,
                        uint64_t destinationOffset, uint64_t destinationX,
                        uint64_t destinationY, uint64_t destinationPitch, uint64_t width,
                        uint64_t height) override;

    int32_t getApiIndex() const override { return kGPUBackEndMetal; }
    const char* getName() const override { return "Metal"; }
    uint64_t getDeviceCount() const override { return devices_.size(); }

    bool checkDevice(uint8_t device, const std::string& temporaryFolder,
                     std::string& report) override;
    bool getDeviceMemory(uint8_t device, bool& limited32Bit, uint64_t& total,
                         uint64_t& available, bool noThrow) override;
    uint64_t getDeviceUIDAt(uint8_t device) const override;
    uint64_t getDeviceUID(GPUStream stream) override;
    uint64_t getNativeDeviceUID(GPUNativeDevice device) const override;
    uint8_t findDeviceByUID(uint64_t uid) const override;
    int32_t getDeviceArchCode(uint8_t device) const override;
    int32_t getCurrentDeviceArchCode() override;

    void init(std::string* report) override;
    void createContext(uint8_t device, uint8_t slotIndex, const std::string& temporaryFolder,
                       bool profiling) override;
    void adoptContext(GPUStream hostQueue, uint8_t device, uint8_t slotIndex,
                      const std::string& temporaryFolder) override;
    void attachContext(GPUContextHandle handle) override;
    void destroyContext() override;
    void releaseContext(GPUContextHandle& handle) override;

    GPUStream acquireStream() override;
    void releaseStream(GPUStream stream) override;
    GPUStream getCurrentStream() override;
    void setCurrentStream(GPUStream stream) override;
    void flushCurrentStream() override;
    void flushStream(GPUStream stream) override;

    GPUEvent createEvent(GPUCompletionNotice* notice) override;
    void destroyEvent(GPUEvent& event) override;
    void waitAndDestroy(GPUEvent& event) override;
    void waitOnCPUAndDestroy(GPUEvent& event) override;
    double timeBetweenEvents(GPUEvent first, GPUEvent second) override;
    double getEventTimestamp(GPUEvent event) override;
    bool getEventStatus(GPUEvent& event) override;

    bool supportsByteAddressableStore() override { return true; }
    void synchronize() override;
    void ensureSynchronized() override;
    void markSynchronized() override {}

    GPUBufferHandle mallocGPU(uint64_t bytes) override;
    void freeGPU(GPUBufferHandle buffer) override;
    bool pinMemory(void* address, uint64_t bytes) override;
    void unpinMemory(void* address) override;

    bool supportsRectCopies() override { return false; }
    bool getAuxDeviceFlag() override { return false; }
    int32_t getMaxThreadsPerGroup() override;
    uint8_t getCurrentDevice() override;
    bool isOutOfMemoryError(int32_t) const override { return false; }
    const char* getErrorString(int32_t) const override { return "Metal error"; }

    // The calling thread's current queue, where the kernel sets encode.
    MetalQueue& currentQueue();

    // Pinned ranges registered now (for tests and checks).
    size_t pinnedRangeCount() const;

private:
    struct PinnedRange {
        const uint8_t* start = nullptr;
        uint64_t length = 0;
        std::vector<std::shared_ptr<platform::metal::Buffer>> buffers;  // by device index
    };
    // A pinned range's buffer for a device and the copy's offset into it.
    struct PinnedHit {
        std::shared_ptr<platform::metal::Buffer> buffer;
        uint64_t offset = 0;
    };

    ThreadData& current(const char* operation) const {
        return requireContextAs<ThreadData>(operation);
    }
    void initContext(std::shared_ptr<platform::metal::CommandQueue> hostQueue, uint8_t device,
                     uint8_t slotIndex, bool adopted, bool profiling);
    bool findPinned(const void* address, uint64_t bytes, uint8_t device, PinnedHit& hit) const;
    void waitAll(ThreadData& data, bool skipHostOwned, const char* operation, bool raiseFirst);
    void blit(MetalQueue& queue, const std::shared_ptr<platform::metal::Buffer>& source,
              uint64_t sourceOffset, const std::shared_ptr<platform::metal::Buffer>& destination,
              uint64_t destinationOffset, uint64_t bytes);
    void releasePinnedRanges();

    // PinnedMemoryRegistrar: the engine's pinned blocks, under the Metal cap.
    size_t pinnedLimit() const override;
    bool pinPages(void* start, size_t size) override;
    void unpinPages(void* start, size_t size) override;

    std::vector<DeviceInfo> devices_;
    std::vector<PinnedRange> pinned_;
    mutable CriticalSection pinnedLock_;
    bool registrarInstalled_ = false;
};

// The calling thread's current Metal queue; `api` must be the Metal back end.
MetalQueue& currentMetalQueue(GPUApi& api);

// The back end's entry for the device manager (start-up check and constructor).
GPUBackEndEntry metalBackEndEntry();

}  // namespace brelka
