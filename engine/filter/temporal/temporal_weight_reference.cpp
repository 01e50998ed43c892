#include "engine/filter/temporal/temporal_weight_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brelka::temporal_reference {

float linearRemap(float v, float x0, float x1, float y0, float y1) {
    if (x1 * 1e-5f >= x1 - x0) {
        x0 = 0.99999f * x0 - 1e-5f;
        x1 = 1.00001f * x1 + 1e-5f;
    }
    const float slope = (y1 - y0) / (x1 - x0);
    const float lo = y0 < y1 ? y0 : y1, hi = y0 < y1 ? y1 : y0;
    float r = (slope < 0.0f ? hi : lo) + slope * (v - x0);
    r = r > lo ? r : lo;
    return r < hi ? r : hi;
}

float noiseLevel(const NoiseParameters& record) {
    float level;
    std::memcpy(&level, reinterpret_cast<const unsigned char*>(&record) + 32, sizeof level);
    return level;
}

float thresholdLevel(const NoiseParameters& luma, const NoiseParameters& channel) {
    return std::max(std::fabs(noiseLevel(channel)), 0.33f * std::fabs(noiseLevel(luma)));
}

float thresholdOf(float level, float bandFactor, float offset) {
    constexpr float kScale = 1.1f * 1.0f * 1.2806249f * 0.9f * 4.0f + 0.0001f;
    return level * kScale * bandFactor + offset;
}

std::array<uint32_t, 3> levelSteps(int64_t width, int64_t height) {
    const int64_t largest = std::max<int64_t>(1, (std::min(width, height) - 1) / 2);
    std::array<uint32_t, 3> steps{};
    for (size_t k = 0; k < 3; ++k) steps[k] = static_cast<uint32_t>(std::min<int64_t>(int64_t{1} << k, largest));
    return steps;
}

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
    levelMean(difference.data(), a.data(), width, height, steps[0], true);
    levelMean(a.data(), b.data(), width, height, steps[1], false);
    levelMean(b.data(), a.data(), width, height, steps[2], false);
    for (float& v : a) v = v * 0.88622693f;
    const float t = thresholdOf(thresholdLevel(luma, channel), bandFactors[3], offset);
    std::vector<float> weight(n);
    for (size_t i = 0; i < n; ++i) {
        const float r = linearRemap(a[i], t, 2.0f * t, 1.0f, 0.0f);
        weight[i] = previous ? previous[i] * r : r;
    }
    return weight;
}

namespace {

std::array<float, 3> differencesAt(const DifferencePlanes& p, int64_t i) {
    const int64_t width = p.motion[2], height = p.motion[3];
    const int64_t px = i % width, py = i / width;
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
            out.weightA[k] = out.weightB[k] = (e[1] + e[2]) * 0.5f;
        }
    }
    return out;
}

}  // namespace brelka::temporal_reference
