// PreviewManager: decides, for the editor's filter-settings page, which frequency image and
// which preview to show and when to compute them. It owns the caches' memory manager, the
// frequency-image builder with the cache of frequency images, the preview calculation with
// the cache of finished previews, and the playback and slider animators.
//
// One rule drives it: every change first stops the running calculation, and the handler of
// the stopped signal decides what comes next, the frequency image before the preview. Only
// one calculation runs at a time.
//
//   PreviewManager manager;
//   connect(&manager, &PreviewManager::previewImageChanged, page, &Page::showPreview);
//   manager.setRoughPreviewSize(QSize(640, 480));
//   manager.setPageSetup(2, 0, 0, 1);
//   manager.setTask(&task);   // the frequency image (when wanted), then the preview
//
// User-interface thread only; the calculations run on worker threads of their own and
// report through queued signals.
#pragma once

#include "engine/core/image.h"
#include "engine/core/image_with_levels.h"
#include "engine/core/user_filter_parameters.h"
#include "host/tasks/freq_image.h"
#include "host/tasks/preview_animators.h"
#include "host/tasks/preview_build_settings.h"
#include "host/tasks/preview_cache_entries.h"
#include "host/tasks/preview_cache_memory_manager.h"
#include "host/tasks/zk_preview.h"
#include "host/tasks/zk_task.h"
#include "ui/common/meta_types.h"

#include <QAbstractSlider>
#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace brelka {

// What a preview cache budget allows: how well playback and comparison are served, the
// temporal mode the memory manager is set to, and the label the preferences show for it.
struct PreviewCacheCapacityT {
    int level = 0;  // 0 no smooth playback ... 3 best for playback and comparison
    PreviewCacheMemoryManagerT::TemporalModeT temporalMode = PreviewCacheMemoryManagerT::TemporalModeT::OneFrame;
    QString label;  // translated in the PreviewManager context
};

class PreviewManager : public QObject {
    Q_OBJECT

public:
    enum State : int32_t {
        NoTask = 0,
        Idle = 1,
        BuildingFreqImage = 2,
        BuildingPreview = 3,
        ChangingTask = 4,  // a new task waits until the running calculation has stopped
    };
    Q_ENUM(State)

    static constexpr int kPageCount = 4;
    // How long a delayed preview request waits before it is looked at again.
    static constexpr int kPreviewDelayMs = 100;
    static constexpr int64_t kPlaybackIntervalMs = 100;

    explicit PreviewManager(QObject* parent = nullptr);
    // Stops a running calculation and waits for it, detaches the task and gives back every
    // cache entry; emits nothing.
    ~PreviewManager() override;
    PreviewManager(const PreviewManager&) = delete;
    PreviewManager& operator=(const PreviewManager&) = delete;

    // The level of a cache budget from the sizes one playback window of previews takes:
    // frames of `imageSize` (with a fourth plane when `hasAlpha`), rough previews of
    // `roughPreviewSize` fitted to the frame, frequency images when `freqNeeded`, and
    // 2 x `playbackRad` + 1 frames. Depends only on its arguments (the preferences dialog
    // labels its slider with it and has no manager).
    static PreviewCacheCapacityT cacheCapacity(int64_t cacheSize, QSize imageSize, QSize roughPreviewSize,
                                               bool freqNeeded, bool hasAlpha, int64_t playbackRad);

    // ---- called by the editor ---------------------------------------------------------------
    // Attaches `newTask` (null detaches); during a calculation the change waits until it has
    // stopped.
    void setTask(ZkTask* newTask);
    // The viewer shows `page` (0 to 3) with this frequency component, its parameter and the
    // preview mode (0 none; 5 and 6 show the mask).
    void setPageSetup(int64_t page, int32_t freqMode, int32_t freqParam, int32_t previewMode);
    void setRoughPreviewSize(QSize size);

    // ---- state, for the editor and the checks -----------------------------------------------
    State state() const { return state_; }
    ZkTask* task() const { return task_; }
    ZkTask* pendingTask() const { return pendingTask_; }
    int64_t page() const { return page_; }
    QRect pageRect(int page) const { return pageRect_[static_cast<size_t>(page)]; }
    QSize roughPreviewSize() const { return roughPreviewSize_; }
    bool memLimitTooLow() const { return memLimitTooLow_; }
    uint32_t playbackFrames() const { return playbackFrames_; }
    uint32_t availableFrames() const { return availableFrames_; }
    PreviewCacheMemoryManagerT& cacheManager() { return cacheManager_; }
    FrequencyImageCacheT& freqCache() { return freqCache_; }
    PreviewImageCacheT& previewCache() { return previewCache_; }
    ZkPreview& preview() { return preview_; }
    FreqImage& freqImage() { return freqImage_; }
    PlaybackAnimator& playbackAnimator() { return playbackAnimator_; }
    SliderAnimator& sliderAnimator() { return sliderAnimator_; }

signals:
    void freqImageChanged(brelka::Int pageIdx, const brelka::ImageWithLevels* newFreqImage);
    void freqImageBuildingStateChanged(brelka::Int pageIdx, brelka::Bool isBuilding, brelka::Bool keepCurrentPreview);
    void freqImageAllocateFailed();
    void previewImageChanged(const brelka::Image* newPreviewImage, const brelka::Image* newPreviewFreqImage,
                             const brelka::Image* newPreviewMaskImage, const brelka::Image* newRoughPreviewImage,
                             QRect previewRect, brelka::Int timeTaken);
    void previewImageBuildingStateChanged(brelka::Int pageIdx, brelka::Bool isBuilding,
                                          brelka::Bool keepCurrentPreview);
    // A receiver sets *postponeStop to let the running calculation finish first.
    void newPreviewImageRequestedWhileBusy(brelka::Bool* postponeStop);
    // A receiver sets *delayCalculation to look at the request again 100 ms later.
    void newPreviewImageCalculationRequested(brelka::Bool* delayCalculation);
    void progressUpdated(brelka::ZkTask* task, brelka::ProgressUpdateT progressUpdate);
    void sliderAnimationStarted();
    void sliderAnimationStopped();
    void playbackStarted();
    void playbackStopped();
    void smoothPlaybackCacheSizeRequirementChanged(bool memLimitTooLow);

public slots:
    void onBeforeSrcImageChanged();
    void onBuildPreviewImage(brelka::Bool doBuild);
    void onPreviewRectChanged(QRect newRect, brelka::Int viewerPageIdx);
    void onPageResizeStarted();
    void onPageResizeFinished();
    void startSliderAnimation(QAbstractSlider* slider);
    void stopSliderAnimation();
    void startPlayback(brelka::Int radius);
    void startPlayback();
    void stopPlaybackCurrent();
    void stopPlaybackInitial();
    void getCacheCapacity(brelka::Int64 cacheSize, QSize imageSize, QSize roughPreviewSize, brelka::Bool freqNeeded,
                          brelka::Bool hasAlpha, brelka::Int playbackRad,
                          brelka::PreviewCacheMemoryManagerT::TemporalModeT& temporalMode, QString& label);
    void stopAnimation();
    void blockAnimation(QObject* reason);
    void blockAnimation();
    void unBlockAnimation(QObject* reason);
    void unBlockAnimation();
    void onOptionsChanged();
    void replayPostponedPreviewImageRequest();

private slots:
    void onCacheElemEvicted();
    void onFreqImageCalculationStopped();
    void onFreqImageCalculationFinished(bool success);
    void onPreviewImageCalculationStopped();
    void onPreviewImageCalculationFinished(brelka::Bool success);
    void onPreviewImageBuildingProgressChanged(float progress);
    void onTaskFrameChanged();
    void onTaskCurImageChanged();
    void onTaskThreadCreated();
    void onTaskThreadDestroyed();
    void onPreviewSetupChanged(brelka::ZkTask* task, brelka::Bool dataChanged);
    void onProfileChanged(brelka::ZkTask* task, brelka::Bool dataChanged);
    void onPreviewDelayTimerTimeout();
    void onPlaybackAnimatorStopped();
    void onPlaybackSetupChanged();

private:
    void enterIdle();
    // While the task changes, a stopped calculation completes the change: idle, then the
    // waiting task set and its use given back. False in any other state.
    bool finishTaskChange();
    void attachTask(ZkTask* newTask);
    void detachTask();
    // Sets the state and stops the calculation that belongs to it; its stopped handler
    // decides what comes next.
    void restartFreqImage();
    void restartPreview();

    // The task's central frame, whose size the page rectangles and the cache setup use.
    const Image* sourceImage() const;
    const Image* workingFrame() const;
    QRect wholeFrame() const;
    bool freqImageWanted() const;
    bool previewPossible() const;
    bool previewPossibleFor(const QRect& rect) const;
    // The page's settings adjusted for its preview mode.
    UserFilterParameters modeAdjustedSettings() const;
    PreviewImagePMBuildSettingsT previewSettings() const;
    FreqImageBuildSettingsT freqSettings() const;
    QRect previewRect() const;
    uint64_t requestIdentity() const;
    void updateCacheSetup();
    void emitPreview(const PreviewCacheEntryT* entry, const QRect& rect, Int timeTaken);
    void emitNoPreview();
    void releaseFreqEntry(int page);
    void releasePreviewEntry(int page);
    ProgressUpdateT progressRecord(int32_t kind, float value);
    BasePreviewAnimator* runningAnimator();
    size_t pageSlot() const { return static_cast<size_t>(page_); }
    bool previewPage() const { return page_ == 1 || page_ == 2; }

    State state_ = NoTask;
    ZkTask* task_ = nullptr;
    int64_t page_ = 0;
    PreviewCacheMemoryManagerT cacheManager_;
    FreqImage freqImage_;
    std::array<ImageWithLevels*, kPageCount> freqEntries_{};
    std::array<std::unique_ptr<ImageWithLevels>, kPageCount> freqBuild_;
    std::array<int32_t, kPageCount> freqMode_{};
    std::array<int32_t, kPageCount> freqParam_{};
    FrequencyImageCacheT freqCache_;
    std::array<int32_t, kPageCount> previewMode_{};
    ZkPreview preview_;
    QSize roughPreviewSize_;
    PreviewImagePMBuildSettingsT lastSettings_;
    QRect lastRect_;
    std::array<PreviewCacheEntryT*, kPageCount> previewEntries_{};
    std::array<std::unique_ptr<PreviewCacheEntryT>, kPageCount> previewBuild_;
    std::array<bool, kPageCount> pageBuild_{true, true, true, true};
    std::array<QRect, kPageCount> pageRect_;
    bool resizing_ = false;
    int64_t calcClock_ = 0;
    PreviewImageCacheT previewCache_;
    ZkTask* pendingTask_ = nullptr;
    bool freqRestart_ = false;
    bool taskBuildingProfile_ = false;
    bool keepCurrentPreview_ = false;
    bool sourceChanging_ = false;
    bool requestPostponed_ = false;
    uint64_t delayedRequest_ = 0;
    SliderAnimator sliderAnimator_;
    PlaybackAnimator playbackAnimator_;
    bool memLimitTooLow_ = false;
    uint32_t availableFrames_ = 0;
    uint32_t playbackFrames_ = 0;
    uint32_t shownFrames_ = 0;
    int64_t playbackSteps_ = 0;
    std::vector<QMetaObject::Connection> taskConnections_;
    bool destroying_ = false;
};

}  // namespace brelka
