// The tent window of compensated-frame synthesis: every block lays its 32 x 32 surroundings
// over the output with the weight a(i, j) = u(i) u(j), u(k) = k for k < 16 and 32 - k
// otherwise (0, 1, ..., 16, 15, ..., 1; a peaks at 256 at (16, 16)). Windows of blocks 16
// pixels apart overlap so that their weights add up to a constant away from the edges.
#pragma once

#include <array>
#include <cstdint>

namespace brelka {

inline constexpr int kBlendWindow = 32;
inline constexpr int kBlendEntries = kBlendWindow * kBlendWindow;

// The window in the sample types' accumulation forms, rows contiguous.
struct BlendWeightFuncs {
    BlendWeightFuncs();

    std::array<uint16_t, kBlendEntries> table8{};   // a / 16 (integer), for 8-bit planes
    std::array<uint32_t, kBlendEntries> table16{};  // a / 16 (integer), for 16-bit planes
    std::array<float, kBlendEntries> tableF{};      // a / 256, for float planes
};

// The process-wide tables, made on first use by their static holder.
const BlendWeightFuncs& blendWeightFuncs();

// u(k) of the tent.
constexpr int32_t blendTent(int32_t k) { return k < 16 ? k : 32 - k; }

}  // namespace brelka
