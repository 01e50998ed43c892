// What a stage driver keeps using of the filter instance besides its StageRun (stage_run.h):
// the scratch stacks, the stage timers and worker counts, the GPU state (failure flag, the
// device selection a lease asks for, the GPU temporal driver's view), the tile trees, the
// motion compensator and its neighbour images, and the job threads of a parallel stage
// (runParallelStage, engine_job_thread.h; runNoiseAnalysisJobs).
// The instance hands it out (FilterInstance::stageHandle()); a driver reaches nothing else of
// the instance through it. A handle is one reference wide and passed by value.
//
//   bool spatialStage(const StageRun& run, StageHandle handle, const SpatialStageData& data,
//                     GrowingMemoryStack& stack);
#pragma once

#include "engine/profile/engine_job_kind.h"

#include <cstdint>
#include <functional>
#include <span>

namespace brelka {

class EngineFilterContext;
class EngineJobThread;
class FilterInstance;
class GrowingMemoryStack;
class Image;
class MotionCompensator;
class TileTree;
struct GPUDeviceSettings;
struct NeighbourMotionResult;
struct NoiseAnalysisPlane;

// Stages whose times the instance keeps.
enum class StageTimer : int { Frame = 0, Temporal = 1, Spatial = 2 };

class StageHandle {
public:
    explicit StageHandle(FilterInstance& instance) : instance_(&instance) {}

    // One scratch stack per CPU worker (FilterInstance::ensureScratchStacks).
    GrowingMemoryStack& scratchStack(int64_t index) const;
    std::span<GrowingMemoryStack> scratchStacks() const;
    int64_t scratchStackCount() const;
    void ensureScratchStacks(int64_t count) const;

    // The stage timers and the active worker count (FilterInstance::beginStage and its
    // neighbours).
    void beginStage(StageTimer stage) const;
    void stampStageEnd(StageTimer stage) const;
    void enterStageWorker() const;
    void leaveStageWorker(StageTimer stage) const;

    // The GPU failure flag of the pass: a device failed, or could not be had; cleared with the
    // motion compensator's failure before each attempt (FilterInstance::clearFailureFlags).
    bool gpuFailed() const;
    void setGpuFailed() const;
    void clearFailureFlags() const;

    // The devices a lease asks for: the instance's selection with its choice of the GPUs
    // alone, and its benchmark mode; markDeviceSetChanged records that the leased set changed.
    GPUDeviceSettings deviceSelection() const;
    bool benchmarkMode() const;
    void markDeviceSetChanged() const;

    // The filter stages' CPU thread count (at least 1).
    int64_t cpuThreadCount() const;

    // The spatial stage's tile tree and the tile geometry of the derived plane parameters.
    TileTree& spatialTileTree() const;
    int64_t tileSize() const;
    int64_t tileOverlap() const;

    // The motion compensator (made with `progressWeight` when missing), the neighbour image
    // it compensates neighbour `index` into (null for one not made), and the render's motion
    // time.
    MotionCompensator& motionCompensator(float progressWeight) const;
    Image* neighbourImage(int64_t index) const;
    void addMotionTime(int64_t microseconds) const;

    // The temporal stage's tile tree, and what the GPU temporal driver reads of the instance
    // (its frames between beginTemporalView and endTemporalView, FilterInstance).
    TileTree& temporalTileTree() const;
    EngineFilterContext& gpuContext() const;
    void beginTemporalView(std::span<const Image* const> neighbours, std::span<const uint8_t> excluded,
                           std::span<const NeighbourMotionResult> motion, float radius) const;
    void endTemporalView() const;

private:
    friend bool runParallelStage(StageHandle handle, EngineJobKind kind, int64_t workers,
                                 const std::function<void(EngineJobThread& worker)>& prepare,
                                 const std::function<bool()>& own);
    friend bool runNoiseAnalysisJobs(StageHandle handle, EngineJobKind kind, int scales,
                                     std::span<const NoiseAnalysisPlane> planes, int64_t concurrent);
    FilterInstance* instance_;
};

// Counts a stage worker as active for its life; the last one to leave stamps the end of
// the stage.
class StageWorker {
public:
    StageWorker(StageHandle handle, StageTimer stage) : handle_(handle), stage_(stage) { handle_.enterStageWorker(); }
    ~StageWorker() { handle_.leaveStageWorker(stage_); }
    StageWorker(const StageWorker&) = delete;
    StageWorker& operator=(const StageWorker&) = delete;

private:
    StageHandle handle_;
    StageTimer stage_;
};

}  // namespace brelka
