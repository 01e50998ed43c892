/*
 * Adjusts the level of the profile's band rows to the noise found in one frame. autoFineTune takes
 * the job slot and hands the instance's run, handle and profile to fineTuneFromFrame, which does
 * the work. That function first lets the workers fill a shared BlockMeasurement, then, back on one
 * thread, reduces each band's ratios to a median and enters it in a copy of the matrices. The
 * profile is touched last, so a failed or cancelled measurement leaves it as it was.
 */
#include "engine/profile/building/auto_fine_tune.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/profile/building/block_statistics.h"
#include "engine/profile/building/profile_analysis.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/render_road_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace brelka {

namespace {

// Comparison mode of the measurement: lenient, so that a band's blocks are skipped once all
// three of their bands are full.
constexpr int kAutoFineTuneMode = 2;

// The median of the finite samples, or NaN with fewer than `needed`.
float bandMedian(std::span<const float> samples, int64_t needed) {
    std::vector<float> kept;
    kept.reserve(samples.size());
    // NaN has no place in the ordering std::sort needs, so such values go first, and `needed` is
    // compared with what remains.
    for (const float v : samples)
        if (std::isfinite(v)) kept.push_back(v);
    if (static_cast<int64_t>(kept.size()) < needed || kept.empty()) return NAN;
    std::sort(kept.begin(), kept.end());
    const size_t n = kept.size();
    // With 8 samples this is the mean of kept[3] and kept[4].
    return n % 2 == 1 ? kept[n / 2] : 0.5f * (kept[n / 2 - 1] + kept[n / 2]);
}

}  // namespace

bool autoFineTune(FilterInstance& instance, const Image& frame, FineTuneFrame source) {
    // The guard lives until the return, so the slot covers the write-back as well as the
    // measurement.
    JobSlotGuard slot(instance);
    return fineTuneFromFrame(instance.stageRun(), instance.stageHandle(), instance.profile(), frame, source);
}

bool fineTuneFromFrame(const StageRun& run, StageHandle handle, DeviceNoiseProfile* profile, const Image& frame,
                       FineTuneFrame source) {
    if (profile == nullptr || profile->noiseModel.built == 0 || !frame.allocated()) return false;

    BlockMeasurement measurement(frame, *profile, nullptr, kAutoFineTuneMode,
                                 frameNoiseBlocks(frame.width(), frame.height()));
    if (!runBlockMeasurement(run, handle, measurement)) return false;

    // The rows change on a copy, written back in one piece.
    ProfileMatrixSet matrices = profile->matrices;
    const uint8_t mark = source == FineTuneFrame::ProfileSource ? 1 : 0;
    for (int c = 0; c < kProfileChannels; ++c) {
        const BandSamples samples = measurement.samples(c);
        for (int b = 0; b < kProfileBands; ++b) {
            const float level = bandMedian(samples[static_cast<size_t>(b)], kAutoFineTuneBandSamples);
            // The negated test also catches the NaN of a band with too few samples; that row stays
            // as it is.
            if (!(level > 0.0f) || !std::isfinite(level)) continue;
            ProfileMatrixRow& row = matrices.matrices[c].rows[b];
            float weights[kProfileRowWeights];
            std::copy(std::begin(row.weights), std::end(row.weights), weights);
            updateBandRow(row, weights, mark, level);
        }
    }
    // Comparing bytes counts an unchanged NaN as equal, and an identical result keeps the hash
    // valid.
    if (std::memcmp(&matrices, &profile->matrices, sizeof matrices) != 0) {
        profile->matrices = matrices;
        profile->invalidateHash();
    }
    return true;
}

}  // namespace brelka
