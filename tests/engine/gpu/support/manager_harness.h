// A device manager started with fake back ends and a recording context factory.
#pragma once

#include "engine/gpu/gpu_context_factory.h"
#include "engine/gpu/gpu_manager.h"
#include "fake_gpu_api.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brelka::test {

// Counts context and cache calls for the tests; prepareFrameCache, releaseFrameCache and
// clearBuffer do nothing, so they leave no trace here.
class FakeContextFactory : public GPUContextFactory {
public:
    GPUKernelLimits* createContext(int32_t backEnd, uint8_t device) override;
    void destroyContext(GPUKernelLimits* limits) override;
    GPUFilterContext* createFrameCache(const void* jobSettings) override;
    void prepareFrameCache(GPUFilterContext*, const void*) override {}
    void resetFrameCache(GPUFilterContext* context) override;
    void releaseFrameCache(GPUFilterContext*) override {}
    void destroyFrameCache(GPUFilterContext* context) override;
    void clearBuffer(GPUKernelLimits*, const GPUBuffer&) override {}

    bool failCreateContext = false;
    bool failCreateFrameCache = false;
    int liveLimits = 0;
    int liveCaches = 0;
    int resets = 0;
    // Bare addresses that keep nothing alive: compare them, and read through one only while the
    // settings object still exists.
    std::vector<const void*> cacheSettings;

private:
    std::mutex mutex_;
    // Each element is its own heap allocation, so its address stays the same when the vector
    // grows.
    std::vector<std::unique_ptr<char>> objects_;
    char* make();
};

// The defaults switch OpenCL on with an empty device list and leave Metal off, so a test that
// needs devices fills the list of its back end.
struct HarnessConfig {
    std::vector<FakeDevice> opencl;
    std::vector<FakeDevice> metal;
    bool withOpenCL = true;
    bool withMetal = false;
    int deviceLimit = 16;
    int processingThreads = 1;
};

class ManagerHarness {
public:
    explicit ManagerHarness(HarnessConfig config, GPUManagerOptions options = {},
                            const char* startText = nullptr);
    ~ManagerHarness();

    // Built before factory and destroyed after it, because members follow their order of
    // declaration. Teardown that needs both alive belongs in the destructor body.
    GPUManager manager;
    FakeContextFactory factory;
    FakeGPUApi* opencl = nullptr;  // owned by the manager
    FakeGPUApi* metal = nullptr;

    // Uses every accepted device.
    void useAllDevices(bool gpuOnly = false);
};

// Devices named `name` with the memory the tests expect.
std::vector<FakeDevice> devicesNamed(std::initializer_list<const char*> names);

}  // namespace brelka::test
