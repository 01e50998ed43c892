/*
 * Checks how noise levels for the spatial filter are measured, stored and read back.
 * spatialNoiseResponse gives the response of each band and directional stage to noise of sigma 1,
 * writeSpatialNoiseLevels multiplies it by the wanted sigma and stores it in
 * NoiseParameters::levels, and readLevelNoise turns the entries for one mode and level into values
 * with flags telling which are set. The index functions decide where each value lives, so both
 * directions depend on them never overlapping.
 */
#include "engine/filter/spatial/spatial_noise_levels.h"

#include <gtest/gtest.h>

#include <set>

namespace brelka {
namespace {

TEST(SpatialNoiseLevels, ValuesHaveTheirOwnEntriesOfTheLevelTable) {
    std::set<int> used;
    for (int l = 0; l < kSpatialLevels; ++l) {
        used.insert(levelMagnitudeIndex(l));
        for (int m = 0; m < kFilterModes; ++m) {
            used.insert(directionStageIndex(m, l));
            used.insert(finalCheckIndex(m, l));
            for (int s = 0; s < kDirectionalStages; ++s)
                for (int k = 0; k < kMaxDirections; ++k) used.insert(stageNormaliserIndex(s, m, l, k));
        }
    }
    // A set drops duplicates, so two values sharing an entry would lower the count. Expected are 5
    // magnitudes, 5 * 5 * 2 = 50 single entries per mode and level, and 3 * 5 * 5 * 16 = 1200
    // normalisers, 1255 in total.
    EXPECT_EQ(used.size(), size_t(5 + 5 * 5 * 2 + 3 * 5 * 5 * 16));
    // The set is ordered, so its first and last elements are the smallest and largest index, and
    // checking these two bounds them all.
    EXPECT_GE(*used.begin(), 0);
    EXPECT_LT(*used.rbegin(), kLevelTableSize);
}

TEST(SpatialNoiseLevels, AFreshTableSetsNothing) {
    const NoiseParameters noise;
    for (int m = 0; m < kFilterModes; ++m)
        for (int l = 0; l < kSpatialLevels; ++l) {
            const LevelNoise v = readLevelNoise(noise, m, l);
            EXPECT_FALSE(v.magnitudeSet || v.stageSet[0] || v.stageSet[1] || v.stageSet[2] || v.directionStageSet ||
                         v.finalCheckSet);
        }
    // Mode 7 is beyond the five modes; reading it must give an unset value.
    EXPECT_FALSE(readLevelNoise(noise, 7, 0).magnitudeSet);
}

TEST(SpatialNoiseLevels, CalibrationDescribesUnitWhiteNoise) {
    const SpatialNoiseResponse& r = spatialNoiseResponse();
    EXPECT_EQ(&r, &spatialNoiseResponse()) << "measured once";
    // White noise puts most of its variance in the finest band; each band about halves.
    EXPECT_NEAR(r.bandRms[0], 0.93, 0.03);
    for (int l = 0; l < kSpatialLevels; ++l) {
        EXPECT_NEAR(r.magnitude[l], r.bandRms[l], 0.1 * r.bandRms[l]) << "local RMS follows the band RMS";
        if (l > 0) {
            EXPECT_GT(r.bandRms[l] / r.bandRms[l - 1], 0.2);
            EXPECT_LT(r.bandRms[l] / r.bandRms[l - 1], 0.6);
        }
        for (int m = 0; m < kFilterModes; ++m) {
            const FilterMode& mode = filterMode(m);
            for (int s = 0; s < kDirectionalStages; ++s)
                for (int k = 0; k < kMaxDirections; ++k) {
                    const float v = r.normaliser[s][m][l][k];
                    // A normaliser exists for directions the mode has, in stages with a radius
                    // above 0. The remaining slots of the fixed-size table must be exactly 0.
                    if (k < mode.directionCount && mode.stage[s].stageRadius > 0) {
                        // Line means keep a fraction of the band's noise.
                        EXPECT_GT(v, 0.02f * r.bandRms[l]) << s << m << l << k;
                        EXPECT_LT(v, r.bandRms[l]) << s << m << l << k;
                    } else {
                        EXPECT_EQ(v, 0.0f);
                    }
                }
            if (mode.directionCount > 0) {
                EXPECT_GT(r.directionStage[m][l], 0.0f);
            }
            // Holds both ways: a mode with a final check has a positive level, and one without has
            // none.
            EXPECT_EQ(r.finalCheck[m][l] > 0.0f, mode.finalCheckRadius > 0);
        }
    }
}

TEST(SpatialNoiseLevels, WrittenValuesScaleWithTheNoiseLevel) {
    const SpatialNoiseResponse& r = spatialNoiseResponse();
    NoiseParameters noise;
    // Each level has its own sigma, so a value written to the wrong level would not match.
    const std::array<float, kSpatialLevels> sigma = {10.0f, 8.0f, 6.0f, 4.0f, 2.0f};
    writeSpatialNoiseLevels(noise, sigma);
    for (int m = 0; m < kFilterModes; ++m)
        for (int l = 0; l < kSpatialLevels; ++l) {
            const FilterMode& mode = filterMode(m);
            const LevelNoise v = readLevelNoise(noise, m, l);
            // The magnitude is stored without a margin, while the normalisers and the final check
            // below are widened by one.
            EXPECT_FLOAT_EQ(v.sigma, r.magnitude[l] * sigma[l]);
            for (int s = 0; s < kDirectionalStages; ++s) {
                const bool has = mode.directionCount > 0 && mode.stage[s].stageRadius > 0;
                EXPECT_EQ(v.stageSet[s], has) << m << l << s;
                if (has) {
                    EXPECT_FLOAT_EQ(v.normaliser[s][0], r.normaliser[s][m][l][0] * kEnergyMargin * sigma[l]);
                }
            }
            EXPECT_EQ(v.directionStageSet, mode.directionCount > 0);
            EXPECT_EQ(v.finalCheckSet, mode.finalCheckRadius > 0);
            if (v.finalCheckSet) {
                EXPECT_FLOAT_EQ(v.sigma3, r.finalCheck[m][l] * kFinalCheckMargin * sigma[l]);
            }
        }
    // Unset and zero entries switch a value off; negative ones count by magnitude.
    noise.levels[levelMagnitudeIndex(2)] = 0.0f;
    EXPECT_FALSE(readLevelNoise(noise, 1, 2).magnitudeSet);
    // A single direction is cleared, number 2 of stage 0, and the flag of the whole stage must
    // read false.
    noise.levels[stageNormaliserIndex(0, 1, 3, 2)] = kLevelUnset;
    EXPECT_FALSE(readLevelNoise(noise, 1, 3).stageSet[0]);
    noise.levels[levelMagnitudeIndex(4)] = -3.0f;
    EXPECT_FLOAT_EQ(readLevelNoise(noise, 1, 4).sigma, 3.0f);
}

}  // namespace
}  // namespace brelka
