// The OpenCL back end of the device interface. It enumerates the OpenCL platforms and their
// GPU devices (and CPU devices when the engine accepts them), checks which devices the
// filter may use, gives each calling thread its own OpenCL context with a default queue and
// up to 32 further queues (streams), and builds the programs of every registered OpenCL
// kernel module for that context. Every OpenCL call goes through the function table of
// platform/opencl, opened at run time.
#pragma once

#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_manager.h"
#include "platform/opencl/opencl_functions.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brelka {

// Which platform vendors init and checkOpenCLSupport accept. On macOS the system's own
// platform ("Apple") is the only one; elsewhere every vendor's platform is considered (the
// profile and version checks still apply).
enum class OpenCLVendorRule {
    AppleOnly,
    AnyVendor,
};
OpenCLVendorRule platformOpenCLVendorRule();
bool openCLVendorAccepted(std::string_view vendor, OpenCLVendorRule rule);

// The callbacks of one OpenCL kernel module (a kernel set's programs and kernels). A module
// is registered once at start-up; the back end asks it for the program of a device's
// variant ("LLVMIR_addr64_wf64"...) when a context is set up.
struct OpenCLKernelModule {
    // Whether the module has a program for the variant.
    bool (*probe)(const char* variant) = nullptr;
    // The program of the variant (OpenCL C source text) with the module's tag.
    bool (*getBinary)(const char* variant, int32_t& tag, const uint8_t*& data,
                      size_t& length) = nullptr;
    // Creates the module's kernels from the built program for the context's slot.
    bool (*createKernels)(uint8_t device, uint8_t slot, int32_t tag, cl_device_id deviceId,
                          cl_program program) = nullptr;
    void (*releaseKernels)(uint8_t slot) = nullptr;

    bool operator==(const OpenCLKernelModule&) const = default;
};

// Appends a module to the process-wide table; removes every entry equal in all four
// callbacks, keeping the order of the rest.
void registerOpenCLKernelModule(const OpenCLKernelModule& module);
void unregisterOpenCLKernelModule(const OpenCLKernelModule& module);
std::vector<OpenCLKernelModule> registeredOpenCLKernelModules();

// The variant name of a device's programs: "LLVMIR_addr<address bits>_wf<wavefront>".
std::string openCLProgramVariant(int32_t addressBits, int32_t wavefrontWidth);

class GPUOpenCLApi : public GPUApi {
public:
    struct PlatformInfo {
        cl_platform_id id = nullptr;
        int32_t version = 0;     // major * 100 + minor
        int32_t driverDate = 0;  // year * 10000 + month * 100 + day
        int32_t driverTime = 0;  // hours * 10000 + minutes * 100 + seconds
        uint32_t deviceCount = 0;
        std::string vendor;
        bool accepted = false;  // the profile and the version passed
        bool devicesQueried = false;
    };

    struct DeviceInfo : BaseDeviceInfo {
        bool initialised = false;  // every query of init succeeded
        int32_t generation = 0;    // 0: unknown model
        int32_t archCode = 0;
        int32_t wavefrontWidth = 0;  // 32, 64, or 0 for an unknown model
        cl_device_id id = nullptr;   // also the device's unique id
        int32_t platform = -1;       // index into the platform records
        int32_t version = 0;         // major * 100 + minor
        int32_t driverMajor = 0;
        int32_t driverMinor = 0;
        bool driverLC = false;
        int32_t addressBits = 0;
        bool cpu = false;  // an OpenCL CPU device (accepted by the engine setting)
        bool byteAddressableStore = false;
        bool amdAttributeQuery = false;
        bool mayCopyHtoDRect = true;
        bool mayCopyDtoHRect = false;
        uint64_t maxWorkGroupSize = 0;
    };

    struct Queue {
        cl_command_queue queue = nullptr;
        bool idle = true;
        bool external = false;  // the host's queue: never finished or released here
    };

    struct ThreadData : BaseThreadData {
        GPUContextHandle getHandle() const override { return defaultQueue.queue; }

        cl_context context = nullptr;
        cl_device_id deviceId = nullptr;
        cl_command_queue_properties properties = 0;
        Queue defaultQueue;
        std::array<Queue, kMaxStreams> streams{};
        int created = 0;   // streams created
        int acquired = 0;  // streams handed out: the first `acquired` of the array
        int current = -1;  // index of the current stream, -1 for the default queue
        std::vector<OpenCLKernelModule> modules;  // the module table when the context was made
        std::vector<cl_program> programs;         // one per module, null when not built
        size_t loadedModules = 0;

        Queue& currentQueue() { return current < 0 ? defaultQueue : streams[current]; }
    };

    // The back end over the process-wide function table (openCLFunctions, taken once here),
    // or over `table`; the table must outlive the back end.
    explicit GPUOpenCLApi(OpenCLVendorRule rule = platformOpenCLVendorRule(),
                          const platform::opencl::OpenCLFunctions* table = nullptr);
    ~GPUOpenCLApi() override;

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

    int32_t getApiIndex() const override { return kGPUBackEndOpenCL; }
    const char* getName() const override { return "OpenCL"; }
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
    bool isOutOfMemoryError(int32_t code) const override { return code == CL_MEM_OBJECT_ALLOCATION_FAILURE; }
    const char* getErrorString(int32_t code) const override;

    // For the kernel sets: the calling thread's current queue (the default queue when no
    // stream is current), its context, and marking the current queue busy after a launch.
    cl_command_queue currentQueue();
    cl_context currentContext();
    void markCurrentStreamBusy();

    const std::vector<PlatformInfo>& platforms() const { return platforms_; }
    bool hasDevice32Bit() const { return some32Bit_; }
    bool hasDevice64Bit() const { return some64Bit_; }
    const platform::opencl::OpenCLFunctions& functions() const { return cl_; }

private:
    struct LoadFailure {
        cl_int code = CL_SUCCESS;
        GPUErrorKind kind = GPUErrorKind::Success;
        std::string detail;
    };

    ThreadData& current(const char* operation) const {
        return requireContextAs<ThreadData>(operation);
    }
    void report(uint8_t device, GPUErrorKind kind, int32_t code, const char* detail,
                const char* operation, std::string* target = nullptr) const;
    void queryPlatform(cl_platform_id id, std::string* report);
    void queryDevice(DeviceInfo& device, std::string* report);
    void initContext(cl_context context, cl_device_id deviceId, uint8_t device,
                     uint8_t slotIndex, bool profiling, cl_command_queue hostQueue);
    LoadFailure loadProgramForModule(const OpenCLKernelModule& module, ThreadData& context);
    // Finishes the queue unless it is idle or external; the failure code, else CL_SUCCESS.
    cl_int finishQueue(Queue& queue);
    void finishQueues(ThreadData& context, bool onlyBusy, const char* operation);
    bool markerWithWaitList(const ThreadData& context) const;
    bool copyBlocks(ThreadData& context) const { return context.current < 0; }

    OpenCLVendorRule vendorRule_;
    const platform::opencl::OpenCLFunctions& cl_;
    std::vector<PlatformInfo> platforms_;
    std::vector<DeviceInfo> devices_;
    bool some32Bit_ = false;
    bool some64Bit_ = false;
};

// The calling thread's queue and context on the OpenCL back end, and the busy mark after a
// kernel launch; `api` must be the OpenCL back end.
cl_command_queue getCurrentOpenCLQueue(GPUApi& api);
cl_context getCurrentOpenCLContext(GPUApi& api);
void markCurrentStreamBusy(GPUApi& api);

// The OpenCL part of the device self-test report: whether OpenCL can start, with the lines
// for the report (when one is given).
bool checkOpenCLSupport(std::string* report,
                        OpenCLVendorRule rule = platformOpenCLVendorRule());

// The back end's entry for the device manager (start-up check and constructor).
GPUBackEndEntry openCLBackEndEntry();

}  // namespace brelka
