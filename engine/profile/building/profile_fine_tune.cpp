// Profile fine-tuning: one measurement into the band rows, and the measurement of a sample.
#include "engine/profile/building/profile_fine_tune.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/profile_analysis.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/building/sample_area.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brelka {

// Works channel by channel, so a rejected channel leaves its rows alone while the others are still
// merged. The row is looked up only after the level and the weights have passed, so a NaN or
// infinite one never reaches updateBandRow.
void applyFineTune(ProfileMatrixSet& matrices, const FineTuneMeasurement& measurement) {
    for (int c = 0; c < kProfileChannels; ++c) {
        if (!measurement.measured[c]) continue;
        const float level = measurement.amounts[c];
        if (!(std::isfinite(level) && level > 0.0f)) continue;
        const float* weights = measurement.weights[c];
        if (!std::all_of(weights, weights + kProfileRowWeights, [](float w) { return std::isfinite(w); })) continue;
        ProfileMatrixRow& row = matrices.matrices[c].rows[bandOfMean(measurement.means[c])];
        updateBandRow(row, weights, measurement.flags[c], level);
    }
}

int fineTuneFromSample(FilterInstance& instance, const Image& image, GrowingMemoryStack& stack) {
    return fineTuneProfile(instance, instance.profile(), image, stack);
}

// Works in two phases: the loop gathers the three channels into m, and only after it are the
// matrices written. A return from inside the loop, on a failed analysis or a cancellation,
// therefore leaves the profile as it was.
int fineTuneProfile(JobProgress& job, DeviceNoiseProfile* profile, const Image& image, GrowingMemoryStack& stack) {
    job.setProgress(0.0f);
    if (profile == nullptr || profile->noiseModel.built == 0 || !image.allocated()) return 0;
    // The cast drops the fraction: a smaller side of 48 sits at 2.5 and gives 2 scales, while a
    // side under 16 gives 0 and ends the call below.
    const int scales = std::min(static_cast<int>(sizeClassPosition(image.width(), image.height())), kFineTuneScales);
    if (scales < 1) return 0;

    const size_t n = static_cast<size_t>(image.width() * image.height());
    // The three planes lie back to back in one buffer, so channel c starts at c * n.
    std::vector<float> planes(3 * n);
    image.ToFloatPlanes(planes.data(), planes.data() + n, planes.data() + 2 * n);

    FineTuneMeasurement m;
    for (int c = 0; c < 3; ++c) {
        NoiseParameters record;
        if (!analyseNoise(planes.data() + static_cast<size_t>(c) * n, image.width(), image.height(),
                          areaAnalysisOptions(scales), record, stack, &job))
            return 0;
        job.addProgress(1.0f / 3.0f);
        if (job.cancelRequested()) return 0;

        // The noise of each scale against the profile's noise of the same channel.
        const NoiseParameters& table = profile->noiseModel.tables[c];
        double ratio[kProfileRowWeights] = {};
        bool valid[kProfileRowWeights] = {};
        double sum = 0.0;
        int count = 0;
        for (int k = 0; k < scales; ++k) {
            const double measured = analysisBandNoise(record, k), reference = analysisBandNoise(table, k);
            // A scale without a usable value on either side stays out of both sum and count, so it
            // does not pull the mean down.
            if (!(analysisValueSet(static_cast<float>(measured)) && reference > 0.0 && std::isfinite(reference)))
                continue;
            ratio[k] = std::abs(measured) / std::abs(reference);
            valid[k] = true;
            sum += ratio[k];
            ++count;
        }
        const double mean = count > 0 ? sum / count : 0.0;
        // With no usable scale the mean is 0; leaving here also avoids dividing by it below.
        if (!(mean > 0.0 && std::isfinite(mean))) {
            m.measured[c] = false;
            continue;
        }
        // Splits the ratios into shape and level: ratios 2, 1 and 3 have the mean 2, which gives
        // the weights 1.0, 0.5 and 1.5 and the level 2.
        for (int k = 0; k < kProfileRowWeights; ++k)
            m.weights[c][k] = valid[k] ? static_cast<float>(ratio[k] / mean) : 1.0f;
        m.amounts[c] = static_cast<float>(mean);
    }

    image.PlaneMeans(m.means[0], m.means[1], m.means[2]);
    const std::array<float, 3> clipped = sampleClippedFractions(image);
    for (int c = 0; c < 3; ++c) m.flags[c] = clipped[static_cast<size_t>(c)] > kClippedWarningShare ? 1 : 0;
    applyFineTune(profile->matrices, m);
    profile->invalidateHash();
    return 1;
}

}  // namespace brelka
