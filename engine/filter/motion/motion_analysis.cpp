/*
 * Turns frames into per-level 8-bit detail planes, block means and block noise, and caches the
 * results in slots keyed by frame content and noise profile. A caller first runs prepare, which
 * sizes the slots for a geometry and marks those already holding one of the run's frames; analyse
 * then either returns a stored result or fills a free slot. Slot bookkeeping happens under one
 * lock, while the heavy computation runs outside it with the slot's busy flag raised. Freeing or
 * resizing the slots waits until no flag is raised, so results under construction keep their
 * memory.
 */
#include "engine/filter/motion/motion_analysis.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/thread.h"
#include "engine/kernels/motion_kernels.h"
#include "engine/filter/motion/motion_instance.h"

#include <algorithm>
#include <vector>

namespace brelka {
namespace {

constexpr uint32_t kScratchTag = 0x4D414E31;  // "MAN1": scratch plane of the detail pass
constexpr uint32_t kSlotTag = 0x4D414E32;     // "MAN2": the buffers of the analysis slots
// The low 32 bits are zero so that the number of the failing check can be or-ed in, as in kSite |
// 1.
constexpr uint64_t kSite = 0x4D414E4C'00000000ull;
constexpr int kDetailRadius = 8;
constexpr int64_t kBufferAlignment = 128;

// Smallest multiple of alignment that is not below n, for n >= 0: with 128, 130 gives 256 and 256
// stays 256.
int64_t roundUp(int64_t n, int64_t alignment) { return (n + alignment - 1) / alignment * alignment; }

// Rows are taken as width() samples apart, so the plane must hold its rows without padding.
template <class Sample>
const Sample* planeRow(const Image& frame, int plane, int64_t row) {
    return frame.planeAs<Sample>(plane) + row * frame.width();
}

// (a + b + c + d) >> 2 over the 2 x 2 samples below every sample of the coarser level.
void halvePlane(const PaddedPlane& fine, PaddedPlane& coarse) {
    // The sum of four bytes is formed as int, so it cannot overflow, and the shift rounds down: 1,
    // 2, 3 and 5 sum to 11 and give 2. The fine plane must be readable over twice the coarse width
    // and height.
    for (int64_t y = 0; y < coarse.height; ++y) {
        const uint8_t* a = fine.row(2 * y);
        const uint8_t* b = fine.row(2 * y + 1);
        uint8_t* out = coarse.row(y);
        for (int64_t x = 0; x < coarse.width; ++x)
            out[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
    }
}

}  // namespace

void setDetailPlaneGeometry(const MotionGeometry& geometry, std::span<PaddedPlane> levels) {
    // Stops at the shorter of the geometry's level count and the span; planes beyond that keep
    // their old geometry. Only the layout is set here, memory is attached separately.
    for (int64_t l = 0; l < geometry.levelCount && l < static_cast<int64_t>(levels.size()); ++l)
        levels[l].setGeometry(geometry.levelWidth[l], geometry.levelHeight[l], kMotionBorder, 1, kMotionAlignment);
}

// Whatever the sample type of the frame, the picture written is 8-bit, so the pyramid code after
// it needs a single version. Only the width x height interior is written; the borders are filled
// later by buildDetailPyramid.
void buildLumaPicture(const Image& frame, PaddedPlane& level0) {
    const MotionKernelTable& k = motionKernels();
    const int64_t w = frame.width();
    for (int64_t r = 0; r < frame.height(); ++r) {
        uint8_t* out = level0.row(r);
        switch (frame.bitDepth()) {
            case ImageBitDepth::UInt8:
                k.lumaRow8(planeRow<uint8_t>(frame, 0, r), planeRow<uint8_t>(frame, 1, r),
                           planeRow<uint8_t>(frame, 2, r), out, w);
                break;
            case ImageBitDepth::UInt16:
                k.lumaRow16(planeRow<uint16_t>(frame, 0, r), planeRow<uint16_t>(frame, 1, r),
                            planeRow<uint16_t>(frame, 2, r), out, w);
                break;
            case ImageBitDepth::Float:
                k.lumaRowF(planeRow<float>(frame, 0, r), planeRow<float>(frame, 1, r), planeRow<float>(frame, 2, r),
                           out, w);
                break;
        }
    }
}

// On entry only level 0 needs a picture; the coarser levels are derived here and their old
// contents overwritten. On return each level holds detail instead of picture samples, so running
// it twice on the same planes would take the detail of a detail.
void buildDetailPyramid(std::span<PaddedPlane> levels, GrowingMemoryStack& stack) {
    if (levels.empty()) return;
    // Every level is checked before any is written, so a rejected pyramid leaves the planes
    // untouched.
    for (const PaddedPlane& level : levels)
        if (level.width < kMotionMinimumSize || level.height < kMotionMinimumSize || !level.attached())
            reportAndThrow(kTitleAssertion, "Detail pyramid: level below one block or without memory", __func__,
                           __LINE__, kSite | 1, static_cast<uint64_t>(level.width));

    PaddedPlane scratch;
    // One scratch plane with the layout of level 0 serves all levels in turn, which relies on no
    // later level needing more bytes than the first.
    scratch.copyGeometry(levels[0]);
    uint8_t* memory = nullptr;
    MemoryStackScope buffers(stack, kScratchTag, {{&memory, scratch.sizeBytes}});

    for (size_t l = 0; l < levels.size(); ++l) {
        PaddedPlane& level = levels[l];
        // The coarser picture must be taken now, while this level still holds picture samples: the
        // column pass below overwrites them in place, and halving afterwards would build the next
        // level from detail.
        if (l + 1 < levels.size()) halvePlane(level, levels[l + 1]);

        // Horizontal box mean of the picture (borders mirrored for it) into the scratch plane,
        // then the vertical mean of that, which replaces each sample by its detail.
        level.mirrorBorders(kMotionBorder);
        // The same width, border and alignment as the level give the scratch plane the same
        // stride. detailColumns depends on that, since it receives one stride for both planes.
        scratch.setGeometry(level.width, level.height, level.border, 1, level.alignment);
        scratch.attach(memory);
        detailRowMeans(level.row(0), level.stride, scratch.row(0), scratch.stride, level.width, level.height,
                       kDetailRadius);
        // The vertical mean reaches above the first row and below the last one, so the row means
        // need mirrored rows there; the left and right borders are not needed for it.
        scratch.mirrorTopBottom(kMotionBorder);
        detailColumns(scratch.row(0), level.row(0), level.stride, level.width, level.height, kDetailRadius);
        // The borders still mirror the picture from before the column pass, so they are made again
        // from the detail.
        level.mirrorBorders(kMotionBorder);
    }
}

// Each mean array must hold blocksX * blocksY floats, stored row by row. Block positions come from
// motionBlockOrigin, which is given the frame size as well as the block index.
void measureBlockMeans(const Image& frame, int64_t blocksX, int64_t blocksY, float* mean0, float* mean1,
                       float* mean2) {
    const MotionKernelTable& k = motionKernels();
    const int64_t w = frame.width();
    const int64_t h = frame.height();
    const int64_t stride = frame.rowBytes();
    float* means[3] = {mean0, mean1, mean2};
    for (int64_t by = 0; by < blocksY; ++by) {
        const int64_t y = motionBlockOrigin(by, h);
        for (int64_t bx = 0; bx < blocksX; ++bx) {
            const int64_t x = motionBlockOrigin(bx, w);
            const int64_t index = by * blocksX + bx;
            for (int p = 0; p < 3; ++p) {
                switch (frame.bitDepth()) {
                    case ImageBitDepth::UInt8:
                        means[p][index] =
                            static_cast<float>(k.blockSum8(planeRow<uint8_t>(frame, p, y) + x, stride)) *
                            (1.0f / 256.0f);
                        break;
                    case ImageBitDepth::UInt16:
                        // The factor is 256 times smaller than for 8-bit samples, which brings
                        // both depths to one scale: an 8-bit sum of 25600 and a 16-bit sum of
                        // 6553600 both give 100.
                        means[p][index] =
                            static_cast<float>(k.blockSum16(planeRow<uint16_t>(frame, p, y) + x, stride)) *
                            (1.0f / 65536.0f);
                        break;
                    case ImageBitDepth::Float:
                        means[p][index] = k.blockSumF(planeRow<float>(frame, p, y) + x, stride) * (1.0f / 256.0f);
                        break;
                }
            }
        }
    }
}

// Each coarse value is the mean of the 2 x 2 fine values below it. Indices past the edge are
// clamped to the last row or column, which then counts twice: with fineX = 5 and coarseX = 3,
// column j = 2 reads fine column 4 as both left and right. The fine grid must not be empty.
void averageBlockMeans(const float* fine, int64_t fineX, int64_t fineY, float* coarse, int64_t coarseX,
                       int64_t coarseY) {
    for (int64_t i = 0; i < coarseY; ++i) {
        const int64_t top = std::min(2 * i, fineY - 1);
        const int64_t bottom = std::min(2 * i + 1, fineY - 1);
        for (int64_t j = 0; j < coarseX; ++j) {
            const int64_t left = std::min(2 * j, fineX - 1);
            const int64_t right = std::min(2 * j + 1, fineX - 1);
            coarse[i * coarseX + j] = (fine[top * fineX + left] + fine[top * fineX + right] +
                                       fine[bottom * fineX + left] + fine[bottom * fineX + right]) *
                                      0.25f;
        }
    }
}

// ---- FieldAnalysisState ----

FieldAnalysisState::~FieldAnalysisState() { release(); }

// The block noise depends on the noise profile as well as on the pixels, so the same frame under
// another profile must get another key. The unsigned sum simply wraps on overflow.
uint64_t FieldAnalysisState::analysisKey(const Image& frame, uint64_t profileHash) {
    return frame.ContentHash() + profileHash;
}

// Meant to be called with the lock held: flags are raised only under the lock, so a false answer
// stays true until the caller lets go of it. The acquire load pairs with the release store that
// ends a computation.
bool FieldAnalysisState::anyBusy() const {
    for (const Slot& slot : slots_)
        if (slot.busy.load(std::memory_order_acquire) != 0) return true;
    return false;
}

// The caller holds the lock and has seen no busy slot. Every pointer handed out earlier by copyOut
// is dangling after this, because the slots' memory is freed.
void FieldAnalysisState::releaseLocked() {
    for (Slot& slot : slots_) {
        slot.memory.reset();
        slot.key = 0;
        slot.filled = false;
        slot.inUse = 0;
        slot.detail = {};
        slot.blocks = {};
    }
    slotCount_ = 0;
    weights_.release();
    geometry_.reset();
    gpuVisibleMemory_ = false;
    prepared_.store(false, std::memory_order_release);
}

// Waits for running computations by polling. The lock is dropped between attempts because a
// computing thread needs it to finish, before it lowers its busy flag; holding it while waiting
// would block both sides. A thread must therefore not call this from inside its own computation.
void FieldAnalysisState::release() {
    for (;;) {
        {
            LockGuard<RecursiveSpinLock> guard(lock_);
            if (!anyBusy()) {
                releaseLocked();
                return;
            }
        }
        yieldProcessor();
    }
}

void FieldAnalysisState::allocateLocked(const MotionGeometry& geometry, bool gpuVisibleMemory) {
    // Stored before the size check, so a geometry too small to analyse is still reported by
    // geometry(), while slotCount_ stays 0 and analyse answers false.
    geometry_ = geometry;
    gpuVisibleMemory_ = gpuVisibleMemory;
    if (geometry.levelCount < 1 || geometry.width < kMotionMinimumSize || geometry.height < kMotionMinimumSize)
        return;

    std::array<PaddedPlane, kMotionMaxLevels> planes{};
    setDetailPlaneGeometry(geometry, planes);
    // Size of one slot: for each level the detail plane followed by its block arrays, every piece
    // rounded up on its own. The carving loop below has to advance by exactly these amounts, or
    // the last arrays would run past the block.
    int64_t bytes = 0;
    for (int64_t l = 0; l < geometry.levelCount; ++l)
        bytes += roundUp(planes[l].sizeBytes, kBufferAlignment) +
                 kBlockArrays * roundUp(motionBlockCount(geometry, l) * int64_t{sizeof(float)}, kBufferAlignment);

    // Two slots more than there are neighbours, up to the capacity: 4 neighbours ask for 6 slots,
    // and a negative count is treated as 0 and asks for 2.
    const int64_t count = std::min<int64_t>(std::max<int64_t>(geometry.neighbourCount, 0) + 2, kSlotCapacity);
    for (int64_t s = 0; s < count; ++s) {
        Slot& slot = slots_[s];
        void* block = gpuVisibleMemory ? enginePinnedAllocate(static_cast<size_t>(bytes), kSlotTag)
                                       : engineAllocate(static_cast<size_t>(bytes), kSlotTag);
        slot.memory.reset(static_cast<uint8_t*>(block));
        uint8_t* at = slot.memory.get();
        for (int64_t l = 0; l < geometry.levelCount; ++l) {
            slot.detail[l] = planes[l];
            slot.detail[l].attach(at);
            at += roundUp(planes[l].sizeBytes, kBufferAlignment);
            for (int a = 0; a < kBlockArrays; ++a) {
                slot.blocks[a][l] = reinterpret_cast<float*>(at);
                at += roundUp(motionBlockCount(geometry, l) * int64_t{sizeof(float)}, kBufferAlignment);
            }
        }
        slotCount_ = s + 1;
    }
    weights_.build(geometry, gpuVisibleMemory);
}

// Analyses nothing itself; it only makes the slots fit the run and decides which cached results
// are protected from reuse. Null frames and frames without a first plane are skipped.
void FieldAnalysisState::prepare(const MotionGeometry& geometry, std::span<const Image* const> frames,
                                 uint64_t profileHash, bool gpuVisibleMemory) {
    // Hash the frames before taking the lock: the first request of a content hash reads
    // the whole frame.
    std::vector<uint64_t> keys(frames.size(), 0);
    std::vector<uint8_t> present(frames.size(), 0);
    const size_t keyCount = frames.size();
    for (size_t i = 0; i < keyCount; ++i) {
        if (frames[i] == nullptr || frames[i]->plane(0) == nullptr) continue;
        keys[i] = analysisKey(*frames[i], profileHash);
        present[i] = 1;
    }

    for (;;) {
        {
            LockGuard<RecursiveSpinLock> guard(lock_);
            // The noise profile is not part of this test: a changed profile keeps the memory and
            // merely makes the old keys stop matching.
            const bool same = slotCount_ > 0 && geometry_.width == geometry.width &&
                              geometry_.height == geometry.height && geometry_.bitDepth == geometry.bitDepth &&
                              geometry_.neighbourCount == geometry.neighbourCount &&
                              gpuVisibleMemory_ == gpuVisibleMemory;
            if (same) {
                // Claims are counted afresh for this set. Slots of frames that left it drop to 0
                // and may be reused, but stay filled and can still be hit until then. A frame
                // listed twice counts 2 on the same slot. A slot still being computed is not taken
                // even at 0, since analyse also tests its busy flag.
                for (Slot& slot : slots_) slot.inUse = 0;
                for (size_t i = 0; i < keyCount; ++i) {
                    if (!present[i]) continue;
                    for (int64_t s = 0; s < slotCount_; ++s)
                        if (slots_[s].filled && slots_[s].key == keys[i]) {
                            ++slots_[s].inUse;
                            break;
                        }
                }
                break;
            }
            // Another geometry or memory kind discards every cached analysis, which has to wait
            // until no thread is writing into the slots.
            if (!anyBusy()) {
                releaseLocked();
                allocateLocked(geometry, gpuVisibleMemory);
                break;
            }
        }
        yieldProcessor();
    }
    prepared_.store(true, std::memory_order_release);
}

// Hands out pointers into the slot, not copies of the data, so the result is usable only as long
// as the slot keeps its memory and its frame. Resetting out first clears entries left from a
// geometry with more levels.
void FieldAnalysisState::copyOut(const Slot& slot, FrameAnalysis& out) const {
    out = FrameAnalysis{};
    out.levelCount = geometry_.levelCount;
    for (int64_t l = 0; l < geometry_.levelCount; ++l) {
        out.detail[l] = &slot.detail[l];
        for (int a = 0; a < kBlockArrays; ++a) out.blocks[a][l] = slot.blocks[a][l];
    }
}

// Runs without the lock; the busy flag raised by analyse gives this thread sole use of the slot's
// buffers. The block means are measured on the frame itself and the coarser ones averaged from
// them, so they do not depend on the pyramid replacing its pictures. Noise comes last because it
// needs the means of its level.
void FieldAnalysisState::compute(Slot& slot, const Image& frame, MotionInstance& instance,
                                 GrowingMemoryStack& stack) {
    // The geometry cannot change while the slot is busy: releasing waits for it.
    const MotionGeometry& g = geometry_;
    buildLumaPicture(frame, slot.detail[0]);
    measureBlockMeans(frame, g.blocksX[0], g.blocksY[0], slot.blocks[0][0], slot.blocks[1][0], slot.blocks[2][0]);
    buildDetailPyramid(std::span<PaddedPlane>(slot.detail.data(), static_cast<size_t>(g.levelCount)), stack);
    for (int64_t l = 1; l < g.levelCount; ++l)
        for (int p = 0; p < 3; ++p)
            averageBlockMeans(slot.blocks[p][l - 1], g.blocksX[l - 1], g.blocksY[l - 1], slot.blocks[p][l],
                              g.blocksX[l], g.blocksY[l]);
    for (int64_t l = 0; l < g.levelCount; ++l)
        instance.blockNoiseLevels(slot.blocks[0][l], slot.blocks[1][l], slot.blocks[2][l], motionBlockCount(g, l), l,
                                  slot.blocks[kBlockNoiseArray][l]);
}

// Returns true once the frame's analysis is stored, and with a null out does only that. Returns
// false for a frame without pixels, one that does not match the prepared geometry, or when every
// slot is claimed or busy; the caller then has no result. An exception from the computation is
// passed on after the slot is given back.
bool FieldAnalysisState::analyse(const Image& frame, MotionInstance& instance, GrowingMemoryStack& stack,
                                 FrameAnalysis* out) {
    if (frame.plane(0) == nullptr) return false;
    const uint64_t key = analysisKey(frame, instance.noiseProfileHash());
    for (;;) {
        Slot* hit = nullptr;
        Slot* taken = nullptr;
        {
            LockGuard<RecursiveSpinLock> guard(lock_);
            if (slotCount_ == 0 || frame.width() != geometry_.width || frame.height() != geometry_.height ||
                static_cast<int32_t>(frame.bitDepth()) != geometry_.bitDepth)
                return false;
            for (int64_t s = 0; s < slotCount_ && !hit; ++s)
                if (slots_[s].filled && slots_[s].key == key) hit = &slots_[s];
            if (hit) {
                // A cached analysis of a frame that left the set is claimed again, so that no
                // other frame takes its slot while it is read.
                if (hit->inUse == 0) hit->inUse = 1;
            } else {
                // The first unclaimed idle slot is taken even if it still holds an older analysis,
                // which is thereby dropped from the cache.
                for (int64_t s = 0; s < slotCount_ && !taken; ++s)
                    if (slots_[s].inUse == 0 && slots_[s].busy.load(std::memory_order_acquire) == 0)
                        taken = &slots_[s];
                if (!taken) return false;
                taken->inUse = 1;
                taken->key = key;
                // Marked filled before the work starts, so that a second thread asking for the
                // same frame finds this slot and waits instead of computing it again. Busy is
                // raised under the same lock, so nobody can see the key without the flag.
                taken->filled = true;
                taken->busy.store(1, std::memory_order_release);
            }
        }

        if (hit) {
            while (hit->busy.load(std::memory_order_acquire) != 0) yieldProcessor();
            // The key is tested again because the slot may have failed or been given to another
            // frame between the end of the wait and this lock.
            LockGuard<RecursiveSpinLock> guard(lock_);
            if (hit->filled && hit->key == key) {
                if (out) copyOut(*hit, *out);
                return true;
            }
            continue;  // the analysis waited for did not complete: look again
        }

        try {
            compute(*taken, frame, instance, stack);
        } catch (...) {
            {
                LockGuard<RecursiveSpinLock> guard(lock_);
                // The slot is emptied before busy is lowered; in the other order a waiting thread
                // could accept the unfinished data as a hit.
                taken->filled = false;
                taken->inUse = 0;
            }
            taken->busy.store(0, std::memory_order_release);
            throw;
        }
        analysesComputed_.fetch_add(1, std::memory_order_relaxed);
        // The pointers are copied while busy is still raised: once it is lowered, prepare or
        // release on another thread may free the slot.
        if (out) {
            LockGuard<RecursiveSpinLock> guard(lock_);
            copyOut(*taken, *out);
        }
        taken->busy.store(0, std::memory_order_release);
        return true;
    }
}

// Returns a copy made under the lock, since prepare may replace the geometry at any time.
MotionGeometry FieldAnalysisState::geometry() const {
    LockGuard<RecursiveSpinLock> guard(lock_);
    return geometry_;
}

int64_t FieldAnalysisState::slotCount() const {
    LockGuard<RecursiveSpinLock> guard(lock_);
    return slotCount_;
}

// An index outside the allocated slots gives 0, the same answer as an unclaimed slot.
int64_t FieldAnalysisState::slotInUse(int slot) const {
    LockGuard<RecursiveSpinLock> guard(lock_);
    return slot >= 0 && slot < slotCount_ ? slots_[slot].inUse : 0;
}

// The key has the form made by analysisKey. A slot counts as holding it from the moment it is
// taken, so true does not mean that the computation has finished.
bool FieldAnalysisState::slotHolds(int slot, uint64_t key) const {
    LockGuard<RecursiveSpinLock> guard(lock_);
    return slot >= 0 && slot < slotCount_ && slots_[slot].filled && slots_[slot].key == key;
}

}  // namespace brelka
