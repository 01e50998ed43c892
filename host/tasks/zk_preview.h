// ZkPreview: the filtered preview of one page rectangle of a task's working frame, computed
// in two worker jobs: the temporal stage filters the whole frame with its temporal
// neighbours, the spatial stage filters the rectangle of that result (and fills the optional
// frequency-component image). The temporal results stay in two caches of their own, so that
// a new rectangle, other spatial settings or another component reuse the temporal stage.
//
//   ZkPreview preview(nullptr, &memoryManager);
//   connect(&preview, &ZkPreview::calculationFinished, ...);
//   preview.startCalculation(&task, &entry, settings, rect, 0, 0, 0);
//   ...   // calculationFinished(true): entry.preview holds the rectangle's preview
//
// Every calculation ends with exactly one calculationFinished or calculationStopped. Only the
// preview manager drives it; user-interface thread only.
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/derived_noise_model.h"
#include "host/tasks/preview_cache_entries.h"
#include "ui/common/meta_types.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>

namespace brelka {

class FilterInstance;
class PreviewCacheMemoryManagerT;
class ZkTask;
class ZqThread;

class ZkPreview : public QObject {
    Q_OBJECT

public:
    // Frequency-component modes 1 to 4 (0 none); preview modes 5 and 6 show the mask.
    static constexpr int32_t kSeparatePlanesMode = 4;
    static constexpr int kMaxFrames = 11;
    static constexpr int kProgressIntervalMs = 30;
    // How long a preview job waits for the processing lock while the task's own job is
    // being stopped (otherwise it does not wait).
    static constexpr int64_t kStoppingTaskLockTimeoutMs = 3000;

    ZkPreview(QObject* parent, PreviewCacheMemoryManagerT* memoryManager);
    ~ZkPreview() override;

    // Starts the preview of `rect` (inclusive corners) of the task's working frame with
    // `settings`: the results go to `entry` (preview image, frequency image, shared data).
    void startCalculation(ZkTask* task, PreviewCacheEntryT* entry, const UserFilterParameters& settings,
                          const QRect& rect, int32_t freqMode, int32_t freqParam, int32_t filterMode);
    // Stops the running calculation (waiting for the worker with `wait`); calculationStopped
    // follows once the worker has ended, at once without one.
    void stopCalculation(bool wait);

    // ---- state, for the owner and its checks -------------------------------------------
    bool isCalculating() const { return worker_ != nullptr; }
    ZqThread* worker() const { return worker_; }
    float spatialShare() const { return spatialShare_; }
    float progress() const;
    QRect askedRect() const { return askedRect_; }
    QRect requestRect() const { return requestRect_; }
    QRect calcRect() const { return calcRect_; }
    QSize roughSize() const { return roughSize_; }
    void setRoughSize(const QSize& size) { roughSize_ = size; }
    TemporalCacheT& temporalCache() { return temporalCache_; }
    SharedTemporalCacheT& sharedCache() { return sharedCache_; }
    // The entry being computed (kept over a stopped calculation), null when none.
    const TemporalCacheEntryT* buildEntry() const { return buildEntry_.get(); }
    // How many temporal jobs this object started.
    int64_t temporalJobCount() const { return temporalJobs_; }
    PreviewImageBuildSettingsT temporalKey() const { return temporalKey_; }

signals:
    void calculationStopped();
    void calculationFinished(brelka::Bool success);
    void progressChanged(float progress);

private slots:
    void onFinishTemporalFilterPreview();
    void onFinishSpatialFilterPreview();
    void onProgressTimerTimeout();

private:
    QRect frameRect() const;
    void startTemporalStage();
    void startSpatialStage();
    // The temporal stage's end: `success` false, or a result computed now or found cached.
    void finishTemporalStage(bool success, bool computed);
    ZqThread* createWorker();
    // The task's frames around the working frame, the missing ones replaced by the
    // placeholder (a copy of the first available frame).
    void gatherFrames();
    int64_t lockTimeout() const;
    void clearResults();
    // Mode 4: the first planes of the three component images into the frequency image.
    bool gatherSeparatePlanes();
    // The worker ended: waits for its thread and deletes it; answers its result.
    bool disposeWorker();

    bool destroying_ = false;
    bool stopping_ = false;
    ZkTask* task_ = nullptr;
    std::unique_ptr<FilterInstance> filter_;
    ZqThread* worker_ = nullptr;
    bool spatialStage_ = false;
    QRect askedRect_;
    QRect requestRect_;
    QRect calcRect_;
    int32_t freqMode_ = 0;
    int32_t freqParam_ = 0;
    int32_t filterMode_ = 0;
    std::array<Image*, kMaxFrames> frames_{};
    int frameCount_ = 0;
    Image placeholder_;
    Image colourCrop_;
    bool colourCropUsed_ = false;
    const Image* temporalResult_ = nullptr;
    Image* sideOutput_ = nullptr;
    const Image* spatialInput_ = nullptr;
    TemporalStatistics* statistics_ = nullptr;
    // The worker's engine state, loaded from and stored back into the statistics block.
    FrameState frameState_;
    // The component images of mode 4, gathered into the frequency image's planes.
    std::array<Image, 3> frequencyPlanes_;
    PreviewCacheEntryT* resultEntry_ = nullptr;
    UserFilterParameters settings_;
    DeviceNoiseProfile profile_;
    SharedTemporalCacheT sharedCache_;
    TemporalCacheT temporalCache_;
    TemporalCacheEntryT* acquiredEntry_ = nullptr;
    std::unique_ptr<TemporalCacheEntryT> buildEntry_;
    PreviewImageBuildSettingsT temporalKey_;
    float spatialShare_ = 1.0f;
    QTimer progressTimer_;
    QSize roughSize_{640, 480};
    int64_t temporalJobs_ = 0;
};

}  // namespace brelka
