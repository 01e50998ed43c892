// The process-wide owner of the GPU back ends. At start-up it creates and checks the back
// ends and their devices and writes the device-check report; afterwards it lends devices
// to filtering jobs (one device slot per accepted device, each with a context kept alive
// between jobs), counts GPU errors per device and disables a device that keeps failing,
// watches GPU synchronisation that takes too long, and keeps the user's device choices.
//
// A job's life: acquireJobDevices sets up the contexts of the job's slots on the calling
// thread and leaves them detached; worker threads bindThread to one slot each, work
// through currentApi()/currentMemoryStack(), and unbindThread; releaseJobDevices does the
// error accounting and frees the slots for the next job.
#pragma once

#include "engine/runtime/locks.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_completion.h"
#include "engine/gpu/gpu_device_settings.h"
#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brelka {

class GPUContextFactory;
class GPUFilterContext;
class GrowingMemoryStackGPU;
struct GPUKernelLimits;

// A back end the manager may start: its start-up check and its constructor. The OpenCL
// and Metal back ends provide one each.
struct GPUBackEndEntry {
    int32_t index = kGPUBackEndNone;  // kGPUBackEndOpenCL or kGPUBackEndMetal
    // Appends its lines to the report and answers whether the back end can start; setting
    // keepHooks asks the manager not to call the application's after-hook.
    std::function<bool(std::string* report, bool& keepHooks)> startUp;
    std::function<std::unique_ptr<GPUApi>()> create;
};

// The application's hooks around each back end's start-up.
struct GPUStartupHooks {
    std::function<bool(int32_t backEnd)> before;  // false skips the back end
    std::function<bool()> guard;                  // its value goes to the after-hook
    std::function<void(int32_t backEnd, bool guardValue)> after;
};

struct GPUManagerOptions {
    int deviceLimit = 16;  // accepted devices over all back ends, capped at 16
    std::vector<GPUBackEndEntry> backEnds;
    GPUStartupHooks hooks;
    std::string temporaryFolder;  // empty: the system's, else "/var/tmp/"
    int processingThreads = 1;    // CPU threads named in the disabling message
    // The watchdog's clock in milliseconds (empty: the engine timer) and its limits.
    std::function<int64_t()> clockMs;
    int64_t watchdogWarningMs = 5000;
    int64_t watchdogTimeoutMs = 60000;
};

// The devices a job holds.
struct GPUJobDevices {
    int64_t id = -1;  // -1: holds nothing
    std::array<uint8_t, kMaxGPUDevices> use{};
    int64_t count = 0;
    uint8_t useOnlyGPU = 0;
    uint8_t copyFallback = 0;  // some device lacks rectangle copies or the auxiliary flag
    uint8_t reportAsYouGo = 0;
};

enum class GPUBindResult : int {
    None = 0,    // no free device of the job: the thread runs on the CPU
    Bound = 1,   // the thread holds one of the job's devices
    Failed = 2,  // binding failed; the error is counted against the device
};

enum class GPUWaitResult {
    Completed,  // no notice is pending
    Cancelled,  // the cancel flag was raised; pending notices were withdrawn
    TimedOut,   // completions were lost; the slot failed and pending notices were withdrawn
};

class GPUManager {
public:
    static constexpr int kSlotCount = 32;
    static constexpr int kErrorHistory = 3;
    static constexpr int kFailuresToDisable = 3;
    static constexpr int kSlotStreams = 3;
    static constexpr uint64_t k32BitMemoryLimit = 1073741824;

    enum PendingOperation : int { kNoOperation = 0, kApplySettings = 1, kReleaseAll = 3 };

    GPUManager();
    ~GPUManager();
    GPUManager(const GPUManager&) = delete;
    GPUManager& operator=(const GPUManager&) = delete;

    // Starts the back ends, checks their devices and builds the report; answers the number
    // of accepted devices.
    int init(GPUContextFactory* factory, const char* startText, GPUManagerOptions options);
    // Releases every slot and deletes the back ends.
    void deinit();

    // --- devices ---
    const std::string& report() const { return report_; }
    const std::string& temporaryFolder() const { return temporaryFolder_; }
    int deviceCount() const { return static_cast<int>(accepted_.size()); }
    int backEndDeviceCount(int32_t backEnd) const;
    GPUApi* backEnd(int32_t index) const;
    GPUApi* deviceApi(uint8_t device) const;        // null for an unknown index
    uint8_t backEndDevice(uint8_t device) const;    // the back end's index of the device
    // Display name; "Unsupported device" for 255 or an unknown index.
    std::string getDeviceDisplayName(uint8_t device) const;
    std::vector<std::string> deviceDisplayNames() const;
    // The accepted device of that back end whose unique id is the object's, or 255.
    uint8_t findDevice(GPUNativeDevice nativeDevice, int32_t backEnd) const;
    // Total memory, and the usable amount: the available memory plus what the slot's
    // memory stack holds, capped at the total (and at 1 GiB in 32-bit mode). An unknown
    // available amount gives usable = all ones and known = false.
    bool getDeviceMemory(uint8_t device, uint64_t& total, uint64_t& usable, bool& known) const;
    // The usable memory further limited by the device's percentage of its total.
    uint64_t getJobDeviceMemory(uint8_t device) const;

    // --- settings ---
    GPUDeviceSettings settings() const;
    // Refuses (reports) use-only-GPU without devices. Applies at once when no job runs
    // (the slots are released so that the next job sets them up again), otherwise when
    // the last job ends; `deferred`, when given, tells whether the change waits for jobs
    // (the benchmark treats that as a refusal).
    bool applySettings(const GPUDeviceSettings& settings, bool* deferred = nullptr);
    // Releases all slots now, or when the last job ends.
    void releaseAll();
    std::string formatDeviceSettings(const GPUDeviceSettings& settings) const;
    void parseDeviceSettings(std::string_view text, GPUDeviceSettings& settings,
                             std::span<const int64_t> defaultPercents = {},
                             int64_t memoryAmount = 0) const;
    void setProcessingThreadCount(int threads);

    // --- jobs ---
    // Takes every free, used device that the mask allows (the mask's useOnlyGPU replaces
    // the settings' when given) and sets its context up on the calling thread. Answers
    // false (and sets failed) when a device failed; changed tells whether the devices held
    // differ from those asked for. The caller releases the job also after a failure.
    bool acquireJobDevices(GPUJobDevices& job, const GPUDeviceSettings* mask,
                           const void* jobSettings, bool reportAsYouGo, bool& failed,
                           bool& changed);
    // The same for one device.
    bool acquireDevice(GPUJobDevices& job, uint8_t device, const void* jobSettings,
                       bool& failed, bool& changed);
    // Error accounting and release of the job's slots.
    void releaseJobDevices(GPUJobDevices& job);

    GPUBindResult bindThread(const GPUJobDevices& job);
    void unbindThread();

    // The calling thread's slot and what it holds (-1 / null when it holds none).
    int currentSlot() const;
    GPUApi* currentApi() const;
    GrowingMemoryStackGPU* currentMemoryStack() const;
    GPUKernelLimits* currentKernelLimits() const;
    GPUFilterContext* currentFrameCache() const;

    // Counts the error against the calling thread's slot (nothing without one).
    void recordThreadError(const GPUError& error);

    // The synchronisation watchdog for the calling thread's slot: waits until no notice is
    // armed and not completed. The first round synchronises the device (a GPUError fails
    // the slot and sets failed); after the warning time it logs a warning once; a raised
    // cancel flag or the time-out withdraws the pending notices before returning, so that
    // no completion touches them afterwards. The time-out fails the slot and sets failed.
    GPUWaitResult waitForCompletion(std::span<GPUCompletionNotice* const> notices,
                                    const std::atomic<bool>* cancel, bool& failed);
    template <class Record>
    GPUWaitResult waitForCompletion(std::span<Record> records, const std::atomic<bool>* cancel,
                                    bool& failed) {
        std::vector<GPUCompletionNotice*> notices;
        notices.reserve(records.size());
        for (Record& record : records) notices.push_back(&static_cast<GPUCompletionNotice&>(record));
        return waitForCompletion(std::span<GPUCompletionNotice* const>(notices), cancel, failed);
    }

    // With wanted: sets the device's refresh flag unless 5 jobs in a row had it; answers
    // the flag.
    bool requestSlotRefresh(uint8_t device, bool wanted);

    // --- state for the preferences and tests ---
    int jobsInProgress() const;
    int pendingOperation() const;
    int64_t slotFailedUses(uint8_t device) const;
    std::vector<GPUError> slotErrors(uint8_t device) const;  // oldest first
    int64_t slotDroppedErrors(uint8_t device) const;
    bool slotHasContext(uint8_t device) const;
    int64_t slotUseCount(uint8_t device) const;

private:
    struct Slot;
    struct Accepted {
        int32_t backEnd = kGPUBackEndNone;
        uint8_t device = kNoGPUDevice;
        uint64_t uid = 0;
    };

    void startBackEnd(int32_t index);
    void dropBackEnd(int32_t index);
    int slotOfThread(int64_t thread) const;  // under lock_
    bool setUpSlotForJob(Slot& slot, const void* jobSettings, GPUJobDevices& job);
    void tearDownSlot(Slot& slot, bool attached);
    void releaseSlot(Slot& slot);
    void releaseAllSlots();
    void recordSlotError(Slot& slot, const GPUError& error);  // under lock_
    void accountSlot(Slot& slot, const GPUJobDevices& job, bool attached);
    void disableDevice(Slot& slot);
    void freeJobSlotsIfUnheld(int64_t jobId);  // under lock_
    void runPendingOperation();                // under lock_
    void withdrawNotices(std::span<GPUCompletionNotice* const> notices) const;
    int64_t nowMs() const;

    mutable CriticalSection lock_;
    GPUContextFactory* factory_ = nullptr;
    GPUManagerOptions options_;
    bool initialised_ = false;
    std::array<std::unique_ptr<GPUApi>, kGPUBackEndCount> backEnds_;
    std::array<int, kGPUBackEndCount> backEndDevices_{};
    std::vector<Accepted> accepted_;
    std::unique_ptr<Slot[]> slots_;
    int deviceLimit_ = 16;
    GPUDeviceSettings settings_;
    GPUDeviceSettings pending_;
    int pendingOperation_ = kNoOperation;
    int jobs_ = 0;
    int64_t nextJobId_ = 0;
    std::string temporaryFolder_;
    std::string report_;
};

// The error report of a GPU road: counts the error against the device that the calling
// thread is bound to (nothing when it is bound to none).
inline void reportGPUError(GPUManager& manager, const GPUError& error) {
    manager.recordThreadError(error);
}

}  // namespace brelka
