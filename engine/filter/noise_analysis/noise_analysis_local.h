// The local-noise pass of the brightness model: per pixel of a luma tile, its brightness
// and the noise around it.
//
// The noise is taken from the finest band of the tile's pyramid (band_pyramid.h). Around
// every pixel the band energy is averaged along four directions (rows, columns and both
// diagonals, 9 samples each) and the smallest of the four is kept: an edge or a line
// crosses some of these directions but lies along few, so the direction along which the
// tile is smooth speaks for the noise. That minimum is averaged over 9 x 9 pixels, told as
// a white-noise sigma (calibrated on generated noise), and limited to the tile's median
// noise times 1 + 4 d, d the relative deviation that local estimates of pure noise show
// (the level entry of the reference deviation table): what lies further above is structure.
// Pixels whose mask is below 0.5 (clipped) take no part and get noise 0.
//
//   localNoisePass(luma, mask, width, height, &reference, brightness, noise, stack);
#pragma once

#include <cstdint>

namespace brelka {

struct AFT_NoiseParams;
class GrowingMemoryStack;

// Radius of the directional means and of the final average.
inline constexpr int kLocalNoiseRadius = 4;
// d is taken at least this large.
inline constexpr float kLocalNoiseMinDeviation = 0.05f;
inline constexpr float kLocalNoiseDeviations = 4.0f;

// For the width x height luma tile (0..255 scale; values that are not finite count as 0):
// brightness[i] = the 9 x 9 mean of the tile around pixel i clamped to 0..256, noise[i] the
// local noise as a white-noise sigma (0 where the mask is below 0.5 or no unmasked pixel is
// near). `mask` may be null (every pixel counts), `reference` may be null (d = 0.05).
// Sides above 512 pixels use rows and columns only. Scratch memory comes from `stack`.
void localNoisePass(const float* luma, const float* mask, int64_t width, int64_t height,
                    const AFT_NoiseParams* reference, float* brightness, float* noise, GrowingMemoryStack& stack);

}  // namespace brelka
