// The device temporal road's weight pass and frame differences on the machine's OpenCL
// device against their scalar reference: job sizes from small to a full frame, with and
// without a previous weight, the soft threshold's cases, the three difference modes for pairs
// and side frames, and the memory stack after every pass and after a failure.
#include "engine/filter/temporal/gpu_temporal_weights.h"
#include "engine/filter/temporal/temporal_weight_reference.h"
#include "engine/gpu/setup/support/device_plane_test.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "platform/metal/metal_testing.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace brelka {
namespace {

using Plane = std::vector<float>;
namespace ref = temporal_reference;

Plane noisePlane(size_t n, float sigma, uint32_t seed, float mean) {
    std::mt19937 engine(seed);
    std::normal_distribution<float> normal(mean, sigma);
    Plane p(n);
    for (float& v : p) v = normal(engine);
    return p;
}

NoiseParameters levelRecord(float level) {
    NoiseParameters record;
    std::memcpy(reinterpret_cast<unsigned char*>(&record) + 32, &level, sizeof level);
    return record;
}

double worstDifference(const Plane& a, const Plane& b) {
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(double(a[i]) - b[i]));
    return worst;
}

class TemporalWeightsOnPoCL : public test::DevicePlaneTest {};

// The soft threshold over [T, 2T] and its level: 1 at T and below, linear between, 0 at 2T and
// beyond; T = 0 widens the interval around 0; the luma record gives L when the channel's level
// is below 0.33 of the luma level.
TEST_F(TemporalWeightsOnPoCL, SoftThresholdCases) {
    struct Case {
        const char* name;
        float v, t, expected;
    };
    const Case cases[] = {{"below T", 1.0f, 4.0f, 1.0f},   {"at T", 4.0f, 4.0f, 1.0f},
                          {"between", 6.0f, 4.0f, 0.5f},   {"at 2T", 8.0f, 4.0f, 0.0f},
                          {"beyond", 50.0f, 4.0f, 0.0f},   {"widened at 0", 0.0f, 0.0f, 0.5f},
                          {"widened, above", 1e-4f, 0.0f, 0.0f}};
    Plane values, expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ref::linearRemap(c.v, c.t, 2.0f * c.t, 1.0f, 0.0f), c.expected, 1e-6f);
        // The device remap gives the reference's value.
        const GPUBuffer in = upload({c.v}), out = upload({-1.0f});
        launchLinearRemap(out, in, 1, c.t, 2.0f * c.t, 1.0f, 0.0f);
        EXPECT_EQ(download(out, 1)[0], ref::linearRemap(c.v, c.t, 2.0f * c.t, 1.0f, 0.0f));
    }
    EXPECT_FLOAT_EQ(ref::thresholdLevel(levelRecord(-10.0f), levelRecord(2.0f)), 3.3f);  // 0.33 x |luma|
    EXPECT_FLOAT_EQ(ref::thresholdLevel(levelRecord(10.0f), levelRecord(-4.0f)), 4.0f);  // |channel|
    EXPECT_FLOAT_EQ(ref::thresholdOf(1.0f, 1.0f, 0.0f), 1.1f * 1.2806249f * 0.9f * 4.0f + 0.0001f);
    EXPECT_FLOAT_EQ(ref::thresholdOf(2.0f, 3.0f, 0.5f), 2.0f * (1.1f * 1.2806249f * 0.9f * 4.0f + 0.0001f) * 3.0f + 0.5f);
}

// The threshold weight pass against its reference over three job sizes, with and without a
// previous weight (in place, as the driver chains them); the stack is back after each.
TEST_F(TemporalWeightsOnPoCL, ThresholdWeightMatchesTheReference) {
    struct Size {
        int64_t width, height;
    };
    const std::array<float, 5> bands = {1.0f, 1.0f, 1.0f, 0.8f, 1.0f};
    const NoiseParameters luma = levelRecord(6.0f), channel = levelRecord(2.5f);
    for (const Size size : {Size{64, 48}, Size{333, 201}, Size{1920, 1080}}) {
        const int64_t w = size.width, h = size.height;
        const size_t n = static_cast<size_t>(w * h);
        // Noise, and a mismatching region (the right third) far beyond it.
        Plane difference = noisePlane(n, 12.0f, static_cast<uint32_t>(w), 0.0f);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 2 * w / 3; x < w; ++x) difference[static_cast<size_t>(y * w + x)] += 40.0f;
        Plane previous = noisePlane(n, 0.3f, static_cast<uint32_t>(h), 0.5f);
        for (float& v : previous) v = std::clamp(v, 0.0f, 1.0f);
        const GPUBuffer d = upload(difference);
        for (const bool chained : {false, true}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << (chained ? " with a previous weight" : ""));
            const Plane expected =
                ref::thresholdWeight(0.25f, difference, chained ? previous.data() : nullptr, w, h, bands, luma, channel);
            const GPUBuffer out = upload(chained ? previous : Plane(n, -1.0f));
            computeThresholdWeight({w, h, 0, *stack_}, 0.25f, d, chained ? &out : nullptr, out, bands, luma, channel);
            EXPECT_EQ(stack_->depth(), 0);
            const Plane got = download(out, n);
            EXPECT_LE(worstDifference(got, expected), 1e-5);
            // The noise passes, the mismatching region does not.
            const auto full = std::count_if(expected.begin(), expected.end(), [](float v) { return v >= 0.999f; });
            const auto none = std::count_if(expected.begin(), expected.end(), [](float v) { return v <= 0.001f; });
            if (!chained) {
                EXPECT_GT(full, 0);
                EXPECT_GT(none, 0);
            }
        }
    }
}

// The three difference modes for a pair and for a side frame against the central frame, with
// brightness corrections other than 1 and 0 and a shift of the compared frame.
TEST_F(TemporalWeightsOnPoCL, DifferencesMatchTheReferenceInEveryMode) {
    const int64_t w = 67, h = 41;
    const size_t n = static_cast<size_t>(w * h);
    std::array<Plane, 3> central, side, other;
    std::array<GPUBuffer, 3> dc, ds, dother;
    for (size_t p = 0; p < 3; ++p) {
        central[p] = noisePlane(n, 20.0f, static_cast<uint32_t>(10 + p), 100.0f);
        side[p] = noisePlane(n, 20.0f, static_cast<uint32_t>(20 + p), 100.0f);
        other[p] = noisePlane(n, 20.0f, static_cast<uint32_t>(30 + p), 100.0f);
        dc[p] = upload(central[p]);
        ds[p] = upload(side[p]);
        dother[p] = upload(other[p]);
    }
    NeighbourMotionResult record, otherRecord;
    record.fit[0] = {1.05f, -3.0f};
    record.fit[1] = {0.9f, 7.5f};
    record.fit[2] = {1.2f, 0.25f};
    otherRecord.fit[0] = {0.95f, 2.0f};
    otherRecord.fit[1] = {1.1f, -1.0f};
    otherRecord.fit[2] = {1.0f, 4.0f};
    const std::array<std::array<int32_t, 4>, 2> motions = {{{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)},
                                                            {2, -1, static_cast<int32_t>(w), static_cast<int32_t>(h)}}};
    for (const int32_t mode : {0, 1, 2, 7}) {
        NoiseModel noise;
        noise.channelMode = mode;
        const GPUTemporalPassDriver driver(noise);
        for (const auto& motion : motions) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " shift " << motion[0] << "," << motion[1]);
            ref::DifferencePlanes framePlanes{{side[0].data(), side[1].data(), side[2].data()},
                                              {central[0].data(), central[1].data(), central[2].data()},
                                              motion,
                                              differenceCorrections(&record)};
            const ref::FrameDifference expected = ref::frameDifference(mode, framePlanes);
            const GPUBuffer difference = upload(Plane(n, -1.0f)), a = upload(Plane(n, -1.0f)), b = upload(Plane(n, -1.0f));
            driver.launchFrameDifference(dc, ds, &record, motion, difference, a, b, n);
            EXPECT_LE(worstDifference(download(difference, n), expected.difference), 1e-5);
            EXPECT_LE(worstDifference(download(a, n), expected.weightA), 1e-5);
            EXPECT_LE(worstDifference(download(b, n), expected.weightB), 1e-5);

            ref::DifferencePlanes pairPlanes{{side[0].data(), side[1].data(), side[2].data()},
                                             {other[0].data(), other[1].data(), other[2].data()},
                                             motion,
                                             pairCorrections(&record, &otherRecord)};
            const GPUBuffer pair = upload(Plane(n, -1.0f));
            driver.launchPairDifference(ds, dother, &record, &otherRecord, motion, pair, n);
            EXPECT_LE(worstDifference(download(pair, n), ref::pairDifference(mode, pairPlanes)), 1e-5);
        }
    }
    // Without a record the frame counts as uncorrected.
    EXPECT_EQ(differenceCorrections(nullptr), (std::array<float, 8>{1, 0, 1, 0, 1, 0, 0, 0}));
    // A pair of equal corrections compares the frames as they are.
    const std::array<float, 8> same = pairCorrections(&record, &record);
    for (size_t p = 0; p < 3; ++p) {
        EXPECT_FLOAT_EQ(same[2 * p], 1.0f);
        EXPECT_FLOAT_EQ(same[2 * p + 1], 0.0f);
    }
}

// A launch that fails inside the pass raises GPUError and leaves the stack where it was; a
// difference launch whose job size disagrees with its pixel count is refused.
TEST_F(TemporalWeightsOnPoCL, FailuresLeaveTheStackBalanced) {
    const int64_t w = 40, h = 30;
    const size_t n = static_cast<size_t>(w * h);
    const GPUBuffer d = upload(noisePlane(n, 5.0f, 3, 0.0f)), out = upload(Plane(n));
    const NoiseParameters record = levelRecord(2.0f);
    for (const int nth : {1, 3, 5}) {
        const test::FailedLaunches failing(session_->road(), nth);
        EXPECT_THROW(computeThresholdWeight({w, h, 0, *stack_}, 0.0f, d, nullptr, out, {1, 1, 1, 1, 1}, record, record),
                     GPUError)
            << nth;
        EXPECT_EQ(stack_->depth(), 0);
    }
    for (const int nth : {1, 4, 9}) {
        const test::FailedLaunches failing(session_->road(), nth);
        EXPECT_THROW(computeMultiScaleWeight({w, h, 3, *stack_}, d, &out, out, {1, 1, 1, 1, 1}, record), GPUError)
            << nth;
        EXPECT_EQ(stack_->depth(), 0);
    }
    NoiseModel noise;
    const GPUTemporalPassDriver driver(noise);
    const std::array<GPUBuffer, 3> planes = {d, d, d};
    EXPECT_THROW(driver.launchFrameDifference(planes, planes, nullptr, {0, 0, 39, 30}, out, out, out, n), GPUError);
    fatal_.clear();
}


// On the Metal road, over 30 frames of the threshold and multi-scale passes: after the first
// frames no launch makes a new Metal buffer (the kernel slots write their finished argument
// buffers again and the stack keeps its blocks), so the device's live buffers stay level too.
TEST_F(TemporalWeightsOnPoCL, SteadyLaunchesMakeNoNewMetalBuffers) {
    if (session_->road() != test::GPURoad::Metal) GTEST_SKIP() << "Metal road only";
    const int64_t w = 64, h = 48;
    const size_t n = static_cast<size_t>(w * h);
    const GPUBuffer d = upload(noisePlane(n, 5.0f, 3, 0.0f)), out = upload(Plane(n));
    const NoiseParameters record = levelRecord(2.0f);
    platform::metal::testing::DeviceCounters settled;
    for (int frame = 0; frame < 30; ++frame) {
        computeThresholdWeight({w, h, 0, *stack_}, 0.0f, d, nullptr, out, {1, 1, 1, 1, 1}, record, record);
        computeMultiScaleWeight({w, h, 3, *stack_}, d, &out, out, {1, 1, 1, 1, 1}, record);
        api().synchronize();
        ASSERT_EQ(stack_->depth(), 0);
        const auto devices = platform::metal::testing::counters().devices;
        ASSERT_EQ(devices.size(), 1u);
        if (frame == 3) settled = devices[0];
        if (frame > 3) {
            EXPECT_EQ(devices[0].bufferAllocations, settled.bufferAllocations) << frame;
            EXPECT_EQ(devices[0].liveBuffers, settled.liveBuffers) << frame;
        }
    }
    EXPECT_GT(settled.bufferAllocations, 0);
}

// The multi-scale weight against its reference: three job sizes (odd levels among them), each
// quality value, with and without a previous weight (in place); a wide, weak mismatch that the
// full resolution passes is caught by the coarse levels.
TEST_F(TemporalWeightsOnPoCL, MultiScaleWeightMatchesTheReference) {
    struct Size {
        int64_t width, height;
    };
    const std::array<float, 5> bands = {1.0f, 1.1f, 1.2f, 0.9f, 1.0f};
    const NoiseParameters luma = levelRecord(4.0f);
    for (const Size size : {Size{64, 48}, Size{333, 201}, Size{1920, 1080}}) {
        const int64_t w = size.width, h = size.height;
        const size_t n = static_cast<size_t>(w * h);
        // |noise of two frames|, and a weak offset over the left half.
        Plane difference = noisePlane(n, 4.0f * 1.4142135f, static_cast<uint32_t>(w + 7), 0.0f);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                float& v = difference[static_cast<size_t>(y * w + x)];
                v = std::fabs(v + (x < w / 2 ? 10.0f : 0.0f));
            }
        Plane previous = noisePlane(n, 0.2f, static_cast<uint32_t>(h + 7), 0.7f);
        for (float& v : previous) v = std::clamp(v, 0.0f, 1.0f);
        const GPUBuffer d = upload(difference);
        for (const int quality : {0, 2, 3}) {
            for (const bool chained : {false, true}) {
                if (w == 1920 && quality == 2) continue;  // the full frame at the two ends of the qualities
                SCOPED_TRACE(::testing::Message() << w << "x" << h << " quality " << quality
                                                  << (chained ? " with a previous weight" : ""));
                const Plane expected = ref::multiScaleWeight(difference, chained ? previous.data() : nullptr, w, h,
                                                             bands, luma, quality);
                const GPUBuffer out = upload(chained ? previous : Plane(n, -1.0f));
                computeMultiScaleWeight({w, h, quality, *stack_}, d, chained ? &out : nullptr, out, bands, luma);
                EXPECT_EQ(stack_->depth(), 0);
                EXPECT_LE(worstDifference(download(out, n), expected), 1e-5);
            }
        }
        // The weak offset passes at full resolution alone, not with the coarse levels.
        auto meanLeft = [&](const Plane& weight) {
            double sum = 0.0;
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w / 2; ++x) sum += weight[static_cast<size_t>(y * w + x)];
            return sum / static_cast<double>(h * (w / 2));
        };
        const double fine = meanLeft(ref::multiScaleWeight(difference, nullptr, w, h, bands, luma, 0));
        const double coarse = meanLeft(ref::multiScaleWeight(difference, nullptr, w, h, bands, luma, 3));
        EXPECT_GT(fine, 0.5) << w;
        EXPECT_LT(coarse, 0.5 * fine) << w;
    }
    // Level geometry: floors per level, the quality's count bounded by empty levels.
    const std::array<ref::LevelSize, 4> sizes = ref::levelSizes(333, 201);
    EXPECT_EQ(sizes[1].width, 166);
    EXPECT_EQ(sizes[3].height, 25);
    EXPECT_EQ(ref::levelCount(333, 201, 3), 3);
    EXPECT_EQ(ref::levelCount(5, 5, 3), 2);  // 5, 2, 1, then empty
    EXPECT_EQ(ref::levelCount(64, 48, 0), 0);
}

// A side frame's weight from its frame difference in each difference mode, written over its
// own weight plane A: equal to the reference; high where the side frame matches the central
// frame up to noise, near 0 where it does not.
TEST_F(TemporalWeightsOnPoCL, SideFrameWeightMatchesTheReference) {
    const int64_t w = 64, h = 48;
    const size_t n = static_cast<size_t>(w * h);
    const float sigma = 5.0f;
    std::array<Plane, 3> central, side;
    std::array<GPUBuffer, 3> dc, ds;
    for (size_t p = 0; p < 3; ++p) {
        central[p] = noisePlane(n, sigma, static_cast<uint32_t>(40 + p), 100.0f);
        side[p] = noisePlane(n, sigma, static_cast<uint32_t>(50 + p), 100.0f);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = w / 2; x < w; ++x) side[p][static_cast<size_t>(y * w + x)] += 60.0f;
        dc[p] = upload(central[p]);
        ds[p] = upload(side[p]);
    }
    const std::array<NoiseParameters, 3> channels = {levelRecord(sigma), levelRecord(sigma), levelRecord(sigma)};
    const std::array<float, 5> bands = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const std::array<int32_t, 4> motion = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    const ref::DifferencePlanes planes{{side[0].data(), side[1].data(), side[2].data()},
                                       {central[0].data(), central[1].data(), central[2].data()},
                                       motion,
                                       differenceCorrections(nullptr)};
    for (const int32_t mode : {0, 1, 2}) {
        NoiseModel noise;
        noise.channelMode = mode;
        const GPUTemporalPassDriver driver(noise);
        const ref::FrameDifference frame = ref::frameDifference(mode, planes);
        for (const int quality : {0, 3}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " quality " << quality);
            const Plane expected = ref::sideFrameWeight(frame.difference, frame.weightA, frame.weightB, w, h, bands,
                                                        channels, quality);
            const GPUBuffer difference = upload(Plane(n, -1.0f)), a = upload(Plane(n, -1.0f)), b = upload(Plane(n, -1.0f));
            driver.launchFrameDifference(dc, ds, nullptr, motion, difference, a, b, n);
            computeSideFrameWeight({w, h, quality, *stack_}, difference, a, b, a, bands, channels);
            EXPECT_EQ(stack_->depth(), 0);
            const Plane weight = download(a, n);
            EXPECT_LE(worstDifference(weight, expected), 1e-5);
            // Means away from the frame's edges and from the step between the halves.
            double left = 0.0, right = 0.0;
            for (int64_t y = 2; y < h - 2; ++y)
                for (int64_t x = 2; x < w - 2; ++x) {
                    const double v = weight[static_cast<size_t>(y * w + x)];
                    if (x < w / 2 - 4) left += v;
                    if (x >= w / 2 + 4) right += v;
                }
            const double area = static_cast<double>((h - 4) * (w / 2 - 6));
            EXPECT_GT(left / area, 0.5);
            EXPECT_LT(right / area, 0.05);
        }
    }
}

// A pair's weight from its two frames' slices and its own difference: equal to the
// reference; high where both frames match each other and the central frame, near 0 where one
// of them does not.
TEST_F(TemporalWeightsOnPoCL, PairWeightMatchesTheReference) {
    const int64_t w = 64, h = 48;
    const size_t n = static_cast<size_t>(w * h);
    const float sigma = 5.0f;
    std::array<Plane, 3> central, first, second;
    std::array<GPUBuffer, 3> dc, d1, d2;
    for (size_t p = 0; p < 3; ++p) {
        central[p] = noisePlane(n, sigma, static_cast<uint32_t>(60 + p), 100.0f);
        first[p] = noisePlane(n, sigma, static_cast<uint32_t>(70 + p), 100.0f);
        second[p] = noisePlane(n, sigma, static_cast<uint32_t>(80 + p), 100.0f);
        // The second frame differs over the right half.
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = w / 2; x < w; ++x) second[p][static_cast<size_t>(y * w + x)] += 60.0f;
        dc[p] = upload(central[p]);
        d1[p] = upload(first[p]);
        d2[p] = upload(second[p]);
    }
    const NoiseParameters luma = levelRecord(sigma);
    const std::array<float, 5> bands = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const std::array<int32_t, 4> motion = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    auto planesOf = [&](const std::array<Plane, 3>& a, const std::array<Plane, 3>& b) {
        return ref::DifferencePlanes{{a[0].data(), a[1].data(), a[2].data()},
                                     {b[0].data(), b[1].data(), b[2].data()},
                                     motion,
                                     pairCorrections(nullptr, nullptr)};
    };
    for (const int32_t mode : {0, 1}) {
        NoiseModel noise;
        noise.channelMode = mode;
        const GPUTemporalPassDriver driver(noise);
        const int quality = 2;
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        const Plane slice1 = ref::multiScaleWeight(ref::pairDifference(mode, planesOf(first, central)), nullptr, w, h,
                                                   bands, luma, quality);
        const Plane slice2 = ref::multiScaleWeight(ref::pairDifference(mode, planesOf(second, central)), nullptr, w,
                                                   h, bands, luma, quality);
        const Plane expected = ref::pairWeight(ref::pairDifference(mode, planesOf(first, second)), slice1, slice2, w,
                                               h, bands, luma, quality);

        const GPUBuffer difference = upload(Plane(n, -1.0f)), s1 = upload(Plane(n, -1.0f)), s2 = upload(Plane(n, -1.0f));
        const GPUBuffer out = upload(Plane(n, -1.0f));
        driver.launchPairDifference(d1, dc, nullptr, nullptr, motion, difference, n);
        computeMultiScaleWeight({w, h, quality, *stack_}, difference, nullptr, s1, bands, luma);
        driver.launchPairDifference(d2, dc, nullptr, nullptr, motion, difference, n);
        computeMultiScaleWeight({w, h, quality, *stack_}, difference, nullptr, s2, bands, luma);
        driver.launchPairDifference(d1, d2, nullptr, nullptr, motion, difference, n);
        computePairWeight({w, h, quality, *stack_}, difference, s1, s2, out, bands, luma);
        EXPECT_EQ(stack_->depth(), 0);
        const Plane weight = download(out, n);
        EXPECT_LE(worstDifference(weight, expected), 1e-5);
        double left = 0.0, right = 0.0;
        for (int64_t y = 2; y < h - 2; ++y)
            for (int64_t x = 2; x < w - 2; ++x) {
                const double v = weight[static_cast<size_t>(y * w + x)];
                if (x < w / 2 - 4) left += v;
                if (x >= w / 2 + 4) right += v;
            }
        const double area = static_cast<double>((h - 4) * (w / 2 - 6));
        EXPECT_GT(left / area, 0.5);
        EXPECT_LT(right / area, 0.05);
    }
}

// The level reduction keeps odd edges in the last block; the expansion repeats them.
TEST_F(TemporalWeightsOnPoCL, LevelReductionMatchesTheReference) {
    for (const int64_t w : {2, 7, 64}) {
        const int64_t h = w == 64 ? 33 : 5;
        const Plane fine = noisePlane(static_cast<size_t>(w * h), 3.0f, static_cast<uint32_t>(w), 10.0f);
        const Plane expected = ref::reduceMean2(fine, w, h);
        const GPUBuffer df = upload(fine), dc = upload(Plane(expected.size() + 1, -1.0f));
        launchFilterKernel52(dc, df, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        const Plane got = download(dc, expected.size() + 1);
        EXPECT_EQ(Plane(got.begin(), got.end() - 1), expected) << w;
        EXPECT_EQ(got.back(), -1.0f);
    }
    const Plane three = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};  // 3 x 3 into one block
    EXPECT_EQ(ref::reduceMean2(three, 3, 3), Plane{5.0f});
}

}  // namespace
}  // namespace brelka
