/*
 * Forwards a stage driver's calls to the filter instance behind the handle, which keeps no state
 * of its own beyond that pointer. Copies of a handle therefore act on the same instance, and the
 * instance must outlive them all. The methods are const because the pointer does not change, yet
 * many of them alter the instance.
 */
#include "engine/profile/stage_handle.h"

#include "engine/profile/filter_instance.h"

namespace brelka {

GrowingMemoryStack& StageHandle::scratchStack(int64_t index) const { return instance_->scratchStack(index); }
std::span<GrowingMemoryStack> StageHandle::scratchStacks() const { return instance_->scratchStacks(); }
int64_t StageHandle::scratchStackCount() const { return instance_->scratchStackCount(); }
void StageHandle::ensureScratchStacks(int64_t count) const { instance_->ensureScratchStacks(count); }

void StageHandle::beginStage(StageTimer stage) const { instance_->beginStage(stage); }
void StageHandle::stampStageEnd(StageTimer stage) const { instance_->stampStageEnd(stage); }
void StageHandle::enterStageWorker() const { instance_->enterStageWorker(); }
void StageHandle::leaveStageWorker(StageTimer stage) const { instance_->leaveStageWorker(stage); }

bool StageHandle::gpuFailed() const { return instance_->gpuFailed(); }
void StageHandle::setGpuFailed() const { instance_->setGpuFailed(); }
void StageHandle::clearFailureFlags() const { instance_->clearFailureFlags(); }

GPUDeviceSettings StageHandle::deviceSelection() const {
    // The selection is held by value, so the override below does not reach the instance's own
    // settings.
    GPUDeviceSettings selection = instance_->deviceSelection();
    // The instance's choice of the GPUs alone stands in for the selection's.
    selection.useOnlyGPU = instance_->gpuOnlyChoice() ? 1 : 0;
    return selection;
}
bool StageHandle::benchmarkMode() const { return instance_->benchmarkMode(); }
// A handle can raise this mark but offers no way to lower it.
void StageHandle::markDeviceSetChanged() const { instance_->setDeviceSetChanged(true); }

int64_t StageHandle::cpuThreadCount() const { return instance_->cpuThreadCount(); }

TileTree& StageHandle::spatialTileTree() const { return instance_->spatialTileTree(); }
int64_t StageHandle::tileSize() const { return instance_->tileSize(); }
int64_t StageHandle::tileOverlap() const { return instance_->tileOverlap(); }

// The weight matters when the compensator is made here; one that already exists is returned as it
// is.
MotionCompensator& StageHandle::motionCompensator(float progressWeight) const {
    return instance_->ensureCompensator(progressWeight);
}
Image* StageHandle::neighbourImage(int64_t index) const { return instance_->neighbourImage(index); }
// Adds to the total, so two calls with 300 and 200 microseconds count as 500.
void StageHandle::addMotionTime(int64_t microseconds) const { instance_->renderTimes().motion += microseconds; }

TileTree& StageHandle::temporalTileTree() const { return instance_->temporalTileTree(); }
// Returns the instance itself, seen as an EngineFilterContext, not a separate object.
EngineFilterContext& StageHandle::gpuContext() const { return *instance_; }
void StageHandle::beginTemporalView(std::span<const Image* const> neighbours, std::span<const uint8_t> excluded,
                                    std::span<const NeighbourMotionResult> motion, float radius) const {
    instance_->beginTemporalView(neighbours, excluded, motion, radius);
}
// Ends what beginTemporalView started, so a driver has to call it after its last use of the view.
void StageHandle::endTemporalView() const { instance_->endTemporalView(); }

}  // namespace brelka
