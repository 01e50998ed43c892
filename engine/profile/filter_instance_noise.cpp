// The filter instance's noise data: the derived noise model, the plane noise tables and
// the per-pixel noise sigma.
#include "engine/profile/filter_instance.h"

#include "engine/core/aft_noise_params.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/thread_counts.h"

#include <algorithm>
#include <cmath>

namespace brelka {

namespace {

constexpr uint64_t kProfileNotReadyId = 0x8F1A0010;

// Zero passes through as a real value. Negative numbers, NaN and infinities give the fallback.
float finiteNonNegative(float value, float fallback) {
    return std::isfinite(value) && value >= 0.0f ? value : fallback;
}

// The profile's ten adjustments, checked: stored records come from files.
struct Adjustments {
    // Common factor for each band and channel; it multiplies noise levels, so variances grow with
    // its square.
    float gain = 1.0f;
    float band[kNoiseTableBands] = {};
    float channel[3] = {};
};

Adjustments adjustmentsOf(const DeviceNoiseProfile& profile) {
    const float* f = profile.filterDefaults;
    // Only finite values are clamped; an infinite or NaN strength takes the default instead of the
    // nearest limit.
    const float strength = std::isfinite(f[0]) ? std::clamp(f[0], 1.0f, 50.0f) : kFilterDefaults[0];
    const float overall = std::isfinite(f[1]) ? std::clamp(f[1], 0.0f, 2.5f) : kFilterDefaults[1];
    Adjustments a;
    // Strength is a 10 percent step scale around 25. With overall at 1, strength 25 gives gain 1,
    // 27 gives 1.21 and 1 gives about 0.10.
    a.gain = static_cast<float>(std::pow(1.1, double(strength) - 25.0) * overall);
    for (int b = 0; b < kNoiseTableBands; ++b) a.band[b] = finiteNonNegative(f[2 + b], 1.0f);
    for (int k = 0; k < 3; ++k) a.channel[k] = finiteNonNegative(f[7 + k], 1.0f);
    return a;
}

// Brightness shape of one working channel in one band: the matrix rows' level x band
// weight at the band centres 0, 32, ..., 256, interpolated linearly between them.
void brightnessShape(const ProfileMatrix& matrix, int band, float (&shape)[kNoiseTableEntries]) {
    float centre[kProfileBands];
    for (int r = 0; r < kProfileBands; ++r) {
        const ProfileMatrixRow& row = matrix.rows[r];
        centre[r] = finiteNonNegative(row.level, 1.0f) * finiteNonNegative(row.weights[band], 1.0f);
    }
    for (int k = 0; k < kNoiseTableEntries; ++k) {
        // For k = 40 this is r = 1 with t = 8 / 32 = 0.25, a quarter of the way from centre 1 to
        // centre 2. The last row has no right-hand neighbour, so it is used flat and centre[r + 1]
        // stays inside the array.
        const int r = std::min(k / kBrightnessBandSpacing, kProfileBands - 1);
        if (r == kProfileBands - 1) {
            shape[k] = centre[r];
            continue;
        }
        const float t = float(k - r * kBrightnessBandSpacing) / float(kBrightnessBandSpacing);
        shape[k] = centre[r] + t * (centre[r + 1] - centre[r]);
    }
}

// Index of a signal level in a table of kNoiseTableEntries: clamped, rounded to nearest
// (ties to even); NaN counts as 0.
int tableIndex(float level) {
    // The negated comparison also catches NaN. Both range checks come before the cast, so an
    // infinite or huge level is never converted to int. Under the default rounding mode 2.5 gives
    // 2 and 3.5 gives 4.
    if (!(level >= 0.0f)) return 0;
    if (level >= float(kNoiseTableEntries - 1)) return kNoiseTableEntries - 1;
    return static_cast<int>(std::nearbyint(level));
}

}  // namespace

// Returns 0 for a band that is out of range or holds no positive finite level, so callers can
// treat 0 as not measured.
float measuredBandLevel(const NoiseParameters& table, int band) {
    if (band < 0 || band >= kNoiseTableBands) return 0.0f;
    const float level = table.analysis[AFT_NoiseParams::kScaleRows[0] + band];
    return std::isfinite(level) && level > 0.0f ? level : 0.0f;
}

// Fills model_ from the profile and the adjustments in its working copy. applyChannelGains reads
// both model_ and working_, so it has to run after this. The model is built in a local and stored
// last, so a failed call leaves the previous model_ in place.
bool FilterInstance::deriveNoiseModel() {
    if (profile_ == nullptr || profile_->noiseModel.built == 0) {
        // The last argument tells the two causes apart: 0 for no profile, 1 for a profile whose
        // noise model is not built.
        reportFatal(kTitleAssertion, "Noise profile is not initialized", __func__, __LINE__, kProfileNotReadyId,
                    profile_ == nullptr ? 0 : 1);
        return false;
    }
    copyWorkingProfile(*profile_);
    NoiseModel& noise = working_.noiseModel;

    DerivedNoiseModel m;
    m.colourModel = checkedChannelMode(noise.channelMode);
    m.mixer = m.colourModel;
    kChannelMixers[m.mixer](m.mixing);
    const Adjustments a = adjustmentsOf(working_);
    m.gain = a.gain;
    for (int b = 0; b < kNoiseTableBands; ++b) {
        const double bandGain = double(a.gain) * a.band[b];
        double measured[3], adjusted[3];
        for (int k = 0; k < 3; ++k) {
            // Tables 3 to 5 supply the levels of the three working channels.
            measured[k] = measuredBandLevel(noise.tables[3 + k], b);
            adjusted[k] = measured[k] * bandGain * a.channel[k];
            m.channelLevel[b][k] = static_cast<float>(adjusted[k]);
        }
        // A plane's level is the ratio of adjusted to measured noise, with variances summed under
        // the mixing weights. With equal weights, measured levels 2, 2, 2 and adjusted levels 2,
        // 2, 4 it is sqrt(24 / 12), about 1.41.
        for (int p = 0; p < 3; ++p) {
            double numerator = 0.0, denominator = 0.0;
            for (int j = 0; j < 3; ++j) {
                numerator += double(m.mixing[3 * p + j]) * adjusted[j] * adjusted[j];
                denominator += double(m.mixing[3 * p + j]) * measured[j] * measured[j];
            }
            // A band without measured noise gets the neutral ratio 1, which also avoids a division
            // by zero.
            m.planeLevel[b][p] = denominator > 0.0 ? static_cast<float>(std::sqrt(numerator / denominator)) : 1.0f;
        }
    }

    // The motion noise floors follow the noise of their pyramid level (levels beyond the
    // last band take its factor).
    for (int level = 0; level < kMotionLevels; ++level) {
        const float factor = a.gain * a.band[std::min(level, kNoiseTableBands - 1)];
        // Unset floors keep their marker value; scaling it would change what later comparisons
        // with kLevelUnset see.
        for (float* floor : {&noise.auxBlock.floor16[level], &noise.auxBlock.floor32[level]})
            if (*floor > kLevelUnset) *floor *= factor;
    }
    // The adjustments are now part of the model and the motion floors, so the working copy goes
    // back to the defaults. Its contents have changed, hence the hash invalidation that follows.
    std::copy(std::begin(kFilterDefaults), std::end(kFilterDefaults), working_.filterDefaults);
    working_.invalidateHash();

    // The hash comes from the source profile, not from the altered working copy, so it identifies
    // the input the model was derived from.
    m.profileHash = profile_->contentHash();
    m.valid = true;
    model_ = m;
    return true;
}

// Rebuilds the plane tables from model_ and the matrices in working_. It overwrites them
// completely, so repeated calls do not accumulate gains.
void FilterInstance::applyChannelGains(bool useStoredGains) {
    float gain[3];
    for (int p = 0; p < 3; ++p) gain[p] = useStoredGains ? finiteNonNegative(frameState_.colourGains[p], 1.0f) : 1.0f;
    const ProfileMatrixSet& matrices = working_.matrices;
    for (int b = 0; b < kNoiseTableBands; ++b) {
        float shape[3][kNoiseTableEntries];
        for (int j = 0; j < 3; ++j) brightnessShape(matrices.matrices[j], b, shape[j]);
        for (int p = 0; p < 3; ++p) {
            // The tables hold variances, so a gain enters squared: 1.5 multiplies them by 2.25.
            const double g2 = double(gain[p]) * gain[p];
            PlaneNoiseTable& table = planeTables_[p];
            double band = 0.0;
            for (int j = 0; j < 3; ++j) {
                const double level = model_.channelLevel[b][j];
                band += double(model_.mixing[3 * p + j]) * level * level;
            }
            // Band variance without the brightness shape; the per-level entries below add it.
            table.bandVariance[b] = static_cast<float>(band * g2);
            for (int k = 0; k < kNoiseTableEntries; ++k) {
                double variance = 0.0;
                for (int j = 0; j < 3; ++j) {
                    // The shape scales the level before squaring: level 2 with shape 1.5
                    // contributes 9 times its mixing weight.
                    const double level = double(model_.channelLevel[b][j]) * shape[j][k];
                    variance += double(model_.mixing[3 * p + j]) * level * level;
                }
                table.variance[b][k] = static_cast<float>(variance * g2);
            }
        }
    }
}

// Each pixel's three levels look up a variance in their plane's table, and sigma is the root of
// the weighted mean. With plane levels of 1 the weights are 0.0625, 0.25 and 0.0625, so variances
// 10, 1 and 10 give sqrt(1.5 / 0.375) = 2.
void FilterInstance::pixelNoiseSigma(const float* level0, const float* level1, const float* level2, int64_t count,
                                     int band, float* out) const {
    band = std::clamp(band, 0, kNoiseTableBands - 1);
    const float a = model_.planeLevel[band][0], b = model_.planeLevel[band][1], c = model_.planeLevel[band][2];
    // A factor common to all three plane levels cancels in the division; only their proportions
    // matter here. motionNoiseTables repeats these weights, so change both together.
    const float wa = a * a * 0.0625f, wb = b * b * 0.25f, wc = c * c * 0.0625f;
    const float denominator = wc + wb + wa;
    const float* t0 = planeTables_[0].variance[band];
    const float* t1 = planeTables_[1].variance[band];
    const float* t2 = planeTables_[2].variance[band];
    for (int64_t i = 0; i < count; ++i) {
        // Written as a negation so that a NaN denominator also yields 0.
        if (!(denominator > 0.0f)) {
            out[i] = 0.0f;
            continue;
        }
        const float numerator = wc * t2[tableIndex(level2[i])] + wa * t0[tableIndex(level0[i])] +
                                wb * t1[tableIndex(level1[i])];
        out[i] = std::sqrt(std::max(numerator, 0.0f) / denominator);
    }
}

void FilterInstance::blockNoiseLevels(const float* mean0, const float* mean1, const float* mean2, int64_t count,
                                      int64_t level, float* out) {
    // Block means are looked up just like pixels. The level is clamped while still 64 bits wide,
    // so narrowing cannot wrap it into a wrong band.
    pixelNoiseSigma(mean0, mean1, mean2, count, static_cast<int>(std::clamp<int64_t>(level, 0, kNoiseTableBands - 1)),
                    out);
}

// Hands out the weights and variances that pixelNoiseSigma uses, as copies that a later
// applyChannelGains does not change.
bool FilterInstance::motionNoiseTables(int64_t level, MotionNoiseTables& out) {
    static_assert(MotionNoiseTables::kEntries == kNoiseTableEntries);
    const int band = static_cast<int>(std::clamp<int64_t>(level, 0, kNoiseTableBands - 1));
    const float a = model_.planeLevel[band][0], b = model_.planeLevel[band][1], c = model_.planeLevel[band][2];
    out.weight = {a * a * 0.0625f, b * b * 0.25f, c * c * 0.0625f};
    for (size_t p = 0; p < 3; ++p)
        std::copy_n(planeTables_[p].variance[band], kNoiseTableEntries, out.variance[p].begin());
    return true;
}

int64_t FilterInstance::cpuThreadCount() { return std::max<int64_t>(filterThreads(), 1); }

const ValidatedSettings& FilterInstance::filterSettings() { return view_; }

}  // namespace brelka

namespace brelka {

// The span points into planeTables_ without copying, so it shows new values after
// applyChannelGains and must not outlive the instance.
std::span<const float, kBandTableEntries> FilterInstance::bandTable(int channel, int band) {
    static_assert(kBandTableEntries == kNoiseTableEntries);
    const PlaneNoiseTable& table = planeTables_[static_cast<size_t>(std::clamp(channel, 0, 2))];
    return std::span<const float, kBandTableEntries>(table.variance[std::clamp(band, 0, kNoiseTableBands - 1)],
                                                     kBandTableEntries);
}

// The view refers to the caller's arrays, which must stay alive until endTemporalView.
void FilterInstance::beginTemporalView(std::span<const Image* const> neighbours, std::span<const uint8_t> excluded,
                                       std::span<const NeighbourMotionResult> motion, float radius) {
    // The shortest input or the slot capacity sets the count, so every index in the view is valid
    // in all its spans.
    const size_t n = std::min({neighbours.size(), excluded.size(), motion.size(), temporalSlots_.size()});
    // Slots keep their position: neighbours A, null, B give 0, -1, 2. Slots past n are reset to -1
    // so that none remain from an earlier view.
    for (size_t i = 0; i < temporalSlots_.size(); ++i)
        temporalSlots_[i] = i < n && neighbours[i] != nullptr ? static_cast<int64_t>(i) : -1;
    temporalView_.frameSlots = std::span<const int64_t>(temporalSlots_.data(), n);
    temporalView_.frames = neighbours.first(n);
    temporalView_.excluded = excluded.first(n);
    temporalView_.motion = motion.first(n);
    temporalRadius_ = radius;
}

void FilterInstance::endTemporalView() {
    temporalView_ = EngineTemporalFrames{};
    temporalRadius_ = 0.0f;
}

// Returns the view by value, but its spans still refer to the arrays given to beginTemporalView;
// endTemporalView does not clear copies already taken.
EngineTemporalFrames FilterInstance::temporalFrames() { return temporalView_; }

}  // namespace brelka
