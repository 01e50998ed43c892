// The plane filter of the block-matching stage: directional and spread searches, block
// weights, the two passes and the contrast levels.
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/numeric.h"
#include "engine/kernels/pixel_format_kernels.h"
#include "engine/kernels/plane_kernels.h"
#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/block_matching/sad_filter_p.h"
#include "engine/filter/block_matching/sad_filter_statics.h"
#include "engine/filter/block_matching/smoothing_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace brelka {
namespace sad {

// Stretches all rows together to the byte range, so a single minimum and maximum serve the whole
// plane. With a minimum of -2 and a maximum of 3 the scale is 255 / 5 = 51 and the offset 2 * 51 =
// 102, which takes -2 to 0 and 3 to 255. rowStride counts floats, not bytes. The borders of plane8
// must be mirrored afterwards, before a search reads them.
void normaliseTo8(const float* rows, int64_t rowStride, PaddedPlane& plane8) {
    const int64_t width = plane8.width, height = plane8.height;
    float minimum = 3.4028235e38f, maximum = -3.4028235e38f;
    for (int64_t y = 0; y < height; ++y) {
        float lo, hi;
        MinMaxPlane(rows + y * rowStride, width, &lo, &hi);
        minimum = std::min(minimum, lo);
        maximum = std::max(maximum, hi);
    }
    // A constant plane lands here instead of dividing by zero below. So does one with no rows or
    // with NaN extremes throughout: std::min and std::max keep their first argument then, and the
    // start values stay in reversed order.
    if (!(maximum > minimum)) {
        std::memset(plane8.memory, 128, static_cast<size_t>(plane8.sizeBytes));
        return;
    }
    const float scale = 255.0f / (maximum - minimum);
    for (int64_t y = 0; y < height; ++y)
        FloatAffineToBytes(rows + y * rowStride, plane8.row(y), width, scale, -minimum * scale);
}

}  // namespace sad

namespace {

// The pass whose normalisation planes a parameter record uses.
int passOf(const SADPassParams& p) { return p.setIndex == 0 ? 0 : 1; }

// PaddedPlane strides are in bytes while normaliseTo8 steps in floats: 512 bytes become 128.
int64_t floatsPerRow(const PaddedPlane& plane) { return plane.stride / static_cast<int64_t>(sizeof(float)); }

// S = S - U over the frame rows and the pass's border.
void subtractPadded(PaddedPlane& s, const PaddedPlane& u, int64_t border) {
    for (int64_t y = -border; y < s.height + border; ++y)
        SubtractPlanes(s.at<float>(-border, y), u.at<float>(-border, y), s.at<float>(-border, y),
                       s.width + 2 * border);
}

// Must pass before the channel indexes the analysis arrays or the pass fractions. A false result
// makes filterPlane hand the source through.
bool channelValid(int channel, const char* function) {
    if (channel >= 0 && channel < SADAnalysis::kChannels) return true;
    reportFatal(kTitleAssertion, "SAD stage: channel out of range", function, __LINE__, sad::kSite | 20,
                static_cast<uint64_t>(channel));
    return false;
}

}  // namespace

// Fills one list of kSADListLength displacements per block, in raster order, and the index of the
// chosen direction bin, or -1 if none qualified. The first dirCount - 1 entries come from
// selectDirection and the next one is the block itself, so dirCount must lie between 1 and
// kSADListLength.
void SADFilter::searchDirectional(PaddedPlane& plane8, SADDisplacement* lists, int32_t* directions,
                                  const SADPassParams& p) const {
    const SADDirectionalSet& set = *sadFilterStatics().passSet[p.setIndex];
    const MotionKernelTable& k = motionKernels();
    const int64_t n = p.blockSize, border = p.border();
    plane8.mirrorBorders(border);

    const SADBlockGrid grid(p, width_, height_);
    const SADBlockMatch match{p.dirRadius, n, border, k.*p.sad, k.*p.sadPair};
    const SADCandidateList candidates = set.nearList();
    sad::forEachRow(grid.rows, threads_, set.nearCount, stack_, [&](int64_t by, uint32_t* sads) {
        // j is derived from by alone at the start of a row, so rows write to disjoint parts of
        // lists and directions and need no particular order.
        for (int64_t bx = 0, j = by * grid.columns; bx < grid.columns; ++bx, ++j) {
            SADDisplacement* list = lists + j * kSADListLength;
            std::fill(list, list + kSADListLength, SADDisplacement{});  // kept when no direction qualifies
            candidateSADs(plane8, grid.x0(bx), grid.y0(by), match, candidates, sads);
            selectDirection(sads, list, directions[j], p.dirCount - 1, p);
            list[p.dirCount - 1] = SADDisplacement{};
        }
    });
}

// Works in two stages. The first picks the spread matches of a block and turns their contrast into
// a weight from 0 to 1; the second scales that weight by how well the neighbourhood supports it.
// The second stage reads the directions left by searchDirectional, which must have run with the
// same pass so that both share one grid.
void SADFilter::searchSpread(PaddedPlane& plane8, SADDisplacement* lists, float* weights, const int32_t* directions,
                             float lowThreshold, float highThreshold, float strength, const SADPassParams& p) const {
    const SADDirectionalSet& set = *sadFilterStatics().passSet[p.setIndex];
    const MotionKernelTable& k = motionKernels();
    const int64_t n = p.blockSize, border = p.border();
    plane8.mirrorBorders(border);

    const SADBlockGrid grid(p, width_, height_);
    const int64_t blocks = grid.count();
    uint32_t* sads = nullptr;
    float* meanWeight = nullptr;
    float* agreement = nullptr;
    MemoryStackScope scratch(stack_, sad::kTagSearch,
                             {{&sads, set.farCount * static_cast<int64_t>(sizeof(uint32_t))},
                              {&meanWeight, blocks * static_cast<int64_t>(sizeof(float))},
                              {&agreement, blocks * static_cast<int64_t>(sizeof(float))}});

    const float range = highThreshold - lowThreshold;
    const SADBlockMatch match{p.spreadRadius, n, border, k.*p.sad, k.*p.sadPair};
    const SADCandidateList candidates = set.farList();
    const SADSpreadChoice choice{p.spreadCount - 1, p.worstCount, p.spreadRadius, 1};
    for (int64_t by = 0, j = 0; by < grid.rows; ++by) {
        for (int64_t bx = 0; bx < grid.columns; ++bx, ++j) {
            SADDisplacement* list = lists + j * kSADListLength;
            candidateSADs(plane8, grid.x0(bx), grid.y0(by), match, candidates, sads);
            uint64_t sumBest = 0, sumWorst = 0;
            selectSpread(sads, candidates, choice, list, sumBest, sumWorst);
            list[p.spreadCount - 1] = SADDisplacement{};
            // Contrast: the mean of the worst matches over the mean of the best.
            float weight = 0.0f;
            // Equal thresholds leave the weight at 0 and avoid dividing by a range of 0.
            if (highThreshold != lowThreshold) {
                // With 4 best matches summing to 100 and 2 worst summing to 300, the ratio is 4 *
                // 300 / 100 / 2 = 6. A strength of 1.5 lowers it to 4, and thresholds of 2 and 6
                // then give a weight of (4 - 2) / 4 = 0.5. The 1e-5 keeps the division defined
                // when the best matches are all exact.
                const float c = static_cast<float>(p.spreadCount - 1) * static_cast<float>(sumWorst) /
                                (static_cast<float>(sumBest) + 1e-5f) / static_cast<float>(p.worstCount) / strength;
                weight = (std::min(std::max(c, lowThreshold), highThreshold) - lowThreshold) / range;
            }
            weights[j] = weight >= 0.0f ? weight : 0.0f;  // a strength of 0 or below must not give NaN
        }
    }
    // Without a positive limit the contrast weights stand as they are, and directions go unused.
    if (!(p.meanWeightLimit > 0.0f)) return;

    // Blocks whose neighbourhood carries weight, or agrees on the direction, keep theirs.
    const int64_t r = p.neighbourRadius;
    const float tolerance = static_cast<float>(p.directionTolerance);
    for (int64_t by = 0, i = 0; by < grid.rows; ++by) {
        for (int64_t bx = 0; bx < grid.columns; ++bx, ++i) {
            int64_t neighbours = 0;
            float sumWeights = 0.0f, sumAgreement = 0.0f;
            // The window is clipped to the grid, so blocks at the edge average over fewer
            // neighbours; with r = 1 a corner of a large grid has 3 instead of 8.
            for (int64_t ny = std::max<int64_t>(by - r, 0); ny <= std::min(by + r, grid.rows - 1); ++ny) {
                for (int64_t nx = std::max<int64_t>(bx - r, 0); nx <= std::min(bx + r, grid.columns - 1); ++nx) {
                    const int64_t j = ny * grid.columns + nx;
                    if (j == i) continue;
                    ++neighbours;
                    sumWeights += weights[j];
                    const float difference = static_cast<float>(std::abs(directions[i] - directions[j]));
                    // A neighbour counts by its own weight, reduced linearly with the distance
                    // between the bin indices. At a tolerance of 4, a difference of 1 keeps 0.75
                    // of the weight and a difference of 4 or more keeps nothing.
                    sumAgreement += (1.0f - std::min(difference / tolerance, 1.0f)) * weights[j];
                }
            }
            // Results go to separate arrays because later blocks still need the unscaled weights
            // of this one. The mean includes the block itself, the agreement does not.
            meanWeight[i] = (weights[i] + sumWeights) / static_cast<float>(neighbours + 1);
            agreement[i] = neighbours > 0 ? sumAgreement / static_cast<float>(neighbours) : 0.0f;
        }
    }
    // The agreement limits are given as sums over a full window, whereas agreement holds a mean.
    // For r = 1 the window has 8 neighbours, so a limit of 2 becomes 0.25, and edge blocks are
    // judged by the same fraction.
    const float window = static_cast<float>((2 * r + 1) * (2 * r + 1) - 1);
    RampPlane(meanWeight, meanWeight, blocks, p.meanWeightLimit / 2.0f, p.meanWeightLimit, 0.0f, 1.0f);
    RampPlane(agreement, agreement, blocks, static_cast<float>(p.agreementLow) / window,
              static_cast<float>(p.agreementHigh) / window, 0.0f, 1.0f);
    // Taking the maximum lets either criterion alone preserve a weight; a block that fails both is
    // damped.
    MaxPlanes(meanWeight, agreement, meanWeight, blocks);
    MultiplyPlanes(weights, meanWeight, weights, blocks);
}

// Returns false only when a stop was requested, in which case destination has not been written.
// The other exits return true, with either the blended result or an unchanged copy of source.
bool SADFilter::filterPlane(const float* source, const float* guide, float* destination, int channel,
                            const SADAnalysis& analysis, float strength, float amount) {
    const int64_t w = width_, h = height_, pixels = w * h;
    auto passThrough = [&] {
        if (destination != source && pixels > 0)
            CopyBytes(destination, source, pixels * static_cast<int64_t>(sizeof(float)));
        return true;
    };
    if (!channelValid(channel, __func__)) return passThrough();
    // Not analysed, or too small for the blocks of both passes.
    if (analysis.qualities[channel][0] < 0.0f || !sad::gridFits(kSADPassParams[1], w, h)) return passThrough();

    // One entry per started 8 x 8 cell: 100 x 50 pixels give 13 x 7 = 91. Both searches index
    // these arrays by grid position, so the grid of neither pass may hold more blocks than this.
    const int64_t blocks = ((w + 7) / 8) * ((h + 7) / 8);
    PaddedPlane q1, q2, s, t, u;
    uint8_t *q1Block = nullptr, *q2Block = nullptr, *sBlock = nullptr, *tBlock = nullptr, *uBlock = nullptr;
    float *flat = nullptr, *flatScratch = nullptr, *weights = nullptr;
    SADDisplacement *dirLists = nullptr, *spreadLists = nullptr;
    int32_t* directions = nullptr;
    const int64_t planeFloats = pixels * static_cast<int64_t>(sizeof(float));
    const int64_t listBytes = blocks * kSADListLength * static_cast<int64_t>(sizeof(SADDisplacement));
    // planeBytes sets up the layout of a plane as well as giving its size, so the attach calls
    // have to come after it. The 8 is the padding on each side and must cover the border of both
    // passes.
    MemoryStackScope scratch(stack_, sad::kTagFilter,
                             {{&q1Block, sad::planeBytes(q1, w, h, 8, 1)},
                              {&q2Block, sad::planeBytes(q2, w, h, 8, 1)},
                              {&sBlock, sad::planeBytes(s, w, h, 8, 4)},
                              {&tBlock, sad::planeBytes(t, w, h, 8, 4)},
                              {&uBlock, sad::planeBytes(u, w, h, 8, 4)},
                              {&flat, planeFloats},
                              {&flatScratch, planeFloats},
                              {&dirLists, listBytes},
                              {&spreadLists, listBytes},
                              {&weights, blocks * static_cast<int64_t>(sizeof(float))},
                              {&directions, blocks * static_cast<int64_t>(sizeof(int32_t))}});
    q1.attach(q1Block);
    q2.attach(q2Block);
    s.attach(sBlock);
    t.attach(tBlock);
    u.attach(uBlock);

    // The guide, sharpened against its 3 x 3 mean, steers the directional search.
    smoothing().boxMean3x3(guide, flat, flatScratch);
    AddPlanes(guide, flat, flat, pixels);
    // flat has no padding, hence a row stride of w. q1 is made once and steers both passes, while
    // s changes from pass to pass.
    sad::normaliseTo8(flat, w, q1);
    s.importPicture(source);

    // Strengths below 1 act at half their distance from 1: 0.6 becomes 0.8 and 0 becomes 0.5. Both
    // branches meet at 1, and the divisor in searchSpread stays clear of 0 for strengths from 0
    // up.
    const float adjusted = strength < 1.0f ? (strength - 1.0f) * 0.5f + 1.0f : strength;
    for (int pass = 0; pass < 2; ++pass) {
        const SADPassParams& p = kSADPassParams[pass];
        if (!p.enabled) continue;
        const int64_t border = p.border();
        const float lo = analysis.levelLow[pass][channel], hi = analysis.levelHigh[pass][channel];

        searchDirectional(q1, dirLists, directions, p);
        if (stopRequested()) return false;
        // Neither importing the picture nor the subtraction of an earlier pass leaves mirrored
        // borders, and blocks reach into them.
        s.mirrorBorders(border);
        accumulateBlocks(s, t, normA_[pass], dirLists, p.dirCount, nullptr, p);
        sad::normaliseTo8(t.rowAs<float>(0), floatsPerRow(t), q2);
        // The thresholds lie at fractions of the way between the measured levels: levels 2 and 6
        // with fractions 0.25 and 0.75 give 3 and 5. Equal levels give equal thresholds and so
        // zero weights.
        searchSpread(q2, spreadLists, weights, directions, lo + p.lowFraction[channel] * (hi - lo),
                     lo + p.highFraction[channel] * (hi - lo), adjusted, p);
        if (stopRequested()) return false;
        t.mirrorBorders(border);
        accumulateBlocks(t, u, normB_[pass], spreadLists, p.spreadCount, weights, p);
        if (stopRequested()) return false;
        subtractPadded(s, u, border);

        // The second round works on what the first left in s. It reuses the displacement lists and
        // weights without a new search, so neither may be changed in between.
        s.mirrorBorders(border);
        accumulateBlocks(s, t, normA_[pass], dirLists, p.dirCount, nullptr, p);
        if (stopRequested()) return false;
        t.mirrorBorders(border);
        accumulateBlocks(t, u, normB_[pass], spreadLists, p.spreadCount, weights, p);
        if (stopRequested()) return false;
        subtractPadded(s, u, border);
    }
    // flat is free again once q1 has been made from it, so it takes the filtered picture here.
    s.exportPicture(flat);
    LinearCombination2(source, flat, destination, pixels, 1.0f - amount, amount);
    return true;
}

// Runs the same two searches as a filter pass, without subtracting anything, and returns two
// quantiles of the block contrast as the levels. The guide is normalised directly, and the
// contrasts are sampled once per 8 x 8 cell rather than once per grid block.
void SADFilter::measureLevels(const float* source, const float* guide, float& levelLow, float& levelHigh,
                              const SADPassParams& p) {
    const int64_t w = width_, h = height_;
    if (!sad::gridFits(p, w, h)) {
        levelLow = levelHigh = 0.0f;  // no grid: equal levels give every block weight 0
        return;
    }
    const SADDirectionalSet& set = *sadFilterStatics().passSet[p.setIndex];
    const MotionKernelTable& k = motionKernels();
    const int64_t n = p.blockSize, border = p.border(), step = p.step();
    const int64_t cellsX = (w + 7) / 8, cellsY = (h + 7) / 8, cells = cellsX * cellsY;
    const SADBlockGrid grid(p, w, h);

    PaddedPlane q, a, b;
    uint8_t *qBlock = nullptr, *aBlock = nullptr, *bBlock = nullptr;
    float* contrasts = nullptr;
    SADDisplacement* lists = nullptr;
    int32_t* directions = nullptr;
    MemoryStackScope scratch(
        stack_, sad::kTagLevels,
        {{&qBlock, sad::planeBytes(q, w, h, border, 1)},
         {&aBlock, sad::planeBytes(a, w, h, border, 4)},
         {&bBlock, sad::planeBytes(b, w, h, border, 4)},
         {&contrasts, cells * static_cast<int64_t>(sizeof(float))},
         {&lists, grid.count() * kSADListLength * static_cast<int64_t>(sizeof(SADDisplacement))},
         {&directions, grid.count() * static_cast<int64_t>(sizeof(int32_t))}});
    q.attach(qBlock);
    a.attach(aBlock);
    b.attach(bBlock);

    sad::normaliseTo8(guide, w, q);
    searchDirectional(q, lists, directions, p);
    a.importPicture(source);
    a.mirrorBorders(border);
    accumulateBlocks(a, b, normA_[passOf(p)], lists, p.dirCount, nullptr, p);
    // q is reused: the guide in it is finished with once searchDirectional has returned, and from
    // here on it holds the directionally filtered picture. Its borders still belong to the guide
    // until they are mirrored again.
    sad::normaliseTo8(b.rowAs<float>(0), floatsPerRow(b), q);
    q.mirrorBorders(border);

    const SADBlockMatch match{p.spreadRadius, n, border, k.*p.sad, k.*p.sadPair};
    const SADCandidateList candidates = set.farList();
    const SADSpreadChoice choice{p.spreadCount - 1, p.worstCount, p.spreadRadius, 1};
    sad::forEachRow(cellsY, threads_, set.farCount, stack_, [&](int64_t cy, uint32_t* sads) {
        // selectSpread needs somewhere to write its choice, but just the two sums matter here.
        // Being local to the row call, the list is not shared between threads.
        SADDisplacement selected[kSADListLength];
        // The last cell is pulled back to begin step rows before the end of the frame. With h = 50
        // and step = 8, cell row 6 starts from 42 instead of 48, before the border is taken off.
        const int64_t y0 = std::min(8 * cy, h - step) - border;
        for (int64_t cx = 0, c = cy * cellsX; cx < cellsX; ++cx, ++c) {
            const int64_t x0 = std::min(8 * cx, w - step) - border;
            candidateSADs(q, x0, y0, match, candidates, sads);
            uint64_t sumBest = 0, sumWorst = 0;
            selectSpread(sads, candidates, choice, selected, sumBest, sumWorst);
            // This is the ratio of searchSpread before its division by strength, so the levels do
            // not depend on the user's setting.
            contrasts[c] = static_cast<float>(p.spreadCount - 1) * static_cast<float>(sumWorst) /
                           (static_cast<float>(sumBest) + 1e-5f) / static_cast<float>(p.worstCount);
        }
    });
    levelLow = valueQuantile(contrasts, cells, p.levelLow);
    levelHigh = valueQuantile(contrasts, cells, p.levelHigh);
}

// The output is a local magnitude, not an averaged input: a radius of 2 gives the root mean square
// over 5 x 5 pixels, without scaling.
void SADFilter::smoothPlane(const float* input, float* output, int radius) {
    float* tmp = nullptr;
    MemoryStackScope scratch(stack_, sad::kTagSmooth, {{&tmp, width_ * height_ * static_cast<int64_t>(sizeof(float))}});
    smoothing().localRms(input, output, tmp, radius, 1.0f);
}

}  // namespace brelka
