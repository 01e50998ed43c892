/*
 * Exercises the coarse change mask, its expansion back to pixel resolution, and the temporal
 * residual on small synthetic planes. The mask passes work on cells of 8 x 8 pixels, so a caller
 * sizes the mask as (w >> 3) * (h >> 3). The mask and residual passes get a GrowingMemoryStack,
 * while the expansion takes a full-size work plane from its caller. Outputs mostly start at -1, a
 * value outside the expected results, so an unwritten element shows up. Noise tests use fixed
 * seeds and check statistical bounds rather than exact values.
 */
#include "engine/filter/planes/auxiliary_passes.h"

#include "engine/runtime/memory_stack.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace brelka {
namespace {

// The same seed repeats the same values within one standard library. The algorithm of
// std::normal_distribution is not fixed by the standard, so tests should check bounds, not
// individual samples.
std::vector<float> gaussian(int64_t n, float sigma, uint32_t seed) {
    std::mt19937 engine(seed);
    std::normal_distribution<float> normal(0.0f, sigma);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = normal(engine);
    return v;
}

double mean(const std::vector<float>& v) {
    double s = 0.0;
    for (float x : v) s += x;
    return v.empty() ? 0.0 : s / static_cast<double>(v.size());
}

TEST(CoarseChangeMask, ThresholdFollowsTheLargerMagnitude) {
    EXPECT_FLOAT_EQ(changeMaskThreshold(2.0f, 3.0f, 1.0f, 0.0f), 2.0f * kChangeMaskThresholdFactor);
    EXPECT_FLOAT_EQ(changeMaskThreshold(-1.0f, -30.0f, 0.5f, 1.0f), 9.9f * kChangeMaskThresholdFactor * 0.5f + 1.0f);
}

TEST(CoarseChangeMask, ZeroDifferenceKeepsFilteringEverywhere) {
    GrowingMemoryStack stack;
    const int64_t w = 64, h = 40;
    // The mask is 8 x 5 cells, and weight has one value for each of them.
    std::vector<float> diff(w * h, 0.0f), mask((w >> 3) * (h >> 3), -1.0f), weight(mask.size());
    coarseChangeMask(diff.data(), w, h, {1.0f, 0.0f, 1.0f, 0.0f}, nullptr, mask.data(), stack);
    for (float m : mask) EXPECT_FLOAT_EQ(m, 1.0f);
    // Every cell gets a different weight, from 0 to 0.39, so a weight applied to the wrong cell
    // fails. With no difference the mask must equal the weight itself.
    for (size_t i = 0; i < weight.size(); ++i) weight[i] = 0.01f * static_cast<float>(i);
    coarseChangeMask(diff.data(), w, h, {1.0f, 0.0f, 1.0f, 0.0f}, weight.data(), mask.data(), stack);
    for (size_t i = 0; i < mask.size(); ++i) EXPECT_FLOAT_EQ(mask[i], weight[i]);
}

TEST(CoarseChangeMask, RampRunsFromOneAtTheThresholdToZeroAtTwice) {
    GrowingMemoryStack stack;
    const int64_t w = 32, h = 32;
    const float e = changeMaskThreshold(1.0f, 0.0f, 1.0f, 0.0f);
    struct Case {
        float level;
        float expected;
    };
    // The expected values follow 2 - |level| / e, clamped to 0..1: 1.5e gives 0.5, 3e gives -1 and
    // clamps to 0, 0.9e gives 1.1 and clamps to 1. Both signs appear because only the magnitude
    // may count.
    for (const Case c : {Case{-2.0f * e, 0.0f}, Case{3.0f * e, 0.0f}, Case{1.5f * e, 0.5f}, Case{-1.5f * e, 0.5f},
                         Case{0.9f * e, 1.0f}}) {
        std::vector<float> diff(w * h, c.level), mask(16, -1.0f);
        coarseChangeMask(diff.data(), w, h, {1.0f, 0.0f, 1.0f, 0.0f}, nullptr, mask.data(), stack);
        for (float m : mask) EXPECT_NEAR(m, c.expected, 1e-4f) << "difference " << c.level;
    }
}

TEST(CoarseChangeMask, SamplesBeyondTheLastFullBlockOfALevelDoNotReachTheMask) {
    GrowingMemoryStack stack;
    // 17 wide: column 16 is dropped at level 1. 18 wide: level 1 is 9 wide and its column 8
    // (pixel columns 16 and 17) is dropped at level 2.
    for (const int64_t w : {17, 18, 23}) {
        const int64_t h = w;
        std::vector<float> diff(w * h, 0.0f);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 16; x < w; ++x) diff[y * w + x] = 1e6f;
        for (int64_t x = 0; x < w; ++x)
            for (int64_t y = 16; y < h; ++y) diff[y * w + x] = 1e6f;
        std::vector<float> mask(4, -1.0f);
        coarseChangeMask(diff.data(), w, h, {1.0f, 0.0f, 1.0f, 0.0f}, nullptr, mask.data(), stack);
        for (float m : mask) EXPECT_FLOAT_EQ(m, 1.0f) << "width " << w;
    }
}

TEST(CoarseChangeMask, PlanesWithoutACoarseLevelWriteNothing) {
    GrowingMemoryStack stack;
    std::vector<float> diff(7 * 30, 5.0f);
    float sentinel = -7.0f;
    // 7 >> 3 is 0, so the mask has no cells although the height alone would give 3. A single float
    // is enough to catch a stray write to the first cell.
    coarseChangeMask(diff.data(), 7, 30, {1.0f, 0.0f, 1.0f, 0.0f}, nullptr, &sentinel, stack);
    EXPECT_EQ(sentinel, -7.0f);
}

TEST(ExpandChangeMask, EmptyMaskMeansNoChangeAndConstantsStayConstant) {
    std::vector<float> out(7 * 9, 0.0f), scratch(out.size());
    // A null mask is a valid input and yields 1 at every pixel, the same value that an unchanged
    // plane gets.
    expandChangeMask(nullptr, 7, 9, out.data(), scratch.data());
    for (float v : out) EXPECT_FLOAT_EQ(v, 1.0f);

    const int64_t w = 45, h = 37;  // odd sizes on every level
    std::vector<float> mask((w >> 3) * (h >> 3), 0.25f), full(w * h, -1.0f), work(w * h);
    expandChangeMask(mask.data(), w, h, full.data(), work.data());
    for (float v : full) EXPECT_FLOAT_EQ(v, 0.25f);
}

TEST(ExpandChangeMask, AStepSpreadsSmoothlyOverTheFullPlane) {
    const int64_t w = 64, h = 16;
    std::vector<float> mask(8 * 2, 1.0f), full(w * h), work(w * h);
    // The left four cell columns stay 1 and the right four become 0, in both rows.
    for (int y = 0; y < 2; ++y)
        for (int x = 4; x < 8; ++x) mask[y * 8 + x] = 0.0f;
    expandChangeMask(mask.data(), w, h, full.data(), work.data());
    for (int64_t y = 0; y < h; ++y) {
        EXPECT_FLOAT_EQ(full[y * w + 0], 1.0f);
        EXPECT_FLOAT_EQ(full[y * w + w - 1], 0.0f);
        // Each row may only fall from left to right; the small slack absorbs rounding, while an
        // overshoot at the step would fail.
        for (int64_t x = 1; x < w; ++x) EXPECT_LE(full[y * w + x], full[y * w + x - 1] + 1e-6f);
    }
}

// Holds three difference planes and the matching energy plane for the residual tests. The planes
// start empty, so a test must fill them, through noiseDifferences or directly, before it calls
// run, which reads kW * kH values from each.
class TemporalResidualTest : public ::testing::Test {
protected:
    static constexpr int64_t kW = 96, kH = 80;
    static constexpr float kSigma = 6.0f;

    // Differences of two frames with independent noise of kSigma in three planes.
    void noiseDifferences(uint32_t seed) {
        // Plane p uses seeds seed + 2p and seed + 2p + 1, so the six noise fields come from six
        // different seeds.
        for (int p = 0; p < 3; ++p) {
            const std::vector<float> a = gaussian(kW * kH, kSigma, seed + 2 * p);
            const std::vector<float> b = gaussian(kW * kH, kSigma, seed + 2 * p + 1);
            planes[p].resize(a.size());
            for (size_t i = 0; i < a.size(); ++i) planes[p][i] = a[i] - b[i];
        }
    }
    // One threshold per scale. The tests pass 100 to switch a scale off and 1 to keep it active.
    std::vector<float> run(std::array<float, kResidualScales> thresholds = {1.0f, 1.0f, 1.0f}) {
        std::vector<float> out(kW * kH, -1.0f);
        const float* diff[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
        temporalResidual(diff, energy.data(), kW, kH, thresholds, out.data(), stack);
        return out;
    }

    GrowingMemoryStack stack;
    std::array<std::vector<float>, 3> planes;
    // The expected sum of squared differences per pixel: each difference has variance 2 * 36 = 72,
    // and three planes give 216.
    std::vector<float> energy = std::vector<float>(kW * kH, 3.0f * 2.0f * kSigma * kSigma);
};

TEST_F(TemporalResidualTest, MatchingFramesGiveAboutOne) {
    noiseDifferences(11);
    const std::vector<float> out = run();
    const double m = mean(out);
    EXPECT_GT(m, 0.9);
    EXPECT_LT(m, 1.5);
    for (float v : out) EXPECT_LT(v, 2.2f);
}

TEST_F(TemporalResidualTest, ZeroDifferenceGivesZeroAndDisabledScalesGiveZero) {
    for (auto& p : planes) p.assign(kW * kH, 0.0f);
    for (float v : run()) EXPECT_NEAR(v, 0.0f, 1e-6f);
    noiseDifferences(3);
    // With every scale switched off the result must be exactly 0, even though the planes now hold
    // noise.
    for (float v : run({100.0f, 100.0f, 100.0f})) EXPECT_EQ(v, 0.0f);
}

TEST_F(TemporalResidualTest, AMismatchedBlockStandsOutAndStaysLocal) {
    noiseDifferences(5);
    // A mismatch of four noise sigmas in a 16 x 16 block in the middle.
    for (int p = 0; p < 3; ++p)
        for (int64_t y = 32; y < 48; ++y)
            for (int64_t x = 40; x < 56; ++x) planes[p][y * kW + x] += 4.0f * kSigma;
    const std::vector<float> out = run();
    // Pixel (48, 40) is the centre of the block. The offset of 24 adds 3 * 24 * 24 = 1728 to the
    // squared sum, eight times the energy of 216. The two pixels checked next lie far outside the
    // block and must stay within the bound for plain noise.
    EXPECT_GT(out[40 * kW + 48], 2.5f);
    EXPECT_LT(out[8 * kW + 8], 2.2f);
    EXPECT_LT(out[70 * kW + 88], 2.2f);
}

TEST_F(TemporalResidualTest, CoarseScalesSeeAWeakWideOffset) {
    noiseDifferences(7);
    for (int p = 0; p < 3; ++p)
        for (float& v : planes[p]) v += 0.6f * kSigma;  // under the pixel noise everywhere
    const std::vector<float> fineOnly = run({1.0f, 100.0f, 100.0f});
    const std::vector<float> all = run();
    EXPECT_LT(mean(fineOnly), 1.4);
    EXPECT_GT(mean(all), mean(fineOnly) + 0.5);
}

TEST_F(TemporalResidualTest, MonoDifferencesAndOddSizes) {
    const int64_t w = 53, h = 29;
    // The difference is drawn directly, with the deviation that two independent frames of kSigma
    // would give. The energy therefore covers one plane only: 2 * 36 = 72.
    const std::vector<float> d = gaussian(w * h, kSigma * std::sqrt(2.0f), 9);
    const std::vector<float> e(w * h, 2.0f * kSigma * kSigma);
    std::vector<float> out(w * h, -1.0f);
    const float* diff[1] = {d.data()};
    const std::array<float, kResidualScales> t = {1.0f, 1.0f, 1.0f};
    temporalResidual(diff, e.data(), w, h, t, out.data(), stack);
    const double m = mean(out);
    EXPECT_GT(m, 0.8);
    EXPECT_LT(m, 1.8);
}

}  // namespace
}  // namespace brelka
