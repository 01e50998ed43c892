/*
 * Checks the motion search from its smallest step up to whole runs. Single functions come first:
 * the two-step search against a plain reference version, then the sub-pixel refinement, the
 * passing of vectors from a coarse level to the next finer one, and the search of one level, all
 * on small planes built here. The later tests send shifted scenes through a MotionRunner and read
 * back the blocks it recorded, so they also depend on the geometry the compensator has set up.
 * Inputs come from seeded textures and fixed random seeds, which makes a failing case repeatable.
 */
#include "engine/runtime/memory_stack.h"
#include "engine/kernels/motion_kernels.h"
#include "engine/filter/motion/motion_estimation.h"
#include "engine/filter/motion/motion_noise_floor.h"
#include "engine/filter/support/motion_fixtures.h"
#include "engine/filter/support/plane_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace brelka {
namespace {

using test::FakeMotionInstance;
using test::MotionRunner;
using test::ShiftScene;

// An 8-bit padded plane (border 8, mirrored) filled from value(x, y).
struct TestPlane {
    TestPlane(int64_t w, int64_t h, const std::function<uint8_t(int64_t, int64_t)>& value) {
        // setGeometry has to come first because it yields sizeBytes, and the buffer must have its
        // final size before attach, since a later resize could move the bytes the plane points to.
        plane.setGeometry(w, h, 8, 1, 32);
        memory.resize(static_cast<size_t>(plane.sizeBytes));
        plane.attach(memory.data());
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) plane.row(y)[x] = value(x, y);
        // Mirroring copies interior pixels outwards, so it has to follow the fill. Searches read
        // these borders whenever a block hangs over the frame edge.
        plane.mirrorBorders(8);
    }
    // Owns the bytes that plane points into, so it must keep its size and outlive every use of
    // plane.
    std::vector<uint8_t> memory;
    PaddedPlane plane;
};

// Clamps before rounding so that the cast cannot wrap: 255.4 becomes 255, and -3 becomes 0.
uint8_t textureByte(const test::Texture& t, double x, double y) {
    return static_cast<uint8_t>(std::lround(std::clamp(t(x, y), 0.0f, 255.0f)));
}

// The search written out with a bound test on every position.
TwoStepResult slowTwoStep(const uint8_t* block, const PaddedPlane& n, int32_t sx, int32_t sy) {
    // A 16-pixel block may hang over each edge by the 8-pixel border. With a width of 64 the last
    // start is x = 56, which covers 56 to 71, exactly the last border column.
    const auto inside = [&](int64_t x, int64_t y) {
        return x >= -8 && x <= n.width - 8 && y >= -8 && y <= n.height - 8;
    };
    TwoStepResult r;
    // A start outside the range returns the untouched default result, whose costs the tests expect
    // to be kInvalidSad.
    if (!inside(sx, sy)) return r;
    const auto cost = [&](int64_t x, int64_t y) {
        return referenceMotionKernels().sad16(block, n.at<uint8_t>(x, y), n.stride);
    };
    r.startCost = r.bestCost = cost(sx, sy);
    r.bestX = sx;
    r.bestY = sy;
    // The step-2 round moves the centre and the step-1 round searches around the new centre, so a
    // corner move in both rounds ends 3 pixels from the start on each axis.
    for (int step : {2, 1}) {
        int32_t bx = r.bestX, by = r.bestY;
        uint32_t best = r.bestCost;
        for (int p = 0; p < 8; ++p) {
            const int32_t x = r.bestX + step * kPatternX[p], y = r.bestY + step * kPatternY[p];
            if (!inside(x, y)) continue;
            const uint32_t c = cost(x, y);
            // The strict comparison keeps the earlier position on a tie, and keeps the centre
            // itself when no position is cheaper.
            if (c < best) {
                best = c;
                bx = x;
                by = y;
            }
        }
        // The centre moves after all eight positions have been tried. Updating r.bestX inside the
        // loop would shift the remaining positions of the same round.
        r.bestX = bx;
        r.bestY = by;
        r.bestCost = best;
    }
    return r;
}

TEST(TwoStepSearch, PairedAndBoundedPathsMatchTheSlowSearch) {
    const test::Texture t(3);
    TestPlane central(64, 48, [&](int64_t x, int64_t y) { return textureByte(t, x, y); });
    TestPlane neighbour(64, 48, [&](int64_t x, int64_t y) { return textureByte(t, x - 2.6, y + 1.3); });
    std::mt19937 engine(5);
    // Starts run from -12 to 60 in x and, after scaling, from -9 to 45 in y. Both ranges pass the
    // valid limits of -8 to 56 and -8 to 40, so rejected starts and edge positions are exercised
    // too.
    std::uniform_int_distribution<int> pos(-12, 60);
    int inside = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // The clamps keep the whole central block inside the 64 x 48 frame: 48 + 16 = 64 and 32 +
        // 16 = 48.
        const int bx = std::clamp(pos(engine), 0, 48), by = std::clamp(pos(engine), 0, 32);
        const int sx = pos(engine), sy = pos(engine) * 48 / 64;
        const uint8_t* block = central.plane.at<uint8_t>(bx, by);
        const TwoStepResult got = twoStepSearch(block, neighbour.plane, sx, sy);
        const TwoStepResult want = slowTwoStep(block, neighbour.plane, sx, sy);
        ASSERT_EQ(got.startCost, want.startCost) << sx << "," << sy;
        ASSERT_EQ(got.bestCost, want.bestCost) << sx << "," << sy;
        // For a rejected start just the costs are compared; the position carries no meaning there.
        if (want.startCost == kInvalidSad) continue;
        ++inside;
        ASSERT_EQ(got.bestX, want.bestX) << sx << "," << sy;
        ASSERT_EQ(got.bestY, want.bestY) << sx << "," << sy;
    }
    // Guards against a run that passes because nearly every start was rejected. About four in five
    // starts are valid, some 2400 of 3000.
    EXPECT_GT(inside, 1000);
    // A start outside [-8, size - 8] gives nothing.
    EXPECT_EQ(twoStepSearch(central.plane.row(0), neighbour.plane, -9, 0).bestCost, kInvalidSad);
    // The height is 48, so the last valid start row is 40 and 41 is the first one refused.
    EXPECT_EQ(twoStepSearch(central.plane.row(0), neighbour.plane, 0, 41).startCost, kInvalidSad);
}

TEST(TwoStepSearch, TiesKeepTheEarlierPatternPosition) {
    // The central block is 200 everywhere; the neighbour is 200 over two squares offset by
    // (-2, -2) and (2, 2) from the start, so both match exactly: pattern 0 beats pattern 7.
    TestPlane central(48, 48, [](int64_t, int64_t) { return uint8_t{200}; });
    const int64_t s = 16;
    // The squares cover 14 to 29 and 18 to 33 on both axes. A block at the start covers 16 to 31
    // and misses them in two 2 x 2 corners, so it costs 8 * 200 = 1600 and the search has a reason
    // to move.
    TestPlane neighbour(48, 48, [&](int64_t x, int64_t y) {
        const bool first = x >= s - 2 && x < s + 14 && y >= s - 2 && y < s + 14;
        const bool second = x >= s + 2 && x < s + 18 && y >= s + 2 && y < s + 18;
        return uint8_t{static_cast<uint8_t>(first || second ? 200 : 0)};
    });
    // The step-2 round reaches cost 0 at (14, 14). Nothing can be strictly below 0, so the step-1
    // round leaves the position alone.
    const TwoStepResult r = twoStepSearch(central.plane.row(0), neighbour.plane, s, s);
    EXPECT_GT(r.startCost, 0u);
    EXPECT_EQ(r.bestCost, 0u);
    EXPECT_EQ(r.bestX, s - 2);
    EXPECT_EQ(r.bestY, s - 2);
}

TEST(RefineSubPixel, WeightsFollowTheCosts) {
    const test::Texture t(8);
    TestPlane central(64, 64, [&](int64_t x, int64_t y) { return textureByte(t, x, y); });
    TestPlane same(64, 64, [&](int64_t x, int64_t y) { return textureByte(t, x, y); });
    TestPlane half(64, 64, [&](int64_t x, int64_t y) { return textureByte(t, x - 0.5, y); });
    const uint8_t* window = central.plane.at<uint8_t>(16, 16);
    // An exact match and a tight threshold: only the centre has weight.
    SubPixelResult r = refineSubPixel(window, same.plane, 16, 16, 1.0f);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.x, 16.0f);
    EXPECT_EQ(r.y, 16.0f);
    EXPECT_EQ(r.cost, 0u);
    // Half a pixel to the right: positions 16 and 17 cost about the same and share the weight.
    r = refineSubPixel(window, half.plane, 16, 16, 4000.0f);
    ASSERT_TRUE(r.valid);
    // Equal weights on 16 and 17 alone would give 16.5. The wide range leaves room for the other
    // positions, whose weights depend on the texture.
    EXPECT_GT(r.x, 16.1f);
    EXPECT_LT(r.x, 16.9f);
    EXPECT_NEAR(r.y, 16.0f, 0.2f);
    // Centres beyond [-8, size - 24] give nothing.
    EXPECT_FALSE(refineSubPixel(window, same.plane, 41, 16, 1.0f).valid);
    EXPECT_FALSE(refineSubPixel(window, same.plane, 16, -9, 1.0f).valid);
    // Both limits are inclusive: with a size of 64 the largest centre is 64 - 24 = 40.
    EXPECT_TRUE(refineSubPixel(window, same.plane, 40, -8, 1.0f).valid);
}

TEST(Propagation, CandidatesAndBilinearPrediction) {
    std::vector<MotionBlock> parents(4);  // 2 x 2
    const float vx[4] = {1.0f, 2.0f, 3.0f, 5.0f};
    for (int i = 0; i < 4; ++i) {
        parents[i].vectorX = vx[i];
        // The opposite sign in y shows up any mix-up of the two components.
        parents[i].vectorY = -vx[i];
    }
    std::vector<MotionBlock> children(4 * 3);  // 3 columns, 4 rows
    // A child's nearest parent is its row and column halved. The second parent on each axis lies
    // one further for an odd index and one back for an even index, clamped to the grid. Vectors
    // double because the finer level has twice the resolution.
    propagateVectors(parents.data(), 2, 2, children.data(), 3, 4);
    const auto at = [&](int row, int column) { return children[row * 3 + column]; };
    // (0, 0): every candidate is parent (0, 0), doubled.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(at(0, 0).candidateX[k], 2.0f);
    EXPECT_EQ(at(0, 0).vectorX, 2.0f);
    // (1, 1): parents (0,0), (0,1), (1,0), (1,1) with weights 9, 3, 3, 1.
    const float expected[4] = {2.0f, 4.0f, 6.0f, 10.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(at(1, 1).candidateX[k], expected[k]);
        EXPECT_EQ(at(1, 1).candidateY[k], -expected[k]);
    }
    // The nearest parent weighs most: (18 + 12 + 18 + 10) / 16 = 3.625.
    EXPECT_FLOAT_EQ(at(1, 1).vectorX, (9 * 2.0f + 3 * 4.0f + 3 * 6.0f + 10.0f) / 16);
    // (2, 2): g = 1, h = 0 (even row), c = 1, d = 0 (even column): (1,1), (1,0), (0,1), (0,0).
    const float second[4] = {10.0f, 6.0f, 4.0f, 2.0f};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(at(2, 2).candidateX[k], second[k]);
    // (3, 2): the lower child of the last parent row clamps to it.
    const float third[4] = {10.0f, 6.0f, 10.0f, 6.0f};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(at(3, 2).candidateX[k], third[k]);
}

// A candidate 3 pixels from the prediction is not tried, one 4 pixels away is: with the
// content moved by 7 pixels, only the tried candidate leads the search there.
TEST(SearchLevel, FarCandidatesSeedASecondSearch) {
    const test::Texture t(21);
    TestPlane central(96, 64, [&](int64_t x, int64_t y) { return textureByte(t, x, y); });
    // The distance 7 is the furthest a two-step search gets from a start at 4: 4 + 2 + 1. From the
    // prediction 0 it ends at 3 at most.
    TestPlane neighbour(96, 64, [&](int64_t x, int64_t y) { return textureByte(t, x - 7, y); });
    FakeMotionInstance instance;  // floors 0: any strict improvement counts
    MotionCompensator compensator(nullptr, instance, 0.0f);
    const int64_t bx = 6, by = 4;
    std::vector<float> noise(bx * by, 1.0f);
    for (float candidate : {3.0f, 4.0f}) {
        std::vector<MotionBlock> blocks(bx * by);
        for (MotionBlock& b : blocks)
            for (int k = 0; k < 4; ++k) b.candidateX[k] = candidate;
        searchLevel(compensator, neighbour.plane, central.plane, 0, bx, by, blocks.data(), noise.data());
        // The last column's block (x = 80) would leave the plane at +7; look at the others.
        int found = 0;
        for (int64_t j = 0; j < by; ++j)
            for (int64_t i = 0; i + 1 < bx; ++i) found += blocks[j * bx + i].vectorX == 7.0f ? 1 : 0;
        if (candidate == 3.0f)
            EXPECT_EQ(found, 0);
        else
            EXPECT_EQ(found, (bx - 1) * by);
    }
}

TEST(BlockMotion, StaticSceneGivesZeroVectorsAtEveryLevel) {
    const ShiftScene scene(80, 96, 0.0, 0.0);
    MotionRunner runner;
    ASSERT_EQ(runner.run(*scene.central, *scene.neighbour), 1);
    const MotionGeometry& g = runner.compensator.geometry();
    // Halving again would give 10 x 12, less than one 16-pixel block, so the pyramid stops at
    // three levels.
    ASSERT_EQ(g.levelCount, 3);  // 80 x 96, 40 x 48, 20 x 24
    for (int64_t l = 0; l < g.levelCount; ++l)
        for (const MotionBlock& b : runner.level(l)) {
            ASSERT_EQ(b.vectorX, 0.0f) << "level " << l;
            ASSERT_EQ(b.vectorY, 0.0f) << "level " << l;
            ASSERT_EQ(b.sad, 0u) << "level " << l;
            // Refinement needs both sides to be at least 32 pixels, so levels 0 and 1 are refined
            // and the 20 x 24 level is not.
            ASSERT_EQ(b.refined, g.levelWidth[l] >= 32 && g.levelHeight[l] >= 32 ? 1 : 0);
        }
    // Block origins: the last column of a 40-wide level starts at 24.
    EXPECT_EQ(runner.level(1)[2].x, 24);
    // Level 1 has 3 x 3 blocks stored row by row, so index 6 is the first block of the last row,
    // at 48 - 16 = 32.
    EXPECT_EQ(runner.level(1)[2 * 3].y, 32);
}

struct ShiftCase {
    double dx, dy;
    float sigma;
};

class BlockMotionShift : public ::testing::TestWithParam<ShiftCase> {};

std::string shiftName(const ::testing::TestParamInfo<ShiftCase>& info) {
    // Matched to the instantiated values by position, so a new ShiftCase needs its name at the
    // same place in this list. Names must be unique and free of spaces and signs.
    static const char* const kNames[] = {"Plus5Minus3", "Plus5Minus3Noisy", "SubPixel", "Minus11Plus6"};
    return kNames[info.index];
}

// Interior blocks find the motion; the displaced position of every block with a match stays
// inside the neighbour's padded plane (a block whose content left the frame has no match).
TEST_P(BlockMotionShift, FindsTheMotion) {
    const ShiftCase c = GetParam();
    const ShiftScene scene(320, 240, c.dx, c.dy, c.sigma);
    MotionRunner runner;
    ASSERT_EQ(runner.run(*scene.central, *scene.neighbour), 1);
    const MotionGeometry& g = runner.compensator.geometry();
    const auto& blocks = runner.level(0);
    int interior = 0, close = 0, exact = 0;
    for (int64_t j = 0; j < g.blocksY[0]; ++j)
        for (int64_t i = 0; i < g.blocksX[0]; ++i) {
            const MotionBlock& b = blocks[j * g.blocksX[0] + i];
            // The outer ring of the 20 x 15 blocks is left out of the statistics, because its
            // content may have moved out of the frame. That leaves 18 * 13 = 234 interior blocks.
            const bool edge = i == 0 || j == 0 || i + 1 == g.blocksX[0] || j + 1 == g.blocksY[0];
            if (!edge) {
                EXPECT_TRUE(b.valid());
            }
            if (!b.valid()) continue;
            const float px = b.x + b.vectorX, py = b.y + b.vectorY;
            EXPECT_GE(px, -8.0f);
            EXPECT_LE(px, 320.0f - 8.0f);
            EXPECT_GE(py, -8.0f);
            EXPECT_LE(py, 240.0f - 8.0f);
            if (edge) continue;
            ++interior;
            close += std::fabs(b.vectorX - c.dx) <= 0.25 && std::fabs(b.vectorY - c.dy) <= 0.25 ? 1 : 0;
            exact += roundVector(b.vectorX) == std::lround(c.dx) && roundVector(b.vectorY) == std::lround(c.dy) ? 1 : 0;
        }
    // Rounding is a fair test for whole-pixel shifts alone: at 2.5 a tiny error decides between 2
    // and 3. Sub-pixel cases are therefore judged by the 0.25 tolerance.
    const bool integer = c.dx == std::round(c.dx) && c.dy == std::round(c.dy);
    if (integer) {
        EXPECT_GE(exact, interior * 9 / 10) << exact << " of " << interior;
        EXPECT_GE(close, interior * 9 / 10) << close << " of " << interior;
    } else {
        EXPECT_GT(close, interior / 2) << close << " of " << interior;  // most blocks
    }
}

INSTANTIATE_TEST_SUITE_P(Shifts, BlockMotionShift,
                         ::testing::Values(ShiftCase{5.0, -3.0, 0.0f}, ShiftCase{5.0, -3.0, 10.0f},
                                           ShiftCase{2.5, -1.25, 0.0f}, ShiftCase{-11.0, 6.0, 0.0f}),
                         shiftName);

// The vectors do not depend on the number of threads, with smoothing and without.
TEST(BlockMotion, SameVectorsWithOneAndSeveralThreads) {
    const ShiftScene a(160, 128, 2.5, -1.25, 6.0f, 31);
    const ShiftScene b(160, 128, -3.0, 2.0, 6.0f, 32);
    std::vector<std::vector<MotionBlock>> runs[2][2];
    for (int smoothing = 0; smoothing < 2; ++smoothing)
        for (int wide = 0; wide < 2; ++wide) {
            // A fresh runner for each combination keeps cached analyses and recorded blocks of one
            // run from reaching the next.
            MotionRunner runner;
            runner.instance.settings.motionSmoothing = static_cast<uint8_t>(smoothing);
            runner.instance.threads = wide ? 6 : 1;
            GrowingMemoryStack floorStack;
            // The floors come from the same central frame in all four runs, so thread count and
            // smoothing are the only settings that differ.
            estimateMotionNoiseFloor(*a.central, runner.instance.floors, floorStack);
            const Image* neighbours[] = {a.neighbour.get(), b.neighbour.get(), a.neighbour.get()};
            Image outputs[3];
            Image* outputPointers[] = {&outputs[0], &outputs[1], &outputs[2]};
            NeighbourMotionResult results[3];
            ASSERT_EQ(runner.compensator.compensateNeighbours(neighbours, outputPointers, *a.central, 0, false, 0,
                                                              results, {},
                                                              std::span(runner.stacks.get(), MotionRunner::kStacks)),
                      1);
            // Six threads are offered, but three neighbours can occupy three at most.
            EXPECT_EQ(runner.compensator.cpuThreads(), wide ? 3 : 1);
            for (int n = 0; n < 3; ++n) runs[smoothing][wide].push_back(runner.steps.blocks.at(n).at(0));
        }
    // Compares floats exactly on purpose: a tolerance would hide small differences caused by the
    // order in which threads work.
    const auto same = [](const std::vector<MotionBlock>& x, const std::vector<MotionBlock>& y) {
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i].x != y[i].x || x[i].y != y[i].y || x[i].vectorX != y[i].vectorX ||
                x[i].vectorY != y[i].vectorY || x[i].sad != y[i].sad || x[i].refined != y[i].refined)
                return false;
        return true;
    };
    for (int smoothing = 0; smoothing < 2; ++smoothing)
        for (int n = 0; n < 3; ++n) EXPECT_TRUE(same(runs[smoothing][0][n], runs[smoothing][1][n])) << n;
    // Smoothing did change some vectors.
    bool changed = false;
    // Compares the single-threaded runs with and without smoothing. If the setting had no effect,
    // the smoothed half of the thread comparison would merely repeat the other half.
    for (int n = 0; n < 3; ++n) changed |= !same(runs[0][0][n], runs[1][0][n]);
    EXPECT_TRUE(changed);
}

}  // namespace
}  // namespace brelka
