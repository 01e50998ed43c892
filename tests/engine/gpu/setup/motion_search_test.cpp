// The motion search on the machine's OpenCL device against the CPU's: the same scenes run
// through the CPU compensator (its level-0 blocks recorded) and through the device search
// on device pyramids of the same frames; the level-0 vectors and costs must agree.
#include "engine/filter/motion/gpu_motion_pass.h"
#include "engine/filter/motion/motion_analysis.h"
#include "engine/filter/motion/motion_estimation.h"
#include "engine/filter/support/motion_fixtures.h"
#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/gpu_support_launchers.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/runtime/memory_stack.h"
#include "platform/opencl/opencl_fault_injector.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace brelka {
namespace {

using test::MotionRunner;
using test::ShiftScene;

class MotionSearchOnPoCL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new test::PoCLSession; }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    }
    void TearDown() override {
        for (GPUBufferHandle buffer : buffers_) api().freeGPU(buffer);
        buffers_.clear();
        if (session_->ready()) session_->manager().currentKernelLimits()->flags[0] = 0;
    }
    GPUApi& api() { return session_->api(); }

    GPUBufferHandle upload(const void* bytes, size_t size) {
        GPUBufferHandle buffer = api().mallocGPU(size);
        buffers_.push_back(buffer);
        api().memcpyHtoD(bytes, buffer, 0, size);
        api().synchronize();
        return buffer;
    }

    // The device detail pyramid of an 8-bit frame, each level in a buffer of its own.
    std::vector<GPULumaPlane> pyramid(const Image& frame, const MotionGeometry& g) {
        std::array<PaddedPlane, kMotionMaxLevels> planes{};
        setDetailPlaneGeometry(g, planes);
        std::vector<GPULumaPlane> levels;
        std::vector<uint8_t> zero;
        for (int64_t l = 0; l < g.levelCount; ++l) {
            zero.assign(static_cast<size_t>(planes[l].sizeBytes), 0);
            const int64_t origin = kMotionBorder * planes[l].stride + kMotionBorder;
            levels.push_back({upload(zero.data(), zero.size()), origin, static_cast<uint32_t>(planes[l].stride),
                              static_cast<uint32_t>(planes[l].width), static_cast<uint32_t>(planes[l].height)});
        }
        std::array<GPUBuffer, 3> source{};
        const size_t bytes = static_cast<size_t>(frame.width() * frame.height());
        for (int p = 0; p < 3; ++p) source[p] = GPUBuffer{upload(frame.plane(p), bytes), 0, 0};
        launchLumaFillA(source, levels[0]);
        zero.assign(static_cast<size_t>(planes[0].sizeBytes), 0);
        buildDeviceDetailPyramid(levels, upload(zero.data(), zero.size()));
        return levels;
    }

    // Runs the device search of `runner`'s scene and answers its level-0 blocks.
    std::vector<MotionBlock> deviceBlocks(MotionRunner& runner, const Image& central, const Image& neighbour) {
        MotionGeometry g;
        setMotionPyramidGeometry(g, central, 1, 0, false);
        const size_t levels = static_cast<size_t>(g.levelCount);
        const std::vector<uint64_t> noiseStarts =
            blockMeanStarts(std::span(g.blocksX.data(), levels), std::span(g.blocksY.data(), levels));
        std::vector<float> noise(static_cast<size_t>(noiseStarts.back()), 0.0f);
        std::vector<float> means(noise.size(), 0.0f);
        for (size_t l = 0; l < levels; ++l)
            runner.instance.blockNoiseLevels(means.data(), means.data(), means.data(),
                                             g.blocksX[l] * g.blocksY[l], static_cast<int64_t>(l),
                                             noise.data() + noiseStarts[l]);
        const std::vector<uint64_t> recordStarts = motionRecordStarts(g);
        // Records start 3 words into their buffer; unwritten words hold a pattern.
        std::vector<uint32_t> records(recordStarts.back() + 3, 0xA5A5A5A5u);
        const std::vector<GPULumaPlane> c = pyramid(central, g), n = pyramid(neighbour, g);
        DeviceMotionSearch search;
        search.central = c;
        search.neighbour = n;
        search.noise = GPUBuffer{upload(noise.data(), noise.size() * 4), 0, 2};
        search.records = GPUBuffer{upload(records.data(), records.size() * 4), 3, 2};
        searchDeviceMotion(runner.instance, g, search, g.levelCount - 1);
        api().memcpyDtoH(search.records.buffer, 0, records.data(), records.size() * 4);
        api().synchronize();
        std::vector<MotionBlock> blocks(static_cast<size_t>(g.blocksX[0] * g.blocksY[0]));
        std::memcpy(static_cast<void*>(blocks.data()), records.data() + 3 + recordStarts[0],
                    blocks.size() * sizeof(MotionBlock));
        return blocks;
    }

    struct Agreement {
        int64_t blocks = 0, agreeing = 0, refined = 0, costMismatches = 0;
        float worstRefined = 0.0f;
    };
    // Integer vectors identical, refined ones within 0.01 pixel; costs equal where the vectors are.
    static Agreement compare(const std::vector<MotionBlock>& cpu, const std::vector<MotionBlock>& device) {
        Agreement a;
        for (size_t i = 0; i < cpu.size(); ++i) {
            const MotionBlock& c = cpu[i];
            const MotionBlock& d = device[i];
            ++a.blocks;
            EXPECT_EQ(c.x, d.x);
            EXPECT_EQ(c.y, d.y);
            bool same = false;
            if (c.refined && d.refined) {
                const float e = std::max(std::fabs(c.vectorX - d.vectorX), std::fabs(c.vectorY - d.vectorY));
                a.worstRefined = std::max(a.worstRefined, e);
                same = e <= 0.01f;
                ++a.refined;
            } else {
                same = c.refined == d.refined && c.vectorX == d.vectorX && c.vectorY == d.vectorY;
            }
            if (same) {
                ++a.agreeing;
                if (c.sad != d.sad) ++a.costMismatches;
            }
        }
        return a;
    }

    static test::PoCLSession* session_;
    std::vector<GPUBufferHandle> buffers_;
    brelka::testing::FatalReportRecorder fatal_;
};
test::PoCLSession* MotionSearchOnPoCL::session_ = nullptr;

struct SceneCase {
    const char* name;
    int64_t width, height;
    double dx, dy;
    float sigma;
    int smoothing;
};

// The scenes of the CPU search's tests: a static scene, whole and sub-pixel shifts, the same
// with noise, a frame only 40 pixels wide; with and without the level-0 smoothing. Then the
// same with the limits' first flag set, which takes the alternative slots.
TEST_F(MotionSearchOnPoCL, LevelZeroMatchesTheCPUsSearch) {
    constexpr SceneCase kCases[] = {
        {"static", 80, 96, 0.0, 0.0, 0.0f, 0},          {"shift", 320, 240, 5.0, -3.0, 0.0f, 0},
        {"sub-pixel", 320, 240, 2.5, -1.25, 0.0f, 0},   {"noisy", 320, 240, 2.5, -1.25, 10.0f, 0},
        {"smoothed", 320, 240, 2.5, -1.25, 10.0f, 1},   {"narrow", 40, 120, 3.0, 2.0, 4.0f, 1},
        {"far", 320, 240, -11.0, 6.0, 3.0f, 1},
    };
    for (const bool flag : {false, true}) {
        session_->manager().currentKernelLimits()->flags[0] = flag ? 1 : 0;
        for (const SceneCase& c : kCases) {
            SCOPED_TRACE(::testing::Message() << c.name << (flag ? " (flag set)" : ""));
            const ShiftScene scene(c.width, c.height, c.dx, c.dy, c.sigma);
            MotionRunner runner;
            runner.instance.settings.motionSmoothing = c.smoothing;
            ASSERT_EQ(runner.run(*scene.central, *scene.neighbour), 1);
            const std::vector<MotionBlock> device = deviceBlocks(runner, *scene.central, *scene.neighbour);
            const std::vector<MotionBlock>& cpu = runner.level(0);
            ASSERT_EQ(cpu.size(), device.size());
            const Agreement a = compare(cpu, device);
            EXPECT_GE(a.agreeing * 100, a.blocks * 99) << a.agreeing << " of " << a.blocks;
            EXPECT_EQ(a.costMismatches, 0);
            EXPECT_LE(a.worstRefined, 0.01f);
            if (c.dx != 0.0 && c.sigma == 0.0f) {
                EXPECT_GT(a.refined, 0);
            }
        }
    }
}

// A failed launch of the search raises the GPU error with the slot's operation name.
TEST_F(MotionSearchOnPoCL, AFailedSearchLaunchNamesItsOperation) {
    const ShiftScene scene(64, 48, 1.0, 0.0);
    MotionRunner runner;
    platform::opencl::OpenCLFaultInjector injector(*platform::opencl::openCLFunctions());
    injector.failCall(platform::opencl::OpenCLEntry::clEnqueueNDRangeKernel, CL_OUT_OF_RESOURCES, 37);  // after the two pyramids' 18 launches each
    try {
        deviceBlocks(runner, *scene.central, *scene.neighbour);
        ADD_FAILURE() << "no GPUError";
    } catch (const GPUError& error) {
        EXPECT_EQ(error.code, CL_OUT_OF_RESOURCES);
        EXPECT_STREQ(error.detail, "E");
        EXPECT_STREQ(error.operation, "vlxjll0qBj");
    }
}

TEST(MotionSearchLaunchRules, GroupsPerBlock) {
    // Block search: two blocks of 32 work items per group.
    GPULaunchDimensions d = coreBlockDimensions(1, 2, 32);
    EXPECT_EQ(d.local, (GPULaunchSize{32, 1, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{1, 1, 1}));
    d = coreBlockDimensions(300, 2, 32);
    EXPECT_EQ(d.local, (GPULaunchSize{64, 1, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{150, 1, 1}));
    // Smoothing: eight blocks per group.
    d = coreBlockDimensions(301, 8, 32);
    EXPECT_EQ(d.local, (GPULaunchSize{256, 1, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{38, 1, 1}));
    // A grid of 70,000 groups is rebalanced.
    d = coreBlockDimensions(140'000, 2, 64);
    EXPECT_EQ(d.local.y, 2);
    EXPECT_EQ(d.groups.x, 35'000);
    // Whole-pyramid records: 17 words per block, levels one after another.
    MotionGeometry g;
    g.update(40, 40, 1, 0, 0, 0, 0, 32);
    EXPECT_EQ(motionRecordStarts(g), (std::vector<uint64_t>{0, 9 * 17, 9 * 17 + 4 * 17}));
}

}  // namespace
}  // namespace brelka
