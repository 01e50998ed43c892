// The block-matching stage object: size, normalisation planes and block accumulation.
#include "engine/filter/block_matching/sad_filter.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/parallel_for.h"
#include "engine/kernels/plane_kernels.h"
#include "engine/filter/block_matching/sad_filter_p.h"
#include "engine/filter/block_matching/sad_filter_statics.h"
#include "engine/filter/block_matching/smoothing_object.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace brelka {

// Builds two normalisation planes per pass for the current frame size and uses such planes to
// scale an overlapped, window-weighted sum of displaced source blocks. resize lays constant blocks
// on the pass's grid with the same kernel and tent window that accumulateBlocks later uses, then
// inverts the sums, so a plain multiplication turns an accumulation into an average. Both
// therefore depend on SADBlockGrid placing blocks identically. The planes live in groups held by
// frames_, and resize has to succeed before they are read.
SADBlockGrid::SADBlockGrid(const SADPassParams& params, int64_t width_, int64_t height_)
    : step(params.step()), border(params.border()), width(width_), height(height_) {
    // Rounding up keeps a partial last step covered. In pass 0, width 100 with step 8 gives 13
    // columns; x0(12) takes 92 instead of 96, less the border of 4, so the last block spans 88 to
    // 103.
    columns = width > 0 ? (width + step - 1) / step : 0;
    rows = height > 0 ? (height + step - 1) / step : 0;
}

void SADAnalysis::reset() {
    for (auto& channel : qualities)
        for (float& q : channel) q = -1.0f;
    for (auto& pass : levelLow)
        for (float& v : pass) v = -1.0f;
    for (auto& pass : levelHigh)
        for (float& v : pass) v = -1.0f;
    // The byte 0xFF reads as -1 in an int8_t, so unused pairs become (-1, -1), not the valid
    // displacement (0, 0).
    std::memset(patterns, 0xFF, sizeof(patterns));
}

SADFilter::SADFilter(int64_t width, int64_t height, GrowingMemoryStack& stack)
    : stack_(stack), frames_(std::make_unique<MemoryStackScope>(stack)) {
    resize(width, height);
}

SADFilter::~SADFilter() { release(); }

void SADFilter::release() {
    // The planes point into the stack's memory, so they are detached before the scope that owns it
    // is replaced.
    for (PaddedPlane& plane : normA_) plane.clear();
    for (PaddedPlane& plane : normB_) plane.clear();
    frames_ = std::make_unique<MemoryStackScope>(stack_);  // the old record pops its groups
    smoothing_.reset();
}

void SADFilter::resize(int64_t width, int64_t height) {
    if (width == width_ && height == height_) return;
    // The size is checked before release, so a rejected request leaves the present planes intact.
    if (width < 0 || height < 0)
        reportAndThrow(kTitleAssertion, "SAD stage: negative frame size", __func__, __LINE__, sad::kSite | 1,
                       static_cast<uint64_t>(width < 0 ? width : height));
    release();
    width_ = width;
    height_ = height;
    try {
        const MotionKernelTable& k = motionKernels();
        const SADFilterStatics& statics = sadFilterStatics();
        for (int pass = 0; pass < 2; ++pass) {
            const SADPassParams& p = kSADPassParams[pass];
            const SADDirectionalSet& set = *statics.passSet[p.setIndex];
            PaddedPlane& a = normA_[pass];
            PaddedPlane& b = normB_[pass];
            a.setGeometry(width, height, p.border(), sizeof(float), 32);
            b.copyGeometry(a);
            uint8_t* blockA = nullptr;
            uint8_t* blockB = nullptr;
            frames_->take(sad::kTagNorms, {{&blockA, a.sizeBytes}, {&blockB, b.sizeBytes}});
            a.attach(blockA);
            b.attach(blockB);
            // The kernel adds to what is there, so the sums must start at 0; a pass whose grid
            // does not fit keeps these all-zero planes.
            std::memset(blockA, 0, static_cast<size_t>(a.sizeBytes));
            std::memset(blockB, 0, static_cast<size_t>(b.sizeBytes));
            // A frame narrower than the block step has no grid for this pass.
            if (!sad::gridFits(p, width, height)) continue;

            // The coverage: every block position adds countWindow x tentWindow.
            const SADBlockGrid grid(p, width, height);
            const int64_t n = p.blockSize;
            for (int64_t by = 0; by < grid.rows; ++by)
                for (int64_t bx = 0; bx < grid.columns; ++bx)
                    (k.*p.accumulate)(set.countWindow.get(), n * static_cast<int64_t>(sizeof(float)),
                                      a.at<float>(grid.x0(bx), grid.y0(by)), a.stride, set.tentWindow.get(), 1.0f);
            // Plane A holds 1 / (dirCount x coverage); this ratio swaps dirCount for spreadCount.
            // Both passes have equal counts (16 and 16, 32 and 32), so it is 1 at present.
            const float spreadScale = static_cast<float>(p.dirCount) / static_cast<float>(p.spreadCount);
            for (int64_t y = 0; y < height; ++y) {
                float* rowA = a.rowAs<float>(y);
                float* rowB = b.rowAs<float>(y);
                for (int64_t x = 0; x < width; ++x) {
                    // Only frame pixels are inverted. The border of A keeps raw sums and that of B
                    // zeros, so neither serves as a factor there.
                    rowA[x] = 1.0f / rowA[x];
                    rowB[x] = spreadScale * rowA[x];
                }
            }
        }
    } catch (...) {
        release();
        // Size -1 keeps the early return from matching, so a later request for the same size
        // rebuilds the planes.
        width_ = height_ = -1;
        throw;
    }
}

const SmoothingObject& SADFilter::smoothing() {
    // Built on first use; the reference it returns lasts only until the next release or size
    // change.
    if (!smoothing_ || smoothing_->width() != width_ || smoothing_->height() != height_)
        smoothing_ = std::make_unique<SmoothingObject>(width_, height_);
    return *smoothing_;
}

void SADFilter::accumulateBlocks(const PaddedPlane& source, PaddedPlane& destination, const PaddedPlane& norm,
                                 const SADDisplacement* lists, int64_t count, const float* weights,
                                 const SADPassParams& p) const {
    const int64_t n = p.blockSize;
    auto fits = [&](const PaddedPlane& plane) {
        return plane.attached() && plane.width == width_ && plane.height == height_ && plane.border >= p.border() &&
               plane.sampleSize == static_cast<int64_t>(sizeof(float));
    };
    if (!fits(source) || !fits(destination) || !fits(norm) || count < 0 || count > kSADListLength ||
        !sad::gridFits(p, width_, height_)) {
        reportFatal(kTitleAssertion, "SAD stage: accumulation planes do not fit the stage", __func__, __LINE__,
                    sad::kSite | 2, static_cast<uint64_t>(count));
        return;
    }
    // Edge blocks also write into the border, so the whole allocation is cleared, not just the
    // frame.
    std::memset(destination.memory, 0, static_cast<size_t>(destination.sizeBytes));

    const MotionKernelTable& k = motionKernels();
    const float* tent = sadFilterStatics().passSet[p.setIndex]->tentWindow.get();
    const SADBlockGrid grid(p, width_, height_);
    // Displaced blocks must stay within the source's border.
    const int64_t lowest = -source.border, highestX = width_ + source.border - n,
                  highestY = height_ + source.border - n;
    std::atomic<int64_t> refused{0};
    auto accumulateRow = [&](int64_t by) {
        const int64_t y0 = grid.y0(by);
        int64_t outside = 0;
        for (int64_t bx = 0, j = by * grid.columns; bx < grid.columns; ++bx, ++j) {
            // The norm assumes weight 1 for every block, so a smaller weight lowers that block's
            // share of the result and is not averaged out.
            const float w = weights ? weights[j] : 1.0f;
            if (w == 0.0f) continue;
            const int64_t x0 = grid.x0(bx);
            float* target = destination.at<float>(x0, y0);
            // Lists are always 32 pairs apart, even when a pass uses only 16 of them.
            const SADDisplacement* list = lists + j * kSADListLength;
            for (int64_t i = 0; i < count; ++i) {
                const int64_t x = x0 + list[i].dx, y = y0 + list[i].dy;
                // With width 100, n = 16 and a source border of 4, x may run from -4 to 88. The
                // last column already starts at 88, so dx = 1 is refused there while dx = -1
                // passes.
                if (x < lowest || x > highestX || y < lowest || y > highestY) {
                    ++outside;
                    continue;
                }
                (k.*p.accumulate)(source.at<float>(x, y), source.stride, target, destination.stride, tent, w);
            }
        }
        // Rows may run on several threads, so each adds its own tally once; only the total
        // matters, hence the relaxed order.
        if (outside > 0) refused.fetch_add(outside, std::memory_order_relaxed);
    };
    if (!rowPhases_) {
        for (int64_t by = 0; by < grid.rows; ++by) accumulateRow(by);
    } else {
        // A block row reaches n = 2 steps down, so rows two apart do not overlap, except the
        // last one, pulled back inside the plane: the even rows before the last two, then the
        // odd ones, each set in parallel, then the last two rows in order.
        const int64_t phased = std::max<int64_t>(grid.rows - 2, 0);
        // With 7 rows, phased is 5: rows 0, 2, 4, then 1, 3, then 5 and 6 in order. At height 100
        // in pass 0, row 10 spans 76 to 91 and row 12 starts at 88, so those two must not run
        // together.
        for (int64_t phase = 0; phase < 2; ++phase)
            ZkParallelFor((phased - phase + 1) / 2, threads_, [&](int64_t i) { accumulateRow(2 * i + phase); });
        for (int64_t by = phased; by < grid.rows; ++by) accumulateRow(by);
    }
    for (int64_t y = 0; y < height_; ++y)
        MultiplyPlanes(destination.rowAs<float>(y), norm.rowAs<float>(y), destination.rowAs<float>(y), width_);
    // Skipped pairs are reported once as a total, after the destination is finished; the norm
    // still counts them, so the pixels they would have reached lack their share.
    if (refused.load() > 0)
        reportFatal(kTitleAssertion, "SAD stage: displacement outside the plane's border", __func__, __LINE__,
                    sad::kSite | 3, static_cast<uint64_t>(refused.load()));
}

}  // namespace brelka
