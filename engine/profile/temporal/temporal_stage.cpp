// The temporal stage's driver: the temporal tile tree of the frame, the workers, and the
// worker part that job kind 2 runs.
#include "engine/profile/temporal/temporal_stage.h"

#include "engine/core/image.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/timer.h"
#include "engine/filter/job_progress.h"
#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/filter/temporal/gpu_temporal_weights.h"
#include "engine/profile/render/stage_guard_p.h"

#include <algorithm>

namespace brelka {

namespace {

// The smallest padded tile side (the margins grow toward the origin up to it).
constexpr int64_t kMinPaddedTile = 48;

bool buildTemporalTree(TileTree& tree, const Image& frame) {
    tree.setFrameTiling({frame.width(), frame.height(), kTemporalTileSize, kTemporalTileOverlap, kMinPaddedTile, 0});
    if (!tree.buildLevels()) return false;
    tree.prepareForTaking();
    return true;
}

// A worker's share on a device of the attempt, when it can bind one: the pass driver over the
// tile tree. A device failure is reported and raises gpuFailed; the job the device held then
// (its subtree marked taken) is filtered on the CPU by this worker, so that every tile of the
// frame is filtered, and the worker answers false. Answers true when it ran or found no device
// (`bound` tells which).
bool temporalStageOnDevice(const StageRun& run, StageHandle handle, const TemporalStageData& data,
                           GrowingMemoryStack& stack, bool& ok, bool& bound) {
    ok = true;
    bound = false;
    if (data.devices.deviceCount() == 0 || data.central->colourPlaneCount() != 3) return true;
    bool failed = false;
    ScopedGpuBinding binding(data.devices, failed);
    if (failed) {
        handle.setGpuFailed();
        ok = false;
        return false;
    }
    if (binding.result() != GPUBindResult::Bound) return true;
    bound = true;
    GPUTemporalPassDriver driver = GPUTemporalPassDriver::create(handle.gpuContext());
    try {
        driver.run(*data.central, *data.output, handle.temporalTileTree(), data.weights);
    } catch (const GPUError& error) {
        if (GPUManager* manager = gpuLayerManager()) reportGPUError(*manager, error);
        handle.setGpuFailed();
        ok = false;
        if (TileRecord* held = driver.heldJob())
            filterTemporalSubtreeOnCpu(run, data, handle.temporalTileTree(), *held, stack);
    }
    return true;
}

}  // namespace

bool temporalStage(const StageRun& run, StageHandle handle, const TemporalStageData& data, GrowingMemoryStack& stack) {
    if (handle.gpuFailed()) return false;
    bool deviceOk = true, bound = false;
    const bool cpu = guardedStage(handle, [&] {
        const StageWorker worker(handle, StageTimer::Temporal);
        if (!temporalStageOnDevice(run, handle, data, stack, deviceOk, bound)) return false;
        // With the GPUs alone only a worker that ran a device takes the tiles it left.
        if (!bound && data.devices.gpuOnly()) return true;
        // The CPU's share: the tiles no device took (all of them without a device).
        filterTemporalTilesOnCpu(run, data, handle.temporalTileTree(), stack);
        return true;
    });
    return cpu && deviceOk;
}

bool runTemporalStageJob(EngineJobThread& job) {
    const auto* args = job.arguments<TemporalStageArgs>();
    if (job.instance == nullptr || args == nullptr || args->run == nullptr || args->data == nullptr ||
        args->scratch == nullptr)
        return false;
    return temporalStage(*args->run, job.instance->stageHandle(), *args->data, *args->scratch);
}

bool runTemporalStage(const StageRun& run, StageHandle handle, TemporalStageData& data, int64_t workers) {
    if (data.central == nullptr || data.output == nullptr) return false;
    TileTree& tree = handle.temporalTileTree();
    {
        LockGuard<RecursiveSpinLock> guard(tree.lock);
        if (!buildTemporalTree(tree, *data.central)) return false;
    }
    workers = std::clamp<int64_t>(workers, 1, std::max<int64_t>(handle.scratchStackCount(), 1));
    handle.ensureScratchStacks(workers);
    handle.beginStage(StageTimer::Temporal);
    // The stage's frames as the GPU driver reads them, for the life of the stage.
    const size_t neighbours = static_cast<size_t>(2 * std::clamp(data.radius, 0, kMaxFrameSetRadius));
    handle.beginTemporalView(std::span<const Image* const>(data.neighbours.data(), neighbours),
                             std::span<const uint8_t>(data.flags.data(), neighbours),
                             std::span<const NeighbourMotionResult>(data.motion.data(), neighbours), data.strength);
    struct ViewEnd {
        StageHandle handle;
        ~ViewEnd() { handle.endTemporalView(); }
    } viewEnd{handle};
    bool ok = runParallelStage(
        handle, EngineJobKind::TemporalStage, workers,
        [&](EngineJobThread& worker) {
            worker.setArguments(TemporalStageArgs{&run, &data, &handle.scratchStack(worker.workerIndex())});
        },
        [&] { return temporalStage(run, handle, data, handle.scratchStack(0)); });
    // Tiles no worker took (a GPU-only attempt whose devices another job held) are filtered
    // on the calling thread.
    if (ok && !run.job.cancelRequested())
        ok = guardedStage(handle, [&] {
            filterTemporalTilesOnCpu(run, data, tree, handle.scratchStack(0));
            return true;
        });
    handle.stampStageEnd(StageTimer::Temporal);
    data.output->InvalidateHashes();
    return ok && !run.job.cancelRequested();
}

namespace {
[[maybe_unused]] const bool kJobRegistered = registerEngineJob(EngineJobKind::TemporalStage, &runTemporalStageJob);
}  // namespace

}  // namespace brelka
