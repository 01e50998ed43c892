#include "engine/filter/support/motion_fixtures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace brelka::test {

void FakeMotionInstance::blockNoiseLevels(const float*, const float*, const float*, int64_t count, int64_t level,
                                          float* out) {
    blockNoiseCalls.fetch_add(1);
    if (onBlockNoise) onBlockNoise(level);
    for (int64_t i = 0; i < count; ++i) out[i] = noise;
}

std::unique_ptr<Image> makeFrame(int64_t width, int64_t height, ImageBitDepth depth, bool mono,
                                 const std::function<float(int64_t x, int64_t y, int plane)>& value) {
    auto frame = std::make_unique<Image>();
    frame->Allocate(width, height, depth, mono);
    for (int p = 0; p < frame->colourPlaneCount(); ++p) {
        for (int64_t y = 0; y < height; ++y) {
            for (int64_t x = 0; x < width; ++x) {
                const float v = value(x, y, p);
                const int64_t i = y * width + x;
                switch (depth) {
                    case ImageBitDepth::UInt8:
                        frame->planeAs<uint8_t>(p)[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l));
                        break;
                    case ImageBitDepth::UInt16:
                        frame->planeAs<uint16_t>(p)[i] =
                            static_cast<uint16_t>(std::clamp(std::lround(v * 257.0f), 0l, 65535l));
                        break;
                    case ImageBitDepth::Float: frame->planeAs<float>(p)[i] = v; break;
                }
            }
        }
    }
    frame->InvalidateHashes();
    return frame;
}

Texture::Texture(uint32_t seed, int components) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double total = 0.0;
    for (int i = 0; i < components; ++i) {
        const double angle = unit(engine) * std::numbers::pi;
        const double wavelength = 8.0 + 32.0 * unit(engine);
        const double f = 2.0 * std::numbers::pi / wavelength;
        const double amplitude = 0.5 + unit(engine);
        waves_.push_back({f * std::cos(angle), f * std::sin(angle), 2.0 * std::numbers::pi * unit(engine), amplitude});
        total += amplitude;
    }
    scale_ = 107.5 / total;
}

float Texture::operator()(double x, double y) const {
    double sum = 0.0;
    for (const Wave& w : waves_) sum += w.amplitude * std::sin(w.fx * x + w.fy * y + w.phase);
    return static_cast<float>(127.5 + scale_ * sum);
}

std::vector<uint8_t> referenceDetail(const std::vector<uint8_t>& picture, int64_t width, int64_t height) {
    const auto mirror = [](int64_t i, int64_t n) { return i < 0 ? -i : i >= n ? 2 * n - 2 - i : i; };
    const uint32_t reciprocal = 65536 / 17;
    std::vector<uint8_t> horizontal(picture.size());
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            uint32_t sum = 0;
            for (int64_t k = -8; k <= 8; ++k) sum += picture[y * width + mirror(x + k, width)];
            horizontal[y * width + x] = static_cast<uint8_t>((sum * reciprocal) >> 16);
        }
    std::vector<uint8_t> out(picture.size());
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            uint32_t sum = 0;
            for (int64_t k = -8; k <= 8; ++k) sum += horizontal[mirror(y + k, height) * width + x];
            const int32_t m = static_cast<int32_t>((sum * reciprocal) >> 16);
            out[y * width + x] = static_cast<uint8_t>(std::clamp(128 + m - picture[y * width + x], 0, 255));
        }
    return out;
}

std::vector<uint8_t> pictureOf(const PaddedPlane& plane) {
    std::vector<uint8_t> out(static_cast<size_t>(plane.width * plane.height));
    for (int64_t y = 0; y < plane.height; ++y)
        std::copy(plane.row(y), plane.row(y) + plane.width, out.begin() + y * plane.width);
    return out;
}

}  // namespace brelka::test
