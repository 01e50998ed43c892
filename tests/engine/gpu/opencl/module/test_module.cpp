#include "engine/gpu/opencl/module/test_module.h"

#include "engine/gpu/gpu_program.h"

#include <array>
#include <cstring>
#include <mutex>

namespace brelka::gpu_programs {
extern const unsigned char kTestModuleProgram[];
extern const size_t kTestModuleProgram_size;
}  // namespace brelka::gpu_programs

namespace brelka::test {
namespace {

constexpr char kBrokenSource[] = "__kernel void add_one(__global uint* data) { data[0] +=; }";
std::array<cl_kernel, 256> kernels{};

const UnpackedGPUProgram& program() {
    static const UnpackedGPUProgram unpacked = unpackGPUProgram(
        {gpu_programs::kTestModuleProgram, gpu_programs::kTestModuleProgram_size});
    return unpacked;
}

bool probe(const char* variant) {
    ++testModuleSwitches().probes;
    return std::strncmp(variant, "LLVMIR_addr", 11) == 0;
}

bool getBinary(const char*, int32_t& tag, const uint8_t*& data, size_t& length) {
    if (testModuleSwitches().failGetBinary) return false;
    tag = 7;
    if (testModuleSwitches().brokenSource) {
        data = reinterpret_cast<const uint8_t*>(kBrokenSource);
        length = sizeof kBrokenSource - 1;
        return true;
    }
    if (!program()) return false;
    data = program().data.get();
    length = program().size;
    return true;
}

bool createKernels(uint8_t, uint8_t slot, int32_t tag, cl_device_id, cl_program program) {
    if (testModuleSwitches().failCreateKernels || tag != 7) return false;
    const platform::opencl::OpenCLFunctions* cl = platform::opencl::openCLFunctions();
    cl_int error = CL_SUCCESS;
    cl_kernel kernel = cl->clCreateKernel(program, "add_one", &error);
    if (!kernel || error != CL_SUCCESS) return false;
    kernels[slot] = kernel;
    ++testModuleSwitches().kernelsCreated;
    return true;
}

void releaseKernels(uint8_t slot) {
    if (!kernels[slot]) return;
    platform::opencl::openCLFunctions()->clReleaseKernel(kernels[slot]);
    kernels[slot] = nullptr;
    ++testModuleSwitches().kernelsReleased;
}

}  // namespace

TestModuleSwitches& testModuleSwitches() {
    static TestModuleSwitches switches;
    return switches;
}

OpenCLKernelModule testOpenCLModule() {
    return OpenCLKernelModule{probe, getBinary, createKernels, releaseKernels};
}

cl_kernel testModuleKernel(uint8_t slot) { return kernels[slot]; }

}  // namespace brelka::test
