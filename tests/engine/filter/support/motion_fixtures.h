// Helpers of the motion tests: a filter instance stand-in, frames filled from a function
// of the position, textured pictures that can be sampled between pixels, and the detail
// plane computed the slow way.
#pragma once

#include "engine/core/image.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/motion/motion_instance.h"
#include "engine/filter/planes/padded_plane.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace brelka::test {

class FakeMotionInstance : public MotionInstance {
public:
    const ValidatedSettings& filterSettings() override { return settings; }
    const MotionNoiseFloors& motionNoiseFloors() override { return floors; }
    uint64_t noiseProfileHash() override { return profileHash; }
    void blockNoiseLevels(const float* mean0, const float* mean1, const float* mean2, int64_t count, int64_t level,
                          float* out) override;
    // Tables that give every block `noise` (exactly, for noise levels whose square is a
    // float with few bits, such as 1 and 2).
    bool motionNoiseTables(int64_t level, MotionNoiseTables& out) override;
    int64_t cpuThreadCount() override { return threads; }

    ValidatedSettings settings;
    MotionNoiseFloors floors;
    uint64_t profileHash = 0x5EED5EED12345678ull;
    float noise = 2.0f;  // every block's noise level
    int64_t threads = 1;
    // Called on every block-noise request (from any thread), before the levels are written.
    std::function<void(int64_t level)> onBlockNoise;
    std::atomic<int64_t> blockNoiseCalls{0};
};

// The compensator's own steps, keeping a copy of every neighbour's blocks per level.
class RecordingSteps : public NeighbourMotionSteps {
public:
    bool estimate(MotionCompensator& compensator, const FrameAnalysis& neighbour, const FrameAnalysis& central,
                  std::span<MotionBlock* const> blocks, int64_t neighbourIndex, int64_t topLevel) override;
    bool synthesise(MotionCompensator& compensator, const Image& neighbour, Image& output, const MotionBlock* blocks,
                    int64_t blocksX, int64_t blocksY, NeighbourMotionResult& result,
                    GrowingMemoryStack& stack) override;
    void dampFit(NeighbourMotionResult& result) override;

    // blocks[neighbour][level]
    std::map<int64_t, std::vector<std::vector<MotionBlock>>> blocks;

private:
    std::mutex mutex_;
};

// A frame whose sample (x, y) of plane p is value(x, y, p) on the 0..255 scale (16-bit
// frames store value x 257, rounded; 8-bit ones the value rounded and clamped).
std::unique_ptr<Image> makeFrame(int64_t width, int64_t height, ImageBitDepth depth, bool mono,
                                 const std::function<float(int64_t x, int64_t y, int plane)>& value);

// A smooth random picture on 20..235 that can be sampled at any position: a sum of
// sinusoids of random direction and wavelength (8 to 40 pixels).
class Texture {
public:
    explicit Texture(uint32_t seed, int components = 24);
    float operator()(double x, double y) const;

private:
    struct Wave {
        double fx, fy, phase, amplitude;
    };
    std::vector<Wave> waves_;
    double scale_ = 1.0;
};

// A central frame of texture and a neighbour whose content moved by (dx, dy):
// neighbour(x, y) = texture(x - dx, y - dy); with sigma > 0 independent Gaussian noise is
// added to both. All three planes carry the picture (plane p shifted by p pixels).
struct ShiftScene {
    ShiftScene(int64_t width, int64_t height, double dx, double dy, float sigma = 0.0f, uint32_t seed = 11,
               ImageBitDepth depth = ImageBitDepth::UInt8);
    std::unique_ptr<Image> central;
    std::unique_ptr<Image> neighbour;
};

// A compensator of one neighbour with the compensator's own steps (recorded), an instance
// whose motion noise floors are measured on the central frame and whose block noise is 1.
struct MotionRunner {
    MotionRunner();
    // Compensates the neighbour into `output`; answers the run's result.
    int run(const Image& central, const Image& neighbour, bool fillOutside = false, bool measureFloors = true);
    const std::vector<MotionBlock>& level(int64_t l) { return steps.blocks.at(0).at(static_cast<size_t>(l)); }

    FakeMotionInstance instance;
    RecordingSteps steps;
    JobProgress progress;
    MotionCompensator compensator;
    std::unique_ptr<GrowingMemoryStack[]> stacks;
    static constexpr size_t kStacks = 8;
    Image output;
    NeighbourMotionResult result;
};

// Mean absolute difference of plane 0 of two 8-bit frames over the pixels at least
// `margin` from every edge.
double meanAbsoluteDifference(const Image& a, const Image& b, int64_t margin);

// The detail transform of an 8-bit picture (rows of `width` bytes, packed), written the
// slow way: clamp(128 + m - p, 0, 255) with m the 17 x 17 box mean over mirrored borders,
// each running sum multiplied by 65536 / 17 and shifted right by 16.
std::vector<uint8_t> referenceDetail(const std::vector<uint8_t>& picture, int64_t width, int64_t height);

// The picture of a padded plane as packed rows.
std::vector<uint8_t> pictureOf(const PaddedPlane& plane);

}  // namespace brelka::test
