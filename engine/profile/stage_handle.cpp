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

int64_t StageHandle::cpuThreadCount() const { return instance_->cpuThreadCount(); }

TileTree& StageHandle::temporalTileTree() const { return instance_->temporalTileTree(); }
EngineFilterContext& StageHandle::gpuContext() const { return *instance_; }
void StageHandle::beginTemporalView(std::span<const Image* const> neighbours, std::span<const uint8_t> excluded,
                                    std::span<const NeighbourMotionResult> motion, float radius) const {
    instance_->beginTemporalView(neighbours, excluded, motion, radius);
}
void StageHandle::endTemporalView() const { instance_->endTemporalView(); }

}  // namespace brelka
