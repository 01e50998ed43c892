// chooseSampleFrame: among the other frames of a clip, the one in which the sample area
// shows the same noise more strongly.
#include "engine/profile/building/profile_analysis.h"

#include "engine/core/image.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/sample_area.h"

#include <algorithm>
#include <cmath>

namespace brelka {

namespace {

// How much stronger the noise of a chosen frame may be, and must at least be.
constexpr double kMaxMagnitudeRatio = 2.0;
constexpr double kMinMagnitudeRatio = 1.05;
// The largest ratio of a scale magnitude and the largest spread of those ratios.
constexpr double kMaxScaleRatio = 2.0;
constexpr double kMaxScaleRatioSpread = 0.3;
// The comparison area is widened towards this side.
constexpr int64_t kComparisonSideLimit = 512;

using Area = PlaneRect;

bool inside(const Area& a, const Image& image) {
    return a.width > 0 && a.height > 0 && a.x >= 0 && a.y >= 0 && a.x <= image.width() - a.width &&
           a.y <= image.height() - a.height;
}

// The area widened on each side by half of min(size + size / 4, 512) - size per axis (never
// narrowed), clipped to the frame.
Area comparisonArea(const Area& sample, const Image& frame) {
    auto widen = [](int64_t size) { return std::max<int64_t>(0, std::min(size + size / 4, kComparisonSideLimit) - size) / 2; };
    const int64_t gx = widen(sample.width);
    const int64_t gy = widen(sample.height);
    Area a;
    a.x = std::max<int64_t>(0, sample.x - gx);
    a.y = std::max<int64_t>(0, sample.y - gy);
    a.width = std::min(frame.width(), sample.x + sample.width + gx) - a.x;
    a.height = std::min(frame.height(), sample.y + sample.height + gy) - a.y;
    return a;
}

struct AreaCheck {
    uint8_t uniform[3] = {1, 1, 1};
    float magnitude = 0.0f;
    float scales[kSampleScales] = {};
};

// checkSampleArea of a crop of `frame`: the uniformity bytes, the magnitudes, or both.
bool checkArea(JobProgress& job, const DeviceNoiseProfile* profile, const Image& frame, const Area& area,
               bool uniformity, bool magnitudes, AreaCheck& out) {
    Image crop;
    if (!frame.CropConvert(area.x, area.y, area.width, area.height, crop, frame.bitDepth())) return false;
    measureSampleArea(job, profile, crop, uniformity ? &out.uniform[0] : nullptr,
                      uniformity ? &out.uniform[1] : nullptr, uniformity ? &out.uniform[2] : nullptr,
                      magnitudes ? &out.magnitude : nullptr, magnitudes ? out.scales : nullptr);
    return true;
}

// True when the scale magnitudes of a frame keep the proportions of the sample's: no ratio
// above 2 and the standard deviation of the ratios at most 0.3. The deviation is taken over
// the scales the sample measured (a small area measures fewer than five; counting the
// missing ones as ratios of 0 would refuse every frame).
bool sameScaleProportions(const float* sample, const float* frame) {
    double sum = 0.0, squares = 0.0;
    int scales = 0;
    for (int k = 0; k < kSampleScales; ++k) {
        if (sample[k] == 0.0f) continue;
        const double r = static_cast<double>(frame[k]) / sample[k];
        if (!std::isfinite(r) || r > kMaxScaleRatio) return false;
        sum += r;
        squares += r * r;
        ++scales;
    }
    if (scales == 0) return true;
    const double mean = sum / scales;
    const double variance = squares / scales - mean * mean;
    return std::sqrt(std::max(0.0, variance)) <= kMaxScaleRatioSpread;
}

}  // namespace

int64_t chooseSampleFrame(FilterInstance& instance, int64_t x, int64_t y, int64_t width, int64_t height,
                          const Image& image, const Image* const* frames, int64_t count) {
    return findSampleFrame(instance, instance.profile(), PlaneRect{x, y, width, height}, image, frames, count);
}

int64_t findSampleFrame(JobProgress& job, const DeviceNoiseProfile* profile, const PlaneRect& sample,
                        const Image& image, const Image* const* frames, int64_t count) {
    if (frames == nullptr || count <= 0 || !inside(sample, image)) return -1;
    AreaCheck reference;
    if (!checkArea(job, profile, image, sample, true, true, reference)) return -1;
    const double m0 = reference.magnitude;
    // Without a measured magnitude there is nothing to compare the frames with.
    if (!(m0 > 0.0) || !std::isfinite(m0)) return -1;

    int64_t best = -1;
    double bestMagnitude = m0;
    for (int64_t i = 0; i < count; ++i) {
        if (job.cancelRequested()) return -1;
        const Image* frame = frames[i];
        if (frame == nullptr || frame == &image || frame->plane(0) == nullptr || !inside(sample, *frame)) continue;

        AreaCheck around;
        if (!checkArea(job, profile, *frame, comparisonArea(sample, *frame), true, false, around)) continue;
        bool uniform = true;
        for (int c = 0; c < 3; ++c) uniform = uniform && (reference.uniform[c] == 0 || around.uniform[c] != 0);
        if (!uniform) continue;

        AreaCheck exact;
        if (!checkArea(job, profile, *frame, sample, false, true, exact)) continue;
        const double ratio = exact.magnitude / m0;
        if (!(ratio >= kMinMagnitudeRatio && ratio <= kMaxMagnitudeRatio)) continue;
        if (!sameScaleProportions(reference.scales, exact.scales)) continue;
        if (exact.magnitude > bestMagnitude) {
            best = i;
            bestMagnitude = exact.magnitude;
        }
    }
    return best;
}

}  // namespace brelka
