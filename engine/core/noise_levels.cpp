/*
 * Resets, scales and upgrades the noise level table, decodes version tags, and measures how
 * strongly a plane varies at successively halved sizes. The per-channel table operations share one
 * walk over a channel's indices, which never reaches the 40-float block. The variation measurement
 * alternates between computing a deviation and halving the plane into the caller's scratch buffer.
 * No state is kept between calls; tables and buffers belong to the caller.
 */
#include "engine/core/noise_levels.h"

#include <algorithm>
#include <cmath>

#include "engine/runtime/byte_pack.h"
#include "engine/runtime/fatal_error.h"

namespace brelka {

namespace {

// Calls fn(index) for every entry that belongs to channel c.
template <typename Fn>
void forEachChannelEntry(int c, Fn&& fn) {
    // The loops visit 3 + 10 + 240 = 253 indices per channel; five channels give 1265, and the
    // 40-float block completes the 1305.
    for (int set = 0; set < 3; ++set) fn(levelScalarIndex(set, c));
    for (int set = 0; set < 2; ++set) {
        for (int b = 0; b < kLevelBands; ++b) fn(levelBandIndex(set, b, c));
    }
    for (int set = 0; set < 3; ++set) {
        for (int b = 0; b < kLevelBands; ++b) {
            const int first = levelEntryIndex(set, b, c, 0);
            for (int j = 0; j < kBrightnessLevels; ++j) fn(first + j);
        }
    }
}

struct VersionTag {
    char text[3];
    int version;
};

constexpr VersionTag kVersionTags[] = {
    {{'@', ' ', '.'}, 0}, {{'@', ' ', ';'}, 1}, {{'1', '0', 'h'}, 2},  {{'1', '1', 'h'}, 3},
    {{'2', '0', 'p'}, 4}, {{'2', '0', 'q'}, 5}, {{'2', '0', 'r'}, 6},  {{'3', '0', '1'}, 7},
    {{'5', '0', '2'}, 8}, {{'8', '0', '0'}, 9}, {{'8', '0', '1'}, 10}, {{'8', '0', '2'}, 11},
    {{'8', '0', '5'}, 12}, {{'5', '0', 'd'}, 13},
};

// Mean and relative deviation of n samples, accumulated in double.
bool relativeDeviation(const float* x, int64_t n, float& out) {
    double sum = 0.0;
    for (int64_t i = 0; i < n; ++i) sum += x[i];
    const double m = sum / static_cast<double>(n);
    // A zero mean leaves `out` unwritten, so the caller must not count that scale. The caller also
    // guarantees n > 0 for the division above.
    if (m == 0.0) return false;
    double squares = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        const double d = x[i] - m;
        squares += d * d;
    }
    out = static_cast<float>(std::sqrt(squares / static_cast<double>(n)) / m);
    return true;
}

// 2 x 2 mean decimation: each aligned 2 x 2 block becomes (a + b + c + d) * 0.25; a last odd
// row or column is dropped. dst may equal src (each output lies before the inputs it needs).
void decimate2x2(const float* src, float* dst, int64_t width, int64_t height) {
    const int64_t w2 = width / 2, h2 = height / 2;
    for (int64_t y = 0; y < h2; ++y) {
        const float* r0 = src + 2 * y * width;
        const float* r1 = r0 + width;
        // Output rows are packed at w2, not at the old width: a 5 x 3 plane becomes one row of 2
        // samples.
        float* d = dst + y * w2;
        for (int64_t x = 0; x < w2; ++x) {
            d[x] = (r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1]) * 0.25f;
        }
    }
}

}  // namespace

void clearLevelTable(LevelTable table) { std::fill(table.begin(), table.end(), kLevelUnset); }

void scaleChannelLevels(LevelTable table, int channel, float factor) {
    if (channel < 0 || channel >= kLevelChannels) return;
    forEachChannelEntry(channel, [&](int i) {
        float& v = table[static_cast<size_t>(i)];
        // Only the current marker is skipped. An old marker of -1 would be scaled like a level, so
        // upgradeUnsetMarkers has to run first on old tables.
        if (v == kLevelUnset) return;
        const float p = v * factor;
        if (std::fabs(p) < kLevelMinMagnitude) {
            v = p < 0.0f ? -kLevelMinMagnitude : kLevelMinMagnitude;
        } else {
            v = p;
        }
    });
}

void upgradeUnsetMarkers(LevelTable table) {
    for (int c = 0; c < kLevelChannels; ++c) {
        forEachChannelEntry(c, [&](int i) {
            float& v = table[static_cast<size_t>(i)];
            if (v == kLevelUnsetOld) v = kLevelUnset;
        });
    }
}

void swapLevelTableBytes(LevelTable table) { byteSwapFloats(table); }

int decodeVersionTag(std::string_view tag) {
    if (tag.size() < 3) return -1;
    for (const VersionTag& t : kVersionTags) {
        if (tag[0] == t.text[0] && tag[1] == t.text[1] && tag[2] == t.text[2]) return t.version;
    }
    return -1;
}

int scaleVariation(std::span<const float> plane, std::span<float> scratch, std::span<float> out,
                   int64_t width, int64_t height) {
    // The sign tests come before the casts: -1 x -1 would multiply to 1 as unsigned values and
    // pass the size test.
    if (width < 0 || height < 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) >
                                       plane.size()) {
        reportFatal(kTitleAssertion, "Plane smaller than its size", __func__, __LINE__,
                    0x5CA1E001, static_cast<uint64_t>(plane.size()));
        return 0;
    }
    // Room for the first reduction is enough, since each later one is smaller and overwrites it in
    // place.
    if (static_cast<uint64_t>(width / 2) * static_cast<uint64_t>(height / 2) > scratch.size()) {
        reportFatal(kTitleAssertion, "Scratch plane too small", __func__, __LINE__, 0x5CA1E002,
                    static_cast<uint64_t>(scratch.size()));
        return 0;
    }
    const int maxScales =
        static_cast<int>(std::min<size_t>(kScaleVariationMaxScales, out.size()));
    const float* current = plane.data();
    int64_t w = width, h = height;
    int scales = 0;
    // An 8 x 8 plane is measured at 64, 16 and 4 samples and then stops at 1, giving three values.
    while (scales < maxScales && w * h > 3) {
        if (!relativeDeviation(current, w * h, out[static_cast<size_t>(scales)])) break;
        ++scales;
        decimate2x2(current, scratch.data(), w, h);
        current = scratch.data();
        w /= 2;
        h /= 2;
    }
    return scales;
}

}  // namespace brelka
