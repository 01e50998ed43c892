// The per-channel noise level table and the small operations on it.
//
// A noise parameter record carries its measured noise levels in one block of 1305 floats.
// For channel c (0..4), band b (0..4) and brightness level j (0..15) the block holds:
//   three scalars per channel              at c, 5 + c, 10 + c
//   a block of 40 floats                   at 15..54 (not indexed by channel)
//   two entries per band and channel       at 55 + 5b + c, 480 + 5b + c
//   three entries per band, channel, level at 80 + 80b + 16c + j, 505 + ..., 905 + ...
// An entry equal to kLevelUnset has not been measured; files of older versions used
// kLevelUnsetOld for the same purpose.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace brelka {

inline constexpr int kLevelTableSize = 1305;
inline constexpr int kLevelChannels = 5;
inline constexpr int kLevelBands = 5;
inline constexpr int kBrightnessLevels = 16;
inline constexpr float kLevelUnset = -1000000.0f;
inline constexpr float kLevelUnsetOld = -1.0f;
// Smallest magnitude a scaled entry keeps, so a measured level never becomes 0.
inline constexpr float kLevelMinMagnitude = 0.000001f;
inline constexpr int kScaleVariationMaxScales = 8;

using LevelTable = std::span<float, kLevelTableSize>;
using ConstLevelTable = std::span<const float, kLevelTableSize>;

// Index of scalar `set` (0..2) of channel c.
constexpr int levelScalarIndex(int set, int c) { return 5 * set + c; }
inline constexpr int kLevelBlockStart = 15;
inline constexpr int kLevelBlockSize = 40;
// Index of per-band entry `set` (0..1) of band b, channel c.
constexpr int levelBandIndex(int set, int b, int c) { return (set == 0 ? 55 : 480) + 5 * b + c; }
// Index of per-level entry `set` (0..2) of band b, channel c, brightness level j.
constexpr int levelEntryIndex(int set, int b, int c, int j) {
    constexpr int start[3] = {80, 505, 905};
    return start[set] + 80 * b + 16 * c + j;
}

// Marks every entry of the table unset.
void clearLevelTable(LevelTable table);

// Multiplies every set entry of channel `channel` (its 3 scalars, 2 x 5 per-band entries and
// 3 x 5 x 16 per-level entries) by `factor`. A product of magnitude below kLevelMinMagnitude
// becomes kLevelMinMagnitude with the product's sign (0 becomes +kLevelMinMagnitude). Unset
// entries and the other channels stay as they are; a channel outside 0..4 changes nothing.
void scaleChannelLevels(LevelTable table, int channel, float factor);

// Replaces the old unset marker by kLevelUnset in every channel entry (scalars, per-band and
// per-level entries of all channels). The 40-float block is left alone.
void upgradeUnsetMarkers(LevelTable table);

// Reverses the byte order of every float of the table.
void swapLevelTableBytes(LevelTable table);

// Maps the three-character version tag at the start of a stored file to its version code:
// "@ ." 0, "@ ;" 1, "10h" 2, "11h" 3, "20p" 4, "20q" 5, "20r" 6, "301" 7, "502" 8,
// "800" 9, "801" 10, "802" 11, "805" 12, "50d" 13; every other tag (and a shorter one) -1.
int decodeVersionTag(std::string_view tag);

// Relative variation of `plane` (width x height, row-major) at successive 2 x 2 mean
// reductions: out[s] = sqrt(mean((x - m)^2)) / m with m the mean of scale s. Stops when a
// scale has at most 3 samples, its mean is 0, kScaleVariationMaxScales values are written,
// or `out` is full. `plane` is not changed; the reductions go to `scratch`, which holds at
// least (width / 2) x (height / 2) floats. Answers the number of values written.
int scaleVariation(std::span<const float> plane, std::span<float> scratch, std::span<float> out,
                   int64_t width, int64_t height);

}  // namespace brelka
