// A GPU back end for tests: devices described by the test, host memory as device memory,
// completion callbacks fired from a thread of its own, and failures on request.
#pragma once

#include "engine/gpu/gpu_api.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brelka::test {

struct FakeDevice {
    std::optional<std::string> name;
    std::optional<std::string> fullName;
    uint64_t totalBytes = uint64_t{4} << 30;
    uint64_t availableBytes = GPUApi::kUnknownMemory;
    bool limited32Bit = false;
    bool memoryQueryFails = false;
    bool passesCheck = true;
    bool rectCopies = true;
    bool auxFlag = true;
    uint64_t uid = 0;  // 0: 1000 + index
};

enum class CompletionMode {
    Immediate,  // the completion thread fires each notice as soon as it is armed
    OnSynchronize,  // notices wait until synchronize() (failing or not) or deliver() hands them over
    Manual,     // notices wait for deliver(); synchronize() leaves them waiting
    Lost,       // notices are never fired
};

class FakeGPUApi : public GPUApi {
public:
    static constexpr int32_t kFailureCode = -5;
    static constexpr int32_t kOutOfMemoryCode = -4;

    FakeGPUApi(int32_t index, std::vector<FakeDevice> devices);
    ~FakeGPUApi() override;

    using GPUApi::memcpyDtoD;
    using GPUApi::memcpyDtoDRect;
    using GPUApi::memcpyDtoH;
    using GPUApi::memcpyDtoHRect;
    using GPUApi::memcpyHtoD;
    using GPUApi::memcpyHtoDRect;

    // The next `times` calls of the operation raise a native error (code kFailureCode or
    // the given one); times < 0: every call.
    void failOperation(const std::string& operation, int times = 1, int32_t code = kFailureCode);
    void clearFailures();
    void setCompletionMode(CompletionMode mode);
    // Hands every waiting notice to the completion thread.
    void deliver();
    // The same in an order shuffled with `seed`, or with waiting notice order[k] (its
    // position among the waiting ones) handed over k-th; positions not named stay waiting.
    void deliverShuffled(uint32_t seed);
    void deliverInOrder(const std::vector<size_t>& order);
    // Waits until the completion thread has fired everything it was given.
    void drainCompletions();
    // Runs `hook` inside each completion, before the notice's callback (the test may
    // block there to hold a callback "running").
    void setCompletionHook(std::function<void()> hook);

    int createdContexts() const { return createdContexts_; }
    int destroyedContexts() const { return destroyedContexts_; }
    int synchronizeCalls() const { return synchronizeCalls_; }
    int liveBuffers() const;
    int liveEvents() const { return liveEvents_.load(); }
    // The bytes of a live buffer (not cleared when allocated), or null.
    uint8_t* bufferBytes(GPUBufferHandle buffer);

    // --- GPUApi ---
    BaseDeviceInfo& getDeviceInfo(uint8_t device) override;
    const BaseDeviceInfo& getDeviceInfo(uint8_t device) const override;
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
                        uint64_t destinationOffset, uint64_t destinationX, uint64_t destinationY,
                        uint64_t destinationPitch, uint64_t width, uint64_t height) override;
    int32_t getApiIndex() const override { return index_; }
    const char* getName() const override;
    uint64_t getDeviceCount() const override { return records_.size(); }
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
    bool supportsByteAddressableStore() override;
    void synchronize() override;
    void ensureSynchronized() override;
    void markSynchronized() override;
    GPUBufferHandle mallocGPU(uint64_t bytes) override;
    void freeGPU(GPUBufferHandle buffer) override;
    bool pinMemory(void* address, uint64_t bytes) override;
    void unpinMemory(void* address) override;
    bool supportsRectCopies() override;
    bool getAuxDeviceFlag() override;
    int32_t getMaxThreadsPerGroup() override;
    uint8_t getCurrentDevice() override;
    bool isOutOfMemoryError(int32_t code) const override { return code == kOutOfMemoryCode; }
    const char* getErrorString(int32_t code) const override;

private:
    struct DeviceRecord : BaseDeviceInfo {
        FakeDevice device;
    };
    struct Stream {
        int index = 0;
    };
    struct Context : BaseThreadData {
        GPUContextHandle getHandle() const override { return const_cast<Stream*>(&defaultStream); }
        Stream defaultStream;
        std::vector<std::unique_ptr<Stream>> streams;
        int acquired = 0;
        Stream* current = nullptr;  // null: the default stream
    };
    struct Event {
        bool done = true;
    };
    struct Buffer {
        std::unique_ptr<uint8_t[]> bytes;
        uint64_t size = 0;
    };

    void maybeFail(const char* operation, uint8_t device);
    Context& context(const char* operation);
    uint8_t* buffer(GPUBufferHandle handle, uint64_t offset, uint64_t bytes,
                    const char* operation);
    void completionLoop();

    int32_t index_;
    std::vector<FakeDevice> devices_;
    std::vector<std::unique_ptr<DeviceRecord>> records_;

    mutable std::mutex mutex_;  // failures, buffers, counters
    std::map<std::string, std::pair<int, int32_t>> failures_;
    std::map<GPUBufferHandle, Buffer> buffers_;
    int createdContexts_ = 0;
    int destroyedContexts_ = 0;
    int synchronizeCalls_ = 0;
    std::atomic<int> liveEvents_{0};

    std::mutex completionMutex_;
    std::condition_variable completionWake_;
    CompletionMode mode_ = CompletionMode::Immediate;
    std::vector<uint64_t> waiting_;  // armed, not yet handed to the thread
    std::deque<uint64_t> queue_;     // handed to the thread
    int inFlight_ = 0;
    bool stopping_ = false;
    std::function<void()> completionHook_;
    std::thread completionThread_;
};

}  // namespace brelka::test
