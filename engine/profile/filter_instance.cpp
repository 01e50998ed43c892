#include "engine/profile/filter_instance.h"

#include "engine/core/image.h"
#include "engine/core/runtime/hash.h"
#include "engine/core/runtime/memory_stack.h"
#include "engine/core/runtime/thread.h"
#include "engine/core/runtime/timer.h"

#include <algorithm>

namespace brelka {

FilterInstance::FilterInstance() {
    for (PlaneFilterSettings& plane : planes_) plane = kDefaultPlaneTemplate;
    for (auto& end : stageEnd_) end.store(0);
}

FilterInstance::~FilterInstance() { releaseResources(); }

void FilterInstance::waitForRenderJob() {
    if (renderJob_ == nullptr) return;
    waitRenderJob(*this);  // its result is dropped: the caller is tearing down
}

void FilterInstance::releaseResources() {
    waitForRenderJob();
    jobThreads_.clear();  // the stage driver joined them
    spatialTree_.reset();
    for (auto& image : neighbours_) image.reset();
    temporalResult_.reset();
    scratchStacks_.clear();
    lastFrame_ = LastFrameInfo();
}

void FilterInstance::keepSpareProfile() {
    if (profile_ != nullptr) spare_.assign(*profile_);
}

void FilterInstance::restoreSpareProfile() {
    if (profile_ != nullptr) profile_->assign(spare_);
}

void FilterInstance::releaseProfile(DeviceNoiseProfile& profile) {
    profile.clearSample();
    profile.clearEmbeddedImage();
    profile.invalidateHash();
}

int64_t FilterInstance::depthBlockFactor(int64_t code) {
    constexpr int64_t kFactors[] = {4, 8, 16, 32, 2};
    return code >= 1 && code <= 5 ? kFactors[code - 1] : 1;
}

uint64_t FilterInstance::settingsHash(const UserFilterParameters& settings) {
    return hashBlock(&settings, sizeof settings);
}

// ---- job slot ---------------------------------------------------------------------------

bool FilterInstance::tryAcquireJobSlot() {
    bool expected = false;
    return jobSlot_.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

void FilterInstance::acquireJobSlot() {
    // Another job of this instance runs for a frame's time at most: yield a while, then
    // sleep between attempts so the waiting thread does not take a core from it.
    for (int attempt = 0; !tryAcquireJobSlot(); ++attempt) {
        if (attempt < 64)
            yieldProcessor();
        else
            sleepMs(1);
    }
}

void FilterInstance::releaseJobSlot() { jobSlot_.store(false, std::memory_order_release); }

// ---- stage bookkeeping ------------------------------------------------------------------

void FilterInstance::beginStage(StageTimer stage) {
    const int index = static_cast<int>(stage);
    stageStart_[index] = nowMicroseconds();
    stageEnd_[index].store(0);
    if (stage != StageTimer::Frame) {
        activeWorkers_.store(0);
        finishedWork_.store(0);
    }
}

void FilterInstance::stampStageEnd(StageTimer stage) { stageEnd_[static_cast<int>(stage)].store(nowMicroseconds()); }

void FilterInstance::leaveStageWorker(StageTimer stage) {
    if (activeWorkers_.fetch_sub(1) == 1) stampStageEnd(stage);
}

int64_t FilterInstance::stageMilliseconds(StageTimer stage) const {
    const int index = static_cast<int>(stage);
    const int64_t end = stageEnd_[index].load();
    return ((end != 0 ? end : nowMicroseconds()) - stageStart_[index]) / 1000;
}

// ---- owned resources --------------------------------------------------------------------

TileTree& FilterInstance::spatialTileTree() {
    if (spatialTree_ == nullptr) spatialTree_ = std::make_unique<HeapTileTree>();
    return *spatialTree_;
}

void FilterInstance::ensureNeighbourImages(int64_t count) {
    count = std::clamp<int64_t>(count, 0, kMaxNeighbourImages);
    for (int64_t k = 0; k < count; ++k)
        if (neighbours_[k] == nullptr) neighbours_[k] = std::make_unique<Image>();
}

Image* FilterInstance::neighbourImage(int64_t index) const {
    return index >= 0 && index < kMaxNeighbourImages ? neighbours_[index].get() : nullptr;
}

Image& FilterInstance::temporalResult() {
    if (temporalResult_ == nullptr) temporalResult_ = std::make_unique<Image>();
    return *temporalResult_;
}

void FilterInstance::ensureScratchStacks(int64_t count) {
    while (static_cast<int64_t>(scratchStacks_.size()) < count)
        scratchStacks_.push_back(std::make_unique<GrowingMemoryStack>());
}

}  // namespace brelka
