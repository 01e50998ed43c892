// The collapsible groups of the filter-settings panels whose collapsed state travels with
// the settings record, one byte each (1 = collapsed). The bytes follow the list's order: the
// first seventeen fill the record's first block of group states, the rest its second block.
#pragma once

#include "engine/core/user_filter_parameters.h"

#include <cstddef>
#include <cstdint>

namespace brelka {

enum class FilterGroup : int {
    SpatialAmountFrequencies = 0,
    SpatialNoiseLevel,
    ArtifactRemoval,
    ArtifactRemovalFrequencies,
    EdgeSmoothing,
    Sharpening,
    SharpeningChannels,
    NoiseLevelFrequencies,
    SpatialAmount,
    FilterTuningAssist,
    Chrominance,
    SharpeningHigh,
    SharpeningMid,
    SharpeningLow,
    DustAndScratches,
    RepeatedFrames,
    RepeatedFramesCheck,
    JitterOfDetails,
    TemporalNoise,
    TemporalAmount,
    Mix,
};
inline constexpr int kFilterGroupCount = 21;

// The groups whose bytes lie in the first block.
inline constexpr size_t kFirstGroupBlock = 17;

inline uint8_t& groupStateByte(UserFilterParameters& settings, FilterGroup group) {
    const auto index = static_cast<size_t>(group);
    return index < kFirstGroupBlock ? settings.groupCollapsed[index] : settings.groupCollapsed2[index - kFirstGroupBlock];
}

inline uint8_t groupStateByte(const UserFilterParameters& settings, FilterGroup group) {
    return groupStateByte(const_cast<UserFilterParameters&>(settings), group);
}

}  // namespace brelka
