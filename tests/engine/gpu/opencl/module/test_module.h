// A small OpenCL kernel module for the back end's tests: its program (packed at build time
// by brelka-gpu-pack) holds one kernel, "add_one". Switches make each callback fail.
#pragma once

#include "engine/gpu/opencl/gpu_opencl_api.h"

#include <atomic>
#include <cstdint>

namespace brelka::test {

struct TestModuleSwitches {
    std::atomic<bool> failGetBinary{false};
    std::atomic<bool> brokenSource{false};  // hands out a program with a syntax error
    std::atomic<bool> failCreateKernels{false};
    std::atomic<int> probes{0};
    std::atomic<int> kernelsCreated{0};
    std::atomic<int> kernelsReleased{0};
};

TestModuleSwitches& testModuleSwitches();
OpenCLKernelModule testOpenCLModule();

// The module's kernel of a context slot (null when none was created).
cl_kernel testModuleKernel(uint8_t slot);

// Registers the module while it lives.
class RegisteredTestModule {
public:
    RegisteredTestModule() { registerOpenCLKernelModule(testOpenCLModule()); }
    ~RegisteredTestModule() { unregisterOpenCLKernelModule(testOpenCLModule()); }
};

}  // namespace brelka::test
