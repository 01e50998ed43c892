/*
 * Lays the blend windows of the block grid over samples of one and turns each pixel's weight sum
 * into a reciprocal. build allocates the plane and picks the sample type by bit depth; buildSums
 * then accumulates in a small ring of rows and writes rows out as they become final. Afterwards
 * the row table is filled with pointers into that plane, so the pointers last only until release
 * or the next build.
 */
#include "engine/filter/motion/synthesis_weights.h"

#include "engine/filter/motion/synthesis_ring_p.h"

#include <algorithm>
#include <cstring>

namespace brelka {
namespace {

constexpr uint32_t kWeightsTag = 0x4D535731;  // "MSW1"

template <class T>
void buildSums(const MotionGeometry& g, PaddedPlane& plane) {
    using Sample = typename T::Sample;
    using Sum = typename T::Sum;
    const MotionKernelTable& k = motionKernels();
    const int64_t w = g.width, h = g.height;
    const int64_t bx = g.blocksX[0], by = g.blocksY[0];

    std::vector<Sum> storage(static_cast<size_t>(synthesis::ringBytes(w, sizeof(Sum)) / int64_t{sizeof(Sum)}));
    const synthesis::Ring<Sum> ring(storage.data(), w);
    Sample ones[kBlendEntries];
    std::fill(std::begin(ones), std::end(ones), Sample{1});
    std::vector<Sum> sums(static_cast<size_t>(w));

    int64_t cleared = -synthesis::kRingMargin;
    int64_t done = 0;
    Sum* rows[synthesis::kRingRows];
    for (int64_t j = 0; j < by; ++j) {
        const int64_t y = motionBlockOrigin(j, h);
        // Neighbouring block rows overlap, so only rows that no earlier pass cleared are cleared
        // here. With origins 0 and 16 the second pass clears rows 24 to 39 and keeps the sums
        // already in rows 8 to 23.
        ring.clear(cleared, y + 24);
        cleared = y + 24;
        ring.windowRows(y, rows);
        for (int64_t i = 0; i < bx; ++i)
            T::accumulate(k, ones, kBlendWindow * int64_t{sizeof(Sample)}, rows, motionBlockOrigin(i, w));
        // The next window starts 8 rows above its origin, so rows before that are final; for a
        // next origin of 16 that is rows 0 to 7. The last block row finishes the frame.
        const int64_t limit = j + 1 < by ? motionBlockOrigin(j + 1, h) - 8 : h;
        for (; done < limit; ++done) {
            const Sum* sum = ring.row(done) + synthesis::kRingMargin;
            auto* out = plane.rowAs<typename T::Reciprocal>(done);
            for (int64_t x = 0; x < w; ++x) out[x] = T::reciprocal(sum[x]);
        }
    }
}

}  // namespace

void SynthesisWeights::release() {
    memory_.reset();
    plane_.clear();
    rows_.clear();
    distinctRows_ = 0;
}

void SynthesisWeights::build(const MotionGeometry& g, bool gpuVisibleMemory) {
    release();
    // A smaller frame leaves the table empty, so built() answers false.
    if (g.width < kMotionMinimumSize || g.height < kMotionMinimumSize) return;
    const bool bytes = g.bitDepth == static_cast<int32_t>(ImageBitDepth::UInt8);
    plane_.setGeometry(g.width, g.height, kMotionBorder, bytes ? 2 : 4, bytes ? 16 : 32);
    void* block = gpuVisibleMemory ? enginePinnedAllocate(static_cast<size_t>(plane_.sizeBytes), kWeightsTag)
                                   : engineAllocate(static_cast<size_t>(plane_.sizeBytes), kWeightsTag);
    memory_.reset(static_cast<uint8_t*>(block));
    plane_.attach(memory_.get());

    switch (static_cast<ImageBitDepth>(g.bitDepth)) {
        case ImageBitDepth::UInt8: buildSums<synthesis::Byte>(g, plane_); break;
        case ImageBitDepth::UInt16: buildSums<synthesis::Word>(g, plane_); break;
        case ImageBitDepth::Float: buildSums<synthesis::Float>(g, plane_); break;
    }

    // Each row points at the first earlier row with the same bytes.
    rows_.resize(static_cast<size_t>(g.height));
    std::vector<const uint8_t*> distinct;
    for (int64_t r = 0; r < g.height; ++r) {
        const uint8_t* row = plane_.row(r);
        const uint8_t* same = nullptr;
        for (const uint8_t* candidate : distinct)
            if (std::memcmp(candidate, row, static_cast<size_t>(plane_.rowBytes)) == 0) {
                same = candidate;
                break;
            }
        // Rows A, B, A give pointers to rows 0, 1 and 0 and a distinctRows_ of 2.
        if (!same) {
            distinct.push_back(row);
            same = row;
        }
        rows_[static_cast<size_t>(r)] = same;
    }
    distinctRows_ = static_cast<int64_t>(distinct.size());
}

}  // namespace brelka
