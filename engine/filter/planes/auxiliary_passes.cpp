#include "engine/filter/planes/auxiliary_passes.h"

#include "engine/filter/planes/box_filters.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/kernels/neighbourhood_kernels.h"
#include "engine/kernels/plane_kernels.h"
#include "engine/filter/planes/line_set.h"
#include "engine/filter/planes/plane_resample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

namespace brelka {

namespace {

constexpr uint32_t kChangeMaskTag = 0x8F1A0160;
constexpr uint32_t kResidualTag = 0x8F1A0161;

// A threshold of this size or more takes a residual scale out.
constexpr float kScaleOff = 100.0f;

int64_t bytesOf(int64_t floats) { return std::max<int64_t>(floats, 0) * static_cast<int64_t>(sizeof(float)); }

// One 2 x 2 mean reduction of a width x height plane into (width >> 1) x (height >> 1),
// two source rows at a time; a last odd row or column does not reach the coarse plane.
void reduceByMeans(const float* src, float* dst, int64_t width, int64_t height) {
    const int64_t coarseWidth = width >> 1;
    if (coarseWidth == 0) return;
    for (int64_t y = 0; y < (height >> 1); ++y) Downsample2x2(src + 2 * y * width, dst + y * coarseWidth, width);
}

// A plain row set of a plane's size, for the box means.
void plainRows(LineSet& set, int64_t width, int64_t height) { resetAndBuildLineSet(set, width, height, 0.0f); }

}  // namespace

float changeMaskThreshold(float a, float b, float scale, float offset) {
    return std::max(std::fabs(a), 0.33f * std::fabs(b)) * kChangeMaskThresholdFactor * scale + offset;
}

void coarseChangeMask(const float* diff, int64_t width, int64_t height, const ChangeMaskRamp& ramp,
                      const float* weightIn, float* maskOut, GrowingMemoryStack& stack) {
    PyramidGeometry geometry;
    computePyramidGeometry(geometry, width, height);
    const int64_t coarseCount = geometry.size[kChangeMaskLevel];
    if (coarseCount <= 0) return;

    BufferSet buffers(stack);
    float* first = nullptr;
    float* second = nullptr;
    const int64_t planeBytes = bytesOf(width * height);
    takeBuffers(buffers, kChangeMaskTag, {{&first, planeBytes}, {&second, planeBytes}});

    reduceByMeans(diff, first, geometry.width[0], geometry.height[0]);
    reduceByMeans(first, second, geometry.width[1], geometry.height[1]);
    reduceByMeans(second, first, geometry.width[2], geometry.height[2]);
    AbsPlane(first, first, coarseCount);

    const float e = changeMaskThreshold(ramp.a, ramp.b, ramp.scale, ramp.offset);
    if (weightIn != nullptr)
        RampTimesPlane(first, weightIn, maskOut, coarseCount, e, 2.0f * e, 1.0f, 0.0f);
    else
        RampPlane(first, maskOut, coarseCount, e, 2.0f * e, 1.0f, 0.0f);
}

void expandChangeMask(const float* mask, int64_t width, int64_t height, float* out, float* scratch) {
    PyramidGeometry geometry;
    computePyramidGeometry(geometry, width, height);
    const int64_t count = width * height;
    if (count <= 0) return;
    if (geometry.size[kChangeMaskLevel] <= 0) {
        const float one = 1.0f;
        const uint32_t pattern = std::bit_cast<uint32_t>(one);
        FillWords(out, &pattern, bytesOf(count));
        return;
    }
    // Level 3 -> 2 -> 1 in scratch (a non-empty level 3 means at least 8 x 8 pixels, so
    // levels 2 and 1 fit one plane together), then 1 -> 0 into out.
    float* level2 = scratch;
    float* level1 = scratch + alignUp16(geometry.size[2]);
    expandPlane(mask, level2, geometry.width[3], geometry.height[3], geometry.oddWidth[2] != 0,
                geometry.oddHeight[2] != 0);
    expandPlane(level2, level1, geometry.width[2], geometry.height[2], geometry.oddWidth[1] != 0,
                geometry.oddHeight[1] != 0);
    expandPlane(level1, out, geometry.width[1], geometry.height[1], geometry.oddWidth[0] != 0,
                geometry.oddHeight[0] != 0);
}

void temporalResidual(std::span<const float* const> diff, const float* noiseEnergy, int64_t width, int64_t height,
                      std::span<const float, kResidualScales> threshold, float* out, GrowingMemoryStack& stack) {
    const int64_t count = width * height;
    if (count <= 0) return;
    const int planes = static_cast<int>(std::min<size_t>(diff.size(), 3));
    PyramidGeometry geometry;
    computePyramidGeometry(geometry, width, height);

    // Scratch: the block means of each plane at scales 1 and 2, the energy of a scale and
    // its smoothing buffer, the noise energy of a scale, the expansion buffers.
    BufferSet buffers(stack);
    float* means1[3] = {};
    float* means2[3] = {};
    float* energy = nullptr;
    float* smooth = nullptr;
    float* noise = nullptr;
    float* expanded = nullptr;
    float* expandScratch = nullptr;
    const int64_t size1 = geometry.size[1], size2 = geometry.size[2];
    takeBuffers(buffers, kResidualTag,
                {{&means1[0], bytesOf(size1)}, {&means1[1], bytesOf(planes > 1 ? size1 : 0)},
                 {&means1[2], bytesOf(planes > 2 ? size1 : 0)}, {&means2[0], bytesOf(size2)},
                 {&means2[1], bytesOf(planes > 1 ? size2 : 0)}, {&means2[2], bytesOf(planes > 2 ? size2 : 0)},
                 {&energy, bytesOf(count)}, {&smooth, bytesOf(count)}, {&noise, bytesOf(size1 + size2)},
                 {&expanded, bytesOf(count)}, {&expandScratch, bytesOf(count)}});

    LineSet set;
    const float floor = kResidualEnergyFloor * static_cast<float>(planes);

    // Sum over the planes of the squared values of `source` planes of n values into energy.
    auto squaredSum = [&](const float* const* source, int64_t n) {
        SquarePlane(source[0], energy, n);
        for (int p = 1; p < planes; ++p) AddScaledSquarePlane(energy, source[p], energy, n, 1.0f);
    };
    // Smooths `energy` (w x h) with the scale's box, divides it by the noise energy plus the
    // floor and by threshold squared; the result is left in `result`.
    auto normalise = [&](int64_t w, int64_t h, int radius, const float* noiseOfScale, float scaleFloor, float t,
                         float* result) {
        plainRows(set, w, h);
        float* dst = smooth;
        float* tmp = result;
        boxMean2D(set, energy, dst, tmp, radius, false);
        DivideOffsetPlanes(dst, noiseOfScale, result, w * h, scaleFloor);
        ScalePlane(result, result, w * h, 1.0f / (t * t));
    };

    // Scale 0: the pixels themselves.
    const float t0 = std::max(threshold[0], 1e-3f);
    squaredSum(diff.data(), count);
    if (t0 < kScaleOff) {
        normalise(width, height, kResidualRadius[0], noiseEnergy, floor, t0, out);
    } else {
        const uint32_t zero = 0;
        FillWords(out, &zero, bytesOf(count));
    }

    // Scales 1 and 2: block means, whose noise energy falls by 4 per scale.
    const float* source[3] = {diff[0], planes > 1 ? diff[1] : nullptr, planes > 2 ? diff[2] : nullptr};
    const float* noiseSource = noiseEnergy;
    float** meansOf[2] = {means1, means2};
    float* noiseOf[2] = {noise, noise + size1};
    for (int s = 1; s < kResidualScales; ++s) {
        const int64_t fineWidth = geometry.width[s - 1], fineHeight = geometry.height[s - 1];
        const int64_t w = geometry.width[s], h = geometry.height[s];
        if (w <= 0 || h <= 0) break;
        for (int p = 0; p < planes; ++p) reduceByMeans(source[p], meansOf[s - 1][p], fineWidth, fineHeight);
        reduceByMeans(noiseSource, noiseOf[s - 1], fineWidth, fineHeight);
        ScalePlane(noiseOf[s - 1], noiseOf[s - 1], w * h, 0.25f);
        for (int p = 0; p < planes; ++p) source[p] = meansOf[s - 1][p];
        noiseSource = noiseOf[s - 1];

        const float t = std::max(threshold[s], 1e-3f);
        if (t >= kScaleOff) continue;
        squaredSum(source, w * h);
        const float scaleFloor = floor / static_cast<float>(int64_t{1} << (2 * s));
        normalise(w, h, kResidualRadius[s], noiseSource, scaleFloor, t, energy);
        // `energy` now holds the scale's normalised energy: expand it to the pixel scale.
        float* level = energy;
        for (int l = s; l > 0; --l) {
            float* target = (l == 1) ? expanded : (level == energy ? expandScratch : energy);
            expandPlane(level, target, geometry.width[l], geometry.height[l], geometry.oddWidth[l - 1] != 0,
                        geometry.oddHeight[l - 1] != 0);
            level = target;
        }
        MaxPlanes(out, expanded, out, count);
    }
    SqrtAbsPlane(out, out, count);
}

}  // namespace brelka
