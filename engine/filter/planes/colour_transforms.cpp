/*
 * Converts three separate float planes, sample by sample, between RGB and a luma plus two
 * colour-difference form, derives luma alone, and hands out the matching variance matrices. The
 * weighted conversions go to kernels, while the equal-weight ones are scalar loops here. A model
 * number selects a matrix filler through a table. No state is kept between calls.
 */
#include "engine/filter/planes/colour_transforms.h"

#include <cstring>

namespace brelka {

namespace {

// Whether an output plane is a different one of the inputs (so plane-wise copies could
// overwrite an input that another output still needs).
bool crossesInputs(const float* in0, const float* in1, const float* in2, const float* out0,
                   const float* out1, const float* out2) {
    return out0 == in1 || out0 == in2 || out1 == in0 || out1 == in2 || out2 == in0 || out2 == in1;
}

}  // namespace

void copyThreePlanes(const float* in0, const float* in1, const float* in2, float* out0, float* out1,
                     float* out2, int64_t n) {
    // A negative count cast to size_t would become an enormous memcpy length.
    if (n <= 0) return;
    // Only start addresses are compared, so two planes must either coincide or not overlap at all.
    if (!crossesInputs(in0, in1, in2, out0, out1, out2)) {
        const size_t bytes = static_cast<size_t>(n) * sizeof(float);
        if (out0 != in0) std::memcpy(out0, in0, bytes);
        if (out1 != in1) std::memcpy(out1, in1, bytes);
        if (out2 != in2) std::memcpy(out2, in2, bytes);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        // All three samples are read before any is written, so outputs may be a permutation of the
        // inputs, such as a swap of the first and third plane.
        const float a = in0[i], b = in1[i], c = in2[i];
        out0[i] = a;
        out1[i] = b;
        out2[i] = c;
    }
}

void rgbToYCrCbWeighted(const float* r, const float* g, const float* b, float* y, float* cr, float* cb,
                        int64_t n) {
    ForwardYCrCbWeighted(r, g, b, y, cr, cb, n);
}

void yCrCbWeightedToRgb(const float* y, const float* cr, const float* cb, float* r, float* g, float* b,
                        int64_t n) {
    InverseYCrCbWeighted(y, cr, cb, r, g, b, n);
}

void rgbToYCrCbEqual(const float* r, const float* g, const float* b, float* y, float* cr, float* cb,
                     int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const float red = r[i], green = g[i], blue = b[i];
        const float luma = (green + red + blue) / 3.0f;
        y[i] = luma;
        // Red 0.9, green 0.3, blue 0.3 give luma 0.5, cr 0.3 and cb -0.15.
        cr[i] = (red - luma) * 0.75f;
        cb[i] = (blue - luma) * 0.75f;
    }
}

void yCrCbEqualToRgb(const float* y, const float* cr, const float* cb, float* r, float* g, float* b,
                     int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const float luma = y[i], red = cr[i], blue = cb[i];
        r[i] = luma + red * 4.0f / 3.0f;
        b[i] = luma + blue * 4.0f / 3.0f;
        // Deviations from the mean sum to zero, so green's is minus the other two: 0.5 - (0.3 -
        // 0.15) * 4 / 3 = 0.3.
        g[i] = luma - (red + blue) * 4.0f / 3.0f;
    }
}

void lumaOfGreen(const float*, const float* g, const float*, float* out, int64_t n) {
    if (n <= 0 || out == g) return;
    // memmove allows `out` to overlap the green plane partly.
    std::memmove(out, g, static_cast<size_t>(n) * sizeof(float));
}

void lumaWeighted(const float* r, const float* g, const float* b, float* out, int64_t n) {
    WeightedSum3(r, g, b, out, n, kLumaWeightR, kLumaWeightG, kLumaWeightB);
}

void lumaEqual(const float* r, const float* g, const float* b, float* out, int64_t n) {
    // Summation order and the rounded reciprocal differ from rgbToYCrCbEqual, so the last bits may
    // too.
    for (int64_t i = 0; i < n; ++i) out[i] = (r[i] + g[i] + b[i]) * 0.33333334f;
}

void identityVariance(ColourMatrix& m) { m = kIdentityVariance; }
void weightedForwardVariance(ColourMatrix& m) { m = kWeightedForwardVariance; }
void equalForwardVariance(ColourMatrix& m) { m = kEqualForwardVariance; }
void weightedInverseVariance(ColourMatrix& m) { m = kWeightedInverseVariance; }
void equalInverseVariance(ColourMatrix& m) { m = kEqualInverseVariance; }

ColourMatrix forwardVarianceMatrix(int32_t model) {
    ColourMatrix m = kIdentityVariance;
    // A null table entry leaves the identity in place.
    if (VarianceMatrixFill fill = colourTableEntry(ForwardVarianceMatrices, model)) fill(m);
    return m;
}

ColourMatrix inverseVarianceMatrix(int32_t model) {
    ColourMatrix m = kIdentityVariance;
    if (VarianceMatrixFill fill = colourTableEntry(InverseVarianceMatrices, model)) fill(m);
    return m;
}

}  // namespace brelka
