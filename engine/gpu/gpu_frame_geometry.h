// The frame geometry shared by the GPU stages and the cache slots: the frame size, its
// pyramid of levels halved down to below 32 pixels, and the 16-pixel block grid of each
// level, together with the values of the frame set that the caller keeps with it.
#pragma once

#include <array>
#include <cstdint>

namespace brelka {

struct GPUFrameGeometry {
    static constexpr int kMaxLevels = 16;
    static constexpr int64_t kBlockSize = 16;
    static constexpr int64_t kSmallestLevel = 32;

    int64_t neighbourCount = 0;
    int64_t width = 0;
    int64_t height = 0;
    int32_t bitDepth = 0;
    int32_t mono = 0;
    int64_t levelCount = 0;
    std::array<int64_t, kMaxLevels> levelWidth{};
    std::array<int64_t, kMaxLevels> levelHeight{};
    std::array<int64_t, kMaxLevels> blocksX{};
    std::array<int64_t, kMaxLevels> blocksY{};
    int32_t field = 0;      // 0 whole frame, 1 or 2 one field
    int64_t fieldStep = 1;  // 2 for a field, else 1
    uint8_t fillOutside = 0;
    int64_t alignment = 0;

    // Clears the caller's values, the size and the level count.
    void reset();
    // Stores the values; the levels are rebuilt only when the size differs from the stored
    // one: level 0 is the frame, each further level halves both sizes (rounding down), and
    // the last level is the first whose width or height is below 32, or the 16th.
    void update(int64_t frameWidth, int64_t frameHeight, int64_t neighbours, int32_t depth,
                int32_t isMono, int32_t fieldIndex, uint8_t fill, int64_t rowAlignment);
};

}  // namespace brelka
