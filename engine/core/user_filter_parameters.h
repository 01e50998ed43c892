// UserFilterParameters: the 2,828-byte filter settings of one preset variant. Preset files
// and instance data store it byte for byte, variants compare it byte for byte, and caches
// key on its hash, so every byte has a fixed place and the padding is explicit (always 0).
//
// Band arrays run from the finest band: high, mid, low, very low, ultra low. Channel arrays
// run luminance, Cr, Cb. The member initialisers are the factory defaults.
#pragma once

#include "engine/core/record_limits.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace brelka {

inline constexpr size_t kSettingsDescriptionSize = 2048;

struct UserFilterParameters {
    // Spatial filter.
    uint8_t spatialFilterOn = 1;
    uint8_t padding0[3] = {};
    float overallNoiseLevel = 1.0f;
    float bandNoiseLevel[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float bandReduction[5] = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    float channelNoiseLevel[3] = {1.0f, 1.0f, 1.0f};
    float channelReduction[3] = {0.4f, 0.8f, 0.8f};
    uint8_t artifactRemovalOn = 1;
    uint8_t padding1[3] = {};
    float dotThreshold = 1.5f;
    float lineThreshold = 1.5f;
    float artifactBandThreshold[3] = {1.0f, 1.0f, 1.0f};
    uint8_t edgeSmoothingOn = 0;
    uint8_t padding2[3] = {};
    float edgeSmoothing[3] = {0.5f, 0.3f, 0.0f};
    // Detail enhancement of the spatial filter, not shown in the editor.
    uint8_t detailEnhanceOn = 0;
    uint8_t padding3[3] = {};
    float detailChannelAmount[3] = {1.0f, 0.0f, 0.0f};
    float detailAmount = 1.0f;
    float detailBandAmount[3] = {1.0f, 1.0f, 1.0f};
    // Sharpening.
    uint8_t sharpeningOn = 0;
    uint8_t preventOverSharpening = 1;
    uint8_t padding4[2] = {};
    float channelSharpening[3] = {1.0f, 0.0f, 0.0f};
    float bandSharpening[3] = {1.0f, 0.0f, 0.0f};
    // Collapsed states of the side-panel groups (1 = collapsed); local to an editor. New
    // settings show every group collapsed except the spatial noise-reduction amount (byte 180).
    uint8_t groupCollapsed[33] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};

    // Temporal filter.
    uint8_t temporalFilterOn = 1;
    uint8_t padding5[2] = {};
    int32_t temporalRadius = 2;         // frames on each side, 1..5 in the editor
    float temporalNoiseLevel = 1.0f;    // also scales the motion search thresholds
    uint8_t adaptToChangingNoise = 0;   // re-estimate the noise while rendering
    uint8_t dustFilterOn = 0;
    uint8_t padding6[2] = {};
    int32_t dustMode = 0;               // 0 normal, 1 aggressive
    float dustThreshold = 1.5f;
    uint8_t legacyRepeatedFrames = 0;   // older records only; 0 after an upgrade
    uint8_t padding7[3] = {};
    int32_t repeatRateMode = 0;         // 0 the repeat rate below, 1 measured, 2 fixed at 1
    float repeatRate = 1.0f;            // 1 = no repeated frames
    uint8_t groupCollapsed2[17] = {1, 1, 1, 1, 1};  // local to an editor
    uint8_t padding8[3] = {};
    int32_t spatialQualityMode = 0;
    int32_t currentPanelTab = 0;        // 0..2
    uint8_t mixWithOriginalOn = 0;
    uint8_t padding9[3] = {};
    float mixAmount = 0.75f;            // 1 = no mixing
    float channelMixAmount[3] = {1.0f, 1.0f, 1.0f};
    float temporalGamma = 1.0f;         // exponent of the temporal residual weights
    int32_t colourMode = 0;             // 1 = filter the luminance only
    float temporalAmount = 1.0f;
    float dustAmount = 1.0f;
    uint32_t temporalQualityMode = 0;
    uint8_t extendedJitter = 0;
    uint8_t detailMode = 0;             // bands of the jitter filter: 0 all, 1 high to low, 2 the two lowest
    uint8_t flickerMode = 0;            // 1 = strongest frame flicker correction
    uint8_t framePairMode = 0;          // 1 = the wider table of frame pairs
    float jitterThreshold = 1.0f;
    uint8_t motionSmoothing = 0;        // smooth the motion vectors at the finest level
    uint8_t framePairsOn = 0;           // weigh neighbours in pairs
    uint8_t motionScaleMode = 0;        // 1 = the motion thresholds ignore the noise level
    uint8_t padding10 = 0;
    float motionScale = 1.0f;
    float motionLevelScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t sharpeningRange[3] = {1, 1, 1};  // 0 narrower, 1 normal, 2 wider
    float localFlickerThreshold = 0.0f;
    float frameFlickerThreshold = 0.0f;
    int32_t maskDisplayMode = 0;        // 0 none, 1 temporal filter mask, 2 local flicker mask

    uint8_t reserved[412] = {};         // not part of the settings' hash
    char formatMagic[4] = {'5', '0', 'd', '\0'};
    char description[kSettingsDescriptionSize] = {};  // UTF-8, NUL-terminated

    // Puts the fields that select table entries or behaviours back to their defaults when
    // they are out of range and terminates the description; answers whether anything
    // changed. Called where a record is read or copied in.
    bool repair();
};

static_assert(sizeof(UserFilterParameters) == 2828);
static_assert(std::is_trivially_copyable_v<UserFilterParameters>);
static_assert(offsetof(UserFilterParameters, overallNoiseLevel) == 4);
static_assert(offsetof(UserFilterParameters, bandReduction) == 28);
static_assert(offsetof(UserFilterParameters, channelNoiseLevel) == 48);
static_assert(offsetof(UserFilterParameters, channelReduction) == 60);
static_assert(offsetof(UserFilterParameters, artifactRemovalOn) == 72);
static_assert(offsetof(UserFilterParameters, dotThreshold) == 76);
static_assert(offsetof(UserFilterParameters, artifactBandThreshold) == 84);
static_assert(offsetof(UserFilterParameters, edgeSmoothingOn) == 96);
static_assert(offsetof(UserFilterParameters, edgeSmoothing) == 100);
static_assert(offsetof(UserFilterParameters, detailEnhanceOn) == 112);
static_assert(offsetof(UserFilterParameters, detailChannelAmount) == 116);
static_assert(offsetof(UserFilterParameters, detailAmount) == 128);
static_assert(offsetof(UserFilterParameters, detailBandAmount) == 132);
static_assert(offsetof(UserFilterParameters, sharpeningOn) == 144);
static_assert(offsetof(UserFilterParameters, preventOverSharpening) == 145);
static_assert(offsetof(UserFilterParameters, channelSharpening) == 148);
static_assert(offsetof(UserFilterParameters, bandSharpening) == 160);
static_assert(offsetof(UserFilterParameters, groupCollapsed) == 172);
static_assert(offsetof(UserFilterParameters, temporalFilterOn) == 205);
static_assert(offsetof(UserFilterParameters, temporalRadius) == 208);
static_assert(offsetof(UserFilterParameters, temporalNoiseLevel) == 212);
static_assert(offsetof(UserFilterParameters, adaptToChangingNoise) == 216);
static_assert(offsetof(UserFilterParameters, dustFilterOn) == 217);
static_assert(offsetof(UserFilterParameters, dustMode) == 220);
static_assert(offsetof(UserFilterParameters, dustThreshold) == 224);
static_assert(offsetof(UserFilterParameters, legacyRepeatedFrames) == 228);
static_assert(offsetof(UserFilterParameters, repeatRateMode) == 232);
static_assert(offsetof(UserFilterParameters, repeatRate) == 236);
static_assert(offsetof(UserFilterParameters, groupCollapsed2) == 240);
static_assert(offsetof(UserFilterParameters, spatialQualityMode) == 260);
static_assert(offsetof(UserFilterParameters, currentPanelTab) == 264);
static_assert(offsetof(UserFilterParameters, mixWithOriginalOn) == 268);
static_assert(offsetof(UserFilterParameters, mixAmount) == 272);
static_assert(offsetof(UserFilterParameters, channelMixAmount) == 276);
static_assert(offsetof(UserFilterParameters, temporalGamma) == 288);
static_assert(offsetof(UserFilterParameters, colourMode) == 292);
static_assert(offsetof(UserFilterParameters, temporalAmount) == 296);
static_assert(offsetof(UserFilterParameters, dustAmount) == 300);
static_assert(offsetof(UserFilterParameters, temporalQualityMode) == 304);
static_assert(offsetof(UserFilterParameters, extendedJitter) == 308);
static_assert(offsetof(UserFilterParameters, detailMode) == 309);
static_assert(offsetof(UserFilterParameters, jitterThreshold) == 312);
static_assert(offsetof(UserFilterParameters, motionSmoothing) == 316);
static_assert(offsetof(UserFilterParameters, motionScale) == 320);
static_assert(offsetof(UserFilterParameters, motionLevelScale) == 324);
static_assert(offsetof(UserFilterParameters, sharpeningRange) == 340);
static_assert(offsetof(UserFilterParameters, localFlickerThreshold) == 352);
static_assert(offsetof(UserFilterParameters, frameFlickerThreshold) == 356);
static_assert(offsetof(UserFilterParameters, maskDisplayMode) == 360);
static_assert(offsetof(UserFilterParameters, reserved) == 364);
static_assert(offsetof(UserFilterParameters, formatMagic) == 776);
static_assert(offsetof(UserFilterParameters, description) == 780);

// The constant record of factory defaults (the settings of a new preset).
inline constexpr UserFilterParameters kFactoryDefaultSettings{};
const UserFilterParameters& factoryDefaultSettings();

// The fields that select table entries, checked again where they are used as indices.
constexpr int32_t checkedTemporalRadius(const UserFilterParameters& s) {
    return checkedValue(s.temporalRadius, 0, kMaxTemporalRadius, kFactoryDefaultSettings.temporalRadius);
}
constexpr int32_t checkedSpatialQualityMode(const UserFilterParameters& s) {
    return checkedValue(s.spatialQualityMode, 0, kQualityModeCount - 1, 0);
}
constexpr uint32_t checkedTemporalQualityMode(const UserFilterParameters& s) {
    return checkedValue<uint32_t>(s.temporalQualityMode, 0, kQualityModeCount - 1, 0);
}
constexpr int32_t checkedSharpeningRange(const UserFilterParameters& s, int band) {
    return band < 0 || band >= 3 ? 1 : checkedValue(s.sharpeningRange[band], 0, kMaxSharpenPasses, 1);
}
constexpr int32_t checkedDetailMode(const UserFilterParameters& s) {
    return checkedValue<int32_t>(s.detailMode, 0, 2, 0);
}
constexpr int32_t checkedColourMode(const UserFilterParameters& s) {
    return checkedValue(s.colourMode, 0, kColourModelCount - 1, 0);
}
constexpr int32_t checkedMaskDisplayMode(const UserFilterParameters& s) {
    return checkedValue(s.maskDisplayMode, 0, 2, 0);
}

}  // namespace brelka
