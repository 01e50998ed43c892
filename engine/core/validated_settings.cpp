/*
 * Copies a stored settings record and puts the factory value in place of each float that fails its
 * test. The constructor first has repair() deal with the indices and modes, then sends the float
 * fields through check() with a fallback and a range. Fields are judged one by one, so a damaged
 * value does not reset its neighbours, and mixesOriginal() builds on the ranges enforced here.
 */
#include "engine/core/validated_settings.h"

#include <cmath>
#include <cstddef>

namespace brelka {

namespace {

void check(float& value, float fallback, SettingsRange range) {
    // NaN and infinities go the same way as out-of-range values. The fallback itself is not
    // tested, so a default has to lie inside its field's range.
    if (!std::isfinite(value) || !range.contains(value)) value = fallback;
}

template <size_t N>
void check(float (&values)[N], const float (&fallbacks)[N], SettingsRange range) {
    // With fallbacks of 1 and a range of 0 to 16, {0.5, NaN, 2} becomes {0.5, 1, 2}.
    for (size_t i = 0; i < N; ++i) check(values[i], fallbacks[i], range);
}

}  // namespace

ValidatedSettings::ValidatedSettings(const UserFilterParameters& stored) : UserFilterParameters(stored) {
    const UserFilterParameters& d = kFactoryDefaultSettings;
    repair();  // the indices and modes

    // Spatial filter, artifact removal, edge smoothing, detail enhancement, sharpening.
    check(overallNoiseLevel, d.overallNoiseLevel, kFactorRange);
    check(bandNoiseLevel, d.bandNoiseLevel, kFactorRange);
    check(bandReduction, d.bandReduction, kFactorRange);
    check(channelNoiseLevel, d.channelNoiseLevel, kFactorRange);
    check(channelReduction, d.channelReduction, kFactorRange);
    // The two thresholds scale the template relative to their default of 1.5.
    check(dotThreshold, d.dotThreshold, kFactorRange);
    check(lineThreshold, d.lineThreshold, kFactorRange);
    check(artifactBandThreshold, d.artifactBandThreshold, kFactorRange);
    check(edgeSmoothing, d.edgeSmoothing, kFactorRange);
    check(detailChannelAmount, d.detailChannelAmount, kFactorRange);
    check(detailAmount, d.detailAmount, kFactorRange);
    check(detailBandAmount, d.detailBandAmount, kFactorRange);
    check(channelSharpening, d.channelSharpening, kFactorRange);
    check(bandSharpening, d.bandSharpening, kFactorRange);

    // Temporal filter and motion search.
    check(temporalNoiseLevel, d.temporalNoiseLevel, kPositiveFactorRange);
    check(dustThreshold, d.dustThreshold, kFactorRange);
    // Open at 0: a stored 0 takes the default, 1 is kept.
    check(repeatRate, d.repeatRate, kRepeatRateRange);
    check(mixAmount, d.mixAmount, kShareRange);
    check(channelMixAmount, d.channelMixAmount, kShareRange);
    check(temporalGamma, d.temporalGamma, kPositiveFactorRange);
    check(temporalAmount, d.temporalAmount, kShareRange);
    check(dustAmount, d.dustAmount, kShareRange);
    check(jitterThreshold, d.jitterThreshold, kPositiveFactorRange);
    check(motionScale, d.motionScale, kPositiveFactorRange);
    check(motionLevelScale, d.motionLevelScale, kPositiveFactorRange);
    check(localFlickerThreshold, d.localFlickerThreshold, kFlickerRange);
    check(frameFlickerThreshold, d.frameFlickerThreshold, kFlickerRange);
}

bool ValidatedSettings::mixesOriginal() const {
    // Shares end at 1, so "not 1" means below 1: amounts of 1 and {1, 0.5, 1} answer true.
    return mixWithOriginalOn != 0 && (mixAmount != 1.0f || channelMixAmount[0] != 1.0f ||
                                      channelMixAmount[1] != 1.0f || channelMixAmount[2] != 1.0f);
}

}  // namespace brelka
