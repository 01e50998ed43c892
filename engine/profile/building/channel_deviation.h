// How far local noise estimates of a plane deviate from the plane's noise model.
//
// channelDeviation analyses every 32 x 32 block of a plane (in steps of 16) with two
// scales and compares each block's record with the plane's model record, entry by entry:
// the root-mean-square relative deviations form one AFT_NoiseParams block. Profile
// building stores one per channel in the noise model. The reference table is the same
// measure on a plane of the engine's generated noise against its own analysis: the spread
// that estimates on 32 x 32 blocks show on pure noise, below which no measured deviation
// is taken to lie.
#pragma once

#include "engine/core/aft_noise_params.h"
#include "engine/core/noise_parameters.h"

#include <cstdint>

namespace brelka {

class GrowingMemoryStack;

// Side of the compared blocks and the step between their origins.
inline constexpr int64_t kDeviationBlock = 32;
inline constexpr int64_t kDeviationStep = 16;
// Scales of the block analysis.
inline constexpr int kDeviationScales = 2;
// The deviation of a pair in which a value is zero.
inline constexpr float kZeroValueDeviation = 10000.0f;

// Fills `out` with the deviations of the plane's blocks (width x height floats, row-major,
// 0..255 scale) from `modelTable`:
//   [0]                the level, normalised by the ratio of the second reference level to
//                      the first (in the block's record and in the model alike)
//   [1..8], [17..24]   the two rows of frequency weights
//   [33..40], [41..48] the two rows of scale levels
//   [49], [50]         the two reference levels
// each the root of the mean over the block origins of max(|x|, 1 / |x|) - 1 squared, with
// x the ratio of the block's value to the model's (kZeroValueDeviation when a value is 0;
// a pair in which either value was not measured adds nothing). Blocks lie at (16 i, 16 j)
// for i up to (width - 32) / 16 (rows likewise); a plane narrower or lower than 32 gives
// one block (clipped to the plane) and a plane not wider and higher than 16 none (all
// zeros). With `useReference` every entry is raised to at least the reference table's.
void channelDeviation(const float* plane, int64_t width, int64_t height, const NoiseParameters& modelTable,
                      AFT_NoiseParams& out, bool useReference, GrowingMemoryStack& stack);

// Side of the generated reference plane and the seed of its noise (the engine's word
// generator, noise_rows).
inline constexpr int64_t kReferencePlaneSide = 256;
inline constexpr uint32_t kReferenceNoiseSeed = 305419896u;

// The reference deviation table: computed on first use, once per process under a lock,
// then read without locking.
const AFT_NoiseParams& referenceDeviationTable();

}  // namespace brelka
