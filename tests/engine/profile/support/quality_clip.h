// The engine's own road from a noisy clip to a filtered frame, for the quality test and the
// quality benchmark: a generated clip (a textured picture panning by sub-pixel steps, a
// square moving the other way, a flat area, Gaussian noise whose sigma may depend on the
// brightness), a noise profile built from the area that the uniform-area search chooses in
// the central frame, and the render of the central frame with it; beside it the same render
// with a profile built from a sample of the true noise, and the PSNR of each against the
// clean frame. Header only, so that the benchmark can use it too; every generator is seeded.
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/building/sample_area.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace brelka::quality {

// The noise of a clip: sigma = base + slope x clean value (0..255 scale).
struct NoiseShape {
    float base = 10.0f;
    float slope = 0.0f;
    float at(float clean) const { return std::max(0.0f, base + slope * clean); }
};

struct ClipShape {
    int64_t width = 320;
    int64_t height = 240;
    int radius = 2;  // frames on each side of the central frame
    NoiseShape noise;
    uint32_t seed = 1;
};

// The flat area: a rectangle of constant colour (per channel) that does not move.
inline constexpr int64_t kFlatLeft = 12, kFlatTop = 44, kFlatSide = 152;
inline float flatValue(int plane) { return 104.0f + 7.0f * static_cast<float>(plane); }

// The clean value of plane p at (x, y) of the frame at time t.
inline float cleanValue(int64_t x, int64_t y, int plane, int64_t t, int64_t width, int64_t height) {
    if (x >= kFlatLeft && x < kFlatLeft + kFlatSide && y >= kFlatTop && y < kFlatTop + kFlatSide) return flatValue(plane);
    const double fx = static_cast<double>(x), fy = static_cast<double>(y), ft = static_cast<double>(t);
    // A 28-pixel square moving left and down.
    const double left = 0.62 * static_cast<double>(width) - 3.0 * ft, top = 0.4 * static_cast<double>(height) + ft;
    if (fx >= left && fx < left + 28.0 && fy >= top && fy < top + 28.0)
        return static_cast<float>(205.0 - 12.0 * plane + 14.0 * std::sin(0.7 * (fx - left)) * std::sin(0.6 * (fy - top)));
    // Texture panning by (0.6, 0.35) pixels per frame.
    const double u = fx + 0.6 * ft, v = fy + 0.35 * ft;
    const double value = 120.0 + 38.0 * std::sin(0.21 * u + 0.10 * v) + 26.0 * std::sin(0.055 * u - 0.13 * v + 1.0) +
                         20.0 * std::sin(0.41 * u + 0.5) * std::cos(0.33 * v);
    return static_cast<float>(value * (1.0 - 0.08 * plane) + 6.0 * plane);
}

// An 8-bit RGB frame: the clean picture plus noise (none when `noisy` is false), clamped.
inline std::unique_ptr<Image> clipFrame(const ClipShape& clip, int64_t t, bool noisy) {
    auto image = std::make_unique<Image>();
    image->Allocate(clip.width, clip.height, ImageBitDepth::UInt8, false);
    std::mt19937 engine(clip.seed * 7919u + static_cast<uint32_t>(t + 1000));
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    for (int p = 0; p < 3; ++p)
        for (int64_t y = 0; y < clip.height; ++y)
            for (int64_t x = 0; x < clip.width; ++x) {
                const float clean = cleanValue(x, y, p, t, clip.width, clip.height);
                const float v = noisy ? clean + clip.noise.at(clean) * gauss(engine) : clean;
                image->planeAs<uint8_t>(p)[y * clip.width + x] =
                    static_cast<uint8_t>(std::lrint(std::clamp(v, 0.0f, 255.0f)));
            }
    image->InvalidateHashes();
    return image;
}

// A sample of the true noise: flat at the clean colour of the flat area, `width` x `height`.
inline std::unique_ptr<Image> trueNoiseSample(const ClipShape& clip, int64_t width, int64_t height) {
    auto image = std::make_unique<Image>();
    image->Allocate(width, height, ImageBitDepth::UInt8, false);
    std::mt19937 engine(clip.seed * 104729u + 17u);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    for (int p = 0; p < 3; ++p) {
        const float clean = flatValue(p), sigma = clip.noise.at(clean);
        for (int64_t i = 0; i < width * height; ++i)
            image->planeAs<uint8_t>(p)[i] =
                static_cast<uint8_t>(std::lrint(std::clamp(clean + sigma * gauss(engine), 0.0f, 255.0f)));
    }
    image->InvalidateHashes();
    return image;
}

inline double psnr(const Image& a, const Image& b) {
    double sum = 0.0;
    const int64_t n = a.width() * a.height();
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < n; ++i) {
            const double d = double(a.planeAs<uint8_t>(p)[i]) - double(b.planeAs<uint8_t>(p)[i]);
            sum += d * d;
        }
    const double mse = sum / static_cast<double>(3 * n);
    return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

// The frames of a clip (times -radius to radius + extra) and the clean central frame (time 0).
struct Clip {
    explicit Clip(const ClipShape& clipSetup, int extra = 0) : clipSetup(clipSetup) {
        for (int t = -clipSetup.radius; t <= clipSetup.radius + extra; ++t) owned.push_back(clipFrame(clipSetup, t, true));
        for (auto& f : owned) frames.push_back(f.get());
        clean = clipFrame(clipSetup, 0, false);
    }
    // The frame set (caller's order) of the frame at time t, 0 <= t <= extra.
    std::span<Image* const> window(int64_t t = 0) const {
        return {frames.data() + t, static_cast<size_t>(2 * clipSetup.radius + 1)};
    }
    const Image& central() const { return *frames[static_cast<size_t>(clipSetup.radius)]; }
    ClipShape clipSetup;
    std::vector<std::unique_ptr<Image>> owned;
    std::vector<Image*> frames;
    std::unique_ptr<Image> clean;
};

struct QualityResult {
    int areaCode = -1;                            // findUniformArea's answer
    int64_t x = 0, y = 0, width = 0, height = 0;  // the area it chose
    int built = 0;                                // buildProfile's answer on that area
    double noisyPsnr = 0.0;                       // the central frame against the clean one
    double areaPsnr = 0.0;                        // its render with the profile of the area
    double truePsnr = 0.0;                        // its render with the profile of the true noise
};

// A filter instance with the factory settings (the clip's temporal radius) and a profile.
struct Renderer {
    Renderer(const ClipShape& clipSetup, DeviceNoiseProfile& profile) {
        settings = factoryDefaultSettings();
        settings.temporalRadius = clipSetup.radius;
        settings.temporalFilterOn = clipSetup.radius > 0 ? 1 : 0;
        instance.setProfile(&profile);
        instance.setSettings(&settings);
    }
    bool render(std::span<Image* const> frames, Image& output, int64_t position) {
        return startRenderJob(instance, frames, &output, position) && waitRenderJob(instance);
    }
    UserFilterParameters settings;
    FilterInstance instance;
};

// The automatic build: the uniform-area search on the central frame, the area cropped, the
// profile built from it with fine-tuning. Answers whether the profile was built.
inline bool buildAreaProfile(const Clip& clip, DeviceNoiseProfile& profile, QualityResult& r) {
    FilterInstance builder;
    builder.setProfile(&profile);
    r.areaCode = findUniformArea(builder, clip.central(), false, r.x, r.y, r.width, r.height);
    if (r.areaCode != UniformAreaFound && r.areaCode != UniformAreaSmall) return false;
    Image area;
    if (!clip.central().CropConvert(r.x, r.y, r.width, r.height, area, ImageBitDepth::UInt8)) return false;
    builder.beginJob();
    r.built = buildProfile(builder, area, true);
    return r.built == 1;
}

// The profile of a width x height sample of the clip's true noise at the flat area's colour.
inline bool buildTrueProfile(const ClipShape& clipSetup, int64_t width, int64_t height, DeviceNoiseProfile& profile) {
    FilterInstance builder;
    builder.setProfile(&profile);
    const auto sample = trueNoiseSample(clipSetup, width, height);
    return buildProfile(builder, *sample, true) == 1;
}

// The whole road for one clip.
inline QualityResult measureQuality(const ClipShape& clipSetup) {
    QualityResult r;
    const Clip clip(clipSetup);
    r.noisyPsnr = psnr(clip.central(), *clip.clean);
    DeviceNoiseProfile areaProfile, trueProfile;
    if (!buildAreaProfile(clip, areaProfile, r) || !buildTrueProfile(clipSetup, r.width, r.height, trueProfile)) return r;
    Image output;
    if (Renderer(clipSetup, areaProfile).render(clip.window(), output, 100)) r.areaPsnr = psnr(output, *clip.clean);
    if (Renderer(clipSetup, trueProfile).render(clip.window(), output, 100)) r.truePsnr = psnr(output, *clip.clean);
    return r;
}

}  // namespace brelka::quality
