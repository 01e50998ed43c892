#include "engine/filter/support/motion_fixtures.h"

#include "engine/runtime/memory_stack.h"
#include "engine/filter/motion/motion_estimation.h"
#include "engine/filter/motion/motion_noise_floor.h"
#include "engine/filter/motion/motion_synthesis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace brelka::test {

void FakeMotionInstance::blockNoiseLevels(const float*, const float*, const float*, int64_t count, int64_t level,
                                          float* out) {
    blockNoiseCalls.fetch_add(1);
    // The hook runs before the output is filled, so a change it makes to noise already takes
    // effect in this call.
    if (onBlockNoise) onBlockNoise(level);
    for (int64_t i = 0; i < count; ++i) out[i] = noise;
}

bool FakeMotionInstance::motionNoiseTables(int64_t, MotionNoiseTables& out) {
    // The tables hold variances, so the level is squared to agree with the plain level returned by
    // blockNoiseLevels.
    for (auto& table : out.variance) table.fill(noise * noise);
    out.weight = {0.0625f, 0.25f, 0.0625f};
    return true;
}

bool RecordingSteps::estimate(MotionCompensator& compensator, const FrameAnalysis& neighbour,
                              const FrameAnalysis& central, std::span<MotionBlock* const> levels,
                              int64_t neighbourIndex, int64_t topLevel) {
    const bool ok = estimateNeighbourMotion(compensator, neighbour, central, levels, neighbourIndex, topLevel);
    std::vector<std::vector<MotionBlock>> copy;
    // Copies the blocks of levels 0 to topLevel, so the record stays valid whatever later happens
    // to the caller's buffers. This is done even when the estimation returns false.
    for (int64_t l = 0; l <= topLevel; ++l) {
        const int64_t n = motionBlockCount(compensator.geometry(), l);
        copy.emplace_back(levels[l], levels[l] + n);
    }
    // The estimation and the copying run outside the lock, which guards just the store into the
    // shared record. A later run with the same neighbour index replaces the earlier entry.
    std::lock_guard<std::mutex> guard(mutex_);
    blocks[neighbourIndex] = std::move(copy);
    return ok;
}

bool RecordingSteps::synthesise(MotionCompensator& compensator, const Image& neighbour, Image& output,
                                const MotionBlock* levelBlocks, int64_t blocksX, int64_t blocksY,
                                NeighbourMotionResult& result, GrowingMemoryStack& stack) {
    return synthesiseNeighbour(compensator, neighbour, output, levelBlocks, blocksX, blocksY, result, stack);
}

void RecordingSteps::dampFit(NeighbourMotionResult& result) { dampBrightnessFit(result); }

// The callback gives values on the 0..255 scale for each depth and is called plane by plane, row
// by row. Callers with a random generator rely on that order for repeatable noise.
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
                        // 257 maps 255 to 65535 exactly, and 100 to 25700. Rounding comes before
                        // clamping, while the float case below stores the value as it is.
                        frame->planeAs<uint16_t>(p)[i] =
                            static_cast<uint16_t>(std::clamp(std::lround(v * 257.0f), 0l, 65535l));
                        break;
                    case ImageBitDepth::Float: frame->planeAs<float>(p)[i] = v; break;
                }
            }
        }
    }
    // The pixels were written through plane pointers, so hashes held by the image would no longer
    // describe them.
    frame->InvalidateHashes();
    return frame;
}

Texture::Texture(uint32_t seed, int components) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double total = 0.0;
    for (int i = 0; i < components; ++i) {
        const double angle = unit(engine) * std::numbers::pi;
        // Wavelengths lie between 8 and 40 pixels. The order of the random draws is part of the
        // result: changing it gives a different texture for the same seed.
        const double wavelength = 8.0 + 32.0 * unit(engine);
        const double f = 2.0 * std::numbers::pi / wavelength;
        const double amplitude = 0.5 + unit(engine);
        waves_.push_back({f * std::cos(angle), f * std::sin(angle), 2.0 * std::numbers::pi * unit(engine), amplitude});
        total += amplitude;
    }
    // The waves can add up to at most the total amplitude, so values stay within 127.5 - 107.5 =
    // 20 and 127.5 + 107.5 = 235, which leaves room for noise before clamping. At least one
    // component is needed to have a total to divide by.
    scale_ = 107.5 / total;
}

// Defined at real coordinates, so a frame can be shifted by a fraction of a pixel without
// interpolation.
float Texture::operator()(double x, double y) const {
    double sum = 0.0;
    for (const Wave& w : waves_) sum += w.amplitude * std::sin(w.fx * x + w.fy * y + w.phase);
    return static_cast<float>(127.5 + scale_ * sum);
}

ShiftScene::ShiftScene(int64_t width, int64_t height, double dx, double dy, float sigma, uint32_t seed,
                       ImageBitDepth depth) {
    const Texture texture(seed);
    std::mt19937 engine(seed * 7919u + 1u);
    // The distribution requires a positive deviation, so 1 takes the place of 0; the lambda below
    // then adds no noise.
    std::normal_distribution<float> noise(0.0f, sigma > 0.0f ? sigma : 1.0f);
    const auto noisy = [&](float v) { return sigma > 0.0f ? v + noise(engine) : v; };
    // Both frames draw from one engine, the central one first, so their noise differs. Adding p
    // offsets each colour plane by a pixel, which keeps the planes from being identical.
    central = makeFrame(width, height, depth, false,
                        [&](int64_t x, int64_t y, int p) { return noisy(texture(x + p, y)); });
    // Content moves by (+dx, +dy) from central to neighbour: with dx = 3, column 13 here shows
    // what column 10 shows in the central frame.
    neighbour = makeFrame(width, height, depth, false,
                          [&](int64_t x, int64_t y, int p) { return noisy(texture(x - dx + p, y - dy)); });
}

MotionRunner::MotionRunner()
    : compensator(&progress, instance, 0.2f), stacks(std::make_unique<GrowingMemoryStack[]>(kStacks)) {
    instance.noise = 1.0f;
    compensator.setSteps(&steps);
}

int MotionRunner::run(const Image& central, const Image& neighbour, bool fillOutside, bool measureFloors) {
    // The floors must be in the instance before the compensator runs. The first stack is used here
    // and then again by the compensation, one after the other.
    if (measureFloors) estimateMotionNoiseFloor(central, instance.floors, stacks[0]);
    const Image* neighbours[] = {&neighbour};
    Image* outputs[] = {&output};
    return compensator.compensateNeighbours(neighbours, outputs, central, 0, fillOutside, 0, std::span(&result, 1), {},
                                            std::span(stacks.get(), kStacks));
}

// Reads plane 0 as 8-bit values and indexes both images by the width of a, so they must share size
// and depth. When the margin leaves no pixel the result is 0, which then does not mean equality.
double meanAbsoluteDifference(const Image& a, const Image& b, int64_t margin) {
    double sum = 0.0;
    int64_t n = 0;
    for (int64_t y = margin; y < a.height() - margin; ++y)
        for (int64_t x = margin; x < a.width() - margin; ++x) {
            const int64_t i = y * a.width() + x;
            sum += std::abs(int{a.planeAs<uint8_t>(0)[i]} - int{b.planeAs<uint8_t>(0)[i]});
            ++n;
        }
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

std::vector<uint8_t> referenceDetail(const std::vector<uint8_t>& picture, int64_t width, int64_t height) {
    // Reflects without repeating the edge pixel: -1 becomes 1 and n becomes n - 2. With a reach of
    // 8 pixels, width and height must be at least 9 for the index to stay inside.
    const auto mirror = [](int64_t i, int64_t n) { return i < 0 ? -i : i >= n ? 2 * n - 2 - i : i; };
    // Integer division gives 3855, and 17 * 3855 = 65535, just under 65536, so each pass rounds
    // down. A flat picture of 200 becomes 199, then 198, and the output is 128 + 198 - 200 = 126,
    // not 128.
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

// Copies row by row because the padded plane's rows are not contiguous; the result is packed to
// width times height.
std::vector<uint8_t> pictureOf(const PaddedPlane& plane) {
    std::vector<uint8_t> out(static_cast<size_t>(plane.width * plane.height));
    for (int64_t y = 0; y < plane.height; ++y)
        std::copy(plane.row(y), plane.row(y) + plane.width, out.begin() + y * plane.width);
    return out;
}

}  // namespace brelka::test
