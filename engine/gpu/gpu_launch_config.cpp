#include "engine/gpu/gpu_launch_config.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <numbers>

namespace brelka {
namespace {

constexpr int kClasses = 14;
constexpr int kEntries = 45;
constexpr int kTuningClasses = 3;

// The two size columns: nine plane widths, each with five plane heights.
constexpr std::array<double, 9> kWidths = {16, 48, 96, 192, 384, 768, 1536, 3072, 6144};
constexpr std::array<double, 5> kHeights = {16, 64, 256, 1024, 4096};

double widthOf(int entry) { return kWidths[static_cast<size_t>(entry / 5)]; }
double heightOf(int entry) { return kHeights[static_cast<size_t>(entry % 5)]; }

struct Row {
    int32_t minimumCount;  // -1: no tuned configuration
    int32_t value1;
    int32_t value2;
};

// Per tuning class: threads per group and items per thread.
constexpr std::array<std::array<int32_t, 2>, kTuningClasses> kConstants = {{
    {256, 1},
    {128, 2},
    {64, 4},
}};

// The row of a tuning class for a direction class and a size entry. Planes smaller than a
// 16 x 64 tile have no tuned configuration; steep directions (classes 2, 3, 8 to 11) walk
// columns and need two passes before the tuned shape pays off, flat ones one.
Row tunedRow(int tuning, int direction, int entry) {
    const double width = widthOf(entry);
    const double height = heightOf(entry);
    if (width * height < 16 * 64) return {-1, 0, 0};
    const bool steep = direction == 2 || direction == 3 || (direction >= 8 && direction <= 11);
    const double along = steep ? height : width;
    const double across = steep ? width : height;
    const int32_t threads = kConstants[static_cast<size_t>(tuning)][0];
    const int32_t groups = static_cast<int32_t>(std::ceil(along / threads));
    const int32_t rows = static_cast<int32_t>(std::min(across, 16.0 * (tuning + 1)));
    return {steep ? 2 : 1, groups, rows};
}

double relative(double value, double target) { return std::fabs(value - target) / target; }

}  // namespace

int directionClass(double angle) {
    constexpr double pi = std::numbers::pi;
    const std::array<double, kClasses> directions = {
        std::atan(0.5),       pi / 4,              std::atan(2.0),      pi - std::atan(2.0),
        3 * pi / 4,           pi - std::atan(0.5), std::atan(0.25),     std::atan(0.75),
        std::atan(4.0 / 3.0), std::atan(4.0),      pi - std::atan(4.0), pi - std::atan(4.0 / 3.0),
        pi - std::atan(0.75), pi - std::atan(0.25)};
    for (int i = 0; i < kClasses; ++i) {
        if (std::fabs(angle - directions[static_cast<size_t>(i)]) <= 1e-6) return i;
    }
    return -1;
}

int findLaunchConfig(const GPUKernelLimits& limits, double a, double b, int32_t c, double angle,
                     GPULaunchConfig& outputs) {
    const int direction = directionClass(angle);
    if (direction < 0) return 0;
    const bool diagonal = direction == 1 || direction == 4;
    if (c == 1 && diagonal) return direction == 1 ? 3 : 4;

    // The entry nearest to a by relative difference (a tie keeps the later entry), then,
    // within the run of entries with that width, the one nearest to b.
    int best = 0;
    double bestA = relative(a, widthOf(0));
    for (int entry = 1; entry < kEntries; ++entry) {
        const double difference = relative(a, widthOf(entry));
        if (difference <= bestA) {
            bestA = difference;
            best = entry;
        }
    }
    const double width = widthOf(best);
    int first = best;
    while (first > 0 && widthOf(first - 1) == width) --first;
    int chosen = first;
    double bestB = relative(b, heightOf(first));
    for (int entry = first + 1; entry < kEntries && widthOf(entry) == width; ++entry) {
        const double difference = relative(b, heightOf(entry));
        if (difference <= bestB) {
            bestB = difference;
            chosen = entry;
        }
    }

    const int tuning = std::clamp(limits.tuningClass, 1, kTuningClasses) - 1;
    const Row row = tunedRow(tuning, direction, chosen);
    outputs.differenceA = bestA;
    outputs.differenceB = bestB;
    outputs.entry = chosen;
    if (row.minimumCount == -1 || c < row.minimumCount) return 0;
    outputs.constant1 = kConstants[static_cast<size_t>(tuning)][0];
    outputs.constant2 = kConstants[static_cast<size_t>(tuning)][1];
    outputs.value1 = row.value1;
    outputs.value2 = row.value2;
    return diagonal ? 2 : 1;
}

}  // namespace brelka
