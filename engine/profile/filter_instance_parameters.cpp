// The filter instance's block filter parameters: the three plane blocks derived from the
// parameter template and the settings, the temporal blend and the tile geometry.
//
// How the settings scale the template, per plane p (luma, Cr, Cb) and level l (high, mid,
// low, very low, ultra low):
//   noiseScale[l]          x band noise level[l] x overall noise level x channel noise level[p]
//   reduction[l]           x band reduction[l] x channel reduction[p]; 0 with the spatial filter off
//   levelBoost[l], l < 3   x artifact band threshold[l]; 0 with artifact removal off
//   matchStrength[l]       x line threshold / 1.5 (l < 3); 0 with artifact removal off
//   matchParameter[l]      x dot threshold / 1.5 (l < 3)
//   structureSmoothing[l]  x edge smoothing[l] (l < 3); 0 with edge smoothing off
//   sharpening[l]          x band sharpening[l] (l < 3) x channel sharpening[p]; 0 with sharpening off
//   sharpenPasses[l]       the sharpening range of band l (l < 3)
//   sharpenDisable         prevent over-sharpening
//   overallStrength        x detail amount x detail channel amount[p]; 0 with detail enhancement off
//   mode                   kFilterModeByQuality[spatial quality mode]
// The factors come from the validated view: finite and within their ranges.
#include "engine/profile/filter_instance.h"

#include "engine/runtime/fatal_error.h"

#include <algorithm>
#include <cmath>

namespace brelka {

namespace {

constexpr uint64_t kNoSettingsId = 0x8F1A0020;

double finiteOrOne(float value) { return std::isfinite(value) ? value : 1.0; }

void scaleSettings(PlaneFilterSettings& block, const ValidatedSettings& s, int p) {
    const UserFilterParameters& d = kFactoryDefaultSettings;
    const float overallNoise = s.overallNoiseLevel;
    const float channelNoise = s.channelNoiseLevel[p];
    const float channelReduction = s.channelReduction[p];
    const float channelSharpening = s.channelSharpening[p];
    const bool spatialOn = s.spatialFilterOn != 0;
    const bool artifactOn = s.artifactRemovalOn != 0;
    const bool edgeOn = s.edgeSmoothingOn != 0;
    const bool sharpenOn = s.sharpeningOn != 0;
    for (int l = 0; l < kMaxPlaneLevels; ++l) {
        const bool fine = l < 3;
        block.noiseScale[l] *= s.bandNoiseLevel[l] * overallNoise * channelNoise;
        block.reduction[l] = spatialOn ? block.reduction[l] * s.bandReduction[l] * channelReduction : 0.0f;
        if (fine) {
            block.levelBoost[l] *= artifactOn ? s.artifactBandThreshold[l] : 0.0f;
            block.matchStrength[l] *= artifactOn ? s.lineThreshold / d.lineThreshold : 0.0f;
            block.matchParameter[l] *= s.dotThreshold / d.dotThreshold;
            block.structureSmoothing[l] *= edgeOn ? s.edgeSmoothing[l] : 0.0f;
            block.sharpening[l] *= sharpenOn ? s.bandSharpening[l] * channelSharpening : 0.0f;
            block.sharpenPasses[l] = s.sharpeningRange[l];
        } else {
            if (!edgeOn) block.structureSmoothing[l] = 0.0f;
            block.sharpening[l] *= sharpenOn ? channelSharpening : 0.0f;
        }
    }
    block.sharpenDisable = s.preventOverSharpening != 0 ? 1 : 0;
    block.overallStrength *= s.detailEnhanceOn != 0 ? s.detailAmount * s.detailChannelAmount[p] : 0.0f;
    block.mode = kFilterModeByQuality[static_cast<size_t>(s.spatialQualityMode)];
}

}  // namespace

int32_t FilterInstance::frequencyBandCount(const UserFilterParameters& s, bool full) {
    if (full || s.bandReduction[4] > 0.0f) return 5;
    if (s.bandReduction[3] > 0.0f) return 4;
    if (s.bandReduction[2] > 0.0f) return 3;
    const bool sharpenMid = s.sharpeningOn != 0 && (s.bandSharpening[1] > 0.0f || s.bandSharpening[2] > 0.0f);
    const bool detailMid = s.detailEnhanceOn != 0 && (s.detailBandAmount[1] > 0.0f || s.detailBandAmount[2] > 0.0f);
    return s.bandReduction[1] > 0.0f || sharpenMid || detailMid ? 3 : 2;
}

bool FilterInstance::derivePlaneParameters(bool full, int32_t temporalRadius) {
    if (settings_ == nullptr) {
        reportFatal(kTitleAssertion, "Filter settings are not set", __func__, __LINE__, kNoSettingsId, 0);
        return false;
    }
    const ValidatedSettings& s = refreshSettings();
    const PlaneFilterSettings& base = template_ != nullptr ? *template_ : kDefaultPlaneTemplate;
    const int64_t levels = full ? kMaxPlaneLevels : std::min<int64_t>(frequencyBandCount(s, false) + 1, kMaxPlaneLevels);
    for (int p = 0; p < 3; ++p) {
        PlaneFilterSettings block = base;
        block.repair();
        scaleSettings(block, s, p);
        block.levelCount = levels;
        planes_[p] = block;
    }

    temporalBlend_ = 1.0f;
    const int32_t effectiveRadius = temporalRadius >= 0 ? temporalRadius : s.effectiveTemporalRadius();
    if (effectiveRadius > 0) {
        const double strength = finiteOrOne(frameState_.temporalStrength);
        const double radius = effectiveRadius;
        const double threshold = s.temporalNoiseLevel;
        const double rst = radius * strength * threshold;
        const double blend = std::sqrt(2.0 * strength * rst + 1.0) / (2.0 * rst + 1.0);
        temporalBlend_ = std::isfinite(blend) ? static_cast<float>(blend) : 1.0f;
    }

    // The profile's size class limits the levels that count for the tile geometry.
    const DeviceNoiseProfile& profile = profile_ != nullptr ? *profile_ : working_;
    const int64_t measured = kMeasuredLevelsBySizeClass[static_cast<size_t>(checkedSizeClass(profile.noiseModel.sizeClass))];
    tileSize_ = 0;
    tileOverlap_ = 0;
    for (const PlaneFilterSettings& block : planes_) {
        const int used = static_cast<int>(std::min(checkedLevelCount(block), measured));
        tileSize_ = std::max(tileSize_, kTileSizeByLevels[static_cast<size_t>(used)]);
        tileOverlap_ = std::max(tileOverlap_, tileOverlapFor(static_cast<int>(checkedFilterMode(block)), used));
    }
    return true;
}

int64_t FilterInstance::pyramidBlockSize(bool allBands) const {
    int64_t levels = kMaxPlaneLevels;
    if (!allBands) {
        levels = 0;
        for (const PlaneFilterSettings& block : planes_) levels = std::max(levels, checkedLevelCount(block));
    }
    return int64_t{1} << levels;
}

}  // namespace brelka
