// The candidate search of the uniform-area search.
#include "engine/filter/noise_analysis/noise_analysis_search.h"

#include "engine/runtime/memory_stack.h"
#include "engine/filter/planes/band_pyramid.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/filter/cancellation.h"

#include <algorithm>
#include <cmath>

namespace brelka {

namespace {

// Scores squares of a luma plane by how much pyramid band energy they hold and picks the flattest
// ones, spread apart. The input is first cleaned into a plane of finite values, which the band
// pyramid is built from. Band energies and brightness then go into two summed-area tables, so the
// mean of a square costs four reads whatever its radius. Grid positions are scored, sorted and
// taken greedily, which needs both tables complete beforehand.
constexpr uint32_t kSearchBuffersTag = 0x4E415343u;  // "NASC"
// Bounds the samples so that their squares, near 1e14, and the sums over them stay finite.
constexpr float kLargestValue = 1.0e7f;

// One tried position.
struct Position {
    double score;
    int32_t x;
    int32_t y;
};

// Mean of a summed-area table over [x0, x1) x [y0, y1).
double boxMean(const double* table, int64_t stride, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    // The tables carry an extra zero row and column in front, so x0 = 0 or y0 = 0 needs no special
    // case. The box must hold at least one pixel, or the division below is by zero.
    const double sum = table[y1 * stride + x1] - table[y0 * stride + x1] - table[y1 * stride + x0] + table[y0 * stride + x0];
    return sum / static_cast<double>((x1 - x0) * (y1 - y0));
}

// The centres tried along one axis of `size` pixels.
int64_t centreCount(int64_t size, int64_t radius, int64_t step) {
    if (size < 2 * radius + 1) return 1;
    // With size 20, radius 3 and step 4 this gives 13 / 4 + 1 = 4 centres: 3, 7, 11 and 15. The
    // last square ends at pixel 18, so pixel 19 is in none.
    return (size - 1 - 2 * radius) / step + 1;
}
int64_t centreAt(int64_t index, int64_t size, int64_t radius, int64_t step) {
    if (size < 2 * radius + 1) return size / 2;
    return radius + index * step;
}

}  // namespace

int findAreaCandidates(const float* luma, int64_t width, int64_t height, const AreaSearch& search,
                       std::span<AreaCandidate, kMaxAreaCandidates> out, GrowingMemoryStack& stack,
                       CancellationSource* cancel) {
    // Runs before every return, so an early exit leaves all scores at -1.
    for (AreaCandidate& c : out) c = AreaCandidate{};
    if (luma == nullptr || width <= 0 || height <= 0) return 0;
    const int64_t radius = std::max<int64_t>(search.radius, 1);
    const int64_t step = std::max<int64_t>(search.step, 1);
    const int64_t window = std::max<int64_t>(search.window, 0);
    const int levels = search.levels;

    PyramidGeometry geometry;
    computePyramidGeometry(geometry, width, height);
    int bands = 0;
    // Band l is built from level l + 1, so a band counts only if the next level is not empty. With
    // no bands every score is 0 and grid order decides.
    while (bands < std::clamp(levels, 1, kRegionLevels) && geometry.width[static_cast<size_t>(bands + 1)] > 0 &&
           geometry.height[static_cast<size_t>(bands + 1)] > 0)
        ++bands;

    const int64_t pixels = geometry.size[0];
    const int64_t stride = width + 1;
    const int64_t nx = centreCount(width, radius, step), ny = centreCount(height, radius, step);
    float* plane = nullptr;
    float* pyramid = nullptr;
    float* work0 = nullptr;
    float* work1 = nullptr;
    double* structure = nullptr;
    double* brightness = nullptr;
    Position* positions = nullptr;
    BufferSet buffers(stack);
    takeBuffers(buffers, kSearchBuffersTag,
                {{&plane, pixels * int64_t{sizeof(float)}},
                 {&pyramid, geometry.bufferFloats() * int64_t{sizeof(float)}},
                 {&work0, pixels * int64_t{sizeof(float)}},
                 {&work1, std::max<int64_t>(geometry.size[1], 1) * int64_t{sizeof(float)}},
                 {&structure, stride * (height + 1) * int64_t{sizeof(double)}},
                 {&brightness, stride * (height + 1) * int64_t{sizeof(double)}},
                 {&positions, nx * ny * int64_t{sizeof(Position)}}});

    for (int64_t i = 0; i < pixels; ++i) {
        const float v = luma[i];
        // A NaN would pass through the clamp, and one such value would spread through the running
        // sums to later table entries.
        plane[i] = std::isfinite(v) ? std::clamp(v, -kLargestValue, kLargestValue) : 0.0f;
    }
    if (bands > 0 && buildBandPyramid(geometry, bands, plane, pyramid, work0, work1, cancel)) return 0;
    // Also covers the case of no bands, where the pyramid build that asks `cancel` is skipped.
    if (cancel != nullptr && cancel->cancelRequested()) return 0;

    // Summed-area tables of the structure (the band energies, each band's coefficient
    // covering its 2^l x 2^l pixels) and of the brightness.
    std::fill(structure, structure + stride, 0.0);
    std::fill(brightness, brightness + stride, 0.0);
    for (int64_t y = 0; y < height; ++y) {
        double rowStructure = 0.0, rowBrightness = 0.0;
        double* s = structure + (y + 1) * stride;
        double* b = brightness + (y + 1) * stride;
        s[0] = 0.0;
        b[0] = 0.0;
        for (int64_t x = 0; x < width; ++x) {
            double energy = 0.0;
            for (int l = 0; l < bands; ++l) {
                const auto li = static_cast<size_t>(l);
                // Halving drops an odd last column: at width 5, level 1 is 2 wide, and x = 4 gives
                // 4 >> 1 = 2, clamped to 1.
                const int64_t bx = std::min(x >> l, geometry.width[li] - 1), by = std::min(y >> l, geometry.height[li] - 1);
                const float c = pyramid[geometry.offset[li] + by * geometry.width[li] + bx];
                energy += double(c) * c;
            }
            rowStructure += energy;
            rowBrightness += plane[y * width + x];
            s[x + 1] = s[x + 1 - stride] + rowStructure;
            b[x + 1] = b[x + 1 - stride] + rowBrightness;
        }
    }

    // Every position, then the best in order, kept apart by the window.
    int64_t count = 0;
    for (int64_t j = 0; j < ny; ++j) {
        const int64_t cy = centreAt(j, height, radius, step);
        for (int64_t i = 0; i < nx; ++i) {
            const int64_t cx = centreAt(i, width, radius, step);
            // Clipping matters only where the plane is narrower than the square: width 5 and
            // radius 4 give centre 2 and the range 0 to 5.
            const int64_t x0 = std::max<int64_t>(cx - radius, 0), x1 = std::min(cx + radius + 1, width);
            const int64_t y0 = std::max<int64_t>(cy - radius, 0), y1 = std::min(cy + radius + 1, height);
            positions[count++] = Position{boxMean(structure, stride, x0, y0, x1, y1), static_cast<int32_t>(cx),
                                          static_cast<int32_t>(cy)};
        }
    }
    // Stability keeps equal scores in row order, as the positions were written.
    std::stable_sort(positions, positions + count, [](const Position& a, const Position& b) { return a.score < b.score; });

    int taken = 0;
    for (int64_t p = 0; p < count && taken < kMaxAreaCandidates; ++p) {
        const Position& c = positions[p];
        bool apart = true;
        // The larger of the two axis distances counts. With window 16 and (10, 10) taken, (20, 30)
        // passes at 20 and (20, 20) fails at 10.
        for (int t = 0; t < taken && apart; ++t)
            apart = std::max(std::abs(c.x - out[static_cast<size_t>(t)].x), std::abs(c.y - out[static_cast<size_t>(t)].y)) >= window;
        if (!apart) continue;
        const int64_t x0 = std::max<int64_t>(c.x - radius, 0), x1 = std::min<int64_t>(c.x + radius + 1, width);
        const int64_t y0 = std::max<int64_t>(c.y - radius, 0), y1 = std::min<int64_t>(c.y + radius + 1, height);
        AreaCandidate& a = out[static_cast<size_t>(taken++)];
        a.x = c.x;
        a.y = c.y;
        a.brightness = static_cast<float>(boxMean(brightness, stride, x0, y0, x1, y1));
        // Rounding in the table differences can leave a flat square slightly below 0, which would
        // read as the end marker.
        a.score = static_cast<float>(std::max(c.score, 0.0));
    }
    return taken;
}

}  // namespace brelka
