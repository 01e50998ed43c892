#include "engine/filter/planes/line_set.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"

#include <algorithm>
#include <cmath>

namespace brelka {
namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr float kPlainTolerance = 0.01f;
// Added before the displacements are rounded to whole pixels: each step of a line comes a
// little before the half-way point.
constexpr float kStepBias = 0.26f;

}  // namespace

float buildLineSet(LineSet& set, int64_t width, int64_t height, float angle) {
    set.sampleCount = 0;
    set.lineCount = 0;
    set.width = width;
    set.height = height;
    set.angle = angle;
    set.isHorizontal = 0;
    set.isVertical = 0;
    set.stepsAlongX = 0;
    if (width < 0 || height < 0)
        reportAndThrow(kTitleAssertion, "Negative plane size", __func__, __LINE__, 0x11E5E701,
                       static_cast<uint64_t>(std::min(width, height)));

    if (std::fabs(angle) < kPlainTolerance) {
        set.isHorizontal = 1;
        set.stepsAlongX = 1;
        return kPlainTolerance;
    }
    if (std::fabs(angle - kHalfPi) < kPlainTolerance) {
        set.isVertical = 1;
        return kPlainTolerance;
    }
    if (!(angle >= 0.0f && angle <= kPi))
        reportAndThrow(kTitleAssertion, "Line angle outside 0 to pi", __func__, __LINE__, 0x11E5E702, 0);

    const bool mirrored = angle > kHalfPi;
    const float folded = mirrored ? kPi - angle : angle;
    const float result = std::tan(folded);
    const bool alongX = folded <= kQuarterPi;
    set.stepsAlongX = alongX ? 1 : 0;
    if (width == 0 || height == 0) return result;  // an empty plane has no lines

    // One sample per column (rows shift by the displacement), or one per row.
    const int64_t samples = alongX ? width : height;
    const int64_t across = alongX ? height : width;
    if (samples > LineSet::kMaxSamples)
        reportAndThrow(kTitleAssertion, "Line longer than 512 samples", __func__, __LINE__, 0x11E5E703,
                       static_cast<uint64_t>(samples));
    const float slope = alongX ? result : std::tan(kHalfPi - folded);

    std::array<int32_t, LineSet::kMaxSamples> displacement{};
    for (int64_t i = 0; i < samples; ++i)
        displacement[i] = static_cast<int32_t>(std::lrint(static_cast<float>(i) * slope + kStepBias));
    const int64_t spread = displacement[samples - 1];
    const int64_t lineCount = across + spread;
    if (lineCount > LineSet::kMaxLines)
        reportAndThrow(kTitleAssertion, "More than 1024 lines", __func__, __LINE__, 0x11E5E704,
                       static_cast<uint64_t>(lineCount));

    for (int64_t i = 0; i < samples; ++i) {
        const int64_t d = displacement[i];
        const int64_t along = mirrored ? samples - 1 - i : i;
        const int64_t offset = alongX ? width * d + along : width * along + d;
        set.sampleOffset[i] = static_cast<uint32_t>(offset);
    }

    // Line k is the prototype shifted by k - spread rows (or columns); its sample i lies
    // at k - spread + displacement[i] across the lines. The displacements never decrease,
    // so the inside samples form one run: it starts at the first sample displaced by at least
    // -shift and ends before the first displaced by at least across - shift. Both bounds
    // only move back as the shift grows, so they are walked, not searched.
    const int32_t* d = displacement.data();
    int64_t first = samples, end = samples;
    for (int64_t k = 0; k < lineCount; ++k) {
        const int64_t shift = k - spread;
        while (first > 0 && d[first - 1] >= -shift) --first;
        while (end > 0 && d[end - 1] >= across - shift) --end;
        LineSetLine& line = set.lines[k];
        line.start = static_cast<int32_t>(alongX ? width * shift : shift);
        line.firstSample = static_cast<int32_t>(first);
        line.count = static_cast<int32_t>(std::max<int64_t>(end - first, 0));
    }
    set.sampleCount = samples;
    set.lineCount = lineCount;
    return result;
}

float resetAndBuildLineSet(LineSet& set, int64_t width, int64_t height, float angle) {
    set.angle = 0.0f;
    set.width = 0;
    set.height = 0;
    return buildLineSet(set, width, height, angle);
}

}  // namespace brelka
