// What the GPU filter caches for a frame set and how large its jobs are, so that its buffers
// fit the device memory; and the descriptors of the images and frame sets the kernels and
// the frame caches work on.
//
//   FrameSetDesc set = makeFrameSetDesc(central, neighbours, temporalMode);
//   GPUMemoryPlan plan = chooseGPUWorkModes(set, GPUPlanSettings{}, 0.75 * deviceMemory);
//   // plan.modes: cache modes, precision, job sizes; plan.need: the bytes they take
#pragma once

#include "engine/filter/stage_context.h"

#include <array>
#include <cstdint>
#include <span>

namespace brelka {

class Image;

// One image as the kernels see it.
struct KernelImageDesc {
    int64_t width = 0;
    int64_t height = 0;
    int32_t bitDepth = 0;
    int32_t mode = 0;
    int32_t imageCount = 1;
    uint32_t flags = 0;
    std::array<int64_t, 2> callerValues{};
    int32_t callerFlag = 0;
    uint64_t contentKey = 0;
};
KernelImageDesc makeKernelImageDesc(const Image& image);

// A frame set: the central frame's format, the temporal mode and the content keys of the 2n
// neighbours in engine order followed by the central frame's.
struct FrameSetDesc {
    int64_t width = 0;
    int64_t height = 0;
    int32_t bitDepth = 0;
    int32_t temporalMode = 0;   // 0, 1 or 2
    int32_t framesPerSide = 1;  // 1 in mode 0, else 2
    uint8_t modeTwo = 0;        // set in mode 2
    int64_t neighbourCount = 0; // n: neighbours on each side
    std::array<uint8_t, 3> flags{};
    std::array<int64_t, 3> callerValues{};
    uint8_t callerFlag = 0;
    std::array<uint64_t, kMaxStageFrames> keys{};

    std::span<const uint64_t> frameKeys() const { return {keys.data(), static_cast<size_t>(2 * neighbourCount + 1)}; }
    uint64_t centralKey() const { return keys[static_cast<size_t>(2 * neighbourCount)]; }
};
// `neighbours` in engine order (+1, -1, +2, ...); an odd count drops the last one; at most
// ten on each side are kept. Null neighbours get key 0.
FrameSetDesc makeFrameSetDesc(const Image& central, std::span<const Image* const> neighbours, int32_t temporalMode);

// The working modes of a frame set.
struct GPUWorkModes {
    int32_t kernelVariant = 0;      // 0 or 1
    int32_t yCacheMode = 0;         // luma pyramids: 0 two, 1 a few, 2 the whole set
    int32_t rgbCacheMode = 0;       // whole source frames: 0 two, 1 three, 2 the whole set
    uint8_t wholeFrame = 0;         // jobs keep whole frames
    uint8_t centralPrefetch = 0;    // the central frame's output planes are prepared ahead
    int32_t filterPrecision = 0;    // bit-depth codes 0..3 (3: half floats)
    int32_t outputPrecision = 0;
    int64_t filterJob = 0;          // job sizes in pixels
    int64_t outputJob = 0;
};

// The settings' fixed choices (-1: automatic) and the values that size the default jobs.
struct GPUPlanSettings {
    int32_t yCacheMode = -1;
    int32_t rgbCacheMode = -1;
    int32_t centralPrefetch = -1;
    int32_t filterPrecision = -1;
    int32_t wholeFrame = -1;
    int64_t filterJob = 0;   // 0: as large as the budget allows
    int64_t outputJob = 0;
    int32_t kernelVariant = 0;
    int32_t quality = 0;     // spatial quality 0..2
    int32_t preset = 0;      // temporal quality 0..2
    int32_t motionQuality = 0;
    int32_t motionPreset = 0;
    int32_t callerFlag = 0;  // 0 or 1
    int32_t callerMode = 0;  // 0..2
};

// Eighteen coefficients: nine buffer groups, each with its bytes per job pixel and its bytes
// per frame pixel.
inline constexpr int kMemoryGroups = 9;
using GPUMemoryCoefficients = std::array<double, 2 * kMemoryGroups>;
enum GPUMemoryGroup : int {
    kLumaCacheGroup = 0,
    kSourceCacheGroup = 1,
    kBaseGroup = 2,
    kPrefetchGroup = 3,
    kFrameKeepGroup = 4,
    kPrecisionGroup = 5,
    kOutputGroup = 6,
    kKernelGroup = 7,
};
GPUMemoryCoefficients memoryCoefficients(const FrameSetDesc& set, const GPUWorkModes& modes,
                                         const GPUPlanSettings& settings);
inline double perJobPixel(const GPUMemoryCoefficients& c, int group) { return c[static_cast<size_t>(2 * group)]; }
inline double perFramePixel(const GPUMemoryCoefficients& c, int group) {
    return c[static_cast<size_t>(2 * group + 1)];
}

struct GPUMemoryPlan {
    GPUWorkModes modes;
    double need = 0.0;    // bytes the plan takes
    double budget = 0.0;  // bytes it was planned for
    bool fits = false;
};

// The job sizes of `modes` for the budget (bytes; a negative budget is unlimited), and the
// plan's need: the larger of the filter stage's and the output stage's totals.
GPUMemoryPlan planChunks(const FrameSetDesc& set, GPUWorkModes modes, const GPUPlanSettings& settings,
                         double budget);
// True when the plan's fixed part and jobs of at least the default size fit the budget.
bool fitsMemory(const FrameSetDesc& set, const GPUWorkModes& modes, const GPUPlanSettings& settings, double budget);
// The fixed choices of the settings, then every automatic one raised a step at a time while
// the plan still fits.
GPUMemoryPlan chooseGPUWorkModes(const FrameSetDesc& set, const GPUPlanSettings& settings, double budget);

// The device memory a frame format takes, as the preferences show it: with the default
// automatic choices for five frames on each side within 0.75 of the device memory, without
// and with whole frames kept, and without a limit; each need divided by 0.75, the first two
// capped at the device memory.
std::array<uint64_t, 3> estimateGPUMemory(int64_t width, int64_t height, int32_t bitDepth, int32_t temporalMode,
                                          int32_t kernelVariant, uint64_t deviceMemory,
                                          const GPUPlanSettings& settings = {});

}  // namespace brelka
