/*
 * Runs the preview of the current task as a chain: first the frequency image, then the preview,
 * each taken from its cache when possible and computed otherwise. `state_` says which step is
 * under way. A step begins by setting the state and stopping its calculator; the
 * calculationStopped handler then looks at the state and the current settings and starts the work,
 * so a change during a build needs little more than a stop. The finished handlers show the result,
 * hand it to the cache and go on to the next step or to idle, which also moves a running animation
 * forward.
 */
#include "host/tasks/preview_manager.h"

#include "app/application.h"
#include "app/base_options.h"
#include "app/brelka_video_options.h"
#include "engine/profile/files/kfp_file.h"
#include "engine/runtime/hash.h"
#include "engine/runtime/system_info.h"
#include "engine/runtime/timer.h"
#include "host/tasks/profile_fields.h"
#include "ui/common/utilities.h"

#include <QCoreApplication>

#include <algorithm>

namespace brelka {

namespace {

struct LevelRowT {
    const char* label;
    PreviewCacheMemoryManagerT::TemporalModeT temporalMode;
};

// Indexed by the level that cacheCapacity computes, so the order of the rows matters. Levels 0 and
// 1 differ in label only.
constexpr LevelRowT kLevels[] = {
    {QT_TRANSLATE_NOOP("PreviewManager", "No smooth playback"), PreviewCacheMemoryManagerT::TemporalModeT::OneFrame},
    {QT_TRANSLATE_NOOP("PreviewManager", "Minimum for smooth playback"),
     PreviewCacheMemoryManagerT::TemporalModeT::OneFrame},
    {QT_TRANSLATE_NOOP("PreviewManager", "Good for playback and comparison"),
     PreviewCacheMemoryManagerT::TemporalModeT::PlaybackWindow},
    {QT_TRANSLATE_NOOP("PreviewManager", "Best for playback and comparison"),
     PreviewCacheMemoryManagerT::TemporalModeT::PlaybackWindow},
};

// The frame slots a playback walks through: the central frame and five on each side.
constexpr int64_t kFirstPlaybackSlot = 2;
constexpr int64_t kPlaybackSlots = 11;
// Steps of a playback window without all its frames shown before the budget counts as low.
constexpr int64_t kStepsPerRadiusBeforeTooLow = 5;

bool maskMode(int32_t previewMode) { return previewMode == 5 || previewMode == 6; }

int64_t maxPreviewCacheSize() {
    if (const BrelkaVideoOptions* options = applicationOptions()) return options->maxPreviewCacheSize;
    return defaultPreviewCacheBytes(physicalMemoryBytes());
}

int64_t playbackRadiusPreference() {
    const BrelkaVideoOptions* options = applicationOptions();
    return options != nullptr ? options->playbackRadius : 5;
}

bool loaded(const Image* image) { return image != nullptr && image->allocated(); }

}  // namespace

// Grades a cache size from 0 to 3 by comparing it with estimated byte counts. Nothing is allocated
// and no member is read, so it also serves sizes that are merely being considered.
PreviewCacheCapacityT PreviewManager::cacheCapacity(int64_t cacheSize, QSize imageSize, QSize roughPreviewSize,
                                                    bool freqNeeded, bool hasAlpha, int64_t playbackRad) {
    const int64_t n = int64_t(imageSize.width()) * imageSize.height();
    // Three or four planes of 4-byte samples: a 1920 x 1080 frame without alpha has n = 2073600
    // and p = 24883200.
    const int64_t p = (3 + (hasAlpha ? 1 : 0)) * 4 * n;
    const QSize rough = fitSize(roughPreviewSize, imageSize);
    const int64_t r = int64_t(rough.width()) * rough.height();
    const int64_t f = freqNeeded ? 12 * n : 0;
    const int64_t w = 2 * playbackRad + 1;

    // B: one frame's working set plus a playback window of temporal results; M: one more
    // preview; D: one more window of temporal results for comparison.
    const int64_t b = p + 24 * n + (3 * r + n + p + 2 * f + 520) * w + 3 * r + 520;
    const int64_t m = p + 4 * n + 512;
    const int64_t d = (3 * r + n + p + f + 520) * w;

    int level = 0;
    if (cacheSize >= b + m) {
        level = 1;
        // A negative radius can make d zero or less, so it is tested before the division below.
        if (cacheSize >= b + w * m && d > 0) {
            // Counts whole comparison windows beyond the first threshold, plus one. If d were 100,
            // 99 spare bytes would give q = 1 and keep level 1, 100 would give 2 and level 2, and
            // 300 would give 4 and level 3.
            const int64_t q = (cacheSize - (b + w * m)) / d + 1;
            if (q >= 4)
                level = 3;
            else if (q >= 2)
                level = 2;
        }
    }

    PreviewCacheCapacityT result;
    result.level = level;
    result.temporalMode = kLevels[level].temporalMode;
    result.label = QCoreApplication::translate("PreviewManager", kLevels[level].label);
    return result;
}

PreviewManager::PreviewManager(QObject* parent)
    : QObject(parent),
      cacheManager_(maxPreviewCacheSize()),
      freqCache_(&cacheManager_, PreviewCacheMemoryManagerT::kFrequencyImages),
      preview_(nullptr, &cacheManager_),
      previewCache_(&cacheManager_, PreviewCacheMemoryManagerT::kPreviewImages) {
    qRegisterMetaType<ProgressUpdateT>();
    roughPreviewSize_ = preview_.roughSize();
    sliderAnimator_.setInterval(0);
    playbackAnimator_.setInterval(kPlaybackIntervalMs);
    playbackAnimator_.timer().setTimerType(Qt::PreciseTimer);

    connect(&cacheManager_, &PreviewCacheMemoryManagerT::cacheElemEvicted, this, &PreviewManager::onCacheElemEvicted);
    connect(&freqImage_, &FreqImage::calculationStopped, this, &PreviewManager::onFreqImageCalculationStopped);
    connect(&freqImage_, &FreqImage::calculationFinished, this, &PreviewManager::onFreqImageCalculationFinished);
    connect(&preview_, &ZkPreview::calculationStopped, this, &PreviewManager::onPreviewImageCalculationStopped);
    connect(&preview_, &ZkPreview::calculationFinished, this, &PreviewManager::onPreviewImageCalculationFinished);
    connect(&preview_, &ZkPreview::progressChanged, this, &PreviewManager::onPreviewImageBuildingProgressChanged);
    connect(&playbackAnimator_, &PlaybackAnimator::started, this, &PreviewManager::playbackStarted);
    // Connected before playbackStopped because Qt calls slots in connection order: the cache
    // manager has left its playback rules by the time outside receivers hear of the stop.
    connect(&playbackAnimator_, &PlaybackAnimator::stopped, this, &PreviewManager::onPlaybackAnimatorStopped);
    connect(&playbackAnimator_, &PlaybackAnimator::stopped, this, &PreviewManager::playbackStopped);
    // Both the radius and the initial frame decide which frames belong to the playback window, so
    // a change of either rebuilds the frame mask.
    connect(&playbackAnimator_, &PlaybackAnimator::radiusChanged, this, &PreviewManager::onPlaybackSetupChanged);
    connect(&playbackAnimator_, &PlaybackAnimator::initialFrameChanged, this,
            &PreviewManager::onPlaybackSetupChanged);
    connect(&sliderAnimator_, &SliderAnimator::started, this, &PreviewManager::sliderAnimationStarted);
    connect(&sliderAnimator_, &SliderAnimator::stopped, this, &PreviewManager::sliderAnimationStopped);
}

PreviewManager::~PreviewManager() {
    destroying_ = true;
    // From here on the null images that detachTask emits reach nobody, and the disconnects below
    // keep a stopped calculation from starting the next step of the chain.
    blockSignals(true);
    disconnect(&freqImage_, nullptr, this, nullptr);
    disconnect(&preview_, nullptr, this, nullptr);
    if (freqImage_.busy()) freqImage_.stopCalculation(true);
    if (preview_.isCalculating()) preview_.stopCalculation(true);
    // The animators stop in their own destructors, without moving the task's frame.
    if (state_ != NoTask) state_ = Idle;
    detachTask();
    // A pending task carries a use count taken in setTask, which has to be given back if the
    // change never completes.
    if (pendingTask_ != nullptr) pendingTask_->decrementUseCount();
    pendingTask_ = nullptr;
    // The build buffers give back their references to the shared temporal data, which the
    // preview's own cache holds.
    for (auto& target : freqBuild_) target.reset();
    for (auto& target : previewBuild_) target.reset();
}

// ---- helpers ---------------------------------------------------------------------------------

const Image* PreviewManager::sourceImage() const {
    return task_ != nullptr ? task_->videoFrame(ZkTask::kCentralFrame) : nullptr;
}

const Image* PreviewManager::workingFrame() const { return task_ != nullptr ? task_->workingImage() : nullptr; }

QRect PreviewManager::wholeFrame() const {
    const Image* frame = workingFrame();
    if (frame == nullptr) return QRect();
    return QRect(0, 0, static_cast<int>(frame->width()), static_cast<int>(frame->height()));
}

// The same test decides whether a frequency image is built or dropped. It fails while the source
// is being replaced, so a stop at that moment does not start work on the old frame.
bool PreviewManager::freqImageWanted() const {
    return task_ != nullptr && loaded(workingFrame()) && !sourceChanging_ && freqMode_[pageSlot()] != 0;
}

// The gate for every preview build. When it fails, the stopped handler goes idle, and whatever
// clears the obstacle has to restart the preview itself, as onPageResizeFinished and
// onTaskThreadDestroyed do. The null test on `task_` must come first because the profile is read
// through it.
bool PreviewManager::previewPossibleFor(const QRect& rect) const {
    return task_ != nullptr && profileReady(task_->currentProfile().profile) && loaded(workingFrame()) &&
           !sourceChanging_ && previewPage() && !resizing_ && pageBuild_[pageSlot()] &&
           previewMode_[pageSlot()] != 0 && rect.isValid() && !taskBuildingProfile_;
}

bool PreviewManager::previewPossible() const { return previewPossibleFor(pageRect_[pageSlot()]); }

// Works on a copy, so the task's own preset is not touched by the preview mode. Needs a task.
UserFilterParameters PreviewManager::modeAdjustedSettings() const {
    UserFilterParameters adjusted;
    copyWithPresetMode(adjusted, task_->currentPreset().current, previewMode_[pageSlot()]);
    return adjusted;
}

// Builds the cache key of a preview. A setting that influences the pixels has to enter this
// digest, or the cache would return a result made with another value. The frame index is included
// next to the content hash, so two identical frames keep separate entries. The rectangle is left
// out because the cache takes it separately. Needs a task.
PreviewImagePMBuildSettingsT PreviewManager::previewSettings() const {
    const Image* frame = workingFrame();
    PreviewImagePMBuildSettingsT settings;
    settings.digest = previewDigest(
        frame != nullptr ? frame->ContentHash() : 0, static_cast<uint64_t>(task_->workingImageIndex()),
        task_->currentProfile().profile.contentHash(), managerSettingsDigest(modeAdjustedSettings()),
        static_cast<uint32_t>(freqMode_[pageSlot()]), static_cast<uint32_t>(freqParam_[pageSlot()]));
    return settings;
}

// The key holds just the frame and the two frequency settings, so changes of profile or preset
// leave a cached frequency image valid.
FreqImageBuildSettingsT PreviewManager::freqSettings() const {
    const Image* frame = workingFrame();
    return freqImageBuildSettings(frame != nullptr ? frame->ContentHash() : 0,
                                  static_cast<uint32_t>(freqMode_[pageSlot()]),
                                  static_cast<uint32_t>(freqParam_[pageSlot()]));
}

// The page's rectangle cut to the region of interest, if there is one. It is empty when the two do
// not overlap, which the finished handler treats as nothing to show.
QRect PreviewManager::previewRect() const {
    QRect rect = pageRect_[pageSlot()];
    if (task_ != nullptr && task_->regionOfInterestImage().allocated()) rect = rect.intersected(task_->regionOfInterest());
    return rect;
}

// A fingerprint of the request as a whole: settings, task, page and rectangle. It lets the delay
// timer tell whether the request it was started for is still the current one. Zero stands for no
// task, and in `delayedRequest_` for no waiting request.
uint64_t PreviewManager::requestIdentity() const {
    if (task_ == nullptr) return 0;
    const QRect& rect = pageRect_[pageSlot()];
    const uint64_t words[6] = {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(task_)), static_cast<uint64_t>(page_),
                               static_cast<uint64_t>(int64_t(rect.left())), static_cast<uint64_t>(int64_t(rect.top())),
                               static_cast<uint64_t>(int64_t(rect.width())),
                               static_cast<uint64_t>(int64_t(rect.height()))};
    return previewSettings().digest + hashBytes64(words, sizeof words);
}

ProgressUpdateT PreviewManager::progressRecord(int32_t kind, float value) {
    ProgressUpdateT update;
    update.source = &preview_;
    update.state = kind;
    update.value = 0;
    update.progress = value;
    return update;
}

// At most one animator runs: the slider animation does not start during playback, and
// startPlayback first stops a slider animation.
BasePreviewAnimator* PreviewManager::runningAnimator() {
    if (!playbackAnimator_.isStopped()) return &playbackAnimator_;
    if (!sliderAnimator_.isStopped()) return &sliderAnimator_;
    return nullptr;
}

// Ends this page's hold on the entry, after which the cache may evict it. Receivers should
// therefore have been sent another image, or null, beforehand.
void PreviewManager::releaseFreqEntry(int page) {
    freqCache_.release(freqEntries_[static_cast<size_t>(page)]);
    freqEntries_[static_cast<size_t>(page)] = nullptr;
}

void PreviewManager::releasePreviewEntry(int page) {
    previewCache_.release(previewEntries_[static_cast<size_t>(page)]);
    previewEntries_[static_cast<size_t>(page)] = nullptr;
}

// The pointers sent here belong to the entry and its shared temporal data, so they stay valid
// while the page holds the entry. The mask goes out in modes 5 and 6 alone, and only when it holds
// data.
void PreviewManager::emitPreview(const PreviewCacheEntryT* entry, const QRect& rect, Int timeTaken) {
    const SharedTemporalCacheEntryT* shared = entry->shared.entry();
    const Image* mask = shared != nullptr && maskMode(previewMode_[pageSlot()]) && shared->maskHoldsData()
                            ? &shared->mask
                            : nullptr;
    const Image* rough = shared != nullptr ? &shared->rough : nullptr;
    const Image* frequency = entry->frequency && entry->frequency->allocated() ? entry->frequency.get() : nullptr;
    emit previewImageChanged(entry->preview.get(), frequency, mask, rough, rect, timeTaken);
}

void PreviewManager::emitNoPreview() { emit previewImageChanged(nullptr, nullptr, nullptr, nullptr, QRect(), 0); }

void PreviewManager::restartFreqImage() {
    // The state is set first because the stopped handler ignores the signal unless it finds its
    // own state, and the signal may arrive before the call returns.
    state_ = BuildingFreqImage;
    freqImage_.stopCalculation(false);
}

void PreviewManager::restartPreview() {
    // Same order as in restartFreqImage, for the same reason.
    state_ = BuildingPreview;
    preview_.stopCalculation(false);
}

// ---- the idle state ----------------------------------------------------------------------------

void PreviewManager::enterIdle() {
    // Idle is set before the animator moves on, so that a frame change caused by nextShot finds
    // the idle state and starts a build at once. The rest of the method judges whether the cache
    // can hold the playback window.
    state_ = Idle;
    if (BasePreviewAnimator* animator = runningAnimator()) {
        animator->unBlock(this);
        animator->nextShot();
    }
    if (playbackAnimator_.isStopped() || task_ == nullptr) return;

    // One bit per frame slot. Frames outside the playback window do not count as steps.
    const uint32_t bit = uint32_t(1) << (task_->workingImageIndex() % 32);
    if ((playbackFrames_ & bit) == 0) return;
    const int64_t stepsBefore = playbackSteps_++;
    shownFrames_ |= bit;
    bool tooLow = false;
    if ((shownFrames_ & playbackFrames_) != playbackFrames_) {
        // While frames are missing, a verdict waits for five steps per unit of radius: with radius
        // 2 the first ten steps decide nothing and the eleventh reports a low budget. A complete
        // window clears the verdict immediately. Evictions empty `shownFrames_`, so a cache that
        // keeps losing entries does not complete the window.
        if (stepsBefore < kStepsPerRadiusBeforeTooLow * playbackAnimator_.radius()) return;
        tooLow = true;
    }
    if (tooLow != memLimitTooLow_) {
        memLimitTooLow_ = tooLow;
        emit smoothPlaybackCacheSizeRequirementChanged(tooLow);
    }
}

// Completes a task change that had to wait for a running calculation. Returns true when it did,
// and the calling handler must then stop, since its state and task have been replaced.
bool PreviewManager::finishTaskChange() {
    if (state_ != ChangingTask) return false;
    // setTask swaps tasks directly only from the idle state; from ChangingTask it would just queue
    // the task again.
    enterIdle();
    ZkTask* next = pendingTask_;
    pendingTask_ = nullptr;
    setTask(next);
    // The count taken while the task was waiting is dropped last, after attachTask has taken its
    // own, so the task is held throughout.
    if (next != nullptr) next->decrementUseCount();
    return true;
}

// ---- the frequency image -----------------------------------------------------------------------

void PreviewManager::onFreqImageCalculationStopped() {
    // Start of the frequency step. A waiting task change goes first, and a signal that arrives in
    // any other state is ignored.
    if (finishTaskChange()) return;
    if (state_ != BuildingFreqImage) return;
    const size_t p = pageSlot();
    // No frequency image is needed: receivers get null before the entry is released, and the chain
    // continues with the preview.
    if (!freqImageWanted()) {
        if (freqEntries_[p] != nullptr) {
            emit freqImageChanged(Int(page_), nullptr);
            releaseFreqEntry(int(page_));
        }
        restartPreview();
        return;
    }

    const FreqImageBuildSettingsT key = freqSettings();
    const QRect whole = wholeFrame();
    FrequencyImageCacheT::Found found;
    // A cached image skips the calculation. The new entry is acquired and announced before the
    // previous one is released, so receivers are not left with a pointer the cache may evict.
    if (freqCache_.findContaining(key, whole, found)) {
        ImageWithLevels* previous = freqEntries_[p];
        freqEntries_[p] = freqCache_.acquire(key, whole);
        emit freqImageChanged(Int(page_), freqEntries_[p]);
        emit freqImageBuildingStateChanged(Int(page_), false, false);
        freqCache_.release(previous);
        restartPreview();
        return;
    }

    emit freqImageBuildingStateChanged(Int(page_), true, keepCurrentPreview_);
    // Buffers are reused in order of preference: the one this page kept from an unfinished
    // calculation, then the object of the cache's last removed entry, then a new allocation.
    std::unique_ptr<ImageWithLevels> target = std::move(freqBuild_[p]);
    if (!target) target.reset(freqCache_.takePending());
    if (!target) {
        const Image* frame = workingFrame();
        target = std::make_unique<ImageWithLevels>();
        const auto allocate = [&] {
            return target->Allocate(frame->width(), frame->height(), ImageBitDepth::Float, false, false, true);
        };
        if (!allocate()) {
            // Everything cached goes, the pages first giving back what they show.
            for (int i = 0; i < kPageCount; ++i) {
                emit freqImageChanged(i, nullptr);
                releaseFreqEntry(i);
                emitNoPreview();
                releasePreviewEntry(i);
            }
            cacheManager_.purgeAll();
            if (!allocate()) {
                // Even after the purge there was no memory. The failure is announced, but the
                // preview is still attempted.
                target.reset();
                emit freqImageBuildingStateChanged(Int(page_), false, false);
                enterIdle();
                emit freqImageAllocateFailed();
                restartPreview();
                return;
            }
        }
    }
    // Stored in the member before the start, because the calculation writes into the buffer and it
    // has to outlive this call.
    freqBuild_[p] = std::move(target);
    if (!freqImage_.startCalculation(*workingFrame(), *freqBuild_[p], static_cast<FreqImage::Mode>(freqMode_[p]),
                                     freqParam_[p])) {
        // Refused (an unknown component or no memory for a reused buffer): as a failed
        // calculation, the buffer kept and the preview next.
        onFreqImageCalculationFinished(false);
    }
}

void PreviewManager::onFreqImageCalculationFinished(bool success) {
    if (state_ != BuildingFreqImage) return;
    const size_t p = pageSlot();
    if (success && freqBuild_[p]) {
        // Ownership leaves the build slot here and passes to the cache with insert. Until then the
        // raw pointer is the sole owner.
        ImageWithLevels* target = freqBuild_[p].release();
        emit freqImageChanged(Int(page_), target);
        emit freqImageBuildingStateChanged(Int(page_), false, keepCurrentPreview_);
        // Receivers already have the new image, so the old entry can go. Releasing it before
        // insert lets the cache evict it to make room for the new one.
        releaseFreqEntry(int(page_));
        const FreqImageBuildSettingsT key = freqSettings();
        const QRect whole = wholeFrame();
        freqCache_.insert(key, whole, target);
        freqEntries_[p] = freqCache_.acquire(key, whole);
    }
    // Reached on failure too, so the preview follows with or without a frequency image.
    restartPreview();
}

// ---- the preview -------------------------------------------------------------------------------

void PreviewManager::onPreviewImageCalculationStopped() {
    // Sent on every stop, including one that merely restarts the step, so here Failed ends any
    // progress on display and need not mean an error.
    emit progressUpdated(task_, progressRecord(ProgressUpdateT::Failed, 0.0f));
    if (finishTaskChange()) return;
    if (state_ != BuildingPreview) return;
    // The frame or the frequency settings changed during a preview build. The chain goes back to
    // the frequency step, since the preview would otherwise follow an outdated image.
    if (freqRestart_) {
        freqRestart_ = false;
        restartFreqImage();
        return;
    }
    if (!previewPossible()) {
        enterIdle();
        keepCurrentPreview_ = false;
        return;
    }

    const size_t p = pageSlot();
    const PreviewImagePMBuildSettingsT settings = previewSettings();
    const QRect rect = previewRect();
    PreviewImageCacheT::Found found;
    // A cached preview that contains the rectangle is enough. The previous entry is released only
    // after the new one has been shown, and idle comes last because it may advance the animation.
    if (previewCache_.findContaining(settings, rect, found)) {
        PreviewCacheEntryT* previous = previewEntries_[p];
        previewEntries_[p] = previewCache_.acquire(settings, rect);
        if (previewEntries_[p] != nullptr) {
            emitPreview(previewEntries_[p], rect, 0);
            emit previewImageBuildingStateChanged(Int(page_), false, false);
            keepCurrentPreview_ = false;
            previewCache_.release(previous);
            enterIdle();
            return;
        }
        // The cropped copy could not be made: computed instead.
        previewEntries_[p] = previous;
    }

    Bool delay = false;
    // Receivers answer by writing through the pointer, so they have to run before emit returns; a
    // queued receiver would write to a variable that is gone.
    emit newPreviewImageCalculationRequested(&delay);
    if (delay) {
        // The build is put off, not dropped. The identity is remembered so that the timer starts
        // it again only if the request is still the same.
        delayedRequest_ = requestIdentity();
        QTimer::singleShot(kPreviewDelayMs, Qt::PreciseTimer, this, &PreviewManager::onPreviewDelayTimerTimeout);
        enterIdle();
        return;
    }

    delayedRequest_ = 0;
    // Kept to file the result under the settings it was computed with, and to recognise later
    // requests that the running build already satisfies.
    lastSettings_ = settings;
    lastRect_ = pageRect_[p];
    emit previewImageBuildingStateChanged(Int(page_), true, keepCurrentPreview_);
    emit progressUpdated(task_, progressRecord(ProgressUpdateT::Started, 0.0f));
    std::unique_ptr<PreviewCacheEntryT> target = std::move(previewBuild_[p]);
    if (!target) target.reset(previewCache_.takePending());
    if (!target) {
        target = std::make_unique<PreviewCacheEntryT>();
        target->preview = std::make_unique<Image>();
        target->frequency = std::make_unique<Image>();
    }
    // A reused entry may still carry the frequency image of an earlier build, and emitPreview
    // sends any allocated one.
    if (freqMode_[p] == 0 && target->frequency) target->frequency->Release();
    PreviewCacheEntryT* entry = target.get();
    // The page's slot owns the entry during the calculation; `entry` was taken before the move,
    // which empties `target`.
    previewBuild_[p] = std::move(target);
    calcClock_ = nowMicroseconds();
    // This build reads the current settings, so an earlier postponed request is covered by it.
    requestPostponed_ = false;
    preview_.startCalculation(task_, entry, modeAdjustedSettings(), lastRect_, freqMode_[p], freqParam_[p],
                              previewMode_[p]);
}

void PreviewManager::onPreviewImageCalculationFinished(Bool success) {
    if (state_ != BuildingPreview) return;
    const size_t p = pageSlot();
    const QRect rect = previewRect();
    if (success) {
        std::unique_ptr<PreviewCacheEntryT> target;
        // With an empty rectangle the buffer stays in its slot for the next build, and the code
        // below reports that there is no preview.
        if (!rect.isEmpty()) target = std::move(previewBuild_[p]);
        BasePreviewAnimator* animator = runningAnimator();
        // While something blocks the animation the result is not shown, but it still goes into the
        // cache below and can be found there later.
        const bool heldBack = animator != nullptr && animator->isBlocked();
        if (!target || heldBack) {
            emitNoPreview();
            emit previewImageBuildingStateChanged(Int(page_), false, false);
            emit progressUpdated(task_, progressRecord(ProgressUpdateT::Failed, 0.0f));
        } else {
            // Microseconds to whole milliseconds: 1234567 becomes 1234.
            const auto taken = static_cast<Int>((nowMicroseconds() - calcClock_) / 1000);
            emitPreview(target.get(), rect, taken);
            emit previewImageBuildingStateChanged(Int(page_), false, false);
            emit progressUpdated(task_, progressRecord(ProgressUpdateT::Finished, 1.0f));
        }
        releasePreviewEntry(int(page_));
        if (target) {
            // Filed under the settings the build started with, not the current ones, which may
            // have changed while a request was postponed.
            previewCache_.insert(lastSettings_, rect, target.release());
            previewEntries_[p] = previewCache_.acquire(lastSettings_, rect);
            keepCurrentPreview_ = false;
        }
    }
    enterIdle();
    // A request that came during the build was held back to let it finish. It starts now, with the
    // current settings.
    if (requestPostponed_) {
        requestPostponed_ = false;
        keepCurrentPreview_ = true;
        restartPreview();
    }
}

void PreviewManager::onPreviewImageBuildingProgressChanged(float progress) {
    emit progressUpdated(task_, progressRecord(ProgressUpdateT::Running, progress));
}

// ---- changes -----------------------------------------------------------------------------------

void PreviewManager::onPreviewSetupChanged(ZkTask*, Bool dataChanged) {
    // Central entry for changes that leave the frequency image valid. The playback counters start
    // again because frames shown with the old settings prove nothing about the new ones. In states
    // other than idle and BuildingPreview nothing more is needed: the preview step that follows
    // reads the settings afresh.
    if (!dataChanged || !previewPage()) return;
    playbackSteps_ = 0;
    shownFrames_ = 0;
    if (state_ == Idle) {
        keepCurrentPreview_ = true;
        restartPreview();
        return;
    }
    if (state_ != BuildingPreview) return;
    // The running build already computes what is asked for, so it continues.
    if (pageBuild_[pageSlot()] && previewMode_[pageSlot()] != 0 && task_ != nullptr &&
        previewSettings() == lastSettings_)
        return;
    // The default is to let the build finish when no playback runs and to stop it at once during
    // playback. Receivers can overrule this through the pointer. A postponed request is replayed
    // when the build finishes or by replayPostponedPreviewImageRequest.
    Bool postponeStop = playbackAnimator_.isStopped();
    emit newPreviewImageRequestedWhileBusy(&postponeStop);
    if (!postponeStop)
        preview_.stopCalculation(false);
    else
        requestPostponed_ = true;
}

void PreviewManager::onProfileChanged(ZkTask* task, Bool dataChanged) {
    // Cleared first, since previewPossibleFor refuses while a profile is being built.
    taskBuildingProfile_ = false;
    onPreviewSetupChanged(task, dataChanged);
}

void PreviewManager::onPreviewDelayTimerTimeout() {
    // Timers are not cancelled, so one whose request has since been started, replaced or changed
    // ends here without effect.
    if (delayedRequest_ != 0 && requestIdentity() == delayedRequest_) onPreviewSetupChanged(task_, true);
}

void PreviewManager::replayPostponedPreviewImageRequest() {
    // If the preview is still being built, receivers are asked again whether to stop it.
    if (requestPostponed_) onPreviewSetupChanged(task_, true);
}

void PreviewManager::onOptionsChanged() {
    updateCacheSetup();
    onPreviewSetupChanged(task_, true);
}

void PreviewManager::onTaskFrameChanged() {
    keepCurrentPreview_ = true;
    // Playback moves the frame itself while advancing, and those steps have to be counted. A frame
    // change from elsewhere during playback restarts the count.
    if (!playbackAnimator_.isStopped() && !playbackAnimator_.isAdvancing()) {
        playbackSteps_ = 0;
        shownFrames_ = 0;
    }
    onTaskCurImageChanged();
}

void PreviewManager::onTaskCurImageChanged() {
    // The image data changed, so both steps must be repeated. A preview build is stopped with the
    // flag that sends the chain back to the frequency step; a frequency build needs just the stop,
    // as its handler starts over with the new frame. Without a task, or during a task change,
    // attaching the next task starts the chain anyway.
    switch (state_) {
        case BuildingPreview:
            freqRestart_ = true;
            preview_.stopCalculation(false);
            break;
        case BuildingFreqImage: freqImage_.stopCalculation(false); break;
        case Idle:
            freqRestart_ = false;
            restartFreqImage();
            break;
        default: break;
    }
}

void PreviewManager::onTaskThreadCreated() {
    // Other jobs of the task do not affect the preview. While a profile is built,
    // previewPossibleFor refuses, so the stop below leads to idle.
    if (task_ == nullptr || !task_->isProfileJobRunning()) return;
    taskBuildingProfile_ = true;
    if (state_ == BuildingPreview) preview_.stopCalculation(false);
}

void PreviewManager::onTaskThreadDestroyed() {
    taskBuildingProfile_ = false;
    if (state_ == Idle && previewPage()) restartPreview();
}

void PreviewManager::onBeforeSrcImageChanged() {
    // The flag covers only the stop itself: a stopped handler that runs within it finds neither
    // image nor preview possible and so does not begin to read a frame that is about to change.
    sourceChanging_ = true;
    if (state_ == BuildingPreview)
        preview_.stopCalculation(true);
    else if (state_ == BuildingFreqImage)
        freqImage_.stopCalculation(true);
    sourceChanging_ = false;
}

void PreviewManager::onBuildPreviewImage(Bool doBuild) {
    const size_t p = pageSlot();
    if (pageBuild_[p] == doBuild) return;
    // Compares the combined effect of switch and mode. With preview mode 0, flipping the switch
    // changes nothing and causes no rebuild.
    const bool before = pageBuild_[p] && previewMode_[p] != 0;
    pageBuild_[p] = doBuild;
    if (before != (pageBuild_[p] && previewMode_[p] != 0)) onPreviewSetupChanged(task_, true);
}

void PreviewManager::onPreviewRectChanged(QRect newRect, Int viewerPageIdx) {
    if (viewerPageIdx < 0 || viewerPageIdx >= kPageCount) return;
    const auto slot = static_cast<size_t>(viewerPageIdx);
    if (newRect == pageRect_[slot]) return;
    pageRect_[slot] = newRect;
    const bool current = viewerPageIdx == page_;
    if (current) keepCurrentPreview_ = false;
    if (const Image* source = sourceImage()) {
        const QRect whole(0, 0, static_cast<int>(source->width()), static_cast<int>(source->height()));
        // A rectangle that leaves the frame is replaced by the whole frame, not clipped: in a 1920
        // pixel wide source, one starting at 1900 and 100 wide selects everything.
        if (!whole.contains(newRect)) pageRect_[slot] = whole;
    }
    // Other pages just remember their rectangle. During a frequency build nothing is done either,
    // because the preview that follows reads the new one.
    if (!current || !previewPage()) return;
    playbackSteps_ = 0;
    shownFrames_ = 0;
    if (state_ == BuildingPreview)
        preview_.stopCalculation(false);
    else if (state_ == Idle)
        restartPreview();
}

void PreviewManager::onPageResizeStarted() { resizing_ = true; }

void PreviewManager::onPageResizeFinished() {
    if (!resizing_) return;
    resizing_ = false;
    // Requests refused during the resize left the manager idle, so the preview is asked for again
    // here.
    if (state_ == Idle) restartPreview();
}

// An eviction from any of the four caches may have cost a frame of the window, so the whole window
// has to be shown again before the budget counts as sufficient.
void PreviewManager::onCacheElemEvicted() { shownFrames_ = 0; }

void PreviewManager::onPlaybackSetupChanged() {
    const int64_t radius = std::max<int64_t>(playbackAnimator_.radius(), 0);
    bool outside = false;
    const int64_t centre =
        playbackCentre(playbackAnimator_.initialFrame(), kFirstPlaybackSlot, kPlaybackSlots, radius, 1, outside);
    uint32_t frames = 0;
    // Sets one bit per slot in the window: centre 7 with radius 2 gives bits 5 to 9, 0x3E0. The
    // range test avoids shifts outside the 32-bit mask, and the line after the loop drops slots
    // without a usable frame.
    for (int64_t i = centre - radius; i <= centre + radius; ++i) {
        if (i >= 0 && i < 32) frames |= uint32_t(1) << i;
    }
    playbackFrames_ = frames & availableFrames_;
    playbackSteps_ = 0;
    shownFrames_ = 0;
}

void PreviewManager::onPlaybackAnimatorStopped() { cacheManager_.setPlaybackActive(0); }

// ---- the task ----------------------------------------------------------------------------------

void PreviewManager::setTask(ZkTask* newTask) {
    if (newTask == task_) return;
    switch (state_) {
        case NoTask: attachTask(newTask); break;
        case Idle:
            detachTask();
            attachTask(newTask);
            break;
        case BuildingFreqImage:
        case BuildingPreview: {
            const State running = state_;
            // The count keeps the waiting task alive until finishTaskChange attaches it.
            if (newTask != nullptr) newTask->incrementUseCount();
            pendingTask_ = newTask;
            // Set before the stop, because the stopped handler recognises the change by this
            // state. `running` remembers which calculator to stop.
            state_ = ChangingTask;
            if (running == BuildingFreqImage)
                freqImage_.stopCalculation(false);
            else
                preview_.stopCalculation(false);
            break;
        }
        case ChangingTask:
            // The new task is counted before the old one is let go, so queuing the same task twice
            // cannot drop its last count in between.
            if (newTask != nullptr) newTask->incrementUseCount();
            if (pendingTask_ != nullptr) pendingTask_->decrementUseCount();
            pendingTask_ = newTask;
            break;
    }
}

void PreviewManager::detachTask() {
    if (task_ == nullptr) return;
    for (int i = 0; i < kPageCount; ++i) {
        // For each page, receivers get null before the entries are released. The task's own count
        // is given back last, after its signals have been disconnected.
        emitNoPreview();
        releasePreviewEntry(i);
        emit freqImageChanged(i, nullptr);
        releaseFreqEntry(i);
    }
    for (const QMetaObject::Connection& connection : taskConnections_) disconnect(connection);
    taskConnections_.clear();
    task_->decrementUseCount();
    task_ = nullptr;
    state_ = NoTask;
}

void PreviewManager::attachTask(ZkTask* newTask) {
    task_ = newTask;
    if (task_ == nullptr) return;
    // The connections are kept so that detachTask can cut exactly these.
    taskConnections_ = {
        connect(task_, &ZkTask::videoFramesChanged, this, &PreviewManager::onTaskCurImageChanged),
        connect(task_, &ZkTask::scanTypeChanged, this, &PreviewManager::onTaskCurImageChanged),
        connect(task_, &ZkTask::gammaChanged, this, &PreviewManager::onTaskCurImageChanged),
        connect(task_, &ZkTask::workingImageChanged, this, &PreviewManager::onTaskFrameChanged),
        connect(task_, &ZkTask::profileChanged, this,
                [this](ZkTask* task, Bool dataChanged, Bool, Bool, Bool) { onProfileChanged(task, dataChanged); }),
        connect(task_, &ZkTask::presetChanged, this,
                [this](ZkTask* task, Bool dataChanged, Bool, Bool, Bool) { onPreviewSetupChanged(task, dataChanged); }),
        connect(task_, &ZkTask::threadCreated, this, &PreviewManager::onTaskThreadCreated),
        connect(task_, &ZkTask::threadDestroyed, this, &PreviewManager::onTaskThreadDestroyed),
    };
    task_->incrementUseCount();
    const Image* source = sourceImage();
    const QRect whole = source != nullptr
                            ? QRect(0, 0, static_cast<int>(source->width()), static_cast<int>(source->height()))
                            : QRect();
    // All pages start with the full frame of the new task; rectangles of the previous one may not
    // fit.
    pageRect_.fill(whole);
    updateCacheSetup();
    playbackAnimator_.setTask(task_);
    availableFrames_ = 0;
    // Marks the playback slots 2 to 12 that hold a usable frame, in the bit layout of
    // `playbackFrames_`. Missing neighbours are thus not waited for when the window is judged.
    for (int64_t i = kFirstPlaybackSlot; i < kFirstPlaybackSlot + kPlaybackSlots; ++i) {
        if (ZkTask::usableFrame(task_->videoFrame(static_cast<int>(i)))) availableFrames_ |= uint32_t(1) << i;
    }
    sliderAnimator_.setTask(task_);
    taskBuildingProfile_ = false;
    freqRestart_ = false;
    // Leaves NoTask and starts the chain for the new task.
    restartFreqImage();
}

// ---- the page and the cache setup --------------------------------------------------------------

void PreviewManager::setPageSetup(int64_t page, int32_t freqMode, int32_t freqParam, int32_t previewMode) {
    if (page < 0 || page >= kPageCount) return;
    const auto slot = static_cast<size_t>(page);
    // Sorts the change by how much it invalidates: nothing, the preview alone, or the frequency
    // image as well. Settings are stored per page, but a switch to another page counts as a full
    // change even if its settings are the same.
    const bool samePage = page == page_;
    const bool sameFreq = samePage && freqMode_[slot] == freqMode && freqParam_[slot] == freqParam;
    if (sameFreq && previewMode_[slot] == previewMode) return;
    const bool onlyPreviewMode = sameFreq;

    page_ = page;
    freqMode_[slot] = freqMode;
    freqParam_[slot] = freqParam;
    previewMode_[slot] = previewMode;
    // Frequency images are shielded from the general eviction rule just while a frequency mode is
    // on. Turning the mode off can evict some at once if the budget is exceeded.
    cacheManager_.setCacheProtected(PreviewCacheMemoryManagerT::kFrequencyImages, freqMode != 0);
    playbackSteps_ = 0;
    shownFrames_ = 0;

    if (onlyPreviewMode && task_ != nullptr) {
        onPreviewSetupChanged(task_, true);
        return;
    }
    keepCurrentPreview_ = false;
    updateCacheSetup();
    switch (state_) {
        case Idle:
            freqRestart_ = false;
            restartFreqImage();
            break;
        case BuildingFreqImage: freqImage_.stopCalculation(false); break;
        case BuildingPreview:
            // A wanted frequency image must come first, so the chain restarts there. Otherwise the
            // running preview may finish if page and rectangle are the same and a preview is still
            // possible.
            if (freqImageWanted()) {
                freqRestart_ = true;
                preview_.stopCalculation(false);
            } else if (!(samePage && lastRect_ == pageRect_[slot] && previewPossibleFor(lastRect_))) {
                preview_.stopCalculation(false);
            }
            break;
        default: break;
    }
}

void PreviewManager::setRoughPreviewSize(QSize size) {
    roughPreviewSize_ = size;
    preview_.setRoughSize(size);
    // The rough size enters the capacity estimate, so it can change the temporal mode.
    updateCacheSetup();
}

void PreviewManager::updateCacheSetup() {
    const Image* source = sourceImage();
    if (task_ == nullptr || source == nullptr) return;
    const int64_t budget = maxPreviewCacheSize();
    const int64_t radius = playbackRadiusPreference();
    const QSize size(static_cast<int>(source->width()), static_cast<int>(source->height()));
    const PreviewCacheCapacityT capacity =
        cacheCapacity(budget, size, roughPreviewSize_, freqMode_[2] != 0, source->hasFourthPlane(), radius);
    cacheManager_.setPlaybackRadius(radius);
    cacheManager_.setTemporalMode(capacity.temporalMode);
    // The budget comes last: if it shrinks, the evictions it causes already follow the new radius
    // and mode.
    cacheManager_.setMaxSize(budget);
}

void PreviewManager::getCacheCapacity(Int64 cacheSize, QSize imageSize, QSize roughPreviewSize, Bool freqNeeded,
                                      Bool hasAlpha, Int playbackRad,
                                      PreviewCacheMemoryManagerT::TemporalModeT& temporalMode, QString& label) {
    const PreviewCacheCapacityT capacity =
        cacheCapacity(cacheSize, imageSize, roughPreviewSize, freqNeeded, hasAlpha, playbackRad);
    temporalMode = capacity.temporalMode;
    label = capacity.label;
}

// ---- animation ---------------------------------------------------------------------------------

void PreviewManager::startSliderAnimation(QAbstractSlider* slider) {
    // Needs a finished preview chain and no other animation; otherwise the request is dropped, not
    // queued.
    if (!playbackAnimator_.isStopped() || !sliderAnimator_.isStopped() || state_ != Idle || !previewPossible())
        return;
    sliderAnimator_.setSlider(slider);
    sliderAnimator_.start();
}

void PreviewManager::stopSliderAnimation() { sliderAnimator_.stop(); }

void PreviewManager::startPlayback(Int radius) {
    // -1 stands for the radius from the preferences. During a running playback, the new radius and
    // the cleared counters are all that changes.
    playbackAnimator_.setRadius(radius == -1 ? playbackRadiusPreference() : radius);
    updateCacheSetup();
    playbackSteps_ = 0;
    shownFrames_ = 0;
    if (!playbackAnimator_.isStopped()) return;
    // With a slider animation running, the call just stops it; playback needs another call.
    if (!sliderAnimator_.isStopped()) {
        sliderAnimator_.stop();
        return;
    }
    if ((state_ == Idle || state_ == BuildingFreqImage || state_ == BuildingPreview) && page_ == 2) {
        // Set before the start so that evictions during the first steps already follow the
        // playback rules. onPlaybackAnimatorStopped resets it.
        cacheManager_.setPlaybackActive(1);
        memLimitTooLow_ = false;
        playbackAnimator_.start();
        // A build is still running, so playback waits. The reason is `this`, the same one
        // enterIdle lifts when the build ends.
        if (state_ != Idle) playbackAnimator_.block(this);
    }
}

void PreviewManager::startPlayback() { startPlayback(-1); }

void PreviewManager::stopPlaybackCurrent() {
    // Stored before the stop, so anything that reacts to the stop reads the new choice.
    if (BrelkaVideoOptions* options = applicationOptions()) options->setStopPlaybackOnCurrentFrame(true);
    playbackAnimator_.stop();
}

void PreviewManager::stopPlaybackInitial() {
    if (BrelkaVideoOptions* options = applicationOptions()) options->setStopPlaybackOnCurrentFrame(false);
    playbackAnimator_.stop();
}

void PreviewManager::stopAnimation() {
    if (!playbackAnimator_.isStopped())
        playbackAnimator_.stop();
    else if (!sliderAnimator_.isStopped())
        sliderAnimator_.stop();
}

void PreviewManager::blockAnimation(QObject* reason) {
    // Without a reason, the object whose signal called this slot is used. sender() is null outside
    // such a call, so direct callers should pass a reason.
    if (reason == nullptr) reason = sender();
    if (!playbackAnimator_.isStopped()) playbackAnimator_.block(reason);
    if (!sliderAnimator_.isStopped()) sliderAnimator_.block(reason);
}

void PreviewManager::blockAnimation() { blockAnimation(nullptr); }

void PreviewManager::unBlockAnimation(QObject* reason) {
    if (reason == nullptr) reason = sender();
    // Lifts the block for this reason on both animators, running or not, since one may have been
    // stopped after it was blocked. The reason has to be the object that was used to block.
    playbackAnimator_.unBlock(reason);
    sliderAnimator_.unBlock(reason);
}

void PreviewManager::unBlockAnimation() { unBlockAnimation(nullptr); }

}  // namespace brelka
