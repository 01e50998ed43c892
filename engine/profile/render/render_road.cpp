/*
 * Carries one frame attempt from leased devices through neighbour compensation to filtered tiles,
 * using scratch stacks, images and a tile tree that belong to the instance behind the handle. The
 * lease yields a device set that both compensateNeighbours and the spatial workers receive; an
 * empty set means the CPU alone. buildSpatialTree has to succeed before runSpatialTiles, because
 * the workers take their tiles from that tree. Device trouble in the compensation is recorded on
 * the handle, while a false return there means cancellation.
 */
#include "engine/profile/render/render_road_p.h"

#include "engine/core/image.h"
#include "engine/runtime/locks.h"
#include "engine/runtime/timer.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/stage_context.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/render/cpu_tile_filter.h"
#include "engine/profile/render/render_frame.h"

#include <algorithm>
#include <cmath>

namespace brelka {

bool copyCentralFrame(const Image* central, Image& output) {
    if (central == nullptr || central->plane(0) == nullptr) return false;
    return output.CopyFrom(*central, false);
}

int64_t offeredDevices() {
    GPUManager* manager = gpuLayerManager();
    return manager != nullptr ? manager->deviceCount() : 0;
}

DeviceLease::DeviceLease(StageHandle handle, const StageContext& context, bool cpuOnly) {
    manager_ = gpuLayerManager();
    // Leaving here keeps ok_ true and held_ false, so failed() reports no failure, devices() is
    // empty and close() has nothing to release.
    if (cpuOnly || manager_ == nullptr || manager_->deviceCount() == 0) return;
    bool changed = false;
    GPUDeviceSettings selection = handle.deviceSelection();
    ok_ = manager_->acquireJobDevices(lease_, &selection, &context, handle.benchmarkMode(), failed_, changed);
    // Set whatever the acquisition answered, so a lease that failed is still handed back by
    // close().
    held_ = true;
    if (changed) handle.markDeviceSetChanged();
}

void DeviceLease::close() {
    if (held_) manager_->releaseJobDevices(lease_);
    // Clearing the flag makes a second close harmless: the destructor calls close() again after an
    // explicit one.
    held_ = false;
}

bool buildSpatialTree(StageHandle handle, const Image& frame, bool resize, int64_t takers) {
    auto& tree = static_cast<HeapTileTree&>(handle.spatialTileTree());
    LockGuard<RecursiveSpinLock> guard(tree.lock);
    const int64_t tile = std::max<int64_t>(handle.tileSize(), 1);
    const int64_t overlap = handle.tileOverlap();
    // A different number of takers alone does not rebuild the tree, so a caller whose device count
    // changed must pass resize.
    if (resize || tree.tilesUsed == 0 || tree.frameWidth != frame.width() || tree.frameHeight != frame.height() ||
        tree.tileWidth != tile || tree.overlap != overlap) {
        tree.setFrameTiling({frame.width(), frame.height(), tile, overlap, kMinimumFilterSize, takers});
        // Tiles of one frame differ in size up to sixfold (the frame's edges cut their
        // margins and its last row and column); largest first keeps the workers' ends close.
        tree.cpuLargestFirst = 1;
        // Sized from the tile size the tree is built with, so the block fits every geometry.
        if (!tree.allocateRecords(kTileRecordsPerCell * tree.cellCount())) return false;
        if (!tree.buildLevels()) return false;
    }
    // Runs for a reused tree too, since the previous run has already taken its tiles.
    tree.prepareForTaking();
    return true;
}

bool runSpatialTiles(const StageRun& run, StageHandle handle, const SpatialStageData& data, int64_t workers) {
    // The CPU workers share the channels of the frame's last tiles.
    TileChannelBoard board;
    // The caller's data is const, so the board goes into a copy. Copy and board live in this
    // scope, and the workers hold pointers to them, so all must finish before it ends.
    SpatialStageData shared = data;
    shared.board = &board;
    const bool ok = runParallelStage(
        handle, EngineJobKind::SpatialStage, workers,
        [&](EngineJobThread& worker) {
            // Each worker gets the scratch stack of its own index; stack 0 is the calling
            // thread's, so no two share one.
            worker.setArguments(SpatialStageArgs{&run, &shared, &handle.scratchStack(worker.workerIndex())});
        },
        [&] { return spatialStage(run, handle, shared, handle.scratchStack(0)); });
    if (!ok || !data.devices.gpuOnly()) return ok;
    // On the GPUs alone only device workers take tiles; should none have bound a device, the
    // tiles left are filtered here, so that no tile stays unfiltered.
    SpatialStageData cpu = shared;
    // With an empty device set gpuOnly() no longer holds, so this pass takes tiles on the CPU. If
    // the device workers left none, it finds nothing to do.
    cpu.devices = GpuDeviceSet{};
    return spatialStage(run, handle, cpu, handle.scratchStack(0));
}

namespace {
[[maybe_unused]] const bool kJobRegistered = registerEngineJob(EngineJobKind::SpatialStage, &runSpatialStageJob);
}  // namespace

std::array<float, 3> blockNoiseFloors(std::span<const PlaneNoiseTable, 3> tables) {
    std::array<float, 3> floors{};
    for (size_t p = 0; p < 3; ++p) {
        float variance = 0.0f;
        // Band variances add up for independent noise; a negative table entry counts as zero so
        // that it cannot lower the sum or make the root invalid.
        for (int b = 0; b < kNoiseTableBands; ++b) variance += std::max(tables[p].variance[b][128], 0.0f);
        // Averaging 64 independent pixels divides the deviation by 8, the root of 64. A summed
        // variance of 16 gives a deviation of 4 and a floor of 0.5.
        floors[p] = std::sqrt(variance) / 8.0f;
    }
    return floors;
}

float settingsTemporalStrength(const ValidatedSettings& settings, float measuredActivity) {
    switch (settings.repeatRateMode) {
        case 1: return measuredActivity;
        case 2: return 1.0f;
        // The lower bound prevents division by zero and caps the strength at 10: a rate of 0.5
        // gives 2, a rate of 0 gives 10.
        default: return 1.0f / std::max(0.1f, settings.repeatRate);
    }
}

int32_t renderRadius(const ValidatedSettings& settings, int32_t given) {
    return std::min(settings.effectiveTemporalRadius(), given);
}

bool compensateNeighbours(const StageRun& run, StageHandle handle, const ValidatedSettings& settings,
                          NeighbourCompensation& job, TemporalStageData& data, const GpuDeviceSet& devices) {
    const Image& central = *job.frames[0];
    // Radius 2 gives four neighbours, so job.frames must hold at least five entries; neighbour i
    // is frames[i + 1] throughout.
    const int32_t n = 2 * job.radius;
    // Starts from clear flags, because the checks below add bits with |= and would otherwise keep
    // those of an earlier attempt.
    data = TemporalStageData{};
    data.central = &central;
    data.radius = job.radius;
    data.devices = devices;

    std::array<const Image*, kMaxNeighbours> inputs{};
    std::array<Image*, kMaxNeighbours> outputs{};
    job.results = {};
    if (job.measureDifferences)
        for (int32_t i = 0; i < n; ++i) job.results[static_cast<size_t>(i)].wantTemporalDifference = 1;
    for (int32_t i = 0; i < n; ++i) inputs[static_cast<size_t>(i)] = job.frames[static_cast<size_t>(i) + 1];
    markDuplicateNeighbours(&central, std::span<const Image* const>(inputs.data(), static_cast<size_t>(n)),
                            data.flags);
    for (int32_t i = 0; i < n; ++i) {
        outputs[static_cast<size_t>(i)] = handle.neighbourImage(i);
        // Missing and duplicate frames add nothing: the compensator leaves them out.
        if (data.flags[static_cast<size_t>(i)] != 0) inputs[static_cast<size_t>(i)] = nullptr;
    }

    const int64_t start = nowMicroseconds();
    MotionCompensator& compensator = handle.motionCompensator(kMotionProgressWeight);
    const int done = compensator.compensateNeighbours(
        std::span<const Image* const>(inputs.data(), static_cast<size_t>(n)),
        std::span<Image* const>(outputs.data(), static_cast<size_t>(n)), central, job.field, false, 0,
        std::span<NeighbourMotionResult>(job.results.data(), static_cast<size_t>(n)), devices, job.stacks);
    handle.addMotionTime(nowMicroseconds() - start);
    // Tested before the count, so that a cancelled run which compensated nothing is not reported
    // as a GPU failure.
    if (run.job.cancelRequested()) return false;
    if (done == 0) {
        if (devices.deviceCount() > 0) handle.setGpuFailed();
        // Without a usable compensation the central frame stands alone.
        for (int32_t i = 0; i < n; ++i) data.flags[static_cast<size_t>(i)] |= kNeighbourUnusable;
    }
    for (int32_t i = 0; i < n; ++i) {
        data.neighbours[static_cast<size_t>(i)] = outputs[static_cast<size_t>(i)];
        if (job.results[static_cast<size_t>(i)].unusable != 0) data.flags[static_cast<size_t>(i)] |= kNeighbourUnusable;
    }

    const std::span<const NeighbourMotionResult> stats(job.results.data(), static_cast<size_t>(n));
    // The order matters from here: outlier flags must be set before the activity is measured, and
    // both before the pairs are formed, since each step reads the flags left by the previous ones.
    detectOutlierNeighbours(stats, blockNoiseFloors(run.noiseTables), data.flags, job.radius);
    // The measured activity flags near repeats before the pairs are chosen.
    job.activity = settings.repeatRateMode == 1 ? temporalActivity(stats, data.flags, job.radius) : 1.0f;
    data.strength = settingsTemporalStrength(settings, job.activity);
    int32_t excluded = 0;
    pairNeighbours(data.flags, job.radius, data.pairs, excluded);
    colourBalanceCorrection(stats, data.flags, job.radius, data.balance, colourBalanceLimit(settings));
    data.motion = job.results;
    return true;
}

}  // namespace brelka
