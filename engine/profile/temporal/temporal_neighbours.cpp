// The checks that prepare the temporal stage: duplicates, outliers, pairs, brightness
// balance and the measured activity of a frame set.
#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/filter/gpu_engine_services.h"
#include "engine/profile/temporal/temporal_stage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brelka {

namespace {

// Caps the loops at the frames the radius allows and at the entries actually given, so a short
// statistics span is never read past its end. The product is formed in 64 bits to compare with the
// size.
int32_t neighbourCount(int32_t radius, size_t available) {
    return static_cast<int32_t>(std::min<int64_t>(2 * int64_t{std::clamp(radius, 0, kMaxFrameSetRadius)},
                                                  static_cast<int64_t>(available)));
}

// The same frame: the same image, or two images with the same samples.
bool sameFrame(const Image* a, const Image* b) {
    // Pointer equality comes before the null test, so two null pointers also count as the same
    // frame.
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    if (a->width() != b->width() || a->height() != b->height() || a->bitDepth() != b->bitDepth() ||
        a->mono() != b->mono())
        return false;
    // Both hashes have to agree, and they are asked for only once size, depth and mono state
    // match.
    return a->ContentHash() == b->ContentHash() && a->ContentHashB() == b->ContentHashB();
}

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// A motion residual the road measured: finite, not negative, not the marker of a road that
// does not measure it.
bool measuredResidual(float meanSad) {
    return std::isfinite(meanSad) && meanSad >= 0.0f && meanSad != kMeanSadNotMeasured;
}

}  // namespace

// Flags are added with OR, so whatever the caller left in them stays. Of several equal frames the
// lowest index stays usable: for A, B, A only index 2 is marked.
void markDuplicateNeighbours(const Image* central, std::span<const Image* const> neighbours, NeighbourFlags& flags) {
    const size_t n = std::min<size_t>(neighbours.size(), kMaxNeighbours);
    for (size_t i = 0; i < n; ++i) {
        const Image* frame = neighbours[i];
        if (frame == nullptr || frame->plane(0) == nullptr) {
            flags[i] |= kNeighbourMissing;
            continue;
        }
        bool duplicate = sameFrame(frame, central);
        // Skipping marked entries loses nothing, since a duplicate's original has already been
        // compared, and it keeps null frames out of the comparison.
        for (size_t j = 0; j < i && !duplicate; ++j)
            if ((flags[j] & (kNeighbourMissing | kNeighbourDuplicate)) == 0) duplicate = sameFrame(frame, neighbours[j]);
        if (duplicate) flags[i] |= kNeighbourDuplicate;
    }
}

bool detectOutlierNeighbours(std::span<const NeighbourMotionResult> stats, std::span<const float, 3> noiseFloor,
                             NeighbourFlags& flags, int32_t radius) {
    const int32_t n = neighbourCount(radius, stats.size());
    if (n <= 0) return false;
    constexpr uint8_t kNotCompared = kNeighbourMissing | kNeighbourDuplicate | kNeighbourUnusable;
    std::array<float, kMaxNeighbours> value{};
    std::vector<float> sorted;
    for (int32_t i = 0; i < n; ++i) {
        // Raising each plane's error to its noise floor keeps differences below the noise from
        // making a neighbour stand out.
        float sum = 0.0f;
        for (int c = 0; c < 3; ++c)
            sum += std::max(finiteOr(stats[i].fit[c].errorAfter, 0.0f), std::max(noiseFloor[c], 0.0f));
        // Stored for flagged neighbours too, because the return value below reads entries 0 and 1
        // whatever their flags.
        value[i] = sum;
        if ((flags[i] & kNotCompared) == 0) sorted.push_back(sum);
    }
    if (!sorted.empty()) {
        std::sort(sorted.begin(), sorted.end());
        // The reference is the mean of the lower half, which large errors hardly move. Sums of 2,
        // 2, 3 and 12 give a mean of 2 and a limit of 6, so only 12 is marked. A single sum is its
        // own reference and passes.
        const size_t half = std::max<size_t>(sorted.size() / 2, 1);
        double m = 0.0;
        for (size_t k = 0; k < half; ++k) m += sorted[k];
        m /= static_cast<double>(half);
        for (int32_t i = 0; i < n; ++i)
            if ((flags[i] & kNotCompared) == 0 && value[i] > 3.0 * m) flags[i] |= kNeighbourOutlier;
    }
    if ((flags[0] & kNeighbourDuplicate) != 0) return true;
    if (n > 1 && (flags[1] & kNeighbourDuplicate) != 0) return false;
    return n > 1 && value[0] > 4.0f * value[1];
}

// Neighbours alternate by side: distance d lies at index 2d - 2 when later and 2d - 1 when
// earlier. A flagged one is replaced by the next usable one farther out on the same side, so with
// only index 0 flagged and radius 3, later becomes 2, 2, 4. One neighbour can thus serve two
// distances, which is why prepareTemporalPass rejects pairs with equal members.
void pairNeighbours(const NeighbourFlags& flags, int32_t radius, NeighbourPairs& pairs, int32_t& excluded) {
    const int32_t r = std::clamp(radius, 0, kMaxFrameSetRadius);
    pairs.later.fill(-1);
    pairs.earlier.fill(-1);
    excluded = 0;
    for (int32_t i = 0; i < 2 * r; ++i)
        if (flags[i] != 0) ++excluded;
    for (int32_t d = 1; d <= r; ++d) {
        for (int32_t position = 2 * d - 1; position <= 2 * r; position += 2)
            if (flags[position - 1] == 0) {
                pairs.later[d - 1] = position - 1;
                break;
            }
        for (int32_t position = 2 * d; position <= 2 * r; position += 2)
            if (flags[position - 1] == 0) {
                pairs.earlier[d - 1] = position - 1;
                break;
            }
    }
}

void colourBalanceCorrection(std::span<const NeighbourMotionResult> stats, const NeighbourFlags& flags,
                             int32_t radius, std::span<NeighbourBalance> out, float limit,
                             NeighbourBalance* setMean) {
    const int32_t n = std::min(neighbourCount(radius, stats.size()), static_cast<int32_t>(out.size()));
    for (NeighbourBalance& b : out) b = NeighbourBalance{};
    if (setMean != nullptr) *setMean = NeighbourBalance{};
    // Written as a negation so that a NaN limit also leaves every correction at identity.
    if (!(limit > 0.0f)) return;

    NeighbourBalance sum;
    int32_t frames = 1;  // the central frame, with no correction
    for (int32_t i = 0; i < n; ++i) {
        if (flags[i] != 0) continue;
        NeighbourBalance& b = out[i];
        for (int c = 0; c < 3; ++c) {
            const float gain = finiteOr(stats[i].fit[c].gain, 1.0f);
            const float offset = finiteOr(stats[i].fit[c].offset, 0.0f);
            // The largest change of a sample in 0..255 is at one of the ends of the range;
            // one common factor pulls gain and offset back so that it stays within the limit.
            const float deviation = std::max(std::fabs(offset), std::fabs((gain - 1.0f) * 255.0f + offset));
            // With gain 1.1, offset 0 and limit 10 the deviation is 25.5, so keep is about 0.392
            // and the gain becomes about 1.039, a change of 10 at level 255.
            const float keep = deviation > limit ? limit / deviation : 1.0f;
            b.gain[c] = 1.0f + keep * (gain - 1.0f);
            b.offset[c] = keep * offset;
            sum.gain[c] += b.gain[c];
            sum.offset[c] += b.offset[c];
        }
        ++frames;
    }
    if (setMean != nullptr && frames > 1)
        for (int c = 0; c < 3; ++c) {
            setMean->gain[c] = sum.gain[c] / static_cast<float>(frames);  // sum holds 1 for the central frame
            setMean->offset[c] = sum.offset[c] / static_cast<float>(frames);
        }
}

// Compares the mean residual with that of the lower half and returns the fourth root of the ratio,
// held to 1..2. Residuals 1, 1, 4 and 10 have means 4 and 1, giving about 1.41, and the two at or
// below 2 are marked as repeats. Pairing skips any flagged neighbour, so these marks count only if
// set before pairNeighbours runs.
float temporalActivity(std::span<const NeighbourMotionResult> stats, NeighbourFlags& flags, int32_t radius) {
    const int32_t n = neighbourCount(radius, stats.size());
    std::vector<float> residuals;
    for (int32_t i = 0; i < n; ++i)
        if (flags[i] == 0 && measuredResidual(stats[i].meanSad)) residuals.push_back(stats[i].meanSad);
    if (residuals.size() < 2) return 1.0f;
    std::sort(residuals.begin(), residuals.end());
    double all = 0.0, lower = 0.0;
    const size_t half = residuals.size() / 2;
    for (size_t k = 0; k < residuals.size(); ++k) {
        all += residuals[k];
        if (k < half) lower += residuals[k];
    }
    all /= static_cast<double>(residuals.size());
    lower /= static_cast<double>(half);
    if (!(all > 0.0)) return 1.0f;  // every neighbour repeats the central frame exactly
    // The floor avoids division by zero when the lower half is all zero.
    const double ratio = all / std::max(lower, 1e-3 * all);
    const float strength = static_cast<float>(std::clamp(std::pow(ratio, 0.25), 1.0, 2.0));
    for (int32_t i = 0; i < n; ++i)
        if (flags[i] == 0 && measuredResidual(stats[i].meanSad) && stats[i].meanSad <= 0.5 * all)
            flags[i] |= kNeighbourRepeat;
    return strength;
}

// prepareTemporalPass takes the square root of this for its flicker tolerance, so the value must
// not be negative.
float colourBalanceLimit(const ValidatedSettings& settings) { return temporalSettingsScale(settings); }

}  // namespace brelka
