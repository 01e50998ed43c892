/*
 * Checks a settings record field by field against fixed ranges, taking replacements from the
 * factory defaults, and reports whether anything had to change.
 */
#include "engine/core/user_filter_parameters.h"

namespace brelka {

const UserFilterParameters& factoryDefaultSettings() { return kFactoryDefaultSettings; }

bool UserFilterParameters::repair() {
    const UserFilterParameters& d = kFactoryDefaultSettings;
    // Results are gathered with |=, which does not short-circuit, so every field is checked even
    // after an earlier one has changed.
    bool changed = repairValue(temporalRadius, 0, kMaxTemporalRadius, d.temporalRadius);
    changed |= repairValue(spatialQualityMode, 0, kQualityModeCount - 1, d.spatialQualityMode);
    changed |= repairValue<uint32_t>(temporalQualityMode, 0, kQualityModeCount - 1, d.temporalQualityMode);
    for (int band = 0; band < 3; ++band) {
        changed |= repairValue(sharpeningRange[band], 0, kMaxSharpenPasses, d.sharpeningRange[band]);
    }
    changed |= repairValue<uint8_t>(detailMode, 0, 2, d.detailMode);
    changed |= repairValue(colourMode, 0, kColourModelCount - 1, d.colourMode);
    changed |= repairValue(dustMode, 0, 1, d.dustMode);
    changed |= repairValue(repeatRateMode, 0, 2, d.repeatRateMode);
    changed |= repairValue(maskDisplayMode, 0, 2, d.maskDisplayMode);
    changed |= repairValue(currentPanelTab, 0, 2, d.currentPanelTab);
    // Only the last byte is tested: a zero there bounds the text whatever precedes it, and a
    // shorter description stays untouched.
    if (description[kSettingsDescriptionSize - 1] != '\0') {
        description[kSettingsDescriptionSize - 1] = '\0';
        changed = true;
    }
    return changed;
}

}  // namespace brelka
