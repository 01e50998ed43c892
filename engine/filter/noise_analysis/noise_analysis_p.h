// Internals of the noise analysis: the measurement of one band and the calibration on
// generated white noise.
#pragma once

#include "engine/core/image_types.h"
#include "engine/filter/noise_analysis/noise_analysis.h"

#include <array>
#include <cstdint>

namespace brelka::noise_analysis {

// Block sides: 8 x 8 coefficients where a band offers at least 16 such blocks, else 4 x 4
// where it offers at least 4; a smaller band is not measured.
inline constexpr int64_t kLargeBlock = 8;
inline constexpr int64_t kSmallBlock = 4;
inline constexpr int64_t kMinLargeBlocks = 16;
inline constexpr int64_t kMinSmallBlocks = 4;
// Coefficients left out at each border of a band: 2 from a smaller side of 32 on, 1 from
// 16 on, none below.
inline constexpr int64_t kWideBand = 32;
inline constexpr int64_t kWideMargin = 2;
inline constexpr int64_t kMidBand = 16;
inline constexpr int64_t kMidMargin = 1;
// A brightness level needs this many blocks for a value of its own.
inline constexpr int64_t kMinLevelBlocks = 8;
// A block counts as noise while its energy (mean square) stays within this factor of the
// noise variance: pure noise stays below it in all but a few blocks in a thousand (the
// energy of 16 coefficients spreads more than that of 64).
inline constexpr float kNoiseEnergyFactorLarge = 2.0f;
inline constexpr float kNoiseEnergyFactorSmall = 3.0f;
// The first estimate of a set of blocks: the lower quartile of their energies divided by
// what it is for pure noise (about 0.75 of the variance; it only has to be near enough
// for the first selection).
inline constexpr double kSeedQuantile = 0.25;
inline constexpr double kSeedQuartileOfNoise = 0.75;
// Rounds of block selection after the first estimate.
inline constexpr int kSelectionRounds = 3;
// The noise of the selected coefficients: the mean square of the smallest 90% of their
// magnitudes, which for a zero-mean Gaussian is this share of its variance
// (P(|x| < c) - 2 c phi(c), divided by 0.9, with c = 1.6449 the 90% point of |x|).
inline constexpr double kTrimmedShare = 0.9;
inline constexpr double kTrimmedSquareOfGaussian = 0.62318;
// Noise changes smoothly with brightness: a level whose noise lies more than this factor
// above a fit through the other levels holds texture, and is measured again from its blocks
// that are noise by the fit.
inline constexpr float kLevelOutlierFactor = 1.25f;
inline constexpr int kLevelFitRounds = 3;
// A band measured from fewer kept blocks than this has its white-noise sigma limited to
// kCoarseBandFactor times that of the next finer band.
inline constexpr int64_t kReliableBlocks = 16;
inline constexpr float kCoarseBandFactor = 1.5f;
// Groups of blocks the heterogeneity weights need.
inline constexpr int64_t kMinWeightGroups = 4;

// How noise depends on brightness, from the finest band: the noise of every level (set
// levels their own, the others that of the nearest set level) and the noise of the whole
// area (root mean square over its blocks). Without a set level every level has 1 and the
// area 1, so that a band is measured without regard to brightness.
struct BrightnessShape {
    std::array<float, kAnalysisBrightnessLevels> level{};
    float area = 1.0f;
    BrightnessShape() { level.fill(1.0f); }
};

// The measurement of one band.
struct BandMeasure {
    bool measured = false;
    int64_t blockSide = 0;
    int64_t blocks = 0;
    int64_t kept = 0;
    float robust = kAnalysisUnset;  // band units
    float plain = kAnalysisUnset;   // band units
    std::array<float, kAnalysisWeights> weights{};
    std::array<float, kAnalysisBrightnessLevels> levelNoise{};   // band units, unset below kMinLevelBlocks
    std::array<int64_t, kAnalysisBrightnessLevels> levelBlocks{};
    std::array<double, kAnalysisBrightnessLevels> levelBrightness{};  // mean block brightness
    BrightnessShape shape;  // from this band's levels
};

// Scratch of measureBand, each big enough for the largest band (band 0).
struct BandScratch {
    float* magnitudes = nullptr;  // one per coefficient
    float* energy = nullptr;      // one per block
    float* groups = nullptr;      // one per block
    uint8_t* level = nullptr;     // one per block
    int32_t* order = nullptr;     // one per block
};

// Blocks of kSmallBlock in a width x height plane at most (the scratch size per block).
int64_t maxBlocks(int64_t width, int64_t height);

// Where block brightness is taken from: the (planeWidth + 1) x (planeHeight + 1)
// summed-area table of the level-0 plane, and the brightness offset.
struct BrightnessSource {
    const double* integral = nullptr;
    int64_t planeWidth = 0, planeHeight = 0;
    float offset = 0.0f;
};

// Measures `band`, the band of pyramid level `level`, taking block brightness from
// `brightness`. The band's noise is measured relative to `shape` (null: the band's own
// levels give it, as for band 0).
void measureBand(const FloatPlaneView& band, int level, const BrightnessSource& brightness,
                 const BrightnessShape* shape, const BandScratch& scratch, BandMeasure& out);

// Measures bands 0 to scales - 1 of the plane (values not finite count as 0) into
// `bands`; `mean` receives the plane's mean. Answers false when `cancel` asked to stop.
bool measurePlane(const float* plane, int64_t width, int64_t height, int scales, float offset,
                  GrowingMemoryStack& stack, CancellationSource* cancel,
                  std::array<BandMeasure, kAnalysisBands>& bands, double& mean);

// The response of the analysis to unit-variance white noise, measured once per process on
// generated noise with a fixed seed.
struct Calibration {
    // Robust band noise of unit white noise per band: a band's noise divided by it is its
    // white-noise sigma.
    std::array<float, kAnalysisBands> bandNoise{};
};
const Calibration& calibration();

// The seed of the calibration noise (the engine's word generator).
inline constexpr uint32_t kCalibrationSeed = 305419896u;

}  // namespace brelka::noise_analysis
