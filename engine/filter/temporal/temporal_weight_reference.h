// The scalar reference of the device temporal road's weights and differences
// (docs/temporal-filter.md, "The device road's weights"): the same float operations in the
// same order as the kernels, over packed job planes, for tests and for checking the device.
#pragma once

#include "engine/core/noise_parameters.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brelka::temporal_reference {

// The soft threshold: the clamped linear remap through (x0, y0) and (x1, y1); ends closer
// than x1 1e-5 are first widened to 0.99999 x0 - 1e-5 and 1.00001 x1 + 1e-5. NaN gives the
// lower bound.
float linearRemap(float v, float x0, float x1, float y0, float y1);

// The noise level of a record: the float at byte 32.
float noiseLevel(const NoiseParameters& record);
// L = max(|channel level|, 0.33 |luma level|).
float thresholdLevel(const NoiseParameters& luma, const NoiseParameters& channel);
// T = L (1.1 x 1.0 x 1.2806249 x 0.9 x 4.0 + 0.0001) x bandFactor + offset.
float thresholdOf(float level, float bandFactor, float offset);
// The steps of the three level passes of a width x height job: 1, 2 and 4, none above
// max(1, (min(width, height) - 1) / 2).
std::array<uint32_t, 3> levelSteps(int64_t width, int64_t height);

// One level pass: the mean of the 3 x 3 samples `step` apart, edges replicated, of |x| when
// `absolute`.
void levelMean(const float* x, float* d, int64_t width, int64_t height, uint32_t step, bool absolute);

// The threshold weight of one difference plane: three level passes (steps of levelSteps, the
// first of |difference|), x sqrt(pi) / 2, then the soft threshold over [T, 2T] with
// T = thresholdOf(thresholdLevel(luma, channel), bandFactors[3], offset), times the previous
// weight when one is given.
std::vector<float> thresholdWeight(float offset, std::span<const float> difference, const float* previous,
                                   int64_t width, int64_t height, const std::array<float, 5>& bandFactors,
                                   const NoiseParameters& luma, const NoiseParameters& channel);

// ---- the multi-scale weight ----

// The levels of a job: level 0 is the job, level k + 1 has floor(width_k / 2) x
// floor(height_k / 2) pixels. The quality value (0, 2 or 3) is the number of coarse levels
// used, fewer when a level would be empty.
struct LevelSize {
    int64_t width = 0, height = 0;
    int64_t count() const { return width * height; }
};
std::array<LevelSize, 4> levelSizes(int64_t width, int64_t height);
int levelCount(int64_t width, int64_t height, int quality);
// Where level k (1 to 3) starts in the levels plane: after the levels below it.
int64_t levelOffset(const std::array<LevelSize, 4>& sizes, int level);

// The per-level weights: the mean of |d| over the 4^k pixels of a level-k sample lies within
// four of its standard deviations of its mean for noise, (0.798 + 4 x 0.603 / 2^k) sigma_d,
// taken relative to the mean and to the threshold's 1.1 x 1.2806249 x 0.9.
inline constexpr std::array<float, 4> kLevelWeights = {3.17f, 1.98f, 1.38f, 1.09f};
// The noise value of the levels: the mean absolute difference of two frames with the luma
// record's noise sigma, 2 / sqrt(pi) x |luma level|.
float levelNoise(const NoiseParameters& luma);
// The two thresholds of a level: factor x noise x 1.2806249 x 0.9 x level weight x scale,
// the first with 1.1 and 0.0001 added, the second with 1.05.
std::array<float, 2> scaleThresholds(float scale, int level, float noise);

// The 2 x 2 mean into the next level (the odd column and row join the last block).
std::vector<float> reduceMean2(std::span<const float> fine, int64_t width, int64_t height);
// The nearest-neighbour expansion of a level's weight into the next finer level's size.
std::vector<float> expandNearest(std::span<const float> coarse, const LevelSize& coarseSize,
                                 const LevelSize& fineSize);
// One level's weight: the soft threshold of the detail with the first threshold, times the
// weight carried from the coarser level (when there is one), times the soft threshold with
// the second.
std::vector<float> scaleWeight(float scale, int level, std::span<const float> detail, const float* carried,
                               float noise);
// The multi-scale weight of a difference plane: its levels, the level weights coarsest first
// (scale band factor 4 x 1.3 at level 3, band factors 3, 2 and 1 below), each carried to the
// next finer level; times the previous weight when one is given.
std::vector<float> multiScaleWeight(std::span<const float> difference, const float* previous, int64_t width,
                                    int64_t height, const std::array<float, 5>& bandFactors,
                                    const NoiseParameters& luma, int quality);

// The weight of one side frame: the threshold weight of A (second channel record), that of B
// (third) times it, then the multi-scale weight of the difference times both.
std::vector<float> sideFrameWeight(std::span<const float> difference, std::span<const float> weightA,
                                   std::span<const float> weightB, int64_t width, int64_t height,
                                   const std::array<float, 5>& bandFactors,
                                   const std::array<NoiseParameters, 3>& channels, int quality);

// The weight of one frame pair: the multi-scale weight of the pair's difference times the
// two frames' slices.
std::vector<float> pairWeight(std::span<const float> pairDifference, std::span<const float> firstSlice,
                              std::span<const float> secondSlice, int64_t width, int64_t height,
                              const std::array<float, 5>& bandFactors, const NoiseParameters& luma, int quality);

// The differences. `first` is read at the pixel shifted by (motion[0], motion[1]) and clamped
// to the motion[2] x motion[3] job, corrected per plane by gain (corrections[2p]) and offset
// (corrections[2p + 1]), and compared with `second` at the pixel.
struct DifferencePlanes {
    std::array<const float*, 3> first{};
    std::array<const float*, 3> second{};
    std::array<int32_t, 4> motion{};
    std::array<float, 8> corrections{};
};
// Pair difference: mode 0 the mean of the three planes' absolute differences, any other mode
// the first plane's.
std::vector<float> pairDifference(int32_t mode, const DifferencePlanes& planes);
// Frame difference (first: side frame, second: central frame): mode 0 the mean of the three,
// A and B the second and third planes'; mode 1 the first plane's with the same A and B; any
// other mode the first plane's with A = B = the mean of the second and third.
struct FrameDifference {
    std::vector<float> difference, weightA, weightB;
};
FrameDifference frameDifference(int32_t mode, const DifferencePlanes& planes);

}  // namespace brelka::temporal_reference
