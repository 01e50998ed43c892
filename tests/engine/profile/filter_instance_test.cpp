/*
 * Drives a FilterInstance through its two derivations and checks the numbers by independent
 * arithmetic. A built noise profile goes through deriveNoiseModel() and then applyChannelGains()
 * into the plane noise tables that pixelNoiseSigma() reads; user settings go through
 * derivePlaneParameters() into plane blocks, tile geometry and the temporal blend. The instance
 * works on the caller's profile and settings through pointers, so later edits show up at the next
 * derivation. Other tests cover cancellation, the spare profile, lazily made resources, the job
 * slot, stage timing and the views offered to the GPU driver and the motion compensator.
 */
#include "engine/profile/filter_instance.h"

#include "engine/core/aft_noise_params.h"
#include "engine/core/image.h"
#include "engine/runtime/thread.h"
#include "engine/runtime/memory_stack.h"
#include "engine/profile/files/kfp_file.h"
#include "engine/profile/support/log_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace brelka {
namespace {

// Measured noise levels of the three working channels by band (finest first).
constexpr float kLevels[3][5] = {{4.0f, 3.0f, 2.0f, 1.5f, 1.0f}, {2.0f, 1.5f, 1.0f, 0.75f, 0.5f},
                                 {3.0f, 2.0f, 1.5f, 1.0f, 0.8f}};

// A built profile of colour model `model` whose six noise tables hold kLevels (tables k and
// 3 + k alike) and whose motion floors are 0.5 + level, the last 32-pixel floor unset.
DeviceNoiseProfile knownProfile(int32_t model) {
    DeviceNoiseProfile profile;
    NoiseModel& noise = profile.noiseModel;
    noise.channelMode = model;
    noise.built = 1;
    noise.sizeClass = 5;
    // t % 3 sends tables 0 to 2 and 3 to 5 to the same three channels, so a test gets the same
    // levels whichever group the code under test reads.
    for (int t = 0; t < kNoiseTableCount; ++t)
        for (int b = 0; b < 5; ++b) noise.tables[t].analysis[AFT_NoiseParams::kScaleRows[0] + b] = kLevels[t % 3][b];
    for (int l = 0; l < kMotionLevels; ++l) {
        noise.auxBlock.floor16[l] = 0.5f + l;
        noise.auxBlock.floor32[l] = 1.0f + l;
    }
    noise.auxBlock.floor32[15] = kLevelUnset;
    // The fields above are written directly, which leaves a cached hash untouched, so it has to be
    // dropped before anyone asks for contentHash().
    profile.invalidateHash();
    return profile;
}

// Starts from the neutral defaults and changes four entries. The array holds strength at 0, the
// overall factor at 1, five band factors from 2 and three channel factors from 7, so band must be
// 0 to 4 and channel 0 to 2; band 2 lands in entry 4 and channel 1 in entry 8.
void setAdjustments(DeviceNoiseProfile& profile, float strength, float overall, int band, float bandFactor,
                    int channel, float channelFactor) {
    std::copy(std::begin(kFilterDefaults), std::end(kFilterDefaults), profile.filterDefaults);
    profile.filterDefaults[0] = strength;
    profile.filterDefaults[1] = overall;
    profile.filterDefaults[2 + band] = bandFactor;
    profile.filterDefaults[7 + channel] = channelFactor;
    profile.invalidateHash();
}

// Covers the derived numbers only; the valid flag, colour model and hash of the record are left to
// the calling test.
bool allFinite(const DerivedNoiseModel& m) {
    for (int b = 0; b < 5; ++b)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(m.channelLevel[b][k]) || !std::isfinite(m.planeLevel[b][k])) return false;
    return std::isfinite(m.gain);
}

TEST(FilterInstance, StartsWithTheDefaults) {
    FilterInstance instance;
    // A new instance reports busy before any job has been started, so busy() alone does not show
    // that work is running.
    EXPECT_TRUE(instance.busy());
    EXPECT_EQ(instance.profile(), nullptr);
    EXPECT_EQ(instance.settings(), nullptr);
    EXPECT_EQ(instance.progress(), 0.0f);
    EXPECT_EQ(instance.progressSpan(), 1.0f);
    EXPECT_FALSE(instance.cancelRequested());
    FrameState state;
    instance.getFrameState(state);
    EXPECT_EQ(state, FrameState());
    EXPECT_EQ(state.framesUntilEstimate, 1);
    // The largest 64-bit value stands in until a frame has been handled, so no ordinary frame
    // position equals it.
    EXPECT_EQ(state.lastPosition, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(state.colourGains[0], 1.0f);
    EXPECT_EQ(state.temporalStrength, 1.0f);
    EXPECT_EQ(state.noiseKey, 0u);
    EXPECT_EQ(instance.compensatorState().load(), 0);
    EXPECT_FALSE(instance.gpuFailed());
    EXPECT_FALSE(instance.noiseModel().valid);
}

TEST(FilterInstance, SmallAccessors) {
    // Codes 1 to 4 give 2 << code, for example 2 << 3 = 16 for code 3. Code 5 breaks the pattern
    // with 2, and the codes tried on either side of the range give the neutral factor 1.
    for (auto [code, factor] : std::vector<std::pair<int64_t, int64_t>>{
             {1, 4}, {2, 8}, {3, 16}, {4, 32}, {5, 2}, {0, 1}, {6, 1}, {-1, 1}})
        EXPECT_EQ(FilterInstance::depthBlockFactor(code), factor) << code;

    FilterInstance instance;
    FrameState state;
    state.framesUntilEstimate = 3;
    state.lastPosition = 17;
    state.colourGains[1] = 1.25f;
    state.temporalStrength = 0.5f;
    state.noiseKey = 99;
    instance.setFrameState(state);
    FrameState back;
    instance.getFrameState(back);
    EXPECT_EQ(back, state);

    instance.setGpuFailed();
    instance.clearFailureFlags();
    EXPECT_FALSE(instance.gpuFailed());
    instance.setProgress(0.5f);
    instance.resetProgress();
    EXPECT_EQ(instance.progress(), 0.0f);

    // Two separately built default records have to hash alike before the single-field changes
    // below can prove anything.
    UserFilterParameters a, b;
    EXPECT_EQ(FilterInstance::settingsHash(a), FilterInstance::settingsHash(b));
    b.description[100] = 'x';
    EXPECT_EQ(FilterInstance::settingsHash(a), FilterInstance::settingsHash(b)) << "the description changes no frame";
    b.temporalNoiseLevel = a.temporalNoiseLevel + 1.0f;
    EXPECT_NE(FilterInstance::settingsHash(a), FilterInstance::settingsHash(b));
    // The instance and the preset code must agree on one hash, otherwise equal settings would look
    // different depending on which of the two computed it.
    EXPECT_EQ(FilterInstance::settingsHash(a), presetContentHash(a));

    DeviceNoiseProfile profile = knownProfile(1);
    const uint64_t hash = FilterInstance::profileContentHash(profile);
    // Asking for the content hash also stores it in the profile and marks it valid.
    EXPECT_TRUE(profile.hashValid());
    // A plain field write cannot clear that mark. Without the invalidation on the next line the
    // stored hash would still count as valid and the comparison would see the old value.
    profile.noiseModel.tables[0].levels[0] = 5.0f;
    FilterInstance::invalidateProfileHash(profile);
    EXPECT_NE(FilterInstance::profileContentHash(profile), hash);
}

TEST(FilterInstance, CancellationComesFromTheObserverOrTheAbort) {
    // Declared before the instance, the observer is destroyed after it, so the pointer handed over
    // stays good for the instance's whole life.
    struct Stop final : TerminationObserver {
        bool terminationRequested() const override { return true; }
    } stop;
    FilterInstance instance;
    instance.setTerminationObserver(&stop);
    EXPECT_TRUE(instance.cancelRequested());
    // The poll above has already seen the request. Taking the observer away must not withdraw it;
    // beginJob() is what clears it for the next run.
    instance.setTerminationObserver(nullptr);
    EXPECT_TRUE(instance.cancelRequested()) << "latched";
    instance.beginJob();
    EXPECT_FALSE(instance.cancelRequested());
    instance.requestCancel();
    // Goes through the base interface to show that workers holding just a CancellationSource see
    // the same request.
    EXPECT_TRUE(static_cast<CancellationSource&>(instance).cancelRequested());
}

// The expected counts follow the highest band in use: band 4 gives 5, band 3 gives 4, band 1 or 2
// gives 3, and anything less gives 2. So {1, 1, 0, 0, 0} already needs 3, and even all zeros keep
// 2. The full flag overrides this with 5.
TEST(FilterInstance, FrequencyBandCountFollowsTheUsedBands) {
    struct Case {
        float reduction[5];
        bool sharpen;
        float sharpenMid;
        bool full;
        int32_t bands;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 0}, false, 0, false, 4},   // factory defaults
        {{1, 1, 1, 1, 0}, false, 0, true, 5},
        {{0, 0, 0, 0, 0.1f}, false, 0, false, 5},
        {{1, 1, 1, 0, 0}, false, 0, false, 3},
        {{1, 1, 0, 0, 0}, false, 0, false, 3},
        {{1, 0, 0, 0, 0}, false, 0, false, 2},
        {{1, 0, 0, 0, 0}, true, 0.5f, false, 3},  // an active mid-band sharpening needs the band
        {{1, 0, 0, 0, 0}, false, 0.5f, false, 2},  // an inactive one does not
        {{0, 0, 0, 0, 0}, false, 0, false, 2},
    };
    for (const Case& c : cases) {
        UserFilterParameters s;
        std::copy(std::begin(c.reduction), std::end(c.reduction), s.bandReduction);
        s.sharpeningOn = c.sharpen;
        s.bandSharpening[1] = c.sharpenMid;
        // Cleared so that the mid-band value from the case is the one sharpening amount above band
        // 0 that can raise the count.
        s.bandSharpening[2] = 0.0f;
        EXPECT_EQ(FilterInstance::frequencyBandCount(s, c.full), c.bands)
            << c.reduction[0] << c.reduction[1] << c.reduction[2] << c.reduction[3] << c.reduction[4];
    }
}

TEST(FilterInstance, SpareProfileKeepsAndRestoresTheCurrentOne) {
    FilterInstance instance;
    instance.keepSpareProfile();  // no current profile: nothing happens
    DeviceNoiseProfile profile = knownProfile(1);
    profile.setDeviceText("Camera A");
    // The instance keeps this pointer. That is why the later change to Camera B reaches the
    // current profile and why the restore writes back into the local variable.
    instance.setProfile(&profile);
    instance.keepSpareProfile();
    profile.setDeviceText("Camera B");
    profile.invalidateHash();
    instance.restoreSpareProfile();
    EXPECT_STREQ(profile.deviceText(), "Camera A");
    // Restoring copies the spare and leaves it in place, so it could be restored again.
    EXPECT_STREQ(instance.spareProfile().deviceText(), "Camera A");
}

// ---- noise model ------------------------------------------------------------------------

TEST(FilterInstance, DeriveNoiseModelNeedsABuiltProfile) {
    // Made before the first failing call so that the fatal reports land in the capture and can be
    // counted.
    test::LogCapture log;
    FilterInstance instance;
    EXPECT_FALSE(instance.deriveNoiseModel());
    DeviceNoiseProfile unbuilt;
    instance.setProfile(&unbuilt);
    EXPECT_FALSE(instance.deriveNoiseModel());
    const auto reports = log.fatal.take();
    // One report for the absent profile and one for the profile that was set but never built;
    // neither case may leave a model marked valid.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].title, "Assertion failed");
    EXPECT_FALSE(instance.noiseModel().valid);
}

TEST(FilterInstance, DerivedModelOfKnownLevelsWithoutAdjustments) {
    DeviceNoiseProfile profile = knownProfile(ColourModelYCrCb);
    FilterInstance instance;
    instance.setProfile(&profile);
    ASSERT_TRUE(instance.deriveNoiseModel());
    const DerivedNoiseModel& m = instance.noiseModel();
    EXPECT_TRUE(m.valid);
    EXPECT_EQ(m.colourModel, ColourModelYCrCb);
    // The YCrCb model selects this 3x3 table, whose row p holds the weights with which the three
    // working channels enter colour plane p.
    EXPECT_EQ(m.mixing, kWeightedInverseVariance);
    EXPECT_EQ(m.gain, 1.0f);
    EXPECT_EQ(m.profileHash, profile.contentHash());
    for (int b = 0; b < 5; ++b) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(m.channelLevel[b][k], kLevels[k][b]);
            // A plane level is a ratio of adjusted to unadjusted noise, not a noise level itself,
            // so without adjustments numerator and denominator cancel to 1.
            EXPECT_FLOAT_EQ(m.planeLevel[b][k], 1.0f) << "no adjustment, no change";
        }
    }
}

TEST(FilterInstance, DerivedModelAppliesTheProfileAdjustments) {
    DeviceNoiseProfile profile = knownProfile(ColourModelYCrCb);
    // Each kind of adjustment gets a value other than 1, so that a factor applied to the wrong
    // band or channel, or left out, changes some expected number.
    setAdjustments(profile, 35.0f, 2.0f, /*band*/ 2, 0.5f, /*channel*/ 1, 2.0f);
    const DeviceNoiseProfile original = profile;
    FilterInstance instance;
    instance.setProfile(&profile);
    ASSERT_TRUE(instance.deriveNoiseModel());
    const DerivedNoiseModel& m = instance.noiseModel();
    // Strength works in steps of 10 percent: 35 counts as ten steps above 25, so the gain is
    // 1.1^10 * 2, about 2.594 * 2 = 5.187.
    const double g = std::pow(1.1, 10.0) * 2.0;
    EXPECT_NEAR(m.gain, g, 1e-5);
    const double channel[3] = {1.0, 2.0, 1.0};
    for (int b = 0; b < 5; ++b) {
        const double bandFactor = b == 2 ? 0.5 : 1.0;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m.channelLevel[b][k], kLevels[k][b] * g * bandFactor * channel[k], 1e-4) << b << k;
        for (int p = 0; p < 3; ++p) {
            // Rebuilds the plane level as the square root of the adjusted variance over the
            // measured variance, both mixed with row p of the weights. Noise adds as variance,
            // hence the squares. If all three channels were scaled alike, say by 3, the result
            // would be exactly 3 whatever the weights.
            double num = 0.0, den = 0.0;
            for (int j = 0; j < 3; ++j) {
                const double w = kWeightedInverseVariance[3 * p + j], l = kLevels[j][b];
                num += w * std::pow(l * g * bandFactor * channel[j], 2);
                den += w * l * l;
            }
            EXPECT_NEAR(m.planeLevel[b][p], std::sqrt(num / den), 1e-4) << b << p;
        }
    }
    // The working copy carries the scaled motion floors and neutral adjustments; the
    // current profile is unchanged.
    const DeviceNoiseProfile& working = instance.workingProfile();
    // Level 2 starts at 0.5 + 2 = 2.5 and takes the overall gain and the factor 0.5 of band 2,
    // giving about 6.48.
    EXPECT_NEAR(working.noiseModel.auxBlock.floor16[2], 2.5 * g * 0.5, 1e-4);
    EXPECT_NEAR(working.noiseModel.auxBlock.floor16[9], 9.5 * g, 1e-4) << "levels past the last band take its factor";
    // The marker has to come through unscaled, because a multiplied marker would no longer compare
    // equal and would pass for a real floor.
    EXPECT_EQ(working.noiseModel.auxBlock.floor32[15], kLevelUnset) << "unset floors stay unset";
    // The adjustments are already folded into the working copy, so they return to neutral there
    // and cannot be counted twice.
    EXPECT_EQ(std::memcmp(working.filterDefaults, kFilterDefaults, sizeof kFilterDefaults), 0);
    EXPECT_EQ(std::memcmp(&profile.noiseModel, &original.noiseModel, sizeof(NoiseModel)), 0);
    EXPECT_EQ(std::memcmp(profile.filterDefaults, original.filterDefaults, sizeof kFilterDefaults), 0);

    // Deriving again from the same profile gives the same bytes (nothing accumulates).
    const DerivedNoiseModel first = m;
    // first was copied by value beforehand, so this second derivation cannot alter the numbers it
    // is compared with.
    ASSERT_TRUE(instance.deriveNoiseModel());
    EXPECT_EQ(std::memcmp(&first.channelLevel, &m.channelLevel, sizeof m.channelLevel), 0);
    EXPECT_EQ(std::memcmp(&first.planeLevel, &m.planeLevel, sizeof m.planeLevel), 0);
    EXPECT_EQ(instance.workingProfile().noiseModel.auxBlock.floor16[2], working.noiseModel.auxBlock.floor16[2]);
}

TEST(FilterInstance, DerivedModelStaysFiniteOnDamagedProfiles) {
    DeviceNoiseProfile profile = knownProfile(7);  // an out-of-range model counts as the default
    // The derived levels are read from tables 3 to 5, so the damage goes there: a NaN, an infinity
    // and the unset marker, each in a different channel and band.
    profile.noiseModel.tables[3].analysis[AFT_NoiseParams::kScaleRows[0]] = std::nanf("");
    profile.noiseModel.tables[4].analysis[AFT_NoiseParams::kScaleRows[0] + 1] = INFINITY;
    profile.noiseModel.tables[5].analysis[AFT_NoiseParams::kScaleRows[0] + 2] = kAnalysisUnset;
    // Strength, overall factor and the factor of band 2 are spoiled as well. The gain of 1
    // expected below shows that unreadable values for the first two count as neutral instead of
    // spreading.
    profile.filterDefaults[0] = INFINITY;
    profile.filterDefaults[1] = std::nanf("");
    profile.filterDefaults[4] = -3.0f;
    profile.matrices.matrices[0].rows[3].level = std::nanf("");
    profile.invalidateHash();
    FilterInstance instance;
    instance.setProfile(&profile);
    ASSERT_TRUE(instance.deriveNoiseModel());
    const DerivedNoiseModel& m = instance.noiseModel();
    EXPECT_TRUE(allFinite(m));
    EXPECT_EQ(m.colourModel, kDefaultChannelMode);
    EXPECT_EQ(m.gain, 1.0f);
    EXPECT_EQ(m.channelLevel[0][0], 0.0f) << "an unreadable level counts as not measured";
    EXPECT_EQ(m.planeLevel[0][0], 1.0f) << "with nothing measured in its mix the plane level is 1";
    // The plane tables are filled by this call, not by deriveNoiseModel(), so the NaN planted in
    // the matrix row can only be checked for after it.
    instance.applyChannelGains(false);
    for (const PlaneNoiseTable& table : instance.planeNoiseTables())
        for (int b = 0; b < 5; ++b)
            for (float v : table.variance[b]) ASSERT_TRUE(std::isfinite(v));
}

TEST(FilterInstance, PlaneTablesCarryTheWorkingVariancesIntoTheColourPlanes) {
    DeviceNoiseProfile profile = knownProfile(ColourModelYCrCb);
    FilterInstance instance;
    instance.setProfile(&profile);
    ASSERT_TRUE(instance.deriveNoiseModel());
    // The gains are set after the derivation; applyChannelGains() reads them from the frame state
    // when it is called.
    FrameState state;
    state.colourGains[0] = 2.0f;
    state.colourGains[2] = 0.5f;
    instance.setFrameState(state);
    const float gains[3] = {2.0f, 1.0f, 0.5f};
    // false ignores the stored gains and true applies them. Running both in turn on one instance
    // also shows that the second call starts afresh from the derived model.
    for (bool stored : {false, true}) {
        instance.applyChannelGains(stored);
        for (int p = 0; p < 3; ++p) {
            // The tables hold variances, so a gain enters squared: 2, 1 and 0.5 become 4, 1 and
            // 0.25.
            const double g2 = stored ? gains[p] * gains[p] : 1.0;
            for (int b = 0; b < 5; ++b) {
                double variance = 0.0;
                for (int j = 0; j < 3; ++j) variance += kWeightedInverseVariance[3 * p + j] * kLevels[j][b] * kLevels[j][b];
                const PlaneNoiseTable& table = instance.planeNoiseTables()[p];
                EXPECT_NEAR(table.bandVariance[b], variance * g2, 1e-4 * variance * g2);
                // The table has 257 entries, one for each level from 0 to 256, so 256 is a valid
                // index and not one past the end.
                for (int k : {0, 1, 100, 255, 256})  // flat matrices: the same at every level
                    EXPECT_NEAR(table.variance[b][k], variance * g2, 1e-4 * variance * g2) << p << b << k;
            }
        }
    }
}

// The GPU temporal driver reads the instance's own records, not copies of them.
TEST(FilterInstance, AnswersTheGPUDriverFromItsOwnRecords) {
    DeviceNoiseProfile profile = knownProfile(ColourModelYCrCb);
    FilterInstance instance;
    instance.setProfile(&profile);
    ASSERT_TRUE(instance.deriveNoiseModel());
    instance.applyChannelGains(false);
    // The calls below go through the interface the driver uses. Comparing addresses instead of
    // contents proves that it gets the instance's own storage.
    EngineFilterContext& context = instance;
    EXPECT_EQ(context.noiseDifferenceMode(), ColourModelYCrCb);
    EXPECT_EQ(context.channelNoiseRecords().data(), &instance.workingProfile().noiseModel.tables[3]);
    EXPECT_EQ(context.bandTable(1, 2).data(), instance.planeNoiseTables()[1].variance[2]);
    EXPECT_EQ(&context.jobProgress(), static_cast<JobProgress*>(&instance));
    EXPECT_TRUE(context.temporalFrames().frameSlots.empty());

    Image a, b;
    const std::array<const Image*, 4> neighbours = {&a, nullptr, &b, nullptr};
    const std::array<uint8_t, 4> flags = {0, 1, 8, 1};
    std::array<NeighbourMotionResult, 4> motion{};
    // The instance borrows these arrays until endTemporalView(), as the pointer comparisons below
    // show, so they must stay alive and in place for the whole view.
    instance.beginTemporalView(neighbours, flags, motion, 1.5f);
    const EngineTemporalFrames frames = context.temporalFrames();
    // A slot carries its own index when the neighbour exists and -1 when it is null. Flag 8 on the
    // third neighbour does not blank its slot; exclusion travels separately in the flags.
    EXPECT_EQ(std::vector<int64_t>(frames.frameSlots.begin(), frames.frameSlots.end()),
              (std::vector<int64_t>{0, -1, 2, -1}));
    EXPECT_EQ(frames.frames[2], &b);
    EXPECT_EQ(frames.excluded.data(), flags.data());
    EXPECT_EQ(frames.motion.data(), motion.data());
    EXPECT_EQ(context.temporalRadius(), 1.5f);
    instance.endTemporalView();
    EXPECT_TRUE(context.temporalFrames().motion.empty());

    EXPECT_FALSE(context.gpuFailed());
    context.setGpuFailed();
    EXPECT_TRUE(instance.gpuFailed());
}

TEST(FilterInstance, PlaneTablesFollowTheProfileMatricesOverBrightness) {
    DeviceNoiseProfile profile = knownProfile(ColourModelRGB);
    for (int r = 0; r < kProfileBands; ++r) {
        // Row r describes brightness 32 * r, and values between rows are interpolated linearly.
        // With level 1 + r the shape at brightness k is 1 + k / 32, so 48 gives 2.5 and 255 gives
        // 8.96875.
        profile.matrices.matrices[0].rows[r].level = 1.0f + r;
        // Weight 1 belongs to band 1, so that band gets a further factor of 2 while band 0 keeps
        // its own.
        profile.matrices.matrices[0].rows[r].weights[1] = 2.0f;
    }
    profile.invalidateHash();
    FilterInstance instance;
    instance.setProfile(&profile);
    ASSERT_TRUE(instance.deriveNoiseModel());
    instance.applyChannelGains(true);
    const PlaneNoiseTable& red = instance.planeNoiseTables()[0];
    for (auto [k, shape] : std::vector<std::pair<int, double>>{{0, 1.0}, {32, 2.0}, {48, 2.5}, {255, 8.96875}, {256, 9.0}}) {
        EXPECT_NEAR(red.variance[0][k], std::pow(kLevels[0][0] * shape, 2), 1e-3) << k;
        // Level, shape and weight multiply before squaring: at brightness 48 band 1 has (3 * 2.5 *
        // 2)^2 = 225.
        EXPECT_NEAR(red.variance[1][k], std::pow(kLevels[0][1] * shape * 2.0, 2), 1e-3) << k;
    }
    // The green matrix was left flat, so its variance stays 2^2 = 4 even at brightness 200; any
    // mixing from red would show here.
    const PlaneNoiseTable& green = instance.planeNoiseTables()[1];
    EXPECT_FLOAT_EQ(green.variance[0][200], kLevels[1][0] * kLevels[1][0]) << "identity mixing: only its own channel";
}

TEST(FilterInstance, PixelNoiseSigmaMixesThePlaneTables) {
    DeviceNoiseProfile profile = knownProfile(ColourModelRGB);
    // Just the middle plane varies with brightness, which makes a wrong lookup index for it
    // visible in the result.
    for (int r = 0; r < kProfileBands; ++r) profile.matrices.matrices[1].rows[r].level = 1.0f + r;
    profile.invalidateHash();
    FilterInstance instance;
    instance.setProfile(&profile);
    ASSERT_TRUE(instance.deriveNoiseModel());
    instance.applyChannelGains(true);
    // Looks the variances up with indexes worked out by hand, so rounding and clamping in
    // pixelNoiseSigma() are tested and not repeated.
    auto expected = [&](int band, int k0, int k1, int k2) {
        const auto tables = instance.planeNoiseTables();
        const double t0 = tables[0].variance[band][k0], t1 = tables[1].variance[band][k1],
                     t2 = tables[2].variance[band][k2];
        // The middle plane has weight 0.25 and the outer two 0.0625 each. Dividing by their sum
        // 0.375 makes it an average, so three equal variances v give exactly the square root of v.
        return std::sqrt((t2 * 0.0625 + t0 * 0.0625 + t1 * 0.25) / 0.375);  // plane levels 1
    };
    // Covers values below 0, above 256 and NaN, which map to 0, 256 and 0. The two halves show
    // rounding to the even neighbour: 47.5 and 48.5 both become 48.
    const float l0[] = {10.0f, -5.0f, 400.0f, std::nanf(""), 47.5f, 48.5f, 128.0f};
    const float l1[] = {20.0f, 33.0f, 300.0f, 64.0f, 47.5f, 48.5f, 0.0f};
    const float l2[] = {30.0f, 1.0f, 256.4f, 2.0f, 47.5f, 48.5f, 255.0f};
    const int k0[] = {10, 0, 256, 0, 48, 48, 128}, k1[] = {20, 33, 256, 64, 48, 48, 0}, k2[] = {30, 1, 256, 2, 48, 48, 255};
    float out[7];
    for (int band : {0, 3}) {
        instance.pixelNoiseSigma(l0, l1, l2, 7, band, out);
        for (int i = 0; i < 7; ++i) EXPECT_NEAR(out[i], expected(band, k0[i], k1[i], k2[i]), 1e-5) << band << " " << i;
    }
    instance.pixelNoiseSigma(l0, l1, l2, 7, 9, out);
    EXPECT_NEAR(out[0], expected(4, 10, 20, 30), 1e-5) << "bands above 4 use band 4";
    instance.pixelNoiseSigma(l0, l1, l2, 7, -2, out);
    EXPECT_NEAR(out[0], expected(0, 10, 20, 30), 1e-5);

    // Adjustments that silence every plane leave no weight: sigma 0, not NaN.
    setAdjustments(profile, 25.0f, 0.0f, 0, 1.0f, 0, 1.0f);
    ASSERT_TRUE(instance.deriveNoiseModel());
    instance.applyChannelGains(true);
    instance.pixelNoiseSigma(l0, l1, l2, 7, 1, out);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

// ---- plane parameters -------------------------------------------------------------------

TEST(FilterInstance, DerivePlaneParametersNeedsSettings) {
    test::LogCapture log;
    FilterInstance instance;
    // The settings are the requirement here: their absence gives a single fatal report and a false
    // result.
    EXPECT_FALSE(instance.derivePlaneParameters(false));
    EXPECT_EQ(log.fatal.take().size(), 1u);
}

TEST(FilterInstance, FactoryDefaultsScaleTheDefaultTemplate) {
    DeviceNoiseProfile profile = knownProfile(ColourModelYCrCb);
    const UserFilterParameters settings;
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    // Runs without deriveNoiseModel(), which shows that the plane blocks do not depend on a
    // derived noise model being there first.
    ASSERT_TRUE(instance.derivePlaneParameters(false));
    const float channelReduction[3] = {0.4f, 0.8f, 0.8f};
    for (int p = 0; p < 3; ++p) {
        const PlaneFilterSettings& block = instance.planeParameters()[p];
        EXPECT_EQ(block.levelCount, 5) << "four bands used, plus one";
        EXPECT_EQ(block.mode, 3);
        EXPECT_EQ(block.sharpenDisable, 1);
        EXPECT_EQ(block.overallStrength, 0.0f) << "detail enhancement off";
        for (int l = 0; l < 5; ++l) {
            EXPECT_EQ(block.noiseScale[l], 1.0f);
            // Band and channel amounts multiply: luma gets 1 * 0.4 in levels 0 to 3, the other two
            // planes 0.8, and level 4 is 0 because its band amount is 0.
            EXPECT_FLOAT_EQ(block.reduction[l], (l < 4 ? 1.0f : 0.0f) * channelReduction[p]);
            EXPECT_EQ(block.sharpening[l], 0.0f) << "sharpening off";
            EXPECT_EQ(block.structureSmoothing[l], 0.0f) << "edge smoothing off";
        }
        for (int l = 0; l < 3; ++l) {
            EXPECT_EQ(block.levelBoost[l], 1.0f);
            EXPECT_EQ(block.matchStrength[l], 1.0f);
            EXPECT_EQ(block.sharpenPasses[l], 1);
        }
    }
    EXPECT_EQ(instance.tileSize(), 256);
    EXPECT_EQ(instance.tileOverlap(), 64);
    // The block size is 2 to the power of the level count, here 2^5 = 32.
    EXPECT_EQ(instance.pyramidBlockSize(false), 32);
}

TEST(FilterInstance, SettingsSwitchesAndFactorsReachThePlaneBlocks) {
    UserFilterParameters settings;
    settings.spatialFilterOn = 0;
    settings.sharpeningOn = 1;
    settings.channelSharpening[0] = 0.5f;
    settings.bandSharpening[1] = 2.0f;
    settings.sharpeningRange[2] = 2;
    settings.preventOverSharpening = 0;
    settings.detailEnhanceOn = 1;
    settings.detailAmount = 0.5f;
    settings.edgeSmoothingOn = 1;
    settings.artifactRemovalOn = 0;
    settings.overallNoiseLevel = 2.0f;
    settings.bandNoiseLevel[3] = 0.5f;
    settings.channelNoiseLevel[2] = 3.0f;
    settings.spatialQualityMode = 1;
    settings.bandReduction[3] = 0.0f;  // three bands used
    PlaneFilterSettings base = kDefaultPlaneTemplate;
    // Differs from the stock template in one entry, so the test can tell that the given template
    // is used and that settings multiply it instead of replacing it.
    base.noiseScale[0] = 2.0f;
    DeviceNoiseProfile profile = knownProfile(ColourModelYCrCb);
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    instance.setParameterTemplate(&base);
    ASSERT_TRUE(instance.derivePlaneParameters(false));
    const auto planes = instance.planeParameters();
    EXPECT_EQ(planes[0].levelCount, 4);
    EXPECT_EQ(planes[0].mode, 4);
    // Template, overall, band and channel factors multiply: 2 * 2 = 4 at level 0, 1 * 2 * 0.5 = 1
    // at level 3, and 1 * 2 * 3 = 6 for plane 2 at level 1.
    EXPECT_FLOAT_EQ(planes[0].noiseScale[0], 4.0f);
    EXPECT_FLOAT_EQ(planes[0].noiseScale[3], 1.0f);
    EXPECT_FLOAT_EQ(planes[2].noiseScale[1], 6.0f);
    EXPECT_EQ(planes[1].reduction[0], 0.0f) << "spatial filter off";
    EXPECT_FLOAT_EQ(planes[0].sharpening[1], 1.0f);  // template 1 x band 2 x channel 0.5
    EXPECT_EQ(planes[1].sharpening[1], 0.0f) << "the Cr sharpening amount is 0";
    EXPECT_EQ(planes[0].sharpenPasses[2], 2);
    EXPECT_EQ(planes[0].sharpenDisable, 0);
    EXPECT_FLOAT_EQ(planes[0].overallStrength, 0.5f);
    EXPECT_FLOAT_EQ(planes[0].structureSmoothing[1], 0.3f);
    EXPECT_EQ(planes[0].levelBoost[0], 0.0f) << "artifact removal off";
    EXPECT_EQ(planes[0].matchStrength[0], 0.0f);
    // Four levels give 2^4 = 16. Passing true answers for the full five levels, although the
    // blocks were last derived for four.
    EXPECT_EQ(instance.pyramidBlockSize(false), 16);
    EXPECT_EQ(instance.pyramidBlockSize(true), 32);
    // Asking for all bands brings back the fifth level that the zero band amount had removed.
    ASSERT_TRUE(instance.derivePlaneParameters(true));
    EXPECT_EQ(instance.planeParameters()[1].levelCount, 5);
}

// The overlap is a base shifted left by levels - 1 and capped at 64, with base 8 in mode 3 and 32
// in mode 4. Five levels give 8 << 4 = 128 and so 64; two levels give 16. The level count is
// limited both by the profile's size class and by the bands in use.
TEST(FilterInstance, TileGeometryFollowsSizeClassModeAndLevels) {
    struct Case {
        int32_t sizeClass;
        int32_t quality;
        bool threeBands;
        int64_t tileSize, overlap;
    };
    const Case cases[] = {
        {5, 0, false, 256, 64},  // 5 levels, mode 3
        {0, 0, false, 128, 16},  // a small sample counts 2 levels: 8 << 1
        {2, 0, false, 160, 32},  // 3 levels: 8 << 2
        {2, 1, false, 160, 64},  // mode 4: 32 << 2, capped
        {5, 0, true, 192, 64},   // 4 levels: 8 << 3
        {9, 0, false, 128, 16},  // an out-of-range class counts as 0
    };
    for (const Case& c : cases) {
        DeviceNoiseProfile profile = knownProfile(ColourModelYCrCb);
        profile.noiseModel.sizeClass = c.sizeClass;
        UserFilterParameters settings;
        settings.spatialQualityMode = c.quality;
        if (c.threeBands) settings.bandReduction[3] = 0.0f;
        FilterInstance instance;
        instance.setProfile(&profile);
        instance.setSettings(&settings);
        ASSERT_TRUE(instance.derivePlaneParameters(false));
        EXPECT_EQ(instance.tileSize(), c.tileSize) << c.sizeClass << " " << c.quality;
        EXPECT_EQ(instance.tileOverlap(), c.overlap) << c.sizeClass << " " << c.quality;
        // The overlap is added on both sides, so the largest case needs 256 + 2 * 64 = 384.
        // Raising a tile size or the cap has to keep this sum within the limit.
        EXPECT_LE(instance.tileSize() + 2 * instance.tileOverlap(), kMaxPaddedTile);
    }
}

TEST(FilterInstance, TemporalBlendFromStrengthRadiusAndThreshold) {
    UserFilterParameters settings;
    settings.temporalRadius = 2;
    settings.temporalNoiseLevel = 1.5f;
    FilterInstance instance;
    instance.setSettings(&settings);
    FrameState state;
    state.temporalStrength = 0.8f;
    instance.setFrameState(state);
    // No profile has been set, and the derivation still succeeds. With s = 0.8, r = 2 and t = 1.5
    // the root covers 2 * 0.64 * 2 * 1.5 + 1 = 4.84 and the divisor is 2 * 2 * 0.8 * 1.5 + 1 =
    // 5.8, about 0.379 in all.
    ASSERT_TRUE(instance.derivePlaneParameters(false));
    // sqrt(2 s^2 r t + 1) / (2 r s t + 1) = sqrt(4.84) / 5.8
    EXPECT_NEAR(instance.temporalBlend(), 2.2 / 5.8, 1e-6);
    // Changed without another setSettings(): the instance reads the caller's record again at the
    // next derivation, and switching the filter off gives the neutral blend 1.
    settings.temporalFilterOn = 0;
    ASSERT_TRUE(instance.derivePlaneParameters(false));
    EXPECT_EQ(instance.temporalBlend(), 1.0f);
}

TEST(FilterInstance, PlaneParametersAreFiniteAndDeterministic) {
    DeviceNoiseProfile profile = knownProfile(ColourModelYCrCbEqual);
    UserFilterParameters settings;
    settings.overallNoiseLevel = std::nanf("");
    settings.bandReduction[1] = INFINITY;
    settings.temporalNoiseLevel = std::nanf("");
    FilterInstance one, two;
    for (FilterInstance* instance : {&one, &two}) {
        instance->setProfile(&profile);
        instance->setSettings(&settings);
        // The tables need this order, model first and gains second; the plane blocks come last so
        // that both instances go through the full sequence.
        ASSERT_TRUE(instance->deriveNoiseModel());
        instance->applyChannelGains(true);
        ASSERT_TRUE(instance->derivePlaneParameters(false));
    }
    // Comparing raw bytes is stricter than comparing values: it also tells 0 from -0 and catches
    // any entry left unset in one of the instances.
    EXPECT_EQ(std::memcmp(one.planeParameters().data(), two.planeParameters().data(), 3 * sizeof(PlaneFilterSettings)), 0);
    EXPECT_EQ(std::memcmp(one.planeNoiseTables().data(), two.planeNoiseTables().data(), 3 * sizeof(PlaneNoiseTable)), 0);
    EXPECT_TRUE(allFinite(one.noiseModel()));
    for (const PlaneFilterSettings& block : one.planeParameters()) {
        for (int l = 0; l < 5; ++l) {
            EXPECT_TRUE(std::isfinite(block.noiseScale[l]));
            EXPECT_TRUE(std::isfinite(block.reduction[l]));
        }
    }
    EXPECT_EQ(one.planeParameters()[0].noiseScale[0], 1.0f) << "an unreadable factor counts as its default";
    EXPECT_TRUE(std::isfinite(one.temporalBlend()));
}

// ---- resources and bookkeeping ----------------------------------------------------------

TEST(FilterInstance, ResourcesAreMadeOnUseAndReleasedWithoutEndingTheInstance) {
    FilterInstance instance;
    EXPECT_FALSE(instance.hasSpatialTileTree());
    // The first call makes the tree and the second must return the same object, so callers may
    // hold the reference between calls.
    TileTree& tree = instance.spatialTileTree();
    EXPECT_EQ(&tree, &instance.spatialTileTree());
    instance.ensureNeighbourImages(4);
    EXPECT_NE(instance.neighbourImage(3), nullptr);
    EXPECT_EQ(instance.neighbourImage(4), nullptr);
    EXPECT_EQ(instance.neighbourImage(-1), nullptr);
    // A request beyond the limit is cut to kMaxNeighbourImages, and indexes outside what exists
    // give null, so callers can probe without knowing the count.
    instance.ensureNeighbourImages(1000);
    EXPECT_NE(instance.neighbourImage(FilterInstance::kMaxNeighbourImages - 1), nullptr);
    EXPECT_EQ(instance.neighbourImage(FilterInstance::kMaxNeighbourImages), nullptr);
    ASSERT_TRUE(instance.temporalResult().Allocate(16, 16, ImageBitDepth::Float, false));
    instance.ensureScratchStacks(3);
    // A smaller request never shrinks the set, so stacks already handed to workers stay in place.
    instance.ensureScratchStacks(2);
    EXPECT_EQ(instance.scratchStackCount(), 3);
    instance.scratchStack(2).push(1024);
    instance.scratchStack(2).pop();

    // Nothing obtained earlier, such as tree, may be used after this. The instance itself lives
    // on: the accessors make fresh resources when next asked, as the last lines show.
    instance.releaseResources();
    EXPECT_FALSE(instance.hasSpatialTileTree());
    EXPECT_EQ(instance.neighbourImage(0), nullptr);
    EXPECT_EQ(instance.scratchStackCount(), 0);
    EXPECT_FALSE(instance.temporalResult().allocated()) << "made again, empty";
    instance.spatialTileTree();
    EXPECT_TRUE(instance.hasSpatialTileTree());
}

TEST(FilterInstance, JobSlotAdmitsOneJob) {
    FilterInstance instance;
    EXPECT_TRUE(instance.tryAcquireJobSlot());
    // The slot is not recursive: a second attempt fails even from the thread that holds it.
    EXPECT_FALSE(instance.tryAcquireJobSlot());
    instance.releaseJobSlot();
    // Taken only once the slot is free, since in this single thread nobody else could release it.
    instance.acquireJobSlot();
    EXPECT_TRUE(instance.jobSlotHeld());
    instance.releaseJobSlot();
}

TEST(FilterInstance, LastStageWorkerStampsTheEnd) {
    FilterInstance instance;
    instance.beginStage(StageTimer::Spatial);
    // Entries and leaves must pair up. The worker count falls from 2 to 1 to 0, and the leave that
    // reaches 0 records the end time.
    instance.enterStageWorker();
    instance.enterStageWorker();
    instance.finishedWork().fetch_add(5);
    instance.leaveStageWorker(StageTimer::Spatial);
    EXPECT_EQ(instance.activeWorkers(), 1);
    instance.leaveStageWorker(StageTimer::Spatial);
    const int64_t ms = instance.stageMilliseconds(StageTimer::Spatial);
    EXPECT_GE(ms, 0);
    // Long enough for a stage clock that was still running to show a different number of
    // milliseconds.
    sleepMs(20);
    EXPECT_EQ(instance.stageMilliseconds(StageTimer::Spatial), ms) << "the end is fixed once the last worker left";
    // Starting a stage again clears the work counter, so the 5 units from the previous run do not
    // leak into its progress.
    instance.beginStage(StageTimer::Spatial);
    EXPECT_EQ(instance.finishedWork().load(), 0);
}

}  // namespace
}  // namespace brelka

namespace brelka {
namespace {

TEST(FilterInstance, AnswersTheMotionCompensatorFromItsDerivedData) {
    DeviceNoiseProfile profile = knownProfile(ColourModelYCrCb);
    UserFilterParameters settings;
    settings.motionScale = 2.0f;
    FilterInstance instance;
    MotionInstance& motion = instance;
    // Before any settings are given the compensator still gets a usable record, the factory
    // defaults, so it need not handle a null.
    EXPECT_EQ(std::memcmp(&motion.filterSettings(), &kFactoryDefaultSettings, sizeof(UserFilterParameters)), 0);
    instance.setSettings(&settings);
    EXPECT_EQ(std::memcmp(&motion.filterSettings(), &settings, sizeof(UserFilterParameters)), 0);
    EXPECT_EQ(motion.filterSettings().motionScale, 2.0f);
    EXPECT_GE(motion.cpuThreadCount(), 1);
    // The hash belongs to the derived model, so it is 0 until deriveNoiseModel() has run; setting
    // a profile alone is not what fills it.
    EXPECT_EQ(motion.noiseProfileHash(), 0u);

    instance.setProfile(&profile);
    ASSERT_TRUE(instance.deriveNoiseModel());
    instance.applyChannelGains(true);
    EXPECT_EQ(motion.noiseProfileHash(), profile.contentHash());
    // The floors come from the working copy, where the profile adjustments are already applied,
    // and not from the caller's profile.
    EXPECT_EQ(&motion.motionNoiseFloors(), &instance.workingProfile().noiseModel.auxBlock);
    const float m0[] = {10, 100, 200}, m1[] = {20, 120, 210}, m2[] = {30, 140, 220};
    float viaMotion[3], direct[3];
    // Pyramid level 7 lies past the last band and has to behave like band 4, while 0 and 2 map
    // straight through.
    for (int64_t level : {0, 2, 7}) {
        motion.blockNoiseLevels(m0, m1, m2, 3, level, viaMotion);
        instance.pixelNoiseSigma(m0, m1, m2, 3, static_cast<int>(std::min<int64_t>(level, 4)), direct);
        for (int i = 0; i < 3; ++i) {
            // Exact equality is intended: both routes have to give the same result, not merely a
            // close one. The check for a positive value keeps two all-zero outputs from passing.
            EXPECT_EQ(viaMotion[i], direct[i]);
            EXPECT_GT(viaMotion[i], 0.0f);
        }
    }
}

}  // namespace
}  // namespace brelka
