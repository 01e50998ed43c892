// Pass B's compensated planes on the machine's OpenCL device against the CPU synthesis, from
// the same level-0 blocks: 8-bit and 16-bit planes bit for bit, float planes within 1e-4,
// with and without the fill of blocks moved wholly outside (one of them 40 pixels beyond the
// left edge), windows overlapping the edges (mirrored), and the compensated means of the
// reliable blocks with the brightness fit made from them.
#include "engine/filter/motion/motion_analysis.h"
#include "engine/filter/motion/motion_synthesis.h"
#include "engine/filter/motion/synthesis_weights.h"
#include "engine/gpu/gpu_support_launchers.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace brelka {
namespace {

class MotionSynthesisOnPoCL : public ::testing::Test {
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
        for (GPUBufferHandle buffer : buffers_) session_->api().freeGPU(buffer);
        buffers_.clear();
    }
    GPUBufferHandle upload(const void* bytes, size_t size) {
        GPUBufferHandle buffer = session_->api().mallocGPU(size);
        buffers_.push_back(buffer);
        session_->api().memcpyHtoD(bytes, buffer, 0, size);
        session_->api().synchronize();
        return buffer;
    }
    std::vector<uint8_t> download(GPUBufferHandle buffer, size_t size) {
        std::vector<uint8_t> out(size);
        session_->api().memcpyDtoH(buffer, 0, out.data(), size);
        session_->api().synchronize();
        return out;
    }

    static test::PoCLSession* session_;
    std::vector<GPUBufferHandle> buffers_;
    brelka::testing::FatalReportRecorder fatal_;
};
test::PoCLSession* MotionSynthesisOnPoCL::session_ = nullptr;

std::unique_ptr<Image> randomFrame(int64_t w, int64_t h, ImageBitDepth depth, bool mono, uint32_t seed) {
    auto image = std::make_unique<Image>();
    EXPECT_TRUE(image->Allocate(w, h, depth, mono));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int p = 0; p < image->colourPlaneCount(); ++p)
        for (int64_t i = 0; i < w * h; ++i) {
            const float v = 128.0f + 100.0f * std::sin(0.13f * static_cast<float>(i % w) + 0.5f * p) *
                                         std::cos(0.09f * static_cast<float>(i / w)) + 20.0f * unit(random);
            switch (depth) {
                case ImageBitDepth::UInt8: image->planeAs<uint8_t>(p)[i] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); break;
                case ImageBitDepth::UInt16: image->planeAs<uint16_t>(p)[i] = static_cast<uint16_t>(std::clamp(v * 257.0f, 0.0f, 65535.0f)); break;
                case ImageBitDepth::Float: image->planeAs<float>(p)[i] = v / 255.0f * 1.3f - 0.1f; break;
            }
        }
    image->InvalidateHashes();
    return image;
}

struct Case {
    int64_t width, height;
    ImageBitDepth depth;
    bool mono;
    bool fill;
};

TEST_F(MotionSynthesisOnPoCL, CompensatedPlanesEqualTheCPUSynthesis) {
    const Case kCases[] = {
        {100, 70, ImageBitDepth::UInt8, false, false},  {100, 70, ImageBitDepth::UInt8, false, true},
        {100, 70, ImageBitDepth::UInt16, false, true},  {100, 70, ImageBitDepth::UInt16, true, false},
        {100, 70, ImageBitDepth::Float, false, true},   {100, 70, ImageBitDepth::Float, true, false},
        {40, 40, ImageBitDepth::UInt8, true, true},     {333, 130, ImageBitDepth::UInt16, false, false},
    };
    uint32_t seed = 5;
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " depth " << int(c.depth)
                                          << (c.mono ? " mono" : "") << (c.fill ? " fill" : ""));
        const auto neighbour = randomFrame(c.width, c.height, c.depth, c.mono, seed++);
        const auto central = randomFrame(c.width, c.height, c.depth, c.mono, seed++);
        MotionGeometry g;
        setMotionPyramidGeometry(g, *central, 1, 0, c.fill);
        const int64_t bx = g.blocksX[0], by = g.blocksY[0], count = bx * by;

        // Blocks: small vectors, some reaching over the edges, one 40 pixels beyond the left
        // edge, a few far outside; reliable at random.
        std::mt19937 random(seed++);
        std::uniform_real_distribution<float> small(-6.0f, 6.0f);
        std::vector<MotionBlock> blocks(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            MotionBlock& b = blocks[static_cast<size_t>(i)];
            b.x = static_cast<int32_t>(motionBlockOrigin(i % bx, c.width));
            b.y = static_cast<int32_t>(motionBlockOrigin(i / bx, c.height));
            b.vectorX = small(random);
            b.vectorY = small(random);
            b.sad = 100;
            b.reliable = (i % 3) != 0 ? 1 : 0;
            if (i % 11 == 5) b.vectorX = -static_cast<float>(b.x) - 40.0f;  // 40 beyond the left edge
            if (i % 13 == 7) b.vectorY = static_cast<float>(c.height);       // wholly below
            if (i % 7 == 3) b.vectorX += 9.0f;                                // partly outside at the right
        }
        blocks[0].vectorX = -40.0f;
        const GPUBufferHandle records = upload(blocks.data(), blocks.size() * sizeof(MotionBlock));

        // The CPU's synthesis, plane by plane.
        SynthesisWeights weights;
        weights.build(g, false);
        std::vector<float> centralMeans[3];
        for (auto& m : centralMeans) m.assign(static_cast<size_t>(count), 0.0f);
        measureBlockMeans(*central, bx, by, centralMeans[0].data(),
                          c.mono ? centralMeans[0].data() : centralMeans[1].data(),
                          c.mono ? centralMeans[0].data() : centralMeans[2].data());
        Image cpuOut;
        ASSERT_TRUE(cpuOut.Allocate(c.width, c.height, c.depth, c.mono));
        const size_t sample = c.depth == ImageBitDepth::UInt8 ? 1 : c.depth == ImageBitDepth::UInt16 ? 2 : 4;
        const size_t planeBytes = static_cast<size_t>(c.width * c.height) * sample;
        for (int p = 0; p < neighbour->colourPlaneCount(); ++p) {
            SCOPED_TRACE(p);
            std::vector<uint8_t> ring(static_cast<size_t>(synthesisRingBytes(c.width, c.depth)));
            std::vector<float> cpuMeans(static_cast<size_t>(count));
            PlaneSynthesis s;
            s.neighbour = neighbour->plane(p);
            s.output = cpuOut.plane(p);
            s.width = c.width;
            s.height = c.height;
            s.bitDepth = c.depth;
            s.blocks = blocks.data();
            s.blocksX = bx;
            s.blocksY = by;
            s.ring = ring.data();
            s.weights = &weights;
            s.centralMeans = centralMeans[p].data();
            s.compensatedMeans = cpuMeans.data();
            s.fillOutside = c.fill;
            PlaneBrightnessFit cpuFit;
            synthesisePlane(s, cpuFit);

            // The device's, from a plane 3 samples into its buffer.
            std::vector<uint8_t> source(planeBytes + 3 * sample, 0);
            std::memcpy(source.data() + 3 * sample, neighbour->plane(p), planeBytes);
            GPUCompensatedPlane plane;
            plane.neighbour = upload(source.data(), source.size());
            plane.neighbourOffset = 3;
            const std::vector<uint8_t> pattern(planeBytes, uint8_t{0xA5});
            plane.output = upload(pattern.data(), pattern.size());
            plane.records = records;
            plane.centralMeans = upload(centralMeans[p].data(), centralMeans[p].size() * 4);
            plane.width = static_cast<uint32_t>(c.width);
            plane.height = static_cast<uint32_t>(c.height);
            plane.blocksX = static_cast<uint32_t>(bx);
            plane.blocksY = static_cast<uint32_t>(by);
            plane.precision = c.depth == ImageBitDepth::UInt8 ? 0 : c.depth == ImageBitDepth::UInt16 ? 1 : 2;
            plane.fillOutside = c.fill;
            launchCoreKernelH(plane);
            const std::vector<float> noMeans(static_cast<size_t>(count), 7.0f);
            const GPUBuffer means{upload(noMeans.data(), noMeans.size() * 4), 0, 2};
            launchCoreKernelB(plane, means);
            const std::vector<uint8_t> out = download(plane.output, planeBytes);
            std::vector<float> deviceMeans(static_cast<size_t>(count));
            std::memcpy(deviceMeans.data(), download(means.buffer, deviceMeans.size() * 4).data(), deviceMeans.size() * 4);

            if (c.depth == ImageBitDepth::Float) {
                float worst = 0.0f;
                for (int64_t i = 0; i < c.width * c.height; ++i) {
                    float d = 0.0f;
                    std::memcpy(&d, out.data() + i * 4, 4);
                    worst = std::max(worst, std::fabs(d - cpuOut.planeAs<float>(p)[i]));
                }
                EXPECT_LE(worst, 1e-4f);
            } else {
                EXPECT_EQ(std::memcmp(out.data(), cpuOut.plane(p), planeBytes), 0);
            }
            EXPECT_EQ(std::memcmp(deviceMeans.data(), cpuMeans.data(), deviceMeans.size() * 4), 0);
            PlaneBrightnessFit deviceFit;
            fitPlaneBrightness(deviceMeans.data(), centralMeans[p].data(), count, deviceFit);
            EXPECT_NEAR(deviceFit.gain, cpuFit.gain, 1e-4);
            EXPECT_NEAR(deviceFit.offset, cpuFit.offset, 1e-4);
            EXPECT_NEAR(deviceFit.errorBefore, cpuFit.errorBefore, 1e-4);
            EXPECT_NEAR(deviceFit.errorAfter, cpuFit.errorAfter, 1e-4);
            EXPECT_EQ(deviceFit.reliablePercent, cpuFit.reliablePercent);
        }
    }
}

TEST(MotionSynthesisLaunchRules, OneWorkItemPerSample) {
    GPULaunchDimensions d = coreKernelHDimensions(100);
    EXPECT_EQ(d.local, (GPULaunchSize{100, 1, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{1, 1, 1}));
    d = coreKernelHDimensions(1920 * 1080);
    EXPECT_EQ(d.local.x, 128);
    EXPECT_EQ(d.groups.x, 16200);
    d = coreKernelHDimensions(7680 * 4320);  // 259,200 groups: rebalanced
    EXPECT_LE(d.groups.x, 65535);
    EXPECT_GE(int64_t{d.groups.x} * d.local.y * d.local.x, int64_t{7680} * 4320);
}

}  // namespace
}  // namespace brelka
