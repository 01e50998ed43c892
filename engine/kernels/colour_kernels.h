// Colour kernels: the weighted luma / colour-difference transform and its inverse, the
// three-plane weighted sum and the per-pixel noise sigma from level tables.
//
// Planes are contiguous 32-bit floats. An output plane may be the same array as any input
// plane (each element's inputs are read before its outputs are written), never a shifted
// view of one. Counts of zero or less do nothing; no kernel reads or writes past its count.
#pragma once

#include <cstdint>

namespace brelka {

// Luma weights of the weighted model (red, green, blue) and the colour-difference scales
// 0.5 / (1 - 0.2989) and 0.5 / (1 - 0.1145).
inline constexpr float kLumaWeightR = 0.2989f;
inline constexpr float kLumaWeightG = 0.5866f;
inline constexpr float kLumaWeightB = 0.1145f;
inline constexpr float kCrScale = 0.7131650f;
inline constexpr float kCbScale = 0.5646527f;

// Y = 0.1145 b + (0.5866 g + 0.2989 r), Cr = (r - Y) 0.713165, Cb = (b - Y) 0.5646527.
// Every path (8-wide, 4-wide aligned or unaligned, scalar) gives the same bits.
void ForwardYCrCbWeighted(const float* r, const float* g, const float* b, float* y, float* cr,
                          float* cb, int64_t n);

// R = Y + 1.4022 Cr, G = (Y - 0.3456 Cb) - 0.7145 Cr, B = Y + 1.771 Cb; the same bits on
// every path.
void InverseYCrCbWeighted(const float* y, const float* cr, const float* cb, float* r, float* g,
                          float* b, int64_t n);

// out = w2 p2 + (w1 p1 + w0 p0). The 16-element rounds of the AVX path fuse the
// multiply-adds when the processor has FMA; the other rounds and the tail do not, so paths
// differ by float rounding only.
void WeightedSum3(const float* p0, const float* p1, const float* p2, float* out, int64_t n,
                  float w0, float w1, float w2);

// out = sqrt(max(((0 + w0 p0) + w1 p1) + w2 p2, 0)), the products and sums in double, the
// root rounded to float once: the same bits on every path (the vector forms round each
// step as the scalar one does).
void RootOfWeightedSum3(const float* p0, const float* p1, const float* p2, float* out, int64_t n,
                        const double* w);

// Per-pixel noise standard deviations of three working planes from per-channel variance
// tables. For each element the level of each input plane is clamped to [0, 255] and
// rounded to the nearest integer (ties to even; NaN counts as 0); with a = t0[level0],
// b = t1[level1], d = t2[level2]:
//   out0 = sqrt(c0 a + c1 b + c2 d), out1 = sqrt(c3 a + c4 b + c5 d),
//   out2 = sqrt(c6 a + c7 b + c8 d),
// each sum formed as fused multiply-adds in that order. t0..t2 hold 256 floats each, c nine.
// The AVX2 path takes each square root as x times the approximate reciprocal square root of
// x + 1.1754944e-38 (relative error about 1/4096; 0 gives 0); the reference takes it exactly.
void NoiseSigmaFromLevels(const float* p0, const float* p1, const float* p2, const float* t0,
                          const float* t1, const float* t2, float* out0, float* out1, float* out2,
                          const float* c, int64_t n);

}  // namespace brelka
