// MotionCompensator: brings every neighbour of a frame set into register with the central
// frame. Each neighbour's motion is estimated block by block on the 8-bit detail pyramids
// of the two frames, and a motion-compensated copy of it is synthesised into the output
// frame the caller hands over, together with brightness fits and match statistics.
//
// One compensator serves one render. It keeps the frame analyses (detail pyramid, block
// means, block noise levels) per video field, keyed by frame content and noise profile, so
// frames that stay in the set from one render to the next are analysed once; the frame
// feed may analyse incoming frames ahead of the render (precompute).
//
//   MotionCompensator compensator(&job, motionInstance, 0.2f);  // job: the filter instance
//   compensator.setCancel(&job);
//   int ok = compensator.compensateNeighbours(neighbours, outputs, central, /*field=*/0,
//                                             /*fillOutside=*/false, 0, results, devices, stacks);
//
// Neighbour arrays are in engine order: +1, -1, +2, -2, ... (time offsets from the central
// frame). Neighbours run in parallel on lanes: one per leased GPU device (when a GPU road
// is installed) and a group of CPU threads that take neighbours from a shared counter.
#pragma once

#include "engine/core/image.h"
#include "engine/filter/cancellation.h"
#include "engine/filter/gpu_thread_binding.h"
#include "engine/filter/job_progress.h"
#include "engine/filter/motion/motion_analysis.h"
#include "engine/filter/motion/motion_block.h"
#include "engine/filter/motion/motion_geometry.h"
#include "engine/filter/motion/motion_instance.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace brelka {

class GrowingMemoryStack;
class MotionCompensator;

// How the brightness of a compensated plane relates to the central frame's:
// central ~ gain x compensated + offset.
struct PlaneBrightnessFit {
    float gain = 1.0f;
    float offset = 0.0f;
    float errorBefore = 0.0f;      // mean |compensated - central| of the block means
    float errorAfter = 0.0f;       // the same after the fit
    float reliablePercent = 0.0f;  // share of the blocks whose match was reliable
};
static_assert(sizeof(PlaneBrightnessFit) == 20);

// The mean block cost of a result whose road does not measure it (the device road): the
// checks that read it leave such a neighbour out.
inline constexpr float kMeanSadNotMeasured = 2147483648.0f;

// The outcome of one neighbour (owned by the caller; the caller sets the two request
// bytes before the run).
struct NeighbourMotionResult {
    PlaneBrightnessFit fit[3];
    float meanSad = 0.0f;      // mean level-0 block SAD / 256, or kMeanSadNotMeasured
    float meanVectorX = 0.0f;  // mean vector of the reliable level-0 blocks (0 when none)
    float meanVectorY = 0.0f;
    uint8_t wantTemporalDifference = 0;  // request: measure temporalDifference
    uint8_t equaliseFits = 0;            // request: give every plane the mean gain and offset
    // The neighbour could not be analysed (no cache slot, or a frame that does not match
    // the central one): its output holds an unchanged copy and the temporal stage must
    // leave it out, as it does with an outlier.
    uint8_t unusable = 0;
    uint8_t reserved[5] = {};
    // Mean zero-motion block SAD between this neighbour and the next frame towards the
    // centre on the same side; -1 when not requested.
    int64_t temporalDifference = -1;
};
static_assert(sizeof(NeighbourMotionResult) == 88);
static_assert(offsetof(NeighbourMotionResult, wantTemporalDifference) == 72);
static_assert(offsetof(NeighbourMotionResult, temporalDifference) == 80);

// The arguments of one compensation run, as the lanes and the GPU road see them.
struct MotionRun {
    std::span<const Image* const> neighbours;
    std::span<Image* const> outputs;
    const Image* central = nullptr;
    std::span<NeighbourMotionResult> results;
    GpuDeviceSet devices;
    std::span<GrowingMemoryStack> stacks;  // one per thread; lane k uses stack k
};

// The lanes of a run: neighbour i goes to GPU lane laneOfNeighbour[i] (0 .. gpuLanes - 1)
// or, for -1, to the CPU lanes.
struct MotionLanes {
    int64_t gpuLanes = 0;
    int64_t cpuThreads = 0;
    std::vector<int64_t> laneOfNeighbour;

    int64_t threads() const { return gpuLanes + cpuThreads; }
};

// D = min(devices, neighbours); the CPU road (not gpuOnly) has max(0, min(neighbours,
// threads) - D) CPU threads, the GPU-only road none. Neighbour i goes to lane
// i mod (D + 1 if there are CPU threads); lanes of D or more are the CPU lanes (-1). Lanes
// and threads are capped by threadLimit (the memory stacks there are).
MotionLanes assignMotionLanes(int64_t neighbourCount, int64_t deviceCount, int64_t configuredThreads, bool gpuOnly,
                              int64_t threadLimit);

// The neighbour whose frame is the next one towards the centre on the same side of
// neighbour i, or -1 for the central frame. In engine order (+1, -1, +2, -2, ...) and in
// the order -1, +1, -2, +2, ... alike, neighbours 0 and 1 are the central frame's direct
// neighbours and neighbour i >= 2 lies one step further out than neighbour i - 2.
constexpr int64_t neighbourTowardsCentre(int64_t i) { return i >= 2 ? i - 2 : -1; }

// The per-neighbour motion work of the CPU lanes: block search, synthesis with the
// brightness fit, and its damping.
class NeighbourMotionSteps {
public:
    virtual ~NeighbourMotionSteps() = default;
    // Searches every level from `topLevel` down to 0; blocks[l] holds the level's blocks
    // (their predicted vectors and candidates at the top level are cleared). False when
    // the run was cancelled.
    virtual bool estimate(MotionCompensator& compensator, const FrameAnalysis& neighbour,
                          const FrameAnalysis& central, std::span<MotionBlock* const> blocks, int64_t neighbourIndex,
                          int64_t topLevel) = 0;
    // Writes the compensated neighbour into `output` from the level-0 blocks and fills the
    // result's brightness fits. False when the output could not be made.
    virtual bool synthesise(MotionCompensator& compensator, const Image& neighbour, Image& output,
                            const MotionBlock* blocks, int64_t blocksX, int64_t blocksY,
                            NeighbourMotionResult& result, GrowingMemoryStack& stack) = 0;
    // Damps the brightness fit of a finished neighbour (also of the GPU road's results).
    virtual void dampFit(NeighbourMotionResult& result) = 0;
};

// The GPU lanes a device road call serves: each call of `next` hands out the neighbours of
// the next lane no road call has taken yet; empty when none is left or the run stops.
class MotionLaneSource {
public:
    virtual ~MotionLaneSource() = default;
    virtual std::vector<int64_t> next() = 0;
};

// The device road of the threads that hold a GPU device: compensates the neighbours of the
// lanes it takes from `lanes`, until none is left, on the device the calling thread is bound
// to, filling their outputs and results. A device's frame set has one motion stage, so a
// device serves at most one call per run and that call takes every lane it can get. Device
// failures throw GPUError.
class MotionGpuRoad {
public:
    virtual ~MotionGpuRoad() = default;
    virtual void compensate(MotionCompensator& compensator, const MotionRun& run, MotionLaneSource& lanes,
                            GpuThreadBinding& binding, GrowingMemoryStack& stack) = 0;
};

class MotionCompensator {
public:
    // `progress` (may be null) receives progressWeight in total over a run.
    MotionCompensator(JobProgress* progress, MotionInstance& instance, float progressWeight);
    // Waits for running analyses and frees both field states.
    virtual ~MotionCompensator();
    MotionCompensator(const MotionCompensator&) = delete;
    MotionCompensator& operator=(const MotionCompensator&) = delete;

    // The object asked whether the user cancelled (none at construction).
    void setCancel(CancellationSource* cancel) { cancel_ = cancel; }
    // The per-neighbour work of the CPU lanes; null restores the block search and tent-window
    // synthesis the compensator starts with.
    void setSteps(NeighbourMotionSteps* steps);
    // The device road; without one, leased devices are not used for motion work and every
    // neighbour runs on the CPU lanes.
    void setGpuRoad(MotionGpuRoad* road) { gpuRoad_ = road; }

    // Forgets that the field states match a frame set and enables the CPU analysis.
    void invalidate();
    // 1 when the CPU analysis is disabled for the frame set; otherwise whether the field's
    // state (field 2: the second state, else the first) is prepared.
    int analysisStatus(int32_t field) const;
    // Analyses a frame into the field's cache ahead of the render, when the analysis is
    // enabled and the frame's size and bit depth are those of the field's state.
    void precompute(const Image& frame, int32_t field);

    // Compensates every neighbour into its output frame and fills `results` (the request
    // bytes are kept). `field` 0 is a whole frame, 1 and 2 one field of an interlaced frame
    // (field 2 uses the second cache). `stacks` holds one memory stack per thread. Answers
    // 1 on success and 0 when cancelled, failed on a GPU, or given inconsistent arguments.
    int compensateNeighbours(std::span<const Image* const> neighbours, std::span<Image* const> outputs,
                             const Image& central, int32_t field, bool fillOutside, int64_t centralValue,
                             std::span<NeighbourMotionResult> results, const GpuDeviceSet& devices,
                             std::span<GrowingMemoryStack> stacks);

    void clearFailure() { failed_.store(0, std::memory_order_relaxed); }
    bool failed() const { return failed_.load(std::memory_order_relaxed) != 0; }

    // ---- for the motion steps and the GPU road ----
    MotionInstance& instance() { return instance_; }
    const MotionGeometry& geometry() const { return geometry_; }
    int64_t centralValue() const { return centralValue_; }
    const FrameAnalysis& centralAnalysis() const { return central_; }
    FieldAnalysisState* activeState() { return activeState_; }
    const MotionLanes& lanes() const { return lanes_; }
    int64_t cpuThreads() const { return lanes_.cpuThreads; }
    // CPU lanes still taking neighbours (at least 1 while a lane asks).
    int64_t activeLanes() const { return activeLanes_.load(std::memory_order_relaxed); }
    // GPU lanes the devices' road calls served in the last run.
    int64_t servedGpuLanes() const { return servedGpuLanes_.load(); }
    // Marks the reliable level-0 blocks (valid, cost within (0.1, 1.66) x the mean cost) and
    // stores the mean cost and the reliable blocks' mean vector in the result.
    static void markReliable(MotionBlock* blocks, int64_t count, NeighbourMotionResult& result);
    // Leaves a neighbour of the current run out: its record holds no fit and is marked
    // unusable, its output an unchanged copy of the frame.
    void markUnusable(int64_t neighbour);
    // The cancel object reports cancellation, or the run failed.
    bool stopRequested();
    bool cancelRequested();

    // ---- state for tests ----
    const FieldAnalysisState& fieldState(int index) const { return fieldStates_[index]; }
    bool analysisEnabled() const { return analysisEnabled_.load(std::memory_order_acquire); }

protected:
    // Runs lane(0) .. lane(count - 1), each once, on the calling thread and pool workers. The
    // pool runs a lane that gets no worker on the calling thread after lane 0; the lanes
    // must come out right in any order and overlap.
    virtual void runLanes(int64_t count, const std::function<void(int64_t index)>& lane);

private:
    class GpuLanes;

    void initResults(std::span<NeighbourMotionResult> results);
    bool usableFrame(const Image* frame) const;
    void laneWork(int64_t threadIndex);
    void gpuLaneWork(int64_t lane, GpuThreadBinding& binding, GrowingMemoryStack& stack);
    // The neighbours of GPU lane `lane`.
    std::vector<int64_t> gpuLaneNeighbours(int64_t lane) const;
    // Marks the calling thread's device as serving the run; false when it already did.
    bool takeDeviceForRun();
    void cpuLaneWork(GrowingMemoryStack& stack);
    // False when the lane must stop (cancelled or failed).
    bool processNeighbour(int64_t neighbour, std::span<MotionBlock* const> blocks, GrowingMemoryStack& stack);
    int64_t temporalDifference(int64_t neighbour, const FrameAnalysis& analysis, GrowingMemoryStack& stack);
    void addProgress();

    JobProgress* progress_;
    MotionInstance& instance_;
    float progressWeight_;
    CancellationSource* cancel_ = nullptr;
    NeighbourMotionSteps* steps_;
    MotionGpuRoad* gpuRoad_ = nullptr;

    std::array<FieldAnalysisState, 2> fieldStates_;
    std::atomic<bool> analysisEnabled_{true};
    FieldAnalysisState* activeState_ = nullptr;
    int64_t centralValue_ = 0;
    FrameAnalysis central_{};
    MotionGeometry geometry_{};
    MotionLanes lanes_;
    const MotionRun* run_ = nullptr;

    std::atomic<int64_t> nextNeighbour_{0};
    std::atomic<int64_t> activeLanes_{0};
    std::atomic<int64_t> nextGpuLane_{0};
    std::atomic<int64_t> servedGpuLanes_{0};
    std::atomic<uint64_t> servedDevices_{0};  // bit s: the device in manager slot s served a road call
    std::atomic<int64_t> cpuLaneEntries_{0};
    std::atomic<uint8_t> failed_{0};
};

}  // namespace brelka
