// The working colour models of the filter and the five tables of operations through which
// every caller reaches them.
//
// The filter works on three float planes per frame. Before filtering, the colour planes
// (red, green, blue, in that order) are turned into the working model of the colour-model
// code; after filtering they are turned back. Noise statistics follow the same road: the
// variance matrices carry per-channel noise variances from one side to the other.
//
// Plane order in the working model is always luma, then the difference taken from the
// first input plane (Cr, from red), then the one taken from the third (Cb, from blue).
//
//   const int32_t model = checkedChannelMode(profile.noiseModel.channelMode);
//   ForwardColourTransforms[model](r, g, b, y, cr, cb, n);
//   ... // filter y, cr, cb
//   InverseColourTransforms[model](y, cr, cb, r, g, b, n);
//
// Planes are contiguous 32-bit floats; an output plane may be the same array as any input
// plane (each element's inputs are read before its outputs are written), never a shifted
// view of one. Counts of zero or less do nothing. The transforms do not clamp: for inputs
// in [0, 1], Cr and Cb stay within [-0.5, 0.5] in both luma models.
#pragma once

#include "engine/kernels/colour_kernels.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace brelka {

// The working colour model code (also the channel mode of a noise model).
enum ColourModel : int32_t {
    ColourModelRGB = 0,         // the planes are filtered as they are
    ColourModelYCrCb = 1,       // weighted luma and two colour differences
    ColourModelYCrCbEqual = 2,  // equal-weight luma and two colour differences
};

// Entries per table: one per model code and an empty entry 3 (no model has code 3).
inline constexpr int kColourTableEntries = 4;

using PlaneTransform = void (*)(const float* in0, const float* in1, const float* in2, float* out0,
                                float* out1, float* out2, int64_t n);
using LumaExtractor = void (*)(const float* in0, const float* in1, const float* in2, float* out,
                               int64_t n);

// A row-major 3 x 3 matrix M of squared coefficients: M[3 i + j] is the weight with which
// the variance of input channel j enters the variance of output channel i.
using ColourMatrix = std::array<float, 9>;
using VarianceMatrixFill = void (*)(ColourMatrix& m);

// ---- plane transforms -------------------------------------------------------------------

// Code 0: each output plane receives its input plane unchanged.
void copyThreePlanes(const float* in0, const float* in1, const float* in2, float* out0, float* out1,
                     float* out2, int64_t n);
// Code 1 (the SIMD kernels of colour_kernels.h).
void rgbToYCrCbWeighted(const float* r, const float* g, const float* b, float* y, float* cr, float* cb,
                        int64_t n);
void yCrCbWeightedToRgb(const float* y, const float* cr, const float* cb, float* r, float* g, float* b,
                        int64_t n);
// Code 2: Y = ((G + R) + B) / 3, Cr = (R - Y) 0.75, Cb = (B - Y) 0.75, and back with
// R = Y + Cr 4 / 3, B = Y + Cb 4 / 3, G = Y - (Cr + Cb) 4 / 3.
void rgbToYCrCbEqual(const float* r, const float* g, const float* b, float* y, float* cr, float* cb,
                     int64_t n);
void yCrCbEqualToRgb(const float* y, const float* cr, const float* cb, float* r, float* g, float* b,
                     int64_t n);

// ---- luma extraction (motion analysis and block matching) -----------------------------

// Code 0: the second (green) plane.
void lumaOfGreen(const float* r, const float* g, const float* b, float* out, int64_t n);
// Code 1: WeightedSum3 with the weights 0.2989, 0.5866, 0.1145.
void lumaWeighted(const float* r, const float* g, const float* b, float* out, int64_t n);
// Code 2: (R + G + B) x 0.33333334 (a multiplication by the float nearest 1/3).
void lumaEqual(const float* r, const float* g, const float* b, float* out, int64_t n);

// ---- variance matrices ------------------------------------------------------------------
//
// Rows are outputs, columns inputs (R, G, B or Y, Cr, Cb). The forward rows are the squares
// of the forward coefficients rounded to three or four digits; the weighted inverse rows are
// the squares of an exact inverse of the weighted forward matrix, kept with their small
// residues; 1.77777 is the float 1.7777700, not 16 / 9.

inline constexpr ColourMatrix kIdentityVariance = {1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr ColourMatrix kWeightedForwardVariance = {0.0893f, 0.344f,  0.0131f, 0.25f,  0.175f,
                                                          0.0066f, 0.0284f, 0.1096f, 0.25f};
inline constexpr ColourMatrix kEqualForwardVariance = {0.111f,  0.111f,  0.111f, 0.25f, 0.0625f,
                                                       0.0625f, 0.0625f, 0.0625f, 0.25f};
inline constexpr ColourMatrix kWeightedInverseVariance = {0.99972f,  1.96544f,    0.000001f,
                                                          1.00022f,  0.5102600f,  0.1191444f,
                                                          0.999646f, 0.00000002f, 3.136512f};
inline constexpr ColourMatrix kEqualInverseVariance = {1, 1.77777f, 0, 1, 1.77777f, 1.77777f, 1, 0, 1.77777f};

void identityVariance(ColourMatrix& m);
void weightedForwardVariance(ColourMatrix& m);
void equalForwardVariance(ColourMatrix& m);
void weightedInverseVariance(ColourMatrix& m);
void equalInverseVariance(ColourMatrix& m);

// ---- the five tables, indexed by the colour-model code ----------------------------------

inline constexpr std::array<PlaneTransform, kColourTableEntries> ForwardColourTransforms = {
    &copyThreePlanes, &rgbToYCrCbWeighted, &rgbToYCrCbEqual, nullptr};
inline constexpr std::array<PlaneTransform, kColourTableEntries> InverseColourTransforms = {
    &copyThreePlanes, &yCrCbWeightedToRgb, &yCrCbEqualToRgb, nullptr};
inline constexpr std::array<VarianceMatrixFill, kColourTableEntries> ForwardVarianceMatrices = {
    &identityVariance, &weightedForwardVariance, &equalForwardVariance, nullptr};
inline constexpr std::array<VarianceMatrixFill, kColourTableEntries> InverseVarianceMatrices = {
    &identityVariance, &weightedInverseVariance, &equalInverseVariance, nullptr};
inline constexpr std::array<LumaExtractor, kColourTableEntries> LumaExtractors = {
    &lumaOfGreen, &lumaWeighted, &lumaEqual, nullptr};

// The entry of `table` for `model`, or null for a code without a model (3, or outside
// 0..3). Codes from stored records are checked with checkedChannelMode before they reach
// the tables; this is for callers that pass codes through unchecked.
template <class Entry>
constexpr Entry colourTableEntry(const std::array<Entry, kColourTableEntries>& table, int32_t model) {
    return model >= 0 && model < kColourTableEntries ? table[static_cast<size_t>(model)] : nullptr;
}

// The variance matrix of a table entry as a value (identity for a code without a model).
ColourMatrix forwardVarianceMatrix(int32_t model);
ColourMatrix inverseVarianceMatrix(int32_t model);

}  // namespace brelka
