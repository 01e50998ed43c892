// NoiseModel: the noise model of a device noise profile, measured from a uniform area of a
// frame. It is copied, compared and hashed as one block, so it holds no implicit padding.
#pragma once

#include "engine/core/aft_noise_params.h"
#include "engine/core/noise_parameters.h"
#include "engine/core/record_limits.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace brelka {

inline constexpr int kNoiseTableCount = 6;
inline constexpr int kMotionLevels = 16;

// How much better a small motion search matches on unrelated blocks of the profile's frame,
// per pyramid level: the floors below which the motion search treats an improvement as
// noise. floor16: 16 x 16 blocks searched within 2 pixels; floor32: 32 x 32 blocks within 1.
// (32 words; a byte swap turns each word separately.)
struct MotionNoiseFloors {
    float floor16[kMotionLevels] = {};
    float floor32[kMotionLevels] = {};
};
static_assert(sizeof(MotionNoiseFloors) == 128);

// Channel use per channel mode: mode 0 measures all three channels, modes 1 and 2 the
// first channel only.
inline constexpr uint8_t kChannelUse[kColourModelCount][3] = {{1, 1, 1}, {1, 0, 0}, {1, 0, 0}};

inline constexpr int32_t kDefaultChannelMode = 1;

struct NoiseModel {
    // Which channels the model measures (the colour model: 0 RGB, 1 YCrCb, 2 YCrCb with
    // equal weights).
    int32_t channelMode = kDefaultChannelMode;
    // Tables 0..2: the sample's three planes; 3..5: the same pixels in the colour model.
    NoiseParameters tables[kNoiseTableCount];
    AFT_NoiseParams channelParams[3];
    MotionNoiseFloors auxBlock;
    float statistics[3] = {};  // the mean level of each channel of the sample
    uint8_t built = 0;         // 1 when the model is valid for filtering
    uint8_t reserved[7] = {};
    int32_t sizeClass = 0;     // 0..5, from the smaller side of the analysed area
    uint8_t warnings[3] = {};  // clipped-channel warnings; each halves the quality rating
    uint8_t padding = 0;       // always 0

    // Puts channelMode and sizeClass back to their defaults when they are out of range;
    // answers whether anything changed.
    bool repair();
};

static_assert(offsetof(NoiseModel, tables) == 4);
static_assert(offsetof(NoiseModel, channelParams) == 4 + 6 * 8020);
static_assert(offsetof(NoiseModel, auxBlock) == 48736);
static_assert(offsetof(NoiseModel, statistics) == 48864);
static_assert(offsetof(NoiseModel, built) == 48876);
static_assert(offsetof(NoiseModel, sizeClass) == 48884);
static_assert(offsetof(NoiseModel, warnings) == 48888);
// 48,891 bytes of fields and one byte that pads the block to a multiple of four.
static_assert(sizeof(NoiseModel) == 48892);
static_assert(std::is_trivially_copyable_v<NoiseModel>);

// The channel mode checked for use as an index.
constexpr int32_t checkedChannelMode(int32_t mode) {
    return checkedValue(mode, 0, kColourModelCount - 1, kDefaultChannelMode);
}
constexpr int32_t checkedSizeClass(int32_t sizeClass) {
    return checkedValue(sizeClass, 0, kSizeClassCount - 1, 0);
}
constexpr bool channelUsed(int32_t channelMode, int channel) {
    return channel >= 0 && channel < 3 && kChannelUse[checkedChannelMode(channelMode)][channel] != 0;
}

inline bool NoiseModel::repair() {
    bool changed = repairValue(channelMode, 0, kColourModelCount - 1, kDefaultChannelMode);
    changed |= repairValue(sizeClass, 0, kSizeClassCount - 1, 0);
    return changed;
}

}  // namespace brelka
