// The four Metal kernel families together: each device gets the leaf of its wavefront width
// in every family's table, with a pipeline for every kernel the OpenCL road built and a zero
// maximum-thread entry for every slot without one, and destroying the context empties them.
#include "support/metal_backend_fixture.h"

#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/metal/gpu_filter_kernels_metal.h"
#include "engine/gpu/metal/gpu_plane_kernels_metal.h"
#include "engine/gpu/metal/gpu_sad_kernels_metal.h"
#include "engine/gpu/metal/gpu_support_kernels_metal.h"

#include <set>

namespace brelka::test {
namespace {

namespace mtl = platform::metal;

class MetalKernelFamilies : public MetalBackEndTest {
protected:
    std::vector<mtl::DeviceDescription> devices() const override {
        return {standInDevice("AMD Radeon Pro Vega 56"), standInDevice("AMD Radeon Pro 5500M")};
    }
    void SetUp() override {
        MetalBackEndTest::SetUp();
        if (IsSkipped()) return;
        registerSADKernelsMetal();
        registerFilterKernelsMetal();
        registerPlaneKernelsMetal();
        registerSupportKernelsMetal();
    }
    void TearDown() override {
        if (api_ && api_->currentThreadData()) api_->destroyContext();
        unregisterFilterKernelsMetal();
        unregisterPlaneKernelsMetal();
        unregisterSADKernelsMetal();
        unregisterSupportKernelsMetal();
        MetalBackEndTest::TearDown();
    }
};

// Every slot of a set with a kernel has a pipeline maximum; the others stay at zero.
template <class Object, class Slots>
void expectPipelinesOfTheBuiltSlots(const Object& set, const Slots& slots, size_t kernels) {
    std::set<size_t> built;
    for (const auto& slot : slots) built.insert(static_cast<size_t>(slot.slot - 2));
    for (size_t k = 0; k < kernels; ++k) {
        if (built.count(k)) {
            EXPECT_GT(set.maxThreadsPerKernel()[k], 0u) << "slot " << k + 2;
        } else {
            EXPECT_EQ(set.maxThreadsPerKernel()[k], 0u) << "slot " << k + 2;
        }
    }
}

TEST_F(MetalKernelFamilies, EachDeviceGetsTheLeavesOfItsWavefront) {
    for (uint8_t device : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(device));
        api_->createContext(device, 6, "/tmp/", false);
        GPUSADKernels* sad = sadKernelSets().at(6);
        GPUFilterKernels* filter = filterKernelSets().at(6);
        GPUPlaneKernels* plane = planeKernelSets().at(6);
        GPUSupportKernels* support = supportKernelSets().at(6);
        ASSERT_TRUE(sad && filter && plane && support);
        const bool wide = device == 0;
        EXPECT_EQ(dynamic_cast<GPUSADKernelsMetalWf64*>(sad) != nullptr, wide);
        EXPECT_EQ(dynamic_cast<GPUFilterKernelsMetalWf64*>(filter) != nullptr, wide);
        EXPECT_EQ(dynamic_cast<GPUPlaneKernelsMetalWf64*>(plane) != nullptr, wide);
        EXPECT_EQ(dynamic_cast<GPUSupportKernelsMetalWf64*>(support) != nullptr, wide);
        EXPECT_EQ(dynamic_cast<GPUSADKernelsMetalWf32*>(sad) != nullptr, !wide);
        EXPECT_EQ(dynamic_cast<GPUFilterKernelsMetalWf32*>(filter) != nullptr, !wide);
        EXPECT_EQ(dynamic_cast<GPUPlaneKernelsMetalWf32*>(plane) != nullptr, !wide);
        EXPECT_EQ(dynamic_cast<GPUSupportKernelsMetalWf32*>(support) != nullptr, !wide);
        expectPipelinesOfTheBuiltSlots(dynamic_cast<GPUSADKernelsMetal&>(*sad), kGPUSADKernelSlots,
                                       kGPUSADKernelCount);
        expectPipelinesOfTheBuiltSlots(dynamic_cast<GPUPlaneKernelsMetal&>(*plane), kGPUPlaneKernelSlots,
                                       kGPUPlaneKernelCount);
        expectPipelinesOfTheBuiltSlots(dynamic_cast<GPUSupportKernelsMetal&>(*support), kGPUSupportKernelSlots,
                                       kGPUSupportKernelCount);
        api_->destroyContext();
        EXPECT_EQ(sadKernelSets().at(6), nullptr);
        EXPECT_EQ(filterKernelSets().at(6), nullptr);
        EXPECT_EQ(planeKernelSets().at(6), nullptr);
        EXPECT_EQ(supportKernelSets().at(6), nullptr);
    }
    EXPECT_EQ(mtl::testing::counters().liveObjects, 0);
}

}  // namespace
}  // namespace brelka::test
