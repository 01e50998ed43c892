// Small pyramid passes of the temporal filter, built on the pyramid machinery of the
// spatial filter (pyramid geometry, 2 x 2 reductions, box means, bilinear expansion):
//
// - the coarse change mask: a plane of differences between two frames reduced to one
//   eighth of its size in each direction and mapped through a clamped ramp into a weight
//   between 1 (a difference at noise level: keep filtering) and 0 (a real change: stop);
// - the temporal residual: how far the difference between a compensated neighbour and the
//   central frame exceeds what the noise of the two frames explains, measured at the pixel
//   scale and at two coarser scales and smoothed over a small neighbourhood.
//
// Both take their scratch planes from the calling thread's memory stack in one group and
// give it back on every exit.
//
//   coarseChangeMask(diff, width, height, {noiseOfMeans, flickerTolerance, 1.0f, 0.5f}, nullptr, mask, stack);
//   expandChangeMask(mask, width, height, weights, scratch);
#pragma once

#include "engine/runtime/memory_stack.h"
#include "engine/filter/planes/pyramid_geometry.h"

#include <array>
#include <cstdint>
#include <span>

namespace brelka {

// The pyramid level of the coarse change mask: width >> 3 by height >> 3.
inline constexpr int kChangeMaskLevel = 3;
// How far above the expected coarse difference of noise the mask starts to fall: the
// threshold is max(|a|, 0.33 |b|) x kChangeMaskThresholdFactor x scale + offset.
inline constexpr float kChangeMaskThresholdFactor = 5.0713744f;

// The threshold e of the coarse change mask: max(|a|, 0.33 |b|) x 5.0713744 x scale + offset.
float changeMaskThreshold(float a, float b, float scale, float offset);

// What sets the threshold e of a coarse change mask (changeMaskThreshold(a, b, scale, offset)).
struct ChangeMaskRamp {
    float a = 0.0f, b = 0.0f, scale = 1.0f, offset = 0.0f;
};

// The coarse change mask of the width x height float plane `diff`: reduced three times by
// 2 x 2 means (odd rows and columns beyond the last full block of a level are dropped),
// made absolute, and mapped through the ramp 1 at e, 0 at 2e (e from `ramp`); times
// `weightIn` (same coarse size) when given. `maskOut` receives (width >> 3) x (height >> 3)
// floats; nothing is written when that is empty. Two scratch planes of width x height
// floats come from `stack` (a shortage throws EngineError after the report).
void coarseChangeMask(const float* diff, int64_t width, int64_t height, const ChangeMaskRamp& ramp,
                      const float* weightIn, float* maskOut, GrowingMemoryStack& stack);

// Expands a coarse change mask of a width x height plane back to the plane's size by three
// bilinear 2x expansions (the sizes of the plane's PyramidGeometry). `scratch` holds at
// least width x height floats besides `out`. An empty mask expands to 1 (nothing changed
// that the mask could see).
void expandChangeMask(const float* mask, int64_t width, int64_t height, float* out, float* scratch);

// Scales of the temporal residual: the pixel scale and the 2 x 2 and 4 x 4 block means.
inline constexpr int kResidualScales = 3;
// Box radius of the smoothing at each scale (in pixels of that scale).
inline constexpr std::array<int, kResidualScales> kResidualRadius = {2, 1, 1};
// Energy floor per plane added to the noise energy (8-bit units squared): rounding of the
// samples alone makes two frames differ by about this much.
inline constexpr float kResidualEnergyFloor = 0.25f;

// The temporal residual of a compensated neighbour. `diff` holds planeCount (1 or 3) planes
// of neighbour - centre, `noiseEnergy` per pixel the variance that noise gives the sum of
// the squared plane differences (2 x the sum of the planes' noise variances). At every
// scale s the squared differences of the scale's block means are summed over the planes,
// box-smoothed and divided by the scale's noise energy (which falls by 4 per scale); each
// quotient is divided by threshold[s] squared, expanded to the pixel scale, and the largest
// of the scales is taken. `out` (width x height) receives its square root: about 1 where the
// neighbour matches up to noise, above where it does not. A threshold of 100 or more takes
// the scale out. Scratch planes come from `stack`.
void temporalResidual(std::span<const float* const> diff, const float* noiseEnergy, int64_t width, int64_t height,
                      std::span<const float, kResidualScales> threshold, float* out, GrowingMemoryStack& stack);

}  // namespace brelka
