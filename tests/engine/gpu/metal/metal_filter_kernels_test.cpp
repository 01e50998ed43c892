// Kernel set B on Metal against kernel set B on OpenCL: every built kernel, launched through
// its Metal slot on a stand-in device and through its OpenCL slot on PoCL with the same
// inputs and launch sizes, writes the same bytes.
#include "support/metal_backend_fixture.h"

#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/metal/gpu_filter_kernels_metal.h"
#include "engine/gpu/opencl/gpu_filter_kernels_opencl.h"
#include "engine/gpu/opencl/support/pocl.h"

#include <algorithm>
#include <cstring>

namespace brelka::test {
namespace {

namespace mtl = platform::metal;

constexpr uint8_t kOpenCLSlot = 1;
constexpr uint8_t kMetalSlot = 2;

struct KernelCase {
    int slot;
    uint32_t count;
    int64_t offset;  // in the kernel's elements
};

size_t elementSize(int slot) { return slot == 22 || slot == 43 ? 16 : 4; }

class MetalFilterKernels : public MetalBackEndTest {
protected:
    std::vector<mtl::DeviceDescription> devices() const override {
        return {standInDevice("AMD Radeon Pro Vega 56"), standInDevice("AMD Radeon Pro 5500M")};
    }
    void SetUp() override {
        MetalBackEndTest::SetUp();
        if (IsSkipped()) return;
        if (!realOpenCL()) GTEST_SKIP() << "no OpenCL platform on this machine";
        GPUFilterKernelsOpenCLModule::registerKernelSet();
        GPUFilterKernelsMetalModule::registerKernelSet();
        opencl_ = std::make_unique<PoCLBackend>();
        ASSERT_GT((*opencl_)->getDeviceCount(), 0u);
        (*opencl_)->createContext(0, kOpenCLSlot, "/tmp/", false);
    }
    void TearDown() override {
        if (api_ && api_->currentThreadData()) api_->destroyContext();
        opencl_.reset();
        GPUFilterKernelsMetalModule::unregisterKernelSet();
        GPUFilterKernelsOpenCLModule::unregisterKernelSet();
        MetalBackEndTest::TearDown();
    }

    // Runs the slot's kernel on a buffer filled with a pattern and answers its bytes.
    static std::vector<uint8_t> run(GPUApi& api, GPUFilterKernels& set, const KernelCase& c) {
        const size_t bytes = (static_cast<size_t>(c.offset) + (c.slot == 39 ? 2 * c.count + 8 : c.count) + 3) *
                             elementSize(c.slot);
        std::vector<uint8_t> data(bytes);
        for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 29 + 7);
        GPUBufferHandle buffer = api.mallocGPU(bytes);
        api.memcpyHtoD(data.data(), buffer, 0, bytes);
        // Rule 1 with a limit both roads offer.
        const int32_t threads = static_cast<int32_t>(std::min<uint32_t>(c.count, 64));
        const GPULaunchSize groups{static_cast<int32_t>((c.count + threads - 1) / threads), 1, 1};
        const GPULaunchSize local{threads, 1, 1};
        switch (c.slot) {
            case 22: set.zeroWords16(groups, local, buffer, c.offset, c.count); break;
            case 24: set.fillFloats(groups, local, buffer, c.offset, -2.75f, c.count); break;
            case 28: set.zeroWords4(groups, local, buffer, c.offset, c.count); break;
            case 43: set.fillFloat4(groups, local, buffer, c.offset, 0.125f, c.count); break;
            // The first count / 4 floats (at least one) expanded 2x behind them, odd in both.
            case 39: {
                const uint32_t coarse = std::max<uint32_t>(c.count / 4, 1);
                const GPULaunchSize g{static_cast<int32_t>((6 * coarse + 3 + 63) / 64), 1, 1};
                set.expandWeights(g, GPULaunchSize{64, 1, 1}, buffer, c.offset + coarse, buffer, c.offset, coarse, 1, 3);
                break;
            }
        }
        api.synchronize();
        std::vector<uint8_t> out(bytes);
        api.memcpyDtoH(buffer, 0, out.data(), bytes);
        api.freeGPU(buffer);
        return out;
    }

    std::unique_ptr<PoCLBackend> opencl_;
};

TEST_F(MetalFilterKernels, EveryKernelWritesTheBytesOfTheOpenCLRoad) {
    std::vector<KernelCase> cases;
    for (const GPUFilterKernelSlot& slot : kGPUFilterKernelSlots) {
        for (uint32_t count : {1u, 5u, 64u, 65u, 257u}) {
            for (int64_t offset : {int64_t{0}, int64_t{3}}) cases.push_back({slot.slot, count, offset});
        }
    }
    GPUFilterKernels* openclSet = filterKernelSets().at(kOpenCLSlot);
    ASSERT_NE(openclSet, nullptr);
    // Device 0 runs the 64-wide library (the variant PoCL runs on the OpenCL road), device 1
    // the 32-wide one; these kernels do not depend on the width, so both match exactly.
    for (uint8_t device : {uint8_t{0}, uint8_t{1}}) {
        api_->createContext(device, kMetalSlot, "/tmp/", false);
        GPUFilterKernels* metalSet = filterKernelSets().at(kMetalSlot);
        ASSERT_NE(metalSet, nullptr);
        for (const KernelCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << "device " << int(device) << " slot " << c.slot << " count "
                                              << c.count << " offset " << c.offset);
            const std::vector<uint8_t> expected = run(**opencl_, *openclSet, c);
            const std::vector<uint8_t> actual = run(*api_, *metalSet, c);
            EXPECT_EQ(actual, expected);
        }
        api_->destroyContext();
    }
}

}  // namespace
}  // namespace brelka::test
