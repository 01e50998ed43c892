// The temporal window of the device temporal pass: the effective radius, the numbering of
// the side frames, the noise weights and the frame pairs taken from the pair tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brelka {

// The most frames on each side of the central frame.
inline constexpr int kTemporalMaxSide = 5;

// A table of candidate pairs as the driver keeps it: the most pairs taken, the number of
// candidates, a spare word, then the first offsets (from word 3) and the second offsets (from
// word 19) of the candidates in units of the radius.
struct GPUTemporalPairTable {
    int64_t maximum;
    int64_t candidates;
    int64_t spare;
    std::array<int64_t, 16> first;
    std::array<int64_t, 16> second;
};
static_assert(sizeof(GPUTemporalPairTable) == 35 * 8);

inline constexpr GPUTemporalPairTable kShortPairTable = {1, 3, 0, {-1, -1, +1}, {+1, -2, +2}};
inline constexpr GPUTemporalPairTable kLongPairTable = {
    4, 10, 0, {-1, -1, -2, -2, -1, -1, -2, +1, +1, +2}, {+1, +2, +1, +2, -2, -3, -3, +2, +3, +3}};

// R: the radius truncated after adding 0.95 (1.0 gives 1, 1.1 gives 2), at most n (the frames
// available on each side) and never below 0.
int temporalRadius(float radius, int n);
// The long table when the pair mode is 1 and n >= 2 R, else the short one.
const GPUTemporalPairTable& temporalPairTable(int pairMode, int n, int r);
// The number of the side frame at `offset` (not 0): +k is 2k - 1, -k is 2k.
int sideFrameNumber(int offset);
// 2 n + 1 noise weights: entry 0 the radius, entries 1 to 2 n the radius x 0.64000005.
std::vector<float> temporalNoiseWeights(float radius, int n);

struct TemporalPair {
    int first;   // offsets from the central frame
    int second;
};
struct TemporalPairSelection {
    std::vector<TemporalPair> pairs;
    std::array<bool, 2 * kTemporalMaxSide + 1> marked{};  // by side-frame number
    int frames = 0;                                       // F: the frames marked
};
// Walks the table's candidates in order: both offsets scaled by r, kept when both lie within
// +-n and both frames are present (frameSlots[number - 1] >= 0), both frames marked; stops at
// the table's maximum.
TemporalPairSelection selectTemporalPairs(const GPUTemporalPairTable& table, int r, int n,
                                          std::span<const int64_t> frameSlots);

}  // namespace brelka
