#include "engine/runtime/memory_stack.h"
#include "engine/filter/motion/motion_synthesis.h"
#include "engine/filter/motion/synthesis_weights.h"
#include "engine/filter/support/motion_fixtures.h"
#include "engine/filter/support/plane_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace brelka {
namespace {

using test::makeFrame;
using test::MotionRunner;
using test::ShiftScene;

// One plane's synthesis set up by hand: blocks with the given vectors over a frame.
struct PlaneJob {
    PlaneJob(const Image& neighbour, Image& output, float vx, float vy) : w(neighbour.width()), h(neighbour.height()) {
        setMotionPyramidGeometry(geometry, neighbour, 1, 0, false);
        weights.build(geometry, false);
        bx = geometry.blocksX[0];
        by = geometry.blocksY[0];
        blocks.resize(static_cast<size_t>(bx * by));
        for (int64_t j = 0; j < by; ++j)
            for (int64_t i = 0; i < bx; ++i) {
                MotionBlock& b = blocks[j * bx + i];
                b.x = static_cast<int32_t>(motionBlockOrigin(i, w));
                b.y = static_cast<int32_t>(motionBlockOrigin(j, h));
                b.vectorX = vx;
                b.vectorY = vy;
                b.reliable = 1;
            }
        ring.resize(static_cast<size_t>(synthesisRingBytes(w, neighbour.bitDepth())));
        centralMeans.assign(blocks.size(), 0.0f);
        compensated.assign(blocks.size(), 0.0f);
        output.Allocate(w, h, neighbour.bitDepth(), neighbour.mono());
        job.neighbour = neighbour.plane(0);
        job.output = output.plane(0);
        job.width = w;
        job.height = h;
        job.bitDepth = neighbour.bitDepth();
        job.blocks = blocks.data();
        job.blocksX = bx;
        job.blocksY = by;
        job.ring = ring.data();
        job.weights = &weights;
        job.centralMeans = centralMeans.data();
        job.compensatedMeans = compensated.data();
    }
    PlaneBrightnessFit run() {
        PlaneBrightnessFit fit;
        synthesisePlane(job, fit);
        return fit;
    }

    int64_t w, h, bx = 0, by = 0;
    MotionGeometry geometry;
    SynthesisWeights weights;
    std::vector<MotionBlock> blocks;
    std::vector<uint8_t> ring;
    std::vector<float> centralMeans, compensated;
    PlaneSynthesis job;
};

float sampleAt(const Image& image, int64_t x, int64_t y) {
    const int64_t i = y * image.width() + x;
    switch (image.bitDepth()) {
        case ImageBitDepth::UInt8: return image.planeAs<uint8_t>(0)[i];
        case ImageBitDepth::UInt16: return image.planeAs<uint16_t>(0)[i];
        case ImageBitDepth::Float: return image.planeAs<float>(0)[i];
    }
    return 0.0f;
}

class SynthesisDepths : public ::testing::TestWithParam<ImageBitDepth> {};

// With zero vectors the windows normalise to 1: the output is the neighbour (integer
// types exactly, float within rounding), also over the overlapping last block row and column.
TEST_P(SynthesisDepths, ZeroVectorsReproduceTheNeighbour) {
    const test::Texture t(4);
    auto neighbour = makeFrame(70, 45, GetParam(), true, [&](int64_t x, int64_t y, int) {
        return x == 0 && y == 0 ? 255.0f : t(x, y);  // include the largest sample
    });
    Image output;
    PlaneJob job(*neighbour, output, 0.0f, 0.0f);
    job.run();
    test::WorstError worst;
    for (int64_t y = 0; y < 45; ++y)
        for (int64_t x = 0; x < 70; ++x)
            worst.add(sampleAt(output, x, y), sampleAt(*neighbour, x, y), 1.0, std::to_string(x) + "," + std::to_string(y));
    EXPECT_LE(worst.worst(), GetParam() == ImageBitDepth::Float ? 1e-3 : 0.0) << worst.text();
}

INSTANTIATE_TEST_SUITE_P(AllDepths, SynthesisDepths,
                         ::testing::Values(ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float),
                         [](const ::testing::TestParamInfo<ImageBitDepth>& info) {
                             return info.param == ImageBitDepth::UInt8 ? "UInt8" : info.param == ImageBitDepth::UInt16 ? "UInt16" : "Float";
                         });

TEST(Synthesis, BlocksPartlyAndWhollyOutside) {
    auto ramp = makeFrame(64, 48, ImageBitDepth::UInt8, true,
                          [](int64_t x, int64_t y, int) { return static_cast<float>(3 * x + y); });
    // Six pixels to the left: the first column's windows read mirrored samples, and pixel x of
    // the first eight columns (covered by those windows only) is sample |x - 6|.
    {
        Image output;
        PlaneJob job(*ramp, output, -6.0f, 0.0f);
        job.run();
        for (int64_t y = 0; y < 48; ++y)
            for (int64_t x = 0; x < 8; ++x)
                ASSERT_EQ(sampleAt(output, x, y), sampleAt(*ramp, std::abs(x - 6), y)) << x << "," << y;
        EXPECT_EQ(job.compensated[0], -1.0f) << "mirrored windows give no compensated mean";
        EXPECT_NE(job.compensated[job.bx + 2], -1.0f);
    }
    // Forty pixels beyond the left edge: the first column adds nothing, or the central
    // block mean (truncated) when the frame set fills such blocks.
    for (bool fill : {false, true}) {
        Image output;
        PlaneJob job(*ramp, output, 0.0f, 0.0f);
        for (int64_t j = 0; j < job.by; ++j) {
            job.blocks[j * job.bx].vectorX = -40.0f;
            job.centralMeans[j * job.bx] = 77.9f;
        }
        job.job.fillOutside = fill;
        job.run();
        for (int64_t y = 0; y < 48; ++y)
            for (int64_t x = 0; x < 8; ++x) ASSERT_EQ(sampleAt(output, x, y), fill ? 77.0f : 0.0f) << x << "," << y;
        for (int64_t j = 0; j < job.by; ++j) EXPECT_EQ(job.compensated[j * job.bx], -1.0f);
        // Blocks fetched inside have the mean of their 16 x 16 core: the block at (32, 16).
        EXPECT_FLOAT_EQ(job.compensated[job.bx + 2], 3.0f * (32 + 47) / 2 + (16 + 31) / 2.0f);
        EXPECT_EQ(job.compensated[1], -1.0f) << "the first block row's windows reach above the frame";
    }
}

TEST(Synthesis, WeightRowsShareStorage) {
    Image frame;
    ASSERT_TRUE(frame.Allocate(96, 100, ImageBitDepth::UInt8, true));
    MotionGeometry g;
    setMotionPyramidGeometry(g, frame, 1, 0, false);
    SynthesisWeights weights;
    weights.build(g, false);
    ASSERT_TRUE(weights.built());
    EXPECT_EQ(weights.plane().sampleSize, 2);
    for (int64_t r = 8; r + 16 < 72; ++r) EXPECT_EQ(weights.row<uint16_t>(r), weights.row<uint16_t>(r + 16)) << r;
    EXPECT_NE(weights.row<uint16_t>(0), weights.row<uint16_t>(8));
    EXPECT_LT(weights.distinctRows(), 40);
    // Where only one block's window peaks (offset 16, 16), the sum is 16: 65664 / 16.
    EXPECT_EQ(weights.row<uint16_t>(8)[8], 4104);
}

TEST(BrightnessFit, ClampsAndShareOfReliableBlocks) {
    struct Case {
        float gain, offset;  // central = gain x compensated + offset
        int reliable;        // of 10 blocks
        float wantGain, wantOffset;
    };
    const Case cases[] = {
        {1.2f, 5.0f, 3, 1.0f, 0.0f},     // 30 %: no fit
        {1.2f, 5.0f, 4, 1.2f, 5.0f},     // 40 %: fitted
        {2.0f, 0.0f, 10, 1.5f, NAN},     // gain stored as 1.5, offset from it
        {1.0f, -100.0f, 10, 1.0f, -64.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> h(10, -1.0f), s(10, 0.0f);
        for (int b = 0; b < 10; ++b) {
            const float v = 100.0f + 10.0f * b;
            if (b < c.reliable) h[b] = v;
            s[b] = c.gain * v + c.offset;
        }
        PlaneBrightnessFit fit;
        fitPlaneBrightness(h.data(), s.data(), 10, fit);
        EXPECT_FLOAT_EQ(fit.reliablePercent, 10.0f * c.reliable);
        EXPECT_NEAR(fit.gain, c.wantGain, 1e-5);
        if (!std::isnan(c.wantOffset)) {
            EXPECT_NEAR(fit.offset, c.wantOffset, 1e-3);
        }
        if (c.reliable <= 3) {
            EXPECT_EQ(fit.errorBefore, 0.0f);
            EXPECT_EQ(fit.errorAfter, 0.0f);
        } else if (c.gain == 1.2f) {
            EXPECT_GT(fit.errorBefore, 20.0f);
            EXPECT_NEAR(fit.errorAfter, 0.0f, 1e-3);
        }
    }
    // Every compensated mean the same: nothing to fit.
    std::vector<float> h(10, 50.0f), s(10, 60.0f);
    PlaneBrightnessFit fit;
    fitPlaneBrightness(h.data(), s.data(), 10, fit);
    EXPECT_EQ(fit.gain, 1.0f);
    EXPECT_EQ(fit.offset, 0.0f);
}

TEST(BrightnessFit, Damping) {
    const auto result = [](float eb, float ea) {
        NeighbourMotionResult r;
        for (PlaneBrightnessFit& f : r.fit) f = {1.2f, 4.0f, 0.0f, 0.0f, 50.0f};
        r.fit[0].errorBefore = eb;
        r.fit[0].errorAfter = ea;
        return r;
    };
    // r = 3 / (1.5 x 2) = 1: d = 0.5, gain 1.2 becomes 1.1, offset 4 becomes 2.
    NeighbourMotionResult r = result(3.0f, 2.0f);
    BrightnessCorrection c = dampBrightnessFit(r);
    EXPECT_FLOAT_EQ(c.gain, 1.1f);
    EXPECT_FLOAT_EQ(c.offset, 2.0f);
    EXPECT_FLOAT_EQ(r.fit[2].gain, 1.1f) << "one damping for all planes";
    // r = 2: d = 2.5, clamped to 1: the fit stays.
    r = result(3.0f, 1.0f);
    EXPECT_FLOAT_EQ(dampBrightnessFit(r).gain, 1.2f);
    // No improvement: back to gain 1 and offset 0.
    r = result(1.0f, 1.0f);
    c = dampBrightnessFit(r);
    EXPECT_FLOAT_EQ(c.gain, 1.0f);
    EXPECT_FLOAT_EQ(c.offset, 0.0f);
    // errorAfter 0: full trust when there was an error before, none otherwise.
    r = result(2.0f, 0.0f);
    EXPECT_FLOAT_EQ(dampBrightnessFit(r).gain, 1.2f);
    r = result(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(dampBrightnessFit(r).gain, 1.0f);
    // The largest plane damping counts; equalised fits take the mean gain and offset.
    r = result(1.0f, 1.0f);
    r.fit[1].errorBefore = 3.0f;
    r.fit[1].errorAfter = 1.0f;
    r.fit[2].gain = 0.9f;
    r.equaliseFits = 1;
    c = dampBrightnessFit(r);
    EXPECT_FLOAT_EQ(c.gain, (1.2f + 1.2f + 0.9f) / 3.0f);
    EXPECT_FLOAT_EQ(r.fit[1].gain, c.gain);
    EXPECT_FLOAT_EQ(r.fit[2].offset, 4.0f);
}

// The shifted neighbour compensated back matches the central frame away from the borders;
// with noise in both frames it is the neighbour moved back by the motion.
TEST(Synthesis, ShiftedNeighbourCompensatedBack) {
    {
        const ShiftScene scene(320, 240, 5.0, -3.0);
        MotionRunner runner;
        ASSERT_EQ(runner.run(*scene.central, *scene.neighbour), 1);
        EXPECT_LT(test::meanAbsoluteDifference(runner.output, *scene.central, 24), 2.0);
        EXPECT_GT(test::meanAbsoluteDifference(*scene.neighbour, *scene.central, 24), 10.0);
        EXPECT_NEAR(runner.result.meanVectorX, 5.0f, 0.1f);
        EXPECT_NEAR(runner.result.meanVectorY, -3.0f, 0.1f);
    }
    {
        const ShiftScene scene(320, 240, 5.0, -3.0, 10.0f);
        MotionRunner runner;
        ASSERT_EQ(runner.run(*scene.central, *scene.neighbour), 1);
        auto movedBack = makeFrame(320, 240, ImageBitDepth::UInt8, true, [&](int64_t x, int64_t y, int) {
            const int64_t sx = std::clamp<int64_t>(x + 5, 0, 319), sy = std::clamp<int64_t>(y - 3, 0, 239);
            return static_cast<float>(scene.neighbour->planeAs<uint8_t>(0)[sy * 320 + sx]);
        });
        EXPECT_LT(test::meanAbsoluteDifference(runner.output, *movedBack, 24), 2.0);
        // What is left against the central frame is the two frames' noise (2 sigma / sqrt(pi)).
        EXPECT_LT(test::meanAbsoluteDifference(runner.output, *scene.central, 24), 12.5);
        // Matches as good as the noise allows count as reliable.
        EXPECT_GT(runner.result.fit[0].reliablePercent, 30.0f);
        EXPECT_NEAR(runner.result.fit[0].gain, 1.0f, 0.05f);
    }
}

TEST(Synthesis, BrightnessChangeIsFitted) {
    const test::Texture t(17);
    auto central = makeFrame(256, 192, ImageBitDepth::UInt8, false,
                             [&](int64_t x, int64_t y, int p) { return t(x + p, y); });
    auto neighbour = makeFrame(256, 192, ImageBitDepth::UInt8, false,
                               [&](int64_t x, int64_t y, int p) { return 0.8f * t(x - 3 + p, y + 2) + 20.0f; });
    MotionRunner runner;
    ASSERT_EQ(runner.run(*central, *neighbour), 1);
    // central = 1.25 x neighbour - 25.
    for (int p = 0; p < 3; ++p) {
        EXPECT_NEAR(runner.result.fit[p].gain, 1.25f, 0.03f) << p;
        EXPECT_NEAR(runner.result.fit[p].offset, -25.0f, 4.0f) << p;
        EXPECT_LT(runner.result.fit[p].errorAfter, runner.result.fit[p].errorBefore / 4) << p;
    }
}

TEST(Synthesis, MonoFramesSynthesiseOnePlane) {
    const test::Texture t(23);
    auto central = makeFrame(96, 64, ImageBitDepth::Float, true, [&](int64_t x, int64_t y, int) { return t(x, y); });
    auto neighbour = makeFrame(96, 64, ImageBitDepth::Float, true,
                               [&](int64_t x, int64_t y, int) { return t(x - 2, y); });
    MotionRunner runner;
    ASSERT_EQ(runner.run(*central, *neighbour), 1);
    EXPECT_TRUE(runner.output.mono());
    EXPECT_EQ(runner.output.bitDepth(), ImageBitDepth::Float);
    EXPECT_EQ(runner.result.fit[1].gain, runner.result.fit[0].gain);
    EXPECT_EQ(runner.result.fit[2].reliablePercent, runner.result.fit[0].reliablePercent);
}

}  // namespace
}  // namespace brelka
