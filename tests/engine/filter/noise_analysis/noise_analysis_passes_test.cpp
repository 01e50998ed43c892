// The passes built on the noise analysis: the candidate search of the uniform-area search,
// the local-noise pass of the brightness model and the noise-image operation.
#include "engine/filter/noise_analysis/noise_analysis_images.h"
#include "engine/filter/noise_analysis/noise_analysis_local.h"
#include "engine/filter/noise_analysis/noise_analysis_search.h"

#include "engine/core/aft_noise_params.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/filter/spatial/spatial_noise_levels.h"
#include "engine/filter/support/denoise_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace brelka {
namespace {

// Fills the plane in row order from an engine seeded on each call, so a given seed repeats the
// same values within one build. The standard fixes mt19937 but not the algorithm of
// normal_distribution, so values may differ between standard libraries; checks on these planes
// need tolerances or comparisons within a run.
std::vector<float> gaussian(int64_t n, float mean, float sigma, uint32_t seed) {
    std::mt19937 engine(seed);
    std::normal_distribution<float> normal(mean, sigma);
    std::vector<float> out(static_cast<size_t>(n));
    for (float& v : out) v = normal(engine);
    return out;
}

// Works on its own copy because nth_element reorders the values, and callers still index their
// plane afterwards. For an even count it returns the upper of the two middle values: of 1, 2, 3, 4
// it gives 3. The vector must not be empty.
double median(std::vector<float> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

class Stopped final : public CancellationSource {
public:
    bool cancelRequested() override { return true; }
};

// ---- candidate search -------------------------------------------------------------------------

// A reduced frame of texture everywhere but a flat square of weak noise.
constexpr int64_t kFrame = 256;
// The flat square covers x 150 to 221 and y 30 to 101. At 72 pixels a side it has room for the 41
// pixel search square of radius 20 at many positions, so the search need not hit one exact spot.
constexpr int64_t kFlatX0 = 150, kFlatY0 = 30, kFlatSide = 72;
std::vector<float> texturedFrame() {
    std::vector<float> p = gaussian(kFrame * kFrame, 0.0f, 1.5f, 4);
    for (int64_t y = 0; y < kFrame; ++y)
        for (int64_t x = 0; x < kFrame; ++x) {
            const bool flat = x >= kFlatX0 && x < kFlatX0 + kFlatSide && y >= kFlatY0 && y < kFlatY0 + kFlatSide;
            // Two gratings of amplitude 30 and 20 plus a 13 x 9 checkerboard of 25 put the
            // textured part between about 50 and 175. The flat level of 140 lies inside that
            // range, so brightness alone cannot single out the flat square.
            const double texture = 30.0 * std::sin(0.9 * x + 0.4 * y) + 20.0 * std::sin(0.21 * x - 0.5 * y) +
                                   (((x / 13) + (y / 9)) % 2 != 0 ? 25.0 : 0.0);
            // Adds to the noise already in the plane, so flat and textured parts share the same
            // sigma of 1.5 and differ only in texture.
            p[static_cast<size_t>(y * kFrame + x)] += static_cast<float>(flat ? 140.0 : 100.0 + texture);
        }
    return p;
}

TEST(AreaCandidates, FindTheFlatSquareFirstAndKeepTheirDistance) {
    const std::vector<float> frame = texturedFrame();
    GrowingMemoryStack stack;
    constexpr int64_t radius = 20, step = 2, window = 16;
    std::array<AreaCandidate, kMaxAreaCandidates> found;
    const int n = findAreaCandidates(frame.data(), kFrame, kFrame, {radius, step, window, 4}, found, stack);
    EXPECT_EQ(stack.pushCount(), 0);
    ASSERT_EQ(n, kMaxAreaCandidates);
    // The best square lies inside the flat one and has its brightness.
    const AreaCandidate& best = found[0];
    // The whole square has to fit, not just its centre: with radius 20 the centre x must lie in
    // 170 to 201 and the centre y in 50 to 81.
    EXPECT_GE(best.x - radius, kFlatX0);
    EXPECT_LE(best.x + radius, kFlatX0 + kFlatSide - 1);
    EXPECT_GE(best.y - radius, kFlatY0);
    EXPECT_LE(best.y + radius, kFlatY0 + kFlatSide - 1);
    EXPECT_NEAR(best.brightness, 140.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        const AreaCandidate& c = found[static_cast<size_t>(i)];
        EXPECT_GE(c.score, 0.0f);
        if (i > 0) {
            // A lower score is a better candidate, and the list is sorted from best to worst.
            EXPECT_GE(c.score, found[static_cast<size_t>(i - 1)].score) << i;
        }
        // Centres lie on a grid that starts one radius inside the frame: 20, 22, 24 and so on.
        EXPECT_EQ((c.x - radius) % step, 0);
        EXPECT_EQ((c.y - radius) % step, 0);
        // The distance is the larger of the x and y differences, so two candidates may share a
        // column as long as their rows are 16 or more apart.
        for (int j = 0; j < i; ++j)
            EXPECT_GE(std::max(std::abs(c.x - found[static_cast<size_t>(j)].x), std::abs(c.y - found[static_cast<size_t>(j)].y)),
                      window)
                << i << " and " << j;
    }
    // Textured squares score far above the flat one.
    EXPECT_GT(found[static_cast<size_t>(n - 1)].score, 20.0f * best.score);

    // The same search gives the same candidates.
    std::array<AreaCandidate, kMaxAreaCandidates> again;
    ASSERT_EQ(findAreaCandidates(frame.data(), kFrame, kFrame, {radius, step, window, 4}, again, stack), n);
    // A byte comparison of the whole array is meaningful here because n equals kMaxAreaCandidates,
    // so the search filled every slot in both runs.
    EXPECT_EQ(std::memcmp(found.data(), again.data(), sizeof(found)), 0);
}

TEST(AreaCandidates, FewPositionsEndWithANegativeScore) {
    GrowingMemoryStack stack;
    std::array<AreaCandidate, kMaxAreaCandidates> found;
    // A plane smaller than the square: the one position at its centre.
    const std::vector<float> small = gaussian(10 * 6, 50.0f, 2.0f, 1);
    // Radius 20 asks for a 41 pixel square, which a 10 x 6 plane cannot hold. The search falls
    // back to a single position at 10 / 2 = 5 and 6 / 2 = 3 instead of returning nothing.
    ASSERT_EQ(findAreaCandidates(small.data(), 10, 6, {20, 1, 0, 4}, found, stack), 1);
    EXPECT_EQ(found[0].x, 5);
    EXPECT_EQ(found[0].y, 3);
    EXPECT_NEAR(found[0].brightness, 50.0f, 2.0f);
    EXPECT_GE(found[0].score, 0.0f);
    EXPECT_LT(found[1].score, 0.0f);
    // A wide window leaves room for a few candidates only.
    const std::vector<float> plane = gaussian(64 * 64, 80.0f, 3.0f, 2);
    // With radius 4 the centres run from 4 to 59, a span of 55. At a distance of 40 each axis has
    // room for two centres, which bounds the result at 2 x 2 = 4.
    const int n = findAreaCandidates(plane.data(), 64, 64, {4, 1, 40, 3}, found, stack);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 4);
    // All slots after the last candidate carry a negative score, so a reader of the array can find
    // its end without the returned count.
    for (int i = n; i < kMaxAreaCandidates; ++i) EXPECT_LT(found[static_cast<size_t>(i)].score, 0.0f);
    // Nothing to search, or a stopped job: no candidate.
    EXPECT_EQ(findAreaCandidates(nullptr, 64, 64, {4, 1, 0, 3}, found, stack), 0);
    // The array still holds candidates from the search before, so the negative first score shows
    // that an empty search also clears old results.
    EXPECT_EQ(findAreaCandidates(plane.data(), 0, 64, {4, 1, 0, 3}, found, stack), 0);
    EXPECT_LT(found[0].score, 0.0f);
    Stopped stop;
    EXPECT_EQ(findAreaCandidates(plane.data(), 64, 64, {4, 1, 0, 3}, found, stack, &stop), 0);
    EXPECT_EQ(stack.pushCount(), 0);
}

// ---- local-noise pass ---------------------------------------------------------------------------

constexpr int64_t kTile = 120;

TEST(LocalNoise, PureNoiseGivesItsSigmaAndTheLocalMean) {
    GrowingMemoryStack stack;
    std::vector<float> brightness(kTile * kTile), noise(kTile * kTile);
    for (float sigma : {3.0f, 9.0f}) {
        const std::vector<float> tile = gaussian(kTile * kTile, 100.0f, sigma, 7);
        localNoisePass(tile.data(), nullptr, kTile, kTile, nullptr, brightness.data(), noise.data(), stack);
        EXPECT_NEAR(median(noise) / sigma, 1.0, 0.1) << sigma;
        // The mean of 81 independent samples has a standard deviation of sigma / 9, so a tolerance
        // of one sigma is wide enough to assert on each pixel.
        for (float b : brightness) ASSERT_NEAR(b, 100.0f, sigma);  // a 9 x 9 mean of the noise
    }
    EXPECT_EQ(stack.pushCount(), 0);
}

TEST(LocalNoise, EdgesBarelyRaiseTheNoiseAndMaskedPixelsGiveNone) {
    GrowingMemoryStack stack;
    constexpr float sigma = 5.0f;
    // The noise starts at mean 0; the loop below adds the two brightness levels, so the noise is
    // equally strong on both sides of the step.
    std::vector<float> tile = gaussian(kTile * kTile, 0.0f, sigma, 8);
    std::vector<float> mask(kTile * kTile, 1.0f);
    for (int64_t y = 0; y < kTile; ++y)
        for (int64_t x = 0; x < kTile; ++x) {
            float& v = tile[static_cast<size_t>(y * kTile + x)];
            // A vertical step of 100 at x = 60 and a clipped corner.
            v += x < 60 ? 60.0f : 160.0f;
            // The 20 x 20 corner is overwritten after the step is added, so it holds no noise at
            // all, and its mask value of 0 excludes it.
            if (x >= 100 && y >= 100) {
                v = 255.0f;
                mask[static_cast<size_t>(y * kTile + x)] = 0.0f;
            }
        }
    std::vector<float> brightness(kTile * kTile), noise(kTile * kTile);
    AFT_NoiseParams reference;
    // This level sets how far a pixel's noise may rise above the median; the same 0.05 returns in
    // the limit below, so the two must change together.
    reference.values[AFT_NoiseParams::kLevel] = 0.05f;
    localNoisePass(tile.data(), mask.data(), kTile, kTile, &reference, brightness.data(), noise.data(), stack);
    double nearEdge = 0.0, far = 0.0;
    int64_t nNear = 0, nFar = 0;
    // The ranges stay 8 pixels off the frame's border and end above the masked corner. Columns 58
    // to 62 count as near the step and those more than 12 away as far; the columns between belong
    // to neither, so a partial influence of the step blurs neither average.
    for (int64_t y = 8; y < 92; ++y)
        for (int64_t x = 8; x < 112; ++x) {
            const float v = noise[static_cast<size_t>(y * kTile + x)];
            if (std::abs(x - 60) <= 2) {
                nearEdge += v;
                ++nNear;
            } else if (std::abs(x - 60) > 12) {
                far += v;
                ++nFar;
            }
        }
    EXPECT_NEAR(far / double(nFar) / sigma, 1.0, 0.1);
    EXPECT_LT(nearEdge / double(nNear) / sigma, 1.25) << "the step of 100 lies along one direction";
    for (int64_t y = 100; y < kTile; ++y)
        for (int64_t x = 100; x < kTile; ++x) ASSERT_EQ(noise[static_cast<size_t>(y * kTile + x)], 0.0f);
    // Nothing lies further above the median than the reference allows.
    std::vector<float> counted;
    // Masked pixels have noise 0 and would pull the median down, and the limit with it, so only
    // pixels with a mask of at least 0.5 count.
    for (size_t i = 0; i < noise.size(); ++i)
        if (mask[i] >= 0.5f) counted.push_back(noise[i]);
    // The factor 1.0001 leaves room for float rounding in the pass, since values cut off exactly
    // at the limit are expected.
    const double limit = median(counted) * (1.0 + kLocalNoiseDeviations * 0.05) * 1.0001;
    for (float v : noise) ASSERT_LE(v, limit);
    EXPECT_NEAR(brightness[static_cast<size_t>(50 * kTile + 20)], 60.0f, 3.0f);
    EXPECT_NEAR(brightness[static_cast<size_t>(50 * kTile + 90)], 160.0f, 3.0f);
    EXPECT_EQ(stack.pushCount(), 0);
}

// ---- noise images -------------------------------------------------------------------------------

TEST(NoiseImage, ComponentsAddUpAndFollowTheNoise) {
    constexpr int64_t side = 128;
    constexpr float sigma = 8.0f;
    const std::vector<float> scene = test::cleanScene();
    std::vector<float> clean(side * side);
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side; ++x)
            clean[static_cast<size_t>(y * side + x)] = scene[static_cast<size_t>((y + 300) * test::kSceneSide + x + 40)];
    // The clean crop is kept beside the noisy one so that the added noise can be recovered pixel
    // by pixel for the comparison below.
    const std::vector<float> noisy = test::withGaussianNoise(clean, sigma, 5);
    NoiseParameters noise;
    writeSpatialNoiseLevels(noise, sigma);
    PlaneFilterSettings settings;
    settings.mode = 2;
    settings.levelCount = 5;
    for (int l = 0; l < 5; ++l) {
        settings.noiseScale[l] = 1.0f;
        settings.reduction[l] = 0.3f;  // the image shows the whole noise whatever the user's amounts
        settings.sharpening[l] = 0.5f;
    }
    const LevelRect region{0, 0, side, side};
    const SpatialChannel channel{noisy.data(), nullptr, side, side, settings, noise, region};
    GrowingMemoryStack stack;
    std::vector<float> one(side * side), three(side * side * 3);
    {
        // The inner scope ends the buffer set before the push count is read; a set still alive
        // there could hold memory on the stack.
        BufferSet buffers(stack);
        ASSERT_FALSE(noiseImage(channel, 0, 1, one.data(), nullptr, buffers));
        ASSERT_FALSE(noiseImage(channel, 0, 3, three.data(), nullptr, buffers));
    }
    EXPECT_EQ(stack.pushCount(), 0);
    double correlation = 0.0, truth = 0.0, found = 0.0;
    for (int64_t i = 0; i < side * side; ++i) {
        const float* p = three.data() + 3 * i;
        // The three-component output is interleaved: p[0] is the whole noise and p[1] and p[2] are
        // two parts that sum to it.
        ASSERT_EQ(p[0], one[static_cast<size_t>(i)]) << "the first component is the one-component image";
        ASSERT_NEAR(p[1] + p[2], p[0], 1e-3f);
        const double n = double(noisy[static_cast<size_t>(i)]) - clean[static_cast<size_t>(i)];
        correlation += n * p[0];
        truth += n * n;
        found += double(p[0]) * p[0];
    }
    // Normalising by both energies makes this independent of the image's strength, so a correctly
    // shaped but too weak image would pass here. The two ratios after it check the strength: for
    // sigma 8 the image's rms must be between about 4.8 and 8.8.
    correlation /= std::sqrt(truth * found);
    EXPECT_GT(correlation, 0.8) << "the image holds the added noise";
    EXPECT_GT(std::sqrt(found / truth), 0.6);
    EXPECT_LT(std::sqrt(found / truth), 1.1);

    // A stopped job answers true.
    class StoppedJob final : public JobProgress {
    public:
        // Cancelled on construction, so the job is already stopped when noiseImage first sees it.
        StoppedJob() { requestCancel(); }
    } stopped;
    BufferSet buffers(stack);
    EXPECT_TRUE(noiseImage(channel, 0, 3, three.data(), &stopped, buffers));
}

}  // namespace
}  // namespace brelka
