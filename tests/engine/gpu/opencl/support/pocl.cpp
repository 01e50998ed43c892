/*
 * Finds the machine's OpenCL once per process, and wraps a back end that is registered from its
 * construction until reset() or destruction.
 */
#include "engine/gpu/opencl/support/pocl.h"

#include "engine/gpu/gpu_device_acceptance.h"

#include <cstdlib>

namespace brelka::test {

const platform::opencl::OpenCLFunctions* realOpenCL() {
    // The cache directory is put in the environment before the table is loaded; a value already
    // there wins, because setenv gets overwrite 0.
    static const platform::opencl::OpenCLFunctions* table = [] {
#ifdef BRELKA_POCL_CACHE_DIR
        // Kernels compiled once are reused by later runs.
        setenv("POCL_CACHE_DIR", BRELKA_POCL_CACHE_DIR, 0);
#endif
        const platform::opencl::OpenCLFunctions* loaded = platform::opencl::openCLFunctions();
        if (!loaded) return loaded;
        cl_uint platforms = 0;
        if (loaded->clGetPlatformIDs(0, nullptr, &platforms) != CL_SUCCESS || platforms == 0) {
            return static_cast<const platform::opencl::OpenCLFunctions*>(nullptr);
        }
        return loaded;
    }();
    return table;
}

PoCLBackend::PoCLBackend() {
    setAcceptCPUOpenCLDevices(true);
    api_ = std::make_unique<GPUOpenCLApi>(OpenCLVendorRule::AnyVendor);
    api_->init(nullptr);
    // CPU devices are accepted only around construction and init().
    setAcceptCPUOpenCLDevices(false);
    setGPUBackEnd(kGPUBackEndOpenCL, api_.get());
}

PoCLBackend::~PoCLBackend() {
    // After reset() api_ is null, so no context is destroyed here.
    if (api_ && api_->currentThreadData()) api_->destroyContext();
    setGPUBackEnd(kGPUBackEndOpenCL, nullptr);
}

void PoCLBackend::reset() {
    setGPUBackEnd(kGPUBackEndOpenCL, nullptr);
    api_.reset();
}

}  // namespace brelka::test
