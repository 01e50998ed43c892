// Generated frames for the sample-area and profile-analysis tests: flat grey with Gaussian
// noise, textured regions, clipped regions. Header only; every generator is seeded, so a
// frame is the same on every run.
#pragma once

#include "engine/core/image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace brelka::sample_frames {

// A float plane of `level` plus Gaussian noise of `sigma`.
inline std::vector<float> noisePlane(int64_t width, int64_t height, float level, float sigma, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, sigma);
    std::vector<float> plane(static_cast<size_t>(width * height));
    for (float& v : plane) v = level + normal(rng);
    return plane;
}

// Detail that the noise analysis must not take for noise: patches of random levels with
// sharp edges (cells of 23 x 17 pixels) and a ripple whose strength varies over the frame.
inline float texture(int64_t x, int64_t y, float amplitude) {
    const uint32_t cell = static_cast<uint32_t>((x / 23) * 73856093u) ^ static_cast<uint32_t>((y / 17) * 19349663u);
    const float step = static_cast<float>((cell * 2654435761u) >> 24) / 255.0f - 0.5f;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float ripple = 0.5f * std::sin(0.7f * fx) * (1.0f + std::sin(fy / 13.0f + fx / 29.0f));
    return amplitude * (step + ripple);
}

// What a generated frame holds at a pixel.
struct Region {
    int64_t x = 0, y = 0, width = 0, height = 0;
    float level = 128.0f;
    float sigma = 4.0f;
    float textureAmplitude = 0.0f;
    // Channels whose samples are driven to the top of the range (clipped) in the region.
    bool clipped[3] = {false, false, false};
    bool contains(int64_t px, int64_t py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// Four grey bands of 320 x 64 pixels (levels 60, 110, 160, 210) with noise `sigma`, one below
// the other: a frame of 320 x 256 whose noise the block statistics measure in every band.
inline std::vector<Region> greyBands(float sigma) {
    std::vector<Region> bands;
    for (int band = 0; band < 4; ++band) {
        Region r;
        r.y = 64 * band;
        r.width = 320;
        r.height = 64;
        r.level = 60.0f + 50.0f * band;
        r.sigma = sigma;
        bands.push_back(r);
    }
    return bands;
}

// An image of `depth` whose pixels take the last region that contains them (the first
// region is the background and should cover the frame).
inline void fillImage(Image& image, int64_t width, int64_t height, ImageBitDepth depth, const std::vector<Region>& regions,
                      uint32_t seed) {
    image.Allocate(width, height, depth, false);
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            const Region* r = &regions.front();
            for (const Region& candidate : regions)
                if (candidate.contains(x, y)) r = &candidate;
            for (int c = 0; c < 3; ++c) {
                float v = r->level + 6.0f * c + r->sigma * normal(rng) + texture(x + 11 * c, y, r->textureAmplitude);
                if (r->clipped[c]) v = 400.0f;
                v = std::clamp(v, 0.0f, 255.0f);
                const int64_t i = y * width + x;
                switch (depth) {
                    case ImageBitDepth::UInt8: image.planeAs<uint8_t>(c)[i] = static_cast<uint8_t>(std::lround(v)); break;
                    case ImageBitDepth::UInt16:
                        image.planeAs<uint16_t>(c)[i] = static_cast<uint16_t>(std::lround(v * 257.0f));
                        break;
                    case ImageBitDepth::Float: image.planeAs<float>(c)[i] = v; break;
                }
            }
        }
    }
    image.InvalidateHashes();
}

// A frame of one flat noisy region.
inline void flatNoiseImage(Image& image, int64_t width, int64_t height, float level, float sigma, uint32_t seed,
                           ImageBitDepth depth = ImageBitDepth::Float) {
    Region all;
    all.width = width;
    all.height = height;
    all.level = level;
    all.sigma = sigma;
    fillImage(image, width, height, depth, {all}, seed);
}

}  // namespace brelka::sample_frames
