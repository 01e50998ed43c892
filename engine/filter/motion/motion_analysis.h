// Per-frame analyses of the motion compensator: the 8-bit detail pyramid of a frame, the
// mean of every 16 x 16 block of each level in planes 0, 1 and 2, and each block's noise
// level; and the cache that keeps them per video field across renders.
//
// Detail pyramid: level 0 is the frame's luma (plane0 + 2 plane1 + plane2) / 4 in 8 bits;
// level l + 1 is level l averaged 2 x 2 (truncating). Each level is then replaced by its
// detail: clamp(128 + m - p, 0, 255) with m the 17 x 17 box mean around the sample p, and
// its borders (8 pixels) are mirrored so that searches may reach outside the picture.
//
// Cache: a FieldAnalysisState holds up to 12 slots, each keyed by the frame's content hash
// plus the noise profile's hash. A frame already analysed (or being analysed by another
// thread, which is waited for) is not analysed again; when every slot is taken, analyse()
// answers false and the caller must not use the frame's analysis.
#pragma once

#include "engine/core/image.h"
#include "engine/runtime/allocator.h"
#include "engine/runtime/locks.h"
#include "engine/filter/motion/motion_geometry.h"
#include "engine/filter/planes/padded_plane.h"
#include "engine/filter/motion/synthesis_weights.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace brelka {

class GrowingMemoryStack;
class MotionInstance;

// Index of the block noise levels among a level's block arrays (after the means of planes
// 0, 1 and 2).
inline constexpr int kBlockNoiseArray = 3;
inline constexpr int kBlockArrays = 4;

// The per-level pointers of one analysed frame, valid while the frame stays in the cache
// (its slot is in use by the current frame set).
struct FrameAnalysis {
    int64_t levelCount = 0;
    std::array<const PaddedPlane*, kMotionMaxLevels> detail{};
    // [0..2][level]: block means of planes 0, 1, 2 in 8-bit units; [3][level]: noise levels.
    std::array<std::array<const float*, kMotionMaxLevels>, kBlockArrays> blocks{};

    const PaddedPlane& level(int64_t l) const { return *detail[l]; }
    const float* noise(int64_t l) const { return blocks[kBlockNoiseArray][l]; }
};

// ---- the analysis steps (shared with the motion noise floor) ----

// Sets up one 8-bit plane per level of the geometry (border 8, alignment 32), no memory.
void setDetailPlaneGeometry(const MotionGeometry& geometry, std::span<PaddedPlane> levels);

// Writes the frame's 8-bit luma rows into the picture of `level0` (same size as the frame).
void buildLumaPicture(const Image& frame, PaddedPlane& level0);

// From level 0 holding the luma picture: makes every further level by 2 x 2 averaging,
// turns each level into its detail plane and mirrors its borders. `levels` are the levels
// of one pyramid (each half the size of the one before); the scratch plane comes from
// `stack`.
void buildDetailPyramid(std::span<PaddedPlane> levels, GrowingMemoryStack& stack);

// Level-0 block means of the frame's planes 0, 1, 2 in 8-bit units, blocksX x blocksY each.
void measureBlockMeans(const Image& frame, int64_t blocksX, int64_t blocksY, float* mean0, float* mean1,
                       float* mean2);

// Block means of a coarser level: the mean of the 2 x 2 finer blocks below each block, the
// right and lower children clamped to the finer grid.
void averageBlockMeans(const float* fine, int64_t fineX, int64_t fineY, float* coarse, int64_t coarseX,
                       int64_t coarseY);

// ---- the cache of one field ----

class FieldAnalysisState {
public:
    static constexpr int kSlotCapacity = 12;

    FieldAnalysisState() = default;
    // Waits for running analyses, then frees the buffers.
    ~FieldAnalysisState();
    FieldAnalysisState(const FieldAnalysisState&) = delete;
    FieldAnalysisState& operator=(const FieldAnalysisState&) = delete;

    // The cache key of a frame: its content hash plus the profile hash.
    static uint64_t analysisKey(const Image& frame, uint64_t profileHash);

    // Makes the state serve a frame set: `frames` are the neighbours followed by the
    // central frame. With the same size, bit depth, neighbour count and memory kind as
    // before, the slots of frames in the set stay in use (counted per frame) and every
    // other slot becomes free, keeping its analysis for a later hit; otherwise the buffers
    // are made anew for neighbourCount + 2 slots (at most 12), with the synthesis weights of
    // the frame size. Sets `prepared`.
    void prepare(const MotionGeometry& geometry, std::span<const Image* const> frames, uint64_t profileHash,
                 bool gpuVisibleMemory);

    // Finds or computes the frame's analysis and, when `out` is given, copies its
    // pointers. False when the frame does not fit the state (size or bit depth differ, no
    // planes, no buffers) or when every slot is taken. Safe from several threads at once.
    bool analyse(const Image& frame, MotionInstance& instance, GrowingMemoryStack& stack, FrameAnalysis* out);

    // Waits until no slot is being computed, then frees every buffer and clears the
    // geometry and `prepared`.
    void release();

    bool prepared() const { return prepared_.load(std::memory_order_acquire); }
    void clearPrepared() { prepared_.store(false, std::memory_order_release); }

    // ---- state for the compensator and tests ----
    MotionGeometry geometry() const;
    int64_t slotCount() const;
    int64_t slotInUse(int slot) const;
    bool slotHolds(int slot, uint64_t key) const;
    bool gpuVisibleMemory() const { return gpuVisibleMemory_; }
    // The reciprocal weight sums of the synthesis (valid while the state is prepared).
    const SynthesisWeights& weights() const { return weights_; }
    // Analyses computed since the state was made (cache hits do not count).
    int64_t analysesComputed() const { return analysesComputed_.load(std::memory_order_relaxed); }

private:
    struct EngineBlockFree {
        void operator()(uint8_t* block) const noexcept { engineFree(block); }
    };

    struct Slot {
        uint64_t key = 0;
        bool filled = false;  // key names a computed (or running) analysis
        int64_t inUse = 0;
        std::atomic<uint8_t> busy{0};
        std::array<PaddedPlane, kMotionMaxLevels> detail{};
        std::array<std::array<float*, kMotionMaxLevels>, kBlockArrays> blocks{};
        std::unique_ptr<uint8_t, EngineBlockFree> memory;
    };

    bool anyBusy() const;
    void releaseLocked();
    void allocateLocked(const MotionGeometry& geometry, bool gpuVisibleMemory);
    void compute(Slot& slot, const Image& frame, MotionInstance& instance, GrowingMemoryStack& stack);
    void copyOut(const Slot& slot, FrameAnalysis& out) const;

    mutable RecursiveSpinLock lock_;
    std::array<Slot, kSlotCapacity> slots_{};
    int64_t slotCount_ = 0;
    MotionGeometry geometry_{};
    SynthesisWeights weights_;
    bool gpuVisibleMemory_ = false;
    std::atomic<bool> prepared_{false};
    std::atomic<int64_t> analysesComputed_{0};
};

}  // namespace brelka
