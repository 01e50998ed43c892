// The stand-in's process-wide state: configuration, device list, diagnostics, test controls.
#include "platform/metal/metal_p.h"
#include "platform/metal/metal_testing.h"

#include <cstdio>
#include <set>

namespace platform::metal {
namespace detail {

Runtime& runtime() {
    static Runtime* instance = new Runtime;  // never destroyed: see Runtime
    return *instance;
}

void diagnose(const std::string& text) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.diagnosticMutex);
    if (rt.diagnosticHandler) {
        rt.diagnosticHandler(text);
    } else {
        std::fprintf(stderr, "Metal stand-in: %s\n", text.c_str());
    }
}

Tracked::Tracked() { runtime().liveObjects.fetch_add(1); }
Tracked::~Tracked() { runtime().liveObjects.fetch_sub(1); }

namespace {

std::string deviceName(const ClFunctions& cl, cl_device_id device) {
    char name[256] = {};
    if (cl.clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof(name) - 1, name, nullptr) != CL_SUCCESS)
        return {};
    return name;
}

std::vector<cl_device_id> openCLDevices(const ClFunctions& cl) {
    std::vector<cl_device_id> devices;
    cl_uint platformCount = 0;
    if (cl.clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0)
        return devices;
    std::vector<cl_platform_id> platforms(platformCount);
    if (cl.clGetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS) return devices;
    for (cl_platform_id platform : platforms) {
        cl_uint count = 0;
        if (cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &count) != CL_SUCCESS || count == 0)
            continue;
        std::vector<cl_device_id> found(count);
        if (cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, count, found.data(), nullptr) == CL_SUCCESS)
            devices.insert(devices.end(), found.begin(), found.end());
    }
    return devices;
}

std::shared_ptr<DeviceImpl> makeDevice(const ClFunctions& cl, const std::vector<cl_device_id>& clDevices,
                                       DeviceDescription description, size_t index) {
    cl_device_id chosen = nullptr;
    for (cl_device_id candidate : clDevices) {
        if (deviceName(cl, candidate).starts_with(description.openCLDevice)) {
            chosen = candidate;
            break;
        }
    }
    if (!chosen) {
        diagnose("no OpenCL device for \"" + description.name + "\"" +
                 (description.openCLDevice.empty() ? "" : " (\"" + description.openCLDevice + "\")"));
        return nullptr;
    }
    cl_int status = CL_SUCCESS;
    cl_context context = cl.clCreateContext(nullptr, 1, &chosen, nullptr, nullptr, &status);
    if (!context) {
        diagnose("cannot make an OpenCL context for \"" + description.name + "\": error " +
                 std::to_string(status));
        return nullptr;
    }
    cl_command_queue hostQueue = cl.clCreateCommandQueue(context, chosen, 0, &status);
    if (!hostQueue) {
        cl.clReleaseContext(context);
        diagnose("cannot make an OpenCL queue for \"" + description.name + "\"");
        return nullptr;
    }
    if (description.registryID == 0) description.registryID = 0x100000000ull + index + 1;
    return std::make_shared<DeviceImpl>(description, index, cl, chosen, context, hostQueue);
}

// Ends every wait and hold that began before now.
void endWaitsLocked(Runtime& rt) {
    ++rt.epoch;
    rt.changed.notify_all();
}

// At process exit no queue may wait for ever on an event nobody will signal.
struct EndWaitsAtExit {
    ~EndWaitsAtExit() {
        Runtime& rt = runtime();
        std::lock_guard<std::mutex> guard(rt.gate);
        endWaitsLocked(rt);
    }
} endWaitsAtExit;

// Reads the environment's device file when the module is loaded.
struct LoadAtStart {
    LoadAtStart() { loadConfigurationFromEnvironment(); }
} loadAtStart;

void clearInjectionsLocked(Runtime& rt) {
    rt.failBufferAllocations = 0;
    rt.failEventCreation = false;
    rt.failNextLibrary.reset();
    rt.failFunctions.clear();
    rt.failPipelines.clear();
    rt.dispatchRule = {};
}

DeviceImpl& impl(const Device& device) {
    return const_cast<DeviceImpl&>(static_cast<const DeviceImpl&>(device));
}

}  // namespace

bool takeDispatchFailure(const Device& device, testing::DispatchFailure& how, std::string& description) {
    Runtime& rt = runtime();
    rt.computeEncoders.fetch_add(1);
    std::lock_guard<std::mutex> guard(rt.mutex);
    Runtime::DispatchRule& rule = rt.dispatchRule;
    if (rule.first == 0 || (rule.device && rule.device != &device)) return false;
    const int64_t ordinal = ++rule.counted;
    if (ordinal < rule.first || (rule.last >= 0 && ordinal > rule.last)) return false;
    how = rule.how;
    description = rule.description;
    return true;
}

void makeDevicesLocked(Runtime& rt) {
    if (rt.devicesMade) return;
    rt.devicesMade = true;
    if (rt.configuration.devices.empty()) return;
    const ClFunctions* cl = clFunctions();
    if (!cl) {
        diagnose("OpenCL is not available: no devices");
        return;
    }
    const std::vector<cl_device_id> clDevices = openCLDevices(*cl);
    for (size_t i = 0; i < rt.configuration.devices.size(); ++i) {
        if (auto device = makeDevice(*cl, clDevices, rt.configuration.devices[i], i))
            rt.devices.push_back(std::move(device));
    }
}

}  // namespace detail

using namespace detail;

std::vector<std::shared_ptr<Device>> copyAllDevices() {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.mutex);
    makeDevicesLocked(rt);
    return {rt.devices.begin(), rt.devices.end()};
}

std::shared_ptr<Device> createSystemDefaultDevice() {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.mutex);
    makeDevicesLocked(rt);
    if (rt.configuration.defaultDevice) {
        for (const auto& device : rt.devices)
            if (device->index() == *rt.configuration.defaultDevice) return device;
    }
    return rt.devices.empty() ? nullptr : rt.devices.front();
}

void setDiagnosticHandler(DiagnosticHandler handler) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.diagnosticMutex);
    rt.diagnosticHandler = std::move(handler);
}

bool setConfiguration(const Configuration& configuration) {
    std::set<uint64_t> ids;
    for (const DeviceDescription& d : configuration.devices) {
        const Size& t = d.maxThreadsPerThreadgroup;
        if (d.name.empty() || d.memoryBytes == 0 || t.width == 0 || t.height == 0 || t.depth == 0 ||
            (d.registryID != 0 && !ids.insert(d.registryID).second)) {
            diagnose("configuration refused: device \"" + d.name + "\" is incomplete or repeats a registry id");
            return false;
        }
    }
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.mutex);
    if (rt.liveObjects.load() != 0) {
        diagnose("configuration refused: " + std::to_string(rt.liveObjects.load()) +
                 " stand-in objects are still alive");
        return false;
    }
    rt.configuration = configuration;
    rt.failBufferAllocations = configuration.failBufferAllocations;
    rt.failEventCreation = configuration.failEventCreation;
    rt.devices.clear();
    rt.devicesMade = false;
    return true;
}

namespace testing {

void failBufferAllocations(int count) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.mutex);
    rt.failBufferAllocations = count;
}

void setDeviceMemoryLimit(const Device& device, uint64_t bytes) { impl(device).setMemoryLimit(bytes); }

void failEventCreation(bool fail) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.mutex);
    rt.failEventCreation = fail;
}

void failCommandBuffers(const Device& device, uint64_t first, uint64_t count,
                        const std::string& description) {
    impl(device).setFailurePlan(first, count, description);
}

void failDispatches(int nth, int times, DispatchFailure how, const std::string& description,
                    const Device* device) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.mutex);
    rt.dispatchRule = {};
    if (nth < 1 || times == 0) return;
    rt.dispatchRule.first = nth;
    rt.dispatchRule.last = times < 0 ? -1 : nth + times - 1;
    rt.dispatchRule.how = how;
    rt.dispatchRule.description = description;
    rt.dispatchRule.device = device;
}

void failNextLibrary(const std::string& description) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.mutex);
    rt.failNextLibrary = description;
}

void failFunction(const std::string& name) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.mutex);
    rt.failFunctions.insert(name);
}

void failPipeline(const std::string& functionName, const std::string& description) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.mutex);
    rt.failPipelines[functionName] = description;
}

void setDispatchTrace(bool on) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.traceMutex);
    rt.tracing = on;
    rt.trace.clear();
}

std::vector<TracedDispatch> dispatchTrace() {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.traceMutex);
    return rt.trace;
}

void clearInjections() {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.mutex);
    clearInjectionsLocked(rt);
}

void holdDevice(const Device& device) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.gate);
    impl(device).hold.take(rt.epoch);
}

void releaseDevice(const Device& device) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.gate);
    impl(device).hold.give(rt.epoch);
    rt.changed.notify_all();
}

void holdQueue(const CommandQueue& queue) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.gate);
    static_cast<const QueueImpl&>(queue).core().hold.take(rt.epoch);
}

void releaseQueue(const CommandQueue& queue) {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.gate);
    static_cast<const QueueImpl&>(queue).core().hold.give(rt.epoch);
    rt.changed.notify_all();
}

Counters counters() {
    Runtime& rt = runtime();
    Counters result;
    {
        std::lock_guard<std::mutex> guard(rt.mutex);
        for (const auto& device : rt.devices)
            result.devices.push_back({device->liveBuffers(), device->liveBufferBytes(), device->bufferAllocations(),
                                      device->writeCombinedAllocations()});
    }
    result.liveObjects = rt.liveObjects.load();
    result.workerThreads = rt.workerThreads.load();
    result.commandBuffersCommitted = rt.committed.load();
    result.commandBuffersCompleted = rt.completed.load();
    result.commandBuffersFailed = rt.failed.load();
    result.libraryBuilds = rt.libraryBuilds.load();
    result.computeEncoders = rt.computeEncoders.load();
    return result;
}

void reset() {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.mutex);
    {
        std::lock_guard<std::mutex> gateGuard(rt.gate);
        endWaitsLocked(rt);
    }
    rt.configuration = {};
    rt.devices.clear();
    rt.devicesMade = false;
    clearInjectionsLocked(rt);
    setDispatchTrace(false);
    rt.libraryBuilds = 0;
    rt.committed = 0;
    rt.completed = 0;
    rt.failed = 0;
    rt.computeEncoders = 0;
}

}  // namespace testing
}  // namespace platform::metal
