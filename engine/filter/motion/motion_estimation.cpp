/*
 * Fills one neighbour frame's MotionBlock arrays level by level, coarsest first.
 * estimateNeighbourMotion turns the finished level into predictions through propagateVectors, then
 * searchLevel places the blocks and runs one LevelSearch over them with assistants. Parties take
 * chunks of blocks from a shared counter; searchBlock combines twoStepSearch with refineSubPixel
 * and writes only its own block. Smoothing reads surrounding blocks, so it starts behind a barrier
 * after all searching, and the barrier's party count must be set before assistants use it.
 */
#include "engine/filter/motion/motion_estimation.h"

#include "engine/runtime/locks.h"
#include "engine/runtime/thread.h"
#include "engine/kernels/motion_kernels.h"
#include "engine/filter/motion/motion_worker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace brelka {
namespace {

constexpr int64_t kReach = 3;  // a two-step search moves at most 2 + 1 pixels
// About 1 / 0.66, the ratio at which 1 - 0.66 * ratio falls to zero; cutting off there keeps
// weights from going negative. It has to change together with kWeightSlope.
constexpr float kNoWeightRatio = 1.5151515f;
constexpr float kWeightSlope = 0.66f;

// Tests the top-left corner of a 16 x 16 block, which may hang over the level's edge into the
// plane's padding. Both bounds are inclusive.
bool inside16(const PaddedPlane& p, int64_t x, int64_t y) {
    return x >= -kMotionBorder && x <= p.width - kMotionBorder && y >= -kMotionBorder &&
           y <= p.height - kMotionBorder;
}

// The same test for a 32 x 32 window: its far limit is size - 24, so it overhangs the far edge by
// at most 8 pixels, as a 16 x 16 block does.
bool inside32(const PaddedPlane& p, int64_t x, int64_t y) {
    return x >= -kMotionBorder && x <= p.width - 24 && y >= -kMotionBorder && y <= p.height - 24;
}

// Origin of the 32 x 32 window around a block, kept inside the level.
int64_t windowOrigin(int64_t blockOrigin, int64_t size) { return std::clamp<int64_t>(blockOrigin - 8, 0, size - 32); }

// One level's search and smoothing, shared by the calling thread and its assistants.
class LevelSearch {
public:
    LevelSearch(MotionCompensator& compensator, const PaddedPlane& neighbour, const PaddedPlane& central,
                int64_t level, int64_t blocksX, int64_t blocksY, MotionBlock* blocks, const float* noise)
        : neighbour_(neighbour), central_(central), blocksX_(blocksX), blocksY_(blocksY), blocks_(blocks),
          noise_(noise), kernels_(motionKernels()) {
        const ValidatedSettings& settings = compensator.instance().filterSettings();
        thresholds_ = motionThresholds(settings, compensator.instance().motionNoiseFloors(), level);
        // windowOrigin clamps to [0, size - 32], which is a valid range only when both dimensions
        // reach 32; smaller levels therefore skip refinement.
        refine_ = central.width >= 32 && central.height >= 32;
        smoothing_ = level == 0 && settings.motionSmoothing != 0;
        const int64_t total = blocksX * blocksY;
        const int64_t threads = std::max<int64_t>(compensator.instance().cpuThreadCount(), 1);
        // Aims at about eight chunks per thread to even out the load, within 1 to 16 blocks. With
        // 4 threads, 100 blocks give 100 / 32 = 3 per chunk, while 1000 blocks give 31, cut to 16.
        chunk_ = std::clamp<int64_t>(total / (8 * threads), 1, 16);
    }

    bool smoothing() const { return smoothing_; }

    void searchShare() {
        const int64_t total = blocksX_ * blocksY_;
        for (;;) {
            // fetch_add hands each range to exactly one party. The counter runs past total as
            // parties finish, so start is tested before use and end is cut to total.
            const int64_t start = nextBlock_.fetch_add(chunk_);
            if (start >= total) return;
            const int64_t end = std::min(start + chunk_, total);
            for (int64_t b = start; b < end; ++b) {
                if (b + 1 < end) __builtin_prefetch(&blocks_[b + 1]);
                searchBlock(blocks_[b], noise_[b]);
            }
        }
    }

    // Smoothing, once every party has finished its search: rows party, party + parties, ...
    void smooth(int64_t party, int64_t parties) {
        // propose reads vectors up to two rows and columns away, which other parties may still be
        // searching, so nobody may pass before everyone has finished.
        barrier_.wait();
        // Two passes, each proposing from the vectors the previous one left. f also widens the
        // cost limit in propose, making the second pass more lenient.
        for (int f = 1; f <= 2; ++f) {
            for (int64_t i = party; i < blocksY_; i += parties)
                for (int64_t j = 0; j < blocksX_; ++j) propose(i, j, static_cast<float>(f));
            // Proposals go to smoothedX and smoothedY while vectorX and vectorY stay unchanged.
            // Copying before every party is done would let some blocks see already smoothed
            // neighbours, and the result would depend on timing.
            barrier_.wait();
            for (int64_t i = party; i < blocksY_; i += parties)
                for (int64_t j = 0; j < blocksX_; ++j) {
                    MotionBlock& b = blocks_[i * blocksX_ + j];
                    b.vectorX = b.smoothedX;
                    b.vectorY = b.smoothedY;
                }
            // Holds back the next pass until all vectors of this one are copied.
            barrier_.wait();
        }
    }

    // Assistants wait here until the calling thread knows how many of them were started.
    void openSmoothing(int64_t parties) {
        barrier_.init(parties);
        parties_ = parties;
        // The release store pairs with the acquire load in awaitParties: an assistant that sees
        // the open gate also sees the initialised barrier, parties_ and the party numbers written
        // earlier.
        gate_.store(true, std::memory_order_release);
    }
    int64_t awaitParties() const {
        while (!gate_.load(std::memory_order_acquire)) yieldProcessor();
        return parties_;
    }

private:
    // Expects position, predicted vector and four candidates in b. The method is const but writes
    // through blocks_; since it touches no other block, parties can run it concurrently.
    void searchBlock(MotionBlock& b, float noise) const {
        // Clears results of earlier use. A block for which no valid position is found leaves with
        // this invalid cost and its predicted vector unchanged.
        b.sad = kInvalidSad;
        b.refined = 0;
        b.reliable = 0;
        b.tolerance = 0.0f;
        b.smoothedX = b.smoothedY = 0.0f;
        const uint8_t* block = central_.at<uint8_t>(b.x, b.y);
        const int32_t px = roundVector(b.vectorX);
        const int32_t py = roundVector(b.vectorY);
        const TwoStepResult first = twoStepSearch(block, neighbour_, b.x + px, b.y + py);
        uint32_t m = first.bestCost;
        int32_t bestX = first.bestX;
        int32_t bestY = first.bestY;

        // Parent vectors far from the prediction: the cheapest one seeds a second search.
        uint32_t candidateCost = kInvalidSad;
        int32_t cx = 0, cy = 0;
        bool found = false;
        for (int k = 0; k < 4; ++k) {
            const int32_t rx = roundVector(b.candidateX[k]);
            const int32_t ry = roundVector(b.candidateY[k]);
            // A candidate within 3 pixels of the prediction on both axes lies in the area the
            // first search can already reach, so a second search there would gain little.
            if (std::abs(rx - px) < 4 && std::abs(ry - py) < 4) continue;
            const int32_t x = b.x + rx, y = b.y + ry;
            if (!inside16(neighbour_, x, y)) continue;
            const uint32_t cost = kernels_.sad16(block, neighbour_.at<uint8_t>(x, y), central_.stride);
            // The strict comparison lets the earlier candidate win a tie, which keeps the choice
            // deterministic.
            if (!found || cost < candidateCost) {
                candidateCost = cost;
                cx = x;
                cy = y;
                found = true;
            }
        }
        if (found) {
            const TwoStepResult second = twoStepSearch(block, neighbour_, cx, cy);
            if (second.bestCost < m) {
                m = second.bestCost;
                bestX = second.bestX;
                bestY = second.bestY;
            }
        }
        // Reached with an invalid cost only if neither the prediction nor a candidate gave a
        // usable start.
        if (m == kInvalidSad) return;

        const uint32_t c0 = first.startCost;
        // The gain c0 - m must exceed twice the scaled noise. With searchScale * noise = 50 and c0
        // = 1000, m = 920 keeps the prediction (100 + 920 >= 1000), while m = 880 replaces it. An
        // invalid c0 means the prediction lay outside, so the candidate's result is taken without
        // this test.
        if (c0 != kInvalidSad && 2.0 * thresholds_.searchScale * noise + m >= static_cast<double>(c0)) {
            // No real improvement over the prediction: keep it, and refine it when the level
            // holds a 32 x 32 window.
            b.sad = c0;
            if (refine_) refineBlock(b, noise);
        } else {
            // The adopted vector is a whole number of pixels and refined stays 0, so propose will
            // later leave this block alone, though its neighbours may still count it.
            b.vectorX = static_cast<float>(bestX - b.x);
            b.vectorY = static_cast<float>(bestY - b.y);
            b.sad = m;
        }
    }

    void refineBlock(MotionBlock& b, float noise) const {
        // Near an edge the window is shifted inwards and is no longer centred on the block. The
        // displacement is the same for both, so the vector is added to the window origin and the
        // origin subtracted again afterwards.
        const int64_t wx = windowOrigin(b.x, central_.width);
        const int64_t wy = windowOrigin(b.y, central_.height);
        b.tolerance = noise * thresholds_.refineScale;
        const SubPixelResult r =
            refineSubPixel(central_.at<uint8_t>(wx, wy), neighbour_, static_cast<int32_t>(wx + roundVector(b.vectorX)),
                           static_cast<int32_t>(wy + roundVector(b.vectorY)), b.tolerance * 1.1f);
        if (!r.valid) return;
        b.vectorX = r.x - static_cast<float>(wx);
        b.vectorY = r.y - static_cast<float>(wy);
        // A 32 x 32 window has four times the pixels of a block; dividing by 4 puts the cost on
        // the 16 x 16 scale of the other branch, for example 4000 becomes 1000.
        b.sad = r.cost >> 2;
        b.refined = 1;
    }

    // Averages similar vectors in the 5 x 5 neighbourhood and proposes the mean if it is well
    // supported and matches about as well. The current vector is stored first, so every early
    // return makes the later copy a no-op.
    void propose(int64_t i, int64_t j, float f) const {
        MotionBlock& b = blocks_[i * blocksX_ + j];
        b.smoothedX = b.vectorX;
        b.smoothedY = b.vectorY;
        if (!b.refined) return;

        int above = 0, below = 0, left = 0, right = 0, counted = 0;
        float sumX = 0.0f, sumY = 0.0f;
        for (int64_t r = std::max<int64_t>(i - 2, 0); r <= std::min(i + 2, blocksY_ - 1); ++r)
            for (int64_t c = std::max<int64_t>(j - 2, 0); c <= std::min(j + 2, blocksX_ - 1); ++c) {
                const MotionBlock& q = blocks_[r * blocksX_ + c];
                // Vectors more than 2 pixels away on either axis probably follow other motion;
                // leaving them out keeps the mean from blurring across object edges.
                if (!q.valid() || std::fabs(q.vectorX - b.vectorX) > 2.0f || std::fabs(q.vectorY - b.vectorY) > 2.0f)
                    continue;
                sumX += q.vectorX;
                sumY += q.vectorY;
                ++counted;
                above += r < i ? 1 : 0;
                below += r > i ? 1 : 0;
                left += c < j ? 1 : 0;
                right += c > j ? 1 : 0;
            }
        // Demands at least 4 similar vectors on each side. Blocks in the outermost rows and
        // columns have an empty side and are never smoothed; past this point counted is at least
        // 4, so the divisions have a nonzero divisor.
        if (std::min({above, below, left, right}) < 4) return;

        const float px = sumX / static_cast<float>(counted);
        const float py = sumY / static_cast<float>(counted);
        const int32_t rx = roundVector(px), ry = roundVector(py);
        // The mean rounds to the same whole-pixel position, so only the fraction changes and no
        // new cost is needed.
        if (rx == roundVector(b.vectorX) && ry == roundVector(b.vectorY)) {
            b.smoothedX = px;
            b.smoothedY = py;
            return;
        }
        const int64_t wx = windowOrigin(b.x, central_.width);
        const int64_t wy = windowOrigin(b.y, central_.height);
        if (!inside32(neighbour_, wx + rx, wy + ry)) return;
        const uint32_t cost =
            kernels_.sad32(central_.at<uint8_t>(wx, wy), neighbour_.at<uint8_t>(wx + rx, wy + ry), central_.stride);
        // 4.0 * b.sad returns to the 32 x 32 scale. With sad = 500 and tolerance = 100 the limit
        // is 2100 in pass 1 and 2200 in pass 2. Smoothing does not update sad, so both passes
        // compare with the cost from the search.
        if (static_cast<double>(cost) < static_cast<double>(f) * b.tolerance + 4.0 * b.sad) {
            b.smoothedX = px;
            b.smoothedY = py;
        }
    }

    const PaddedPlane& neighbour_;
    const PaddedPlane& central_;
    int64_t blocksX_;
    int64_t blocksY_;
    MotionBlock* blocks_;
    const float* noise_;
    const MotionKernelTable& kernels_;
    MotionThresholds thresholds_;
    bool refine_ = false;
    bool smoothing_ = false;
    int64_t chunk_ = 1;
    std::atomic<int64_t> nextBlock_{0};
    SpinBarrier barrier_;
    int64_t parties_ = 1;
    std::atomic<bool> gate_{false};
};

}  // namespace

MotionThresholds motionThresholds(const ValidatedSettings& settings, const MotionNoiseFloors& floors,
                                  int64_t level) {
    // Keeps the index inside the floor arrays; the level scale has its own cap at 3, so deeper
    // levels share its last entry.
    const int64_t l = std::clamp<int64_t>(level, 0, kMotionMaxLevels - 1);
    const float noiseScale = settings.motionScaleMode == 1 ? 1.0f : settings.temporalNoiseLevel;
    const float scale = settings.motionScale * noiseScale * settings.motionLevelScale[std::min<int64_t>(l, 3)];
    return {scale * floors.floor16[l], scale * floors.floor32[l]};
}

// nearbyint follows the current rounding mode; in the default mode 2.5 gives 2 and 3.5 gives 4.
int32_t roundVector(float v) { return static_cast<int32_t>(std::nearbyint(v)); }

TwoStepResult twoStepSearch(const uint8_t* central, const PaddedPlane& neighbour, int32_t startX, int32_t startY) {
    TwoStepResult r;
    if (!inside16(neighbour, startX, startY)) return r;
    const MotionKernelTable& k = motionKernels();
    const int64_t stride = neighbour.stride;
    r.startCost = k.sad16(central, neighbour.at<uint8_t>(startX, startY), stride);
    r.bestX = startX;
    r.bestY = startY;
    r.bestCost = r.startCost;
    // The allowed area is a rectangle, so two opposite corners of the reachable square prove that
    // every position of both passes is inside. The paired kernel can then run without testing each
    // position.
    const bool reachInside = inside16(neighbour, startX - kReach, startY - kReach) &&
                             inside16(neighbour, startX + kReach, startY + kReach);
    for (int32_t step = 2; step >= 1; --step) {
        uint32_t costs[kPatternSize];
        if (reachInside) {
            for (int p = 0; p < kPatternSize; p += 2)
                k.pairSad16(central,
                            neighbour.at<uint8_t>(r.bestX + step * kPatternX[p], r.bestY + step * kPatternY[p]),
                            neighbour.at<uint8_t>(r.bestX + step * kPatternX[p + 1], r.bestY + step * kPatternY[p + 1]),
                            stride, costs + p);
        } else {
            for (int p = 0; p < kPatternSize; ++p) {
                const int32_t x = r.bestX + step * kPatternX[p];
                const int32_t y = r.bestY + step * kPatternY[p];
                costs[p] = inside16(neighbour, x, y) ? k.sad16(central, neighbour.at<uint8_t>(x, y), stride)
                                                      : kInvalidSad;
            }
        }
        int best = 0;
        for (int p = 1; p < kPatternSize; ++p)
            if (costs[p] < costs[best]) best = p;
        // The centre moves only after all eight costs are known, so one pass measures around one
        // centre. Starting at (10, 10), a move to (12, 8) and then (13, 7) is the full reach of 3.
        if (costs[best] < r.bestCost) {
            r.bestX += step * kPatternX[best];
            r.bestY += step * kPatternY[best];
            r.bestCost = costs[best];
        }
    }
    return r;
}

SubPixelResult refineSubPixel(const uint8_t* window, const PaddedPlane& neighbour, int32_t centreX, int32_t centreY,
                              float threshold) {
    SubPixelResult r;
    if (!inside32(neighbour, centreX, centreY)) return r;
    const MotionKernelTable& k = motionKernels();
    // Slot 0 is the centre with offset (0, 0); slots 1 to 8 follow the pattern order.
    uint32_t costs[kPatternSize + 1];
    int32_t dx[kPatternSize + 1] = {0};
    int32_t dy[kPatternSize + 1] = {0};
    costs[0] = k.sad32(window, neighbour.at<uint8_t>(centreX, centreY), neighbour.stride);
    for (int p = 0; p < kPatternSize; ++p) {
        dx[p + 1] = kPatternX[p];
        dy[p + 1] = kPatternY[p];
        const int32_t x = centreX + kPatternX[p];
        const int32_t y = centreY + kPatternY[p];
        costs[p + 1] =
            inside32(neighbour, x, y) ? k.sad32(window, neighbour.at<uint8_t>(x, y), neighbour.stride) : kInvalidSad;
    }
    const uint32_t smallest = *std::min_element(std::begin(costs), std::end(costs));
    // The small addend avoids division by zero at threshold 0, where a cost just 1 above the
    // smallest has ratio 100 and gets no weight.
    const float denominator = threshold + 0.01f;
    float sumW = 0.0f, sumX = 0.0f, sumY = 0.0f;
    for (int p = 0; p <= kPatternSize; ++p) {
        const float ratio = static_cast<float>(costs[p] - smallest) / denominator;
        const float w = ratio < kNoWeightRatio ? 1.0f - kWeightSlope * ratio : 0.0f;
        sumW += w;
        sumX += w * static_cast<float>(dx[p]);
        sumY += w * static_cast<float>(dy[p]);
    }
    // The cheapest position has ratio 0 and weight 1, so sumW >= 1 unless the threshold is
    // not a number.
    if (!(sumW > 0.0f)) return r;
    r.valid = true;
    // With threshold 100, a centre cost of 1000, 1050 to its right and the rest far higher, the
    // weights are 1 and about 0.67, moving x by 0.67 / 1.67, or 0.4 pixel.
    r.x = static_cast<float>(centreX) + sumX / sumW;
    r.y = static_cast<float>(centreY) + sumY / sumW;
    r.cost = smallest;
    return r;
}

void propagateVectors(const MotionBlock* parents, int64_t parentsX, int64_t parentsY, MotionBlock* blocks,
                      int64_t blocksX, int64_t blocksY) {
    for (int64_t i = 0; i < blocksY; ++i) {
        const int64_t g = std::min(i / 2, parentsY - 1);
        // g is the parent covering row i and h the next nearest: row 5 uses parents 2 and 3, row 4
        // uses 2 and 1. At the borders h falls back to g, so the same parent counts twice.
        const int64_t h = (i & 1) ? std::min(g + 1, parentsY - 1) : std::max<int64_t>(g - 1, 0);
        for (int64_t j = 0; j < blocksX; ++j) {
            const int64_t c = std::min(j / 2, parentsX - 1);
            const int64_t d = (j & 1) ? std::min(c + 1, parentsX - 1) : std::max<int64_t>(c - 1, 0);
            const MotionBlock* source[4] = {&parents[g * parentsX + c], &parents[g * parentsX + d],
                                            &parents[h * parentsX + c], &parents[h * parentsX + d]};
            MotionBlock& b = blocks[i * blocksX + j];
            for (int k = 0; k < 4; ++k) {
                // Vectors double because this level has twice the parent's resolution. The four
                // are also kept separately as alternative starts for searchBlock.
                b.candidateX[k] = 2.0f * source[k]->vectorX;
                b.candidateY[k] = 2.0f * source[k]->vectorY;
            }
            // The weights 9, 3, 3, 1 are products of 3/4 and 1/4 per axis. If only the nearest
            // parent moves, by 2 pixels, its candidate is 4 and the prediction 9 * 4 / 16 = 2.25.
            b.vectorX = (9.0f * b.candidateX[0] + 3.0f * b.candidateX[1] + 3.0f * b.candidateX[2] + b.candidateX[3]) /
                        16.0f;
            b.vectorY = (9.0f * b.candidateY[0] + 3.0f * b.candidateY[1] + 3.0f * b.candidateY[2] + b.candidateY[3]) /
                        16.0f;
        }
    }
}

void searchLevel(MotionCompensator& compensator, const PaddedPlane& neighbour, const PaddedPlane& central,
                 int64_t level, int64_t blocksX, int64_t blocksY, MotionBlock* blocks, const float* noise) {
    for (int64_t i = 0; i < blocksY; ++i)
        for (int64_t j = 0; j < blocksX; ++j) {
            MotionBlock& b = blocks[i * blocksX + j];
            b.x = static_cast<int32_t>(motionBlockOrigin(j, central.width));
            b.y = static_cast<int32_t>(motionBlockOrigin(i, central.height));
        }

    LevelSearch search(compensator, neighbour, central, level, blocksX, blocksY, blocks, noise);
    const int64_t cpu = compensator.cpuThreads();
    // Counts the calling thread: 8 CPU threads shared by 2 active lanes give 8 / 2 + 1 = 5, hence
    // up to 4 assistants.
    const int64_t threads = cpu < 2 ? 1 : cpu / std::max<int64_t>(compensator.activeLanes(), 1) + 1;

    // Assistants: started ones take part in the smoothing; their party numbers follow the
    // order in which they were started.
    std::vector<std::unique_ptr<MotionWorkerThread>> helpers;
    // Sized up front because running assistants hold a reference to it; growing it later could
    // move the elements.
    std::vector<int64_t> party(static_cast<size_t>(threads), 0);
    for (int64_t k = 1; k < threads; ++k) {
        auto helper = std::make_unique<MotionWorkerThread>(MotionWorkerThread::Kind::LevelSearch, [&search, &party, k] {
            search.searchShare();
            if (!search.smoothing()) return;
            const int64_t parties = search.awaitParties();
            search.smooth(party[k], parties);
        });
        // A failed start only means fewer assistants, and numbering stays gapless: if k = 2 of 1
        // to 3 fails, k = 3 becomes party 2 of 3. A gap would leave rows unsmoothed and the
        // barrier waiting.
        if (helper->start() != 0) continue;
        party[k] = static_cast<int64_t>(helpers.size()) + 1;
        helpers.push_back(std::move(helper));
    }
    // party[] is complete before the gate opens, and no assistant reads it before.
    search.openSmoothing(static_cast<int64_t>(helpers.size()) + 1);
    search.searchShare();
    if (search.smoothing()) search.smooth(0, static_cast<int64_t>(helpers.size()) + 1);
    // The assistants refer to search and party on this stack frame, so all must end before the
    // function returns.
    for (auto& helper : helpers) helper->join();
}

bool estimateNeighbourMotion(MotionCompensator& compensator, const FrameAnalysis& neighbour,
                             const FrameAnalysis& central, std::span<MotionBlock* const> blocks,
                             int64_t /*neighbourIndex*/, int64_t topLevel) {
    const MotionGeometry& g = compensator.geometry();
    // Nothing here seeds the top level: blocks[topLevel] must arrive with its vectors and
    // candidates set.
    for (int64_t l = topLevel; l >= 0; --l) {
        if (l < topLevel)
            propagateVectors(blocks[l + 1], g.blocksX[l + 1], g.blocksY[l + 1], blocks[l], g.blocksX[l], g.blocksY[l]);
        searchLevel(compensator, neighbour.level(l), central.level(l), l, g.blocksX[l], g.blocksY[l], blocks[l],
                    central.noise(l));
        // After a cancellation the finer levels have not been searched, so their blocks hold no
        // results of this run.
        if (compensator.cancelRequested()) return false;
    }
    return true;
}

}  // namespace brelka
