// The brightness-to-noise model of a frame: from the per-bucket sums of local noise values
// to the 8-point linear model.
#include "engine/profile/profile_analysis.h"

#include "engine/core/runtime/numeric.h"

#include <cmath>

namespace brelka {

namespace {

bool usable(double v) { return std::isfinite(v) && v > 0.0; }

// Bucket k lies in the lower or the upper third of the brightness range by its centre.
bool inLowerThird(int k) { return (k + 0.5) * kBrightnessBucketWidth < 256.0 / 3.0; }
bool inUpperThird(int k) { return (k + 0.5) * kBrightnessBucketWidth > 512.0 / 3.0; }

// Linear interpolation between the valid buckets around k (both exist: k lies between the
// first and the last valid bucket).
double interpolateBetween(const double* value, const bool* valid, int k) {
    int left = k - 1;
    while (!valid[left]) --left;
    int right = k + 1;
    while (!valid[right]) ++right;
    const double t = static_cast<double>(k - left) / (right - left);
    return value[left] + t * (value[right] - value[left]);
}

}  // namespace

bool brightnessModelFromBuckets(const double (&sums)[kBrightnessBuckets], const int64_t (&counts)[kBrightnessBuckets],
                                int64_t minCount, BrightnessModel& model) {
    constexpr int n = kBrightnessBuckets;
    double value[n];
    bool valid[n];
    double px[n];
    double py[n];
    int points = 0;
    for (int k = 0; k < n; ++k) {
        valid[k] = false;
        value[k] = 0.0;
        if (counts[k] > 0 && counts[k] >= minCount) {
            const double mean = sums[k] / static_cast<double>(counts[k]);
            // A mean that is not positive and finite is no noise level to model.
            if (usable(mean)) {
                valid[k] = true;
                value[k] = mean;
                px[points] = k;
                py[points] = mean;
                ++points;
            }
        }
    }

    if (points == 0) {
        for (double& v : value) v = 1.0;
    } else if (points == 1) {
        for (double& v : value) v = py[0];
    } else if (points < n) {
        const int first = static_cast<int>(px[0]);
        const int last = static_cast<int>(px[points - 1]);
        double inner[kMaxPolynomialTerms] = {};
        const int innerTerms = fitPolynomial(px, py, points, inner, points >= 3 ? 3 : 2);
        for (int k = first + 1; k < last; ++k) {
            if (valid[k]) continue;
            const double v = evalPolynomial(inner, innerTerms, k);
            value[k] = usable(v) ? v : interpolateBetween(value, valid, k);
        }
        // Downward from the first valid bucket: a line through the first two points when it
        // lies in the lower third, else its value; a value that is not positive repeats the
        // bucket above.
        double lowFit[kMaxPolynomialTerms] = {};
        const int lowTerms = inLowerThird(first) ? fitPolynomial(px, py, 2, lowFit, 2) : 0;
        for (int k = first - 1; k >= 0; --k) {
            const double v = lowTerms > 0 ? evalPolynomial(lowFit, lowTerms, k) : value[first];
            value[k] = usable(v) ? v : value[k + 1];
        }
        double highFit[kMaxPolynomialTerms] = {};
        const int highTerms = inUpperThird(last) ? fitPolynomial(px + points - 2, py + points - 2, 2, highFit, 2) : 0;
        for (int k = last + 1; k < n; ++k) {
            const double v = highTerms > 0 ? evalPolynomial(highFit, highTerms, k) : value[last];
            value[k] = usable(v) ? v : value[k - 1];
        }
    }

    // Smooth the inner buckets from the unsmoothed values; the end buckets stay.
    double smoothed[n];
    smoothed[0] = value[0];
    smoothed[n - 1] = value[n - 1];
    for (int k = 1; k < n - 1; ++k) smoothed[k] = 0.25 * value[k - 1] + 0.5 * value[k] + 0.25 * value[k + 1];

    double centres[n];
    for (int k = 0; k < n; ++k) centres[k] = (k + 0.5) * kBrightnessBucketWidth;
    return model.setup(centres, smoothed, n);
}

}  // namespace brelka
