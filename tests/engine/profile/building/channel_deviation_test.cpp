/*
 * Checks how far the noise estimates of single blocks deviate from the analysis of their whole
 * plane, and the reference table of such deviations for generated noise. The usual path is a plane
 * from sample_frames, a model from analysed, then channelDeviation, which writes an
 * AFT_NoiseParams. Its flag decides whether the result is raised to at least the reference. The
 * table is built once and shared by address, so tests read it and write to their own outputs.
 */
#include "engine/profile/building/channel_deviation.h"

#include "engine/runtime/memory_stack.h"
#include "engine/core/sample_convert.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace brelka {
namespace {

// The entries a deviation block fills.
std::vector<int> deviationEntries() {
    // The list is the level, the weight rows, the scale rows and the reference levels. Entries
    // between the rows are left out, so tests that loop over it say nothing about them.
    std::vector<int> e{AFT_NoiseParams::kLevel};
    for (int row : AFT_NoiseParams::kWeightRows)
        for (int k = 0; k < AFT_NoiseParams::kRowLength; ++k) e.push_back(row + k);
    for (int row : AFT_NoiseParams::kScaleRows)
        for (int k = 0; k < AFT_NoiseParams::kRowLength; ++k) e.push_back(row + k);
    for (int i : AFT_NoiseParams::kReferenceLevels) e.push_back(i);
    return e;
}

NoiseParameters analysed(const std::vector<float>& plane, int64_t width, int64_t height, GrowingMemoryStack& stack) {
    NoiseParameters model;
    // EXPECT is used because ASSERT cannot return from a function with a result; after a failure
    // the model is still handed back.
    EXPECT_TRUE(analyseNoise(plane.data(), width, height, areaAnalysisOptions(), model, stack));
    return model;
}

TEST(ChannelDeviation, ReferenceTableIsTheSpreadOfBlockEstimatesOnGeneratedNoise) {
    const AFT_NoiseParams& reference = referenceDeviationTable();
    EXPECT_EQ(&reference, &referenceDeviationTable());  // computed once
    for (int i : deviationEntries()) {
        EXPECT_TRUE(std::isfinite(reference.values[i])) << i;
        EXPECT_GE(reference.values[i], 0.0f) << i;
    }
    // Block estimates of the measured entries spread by a few to a few tens of percent.
    for (int i : {AFT_NoiseParams::kLevel, AFT_NoiseParams::kScaleRows[0], AFT_NoiseParams::kScaleRows[0] + 1,
                  AFT_NoiseParams::kReferenceLevels[0], AFT_NoiseParams::kReferenceLevels[1]}) {
        // The values are relative: 0.005 to 0.5 means a spread of 0.5 to 50 percent.
        EXPECT_GT(reference.values[i], 0.005f) << i;
        EXPECT_LT(reference.values[i], 0.5f) << i;
    }
    // Unused entries between the rows stay 0.
    EXPECT_EQ(reference.values[10], 0.0f);

    // The reference plane measured again gives the table.
    GrowingMemoryStack stack;
    std::vector<float> plane(static_cast<size_t>(kReferencePlaneSide * kReferencePlaneSide));
    uint32_t state = kReferenceNoiseSeed;
    // The plane is filled in one call from the reference seed, as a single long row. Splitting it
    // or changing the seed could give other samples, and the exact comparison below would fail.
    NoiseRowFloats(plane.data(), static_cast<int64_t>(plane.size()), state);
    AFT_NoiseParams again;
    // The flag stays false here: raising the result to the reference would hide entries that came
    // out too low.
    channelDeviation(plane.data(), kReferencePlaneSide, kReferencePlaneSide,
                     analysed(plane, kReferencePlaneSide, kReferencePlaneSide, stack), again, false, stack);
    for (int i : deviationEntries()) EXPECT_EQ(again.values[i], reference.values[i]) << i;
}

TEST(ChannelDeviation, NoiseAgainstItsOwnAnalysisStaysCloseToTheReference) {
    GrowingMemoryStack stack;
    const AFT_NoiseParams& reference = referenceDeviationTable();
    for (float sigma : {3.0f, 12.0f}) {
        const auto plane = sample_frames::noisePlane(256, 192, 100.0f, sigma, 7);
        AFT_NoiseParams out;
        channelDeviation(plane.data(), 256, 192, analysed(plane, 256, 192, stack), out, false, stack);
        // Deviations are relative, so the same limits serve sigma 3 and sigma 12. A reference of
        // 0.1 would allow 0.04 to 0.27.
        for (int i : {AFT_NoiseParams::kLevel, AFT_NoiseParams::kScaleRows[0], AFT_NoiseParams::kReferenceLevels[0],
                      AFT_NoiseParams::kReferenceLevels[1]}) {
            EXPECT_LT(out.values[i], 2.5f * reference.values[i] + 0.02f) << sigma << " " << i;
            EXPECT_GT(out.values[i], 0.4f * reference.values[i]) << sigma << " " << i;
        }
        // With the reference every entry is at least the reference's.
        AFT_NoiseParams raised;
        channelDeviation(plane.data(), 256, 192, analysed(plane, 256, 192, stack), raised, true, stack);
        // Each entry is the larger of the plain result and the reference. The comparison is exact,
        // so repeating the analysis must give the same bits.
        for (int i : deviationEntries()) EXPECT_EQ(raised.values[i], std::max(out.values[i], reference.values[i])) << i;
    }
}

TEST(ChannelDeviation, TextureDeviatesMoreThanNoise) {
    GrowingMemoryStack stack;
    auto noise = sample_frames::noisePlane(192, 192, 100.0f, 4.0f, 3);
    auto textured = noise;
    // The comparison x > 96 multiplies as 0 or 1, so columns 97 to 191 get texture and the rest
    // keep the noise of the flat plane. The model of the mixed plane then fits neither half.
    for (int64_t y = 0; y < 192; ++y)
        for (int64_t x = 0; x < 192; ++x) textured[y * 192 + x] += sample_frames::texture(x, y, 30.0f) * (x > 96);
    AFT_NoiseParams flat, busy;
    channelDeviation(noise.data(), 192, 192, analysed(noise, 192, 192, stack), flat, false, stack);
    channelDeviation(textured.data(), 192, 192, analysed(textured, 192, 192, stack), busy, false, stack);
    EXPECT_GT(busy.values[AFT_NoiseParams::kReferenceLevels[0]], 3.0f * flat.values[AFT_NoiseParams::kReferenceLevels[0]]);
}

TEST(ChannelDeviation, SmallAndOddPlanesStayInsideTheirSamples) {
    GrowingMemoryStack stack;
    // A side of 16 is too small to measure and 17 is enough. The other sizes are not multiples of
    // 32 in at least one direction, so blocks cannot simply tile the plane.
    const struct {
        int64_t width, height;
        bool measured;
    } cases[] = {{16, 100, false}, {100, 16, false}, {17, 17, true}, {20, 40, true}, {31, 33, true}, {47, 64, true}};
    for (const auto& c : cases) {
        // An exactly sized buffer: ASan catches any read past it.
        const auto plane = sample_frames::noisePlane(c.width, c.height, 80.0f, 5.0f, 11);
        NoiseParameters model = analysed(plane, c.width, c.height, stack);
        AFT_NoiseParams out;
        // Plants an old value, so the call does not start from an untouched output.
        out.values[0] = 99.0f;
        channelDeviation(plane.data(), c.width, c.height, model, out, false, stack);
        bool any = false;
        for (int i : deviationEntries()) {
            EXPECT_TRUE(std::isfinite(out.values[i])) << c.width << "x" << c.height;
            any = any || out.values[i] != 0.0f;
        }
        // A plane that is too small leaves the listed entries at 0. For measured planes the test
        // asks only for finite values.
        if (!c.measured) {
            EXPECT_FALSE(any) << c.width << "x" << c.height;
        }
    }
}

TEST(ChannelDeviation, ReferenceTableIsMadeOnceAcrossThreads) {
    std::vector<const AFT_NoiseParams*> seen(4);
    std::vector<std::thread> threads;
    // The vector already has its full size and each thread writes its own slot, so no lock is
    // needed. The index is captured by value because the loop changes it while threads run.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &referenceDeviationTable(); });
    for (auto& t : threads) t.join();
    for (const AFT_NoiseParams* p : seen) EXPECT_EQ(p, seen[0]);
}

}  // namespace
}  // namespace brelka
