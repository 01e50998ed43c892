/*
 * Generates the scene and noise for the denoising tests and measures results against them.
 * Everything is computed from coordinates and a seed, so a repeated call gives the same plane.
 */
#include "engine/filter/support/denoise_images.h"

#include <cmath>
#include <random>

namespace brelka::test {

std::vector<float> cleanScene() {
    constexpr int64_t side = kSceneSide, half = kSceneSide / 2;
    std::vector<float> p(static_cast<size_t>(side * side));
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float v;
            if (y < half && x < half) {
                v = 40.0f + 150.0f * fx / half + 20.0f * fy / side;
            } else if (y < half) {
                v = x <= kEdgeLeft ? 60.0f : 190.0f;
            } else if (x < half && y < 3 * side / 4) {
                // The strongest texture is 128 + 40 = 168 and the weakest 88, in rows 256 to 383.
                v = 128.0f + 40.0f * std::sin(0.7f * fx + 0.3f * fy);
            } else if (x < half) {
                v = 100.0f + 0.3f * fx;
            } else {
                const float dx = fx - 384.0f, dy = fy - 384.0f;
                v = dx * dx + dy * dy < 80.0f * 80.0f ? 200.0f : 50.0f + 0.2f * (fy - half);
            }
            p[static_cast<size_t>(y * side + x)] = v;
        }
    return p;
}

std::vector<float> withGaussianNoise(const std::vector<float>& clean, float sigma, uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<float> out(clean.size());
    constexpr double kTwoPi = 6.283185307179586;
    for (size_t i = 0; i < clean.size(); i += 2) {
        // Adding 1 keeps u1 above 0, so the logarithm stays finite. u1 is drawn before u2;
        // swapping them would change the noise of each seed.
        const double u1 = (engine() + 1.0) / 4294967297.0, u2 = engine() / 4294967296.0;
        const double r = sigma * std::sqrt(-2.0 * std::log(u1));
        out[i] = clean[i] + static_cast<float>(r * std::cos(kTwoPi * u2));
        // Each pair of draws serves two pixels; with an odd count the last sine value is dropped.
        if (i + 1 < clean.size()) out[i + 1] = clean[i + 1] + static_cast<float>(r * std::sin(kTwoPi * u2));
    }
    return out;
}

// Expects b to hold at least as many values as a; an empty a gives 0 instead of a division by
// zero.
double rmsError(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return a.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(a.size()));
}

double edgeStep(const std::vector<float>& p) {
    double sum = 0.0;
    int64_t rows = 0;
    // Covers rows 16 to 239, staying clear of the rows where filtering could mix in the quadrant
    // below. The plane must have the scene's size.
    for (int64_t y = 16; y < kSceneSide / 2 - 16; ++y, ++rows)
        sum += p[static_cast<size_t>(y * kSceneSide + kEdgeRight)] - p[static_cast<size_t>(y * kSceneSide + kEdgeLeft)];
    return sum / static_cast<double>(rows);
}

}  // namespace brelka::test
