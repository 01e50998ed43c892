// Pieces of the GPU motion passes that do not depend on the device kernels: the thread
// priority boost around a run, the scrambling of the noise tables copied into the pass
// object, and the conversion of the device's per-neighbour result records into the
// compensator's.
#pragma once

#include "engine/filter/frame_cache_set.h"
#include "engine/filter/gpu_engine_services.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/motion/motion_geometry.h"
#include "engine/gpu/gpu_support_launchers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace brelka {

// Raises the calling thread's priority by one step for a run when its policy allows it
// (under the default time-sharing policy the maximum equals the current priority, so no
// boost is made) and puts it back afterwards; off() and the destructor undo only a boost that
// was made.
class GpuPriorityBoost {
public:
    GpuPriorityBoost() = default;
    ~GpuPriorityBoost() { off(); }
    GpuPriorityBoost(const GpuPriorityBoost&) = delete;
    GpuPriorityBoost& operator=(const GpuPriorityBoost&) = delete;

    void on();
    void off();
    bool boosted() const { return boosted_; }

private:
    int policy_ = 0;
    int priority_ = 0;
    bool boosted_ = false;
};

// Scrambles a noise table in place (at least three words) as the pass object stores it; the
// kernels undo it with brelka_unscramble_motion_table (engine/gpu/programs/table_masks.h).
void scrambleMotionNoiseTable(std::span<uint32_t> words);
void unscrambleMotionNoiseTable(std::span<uint32_t> words);

// The device's result record of one neighbour: 19 words (76 bytes).
inline constexpr int kDeviceMotionRecordWords = static_cast<int>(kGPUMotionResultWords);

// Fills the host record from the device record: the three planes' fits (device words 1..4
// then 0 for each group of five), no mean block SAD measured (2147483648), a zero mean
// vector, and the temporal difference (device word 18, unsigned) when the record asked for
// it, else -1. The request bytes of the host record stay as they are.
void convertDeviceMotionRecord(std::span<const uint32_t, kDeviceMotionRecordWords> device,
                               NeighbourMotionResult& host);

// The noise tables of the pyramid's levels as the pass object stores them for the kernels:
// per level kGPUMotionNoiseLevelWords words (the three variance tables, then the three plane
// weights), each table scrambled on its own.
std::vector<uint32_t> packMotionNoiseTables(std::span<const MotionNoiseTables> levels);

// ---- Pass A's block search on the device ----

// The start (in 32-bit words) of each level's block records in one whole-pyramid record
// array; entry levelCount is its size. A record is the CPU's MotionBlock (17 words).
std::vector<uint64_t> motionRecordStarts(const MotionGeometry& geometry);

// The device data of one neighbour's search: the two frames' detail pyramids (levels of the
// geometry), the central frame's block noise in a whole-pyramid float array (laid out by
// blockMeanStarts), and the whole-pyramid record array that receives the blocks.
struct DeviceMotionSearch {
    std::span<const GPULumaPlane> central;
    std::span<const GPULumaPlane> neighbour;
    GPUBuffer noise;    // floats
    GPUBuffer records;  // 32-bit words
};

// The device twin of estimateNeighbourMotion: from topLevel down to level 0, each level's
// block search (prediction from the level above, none at the top), its sub-pixel refinement
// when the level holds a 32 x 32 window, and at level 0 the two smoothing phases when the
// settings ask for them; thresholds as the CPU's (motionThresholds). Queued on the calling
// thread's device; GPUError on a failed launch.
void searchDeviceMotion(MotionInstance& instance, const MotionGeometry& geometry, const DeviceMotionSearch& search,
                        int64_t topLevel);

// ---- the pass object ----

// The device buffers and parameters of one GPU motion run on the calling thread's device:
// created with the run (the frame-cache set's busy counter raised, the device buffers pushed
// on the device memory stack in one group), used by Pass A once per neighbour, and destroyed
// with the run (buffers popped, busy counter lowered), on every way out.
//
// Buffers: the ten slots (three full-frame planes that receive Pass B's compensated planes,
// three level-0 float planes that receive its compensated block means, the three
// whole-pyramid block-mean arrays and the block-noise array of the central frame), the
// result records (76 bytes per neighbour), Pass A's own (the scrambled noise tables of
// every level and the whole-pyramid block records of the neighbour being searched), the
// partials of Pass B's reductions and its blend plane (two words per sample).
class GpuMotionPass {
public:
    static constexpr uint32_t kBufferTag = 0x4D4F5041;  // "MOPA"
    static constexpr int kSlots = 10;

    GpuMotionPass(MotionCompensator& compensator, FrameCacheSet& caches, GPUApi& api, GrowingMemoryStackGPU& stack,
                  int64_t neighbourCount);
    ~GpuMotionPass();
    GpuMotionPass(const GpuMotionPass&) = delete;
    GpuMotionPass& operator=(const GpuMotionPass&) = delete;

    // The block search of one neighbour against the central frame: the central frame's block
    // means and noise once per run (from its device planes), both frames' detail pyramids
    // from the frame caches, then the levels from the coarsest to the finest.
    void passA(const Image& central, const Image& neighbour);
    // The compensated neighbour `index` of the last Pass A into `output` (made with the
    // neighbour's size, bit depth and planes) and its device result record: the level-0
    // blocks' reliability, the planes (plane 0 alone of a mono frame, whose three fits are
    // then plane 0's, as on the CPU) and the compensated block means, the brightness fits
    // and, when the result asks for it and `inner` (the next frame towards the centre, or the
    // central frame) has the neighbour's geometry, the temporal difference. The output planes
    // and the record are complete after the final pass.
    void passB(int64_t index, const Image& neighbour, const Image* inner, Image& output,
               const NeighbourMotionResult& result);
    // The end of a run: the valid flags into `flags`; when any is set, waits for the device,
    // reads every record back in one block (a temporary block of `stack`) and converts each
    // valid one into its result (convertDeviceMotionRecord; -1 for a temporal difference that
    // could not be measured). Other results keep what they hold.
    void finalPass(std::span<NeighbourMotionResult> results, std::span<uint8_t> flags, GrowingMemoryStack& stack);
    // The block records of a level of the last Pass A, read back from the device.
    std::vector<MotionBlock> levelBlocks(int64_t level);

    const GPUBuffer& slot(int index) const { return slots_[static_cast<size_t>(index)]; }
    const GPUBuffer& results() const { return results_; }

private:
    MotionCompensator& compensator_;
    FrameCacheSet& caches_;
    GPUApi& api_;
    MotionGeometry geometry_;
    std::array<GPUBuffer, kSlots> slots_{};
    GPUBuffer results_;
    GPUBuffer tables_;
    GPUBuffer records_;
    GPUBuffer partials_;  // the reductions' partials, 64-bit elements
    GPUBuffer blend_;     // Pass B's blend plane: the sums, then the weights' reciprocals
    std::unique_ptr<GPUBufferGroup> group_;
    std::vector<uint8_t> valid_;     // per neighbour: the record was written
    std::vector<uint8_t> measured_;  // per neighbour: the temporal difference was measured
    bool busy_ = false;
    bool centralMeasured_ = false;
    bool reciprocalsReady_ = false;  // the blend plane holds the run's weight reciprocals
};

// The device road of the compensator's GPU lanes: per lane, the pass object on the bound
// device and Pass A then Pass B for each of the lane's neighbours (frames of the central
// frame's size, depth and planes; mono or colour), with the cancellation tested after every
// pass, then the final pass over the records written.
// When the device's context has no frame set begun (no GPU stage of the render prepared
// it), the road prepares the frame caches for the run itself (beginFrame with the run's
// frames and the device's job memory) and ends that frame set after its motion stage; a
// frame set a driver began is used as it is and left begun. `onLevelZero`, when set,
// receives each searched neighbour's level-0 blocks after Pass A (the tests compare them
// with the CPU's).
class GpuMotionRoad final : public MotionGpuRoad {
public:
    void compensate(MotionCompensator& compensator, const MotionRun& run, MotionLaneSource& lanes,
                    GpuThreadBinding& binding, GrowingMemoryStack& stack) override;

    std::function<void(int64_t neighbour, std::vector<MotionBlock> blocks)> onLevelZero;
};

}  // namespace brelka
