// Private helpers shared by the translation units of the block-matching stage.
#pragma once

#include "engine/filter/planes/padded_plane.h"
#include "engine/filter/block_matching/sad_filter.h"

#include <cstdint>

namespace brelka::sad {

inline constexpr uint64_t kSite = 0x53414446'00000000ull;  // "SADF" call sites

// Memory stack tags of the stage's groups.
inline constexpr uint32_t kTagNorms = 0x53414410;
inline constexpr uint32_t kTagFilter = 0x53414411;
inline constexpr uint32_t kTagLevels = 0x53414412;
inline constexpr uint32_t kTagSmooth = 0x53414413;
inline constexpr uint32_t kTagPatterns = 0x53414414;
inline constexpr uint32_t kTagRemove = 0x53414415;
inline constexpr uint32_t kTagSearch = 0x53414416;

// Every block of the pass's grid lies within the frame and its n / 4 border only when the
// frame is at least one block step wide and high.
inline bool gridFits(const SADPassParams& p, int64_t width, int64_t height) {
    return width >= p.step() && height >= p.step();
}

// Bytes of a padded plane of the frame size (sampleSize 1 or 4, border `border`, alignment
// 32), with its geometry set.
inline int64_t planeBytes(PaddedPlane& plane, int64_t width, int64_t height, int64_t border, int64_t sampleSize) {
    plane.setGeometry(width, height, border, sampleSize, 32);
    return plane.sizeBytes;
}

// Normalises a float picture (rows `rowStride` floats apart) into the 8-bit plane:
// (v - min) 255 / (max - min) rounded, or 128 everywhere, border included, when the
// picture is constant.
void normaliseTo8(const float* rows, int64_t rowStride, PaddedPlane& plane8);

}  // namespace brelka::sad
