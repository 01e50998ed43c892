// The uniformity rating of an analysis record and the check of a sample area.
#include "engine/profile/building/sample_area.h"

#include "engine/core/image.h"
#include "engine/core/noise_model.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/profile/filter_instance.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brelka {

namespace {

// Entries whose level is below this end the walk of sampleQuality.
constexpr float kQualityLevelFloor = 0.00001f;
// Weights sampleQuality looks at, and how its limit falls from one to the next.
constexpr int kQualityWeights = 7;
constexpr float kQualityWeightFall = 0.6f;
// The level ratio of an entry whose robust noise is 0 or unset: nothing there is noise.
constexpr float kNoReferenceRatio = 10000.0f;
// The weight limits hold for weights measured on blocks of this side. The weights of pure
// noise fall in proportion to the side of the blocks (the spread of a block energy of n
// coefficients goes with 1 / sqrt(n)), so weights of other block sides are taken to this
// side before they are compared.
constexpr float kQualityBlockSide = 8.0f;

}  // namespace

float sampleQuality(const NoiseParameters& record, bool channelUsed) {
    const float d = channelUsed ? kUsedChannelLevelRatio : kUnusedChannelLevelRatio;
    const float c = channelUsed ? kUsedChannelWeightLimit : kUnusedChannelWeightLimit;
    double sum = 0.0;
    int entries = 0;
    for (int band = 0; band < analysis_index::kEntries; ++band) {
        const AnalysisEntry entry = analysisEntry(record, band);
        // An unset (negative) or non-finite level ends the entries as well.
        if (!(entry.level >= kQualityLevelFloor)) break;
        const float side = record.analysis[analysis_index::entry(band, analysis_index::kEntryBlockSide)];
        const double toReferenceSide = side > 0.0f && std::isfinite(side) ? side / kQualityBlockSide : 1.0;
        double g = 1.0;
        double limit = c;
        for (int k = 0; k < kQualityWeights; ++k) {
            const float w = entry.weights[static_cast<size_t>(k)];
            if (!(w >= 0.0f)) break;
            g = std::max(g, std::abs(w) * toReferenceSide / limit);
            limit *= kQualityWeightFall;
        }
        const double e = entry.reference > 0.0f && std::isfinite(entry.reference)
                             ? std::abs(entry.level / entry.reference) / d
                             : kNoReferenceRatio;
        sum += std::max(e, g);
        ++entries;
    }
    return entries == 0 ? 1.0f : static_cast<float>(sum / entries);
}

void checkSampleArea(FilterInstance& instance, const Image& image, uint8_t* uniformY, uint8_t* uniformCb,
                     uint8_t* uniformCr, float* noiseMagnitude, float* scaleMagnitudes) {
    measureSampleArea(instance, instance.profile(), image, uniformY, uniformCb, uniformCr, noiseMagnitude,
                      scaleMagnitudes);
}

void measureSampleArea(JobProgress& job, const DeviceNoiseProfile* profile, const Image& image, uint8_t* uniformY,
                       uint8_t* uniformCb, uint8_t* uniformCr, float* noiseMagnitude, float* scaleMagnitudes) {
    uint8_t* uniform[3] = {uniformY, uniformCr, uniformCb};  // in the colour model's plane order
    for (uint8_t* u : uniform)
        if (u != nullptr) *u = 1;
    if (noiseMagnitude != nullptr) *noiseMagnitude = 0.0f;
    // An area whose smaller side is under 16 pixels keeps the defaults.
    if (image.plane(0) == nullptr || sizeClassPosition(image.width(), image.height()) < 1.0f) return;

    const size_t n = static_cast<size_t>(image.width() * image.height());
    std::vector<float> planes[3];
    for (auto& p : planes) p.resize(n);
    image.ToFloatPlanes(planes[0].data(), planes[1].data(), planes[2].data());

    GrowingMemoryStack stack;
    NoiseParameters record;
    if (noiseMagnitude != nullptr || scaleMagnitudes != nullptr) {
        double scales[kSampleScales] = {};
        for (int c = 0; c < 3; ++c) {
            if (!analyseNoise(planes[c].data(), image.width(), image.height(), areaAnalysisOptions(kSampleScales), record,
                              stack, &job)) {
                return;
            }
            for (int k = 0; k < kSampleScales; ++k) {
                const double level = std::max(0.0f, analysisBandNoise(record, k));
                scales[k] += level * level;
            }
        }
        double total = 0.0;
        for (int k = 0; k < kSampleScales; ++k) {
            total += scales[k];
            if (scaleMagnitudes != nullptr) scaleMagnitudes[k] = static_cast<float>(std::sqrt(scales[k]));
        }
        if (noiseMagnitude != nullptr) *noiseMagnitude = static_cast<float>(std::sqrt(total));
    }

    if (uniformY == nullptr && uniformCb == nullptr && uniformCr == nullptr) return;
    const int32_t model = checkedChannelMode(profile != nullptr ? profile->noiseModel.channelMode : kDefaultChannelMode);
    ForwardColourTransforms[static_cast<size_t>(model)](planes[0].data(), planes[1].data(), planes[2].data(),
                                                        planes[0].data(), planes[1].data(), planes[2].data(),
                                                        static_cast<int64_t>(n));
    for (int c = 0; c < 3; ++c) {
        if (uniform[c] == nullptr) continue;
        const float offset = model != ColourModelRGB && c > 0 ? kColourDifferenceOffset : 0.0f;
        if (!analyseNoise(planes[c].data(), image.width(), image.height(), areaAnalysisOptions(kSampleScales, offset),
                          record, stack, &job)) {
            return;
        }
        *uniform[c] = sampleQuality(record, channelUsed(model, c)) < kUniformQualityLimit ? 1 : 0;
    }
}

}  // namespace brelka
