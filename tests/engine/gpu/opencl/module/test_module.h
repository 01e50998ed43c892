// A small OpenCL kernel set for the back end's and the kernel-set machinery's tests, built
// like the real sets: four program variants packed at build time, a base with two kernels
// ("add_one", "scale_by") and one leaf per variant, stored in its own per-device table.
// Switches make the module's callbacks fail.
#pragma once

#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/opencl/opencl_kernel_set.h"

#include <atomic>
#include <cstdint>

namespace brelka::test {

class GPUTestKernels : public GPUKernelSet {
public:
    virtual void addOne(const GPULaunchSize& groups, const GPULaunchSize& local,
                        GPUBufferHandle buffer, int64_t offset, uint32_t count) = 0;
    virtual void scaleBy(const GPULaunchSize& groups, const GPULaunchSize& local,
                         GPUBufferHandle buffer, int64_t offset, uint32_t factor,
                         uint32_t count) = 0;
};

class GPUTestKernelsOpenCL : public OpenCLKernelSetBase<GPUTestKernels, 2> {
public:
    bool createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId, cl_program program);

    void addOne(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle buffer,
                int64_t offset, uint32_t count) override;
    void scaleBy(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle buffer,
                 int64_t offset, uint32_t factor, uint32_t count) override;

    // add_one with argument sizes, masked positions and key of the test's choice.
    void addOneRaw(const GPULaunchSize& groups, const GPULaunchSize& local,
                   GPUBufferHandle buffer, int64_t offset, uint32_t count,
                   std::array<size_t, 3> sizes, std::array<uint32_t, 3> maskedPositions,
                   uint32_t key);
};

struct TestKernelTraits {
    using Set = GPUTestKernels;
    using Object = GPUTestKernelsOpenCL;
    static GPUKernelSetTable<GPUTestKernels>& table();
    static std::array<OpenCLProgramBlob, 4> blobs();
    static std::unique_ptr<GPUTestKernelsOpenCL> make(uint32_t variant);
};
using TestKernelModule = OpenCLKernelSetModule<TestKernelTraits>;

struct TestModuleSwitches {
    std::atomic<bool> failGetBinary{false};
    std::atomic<bool> brokenSource{false};  // hands out a program with a syntax error
    std::atomic<bool> failCreateKernels{false};
    std::atomic<int> kernelsCreated{0};
    std::atomic<int> kernelsReleased{0};
};

TestModuleSwitches& testModuleSwitches();
// The module's callbacks, with the switches in front of the kernel-set module's.
OpenCLKernelModule testOpenCLModule();

// The test set of a context slot (null when none was created).
GPUTestKernelsOpenCL* testKernelSet(uint8_t slot);

// Registers the module while it lives.
class RegisteredTestModule {
public:
    RegisteredTestModule() { registerOpenCLKernelModule(testOpenCLModule()); }
    ~RegisteredTestModule() {
        unregisterOpenCLKernelModule(testOpenCLModule());
        TestKernelModule::cache().release();
    }
};

}  // namespace brelka::test
