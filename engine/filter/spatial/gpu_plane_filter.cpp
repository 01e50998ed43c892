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
#include "engine/filter/gpu_filter_context.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_plane_launchers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace brelka {
namespace {

constexpr uint32_t kPlaneFilterTag = 0x6F11B101;
constexpr float kGuideOffset = 0.0001f;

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

GPUPlaneFilterContext makeGPUPlaneFilterContext(GPUApi& api, GrowingMemoryStackGPU& stack, int64_t capacity) {
    GPUPlaneFilterContext context;
    context.stack = &stack;
    context.capacity = capacity;
    context.byteMaps = api.supportsByteAddressableStore();
    return context;
}

GPUPlaneFilterContext makeGPUPlaneFilterContext(GPUApi& api, GrowingMemoryStackGPU& stack,
                                                const GPUFilterContext& filterContext) {
    return makeGPUPlaneFilterContext(api, stack, filterContext.jobCapacity());
}

bool filterPlaneGPU(CancellationSource* abortCheck, const GPUBuffer& input, const GPUBuffer& output,
                    const GPUBuffer& levelInput, int64_t width, int64_t height, const PlaneFilterSettings& st,
                    const NoiseParameters& planeData, const GPUBuffer& bandOutput, bool accumulateBands, bool sharpen,
                    GPUJobSet* jobs, const GPUPlaneFilterContext& context) {
    if (st.levelCount < 0 || st.levelCount > kMaxPlaneLevels || st.mode < 0 || st.mode >= kFilterModeCount)
        raiseGPUInvariant("Plane filter settings out of range", "filterPlaneGPU", 0x6F11E101,
                          static_cast<uint64_t>(st.levelCount) << 32 | static_cast<uint64_t>(st.mode & 0xFFFFFFFF));
    if (width < 0 || height < 0)
        raiseGPUInvariant("Negative plane size", "filterPlaneGPU", 0x6F11E102, 0);
    if (context.stack == nullptr)
        raiseGPUInvariant("Plane filter without a device memory stack", "filterPlaneGPU", 0x6F11E105, 0);
    if (width * height > context.capacity)
        raiseGPUInvariant("Plane larger than the filter context's capacity", "filterPlaneGPU", 0x6F11E106,
                          static_cast<uint64_t>(width * height));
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
    GrowingMemoryStackGPU& stack = *context.stack;

    // The plane's group, every plane of the filter context's capacity N: the two work planes,
    // the level store, and the maps the levels carry to the finer ones (each with its twin for
    // the expansion): the structure plane (texture map), the block-matching mask (matching
    // map), the direction weight (detail weight) and the direction index (weight maps, bytes
    // on devices that store single bytes).
    const GPUFilterMode gm = gpuFilterMode(mode);
    bool matchingWanted = false;
    for (int l = 0; l < levelCount; ++l) matchingWanted |= st.matchStrength[l] > 0.0f;
    matchingWanted = matchingWanted && gm.blockMatching != 0;
    const bool weighted = gm.detailClamp > 0.0f;
    const uint64_t capacity = static_cast<uint64_t>(context.capacity);
    const uint64_t planeBytes = capacity * 4;
    const uint64_t mapBytes = context.byteMaps ? capacity : planeBytes;
    const auto bytesIf = [](bool wanted, uint64_t bytes) { return wanted ? bytes : uint64_t{0}; };
    GPUBuffer A{nullptr, 0, 2}, B{nullptr, 0, 2}, store{nullptr, 0, 2};
    std::array<GPUBuffer, 2> texture{}, matching{}, detail{}, weightMap{};
    for (auto* pair : {&texture, &matching, &detail})
        for (GPUBuffer& b : *pair) b.log2ElementSize = 2;
    for (GPUBuffer& b : weightMap) b.log2ElementSize = context.byteMaps ? 0 : 2;
    const uint64_t storeBytes = std::max<uint64_t>(2 * planeBytes, static_cast<uint64_t>(g.bufferFloats()) * 4);
    GPUBufferGroup planeGroup(stack, kPlaneFilterTag,
                              {{&A, planeBytes},
                               {&B, planeBytes},
                               {&store, storeBytes},
                               {&texture[0], bytesIf(gm.textured != 0, planeBytes)},
                               {&texture[1], bytesIf(gm.textured != 0, planeBytes)},
                               {&matching[0], bytesIf(matchingWanted, planeBytes)},
                               {&matching[1], bytesIf(matchingWanted, planeBytes)},
                               {&detail[0], bytesIf(weighted, planeBytes)},
                               {&detail[1], bytesIf(weighted, planeBytes)},
                               {&weightMap[0], bytesIf(weighted, mapBytes)},
                               {&weightMap[1], bytesIf(weighted, mapBytes)}});

    // Pyramid build: coarse level l + 1 from level l (3 x 3 mean, replicated borders, 2 x 2
    // decimation) into `output` and B by turns, band l = level l - expand(level l + 1).
    GPUBuffer fine = input;
    const GPUBuffer coarse[2] = {output, B};
    for (int l = 0; l < levelCount; ++l) {
        const auto li = static_cast<size_t>(l);
        const GPUBuffer next = coarse[l % 2];
        launchPlaneKernelByType(next, fine, static_cast<uint64_t>(g.width[li]), u32(g.height[li]), 0, 3);
        const GPUBuffer band = at(store, g.offset[li]);
        copyFloats(band, fine, g.size[li]);
        expandAdd(band, next, g, l + 1, -1.0f);
        fine = next;
    }

    // K accumulates the gains from the coarsest level on (the residual it held is not
    // needed: the output is the plane plus K); M is the other coarse buffer, free from here.
    const int top = levelCount - 1;
    GPUBuffer K = coarse[top % 2];
    const GPUBuffer M = coarse[(top + 1) % 2];
    const uint64_t topSize = static_cast<uint64_t>(g.size[static_cast<size_t>(top)]);
    clearGPUBuffer(K, topSize * 4);
    if (!texture[0].empty()) clearGPUBuffer(texture[0], topSize * 4);
    if (!detail[0].empty()) {
        fillGPUBuffer(detail[0], topSize, 1.0f);
        clearGPUBuffer(weightMap[0], topSize * (context.byteMaps ? 1 : 4));
    }
    if (!matching[0].empty()) clearGPUBuffer(matching[0], topSize * 4);

    const bool guided = !levelInput.empty();
    // The level scale of the band output: 1.25^level when sharpening.
    float scale = sharpen ? std::pow(1.25f, static_cast<float>(top)) : 1.0f;

    for (int l = top; l >= 0; --l) {
        const auto li = static_cast<size_t>(l);
        const int64_t lw = g.width[li], lh = g.height[li], n = g.size[li];
        const GPUBuffer levelBand = at(store, g.offset[li]);
        const GPUBuffer guide = guided ? at(levelInput, g.offset[li]) : GPUBuffer{};

        // Level preparation: the level's planes, and the band divided by its guide.
        std::array<GPUBuffer, 13> level{};
        std::array<GrowingMemoryStackGPU::Request, 13> requests{};
        for (size_t i = 0; i < level.size(); ++i) {
            level[i].log2ElementSize = 2;
            requests[i] = {&level[i], static_cast<uint64_t>(n) * 4};
        }
        GPUBufferGroup levelGroup(stack, kPlaneFilterTag + 2, std::span<const GrowingMemoryStackGPU::Request>(requests));
        const GPUBuffer R = level[0], res = level[1], gain = level[2], t1 = level[3], t2 = level[4], smooth = level[5],
                        magnitude = level[6], spare = level[7], scratch = level[8], magnitudeTwin = level[9],
                        absSmooth = level[10], weightedBand = level[11], inverse = level[12];
        GPUBuffer band = levelBand;
        if (guided) {
            composite(GPUPlaneOperation::ReciprocalOffset, inverse, guide, n, kGuideOffset);
            copyFloats(weightedBand, levelBand, n);
            composite(GPUPlaneOperation::Multiply, weightedBand, inverse, n);
            band = weightedBand;
        }
        if (jobs != nullptr) jobs->addJob(GPUJobKind::LevelPreparation, mode, lw, lh, true);

        // The direction weight carried from the coarser level, within the mode's bound.
        if (!detail[0].empty())
            composite(GPUPlaneOperation::Ramp, detail[0], detail[0], n, -gm.detailClamp, gm.detailClamp,
                      -gm.detailClamp, gm.detailClamp);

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
        // A level with a noise magnitude and no directional stage sets the direction weight to
        // 1 (the CPU's rule).
        if (!detail[0].empty() && noise.magnitudeSet) fillGPUBuffer(detail[0], static_cast<uint64_t>(n), 1.0f);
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
        if (stopRequested(abortCheck)) return true;

        // K += the gain in the band's units.
        if (guided)
            launchPlaneKernel11(K, guide, gain, K, static_cast<uint64_t>(n), 1.0f, kGuideOffset);
        else
            composite(GPUPlaneOperation::Add, K, gain, n);

        if (bands) {
            // The level's filtered detail, its band plus its gain, expanded to the full plane
            // through A and M and scaled by the level scale.
            const GPUBuffer target = accumulateBands ? bandOutput : at(bandOutput, l * n0);
            const bool adds = accumulateBands && l != top;
            const GPUBuffer filteredDetail = t1;
            copyFloats(filteredDetail, levelBand, n);
            if (guided)
                launchPlaneKernel11(filteredDetail, guide, gain, filteredDetail, static_cast<uint64_t>(n), 1.0f,
                                    kGuideOffset);
            else
                composite(GPUPlaneOperation::Add, filteredDetail, gain, n);
            if (l == 0) {
                if (adds)
                    composite(GPUPlaneOperation::LinearCombination, target, filteredDetail, n, 1.0f, scale);
                else
                    composite(GPUPlaneOperation::Scale, target, filteredDetail, n, scale);
            } else {
                GPUBuffer from = filteredDetail, into = A, other = M;
                for (int step = l; step > 0; --step) {
                    const bool last = step == 1;
                    const GPUBuffer dst = last ? target : into;
                    if (!(last && adds))
                        clearGPUBuffer(dst, static_cast<uint64_t>(g.size[static_cast<size_t>(step - 1)]) * 4);
                    expandAdd(dst, from, g, step, last ? scale : 1.0f);
                    from = into;
                    std::swap(into, other);
                }
            }
        }
        if (sharpen) scale /= 1.25f;

        if (l > 0) {
            // K and the carried maps expanded into the finer level, each into its twin.
            const auto fi = li - 1;
            const uint64_t fineSize = static_cast<uint64_t>(g.size[fi]);
            const uint32_t flags = (g.oddWidth[fi] != 0 ? 1u : 0u) | (g.oddHeight[fi] != 0 ? 2u : 0u);
            clearGPUBuffer(A, fineSize * 4);
            expandAdd(A, K, g, l, 1.0f);
            std::swap(A, K);
            for (auto* pair : {&texture, &detail}) {
                if ((*pair)[0].empty()) continue;
                clearGPUBuffer((*pair)[1], fineSize * 4);
                expandAdd((*pair)[1], (*pair)[0], g, l, 1.0f);
                std::swap((*pair)[0], (*pair)[1]);
            }
            if (!weightMap[0].empty()) {
                if (context.byteMaps)
                    launchPlaneKernel41(weightMap[1], weightMap[0], static_cast<uint64_t>(lw), u32(lh), flags);
                else
                    launchFilterKernel39(weightMap[1], weightMap[0], u32(lw), u32(lh), flags);
                std::swap(weightMap[0], weightMap[1]);
            }
            if (!matching[0].empty()) {
                launchFilterKernel39(matching[1], matching[0], u32(lw), u32(lh), flags);
                std::swap(matching[0], matching[1]);
            }
        }
    }

    // The final combination: the plane plus the gains of every level.
    if (K.buffer == output.buffer && K.elementOffset == output.elementOffset) {
        composite(GPUPlaneOperation::Add, output, input, n0);
    } else {
        copyFloats(output, input, n0);
        composite(GPUPlaneOperation::Add, output, K, n0);
    }
    return false;
}

bool decomposePlaneGPU(CancellationSource* abortCheck, const GPUBuffer& input, const GPUBuffer& bands, bool sumBands,
                       bool scaleLevels, int64_t width, int64_t height, const GPUPlaneFilterContext& context) {
    if (width < 0 || height < 0) raiseGPUInvariant("Negative plane size", "decomposePlaneGPU", 0x6F11E104, 0);
    if (context.stack == nullptr)
        raiseGPUInvariant("Plane decomposition without a device memory stack", "decomposePlaneGPU", 0x6F11E107, 0);
    GrowingMemoryStackGPU& stack = *context.stack;
    const int64_t n0 = width * height;
    if (n0 == 0) return false;
    constexpr int kBandLevels = 5;
    constexpr int kSlices = 3;
    PyramidGeometry g;
    computePyramidGeometry(g, width, height);

    GPUBuffer coarseA{nullptr, 0, 2}, coarseB{nullptr, 0, 2}, upA{nullptr, 0, 2}, upB{nullptr, 0, 2};
    const uint64_t planeBytes = static_cast<uint64_t>(n0) * 4;
    const uint64_t halfBytes = static_cast<uint64_t>(std::max<int64_t>(g.size[1], 1)) * 4;
    GPUBufferGroup group(stack, kPlaneFilterTag + 1,
                         {{&coarseA, halfBytes}, {&coarseB, halfBytes}, {&upA, planeBytes}, {&upB, planeBytes}});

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
