// The plane filter on a device: pyramid build, the level loop with its carried maps and
// band output, and the final combination, as the CPU spatial filter computes them
// (spatial_filter.cpp); the level stages are gpu_level_stages.cpp's.
#include "engine/filter/spatial/gpu_plane_filter.h"

#include "engine/filter/gpu_engine_services.h"
#include "engine/filter/gpu_job_set.h"
#include "engine/filter/planes/pyramid_geometry.h"
#include "engine/filter/spatial/filter_modes.h"
#include "engine/filter/spatial/gpu_level_stages.h"
#include "engine/filter/spatial/spatial_filter.h"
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

bool stopRequested(CancellationSource* abortCheck) { return abortCheck != nullptr && abortCheck->cancelRequested(); }

}  // namespace

bool gpuPlaneFilterCovers(const PlaneFilterSettings& settings) {
    return settings.levelCount >= 0 && settings.levelCount <= kMaxPlaneLevels && settings.mode >= 0 &&
           settings.mode < kFilterModeCount;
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

bool filterPlaneGPU(const GPUPlaneChannel& channel, const GPUBuffer& output, const GPUBandOutput& bandSet,
                    GPUJobSet* jobs, const GPUPlaneFilterContext& context, CancellationSource* abortCheck) {
    const GPUBuffer& input = channel.plane;
    const GPUBuffer& levelInput = channel.guide;
    const int64_t width = channel.width, height = channel.height;
    const int planeIndex = channel.planeIndex;
    const PlaneFilterSettings& st = channel.settings;
    const NoiseParameters& planeData = channel.noise;
    const GPUBuffer& bandOutput = bandSet.bands;
    const bool accumulateBands = bandSet.accumulate, sharpen = bandSet.sharpen;
    if (!gpuPlaneFilterCovers(st))
        raiseGPUInvariant("Plane filter settings out of range", "filterPlaneGPU", 0x6F11E101,
                          static_cast<uint64_t>(st.levelCount) << 32 | static_cast<uint64_t>(st.mode & 0xFFFFFFFF));
    if (width < 0 || height < 0)
        raiseGPUInvariant("Negative plane size", "filterPlaneGPU", 0x6F11E102, 0);
    if (context.stack == nullptr)
        raiseGPUInvariant("Plane filter without a device memory stack", "filterPlaneGPU", 0x6F11E105, 0);
    if (width * height > context.capacity)
        raiseGPUInvariant("Plane larger than the filter context's capacity", "filterPlaneGPU", 0x6F11E106,
                          static_cast<uint64_t>(width * height));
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
    // The matching map also holds the mask of strong structure that the mode's complement
    // reads (the CPU filter's byte mask, with a structure weight above 0).
    bool matchingWanted = false;
    for (int l = 0; l < levelCount; ++l) matchingWanted |= st.matchStrength[l] > 0.0f || st.structureWeight[l] > 0.0f;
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

        // The level's gain and, for the band output, its filtered detail.
        GPUBuffer gain{nullptr, 0, 2}, filteredDetail{nullptr, 0, 2};
        GPUBufferGroup levelGroup(stack, kPlaneFilterTag + 2,
                                  {{&gain, static_cast<uint64_t>(n) * 4},
                                   {&filteredDetail, bytesIf(bands, static_cast<uint64_t>(n) * 4)}});

        // The direction weight carried from the coarser level, clamped to its bound. The
        // weight is a ramp's output in [0, 1]; the CPU filter reads the mode's weight scale
        // (0.5 in modes 3 and 4) only as a switch, so a smaller scale does not narrow it.
        if (!detail[0].empty()) {
            const float bound = std::max(gm.detailClamp, 1.0f);
            composite(GPUPlaneOperation::Ramp, detail[0], detail[0], n, -bound, bound, -bound, bound);
        }

        GPULevelInput levelIn;
        levelIn.mode = mode;
        levelIn.settings = &st;
        levelIn.planeData = &planeData;
        levelIn.level = l;
        levelIn.width = lw;
        levelIn.height = lh;
        levelIn.band = levelBand;
        levelIn.guide = guide;
        levelIn.channel = planeIndex;
        levelIn.matchAnalysis = context.matchAnalysis;
        levelIn.sadTables = context.sadTables;
        GPULevelCarry carry;
        carry.weight = detail[0];
        carry.direction = weightMap[0];
        carry.byteDirection = context.byteMaps;
        carry.structure = texture[0];
        carry.mask = matching[0];
        carry.fromCoarser = l < top;
        carry.carryOn = l > 0;
        if (filterPlaneLevelGPU(abortCheck, levelIn, carry, gain, jobs, stack)) return true;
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
