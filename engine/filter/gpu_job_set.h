// The job accounting of one tile filtered on a GPU: the host's progress keeps moving while
// the tile's work runs asynchronously on the device.
//
// Before the tile is filtered the set predicts the stage jobs the plane filtering will run
// and gives each a share of the tile (its cost per pixel by kind and mode times the pixels
// of its level, normalised to a sum of 1). Each stage that ends appends a job and asks the
// device for an event; when the device passes it, the completion callback (on a thread of
// the back end) adds the shares of the finished jobs to the progress, and moves it on by the
// time the same tile took before. At the end the set waits for the pending callbacks and
// tops the progress up to the tile's full share.
//
//   GPUJobSet jobs;
//   jobs.prepare(tile);               // tile: GPUJobTile with the planes' records
//   try {
//       ... filterPlaneGPU(..., jobs, ...), each stage calling jobs.addJob(kind, mode, w, h, true)
//   } catch (...) {
//       jobs.finish();                // also after a failure
//       throw;
//   }
//   jobs.finish();
#pragma once

#include "engine/core/noise_parameters.h"
#include "engine/core/plane_filter_settings.h"
#include "engine/core/record_limits.h"
#include "engine/filter/job_progress.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_completion.h"
#include "engine/gpu/gpu_device_settings.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/runtime/locks.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace brelka {

// Stage jobs of a pyramid level, in the order the plane filter runs them.
enum class GPUJobKind : int32_t {
    LevelPreparation = 0,
    FirstBlockStage = 1,
    SecondBlockStage = 2,
    ThirdBlockStage = 3,
    BlockMatching = 4,
    FourthBlockStage = 5,
    LevelCombination = 6,
    LevelSharpening = 7,
};
inline constexpr int kGPUJobKinds = 8;

// A tile holds at most one record per kind, level and plane.
inline constexpr int kGPUJobCapacity = 120;
static_assert(kGPUJobCapacity == 3 * kMaxPlaneLevels * kGPUJobKinds);

// Cost per pixel of each kind (rows) in each filter mode (columns).
extern const std::array<std::array<float, kFilterModeCount>, kGPUJobKinds> gpuJobCostTable;

// Device families: 0 for no device, else the device manager's index plus 1.
inline constexpr int kGPUDeviceFamilies = kMaxGPUDevices + 1;
// The constant of each family that enters the key of a tile's job list.
extern const std::array<uint32_t, kGPUDeviceFamilies> deviceFamilyValues;

struct GPUJobRecord {
    int32_t kind = 0;
    int64_t mode = 0;
    int64_t pixels = 0;  // width x height of the level the job runs on
    float cost = 0.0f;   // predicted; normalised by prepare
};
static_assert(sizeof(GPUJobRecord) == 32);

class GPUJobSet;

// The completion notice of one job record.
struct GPUJobCompletion : GPUCompletionNotice {
    GPUJobSet* owner = nullptr;
    int64_t index = -1;  // the job record's index; -1 when free
};

// How long tiles took, by device family and job-list key: the process-wide memory that the
// time-based advance of the progress reads. Guarded by a lock of its own, as the sets of
// several render threads update it.
class GPUJobTimingHistory {
public:
    static constexpr int kEntries = 100;

    struct Entry {
        uint64_t key = 0;
        int64_t pixels = 0;  // 0: empty
        int64_t milliseconds = 0;
    };

    // Stores a tile's time: into the entry with the same key and pixels, else the first
    // empty one, else the one at the family's rotating index (which moves on).
    void store(int family, uint64_t key, int64_t pixels, int64_t milliseconds);
    // The entry with this key whose pixels lie closest to `pixels` (the first on a tie);
    // empty entries never match. False when there is none.
    bool find(int family, uint64_t key, int64_t pixels, Entry& out) const;

    Entry entry(int family, int index) const;
    int replacementIndex(int family) const;
    void clear();

private:
    mutable CriticalSection lock_;
    std::array<std::array<Entry, kEntries>, kGPUDeviceFamilies> entries_{};
    std::array<int, kGPUDeviceFamilies> next_{};
};

GPUJobTimingHistory& gpuJobTimingHistory();

// What a tile's set is prepared with.
struct GPUJobTile {
    // The device manager whose slot the calling thread holds (null or no slot: no device;
    // the set then makes no events).
    GPUManager* manager = nullptr;
    const std::atomic<bool>* cancel = nullptr;  // handed to the wait at the end
    JobProgress* progress = nullptr;            // receives the tile's share (may be null)
    float share = 0.0f;
    bool noEvents = false;
    bool mono = false;  // plane 0 only
    // The three planes' settings and noise records (records 1 and 2 unread for a mono tile).
    std::array<const PlaneFilterSettings*, 3> planes{};
    std::array<const NoiseParameters*, 3> planeData{};
    int64_t width = 0;
    int64_t height = 0;
    // The clock of the time-based advance in milliseconds (empty: the engine's).
    std::function<int64_t()> clockMs;
};

class GPUJobSet {
public:
    GPUJobSet() = default;
    // A set that was prepared and not finished finishes here (errors are dropped).
    ~GPUJobSet();
    GPUJobSet(const GPUJobSet&) = delete;
    GPUJobSet& operator=(const GPUJobSet&) = delete;

    // Resets the set for one tile and predicts its jobs; answers the sum of the costs before
    // normalisation. A prediction beyond kGPUJobCapacity is reported and raised as GPUError
    // (the set is then left unprepared).
    double prepare(const GPUJobTile& tile);
    // Appends the predicted jobs of one plane, coarse level first.
    void predictPlane(const PlaneFilterSettings& settings, const NoiseParameters& levelData, int64_t width,
                      int64_t height);
    // Books a stage that ended: the record at index count(); with `withEvent` (and events
    // allowed and a device present) an event whose completion counts it. A record beyond
    // kGPUJobCapacity is reported and raised as GPUError, nothing written.
    void addJob(GPUJobKind kind, int64_t mode, int64_t levelWidth, int64_t levelHeight, bool withEvent);
    // Waits for the pending completions, tops the progress up to the tile's share and
    // destroys the events. Answers the wait's outcome (Completed without events).
    GPUWaitResult finish();

    // The back end's callback.
    static void onJobCompleted(int32_t status, GPUCompletionNotice* notice);
    // Moves the progress on by the time elapsed against the history's time of the tile.
    void advanceByTime();

    // ---- state (tests and the plane filter) ----
    bool prepared() const { return prepared_; }
    uint64_t key() const { return key_; }
    int64_t pixels() const { return pixels_; }
    int64_t predictedCount() const { return predictedCount_; }
    int64_t count() const { return count_; }
    int device() const { return device_; }
    std::span<const GPUJobRecord> records() const { return {jobs_.data(), jobs_.size()}; }
    float reported() const;
    int64_t doneIndex() const;
    int64_t shownIndex() const;
    int liveEvents() const;
    bool waitFailed() const { return waitFailed_; }

private:
    struct EventPair {
        GPUApi* api = nullptr;
        GPUEvent event = nullptr;
    };

    void append(GPUJobKind kind, int64_t mode, int64_t pixels);
    void completed(int32_t status, int64_t end);
    // Adds the costs of jobs (max(done, shown), last] and reports what grew (under lock_).
    void countJobs(int64_t last);
    void report(float fraction);  // under lock_
    void advanceByTimeLocked();
    int64_t elapsedMs() const;
    void destroyEvents();

    uint64_t key_ = 0;
    int64_t pixels_ = 0;
    std::array<GPUJobRecord, kGPUJobCapacity> jobs_{};
    std::array<EventPair, kGPUJobCapacity> events_{};
    std::array<GPUJobCompletion, kGPUJobCapacity> completions_{};
    int64_t predictedCount_ = 0;
    int64_t count_ = 0;
    JobProgress* progress_ = nullptr;
    int64_t doneIndex_ = -1;
    int64_t shownIndex_ = -1;
    float accumulated_ = 0.0f;
    float reported_ = 0.0f;
    float share_ = 0.0f;
    GPUManager* manager_ = nullptr;
    GPUApi* api_ = nullptr;
    const std::atomic<bool>* cancel_ = nullptr;
    int device_ = 0;
    bool noEvents_ = false;
    bool prepared_ = false;
    bool waitFailed_ = false;
    int64_t startMs_ = 0;
    std::function<int64_t()> clock_;
    mutable CriticalSection lock_;
};

}  // namespace brelka
