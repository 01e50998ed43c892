// The noise analysis measured on generated white noise: what it answers per band for noise
// of unit variance, so that a measured band noise can be told as a white-noise sigma.
#include "engine/runtime/memory_stack.h"
#include "engine/core/sample_convert.h"
#include "engine/filter/noise_analysis/noise_analysis_p.h"

#include <cmath>
#include <vector>

namespace brelka::noise_analysis {

namespace {

// Large enough that the coarsest band still offers 4,096 coefficients.
constexpr int64_t kCalibrationSide = 1024;
// The noise sits on a mid grey, so that every block falls into one brightness level.
constexpr float kCalibrationGrey = 128.0f;

Calibration measure() {
    // Unit-variance white noise from the engine's word generator: each sample is the sum
    // of eight 5-bit words (mean 124, variance 8 x (32^2 - 1) / 12).
    std::vector<float> plane(static_cast<size_t>(kCalibrationSide * kCalibrationSide));
    uint32_t state = kCalibrationSeed;
    NoiseRowFloats(plane.data(), static_cast<int64_t>(plane.size()), state);
    const float scale = 1.0f / std::sqrt(8.0f * (32.0f * 32.0f - 1.0f) / 12.0f);
    for (float& v : plane) v = (v - 124.0f) * scale + kCalibrationGrey;

    GrowingMemoryStack stack;
    std::array<BandMeasure, kAnalysisBands> bands;
    double mean = 0.0;
    (void)measurePlane(plane.data(), kCalibrationSide, kCalibrationSide, kAnalysisBands, 0.0f, stack, nullptr, bands,
                       mean);
    Calibration c;
    for (int b = 0; b < kAnalysisBands; ++b) c.bandNoise[static_cast<size_t>(b)] = bands[static_cast<size_t>(b)].robust;
    return c;
}

}  // namespace

const Calibration& calibration() {
    static const Calibration c = measure();
    return c;
}

}  // namespace brelka::noise_analysis
