/*
 * Turns differences between two frames into per-pixel weights, high where the frames agree to
 * within the noise. pairDifference and frameDifference produce the difference planes, and two
 * kinds of weight judge them: thresholdWeight compares a blurred plane with one threshold, while
 * multiScaleWeight tests the plane at several resolutions. sideFrameWeight and pairWeight chain
 * these by multiplication, so a zero at one stage stays zero. Both kinds rest on linearRemap,
 * falling from 1 at a threshold to 0 at twice that threshold. The functions share no state, and
 * the caller must pass planes that match the given size.
 */
#include "engine/filter/temporal/temporal_weight_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brelka::temporal_reference {

float linearRemap(float v, float x0, float x1, float y0, float y1) {
    // Widening keeps the slope's divisor away from 0. Two ends at 0 become -1e-5 and 1e-5, so on a
    // ramp from 1 to 0 the value v = 0 lands midway, at about 0.5.
    if (x1 * 1e-5f >= x1 - x0) {
        x0 = 0.99999f * x0 - 1e-5f;
        x1 = 1.00001f * x1 + 1e-5f;
    }
    const float slope = (y1 - y0) / (x1 - x0);
    const float lo = y0 < y1 ? y0 : y1, hi = y0 < y1 ? y1 : y0;
    // The line starts from the value at x0, which is the upper bound on a falling ramp. From 1 at
    // 2 to 0 at 4, v = 3 gives 1 - 0.5 x 1 = 0.5, and v = 1 gives 1.5, clamped to 1.
    float r = (slope < 0.0f ? hi : lo) + slope * (v - x0);
    r = r > lo ? r : lo;
    return r < hi ? r : hi;
}

float noiseLevel(const NoiseParameters& record) {
    float level;
    // The copy reads by byte position, not by field, so the record's layout must keep a float at
    // bytes 32 to 35. memcpy avoids alignment and aliasing trouble.
    std::memcpy(&level, reinterpret_cast<const unsigned char*>(&record) + 32, sizeof level);
    return level;
}

// The luma term is a floor for quiet channels: luma 3 and channel 0.5 give 0.99, not 0.5.
float thresholdLevel(const NoiseParameters& luma, const NoiseParameters& channel) {
    return std::max(std::fabs(noiseLevel(channel)), 0.33f * std::fabs(noiseLevel(luma)));
}

// The 0.0001 sits inside the factor that multiplies the level, so a level of 0 with no offset
// gives a threshold of exactly 0, which linearRemap then widens. Level 2 with band factor 1 gives
// about 10.14.
float thresholdOf(float level, float bandFactor, float offset) {
    constexpr float kScale = 1.1f * 1.0f * 1.2806249f * 0.9f * 4.0f + 0.0001f;
    return level * kScale * bandFactor + offset;
}

std::array<uint32_t, 3> levelSteps(int64_t width, int64_t height) {
    // A job 6 pixels wide and 100 high has a largest step of 2, so its steps are 1, 2 and 2. The
    // outer max keeps the step at 1 or more for tiny jobs.
    const int64_t largest = std::max<int64_t>(1, (std::min(width, height) - 1) / 2);
    std::array<uint32_t, 3> steps{};
    for (size_t k = 0; k < 3; ++k) steps[k] = static_cast<uint32_t>(std::min<int64_t>(int64_t{1} << k, largest));
    return steps;
}

// x and d must be different buffers, because later pixels still read neighbours that would already
// be overwritten. At px = 0 with step 2 the left sample is clamped to column 0, so border pixels
// count more than once and the divisor stays 9.
void levelMean(const float* x, float* d, int64_t width, int64_t height, uint32_t step, bool absolute) {
    const int64_t s = step;
    for (int64_t py = 0; py < height; ++py) {
        for (int64_t px = 0; px < width; ++px) {
            float sum = 0.0f;
            for (int64_t j = -1; j <= 1; ++j) {
                const int64_t y = std::clamp<int64_t>(py + j * s, 0, height - 1);
                for (int64_t k = -1; k <= 1; ++k) {
                    const int64_t cx = std::clamp<int64_t>(px + k * s, 0, width - 1);
                    const float v = x[y * width + cx];
                    sum += absolute ? std::fabs(v) : v;
                }
            }
            d[py * width + px] = sum * (1.0f / 9.0f);
        }
    }
}

std::vector<float> thresholdWeight(float offset, std::span<const float> difference, const float* previous,
                                   int64_t width, int64_t height, const std::array<float, 5>& bandFactors,
                                   const NoiseParameters& luma, const NoiseParameters& channel) {
    const size_t n = static_cast<size_t>(width * height);
    std::vector<float> a(n), b(n);
    const std::array<uint32_t, 3> steps = levelSteps(width, height);
    // The passes alternate between a and b and end in a. Only the first takes absolute values,
    // since its output is no longer negative. Steps 1, 2 and 4 together reach 7 pixels to each
    // side.
    levelMean(difference.data(), a.data(), width, height, steps[0], true);
    levelMean(a.data(), b.data(), width, height, steps[1], false);
    levelMean(b.data(), a.data(), width, height, steps[2], false);
    // For normal noise the mean absolute difference of two frames is 2 / sqrt(pi) sigma; this
    // factor undoes that, so the plane can be compared with a threshold built from the noise
    // level.
    for (float& v : a) v = v * 0.88622693f;
    const float t = thresholdOf(thresholdLevel(luma, channel), bandFactors[3], offset);
    std::vector<float> weight(n);
    for (size_t i = 0; i < n; ++i) {
        const float r = linearRemap(a[i], t, 2.0f * t, 1.0f, 0.0f);
        weight[i] = previous ? previous[i] * r : r;
    }
    return weight;
}

// Odd sizes round down: 5 x 9 gives 2 x 4, 1 x 2 and 0 x 1. The last level is empty, so levelCount
// stops at 2 even for quality 3.
std::array<LevelSize, 4> levelSizes(int64_t width, int64_t height) {
    std::array<LevelSize, 4> sizes{};
    sizes[0] = {width, height};
    for (size_t k = 1; k < 4; ++k) sizes[k] = {sizes[k - 1].width / 2, sizes[k - 1].height / 2};
    return sizes;
}

int levelCount(int64_t width, int64_t height, int quality) {
    const std::array<LevelSize, 4> sizes = levelSizes(width, height);
    int count = 0;
    while (count < std::min(quality, 3) && sizes[static_cast<size_t>(count + 1)].count() > 0) ++count;
    return count;
}

// For a 16 x 8 job, level 1 has 32 samples and level 2 has 8, so level 3 starts at 40. Level 0 is
// not counted.
int64_t levelOffset(const std::array<LevelSize, 4>& sizes, int level) {
    int64_t offset = 0;
    for (int k = 1; k < level; ++k) offset += sizes[static_cast<size_t>(k)].count();
    return offset;
}

float levelNoise(const NoiseParameters& luma) { return 1.1283792f * std::fabs(noiseLevel(luma)); }

std::array<float, 2> scaleThresholds(float scale, int level, float noise) {
    const float base = noise * 1.2806249f * 0.9f * kLevelWeights[static_cast<size_t>(level)] * scale;
    // The added 0.0001 keeps the first threshold above 0 without noise. With noise 2 and scale 1,
    // level 0 gives about 8.04 and 7.67.
    return {1.1f * base + 0.0001f, 1.05f * base};
}

std::vector<float> reduceMean2(std::span<const float> fine, int64_t width, int64_t height) {
    const int64_t cw = width / 2, ch = height / 2;
    std::vector<float> coarse(static_cast<size_t>(cw * ch));
    for (int64_t cy = 0; cy < ch; ++cy) {
        for (int64_t cx = 0; cx < cw; ++cx) {
            // The last block runs to the edge. At width 5 there are two blocks, columns 0 to 1 and
            // 2 to 4, so the divisor below is the block's real pixel count and not a fixed 4.
            const int64_t x1 = cx + 1 == cw ? width : 2 * cx + 2, y1 = cy + 1 == ch ? height : 2 * cy + 2;
            float sum = 0.0f;
            for (int64_t y = 2 * cy; y < y1; ++y)
                for (int64_t x = 2 * cx; x < x1; ++x) sum += fine[static_cast<size_t>(y * width + x)];
            coarse[static_cast<size_t>(cy * cw + cx)] = sum / static_cast<float>((x1 - 2 * cx) * (y1 - 2 * cy));
        }
    }
    return coarse;
}

std::vector<float> expandNearest(std::span<const float> coarse, const LevelSize& coarseSize,
                                 const LevelSize& fineSize) {
    std::vector<float> fine(static_cast<size_t>(fineSize.count()));
    for (int64_t y = 0; y < fineSize.height; ++y) {
        // The clamp mirrors the wider last block of reduceMean2: with 5 fine and 2 coarse rows,
        // row 4 becomes 3 and reads coarse row 1. The coarse level must not be empty, which
        // levelCount ensures.
        const int64_t row = std::min(y, 2 * coarseSize.height - 1) >> 1;
        for (int64_t x = 0; x < fineSize.width; ++x) {
            const int64_t column = std::min(x, 2 * coarseSize.width - 1) >> 1;
            fine[static_cast<size_t>(y * fineSize.width + x)] =
                coarse[static_cast<size_t>(row * coarseSize.width + column)];
        }
    }
    return fine;
}

std::vector<float> scaleWeight(float scale, int level, std::span<const float> detail, const float* carried,
                               float noise) {
    const std::array<float, 2> t = scaleThresholds(scale, level, noise);
    std::vector<float> weight(detail.size());
    for (size_t i = 0; i < detail.size(); ++i) {
        const float first = linearRemap(detail[i], t[0], 2.0f * t[0], 1.0f, 0.0f);
        const float w = carried ? carried[i] * first : first;
        // The second ramp starts slightly earlier, so the product falls faster than either ramp. A
        // detail of 1.5 times the base gives about 0.64 x 0.57 = 0.36.
        weight[i] = w * linearRemap(detail[i], t[1], 2.0f * t[1], 1.0f, 0.0f);
    }
    return weight;
}

std::vector<float> multiScaleWeight(std::span<const float> difference, const float* previous, int64_t width,
                                    int64_t height, const std::array<float, 5>& bandFactors,
                                    const NoiseParameters& luma, int quality) {
    const std::array<LevelSize, 4> sizes = levelSizes(width, height);
    const int levels = levelCount(width, height, quality);
    std::array<std::vector<float>, 4> detail;
    detail[0].assign(difference.begin(), difference.end());
    // Each level is reduced from the one above it, so all the details must exist before the
    // weights are built in the opposite direction.
    for (int k = 1; k <= levels; ++k)
        detail[static_cast<size_t>(k)] = reduceMean2(detail[static_cast<size_t>(k - 1)],
                                                     sizes[static_cast<size_t>(k - 1)].width,
                                                     sizes[static_cast<size_t>(k - 1)].height);
    const float noise = levelNoise(luma);
    std::vector<float> weight, carried;
    // Going from coarse to fine lets a coarse rejection zero its whole block at the finer levels.
    // The coarsest level has nothing carried in, and quality 0 runs level 0 alone.
    for (int k = levels; k >= 0; --k) {
        const float scale = k == 3 ? bandFactors[3] * 1.3f : bandFactors[static_cast<size_t>(k)];
        weight = scaleWeight(scale, k, detail[static_cast<size_t>(k)], k < levels ? carried.data() : nullptr, noise);
        if (k > 0) carried = expandNearest(weight, sizes[static_cast<size_t>(k)], sizes[static_cast<size_t>(k - 1)]);
    }
    if (previous)
        for (size_t i = 0; i < weight.size(); ++i) weight[i] = previous[i] * weight[i];
    return weight;
}

// The chain runs A, then B, then the difference. The first record is the luma floor for both
// colour thresholds and the only noise source of the multi-scale step.
std::vector<float> sideFrameWeight(std::span<const float> difference, std::span<const float> weightA,
                                   std::span<const float> weightB, int64_t width, int64_t height,
                                   const std::array<float, 5>& bandFactors,
                                   const std::array<NoiseParameters, 3>& channels, int quality) {
    const std::vector<float> a = thresholdWeight(0.0f, weightA, nullptr, width, height, bandFactors, channels[0],
                                                 channels[1]);
    const std::vector<float> ab = thresholdWeight(0.0f, weightB, a.data(), width, height, bandFactors, channels[0],
                                                  channels[2]);
    return multiScaleWeight(difference, ab.data(), width, height, bandFactors, channels[0], quality);
}

// Both slices must hold width x height values, as they are indexed by the pair's own pixels.
std::vector<float> pairWeight(std::span<const float> pairDifference, std::span<const float> firstSlice,
                              std::span<const float> secondSlice, int64_t width, int64_t height,
                              const std::array<float, 5>& bandFactors, const NoiseParameters& luma, int quality) {
    std::vector<float> weight = multiScaleWeight(pairDifference, nullptr, width, height, bandFactors, luma, quality);
    for (size_t i = 0; i < weight.size(); ++i) weight[i] = weight[i] * firstSlice[i] * secondSlice[i];
    return weight;
}

namespace {

std::array<float, 3> differencesAt(const DifferencePlanes& p, int64_t i) {
    const int64_t width = p.motion[2], height = p.motion[3];
    const int64_t px = i % width, py = i / width;
    // Only the first frame is shifted. In a job 4 wide, pixel 6 is column 2 of row 1; a shift of 3
    // columns asks for column 5 and reads column 3, index 7, while the second frame is still read
    // at 6.
    const int64_t sx = std::clamp<int64_t>(px + p.motion[0], 0, width - 1);
    const int64_t sy = std::clamp<int64_t>(py + p.motion[1], 0, height - 1);
    const int64_t j = sy * width + sx;
    std::array<float, 3> e{};
    for (size_t c = 0; c < 3; ++c)
        e[c] = std::fabs((p.corrections[2 * c] * p.first[c][j] + p.corrections[2 * c + 1]) - p.second[c][i]);
    return e;
}

}  // namespace

std::vector<float> pairDifference(int32_t mode, const DifferencePlanes& planes) {
    const int64_t n = int64_t{planes.motion[2]} * planes.motion[3];
    std::vector<float> out(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const std::array<float, 3> e = differencesAt(planes, i);
        out[static_cast<size_t>(i)] = mode == 0 ? (e[0] + e[1] + e[2]) * (1.0f / 3.0f) : e[0];
    }
    return out;
}

FrameDifference frameDifference(int32_t mode, const DifferencePlanes& planes) {
    const int64_t n = int64_t{planes.motion[2]} * planes.motion[3];
    FrameDifference out{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n)),
                        std::vector<float>(static_cast<size_t>(n))};
    for (int64_t i = 0; i < n; ++i) {
        const std::array<float, 3> e = differencesAt(planes, i);
        const size_t k = static_cast<size_t>(i);
        if (mode == 0) {
            out.difference[k] = (e[0] + e[1] + e[2]) * (1.0f / 3.0f);
        } else {
            out.difference[k] = e[0];
        }
        if (mode == 0 || mode == 1) {
            out.weightA[k] = e[1];
            out.weightB[k] = e[2];
        } else {
            // A and B are equal here, so a caller that multiplies a check of each applies the same
            // plane twice, though the thresholds may differ per channel.
            out.weightA[k] = out.weightB[k] = (e[1] + e[2]) * 0.5f;
        }
    }
    return out;
}

}  // namespace brelka::temporal_reference
