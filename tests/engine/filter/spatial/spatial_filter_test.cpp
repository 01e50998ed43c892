/*
 * Calls filterChannelSpatial on generated planes and judges the output by error measures, edge
 * steps and exact copies. Tests build their settings and a noise table, then mostly go through
 * filtered, which runs the filter on a fresh memory stack and returns the resulting plane. The
 * filter returns true when it was stopped early, so runs meant to finish expect false. Tests that
 * look at stack use, progress, cancellation or the structure output call the filter directly,
 * because filtered passes null for the job and the structure plane.
 */
#include "engine/filter/spatial/spatial_filter.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/spatial/spatial_noise_levels.h"
#include "engine/filter/support/denoise_images.h"
#include "engine/filter/support/plane_check.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace brelka {
namespace {

using test::kSceneSide;

constexpr LevelRect kWholeScene{0, 0, kSceneSide, kSceneSide};

// Asks for full noise scale and reduction on five levels. Mode 4 also gets matching amounts on
// levels 0 to 2, which keep their defaults in the other modes. Callers may lower levelCount or
// change single amounts afterwards.
PlaneFilterSettings denoiseSettings(int64_t mode) {
    PlaneFilterSettings s;
    s.mode = mode;
    s.levelCount = 5;
    for (int l = 0; l < 5; ++l) {
        s.noiseScale[l] = 1.0f;
        s.reduction[l] = 1.0f;
    }
    if (mode == 4)
        for (int l = 0; l < 3; ++l) {
            s.matchStrength[l] = 1.0f;
            s.matchParameter[l] = 1.0f;
        }
    return s;
}

NoiseParameters noiseFor(float sigma) {
    NoiseParameters noise;
    writeSpatialNoiseLevels(noise, sigma);
    return noise;
}

std::vector<float> filtered(const std::vector<float>& src, int64_t width, int64_t height,
                            const PlaneFilterSettings& settings, const NoiseParameters& noise,
                            const LevelRect& region, const float* guide = nullptr) {
    GrowingMemoryStack stack;
    BufferSet buffers(stack);
    // A pixel the filter fails to write keeps -7, far below the scene's darkest value of 40, and
    // so raises the error measures.
    std::vector<float> out(src.size(), -7.0f);
    EXPECT_FALSE(filterChannelSpatial({src.data(), guide, width, height, settings, noise, region}, out.data(), nullptr,
                                      SpatialFilterOptions{}, nullptr, 0.0f, buffers));
    return out;
}

bool allFinite(const std::vector<float>& p) {
    for (float v : p)
        if (!std::isfinite(v)) return false;
    return true;
}

// A job whose user asks to stop at the first question.
class StoppingObserver final : public TerminationObserver {
public:
    bool terminationRequested() const override {
        ++asked;
        return true;
    }
    // Mutable because the override that counts is const.
    mutable std::atomic<int> asked{0};
};

TEST(SpatialFilter, NeutralSettingsCopyTheChannelBitForBit) {
    test::Random random(3);
    const int64_t w = 67, h = 45;
    // The range reaches below 0 and above 255, so a clamp to the 8-bit range would break the
    // bitwise comparison.
    const std::vector<float> src = random.floats(w * h, -50.0f, 300.0f);
    const NoiseParameters noise = noiseFor(10.0f);
    for (int64_t mode = 0; mode < 5; ++mode)
        for (int64_t levels : {0, 1, 5}) {
            PlaneFilterSettings s;  // every amount 0
            s.mode = mode;
            s.levelCount = levels;
            // A noise scale without a reduction amount asks for no filtering, so the result must
            // still be a copy.
            s.noiseScale[0] = 1.0f;
            s.structureWeight[1] = 2.0f;  // read only by levels that filter
            GrowingMemoryStack stack;
            BufferSet buffers(stack);
            // The structure plane starts at 5 and must come back as 0: the call has to write it
            // even when there is nothing to filter.
            std::vector<float> out(src.size()), structure(src.size(), 5.0f);
            ASSERT_FALSE(filterChannelSpatial({src.data(), nullptr, w, h, s, noise, LevelRect{0, 0, w, h}}, out.data(),
                                              structure.data(), SpatialFilterOptions{}, nullptr, 0.0f, buffers));
            // Comparing bytes is stricter than comparing floats, since it also tells -0 from 0.
            EXPECT_EQ(std::memcmp(out.data(), src.data(), src.size() * sizeof(float)), 0) << mode << " " << levels;
            EXPECT_EQ(structure, std::vector<float>(src.size(), 0.0f));
            EXPECT_EQ(stack.pushCount(), 0) << "nothing is taken for a copy";
        }
}

// A level count of 0 wins over the other amounts: the settings ask for filtering, yet the source
// is copied, no buffer is pushed and the job's progress does not move, although the call is given
// a progress share of 1.
TEST(SpatialFilter, LevelCountZeroBuildsNoPyramid) {
    test::Random random(4);
    const std::vector<float> src = random.floats(40 * 30, 0.0f, 255.0f);
    PlaneFilterSettings s = denoiseSettings(3);
    s.levelCount = 0;
    s.overallStrength = 1.0f;  // asks for filtering
    GrowingMemoryStack stack;
    BufferSet buffers(stack);
    std::vector<float> out(src.size());
    JobProgress job;
    ASSERT_FALSE(filterChannelSpatial({src.data(), nullptr, 40, 30, s, noiseFor(10.0f), LevelRect{0, 0, 40, 30}},
                                      out.data(), nullptr, SpatialFilterOptions{}, &job, 1.0f, buffers));
    EXPECT_EQ(out, src);
    EXPECT_EQ(stack.pushCount(), 0);
    EXPECT_EQ(job.progress(), 0.0f);
}

TEST(SpatialFilter, CancellationEndsTheCallAfterTheCurrentLevel) {
    const std::vector<float> src = test::withGaussianNoise(std::vector<float>(96 * 80, 100.0f), 10.0f, 1);
    for (int64_t mode : {0, 3}) {
        PlaneFilterSettings settings = denoiseSettings(mode);
        // The pyramid is filtered from coarse to fine, so with two levels the half-size plane of
        // 96 x 80 comes first.
        settings.levelCount = 2;  // the first level filtered (48 x 40) is directional in mode 3
        StoppingObserver observer;
        JobProgress job;
        job.setTerminationObserver(&observer);
        GrowingMemoryStack stack;
        BufferSet buffers(stack);
        std::vector<float> out(src.size());
        // True reports the stop. The content of the output is not checked, since a stopped call
        // leaves it unfinished.
        EXPECT_TRUE(
            filterChannelSpatial({src.data(), nullptr, 96, 80, settings, noiseFor(10.0f), LevelRect{0, 0, 96, 80}},
                                 out.data(), nullptr, SpatialFilterOptions{}, &job, 1.0f, buffers));
        EXPECT_EQ(observer.asked.load(), 1) << "the first question ends the call";
        // Mode 0 asks after the level's progress report, mode 3 inside the first level.
        EXPECT_FLOAT_EQ(job.progress(), mode == 0 ? 0.5f : 0.0f);
    }
}

// The noise has the sigma its levels were written for, 10, so the remaining RMS error must stay
// under about 5. Blurring alone could reach that, hence the second condition: the clean step is
// 190 - 60 = 130, and at least 0.9 of it, 117, must survive.
TEST(SpatialFilter, HalvesTheErrorOfNoiseMatchingItsLevelsAndKeepsTheEdge) {
    const std::vector<float> clean = test::cleanScene();
    const std::vector<float> noisy = test::withGaussianNoise(clean, 10.0f, 7);
    const double noisyError = test::rmsError(noisy, clean);
    const double cleanStep = test::edgeStep(clean);
    const NoiseParameters noise = noiseFor(10.0f);
    for (int64_t mode = 0; mode < 5; ++mode) {
        const std::vector<float> out = filtered(noisy, kSceneSide, kSceneSide, denoiseSettings(mode), noise, kWholeScene);
        const double error = test::rmsError(out, clean);
        EXPECT_LT(error, 0.5 * noisyError) << "mode " << mode << ": " << error << " of " << noisyError;
        EXPECT_GE(test::edgeStep(out) / cleanStep, 0.9) << "mode " << mode;
    }
}

TEST(SpatialFilter, OptionalStagesKeepTheResultSound) {
    // Structure weight, smoothing, level boost, overall strength and sharpening each take
    // their own road; none may make the result worse than the noisy input.
    const std::vector<float> clean = test::cleanScene();
    const std::vector<float> noisy = test::withGaussianNoise(clean, 10.0f, 11);
    const double noisyError = test::rmsError(noisy, clean);
    const NoiseParameters noise = noiseFor(10.0f);
    // The lambdas capture nothing, so they convert to plain function pointers; a variant that
    // needs captured values would not fit this field.
    struct Variant {
        const char* name;
        void (*apply)(PlaneFilterSettings&);
    };
    const Variant variants[] = {
        {"structure weight", [](PlaneFilterSettings& s) { std::fill(s.structureWeight, s.structureWeight + 5, 2.0f); }},
        {"structure smoothing", [](PlaneFilterSettings& s) { std::fill(s.structureSmoothing, s.structureSmoothing + 5, 1.0f); }},
        {"level boost", [](PlaneFilterSettings& s) { std::fill(s.levelBoost, s.levelBoost + 5, 0.5f); }},
        {"overall strength", [](PlaneFilterSettings& s) {
             // Reduction is lowered along with the overall strength, so this variant differs from
             // the full settings in two amounts.
             s.overallStrength = 0.5f;
             std::fill(s.reduction, s.reduction + 5, 0.8f);
         }},
        {"sharpening", [](PlaneFilterSettings& s) {
             s.sharpening[0] = 0.3f;
             s.sharpenPasses[0] = 2;
             s.sharpenDisable = 1;
         }},
    };
    for (int64_t mode : {2, 4})
        for (const Variant& v : variants) {
            // Settings are rebuilt for each variant so that the amounts of one do not leak into
            // the next.
            PlaneFilterSettings s = denoiseSettings(mode);
            v.apply(s);
            const std::vector<float> out = filtered(noisy, kSceneSide, kSceneSide, s, noise, kWholeScene);
            ASSERT_TRUE(allFinite(out)) << v.name;
            // The bound of 0.75 is looser than the 0.5 asked of the plain settings, because some
            // variants weaken the filtering or sharpen what is left.
            EXPECT_LT(test::rmsError(out, clean), 0.75 * noisyError) << "mode " << mode << " " << v.name;
        }
}

TEST(SpatialFilter, SharpeningRaisesTheStepOfACleanEdge) {
    const std::vector<float> clean = test::cleanScene();
    // Noise scale and reduction stay 0, so sharpening on levels 0 and 1 is the one thing that can
    // change the plane. The step of 130 must grow beyond 1.1 * 130 = 143.
    PlaneFilterSettings s;
    s.mode = 1;
    s.levelCount = 3;
    s.sharpening[0] = 1.0f;
    s.sharpening[1] = 1.0f;
    const std::vector<float> out = filtered(clean, kSceneSide, kSceneSide, s, noiseFor(10.0f), kWholeScene);
    EXPECT_GT(test::edgeStep(out), 1.1 * test::edgeStep(clean));
    // Despite its name the flag does not switch sharpening off here: the step must still exceed
    // the clean one, but stay below that of the first run.
    s.sharpenDisable = 1;  // the overshoot is bounded by the local contrast
    const std::vector<float> bounded = filtered(clean, kSceneSide, kSceneSide, s, noiseFor(10.0f), kWholeScene);
    EXPECT_GT(test::edgeStep(bounded), test::edgeStep(clean));
    EXPECT_LT(test::edgeStep(bounded), test::edgeStep(out));
}

TEST(SpatialFilter, UnsetLevelsAreLeftAlone) {
    // Without any noise level nothing is noise: the rebuild gives the plane back.
    const std::vector<float> noisy = test::withGaussianNoise(std::vector<float>(64 * 64, 80.0f), 10.0f, 2);
    const NoiseParameters unset;
    // Reduction is at full strength on five levels, so the missing noise levels alone keep the
    // plane unchanged. The plane still passes through the pyramid, hence a tolerance of 1e-3
    // instead of the bitwise check used for neutral settings.
    const std::vector<float> out = filtered(noisy, 64, 64, denoiseSettings(3), unset, LevelRect{0, 0, 64, 64});
    test::WorstError worst;
    for (size_t i = 0; i < out.size(); ++i) worst.add(out[i], noisy[i], 1.0, std::to_string(i));
    EXPECT_LT(worst.worst(), 1e-3) << worst.text();
}

TEST(SpatialFilter, GuideScalesTheNoiseLevel) {
    // A guide of 2 everywhere with levels for sigma 5 filters like no guide with sigma 10.
    const std::vector<float> clean = test::cleanScene();
    const std::vector<float> noisy = test::withGaussianNoise(clean, 10.0f, 5);
    PyramidGeometry g;
    computePyramidGeometry(g, kSceneSide, kSceneSide);
    // The guide is sized by the pyramid geometry, not by width times height; a buffer of plane
    // size would be too short for the coarser levels.
    const std::vector<float> guide(static_cast<size_t>(g.bufferFloats()), 2.0f);
    const PlaneFilterSettings s = denoiseSettings(2);
    const std::vector<float> plain = filtered(noisy, kSceneSide, kSceneSide, s, noiseFor(10.0f), kWholeScene);
    const std::vector<float> guided =
        filtered(noisy, kSceneSide, kSceneSide, s, noiseFor(5.0f), kWholeScene, guide.data());
    // The guide multiplies the level, 2 * 5 = 10, so both runs see the same effective noise and
    // may differ by rounding-sized amounts.
    EXPECT_LT(test::rmsError(plain, guided), 0.1);
}

TEST(SpatialFilter, PartialRegionFiltersItsOwnArea) {
    // Only the useful area and its margins (4 pixels of each level, 64 at level 4) are
    // filtered; far from them the plane comes back.
    constexpr int64_t w = 320, h = 240;
    const std::vector<float> clean(w * h, 120.0f);
    const std::vector<float> noisy = test::withGaussianNoise(clean, 10.0f, 8);
    // An offset of at most 60, a size of at most 64 and the margin of 4 * 16 = 64 end at 188 or
    // earlier. That is short of row 200 and column 260, where the untouched part is measured.
    const LevelRect useful{40, 60, 64, 48};
    const std::vector<float> out = filtered(noisy, w, h, denoiseSettings(2), noiseFor(10.0f), useful);
    double inside = 0.0, outside = 0.0;
    int64_t nIn = 0, nOut = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y * w + x);
            const double d = out[i] - clean[i];
            // Inside, the output is held against the clean plane, because noise must be gone; far
            // outside it is held against the noisy plane, because it must come back. Pixels in
            // between count for neither, as the margins are partly filtered.
            if (y >= useful.top && y < useful.top + useful.height && x >= useful.left && x < useful.left + useful.width) {
                inside += d * d;
                ++nIn;
            } else if (y >= 200 || x >= 260) {
                outside += std::fabs(out[i] - noisy[i]);
                ++nOut;
            }
        }
    // Half of the added sigma of 10, the same demand as for the whole scene.
    EXPECT_LT(std::sqrt(inside / nIn), 5.0);
    EXPECT_LT(outside / nOut, 1e-3);
}

TEST(SpatialFilter, RefusesToFilterIntoItsSource) {
    // Has to exist before the call so that the fatal report is recorded; the test expects exactly
    // one along with the exception.
    testing::FatalReportRecorder reports;
    std::vector<float> plane(64, 1.0f);
    GrowingMemoryStack stack;
    BufferSet buffers(stack);
    EXPECT_THROW((void)filterChannelSpatial(
                     {plane.data(), nullptr, 8, 8, denoiseSettings(1), noiseFor(1.0f), LevelRect{0, 0, 8, 8}},
                     plane.data(), nullptr, SpatialFilterOptions{}, nullptr, 0.0f, buffers),
                 EngineError);
    EXPECT_EQ(reports.reports().size(), 1u);
}

// Random input has no clean counterpart to measure against, so the test asks for finite values and
// a completed call. A side of 1 is the extreme case, as it cannot be halved any further.
TEST(SpatialFilter, SmallAndOddPlanes) {
    // Planes smaller than the directional stages and odd sizes still filter and stay finite.
    test::Random random(9);
    // The first element names the pair type, and the braced sizes after it are converted to that
    // type.
    for (auto [w, h] : {std::pair<int64_t, int64_t>{1, 1}, {3, 7}, {17, 9}, {33, 65}, {129, 31}}) {
        const std::vector<float> src = random.floats(w * h, 0.0f, 255.0f);
        for (int64_t mode = 0; mode < 5; ++mode) {
            const std::vector<float> out = filtered(src, w, h, denoiseSettings(mode), noiseFor(10.0f), LevelRect{0, 0, w, h});
            EXPECT_TRUE(allFinite(out)) << w << "x" << h << " mode " << mode;
        }
    }
}

}  // namespace
}  // namespace brelka
