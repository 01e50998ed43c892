/*
 * Checks how a frame is analysed for motion search and how the results are kept in a limited
 * number of slots. A test derives the geometry from a frame, passes it to prepare with the frames
 * of the set, and then calls analyse, which answers false when it cannot serve a frame. The first
 * tests recompute the detail pyramid, the block means and the noise levels slowly and compare
 * them. The cache tests count the analyses computed, which tells a hit from fresh work. The fake
 * instance supplies the noise value, the profile hash that goes into the keys, and a hook for
 * holding an analysis up.
 */
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/thread.h"
#include "engine/filter/motion/motion_analysis.h"
#include "engine/filter/support/motion_fixtures.h"
#include "engine/filter/support/plane_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace brelka {
namespace {

using test::FakeMotionInstance;
using test::makeFrame;

MotionGeometry geometryOf(const Image& frame, int64_t neighbours) {
    MotionGeometry g;
    setMotionPyramidGeometry(g, frame, neighbours, 0, false);
    return g;
}

// The luma picture the analysis must start from, computed from the samples.
std::vector<uint8_t> referenceLuma(const Image& frame) {
    std::vector<uint8_t> out(static_cast<size_t>(frame.width() * frame.height()));
    for (size_t i = 0; i < out.size(); ++i) {
        switch (frame.bitDepth()) {
            case ImageBitDepth::UInt8: {
                // The weights 1, 2, 1 add up to 4, so the shift by 2 makes a mean that drops its
                // fraction: samples 10, 20, 31 give 81 >> 2 = 20.
                const int s = frame.planeAs<uint8_t>(0)[i] + 2 * frame.planeAs<uint8_t>(1)[i] +
                              frame.planeAs<uint8_t>(2)[i];
                out[i] = static_cast<uint8_t>(s >> 2);
                break;
            }
            case ImageBitDepth::UInt16: {
                // The shift by 10 divides by the weight sum 4 and by 256 in one step; 65535 in all
                // three planes gives 262140 >> 10 = 255.
                const int s = frame.planeAs<uint16_t>(0)[i] + 2 * frame.planeAs<uint16_t>(1)[i] +
                              frame.planeAs<uint16_t>(2)[i];
                out[i] = static_cast<uint8_t>(std::min(s >> 10, 255));
                break;
            }
            case ImageBitDepth::Float: {
                const float s = (frame.planeAs<float>(0)[i] + 2 * frame.planeAs<float>(1)[i] +
                                 frame.planeAs<float>(2)[i]) * 0.25f;
                // Unlike the integer depths, float luma is rounded: 20.75 becomes 21, not 20.
                // Clamping comes first because converting an out-of-range float to uint8_t is
                // undefined.
                out[i] = static_cast<uint8_t>(std::nearbyint(std::clamp(s, 0.0f, 255.0f)));
                break;
            }
        }
    }
    return out;
}

// An odd last column or row is dropped: 70 x 45 becomes 35 x 22 and row 44 is never read. The mean
// truncates, so 1, 2, 2, 2 gives 7 >> 2 = 1.
std::vector<uint8_t> halved(const std::vector<uint8_t>& p, int64_t w, int64_t h) {
    const int64_t hw = w / 2, hh = h / 2;
    std::vector<uint8_t> out(static_cast<size_t>(hw * hh));
    for (int64_t y = 0; y < hh; ++y)
        for (int64_t x = 0; x < hw; ++x)
            out[y * hw + x] = static_cast<uint8_t>(
                (p[2 * y * w + 2 * x] + p[2 * y * w + 2 * x + 1] + p[(2 * y + 1) * w + 2 * x] +
                 p[(2 * y + 1) * w + 2 * x + 1]) >> 2);
    return out;
}

class MotionAnalysisDepths : public ::testing::TestWithParam<ImageBitDepth> {};

// Every level of the detail pyramid equals the slow transform of the halved luma, its
// borders are mirrored, and the block means and noise levels are those of the frame.
TEST_P(MotionAnalysisDepths, DetailPyramidBlockMeansAndNoise) {
    const test::Texture texture(7);
    // 70 x 45: two levels (70 x 45, 35 x 22), and the last block column and row overlap.
    auto frame = makeFrame(70, 45, GetParam(), false, [&](int64_t x, int64_t y, int p) {
        // Each plane is shifted by its own amount and the third is brighter by 40, so planes that
        // are swapped or weighted wrongly change the result.
        return std::clamp(texture(x + 3.0 * p, y) + (p == 2 ? 40.0f : 0.0f), 0.0f, 255.0f);
    });
    FakeMotionInstance instance;
    instance.noise = 3.5f;
    FieldAnalysisState state;
    const MotionGeometry g = geometryOf(*frame, 2);
    ASSERT_EQ(g.levelCount, 2);
    const Image* keys[] = {frame.get()};
    state.prepare(g, keys, instance.profileHash, false);
    GrowingMemoryStack stack;
    FrameAnalysis analysis;
    ASSERT_TRUE(state.analyse(*frame, instance, stack, &analysis));
    ASSERT_EQ(analysis.levelCount, 2);

    std::vector<uint8_t> luma = referenceLuma(*frame);
    int64_t w = 70, h = 45;
    for (int64_t l = 0; l < 2; ++l) {
        const PaddedPlane& plane = analysis.level(l);
        ASSERT_EQ(plane.width, w);
        ASSERT_EQ(plane.height, h);
        EXPECT_EQ(test::pictureOf(plane), test::referenceDetail(luma, w, h)) << "level " << l;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t k = 1; k <= 8; ++k) {
                // The mirror does not repeat the edge sample: column -1 equals column 1 and, at
                // width 70, column 70 equals column 68.
                ASSERT_EQ(plane.row(y)[-k], plane.row(y)[k]);
                ASSERT_EQ(plane.row(y)[w - 1 + k], plane.row(y)[w - 1 - k]);
            }
        // A corner is mirrored in both directions, so the sample at (-k, -k) is the one at (k, k).
        for (int64_t k = 1; k <= 8; ++k) ASSERT_EQ(plane.row(-k)[-k], plane.row(k)[k]);
        // The next level starts from the halved luma, not from the detail plane just compared, so
        // the detail transform is applied once per level.
        luma = halved(luma, w, h);
        w /= 2;
        h /= 2;
    }

    // Level-0 means: block columns 0, 16, 32, 48, 54 (the last overlaps), rows 0, 16, 29.
    ASSERT_EQ(g.blocksX[0], 5);
    ASSERT_EQ(g.blocksY[0], 3);
    const double scale = GetParam() == ImageBitDepth::UInt16 ? 1.0 / 257.0 : 1.0;
    test::WorstError worst;
    for (int p = 0; p < 3; ++p)
        for (int64_t by = 0; by < 3; ++by)
            for (int64_t bx = 0; bx < 5; ++bx) {
                // The last block is pulled back to end at the frame's edge: 70 - 16 = 54 and 45 -
                // 16 = 29. It shares 10 columns or 3 rows with the block before it.
                const int64_t x0 = std::min<int64_t>(16 * bx, 54), y0 = std::min<int64_t>(16 * by, 29);
                double sum = 0.0;
                for (int64_t y = y0; y < y0 + 16; ++y)
                    for (int64_t x = x0; x < x0 + 16; ++x) {
                        const int64_t i = y * 70 + x;
                        switch (GetParam()) {
                            case ImageBitDepth::UInt8: sum += frame->planeAs<uint8_t>(p)[i]; break;
                            case ImageBitDepth::UInt16: sum += frame->planeAs<uint16_t>(p)[i]; break;
                            case ImageBitDepth::Float: sum += frame->planeAs<float>(p)[i]; break;
                        }
                    }
                // 16-bit sums go to 8-bit units by 1/65536 (about 1/257 of the mean).
                const double expected = GetParam() == ImageBitDepth::UInt16 ? sum / 65536.0 : sum / 256.0 * scale;
                // Means are stored row by row, five to a row. In the 16-bit case a flat block of
                // 65535 is expected as 255.996, not 255, because its 256 samples are summed and
                // divided by 65536.
                worst.add(analysis.blocks[p][0][by * 5 + bx], expected, 1.0, "level 0");
            }
    // Level 1 (35 x 22: 3 x 2 blocks): the mean of the 2 x 2 children, clamped to the grid.
    ASSERT_EQ(g.blocksX[1], 3);
    ASSERT_EQ(g.blocksY[1], 2);
    for (int p = 0; p < 3; ++p) {
        const float* fine = analysis.blocks[p][0];
        const float* coarse = analysis.blocks[p][1];
        worst.add(coarse[0], (fine[0] + fine[1] + fine[5] + fine[6]) * 0.25, 1.0, "level 1 first");
        // Block column 2 would have the children 4 and 5, but the fine grid ends at column 4, so
        // that column counts twice, in rows 0 and 1.
        worst.add(coarse[2], (fine[4] + fine[4] + fine[9] + fine[9]) * 0.25, 1.0, "level 1 right");
        // Index 4 is column 1 of row 1. Its children are columns 2 and 3 of rows 2 and 3; row 3
        // does not exist, so row 2 counts twice.
        worst.add(coarse[3 + 1], (fine[12] + fine[13] + fine[12] + fine[13]) * 0.25, 1.0, "level 1 bottom");
    }
    EXPECT_LT(worst.worst(), 1e-4) << worst.text();
    for (int64_t l = 0; l < 2; ++l)
        for (int64_t b = 0; b < motionBlockCount(g, l); ++b) ASSERT_EQ(analysis.noise(l)[b], 3.5f);
    // Two calls for a frame of two levels: the instance is asked for a whole level's noise at a
    // time, not block by block.
    EXPECT_EQ(instance.blockNoiseCalls.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(AllDepths, MotionAnalysisDepths,
                         ::testing::Values(ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float),
                         [](const ::testing::TestParamInfo<ImageBitDepth>& info) {
                             return info.param == ImageBitDepth::UInt8 ? "UInt8" : info.param == ImageBitDepth::UInt16 ? "UInt16" : "Float";
                         });

TEST(MotionAnalysis, FlatFrameHasFlatDetail) {
    auto frame = makeFrame(40, 40, ImageBitDepth::UInt8, true, [](int64_t, int64_t, int) { return 77.0f; });
    FakeMotionInstance instance;
    FieldAnalysisState state;
    const Image* keys[] = {frame.get()};
    state.prepare(geometryOf(*frame, 1), keys, instance.profileHash, false);
    GrowingMemoryStack stack;
    FrameAnalysis analysis;
    ASSERT_TRUE(state.analyse(*frame, instance, stack, &analysis));
    ASSERT_EQ(analysis.levelCount, 2);
    // The truncating box means make 77 a mean of 75 after both passes: 128 + 75 - 77.
    for (int64_t l = 0; l < 2; ++l)
        for (uint8_t v : test::pictureOf(analysis.level(l))) ASSERT_EQ(v, 126);
    // The block means come from the frame's own samples, so the truncation seen in the detail
    // planes does not touch them.
    for (int p = 0; p < 3; ++p) EXPECT_FLOAT_EQ(analysis.blocks[p][0][0], 77.0f);
}

struct CacheFixture : ::testing::Test {
    static std::unique_ptr<Image> frame(uint32_t seed) {
        const test::Texture t(seed);
        return makeFrame(48, 32, ImageBitDepth::UInt8, false, [&](int64_t x, int64_t y, int) { return t(x, y); });
    }
    // The geometry comes from the last frame listed, so the list must not be empty. The profile
    // hash is read at the time of the call, so a test that changes it must do so before preparing.
    void prepare(FieldAnalysisState& state, std::initializer_list<const Image*> frames, int64_t neighbours) {
        const std::vector<const Image*> keys(frames);
        state.prepare(geometryOf(*keys.back(), neighbours), keys, instance.profileHash, false);
    }
    FakeMotionInstance instance;
    GrowingMemoryStack stack;
};

// A frame is analysed once per content and profile; frames that leave the set free their
// slot but keep the analysis for a later hit; when every slot is taken nothing is analysed.
TEST_F(CacheFixture, SlotsKeysAndExhaustion) {
    auto a = frame(1), b = frame(2), c = frame(3), d = frame(4), e = frame(5);
    FieldAnalysisState state;
    prepare(state, {a.get(), b.get()}, 1);  // one neighbour: 3 slots
    ASSERT_EQ(state.slotCount(), 3);
    EXPECT_TRUE(state.prepared());
    EXPECT_TRUE(state.analyse(*a, instance, stack, nullptr));
    // The repeated request is a hit: it succeeds, but the count below stays at 1.
    EXPECT_TRUE(state.analyse(*a, instance, stack, nullptr));
    EXPECT_EQ(state.analysesComputed(), 1);
    EXPECT_TRUE(state.analyse(*b, instance, stack, nullptr));
    // c is not in the prepared set and is still analysed, because a third slot is free.
    EXPECT_TRUE(state.analyse(*c, instance, stack, nullptr));
    EXPECT_EQ(state.analysesComputed(), 3);
    EXPECT_FALSE(state.analyse(*d, instance, stack, nullptr)) << "all three slots are taken";
    EXPECT_EQ(state.analysesComputed(), 3);

    // The next set holds b and d: a and c become free (keeping their analyses), b stays.
    prepare(state, {d.get(), b.get()}, 1);
    const uint64_t keyA = FieldAnalysisState::analysisKey(*a, instance.profileHash);
    const uint64_t keyB = FieldAnalysisState::analysisKey(*b, instance.profileHash);
    const uint64_t keyC = FieldAnalysisState::analysisKey(*c, instance.profileHash);
    // Slots were filled in the order of the first requests: a, b, c. Holding an analysis and being
    // in use are separate states, as the checks below show.
    ASSERT_TRUE(state.slotHolds(0, keyA));
    ASSERT_TRUE(state.slotHolds(1, keyB));
    ASSERT_TRUE(state.slotHolds(2, keyC));
    EXPECT_EQ(state.slotInUse(0), 0);
    EXPECT_EQ(state.slotInUse(1), 1);
    EXPECT_EQ(state.slotInUse(2), 0);
    EXPECT_TRUE(state.analyse(*b, instance, stack, nullptr));
    EXPECT_EQ(state.analysesComputed(), 3);
    EXPECT_TRUE(state.analyse(*d, instance, stack, nullptr)) << "d takes the first free slot, a's";
    EXPECT_EQ(state.analysesComputed(), 4);
    EXPECT_TRUE(state.slotHolds(0, FieldAnalysisState::analysisKey(*d, instance.profileHash)));
    EXPECT_TRUE(state.analyse(*c, instance, stack, nullptr)) << "the free slot still holds c";
    EXPECT_EQ(state.analysesComputed(), 4);
    EXPECT_EQ(state.slotInUse(2), 1) << "a hit claims the slot again";
    // d, b and c now claim all three slots, so e is refused; a claimed slot is not taken over
    // within a set.
    EXPECT_FALSE(state.analyse(*e, instance, stack, nullptr));

    // Another profile makes every key new.
    instance.profileHash += 1;
    prepare(state, {d.get(), b.get()}, 1);
    EXPECT_TRUE(state.analyse(*b, instance, stack, nullptr));
    // b was in the previous set too, but its old analysis has the old hash in its key, so it is
    // computed again and the count goes from 4 to 5.
    EXPECT_EQ(state.analysesComputed(), 5);
}

TEST_F(CacheFixture, GeometryChangesRemakeTheSlots) {
    auto a = frame(1), b = frame(2);
    FieldAnalysisState state;
    prepare(state, {a.get(), b.get()}, 1);
    ASSERT_TRUE(state.analyse(*a, instance, stack, nullptr));
    prepare(state, {a.get(), b.get(), b.get()}, 2);  // another neighbour count: new buffers
    // The slot count is the neighbour count plus two: 1 gives 3, 2 gives 4, and 10 reaches the cap
    // of 12.
    EXPECT_EQ(state.slotCount(), 4);
    // a belongs to the new set as well, yet its analysis does not survive the change of geometry
    // and has to be computed again.
    EXPECT_FALSE(state.slotHolds(0, FieldAnalysisState::analysisKey(*a, instance.profileHash)));

    // Frames of another size or bit depth are refused.
    auto small = makeFrame(40, 32, ImageBitDepth::UInt8, false, [](int64_t, int64_t, int) { return 1.0f; });
    auto words = makeFrame(48, 32, ImageBitDepth::UInt16, false, [](int64_t, int64_t, int) { return 1.0f; });
    // All four slots are still empty here, so the refusal comes from the frame's format and not
    // from a lack of room.
    EXPECT_FALSE(state.analyse(*small, instance, stack, nullptr));
    EXPECT_FALSE(state.analyse(*words, instance, stack, nullptr));

    // Ten neighbours and more are capped at twelve slots; release frees everything.
    prepare(state, {a.get()}, 14);
    EXPECT_EQ(state.slotCount(), FieldAnalysisState::kSlotCapacity);
    state.release();
    EXPECT_EQ(state.slotCount(), 0);
    EXPECT_FALSE(state.prepared());
    EXPECT_FALSE(state.analyse(*a, instance, stack, nullptr));
}

// Threads asking for the same frame at once wait for the one analysis instead of repeating it.
TEST_F(CacheFixture, ConcurrentRequestsShareOneAnalysis) {
    auto a = frame(9);
    FieldAnalysisState state;
    prepare(state, {a.get()}, 0);
    std::atomic<int> started{0};
    // The hook runs inside the analysis, on the thread that computes it. The wait is bounded at
    // about 200 sleeps of 1 ms, so a thread that never starts cannot hang the test.
    instance.onBlockNoise = [&](int64_t) {
        // Hold the first analysis until every thread has asked.
        for (int i = 0; i < 200 && started.load() < 4; ++i) sleepMs(1);
    };
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread brings its own memory stack and result; the state, the instance and the
            // frame are what they share.
            GrowingMemoryStack own;
            FrameAnalysis out;
            // Counted just before the call, because a thread that waits inside analyse could not
            // report itself and the hook would run to its limit.
            started.fetch_add(1);
            // A thread that waited must also receive the finished two-level result, not just a
            // positive answer.
            if (state.analyse(*a, instance, own, &out) && out.levelCount == 2) ready.fetch_add(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ready.load(), 4);
    EXPECT_EQ(state.analysesComputed(), 1);
}

}  // namespace
}  // namespace brelka
