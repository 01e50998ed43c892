/*
 * Tests the temporal stage in the order its data is prepared. Hand-made motion statistics first
 * drive the neighbour checks, which set flags, pairs, colour corrections and the activity. The
 * pass settings derived from radius, strength and pairs come next, and last the whole stage runs
 * on generated frames of a still scene without devices. Neighbours are indexed by distance with
 * the later one first, so +1, -1, +2, -2 are 0, 1, 2, 3. Flags carry from one step to the next, so
 * they must be set before the pairs are chosen, and the pairs before the pass is prepared.
 */
#include "engine/profile/temporal/temporal_stage.h"

#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/log_capture.h"
#include "engine/profile/support/render_scene.h"
#include "engine/profile/support/stage_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace brelka {
namespace {

// All channels get the same error, so one number per neighbour decides the outlier tests. The sad
// matters only to the activity tests.
NeighbourMotionResult resultWithError(float errorPerChannel, float sad = 1.0f) {
    NeighbourMotionResult r;
    for (auto& fit : r.fit) fit.errorAfter = errorPerChannel;
    r.meanSad = sad;
    return r;
}

constexpr std::array<float, 3> kNoFloor = {0.0f, 0.0f, 0.0f};

// ---- neighbour checks ------------------------------------------------------------------

TEST(NeighbourChecks, OutliersStandThreeTimesAboveTheLowerHalf) {
    // The flags are both input and output: flagsIn is what earlier checks left, outliers is what
    // this check should add, and laterChanged is the expected return value.
    struct Case {
        std::vector<float> errors;  // per neighbour, per channel
        std::vector<uint8_t> flagsIn;
        std::vector<uint8_t> outliers;
        bool laterChanged;
    };
    // In the second case the lower half averages 1, so 3.5 stands above the limit of 3. In the
    // last case the missing neighbour's 8 is ignored, and the other 8 is still judged against the
    // ones. The return value is separate from the flags: the fourth case expects true although
    // nobody becomes an outlier.
    const std::vector<Case> cases = {
        {{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
        {{1, 1, 1, 3.5f}, {0, 0, 0, 0}, {0, 0, 0, 1}, false},
        {{5, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}, true},                 // +1 above four times -1
        {{9, 1, 1, 1}, {kNeighbourDuplicate, 0, 0, 0}, {0, 0, 0, 0}, true},  // +1 duplicate: not compared
        {{1, 9, 1, 1}, {0, kNeighbourDuplicate, 0, 0}, {0, 0, 0, 0}, false},
        {{1, 1, 8, 8}, {0, 0, kNeighbourMissing, 0}, {0, 0, 0, 1}, false},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        std::vector<NeighbourMotionResult> stats;
        NeighbourFlags flags{};
        for (size_t i = 0; i < cases[c].errors.size(); ++i) {
            stats.push_back(resultWithError(cases[c].errors[i]));
            flags[i] = cases[c].flagsIn[i];
        }
        const bool later = detectOutlierNeighbours(stats, kNoFloor, flags, 2);
        EXPECT_EQ(later, cases[c].laterChanged) << "case " << c;
        // Only the outlier bit is compared, since the duplicate and missing bits passed in may
        // remain.
        for (size_t i = 0; i < cases[c].outliers.size(); ++i)
            EXPECT_EQ((flags[i] & kNeighbourOutlier) != 0, cases[c].outliers[i] != 0) << "case " << c << " n " << i;
    }
}

TEST(NeighbourChecks, NoiseFloorsKeepCleanMatchesFromMakingOutliers) {
    // Nearly perfect matches next to an ordinary one: without a floor the ordinary one would
    // stand far above the lower half's mean.
    std::vector<NeighbourMotionResult> stats = {resultWithError(0.01f), resultWithError(0.01f),
                                                resultWithError(1.0f), resultWithError(0.01f)};
    // Three times the floor of 0.5 is 1.5, which the error of 1.0 does not reach; three times 0.01
    // is only 0.03, which it far exceeds.
    NeighbourFlags flags{};
    const std::array<float, 3> floors = {0.5f, 0.5f, 0.5f};
    detectOutlierNeighbours(stats, floors, flags, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(flags[i], 0) << i;
    // The same flags are used again. This call proves something only because the loop above found
    // them all still zero.
    detectOutlierNeighbours(stats, kNoFloor, flags, 2);
    EXPECT_NE(flags[2] & kNeighbourOutlier, 0);
}

TEST(NeighbourChecks, PairsTakeTheNearestUnflaggedNeighbourOnEachSide) {
    // Flagging +1, -2 and -3 gives one side a usable neighbour farther out and leaves the other
    // side none.
    NeighbourFlags flags{};
    flags[0] = kNeighbourOutlier;    // +1
    flags[3] = kNeighbourDuplicate;  // -2
    flags[5] = kNeighbourMissing;    // -3
    NeighbourPairs pairs;
    int32_t excluded = 0;
    pairNeighbours(flags, 3, pairs, excluded);
    EXPECT_EQ(excluded, 3);
    // The slot is the distance minus one and the value is a neighbour index, or -1 for none. The
    // search goes outward only: -1 is usable, yet it does not stand in for -2 below.
    EXPECT_EQ(pairs.later[0], 2);  // +2 stands in for +1
    EXPECT_EQ(pairs.later[1], 2);
    EXPECT_EQ(pairs.later[2], 4);
    EXPECT_EQ(pairs.earlier[0], 1);
    EXPECT_EQ(pairs.earlier[1], -1);  // -2 and -3 are out
    EXPECT_EQ(pairs.earlier[2], -1);
}

TEST(NeighbourChecks, ColourBalanceStaysWithinTheLimit) {
    // Each entry tries one situation: a gain too strong at white, an offset within the limit, an
    // offset too strong at black, a gain that is not a number, and a strong gain on a flagged
    // neighbour.
    std::vector<NeighbourMotionResult> stats(4);
    stats[0].fit[0].gain = 1.2f;  // changes 255 by 51
    stats[0].fit[1].offset = -4.0f;
    stats[1].fit[2].gain = 0.9f;
    stats[1].fit[2].offset = 30.0f;  // 30 at black, 4.5 at white
    stats[2].fit[0].gain = std::nanf("");
    stats[3].fit[0].gain = 2.0f;
    NeighbourFlags flags{};
    flags[3] = kNeighbourOutlier;
    std::array<NeighbourBalance, kMaxNeighbours> out;
    NeighbourBalance mean;

    // A limit of 0 switches the correction off. The loop checks the whole output array, so entries
    // beyond the four neighbours must be neutral too.
    colourBalanceCorrection(stats, flags, 2, out, 0.0f, &mean);
    for (const NeighbourBalance& b : out)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(b.gain[c], 1.0f);
            EXPECT_EQ(b.offset[c], 0.0f);
        }

    colourBalanceCorrection(stats, flags, 2, out, 10.0f, &mean);
    // A correction over the limit is scaled as a whole: 51 at white must shrink to 10, so the
    // gain's distance from 1 is multiplied by 10/51, giving about 1.039.
    EXPECT_NEAR(out[0].gain[0], 1.0f + 0.2f * 10.0f / 51.0f, 1e-5f);
    EXPECT_NEAR((out[0].gain[0] - 1.0f) * 255.0f + out[0].offset[0], 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ(out[0].offset[1], -4.0f);  // within the limit: kept
    // The largest change counts, here 30 at black. Gain and offset both shrink to a third, so the
    // offset becomes 10 and the gain about 0.967.
    EXPECT_NEAR(out[1].offset[2], 10.0f, 1e-4f);
    EXPECT_NEAR(out[1].gain[2], 1.0f - 0.1f / 3.0f, 1e-5f);
    EXPECT_EQ(out[2].gain[0], 1.0f);  // not a number: no correction
    EXPECT_EQ(out[3].gain[0], 1.0f);  // flagged
    // The set's mean counts the central frame once with no correction: four frames.
    EXPECT_NEAR(mean.gain[0], (1.0f + out[0].gain[0] + 1.0f + 1.0f) / 4.0f, 1e-6f);
    // The four frames are the central one and the three unflagged neighbours; the flagged one is
    // left out. Only the first has an offset in this channel, so the mean is -4 / 4 = -1.
    EXPECT_NEAR(mean.offset[1], -1.0f, 1e-6f);
}

TEST(NeighbourChecks, ActivityRisesWithRepeatedFramesAndFlagsTheRepeats) {
    NeighbourFlags flags{};
    std::vector<NeighbourMotionResult> stats = {resultWithError(1, 2.0f), resultWithError(1, 2.1f),
                                                resultWithError(1, 1.9f), resultWithError(1, 2.0f)};
    // Residuals that hardly change with distance mean ordinary motion, so the activity stays near
    // 1 and nothing is flagged.
    EXPECT_NEAR(temporalActivity(stats, flags, 2), 1.0f, 0.02f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(flags[i], 0);

    // Frames shown twice: the neighbours at distance 1 repeat the central frame.
    stats = {resultWithError(1, 0.05f), resultWithError(1, 0.04f), resultWithError(1, 2.0f),
             resultWithError(1, 2.1f)};
    // The residuals at distance 1 are about a fortieth of those at distance 2, so both near
    // neighbours count as repeats and the activity is exactly 2.
    EXPECT_FLOAT_EQ(temporalActivity(stats, flags, 2), 2.0f);
    EXPECT_NE(flags[0] & kNeighbourRepeat, 0);
    EXPECT_NE(flags[1] & kNeighbourRepeat, 0);
    EXPECT_EQ(flags[2], 0);
    EXPECT_EQ(flags[3], 0);

    // With one usable neighbour there is nothing to compare with, so the neutral 1 comes back,
    // even though its residual of 0.05 looks like a repeat.
    NeighbourFlags oneLeft{};
    oneLeft[1] = oneLeft[2] = oneLeft[3] = kNeighbourOutlier;
    EXPECT_EQ(temporalActivity(stats, oneLeft, 2), 1.0f);
}

// Residuals the road did not measure (the device road's marker) take no part: taken as
// values they would make the measured neighbours look like repeats.
TEST(NeighbourChecks, ActivityLeavesOutResidualsThatWereNotMeasured) {
    // Only +1 and +2 carry measured residuals, 2.0 and 2.1, so the result must match that of an
    // ordinary set.
    NeighbourFlags flags{};
    std::vector<NeighbourMotionResult> stats = {resultWithError(1, 2.0f), resultWithError(1, kMeanSadNotMeasured),
                                                resultWithError(1, 2.1f), resultWithError(1, kMeanSadNotMeasured)};
    EXPECT_NEAR(temporalActivity(stats, flags, 2), 1.0f, 0.02f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(flags[i], 0) << i;

    // With nothing measured at all the answer is exactly the neutral 1, and no neighbour may be
    // flagged.
    NeighbourFlags none{};
    for (auto& r : stats) r.meanSad = kMeanSadNotMeasured;
    EXPECT_EQ(temporalActivity(stats, none, 2), 1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(none[i], 0) << i;
}

TEST(NeighbourChecks, DuplicatesAreTheSameImageOrTheSameSamples) {
    // The scene does not move, so only the noise tells frames apart. The copy repeats the central
    // frame's arguments and gets equal samples in a separate image; the other frame has t = 1 and
    // so draws different noise.
    const test::SceneMotion still{0.0, 0.0, 0.0, 0.0, 8};
    auto central = test::sceneFrame(64, 48, ImageBitDepth::UInt8, false, 0, still, 5.0f, 1);
    auto copy = test::sceneFrame(64, 48, ImageBitDepth::UInt8, false, 0, still, 5.0f, 1);
    auto other = test::sceneFrame(64, 48, ImageBitDepth::UInt8, false, 1, still, 5.0f, 1);
    const Image* neighbours[4] = {other.get(), copy.get(), other.get(), nullptr};
    NeighbourFlags flags{};
    markDuplicateNeighbours(central.get(), neighbours, flags);
    // The first appearance of an image stays usable; only its repetition at index 2 is flagged.
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], kNeighbourDuplicate);  // same samples as the central frame
    EXPECT_EQ(flags[2], kNeighbourDuplicate);  // the same image as +1
    EXPECT_EQ(flags[3], kNeighbourMissing);
}

TEST(NeighbourChecks, ColourBalanceLimitFollowsTheFlickerSettings) {
    ValidatedSettings s;
    s.frameFlickerThreshold = 25.0f;
    EXPECT_FLOAT_EQ(colourBalanceLimit(s), 16.0f);
    s.flickerMode = 1;
    // With the same threshold, this mode allows four times the correction.
    EXPECT_FLOAT_EQ(colourBalanceLimit(s), 64.0f);
}

// ---- pass settings ---------------------------------------------------------------------

TEST(TemporalPass, DetailModesChooseTheThresholdsOfTheScales) {
    ValidatedSettings s;
    s.jitterThreshold = 1.5f;
    TemporalStageData data;
    data.radius = 2;
    // One row per detail mode, one column per scale. Mode 1 replaces the jitter threshold by 100
    // on the last two scales, mode 2 on the first three.
    const std::array<std::array<float, 5>, 3> expected = {
        {{1.5f, 1.5f, 1.5f, 1.5f, 1.5f}, {1.5f, 1.5f, 1.5f, 100.0f, 100.0f}, {100.0f, 100.0f, 100.0f, 1.5f, 1.5f}}};
    // The same data is prepared again for each mode, so every call must write all five entries:
    // mode 2 has to bring back the 1.5 that mode 1 replaced on the last two scales.
    for (uint8_t mode = 0; mode < 3; ++mode) {
        s.detailMode = mode;
        prepareTemporalPass(data, s);
        EXPECT_EQ(data.pass.detailThreshold, expected[mode]) << int(mode);
    }
}

TEST(TemporalPass, PairsFollowTheTablesAndTheEffectiveRadius) {
    ValidatedSettings s;
    // Never allocated: the neighbours only need to be present, as no pixels are filtered here.
    const Image dummy;
    struct Case {
        int radius;
        float strength;
        uint8_t pairsOn, wide;
        // Each pair names the earlier neighbour first, so {1, 0} is -1 with +1. Neighbours in no
        // pair belong in the alone list.
        std::vector<std::array<int32_t, 2>> pairs;
        std::vector<int32_t> alone;
        int effective;
    };
    // Neighbour indices: +1 -> 0, -1 -> 1, +2 -> 2, -2 -> 3, +3 -> 4, -3 -> 5.
    const std::vector<Case> cases = {
        {2, 1.0f, 0, 0, {}, {0, 1, 2, 3}, 1},
        {2, 1.0f, 1, 0, {{1, 0}}, {2, 3}, 1},
        {3, 1.0f, 1, 1, {{1, 0}, {1, 2}, {3, 0}, {3, 2}}, {4, 5}, 1},
        {3, 2.0f, 1, 1, {{3, 2}}, {0, 1, 4, 5}, 2},  // wide needs R >= 2 E: the narrow table
        {1, 3.0f, 1, 0, {{1, 0}}, {}, 1},            // E never above R
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        TemporalStageData data;
        data.radius = cases[c].radius;
        data.strength = cases[c].strength;
        for (int i = 0; i < 2 * data.radius; ++i) data.neighbours[i] = &dummy;
        int32_t excluded = 0;
        // No flags are set, so every distance is paired with its own neighbours and the expected
        // lists depend on the settings alone.
        pairNeighbours(data.flags, data.radius, data.pairs, excluded);
        s.framePairsOn = cases[c].pairsOn;
        s.framePairMode = cases[c].wide;
        prepareTemporalPass(data, s);
        EXPECT_EQ(data.pass.effectiveRadius, cases[c].effective) << "case " << c;
        // The counts are asserted first, so that the loops compare only entries the pass has
        // filled.
        ASSERT_EQ(data.pass.pairCount, static_cast<int32_t>(cases[c].pairs.size())) << "case " << c;
        for (size_t p = 0; p < cases[c].pairs.size(); ++p) EXPECT_EQ(data.pass.pairs[p], cases[c].pairs[p]);
        ASSERT_EQ(data.pass.aloneCount, static_cast<int32_t>(cases[c].alone.size())) << "case " << c;
        for (size_t a = 0; a < cases[c].alone.size(); ++a) EXPECT_EQ(data.pass.alone[a], cases[c].alone[a]);
        // The threshold follows the strength even where the radius is capped: strength 3 at radius
        // 1 gives 1.92 with an effective radius of 1.
        EXPECT_FLOAT_EQ(data.pass.noiseThreshold, 0.64f * cases[c].strength);
    }
}

// ---- the stage -------------------------------------------------------------------------

class TemporalStageTest : public ::testing::Test {
protected:
    static constexpr int64_t kW = 150, kH = 110;
    // Used for both the profile and the frames, so the filter is told the noise that is really
    // there.
    static constexpr float kSigma = 8.0f;

    TemporalStageTest() : profile(test::whiteNoiseProfile(kSigma)) {
        // Three scratch stacks are prepared, and no test below asks for more than three workers.
        test::prepareStageInstance(instance, profile, settings, 3);
    }

    // The central frame and `count` neighbours of a still scene with their own noise.
    void stillSet(ImageBitDepth depth, bool mono, int count) {
        // Nothing moves, so one clean frame serves as the reference for the whole set. The
        // neighbours' seeds start at 10 and differ from the central frame's 1, which keeps their
        // noise independent.
        const test::SceneMotion still{0.0, 0.0, 0.0, 0.0, 16};
        clean = test::sceneFrame(kW, kH, depth, mono, 0, still, 0.0f, 1);
        central = test::sceneFrame(kW, kH, depth, mono, 0, still, kSigma, 1);
        neighbours.clear();
        for (int i = 0; i < count; ++i) neighbours.push_back(test::sceneFrame(kW, kH, depth, mono, 0, still, kSigma, 10 + i));
    }

    bool run(int workers, const NeighbourFlags& flags = {}) {
        // The data is a member, so it is rebuilt for each run; otherwise flags and pairs of the
        // previous run would leak into this one.
        data = TemporalStageData{};
        data.central = central.get();
        // The neighbours must come in an even number, one on each side for every distance.
        data.radius = static_cast<int32_t>(neighbours.size() / 2);
        for (size_t i = 0; i < neighbours.size(); ++i) data.neighbours[i] = neighbours[i].get();
        // Must come before the pairing, which passes over flagged neighbours.
        data.flags = flags;
        int32_t excluded = 0;
        pairNeighbours(data.flags, data.radius, data.pairs, excluded);
        // Refreshes the settings because tests may change them after the fixture has connected the
        // instance, as the frame pairs switch does.
        prepareTemporalPass(data, instance.refreshSettings());
        output = std::make_unique<Image>();
        output->Allocate(kW, kH, central->bitDepth(), central->mono());
        data.output = output.get();
        return runTemporalStage(instance.stageRun(), instance.stageHandle(), data, workers);
    }

    // The instance holds pointers to the profile and the settings, so both are declared before it
    // and outlive it.
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
    std::unique_ptr<Image> clean, central, output;
    std::vector<std::unique_ptr<Image>> neighbours;
    TemporalStageData data;
};

TEST_F(TemporalStageTest, MatchingNeighboursAverageTheNoiseAwayInEveryFormat) {
    struct Case {
        ImageBitDepth depth;
        bool mono;
        bool pairs;
    };
    for (const Case c : {Case{ImageBitDepth::UInt8, false, false}, Case{ImageBitDepth::UInt16, false, true},
                         Case{ImageBitDepth::Float, true, false}, Case{ImageBitDepth::UInt8, true, true}}) {
        // The trace number is ten times the depth's value, plus one for mono.
        SCOPED_TRACE(static_cast<int>(c.depth) * 10 + c.mono);
        settings.framePairsOn = c.pairs ? 1 : 0;
        stillSet(c.depth, c.mono, 4);
        ASSERT_TRUE(run(3));
        EXPECT_NEAR(instance.progress(), 1.0f, 1e-3f);
        for (int p = 0; p < central->colourPlaneCount(); ++p) {
            const double before = test::rmsDifference(*central, *clean, p, 0, 0, kW, kH);
            // The ideal for five frames is 1 / sqrt(5), about 0.45 of the original error; the
            // limit of 0.6 leaves room for pixels where not every neighbour counts fully.
            const double after = test::rmsDifference(*output, *clean, p, 0, 0, kW, kH);
            // Five frames of independent noise: about sigma / sqrt(5) where all of them count.
            EXPECT_LT(after, 0.6 * before) << "plane " << p;
        }
        // The fixture began only the first job, so each further round gets its own.
        instance.beginJob();
    }
}

TEST_F(TemporalStageTest, MismatchingNeighboursLeaveTheCentralFrameAlone) {
    // Both neighbours receive the same false picture, so in the left half they agree with each
    // other but not with the central frame. Their agreement must not outvote it.
    stillSet(ImageBitDepth::UInt8, false, 2);
    // Both neighbours are another picture in the left half of the frame.
    for (auto& n : neighbours)
        for (int p = 0; p < 3; ++p)
            for (int64_t y = 0; y < kH; ++y)
                for (int64_t x = 0; x < kW / 2; ++x) n->planeAs<uint8_t>(p)[y * kW + x] = static_cast<uint8_t>((x * 37 + y * 11) % 200);
    ASSERT_TRUE(run(2));
    // Away from the border of the changed half the central frame comes back unchanged.
    int64_t changed = 0;
    // The changed half ends at column 75. Columns 0 to 62 must match exactly; the 12 beside the
    // border are left out.
    for (int p = 0; p < 3; ++p)
        for (int64_t y = 0; y < kH; ++y)
            for (int64_t x = 0; x < kW / 2 - 12; ++x)
                changed += output->planeAs<uint8_t>(p)[y * kW + x] != central->planeAs<uint8_t>(p)[y * kW + x];
    EXPECT_EQ(changed, 0);
    // The unchanged half is measured from column 87, again 12 away from the border. Three frames
    // could reach about 0.58 of the original error, so 0.75 shows that the filter still works
    // there.
    const double after = test::rmsDifference(*output, *clean, 0, kW / 2 + 12, 0, kW / 2 - 12, kH);
    const double before = test::rmsDifference(*central, *clean, 0, kW / 2 + 12, 0, kW / 2 - 12, kH);
    EXPECT_LT(after, 0.75 * before);
}

TEST_F(TemporalStageTest, FlaggedNeighboursTakeNoPart) {
    // Float samples are not rounded on output, so the byte comparison would reveal even a slight
    // contribution from a neighbour.
    stillSet(ImageBitDepth::Float, false, 2);
    NeighbourFlags flags{};
    // Two different flags on the only two neighbours: either one must exclude its neighbour, which
    // leaves no pair and nothing to average.
    flags[0] = kNeighbourOutlier;
    flags[1] = kNeighbourUnusable;
    ASSERT_TRUE(run(1, flags));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(std::memcmp(output->plane(p), central->plane(p), static_cast<size_t>(central->planeBytes())), 0);
}

TEST_F(TemporalStageTest, CancelledOrFailedStagesAnswerFalse) {
    stillSet(ImageBitDepth::UInt8, false, 2);
    instance.requestCancel();
    EXPECT_FALSE(run(2));
    // The cancel request must be gone before the next check, or its false answer would say nothing
    // about the failure flag.
    instance.beginJob();
    // The flag alone stops the stage, although this fixture hands it no devices.
    instance.setGpuFailed();
    EXPECT_FALSE(run(2));
    instance.clearFailureFlags();
    // The same set succeeds once the flags are cleared, so the earlier refusals came from the
    // flags and not from the data.
    EXPECT_TRUE(run(2));
}

}  // namespace
}  // namespace brelka
