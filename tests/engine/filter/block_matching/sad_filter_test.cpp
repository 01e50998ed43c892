/*
 * Tests the SADFilter stage from its parts up to whole planes. The first tests cover block
 * geometry and accumulation, then the static search and selection steps are compared with plain
 * brute-force versions written here. The plane tests run analysePatterns first, because
 * filterPlane takes its levels and patterns from the SADAnalysis record that the analysis fills; a
 * channel without an analysis is passed through. Several tests also compare the depth of the
 * memory stack before and after a call, so that working memory left behind by a normal or an early
 * return shows up.
 */
#include "engine/filter/block_matching/sad_filter.h"

#include "engine/runtime/fatal_error.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/block_matching/sad_filter_statics.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace brelka {
namespace {

using Plane = std::vector<float>;

// A padded float plane of the frame size with its own memory.
struct OwnedPadded {
    // The plane points into block, so the two have to stay together: a copy of this struct would
    // have a plane that still refers to the first object's memory.
    PaddedPlane plane;
    std::vector<uint8_t> block;
    OwnedPadded(int64_t width, int64_t height, int64_t border) {
        // The geometry has to come first because it yields sizeBytes, and attach has to come last
        // because sizing the vector is what creates the memory it points to.
        plane.setGeometry(width, height, border, sizeof(float), 32);
        block.assign(static_cast<size_t>(plane.sizeBytes), 0);
        plane.attach(block.data());
    }
    float at(int64_t x, int64_t y) const { return *plane.at<float>(x, y); }
};

// The fixed seed makes a run repeatable, but the standard leaves the algorithm of
// normal_distribution open, so the values can differ between standard libraries. Tests should
// compare against bounds or against the plane itself, not against literal samples.
Plane noisePlane(int64_t width, int64_t height, float sigma, uint32_t seed, float mean = 100.0f) {
    std::mt19937 engine(seed);
    std::normal_distribution<float> normal(mean, sigma);
    Plane p(static_cast<size_t>(width * height));
    for (float& v : p) v = normal(engine);
    return p;
}

// A random tile of side `period` repeated over the plane.
Plane tiledPlane(int64_t width, int64_t height, int64_t period, uint32_t seed) {
    // The tile keeps the default mean of 100, so the repeated plane has a large constant part
    // besides its texture. Pixel x = 11 with period 8 reads tile column 3.
    const Plane tile = noisePlane(period, period, 30.0f, seed);
    Plane p(static_cast<size_t>(width * height));
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) p[y * width + x] = tile[(y % period) * period + x % period];
    return p;
}

// Both planes must have the same size, and it must not be 0, since the mean would then be 0 / 0.
double rmsDifference(const Plane& a, const Plane& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += double(a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// The record is reset and nothing more: its quality entries stay at -1, the mark of a channel that
// has not been analysed, until analysePatterns writes them.
SADAnalysis analysedRecord() {
    SADAnalysis analysis;
    analysis.reset();
    return analysis;
}

// ---------------------------------------------------------------------------------------
// Stage object and block accumulation.

TEST(SADFilter, GeometryOfA64By48Frame) {
    GrowingMemoryStack stack;
    SADFilter stage(64, 48, stack);
    const SADBlockGrid grid0(kSADPassParams[0], 64, 48), grid1(kSADPassParams[1], 64, 48);
    EXPECT_EQ(grid0.columns, 8);
    EXPECT_EQ(grid0.rows, 6);
    EXPECT_EQ(grid1.columns, 4);
    EXPECT_EQ(grid1.rows, 3);
    // Blocks start outside the frame by the border and end outside it by the same amount: the last
    // one starts at 64 - 16 + 4 = 52 and covers pixels up to 67.
    EXPECT_EQ(grid0.x0(0), -4);
    EXPECT_EQ(grid0.x0(7), 52);
    EXPECT_EQ(grid1.y0(2), 24);
    // A grid whose last block is pulled back inside.
    const SADBlockGrid odd(kSADPassParams[0], 61, 48);
    EXPECT_EQ(odd.columns, 8);
    // The regular step of 8 would put block 7 at -4 + 7 * 8 = 52. For a width of 61 it is moved
    // back to 49, so that it still ends 4 pixels past the frame.
    EXPECT_EQ(odd.x0(7), 61 - 8 - 4);

    for (int pass = 0; pass < 2; ++pass) {
        const PaddedPlane& a = stage.normA(pass);
        EXPECT_EQ(a.width, 64);
        EXPECT_EQ(a.border, kSADPassParams[pass].border());
        EXPECT_EQ(a.alignment, 32);
        // For one copy per block the overlapping windows sum to 1 inside the frame, so dirCount
        // copies sum to dirCount and the plane holds the reciprocal.
        const float interior = 1.0f / static_cast<float>(kSADPassParams[pass].dirCount);
        EXPECT_FLOAT_EQ(*a.at<float>(20, 20), interior);
        EXPECT_FLOAT_EQ(*stage.normB(pass).at<float>(20, 20), interior);  // dirCount = spreadCount
        // A pixel that no window covered with a positive weight would get an infinite reciprocal.
        // The edges are where this could happen, so the whole frame is scanned and not just the
        // interior.
        for (int64_t y = 0; y < 48; ++y)
            for (int64_t x = 0; x < 64; ++x) ASSERT_TRUE(std::isfinite(*a.at<float>(x, y))) << x << "," << y;
    }

    // A resize to the current size keeps the planes; another size rebuilds them.
    const uint8_t* before = stage.normA(0).origin;
    // The depth must be the same after the rebuild below, which means that the old planes are
    // released before or as the new ones are taken.
    const int depth = stack.depth(StackMemory::Engine);
    stage.resize(64, 48);
    EXPECT_EQ(stage.normA(0).origin, before);
    EXPECT_EQ(stack.depth(StackMemory::Engine), depth);
    stage.resize(40, 40);
    EXPECT_EQ(stage.normA(1).width, 40);
    EXPECT_EQ(stack.depth(StackMemory::Engine), depth);
}

TEST(SADFilter, AccumulationOfZeroDisplacements) {
    const int64_t w = 64, h = 48;
    GrowingMemoryStack stack;
    SADFilter stage(w, h, stack);
    const Plane values = noisePlane(w, h, 20.0f, 1);
    for (int pass = 0; pass < 2; ++pass) {
        const SADPassParams& p = kSADPassParams[pass];
        const SADBlockGrid grid(p, w, h);
        OwnedPadded source(w, h, 8), destination(w, h, 8);
        source.plane.importPicture(values.data());
        // The outer blocks read pixels outside the frame, so the border must hold mirrored picture
        // content, and this can be done only after the picture is in place.
        source.plane.mirrorBorders(8);
        std::vector<SADDisplacement> lists(static_cast<size_t>(grid.count() * kSADListLength));  // all (0, 0)

        // dirCount copies of the block itself give back the source.
        stage.accumulateBlocks(source.plane, destination.plane, stage.normA(pass), lists.data(), p.dirCount, nullptr, p);
        double worst = 0;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x)
                worst = std::max(worst, std::abs(double(destination.at(x, y)) - values[y * w + x]));
        EXPECT_LT(worst, 1e-3) << "pass " << pass;

        // One copy gives source / dirCount.
        stage.accumulateBlocks(source.plane, destination.plane, stage.normA(pass), lists.data(), 1, nullptr, p);
        // The normalisation plane still divides by dirCount although a single copy was added, so
        // the call does not adjust to the number of copies it is given.
        EXPECT_NEAR(destination.at(30, 20), values[20 * w + 30] / p.dirCount, 1e-4);

        // Weights of 0 give 0 everywhere, the border included.
        std::vector<float> zeros(static_cast<size_t>(grid.count()), 0.0f);
        stage.accumulateBlocks(source.plane, destination.plane, stage.normB(pass), lists.data(), p.spreadCount,
                               zeros.data(), p);
        // The destination still holds the picture from the call before, so this also shows that
        // the accumulation clears it, border included, rather than adding to old content. Testing
        // bytes asks for +0.0f exactly.
        EXPECT_TRUE(std::all_of(destination.block.begin(), destination.block.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST(SADFilter, AccumulationRefusesPlanesAndDisplacementsThatDoNotFit) {
    const int64_t w = 32, h = 32;
    GrowingMemoryStack stack;
    SADFilter stage(w, h, stack);
    const SADPassParams& p = kSADPassParams[0];
    const SADBlockGrid grid(p, w, h);
    std::vector<SADDisplacement> lists(static_cast<size_t>(grid.count() * kSADListLength));
    // Blocks of this pass reach 4 pixels outside the frame, more than the border of 2 that narrow
    // has.
    OwnedPadded source(w, h, 8), destination(w, h, 8), narrow(w, h, 2);
    // While the recorder exists a fatal report is collected and the test goes on. Reports add up,
    // hence 1 after the first refusal and 2 after the second.
    testing::FatalReportRecorder reports;
    stage.accumulateBlocks(source.plane, narrow.plane, stage.normA(0), lists.data(), 16, nullptr, p);
    EXPECT_EQ(reports.messages().size(), 1u);
    lists[0] = {-20, 0};  // block 0 sits at -4: this reaches 24 pixels outside
    stage.accumulateBlocks(source.plane, destination.plane, stage.normA(0), lists.data(), 16, nullptr, p);
    EXPECT_EQ(reports.messages().size(), 2u);
}

// ---------------------------------------------------------------------------------------
// Candidate search and selection.

TEST(SADFilter, CandidateSADsMarkBlocksOutOfRange) {
    const int64_t w = 40, h = 40;
    PaddedPlane plane;
    plane.setGeometry(w, h, 8, 1, 32);
    std::vector<uint8_t> block(static_cast<size_t>(plane.sizeBytes));
    std::mt19937 engine(3);
    // The border gets random bytes too, so a candidate that reads the wrong border pixels gives a
    // different sum.
    for (auto& b : block) b = static_cast<uint8_t>(engine());
    plane.attach(block.data());
    const SADDirectionalSet& set = sadFilterStatics().setA;
    const MotionKernelTable& k = referenceMotionKernels();
    std::vector<uint32_t> sads(static_cast<size_t>(set.nearCount));
    // The positions include both ends of the allowed range, -4 and 40 - 16 + 4 = 28. There many
    // candidates fall outside, while at 12 both ends of the range are 8 or more away and none
    // does.
    for (int64_t x : {-4, 0, 12, 28}) {
        for (int64_t y : {-4, 20, 28}) {
            SADFilter::candidateSADs(plane, x, y, {8, 16, 4, k.sad16, k.pairSad16}, set.nearList(), sads.data());
            for (int64_t i = 0; i < set.nearCount; ++i) {
                const int64_t cx = x + set.nearX[i], cy = y + set.nearY[i];
                // From x = 28 a displacement of +1 gives 29, past the last allowed start of 28, so
                // that candidate must carry the marker instead of a sum.
                const bool inRange = cx >= -4 && cx <= w - 16 + 4 && cy >= -4 && cy <= h - 16 + 4;
                const uint32_t expected =
                    inRange ? k.sad16(plane.at<uint8_t>(x, y), plane.at<uint8_t>(cx, cy), plane.stride) : kSADUnmeasured;
                ASSERT_EQ(sads[i], expected) << x << "," << y << " candidate " << i;
            }
        }
    }
}

// The brute-force K smallest (earlier first among equals) and the sum of the M largest.
struct Expected {
    // Indices into the list by rising cost, with equal costs in list order. The last one therefore
    // carries the largest cost that was still chosen.
    std::vector<int64_t> chosen;
    uint64_t best = 0, worst = 0;
};
Expected bruteForce(const std::vector<uint32_t>& sads, int64_t K, int64_t M) {
    std::vector<int64_t> order(sads.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort is needed here: it keeps the lower index first among equal costs, which is the
    // tie rule under test.
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return sads[a] < sads[b]; });
    Expected e;
    // The marker compares greater than any measured sum and sorts to the end, so limiting K to the
    // measured count keeps marked candidates out of both the choice and the sum.
    const int64_t measured = std::count_if(sads.begin(), sads.end(), [](uint32_t s) { return s < kSADUnmeasured; });
    for (int64_t i = 0; i < std::min(K, measured); ++i) {
        e.chosen.push_back(order[i]);
        e.best += sads[order[i]];
    }
    std::vector<uint32_t> values;
    for (uint32_t s : sads)
        if (s < kSADUnmeasured) values.push_back(s);
    std::sort(values.rbegin(), values.rend());
    for (int64_t i = 0; i < std::min<int64_t>(M, values.size()); ++i) e.worst += values[i];
    return e;
}

TEST(SADFilter, SpreadSelectionTakesTheSmallestEarlierFirst) {
    std::mt19937 engine(5);
    const SADOffsetSet& set = sadFilterStatics().setB;
    const int64_t count = set.farCount;
    for (int round = 0; round < 20; ++round) {
        std::vector<uint32_t> sads(static_cast<size_t>(count));
        // With 40 possible values for 852 candidates a value occurs about 21 times, so the 31st
        // smallest nearly always falls into a group of equals.
        for (auto& s : sads) s = engine() % (round < 10 ? 40u : 5000u);  // many ties in the first rounds
        for (int64_t i = 0; i < count; i += 7 + round) sads[i] = kSADUnmeasured;
        const Expected e = bruteForce(sads, 31, 128);
        SADDisplacement out[kSADListLength];
        uint64_t best = 0, worst = 0;
        // The four parameters are the number to choose (31), the number of largest costs to sum
        // (128), the search radius (16) and the exclusion distance, where 1 excludes nothing
        // beyond the chosen displacement itself.
        SADFilter::selectSpread(sads.data(), {set.farX, set.farY, count}, {31, 128, 16, 1}, out, best, worst);
        // Written in list order: those below the threshold, then the equal ones.
        std::vector<int64_t> chosen = e.chosen;
        std::sort(chosen.begin(), chosen.end());
        // The threshold is the cost of the last chosen candidate. For costs 5, 2, 5, 1, 5 and
        // three to choose it is 5: candidates 1 and 3 are below it and come first, then candidate
        // 0 as the earliest equal one. The output is thus not sorted by cost.
        const uint32_t g = sads[e.chosen.back()];
        std::vector<SADDisplacement> expected;
        for (int64_t i : chosen)
            if (sads[i] < g) expected.push_back({int8_t(set.farX[i]), int8_t(set.farY[i])});
        for (int64_t i = 0; i < count && int64_t(expected.size()) < 31; ++i)
            if (sads[i] == g) expected.push_back({int8_t(set.farX[i]), int8_t(set.farY[i])});
        EXPECT_EQ(std::vector<SADDisplacement>(out, out + 31), expected) << "round " << round;
        EXPECT_EQ(best, e.best) << "round " << round;
        EXPECT_EQ(worst, e.worst) << "round " << round;
    }
}

TEST(SADFilter, SpreadSelectionWithExclusion) {
    const SADOffsetSet& ring = sadFilterStatics().ring;
    const int64_t count = ring.nearCount;
    // Every candidate unmeasured: candidate 0, K times.
    std::vector<uint32_t> sads(static_cast<size_t>(count), kSADUnmeasured);
    SADDisplacement out[24];
    uint64_t best = 0, worst = 0;
    SADFilter::selectSpread(sads.data(), {ring.nearX, ring.nearY, count}, {12, 12, 24, 2}, out, best, worst);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(out[k], (SADDisplacement{int8_t(ring.nearX[0]), int8_t(ring.nearY[0])}));
    EXPECT_EQ(worst, 0u);

    // Equal costs: the earliest free candidate wins, and chosen ones keep 2 apart.
    std::fill(sads.begin(), sads.end(), 50u);
    SADFilter::selectSpread(sads.data(), {ring.nearX, ring.nearY, count}, {12, 12, 24, 2}, out, best, worst);
    EXPECT_EQ(out[0], (SADDisplacement{int8_t(ring.nearX[0]), int8_t(ring.nearY[0])}));
    for (int a = 0; a < 12; ++a)
        for (int b = a + 1; b < 12; ++b)
            EXPECT_TRUE(std::abs(out[a].dx - out[b].dx) >= 2 || std::abs(out[a].dy - out[b].dy) >= 2) << a << " " << b;
    // Twelve chosen costs of 50 give 600. The sum of the twelve largest is also 600, since it
    // looks at the candidates without regard to exclusion.
    EXPECT_EQ(best, 600u);
    EXPECT_EQ(worst, 600u);

    // A clear minimum is taken first; its neighbours are then excluded.
    const int64_t target = 700;
    sads[target] = 1;
    // By cost alone this would be the second choice. It must be missing because it lies within the
    // 3 x 3 square that distance 2 blocks around the target.
    sads[target + 1] = 2;  // the next displacement in its row: excluded
    SADFilter::selectSpread(sads.data(), {ring.nearX, ring.nearY, count}, {12, 12, 24, 2}, out, best, worst);
    EXPECT_EQ(out[0], (SADDisplacement{int8_t(ring.nearX[target]), int8_t(ring.nearY[target])}));
    for (int k = 1; k < 12; ++k)
        EXPECT_FALSE(out[k] == (SADDisplacement{int8_t(ring.nearX[target + 1]), int8_t(ring.nearY[target + 1])}));
}

// The greedy choice as stated: K times the first candidate with the strictly smallest SAD
// among those whose cell is free (candidate 0 when none is below the marker), then the
// (2b - 1) square around it is excluded.
std::vector<SADDisplacement> greedyOracle(const std::vector<uint32_t>& sads, const SADOffsetSet& set, int64_t K,
                                          int64_t R, int64_t b) {
    // The mask has b - 1 spare cells on every side, so marking needs no bounds check. With R = 24
    // and b = 2 it is 51 wide with its centre at 25: a displacement of -24 is cell 1, and its
    // square starts at cell 0.
    const int64_t side = 2 * R + 2 * b - 1, centre = R + b - 1;
    std::vector<uint8_t> mask(static_cast<size_t>(side * side), 0);
    std::vector<SADDisplacement> out;
    for (int64_t k = 0; k < K; ++k) {
        uint32_t best = kSADUnmeasured;
        int64_t chosen = 0;
        for (int64_t i = 0; i < set.nearCount; ++i) {
            if (mask[(set.nearY[i] + centre) * side + set.nearX[i] + centre]) continue;
            // The strict comparison settles two cases: the earlier of two equal costs stays, and
            // an unmeasured candidate is never taken because best starts at the marker. If nothing
            // qualifies, chosen is still 0.
            if (sads[i] < best) {
                best = sads[i];
                chosen = i;
            }
        }
        // The narrowing is harmless for these lists, as the coordinates do not go beyond 24 in
        // either direction.
        out.push_back({int8_t(set.nearX[chosen]), int8_t(set.nearY[chosen])});
        for (int64_t y = -(b - 1); y <= b - 1; ++y)
            for (int64_t x = -(b - 1); x <= b - 1; ++x)
                mask[(set.nearY[chosen] + centre + y) * side + set.nearX[chosen] + centre + x] = 1;
    }
    return out;
}

TEST(SADFilter, SpreadSelectionWithExclusionMatchesTheGreedyChoice) {
    const SADOffsetSet& ring = sadFilterStatics().ring;
    std::mt19937 engine(17);
    for (int round = 0; round < 30; ++round) {
        std::vector<uint32_t> sads(static_cast<size_t>(ring.nearCount));
        // Rounds cycle through costs of 0 to 2, where nearly everything ties, 0 to 59, and a range
        // wide enough that ties are rare.
        const uint32_t spread = round % 3 == 0 ? 3u : round % 3 == 1 ? 60u : 100000u;  // ties or none
        for (auto& v : sads) v = engine() % spread;
        const int64_t unmeasuredEvery = round < 10 ? 0 : round < 20 ? 3 : 1;  // down to none measured
        // A step of 0 means that nothing is marked, and it must not reach the modulo below, where
        // it would divide by zero.
        if (unmeasuredEvery > 0)
            for (int64_t i = 0; i < ring.nearCount; ++i)
                if (i % unmeasuredEvery == 0 || (round >= 25 && i % 97 != 5)) sads[i] = kSADUnmeasured;
        // Distance 2 blocks a 3 x 3 square around a choice and distance 3 a 5 x 5 square.
        for (int64_t b : {2, 3}) {
            SADDisplacement out[12];
            uint64_t best = 0, worst = 0;
            SADFilter::selectSpread(sads.data(), ring.nearList(), {12, 12, 24, b}, out, best, worst);
            EXPECT_EQ(std::vector<SADDisplacement>(out, out + 12), greedyOracle(sads, ring, 12, 24, b))
                << "round " << round << " b=" << b;
        }
    }
}

TEST(SADFilter, SpreadSelectionWithFewMeasuredCandidatesFillsWithTheBlock) {
    const SADOffsetSet& set = sadFilterStatics().setA;
    std::vector<uint32_t> sads(static_cast<size_t>(set.farCount), kSADUnmeasured);
    sads[3] = 10;
    sads[9] = 4;
    SADDisplacement out[15];
    // An impossible displacement is put in beforehand, so that the zero entries checked below must
    // have been written by the call.
    std::fill(out, out + 15, SADDisplacement{99, 99});
    uint64_t best = 0, worst = 0;
    SADFilter::selectSpread(sads.data(), set.farList(), {15, 64, 8, 1}, out, best, worst);
    // Below the threshold (the largest measured, 10) first, then the equal ones.
    EXPECT_EQ(out[0], (SADDisplacement{int8_t(set.farX[9]), int8_t(set.farY[9])}));
    EXPECT_EQ(out[1], (SADDisplacement{int8_t(set.farX[3]), int8_t(set.farY[3])}));
    for (int k = 2; k < 15; ++k) EXPECT_EQ(out[k], SADDisplacement{}) << k;
    // Fewer candidates are measured than the 64 asked for, so the sum covers just those two: 10 +
    // 4.
    EXPECT_EQ(worst, 14u);
}

TEST(SADFilter, DirectionalSelection) {
    const SADDirectionalSet& set = sadFilterStatics().setA;
    const SADPassParams& p = kSADPassParams[0];
    // One of the dirCount places is kept for the block itself, which leaves K for the search.
    const int64_t K = p.dirCount - 1;
    std::vector<uint32_t> sads(static_cast<size_t>(set.nearCount), 1000u);

    // Equal costs everywhere: the first bin wins and its first entries are taken.
    SADDisplacement out[kSADListLength] = {};
    // Starts at a bin that must not win, so a call that left the direction alone would fail.
    int32_t direction = 7;
    SADFilter::selectDirection(sads.data(), out, direction, K, p);
    EXPECT_EQ(direction, 0);
    for (int64_t k = 0; k < K; ++k)
        EXPECT_EQ(out[k], (SADDisplacement{int8_t(set.nearX[set.bin(0)[k]]), int8_t(set.nearY[set.bin(0)[k]])}));

    // Make the vertical bin (4) the cheapest: it wins, with its K smallest.
    for (int64_t i = 0; i < set.binCounts[4]; ++i) sads[set.bin(4)[i]] = static_cast<uint32_t>(10 + i);
    SADFilter::selectDirection(sads.data(), out, direction, K, p);
    EXPECT_EQ(direction, 4);
    for (int64_t k = 0; k < K; ++k)
        EXPECT_EQ(out[k], (SADDisplacement{int8_t(set.nearX[set.bin(4)[k]]), int8_t(set.nearY[set.bin(4)[k]])}));

    // Bins with the same score: the lower index wins. Short displacements lie in every
    // bin's strip, so bins share entries: the scores are counted here.
    std::fill(sads.begin(), sads.end(), 1000u);
    for (int64_t bin : {4, 6})
        for (int64_t i = 0; i < set.binCounts[bin]; ++i) sads[set.bin(bin)[i]] = 5;
    std::vector<uint64_t> scores;
    for (int64_t e = 0; e < set.binCount; ++e) {
        std::vector<uint32_t> values;
        for (int64_t i = 0; i < set.binCounts[e]; ++i) values.push_back(sads[set.bin(e)[i]]);
        std::sort(values.begin(), values.end());
        // Scores a bin by the sum of its K smallest costs. This needs at least K entries in the
        // bin, or the range would run past the end of values.
        scores.push_back(std::accumulate(values.begin(), values.begin() + K, uint64_t{0}));
    }
    const auto lowest = std::min_element(scores.begin(), scores.end());
    // Without at least two bins at the minimum the tie rule would not be tested at all.
    // min_element returns the first of them, which is the rule itself.
    ASSERT_GE(std::count(scores.begin(), scores.end(), *lowest), 2);
    SADFilter::selectDirection(sads.data(), out, direction, K, p);
    EXPECT_EQ(direction, lowest - scores.begin());
    // Bin 4 consists of cost 5 alone and reaches the lowest possible score of 5 * K. A different
    // winner means that a bin before it ties through shared entries.
    EXPECT_NE(direction, 4);

    // No bin with 2K measured entries: direction -1, the list untouched.
    std::fill(sads.begin(), sads.end(), kSADUnmeasured);
    // The list is filled with a recognisable value, since a block without a direction must leave
    // it as it was.
    std::fill(out, out + kSADListLength, SADDisplacement{3, 3});
    SADFilter::selectDirection(sads.data(), out, direction, K, p);
    EXPECT_EQ(direction, -1);
    EXPECT_EQ(out[0], (SADDisplacement{3, 3}));
}

// At a frame corner blocks keep qualifying bins: three of setA and seven of setB.
TEST(SADFilter, CornerBlocksKeepQualifyingBins) {
    const int64_t w = 96, h = 96;
    PaddedPlane plane;
    plane.setGeometry(w, h, 8, 1, 32);
    // A constant plane makes measured sums 0, so the outcome depends purely on which candidates
    // are in range.
    std::vector<uint8_t> block(static_cast<size_t>(plane.sizeBytes), 7);
    plane.attach(block.data());
    const MotionKernelTable& k = motionKernels();
    for (int pass = 0; pass < 2; ++pass) {
        const SADPassParams& p = kSADPassParams[pass];
        const SADDirectionalSet& set = *sadFilterStatics().passSet[pass];
        std::vector<uint32_t> sads(static_cast<size_t>(set.nearCount));
        // From the top left corner position just the displacements with dx >= 0 and dy >= 0 stay
        // in range, about a quarter of the list. This is the hardest position for a bin to keep
        // enough entries.
        SADFilter::candidateSADs(plane, -p.border(), -p.border(),
                                 {p.dirRadius, p.blockSize, p.border(), k.*p.sad, k.*p.sadPair}, set.nearList(),
                                 sads.data());
        int qualifying = 0;
        for (int64_t e = 0; e < set.binCount; ++e) {
            int64_t measured = 0;
            for (int64_t i = 0; i < set.binCounts[e]; ++i) measured += sads[set.bin(e)[i]] != kSADUnmeasured;
            // The integer division asks for 2K measured entries: with K = 15, 30 entries give 15
            // and qualify, while 29 give 14 and do not.
            qualifying += measured / 2 >= p.dirCount - 1;
        }
        EXPECT_GE(qualifying, pass == 0 ? 3 : 7) << "pass " << pass;
    }
}

// ---------------------------------------------------------------------------------------
// Plane filter.

class SADPlaneFilter : public ::testing::Test {
protected:
    static constexpr int64_t kW = 96, kH = 80;
    // Declared before the stage, which is built with it: members are constructed in this order and
    // destroyed in reverse, so the stack outlives the stage that uses it.
    GrowingMemoryStack stack;
    SADFilter stage{kW, kH, stack};
    SADAnalysis analysis = analysedRecord();
    Plane source = noisePlane(kW, kH, 10.0f, 11);
};

TEST_F(SADPlaneFilter, UnanalysedChannelPassesThrough) {
    // The value -1 differs from the source, so equality below shows that the plane was really
    // copied and not skipped.
    Plane out(source.size(), -1.0f);
    EXPECT_TRUE(stage.filterPlane(source.data(), source.data(), out.data(), 0, analysis, 1.0f, 1.0f));
    EXPECT_EQ(out, source);
}

TEST_F(SADPlaneFilter, AmountZeroAndEqualFractionsGiveTheSource) {
    stage.analysePatterns(source.data(), source.data(), kW, kH, 0, analysis);
    stage.analysePatterns(source.data(), source.data(), kW, kH, 3, analysis);
    // A quality of 0 or more marks the channel as analysed. Without this check the equality below
    // could hold merely because an unanalysed channel is passed through.
    ASSERT_GE(analysis.qualities[0][0], 0.0f);
    const int depth = stack.depth(StackMemory::Engine);

    Plane out(source.size());
    EXPECT_TRUE(stage.filterPlane(source.data(), source.data(), out.data(), 0, analysis, 1.0f, 0.0f));
    EXPECT_EQ(out, source);
    // Channel 3 has equal threshold fractions: every weight is 0 and the plane stays.
    EXPECT_TRUE(stage.filterPlane(source.data(), source.data(), out.data(), 3, analysis, 1.0f, 1.0f));
    EXPECT_EQ(out, source);
    EXPECT_EQ(stack.depth(StackMemory::Engine), depth);
}

class StopAfter : public CancellationSource {
public:
    explicit StopAfter(int answers) : left_(answers) {}
    // Answers false the given number of times and true from then on: with 0 the first question
    // already stops the work, with 3 the fourth does. The count keeps falling, so a stop is not
    // taken back.
    bool cancelRequested() override { return left_-- <= 0; }

private:
    int left_;
};

TEST_F(SADPlaneFilter, StopLeavesTheDestinationUnwritten) {
    // Runs before a stopping source is set, so the analysis is complete and the stop can hit the
    // filter alone.
    stage.analysePatterns(source.data(), source.data(), kW, kH, 0, analysis);
    const int depth = stack.depth(StackMemory::Engine);
    for (int answers : {0, 3}) {
        StopAfter stop(answers);
        // The source lives for one round, so every round has to hand over its own before the
        // filter runs.
        stage.setProgress(&stop);
        Plane out(source.size(), -7.0f);
        EXPECT_FALSE(stage.filterPlane(source.data(), source.data(), out.data(), 0, analysis, 1.0f, 1.0f));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == -7.0f; }));
        // An early return has to give back its working memory just as a complete run does.
        EXPECT_EQ(stack.depth(StackMemory::Engine), depth);
    }
}

// The stage extracts the self-similar part of a noisy repeating texture: source - output
// approximates the clean texture much better than the noisy source does.
TEST_F(SADPlaneFilter, ExtractsTheTextureFromNoise) {
    const int64_t w = 128, h = 128;
    // The fixture's stage is built for 96 x 80, and its grids and normalisation planes have to
    // match the new frame before it is filtered.
    stage.resize(w, h);
    Plane clean(static_cast<size_t>(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            clean[y * w + x] = 20.0f * std::sin(0.7f * x + 0.3f * y) + 12.0f * std::sin(0.25f * x - 0.6f * y);
    // The mean of 0 replaces the default of 100; otherwise the noise would add an offset to the
    // texture and dominate the error measured below.
    const Plane noise = noisePlane(w, h, 8.0f, 21, 0.0f);
    Plane noisy(clean.size());
    for (size_t i = 0; i < clean.size(); ++i) noisy[i] = clean[i] + noise[i];

    stage.analysePatterns(noisy.data(), noisy.data(), w, h, 0, analysis);
    Plane out(noisy.size());
    // Must stop the test on failure, because the output is not written then and the error below
    // would mean nothing.
    ASSERT_TRUE(stage.filterPlane(noisy.data(), noisy.data(), out.data(), 0, analysis, 0.5f, 1.0f));
    Plane extracted(noisy.size());
    for (size_t i = 0; i < noisy.size(); ++i) extracted[i] = noisy[i] - out[i];
    const double before = rmsDifference(noisy, clean), after = rmsDifference(extracted, clean);
    // The error before is about 8, the sigma of the added noise, so the extracted texture has to
    // come within about 4.8 of the clean one.
    EXPECT_LT(after, 0.6 * before);
}

// A constant plane normalises to 128 everywhere: every SAD is 0 and each block takes the
// first bin with enough measured entries and that bin's first entries.
TEST(SADFilter, ConstantGuideTakesTheFirstQualifyingBin) {
    const int64_t w = 64, h = 48;
    GrowingMemoryStack stack;
    SADFilter stage(w, h, stack);
    PaddedPlane q;
    q.setGeometry(w, h, 8, 1, 32);
    std::vector<uint8_t> block(static_cast<size_t>(q.sizeBytes), 128);
    q.attach(block.data());
    for (int pass = 0; pass < 2; ++pass) {
        const SADPassParams& p = kSADPassParams[pass];
        const SADDirectionalSet& set = *sadFilterStatics().passSet[pass];
        const SADBlockGrid grid(p, w, h);
        std::vector<SADDisplacement> lists(static_cast<size_t>(grid.count() * kSADListLength), {9, 9});
        // Starts at a direction that is neither a bin nor the -1 for no bin, so an entry the
        // search did not write is noticed.
        std::vector<int32_t> directions(static_cast<size_t>(grid.count()), -5);
        stage.searchDirectional(q, lists.data(), directions.data(), p);
        const MotionKernelTable& k = motionKernels();
        std::vector<uint32_t> sads(static_cast<size_t>(set.nearCount));
        for (int64_t by = 0, j = 0; by < grid.rows; ++by)
            for (int64_t bx = 0; bx < grid.columns; ++bx, ++j) {
                // Runs the same search for the block again to learn which candidates are in range
                // there. As measured sums are equal, this alone decides the bin and the entries.
                SADFilter::candidateSADs(q, grid.x0(bx), grid.y0(by),
                                         {p.dirRadius, p.blockSize, p.border(), k.*p.sad, k.*p.sadPair}, set.nearList(),
                                         sads.data());
                int64_t first = -1;
                for (int64_t e = 0; e < set.binCount && first < 0; ++e) {
                    int64_t measured = 0;
                    for (int64_t i = 0; i < set.binCounts[e]; ++i) measured += sads[set.bin(e)[i]] != kSADUnmeasured;
                    if (measured / 2 >= p.dirCount - 1) first = e;
                }
                ASSERT_EQ(directions[j], first) << "pass " << pass << " block " << j;
                const SADDisplacement* list = lists.data() + j * kSADListLength;
                // The place after the K found displacements holds the block itself, as
                // displacement (0, 0).
                EXPECT_EQ(list[p.dirCount - 1], SADDisplacement{});
                // The first measured entries of the bin, in bin order.
                int64_t written = 0;
                for (int64_t i = 0; i < set.binCounts[first] && written < p.dirCount - 1; ++i) {
                    const int32_t index = set.bin(first)[i];
                    // A candidate out of range is skipped without using up a place, so near the
                    // frame edge the list is not simply the first K entries of the bin.
                    if (sads[index] == kSADUnmeasured) continue;
                    EXPECT_EQ(list[written], (SADDisplacement{int8_t(set.nearX[index]), int8_t(set.nearY[index])}));
                    ++written;
                }
            }
        // This is the second block of the second row. In pass 0 it starts at 4, and the longest
        // displacement of 8 leads to -4, the first allowed start, so the whole list is in range
        // and bin 0 qualifies.
        EXPECT_EQ(directions[grid.columns + 1], 0) << "an interior block takes bin 0";
    }
}

// ---------------------------------------------------------------------------------------
// Repeated patterns.

TEST(SADPatterns, PureNoiseHasNoPattern) {
    const int64_t w = 120, h = 100;
    GrowingMemoryStack stack;
    SADFilter stage(w, h, stack);
    SADAnalysis analysis = analysedRecord();
    const Plane plane = noisePlane(w, h, 10.0f, 31);
    stage.analysePatterns(plane.data(), plane.data(), w, h, 1, analysis);
    // 0 says analysed but without a pattern, which differs from the -1 of a channel that was not
    // analysed.
    EXPECT_EQ(analysis.qualities[1][0], 0.0f);
    EXPECT_EQ(analysis.qualities[0][0], -1.0f);  // other channels untouched
    EXPECT_GT(analysis.levelHigh[0][1], analysis.levelLow[0][1]);
    EXPECT_GT(analysis.levelLow[1][1], 0.0f);
}

TEST(SADPatterns, PeriodEightTilingIsFound) {
    const int64_t w = 128, h = 112;
    GrowingMemoryStack stack;
    SADFilter stage(w, h, stack);
    SADAnalysis analysis = analysedRecord();
    const Plane plane = tiledPlane(w, h, 8, 41);
    stage.analysePatterns(plane.data(), plane.data(), w, h, 0, analysis);
    EXPECT_GT(analysis.qualities[0][0], 0.9f);
    for (int k = 0; k < SADAnalysis::kPatternLength; ++k) {
        // The sign does not matter here: in C++ -16 % 8 is 0 too, so displacements in both
        // directions are accepted as multiples of the period.
        EXPECT_EQ(analysis.patterns[0][0][k].dx % 8, 0) << k;
        EXPECT_EQ(analysis.patterns[0][0][k].dy % 8, 0) << k;
    }

    // Removing the pattern takes the tiling out of the plane.
    Plane cleaned(plane.size()), scratch(plane.size()), removed(plane.size());
    stage.removePatterns(plane.data(), cleaned.data(), 0, removed.data(), scratch.data(), analysis);
    double worst = 0, rest = 0;
    for (size_t i = 0; i < plane.size(); ++i) {
        // What remains and what was removed must add up to the input at every pixel, so nothing is
        // lost between the two outputs.
        worst = std::max(worst, std::abs(double(cleaned[i]) + removed[i] - plane[i]));
        // The squares are taken about 0, not about the mean. As the tiling has a mean near 100,
        // the bound below also requires that this constant part is removed.
        rest += double(cleaned[i]) * cleaned[i];
    }
    EXPECT_LT(worst, 1e-3);  // the accumulator holds what was removed
    EXPECT_LT(std::sqrt(rest / plane.size()), 1.0);  // an exact tiling is removed whole
}

TEST(SADPatterns, TheAnalysisDoesNotDependOnItsThreads) {
    // A tiling with noise (patterns to find, remove and measure around), 1, 3 and 8 threads.
    const int64_t w = 160, h = 120;
    Plane plane = tiledPlane(w, h, 8, 43);
    const Plane noise = noisePlane(w, h, 6.0f, 44, 0.0f);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] += noise[i];
    SADAnalysis results[3];
    const int64_t threads[3] = {1, 3, 8};
    for (int run = 0; run < 3; ++run) {
        // Each run gets its own stack and stage, so nothing but the thread count differs between
        // them.
        GrowingMemoryStack stack;
        SADFilter stage(w, h, stack);
        stage.setThreads(threads[run]);
        results[run] = analysedRecord();
        stage.analysePatterns(plane.data(), plane.data(), w, h, 0, results[run]);
    }
    // Makes sure that a pattern was found, since otherwise the runs would agree without having
    // gone through the pattern work.
    EXPECT_GT(results[0].qualities[0][0], 0.1f);
    for (int run = 1; run < 3; ++run)
        EXPECT_EQ(std::memcmp(&results[0], &results[run], sizeof(SADAnalysis)), 0) << threads[run] << " threads";
}

TEST(SADPatterns, RemovePatternsWithoutPatternCopies) {
    const int64_t w = 40, h = 30;
    GrowingMemoryStack stack;
    SADFilter stage(w, h, stack);
    SADAnalysis analysis = analysedRecord();
    // Set by hand to the value the analysis gives a channel without a pattern, so the case does
    // not depend on what noise happens to produce.
    analysis.qualities[2][0] = 0.0f;
    const Plane plane = noisePlane(w, h, 5.0f, 51);
    // The accumulator starts at 3 so that the check below proves it is set to 0, not merely left
    // alone; a caller can then use it without asking whether a pattern existed.
    Plane out(plane.size(), 0.0f), scratch(plane.size()), removed(plane.size(), 3.0f);
    stage.removePatterns(plane.data(), out.data(), 2, removed.data(), scratch.data(), analysis);
    EXPECT_EQ(out, plane);
    EXPECT_TRUE(std::all_of(removed.begin(), removed.end(), [](float v) { return v == 0.0f; }));
}

// A small frame is analysed as a tiling without changing the stage's size, so the plane
// filter still works on the frame afterwards.
TEST(SADPatterns, SmallFramesKeepTheStageSize) {
    const int64_t w = 60, h = 200;
    GrowingMemoryStack stack;
    SADFilter stage(w, h, stack);
    SADAnalysis analysis = analysedRecord();
    const Plane plane = noisePlane(w, h, 10.0f, 61);
    const int depth = stack.depth(StackMemory::Engine);
    stage.analysePatterns(plane.data(), plane.data(), w, h, 0, analysis);
    // If the analysis left the stage at the size of its tiling, the grids and planes would no
    // longer fit the frame that filterPlane works on below.
    EXPECT_EQ(stage.width(), w);
    EXPECT_EQ(stage.height(), h);
    EXPECT_EQ(stack.depth(StackMemory::Engine), depth);
    // The frame counts as analysed, so the filter call below does real work instead of passing the
    // channel through.
    EXPECT_GE(analysis.qualities[0][0], 0.0f);
    Plane out(plane.size());
    EXPECT_TRUE(stage.filterPlane(plane.data(), plane.data(), out.data(), 0, analysis, 1.0f, 1.0f));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));

    // Below 28 pixels on a side nothing is analysed.
    SADFilter tiny(27, 90, stack);
    SADAnalysis untouched = analysedRecord();
    const Plane small = noisePlane(27, 90, 10.0f, 62);
    tiny.analysePatterns(small.data(), small.data(), 27, 90, 0, untouched);
    EXPECT_EQ(untouched.qualities[0][0], -1.0f);
}

}  // namespace
}  // namespace brelka
