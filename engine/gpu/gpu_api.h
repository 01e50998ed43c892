// The abstract device interface through which every GPU user of the engine reaches a GPU.
// One object of a concrete back end (OpenCL, Metal) exists per compute interface; the
// device manager creates it, calls init once and enters it in the back-end table.
//
// Operations marked (ctx) work on the calling thread's context (currentThreadData). A call
// without one is a caller error: the back end reports it (requireContext) and raises a
// GPUError, so that the GPU road falls back to the CPU.
//
// A back end that overrides a copy operation adds `using GPUApi::memcpyHtoD;` (and so on)
// to keep the GPUBuffer overloads visible, and calls destroyDetachedContexts() first in
// its destructor.
#pragma once

#include "engine/runtime/locks.h"
#include "engine/gpu/gpu_completion.h"
#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brelka {

class GPUApi {
public:
    // Base of a back end's device record.
    struct BaseDeviceInfo {
        virtual ~BaseDeviceInfo() = default;

        std::optional<std::string> name;         // the device's short name
        std::optional<std::string> fullName;     // may be absent
        std::optional<std::string> displayName;  // unique name shown to people
        uint8_t index = kNoGPUDevice;            // device index within the back end
    };

    // Base of a back end's per-thread context record.
    struct BaseThreadData {
        virtual ~BaseThreadData() = default;
        // The handle that releaseContext hands out and attachContext takes back.
        virtual GPUContextHandle getHandle() const = 0;

        int64_t ownerThread = 0;           // currentThread() of the owner; 0 while detached
        uint8_t slotIndex = kNoGPUDevice;  // the device manager's index of the device
        uint8_t adopted = 0;               // wraps a queue that the host supplied
        uint8_t device = kNoGPUDevice;     // device index within the back end
        uint8_t profiling = 0;
    };

    // All ones: the amount of available memory is unknown.
    static constexpr uint64_t kUnknownMemory = ~uint64_t{0};
    static constexpr int kMaxStreams = 32;

    GPUApi() = default;
    GPUApi(const GPUApi&) = delete;
    GPUApi& operator=(const GPUApi&) = delete;
    virtual ~GPUApi();

    // --- the operations of a back end, in slot order ---
    virtual BaseDeviceInfo& getDeviceInfo(uint8_t device) = 0;
    virtual const BaseDeviceInfo& getDeviceInfo(uint8_t device) const = 0;

    virtual void memcpyHtoD(const void* source, GPUBufferHandle buffer, uint64_t offset,
                            uint64_t bytes) = 0;  // (ctx)
    virtual void memcpyHtoDRect(const void* host, uint64_t hostX, uint64_t hostY,
                                uint64_t hostPitch, GPUBufferHandle buffer, uint64_t offset,
                                uint64_t bufferX, uint64_t bufferY, uint64_t bufferPitch,
                                uint64_t width, uint64_t height) = 0;  // (ctx)
    virtual void memcpyDtoH(GPUBufferHandle buffer, uint64_t offset, void* destination,
                            uint64_t bytes) = 0;  // (ctx)
    virtual void memcpyDtoHRect(GPUBufferHandle buffer, uint64_t offset, uint64_t bufferX,
                                uint64_t bufferY, uint64_t bufferPitch, void* host,
                                uint64_t hostX, uint64_t hostY, uint64_t hostPitch,
                                uint64_t width, uint64_t height) = 0;  // (ctx)
    virtual void memcpyDtoD(GPUBufferHandle source, uint64_t sourceOffset,
                            GPUBufferHandle destination, uint64_t destinationOffset,
                            uint64_t bytes) = 0;  // (ctx)
    // False when the back end declines the copy (nothing was copied).
    virtual bool memcpyDtoDRect(GPUBufferHandle source, uint64_t sourceOffset,
                                uint64_t sourceX, uint64_t sourceY, uint64_t sourcePitch,
                                GPUBufferHandle destination, uint64_t destinationOffset,
                                uint64_t destinationX, uint64_t destinationY,
                                uint64_t destinationPitch, uint64_t width,
                                uint64_t height) = 0;  // (ctx)

    virtual int32_t getApiIndex() const = 0;
    virtual const char* getName() const = 0;
    virtual uint64_t getDeviceCount() const = 0;

    // Appends the check's lines to `report`; a back end calls this base first and then
    // adds its own refusals.
    virtual bool checkDevice(uint8_t device, const std::string& temporaryFolder,
                             std::string& report);
    // With noThrow a failure is reported and answered false instead of raised.
    virtual bool getDeviceMemory(uint8_t device, bool& limited32Bit, uint64_t& total,
                                 uint64_t& available, bool noThrow) = 0;
    virtual uint64_t getDeviceUIDAt(uint8_t device) const = 0;
    virtual uint64_t getDeviceUID(GPUStream stream) = 0;
    virtual uint64_t getNativeDeviceUID(GPUNativeDevice device) const = 0;
    virtual uint8_t findDeviceByUID(uint64_t uid) const = 0;  // kNoGPUDevice when absent
    virtual int32_t getDeviceArchCode(uint8_t device) const = 0;
    virtual int32_t getCurrentDeviceArchCode() = 0;  // (ctx)

    // Enumerates the devices once and names them (makeUniqueDeviceNames).
    virtual void init(std::string* report) = 0;
    virtual void createContext(uint8_t device, uint8_t slotIndex,
                               const std::string& temporaryFolder, bool profiling) = 0;
    virtual void adoptContext(GPUStream hostQueue, uint8_t device, uint8_t slotIndex,
                              const std::string& temporaryFolder) = 0;
    virtual void attachContext(GPUContextHandle handle) = 0;
    virtual void destroyContext() = 0;                          // (ctx)
    virtual void releaseContext(GPUContextHandle& handle) = 0;  // (ctx)

    virtual GPUStream acquireStream() = 0;                // (ctx), at most kMaxStreams
    virtual void releaseStream(GPUStream stream) = 0;     // (ctx)
    virtual GPUStream getCurrentStream() = 0;             // (ctx), null: default stream
    virtual void setCurrentStream(GPUStream stream) = 0;  // (ctx)
    virtual void flushCurrentStream() = 0;                // (ctx)
    virtual void flushStream(GPUStream stream) = 0;       // (ctx)

    // Records an event after the current stream's submitted work; with a notice, arms it
    // (armCompletionNotice) and fires it when that work has completed.
    virtual GPUEvent createEvent(GPUCompletionNotice* notice) = 0;  // (ctx)
    virtual void destroyEvent(GPUEvent& event) = 0;                 // (ctx), null allowed
    virtual void waitAndDestroy(GPUEvent& event) = 0;               // (ctx)
    virtual void waitOnCPUAndDestroy(GPUEvent& event) = 0;          // (ctx)
    virtual double timeBetweenEvents(GPUEvent first, GPUEvent second) = 0;  // (ctx)
    virtual double getEventTimestamp(GPUEvent event) = 0;                   // (ctx)
    virtual bool getEventStatus(GPUEvent& event) = 0;  // true when finished or null

    virtual bool supportsByteAddressableStore() = 0;  // (ctx)
    virtual void synchronize() = 0;                   // (ctx)
    virtual void ensureSynchronized() = 0;            // (ctx)
    virtual void markSynchronized() = 0;              // (ctx)

    virtual GPUBufferHandle mallocGPU(uint64_t bytes) = 0;  // (ctx)
    virtual void freeGPU(GPUBufferHandle buffer) = 0;       // (ctx), null allowed
    virtual bool pinMemory(void* address, uint64_t bytes) = 0;
    virtual void unpinMemory(void* address) = 0;

    virtual bool supportsRectCopies() = 0;      // (ctx)
    virtual bool getAuxDeviceFlag() = 0;        // (ctx)
    virtual int32_t getMaxThreadsPerGroup() = 0;  // (ctx)
    virtual uint8_t getCurrentDevice() = 0;     // (ctx)
    virtual bool isOutOfMemoryError(int32_t code) const = 0;
    virtual const char* getErrorString(int32_t code) const = 0;

    // --- typed copy wrappers: a GPUBuffer stands for (buffer, byte offset) ---
    void memcpyHtoD(const void* source, const GPUBuffer& destination, uint64_t bytes) {
        memcpyHtoD(source, destination.buffer, destination.byteOffset(), bytes);
    }
    void memcpyHtoDRect(const void* host, uint64_t hostX, uint64_t hostY, uint64_t hostPitch,
                        const GPUBuffer& buffer, uint64_t bufferX, uint64_t bufferY,
                        uint64_t bufferPitch, uint64_t width, uint64_t height) {
        memcpyHtoDRect(host, hostX, hostY, hostPitch, buffer.buffer, buffer.byteOffset(),
                       bufferX, bufferY, bufferPitch, width, height);
    }
    void memcpyDtoH(const GPUBuffer& source, void* destination, uint64_t bytes) {
        memcpyDtoH(source.buffer, source.byteOffset(), destination, bytes);
    }
    void memcpyDtoHRect(const GPUBuffer& buffer, uint64_t bufferX, uint64_t bufferY,
                        uint64_t bufferPitch, void* host, uint64_t hostX, uint64_t hostY,
                        uint64_t hostPitch, uint64_t width, uint64_t height) {
        memcpyDtoHRect(buffer.buffer, buffer.byteOffset(), bufferX, bufferY, bufferPitch, host,
                       hostX, hostY, hostPitch, width, height);
    }
    void memcpyDtoD(const GPUBuffer& source, const GPUBuffer& destination, uint64_t bytes) {
        memcpyDtoD(source.buffer, source.byteOffset(), destination.buffer,
                   destination.byteOffset(), bytes);
    }
    bool memcpyDtoDRect(const GPUBuffer& source, uint64_t sourceX, uint64_t sourceY,
                        uint64_t sourcePitch, const GPUBuffer& destination,
                        uint64_t destinationX, uint64_t destinationY,
                        uint64_t destinationPitch, uint64_t width, uint64_t height) {
        return memcpyDtoDRect(source.buffer, source.byteOffset(), sourceX, sourceY, sourcePitch,
                              destination.buffer, destination.byteOffset(), destinationX,
                              destinationY, destinationPitch, width, height);
    }

    // --- common state ---
    bool isInitialised() const { return initialised_; }

    // The calling thread's context: null when the back end is not initialised or the thread
    // holds none.
    BaseThreadData* currentThreadData() const;

    // Re-attaches and destroys every context that was left detached.
    void destroyDetachedContexts();

    // Number of contexts in the list, attached or not.
    size_t contextCount() const;

protected:
    void markInitialised() { initialised_ = true; }

    // The calling thread's context; without one the failure is reported and raised as a
    // GPUError (kind NoDeviceFound, device 255) naming `operation`.
    BaseThreadData& requireContext(const char* operation) const;
    template <class T>
    T& requireContextAs(const char* operation) const {
        return static_cast<T&>(requireContext(operation));
    }
    // Reports and raises for a device index at or beyond getDeviceCount().
    void requireDevice(uint8_t device, const char* operation) const;
    // Reports and raises when the calling thread already holds a context.
    void requireNoContext(const char* operation) const;

    // Appends a context owned by the calling thread.
    BaseThreadData& addContext(std::unique_ptr<BaseThreadData> context);
    // Removes a context from the list and hands it back.
    std::unique_ptr<BaseThreadData> takeContext(BaseThreadData& context);
    // Gives the detached context with this handle to the calling thread; null when none.
    BaseThreadData* claimDetachedContext(GPUContextHandle handle);
    // Detaches the context from its thread.
    void detachContext(BaseThreadData& context);

    // Raises the record after reporting it (GPUError::set, reportGPUError, throwGPUError).
    [[noreturn]] void raise(uint8_t device, GPUErrorKind kind, int32_t code,
                            const char* detail, const char* operation) const;

private:
    bool initialised_ = false;
    std::vector<std::unique_ptr<BaseThreadData>> contexts_;
    mutable CriticalSection contextsLock_;
};

// The back-end table, indexed by the back-end index (entry 0 stays empty). The device
// manager fills and empties it; GPUError messages look their back end up here.
GPUApi* gpuBackEnd(int32_t index);
void setGPUBackEnd(int32_t index, GPUApi* api);

inline constexpr size_t kGPUDeviceNameCapacity = 128;  // name plus terminator

enum class GPUDeviceNameKind : int {
    Name = 0,      // name
    FullName = 1,  // full name, else name
    Display = 2,   // display name, else name, else full name
};
// A name of the device of at most 127 characters; when none applies (and for an unknown
// kind) "<back end> device <index>". A device index out of range is reported.
std::string getDeviceNameText(const GPUApi& api, uint8_t device, int kind);
inline std::string getDeviceNameText(const GPUApi& api, uint8_t device,
                                     GPUDeviceNameKind kind) {
    return getDeviceNameText(api, device, static_cast<int>(kind));
}

// Gives the devices of the back end unique display names: duplicates of one base name get
// " #1", " #2"... in index order; a device without a name shows "<back end> device <index>".
void makeUniqueDeviceNames(GPUApi& api);

}  // namespace brelka
