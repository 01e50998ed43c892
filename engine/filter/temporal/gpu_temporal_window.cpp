/*
 * Settles which neighbour frames a temporal window uses: it limits the radius, picks a table of
 * frame pairs and keeps the pairs whose two frames are present. Frames are named by signed offsets
 * from the central one, and sideFrameNumber maps these to the indices shared by the slots and
 * marks.
 */
#include "engine/filter/temporal/gpu_temporal_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brelka {

// Rounds up with a tolerance of about 0.05: 1.04 gives 1, 1.1 gives 2. Capping before the cast
// keeps huge values within int.
int temporalRadius(float radius, int n) {
    const float shifted = radius + 0.95f;
    const int r = shifted >= 1.0f ? static_cast<int>(std::min(shifted, 1e6f)) : 0;  // NaN and negatives give 0
    return std::clamp(r, 0, std::max(n, 0));
}

const GPUTemporalPairTable& temporalPairTable(int pairMode, int n, int r) {
    return pairMode == 1 && n >= 2 * r ? kLongPairTable : kShortPairTable;
}

// Interleaves both sides: offsets 1, -1, 2, -2 become 1, 2, 3, 4, and 0 stays 0.
int sideFrameNumber(int offset) { return offset > 0 ? 2 * offset - 1 : -2 * offset; }

std::vector<float> temporalNoiseWeights(float radius, int n) {
    std::vector<float> weights(static_cast<size_t>(2 * std::max(n, 0) + 1), radius * 0.64000005f);
    weights[0] = radius;
    return weights;
}

TemporalPairSelection selectTemporalPairs(const GPUTemporalPairTable& table, int r, int n,
                                          std::span<const int64_t> frameSlots) {
    TemporalPairSelection selection;
    n = std::clamp(n, 0, kTemporalMaxSide);
    auto present = [&](int offset) {
        if (offset == 0 || std::abs(offset) > n) return false;
        // The slots leave out the central frame, hence the minus one.
        const size_t index = static_cast<size_t>(sideFrameNumber(offset) - 1);
        return index < frameSlots.size() && frameSlots[index] >= 0;
    };
    const int64_t candidates = std::min<int64_t>(table.candidates, 16);
    for (int64_t c = 0; c < candidates && static_cast<int64_t>(selection.pairs.size()) < table.maximum; ++c) {
        const int a = static_cast<int>(table.first[static_cast<size_t>(c)]) * r;
        const int b = static_cast<int>(table.second[static_cast<size_t>(c)]) * r;
        if (!present(a) || !present(b)) continue;
        selection.pairs.push_back({a, b});
        for (const int offset : {a, b}) {
            bool& mark = selection.marked[static_cast<size_t>(sideFrameNumber(offset))];
            // A frame shared by several pairs is counted once.
            if (!mark) ++selection.frames;
            mark = true;
        }
    }
    return selection;
}

}  // namespace brelka
