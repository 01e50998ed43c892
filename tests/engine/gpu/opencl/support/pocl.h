// Helpers of the tests that run on the OpenCL implementation of the machine (PoCL's CPU
// device in CI): the real function table, with PoCL's kernel cache kept in the build tree.
#pragma once

#include "engine/gpu/opencl/gpu_opencl_api.h"
#include "platform/opencl/opencl_functions.h"

#include <memory>

namespace brelka::test {

// The loaded OpenCL table, or null when the machine has no OpenCL platform with a CPU
// device (the test then skips).
const platform::opencl::OpenCLFunctions* realOpenCL();

// An OpenCL back end over the current OpenCL table (a fault injector's when one is
// installed) with the CPU devices accepted, entered in the back-end table for the error
// messages while it lives; its destructor destroys the calling thread's context.
class PoCLBackend {
public:
    PoCLBackend();
    ~PoCLBackend();
    PoCLBackend(const PoCLBackend&) = delete;
    PoCLBackend& operator=(const PoCLBackend&) = delete;

    GPUOpenCLApi& operator*() { return *api_; }
    GPUOpenCLApi* operator->() { return api_.get(); }
    // Destroys the back end now (its destructor destroys the contexts left detached).
    void reset();

private:
    std::unique_ptr<GPUOpenCLApi> api_;
};

}  // namespace brelka::test
