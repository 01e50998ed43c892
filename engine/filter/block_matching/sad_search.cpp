// Candidate search and selection of the block-matching stage.
#include "engine/core/level_search.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/block_matching/sad_filter_p.h"
#include "engine/filter/block_matching/sad_filter_statics.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace brelka {
namespace {

// Largest side of the exclusion mask of the spread selection (2R + 2b - 1).
constexpr int64_t kMaxMaskSide = 128;

// The number of unmeasured candidates and the largest measured SAD (0 when none).
std::pair<int64_t, uint32_t> measuredRange(const uint32_t* sads, int64_t count) {
    int64_t unmeasured = 0;
    uint32_t maximum = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (sads[i] >= kSADUnmeasured)
            ++unmeasured;
        else
            maximum = std::max(maximum, sads[i]);
    }
    // The maximum leaves out the unmeasured marker, which would otherwise widen the value range
    // handed to selectOrderStatistic.
    return {unmeasured, maximum};
}

// Displacements are stored as signed bytes, so both components must lie within -128 to 127.
SADDisplacement displacement(int32_t dx, int32_t dy) {
    return {static_cast<int8_t>(dx), static_cast<int8_t>(dy)};
}

}  // namespace

// Writes one SAD per candidate to out, in candidate order, and kSADUnmeasured for those that would
// leave the padded plane. The block at (x, y) must itself lie inside, and the borders must have
// been mirrored, since blocks are compared there as well.
void SADFilter::candidateSADs(const PaddedPlane& plane, int64_t x, int64_t y, const SADBlockMatch& match,
                              const SADCandidateList& candidates, uint32_t* out) {
    const int64_t radius = match.radius, blockSize = match.blockSize, border = match.border;
    const SADFunction sad = match.sad;
    const SADPairFunction sadPair = match.sadPair;
    const int32_t* dx = candidates.dx;
    const int32_t* dy = candidates.dy;
    const int64_t count = candidates.count;
    // The last positions at which a block still ends inside the border. A width of 100 with blocks
    // of 8 and a border of 4 gives 96, and that block covers columns 96 to 103, the last padded
    // one.
    const int64_t maxX = plane.width - blockSize + border, maxY = plane.height - blockSize + border;
    const int64_t stride = plane.stride;
    const uint8_t* block = plane.at<uint8_t>(x, y);
    auto candidate = [&](int64_t i) { return block + dy[i] * stride + dx[i]; };
    auto inRange = [&](int64_t i) {
        const int64_t cx = x + dx[i], cy = y + dy[i];
        return cx >= -border && cx <= maxX && cy >= -border && cy <= maxY;
    };

    int64_t i = 0;
    // This shortcut relies on no candidate being further than radius away along either axis; a
    // larger offset would be read unchecked.
    if (x - radius >= -border && y - radius >= -border && x + radius <= maxX && y + radius <= maxY) {
        // The whole search radius lies in range: no test per candidate.
        for (; i + 1 < count; i += 2) sadPair(block, candidate(i), candidate(i + 1), stride, out + i);
        if (i < count) out[i] = sad(block, candidate(i), stride);
        return;
    }
    for (; i + 1 < count; i += 2) {
        // A pair is measured together only if both members fit. Otherwise the one that fits, if
        // there is one, is measured alone, so no pixel of the other is touched.
        const bool first = inRange(i), second = inRange(i + 1);
        if (first && second) {
            sadPair(block, candidate(i), candidate(i + 1), stride, out + i);
            continue;
        }
        out[i] = first ? sad(block, candidate(i), stride) : kSADUnmeasured;
        out[i + 1] = second ? sad(block, candidate(i + 1), stride) : kSADUnmeasured;
    }
    if (i < count) out[i] = inRange(i) ? sad(block, candidate(i), stride) : kSADUnmeasured;
}

// Writes K displacements to out and returns the sums of the K best and the M worst SADs, from
// which the callers form the contrast. With b at 1 or below the best are simply the K smallest; a
// larger b keeps the choices apart. The order within out is not sorted by SAD in the first case.
void SADFilter::selectSpread(const uint32_t* sads, const SADCandidateList& candidates, const SADSpreadChoice& choice,
                             SADDisplacement* out, uint64_t& sumBest, uint64_t& sumWorst) {
    const int32_t* dx = candidates.dx;
    const int32_t* dy = candidates.dy;
    const int64_t count = candidates.count;
    const int64_t M = choice.M, R = choice.R, b = choice.b;
    sumBest = 0;
    sumWorst = 0;
    const int64_t K = std::clamp<int64_t>(choice.K, 0, kSADListLength);
    if (count <= 0) {
        std::fill(out, out + K, SADDisplacement{});
        return;
    }
    const auto [unmeasured, maxSad] = measuredRange(sads, count);

    // The sum of the M largest measured SADs, ties at the threshold counted as often as needed.
    const uint32_t worst = selectOrderStatistic(sads, count, unmeasured + M - 1, 0, maxSad, true);
    int64_t atLeast = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (sads[i] < kSADUnmeasured && sads[i] >= worst) {
            sumWorst += sads[i];
            ++atLeast;
        }
    }
    // Continuing that example, 9, 7 and 7 reach the threshold and add up to 23; one 7 too many is
    // taken off again, leaving 9 + 7 = 16.
    if (atLeast > M) sumWorst -= uint64_t{worst} * static_cast<uint64_t>(atLeast - M);

    if (b > 1) {
        // Greedy choice, keeping the chosen displacements apart: K times the first
        // candidate with the strictly smallest SAD among those not yet excluded, or
        // candidate 0 when no measured one is left.
        const int64_t side = 2 * R + 2 * b - 1, centre = R + b - 1;
        if (side > kMaxMaskSide || R < 0)
            reportAndThrow(kTitleAssertion, "SAD stage: exclusion mask too large", __func__, __LINE__,
                           sad::kSite | 10, static_cast<uint64_t>(side));
        std::array<uint8_t, kMaxMaskSide * kMaxMaskSide> mask;
        std::memset(mask.data(), 0, static_cast<size_t>(side * side));
        // Returns -1 for a displacement outside the mask; such a candidate is never treated as
        // excluded.
        auto cell = [&](int64_t i) -> int64_t {
            const int64_t cx = dx[i] + centre, cy = dy[i] + centre;
            return cx >= 0 && cx < side && cy >= 0 && cy < side ? cy * side + cx : -1;
        };
        // Walking the candidates in order of (SAD, position) and taking each one whose cell
        // is still free makes the same choices. A choice excludes at most (2b - 1)^2
        // candidates, so the K (2b - 1)^2 smallest measured ones hold every choice.
        const int64_t measured = count - unmeasured;
        // For K = 4 and b = 2 that is 4 * 9 = 36 candidates, which keeps the sort below short.
        // Ties at the limit are all let in, so the list may be longer.
        const int64_t needed = K * (2 * b - 1) * (2 * b - 1);
        const uint32_t limit =
            measured > needed ? selectOrderStatistic(sads, count, needed - 1, 0, maxSad, false) : maxSad;
        std::vector<int32_t> order;
        order.reserve(static_cast<size_t>(std::min(measured, count)));
        for (int64_t i = 0; i < count; ++i)
            if (sads[i] <= limit && sads[i] < kSADUnmeasured) order.push_back(static_cast<int32_t>(i));
        // Stability matters: equal SADs have to stay in candidate order, or ties would be decided
        // differently from the greedy choice.
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t c) { return sads[a] < sads[c]; });

        int64_t k = 0;
        for (auto next = order.begin(); k < K && next != order.end(); ++next) {
            const int64_t chosen = *next;
            const int64_t c = cell(chosen);
            if (c >= 0 && mask[static_cast<size_t>(c)]) continue;
            out[k++] = displacement(dx[chosen], dy[chosen]);
            sumBest += sads[chosen];
            const int64_t mx = dx[chosen] + centre, my = dy[chosen] + centre;
            // Excludes the cells up to b - 1 away along both axes, including the chosen one, so
            // two choices differ by at least b along one axis.
            for (int64_t yy = std::max<int64_t>(my - (b - 1), 0); yy <= std::min(my + (b - 1), side - 1); ++yy)
                for (int64_t xx = std::max<int64_t>(mx - (b - 1), 0); xx <= std::min(mx + (b - 1), side - 1); ++xx)
                    mask[static_cast<size_t>(yy * side + xx)] = 1;
        }
        for (; k < K; ++k) {
            out[k] = displacement(dx[0], dy[0]);
            sumBest += sads[0];
        }
        return;
    }

    // The K smallest, earlier candidates first among equals.
    const uint32_t g = K > 0 ? selectOrderStatistic(sads, count, K - 1, 0, maxSad, false) : 0;
    int64_t written = 0, below = 0;
    // Values below the threshold go first, then ties until the list is full. For SADs 5, 3, 5, 4,
    // 5 and K = 3 the threshold is 5: candidates 1 and 3 are written, then candidate 0, and the
    // sum is 3 + 4 + 1 * 5 = 12.
    for (int64_t i = 0; i < count && written < K; ++i) {
        if (sads[i] < g) {
            out[written++] = displacement(dx[i], dy[i]);
            sumBest += sads[i];
            ++below;
        }
    }
    for (int64_t i = 0; i < count && written < K; ++i)
        if (sads[i] == g) out[written++] = displacement(dx[i], dy[i]);
    sumBest += uint64_t{g} * static_cast<uint64_t>(K - below);
    // Fewer measured candidates than wanted: the block itself fills the list.
    std::fill(out + written, out + K, SADDisplacement{});
}

// Compares the direction bins by the sum of their K smallest SADs and writes the K displacements
// of the cheapest one. If K is 0 or no bin qualifies, direction is -1 and out is left untouched,
// which is why searchDirectional clears the list beforehand.
void SADFilter::selectDirection(const uint32_t* sads, SADDisplacement* out, int32_t& direction, int64_t K,
                                const SADPassParams& p) {
    const SADDirectionalSet& set = *sadFilterStatics().passSet[p.setIndex];
    constexpr int64_t kCapacity = SADDirectionalSet::kBinCapacity;
    std::array<uint32_t, kCapacity> sadsA, sadsB;
    std::array<SADDisplacement, kCapacity> pairsA, pairsB;
    uint32_t* currentSads = sadsA.data();
    uint32_t* bestSads = sadsB.data();
    SADDisplacement* currentPairs = pairsA.data();
    SADDisplacement* bestPairs = pairsB.data();

    K = std::clamp<int64_t>(K, 0, kSADListLength);
    direction = -1;
    if (K == 0) return;
    uint64_t best = kSADUnmeasured;
    uint32_t bestThreshold = 0;
    int64_t bestEntries = 0;
    const int64_t bins = std::min(p.dirBins, set.binCount);
    for (int64_t e = 0; e < bins; ++e) {
        const int32_t* bin = set.bin(e);
        const int64_t entries = set.binCounts[e];
        for (int64_t i = 0; i < entries; ++i) {
            const int32_t index = bin[i];
            // Gathers the entries of a bin side by side, because the order statistic works on a
            // contiguous array. A bin may hold at most kBinCapacity entries.
            currentSads[i] = sads[index];
            currentPairs[i] = displacement(set.nearX[index], set.nearY[index]);
        }
        const auto [unmeasured, maxSad] = measuredRange(currentSads, entries);
        // Each displacement comes with its opposite: at least 2K measured entries.
        if ((entries - unmeasured) / 2 < K) continue;
        // The check above ensures that at least K entries are measured, so v is a real SAD and the
        // unmeasured ones, being larger, never enter the score.
        const uint32_t v = selectOrderStatistic(currentSads, entries, K - 1, 0, maxSad, false);
        uint64_t score = 0;
        int64_t atMost = 0;
        for (int64_t i = 0; i < entries; ++i) {
            if (currentSads[i] <= v) {
                score += currentSads[i];
                ++atMost;
            }
        }
        // Takes surplus ties off: for 4, 2, 4, 6 and K = 2, v is 4, three entries add up to 10,
        // and 10 - 4 = 6 remains.
        if (atMost > K) score -= uint64_t{v} * static_cast<uint64_t>(atMost - K);
        // The strict comparison keeps the lower bin on equal scores.
        if (score < best) {
            best = score;
            direction = static_cast<int32_t>(e);
            bestThreshold = v;
            bestEntries = entries;
            // Swapping the pointers keeps the winner's entries without a copy; the next bin
            // overwrites the buffers of the loser.
            std::swap(currentSads, bestSads);
            std::swap(currentPairs, bestPairs);
        }
    }
    if (direction < 0) return;
    int64_t written = 0;
    for (int64_t i = 0; i < bestEntries && written < K; ++i)
        if (bestSads[i] < bestThreshold) out[written++] = bestPairs[i];
    for (int64_t i = 0; i < bestEntries && written < K; ++i)
        if (bestSads[i] == bestThreshold) out[written++] = bestPairs[i];
}

}  // namespace brelka
