// The GPU road on the machine's OpenCL implementation for one test suite: the PoCL CPU
// device accepted, the kernel sets registered and the factory made by initGPUSubsystem, the
// GPU layer started, a job holding the device, and the test thread bound to its slot.
#pragma once

#include "engine/gpu/gpu_manager.h"

namespace brelka::test {

// Puts every accepted device of the manager in use.
void useAllGPUDevices(GPUManager& manager);

class PoCLSession {
public:
    PoCLSession();
    ~PoCLSession();
    PoCLSession(const PoCLSession&) = delete;
    PoCLSession& operator=(const PoCLSession&) = delete;

    // False when the machine has no OpenCL device (the tests then skip).
    bool ready() const { return bound_; }
    GPUManager& manager() { return *manager_; }
    GPUApi& api() { return *manager_->currentApi(); }

private:
    GPUManager* manager_ = nullptr;
    GPUJobDevices job_;
    bool held_ = false;
    bool bound_ = false;
};

}  // namespace brelka::test
