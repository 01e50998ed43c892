#include "engine/profile/building/tuned_profile.h"

#include "engine/core/aft_noise_params.h"
#include "engine/profile/filter_instance.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace brelka {

namespace {

// The band-noise entries of a table: the robust and the plain row, one entry per band.
void scaleBand(NoiseParameters& table, int band, double factor) {
    for (int row : AFT_NoiseParams::kScaleRows) {
        float& level = table.analysis[row + band];
        if (std::isfinite(level) && level > 0.0f) level = static_cast<float>(level * factor);
    }
}

// The equalizer of one channel at one scale as a single factor: the root mean square of the
// rows' level x weight over that of the weights alone, so that a neutral level keeps the
// scale's weighted noise.
double equalizerFactor(const ProfileMatrix& matrix, int scale) {
    double weighted = 0.0, plain = 0.0;
    for (const ProfileMatrixRow& row : matrix.rows) {
        const double w = row.weights[scale];
        const double v = w * row.level;
        if (!std::isfinite(v)) continue;
        weighted += v * v;
        plain += w * w;
    }
    return plain > 0.0 ? std::sqrt(weighted / plain) : 1.0;
}

}  // namespace

bool buildTunedProfile(TunedProfileWork& work) {
    if (work.source == nullptr || work.source->noiseModel.built == 0) return false;

    // The filter instance's own derivation gives the adjusted levels.
    DeviceNoiseProfile source = *work.source;
    FilterInstance instance;
    instance.setProfile(&source);
    if (!instance.deriveNoiseModel()) return false;
    const DerivedNoiseModel& model = instance.noiseModel();

    DeviceNoiseProfile tuned = *work.source;
    NoiseModel& noise = tuned.noiseModel;
    for (int band = 0; band < kNoiseTableBands; ++band) {
        for (int k = 0; k < 3; ++k) {
            // The working channels: measured x gain x band factor x channel factor.
            const double measured = measuredBandLevel(noise.tables[3 + k], band);
            if (measured > 0.0) scaleBand(noise.tables[3 + k], band, model.channelLevel[band][k] / measured);
            // The sample planes: as much as the adjustments raise the plane's noise.
            scaleBand(noise.tables[k], band, model.planeLevel[band][k]);
        }
    }
    constexpr int kEqualizerScales = std::min(kNoiseTableBands, kProfileRowWeights);
    for (int k = 0; k < 3; ++k) {
        ProfileMatrix& matrix = tuned.matrices.matrices[k];
        for (int scale = 0; scale < kEqualizerScales; ++scale) {
            const double factor = equalizerFactor(matrix, scale);
            scaleBand(noise.tables[k], scale, factor);
            scaleBand(noise.tables[3 + k], scale, factor);
        }
        for (ProfileMatrixRow& row : matrix.rows) {
            row.level = 1.0f;
            row.high = 0;
        }
    }
    std::copy(std::begin(kFilterDefaults), std::end(kFilterDefaults), tuned.filterDefaults);
    tuned.invalidateHash();
    work.tuned = std::move(tuned);
    return true;
}

}  // namespace brelka
