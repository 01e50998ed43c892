/*
 * Keeps the state of one filter instance around its jobs: who may run, which settings a job sees,
 * how long its stages take and which buffers survive between frames. A job starts by taking the
 * slot, which also refreshes the validated settings view, and ends by releasing it. In between,
 * beginStage opens a stage, workers leave through leaveStageWorker and the last one stamps the
 * end. Buffers are made on demand, and releaseResources frees them after waiting for a render job
 * that still runs.
 */
#include "engine/profile/filter_instance.h"

#include "engine/core/image.h"
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/thread.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/timer.h"
#include "engine/filter/motion/gpu_motion_pass.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/profile/files/kfp_file.h"

#include <algorithm>
#include <cstring>

namespace brelka {

FilterInstance::FilterInstance() {
    for (PlaneFilterSettings& plane : planes_) plane = kDefaultPlaneTemplate;
    // An end time of 0 means that no end has been stamped yet.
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
    compensator_.reset();  // before the images and stacks it may still point at
    compensatorState_.store(0);
    spatialTree_.reset();
    for (auto& image : neighbours_) image.reset();
    temporalResult_.reset();
    scratchStacks_.reset();
    // Must go to 0 together with the array: ensureScratchStacks compares against this count and
    // would otherwise skip making new stacks.
    scratchStackCount_ = 0;
    lastFrame_ = LastFrameInfo();
}

void FilterInstance::clearFailureFlags() {
    gpuFailed_.store(false);
    if (compensator_ != nullptr) compensator_->clearFailure();
}

// The weight counts only on the call that makes the compensator; later calls ignore it.
MotionCompensator& FilterInstance::ensureCompensator(float progressWeight) {
    if (compensator_ == nullptr) {
        compensator_ = std::make_unique<MotionCompensator>(this, *this, progressWeight);
        compensator_->setCancel(this);
    }
    if (motionRoad_ == nullptr) {
        const GPUManager* manager = gpuLayerManager();
        if (manager != nullptr && manager->deviceCount() > 0) {
            motionRoad_ = std::make_unique<GpuMotionRoad>();
            compensator_->setGpuRoad(motionRoad_.get());
        }
    }
    return *compensator_;
}

void FilterInstance::keepSpareProfile() {
    if (profile_ != nullptr) spare_.assign(*profile_);
}

// Overwrites the caller's own profile object, since profile_ is not owned. Without an earlier
// keepSpareProfile it receives a default profile.
void FilterInstance::restoreSpareProfile() {
    if (profile_ != nullptr) profile_->assign(spare_);
}

void FilterInstance::releaseProfile(DeviceNoiseProfile& profile) {
    profile.clearSample();
    profile.clearEmbeddedImage();
    // The content hash is cached in the profile, so it is dropped after the edits.
    profile.invalidateHash();
}

int64_t FilterInstance::depthBlockFactor(int64_t code) {
    constexpr int64_t kFactors[] = {4, 8, 16, 32, 2};
    return code >= 1 && code <= 5 ? kFactors[code - 1] : 1;
}

uint64_t FilterInstance::settingsHash(const UserFilterParameters& settings) { return presetContentHash(settings); }

// ---- job slot ---------------------------------------------------------------------------

bool FilterInstance::tryAcquireJobSlot() {
    bool expected = false;
    // The strong form does not fail spuriously, so false means that the slot was held. Acquire
    // pairs with the release store in releaseJobSlot, which makes the previous job's writes
    // visible. The refresh comes after success because it rewrites the view that a running job
    // reads.
    if (!jobSlot_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return false;
    refreshSettings();  // a job reads the settings as they are when it starts
    return true;
}

// The slot records no owner: a thread that already holds it would wait here for itself.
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

void FilterInstance::setSettings(const UserFilterParameters* settings) {
    settings_ = settings;
    // View and source bytes are reset as a pair, because a later record equal to the factory
    // defaults skips the rebuild and keeps this view.
    if (settings_ == nullptr) {
        view_ = ValidatedSettings();
        viewSource_ = kFactoryDefaultSettings;
    }
    refreshSettings();
}

const ValidatedSettings& FilterInstance::refreshSettings() {
    // The record can be edited in place behind an unchanged pointer, so its bytes are compared
    // with the copy taken at the last read. Any differing byte, even in the description, rebuilds
    // the view.
    if (settings_ != nullptr && std::memcmp(settings_, &viewSource_, sizeof(viewSource_)) != 0) {
        viewSource_ = *settings_;
        view_ = ValidatedSettings(viewSource_);
    }
    return view_;
}

void FilterInstance::releaseJobSlot() { jobSlot_.store(false, std::memory_order_release); }

// ---- stage bookkeeping ------------------------------------------------------------------

void FilterInstance::beginStage(StageTimer stage) {
    const int index = static_cast<int>(stage);
    stageStart_[index] = nowMicroseconds();
    stageEnd_[index].store(0);
    if (stage != StageTimer::Frame) {
        // Temporal and Spatial share these counters, so a stage must begin before its first worker
        // enters, or that worker's count is lost.
        activeWorkers_.store(0);
        finishedWork_.store(0);
    }
}

void FilterInstance::stampStageEnd(StageTimer stage) { stageEnd_[static_cast<int>(stage)].store(nowMicroseconds()); }

void FilterInstance::leaveStageWorker(StageTimer stage) {
    // fetch_sub returns the count before the subtraction: with three workers the calls see 3, 2
    // and 1, and the one that sees 1 stamps the end.
    if (activeWorkers_.fetch_sub(1) == 1) stampStageEnd(stage);
}

int64_t FilterInstance::stageMilliseconds(StageTimer stage) const {
    const int index = static_cast<int>(stage);
    // Loaded once, so that the test and the subtraction use the same value even if the stage ends
    // in between.
    const int64_t end = stageEnd_[index].load();
    return ((end != 0 ? end : nowMicroseconds()) - stageStart_[index]) / 1000;
}

// ---- owned resources --------------------------------------------------------------------

TileTree& FilterInstance::spatialTileTree() {
    if (spatialTree_ == nullptr) spatialTree_ = std::make_unique<HeapTileTree>();
    return *spatialTree_;
}

void FilterInstance::ensureNeighbourImages(int64_t count) {
    // A negative count becomes 0. Images already made stay, so asking for 2 after 4 leaves all
    // four.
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
    if (count <= scratchStackCount_) return;
    // Growing replaces the whole array, so references and spans taken earlier become invalid.
    scratchStacks_.reset();  // empty between jobs: every group went back at its scope's end
    scratchStacks_ = std::make_unique<GrowingMemoryStack[]>(static_cast<size_t>(count));
    scratchStackCount_ = count;
}

GrowingMemoryStack& FilterInstance::scratchStack(int64_t index) {
    // Tested before the cast, which would turn a negative index into a huge one. Until
    // ensureScratchStacks has made stacks, the count is 0 and every index is rejected.
    if (index < 0 || index >= scratchStackCount_)
        reportAndThrow(kTitleAssertion, "Scratch stack index out of range", __func__, __LINE__, 0x8F1A0032,
                       static_cast<uint64_t>(index));
    return scratchStacks_[static_cast<size_t>(index)];
}

}  // namespace brelka
