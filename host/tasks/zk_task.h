// ZkTask: the editor-side model of one effect instance while its editor is open: the 15
// frames the host handed over (slot 7 the central frame), the working frame, up to four
// variants of the noise profile and of the filter preset, the output image, the engine
// filter object for quick engine queries, and the one worker thread that may run.
//
// Everything runs on the user-interface thread; the worker reaches the task only through
// queued signals, the progress queries of the timer and the output image it renders.
//
//   ZkTask task;
//   task.setVideoFrames(frames);           // 15 pointers, owned by the host integration
//   task.setWorkingImageIndex(9);
//   task.activateVariant(1);
#pragma once

#include "app/thumbnail.h"
#include "engine/core/image_io.h"
#include "engine/profile/building/sample_area.h"
#include "host/tasks/output_image.h"
#include "host/tasks/preset_variant.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/profile_variant.h"
#include "host/tasks/zq_thread.h"
#include "ui/common/meta_types.h"

#include <QMetaType>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace brelka {

class FilterInstance;
class GrowingMemoryStack;

// The result of an area search under the editor's name.
using FindFlatAreaError = UniformAreaResult;

// One progress report of a task or a preview.
struct ProgressUpdateT {
    enum State : int32_t { Started = 0, Running = 1, Finished = 2, Failed = 3, NoJob = 4 };

    QObject* source = nullptr;  // the reporting thread, null when none
    int32_t state = NoJob;
    int32_t value = 1;  // 1 only in the no-job record
    float progress = 0.0f;

    bool operator==(const ProgressUpdateT&) const = default;
};

// What a source-file load answered: the reader's code (0 success) and a detail text.
struct SourceLoadResult {
    uint32_t code = kImageReadOk;
    QString detail;
};

// Save formats of the output image by the preferences' index.
inline constexpr ImageFileType kSaveFormatTypes[] = {ImageFileType::Jpeg, ImageFileType::Tiff};

class ZkTask : public QObject {
    Q_OBJECT

public:
    static constexpr int kFrameCount = 15;
    static constexpr int kCentralFrame = 7;
    static constexpr int kMaxVariants = 4;
    using Frames = std::array<ImageIO*, kFrameCount>;

    explicit ZkTask(QObject* parent = nullptr);
    ~ZkTask() override;

    // ---- virtual operations ----------------------------------------------------------------
    // Loads the file into the central frame (the full read; `firstLoader` false reads it
    // without resetting the abort flag). On success the source name is the path, the output
    // image's save parameters follow the path and the preferences, and the scan type the
    // preferences; on failure the source name is cleared. Either way the clipboard flag is
    // cleared and the thumbnail refreshed.
    virtual SourceLoadResult openSourceImage(const QString& path, bool firstLoader);
    // "n/a" without data in the central frame, "clipboard", else the path or its file name.
    virtual QString sourceName(bool fullPath) const;
    // The central frame becomes a copy of `image` (a new source): the variants lose their
    // profile areas and frame links, the output image its image and paths, the current
    // profile variant its history.
    virtual void setSourceImage(const Image& image);
    virtual void incrementUseCount();
    virtual void decrementUseCount();

    // ---- jobs ------------------------------------------------------------------------------
    // A new worker thread on copies of the current profile and the current preset's settings.
    virtual ZqThread* createThread();
    // Stops a running job first (its finish slot runs here, with success false), then makes
    // the new thread, starts the progress timer and connects readyToStart().
    virtual ZqThread* prepareThread();
    // Called when a filtering job ended; nothing in this system.
    virtual void onFilterFinished(bool success, bool secondResult, bool alsoSuccess);
    // Filters the central frame into the output image (all) or as kind 2, preparing and
    // fine-tuning the profile first when the background flags ask for it.
    void startFilter(bool all, int64_t lockTimeoutMs);
    virtual void filterAll(int64_t lockTimeoutMs);
    // Builds the current profile from an area of the working frame (kind 7 with fine-tune).
    void buildProfile(int x, int y, int width, int height, bool fineTune, bool callerFlag);
    // Searches, builds and fine-tunes (kind 8); with several frames the build may take one
    // of the frames 2 to 12 instead of the working frame.
    void autoProfile(int32_t searchParameter, bool severalFrames);
    void manualFineTune(int x, int y, int width, int height);
    void autoFineTune();
    Image* jobFrame() const { return jobFrame_; }

    // ---- frames ------------------------------------------------------------------------------
    ImageIO* videoFrame(int index) const { return frames_[static_cast<size_t>(index)]; }
    int64_t workingImageIndex() const { return workingIndex_; }
    ImageIO* workingImage() const { return frames_[static_cast<size_t>(workingIndex_)]; }
    int64_t validFrameCount() const { return validFrames_; }
    // A frame that exists, holds data and is no placeholder (fingerprint 1).
    static bool usableFrame(const Image* frame);
    bool setWorkingImageIndex(int64_t index);
    // dst[0 .. 2 radius] = the frames from working index - radius to + radius; indices
    // outside 0..14 give null and set `missing`.
    void framesAround(Image** dst, bool* missing, int radius) const;
    void setVideoFrames(const Frames& frames);
    // Converts the usable frames to field mode 3 x interlaced; placeholders take the central
    // frame's mode as a label.
    void setScanType(int interlaced, GrowingMemoryStack& stack);
    // Float frames only: 1 moves frames delivered as is into the gamma-2 domain (label 1
    // during the conversion), 0 brings them back.
    void setGammaMode(int mode);
    int32_t scanType() const { return scanType_; }

    // ---- pending area and the current variant's area ----------------------------------------
    void setPendingProfileArea(const QRect& rect);
    bool takePendingProfileArea(QRect* out);
    void profileAreaInfo(QRect* area, int64_t* frameIndex, uint64_t* value, bool* flag) const;

    // ---- variants ----------------------------------------------------------------------------
    int variantCount() const { return variantCount_; }
    int currentVariantIndex() const { return currentIndex_; }
    int previousVariantIndex() const { return previousIndex_; }
    int comparedVariantIndex() const { return comparedIndex_; }
    ProfileVariant& profileVariant(int index) { return *profiles_[static_cast<size_t>(index)]; }
    PresetVariant& presetVariant(int index) { return *presets_[static_cast<size_t>(index)]; }
    ProfileVariant& currentProfile() { return *currentProfile_; }
    PresetVariant& currentPreset() { return *currentPreset_; }
    void activateVariant(int index);
    void duplicateVariant(const PresetVariant* source, int copyMode);
    void removeVariant(int index);
    void startComparingWithVariant(int index);
    void stopComparingWithVariant();

    // ---- the worker thread --------------------------------------------------------------------
    ProgressUpdateT progress() const;
    void stopThread(bool wait);
    int currentJobKind() const;
    bool isProfileStageRunning() const;
    bool isFilterStageRunning() const;
    bool isProfileJobRunning() const;
    ZqThread* thread() const { return thread_; }

    // ---- the rest ---------------------------------------------------------------------------
    OutputImage& outputImage() { return *output_; }
    Thumbnail& thumbnail() { return *thumbnail_; }
    FilterInstance& filterInstance() { return *instance_; }
    int64_t useCount() const { return useCount_.load(); }
    bool fromClipboard() const { return fromClipboard_; }
    // The editor's paste marks the source as coming from the clipboard.
    void setFromClipboard(bool value) { fromClipboard_ = value; }
    int32_t threadPriority() const { return priority_; }
    bool profilePreparationPending() const { return prepPending_; }
    bool backgroundFineTunePending() const { return bgTunePending_; }
    void setBackgroundFlags(bool profilePreparation, bool fineTune);
    // Kept for the editor: the applied flag and the requested start page (-1 none, 1 noise
    // profile, 2 filter settings), and the notification text.
    int64_t appliedFlag() const { return editorValues_[0]; }
    int64_t startPage() const { return editorValues_[1]; }
    void setEditorValues(int64_t applied, int64_t page);
    const QString& notificationText() const { return notification_; }
    void setNotificationText(const QString& text) { notification_ = text; }
    // The region-of-interest image the previews read when it is loaded (nothing here loads
    // it), with its rectangle.
    Image& regionOfInterestImage() { return spare_; }
    QRect regionOfInterest() const { return regionOfInterest_; }
    void setRegionOfInterest(const QRect& rect) { regionOfInterest_ = rect; }
    // How many tasks exist in the process.
    static int64_t taskCount();

signals:
    void finishedFindBuildAndTune(brelka::FindFlatAreaError findError, const QRect& APRect, brelka::Int frameIdx,
                                  brelka::Bool& applyProfile);
    void finishedBuildProfile(brelka::ZkTask* task, brelka::Bool success, brelka::ProfileSourceType prevProfileSource);
    void finishedFineTune(brelka::ZkTask* task, brelka::Bool success);
    void finishedAutoFineTune(brelka::ZkTask* task, brelka::Bool success);
    void finishedPrepareProfileInBG(brelka::ZkTask* task, brelka::ProfileSourceType prevProfileSource);
    void finishedFilterAll(brelka::ZkTask* task, brelka::Bool success);
    void finishedFilter(brelka::ZkTask* task, brelka::Bool success);
    void taskProgressUpdated(brelka::ZkTask* task, const brelka::ProgressUpdateT& progressUpdate);
    void profileChanged(brelka::ZkTask* task, brelka::Bool dataChanged, brelka::Bool nameChanged,
                        brelka::Bool changedFlagChanged, brelka::Bool deviceNameModeChanged);
    void profileHistoryChanged(brelka::ZkTask* task);
    void presetHistoryChanged(brelka::ZkTask* task);
    void presetChanged(brelka::ZkTask* task, brelka::Bool dataChanged, brelka::Bool nameChanged,
                       brelka::Bool loadedFromFile, brelka::Bool changedFlagChanged);
    void variantActivated(brelka::ZkTask* task, int prevVariantIdx, int variantIdx);
    void variantAdded(brelka::ZkTask* task, int variantIdx);
    void variantRemoved(brelka::ZkTask* task, int variantIdx);
    void comparingWithVariantStarted(int index);
    void comparingWithVariantStopped();
    void threadCreated(brelka::ZkTask* task);
    void threadDestroyed(brelka::ZkTask* task);
    void beforeThreadTerminated(brelka::ZqThread::Funcs curFunction);
    void videoFramesChanged();
    void workingImageChanged();
    void scanTypeChanged();
    void gammaChanged();

public slots:
    void onProgressTimerTimeout();
    void onPresetChanged(brelka::Bool dataChanged, brelka::Bool nameChanged, brelka::Bool loadedFromFile,
                         brelka::Bool changedFlagChanged);
    void onPresetHistoryChanged();
    void onProfileChanged(brelka::Bool dataChanged, brelka::Bool nameChanged, brelka::Bool wasNotSaved,
                          brelka::Bool deviceNameModeChanged, brelka::Bool bgChange);
    void onProfileHistoryChanged();
    void onTerminateThreadRequested();
    void onRebuildNoiseProfileRequested(brelka::Bool* success);
    void onThreadReadyToStart();
    void FinishBuildProfile();
    void FinishFineTune();
    void FinishAutoFineTune();
    virtual void FinishFilterAll();
    virtual void FinishFilter();
    virtual void FinishPrepareProfileInBG();

protected:
    // Whether the sender of the running slot is a profile variant other than the current one.
    bool fromOtherProfileVariant() const;
    void clearBackgroundFlagsWhenComplete();
    void refreshThumbnail(const QString& path);
    void emitCurrentProfileChanged(const QString& oldName, bool oldNotSaved);
    // Connects the thread's end to `slot`, runs `start` and reports the start.
    template <typename Slot, typename Start>
    void launch(Slot slot, Start start);
    bool jobSucceeded() const;
    void emitEndProgress(bool success);
    // Waits for the ended thread, deletes it, stops the timer and says so.
    void disposeThread();
    // The variant's area, frame link, value and caller flag back to none.
    static void clearSampleLink(ProfileVariant& variant);
    void recordJobFrame(ProfileVariant& variant);
    void finishFineTuneJob(bool manual);

    Image* jobFrame_ = nullptr;
    std::unique_ptr<Image> areaImage_;
    QTimer progressTimer_;
    std::atomic<int64_t> useCount_{0};
    Frames frames_{};
    int64_t workingIndex_ = kCentralFrame;
    int64_t validFrames_ = 0;
    QString sourceName_;
    bool fromClipboard_ = false;
    std::array<std::unique_ptr<ProfileVariant>, kMaxVariants> profiles_;
    ProfileVariant* currentProfile_ = nullptr;
    bool areaPending_ = false;
    QRect pendingArea_{QPoint(0, 0), QPoint(-1, -1)};
    std::array<std::unique_ptr<PresetVariant>, kMaxVariants> presets_;
    PresetVariant* currentPreset_ = nullptr;
    ZqThread* thread_ = nullptr;
    int currentIndex_ = 0;
    int previousIndex_ = -1;
    int comparedIndex_ = -1;
    int variantCount_ = 1;
    int32_t scanType_ = 0;
    int32_t priority_ = 3;
    std::unique_ptr<FilterInstance> instance_;
    std::unique_ptr<Thumbnail> thumbnail_;
    Image spare_;
    QRect regionOfInterest_;
    int64_t editorValues_[2] = {0, -1};
    QString notification_;
    bool prepPending_ = false;
    bool bgTunePending_ = false;
    bool shifting_ = false;  // removeVariant is moving the later variants down
    OutputImage* output_ = nullptr;
};

}  // namespace brelka

Q_DECLARE_METATYPE(brelka::ProgressUpdateT)
Q_DECLARE_METATYPE(brelka::ProfileSourceType)
Q_DECLARE_METATYPE(brelka::UniformAreaResult)
