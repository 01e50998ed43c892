/*
 * Builds the render tests' input and measures their output. A clean pixel is a pure function of
 * position, plane and time: sceneFrame asks sceneValue for it, which takes the square where
 * objectOrigin puts it and the panning texture elsewhere, and then adds noise, clamps and scales
 * to the bit depth. whiteNoiseProfile describes the same noise in the form of a profile, so a test
 * should pass one sigma to both. The measures read samples back on the 0..255 scale, whatever the
 * depth, and psnr is rmsDifference taken over whole planes.
 */
#include "engine/profile/support/render_scene.h"

#include "engine/filter/spatial/spatial_noise_levels.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace brelka::test {

namespace {

// The waves stay within 78 of 120, and the ramp adds 0.08 per pixel. Plane 0 therefore cannot pass
// 255 before x is about 712, so clamping leaves the clean background of a small frame alone.
float texture(double x, double y, int plane) {
    const double v = 120.0 + 35.0 * std::sin(0.21 * x + 0.10 * y) + 25.0 * std::sin(0.055 * x - 0.13 * y + 1.0) +
                     18.0 * std::sin(0.41 * x + 0.5) * std::cos(0.33 * y) + 0.08 * x;
    return static_cast<float>(v * (1.0 - 0.08 * plane) + 6.0 * plane);
}

// Takes coordinates relative to the square's corner, so the ripple travels with the square.
float square(double x, double y, int plane) {
    return static_cast<float>(215.0 - 10.0 * plane + 12.0 * std::sin(0.7 * x) * std::sin(0.6 * y));
}

}  // namespace

// The square is centred at t = 0. In a 150 x 110 frame a square of 24 starts at (63, 43), and the
// default motion puts it at (60, 44) for t = 1.
void objectOrigin(int64_t t, const SceneMotion& motion, int64_t width, int64_t height, double& left, double& top) {
    left = 0.5 * static_cast<double>(width - motion.objectSize) + motion.objectX * static_cast<double>(t);
    top = 0.5 * static_cast<double>(height - motion.objectSize) + motion.objectY * static_cast<double>(t);
}

float sceneValue(double x, double y, int plane, int64_t t, const SceneMotion& motion, int64_t width,
                 int64_t height) {
    double left = 0.0, top = 0.0;
    objectOrigin(t, motion, width, height, left, top);
    const double size = static_cast<double>(motion.objectSize);
    if (x >= left && x < left + size && y >= top && y < top + size) return square(x - left, y - top, plane);
    // Adding the pan to the coordinate moves the picture the other way: at t = 1 and panX 0.6,
    // pixel 10 shows what lay at 10.6. The texture is a formula, so sub-pixel shifts need no
    // interpolation.
    return texture(x + motion.panX * static_cast<double>(t), y + motion.panY * static_cast<double>(t), plane);
}

std::unique_ptr<Image> sceneFrame(int64_t width, int64_t height, ImageBitDepth depth, bool mono, int64_t t,
                                  const SceneMotion& motion, float sigma, uint32_t seed) {
    auto image = std::make_unique<Image>();
    image->Allocate(width, height, depth, mono);
    // Time is part of the seed, so frames of a still scene differ in their noise, while equal
    // arguments repeat the frame exactly.
    std::mt19937 engine(seed * 7919u + static_cast<uint32_t>(t + 100));
    // The distribution requires a positive deviation; the 1 only satisfies that, as nothing is
    // drawn when sigma is not positive.
    std::normal_distribution<float> gauss(0.0f, sigma > 0.0f ? sigma : 1.0f);
    for (int p = 0; p < image->colourPlaneCount(); ++p)
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) {
                float v = sceneValue(static_cast<double>(x), static_cast<double>(y), p, t, motion, width, height);
                if (sigma > 0.0f) v += gauss(engine);
                v = std::clamp(v, 0.0f, 255.0f);
                const size_t i = static_cast<size_t>(y * width + x);
                switch (depth) {
                    case ImageBitDepth::UInt8: image->planeAs<uint8_t>(p)[i] = static_cast<uint8_t>(std::lrint(v)); break;
                    case ImageBitDepth::UInt16:
                        // 257 maps the full range exactly: 255 x 257 = 65535.
                        image->planeAs<uint16_t>(p)[i] = static_cast<uint16_t>(std::lrint(v * 257.0f));
                        break;
                    case ImageBitDepth::Float: image->planeAs<float>(p)[i] = v; break;
                }
            }
    image->InvalidateHashes();
    return image;
}

DeviceNoiseProfile whiteNoiseProfile(float sigma, int channelMode, bool motionFloors) {
    DeviceNoiseProfile profile;
    NoiseModel& noise = profile.noiseModel;
    noise.channelMode = channelMode;
    noise.built = 1;
    noise.sizeClass = 5;
    const SpatialNoiseResponse& r = spatialNoiseResponse();
    // White noise scales linearly, so each band level is sigma times the band's response, the same
    // in every table.
    for (int t = 0; t < kNoiseTableCount; ++t)
        for (int b = 0; b < 5; ++b)
            noise.tables[t].analysis[AFT_NoiseParams::kScaleRows[0] + b] = sigma * r.bandRms[static_cast<size_t>(b)];
    // Without motionFloors the loop does not run and the floors keep their initial values. With
    // sigma 8 they become 4 and 2.8.
    for (int l = 0; motionFloors && l < kMotionLevels; ++l) {
        noise.auxBlock.floor16[l] = 0.5f * sigma;
        noise.auxBlock.floor32[l] = 0.35f * sigma;
    }
    profile.invalidateHash();
    return profile;
}

namespace {
float sampleAt(const Image& image, int plane, size_t i) {
    switch (image.bitDepth()) {
        case ImageBitDepth::UInt8: return image.planeAs<uint8_t>(plane)[i];
        case ImageBitDepth::UInt16: return image.planeAs<uint16_t>(plane)[i] / 257.0f;
        default: return image.planeAs<float>(plane)[i];
    }
}
}  // namespace

// The rectangle is clipped to image a, and a's width indexes both images, so b must have the same
// size; the depths may differ. An empty intersection gives 0.
double rmsDifference(const Image& a, const Image& b, int plane, int64_t left, int64_t top, int64_t width,
                     int64_t height) {
    double sum = 0.0;
    int64_t n = 0;
    for (int64_t y = std::max<int64_t>(top, 0); y < std::min(top + height, a.height()); ++y)
        for (int64_t x = std::max<int64_t>(left, 0); x < std::min(left + width, a.width()); ++x) {
            const size_t i = static_cast<size_t>(y * a.width() + x);
            const double d = sampleAt(a, plane, i) - sampleAt(b, plane, i);
            sum += d * d;
            ++n;
        }
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

double psnr(const Image& image, const Image& reference) {
    double mse = 0.0;
    for (int p = 0; p < image.colourPlaneCount(); ++p) {
        const double rms = rmsDifference(image, reference, p, 0, 0, image.width(), image.height());
        // Squaring undoes the root, so the mean is taken over squared errors; the planes have
        // equal pixel counts and weigh the same.
        mse += rms * rms;
    }
    mse /= image.colourPlaneCount();
    // The lower bound keeps identical images finite, at about 168 dB.
    return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

}  // namespace brelka::test
