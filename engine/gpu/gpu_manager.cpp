/*
 * Starts the back ends, numbers the devices that pass their checks, and owns the per-device slots
 * with their contexts, streams and memory stacks. init runs OpenCL and Metal through startBackEnd,
 * which appends to accepted_; a device's public number is its position there and also its slot
 * index. Settings changes and release requests apply at once when no job runs, and otherwise wait
 * in pendingOperation_ for runPendingOperation. lock_ guards slots, settings and the job count;
 * accepted_ is read without it, so init and deinit must not overlap with device queries.
 */
#include "engine/gpu/gpu_manager.h"

#include "engine/runtime/fatal_error.h"
#include "engine/runtime/thread.h"
#include "engine/runtime/timer.h"
#include "engine/gpu/gpu_context_factory.h"
#include "engine/gpu/gpu_manager_p.h"
#include "platform/process_info.h"

#include <algorithm>

namespace brelka {
namespace {

constexpr const char* kUnsupportedDevice = "Unsupported device";

// A TMPDIR that is set but empty counts as missing, so checkDevice does not receive an empty
// folder.
std::string systemTemporaryFolder() {
    const std::optional<std::string> folder =
        platform::processInfo().environmentVariable("TMPDIR");
    if (folder && !folder->empty()) return *folder;
    return "/var/tmp/";
}

}  // namespace

GPUManager::GPUManager() : slots_(new Slot[kSlotCount]) {}

GPUManager::~GPUManager() {
    if (initialised_) deinit();
}

int64_t GPUManager::nowMs() const {
    return options_.clockMs ? options_.clockMs() : nowMicroseconds() / 1000;
}

int GPUManager::init(GPUContextFactory* factory, const char* startText,
                     GPUManagerOptions options) {
    LockGuard<CriticalSection> guard(lock_);
    // A second start without deinit changes nothing: the new arguments are dropped and the running
    // device count is returned.
    if (initialised_) {
        reportFatal(kTitleAssertion, "GPU manager already initialised", "GPUManager::init",
                    __LINE__, 0x6A0C7201, 0);
        return deviceCount();
    }
    factory_ = factory;
    options_ = std::move(options);
    // The manager can be started again after deinit, so the last run's state is cleared here,
    // including the settings, which deinit leaves in place.
    for (int i = 0; i < kSlotCount; ++i) slots_[i] = Slot{};
    settings_.reset();
    pending_.reset();
    pendingOperation_ = kNoOperation;
    jobs_ = 0;
    accepted_.clear();
    backEndDevices_.fill(0);
    temporaryFolder_ =
        options_.temporaryFolder.empty() ? systemTemporaryFolder() : options_.temporaryFolder;
    report_.clear();
    if (startText) {
        report_ += startText;
        report_ += "\n\n";
    }
    deviceLimit_ = std::clamp(options_.deviceLimit, 0, kMaxGPUDevices);

    // While the report is built, back ends append their errors to it.
    setGPUReportCollector(&report_);
    // The order fixes the device numbers: with two accepted OpenCL devices and one Metal device,
    // Metal's device 0 becomes manager device 2.
    startBackEnd(kGPUBackEndOpenCL);
    report_ += "\n";
    startBackEnd(kGPUBackEndMetal);
    // Not reached when something other than a std::exception leaves startBackEnd; the caller then
    // has to clear the collector, as initGpuLayer does.
    setGPUReportCollector(nullptr);

    for (size_t i = 0; i < accepted_.size(); ++i) {
        Slot& slot = slots_[i];
        slot.backEndIndex = accepted_[i].backEnd;
        // Not owned by the slot: backEnds_ keeps the object, so slots must be cleared before a
        // back end is dropped.
        slot.api = backEnds_[static_cast<size_t>(accepted_[i].backEnd)].get();
        slot.managerIndex = static_cast<uint8_t>(i);
        slot.device = accepted_[i].device;
    }
    initialised_ = true;
    return deviceCount();
}

void GPUManager::startBackEnd(int32_t index) {
    const auto entry = std::find_if(options_.backEnds.begin(), options_.backEnds.end(),
                                    [&](const GPUBackEndEntry& e) { return e.index == index; });
    if (entry == options_.backEnds.end()) return;
    const GPUStartupHooks& hooks = options_.hooks;
    if (hooks.before && !hooks.before(index)) return;

    bool keepHooks = false;
    bool started = false;
    try {
        started = entry->startUp ? entry->startUp(&report_, keepHooks) : true;
    } catch (const std::exception&) {
        started = false;
    }
    if (started && entry->create) {
        // Marks where this back end's devices begin, so an exception removes only them: if OpenCL
        // added two and Metal throws after adding one, accepted_ shrinks from three back to two.
        const size_t firstAccepted = accepted_.size();
        try {
            std::unique_ptr<GPUApi> api = entry->create();
            if (api) {
                GPUApi* raw = api.get();
                backEnds_[static_cast<size_t>(index)] = std::move(api);
                setGPUBackEnd(index, raw);
                raw->init(&report_);
                // Device indexes are bytes and kNoGPUDevice stands for no device, so the indexes
                // stay below it.
                const uint64_t count = std::min<uint64_t>(raw->getDeviceCount(), kNoGPUDevice);
                for (uint64_t d = 0; d < count; ++d) {
                    const uint8_t device = static_cast<uint8_t>(d);
                    // Checked before the limit is tested, so the log tells a failing device from
                    // one that passed but is surplus.
                    if (!raw->checkDevice(device, temporaryFolder_, report_)) {
                        report_ += "Check failed - will not use the device\n";
                    } else if (static_cast<int>(accepted_.size()) >= deviceLimit_) {
                        report_ += "Too many GPUs -- will not use the device\n";
                    } else {
                        accepted_.push_back(Accepted{index, device, raw->getDeviceUIDAt(device)});
                        ++backEndDevices_[static_cast<size_t>(index)];
                        report_ += "Check passed - will attempt to use the device\n";
                    }
                }
            }
        } catch (const std::exception&) {
            // A back end that fails its enumeration or a check (a GPUError, or an internal
            // error it has reported) contributes no devices.
            accepted_.resize(firstAccepted);
            backEndDevices_[static_cast<size_t>(index)] = 0;
            dropBackEnd(index);
        }
    }
    // Runs after a failed start or enumeration as well, so that what was switched before the probe
    // can be switched back. A missing guard is passed on as false.
    if (hooks.after && !keepHooks) hooks.after(index, hooks.guard ? hooks.guard() : false);
}

void GPUManager::dropBackEnd(int32_t index) {
    // Unregistered first, so that the global registration does not point at a destroyed object.
    setGPUBackEnd(index, nullptr);
    backEnds_[static_cast<size_t>(index)].reset();
}

void GPUManager::deinit() {
    LockGuard<CriticalSection> guard(lock_);
    if (!initialised_) return;
    // Slots go first, because their clean-up calls the back end through slot.api. The lock is held
    // here and taken again in tearDownSlot, so it has to allow re-entry by the same thread.
    releaseAllSlots();
    for (int i = 0; i < kSlotCount; ++i) slots_[i] = Slot{};
    for (int32_t index = 0; index < kGPUBackEndCount; ++index) {
        if (backEnds_[static_cast<size_t>(index)]) dropBackEnd(index);
    }
    accepted_.clear();
    backEndDevices_.fill(0);
    temporaryFolder_.clear();
    initialised_ = false;
}

int GPUManager::backEndDeviceCount(int32_t index) const {
    if (index < 0 || index >= kGPUBackEndCount) return 0;
    return backEndDevices_[static_cast<size_t>(index)];
}

GPUApi* GPUManager::backEnd(int32_t index) const {
    if (index < 0 || index >= kGPUBackEndCount) return nullptr;
    return backEnds_[static_cast<size_t>(index)].get();
}

GPUApi* GPUManager::deviceApi(uint8_t device) const {
    if (device >= accepted_.size()) return nullptr;
    return backEnd(accepted_[device].backEnd);
}

uint8_t GPUManager::backEndDevice(uint8_t device) const {
    return device < accepted_.size() ? accepted_[device].device : kNoGPUDevice;
}

std::string GPUManager::getDeviceDisplayName(uint8_t device) const {
    const GPUApi* api = deviceApi(device);
    if (!api) return kUnsupportedDevice;
    return getDeviceNameText(*api, accepted_[device].device, GPUDeviceNameKind::Display);
}

std::vector<std::string> GPUManager::deviceDisplayNames() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < accepted_.size(); ++i) {
        names.push_back(getDeviceDisplayName(static_cast<uint8_t>(i)));
    }
    return names;
}

uint8_t GPUManager::findDevice(GPUNativeDevice nativeDevice, int32_t index) const {
    const GPUApi* api = backEnd(index);
    if (!api) return kNoGPUDevice;
    const uint64_t uid = api->getNativeDeviceUID(nativeDevice);
    for (size_t i = 0; i < accepted_.size(); ++i) {
        // Only accepted devices are searched, so one that failed its check or exceeded the limit
        // is not found.
        if (accepted_[i].backEnd == index && accepted_[i].uid == uid) {
            return static_cast<uint8_t>(i);
        }
    }
    return kNoGPUDevice;
}

// Answers the total memory and how much of it is usable, counting what the slot's own stack
// already holds as usable. False means that the device number is unknown or the query failed.
bool GPUManager::getDeviceMemory(uint8_t device, uint64_t& total, uint64_t& usable,
                                 bool& known) const {
    total = 0;
    usable = GPUApi::kUnknownMemory;
    known = false;
    GPUApi* api = deviceApi(device);
    if (!api) return false;
    bool limited = false;
    uint64_t available = GPUApi::kUnknownMemory;
    try {
        if (!api->getDeviceMemory(accepted_[device].device, limited, total, available, true)) {
            return false;
        }
    } catch (const GPUError&) {
        return false;
    }
    // The query succeeded but free memory is unknown: known stays false and usable keeps the
    // unknown marker.
    if (available == GPUApi::kUnknownMemory) return true;
    uint64_t held = 0;
    {
        // tearDownSlot resets the stack under this lock, so the pointer may be used only inside
        // this block.
        LockGuard<CriticalSection> guard(lock_);
        if (const GrowingMemoryStackGPU* stack = slots_[device].stack.get()) held = stack->heldBytes();
    }
    // Held memory is added back, up to the total. With 8 GB total and 2 GB held, room is 6 GB: 5
    // GB available gives 7 GB usable, while 6 GB or more gives 8 GB. Comparing with room first
    // keeps the sum from overflowing, and the min keeps the subtraction from wrapping.
    const uint64_t room = total - std::min(total, held);
    usable = available >= room ? total : available + held;
    if (limited) usable = std::min(usable, k32BitMemoryLimit);
    known = true;
    return true;
}

uint64_t GPUManager::getJobDeviceMemory(uint8_t device) const {
    uint64_t total = 0;
    uint64_t usable = 0;
    bool known = false;
    if (!getDeviceMemory(device, total, usable, known) && total == 0) return 0;
    int64_t percent = kGPUMemoryPercentDefault;
    {
        LockGuard<CriticalSection> guard(lock_);
        if (device < kMaxGPUDevices) percent = settings_.memoryPercent[device];
    }
    if (percent >= kGPUMemoryPercentMax || percent <= 0) return usable;
    // Computed in 128 bits, because total times percent may not fit in 64. A total of 8,000 MB at
    // 50 percent gives a limit of 4,000 MB, which wins over 7,000 MB usable.
    const uint64_t limit =
        static_cast<uint64_t>(static_cast<unsigned __int128>(total) * static_cast<uint64_t>(percent) / 100);
    return std::min(usable, limit);
}

GPUDeviceSettings GPUManager::settings() const {
    LockGuard<CriticalSection> guard(lock_);
    return settings_;
}

bool GPUManager::applySettings(const GPUDeviceSettings& settings, bool* deferred) {
    if (deferred != nullptr) *deferred = false;
    if (settings.useOnlyGPU && settings.count == 0) {
        reportFatal(kTitleAssertion, "GPU-only processing needs a GPU device",
                    "GPUManager::applySettings", __LINE__, 0x6A0C7202, 0);
        return false;
    }
    LockGuard<CriticalSection> guard(lock_);
    // While a change waits, new settings are compared with that one. If A is active and B waits,
    // applying A has to replace B rather than count as no change.
    const GPUDeviceSettings& target =
        pendingOperation_ == kApplySettings ? pending_ : settings_;
    if (settings == target) return true;
    pending_ = settings;
    if (jobs_ == 0) {
        settings_ = settings;
        releaseAllSlots();
        pendingOperation_ = kNoOperation;
    } else {
        // May replace a waiting release, which loses nothing because applying settings releases
        // the slots as well.
        pendingOperation_ = kApplySettings;
        if (deferred != nullptr) *deferred = true;
    }
    return true;
}

void GPUManager::releaseAll() {
    LockGuard<CriticalSection> guard(lock_);
    if (jobs_ == 0) {
        releaseAllSlots();
    } else if (pendingOperation_ == kNoOperation) {
        // A waiting settings change is left alone, because it releases the slots too.
        pendingOperation_ = kReleaseAll;
    }
}

// Takes no lock for the fields that applySettings and releaseAll change under lock_, so the caller
// has to hold it.
void GPUManager::runPendingOperation() {
    const int operation = pendingOperation_;
    pendingOperation_ = kNoOperation;
    if (operation == kApplySettings) {
        settings_ = pending_;
        releaseAllSlots();
    } else if (operation == kReleaseAll) {
        releaseAllSlots();
    }
}

std::string GPUManager::formatDeviceSettings(const GPUDeviceSettings& settings) const {
    const std::vector<std::string> names = deviceDisplayNames();
    return formatGPUDeviceSettings(settings, names);
}

void GPUManager::parseDeviceSettings(std::string_view text, GPUDeviceSettings& settings,
                                     std::span<const int64_t> defaultPercents,
                                     int64_t memoryAmount) const {
    const std::vector<std::string> names = deviceDisplayNames();
    // Totals stay 0 when no memory amount is given, which saves querying the devices.
    std::vector<uint64_t> totals(names.size(), 0);
    if (memoryAmount > 0) {
        for (size_t i = 0; i < names.size(); ++i) {
            uint64_t usable = 0;
            bool known = false;
            getDeviceMemory(static_cast<uint8_t>(i), totals[i], usable, known);
        }
    }
    parseGPUDeviceSettings(text, settings, names, defaultPercents, totals, memoryAmount);
}

void GPUManager::setProcessingThreadCount(int threads) {
    LockGuard<CriticalSection> guard(lock_);
    options_.processingThreads = threads;
}

void GPUManager::releaseAllSlots() {
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& slot = slots_[i];
        if (slot.jobId >= 0) continue;  // held by a job: released when the job ends
        releaseSlot(slot);
    }
}

// Attaches the slot's context to the calling thread first, since freeing its memory, streams and
// the context itself is done only while attached. If that fails, tearDownSlot still destroys the
// factory's objects and empties the slot.
void GPUManager::releaseSlot(Slot& slot) {
    if (!slot.hasContext) return;
    bool attached = false;
    try {
        slot.api->attachContext(slot.handle);
        attached = true;
    } catch (const GPUError& error) {
        // The context stays detached; its back end destroys it at the end.
        reportGPUError(error, nullptr);
    }
    tearDownSlot(slot, attached);
}

void GPUManager::tearDownSlot(Slot& slot, bool attached) {
    // Each step is a clean-up: a failure is reported and the next step still runs.
    auto quietly = [](auto&& step) {
        // Only GPUError is absorbed; another exception would leave tearDownSlot before the slot is
        // marked empty.
        try {
            step();
        } catch (const GPUError& error) {
            reportGPUError(error, nullptr);
        }
    };
    if (factory_) {
        // The factory's objects go while the stack, streams and context still exist, and even when
        // the context could not be attached.
        quietly([&] { factory_->destroyFrameCache(slot.frameCache); });
        quietly([&] { factory_->destroyContext(slot.limits); });
    }
    slot.frameCache = nullptr;
    slot.limits = nullptr;
    if (attached) {
        if (slot.stack) quietly([&] { slot.stack->releaseAll(); });
        for (GPUStream& stream : slot.streams) {
            if (stream) quietly([&] { slot.api->releaseStream(stream); });
            stream = nullptr;
        }
        quietly([&] { slot.api->destroyContext(); });
    }
    // getDeviceMemory and slotHasContext read these fields under the lock, so they are cleared
    // together under it.
    LockGuard<CriticalSection> guard(lock_);
    slot.stack.reset();
    slot.streams.fill(nullptr);
    slot.hasContext = false;
    slot.handle = nullptr;
}

int GPUManager::jobsInProgress() const {
    LockGuard<CriticalSection> guard(lock_);
    return jobs_;
}

int GPUManager::pendingOperation() const {
    LockGuard<CriticalSection> guard(lock_);
    return pendingOperation_;
}

int64_t GPUManager::slotFailedUses(uint8_t device) const {
    LockGuard<CriticalSection> guard(lock_);
    return device < kSlotCount ? slots_[device].failedUses : 0;
}

std::vector<GPUError> GPUManager::slotErrors(uint8_t device) const {
    LockGuard<CriticalSection> guard(lock_);
    if (device >= kSlotCount) return {};
    const Slot& slot = slots_[device];
    return std::vector<GPUError>(slot.errors.begin(), slot.errors.begin() + slot.errorCount);
}

int64_t GPUManager::slotDroppedErrors(uint8_t device) const {
    LockGuard<CriticalSection> guard(lock_);
    return device < kSlotCount ? slots_[device].droppedErrors : 0;
}

bool GPUManager::slotHasContext(uint8_t device) const {
    LockGuard<CriticalSection> guard(lock_);
    return device < kSlotCount && slots_[device].hasContext;
}

int64_t GPUManager::slotUseCount(uint8_t device) const {
    LockGuard<CriticalSection> guard(lock_);
    return device < kSlotCount ? slots_[device].useCount : 0;
}

bool GPUManager::requestSlotRefresh(uint8_t device, bool wanted) {
    LockGuard<CriticalSection> guard(lock_);
    if (device >= kSlotCount) return false;
    Slot& slot = slots_[device];
    // The flag is only set here, not cleared, so passing false for wanted just reads it. Once
    // refreshRun reaches 5 a new request is refused, but a flag set earlier is still answered as
    // true.
    if (wanted && slot.refreshRun < 5) slot.refresh = true;
    return slot.refresh;
}

}  // namespace brelka
