// ProfileMatrixSet: the three per-channel matrices of a noise profile that the user can
// adjust. A matrix has one row per brightness band (9 bands of 32 levels over 0..256).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace brelka {

inline constexpr int kProfileBands = 9;
inline constexpr int kProfileChannels = 3;
inline constexpr int kProfileRowWeights = 5;

struct ProfileMatrixRow {
    float level = 1.0f;
    float weights[kProfileRowWeights] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    int32_t count = 0;       // measurements merged into the row; 0 when not measured
    uint8_t estimated = 0;   // the level was derived from other rows
    uint8_t marked = 0;      // the mark the caller gave when it set the row
    uint8_t high = 0;        // level > 3
    uint8_t padding = 0;     // always 0, so rows compare and hash by their bytes
};

struct ProfileMatrix {
    ProfileMatrixRow rows[kProfileBands];
};

struct ProfileMatrixSet {
    int32_t channelCount = kProfileChannels;  // always 3
    ProfileMatrix matrices[kProfileChannels];

    // Every row back to its default: six floats 1.0, count 0, flags 0.
    void reset() { *this = ProfileMatrixSet(); }
    // Repairs a channel count other than 3; answers whether it did.
    bool repair();
};

static_assert(sizeof(ProfileMatrixRow) == 32);
static_assert(offsetof(ProfileMatrixRow, count) == 24);
static_assert(offsetof(ProfileMatrixRow, estimated) == 28);
static_assert(sizeof(ProfileMatrix) == 288);
static_assert(sizeof(ProfileMatrixSet) == 868);
static_assert(offsetof(ProfileMatrixSet, matrices) == 4);
static_assert(std::is_trivially_copyable_v<ProfileMatrixSet>);

inline bool ProfileMatrixSet::repair() {
    if (channelCount == kProfileChannels) return false;
    channelCount = kProfileChannels;
    return true;
}

}  // namespace brelka
