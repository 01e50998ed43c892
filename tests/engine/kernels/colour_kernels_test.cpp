/*
 * Compares the vector forms of the colour kernels with the reference table on random planes, over
 * awkward lengths and several start offsets. A typical test computes the reference result first,
 * runs the table's kernel into marker-guarded outputs, checks the guard zones and collects the
 * differences in one ErrorRecord per table, which is judged at the end. Where a kernel is also run
 * in place, that step comes last, because it overwrites the inputs. Other tests use hand-picked
 * inputs whose answers can be worked out on paper.
 */
#include "engine/kernels/colour_kernels.h"
#include "engine/kernels/kernel_table.h"

#include "engine/kernels/support/kernel_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace brelka {
namespace {

using test::ErrorRecord;
using test::Exact;
using test::Guarded;
using test::Random;

using Transform = void (*)(const float*, const float*, const float*, float*, float*, float*, int64_t);

// Runs a three-plane transform of `table` and of the reference on the same data and checks
// every output bit for bit, the guard zones, and the in-place form (outputs on the inputs).
void checkTransform(Transform got, Transform expected, const std::string& name, Random& random,
                    ErrorRecord& error) {
    for (int64_t n : test::awkwardCounts()) {
        for (size_t offset : {0, 1, 3}) {
            const std::string at = test::where(name, "transform", n, offset);
            Exact<float> a(random.floats(n, 0.0f, 1.0f), offset), b(random.floats(n, 0.0f, 1.0f), offset),
                c(random.floats(n, 0.0f, 1.0f), offset);
            // The expected planes are computed first and kept apart, because the in-place run
            // below destroys the inputs.
            std::vector<float> e0(n), e1(n), e2(n);
            expected(a.data(), b.data(), c.data(), e0.data(), e1.data(), e2.data(), n);
            Guarded<float> o0(n, offset, test::markerFloat()), o1(n, offset, test::markerFloat()),
                o2(n, offset, test::markerFloat());
            got(a.data(), b.data(), c.data(), o0.data(), o1.data(), o2.data(), n);
            EXPECT_TRUE(o0.untouchedOutside() && o1.untouchedOutside() && o2.untouchedOutside()) << at;
            const std::vector<float> v0 = o0.values(), v1 = o1.values(), v2 = o2.values();
            for (int64_t i = 0; i < n; ++i) {
                error.addExact(v0[i], e0[i], at);
                error.addExact(v1[i], e1[i], at);
                error.addExact(v2[i], e2[i], at);
            }
            // In place, with the outputs rotated over the inputs so that every output plane
            // is a different input plane.
            got(a.data(), b.data(), c.data(), b.data(), c.data(), a.data(), n);
            // After the rotated call b holds the first output, c the second and a the third, so
            // each is compared with the expected plane of its role, not of its name.
            for (int64_t i = 0; i < n; ++i) {
                error.addExact(b.data()[i], e0[i], at + " in place");
                error.addExact(c.data()[i], e1[i], at + " in place");
                error.addExact(a.data()[i], e2[i], at + " in place");
            }
        }
    }
}

TEST(ColourKernels, WeightedTransformsGiveTheReferenceBitsOnEveryPath) {
    Random random(7);
    const KernelTable& ref = referenceKernelTable();
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        checkTransform(table.table.ForwardYCrCbWeighted, ref.ForwardYCrCbWeighted, table.name + " forward", random,
                       error);
        checkTransform(table.table.InverseYCrCbWeighted, ref.InverseYCrCbWeighted, table.name + " inverse", random,
                       error);
        EXPECT_EQ(error.worst(), 0.0) << error.summary();
    }
}

TEST(ColourKernels, ForwardReferenceFollowsTheFormulas) {
    const float r[] = {1.0f, 0.0f, 0.25f}, g[] = {0.0f, 1.0f, 0.25f}, b[] = {0.0f, 0.0f, 0.25f};
    float y[3], cr[3], cb[3];
    // The first pixel is pure red, so y is the red weight 0.2989 and cr is (1 - 0.2989) *
    // 0.7131650, about 0.5. The second is pure green, with cb = (0 - 0.5866) * 0.5646527, about
    // -0.331. The third is grey and keeps 0.25 because the three weights add up to 1.
    referenceKernelTable().ForwardYCrCbWeighted(r, g, b, y, cr, cb, 3);
    EXPECT_FLOAT_EQ(y[0], 0.2989f);
    EXPECT_FLOAT_EQ(cr[0], (1.0f - 0.2989f) * 0.7131650f);  // 0.5 for pure red
    EXPECT_NEAR(cr[0], 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(cb[1], -0.5866f * 0.5646527f);
    EXPECT_NEAR(y[2], 0.25f, 1e-7);  // grey keeps its level, no colour difference
    EXPECT_NEAR(cr[2], 0.0f, 1e-7);
    EXPECT_NEAR(cb[2], 0.0f, 1e-7);
}

TEST(ColourKernels, WeightedSumMatchesTheReference) {
    Random random(11);
    const KernelTable& ref = referenceKernelTable();
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        for (int64_t n : test::awkwardCounts()) {
            for (size_t offset : {0, 1, 3}) {
                const std::string at = test::where(table.name, "WeightedSum3", n, offset);
                Exact<float> a(random.floats(n, 0.0f, 255.0f), offset), b(random.floats(n, 0.0f, 255.0f), offset),
                    c(random.floats(n, 0.0f, 255.0f), offset);
                std::vector<float> expected(n);
                // The weights add up to 1, so sums of planes in 0..255 stay in that range.
                ref.WeightedSum3(a.data(), b.data(), c.data(), expected.data(), n, 0.2989f, 0.5866f, 0.1145f);
                Guarded<float> out(n, offset, test::markerFloat());
                table.table.WeightedSum3(a.data(), b.data(), c.data(), out.data(), n, 0.2989f, 0.5866f, 0.1145f);
                EXPECT_TRUE(out.untouchedOutside()) << at;
                const std::vector<float> got = out.values();
                for (int64_t i = 0; i < n; ++i) error.add(got[i], expected[i], 1.0, at);
                // In place on the middle plane.
                table.table.WeightedSum3(a.data(), b.data(), c.data(), b.data(), n, 0.2989f, 0.5866f, 0.1145f);
                // Compared with this table's own separate-output result and not with the
                // reference, so equality can be exact even where fused rounds differ from the
                // reference.
                for (int64_t i = 0; i < n; ++i) EXPECT_EQ(b.data()[i], got[i]) << at << " in place " << i;
            }
        }
        // Only the fused rounds may differ from the reference, by float rounding.
        EXPECT_LE(error.worst(), table.features.fma ? 2e-7 : 0.0) << error.summary();
    }
}

// The root of a weighted sum in double: the reference against the formula, every vector
// table against the reference bit for bit (negative sums clamp to 0, a NaN stays NaN).
TEST(ColourKernels, RootOfWeightedSumGivesTheReferenceBitsOnEveryPath) {
    Random random(12);
    const KernelTable& ref = referenceKernelTable();
    // The first set cannot give a negative sum. The second can: planes of 10, 200 and 0 give 10 -
    // 150 = -140, whose root is taken as 0. The third reduces to the root of the first plane, yet
    // a NaN in the second still comes through, since 0 * NaN is NaN.
    const double weights[][3] = {{0.2989, 0.5866, 0.1145}, {1.0, -0.75, 0.25}, {1.0, 0.0, 0.0}};
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        for (const auto& w : weights) {
            for (int64_t n : test::awkwardCounts()) {
                const size_t offset = static_cast<size_t>(n % 3);
                const std::string at = test::where(table.name, "RootOfWeightedSum3", n, offset);
                std::vector<float> pa = random.floats(n, 0.0f, 300.0f), pb = random.floats(n, 0.0f, 300.0f),
                                   pc = random.floats(n, 0.0f, 300.0f);
                // Index 5 exists from length 6 on. The NaN goes in before the Exact copies are
                // taken, so the kernels and the formula see the same one.
                if (n > 5) pb[5] = std::numeric_limits<float>::quiet_NaN();
                Exact<float> a(pa, offset), b(pb, offset), c(pc, offset);
                std::vector<float> expected(n);
                ref.RootOfWeightedSum3(a.data(), b.data(), c.data(), expected.data(), n, w);
                for (int64_t i = 0; i < n; ++i) {
                    // Added term by term in double, in plane order: another order could round
                    // differently, and the comparison below is exact.
                    double sum = 0.0;
                    sum += w[0] * pa[i];
                    sum += w[1] * pb[i];
                    sum += w[2] * pc[i];
                    // The order of the arguments of max matters. It returns the first one unless
                    // that is less than the second, and NaN < 0.0 is false, so a NaN sum stays
                    // NaN; max(0.0, sum) would turn it into 0.
                    error.addExact(expected[i], static_cast<float>(std::sqrt(std::max(sum, 0.0))), at + " formula");
                }
                Guarded<float> out(n, offset, test::markerFloat());
                table.table.RootOfWeightedSum3(a.data(), b.data(), c.data(), out.data(), n, w);
                EXPECT_TRUE(out.untouchedOutside()) << at;
                const std::vector<float> got = out.values();
                for (int64_t i = 0; i < n; ++i) error.addExact(got[i], expected[i], at);
            }
        }
        EXPECT_EQ(error.worst(), 0.0) << error.summary();
    }
}

// Tables whose entry k is the variance k + 1 (distinct per plane), so the index each
// element used can be read back from the result.
struct LevelTables {
    std::array<float, 256> t0, t1, t2;
    LevelTables() {
        for (int k = 0; k < 256; ++k) {
            // Starting from 1 keeps each variance above zero, and the factors 1, 2 and 4 are exact
            // in float: index 2 gives 3, 6 and 12.
            t0[k] = static_cast<float>(k + 1);
            t1[k] = static_cast<float>(2 * (k + 1));
            t2[k] = static_cast<float>(4 * (k + 1));
        }
    }
};

TEST(ColourKernels, NoiseSigmaMatchesTheReferenceWithinTheApproximateRoot) {
    Random random(13);
    const KernelTable& ref = referenceKernelTable();
    const LevelTables tables;
    const float c[9] = {0.0893f, 0.344f, 0.0131f, 0.25f, 0.175f, 0.0066f, 0.0284f, 0.1096f, 0.25f};
    for (const auto& table : test::vectorTables()) {
        ErrorRecord error;
        for (int64_t n : test::awkwardCounts()) {
            for (size_t offset : {0, 1}) {
                const std::string at = test::where(table.name, "NoiseSigmaFromLevels", n, offset);
                // The range runs past both 0 and 255, so that the clamping of the table index is
                // exercised too; without it an index could fall outside the 256 entries.
                Exact<float> a(random.floats(n, -10.0f, 270.0f), offset), b(random.floats(n, -10.0f, 270.0f), offset),
                    d(random.floats(n, -10.0f, 270.0f), offset);
                std::vector<float> e0(n), e1(n), e2(n);
                ref.NoiseSigmaFromLevels(a.data(), b.data(), d.data(), tables.t0.data(), tables.t1.data(),
                                         tables.t2.data(), e0.data(), e1.data(), e2.data(), c, n);
                Guarded<float> o0(n, offset, test::markerFloat()), o1(n, offset, test::markerFloat()),
                    o2(n, offset, test::markerFloat());
                table.table.NoiseSigmaFromLevels(a.data(), b.data(), d.data(), tables.t0.data(), tables.t1.data(),
                                                 tables.t2.data(), o0.data(), o1.data(), o2.data(), c, n);
                EXPECT_TRUE(o0.untouchedOutside() && o1.untouchedOutside() && o2.untouchedOutside()) << at;
                const std::vector<float> v0 = o0.values(), v1 = o1.values(), v2 = o2.values();
                for (int64_t i = 0; i < n; ++i) {
                    error.add(v0[i], e0[i], 1e-3, at);
                    error.add(v1[i], e1[i], 1e-3, at);
                    error.add(v2[i], e2[i], 1e-3, at);
                }
                // In place: the outputs over the inputs give what separate outputs gave.
                table.table.NoiseSigmaFromLevels(a.data(), b.data(), d.data(), tables.t0.data(), tables.t1.data(),
                                                 tables.t2.data(), a.data(), b.data(), d.data(), c, n);
                // The root is approximate, but the same kernel on the same input must repeat
                // itself, hence equality here and a tolerance above.
                for (int64_t i = 0; i < n; ++i) {
                    EXPECT_EQ(a.data()[i], v0[i]) << at << " in place " << i;
                    EXPECT_EQ(b.data()[i], v1[i]) << at << " in place " << i;
                    EXPECT_EQ(d.data()[i], v2[i]) << at << " in place " << i;
                }
            }
        }
        EXPECT_LE(error.worst(), 1e-3) << error.summary();
    }
}

TEST(ColourKernels, NoiseSigmaClampsAndRoundsLevels) {
    const LevelTables tables;
    // With the identity each output is the root of one table entry alone. Level 2.5 picks index 2,
    // t0 holds 3 there, and the output is about 1.732.
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Level -> expected index; ties go to the even neighbour.
    const std::vector<std::pair<float, int>> cases = {
        {-3.0f, 0}, {300.0f, 255}, {2.5f, 2}, {3.5f, 4}, {0.49f, 0}, {254.5f, 254},
        {255.0f, 255}, {std::numeric_limits<float>::quiet_NaN(), 0}, {-INFINITY, 0}, {INFINITY, 255}};
    std::vector<float> levels;
    for (const auto& c : cases) levels.push_back(c.first);
    while (levels.size() < 16) levels.push_back(levels[levels.size() % cases.size()]);  // vector rounds too
    const int64_t n = static_cast<int64_t>(levels.size());
    for (const auto& table : test::vectorTables()) {
        std::vector<float> o0(n), o1(n), o2(n);
        table.table.NoiseSigmaFromLevels(levels.data(), levels.data(), levels.data(), tables.t0.data(),
                                         tables.t1.data(), tables.t2.data(), o0.data(), o1.data(), o2.data(),
                                         identity, n);
        for (int64_t i = 0; i < n; ++i) {
            // The levels were padded by repeating the cases from the start, so element i belongs
            // to case i % 10: elements 10 to 15 are cases 0 to 5 again.
            const int expected = cases[i % cases.size()].second;
            // Squaring the output undoes the root and doubles its relative error, hence 2e-3 for a
            // root good to 1e-3. The bound still tells neighbours apart at the top: index 255
            // expects 256 with a margin of 0.512, while index 254 would give 255.
            EXPECT_NEAR(o0[i] * o0[i], static_cast<float>(expected + 1), (expected + 1) * 2e-3)
                << table.name << " level " << levels[i];
            EXPECT_NEAR(o2[i] * o2[i], 4.0f * (expected + 1), 4.0f * (expected + 1) * 2e-3) << table.name;
        }
    }
}

// Zero is the awkward input of an approximate root: a form that multiplies x by 1 / sqrt(x) would
// compute 0 * infinity, which is NaN.
TEST(ColourKernels, NoiseSigmaOfZeroVarianceIsZero) {
    const std::array<float, 256> zeros{};
    const float c[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // 21 elements are 2 * 8 + 5 or 5 * 4 + 1, so neither width comes out even. The outputs start
    // at -1, so a zero in them can come only from a kernel.
    std::vector<float> levels(21, 100.0f), o0(21, -1.0f), o1(21, -1.0f), o2(21, -1.0f);
    for (const auto& table : test::vectorTables()) {
        table.table.NoiseSigmaFromLevels(levels.data(), levels.data(), levels.data(), zeros.data(), zeros.data(),
                                         zeros.data(), o0.data(), o1.data(), o2.data(), c, 21);
        for (int i = 0; i < 21; ++i) EXPECT_EQ(o0[i], 0.0f) << table.name;
    }
}

}  // namespace
}  // namespace brelka
