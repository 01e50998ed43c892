// Record operations of preset variants: preview modes, equality, content hash and the copy
// that keeps the editor's panel states.
#include "engine/runtime/hash.h"
#include "engine/profile/files/kfp_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace brelka {

namespace {

template <class T, size_t N>
void fill(T (&array)[N], T value) {
    std::fill(std::begin(array), std::end(array), value);
}

// Spatial noise reduction at 90 % for every channel and in full for every band.
void applyFullReduction(UserFilterParameters& r) {
    fill(r.channelReduction, 0.9f);
    fill(r.bandReduction, 1.0f);
}

// The spatial filter on with neutral settings besides the noise reduction amounts.
void applyNeutralSpatial(UserFilterParameters& r) {
    r.temporalAmount = 1.0f;
    r.spatialFilterOn = 1;
    r.overallNoiseLevel = 1.0f;
    fill(r.bandNoiseLevel, 1.0f);
    fill(r.channelNoiseLevel, 1.0f);
    r.artifactRemovalOn = 1;
    r.dotThreshold = 1.5f;
    r.lineThreshold = 1.5f;
    fill(r.artifactBandThreshold, 1.0f);
    r.edgeSmoothingOn = 0;
    r.edgeSmoothing[0] = 0.5f;
    r.edgeSmoothing[1] = 0.3f;
    r.edgeSmoothing[2] = 0.0f;
    r.detailEnhanceOn = 0;
    r.detailChannelAmount[0] = 1.0f;
    r.detailChannelAmount[1] = 0.0f;
    r.detailChannelAmount[2] = 0.0f;
    r.detailAmount = 1.0f;
    fill(r.detailBandAmount, 1.0f);
    r.sharpeningOn = 0;
    r.preventOverSharpening = 1;
    r.channelSharpening[0] = 1.0f;
    r.channelSharpening[1] = 0.0f;
    r.channelSharpening[2] = 0.0f;
    r.bandSharpening[0] = 1.0f;
    r.bandSharpening[1] = 0.0f;
    r.bandSharpening[2] = 0.0f;
    fill(r.sharpeningRange, 1);
    r.spatialQualityMode = 0;
}

// The temporal filter alone, showing the mask `maskMode`.
void applyTemporalOnly(UserFilterParameters& r, int32_t maskMode) {
    r.maskDisplayMode = maskMode;
    r.spatialFilterOn = 0;
    r.dustFilterOn = 0;
    r.temporalAmount = 1.0f;
}

// The switch that a mode needs (null for modes without one); for const and mutable records.
template <class Record>
auto modeSwitch(Record& r, int mode) -> decltype(&r.spatialFilterOn) {
    switch (mode) {
        case 2:
        case 4: return &r.spatialFilterOn;
        case 3:
        case 5:
        case 6: return &r.temporalFilterOn;
        default: return nullptr;
    }
}

// The copy that the content hash is taken of.
UserFilterParameters normalisedCopy(const UserFilterParameters& record) {
    UserFilterParameters r = record;
    fill(r.reserved, uint8_t{0});
    fill(r.description, '\0');
    // The panel states do not change a frame.
    fill(r.groupCollapsed, uint8_t{0});
    fill(r.groupCollapsed2, uint8_t{0});

    // Settings of switched-off filter parts. Only values that nothing reads while their
    // switch is off are cleared: a hash that ignored a used value would keep stale results.
    if (r.artifactRemovalOn == 0) {
        r.dotThreshold = 0.0f;
        r.lineThreshold = 0.0f;
        fill(r.artifactBandThreshold, 0.0f);
    }
    if (r.edgeSmoothingOn == 0) fill(r.edgeSmoothing, 0.0f);
    if (r.sharpeningOn == 0) {
        r.preventOverSharpening = 0;
        fill(r.channelSharpening, 0.0f);
        fill(r.bandSharpening, 0.0f);
        fill(r.sharpeningRange, 0);
    }
    if (r.mixWithOriginalOn == 0) {
        r.mixAmount = 0.0f;
        fill(r.channelMixAmount, 0.0f);
    }
    if (r.temporalFilterOn == 0) {
        // Without the temporal filter no neighbour frame is used and the dust filter is off.
        r.temporalRadius = 0;
        r.dustFilterOn = 0;
    }
    if (r.dustFilterOn == 0) {
        r.dustMode = 0;
        r.dustThreshold = 0.0f;
        r.dustAmount = 0.0f;
    }
    return r;
}

}  // namespace

void applyPresetMode(UserFilterParameters& r, int mode) {
    switch (mode) {
        case 2: applyFullReduction(r); break;
        case 3:
            applyFullReduction(r);
            applyNeutralSpatial(r);
            break;
        case 4:
            r = kFactoryDefaultSettings;
            applyFullReduction(r);
            r.temporalFilterOn = 0;
            break;
        case 5: applyTemporalOnly(r, 1); break;
        case 6: applyTemporalOnly(r, 2); break;
        default: break;
    }
}

void copyWithPresetMode(UserFilterParameters& target, const UserFilterParameters& source, int mode) {
    target = source;
    applyPresetMode(target, mode);
}

uint8_t presetModeSwitch(const UserFilterParameters& record, int mode) {
    const uint8_t* value = modeSwitch(record, mode);
    return value != nullptr ? *value : 0;
}

void setPresetModeSwitch(UserFilterParameters& record, int mode) {
    if (uint8_t* value = modeSwitch(record, mode)) *value = 1;
}

bool filterPresetsEqual(const UserFilterParameters& a, const UserFilterParameters& b) {
    return std::memcmp(&a, &b, sizeof(UserFilterParameters)) == 0;
}

uint64_t presetContentHash(const UserFilterParameters& record) {
    const UserFilterParameters copy = normalisedCopy(record);
    return hashBytes(&copy, sizeof copy);
}

uint64_t presetContentHashIgnoringFirstSwitch(const UserFilterParameters& record) {
    UserFilterParameters copy = record;
    copy.spatialFilterOn = 0;
    copy = normalisedCopy(copy);
    return hashBytes(&copy, sizeof copy);
}

void assignKeepingLocalFields(UserFilterParameters& target, const UserFilterParameters& source) {
    if (&target == &source) return;
    UserFilterParameters copy = source;
    std::memcpy(copy.groupCollapsed, target.groupCollapsed, sizeof copy.groupCollapsed);
    std::memcpy(copy.groupCollapsed2, target.groupCollapsed2, sizeof copy.groupCollapsed2);
    target = copy;
}

}  // namespace brelka
