/*
 * Sets up a GPU manager on fake back ends for tests. The factory hands out dummy objects and
 * counts them, while the harness registers a creator for each wanted back end, starts the manager
 * and shuts it down on destruction. Tests reach the fakes through the raw pointers opencl and
 * metal, which are set when the manager runs the creators.
 */
#include "manager_harness.h"

namespace brelka::test {

// Returns a unique address to serve as an opaque handle; it points to a single char and must not
// be dereferenced as the type it is cast to. Each char has its own allocation, so growth of
// objects_ does not move it.
char* FakeContextFactory::make() {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.push_back(std::make_unique<char>('x'));
    return objects_.back().get();
}

GPUKernelLimits* FakeContextFactory::createContext(int32_t backEnd, uint8_t device) {
    // Thrown before the count goes up, so liveLimits covers successful calls.
    if (failCreateContext) {
        const GPUError error(backEnd, device, GPUErrorKind::InitModuleFailed, 0, "limits",
                             "createContext");
        throwGPUError(error);
    }
    ++liveLimits;
    return reinterpret_cast<GPUKernelLimits*>(make());
}

void FakeContextFactory::destroyContext(GPUKernelLimits* limits) {
    if (limits) --liveLimits;
}

GPUFilterContext* FakeContextFactory::createFrameCache(const void* jobSettings) {
    if (failCreateFrameCache) {
        throwGPUError(GPUError(1, 0, GPUErrorKind::NativeError, -5, "cache", "createFrameCache"));
    }
    ++liveCaches;
    // Stores the pointer, not the settings behind it.
    cacheSettings.push_back(jobSettings);
    return reinterpret_cast<GPUFilterContext*>(make());
}

void FakeContextFactory::resetFrameCache(GPUFilterContext* context) {
    if (context) ++resets;
}

void FakeContextFactory::destroyFrameCache(GPUFilterContext* context) {
    if (context) --liveCaches;
}

ManagerHarness::ManagerHarness(HarnessConfig config, GPUManagerOptions options,
                               const char* startText) {
    // These two values from config overwrite whatever the caller put into options.
    options.deviceLimit = config.deviceLimit;
    options.processingThreads = config.processingThreads;
    if (options.temporaryFolder.empty()) options.temporaryFolder = "/tmp";
    if (config.withOpenCL) {
        options.backEnds.push_back(GPUBackEndEntry{
            kGPUBackEndOpenCL,
            [](std::string* report, bool&) {
                *report += "OpenCL initialized successfully.\n";
                return true;
            },
            [this, devices = config.opencl]() {
                auto api = std::make_unique<FakeGPUApi>(kGPUBackEndOpenCL, devices);
                opencl = api.get();
                return std::unique_ptr<GPUApi>(std::move(api));
            }});
    }
    if (config.withMetal) {
        options.backEnds.push_back(GPUBackEndEntry{
            kGPUBackEndMetal,
            [](std::string* report, bool&) {
                *report += "Metal initialized successfully.\n";
                return true;
            },
            [this, devices = config.metal]() {
                auto api = std::make_unique<FakeGPUApi>(kGPUBackEndMetal, devices);
                metal = api.get();
                return std::unique_ptr<GPUApi>(std::move(api));
            }});
    }
    manager.init(&factory, startText, std::move(options));
}

ManagerHarness::~ManagerHarness() { manager.deinit(); }

void ManagerHarness::useAllDevices(bool gpuOnly) {
    GPUDeviceSettings settings;
    for (int i = 0; i < manager.deviceCount(); ++i) settings.use[i] = 1;
    // Called after the use flags are set, as it works from them.
    settings.recount();
    settings.useOnlyGPU = gpuOnly;
    manager.applySettings(settings);
}

// Fields other than the name keep their defaults, so these devices report uids 1000, 1001 and so
// on.
std::vector<FakeDevice> devicesNamed(std::initializer_list<const char*> names) {
    std::vector<FakeDevice> devices;
    for (const char* name : names) {
        FakeDevice d;
        d.name = name;
        devices.push_back(d);
    }
    return devices;
}

}  // namespace brelka::test
