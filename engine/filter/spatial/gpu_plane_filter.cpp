// The plane filter on a device: pyramid build, level loop and rebuild, as the CPU spatial
// filter computes them (spatial_filter.cpp, spatial_level_filter.cpp), over set C's plane
// kernels.
#include "engine/filter/spatial/gpu_plane_filter.h"

#include "engine/filter/gpu_engine_services.h"
#include "engine/filter/gpu_job_set.h"
#include "engine/filter/planes/line_set.h"
#include "engine/filter/planes/pyramid_geometry.h"
#include "engine/filter/spatial/filter_modes.h"
#include "engine/filter/spatial/spatial_filter.h"
#include "engine/filter/spatial/spatial_noise_levels.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_plane_launchers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brelka {
namespace {

constexpr uint32_t kPlaneFilterTag = 0x6F11B101;
constexpr float kGuideOffset = 0.0001f;

// Pops the group pushed by the call on every way out.
class GroupGuard {
public:
    explicit GroupGuard(GrowingMemoryStackGPU& stack) : stack_(stack) {}
    ~GroupGuard() { stack_.pop(); }
    GroupGuard(const GroupGuard&) = delete;
    GroupGuard& operator=(const GroupGuard&) = delete;

private:
    GrowingMemoryStackGPU& stack_;
};

GPUBuffer at(const GPUBuffer& b, int64_t elements) {
    GPUBuffer v = b;
    v.elementOffset += elements;
    return v;
}

uint32_t u32(int64_t v) { return static_cast<uint32_t>(v); }

void copyFloats(const GPUBuffer& to, const GPUBuffer& from, int64_t n) {
    launchPlaneCompositeDefault(to, from, static_cast<uint64_t>(n));
}

void composite(GPUPlaneOperation op, const GPUBuffer& a, const GPUBuffer& b, int64_t n, float p = 0.0f,
               float q = 0.0f, float r = 0.0f, float s = 0.0f) {
    launchPlaneComposite(op, a, b, static_cast<uint64_t>(n), GPUPlaneScalars{p, q, r, s});
}

// fine += k expand(coarse) with the flags of the finer level.
void expandAdd(const GPUBuffer& fine, const GPUBuffer& coarse, const PyramidGeometry& g, int coarseLevel, float k) {
    const auto c = static_cast<size_t>(coarseLevel), f = c - 1;
    const uint32_t flags = (g.oddWidth[f] != 0 ? 1u : 0u) | (g.oddHeight[f] != 0 ? 2u : 0u);
    launchPlaneKernel40(fine, coarse, static_cast<uint64_t>(g.width[c]), u32(g.height[c]), flags, k);
}

// The 3 x 3 box mean of the level plane with zero outside (the CPU's box2 of radius 1).
void boxMean3(const GPUBuffer& dst, const GPUBuffer& src, const GPUBuffer& scratch, int64_t w, int64_t h) {
    launchPlaneSequence15(dst, src, scratch, static_cast<uint64_t>(w), u32(h), 1, false);
}

// |x| into dst (dst apart from x).
void absolute(const GPUBuffer& dst, const GPUBuffer& x, int64_t n) {
    composite(GPUPlaneOperation::Scale, dst, x, n, -1.0f);
    composite(GPUPlaneOperation::Max, dst, x, n);
}

bool stopRequested(CancellationSource* abortCheck) { return abortCheck != nullptr && abortCheck->cancelRequested(); }

// The removed share of the noise part (the CPU level filter's gain factor).
float gainFactor(const PlaneFilterSettings& st, int l) {
    const float reduction = st.reduction[l];
    const float strength = st.overallStrength;
    if (strength > 0.0f && reduction != 1.0f) {
        const float s = strength * (1.0f - reduction);
        return std::min(std::max(s - 1.0f, -1.0f), -reduction);
    }
    return -reduction;
}

// The device's rule for the first block stage, or the CPU's for its directional stages.
bool levelRunsBlockStage(const NoiseParameters& noise, int64_t mode, int l, int64_t w, int64_t h) {
    const GPUFilterMode gm = gpuFilterMode(mode);
    const bool deviceStage = gm.stage1Size != 0 && gpuLevelParameter(noise, mode, l, 0) != kAbsentLevelParameter &&
                             2 * gm.baseBlockSize < w && 2 * gm.baseBlockSize < h;
    const FilterMode& fm = filterMode(mode);
    const LevelNoise ln = readLevelNoise(noise, static_cast<int>(mode), l);
    const int64_t r1 = fm.stage[0].stageRadius;
    const bool cpuStage = fm.directionCount > 0 && ln.magnitudeSet && ln.stageSet[0] && w <= LineSet::kMaxSamples &&
                          h <= LineSet::kMaxSamples && w > 2 * r1 && h > 2 * r1;
    return deviceStage || cpuStage;
}

}  // namespace

bool gpuPlaneFilterCovers(const PlaneFilterSettings& settings, const NoiseParameters& planeData, int64_t width,
                          int64_t height) {
    if (settings.levelCount < 0 || settings.levelCount > kMaxPlaneLevels || settings.mode < 0 ||
        settings.mode >= kFilterModeCount)
        return false;
    PyramidGeometry g;
    computePyramidGeometry(g, std::max<int64_t>(width, 0), std::max<int64_t>(height, 0));
    for (int l = 0; l < static_cast<int>(settings.levelCount); ++l)
        if (levelRunsBlockStage(planeData, settings.mode, l, g.width[static_cast<size_t>(l)],
                                g.height[static_cast<size_t>(l)]))
            return false;
    return true;
}

bool filterPlaneGPU(CancellationSource* abortCheck, const GPUBuffer& input, const GPUBuffer& output,
                    const GPUBuffer& levelInput, int64_t width, int64_t height, const PlaneFilterSettings& st, const NoiseParameters& planeData,
                    const GPUBuffer& bandOutput, bool accumulateBands, bool sharpen, GPUJobSet* jobs,
                    GrowingMemoryStackGPU& stack) {
    if (st.levelCount < 0 || st.levelCount > kMaxPlaneLevels || st.mode < 0 || st.mode >= kFilterModeCount)
        raiseGPUInvariant("Plane filter settings out of range", "filterPlaneGPU", 0x6F11E101,
                          static_cast<uint64_t>(st.levelCount) << 32 | static_cast<uint64_t>(st.mode & 0xFFFFFFFF));
    if (width < 0 || height < 0)
        raiseGPUInvariant("Negative plane size", "filterPlaneGPU", 0x6F11E102, 0);
    if (!gpuPlaneFilterCovers(st, planeData, width, height))
        raiseGPUInvariant("Block stages are not filtered on the device", "filterPlaneGPU", 0x6F11E103,
                          static_cast<uint64_t>(st.mode));
    const int64_t n0 = width * height;
    if (n0 == 0) return false;
    const int levelCount = static_cast<int>(st.levelCount);
    const int64_t mode = st.mode;
    const bool bands = !bandOutput.empty();
    if ((!channelNeedsFiltering(st, false) && !bands) || levelCount == 0) {
        copyFloats(output, input, n0);
        return false;
    }

    PyramidGeometry g;
    computePyramidGeometry(g, width, height);

    // One group: the level store (bands and the residual), the rebuilt level and its
    // expansion, and the planes of one level's noise part, gain and sharpening.
    GPUBuffer store{nullptr, 0, 2}, coarseA{nullptr, 0, 2}, coarseB{nullptr, 0, 2}, expanded{nullptr, 0, 2},
        rebuilt{nullptr, 0, 2};
    std::array<GPUBuffer, 13> level{};
    for (GPUBuffer& b : level) b.log2ElementSize = 2;
    const uint64_t planeBytes = static_cast<uint64_t>(n0) * 4;
    const uint64_t halfBytes = static_cast<uint64_t>(std::max<int64_t>(g.size[1], 1)) * 4;
    std::vector<GrowingMemoryStackGPU::Request> requests{
        {&store, static_cast<uint64_t>(g.bufferFloats()) * 4},
        {&coarseA, halfBytes},
        {&coarseB, halfBytes},
        {&expanded, planeBytes},
        {&rebuilt, planeBytes}};
    for (GPUBuffer& b : level) requests.push_back({&b, planeBytes});
    stack.push(kPlaneFilterTag, std::span<const GrowingMemoryStackGPU::Request>(requests));
    GroupGuard guard(stack);

    // Pyramid build: coarse level l + 1 from level l (3 x 3 mean, replicated borders, 2 x 2
    // decimation), band l = level l - expand(level l + 1).
    GPUBuffer fine = input;
    GPUBuffer coarse[2] = {coarseA, coarseB};
    for (int l = 0; l < levelCount; ++l) {
        const auto li = static_cast<size_t>(l);
        const GPUBuffer next = coarse[l % 2];
        launchPlaneKernelByType(next, fine, static_cast<uint64_t>(g.width[li]), u32(g.height[li]), 0, 3);
        const GPUBuffer band = at(store, g.offset[li]);
        copyFloats(band, fine, g.size[li]);
        expandAdd(band, next, g, l + 1, -1.0f);
        fine = next;
    }
    const GPUBuffer residual = fine;

    // The coarser result expanded to the coarsest filtered level.
    const int top = levelCount - 1;
    const GPUBuffer R = level[0], res = level[1], gain = level[2], t1 = level[3], t2 = level[4], smooth = level[5],
                    magnitude = level[6], spare = level[7], scratch = level[8], magnitudeTwin = level[9],
                    absSmooth = level[10], weighted = level[11], inverse = level[12];
    const bool guided = !levelInput.empty();
    // The level scale of the band output: 1.25^level when sharpening.
    float scale = sharpen ? std::pow(1.25f, static_cast<float>(top)) : 1.0f;
    clearGPUBuffer(expanded, static_cast<uint64_t>(g.size[static_cast<size_t>(top)]) * 4);
    expandAdd(expanded, residual, g, top + 1, 1.0f);

    for (int l = top; l >= 0; --l) {
        const auto li = static_cast<size_t>(l);
        const int64_t lw = g.width[li], lh = g.height[li], n = g.size[li];
        const GPUBuffer levelBand = at(store, g.offset[li]);
        const GPUBuffer guide = guided ? at(levelInput, g.offset[li]) : GPUBuffer{};
        const GPUBuffer out = l == 0 ? output : rebuilt;

        // Level preparation: the rebuild, the coarser result plus the band, and the band
        // divided by its guide.
        copyFloats(out, expanded, n);
        composite(GPUPlaneOperation::Add, out, levelBand, n);
        GPUBuffer band = levelBand;
        if (guided) {
            composite(GPUPlaneOperation::ReciprocalOffset, inverse, guide, n, kGuideOffset);
            copyFloats(weighted, levelBand, n);
            composite(GPUPlaneOperation::Multiply, weighted, inverse, n);
            band = weighted;
        }
        if (jobs != nullptr) jobs->addJob(GPUJobKind::LevelPreparation, mode, lw, lh, true);

        // Level combination: the noise part, res = B ramp(R: 1 at T, 0 at 2 T), and its gain.
        const LevelNoise noise = readLevelNoise(planeData, static_cast<int>(mode), l);
        const float ns = st.noiseScale[l] + 0.000001f;
        const float T = 1.1f * noise.sigma * ns;
        launchPlaneKernelByMode(R, band, static_cast<uint64_t>(lw), u32(lh), 1, 3, 1.0f);
        if (noise.magnitudeSet) {
            copyFloats(res, band, n);
            composite(GPUPlaneOperation::RampTimes, res, R, n, T, 2.0f * T, 1.0f, 0.0f);
        } else {
            clearGPUBuffer(res, static_cast<uint64_t>(n) * 4);
        }
        if (guided && st.overallStrength > 0.0f && st.reduction[l] != 1.0f) {
            // The removed share follows the guide: min(max(s a - 1, -1), -reduction).
            copyFloats(gain, res, n);
            composite(GPUPlaneOperation::ClampedAffineTimes, gain, guide, n,
                      st.overallStrength * (1.0f - st.reduction[l]), -1.0f, -1.0f, -st.reduction[l]);
        } else {
            composite(GPUPlaneOperation::Scale, gain, res, n, gainFactor(st, l));
        }
        if (jobs != nullptr) jobs->addJob(GPUJobKind::LevelCombination, mode, lw, lh, true);

        // Level sharpening: the detail of the signal, weighted by how much the signal changes
        // sign around the pixel.
        const float amount = st.sharpening[l];
        if (amount != 0.0f) {
            const int passes = 1 + checkedSharpenPasses(st, l);
            const GPUBuffer signal = t1;
            copyFloats(signal, band, n);
            composite(GPUPlaneOperation::Subtract, signal, res, n);
            GPUBuffer a = smooth, b = scratch;
            boxMean3(a, signal, t2, lw, lh);
            for (int p = 1; p < passes; ++p) {
                boxMean3(b, a, t2, lw, lh);
                std::swap(a, b);
            }
            const GPUBuffer smoothed = a;
            GPUBuffer c = magnitude, d = magnitudeTwin;
            launchPlaneSequence26(c, signal, t2, static_cast<uint64_t>(lw), u32(lh), 1, 1.0f);
            for (int p = 1; p < passes; ++p) {
                boxMean3(d, c, t2, lw, lh);
                std::swap(c, d);
            }
            // t2 = signal - smooth; spare = magnitude / (|smooth| + 0.001).
            copyFloats(t2, signal, n);
            composite(GPUPlaneOperation::Subtract, t2, smoothed, n);
            absolute(absSmooth, smoothed, n);
            copyFloats(spare, c, n);
            composite(GPUPlaneOperation::DivideOffset, spare, absSmooth, n, 0.001f);
            composite(GPUPlaneOperation::RampTimes, t2, spare, n, 1.0f, 2.0f, 0.0f, 1.0f);
            if (st.sharpenDisable != 0) {
                copyFloats(spare, t2, n);
                composite(GPUPlaneOperation::DivideOffset, spare, R, n, 0.0001f);
                // Pairs 1 and 2 attenuate a scratch plane by itself, which nothing reads.
                launchPlaneKernel14({t2, spare, absSmooth, absSmooth, absSmooth, absSmooth}, static_cast<uint64_t>(n),
                                    1.33f / (amount + 1.0f));
            }
            composite(GPUPlaneOperation::LinearCombination, gain, t2, n, 1.0f, amount);
            if (jobs != nullptr) jobs->addJob(GPUJobKind::LevelSharpening, mode, lw, lh, true);
        }

        // The gain back in the band's units.
        if (guided)
            launchPlaneKernel11(out, guide, gain, out, static_cast<uint64_t>(n), 1.0f, kGuideOffset);
        else
            composite(GPUPlaneOperation::Add, out, gain, n);
        if (stopRequested(abortCheck)) return true;

        if (bands) {
            // The level's filtered detail (its result less the coarser part carried into it),
            // expanded to the full plane and scaled by the level scale.
            const GPUBuffer target = accumulateBands ? bandOutput : at(bandOutput, l * n0);
            const bool adds = accumulateBands && l != top;
            if (l == 0) {
                copyFloats(t1, out, n);
                composite(GPUPlaneOperation::Subtract, t1, expanded, n);
                if (adds)
                    composite(GPUPlaneOperation::LinearCombination, target, t1, n, 1.0f, scale);
                else
                    composite(GPUPlaneOperation::Scale, target, t1, n, scale);
            } else {
                GPUBuffer detail = t1, into = t2;
                copyFloats(detail, out, n);
                composite(GPUPlaneOperation::Subtract, detail, expanded, n);
                for (int step = l; step > 0; --step) {
                    const bool last = step == 1;
                    const GPUBuffer dst = last ? target : into;
                    if (!(last && adds)) clearGPUBuffer(dst, static_cast<uint64_t>(g.size[static_cast<size_t>(step - 1)]) * 4);
                    expandAdd(dst, detail, g, step, last ? scale : 1.0f);
                    std::swap(detail, into);
                }
            }
        }
        if (sharpen) scale /= 1.25f;

        if (l > 0) {
            clearGPUBuffer(expanded, static_cast<uint64_t>(g.size[li - 1]) * 4);
            expandAdd(expanded, out, g, l, 1.0f);
        }
    }
    return false;
}

bool decomposePlaneGPU(CancellationSource* abortCheck, const GPUBuffer& input, const GPUBuffer& bands, bool sumBands,
                       bool scaleLevels, int64_t width, int64_t height, GrowingMemoryStackGPU& stack) {
    if (width < 0 || height < 0) raiseGPUInvariant("Negative plane size", "decomposePlaneGPU", 0x6F11E104, 0);
    const int64_t n0 = width * height;
    if (n0 == 0) return false;
    constexpr int kBandLevels = 5;
    constexpr int kSlices = 3;
    PyramidGeometry g;
    computePyramidGeometry(g, width, height);

    GPUBuffer coarseA{nullptr, 0, 2}, coarseB{nullptr, 0, 2}, upA{nullptr, 0, 2}, upB{nullptr, 0, 2};
    const uint64_t planeBytes = static_cast<uint64_t>(n0) * 4;
    const uint64_t halfBytes = static_cast<uint64_t>(std::max<int64_t>(g.size[1], 1)) * 4;
    stack.push(kPlaneFilterTag + 1, {{&coarseA, halfBytes}, {&coarseB, halfBytes}, {&upA, planeBytes}, {&upB, planeBytes}});
    GroupGuard guard(stack);

    GPUBuffer fine = input;
    GPUBuffer coarse[2] = {coarseA, coarseB};
    float factor = 1.0f;
    for (int i = 0; i < kBandLevels; ++i) {
        const auto li = static_cast<size_t>(i);
        const GPUBuffer next = coarse[i % 2];
        launchPlaneKernelByType(next, fine, static_cast<uint64_t>(g.width[li]), u32(g.height[li]), 0, 3);
        // The level's detail, then expanded level by level towards the full plane; the last
        // step lands in `bands` (into a cleared slice, or added to the sum).
        const bool wanted = sumBands || i < kSlices;
        if (wanted) {
            const GPUBuffer target = sumBands ? bands : at(bands, i * n0);
            const float k = sumBands ? factor : 1.0f;
            GPUBuffer band = i == 0 ? target : upA, spare = upB;
            if (i == 0 && sumBands) {
                copyFloats(target, fine, g.size[0]);
                expandAdd(target, next, g, 1, -1.0f);
            } else {
                copyFloats(band, fine, g.size[li]);
                expandAdd(band, next, g, i + 1, -1.0f);
                for (int step = i; step > 0; --step) {
                    const auto fi = static_cast<size_t>(step - 1);
                    const bool last = step == 1;
                    const GPUBuffer into = last ? target : spare;
                    if (!(last && sumBands)) clearGPUBuffer(into, static_cast<uint64_t>(g.size[fi]) * 4);
                    expandAdd(into, band, g, step, last ? k : 1.0f);
                    std::swap(band, spare);
                }
            }
        }
        if (scaleLevels) factor *= 1.25f;
        fine = next;
        if (stopRequested(abortCheck)) return true;
    }
    return false;
}

}  // namespace brelka
