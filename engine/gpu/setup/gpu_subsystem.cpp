#include "engine/gpu/setup/gpu_subsystem.h"

#include "engine/filter/gpu_context_factory.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/metal/gpu_filter_kernels_metal.h"
#include "engine/gpu/metal/gpu_metal_api.h"
#include "engine/gpu/metal/gpu_plane_kernels_metal.h"
#include "engine/gpu/metal/gpu_sad_kernels_metal.h"
#include "engine/gpu/metal/gpu_support_kernels_metal.h"
#include "engine/gpu/opencl/gpu_filter_kernels_opencl.h"
#include "engine/gpu/opencl/gpu_opencl_api.h"
#include "engine/gpu/opencl/gpu_plane_kernels_opencl.h"
#include "engine/gpu/opencl/gpu_sad_kernels_opencl.h"
#include "engine/gpu/opencl/gpu_support_kernels_opencl.h"
#include "platform/metal/metal_configuration.h"

#include <array>
#include <memory>
#include <mutex>

namespace brelka {
namespace {

struct KernelSetModule {
    const char* name;
    void (*registerSet)();
    void (*unregisterSet)();
};

// The kernel sets that exist.
constexpr KernelSetModule kSADOpenCL{"OpenCL A", GPUSADKernelsOpenCLModule::registerKernelSet,
                                     GPUSADKernelsOpenCLModule::unregisterKernelSet};
constexpr KernelSetModule kFilterOpenCL{"OpenCL B", GPUFilterKernelsOpenCLModule::registerKernelSet,
                                        GPUFilterKernelsOpenCLModule::unregisterKernelSet};
constexpr KernelSetModule kPlaneOpenCL{"OpenCL C", GPUPlaneKernelsOpenCLModule::registerKernelSet,
                                       GPUPlaneKernelsOpenCLModule::unregisterKernelSet};
constexpr KernelSetModule kSupportOpenCL{"OpenCL D", GPUSupportKernelsOpenCLModule::registerKernelSet,
                                         GPUSupportKernelsOpenCLModule::unregisterKernelSet};
constexpr KernelSetModule kSADMetal{"Metal A", registerSADKernelsMetal, unregisterSADKernelsMetal};
constexpr KernelSetModule kFilterMetal{"Metal B", registerFilterKernelsMetal, unregisterFilterKernelsMetal};
constexpr KernelSetModule kPlaneMetal{"Metal C", registerPlaneKernelsMetal, unregisterPlaneKernelsMetal};
constexpr KernelSetModule kSupportMetal{"Metal D", registerSupportKernelsMetal, unregisterSupportKernelsMetal};
// Registration: OpenCL A, B, C, D, then Metal A, B, C, D; unregistration: OpenCL B, C, A, D,
// then Metal B, C, A, D.
constexpr std::array<const KernelSetModule*, 8> kRegistration = {&kSADOpenCL,   &kFilterOpenCL, &kPlaneOpenCL,
                                                                 &kSupportOpenCL, &kSADMetal,    &kFilterMetal,
                                                                 &kPlaneMetal,    &kSupportMetal};
constexpr std::array<const KernelSetModule*, 8> kUnregistration = {&kFilterOpenCL, &kPlaneOpenCL, &kSADOpenCL,
                                                                   &kSupportOpenCL, &kFilterMetal, &kPlaneMetal,
                                                                   &kSADMetal,      &kSupportMetal};

struct Subsystem {
    std::mutex lock;
    std::unique_ptr<CoreGPUContextFactory> factory;
    GpuLayerComponents previous;
};

Subsystem& subsystem() {
    static Subsystem* instance = new Subsystem;  // lives to the end of the process
    return *instance;
}

void deinitLocked(Subsystem& s) {
    if (!s.factory) return;
    setGpuLayerComponents(std::move(s.previous));
    s.previous = GpuLayerComponents{};
    s.factory.reset();
    for (const KernelSetModule* module : kUnregistration) module->unregisterSet();
}

}  // namespace

void initGPUSubsystem() {
    Subsystem& s = subsystem();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.factory) return;
    for (const KernelSetModule* module : kRegistration) module->registerSet();
    s.factory = std::make_unique<CoreGPUContextFactory>();
    GpuLayerComponents components;
    components.backEnds.push_back(openCLBackEndEntry());
    // The Metal stand-in offers devices only when a device file is named.
    platform::metal::loadConfigurationFromEnvironment();
    components.backEnds.push_back(metalBackEndEntry());
    components.factory = s.factory.get();
    s.previous = setGpuLayerComponents(std::move(components));
}

void deinitGPUSubsystem() {
    Subsystem& s = subsystem();
    std::lock_guard<std::mutex> guard(s.lock);
    deinitLocked(s);
}

CoreGPUContextFactory* gpuSubsystemFactory() {
    Subsystem& s = subsystem();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.factory.get();
}

std::vector<std::string> gpuKernelSetRegistrationOrder() {
    std::vector<std::string> names;
    for (const KernelSetModule* module : kRegistration) names.emplace_back(module->name);
    return names;
}

std::vector<std::string> gpuKernelSetUnregistrationOrder() {
    std::vector<std::string> names;
    for (const KernelSetModule* module : kUnregistration) names.emplace_back(module->name);
    return names;
}

}  // namespace brelka
