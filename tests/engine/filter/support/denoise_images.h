// Generated test images of the denoising tests: a clean scene with ramps, a step edge,
// fine texture and a disc, Gaussian noise with a fixed seed, and the measures the tests
// compare (RMS error, mean step across the edge).
#pragma once

#include <cstdint>
#include <vector>

namespace brelka::test {

inline constexpr int64_t kSceneSide = 512;
// The step edge: a vertical edge between these two columns in rows 16 .. 240.
inline constexpr int64_t kEdgeLeft = 383;
inline constexpr int64_t kEdgeRight = 384;

// 512 x 512 on the 0..255 scale: smooth ramps (top left), a step of 130 (top right), a
// sinusoidal texture of amplitude 40 and period about 8 pixels (middle left), a gentle
// ramp (bottom left) and a disc on a ramp (bottom right).
std::vector<float> cleanScene();

// The plane plus Gaussian noise of standard deviation sigma (Box-Muller on mt19937).
std::vector<float> withGaussianNoise(const std::vector<float>& clean, float sigma, uint32_t seed);

double rmsError(const std::vector<float>& a, const std::vector<float>& b);

// Mean of p[right] - p[left] over the rows of the step edge.
double edgeStep(const std::vector<float>& p);

}  // namespace brelka::test
