// FilterInstance: the engine side of one effect instance. It holds the noise profile and
// the filter settings that the application layer hands it (not owned), the noise data and
// block filter parameters derived from both, the per-frame state that carries from one
// rendered frame to the next, the threads of the running job, the tile trees of the
// stages, the images kept between frames and the worker-count tuners.
//
// The task of the application layer owns one per effect instance (and the preview and the
// frame-thumbnail model own their own). Its accessors run on the task's thread; the heavy
// work runs in jobs (startRenderJob and the filtering jobs), one job per instance at a
// time: jobs hold the instance's job slot from start to end, so a second request waits
// for the first to end.
//
// As a JobProgress it is what every filter stage of its jobs reports progress to and asks
// whether the user cancelled; as a MotionInstance it answers the motion compensator; as an
// EngineFilterContext it answers the GPU temporal driver.
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/plane_filter_settings.h"
#include "engine/runtime/memory_stack.h"
#include "engine/core/tile_tree.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/filter/gpu_engine_services.h"
#include "engine/core/validated_settings.h"
#include "engine/profile/stage_handle.h"
#include "engine/profile/stage_run.h"
#include "engine/filter/job_progress.h"
#include "engine/filter/motion/motion_instance.h"
#include "engine/gpu/gpu_device_settings.h"
#include "engine/profile/derived_noise_model.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/render/frame_set.h"
#include "engine/profile/render/worker_count_tuner.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace brelka {

class GrowingMemoryStack;
class Image;
class MotionCompensator;
class GpuMotionRoad;

// What the render road remembers of the last frame it filtered.
struct LastFrameInfo {
    int64_t width = 0;
    int64_t height = 0;
    int32_t bitDepth = -1;
    int32_t gamma = -1;
    uint64_t settingsHash = 0;
    uint64_t profileHash = 0;  // content hash of the profile the noise data came from
    bool spatialStage = false;
};

// Times of the last render, in microseconds, its pipeline runs (two for the fields of an
// interlaced frame) and their attempts.
struct RenderStageTimes {
    int64_t motion = 0;
    int64_t temporal = 0;
    int64_t spatial = 0;
    int64_t frame = 0;
    int64_t pipelines = 0;
    int64_t attempts = 0;
};

class FilterInstance : public JobProgress, public MotionInstance, public EngineFilterContext {
public:
    static constexpr int kMaxNeighbourImages = 2 * kMaxFrameSetRadius;

    // The defaults: no profile, settings or template; per-frame state reset; busy set.
    FilterInstance();
    // Waits for a render job that is still running, then releases every owned resource.
    ~FilterInstance() override;
    FilterInstance(const FilterInstance&) = delete;
    FilterInstance& operator=(const FilterInstance&) = delete;

    static std::unique_ptr<FilterInstance> create() { return std::make_unique<FilterInstance>(); }

    // Deletes the spatial tile tree, the kept images, the job threads and the scratch
    // stacks (after waiting for a render job that still runs); the instance stays usable
    // and makes them again on the next job.
    void releaseResources();

    // ---- connections (not owned; set before every job) ------------------------------
    void setProfile(DeviceNoiseProfile* profile) { profile_ = profile; }
    DeviceNoiseProfile* profile() const { return profile_; }
    void setParameterTemplate(const PlaneFilterSettings* parameters) { template_ = parameters; }
    const PlaneFilterSettings* parameterTemplate() const { return template_; }
    // The stored settings record; the stages read its validated view, which follows the
    // record once per change (refreshSettings: when the record is set, at the start of every
    // job and where the plane parameters are derived).
    void setSettings(const UserFilterParameters* settings);
    const UserFilterParameters* storedSettings() const { return settings_; }
    // The validated view of the stored record; null while none is set.
    const ValidatedSettings* settings() const { return settings_ != nullptr ? &view_ : nullptr; }
    // Reads the stored record into the view when its bytes changed since the last read.
    // Only while no job of another thread reads the view (the caller holds the job slot or
    // no job runs).
    const ValidatedSettings& refreshSettings();

    // Assigns the current profile to the spare record, or the spare record back to the
    // current profile; nothing without a current profile.
    void keepSpareProfile();
    void restoreSpareProfile();
    const DeviceNoiseProfile& spareProfile() const { return spare_; }

    // The working copy of the profile that the filter reads (made by copyWorkingProfile).
    void copyWorkingProfile(const DeviceNoiseProfile& profile) { working_.assign(profile); }
    const DeviceNoiseProfile& workingProfile() const { return working_; }

    // ---- per-frame state ------------------------------------------------------------
    void getFrameState(FrameState& out) const { out = frameState_; }
    void setFrameState(const FrameState& in) { frameState_ = in; }
    FrameState& frameState() { return frameState_; }
    const FrameState& frameState() const { return frameState_; }
    LastFrameInfo& lastFrame() { return lastFrame_; }

    // Clears the GPU failure flag of the last pass and the motion compensator's failure.
    void clearFailureFlags();

    // ---- static helpers -------------------------------------------------------------
    // Puts a profile record back to the defaults of a new profile, and frees the blocks a
    // profile owns (its noise sample and embedded image), leaving a valid record.
    static void initProfile(DeviceNoiseProfile& profile) { profile = DeviceNoiseProfile(); }
    static void releaseProfile(DeviceNoiseProfile& profile);
    // Codes 1 to 5 give 4, 8, 16, 32, 2; any other code 1.
    static int64_t depthBlockFactor(int64_t code);
    // Frequency bands the settings use: 5 when `full` or the ultra-low band's reduction is
    // above 0; else 4 when the very-low band's is; else 3 when the low band's is; else 3
    // when the mid band is used (its reduction, or a mid or low band amount of an active
    // sharpening or detail enhancement, above 0), otherwise 2.
    static int32_t frequencyBandCount(const UserFilterParameters& settings, bool full);
    // The profile's content hash (cached in the profile), the content hash of a settings
    // record (presetContentHash: settings that do not change a frame do not count), and
    // the end of every edit of a profile.
    static uint64_t profileContentHash(const DeviceNoiseProfile& profile) { return profile.contentHash(); }
    static uint64_t settingsHash(const UserFilterParameters& settings);
    static void invalidateProfileHash(DeviceNoiseProfile& profile) { profile.invalidateHash(); }

    // ---- derived noise data and parameters ------------------------------------------

    // Copies the current profile into the working copy and derives the noise model from
    // it (see derived_noise_model.h); the working copy's motion noise floors are scaled
    // by the overall gain and the band factors and its adjustments reset to their
    // defaults, so that nothing applies them twice. Reports a missing or unbuilt profile
    // ("Assertion failed") and answers false, leaving the derived data as they were.
    bool deriveNoiseModel();
    const DerivedNoiseModel& noiseModel() const { return model_; }

    // Resamples the three plane noise tables from the derived model: per band and signal
    // level the working channels' variances, shaped by the profile matrices and carried
    // into the colour plane by the mixer, times the square of the plane's gain (the stored
    // colour gains of the per-frame state when `useStoredGains`, else 1).
    void applyChannelGains(bool useStoredGains);
    std::span<const PlaneNoiseTable, 3> planeNoiseTables() const { return planeTables_; }

    // Fills the three plane blocks from the parameter template (kDefaultPlaneTemplate when
    // none is set) and the settings, computes the temporal blend of `temporalRadius` (the
    // frame's effective radius; -1 for the settings' own) and the tile geometry.
    // The level count is 5 when `full`, else frequencyBandCount + 1 (at most 5). Reports
    // missing settings ("Assertion failed") and answers false, changing nothing.
    bool derivePlaneParameters(bool full, int32_t temporalRadius = -1);
    std::span<const PlaneFilterSettings, 3> planeParameters() const { return planes_; }
    // What the tile stages of a job read: the settings view, the noise data, this instance
    // as the job's progress and cancellation, and the job's frame set (may be null).
    StageRun stageRun(const StageContext* frames = nullptr) {
        return StageRun{settings(), model_, planes_, planeTables_, *this, frames};
    }
    // What the stage drivers keep using of the instance besides the StageRun.
    StageHandle stageHandle() { return StageHandle(*this); }
    float temporalBlend() const { return temporalBlend_; }
    int64_t tileSize() const { return tileSize_; }
    int64_t tileOverlap() const { return tileOverlap_; }

    // Per-pixel noise sigma of band `band` (clamped to 0..4) from the three colour planes'
    // levels (8-bit scale, rounded to the nearest table entry and clamped to 0..256):
    // sqrt((c^2 T2 / 16 + a^2 T0 / 16 + b^2 T1 / 4) / (c^2 / 16 + b^2 / 4 + a^2 / 16)) with
    // a, b, c the band's plane levels and T0..T2 the plane variance tables; 0 when a, b and
    // c are all 0.
    void pixelNoiseSigma(const float* level0, const float* level1, const float* level2, int64_t count, int band,
                         float* out) const;

    // ---- what the motion compensator reads (from its worker threads; only reads) -----
    // The validated settings of the job (the factory defaults while none are set).
    const ValidatedSettings& filterSettings() override;
    // The motion noise floors of the working profile, as deriveNoiseModel scaled them.
    const MotionNoiseFloors& motionNoiseFloors() override { return working_.noiseModel.auxBlock; }
    // The content hash of the profile the noise model was derived from.
    uint64_t noiseProfileHash() override { return model_.profileHash; }
    // pixelNoiseSigma of the block means for the band of pyramid level `level`.
    void blockNoiseLevels(const float* mean0, const float* mean1, const float* mean2, int64_t count, int64_t level,
                          float* out) override;
    // The variance tables and plane weights of the band of pyramid level `level`.
    bool motionNoiseTables(int64_t level, MotionNoiseTables& out) override;
    // The filter stages' CPU thread count (at least 1).
    int64_t cpuThreadCount() override;

    // ---- what the GPU temporal driver reads -----------------------------------------
    JobProgress& jobProgress() override { return *this; }
    float stageProgressShare() override { return progressSpan(); }
    // The running temporal stage's frames (empty outside one): beginTemporalView takes the
    // stage's compensated neighbours (engine order: +1, -1, +2, ...), their exclusion flags
    // and motion results, which must stay valid until endTemporalView.
    EngineTemporalFrames temporalFrames() override;
    void beginTemporalView(std::span<const Image* const> neighbours, std::span<const uint8_t> excluded,
                           std::span<const NeighbourMotionResult> motion, float radius);
    void endTemporalView();
    int32_t noiseDifferenceMode() override { return model_.colourModel; }
    // The working profile's colour-model records (its tables 3 to 5).
    std::span<const NoiseParameters, 3> channelNoiseRecords() override {
        return std::span<const NoiseParameters, 3>(working_.noiseModel.tables + 3, 3);
    }
    std::span<const float, kBandTableEntries> bandTable(int channel, int band) override;
    float temporalRadius() override { return temporalRadius_; }
    std::atomic<int64_t>& gpuBusyCounter() override { return gpuBusy_; }
    std::atomic<int64_t>& gpuIdleSince() override { return gpuIdleSince_; }

    // The block of the plane blocks' pyramid: 2 ^ (levels), with all five levels when
    // `allBands`, else the most levels any plane block uses. (Preview rectangles align to
    // the larger tile size, previewBlockSize of filter_jobs.h.)
    int64_t pyramidBlockSize(bool allBands) const;

    // ---- jobs -----------------------------------------------------------------------

    // The instance's job slot: held by a job from start to end; acquire waits (yielding,
    // then sleeping) while another job holds it.
    void acquireJobSlot();
    bool tryAcquireJobSlot();
    void releaseJobSlot();
    bool jobSlotHeld() const { return jobSlot_.load(std::memory_order_acquire); }

    // The job bodies the instance's threads run (the engine's own unless a test or the
    // benchmark installs others; the table must outlive the instance's jobs).
    const EngineJobTable& jobTable() const { return *jobTable_; }
    void setJobTable(const EngineJobTable& table) { jobTable_ = &table; }

    // The extra workers of the current stage (joined by the stage driver).
    std::vector<std::unique_ptr<EngineJobThread>>& jobThreads() { return jobThreads_; }

    // The render job while it is owned by the instance (startRenderJob / waitRenderJob).
    std::unique_ptr<EngineJobThread>& renderJob() { return renderJob_; }
    std::atomic<int64_t>& renderJobOwner() { return renderJobOwner_; }

    // Motion compensator state: 0 idle, 1 starting, 2 running.
    std::atomic<int32_t>& compensatorState() { return compensatorState_; }
    // The motion compensator of the temporal jobs, made on first use with the given
    // progress weight and the instance as its cancellation source; null until then.
    // startRenderJob makes it before the job starts; the job and the feeding thread only
    // read the pointer afterwards. Once the GPU layer has devices it gets the device road
    // (its GPU lanes then run on the devices a render leases).
    MotionCompensator& ensureCompensator(float progressWeight);
    MotionCompensator* compensator() const { return compensator_.get(); }

    // ---- stage bookkeeping ----------------------------------------------------------

    // Starts the timer of a stage; Temporal and Spatial also clear the stage's worker
    // counters.
    void beginStage(StageTimer stage);
    // A stage worker enters / leaves; the last one to leave stamps the stage's end.
    void enterStageWorker() { activeWorkers_.fetch_add(1); }
    void leaveStageWorker(StageTimer stage);
    void stampStageEnd(StageTimer stage);
    // Milliseconds from the stage's start to its end (or to now while it runs).
    int64_t stageMilliseconds(StageTimer stage) const;
    std::atomic<int64_t>& finishedWork() { return finishedWork_; }
    int64_t activeWorkers() const { return activeWorkers_.load(); }

    RenderStageTimes& renderTimes() { return renderTimes_; }

    WorkerCountTuner& temporalTuner() { return temporalTuner_; }
    WorkerCountTuner& spatialTuner() { return spatialTuner_; }

    // ---- owned resources, made on first use -----------------------------------------
    TileTree& spatialTileTree();
    bool hasSpatialTileTree() const { return spatialTree_ != nullptr; }
    InlineTileTree& temporalTileTree() { return temporalTree_; }

    // Makes the neighbour images 0 .. count - 1 (at most kMaxNeighbourImages) that are
    // missing; neighbourImage answers null for one not made.
    void ensureNeighbourImages(int64_t count);
    Image* neighbourImage(int64_t index) const;
    Image& temporalResult();

    // One scratch stack per CPU worker, in one array (the motion compensator takes them as
    // a span); grows to `count` (the stacks are made anew, so only between jobs), never
    // shrinks until releaseResources.
    void ensureScratchStacks(int64_t count);
    int64_t scratchStackCount() const { return scratchStackCount_; }
    GrowingMemoryStack& scratchStack(int64_t index);
    std::span<GrowingMemoryStack> scratchStacks() {
        return {scratchStacks_.get(), static_cast<size_t>(scratchStackCount_)};
    }

    // ---- flags ----------------------------------------------------------------------
    bool busy() const { return busy_.load(); }
    void setBusy(bool busy) { busy_.store(busy); }
    bool gpuFailed() const override { return gpuFailed_.load(); }
    void setGpuFailed() override { gpuFailed_.store(true); }
    GPUDeviceSettings& deviceSelection() { return deviceSelection_; }
    bool gpuOnlyChoice() const { return gpuOnlyChoice_; }
    void setGpuOnlyChoice(bool only) { gpuOnlyChoice_ = only; }
    bool deviceSetChanged() const { return deviceSetChanged_; }
    void setDeviceSetChanged(bool changed) { deviceSetChanged_ = changed; }
    // Set by the benchmark: the render hands it to the device acquisition as the job's
    // flag, so that GPU errors are reported as they come instead of after the job.
    bool benchmarkMode() const { return benchmarkMode_; }
    void setBenchmarkMode(bool on) { benchmarkMode_ = on; }

private:
    void waitForRenderJob();

    std::atomic<bool> busy_{true};
    std::vector<std::unique_ptr<EngineJobThread>> jobThreads_;
    std::atomic<int64_t> activeWorkers_{0};
    std::atomic<int64_t> finishedWork_{0};
    std::array<int64_t, 3> stageStart_{};
    std::array<std::atomic<int64_t>, 3> stageEnd_{};

    std::array<PlaneNoiseTable, 3> planeTables_{};
    const UserFilterParameters* settings_ = nullptr;
    UserFilterParameters viewSource_;  // the stored bytes the view was made from
    ValidatedSettings view_;
    const PlaneFilterSettings* template_ = nullptr;
    std::array<PlaneFilterSettings, 3> planes_{};
    float temporalBlend_ = 1.0f;
    int64_t tileSize_ = kTileSizeByLevels[kMaxPlaneLevels];
    int64_t tileOverlap_ = tileOverlapFor(3, kMaxPlaneLevels);

    DeviceNoiseProfile* profile_ = nullptr;
    DeviceNoiseProfile spare_;
    DeviceNoiseProfile working_;
    FrameState frameState_;
    DerivedNoiseModel model_;
    LastFrameInfo lastFrame_;

    std::atomic<int32_t> compensatorState_{0};
    std::unique_ptr<GpuMotionRoad> motionRoad_;  // outlives the compensator that uses it
    std::unique_ptr<MotionCompensator> compensator_;
    std::unique_ptr<EngineJobThread> renderJob_;
    std::atomic<int64_t> renderJobOwner_{0};
    std::atomic<bool> jobSlot_{false};
    const EngineJobTable* jobTable_ = &engineJobTable();

    std::unique_ptr<HeapTileTree> spatialTree_;
    InlineTileTree temporalTree_;
    std::array<std::unique_ptr<Image>, kMaxNeighbourImages> neighbours_;
    std::unique_ptr<Image> temporalResult_;

    RenderStageTimes renderTimes_;
    WorkerCountTuner temporalTuner_;
    WorkerCountTuner spatialTuner_;
    std::unique_ptr<GrowingMemoryStack[]> scratchStacks_;
    int64_t scratchStackCount_ = 0;

    std::atomic<bool> gpuFailed_{false};
    std::atomic<int64_t> gpuBusy_{0};
    std::atomic<int64_t> gpuIdleSince_{0};
    std::array<int64_t, kMaxNeighbourImages> temporalSlots_{};
    EngineTemporalFrames temporalView_;
    float temporalRadius_ = 0.0f;
    GPUDeviceSettings deviceSelection_;
    bool gpuOnlyChoice_ = false;
    bool deviceSetChanged_ = false;
    bool benchmarkMode_ = false;
};

}  // namespace brelka
