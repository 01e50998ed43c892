// The plane filter on the machine's OpenCL device against the CPU spatial filter: the test
// scene with noise at every level count, with and without sharpening, odd sizes, the exact
// rebuild, the booked jobs, stops and failures with the GPU stack balanced.
#include "engine/filter/spatial/gpu_plane_filter.h"

#include "engine/filter/block_matching/gpu_sad_filter.h"
#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/gpu_job_set.h"
#include "engine/filter/planes/band_pyramid.h"
#include "engine/filter/planes/box_filters.h"
#include "engine/filter/planes/line_set.h"
#include "engine/filter/planes/plane_resample.h"
#include "engine/filter/spatial/filter_modes.h"
#include "engine/filter/spatial/gpu_level_stages.h"
#include "engine/filter/spatial/spatial_filter.h"
#include "engine/filter/spatial/spatial_noise_levels.h"
#include "engine/filter/support/denoise_images.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_plane_launchers.h"
#include "engine/gpu/setup/support/device_plane_test.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/runtime/memory_stack.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <random>
#include <utility>
#include <vector>

namespace brelka {
namespace {

using Plane = std::vector<float>;

// Neither mode nor levels is checked here, so the refusal test can also build settings such as
// mode 5 or 6 levels. The per-level arrays are filled for every level up to kMaxPlaneLevels, not
// just the levels in use. With sharpen set, levels 0 to 4 get amounts 0.6, 0.5, 0.4, 0.3, 0.2 and
// passes 0, 1, 2, 0, 1, so strengths and pass counts differ from level to level.
PlaneFilterSettings denoiseSettings(int64_t mode, int64_t levels, bool sharpen) {
    PlaneFilterSettings s;
    s.mode = mode;
    s.levelCount = levels;
    for (int l = 0; l < kMaxPlaneLevels; ++l) {
        s.noiseScale[l] = 1.0f;
        s.reduction[l] = 1.0f;
        if (sharpen) {
            s.sharpening[l] = 0.6f - 0.1f * static_cast<float>(l);
            s.sharpenPasses[l] = l % 3;
        }
    }
    s.sharpenDisable = sharpen ? 1 : 0;
    return s;
}

// The sigma given here should be the one used to add the noise to the plane. Both sides of a
// comparison take the same table, so a difference between them cannot come from the noise model.
NoiseParameters noiseFor(float sigma) {
    NoiseParameters noise;
    writeSpatialNoiseLevels(noise, sigma);
    return noise;
}

// The reference side of the comparisons. It has its own memory stack for the length of the call,
// so nothing carries over between runs or into the device's stack_. The level rectangle spans the
// whole plane, and a null guide means the bands are not weighted by one. The filter returning true
// would mean the plane was not finished, hence EXPECT_FALSE.
Plane cpuFiltered(const Plane& src, int64_t w, int64_t h, const PlaneFilterSettings& s, const NoiseParameters& noise,
                  const float* guide = nullptr) {
    GrowingMemoryStack stack;
    BufferSet buffers(stack);
    Plane out(src.size());
    EXPECT_FALSE(filterChannelSpatial({src.data(), guide, w, h, s, noise, LevelRect{0, 0, w, h}}, out.data(), nullptr,
                                      SpatialFilterOptions{}, nullptr, 0.0f, buffers));
    return out;
}

// The peak is 255, the range the scenes are built in. The floor of 1e-12 on the error keeps the
// quotient finite for identical planes, which then give about 288 dB instead of infinity.
double psnr(const Plane& a, const Plane& clean) {
    const double rms = test::rmsError(a, clean);
    return 20.0 * std::log10(255.0 / std::max(rms, 1e-12));
}

struct Difference {
    double mean = 0.0;
    double worst = 0.0;
    double beyondHalf = 0.0;  // share of pixels that differ by more than 0.5
};

// Runs over the size of a, so b must be at least as long and a must not be empty, as the sums are
// divided by its size. Errors of 0, 0.2, 0.6 and 1.0 give mean 0.45, worst 1.0 and beyondHalf 0.5;
// an error of exactly 0.5 does not count as beyond. A NaN sample shows in mean alone, since
// std::max keeps the old worst when the comparison is false.
Difference compare(const Plane& a, const Plane& b) {
    Difference d;
    int64_t beyond = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double e = std::fabs(double(a[i]) - b[i]);
        d.mean += e;
        d.worst = std::max(d.worst, e);
        beyond += e > 0.5 ? 1 : 0;
    }
    d.mean /= static_cast<double>(a.size());
    d.beyondHalf = static_cast<double>(beyond) / static_cast<double>(a.size());
    return d;
}

// Answers no to the first polls questions and yes to each one after. StopAfter(2) says no, no, yes
// and leaves asked at 3. Because asked also counts the first yes, a value of polls + 1 shows that
// the filter stopped at that answer and did not ask again.
class StopAfter : public CancellationSource {
public:
    explicit StopAfter(int polls) : left_(polls) {}
    bool cancelRequested() override {
        ++asked;
        return --left_ < 0;
    }
    int asked = 0;

private:
    int left_;
};

class GPUPlaneFilterOnPoCL : public test::DevicePlaneTest {
protected:
    // The context borrows the fixture's stack_, so the tests can read the stack's depth after a
    // run. Capacity is in pixels and must cover w * h, or the filter throws.
    GPUPlaneFilterContext context(int64_t capacity) { return makeGPUPlaneFilterContext(api(), *stack_, capacity); }
    Plane gpuFiltered(const Plane& src, int64_t w, int64_t h, const PlaneFilterSettings& s,
                      const NoiseParameters& noise, GPUJobSet* jobs = nullptr) {
        // The output starts at -7, a value far from the filtered scenes, so a pixel the filter
        // never writes stands out in the comparison rather than passing as a plausible zero.
        const GPUBuffer input = upload(src), output = upload(Plane(src.size(), -7.0f));
        // A false return means the run went to its end. No cancellation source is passed, so true
        // would be an error here.
        EXPECT_FALSE(
            filterPlaneGPU({input, GPUBuffer{}, w, h, 0, s, noise}, output, {}, jobs, context(w * h), nullptr));
        return download(output, src.size());
    }

};

TEST_F(GPUPlaneFilterOnPoCL, NoiseRemovalMatchesTheCPUFilterAtEveryLevelCount) {
    const int64_t side = test::kSceneSide;
    const Plane clean = test::cleanScene();
    // The fixed seed makes the noise the same on each run, so the printed figures can be compared
    // from one run to the next.
    const Plane noisy = test::withGaussianNoise(clean, 10.0f, 7);
    const NoiseParameters noise = noiseFor(10.0f);
    for (bool sharpen : {false, true})
        for (int64_t levels = 1; levels <= kMaxPlaneLevels; ++levels) {
            SCOPED_TRACE(::testing::Message() << levels << " levels, sharpening " << sharpen);
            const PlaneFilterSettings s = denoiseSettings(0, levels, sharpen);
            const Plane cpu = cpuFiltered(noisy, side, side, s, noise);
            const Plane gpu = gpuFiltered(noisy, side, side, s, noise);
            const Difference d = compare(gpu, cpu);
            std::printf("levels %d sharpening %d: mean %.6f worst %.6f beyond 0.5 %.5f%% PSNR gpu %.4f cpu %.4f\n",
                        static_cast<int>(levels), sharpen ? 1 : 0, d.mean, d.worst, 100.0 * d.beyondHalf,
                        psnr(gpu, clean), psnr(cpu, clean));
            // The worst difference is only printed. The limits are on the mean and on the share
            // beyond 0.5, where 0.001 lets about 262 of the 512 x 512 pixels differ by more, so a
            // few pixels that fall on the other side of a threshold do not fail the test.
            EXPECT_LE(d.mean, 0.02);
            EXPECT_LE(d.beyondHalf, 0.001);
            // Guards against a small difference that is not random: both results must also lie
            // equally close to the clean scene, within 0.05 dB.
            EXPECT_NEAR(psnr(gpu, clean), psnr(cpu, clean), 0.05);
        }
}

// The directional modes on the test scene against the CPU filter, with the CPU road's
// quality gates: the error against the clean scene at least halved, the step edge kept;
// σ = 10 with plain settings and σ = 20 with structure weight, smoothing, boost and
// sharpening. One test per mode and case, so they run side by side.
class GPUDirectionalModeOnPoCL : public GPUPlaneFilterOnPoCL,
                                 public ::testing::WithParamInterface<std::tuple<int64_t, bool>> {};

TEST_P(GPUDirectionalModeOnPoCL, MatchesTheCPUFilter) {
    const int64_t side = test::kSceneSide;
    const Plane clean = test::cleanScene();
    struct Case {
        int64_t mode;
        float sigma;
        bool shaped;  // structure weight, smoothing, boost and sharpening set
    };
    const bool shapedCase = std::get<1>(GetParam());
    // The parameter picks one mode and one of the two shapes, so the array holds one entry and the
    // loop below runs once per test.
    const Case cases[] = {{std::get<0>(GetParam()), shapedCase ? 20.0f : 10.0f, shapedCase}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " sigma " << c.sigma << " shaped " << c.shaped);
        const Plane noisy = test::withGaussianNoise(clean, c.sigma, 7);
        const NoiseParameters noise = noiseFor(c.sigma);
        PlaneFilterSettings s = denoiseSettings(c.mode, 5, c.shaped);
        if (c.shaped)
            for (int l = 0; l < kMaxPlaneLevels; ++l) {
                s.structureWeight[l] = 0.5f;
                s.structureSmoothing[l] = 1.0f;
                s.levelBoost[l] = 0.4f;
            }
        // A mode that the device filter does not cover would make it throw later on, so the test
        // ends here with a clearer message.
        ASSERT_TRUE(gpuPlaneFilterCovers(s));
        // Mode 4 matches blocks with the frame set's analysis of the noisy scene (channel 0)
        // on every level but level 3.
        SADAnalysis analysis;
        analysis.reset();
        // The filter context gets pointers to analysis and tables, so both are declared out here,
        // where they outlive the filter call, and not in the block that fills them.
        std::array<GPUSADSetTables, 2> tables{};
        const bool matching = c.mode == 4;
        if (matching) {
            for (int l = 0; l < kMaxPlaneLevels; ++l) {
                s.matchStrength[l] = l == 3 ? 0.0f : 1.0f;
                s.matchParameter[l] = 1.0f;
            }
            // The CPU stage and its stack are needed only while the patterns are analysed. They
            // are gone at the end of this block, and analysis is the part that stays for both
            // filters.
            GrowingMemoryStack analysisStack;
            SADFilter stage(side, side, analysisStack);
            stage.analysePatterns(noisy.data(), noisy.data(), side, side, 0, analysis);
            ASSERT_GE(analysis.qualities[0][0], 0.0f);
            // This leaves a frame on stack_ that belongs to the test, not to the filter. It has to
            // stay until the run is over and is taken off by the pop below.
            uploadSADFilterStatics({&analysis, nullptr, nullptr}, *stack_, tables);
        }
        GrowingMemoryStack cpuStack;
        BufferSet buffers(cpuStack);
        Plane cpu(noisy.size());
        SpatialFilterOptions options;
        // Both filters use the same analysis, so a difference in mode 4 comes from the filtering
        // and not from how the patterns were measured. The other modes get none.
        options.matchAnalysis = matching ? &analysis : nullptr;
        ASSERT_FALSE(filterChannelSpatial({noisy.data(), nullptr, side, side, s, noise, LevelRect{0, 0, side, side}},
                                          cpu.data(), nullptr, options, nullptr, 0.0f, buffers));
        GPUJobSet jobs, predicted;
        // The prediction sees settings, noise table and size but no pixels. The job list must
        // therefore follow from these alone, and it is compared with the jobs the run books.
        predicted.predictPlane(s, noise, side, side);
        GPUPlaneFilterContext ctx = context(side * side);
        if (matching) {
            ctx.matchAnalysis = &analysis;
            ctx.sadTables = &tables;
        }
        const GPUBuffer input = upload(noisy), output = upload(Plane(noisy.size()));
        EXPECT_FALSE(filterPlaneGPU({input, GPUBuffer{}, side, side, 0, s, noise}, output, {}, &jobs, ctx, nullptr));
        const Plane gpu = download(output, noisy.size());
        if (matching) {
            stack_->pop();
            // The stage runs on levels 0 to 4 (512 .. 32 wide) but level 3, which has no strength.
            std::vector<int64_t> matchedPixels;
            // The records stand in the order the jobs were booked, and the filter works from the
            // coarsest level to the finest. Level 4 is 512 / 16 = 32 wide, so 32 * 32 comes first
            // and the full plane last; the missing 64 * 64 is level 3.
            for (int64_t j = 0; j < jobs.count(); ++j)
                if (jobs.records()[static_cast<size_t>(j)].kind == static_cast<int32_t>(GPUJobKind::BlockMatching))
                    matchedPixels.push_back(jobs.records()[static_cast<size_t>(j)].pixels);
            EXPECT_EQ(matchedPixels, (std::vector<int64_t>{32 * 32, 128 * 128, 256 * 256, 512 * 512}));
        }
        const Difference d = compare(gpu, cpu);
        std::printf("mode %d sigma %.0f shaped %d: mean %.6f worst %.6f beyond 0.5 %.5f%% PSNR gpu %.4f cpu %.4f, "
                    "error %.3f -> %.3f, edge %.1f of %.1f\n",
                    static_cast<int>(c.mode), c.sigma, c.shaped ? 1 : 0, d.mean, d.worst, 100.0 * d.beyondHalf,
                    psnr(gpu, clean), psnr(cpu, clean), test::rmsError(noisy, clean), test::rmsError(gpu, clean),
                    test::edgeStep(gpu), test::edgeStep(clean));
        EXPECT_LE(d.mean, 0.02);
        EXPECT_LE(d.beyondHalf, 0.001);
        EXPECT_NEAR(psnr(gpu, clean), psnr(cpu, clean), 0.05);
        // Agreement with the CPU alone would also hold if both filtered badly, so these two checks
        // look at the clean scene. Strong smoothing could halve the error by itself; the edge
        // check, at least 90 % of the clean step, catches a result that got there by blurring.
        EXPECT_LE(test::rmsError(gpu, clean), 0.5 * test::rmsError(noisy, clean));
        EXPECT_GE(test::edgeStep(gpu), 0.9 * test::edgeStep(clean));
        // The counts must agree before the loop, since it reads both lists with the same index.
        // The kinds are then compared position by position, so order matters as well as content.
        ASSERT_EQ(jobs.count(), predicted.count());
        for (int64_t j = 0; j < jobs.count(); ++j)
            EXPECT_EQ(jobs.records()[static_cast<size_t>(j)].kind, predicted.records()[static_cast<size_t>(j)].kind) << j;
    }
}

// Four modes times two shapes give eight tests. The generator builds names such as
// Mode4Sigma20Shaped, since GoogleTest wants each name unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, GPUDirectionalModeOnPoCL,
                         ::testing::Combine(::testing::Values(int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int64_t, bool>>& info) {
                             return "Mode" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Sigma20Shaped" : "Sigma10");
                         });

TEST_F(GPUPlaneFilterOnPoCL, OddSizesKeepTheColumnAndRowTheHalvingLost) {
    // Both sides are odd. The 333 columns hold 166 pairs, which cover 332 of them, so column 332
    // has no partner; the same happens to row 200. Halving gives odd sizes again further down, for
    // example 83 columns at level 2 and 25 rows at level 3.
    const int64_t w = 333, h = 201;
    // A ramp, a step of 80 after column 200 and a sine over the rows, so there is detail in both
    // directions and a shift by one column or row would show.
    Plane clean(static_cast<size_t>(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            clean[static_cast<size_t>(y * w + x)] = 60.0f + 0.4f * static_cast<float>(x) +
                                                     (x > 200 ? 80.0f : 0.0f) +
                                                     20.0f * std::sin(0.7f * static_cast<float>(y));
    const Plane noisy = test::withGaussianNoise(clean, 10.0f, 11);
    const NoiseParameters noise = noiseFor(10.0f);
    for (bool sharpen : {false, true}) {
        const PlaneFilterSettings s = denoiseSettings(0, 5, sharpen);
        const Plane cpu = cpuFiltered(noisy, w, h, s, noise);
        const Plane gpu = gpuFiltered(noisy, w, h, s, noise);
        const Difference d = compare(gpu, cpu);
        std::printf("333 x 201 sharpening %d: mean %.6f worst %.6f\n", sharpen ? 1 : 0, d.mean, d.worst);
        EXPECT_LE(d.mean, 0.02);
        EXPECT_LE(d.beyondHalf, 0.001);
        // The last column and row are filtered, not left at the output's old values.
        EXPECT_LT(std::fabs(gpu[static_cast<size_t>(w * h - 1)] - cpu[static_cast<size_t>(w * h - 1)]), 0.5f);
        EXPECT_LT(std::fabs(gpu[static_cast<size_t>(w - 1)] - cpu[static_cast<size_t>(w - 1)]), 0.5f);
    }
}

TEST_F(GPUPlaneFilterOnPoCL, ZeroGainRebuildsThePlaneAndNeutralSettingsCopyIt) {
    const int64_t w = 97, h = 64;
    const Plane src = test::withGaussianNoise(Plane(static_cast<size_t>(w * h), 120.0f), 30.0f, 5);
    const NoiseParameters noise = noiseFor(10.0f);
    PlaneFilterSettings rebuild = denoiseSettings(0, 5, false);
    // With every gain at 0 nothing is taken out of the bands, yet the plane still goes through
    // being split and added up again. That costs some rounding, hence the bound of 1e-3 here and
    // not equality.
    for (float& r : rebuild.reduction) r = 0.0f;
    rebuild.overallStrength = 1.0f;  // filtered, with a gain of 0 at every level
    const Plane rebuilt = gpuFiltered(src, w, h, rebuild, noise);
    EXPECT_LE(compare(rebuilt, src).worst, 1e-3);

    PlaneFilterSettings neutral;  // nothing asked: the plane is copied
    neutral.mode = 0;
    const Plane copied = gpuFiltered(src, w, h, neutral, noise);
    // The neutral settings must give back the same bits, so plain equality is right. It also shows
    // that no pixel kept the -7 that gpuFiltered puts in the output.
    EXPECT_EQ(copied, src);
}

// Every mode on this road (mode 4 without block matching), level counts 1 to 5, with and without sharpening, and levels
// whose parameters are absent or too small for a stage (120 x 88: level 3 runs the first
// stage and the final check but is too small for the second stage, level 4 for all).
TEST_F(GPUPlaneFilterOnPoCL, BookedJobsEqualThePrediction) {
    const int64_t w = 120, h = 88;
    const Plane src = test::withGaussianNoise(Plane(static_cast<size_t>(w * h), 100.0f), 10.0f, 3);
    const NoiseParameters full = noiseFor(10.0f);
    NoiseParameters absentTable = full;  // level 1 without its first stage, level 0 without the final check
    for (int m = 0; m < kFilterModeCount; ++m) {
        absentTable.levels[static_cast<size_t>(stageNormaliserIndex(0, m, 1, 0))] = kLevelUnset;
        absentTable.levels[static_cast<size_t>(finalCheckIndex(m, 0))] = kLevelUnset;
    }
    // This is a reference, so &absent is the address of absentTable. The loops below tell the two
    // noise sets apart by comparing pointers.
    const NoiseParameters& absent = absentTable;
    // Mode 0 runs all 20 combinations of noise set, sharpening and level count. Each other mode
    // runs 6: the full table at 1 and 5 levels with and without sharpening, and the absent one at
    // 1 and 5 levels without.
    for (int64_t mode = 0; mode < kFilterModeCount; ++mode)
        for (const NoiseParameters* noise : {&full, &absent})
            for (bool sharpen : {false, true})
                for (int64_t levels = 1; levels <= kMaxPlaneLevels; ++levels) {
                    // Beyond mode 0: 1 and 5 levels, the absent parameters without sharpening.
                    if (mode != 0 && ((levels != 1 && levels != 5) || (noise == &absent && sharpen))) continue;
                    SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << levels << " levels, sharpening "
                                                      << sharpen << (noise == &absent ? ", absent parameters" : ""));
                    PlaneFilterSettings s = denoiseSettings(mode, levels, sharpen);
                    // The coarsest level in use loses its sharpening while the finer ones keep
                    // theirs. With one level this is the only one, so sharpening is asked for but
                    // no level has an amount, a case the prediction must get right too.
                    if (sharpen) s.sharpening[levels - 1] = 0.0f;  // one level without sharpening
                    GPUJobSet predicted, booked;
                    predicted.predictPlane(s, *noise, w, h);
                    (void)gpuFiltered(src, w, h, s, *noise, &booked);
                    ASSERT_EQ(booked.count(), predicted.count());
                    // All three fields are compared at the same position, so two jobs booked in
                    // swapped order fail even when the totals agree.
                    for (int64_t j = 0; j < booked.count(); ++j) {
                        const GPUJobRecord& a = booked.records()[static_cast<size_t>(j)];
                        const GPUJobRecord& b = predicted.records()[static_cast<size_t>(j)];
                        EXPECT_EQ(a.kind, b.kind) << j;
                        EXPECT_EQ(a.mode, b.mode) << j;
                        EXPECT_EQ(a.pixels, b.pixels) << j;
                    }
                }
}

TEST_F(GPUPlaneFilterOnPoCL, StopsAndFailuresLeaveTheStackBalanced) {
    const int64_t w = 80, h = 72;
    const Plane src = test::withGaussianNoise(Plane(static_cast<size_t>(w * h), 100.0f), 10.0f, 9);
    const NoiseParameters noise = noiseFor(10.0f);
    const PlaneFilterSettings s = denoiseSettings(0, 4, true);
    const GPUBuffer input = upload(src), output = upload(Plane(src.size()));
    ASSERT_EQ(stack_->depth(), 0);

    StopAfter stop(0);  // stops at the first question, after the coarsest level
    GPUJobSet jobs;
    EXPECT_TRUE(filterPlaneGPU({input, GPUBuffer{}, w, h, 0, s, noise}, output, {}, &jobs, context(w * h), &stop));
    // Exactly one question: the filter must take the first yes as final and not ask again on its
    // way out.
    EXPECT_EQ(stop.asked, 1);
    // Jobs booked before the stop remain in the set, so it tells what was really launched, here
    // the work of the coarsest level.
    EXPECT_EQ(jobs.count(), 3) << "one level: preparation, combination, sharpening";
    EXPECT_EQ(stack_->depth(), 0);

    {
        // The injected failure exists only inside these braces. The depth check and the
        // synchronize come after it has gone and are not hit by it.
        const test::FailedLaunches failing(session_->road(), 25);
        EXPECT_THROW(
            (void)filterPlaneGPU({input, GPUBuffer{}, w, h, 0, s, noise}, output, {}, nullptr, context(w * h), nullptr),
            GPUError);
    }
    // The exception leaves the filter in the middle of a level. A depth of 0 shows that the frames
    // it had pushed were taken off again while the error travelled out.
    EXPECT_EQ(stack_->depth(), 0);
    // Work launched before the failure may still be under way on the device, so this waits for it
    // before the next run uses the same buffers.
    api().synchronize();

    // The directional stages: stops after each stage of the coarsest levels and failures
    // inside the first and the second stage.
    const PlaneFilterSettings directional = denoiseSettings(3, 3, false);
    // The run has to ask at least five times for all of these to return true. A change that drops
    // a question from the directional stages can make the last of them fail.
    for (int polls = 0; polls < 5; ++polls) {
        StopAfter stopInside(polls);
        EXPECT_TRUE(filterPlaneGPU({input, GPUBuffer{}, w, h, 0, directional, noise}, output, {}, nullptr,
                                   context(w * h), &stopInside))
            << polls;
        EXPECT_EQ(stopInside.asked, polls + 1);
        EXPECT_EQ(stack_->depth(), 0) << polls;
    }
    // EXPECT_THROW needs the run to get as far as the chosen call. If the stages come to make
    // fewer device calls, the larger numbers may no longer be reached and have to be chosen anew.
    for (int call : {40, 150, 400}) {
        {
            const test::FailedLaunches failing(session_->road(), call);
            EXPECT_THROW((void)filterPlaneGPU({input, GPUBuffer{}, w, h, 0, directional, noise}, output, {}, nullptr,
                                              context(w * h), nullptr),
                         GPUError)
                << call;
        }
        EXPECT_EQ(stack_->depth(), 0) << call;
        api().synchronize();
    }
    // The failures above were provoked, so what fatal_ holds of them is dropped before the test
    // ends.
    fatal_.clear();
}

TEST_F(GPUPlaneFilterOnPoCL, OutOfRangeSettingsAndTooSmallContextsAreRefused) {
    const int64_t w = 64, h = 64;
    const NoiseParameters noise = noiseFor(10.0f);
    const GPUBuffer input = upload(Plane(static_cast<size_t>(w * h), 10.0f)), output = upload(Plane(static_cast<size_t>(w * h)));
    // The highest mode and the highest level count together are still covered. The two refused
    // settings below go one step past each limit: 6 levels, and mode 5.
    EXPECT_TRUE(gpuPlaneFilterCovers(denoiseSettings(4, 5, false)));
    PlaneFilterSettings tooMany = denoiseSettings(0, 6, false);
    PlaneFilterSettings badMode = denoiseSettings(5, 3, false);
    // The query and the filter must agree: what gpuPlaneFilterCovers denies, filterPlaneGPU must
    // refuse with an error and not run in some reduced form.
    for (const PlaneFilterSettings* s : {&tooMany, &badMode}) {
        EXPECT_FALSE(gpuPlaneFilterCovers(*s));
        EXPECT_THROW((void)filterPlaneGPU({input, GPUBuffer{}, w, h, 0, *s, noise}, output, {}, nullptr, context(w * h),
                                          nullptr),
                     GPUError);
    }
    // A plane larger than the filter context's capacity, or no memory stack.
    const PlaneFilterSettings plain = denoiseSettings(0, 3, false);
    // The plane has 64 * 64 = 4096 pixels and the context allows 4095, the smallest shortfall
    // there can be, so a check that is off by one would show.
    EXPECT_THROW((void)filterPlaneGPU({input, GPUBuffer{}, w, h, 0, plain, noise}, output, {}, nullptr,
                                      context(w * h - 1), nullptr),
                 GPUError);
    // The capacity is large enough here, which leaves the null memory stack as the reason for the
    // error.
    EXPECT_THROW((void)filterPlaneGPU({input, GPUBuffer{}, w, h, 0, plain, noise}, output, {}, nullptr,
                                      GPUPlaneFilterContext{nullptr, w * h, true}, nullptr),
                 GPUError);
    // All four refusals used up no stack: either nothing had been pushed yet or it was taken off
    // again.
    EXPECT_EQ(stack_->depth(), 0);
    fatal_.clear();
}

// Block matching on a 96 x 96 corner of the noisy scene's texture (level 0 runs the stage):
// a stop anywhere, inside the stage too, and failures inside it leave the memory stack
// balanced.
TEST_F(GPUPlaneFilterOnPoCL, StopsAndFailuresInBlockMatchingLeaveTheStackBalanced) {
    const int64_t side = test::kSceneSide;
    const Plane noisy = test::withGaussianNoise(test::cleanScene(), 10.0f, 7);
    const NoiseParameters noise = noiseFor(10.0f);
    const int64_t w = 96, h = 96;
    Plane corner(static_cast<size_t>(w * h));
    // Cuts out columns 20 to 115 and rows 300 to 395 of the 512 wide scene. Pixel (0, 0) of the
    // corner is sample 300 * 512 + 20 = 153620 of the noisy plane.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            corner[static_cast<size_t>(y * w + x)] = noisy[static_cast<size_t>((300 + y) * side + 20 + x)];
    SADAnalysis analysis;
    analysis.reset();
    {
        GrowingMemoryStack cpuStack;
        SADFilter stage(w, h, cpuStack);
        stage.analysePatterns(corner.data(), corner.data(), w, h, 0, analysis);
    }
    ASSERT_GE(analysis.qualities[0][0], 0.0f);
    std::array<GPUSADSetTables, 2> tables{};
    uploadSADFilterStatics({&analysis, nullptr, nullptr}, *stack_, tables);
    // The uploaded tables already take a frame, so the stack is not empty from here on. Balance
    // means coming back to this depth and not to 0.
    const int depth = stack_->depth();
    PlaneFilterSettings small = denoiseSettings(4, 2, false);
    // Matching is switched on explicitly for level 0. The count of matching jobs below confirms
    // that exactly one level ran the stage.
    small.matchStrength[0] = 1.0f;
    small.matchParameter[0] = 1.0f;
    const GPUBuffer cornerIn = upload(corner), cornerOut = upload(Plane(corner.size()));
    GPUPlaneFilterContext cornerContext = context(w * h);
    cornerContext.matchAnalysis = &analysis;
    cornerContext.sadTables = &tables;
    GPUJobSet jobs;
    // A complete run comes first and must book one matching job. Without that proof the stops and
    // failures below could pass without the stage having run at all.
    EXPECT_FALSE(
        filterPlaneGPU({cornerIn, GPUBuffer{}, w, h, 0, small, noise}, cornerOut, {}, &jobs, cornerContext, nullptr));
    int matched = 0;
    for (int64_t j = 0; j < jobs.count(); ++j)
        matched += jobs.records()[static_cast<size_t>(j)].kind == static_cast<int32_t>(GPUJobKind::BlockMatching);
    EXPECT_EQ(matched, 1);
    // The return value is dropped on purpose: with the larger numbers the run may finish before
    // the source says yes, and either result is fine. Only the depth afterwards is judged.
    for (int polls : {1, 3, 5, 8, 11}) {
        StopAfter stop(polls);
        (void)filterPlaneGPU({cornerIn, GPUBuffer{}, w, h, 0, small, noise}, cornerOut, {}, nullptr, cornerContext,
                             &stop);
        EXPECT_EQ(stack_->depth(), depth) << polls;
    }
    // Here too only the depth counts. A GPUError is caught and ignored, and a run that ends
    // without one is accepted as well, unlike the EXPECT_THROW cases of the earlier test.
    for (int call : {700, 850}) {
        {
            const test::FailedLaunches failing(session_->road(), call);
            try {
                (void)filterPlaneGPU({cornerIn, GPUBuffer{}, w, h, 0, small, noise}, cornerOut, {}, nullptr,
                                     cornerContext, nullptr);
            } catch (const GPUError&) {
            }
        }
        EXPECT_EQ(stack_->depth(), depth) << call;
        api().synchronize();
    }
    // Takes off the frame of the matching tables. It must follow the last run, since cornerContext
    // points at those tables until then.
    stack_->pop();
    fatal_.clear();
}

// The carried maps in both forms and planes of a larger capacity: the same output bit for
// bit, with the byte maps expanded by the byte upsampler and the float maps by the float one.
TEST_F(GPUPlaneFilterOnPoCL, WeightMapFormsAndCapacityLeaveTheOutputAlone) {
    // The expected counts follow the steps from one level to the next finer one. Five levels have
    // four steps and three levels have two. Mode 0 expands one byte map per step, 4 in all; mode 4
    // expands one byte map and one float map per step, 2 of each.
    struct Case {
        const char* what;
        int64_t w, h, mode, levels;
        float matchStrength;
        int byteExpansions, floatExpansionsWithBytes;  // set C slot 41 and set B slot 39 with byte maps
    };
    // Mode 4 on 8 x 8 runs no block stage (its levels are too small) but carries every map:
    // the structure plane, the matching mask (floats either way), the direction weight and index.
    const Case cases[] = {{"mode 0, 5 levels, odd", 133, 81, 0, 5, 0.0f, 4, 0},
                          {"mode 4, 3 levels, all maps", 8, 8, 4, 3, 0.5f, 2, 2}};
    const NoiseParameters noise = noiseFor(10.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Plane src = test::withGaussianNoise(Plane(static_cast<size_t>(c.w * c.h), 90.0f), 10.0f, 21);
        PlaneFilterSettings s = denoiseSettings(c.mode, c.levels, true);
        for (float& m : s.matchStrength) m = c.matchStrength;
        ASSERT_TRUE(gpuPlaneFilterCovers(s));
        const GPUBuffer input = upload(src);
        std::vector<Plane> outputs;
        // The first run is the reference: byte maps and a capacity that just fits. The second
        // changes only the map form, the third only the capacity. For the 133 x 81 plane that is 3
        // * 10773 + 5 = 32324, so a kernel that mistook the capacity for the plane's size would
        // read the wrong samples.
        for (const auto& [byteMaps, capacity] : {std::pair{true, c.w * c.h}, std::pair{false, c.w * c.h},
                                                  std::pair{true, 3 * c.w * c.h + 5}}) {
            // The observers hold references to these two counters, which end with the loop pass.
            // Both observers must therefore be put back before the pass is over.
            int byteExpansions = 0, floatExpansions = 0;
            // Setting an observer returns the one that was in place. It is kept here and restored
            // after the download, so the observers do not pile up from run to run.
            const GPULaunchObserver planeBefore = setGPUPlaneLaunchObserver(
                [&](int slot, const GPULaunchSize&, const GPULaunchSize&) { byteExpansions += slot == 41 ? 1 : 0; });
            const GPULaunchObserver bufferBefore = setGPULaunchObserver(
                [&](int slot, const GPULaunchSize&, const GPULaunchSize&) { floatExpansions += slot == 39 ? 1 : 0; });
            const GPUBuffer output = upload(Plane(src.size(), -3.0f));
            GPUPlaneFilterContext ctx = context(capacity);
            ctx.byteMaps = byteMaps;
            EXPECT_FALSE(
                filterPlaneGPU({input, GPUBuffer{}, c.w, c.h, 0, s, noise}, output, {}, nullptr, ctx, nullptr));
            outputs.push_back(download(output, src.size()));
            setGPUPlaneLaunchObserver(planeBefore);
            setGPULaunchObserver(bufferBefore);
            EXPECT_EQ(stack_->depth(), 0);
            if (byteMaps) {
                EXPECT_EQ(byteExpansions, c.byteExpansions);
                EXPECT_EQ(floatExpansions, c.floatExpansionsWithBytes);
            } else {
                EXPECT_EQ(byteExpansions, 0);
                // With float maps the byte upsampler must stay idle and the float one takes over
                // its share: 4 + 0 for the first case and 2 + 2 for the second.
                EXPECT_EQ(floatExpansions, c.byteExpansions + c.floatExpansionsWithBytes);
            }
        }
        EXPECT_EQ(outputs[1], outputs[0]) << "float maps";
        EXPECT_EQ(outputs[2], outputs[0]) << "larger capacity";
        // Three untouched copies of the input would be equal as well, so this makes sure that the
        // plane was really filtered.
        EXPECT_GT(compare(outputs[0], src).mean, 0.5) << "filtered";
    }
}

TEST_F(GPUPlaneFilterOnPoCL, AGuideWeightsTheBandsAsOnTheCPU) {
    const int64_t w = 200, h = 150;
    const Plane clean = test::cleanScene();
    Plane plane(static_cast<size_t>(w * h));
    // The crop starts at column 250 and row 200 of the 512 wide scene and ends at column 449 and
    // row 349, inside the scene.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) plane[static_cast<size_t>(y * w + x)] = clean[static_cast<size_t>((y + 200) * 512 + x + 250)];
    const Plane noisy = test::withGaussianNoise(plane, 10.0f, 4);
    // The guide has the layout of the pyramid: one buffer for all levels, each with its own
    // offset, width and height. CPU and device read it the same way, so the geometry must be
    // worked out for this very w and h.
    PyramidGeometry g;
    computePyramidGeometry(g, w, h);
    // Per level a guide that grows from left to right (noise magnitude 0.5 to 1.5).
    Plane guide(static_cast<size_t>(g.bufferFloats()), 1.0f);
    // On level 0, 200 wide, the guide is 0.5 at x = 0, 1.0 at x = 100 and 1.495 at x = 199. It
    // depends on the column alone, so swapped axes or a wrong level offset would change the
    // result.
    for (int l = 0; l < 5; ++l)
        for (int64_t y = 0; y < g.height[static_cast<size_t>(l)]; ++y)
            for (int64_t x = 0; x < g.width[static_cast<size_t>(l)]; ++x)
                guide[static_cast<size_t>(g.offset[static_cast<size_t>(l)] + y * g.width[static_cast<size_t>(l)] + x)] =
                    0.5f + static_cast<float>(x) / static_cast<float>(g.width[static_cast<size_t>(l)]);
    const NoiseParameters noise = noiseFor(10.0f);
    // Strength 0 and 0.8 run with the same guide, so the guide is tested both with and without an
    // overall strength on top of the levels' own reduction of 0.7.
    for (float strength : {0.0f, 0.8f}) {
        PlaneFilterSettings s = denoiseSettings(0, 4, true);
        for (float& r : s.reduction) r = 0.7f;
        s.overallStrength = strength;
        const Plane cpu = cpuFiltered(noisy, w, h, s, noise, guide.data());
        const GPUBuffer input = upload(noisy), output = upload(Plane(noisy.size())), levels = upload(guide);
        EXPECT_FALSE(filterPlaneGPU({input, levels, w, h, 0, s, noise}, output, {}, nullptr, context(w * h), nullptr));
        const Difference d = compare(download(output, noisy.size()), cpu);
        std::printf("guided, strength %.1f: mean %.6f worst %.6f\n", strength, d.mean, d.worst);
        EXPECT_LE(d.mean, 0.02);
        EXPECT_LE(d.beyondHalf, 0.001);
    }
}

// The CPU pyramid's band of level i expanded to the full plane.
Plane cpuBandAtFullSize(const Plane& src, int64_t w, int64_t h, int level) {
    PyramidGeometry g;
    computePyramidGeometry(g, w, h);
    Plane pyramid(static_cast<size_t>(g.bufferFloats())), work0(src.size()), work1(src.size());
    EXPECT_FALSE(buildBandPyramid(g, 5, src.data(), pyramid.data(), work0.data(), work1.data(), nullptr));
    const auto li = static_cast<size_t>(level);
    Plane band(pyramid.begin() + g.offset[li], pyramid.begin() + g.offset[li] + g.size[li]);
    for (int step = level; step > 0; --step) {
        const auto c = static_cast<size_t>(step), f = c - 1;
        Plane finer(static_cast<size_t>(g.size[f]));
        // The odd flags come from the finer level f, as the coarse size cannot tell them: 78
        // columns may stem from 156 or 157. The result goes to a plane of its own because band is
        // still being read while it is written.
        expandPlane(band.data(), finer.data(), g.width[c], g.height[c], g.oddWidth[f] != 0, g.oddHeight[f] != 0);
        band = std::move(finer);
    }
    return band;
}

TEST_F(GPUPlaneFilterOnPoCL, DecompositionMatchesTheCPUPyramidsBands) {
    const int64_t w = 157, h = 99;
    const size_t n = static_cast<size_t>(w * h);
    const Plane src = test::withGaussianNoise(test::cleanScene(), 10.0f, 2);
    Plane plane(n);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) plane[static_cast<size_t>(y * w + x)] = src[static_cast<size_t>(y * 512 + x + 300)];
    // A few units in the last place of samples near 255 (the 3 x 3 mean sums in another
    // order on the device): 1e-6 of the 0..255 range.
    constexpr double kBound = 255e-6;
    std::array<Plane, 5> cpu;
    for (int i = 0; i < 5; ++i) cpu[static_cast<size_t>(i)] = cpuBandAtFullSize(plane, w, h, i);
    const GPUBuffer input = upload(plane);

    // Room for three full-size planes in a row. The -9 in each sample shows up if a slice is left
    // unwritten or lands at the wrong offset.
    const GPUBuffer slices = upload(Plane(3 * n, -9.0f));
    EXPECT_FALSE(decomposePlaneGPU(nullptr, input, slices, false, false, w, h, context(w * h)));
    const Plane sliced = download(slices, 3 * n);
    // Slice i takes samples i * w * h up to (i + 1) * w * h and must hold band i, the finest
    // first. The CPU list has five bands, of which the first three are checked here.
    for (int i = 0; i < 3; ++i) {
        const Plane slice(sliced.begin() + static_cast<int64_t>(i) * w * h, sliced.begin() + static_cast<int64_t>(i + 1) * w * h);
        const double worst = compare(slice, cpu[static_cast<size_t>(i)]).worst;
        std::printf("band %d: worst %.7f\n", i, worst);
        EXPECT_LE(worst, kBound) << i;
    }

    for (bool scale : {false, true}) {
        Plane sum(n, 0.0f);
        float f = 1.0f;
        for (int i = 0; i < 5; ++i) {
            // The factor is applied before it grows, so the finest band keeps weight 1 and the
            // next ones get 1.25, 1.5625, 1.953125 and 2.44140625. Without scale all weights stay
            // 1.
            for (size_t j = 0; j < n; ++j) sum[j] += f * cpu[static_cast<size_t>(i)][j];
            if (scale) f *= 1.25f;
        }
        const GPUBuffer summed = upload(Plane(n, -9.0f));
        EXPECT_FALSE(decomposePlaneGPU(nullptr, input, summed, true, scale, w, h, context(w * h)));
        const double worst = compare(download(summed, n), sum).worst;
        std::printf("sum of bands, scaled %d: worst %.7f\n", scale ? 1 : 0, worst);
        EXPECT_LE(worst, kBound) << scale;
    }

    // The first question is answered no and the second yes, so the decomposition is stopped on its
    // way and not at the very start. The slices are not read after this.
    StopAfter stop(1);
    EXPECT_TRUE(decomposePlaneGPU(&stop, input, slices, false, false, w, h, context(w * h)));
    EXPECT_EQ(stop.asked, 2);
    EXPECT_EQ(stack_->depth(), 0);
}

// The band output against the CPU pyramid: unfiltered levels give the plain bands (slices or
// their sum, with the level scale 1.25^k when sharpening, 1 for a single level);
// filtered levels' bands add up to the output less the expanded coarsest residual.
TEST_F(GPUPlaneFilterOnPoCL, BandOutputHoldsEachLevelsFilteredDetail) {
    const int64_t w = 133, h = 81;
    const size_t n = static_cast<size_t>(w * h);
    const Plane src = test::withGaussianNoise(test::cleanScene(), 10.0f, 4);
    Plane plane(n);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) plane[static_cast<size_t>(y * w + x)] = src[static_cast<size_t>(y * 512 + x + 200)];
    std::array<Plane, 5> cpu;
    for (int i = 0; i < 5; ++i) cpu[static_cast<size_t>(i)] = cpuBandAtFullSize(plane, w, h, i);
    const GPUBuffer input = upload(plane);
    constexpr double kBound = 1e-3;

    struct Case {
        int64_t levels;
        bool accumulate;
        bool sharpen;
    };
    // The cases cross slices and sum with plain and scaled bands. The two with one level show that
    // sharpening then changes nothing, as the scale is 1.25 to the power 0.
    for (const Case c : {Case{3, false, false}, Case{3, false, true}, Case{4, true, false}, Case{3, true, true},
                         Case{1, false, true}, Case{1, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.levels << " levels, accumulate " << c.accumulate << ", sharpen " << c.sharpen);
        const PlaneFilterSettings s = denoiseSettings(0, c.levels, false);
        // A sum needs one plane whatever the level count, while slices need one plane per level.
        const size_t slots = c.accumulate ? 1 : static_cast<size_t>(c.levels);
        const GPUBuffer output = upload(Plane(n, -7.0f)), bands = upload(Plane(slots * n, -9.0f));
        EXPECT_FALSE(filterPlaneGPU({input, GPUBuffer{}, w, h, 0, s, NoiseParameters{}}, output,
                                    {bands, c.accumulate, c.sharpen}, nullptr, context(w * h), nullptr));
        const Plane got = download(bands, slots * n);
        // No level is filtered with empty noise parameters, so the main output must still be the
        // input plane. Asking for bands must not disturb it.
        EXPECT_LE(compare(download(output, n), plane).worst, kBound);
        Plane sum(n, 0.0f);
        for (int64_t k = 0; k < c.levels; ++k) {
            const float scale = c.sharpen ? std::pow(1.25f, static_cast<float>(k)) : 1.0f;
            const Plane& band = cpu[static_cast<size_t>(k)];
            if (c.accumulate) {
                for (size_t j = 0; j < n; ++j) sum[j] += scale * band[j];
                continue;
            }
            Plane expected(n);
            for (size_t j = 0; j < n; ++j) expected[j] = scale * band[j];
            const Plane slice(got.begin() + k * w * h, got.begin() + (k + 1) * w * h);
            EXPECT_LE(compare(slice, expected).worst, kBound) << "level " << k;
        }
        if (c.accumulate) {
            EXPECT_LE(compare(got, sum).worst, kBound);
        }
    }

    // Filtered: the bands' sum is the output less the expanded residual, which is the plane
    // less its bands.
    const int64_t levels = 3;
    // The bands buffer has one plane only, which fits because this run asks for the sum and not
    // for slices.
    const GPUBuffer output = upload(Plane(n, -7.0f)), bands = upload(Plane(n, -9.0f));
    EXPECT_FALSE(filterPlaneGPU({input, GPUBuffer{}, w, h, 0, denoiseSettings(0, levels, true), noiseFor(10.0f)},
                                output, {bands, true, false}, nullptr, context(w * h), nullptr));
    const Plane out = download(output, n);
    Plane expected(n);
    // The coarsest residual is what remains of the plane once its three unfiltered bands are taken
    // off. The filter changes bands and not this residual, so the output less the residual is the
    // sum of the filtered bands. If nothing were filtered, it would be the sum of the plain ones.
    for (size_t j = 0; j < n; ++j) {
        float residual = plane[j];
        for (int k = 0; k < levels; ++k) residual -= cpu[static_cast<size_t>(k)][j];
        expected[j] = out[j] - residual;
    }
    const Difference d = compare(download(bands, n), expected);
    std::printf("filtered bands against output less residual: worst %.6f\n", d.worst);
    EXPECT_LE(d.worst, kBound);
    EXPECT_GT(compare(out, plane).mean, 0.1);  // the levels were filtered
}

}  // namespace
}  // namespace brelka

namespace brelka {
namespace {

// The engine's numbers are fixed by the C++ standard for a given seed, but the way the
// distribution turns them into floats is not. Values repeat with the same standard library and may
// differ with another, so no test should expect particular ones.
Plane randomPlane(size_t n, uint32_t seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> value(-50.0f, 50.0f);
    Plane plane(n);
    for (float& v : plane) v = value(engine);
    return plane;
}

// The directional box mean over the lines of every angle of the modes, the per-pixel
// largest energy with the carried direction, and the memory of the coarser level.
TEST_F(GPUPlaneFilterOnPoCL, DirectionalKernelsMatchTheCPULineSets) {
    // The angles of modes 3 and 2 plus a half turn, which as a line has the same direction as
    // angle 0 but reaches the code with another value.
    std::vector<float> angles(kFilterModeTable[3].angle.begin(), kFilterModeTable[3].angle.end());
    for (float a : kFilterModeTable[2].angle) angles.push_back(a);
    angles.push_back(3.1415927f);
    struct Size {
        int64_t w, h;
    };
    // Wide, tall and even sizes, and a plane one column wide. With radius 12 the window is longer
    // than each line of the 1 x 9 plane, so the handling of line ends is tested as well.
    for (const Size size : {Size{37, 23}, Size{64, 48}, Size{13, 70}, Size{1, 9}}) {
        const int64_t w = size.w, h = size.h, n = w * h;
        const Plane src = randomPlane(static_cast<size_t>(n), 3);
        const GPUBuffer x = upload(src), d = upload(Plane(static_cast<size_t>(n)));
        for (const float angle : angles)
            for (const int radius : {1, 2, 4, 12}) {
                LineSet set;
                buildLineSet(set, w, h, angle);
                Plane expected(static_cast<size_t>(n));
                boxAlongLines(set, src.data(), expected.data(), radius, true);
                const GPULineDirection line = gpuLineDirection(angle);
                launchFilterKernel4(d, x, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                    static_cast<uint32_t>(radius), line.kind, line.slope);
                // The samples go up to 50 in magnitude, so 2e-5 leaves room for rounding from sums
                // taken in another order but not for a wrong sample in the window.
                EXPECT_LE(compare(download(d, static_cast<size_t>(n)), expected).worst, 2e-5)
                    << w << " x " << h << " angle " << angle << " radius " << radius;
            }
    }

    // Four directions' energies, a tie included, with and without a carried direction map.
    const int64_t n = 300;
    std::vector<Plane> E, e;
    for (uint32_t k = 0; k < 4; ++k) {
        E.push_back(randomPlane(static_cast<size_t>(n), 10 + k));
        e.push_back(randomPlane(static_cast<size_t>(n), 20 + k));
    }
    // At sample 7 directions 1 and 2 tie at 60. The random energies stay within 50, so neither of
    // the other two directions can win there.
    E[2][7] = E[1][7] = 60.0f;
    Plane carried(static_cast<size_t>(n));
    // The values run 0, 2, 4, 1, 3 and start over. Direction 4 matches none of the four launches,
    // so every fifth sample must keep the -1 that Ej and ej start with.
    for (int64_t i = 0; i < n; ++i) carried[static_cast<size_t>(i)] = static_cast<float>((i * 7) % 5);  // 4: none
    const GPUBuffer emax = upload(Plane(n)), index = upload(Plane(n)), e1 = upload(Plane(n)), Ej = upload(Plane(n, -1.0f)),
                    ej = upload(Plane(n, -1.0f)), direction = upload(carried);
    // One launch per direction, in rising k. Each compares with the emax left by the one before,
    // so the order decides ties and the launches cannot be swapped.
    for (uint32_t k = 0; k < 4; ++k)
        launchFilterKernel51(emax, index, e1, Ej, ej, upload(E[k]), upload(e[k]), direction, n, k);
    Plane wantMax(static_cast<size_t>(n)), wantIndex(static_cast<size_t>(n)), wantE1(static_cast<size_t>(n)),
        wantEj(static_cast<size_t>(n), -1.0f), wantej(static_cast<size_t>(n), -1.0f);
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
        for (uint32_t k = 0; k < 4; ++k) {
            // Direction 0 is taken without a comparison, so the zeros in the fresh buffers cannot
            // win where all four energies are negative. From then on >= lets a later direction
            // take over on a tie.
            if (k == 0 || E[k][i] >= wantMax[i]) {
                wantMax[i] = E[k][i];
                wantIndex[i] = static_cast<float>(k);
                wantE1[i] = e[k][i];
            }
            if (carried[i] == static_cast<float>(k)) {
                wantEj[i] = E[k][i];
                wantej[i] = e[k][i];
            }
        }
    EXPECT_EQ(download(emax, n), wantMax);
    EXPECT_EQ(download(index, n), wantIndex);
    EXPECT_EQ(wantIndex[7], 2.0f) << "a tie goes to the later direction";
    EXPECT_EQ(download(e1, n), wantE1);
    EXPECT_EQ(download(Ej, n), wantEj);
    EXPECT_EQ(download(ej, n), wantej);

    // The memory: where (c w + 1) Ej beats emax.
    Plane c = randomPlane(static_cast<size_t>(n), 31), weight = randomPlane(static_cast<size_t>(n), 32);
    for (float& v : c) v = std::fabs(v) / 50.0f;
    for (float& v : weight) v = std::fabs(v) / 50.0f;
    // This works on emax and e1 as the launches above left them and changes both in place, so it
    // must come after the downloads that check them.
    launchFilterKernel67(emax, e1, upload(c), upload(weight), Ej, ej, n);
    int won = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        // The values of c and weight lie between 0 and 1, so the factor is between 1 and 2. With
        // both at 0.5 an Ej of 40 becomes 50 and wins where the largest energy is below 50. The
        // comparison is strict: an equal value leaves the old one.
        const float g = (c[i] * weight[i] + 1.0f) * wantEj[i];
        if (g > wantMax[i]) {
            wantMax[i] = g;
            wantE1[i] = wantej[i];
            ++won;
        }
    }
    // Makes sure that the memory won at more than ten samples. With no wins the two checks below
    // would merely repeat the earlier ones.
    EXPECT_GT(won, 10);
    EXPECT_EQ(download(emax, n), wantMax);
    EXPECT_EQ(download(e1, n), wantE1);

    // The mask of strong structure: the complement zeroed where the carried mask is 0, the
    // mask then the carried one or s >= 0.5 (0.5 itself counts).
    const Plane mask0 = {0, 1, 0, 1, 0, 1}, s0 = {0.2f, 0.2f, 0.5f, 0.9f, 0.49999997f, 0.0f},
                comp0 = {3, 4, 5, 6, 7, 8};
    struct MaskCase {
        bool carried;
        Plane mask, comp;
    };
    // Sample 2 with a carried mask: its mask is 0, so the complement 5 becomes 0, and s = 0.5 then
    // sets the mask to 1. The zeroing thus looks at the mask before it is updated. Without a
    // carried mask the old values are ignored: samples 2 and 3 pass on s alone and the complement
    // stays as it was. The value 0.49999997 lies just below 0.5 and gives 0.
    const MaskCase maskCases[] = {{true, {0, 1, 1, 1, 0, 1}, {0, 4, 0, 6, 0, 8}},
                                  {false, {0, 0, 1, 1, 0, 0}, {3, 4, 5, 6, 7, 8}}};
    for (const MaskCase& mc : maskCases) {
        // The kernel changes the mask and the complement in place, so each case needs fresh
        // uploads or the second would start from the first one's result.
        const GPUBuffer m = upload(mask0), cp = upload(comp0);
        launchFilterKernel64(m, cp, upload(s0), mask0.size(), true, true, mc.carried);
        EXPECT_EQ(download(m, mask0.size()), mc.mask) << mc.carried;
        EXPECT_EQ(download(cp, mask0.size()), mc.comp) << mc.carried;
    }
}

}  // namespace
}  // namespace brelka
