/*
 * Builds the displacement lists, direction bins and blending windows that the block-matching stage
 * reads. An offset set allocates its arrays, then fills both lists from one disc scan and computes
 * the windows. A directional set runs that build first, because its bins hold indices into the
 * finished near list, and then sorts each displacement into bins together with its opposite. The
 * constructor builds two directional sets and a plain ring, and the rest of the program reaches
 * them through one accessor that returns a const reference.
 */
#include "engine/filter/block_matching/sad_filter_statics.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/zk_static.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace brelka {
namespace {

// Allocation tags of the tables.
constexpr uint32_t kTagNearList = 0x53414401;
constexpr uint32_t kTagFarList = 0x53414402;
constexpr uint32_t kTagTentWindow = 0x53414403;
constexpr uint32_t kTagCountWindow = 0x53414404;
constexpr uint32_t kTagBins = 0x53414405;
constexpr uint32_t kTagBinCounts = 0x53414406;

constexpr uint64_t kSite = 0x53414453'00000000ull;  // "SADS" call sites

// Constructs no elements, so the caller must write each value before reading it. The returned
// array owns the block and frees it through engineFree.
template <class T>
EngineArray<T> allocateArray(int64_t count, uint32_t tag) {
    return EngineArray<T>(static_cast<T*>(engineAllocate(static_cast<size_t>(count) * sizeof(T), tag)));
}

// Answers 1 for n of 1 or less, keeps exact powers, and turns 224 into 256.
int64_t powerOfTwoAtLeast(int64_t n) {
    int64_t p = 1;
    while (p < n) p *= 2;
    return p;
}

// The displacements of one list into x[] and y[]; answers their number.
int64_t buildList(int32_t* x, int32_t* y, int64_t minRadius, int64_t radius, int64_t capacity) {
    int64_t count = 0;
    // For integers, d <= r (r + 1) means a distance below r + 0.5, which rounds the disc's edge.
    // With radius 8 the limit is 72, so (8, 2) at 68 is kept and (8, 3) at 73 is not. Any minimum
    // radius of 1 or more drops (0, 0).
    const int64_t lower = minRadius * minRadius, upper = radius * (radius + 1);
    for (int64_t dy = -radius; dy <= radius; ++dy) {
        for (int64_t dx = -radius; dx <= radius; ++dx) {
            const int64_t d = dx * dx + dy * dy;
            if (d < lower || d > upper) continue;
            // Tested before the write, so a list of exactly `capacity` entries is accepted.
            if (count == capacity)
                reportAndThrow(kTitleAssertion, "SAD statics: displacement list over capacity", __func__, __LINE__,
                               kSite | 1, static_cast<uint64_t>(radius));
            x[count] = static_cast<int32_t>(dx);
            y[count] = static_cast<int32_t>(dy);
            ++count;
        }
    }
    return count;
}

// Index of the first (x, y) of the near list, or -1.
int64_t findIndex(const SADOffsetSet& set, int32_t x, int32_t y) {
    for (int64_t i = 0; i < set.nearCount; ++i)
        if (set.nearX[i] == x && set.nearY[i] == y) return i;
    return -1;
}

// The direction bins of a set under construction.
class BinBuilder {
public:
    explicit BinBuilder(SADDirectionalSet& set) : set_(set) {}

    // Adds a displacement and its opposite (in that order), skipping indices the bin holds.
    // A pair that does not fit is left out whole, so every bin stays symmetric.
    void addPair(int64_t direction, int64_t index, int64_t opposite) {
        int32_t* row = set_.bins.get() + direction * SADDirectionalSet::kBinCapacity;
        int32_t& count = set_.binCounts[direction];
        // Both tests precede the writes, since the number of free entries needed decides whether
        // anything is stored. A displacement that is its own opposite needs one entry, not two.
        const bool hasIndex = holds(row, count, index);
        const bool hasOpposite = index == opposite || holds(row, count, opposite);
        const int32_t needed = (hasIndex ? 0 : 1) + (hasOpposite ? 0 : 1);
        if (count + needed > SADDirectionalSet::kBinCapacity) {
            // Counts refused calls, not distinct pairs: the same pair can be refused again from
            // its opposite or by another rule.
            ++overflows_;
            return;
        }
        if (!hasIndex) row[count++] = static_cast<int32_t>(index);
        if (!hasOpposite) row[count++] = static_cast<int32_t>(opposite);
    }

    int64_t overflows() const { return overflows_; }

private:
    static bool holds(const int32_t* row, int32_t count, int64_t index) {
        return std::find(row, row + count, static_cast<int32_t>(index)) != row + count;
    }

    SADDirectionalSet& set_;
    int64_t overflows_ = 0;
};

}  // namespace

void SADOffsetSet::build(int64_t minRadius, int64_t nearRadius_, int64_t farRadius_, int64_t fill,
                         int64_t windowSize_, int64_t capacity_) {
    // Makes a repeated build start from empty arrays.
    release();
    nearRadius = nearRadius_;
    farRadius = farRadius_;
    windowSize = windowSize_;
    capacity = capacity_;
    nearBuffer = allocateArray<int32_t>(2 * capacity, kTagNearList);
    farBuffer = allocateArray<int32_t>(2 * capacity, kTagFarList);
    nearX = nearBuffer.get();
    // The y values start at `capacity`, not at the count, so their position is fixed before the
    // list is built.
    nearY = nearBuffer.get() + capacity;
    farX = farBuffer.get();
    farY = farBuffer.get() + capacity;
    nearCount = buildList(nearX, nearY, minRadius, nearRadius, capacity);
    farCount = buildList(farX, farY, minRadius, farRadius, capacity);
    countPow2 = powerOfTwoAtLeast(std::max(nearCount, farCount));

    const int64_t n = windowSize, h = n / 2;
    tentWindow = allocateArray<float>(n * n, kTagTentWindow);
    countWindow = allocateArray<float>(n * n, kTagCountWindow);
    // For even n this is h * h, the product at the centre. With n = 16 it is 64; the element at
    // (4, 4) is 4 * 4 / 64 = 0.25, and the four windows overlapping there add up to 1.
    const float divisor = static_cast<float>(n * h / 2);
    for (int64_t k = 0; k < n; ++k) {
        for (int64_t l = 0; l < n; ++l) {
            const int64_t product = (h - std::abs(k - h)) * (h - std::abs(l - h));
            tentWindow[k * n + l] = static_cast<float>(product) / divisor;
            countWindow[k * n + l] = static_cast<float>(fill);
        }
    }
}

void SADOffsetSet::release() {
    nearBuffer.reset();
    farBuffer.reset();
    tentWindow.reset();
    countWindow.reset();
    // These point into the buffers just freed, so they are cleared with them; the zero counts make
    // both candidate lists empty. Radii and sizes keep their last values.
    nearX = nearY = farX = farY = nullptr;
    nearCount = farCount = 0;
}

void SADDirectionalSet::build(int64_t minRadius, int64_t nearRadius_, int64_t farRadius_, int64_t binCount_,
                              bool neighbourRule, int64_t fill, int64_t windowSize_) {
    release();
    SADOffsetSet::build(minRadius, nearRadius_, farRadius_, fill, windowSize_, kListCapacity);
    binCount = binCount_;
    stripRadius = nearRadius_;
    bins = allocateArray<int32_t>(binCount * kBinCapacity, kTagBins);
    binCounts = allocateArray<int32_t>(binCount, kTagBinCounts);
    // Zero is also a valid near-list index, so a reader must stop at the bin's count.
    std::fill(bins.get(), bins.get() + binCount * kBinCapacity, 0);
    // addPair appends at these counts, so they must be zero before the first pair.
    std::fill(binCounts.get(), binCounts.get() + binCount, 0);
    maxBinCount = 0;

    const double pi = std::numbers::pi;
    const double step = pi / static_cast<double>(binCount);
    // The division is an integer one: radius 8 gives 8 with the neighbour rule and 4 without.
    const double stripWidth = static_cast<double>(stripRadius / (2 - (neighbourRule ? 1 : 0)));
    BinBuilder builder(*this);
    for (int64_t i = 0; i < nearCount; ++i) {
        const int32_t x = nearX[i], y = nearY[i];
        const int64_t opposite = findIndex(*this, -x, -y);
        if (opposite < 0)
            reportAndThrow(kTitleAssertion, "SAD statics: displacement list not symmetric", __func__, __LINE__,
                           kSite | 2, static_cast<uint64_t>(i));

        // Half a step is added so that bin 0 straddles the horizontal. The sum can reach 2 pi +
        // step / 2, hence two subtractions. With 8 bins, (8, 0) and (-8, 0) both end at step / 2,
        // in bin 0.
        double u = std::atan2(static_cast<double>(y), static_cast<double>(x)) + pi + step / 2;
        if (u >= pi) u -= pi;
        if (u >= pi) u -= pi;
        // u / step may round up to binCount right below pi, which is the direction of bin 0.
        const int64_t primary = static_cast<int64_t>(u / step) % binCount;
        builder.addPair(primary, i, opposite);

        if (neighbourRule) {
            const double centre = (static_cast<double>(primary) + 0.5) * step;
            // Bins wrap because directions repeat after pi, so bin 0 and the last bin are
            // neighbours. With 8 bins, (5, 2) has u / step of about 1.47: its primary bin is 1
            // and, lying below 1.5, it also enters bin 0. A value exactly on the centre enters
            // both neighbours.
            if (u >= centre) builder.addPair((primary + 1) % binCount, i, opposite);
            if (u <= centre) builder.addPair((primary - 1 + binCount) % binCount, i, opposite);
        }

        for (int64_t d = 0; d < binCount; ++d) {
            const double a1 = static_cast<double>(d) * step - step / 2;
            const double a2 = static_cast<double>(d + 1) * step - step / 2;
            const double p1x = stripWidth * std::cos(a1), p1y = stripWidth * std::sin(a1);
            const double p2x = stripWidth * std::cos(a2), p2y = stripWidth * std::sin(a2);
            const double dirX = -(p1x + p2x), dirY = -(p1y + p2y);
            // The two cross products tell on which side of two lines the displacement lies; the
            // lines run parallel to the bin's centre line through its edge points at stripWidth.
            // Opposite signs, or zero, mean it is between or on them. For width 8 and 8 bins the
            // half-width is 8 sin(pi / 16), about 1.56, so bin 0 takes the rows y = -1, 0 and 1.
            const double cross1 = (y - p1y) * dirX - dirY * (x - p1x);
            const double cross2 = (y - p2y) * dirX - dirY * (x - p2x);
            if (cross1 * cross2 <= 0.0) builder.addPair(d, i, opposite);
        }

        maxBinCount = std::max<int64_t>(maxBinCount, binCounts[primary]);
    }
    // 32 stays 32 and 33 becomes 64.
    maxBinCount32 = (maxBinCount + 31) & ~int64_t{31};
    maxBinCountPow2 = powerOfTwoAtLeast(maxBinCount);
    if (builder.overflows() > 0)
        reportFatal(kTitleAssertion, "SAD statics: direction bin full", __func__, __LINE__, kSite | 3,
                    static_cast<uint64_t>(builder.overflows()));
}

void SADDirectionalSet::release() {
    bins.reset();
    binCounts.reset();
    SADOffsetSet::release();
}

SADFilterStatics::SADFilterStatics() {
    // Members release themselves when a later build throws.
    setA.build(1, 8, 8, 8, true, 16, 16);
    setB.build(2, 16, 16, 16, true, 32, 32);
    // The disc holds 1885 points, of which 45 are nearer than 4, leaving 1840 per list: within the
    // capacity of 1856, with countPow2 at 2048.
    ring.build(4, 24, 24, 24, 32, 1856);
    // The pointers refer to members of this same object, so a copy would still point at the sets
    // of its source.
    passSet = {&setA, &setB};
}

SADFilterStatics::~SADFilterStatics() {
    ring.release();
    setB.release();
    setA.release();
}

namespace {

// Priority 50: the engine's tables, destroyed after the services that use them.
constinit ZkStatic<SADFilterStatics> sadStaticsHolder{50, 0x5AD57A71u};

}  // namespace

const SADFilterStatics& sadFilterStatics() { return sadStaticsHolder.get(); }

}  // namespace brelka
