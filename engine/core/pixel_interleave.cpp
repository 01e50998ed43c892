// Four-channel interleave wrappers: the SIMD kernels take whole groups of pixels, the
// remaining pixels follow the same per-element rule here.
#include "engine/core/sample_convert.h"

#include "engine/kernels/pixel_format_kernels.h"

#include <cmath>

namespace brelka {
namespace {

// Pixels per kernel group.
constexpr int64_t kGroup8 = 16;
constexpr int64_t kGroupFloat = 4;

constexpr float kInterleaveLimit = 2.1260088e9f;

// Rounds down to a multiple of `group`: 37 pixels in groups of 16 give 32, leaving 5 for the
// scalar loop. Callers have already returned for counts of 0 or less.
inline int64_t wholeGroups(int64_t count, int64_t group) { return count - count % group; }

inline float splitValue(float v, bool signedRoot, float scale) {
    // This has to precede the clamp: NaN fails both comparisons there and would pass through, and
    // an infinity would become the limit instead of 0.
    if (!std::isfinite(v)) v = 0.0f;  // no number: NaN and +-Inf alike
    v = v < -kInterleaveLimit ? -kInterleaveLimit : (v > kInterleaveLimit ? kInterleaveLimit : v);
    // The root is taken of the magnitude and the sign put back, so negative samples stay valid: -9
    // with scale 2 gives -3, then -6.
    if (signedRoot) v = std::copysign(std::sqrt(std::fabs(v)), v);
    return v * scale;
}

// Undoes splitValue when given the reciprocal scale, apart from rounding and values that were
// clamped or zeroed. Scaling must come before squaring: -6 with scale 0.5 gives -3, and -3 * 3
// restores -9. No limit is applied here.
inline float mergeValue(float v, bool signedSquare, float scale) {
    const float w = v * scale;
    return signedSquare ? w * std::fabs(w) : w;
}

}  // namespace

void SplitPixels4x8(const uint32_t* pixels, uint8_t* plane0, uint8_t* plane1, uint8_t* plane2,
                    uint8_t* plane3, int64_t count) {
    if (count <= 0) return;
    const int64_t bulk = wholeGroups(count, kGroup8);
    if (bulk > 0) {
        SplitChannels4x8(reinterpret_cast<const uint8_t*>(pixels), plane0, plane1, plane2, plane3,
                         bulk);
    }
    // The index continues from `bulk` into the same unshifted pointers, so counts below one group
    // are handled entirely here. Plane 0 takes the lowest byte: 0x44332211 splits into 0x11, 0x22,
    // 0x33, 0x44.
    for (int64_t i = bulk; i < count; ++i) {
        const uint32_t p = pixels[i];
        plane0[i] = static_cast<uint8_t>(p);
        plane1[i] = static_cast<uint8_t>(p >> 8);
        plane2[i] = static_cast<uint8_t>(p >> 16);
        plane3[i] = static_cast<uint8_t>(p >> 24);
    }
}

void MergePixels4x8(const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                    const uint8_t* plane3, uint32_t* pixels, int64_t count) {
    if (count <= 0) return;
    const int64_t bulk = wholeGroups(count, kGroup8);
    if (bulk > 0) {
        MergeChannels4x8(plane0, plane1, plane2, plane3, reinterpret_cast<uint8_t*>(pixels), bulk);
    }
    for (int64_t i = bulk; i < count; ++i) {
        // Each byte is widened to 32 unsigned bits before its shift; as a promoted int, a plane 3
        // value of 128 or more would be shifted into the sign bit.
        pixels[i] = uint32_t(plane0[i]) | uint32_t(plane1[i]) << 8 | uint32_t(plane2[i]) << 16 |
                    uint32_t(plane3[i]) << 24;
    }
}

void SplitPixels4xFloat(const float* pixels, float* plane0, float* plane1, float* plane2,
                        float* plane3, bool signedRoot, float scale, int64_t count) {
    if (count <= 0) return;
    const int64_t bulk = wholeGroups(count, kGroupFloat);
    if (bulk > 0) {
        SplitChannels4xFloat(pixels, plane0, plane1, plane2, plane3, signedRoot, scale, bulk);
    }
    // The array lets channel c of pixel i, stored at 4 * i + c, select its plane by index.
    float* planes[4] = {plane0, plane1, plane2, plane3};
    for (int64_t i = bulk; i < count; ++i) {
        for (int c = 0; c < 4; ++c) planes[c][i] = splitValue(pixels[4 * i + c], signedRoot, scale);
    }
}

void MergePixels4xFloat(const float* plane0, const float* plane1, const float* plane2,
                        const float* plane3, float* pixels, bool signedSquare, float scale,
                        int64_t count) {
    if (count <= 0) return;
    const int64_t bulk = wholeGroups(count, kGroupFloat);
    if (bulk > 0) {
        MergeChannels4xFloat(plane0, plane1, plane2, plane3, pixels, signedSquare, scale, bulk);
    }
    const float* planes[4] = {plane0, plane1, plane2, plane3};
    for (int64_t i = bulk; i < count; ++i) {
        for (int c = 0; c < 4; ++c) pixels[4 * i + c] = mergeValue(planes[c][i], signedSquare, scale);
    }
}

}  // namespace brelka
