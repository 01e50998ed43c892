#include "engine/runtime/memory_stack.h"
#include "engine/filter/motion/motion_noise_floor.h"
#include "engine/filter/support/motion_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace brelka {
namespace {

using test::makeFrame;

std::unique_ptr<Image> noisyFlat(int64_t w, int64_t h, float sigma, uint32_t seed = 3) {
    std::mt19937 engine(seed);
    std::normal_distribution<float> noise(0.0f, sigma);
    return makeFrame(w, h, ImageBitDepth::UInt8, false, [&](int64_t, int64_t, int) {
        return sigma > 0.0f ? 128.0f + noise(engine) : 128.0f;
    });
}

std::array<float, 32> floorsOf(const Image& frame) {
    GrowingMemoryStack stack;
    std::array<float, 32> out;
    out.fill(-1.0f);
    estimateMotionNoiseFloor(frame, out, stack);
    return out;
}

TEST(MotionNoiseFloor, SmallAndFlatFramesGiveZeros) {
    const struct {
        int64_t w, h;
        float sigma;
    } cases[] = {{15, 40, 8.0f}, {40, 12, 8.0f}, {200, 120, 0.0f}};
    for (const auto& c : cases)
        for (float v : floorsOf(*noisyFlat(c.w, c.h, c.sigma))) EXPECT_EQ(v, 0.0f) << c.w << "x" << c.h;
}

TEST(MotionNoiseFloor, GrowsWithTheNoise) {
    std::array<float, 32> previous{};
    for (float sigma : {2.0f, 5.0f, 10.0f, 20.0f}) {
        const auto floors = floorsOf(*noisyFlat(320, 240, sigma));
        EXPECT_GT(floors[0], previous[0]) << sigma;
        EXPECT_GT(floors[16], previous[16]) << sigma;
        previous = floors;
    }
}

// 320 x 240 has four levels (320, 160, 80, 40 wide; 240, 120, 60, 30 high): the last is
// too low for 32 x 32 blocks, and the entries after it halve level by level.
TEST(MotionNoiseFloor, LevelsAndTheHalvingTail) {
    const auto floors = floorsOf(*noisyFlat(320, 240, 10.0f));
    for (int f = 0; f < 4; ++f) {
        EXPECT_GT(floors[f], 0.0f) << f;
        EXPECT_GT(floors[16 + f], 0.0f) << f;
    }
    EXPECT_FLOAT_EQ(floors[16 + 3], floors[16 + 2] * 0.5f) << "30 rows: no 32 x 32 estimate";
    for (int f = 4; f < 16; ++f) {
        EXPECT_FLOAT_EQ(floors[f], floors[f - 1] * 0.5f) << f;
        EXPECT_FLOAT_EQ(floors[16 + f], floors[16 + f - 1] * 0.5f) << f;
    }
    // A frame whose first level is below 37: 32 x 32 from 1.4 x the 16 x 16 floor.
    const auto narrow = floorsOf(*noisyFlat(36, 120, 10.0f));
    EXPECT_GT(narrow[0], 0.0f);
    EXPECT_FLOAT_EQ(narrow[16], 1.4f * narrow[0]);
    // The same frame gives the same floors; the record form holds the same values.
    const auto frame = noisyFlat(160, 120, 6.0f, 9);
    EXPECT_EQ(floorsOf(*frame), floorsOf(*frame));
    MotionNoiseFloors record;
    GrowingMemoryStack stack;
    estimateMotionNoiseFloor(*frame, record, stack);
    const auto array = floorsOf(*frame);
    for (int f = 0; f < 16; ++f) {
        EXPECT_EQ(record.floor16[f], array[f]);
        EXPECT_EQ(record.floor32[f], array[16 + f]);
    }
}

}  // namespace
}  // namespace brelka
