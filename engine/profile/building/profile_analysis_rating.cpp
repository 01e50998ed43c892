// The profile pages' figures: the quality rating and the noise statistics of a profile.
#include "engine/profile/building/profile_analysis.h"

#include "engine/core/device_noise_profile.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/profile/building/sample_area.h"

#include <algorithm>
#include <cmath>

namespace brelka {

namespace {

// The scales the statistics show (the analysed bands).
constexpr int kStatisticScales = 5;
static_assert(kStatisticScales <= kProfileRowWeights);

// A channel's uniformity counts fully up to 1.5 and not at all from 2.5 on.
constexpr float kQualityUniformityEnd = 2.5f;
// Size classes of a fully sized sample.
constexpr float kFullSizeClass = 5.0f;

// The robust noise of scale i in a table, 0 when not measured.
double scaleLevel(const NoiseParameters& table, int scale) {
    return std::max(0.0f, analysisBandNoise(table, scale));
}

}  // namespace

float profileQuality(const DeviceNoiseProfile& profile) {
    const NoiseModel& model = profile.noiseModel;
    if (model.built == 0) return 0.0f;
    const float completeness = 0.5f * matrixCompleteness(profile.matrices) + 0.5f;

    const int32_t mode = checkedChannelMode(model.channelMode);
    float product = 1.0f;
    for (int k = 0; k < 3; ++k) {
        const bool used = channelUsed(mode, k);
        const float s = sampleQuality(model.tables[3 + k], used);
        float f = std::clamp(kQualityUniformityEnd - s, 0.0f, 1.0f);
        if (!(f == f)) f = 0.0f;
        if (!used) f = 0.5f * f + 0.5f;
        product *= f + 0.5f;
    }
    const float channels = (product + 0.25f) / 3.625f;

    const float sizeClass = profile.analysedWidth > 0 && profile.analysedHeight > 0
                                ? sizeClassPosition(profile.analysedWidth, profile.analysedHeight)
                                : static_cast<float>(checkedSizeClass(model.sizeClass));
    float rating = completeness * channels * (sizeClass / kFullSizeClass);
    for (uint8_t warning : model.warnings)
        if (warning != 0) rating *= 0.5f;
    return rating;
}

void profileStatistics(const DeviceNoiseProfile& profile, float& total, float& totalUnweighted, float perScale[5],
                       float& channelY, float& channelCb, float& channelCr) {
    const NoiseModel& model = profile.noiseModel;
    const ProfileMatrix* matrices = profile.matrices.matrices;
    // Finite row values only: a damaged row counts as level 0.
    auto rowTerm = [&](int c, int band, int scale) {
        const ProfileMatrixRow& row = matrices[c].rows[band];
        const double v = static_cast<double>(row.weights[scale]) * row.level;
        return std::isfinite(v) ? v : 0.0;
    };

    double sumScales = 0.0;
    double sumUnweighted = 0.0;
    for (int i = 0; i < kStatisticScales; ++i) {
        double c = 0.0;
        for (int band = 0; band < kProfileBands; ++band) {
            for (int k = 0; k < 3; ++k) {
                const double v = scaleLevel(model.tables[k], i) * rowTerm(k, band, i);
                c += v * v;
            }
        }
        c /= kProfileBands;
        perScale[i] = static_cast<float>(std::sqrt(c));
        sumScales += c;
        for (int k = 0; k < 3; ++k) sumUnweighted += scaleLevel(model.tables[k], i) * scaleLevel(model.tables[k], i);
    }
    total = static_cast<float>(std::sqrt(sumScales));
    totalUnweighted = static_cast<float>(std::sqrt(sumUnweighted));

    // Per channel of the colour model: the sample planes' variances carried into the model
    // by its variance mapping, relative to the model planes' own measured variances, weighted
    // by the channel's rows as above.
    const ColourMatrix mapping = forwardVarianceMatrix(checkedChannelMode(model.channelMode));
    double channel[3] = {};
    for (int i = 0; i < kStatisticScales; ++i) {
        double variance[3];
        for (int k = 0; k < 3; ++k) variance[k] = scaleLevel(model.tables[k], i) * scaleLevel(model.tables[k], i);
        for (int k = 0; k < 3; ++k) {
            const double own = scaleLevel(model.tables[3 + k], i);
            if (own <= 0.0) continue;
            double mapped = 0.0;
            for (int j = 0; j < 3; ++j) mapped += mapping[static_cast<size_t>(3 * k + j)] * variance[j];
            double weighted = 0.0;
            for (int band = 0; band < kProfileBands; ++band) weighted += rowTerm(k, band, i) * rowTerm(k, band, i);
            const double term = mapped / (own * own) * weighted / kProfileBands;
            if (std::isfinite(term)) channel[k] += term;
        }
    }
    double values[3];
    for (int k = 0; k < 3; ++k) values[k] = std::sqrt(channel[k]);
    const double norm = std::sqrt(values[0] * values[0] + values[1] * values[1] + values[2] * values[2]);
    if (norm > 0.0 && std::isfinite(norm)) {
        for (double& v : values) v *= total / norm;
    }
    // The colour model's plane order is luma, Cr, Cb.
    channelY = static_cast<float>(values[0]);
    channelCr = static_cast<float>(values[1]);
    channelCb = static_cast<float>(values[2]);
}

}  // namespace brelka
