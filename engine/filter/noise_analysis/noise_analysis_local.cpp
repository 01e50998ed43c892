// The local-noise pass of the brightness model.
#include "engine/filter/noise_analysis/noise_analysis_local.h"

#include "engine/core/aft_noise_params.h"
#include "engine/runtime/memory_stack.h"
#include "engine/core/sample_convert.h"
#include "engine/filter/planes/band_pyramid.h"
#include "engine/filter/planes/box_filters.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/filter/planes/line_set.h"
#include "engine/filter/noise_analysis/noise_analysis_p.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace brelka {

namespace {

// Turns a luma tile into a noise sigma and a brightness per pixel: band energy is averaged by
// direction, the smallest mean is smoothed, and the result is divided by the same measure of
// generated unit noise before the root is taken. takeWork must run before localEnergy, because it
// supplies the buffers and builds the line sets. The buffers a and b are reused by successive
// steps, so a result must be consumed or copied before the next step starts.
constexpr uint32_t kLocalBuffersTag = 0x4E414C4Eu;  // "NALN"
constexpr float kLargestValue = 1.0e7f;
constexpr int kDirections = 4;
// The order matters: large tiles use only the first two entries, rows and columns.
constexpr float kAngles[kDirections] = {0.0f, std::numbers::pi_v<float> / 2, std::numbers::pi_v<float> / 4,
                                        3 * std::numbers::pi_v<float> / 4};
// Line sets hold at most 512 samples per line: larger sides use rows and columns only.
constexpr int64_t kLargestSlantedSide = 512;

struct Work {
    float* plane;
    float* pyramid;
    float* work0;
    float* work1;
    float* weight;
    float* energy;
    float* a;
    float* b;
    float* least;
    LineSet* sets;
};

// Per pixel the band energy averaged over 9 x 9 pixels of the least directional mean
// (weighted by the mask), into w.least; w.weight holds the mask's 9 x 9 mean.
void localEnergy(const float* luma, const float* mask, int64_t width, int64_t height, Work& w) {
    const int64_t n = width * height;
    for (int64_t i = 0; i < n; ++i) {
        const float v = luma[i];
        // The clamp keeps later squares finite: 1e7 squares to 1e14, while 1e20 would overflow a
        // float.
        w.plane[i] = std::isfinite(v) ? std::clamp(v, -kLargestValue, kLargestValue) : 0.0f;
    }
    PyramidGeometry geometry;
    computePyramidGeometry(geometry, width, height);
    (void)buildBandPyramid(geometry, 1, w.plane, w.pyramid, w.work0, w.work1, nullptr);
    const float* band = w.pyramid;

    for (int64_t i = 0; i < n; ++i) {
        w.weight[i] = mask == nullptr || mask[i] >= 0.5f ? 1.0f : 0.0f;
        w.energy[i] = band[i] * band[i] * w.weight[i];
        // Infinity marks a pixel that no direction has served yet; if it is still there after the
        // loop, the energy becomes 0.
        w.least[i] = INFINITY;
    }
    // This must match the condition in takeWork, which constructs and builds only that many sets.
    const int directions = width <= kLargestSlantedSide && height <= kLargestSlantedSide ? kDirections : 2;
    for (int k = 0; k < directions; ++k) {
        LineSet& set = w.sets[k];
        // Energy and weight are averaged alike and then divided, so masked samples do not dilute
        // the result. With 6 of 9 samples counting, each of energy 4, the ratio is (24/9) / (6/9)
        // = 4.
        boxAlongLines(set, w.energy, w.a, kLocalNoiseRadius, true);
        boxAlongLines(set, w.weight, w.b, kLocalNoiseRadius, true);
        for (int64_t i = 0; i < n; ++i)
            if (w.b[i] > 0.0f) w.least[i] = std::min(w.least[i], w.a[i] / w.b[i]);
    }
    for (int64_t i = 0; i < n; ++i) {
        if (!std::isfinite(w.least[i])) w.least[i] = 0.0f;
        // A masked pixel can have a finite minimum from its unmasked neighbours; zeroing it keeps
        // it out of the average below.
        w.least[i] *= w.weight[i];
    }
    // 9 x 9 means of the weighted least energy and of the weight.
    float* dst = w.a;
    float* tmp = w.b;
    boxMean2D(w.sets[0], w.least, dst, tmp, kLocalNoiseRadius, true);
    // Copied back because the weight mean below reuses both a and b.
    std::copy(dst, dst + n, w.least);
    dst = w.a;
    tmp = w.b;
    boxMean2D(w.sets[0], w.weight, dst, tmp, kLocalNoiseRadius, true);
    for (int64_t i = 0; i < n; ++i) {
        const float mean = dst[i];
        w.least[i] = mean > 0.0f ? w.least[i] / mean : 0.0f;
    }
}

// Takes the pass's scratch and builds its line sets.
void takeWork(BufferSet& buffers, int64_t width, int64_t height, Work& w) {
    PyramidGeometry geometry;
    computePyramidGeometry(geometry, width, height);
    const int64_t n = width * height * int64_t{sizeof(float)};
    takeBuffers(buffers, kLocalBuffersTag,
                {{&w.plane, n},
                 {&w.pyramid, geometry.bufferFloats() * int64_t{sizeof(float)}},
                 {&w.work0, n},
                 {&w.work1, std::max<int64_t>(geometry.size[1], 1) * int64_t{sizeof(float)}},
                 {&w.weight, n},
                 {&w.energy, n},
                 {&w.a, n},
                 {&w.b, n},
                 {&w.least, n},
                 {&w.sets, kDirections * int64_t{sizeof(LineSet)}}});
    const int directions = width <= kLargestSlantedSide && height <= kLargestSlantedSide ? kDirections : 2;
    for (int k = 0; k < directions; ++k) {
        // The buffer is raw memory, so each set is constructed in place before it is built.
        LineSet* set = new (w.sets + k) LineSet();
        buildLineSet(*set, width, height, kAngles[k]);
    }
}

// The mean least energy of unit white noise, measured once on generated noise.
float unitLocalEnergy() {
    // Computed on the first call and kept for the process, with a memory stack of its own, so the
    // caller's scratch is not involved.
    static const float unit = [] {
        constexpr int64_t side = 256, margin = 16;
        std::vector<float> plane(static_cast<size_t>(side * side));
        uint32_t state = noise_analysis::kCalibrationSeed;
        NoiseRowFloats(plane.data(), side * side, state);
        // The variance is 8 x 1023 / 12 = 682, so samples are divided by about 26.1.
        const float scale = 1.0f / std::sqrt(8.0f * (32.0f * 32.0f - 1.0f) / 12.0f);
        for (float& v : plane) v = (v - 124.0f) * scale + 128.0f;
        GrowingMemoryStack stack;
        BufferSet buffers(stack);
        Work w{};
        takeWork(buffers, side, side, w);
        localEnergy(plane.data(), nullptr, side, side, w);
        double sum = 0.0;
        int64_t count = 0;
        // Leaving out the margin keeps border effects from the mean, which covers 224 x 224
        // pixels.
        for (int64_t y = margin; y < side - margin; ++y)
            for (int64_t x = margin; x < side - margin; ++x, ++count) sum += w.least[y * side + x];
        return static_cast<float>(sum / static_cast<double>(count));
    }();
    return unit;
}

}  // namespace

void localNoisePass(const float* luma, const float* mask, int64_t width, int64_t height,
                    const AFT_NoiseParams* reference, float* brightness, float* noise, GrowingMemoryStack& stack) {
    if (luma == nullptr || width <= 0 || height <= 0) return;
    const float unit = unitLocalEnergy();
    const int64_t n = width * height;
    BufferSet buffers(stack);
    Work w{};
    takeWork(buffers, width, height, w);
    localEnergy(luma, mask, width, height, w);

    int64_t counted = 0;
    for (int64_t i = 0; i < n; ++i) {
        const bool counts = w.weight[i] > 0.0f;
        // Energy grows with the square of sigma, hence the root: 9 times the unit energy gives a
        // sigma of 3.
        noise[i] = counts && unit > 0.0f ? std::sqrt(std::max(w.least[i], 0.0f) / unit) : 0.0f;
        // Only counting pixels are packed into a, since the zeros of masked ones would pull the
        // median down.
        if (counts) w.a[counted++] = noise[i];
    }
    // Limit to the tile's median noise times 1 + 4 d.
    if (counted > 0) {
        // For an even count this is the upper of the two middle values. nth_element reorders a,
        // not the noise output.
        float* middle = w.a + counted / 2;
        std::nth_element(w.a, middle, w.a + counted);
        float d = kLocalNoiseMinDeviation;
        if (reference != nullptr) {
            const float v = std::fabs(reference->values[AFT_NoiseParams::kLevel]);
            // A reference entry that is not finite leaves d at its minimum.
            if (std::isfinite(v)) d = std::max(d, v);
        }
        // With d = 0.05 the limit is 1.2 times the median, so a median of 5 caps the noise at 6.
        const float limit = *middle * (1.0f + kLocalNoiseDeviations * d);
        for (int64_t i = 0; i < n; ++i) noise[i] = std::min(noise[i], limit);
    }

    // Brightness: the 9 x 9 mean of the tile (edges replicated).
    float* dst = w.a;
    float* tmp = w.b;
    // Reads the cleaned plane and ignores the mask, so masked pixels get a brightness too.
    boxMean2D(w.sets[0], w.plane, dst, tmp, kLocalNoiseRadius, false);
    for (int64_t i = 0; i < n; ++i) brightness[i] = std::clamp(dst[i], 0.0f, 256.0f);
}

}  // namespace brelka
