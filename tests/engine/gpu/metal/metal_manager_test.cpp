// The Metal back end under the device manager: a device whose jobs keep failing is disabled,
// and the engine's pinned blocks register with Metal under its cap.
#include "support/metal_backend_fixture.h"

#include "engine/runtime/allocator.h"
#include "engine/gpu/gpu_context_factory.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/pinned_memory_caps.h"
#include "engine/gpu/support/recorders.h"

#include <thread>

namespace brelka::test {
namespace {

namespace mtl = platform::metal;

// Kernel-set data and frame caches that hold nothing: the Metal kernel sets come later.
class EmptyFactory : public GPUContextFactory {
public:
    GPUKernelLimits* createContext(int32_t, uint8_t) override { return reinterpret_cast<GPUKernelLimits*>(&token_); }
    void destroyContext(GPUKernelLimits*) override {}
    GPUFilterContext* createFrameCache(const void*) override { return reinterpret_cast<GPUFilterContext*>(&token_); }
    void prepareFrameCache(GPUFilterContext*, const void*) override {}
    void resetFrameCache(GPUFilterContext*) override {}
    void releaseFrameCache(GPUFilterContext*) override {}
    void destroyFrameCache(GPUFilterContext*) override {}
    void clearBuffer(GPUKernelLimits*, const GPUBuffer&) override {}

private:
    char token_ = 0;
};

class MetalUnderTheManager : public MetalBackEndTest {
protected:
    bool startBackEnd() const override { return false; }

    void startManager() {
        GPUManagerOptions options;
        options.backEnds.push_back(metalBackEndEntry());
        options.temporaryFolder = "/tmp/";
        ASSERT_EQ(manager_.init(&factory_, nullptr, std::move(options)), 1);
        GPUDeviceSettings settings;
        settings.use[0] = 1;
        settings.recount();
        manager_.applySettings(settings);
    }
    void TearDown() override {
        manager_.deinit();
        MetalBackEndTest::TearDown();
    }

    // One job whose work on the device fails in its command buffer, reported as the stages do.
    void failingJob() {
        GPUJobDevices job;
        bool failed = false, changed = false;
        ASSERT_TRUE(manager_.acquireJobDevices(job, nullptr, nullptr, false, failed, changed));
        std::thread worker([&] {
            ASSERT_EQ(manager_.bindThread(job), GPUBindResult::Bound);
            GPUApi* api = manager_.currentApi();
            const auto& device = static_cast<GPUMetalApi*>(api)->getDeviceInfo(0).device;
            GPUBufferHandle buffer = api->mallocGPU(4096);
            std::vector<uint8_t> data(4096, 9);
            mtl::testing::failCommandBuffers(*device, 1, 1, "job failure");
            try {
                api->memcpyHtoD(data.data(), buffer, 0, data.size());
                ADD_FAILURE() << "the copy did not fail";
            } catch (const GPUError& error) {
                reportGPUError(manager_, error);
            }
            api->freeGPU(buffer);
            manager_.unbindThread();
        });
        worker.join();
        manager_.releaseJobDevices(job);
    }

    EmptyFactory factory_;
    GPUManager manager_;
};

TEST_F(MetalUnderTheManager, ThreeFailedJobsDisableTheDevice) {
    LogRecorder log;
    startManager();
    failingJob();
    failingJob();
    EXPECT_EQ(manager_.slotFailedUses(0), 2);
    EXPECT_TRUE(log.lines().empty());
    failingJob();
    const std::string error = "GPU error on AMD Radeon Pro Vega 56: Metal error (0) in wait(job failure)";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               error,
                               "Will make 2 more attempt(s) to use 'AMD Radeon Pro Vega 56'.",
                               error,
                               "Will make 1 more attempt(s) to use 'AMD Radeon Pro Vega 56'.",
                               error,
                               "Too many GPU errors, disabling the use of 'AMD Radeon Pro Vega 56' by Brelka Video.",
                               "Brelka Video will be using CPU core for further processing.",
                           }));
    EXPECT_EQ(manager_.settings().use[0], 0);
}

TEST_F(MetalUnderTheManager, PinnedEngineBlocksRegisterUnderTheCap) {
    startManager();
    auto* api = static_cast<GPUMetalApi*>(manager_.backEnd(kGPUBackEndMetal));
    ASSERT_NE(api, nullptr);
    setPinnedMemoryCap(2, 64 * 1024);
    void* first = enginePinnedAllocate(40 * 1024, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(api->pinnedRangeCount(), 1u);
    EXPECT_GE(pinnedBytes(2), 40u * 1024);
    // Past the cap the block is plain memory.
    void* second = enginePinnedAllocate(40 * 1024, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(api->pinnedRangeCount(), 1u);
    engineFree(first);
    EXPECT_EQ(api->pinnedRangeCount(), 0u);
    EXPECT_EQ(pinnedBytes(2), 0u);
    engineFree(second);
    setPinnedMemoryCap(2, kNoPinnedMemoryCap);
    // A block still pinned when the back end goes is unpinned by it.
    void* kept = enginePinnedAllocate(4096, 1);
    EXPECT_EQ(api->pinnedRangeCount(), 1u);
    manager_.deinit();
    engineFree(kept);
}

}  // namespace
}  // namespace brelka::test
