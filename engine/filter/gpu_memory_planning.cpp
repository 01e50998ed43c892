/*
 * Plans device memory for filtering one frame set, pricing it as bytes that grow with the frame's
 * pixels plus bytes that grow with a job's pixels. chooseGPUWorkModes starts the automatic choices
 * low, raises them one at a time while fitsMemory agrees, and hands the result to planChunks,
 * which sizes the jobs from what the budget leaves. Both get their prices from memoryCoefficients,
 * so changing a coefficient moves the mode choice and the job sizes together. No state is kept
 * between calls.
 */
#include "engine/filter/gpu_memory_planning.h"

#include "engine/core/image.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_plane_transfers.h"

#include <algorithm>
#include <cmath>

namespace brelka {
namespace {

// The cache modes are chosen for frames of at most this many pixels.
constexpr int64_t kCacheChoicePixels = 262144;
// RGB-cache mode 1: bytes per frame pixel of its three slots, by the frame set's mode-two flag.
constexpr double kSourceCacheMode1[2] = {4.0, 16.0 / 3.0};
// Bytes per job pixel of the kernels' own buffers, by 3 x caller flag + caller mode.
constexpr double kKernelBytes[6] = {220, 288, 292, 284, 352, 356};

double bytesOf(int32_t code) { return static_cast<double>(gpuBytesPerSample(code)); }

// Bytes per job pixel for the set's bit-depth code B and the filter precision F. Pairs without a
// branch, such as B 0 with F 1, cost 0.
double precisionBytes(int32_t B, int32_t F) {
    if (B == F) return B == 2 ? 0.33 : 37.0;
    if (B < 2 && F == 3) return 37.0;
    if (B < 2 && F == 2) return 25.0;
    if (B == 2 && F == 3) return 12.0;
    return 0.0;
}

// For B 2, F 2, output code 2 and caller flag 1 this gives 16 + 88 + 4 = 108 bytes per job pixel.
double outputBytes(int32_t B, int32_t F, int32_t outputCode, int32_t callerFlag) {
    double bytes = 16.0;
    if (B == F) {
        bytes += B == 2 ? 88.0 : 124.0;
    } else if (B < 2 && F == 3) {
        bytes += 124.0;
    } else if (B < 2 && F == 2) {
        bytes += 100.0;
    } else if (B == 2 && F == 3) {
        bytes += 112.0;
    }
    if (outputCode == 3) bytes += 16.0;
    if (callerFlag == 1) bytes += 4.0;
    return bytes;
}

// A negative side counts as 0, so two negative sides can't multiply to a positive count.
int64_t pixelsOf(const FrameSetDesc& set) { return std::max<int64_t>(set.width, 0) * std::max<int64_t>(set.height, 0); }

// The job size fitsMemory tests with; the more demanding of the filter and motion settings
// decides. All settings at 0 give 32 x 35 = 1120 pixels, quality 2 with preset 2 gives 36 x 89 =
// 3204.
int64_t defaultJob(const GPUPlanSettings& s) {
    const int64_t filter = (2 * int64_t{s.quality} + 32) * (27 * int64_t{s.preset} + 35);
    const int64_t motion = (2 * int64_t{s.motionQuality} + 32) * (27 * int64_t{s.motionPreset} + 35);
    return std::max(filter, motion);
}

struct Needs {
    double frame = 0.0;      // bytes that do not depend on the job size
    double filterJob = 0.0;  // bytes per pixel of a filter job
    double outputJob = 0.0;  // bytes per pixel of an output job
    double largestCache = 0.0;
};

Needs needsOf(const FrameSetDesc& set, const GPUWorkModes& modes, const GPUPlanSettings& settings) {
    const GPUMemoryCoefficients c = memoryCoefficients(set, modes, settings);
    const double P = static_cast<double>(pixelsOf(set));
    Needs n;
    for (int g = 0; g < kMemoryGroups; ++g) {
        n.frame += perFramePixel(c, g) * P;
        // The base group is charged to both stages. That doesn't count it twice, because
        // planChunks takes the larger of the two stage totals and not their sum.
        if (g == kOutputGroup || g == kBaseGroup) n.outputJob += perJobPixel(c, g);
        if (g != kOutputGroup) n.filterJob += perJobPixel(c, g);
    }
    n.largestCache = std::max({perFramePixel(c, kLumaCacheGroup), perFramePixel(c, kSourceCacheGroup),
                               perFramePixel(c, kFrameKeepGroup)}) * P;
    return n;
}

// A negative room means no limit and gives the whole frame. With P 1000, room 100000 and 300 bytes
// per pixel, the quotient 333 is rounded down to 332.
int64_t jobFor(int64_t P, double room, double perPixel, int64_t fixed) {
    int64_t job = P;
    // A fixed size ignores the room, so it can push the plan over the budget; planChunks reports
    // that through fits.
    if (fixed > 0) {
        job = std::min(P, fixed);
    } else if (room >= 0.0 && perPixel > 0.0) {
        job = std::min<int64_t>(P, static_cast<int64_t>(std::floor(room / perPixel)));
    }
    job = job / 4 * 4;
    // Without room a job still gets 4 pixels, or the whole frame if that is smaller. An empty
    // frame gives 0.
    return std::max<int64_t>(job, std::min<int64_t>(P, 4));
}

// A 1920 x 1080 set becomes 1920 x 136, as 262144 / 1920 rounds down to 136. Only the size
// changes, so the neighbour count still enters the cache prices in full.
FrameSetDesc cappedForCaches(const FrameSetDesc& set) {
    FrameSetDesc capped = set;
    if (pixelsOf(set) > kCacheChoicePixels && set.width > 0)
        capped.height = std::max<int64_t>(1, kCacheChoicePixels / std::min<int64_t>(set.width, kCacheChoicePixels));
    capped.width = std::min<int64_t>(set.width, kCacheChoicePixels);
    return capped;
}

}  // namespace

KernelImageDesc makeKernelImageDesc(const Image& image) {
    KernelImageDesc d;
    d.width = image.width();
    d.height = image.height();
    d.bitDepth = static_cast<int32_t>(image.bitDepth());
    d.contentKey = image.ContentHash();
    return d;
}

FrameSetDesc makeFrameSetDesc(const Image& central, std::span<const Image* const> neighbours, int32_t temporalMode) {
    FrameSetDesc d;
    d.width = central.width();
    d.height = central.height();
    d.bitDepth = static_cast<int32_t>(central.bitDepth());
    d.temporalMode = std::clamp(temporalMode, 0, 2);
    d.framesPerSide = d.temporalMode == 0 ? 1 : 2;
    d.modeTwo = d.temporalMode == 2 ? 1 : 0;
    // The cap keeps a slot free for the central key, whose index 2n is then at most
    // kMaxStageFrames - 1.
    d.neighbourCount = std::min<int64_t>(static_cast<int64_t>(neighbours.size()) / 2, (kMaxStageFrames - 1) / 2);
    for (int64_t i = 0; i < 2 * d.neighbourCount; ++i) {
        const Image* frame = neighbours[static_cast<size_t>(i)];
        d.keys[static_cast<size_t>(i)] = frame != nullptr ? frame->ContentHash() : 0;
    }
    d.keys[static_cast<size_t>(2 * d.neighbourCount)] = central.ContentHash();
    return d;
}

GPUMemoryCoefficients memoryCoefficients(const FrameSetDesc& set, const GPUWorkModes& modes,
                                         const GPUPlanSettings& settings) {
    GPUMemoryCoefficients c{};
    // Job bytes sit at 2g and frame bytes at 2g + 1, the layout perJobPixel and perFramePixel
    // read. The array must start at zero because the code below only adds.
    const auto job = [&c](int group) -> double& { return c[static_cast<size_t>(2 * group)]; };
    const auto frame = [&c](int group) -> double& { return c[static_cast<size_t>(2 * group + 1)]; };
    const double b = bytesOf(set.bitDepth), bo = bytesOf(modes.outputPrecision);
    const double frames = static_cast<double>(2 * set.neighbourCount + 1);
    // Each pyramid is charged 3 x b per frame pixel. With five neighbours on each side, mode 2
    // takes 33 x b against 6 x b in mode 0.
    switch (modes.yCacheMode) {
        case 0: frame(kLumaCacheGroup) += 6.0 * b; break;
        case 1: frame(kLumaCacheGroup) += 9.0 * b; break;
        case 2: frame(kLumaCacheGroup) += frames * 3.0 * b; break;
        default: raiseGPUInvariant("Unknown Y-cache mode", "memoryCoefficients", 0x6A0C4811, modes.yCacheMode);
    }
    switch (modes.rgbCacheMode) {
        case 0: frame(kSourceCacheGroup) += 8.0 / 3.0; break;
        case 1: frame(kSourceCacheGroup) += kSourceCacheMode1[set.modeTwo != 0 ? 1 : 0]; break;
        case 2: frame(kSourceCacheGroup) += frames * 4.0 / 3.0; break;
        default: raiseGPUInvariant("Unknown RGB-cache mode", "memoryCoefficients", 0x6A0C4812, modes.rgbCacheMode);
    }
    job(kBaseGroup) += 1.0;
    if (modes.centralPrefetch != 0) job(kPrefetchGroup) += 4.0 * bo;
    // Keeping whole frames moves bytes from the job part to the fixed part: the cost then grows
    // with the neighbour count and no longer with the job size.
    if (modes.wholeFrame != 0) {
        frame(kFrameKeepGroup) += 6.0 * b * static_cast<double>(set.neighbourCount);
    } else {
        job(kFrameKeepGroup) += 3.0 * b;
    }
    const int32_t B = set.bitDepth, F = modes.filterPrecision;
    job(kPrecisionGroup) += precisionBytes(B, F);
    job(kOutputGroup) += outputBytes(B, F, modes.outputPrecision, settings.callerFlag);
    // The clamps keep the index within 0..5. Flag 1 with mode 2 reads 356, which leaves 316 for B
    // 2 after both deductions.
    const int kernel = 3 * std::clamp(settings.callerFlag, 0, 1) + std::clamp(settings.callerMode, 0, 2);
    job(kKernelGroup) += kKernelBytes[kernel] - 28.0 - (B == 2 ? 12.0 : 0.0);
    return c;
}

GPUMemoryPlan planChunks(const FrameSetDesc& set, GPUWorkModes modes, const GPUPlanSettings& settings,
                         double budget) {
    const Needs n = needsOf(set, modes, settings);
    const int64_t P = pixelsOf(set);
    const bool unlimited = budget < 0.0;
    double room = unlimited ? -1.0 : budget;
    // This reserve shrinks the jobs but is not part of plan.need.
    if (!unlimited && modes.kernelVariant == 1) room -= n.largestCache;
    if (!unlimited) room -= n.frame;
    // Negative room must become 0 here, since jobFor would read it as unlimited and return the
    // whole frame.
    modes.filterJob = jobFor(P, unlimited ? -1.0 : std::max(room, 0.0), n.filterJob, settings.filterJob);
    modes.outputJob = jobFor(P, unlimited ? -1.0 : std::max(room, 0.0), n.outputJob, settings.outputJob);
    GPUMemoryPlan plan;
    plan.modes = modes;
    plan.need = std::max(n.frame + static_cast<double>(modes.filterJob) * n.filterJob,
                         n.frame + static_cast<double>(modes.outputJob) * n.outputJob);
    plan.budget = budget;
    plan.fits = unlimited || plan.need <= budget;
    return plan;
}

// Ignores the fixed job sizes in the settings, so filterJob and outputJob don't influence which
// modes are chosen.
bool fitsMemory(const FrameSetDesc& set, const GPUWorkModes& modes, const GPUPlanSettings& settings, double budget) {
    if (budget < 0.0) return true;
    const Needs n = needsOf(set, modes, settings);
    const double job = static_cast<double>(std::min(pixelsOf(set), defaultJob(settings)));
    double need = n.frame + job * std::max(n.filterJob, n.outputJob);
    if (modes.kernelVariant == 1) need += n.largestCache;
    return need <= budget;
}

// The order of the steps sets the priority: caches, prefetch, filter precision, whole frames. Each
// step is tested with everything accepted before it.
GPUMemoryPlan chooseGPUWorkModes(const FrameSetDesc& set, const GPUPlanSettings& settings, double budget) {
    GPUWorkModes m;
    m.kernelVariant = std::clamp(settings.kernelVariant, 0, 1);
    const int32_t B = std::clamp(set.bitDepth, 0, 2);
    // Fixed cache modes pass through unclamped; a value above 2 ends in the default branches of
    // memoryCoefficients.
    m.yCacheMode = settings.yCacheMode >= 0 ? settings.yCacheMode : 0;
    m.rgbCacheMode = settings.rgbCacheMode >= 0 ? settings.rgbCacheMode : 0;
    m.centralPrefetch = settings.centralPrefetch >= 0 ? static_cast<uint8_t>(settings.centralPrefetch != 0) : 0;
    m.filterPrecision = settings.filterPrecision >= 0 ? settings.filterPrecision : B;
    m.outputPrecision = B;
    m.wholeFrame = settings.wholeFrame >= 0 ? static_cast<uint8_t>(settings.wholeFrame != 0) : 0;

    // Only the cache steps are tested at the capped size; the later steps and planChunks use the
    // full set.
    const FrameSetDesc capped = cappedForCaches(set);
    // Raises one choice and keeps it only when the plan still fits.
    const auto step = [&](const FrameSetDesc& against, auto&& raise, auto&& undo) {
        // All steps share m, so a failed raise has to restore the previous value: a second cache
        // step goes back to 1, not to 0.
        raise(m);
        if (fitsMemory(against, m, settings, budget)) return true;
        undo(m);
        return false;
    };
    if (settings.rgbCacheMode < 0) {
        // Luma is raised as far as it goes before RGB mode 2 is tried. If RGB mode 1 doesn't fit,
        // an automatic luma mode stays at 0 untested.
        if (step(capped, [](GPUWorkModes& x) { x.rgbCacheMode = 1; }, [](GPUWorkModes& x) { x.rgbCacheMode = 0; }) &&
            settings.yCacheMode < 0) {
            if (step(capped, [](GPUWorkModes& x) { x.yCacheMode = 1; }, [](GPUWorkModes& x) { x.yCacheMode = 0; }))
                step(capped, [](GPUWorkModes& x) { x.yCacheMode = 2; }, [](GPUWorkModes& x) { x.yCacheMode = 1; });
        }
        if (m.rgbCacheMode == 1)
            step(capped, [](GPUWorkModes& x) { x.rgbCacheMode = 2; }, [](GPUWorkModes& x) { x.rgbCacheMode = 1; });
    } else if (settings.yCacheMode < 0) {
        if (step(capped, [](GPUWorkModes& x) { x.yCacheMode = 1; }, [](GPUWorkModes& x) { x.yCacheMode = 0; }))
            step(capped, [](GPUWorkModes& x) { x.yCacheMode = 2; }, [](GPUWorkModes& x) { x.yCacheMode = 1; });
    }
    if (settings.centralPrefetch < 0)
        step(set, [](GPUWorkModes& x) { x.centralPrefetch = 1; }, [](GPUWorkModes& x) { x.centralPrefetch = 0; });
    if (settings.filterPrecision < 0 && B < 2) {
        // For B below 2, precision 3 is priced like B itself (37 and 124 bytes) and precision 2
        // lower (25 and 100). So if the first step fits, the second does too, and the choice ends
        // at 2.
        if (step(set, [](GPUWorkModes& x) { x.filterPrecision = 3; }, [B](GPUWorkModes& x) { x.filterPrecision = B; }))
            step(set, [](GPUWorkModes& x) { x.filterPrecision = 2; }, [](GPUWorkModes& x) { x.filterPrecision = 3; });
    }
    if (settings.wholeFrame < 0)
        step(set, [](GPUWorkModes& x) { x.wholeFrame = 1; }, [](GPUWorkModes& x) { x.wholeFrame = 0; });
    return planChunks(set, m, settings, budget);
}

std::array<uint64_t, 3> estimateGPUMemory(int64_t width, int64_t height, int32_t bitDepth, int32_t temporalMode,
                                          int32_t kernelVariant, uint64_t deviceMemory,
                                          const GPUPlanSettings& settings) {
    FrameSetDesc set;
    set.width = width;
    set.height = height;
    set.bitDepth = std::clamp(bitDepth, 0, 2);
    set.temporalMode = std::clamp(temporalMode, 0, 2);
    set.framesPerSide = set.temporalMode == 0 ? 1 : 2;
    set.modeTwo = set.temporalMode == 2 ? 1 : 0;
    set.neighbourCount = 5;
    // The keys 2 to 12 are distinct and differ from the 0 of a null neighbour. The cost functions
    // read the neighbour count, not the keys.
    for (int64_t i = 0; i <= 2 * set.neighbourCount; ++i) set.keys[static_cast<size_t>(i)] = 2 + static_cast<uint64_t>(i);
    GPUPlanSettings s = settings;
    s.kernelVariant = kernelVariant;
    const double budget = 0.75 * static_cast<double>(deviceMemory);
    std::array<uint64_t, 3> figures{};
    for (int k = 0; k < 3; ++k) {
        GPUPlanSettings run = s;
        if (k < 2) run.wholeFrame = k;
        // Without a limit each raise is accepted, so under default settings the third figure
        // prices the highest steps with jobs as large as the frame.
        const GPUMemoryPlan plan = chooseGPUWorkModes(set, run, k < 2 ? budget : -1.0);
        // Converts from budget back to device memory: a need of 6 GB shows as 8 GB. The cap below
        // matters when even the smallest plan exceeds the budget.
        double figure = plan.need / 0.75;
        if (k < 2) figure = std::min(figure, static_cast<double>(deviceMemory));
        figures[static_cast<size_t>(k)] = static_cast<uint64_t>(std::max(figure, 0.0));
    }
    return figures;
}

}  // namespace brelka
