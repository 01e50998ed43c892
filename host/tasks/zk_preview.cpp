/*
 * Runs a preview as up to two consecutive jobs on one worker pointer and reports the outcome
 * through signals. startCalculation settles the rectangles and the cache key, then enters the
 * temporal stage, which takes a whole-frame result from the cache or computes one. Both ways meet
 * in finishTemporalStage, which holds the cached result and starts the spatial stage; the finish
 * slot of that stage releases it again. Two flags steer the finish slots: stopping_ turns an
 * ending into calculationStopped, destroying_ keeps them from starting more work or emitting.
 */
#include "host/tasks/zk_preview.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "app/zk_qthread.h"
#include "engine/core/validated_settings.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/filter_jobs.h"
#include "host/tasks/preview_geometry.h"
#include "host/tasks/zk_task.h"
#include "host/tasks/zq_thread.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace brelka {

namespace {

constexpr int32_t kSharedCacheIndex = 3;
constexpr int32_t kTemporalCacheIndex = 2;
constexpr int32_t kFloatOutput = 2;

bool maskMode(int32_t filterMode) { return filterMode == 5 || filterMode == 6; }

// The statistics block of a temporal result is the worker's engine state of that frame.
FrameState toFrameState(const TemporalStatistics& s) {
    FrameState state;
    state.framesUntilEstimate = s.count;
    state.lastPosition = s.limit;
    std::copy_n(s.values, 3, state.colourGains);
    state.temporalStrength = s.values[3];
    state.noiseKey = s.word;
    return state;
}

// Mirror of toFrameState, with the temporal strength packed behind the three colour gains in
// values[3]. A field handled in just one of the two functions would be lost between the temporal
// worker and the spatial one.
void storeFrameState(const FrameState& state, TemporalStatistics& s) {
    s.count = state.framesUntilEstimate;
    s.limit = state.lastPosition;
    std::copy_n(state.colourGains, 3, s.values);
    s.values[3] = state.temporalStrength;
    s.word = state.noiseKey;
}

}  // namespace

// Members are destroyed in reverse order of declaration, so temporalCache_ goes before
// sharedCache_. That order matters because temporal entries hold references into the shared cache.
ZkPreview::ZkPreview(QObject* parent, PreviewCacheMemoryManagerT* memoryManager)
    : QObject(parent),
      filter_(FilterInstance::create()),
      sharedCache_(memoryManager, kSharedCacheIndex),
      temporalCache_(memoryManager, kTemporalCacheIndex) {
    connect(&progressTimer_, &QTimer::timeout, this, &ZkPreview::onProgressTimerTimeout);
}

ZkPreview::~ZkPreview() {
    // Set first, because waitForThread can run a finish slot, and that slot must not start the
    // spatial stage or emit from an object that is going away.
    destroying_ = true;
    progressTimer_.stop();
    if (worker_ != nullptr) {
        worker_->requestStop();
        waitForThread(worker_, this);
    }
    // The slots return early while destroying: whatever they left is given back here.
    disposeWorker();
    if (acquiredEntry_ != nullptr) temporalCache_.release(acquiredEntry_);
    acquiredEntry_ = nullptr;
    buildEntry_.reset();
    clearResults();
    for (Image& plane : frequencyPlanes_) plane.Release();
}

QRect ZkPreview::frameRect() const {
    const Image* frame = task_ != nullptr ? task_->workingImage() : nullptr;
    if (frame == nullptr) return QRect(0, 0, 0, 0);
    return QRect(0, 0, static_cast<int>(frame->width()), static_cast<int>(frame->height()));
}

float ZkPreview::progress() const {
    const bool counting =
        worker_ != nullptr && !worker_->stopRequested() && worker_->stageKind() == ZqThread::kFilterStage;
    return previewProgress(counting, spatialStage_, counting ? worker_->kind2Progress() : 0.0f, spatialShare_);
}

void ZkPreview::clearResults() {
    temporalResult_ = nullptr;
    spatialInput_ = nullptr;
    sideOutput_ = nullptr;
    statistics_ = nullptr;
}

// Returns false when there is no worker. The wait comes before the delete, since destroying a
// running QThread is fatal, and the frame state is saved while statistics_ still points at its
// block; callers clear that pointer or release the entry afterwards.
bool ZkPreview::disposeWorker() {
    if (worker_ == nullptr) return false;
    worker_->wait();
    const bool success = worker_->result();
    if (statistics_ != nullptr) storeFrameState(frameState_, *statistics_);
    delete worker_;
    worker_ = nullptr;
    return success;
}

int64_t ZkPreview::lockTimeout() const {
    const ZqThread* own = task_ != nullptr ? task_->thread() : nullptr;
    return own != nullptr && own->stopRequested() ? kStoppingTaskLockTimeoutMs : 0;
}

ZqThread* ZkPreview::createWorker() {
    // The worker gets a pointer to frameState_, so the block is loaded before the worker is made.
    // In the spatial stage it is the block of the cached temporal result, so the job continues
    // from the state that result ended with.
    if (statistics_ != nullptr) frameState_ = toFrameState(*statistics_);
    auto* worker = new ZqThread(profile_, settings_, &frameState_, filter_.get());
    const BrelkaVideoOptions* options = applicationOptions();
    worker->setPriority(options != nullptr ? options->previewThreadPriority() : 3);
    return worker;
}

void ZkPreview::gatherFrames() {
    // The radius is capped so that the window fits frames_: (11 - 1) / 2 = 5, and 2 * 5 + 1 fills
    // all 11 places.
    const int radius = std::min(checkedTemporalRadius(settings_), (kMaxFrames - 1) / 2);
    frameCount_ = 2 * radius + 1;
    frames_.fill(nullptr);
    bool missing = false;
    task_->framesAround(frames_.data(), &missing, radius);
    if (!missing) return;
    const auto first = std::find_if(frames_.begin(), frames_.begin() + frameCount_,
                                    [](const Image* frame) { return frame != nullptr; });
    if (first != frames_.begin() + frameCount_) placeholder_.CopyFrom(**first, false);
    for (int i = 0; i < frameCount_; ++i) {
        if (frames_[static_cast<size_t>(i)] == nullptr) frames_[static_cast<size_t>(i)] = &placeholder_;
    }
}

void ZkPreview::startCalculation(ZkTask* task, PreviewCacheEntryT* entry, const UserFilterParameters& settings,
                                 const QRect& rect, int32_t freqMode, int32_t freqParam, int32_t filterMode) {
    task_ = task;
    if (worker_ != nullptr) {
        // The calculation that still runs ends as stopped.
        stopping_ = true;
        worker_->requestStop();
        // waitForThread may already have run the finish slot, which disposes of the worker and
        // clears stopping_; the two statements after it cover the case where it has not.
        waitForThread(worker_, this);
        disposeWorker();
        stopping_ = false;
    }
    progressTimer_.stop();
    clearResults();
    colourCropUsed_ = false;
    spatialStage_ = false;

    const ImageIO* frame = task != nullptr ? task->workingImage() : nullptr;
    if (task != nullptr) profile_ = task->currentProfile().profile;
    settings_ = settings;
    // The rectangle stays out of the key, because the temporal stage covers the whole frame:
    // another rectangle with the same inputs finds the same entry.
    temporalKey_.digest = previewDigest(frame != nullptr ? frame->ContentHash() : 0,
                                        task != nullptr ? static_cast<uint64_t>(task->workingImageIndex()) : 0,
                                        profile_.contentHash(), temporalSettingsDigest(settings_),
                                        static_cast<uint32_t>(freqMode), static_cast<uint32_t>(freqParam));

    freqMode_ = freqMode;
    freqParam_ = freqParam;
    filterMode_ = filterMode;
    askedRect_ = rect;
    requestRect_ = rect;
    if (task != nullptr && task->regionOfInterestImage().allocated())
        requestRect_ = requestRect_.intersected(task->regionOfInterest());
    calcRect_ = requestRect_;
    resultEntry_ = entry;

    // These failures are signalled from inside the call, before startCalculation returns, so a
    // listener must be connected beforehand.
    if (requestRect_.isEmpty() || frame == nullptr || !frame->allocated() || entry == nullptr) {
        emit calculationFinished(false);
        return;
    }

    // The calculation rectangle: small requests and frequency modes on the filter's block grid.
    const int64_t block = previewBlockSize(task->filterInstance(), freqMode == kSeparatePlanesMode);
    calcRect_ = previewCalculationRect(requestRect_, frame->width(), frame->height(), block, freqMode);
    // The frequency image is sized here, before either stage, because startSpatialStage asks for
    // components only when it finds this image allocated.
    if (freqMode != 0) {
        if (!entry->frequency) entry->frequency = std::make_unique<Image>();
        entry->frequency->Allocate(calcRect_.width(), calcRect_.height(), ImageBitDepth::Float, false);
    }
    // Mixing needs the unfiltered frame as second input of the spatial stage, cut to the same
    // rectangle as the temporal result. Without mixing, the temporal result serves as both inputs.
    if (ValidatedSettings(settings_).mixesOriginal()) {
        colourCropUsed_ = frame->CropConvert(calcRect_.left(), calcRect_.top(), calcRect_.width(),
                                             calcRect_.height(), colourCrop_, ImageBitDepth::Float);
        if (!colourCropUsed_) {
            emit calculationFinished(false);
            return;
        }
    }
    startTemporalStage();
}

void ZkPreview::startTemporalStage() {
    const QRect whole = frameRect();
    TemporalCacheT::Found found;
    // A result that was found can still fail to be acquired; the code then falls through and
    // computes it. After a hit only the spatial job remains, so it takes the whole progress range.
    if (temporalCache_.findContaining(temporalKey_, whole, found)) {
        acquiredEntry_ = temporalCache_.acquire(temporalKey_, whole);
        if (acquiredEntry_ != nullptr) {
            spatialShare_ = 1.0f;
            finishTemporalStage(true, false);
            return;
        }
    }

    const bool maskWanted = maskMode(filterMode_);
    // An entry left by a stopped or failed calculation is reused first, then one the cache has
    // pending; a new one is allocated when neither exists.
    if (!buildEntry_) buildEntry_.reset(temporalCache_.takePending());
    if (buildEntry_) {
        // A reused entry gives up the shared data of its earlier frame set.
        buildEntry_->shared.reset();
    } else {
        buildEntry_ = std::make_unique<TemporalCacheEntryT>();
    }
    bool ok = buildEntry_->create(whole.width(), whole.height(), maskWanted);
    buildEntry_->statistics = TemporalStatistics();

    SharedTemporalCacheT::Found sharedFound;
    SharedTemporalCacheEntryT* shared = nullptr;
    if (sharedCache_.findContaining(temporalKey_, whole, sharedFound))
        shared = sharedCache_.acquire(temporalKey_, whole);
    if (shared == nullptr) {
        std::unique_ptr<SharedTemporalCacheEntryT> made(sharedCache_.takePending());
        if (!made) made = std::make_unique<SharedTemporalCacheEntryT>();
        made->roughSourceFingerprint = 0;
        ok = made->initialise(whole.width(), whole.height(), roughSize_.width(), roughSize_.height(), maskWanted) && ok;
        sharedCache_.insert(temporalKey_, whole, made.release());
        shared = sharedCache_.acquire(temporalKey_, whole);
    }
    // The build entry holds its own reference; the acquisition is given back.
    buildEntry_->shared.adopt(&sharedCache_, sharedCache_.addRef(shared));
    sharedCache_.release(shared);
    if (!ok || shared == nullptr) {
        finishTemporalStage(false, true);
        return;
    }

    // createWorker reads statistics_, so it is set first; the block was reset above, so the worker
    // starts from default values.
    statistics_ = &buildEntry_->statistics;
    worker_ = createWorker();
    // QThread emits finished from the worker thread; the queued connection brings the slot to the
    // thread of this object.
    connect(worker_, &QThread::finished, this, &ZkPreview::onFinishTemporalFilterPreview, Qt::QueuedConnection);
    const Image* frame = task_->workingImage();
    worker_->temporalPreviewShares(calcRect_.width(), calcRect_.height(), frame->width(), frame->height(), frame->mono(),
                                   &spatialShare_, nullptr);
    gatherFrames();
    ++temporalJobs_;
    worker_->startTemporalPreview(std::span<Image* const>(frames_.data(), static_cast<size_t>(frameCount_)),
                                  &buildEntry_->colour, buildEntry_->singleOutput, nullptr, kFloatOutput,
                                  lockTimeout());
    progressTimer_.start(kProgressIntervalMs);
}

void ZkPreview::onFinishTemporalFilterPreview() {
    if (worker_ == nullptr) return;
    const bool success = disposeWorker();
    statistics_ = nullptr;
    finishTemporalStage(success, true);
}

// Common end of the temporal stage, whether computed, found in the cache or failed. On success it
// leaves acquiredEntry_ held for the spatial stage; on failure it drops what was acquired and
// reports it.
void ZkPreview::finishTemporalStage(bool success, bool computed) {
    if (destroying_) return;
    // A stop that arrives late still wins over a successful result. The build entry is kept and
    // serves the next calculation as a buffer.
    if (stopping_) {
        progressTimer_.stop();
        stopping_ = false;
        emit calculationStopped();
        return;
    }
    const QRect whole = frameRect();
    if (success && computed) {
        TemporalCacheEntryT* built = buildEntry_.get();
        built->colour.InvalidateHashes();
        SharedTemporalCacheEntryT* shared = built->shared.entry();
        const uint64_t fingerprint = built->colour.ContentHash();
        // The rough image is remade only when its recorded fingerprint differs from that of this
        // result. A new shared entry carries 0, which marks it as not yet made.
        if (shared != nullptr && shared->roughSourceFingerprint != fingerprint && shared->rough.allocated()) {
            Image scaled;
            if (built->colour.DownscaleTo(scaled, shared->rough.width(), shared->rough.height()))
                scaled.CropConvert(0, 0, scaled.width(), scaled.height(), shared->rough, ImageBitDepth::UInt8);
            shared->rough.InvalidateHashes();
            shared->roughSourceFingerprint = fingerprint;
        }
        temporalCache_.insert(temporalKey_, whole, buildEntry_.release());
        acquiredEntry_ = temporalCache_.acquire(temporalKey_, whole);
        success = acquiredEntry_ != nullptr;
    }
    // The shared data is handed over before the whole-frame entry may be exchanged for a smaller
    // one below.
    if (success && resultEntry_ != nullptr) resultEntry_->shared.takeFrom(acquiredEntry_->shared);
    // The spatial stage needs the result at the size of calcRect_. For a 1920 x 1080 frame and a
    // 640 x 480 rectangle, the whole-frame entry is released and the same key is acquired again
    // for the smaller rectangle.
    if (success && (acquiredEntry_->colour.width() != calcRect_.width() ||
                    acquiredEntry_->colour.height() != calcRect_.height())) {
        temporalCache_.release(acquiredEntry_);
        acquiredEntry_ = temporalCache_.acquire(temporalKey_, calcRect_);
        success = acquiredEntry_ != nullptr;
    }
    if (!success) {
        progressTimer_.stop();
        if (acquiredEntry_ != nullptr) temporalCache_.release(acquiredEntry_);
        acquiredEntry_ = nullptr;
        clearResults();
        emit calculationFinished(false);
        return;
    }
    // These pointers lead into the acquired entry and are valid until it is released;
    // onFinishSpatialFilterPreview releases the entry and clears them together.
    temporalResult_ = &acquiredEntry_->colour;
    // The filter settings hold no side-output switch: the spatial stage writes none.
    sideOutput_ = nullptr;
    statistics_ = &acquiredEntry_->statistics;
    startSpatialStage();
}

void ZkPreview::startSpatialStage() {
    if (destroying_) return;
    spatialStage_ = true;
    worker_ = createWorker();
    connect(worker_, &QThread::finished, this, &ZkPreview::onFinishSpatialFilterPreview, Qt::QueuedConnection);
    gatherFrames();
    spatialInput_ = colourCropUsed_ ? &colourCrop_ : temporalResult_;
    if (!resultEntry_->preview) resultEntry_->preview = std::make_unique<Image>();

    FramePreviewJob job;
    job.source = temporalResult_;
    job.secondInput = spatialInput_;
    job.output = resultEntry_->preview.get();
    job.frames = std::span<Image* const>(frames_.data(), static_cast<size_t>(frameCount_));
    job.outputDepth = kFloatOutput;
    Image* frequency = resultEntry_->frequency.get();
    if (frequency != nullptr && frequency->allocated()) {
        if (freqMode_ >= 1 && freqMode_ <= 3) {
            job.components[static_cast<size_t>(freqMode_ - 1)] = frequency;
        } else if (freqMode_ == kSeparatePlanesMode) {
            // The engine allocates every component image whole (three planes unless luma
            // only), so a view on one plane of the frequency image would be replaced: the
            // components go to images of their own, whose first planes become the frequency
            // image's three planes when the job has ended.
            for (int c = 0; c < 3; ++c) job.components[static_cast<size_t>(c)] = &frequencyPlanes_[static_cast<size_t>(c)];
            job.allBands = true;
        }
    }
    job.lumaOnly = freqParam_ == 1;
    job.lockTimeoutMs = lockTimeout();
    worker_->startFilterPreview(job);
    progressTimer_.start(kProgressIntervalMs);
}

// Releases the temporal result on every outcome, stop and destruction included, before deciding
// what to report. The worker is disposed of first, because that writes into the statistics of the
// entry being released.
void ZkPreview::onFinishSpatialFilterPreview() {
    if (worker_ == nullptr) return;
    bool success = disposeWorker();
    if (acquiredEntry_ != nullptr) temporalCache_.release(acquiredEntry_);
    acquiredEntry_ = nullptr;
    clearResults();
    spatialStage_ = false;
    progressTimer_.stop();
    if (destroying_) return;
    if (stopping_) {
        stopping_ = false;
        emit calculationStopped();
        return;
    }
    if (success && freqMode_ == kSeparatePlanesMode) success = gatherSeparatePlanes();
    for (Image& plane : frequencyPlanes_) plane.Release();
    emit progressChanged(success ? 1.0f : 0.0f);
    // calcRect_ can be larger than the request when it was extended to the block grid; both result
    // images are then cut back to the requested rectangle.
    if (success && !sameRect(calcRect_, requestRect_)) {
        // A cut that fails leaves an image of the wrong rectangle: reported as a failure.
        success = cropPreviewToRequest(resultEntry_->preview, calcRect_, requestRect_);
        if (success && resultEntry_->frequency && resultEntry_->frequency->allocated())
            success = cropPreviewToRequest(resultEntry_->frequency, calcRect_, requestRect_);
        calcRect_ = askedRect_;
    }
    emit calculationFinished(success);
}

bool ZkPreview::gatherSeparatePlanes() {
    Image* frequency = resultEntry_->frequency.get();
    if (frequency == nullptr || !frequency->allocated()) return false;
    for (int c = 0; c < 3; ++c) {
        const Image& component = frequencyPlanes_[static_cast<size_t>(c)];
        // The copy below reads frequency->planeBytes() bytes from the component, so size and depth
        // must match exactly. It also goes past the image class, which is why the hashes are
        // dropped by hand after the loop.
        if (!component.allocated() || component.width() != frequency->width() ||
            component.height() != frequency->height() || component.bitDepth() != frequency->bitDepth())
            return false;
        std::memcpy(frequency->plane(c), component.plane(0), static_cast<size_t>(frequency->planeBytes()));
    }
    frequency->InvalidateHashes();
    return true;
}

void ZkPreview::stopCalculation(bool wait) {
    progressTimer_.stop();
    if (worker_ == nullptr) {
        emit calculationStopped();
        return;
    }
    stopping_ = true;
    if (wait) {
        worker_->requestStop();
        waitForThread(worker_, this);
    } else {
        worker_->requestStop();
    }
    emit progressChanged(progress());
}

void ZkPreview::onProgressTimerTimeout() {
    // The timer can fire between the worker's end and its finish slot, or after a stop request;
    // those ticks are swallowed.
    if (worker_ != nullptr && worker_->isRunning() && !worker_->stopRequested()) emit progressChanged(progress());
}

}  // namespace brelka
