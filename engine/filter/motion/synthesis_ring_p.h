// The accumulation ring of compensated-frame synthesis and the sample-type forms of its
// kernels. The ring holds 32 rows of sums, each covering frame columns -8 .. width + 7;
// frame row r (-8 .. height + 7) uses ring row (r + 8) mod 32. A block at (x, y) lays its
// 32 x 32 window over rows y - 8 .. y + 23 and columns x - 8 .. x + 23.
#pragma once

#include "engine/filter/motion/blend_weights.h"
#include "engine/kernels/motion_kernels.h"

#include <cstdint>
#include <cstring>

namespace brelka::synthesis {

inline constexpr int64_t kRingRows = 32;
inline constexpr int64_t kRingMargin = 8;

// Sample, sum and reciprocal types of each frame type, with its window table and kernels.
struct Byte {
    using Sample = uint8_t;
    using Sum = uint16_t;
    using Reciprocal = uint16_t;
    static const uint16_t* table() { return blendWeightFuncs().table8.data(); }
    static void accumulate(const MotionKernelTable& k, const Sample* block, int64_t stride, Sum* const* ring,
                           int64_t column) {
        k.accumulateWindow8(block, stride, table(), ring, column);
    }
    static void normalise(const MotionKernelTable& k, const Sum* sums, const Reciprocal* r, Sample* out, int64_t n) {
        k.normaliseRow8(sums, r, out, n);
    }
    // 65664 / sum; the sum of a covered pixel is at least 4.
    static Reciprocal reciprocal(Sum sum) {
        const uint32_t r = sum == 0 ? 0u : 65664u / sum;
        return static_cast<Reciprocal>(r < 65535u ? r : 65535u);
    }
};

struct Word {
    using Sample = uint16_t;
    using Sum = uint32_t;
    using Reciprocal = uint32_t;
    static const uint32_t* table() { return blendWeightFuncs().table16.data(); }
    static void accumulate(const MotionKernelTable& k, const Sample* block, int64_t stride, Sum* const* ring,
                           int64_t column) {
        k.accumulateWindow16(block, stride, table(), ring, column);
    }
    static void normalise(const MotionKernelTable& k, const Sum* sums, const Reciprocal* r, Sample* out, int64_t n) {
        k.normaliseRow16(sums, r, out, n);
    }
    // 2 (2147483712 / sum).
    static Reciprocal reciprocal(Sum sum) {
        const uint64_t r = sum == 0 ? 0u : 2u * (uint64_t{2147483712u} / sum);
        return static_cast<Reciprocal>(r < 0xFFFFFFFFu ? r : 0xFFFFFFFFu);
    }
};

struct Float {
    using Sample = float;
    using Sum = float;
    using Reciprocal = float;
    static const float* table() { return blendWeightFuncs().tableF.data(); }
    static void accumulate(const MotionKernelTable& k, const Sample* block, int64_t stride, Sum* const* ring,
                           int64_t column) {
        k.accumulateWindowF(block, stride, table(), ring, column);
    }
    static void normalise(const MotionKernelTable& k, const Sum* sums, const Reciprocal* r, Sample* out, int64_t n) {
        k.normaliseRowF(sums, r, out, n);
    }
    static Reciprocal reciprocal(Sum sum) { return sum > 0.0f ? 1.0f / sum : 0.0f; }
};

// Bytes of one ring of a frame `width` wide.
inline int64_t ringBytes(int64_t width, int64_t sumSize) { return kRingRows * (width + 2 * kRingMargin) * sumSize; }

template <class Sum>
class Ring {
public:
    Ring(Sum* storage, int64_t width) : storage_(storage), length_(width + 2 * kRingMargin) {}

    // Column -8 of frame row r.
    Sum* row(int64_t r) const { return storage_ + ((r + kRingMargin) & (kRingRows - 1)) * length_; }
    // Zeroes frame rows [from, to).
    void clear(int64_t from, int64_t to) const {
        for (int64_t r = from; r < to; ++r) std::memset(row(r), 0, static_cast<size_t>(length_) * sizeof(Sum));
    }
    // The 32 rows a window of a block at row y covers; the column argument of the
    // accumulation kernels is then the block's x.
    void windowRows(int64_t y, Sum** rows) const {
        for (int64_t k = 0; k < kRingRows; ++k) rows[k] = row(y - kRingMargin + k);
    }

private:
    Sum* storage_;
    int64_t length_;
};

}  // namespace brelka::synthesis
