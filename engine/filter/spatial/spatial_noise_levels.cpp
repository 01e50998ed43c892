// Reading the spatial filter's noise values, and their calibration on generated noise.
#include "engine/filter/spatial/spatial_noise_levels.h"

#include "engine/core/sample_convert.h"
#include "engine/filter/planes/band_pyramid.h"
#include "engine/filter/spatial/spatial_filter_p.h"

#include <cmath>
#include <vector>

namespace brelka {

// An invalid mode or level gives the default LevelNoise with every flag false, so the caller sees
// everything switched off instead of getting an error. The signs of the table are dropped here:
// magnitudes and normalisers come back as absolute values.
LevelNoise readLevelNoise(const NoiseParameters& noise, int mode, int level) {
    LevelNoise out;
    if (mode < 0 || mode >= kFilterModes || level < 0 || level >= kSpatialLevels) return out;
    const float* t = noise.levels;
    const float magnitude = t[levelMagnitudeIndex(level)];
    out.magnitudeSet = levelValueSet(magnitude);
    out.sigma = out.magnitudeSet ? std::fabs(magnitude) : 0.0f;
    const int directions = filterMode(mode).directionCount;
    for (int s = 0; s < kDirectionalStages; ++s) {
        // The flag starts false for a mode without directions, because the empty loop would
        // otherwise report its stages as set. One unset or zero direction is enough to clear the
        // whole stage.
        bool set = directions > 0;
        for (int k = 0; k < directions; ++k) {
            const float v = t[stageNormaliserIndex(s, mode, level, k)];
            set = set && levelValueSet(v);
            // Written even when v is the unset marker, so a normaliser means something only while
            // its stage's flag is true.
            out.normaliser[static_cast<size_t>(s)][static_cast<size_t>(k)] = std::fabs(v);
        }
        out.stageSet[static_cast<size_t>(s)] = set;
    }
    const float s2 = t[directionStageIndex(mode, level)];
    out.directionStageSet = levelValueSet(s2);
    out.sigma2 = out.directionStageSet ? std::fabs(s2) : 0.0f;
    const float s3 = t[finalCheckIndex(mode, level)];
    out.finalCheckSet = levelValueSet(s3);
    out.sigma3 = out.finalCheckSet ? std::fabs(s3) : 0.0f;
    return out;
}

namespace {

// The calibration noise: a square of white noise with a band pyramid large enough that
// every level offers a crop far from the plane's borders.
constexpr int64_t kNoiseSide = 2048;
constexpr int64_t kCropSide = 256;
constexpr int64_t kProbeMargin = 24;

// Unit-variance white noise from the engine's word generator: each sample is the sum of
// eight 5-bit words (mean 124, variance 8 x (32^2 - 1) / 12).
std::vector<float> unitNoise(int64_t count) {
    std::vector<float> noise(static_cast<size_t>(count));
    // The fixed seed is copied into a local state that the generator advances, so each call
    // returns the same samples and the calibration is repeatable.
    uint32_t state = kCalibrationSeed;
    NoiseRowFloats(noise.data(), count, state);
    // The variance is 8 x 1023 / 12 = 682, which makes the scale about 0.0383. The sums run from 0
    // to 248, so no sample lies further than about 4.75 from 0.
    const float scale = 1.0f / std::sqrt(8.0f * (32.0f * 32.0f - 1.0f) / 12.0f);
    for (float& v : noise) v = (v - 124.0f) * scale;
    return noise;
}

// Runs the level filter itself on crops of a noise pyramid and reads its probe. measure() sets
// side_ and crop_ for a level and run() takes its input from them, so they must be filled first.
// scratch_ holds raw pointers into planes_, index_ and sets_: these vectors must keep the size
// they get in the constructor, and a copied object would still point into its source.
class Calibration {
public:
    Calibration() {
        // Sized once for the largest crop; side_ does not exceed kCropSide, so the smaller levels
        // fit as well.
        for (int i = 0; i < spatial::kLevelPlanes; ++i) planes_[static_cast<size_t>(i)].resize(kCropSide * kCropSide);
        index_.resize(kCropSide * kCropSide);
        gain_.resize(kCropSide * kCropSide);
        sets_.resize(spatial::kLineSets);
        for (int i = 0; i < spatial::kLevelPlanes; ++i)
            scratch_.plane[static_cast<size_t>(i)] = planes_[static_cast<size_t>(i)].data();
        scratch_.index = index_.data();
        scratch_.sets = sets_.data();
        settings_.levelCount = kSpatialLevels;
        for (float& n : settings_.noiseScale) n = 1.0f;
        for (float& r : settings_.reduction) r = 1.0f;
    }

    SpatialNoiseResponse measure() {
        SpatialNoiseResponse out;
        const std::vector<float> noise = unitNoise(kNoiseSide * kNoiseSide);
        PyramidGeometry geometry;
        computePyramidGeometry(geometry, kNoiseSide, kNoiseSide);
        std::vector<float> pyramid(static_cast<size_t>(geometry.bufferFloats()));
        std::vector<float> work0(static_cast<size_t>(geometry.size[0])), work1(static_cast<size_t>(geometry.size[1]));
        (void)buildBandPyramid(geometry, kSpatialLevels, noise.data(), pyramid.data(), work0.data(), work1.data(),
                               nullptr);
        for (int l = 0; l < kSpatialLevels; ++l) {
            const auto li = static_cast<size_t>(l);
            // A level narrower than 256 samples is measured over its full width. Otherwise the
            // crop is centred: a level 1024 wide gives x0 = (1024 - 256) / 2 = 384.
            side_ = std::min(kCropSide, geometry.width[li]);
            const int64_t x0 = (geometry.width[li] - side_) / 2, y0 = (geometry.height[li] - side_) / 2;
            crop_.resize(static_cast<size_t>(side_ * side_));
            const float* band = pyramid.data() + geometry.offset[li];
            for (int64_t y = 0; y < side_; ++y)
                for (int64_t x = 0; x < side_; ++x)
                    crop_[static_cast<size_t>(y * side_ + x)] = band[(y0 + y) * geometry.width[li] + x0 + x];
            // The RMS is taken about zero, without subtracting a mean. The sum is kept in double
            // because up to 65536 small squares are added to it.
            double sum = 0.0;
            for (float v : crop_) sum += double(v) * v;
            out.bandRms[li] = static_cast<float>(std::sqrt(sum / static_cast<double>(crop_.size())));
            measureLevel(out, l);
        }
        return out;
    }

private:
    // Filters the current crop once and keeps just the probe; the gains written to gain_ are not
    // read here. The carry is new for each run, so nothing from a coarser level or an earlier run
    // enters the measurement.
    spatial::LevelProbe run(int mode, int level, const LevelNoise& noise) {
        spatial::LevelInput in;
        in.mode = &filterMode(mode);
        in.settings = &settings_;
        in.level = level;
        in.noise = noise;
        in.width = side_;
        in.height = side_;
        in.band = crop_.data();
        spatial::LevelCarry carry;
        spatial::LevelProbe probe;
        probe.margin = kProbeMargin;
        (void)spatial::filterLevel(in, carry, scratch_, gain_.data(), nullptr, &probe);
        return probe;
    }

    // Switches a stage on with every normaliser at 1, so that the energies in the probe are the
    // plain noise response, not yet scaled by a calibrated value.
    static void unitStage(LevelNoise& noise, int stage) {
        noise.stageSet[static_cast<size_t>(stage)] = true;
        noise.normaliser[static_cast<size_t>(stage)].fill(1.0f);
    }

    // Measures in order of dependence: the level magnitude first, then per mode the first stage,
    // the direction stage with the final check, and the later stages. Each step runs with the
    // values found before it, so reordering the steps changes the results.
    void measureLevel(SpatialNoiseResponse& out, int level) {
        const auto li = static_cast<size_t>(level);
        LevelNoise noise;
        noise.magnitudeSet = true;
        noise.sigma = 1.0f;
        const float magnitude = static_cast<float>(run(0, level, noise).magnitude);
        out.magnitude[li] = magnitude;
        // The measured magnitude replaces the provisional 1 for all later runs, without a margin,
        // just as writeSpatialNoiseLevels writes it.
        noise.sigma = magnitude;
        // Modes 3 and 4 share their first two stages; mode 3 takes them from mode 4.
        for (int mode : {1, 2, 4}) {
            const auto mi = static_cast<size_t>(mode);
            const FilterMode& m = filterMode(mode);
            // Stores the plain response but returns levels that carry it times kEnergyMargin: an
            // energy of 0.2 is stored as 0.2 and later runs use 0.6. It starts from base, not from
            // the trial, so the trial's unit values are not carried on.
            const auto copyStage = [&](const LevelNoise& base, int stage, const spatial::LevelProbe& probe) {
                auto& dst = out.normaliser[static_cast<size_t>(stage)][mi][li];
                for (int k = 0; k < m.directionCount; ++k)
                    dst[static_cast<size_t>(k)] = static_cast<float>(probe.energy[static_cast<size_t>(stage)][static_cast<size_t>(k)]);
                LevelNoise withStage = base;
                withStage.stageSet[static_cast<size_t>(stage)] = true;
                for (int k = 0; k < m.directionCount; ++k)
                    withStage.normaliser[static_cast<size_t>(stage)][static_cast<size_t>(k)] =
                        dst[static_cast<size_t>(k)] * kEnergyMargin;
                return withStage;
            };
            LevelNoise trial = noise;
            unitStage(trial, 0);
            LevelNoise known = copyStage(noise, 0, run(mode, level, trial));

            trial = known;
            // One run gives both the residual and the final check, the latter against a sigma3 of
            // 1. The final check is set in trial but not in known, so it stays off while the later
            // stages are measured.
            trial.finalCheckSet = m.finalCheckRadius > 0;
            trial.sigma3 = 1.0f;
            const spatial::LevelProbe second = run(mode, level, trial);
            out.directionStage[mi][li] = static_cast<float>(second.residual);
            if (m.finalCheckRadius > 0) out.finalCheck[mi][li] = static_cast<float>(second.finalCheck);
            known.directionStageSet = true;
            known.sigma2 = out.directionStage[mi][li] * kResidualMargin;

            if (m.stage[1].stageRadius > 0) {
                trial = known;
                unitStage(trial, 1);
                known = copyStage(known, 1, run(mode, level, trial));
            }
            if (m.stage[2].stageRadius > 0) {
                trial = known;
                unitStage(trial, 2);
                known = copyStage(known, 2, run(mode, level, trial));
            }
        }
        // This has to follow the loop, which fills mode 4 last. Mode 3's third stage keeps its 0,
        // which levelValueSet counts as unset.
        for (int s = 0; s < 2; ++s) out.normaliser[static_cast<size_t>(s)][3][li] = out.normaliser[static_cast<size_t>(s)][4][li];
        out.directionStage[3][li] = out.directionStage[4][li];
        out.finalCheck[3][li] = out.finalCheck[4][li];
    }

    std::array<std::vector<float>, spatial::kLevelPlanes> planes_;
    std::vector<uint8_t> index_;
    std::vector<float> gain_;
    std::vector<LineSet> sets_;
    std::vector<float> crop_;
    int64_t side_ = 0;
    spatial::LevelScratch scratch_;
    PlaneFilterSettings settings_;
};

}  // namespace

const SpatialNoiseResponse& spatialNoiseResponse() {
    // Concurrent first callers wait for a single measurement. The temporary Calibration frees its
    // buffers afterwards, and if the measurement throws, the next call starts it again.
    static const SpatialNoiseResponse response = Calibration().measure();
    return response;
}

// With a response of 0.5, the energy margin 3 and a sigma of 10, a normaliser is written as 15. A
// sigma of 0 writes zeros, which readLevelNoise reports as unset, so that level is switched off.
void writeSpatialNoiseLevels(NoiseParameters& noise, std::span<const float, kSpatialLevels> whiteSigma) {
    const SpatialNoiseResponse& r = spatialNoiseResponse();
    float* t = noise.levels;
    for (int l = 0; l < kSpatialLevels; ++l) {
        const auto li = static_cast<size_t>(l);
        const float sigma = whiteSigma[li];
        t[levelMagnitudeIndex(l)] = r.magnitude[li] * sigma;
        // Mode 0 gets the level magnitude alone; the values that belong to a mode start at mode 1.
        for (int mode = 1; mode < kFilterModes; ++mode) {
            const auto mi = static_cast<size_t>(mode);
            const FilterMode& m = filterMode(mode);
            for (int s = 0; s < kDirectionalStages; ++s) {
                if (m.stage[static_cast<size_t>(s)].stageRadius <= 0) continue;
                for (int k = 0; k < m.directionCount; ++k)
                    t[stageNormaliserIndex(s, mode, l, k)] =
                        r.normaliser[static_cast<size_t>(s)][mi][li][static_cast<size_t>(k)] * kEnergyMargin * sigma;
            }
            t[directionStageIndex(mode, l)] = r.directionStage[mi][li] * kResidualMargin * sigma;
            if (m.finalCheckRadius > 0) t[finalCheckIndex(mode, l)] = r.finalCheck[mi][li] * kFinalCheckMargin * sigma;
        }
    }
}

// The array converts to the fixed-size span, so this calls the overload above and not itself.
void writeSpatialNoiseLevels(NoiseParameters& noise, float whiteSigma) {
    std::array<float, kSpatialLevels> sigma;
    sigma.fill(whiteSigma);
    writeSpatialNoiseLevels(noise, sigma);
}

}  // namespace brelka
