/*
 * Checks the conversions between RGB and the two luma and colour-difference models, the luma
 * extractors and the matrices that carry variances through them. The functions are reached through
 * tables indexed by colour model, and they work on three separate planes plus a sample count.
 * Tests send random planes forward and back, compare in-place runs with separate outputs, or
 * recompute coefficients in double. The weighted round trip is repeated with narrower CPU
 * features, which changes global kernel selection, so onEveryPath restores the full set when it is
 * done.
 */
#include "engine/filter/planes/colour_transforms.h"

#include "engine/runtime/system_info.h"
#include "engine/kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace brelka {
namespace {

// Three planes of equal length. What they hold depends on the call: R, G, B before a forward
// transform, and Y, Cr, Cb after it with the luma models.
struct Planes {
    std::vector<float> p0, p1, p2;
    // Uniform samples in [0, 1).
    static Planes random(int64_t n, uint32_t seed) {
        Planes planes(n, 0.0f);
        // A fixed seed makes repeated runs use the same samples. The planes are filled in turn
        // within one loop, so changing that order changes the test data.
        std::mt19937 engine(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int64_t i = 0; i < n; ++i) {
            planes.p0[i] = unit(engine);
            planes.p1[i] = unit(engine);
            planes.p2[i] = unit(engine);
        }
        return planes;
    }
    Planes(int64_t n, float fill) : p0(n, fill), p1(n, fill), p2(n, fill) {}
};

// Covers the empty run and the lengths around 4, 8 and 16. A count of 13 splits into 8 + 4 + 1,
// and 1031 is 128 groups of eight with 7 left over, so the tail handling is exercised too.
const std::vector<int64_t> kCounts = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 17, 100, 1031};

// Runs `body` once with the active kernels and once with each narrower feature set, so the
// 8-wide, 4-wide and scalar paths of the weighted transforms are all covered.
template <class Body>
void onEveryPath(Body&& body) {
    struct Restriction {
        const char* name;
        bool avx, avx2, fma, sse41;
    };
    const Restriction restrictions[] = {{"all", true, true, true, true},
                                        {"avx without fma", true, false, false, true},
                                        {"sse", false, false, false, true}};
    for (const Restriction& r : restrictions) {
        // The features are restricted first and the kernels chosen again afterwards; without the
        // second call the body would run on the previous selection.
        restrictSystemFeatures(r.avx, r.avx2, r.fma, r.sse41);
        reselectKernels();
        body(std::string(r.name));
    }
    // Puts the process-wide selection back for the tests that follow. A failed EXPECT in the body
    // does not leave the loop, so these lines are still reached after one.
    restrictSystemFeatures(true, true, true, true);
    reselectKernels();
}

TEST(ColourTransforms, WeightedRoundTripStaysWithinTheInverseRounding) {
    onEveryPath([](const std::string& path) {
        for (int64_t n : kCounts) {
            Planes rgb = Planes::random(n, 5);
            Planes ycc(n, 0.0f), back(n, 0.0f);
            ForwardColourTransforms[ColourModelYCrCb](rgb.p0.data(), rgb.p1.data(), rgb.p2.data(), ycc.p0.data(),
                                                      ycc.p1.data(), ycc.p2.data(), n);
            InverseColourTransforms[ColourModelYCrCb](ycc.p0.data(), ycc.p1.data(), ycc.p2.data(), back.p0.data(),
                                                      back.p1.data(), back.p2.data(), n);
            // Kept over the whole run so that a failure is reported once per count. For n = 0 it
            // stays 0.0, so that case only requires the calls to cope with an empty run.
            double worst = 0.0;
            for (int64_t i = 0; i < n; ++i) {
                worst = std::max({worst, std::fabs(double(back.p0[i]) - rgb.p0[i]),
                                  std::fabs(double(back.p1[i]) - rgb.p1[i]), std::fabs(double(back.p2[i]) - rgb.p2[i])});
                // The colour differences are scaled to fit [-0.5, 0.5]. Pure red reaches the
                // limit: Y = 0.2989, and (1 - 0.2989) * 0.713165 is about 0.5. The small margin
                // allows for rounding.
                EXPECT_LE(std::fabs(ycc.p1[i]), 0.5f + 1e-6f);
                EXPECT_LE(std::fabs(ycc.p2[i]), 0.5f + 1e-6f);
            }
            EXPECT_LE(worst, 1e-4) << path << " n=" << n;
        }
    });
}

// Much tighter than the weighted round trip, 4e-7 against 1e-4, because these coefficients are
// simple fractions and the inverse undoes them almost exactly.
TEST(ColourTransforms, EqualWeightRoundTripIsExactUpToFloatRounding) {
    for (int64_t n : kCounts) {
        Planes rgb = Planes::random(n, 9);
        Planes ycc(n, 0.0f), back(n, 0.0f);
        ForwardColourTransforms[ColourModelYCrCbEqual](rgb.p0.data(), rgb.p1.data(), rgb.p2.data(), ycc.p0.data(),
                                                       ycc.p1.data(), ycc.p2.data(), n);
        InverseColourTransforms[ColourModelYCrCbEqual](ycc.p0.data(), ycc.p1.data(), ycc.p2.data(), back.p0.data(),
                                                       back.p1.data(), back.p2.data(), n);
        for (int64_t i = 0; i < n; ++i) {
            EXPECT_NEAR(back.p0[i], rgb.p0[i], 4e-7) << i;
            EXPECT_NEAR(back.p1[i], rgb.p1[i], 4e-7) << i;
            EXPECT_NEAR(back.p2[i], rgb.p2[i], 4e-7) << i;
            // No margin is needed here: pure red has Y = 1/3 and gives 0.75 * 2/3 = 0.5.
            EXPECT_LE(std::fabs(ycc.p1[i]), 0.5f);
            EXPECT_LE(std::fabs(ycc.p2[i]), 0.5f);
        }
    }
}

// The luma weights add up to 1, so R = G = B = g gives Y = g, and both differences from Y vanish.
TEST(ColourTransforms, GreyHasNoColourDifferenceInEitherLumaModel) {
    for (int32_t model : {ColourModelYCrCb, ColourModelYCrCbEqual}) {
        for (float grey : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f, 128.0f}) {
            // The outputs start at -1, which is no valid result for these greys, so an unwritten
            // sample is noticed.
            Planes rgb(13, grey), ycc(13, -1.0f);
            ForwardColourTransforms[model](rgb.p0.data(), rgb.p1.data(), rgb.p2.data(), ycc.p0.data(),
                                           ycc.p1.data(), ycc.p2.data(), 13);
            for (int i = 0; i < 13; ++i) {
                // The tolerance scales with the grey level. At 128 it allows about 2.6e-5, and at
                // 0 it is zero, so black must come out as exactly 0.
                EXPECT_NEAR(ycc.p0[i], grey, grey * 2e-7f) << model;
                EXPECT_NEAR(ycc.p1[i], 0.0f, 1e-7f + grey * 1e-7f) << model;
                EXPECT_NEAR(ycc.p2[i], 0.0f, 1e-7f + grey * 1e-7f) << model;
            }
        }
    }
}

TEST(ColourTransforms, ModelZeroLeavesThePlanesBitForBit) {
    Planes rgb = Planes::random(37, 3);
    // These three values would expose arithmetic on the way: adding 0.0 loses the sign of -0.0,
    // NaN never compares equal to itself, and a subnormal may be flushed to zero.
    rgb.p0[3] = -0.0f;
    rgb.p1[4] = std::nanf("");
    rgb.p2[5] = 1e-40f;  // subnormal
    Planes out(37, 7.0f);
    ForwardColourTransforms[ColourModelRGB](rgb.p0.data(), rgb.p1.data(), rgb.p2.data(), out.p0.data(),
                                            out.p1.data(), out.p2.data(), 37);
    std::vector<float> luma(37);
    // For the RGB model the luma is simply the second plane, green, copied bit for bit.
    LumaExtractors[ColourModelRGB](rgb.p0.data(), rgb.p1.data(), rgb.p2.data(), luma.data(), 37);
    for (int i = 0; i < 37; ++i) {
        // Compared as integers because a float comparison would accept 0.0 for -0.0 and reject the
        // NaN even if it was copied correctly.
        EXPECT_EQ(std::bit_cast<uint32_t>(out.p0[i]), std::bit_cast<uint32_t>(rgb.p0[i]));
        EXPECT_EQ(std::bit_cast<uint32_t>(out.p1[i]), std::bit_cast<uint32_t>(rgb.p1[i]));
        EXPECT_EQ(std::bit_cast<uint32_t>(out.p2[i]), std::bit_cast<uint32_t>(rgb.p2[i]));
        EXPECT_EQ(std::bit_cast<uint32_t>(luma[i]), std::bit_cast<uint32_t>(rgb.p1[i]));
    }
    // Runs the inverse in place and then looks at the subnormal once more, the value most easily
    // lost on the second pass.
    InverseColourTransforms[ColourModelRGB](out.p0.data(), out.p1.data(), out.p2.data(), out.p0.data(),
                                            out.p1.data(), out.p2.data(), 37);
    EXPECT_EQ(std::bit_cast<uint32_t>(out.p2[5]), std::bit_cast<uint32_t>(rgb.p2[5]));
}

// Every transform and extractor gives the same result in place (outputs on the inputs,
// also rotated so that each output lands on another input) as into separate planes.
TEST(ColourTransforms, InPlaceEqualsSeparateOutputs) {
    for (int32_t model : {ColourModelRGB, ColourModelYCrCb, ColourModelYCrCbEqual}) {
        // The arrays decay to pointers in this list, so `table` points at the first entry and is
        // indexed by model just like the original table.
        for (const auto& table : {ForwardColourTransforms, InverseColourTransforms}) {
            for (int64_t n : {int64_t{5}, int64_t{13}, int64_t{64}}) {
                Planes in = Planes::random(n, 21), separate(n, 0.0f);
                table[model](in.p0.data(), in.p1.data(), in.p2.data(), separate.p0.data(), separate.p1.data(),
                             separate.p2.data(), n);
                Planes same = in;
                table[model](same.p0.data(), same.p1.data(), same.p2.data(), same.p0.data(), same.p1.data(),
                             same.p2.data(), n);
                // The first output goes to plane 2, the second to plane 0 and the third to plane
                // 1. This works only if a step loads its three inputs before storing any output;
                // writing one early would destroy an input still to be read.
                Planes rotated = in;
                table[model](rotated.p0.data(), rotated.p1.data(), rotated.p2.data(), rotated.p2.data(),
                             rotated.p0.data(), rotated.p1.data(), n);
                EXPECT_EQ(same.p0, separate.p0) << model;
                EXPECT_EQ(same.p1, separate.p1) << model;
                EXPECT_EQ(same.p2, separate.p2) << model;
                // The comparisons follow the rotation, so plane 2 is checked against the first
                // separate output and so on.
                EXPECT_EQ(rotated.p2, separate.p0) << model;
                EXPECT_EQ(rotated.p0, separate.p1) << model;
                EXPECT_EQ(rotated.p1, separate.p2) << model;
            }
        }
        Planes in = Planes::random(29, 4);
        std::vector<float> separate(29);
        LumaExtractors[model](in.p0.data(), in.p1.data(), in.p2.data(), separate.data(), 29);
        // The luma is written over each input plane in turn, with a new copy of the inputs each
        // time because the previous run overwrote one of them.
        for (int k = 0; k < 3; ++k) {
            Planes same = in;
            std::vector<float>* target[] = {&same.p0, &same.p1, &same.p2};
            LumaExtractors[model](same.p0.data(), same.p1.data(), same.p2.data(), target[k]->data(), 29);
            EXPECT_EQ(*target[k], separate) << model << " onto plane " << k;
        }
    }
}

TEST(ColourTransforms, LumaExtractorsFollowTheirFormulas) {
    Planes rgb = Planes::random(21, 17);
    std::vector<float> weighted(21), equal(21), ycc0(21), ycc1(21), ycc2(21);
    LumaExtractors[ColourModelYCrCb](rgb.p0.data(), rgb.p1.data(), rgb.p2.data(), weighted.data(), 21);
    LumaExtractors[ColourModelYCrCbEqual](rgb.p0.data(), rgb.p1.data(), rgb.p2.data(), equal.data(), 21);
    ForwardColourTransforms[ColourModelYCrCb](rgb.p0.data(), rgb.p1.data(), rgb.p2.data(), ycc0.data(),
                                              ycc1.data(), ycc2.data(), 21);
    for (int i = 0; i < 21; ++i) {
        // The weighted luma is the transform's luma (fused rounding aside).
        EXPECT_NEAR(weighted[i], ycc0[i], 2e-7f);
        // Exact equality holds only for this order of operations: the planes are added from first
        // to third and the sum is multiplied by the rounded third. Dividing by 3 or regrouping the
        // sum could change the last bit.
        EXPECT_EQ(equal[i], (rgb.p0[i] + rgb.p1[i] + rgb.p2[i]) * 0.33333334f);
    }
}

// Index 3 lies inside the tables but holds null. colourTableEntry gives null for that entry and
// also for indices outside the table, such as -1 and 4, so its callers must test the result before
// calling it.
TEST(ColourTransforms, TablesHaveAnEmptyFourthEntry) {
    EXPECT_EQ(ForwardColourTransforms[3], nullptr);
    EXPECT_EQ(InverseColourTransforms[3], nullptr);
    EXPECT_EQ(ForwardVarianceMatrices[3], nullptr);
    EXPECT_EQ(InverseVarianceMatrices[3], nullptr);
    EXPECT_EQ(LumaExtractors[3], nullptr);
    EXPECT_EQ(colourTableEntry(ForwardColourTransforms, 3), nullptr);
    EXPECT_EQ(colourTableEntry(ForwardColourTransforms, -1), nullptr);
    EXPECT_EQ(colourTableEntry(LumaExtractors, 4), nullptr);
    EXPECT_EQ(colourTableEntry(LumaExtractors, 2), &lumaEqual);
    // Unlike the function tables, the matrix lookup answers an unknown model with the identity, so
    // variances pass through unchanged.
    EXPECT_EQ(forwardVarianceMatrix(7), kIdentityVariance);
}

// The variance matrices agree with the transforms: forward rows are the squared forward
// coefficients, inverse rows the squared coefficients of the inverse matrix, each to the
// digits they are stored with.
TEST(ColourTransforms, VarianceMatricesAreTheSquaredCoefficients) {
    // Forward coefficients (rows Y, Cr, Cb over R, G, B) of both luma models.
    const double wr = 0.2989, wg = 0.5866, wb = 0.1145, kr = 0.7131650, kb = 0.5646527;
    // The Cr row is (R - Y) * kr written out over R, G and B, which gives (1 - wr) * kr, -wg * kr
    // and -wb * kr. The Cb row does the same with B and kb.
    const double weighted[9] = {wr, wg, wb, (1 - wr) * kr, -wg * kr, -wb * kr, -wr * kb, -wg * kb, (1 - wb) * kb};
    const double third = 1.0 / 3.0;
    const double equal[9] = {third, third, third, 0.75 * (1 - third), -0.25, -0.25, -0.25, -0.25, 0.75 * (1 - third)};
    // Inverts a row-major 3 x 3 matrix as adjugate over determinant. `out` must not overlap `m`,
    // whose entries are read until the last line.
    auto inverse = [](const double* m, double* out) {
        const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                           m[2] * (m[3] * m[7] - m[4] * m[6]);
        out[0] = (m[4] * m[8] - m[5] * m[7]) / det;
        out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
        out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
        out[3] = (m[5] * m[6] - m[3] * m[8]) / det;
        out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
        out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
        out[6] = (m[3] * m[7] - m[4] * m[6]) / det;
        out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
        out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    };
    double weightedInverse[9], equalInverse[9];
    inverse(weighted, weightedInverse);
    inverse(equal, equalInverse);
    const ColourMatrix wf = forwardVarianceMatrix(ColourModelYCrCb), ef = forwardVarianceMatrix(ColourModelYCrCbEqual);
    const ColourMatrix wi = inverseVarianceMatrix(ColourModelYCrCb), ei = inverseVarianceMatrix(ColourModelYCrCbEqual);
    // Squares are the right entries because the variance of a weighted sum of independent values
    // is the sum of the squared weights times their variances. With equal weights, unit noise in
    // R, G and B leaves 3 * 1/9 = 1/3 in Y.
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(wf[k], weighted[k] * weighted[k], 6e-4) << k;
        EXPECT_NEAR(ef[k], equal[k] * equal[k], 6e-4) << k;
        EXPECT_NEAR(wi[k], weightedInverse[k] * weightedInverse[k], 2e-3) << k;
        EXPECT_NEAR(ei[k], equalInverse[k] * equalInverse[k], 1e-4) << k;
    }
    EXPECT_EQ(inverseVarianceMatrix(ColourModelRGB), kIdentityVariance);
    // The tolerance of 2e-3 used above could not tell these tiny entries from zero, so they are
    // checked exactly.
    EXPECT_EQ(wi[2], 0.000001f);  // the residues are kept, not rounded to zero
    EXPECT_EQ(wi[7], 0.00000002f);
    // This is the square of the inverse coefficient 4/3, or 16/9, held to five decimals as
    // 1.77777.
    EXPECT_EQ(ei[1], 1.7777700f);
}

}  // namespace
}  // namespace brelka
