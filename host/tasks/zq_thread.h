// ZqThread: one long engine job of a task or a preview on a worker thread of its own
// (building or fine-tuning a noise profile, filtering the working frame into the output
// image, a preview, a frequency-component image). The thread works on its own copies of the
// profile and the settings; the owner reads the results after finished() and copies them
// back when the job succeeded. One object serves one job and is never restarted.
//
//   auto* thread = new ZqThread(profile, settings);
//   connect(thread, &QThread::finished, owner, &Owner::onJobFinished);
//   thread->startAutoFineTune(&frame);
//   ...   // onJobFinished: thread->result(), thread->profile(), then delete it
//   waitForThread(thread, owner);   // to end it early
//
// The filtering stages of every job in the process run one at a time: they take the
// process-wide processing lock with the job's time-out (and run without it when the time-out
// passes).
#pragma once

#include "app/zk_qthread.h"
#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/filter/job_progress.h"
#include "engine/profile/derived_noise_model.h"

#include <QMetaType>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

namespace brelka {

class FilterInstance;
class OutputImage;
struct TemporalPreviewData;

// A profile area as inclusive corners; empty is (0, 0, -1, -1).
struct ProfileArea {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = -1;
    int32_t y2 = -1;

    bool empty() const { return x2 < x1 || y2 < y1; }
    int64_t width() const { return empty() ? 0 : int64_t{x2} - x1 + 1; }
    int64_t height() const { return empty() ? 0 : int64_t{y2} - y1 + 1; }
    bool operator==(const ProfileArea&) const = default;
};

// The inputs of a filtering job of a preview (job kind 2 without an output object).
struct FramePreviewJob {
    const Image* source = nullptr;
    const Image* secondInput = nullptr;  // the colour mix's other frame (null: the source)
    Image* output = nullptr;
    // The frame set, in time order with the central frame in the middle (empty: the source
    // alone).
    std::span<Image* const> frames;
    // Bit-depth code of the output (0 8-bit, 1 16-bit, 2 float).
    int32_t outputDepth = 2;
    // Noise component images by channel: first, second and third channel of the colour model
    // (Y, Cr, Cb; red, green, blue for RGB). Each may be null.
    std::array<Image*, 3> components{};
    bool lumaOnly = false;
    bool allBands = false;  // the plane blocks with all five levels (frequency mode 4 shown)
    int64_t lockTimeoutMs = std::numeric_limits<int64_t>::max();
};

// The inputs of a frequency-image job (job kind 9).
struct FrequencyImageJob {
    const Image* source = nullptr;
    std::array<Image*, 3> components{};  // Y, Cr, Cb as in FramePreviewJob
    bool enhanced = false;               // one component of every band (luma only)
    bool combine = false;                // the display range of the three components together
    bool plainSource = false;            // the source is the plain frame (the decomposition's mode)
    float* low = nullptr;                // three floats each: the display range of the planes
    float* high = nullptr;
};

class ZqThread : public ZkQThread, public TerminationObserver {
    Q_OBJECT

public:
    enum Funcs : int32_t {
        FilterOutput = 1,
        FilterPreview = 2,
        TemporalPreview = 3,
        ManualFineTune = 4,
        BuildProfile = 5,
        AutoFineTune = 6,
        BuildProfileAndFineTune = 7,
        AutoProfile = 8,
        FrequencyImage = 9,
    };
    Q_ENUM(Funcs)

    // Stage kinds.
    static constexpr int32_t kNoStage = 0;
    static constexpr int32_t kProfileStage = 1;
    static constexpr int32_t kFilterStage = 2;
    static constexpr int64_t kStackSize = 2097152;
    static constexpr int64_t kNoTimeLimit = std::numeric_limits<int64_t>::max();

    // Copies `profile` and `settings`; `state` (may be null, owned by the caller) is loaded
    // into the filter instance when the job starts and stored back when it ends. Without an
    // instance the thread creates and owns one.
    ZqThread(const DeviceNoiseProfile& profile, const UserFilterParameters& settings, FrameState* state = nullptr,
             FilterInstance* instance = nullptr, QObject* parent = nullptr);
    ~ZqThread() override;

    // ---- virtual operations --------------------------------------------------------------
    // The expected work of the job's profile stages and filtering stages.
    virtual void setTotals(uint64_t kind1Total, uint64_t kind2Total);
    virtual uint64_t kind1Total() const;
    virtual uint64_t kind2Total() const;

    // ---- start operations (owner's thread; connect finished() first) --------------------
    // Kind 1 (`all`) or 2: the working frame's profile prepared (area search and build),
    // fine-tuned, and filtered into `output`, each when its flag is set.
    void startFilterOutput(bool all, const Image* workingFrame, OutputImage* output, int32_t scanType,
                           bool prepareProfile, bool autoFineTune, bool filter, int64_t lockTimeoutMs);
    // Kind 2 of a preview: the frame-set filter into job.output.
    void startFilterPreview(const FramePreviewJob& job);
    // Kind 3: the temporal stage of `frames` (2 r + 1, time order) into `output`, with the
    // central frame's weights (width x height floats) and the neighbour report (may be null).
    void startTemporalPreview(std::span<Image* const> frames, Image* output, float* weights,
                              TemporalPreviewData* report, int32_t parameter, int64_t lockTimeoutMs);
    // Kind 4: the manual fine-tune from the image of the selected area.
    void startManualFineTune(const Image* areaImage);
    // Kinds 5 and 7 (`fineTune`): the profile built from the area of the working frame.
    void startBuildProfile(const Image* workingFrame, const ProfileArea& area, int64_t frameIndex, bool callerFlag,
                           bool fineTune);
    // Kind 6.
    void startAutoFineTune(const Image* workingFrame);
    // Kind 8: area search, build and fine-tune; with `frames` (11 frames, entries may be
    // null) the build takes the one in which the area is noisiest.
    void startAutoProfile(const Image* workingFrame, int32_t searchParameter, int64_t frameIndex,
                          const Image* const* frames);
    // Kind 9.
    void startFrequencyImage(const FrequencyImageJob& job);

    // Ends the job early: sets the engine's terminate flag once the body has started, and
    // makes a body that has not started return at once.
    void requestStop() override;

    // ---- queries ---------------------------------------------------------------------------
    // Progress fractions, 0 until the body starts; read without locking.
    float progress() const;
    float kind1Progress() const;
    float kind2Progress() const;

    Funcs jobKind() const { return jobKind_; }
    int32_t stageKind() const { return stageKind_.load(std::memory_order_relaxed); }
    bool result() const { return result_; }
    bool secondResult() const { return secondResult_; }
    ProfileArea area() const { return area_; }
    int64_t chosenFrameIndex() const { return chosenFrame_; }
    int32_t areaSearchCode() const { return areaCode_; }
    int32_t outcomeFlags() const { return outcome_; }
    bool severalFramesDiffer() const { return framesDiffer_; }
    bool callerFlag() const { return callerFlag_; }
    bool lockHeld() const { return lockHeld_.load(std::memory_order_relaxed); }
    int32_t priority() const { return priority_; }
    void setPriority(int32_t priority) { priority_ = priority; }
    bool notYetRunning() const { return notYetRunning_.load(std::memory_order_relaxed); }
    bool stopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }
    // Whether the filtering job was started with the profile preparation.
    bool prepareFlag() const { return prepareProfileOn_; }

    DeviceNoiseProfile& profile() { return *profile_; }
    const UserFilterParameters& settings() const { return *settings_; }
    FilterInstance& instance() { return *instance_; }

    // Shares of a temporal preview's work: the spatial filter over the preview area against
    // the temporal filter (and the adaptation, when the settings enable it) over the frame.
    void temporalPreviewShares(int64_t areaWidth, int64_t areaHeight, int64_t frameWidth, int64_t frameHeight,
                               bool mono, float* spatialShare, float* temporalShare) const;

    bool terminationRequested() const override;

signals:
    void readyToStart();
    void finishedPreparingProfileInBG();

protected:
    void body() override;

private:
    void start(Funcs kind);

    // Stage accounting.
    void beginStage(int32_t kind, uint64_t work, bool takeLock = true);
    // Moves the running part of the stage into its finished part (the next part's work).
    void nextStagePart(uint64_t work);
    void endStage();
    void skipStage(uint64_t work);
    // result = stageResult and no stop requested.
    bool settle(bool stageResult);

    // Bodies.
    void runFilterJob();
    void runTemporalPreview();
    void runManualFineTune();
    void runBuildProfile(bool fineTune);
    void runAutoFineTune();
    void runAutoProfile();
    void runFrequencyImage();

    // The area of `frame` copied out in the frame's own bit depth; false when it is empty or
    // not inside the frame.
    bool copyArea(const Image& frame, Image& out) const;
    // Builds the profile copy from the area of the working frame (beginJob first).
    bool buildFromArea(const Image& frame);
    bool fineTuneFrame(const Image& frame, bool profileSource);
    // The fine-tune stage after a profile build: it runs when due while the job holds, else
    // its cost is skipped; a failed job gives back the profile from before the build.
    void fineTuneBuiltProfile(const Image* frame, bool due, uint64_t cost);
    uint64_t fineTuneCost() const;

    std::unique_ptr<DeviceNoiseProfile> profile_;
    std::unique_ptr<UserFilterParameters> settings_;
    FrameState* state_ = nullptr;
    int64_t lockTimeoutMs_ = kNoTimeLimit;
    std::atomic<bool> lockHeld_{false};
    std::atomic<int32_t> stageKind_{kNoStage};
    std::atomic<uint64_t> stageWork_{0};   // the running part of the stage
    std::atomic<uint64_t> stageDone_{0};   // its finished parts
    uint64_t stageTotal_ = 0;
    std::atomic<uint64_t> done_{0};
    std::atomic<uint64_t> done1_{0};
    std::atomic<uint64_t> done2_{0};
    std::atomic<uint64_t> total1_{0};
    std::atomic<uint64_t> total2_{0};
    Funcs jobKind_ = FilterOutput;
    std::atomic<bool> notYetRunning_{true};
    std::atomic<bool> stopRequested_{false};
    FilterInstance* instance_ = nullptr;
    std::unique_ptr<FilterInstance> ownedInstance_;

    // Job inputs.
    const Image* source_ = nullptr;
    const Image* secondInput_ = nullptr;
    const Image* workingFrame_ = nullptr;
    std::array<Image*, 11> frameSet_{};
    int64_t frameCount_ = 0;
    Image* outputImage_ = nullptr;
    OutputImage* outputObject_ = nullptr;
    float* weights_ = nullptr;
    TemporalPreviewData* report_ = nullptr;
    int32_t parameter_ = 0;
    std::array<Image*, 3> components_{};
    int32_t searchParameter_ = 0;
    bool autoFineTuneOn_ = false;
    bool prepareProfileOn_ = false;
    bool filterOn_ = false;
    bool lumaOnly_ = false;
    bool allBands_ = false;
    bool plainSource_ = false;
    float* low_ = nullptr;
    float* high_ = nullptr;
    std::array<const Image*, 11> candidates_{};
    bool framesDiffer_ = false;
    bool callerFlag_ = false;

    // Results.
    bool result_ = false;
    bool secondResult_ = false;
    ProfileArea area_;
    int64_t chosenFrame_ = -1;
    int32_t priority_ = 3;
    int32_t areaCode_ = 0;
    int32_t outcome_ = 1;
};

}  // namespace brelka

Q_DECLARE_METATYPE(brelka::ZqThread::Funcs)
