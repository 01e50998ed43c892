/*
 * Holds one process's preferences, loads and saves them through two QSettings stores, and applies
 * them to the engine's threads, devices, preset and theme. Processes notice each other's saves
 * through a generation counter at the start of a shared block: a save raises it, and a record
 * whose knownGeneration_ differs must reload before it may write. An access holds accessLock_ and
 * the shared memory's lock from the first acquire to the last release, and may nest on one thread.
 * Callers set the stores, reload and then publish. A record that cannot use the shared block goes
 * on with a private one.
 */
#include "app/base_options.h"

#include "app/settings/settings_values.h"
#include "app/settings/shared_memory.h"
#include "app/settings/system_guards.h"
#include "app/settings/system_semaphore.h"
#include "engine/runtime/error_log.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/system_info.h"
#include "engine/runtime/thread_counts.h"
#include "app/options_gpu_layer.h"
#include "app/options_hooks.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <cstring>
#include <string>
#include <limits>

namespace brelka {
namespace {

// Identifiers of the consistency checks in their "Assertion failed" reports.
constexpr uint64_t kIdLockedOnEntry = 0x0C5A1001;
constexpr uint64_t kIdNestedMode = 0x0C5A1002;
constexpr uint64_t kIdReleaseWithoutAccess = 0x0C5A1003;

constexpr int64_t kMiB = 1048576;
constexpr int64_t kPreviewCacheUnit = 5242880;  // 5 MiB of memory per MiB of cache
constexpr int64_t kPreviewCacheMaxMiB = 3000;

void reportAssertion(uint64_t id) { reportFatal(kTitleAssertion, "", nullptr, 0, id, 0); }

// The limit is in milliseconds and divided as an integer, so a limit of 2500 would be logged as 2
// seconds. The text fits the callers, which all change to a private block after the timeout.
void logBlockWait(const QString& name) {
    const std::string text = "Brelka Video: another process has held \"" + name.toStdString() +
                             "\" for " + std::to_string(kOptionsBlockWaitMs / 1000) +
                             " seconds; this process keeps its preferences in the settings file "
                             "alone and no longer uses the shared block.";
    writeErrorLog(text.c_str(), nullptr, -1);
}

// Values outside the range stop at the limits of int instead of changing in the cast: 3000000000
// becomes 2147483647.
int clampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// At least 1 even when the system reports 0: publishChanges() uses this as the upper bound of a
// clamp that starts at 1, and std::clamp needs a lower bound that does not exceed the upper one.
int64_t logicalCpuCount() { return std::max(1, systemInfo().logicalProcessors); }
int64_t physicalCpuCount() { return std::max(1, systemInfo().physicalProcessors); }

// The translator puts n in place of %n; a marker such as %1 stays in the text for a later arg().
QString tr(const char* text, int n) {
    return QCoreApplication::translate("BaseOptions", text, nullptr, n);
}

// The pinned-memory keys, one per GPU interface.
struct PinnedKey {
    const char* key;
    // The same order as the interface names in usageSummaryHtml(): 0 CUDA, 1 OpenCL, 2 Metal.
    int interfaceIndex;
};
constexpr PinnedKey kPinnedKeys[] = {{"MallocMaxTotalPinnedCUDAMB", 0},
                                     {"MallocMaxTotalPinnedOCLMB", 1},
                                     {"MallocMaxTotalPinnedMetalMB", 2}};

// Taken anew for each use, because the GPU layer can be replaced while the preferences live. The
// device list is cut to the number of slots a selection has, and a default device id of -1 skips
// the look-up.
GpuRegistrySnapshot registrySnapshot(const BaseOptionsDefaults& defaults) {
    const OptionsGpuLayer& layer = optionsGpuLayer();
    GpuRegistrySnapshot snapshot;
    snapshot.deviceIds = layer.deviceIds();
    if (snapshot.deviceIds.size() > static_cast<size_t>(kMaxSelectionDevices)) {
        snapshot.deviceIds.resize(kMaxSelectionDevices);
    }
    if (defaults.deviceId != -1 && defaults.deviceInterface >= 0 &&
        defaults.deviceInterface < kGpuInterfaceCount) {
        const int found = layer.findDevice(defaults.deviceId, defaults.deviceInterface);
        // The layer searches its whole list, so a device past the cut could be found; its index
        // would point outside the shortened list and is dropped.
        if (found >= 0 && found < static_cast<int>(snapshot.deviceIds.size())) {
            snapshot.defaultDevice = found;
        }
    }
    return snapshot;
}

}  // namespace

// One MiB of cache for each full 5 MiB of memory, up to 3000 MiB. With 8 GiB, 8589934592 / 5242880
// gives 1638, so 1717567488 bytes; with 16 GiB the quotient 3276 is cut to 3000.
int64_t defaultPreviewCacheBytes(uint64_t physicalBytes) {
    const uint64_t mib = std::min<uint64_t>(physicalBytes / kPreviewCacheUnit, kPreviewCacheMaxMiB);
    return static_cast<int64_t>(mib) * kMiB;
}

// ---------------------------------------------------------------------------------------
// Construction and the cross-process block

BaseOptions::BaseOptions(const BaseOptionsDefaults* defaults, size_t extraBlockSize, bool share,
                         const OptionsSharingKeys& keys)
    : extraBlockSize_(extraBlockSize), defaults_(defaults), gpuPreferences_(defaults) {
    accessLock_.init();
    int major = 0, minor = 0, patch = 0;
    osVersion(major, minor, patch);
    osMajor = major;
    osMinor = minor;
    osPatch = patch;
    colorTheme = defaults_->colorTheme;
    // Starting values only: no store is read during construction, and load() replaces them once
    // setStores() has been called.
    numThreads = physicalCpuCount();
    maxPreviewCacheSize = defaultPreviewCacheBytes(physicalMemoryBytes());
    // Without sharing no block is set up. While block_ is null, readCounter() answers
    // knownGeneration_, so the record counts as up to date and its writes pass the generation
    // check.
    if (share) attachBlock(keys);
}

// Ends with block_ pointing either into the shared segment or at private memory. The creation
// semaphore is held to the end of the method, so a process using the same keys cannot attach
// between the creation of the segment and its clearing.
void BaseOptions::attachBlock(const OptionsSharingKeys& keys) {
    const size_t size = kGenerationBytes + extraBlockSize_;
    // The semaphore (count 1) lets one process at a time attach, create or remove the block.
    semaphore_ = std::make_unique<SystemSemaphore>(keys.semaphore, 1);
    SemaphoreGuard creation(semaphore_.get(), kOptionsBlockWaitMs);
    if (creation.timedOut()) {
        logBlockWait(keys.semaphore);
        useAPrivateBlock();
        return;
    }

    sharedMemory_ = std::make_unique<SharedMemory>(keys.sharedMemory);
    bool created = false;
    bool usable = sharedMemory_->attach(kOptionsBlockWaitMs);
    if (usable && sharedMemory_->size() < size) {
        // A segment of that name made by something else is too small for the block: reading
        // the counter or the extra bytes would go past its end.
        sharedMemory_->detach(kOptionsBlockWaitMs);
        usable = false;
    } else if (!usable && !sharedMemory_->timedOut()) {
        // Tried only when attaching failed without a timeout. After a segment that was too small
        // this branch is not reached, since its name is already taken, and the record ends on a
        // private block.
        usable = sharedMemory_->create(size, kOptionsBlockWaitMs);
        created = usable;
    }
    if (usable) {
        SharedMemoryGuard lock(sharedMemory_.get(), kOptionsBlockWaitMs);
        if (lock.locked() && sharedMemory_->data() != nullptr) {
            block_ = static_cast<uint8_t*>(sharedMemory_->data());
            // Only the creator clears the block; a process that attaches must keep the counter and
            // the extra bytes already in it.
            if (created) std::memset(block_, 0, size);
            // The record now counts as up to date although it has loaded nothing yet, so the first
            // load has to be asked for and cannot be left to isUpToDate().
            knownGeneration_ = readCounter();
        } else {
            usable = false;
        }
    }
    if (!usable) {
        // Neither attached nor created: this instance works alone on a private block.
        if (sharedMemory_->timedOut()) logBlockWait(keys.sharedMemory);
        // The lock guard above has already gone out of scope, so the segment is no longer locked
        // through it when it is detached.
        sharedMemory_->detach(0);
        sharedMemory_.reset();
        useAPrivateBlock();
    }
}

void BaseOptions::useAPrivateBlock() {
    privateBlock_ = std::make_unique<uint8_t[]>(kGenerationBytes + extraBlockSize_);  // zeroed
    block_ = privateBlock_.get();
    // Must equal the zeroed counter, or every write access would be refused until a reload.
    knownGeneration_ = 0;
}

// Called from acquireAccess() with accessLock_ held, after the wait for the shared lock ran out.
// From then on saves made by other processes are no longer noticed through the counter.
void BaseOptions::leaveTheSharedBlock() {
    // The holder may be stopped for good. The extra bytes are kept as last seen; the counter
    // becomes this record's own, so that its saves go on.
    const uint64_t known = knownGeneration_;
    auto copy = std::make_unique<uint8_t[]>(kGenerationBytes + extraBlockSize_);
    // Copied before detach(), because block_ points into the segment.
    std::memcpy(copy.get(), block_, kGenerationBytes + extraBlockSize_);
    sharedMemory_->detach(0);
    sharedMemory_.reset();
    privateBlock_ = std::move(copy);
    block_ = privateBlock_.get();
    knownGeneration_ = known;
    // The copied counter may be ahead of this record. With 7 known and 9 copied, the write check
    // in acquireAccess() would refuse; putting 7 back lets the write through.
    writeCounter(known);
}

// The segment is given up while the semaphore is held, so that the removal does not overlap
// another process attaching or creating. If the semaphore cannot be had, detach() gets a wait of
// 0. The guard ends with the inner block, before semaphore_ is deleted.
BaseOptions::~BaseOptions() {
    if (sharedMemory_) {
        SemaphoreGuard removal(semaphore_.get(), kOptionsBlockWaitMs);
        sharedMemory_->detach(removal.acquired() ? kOptionsBlockWaitMs : 0);
        sharedMemory_.reset();
    }
    block_ = nullptr;
    privateBlock_.reset();
    semaphore_.reset();
}

// The counter takes the first eight bytes of the block; memcpy reads them without any demand on
// the block's alignment.
uint64_t BaseOptions::readCounter() const {
    if (block_ == nullptr) return knownGeneration_;
    uint64_t value = 0;
    std::memcpy(&value, block_, sizeof value);
    return value;
}

void BaseOptions::writeCounter(uint64_t value) {
    if (block_ != nullptr) std::memcpy(block_, &value, sizeof value);
}

// A caller already inside an access reads directly. Opening a nested read access inside a write
// access would be reported as a change of mode.
uint64_t BaseOptions::sharedGeneration() {
    if (accessLock_.isOwnedByCaller() && accessDepth_ > 0) return readCounter();
    OptionsAccess access(*this, false);
    return readCounter();
}

// False when another process has saved since this record last loaded or saved. reloadOptions()
// asks once before and once inside its read access, because another thread may have reloaded in
// between.
bool BaseOptions::isUpToDate() {
    if (accessLock_.isOwnedByCaller() && accessDepth_ > 0) return readCounter() == knownGeneration_;
    OptionsAccess access(*this, false);
    return readCounter() == knownGeneration_;
}

// ---------------------------------------------------------------------------------------
// Access protocol

bool BaseOptions::acquireAccess(bool& locked, bool write) {
    if (locked) reportAssertion(kIdLockedOnEntry);
    locked = false;
    // The ownership test comes first because accessDepth_ is guarded by accessLock_ and may be
    // read only by the thread that owns it.
    const bool nested = accessLock_.isOwnedByCaller() && accessDepth_ > 0;
    accessLock_.enter();
    if (nested) {
        if (write != accessWrite_) {
            reportAssertion(kIdNestedMode);
            // A write inside a read access would store without the generation check and
            // publish nothing: refuse it. A read inside a write is harmless.
            if (write) {
                accessLock_.leave();
                return false;
            }
        }
        ++accessDepth_;
        locked = true;
        return true;
    }
    // A failure other than a timeout refuses the access. After a timeout the record gives up
    // sharing and the access goes on with the private block; sharedMemory_ is then null, which is
    // why each later unlock tests it.
    if (sharedMemory_ && !sharedMemory_->lock(kOptionsBlockWaitMs)) {
        if (!sharedMemory_->timedOut()) {
            accessLock_.leave();
            return false;
        }
        logBlockWait(sharedMemory_->key());
        leaveTheSharedBlock();
    }
    // Read accesses skip this test, since reloadFromStore() needs one to catch up. With 4 known
    // and 5 in the block a write is refused until a reload has taken over the 5.
    if (write && knownGeneration_ != readCounter()) {
        // Another process saved since this one last read: its preferences must be loaded
        // before this one may write.
        if (sharedMemory_) sharedMemory_->unlock();
        accessLock_.leave();
        return false;
    }
    accessWrite_ = write;
    accessDepth_ = 1;
    locked = true;
    return true;
}

void BaseOptions::releaseAccess() {
    if (!accessLock_.isOwnedByCaller() || accessDepth_ <= 0) {
        reportAssertion(kIdReleaseWithoutAccess);
        return;
    }
    // Only the outermost release settles the counter. A saveToStore() inside a caller's own write
    // access therefore raises it once, say from 5 to 6, and records that still know 5 are out of
    // date.
    if (--accessDepth_ == 0) {
        if (modified_) {
            if (accessWrite_) {
                ++knownGeneration_;
                writeCounter(knownGeneration_);
            } else {
                // After a load the record takes over the block's counter without raising it, so
                // one process's reload does not set off reloads in the others.
                knownGeneration_ = readCounter();
            }
            modified_ = false;
        }
        accessWrite_ = false;
        // Unlocked only after the counter is written; otherwise another process could still read
        // the old value and pass the write check.
        if (sharedMemory_) sharedMemory_->unlock();
    }
    accessLock_.leave();
}

// sync() writes pending values and also takes in what other processes wrote. Null stores are
// skipped, and only an access error counts as failure, so the result is true when there is nothing
// to flush.
bool BaseOptions::flushStores(bool general, bool performance) {
    bool ok = true;
    QSettings* stores[2] = {general ? generalStore_ : nullptr,
                            performance ? performanceStore_ : nullptr};
    // Start-up passes the same store for both roles; it is then synced once.
    if (stores[1] == stores[0]) stores[1] = nullptr;
    for (QSettings* store : stores) {
        if (store == nullptr) continue;
        store->sync();
        if (store->status() == QSettings::AccessError) ok = false;
    }
    return ok;
}

// Answers false without writing anything when the access is refused, for example because another
// process saved first. The stores are flushed before the release raises the counter, so whoever
// sees the new generation can find the new values.
bool BaseOptions::saveToStore(bool general, bool performance) {
    OptionsAccess access(*this, true);
    if (!access.granted()) return false;
    save(general, performance);
    const bool written = flushStores(general, performance);
    modified_ = true;
    access.release();
    return written;
}

void BaseOptions::reloadFromStore() {
    OptionsAccess access(*this, false);
    // Pending writes go out, changes made by other processes come in.
    flushStores(true, true);
    load();
    // Without a granted access there is no release to take over the counter. The flag would then
    // stay set and be used up by a later, unrelated access.
    if (access.granted()) modified_ = true;
}

// The pointers are borrowed. shutDown() passes null for both before it deletes the stores, and
// load(), save() and flushStores() skip a null store.
void BaseOptions::setStores(QSettings* general, QSettings* performance) {
    generalStore_ = general;
    performanceStore_ = performance;
}

// These are only fallbacks for loadFolders(): they must be set before the load that needs them and
// do not change profileDir or presetDir by themselves.
void BaseOptions::setDefaultFolders(const QString& profileDir, const QString& presetDir) {
    defaultProfileDir_ = profileDir;
    defaultPresetDir_ = presetDir;
}

// ---------------------------------------------------------------------------------------
// Loading and saving

void BaseOptions::load() {
    if (generalStore_ != nullptr) loadGeneral();
    if (performanceStore_ != nullptr) loadPerformance();
    if (generalStore_ != nullptr) loadFolders();
}

void BaseOptions::loadGeneral() {
    const QSettings& s = *generalStore_;
    autoZoomToFit = readBool(s, "AutoZoomToFit", false);
    showToolHints = readBool(s, "ShowToolHints", true);
    int theme = readInt(s, "ColorTheme", defaults_->colorTheme);
    // Theme 2 needs a system whose appearance can be followed and becomes 0 elsewhere, while a
    // stored 7 or -3 becomes the application's default theme.
    if (theme == 2 && !followsSystemAppearance()) {
        theme = 0;
    } else if (theme < 0 || theme > 2) {
        theme = defaults_->colorTheme;
    }
    colorTheme = theme;
    navigatorPosition = readInt(s, "NavigatorPosition", 1);
    checkForUpdates = readBool(s, "CheckForUpdates", true);
    availableUpdateVer = readString(s, "AvailableUpdateVer", QString());
    availableUpdateDownloadUrl = readString(s, "AvailableUpdateDownloadURL", QString());
    availableUpdateAcquireUrl = readString(s, "AvailableUpdateAcquireURL", QString());
    announcementVer = readString(s, "AnnouncementVer", QString());
    announcement = readString(s, "Announcement", QString());
    releaseNotesVer = readString(s, "ReleaseNotesVer", QString());
    releaseNotesUrl = readString(s, "ReleaseNotesURL", QString());
    lastSkippedAnnouncementVer = readString(s, "LastSkippedAnnouncementVer", QString());
    lastAnnouncementShownTime = readInt64(s, "LastAnnouncementShownTime", 0);
    lastUpdateCheckTime = readInt64(s, "LastUpdateCheckTime", 0);
    defProfileMethod = readInt(s, "DefProfileMethod", 0);
    defaultNoiseProfile = readPath(s, "DefaultNoiseProfile", QString());
    // saveGeneral() writes this very key; the spelling must stay the same in both places, or the
    // stored choice is lost.
    defAutoFineTune = readBool(s, "DefAutoFineTine", false);
    storeNModelImage = readBool(s, "StoreNModelImage", true);
    showProfilingWarnings = readBool(s, "ShowProfilingWarnings", true);
    defPresetMethod = readInt(s, "DefPresetMethod", 0);
    defaultPreset = readPath(s, "DefaultPreset", QString());
    maxPreviewCacheSize =
        readInt64(s, "MaxPreviewCacheSize", defaultPreviewCacheBytes(physicalMemoryBytes()));
    // The values from here on have no key in the store and are not written by saveGeneral(). Each
    // load sets them back, so choices made since the previous load do not survive a reload.
    builtinSettingsIndex = 1;
    taskStartMode = 0;
    frameFileFormat = 2;
    defaultScanTypeIndex = 0;
    defaultColourSpaceIndex = 1;
    saveFormatIndex = kDefaultSaveFormatIndex;
    saveQuality = kDefaultSaveQuality;
    outputFolder.clear();
}

void BaseOptions::loadPerformance() {
    const QSettings& s = *performanceStore_;
    numThreads = readInt(s, "NumThreads", clampToInt(physicalCpuCount()));
    bool found = false;
    const bool useOnlyGpu = readBool(s, "UseOnlyGPU", false, &found);
    const QString devices = readString(s, "GPUDevices", QString());
    // Whether "UseOnlyGPU" was found is handed on as well, so that a missing value can be told
    // from a stored false.
    gpuPreferences_.setStored(found, devices.toStdString(), useOnlyGpu);
    OptionsGpuLayer& layer = optionsGpuLayer();
    for (const PinnedKey& pinned : kPinnedKeys) {
        // Only a value that is present and reads as an integer changes the cap.
        bool present = false;
        const int mib = readInt(s, pinned.key, 0, &present);
        if (!present) continue;
        // Stored in MiB and passed on in bytes: 256 becomes 268435456, and -1 becomes the largest
        // value, in effect no cap.
        layer.setPinnedMemoryCap(pinned.interfaceIndex, mib == -1
                                                            ? std::numeric_limits<int64_t>::max()
                                                            : static_cast<int64_t>(mib) * kMiB);
    }
}

void BaseOptions::loadFolders() {
    const QSettings& s = *generalStore_;
    profileDir = readPath(s, "ProfileDir", defaultProfileDir_);
    presetDir = readPath(s, "PresetDir", defaultPresetDir_);
    showPresetInfoOnLoad = readBool(s, "ShowPresetInfoOnLoad", true);
    independentOpenSaveDir = readBool(s, "IndependentOpenSaveDir", false);
    independentImProfPresDir = readBool(s, "IndependentImProfPresDir", true);
}

void BaseOptions::save(bool general, bool performance) {
    if (general && generalStore_ != nullptr) saveGeneral();
    if (performance && performanceStore_ != nullptr) savePerformance();
}

// Also writes the values that loadFolders() reads, so a new general setting needs its line here
// and in one of the two loaders.
void BaseOptions::saveGeneral() {
    QSettings& s = *generalStore_;
    writeBool(s, "AutoZoomToFit", autoZoomToFit);
    writeBool(s, "ShowToolHints", showToolHints);
    writeInt(s, "ColorTheme", colorTheme);
    writeInt(s, "NavigatorPosition", navigatorPosition);
    writeBool(s, "CheckForUpdates", checkForUpdates);
    writeString(s, "AvailableUpdateVer", availableUpdateVer);
    writeString(s, "AvailableUpdateDownloadURL", availableUpdateDownloadUrl);
    writeString(s, "AvailableUpdateAcquireURL", availableUpdateAcquireUrl);
    writeString(s, "AnnouncementVer", announcementVer);
    writeString(s, "Announcement", announcement);
    writeString(s, "ReleaseNotesVer", releaseNotesVer);
    writeString(s, "ReleaseNotesURL", releaseNotesUrl);
    writeString(s, "LastSkippedAnnouncementVer", lastSkippedAnnouncementVer);
    writeInt64(s, "LastAnnouncementShownTime", lastAnnouncementShownTime);
    writeInt64(s, "LastUpdateCheckTime", lastUpdateCheckTime);
    writeInt(s, "DefProfileMethod", defProfileMethod);
    writePath(s, "DefaultNoiseProfile", defaultNoiseProfile);
    writeBool(s, "DefAutoFineTine", defAutoFineTune);
    writeBool(s, "StoreNModelImage", storeNModelImage);
    writeBool(s, "ShowProfilingWarnings", showProfilingWarnings);
    writeInt(s, "DefPresetMethod", defPresetMethod);
    writePath(s, "DefaultPreset", defaultPreset);
    writeInt64(s, "MaxPreviewCacheSize", maxPreviewCacheSize);
    writePath(s, "ProfileDir", profileDir);
    writePath(s, "PresetDir", presetDir);
    writeBool(s, "ShowPresetInfoOnLoad", showPresetInfoOnLoad);
    writeBool(s, "IndependentOpenSaveDir", independentOpenSaveDir);
    writeBool(s, "IndependentImProfPresDir", independentImProfPresDir);
}

// Writes the thread count and the device choice. The pinned-memory caps are read by
// loadPerformance() but not written here, and the interface switches have their own save methods.
void BaseOptions::savePerformance() {
    QSettings& s = *performanceStore_;
    // Stored as chosen, not limited to this machine's processors; publishChanges() applies that
    // limit.
    writeInt(s, "NumThreads", clampToInt(numThreads));
    const GpuRegistrySnapshot registry = registrySnapshot(*defaults_);
    const std::string& devices = gpuPreferences_.devicesText(registry);
    writeString(s, "GPUDevices", QString::fromStdString(devices));
    writeBool(s, "UseOnlyGPU", gpuPreferences_.useOnlyGpuStored(registry));
}

// ---------------------------------------------------------------------------------------
// Publishing

void BaseOptions::publishChanges() {
    const int64_t threads = std::clamp<int64_t>(numThreads, 1, logicalCpuCount());
    const GPUDeviceSelection selection = gpuPreferences_.selection(registrySnapshot(*defaults_));
    optionsGpuLayer().applySelection(selection);
    // With 8 physical cores, a setting of 4 and one selected device, filters get 4 threads and
    // rendering gets 8; with GPU-only processing both get 8.
    setFilterThreads(selection.useOnlyGPU != 0 ? physicalCpuCount() : threads);
    setRenderThreads(selection.count > 0 ? physicalCpuCount() : threads);
    applyDefaultPreset();
    applyColorTheme();
}

// Only method 1 hands over the stored preset path; every other value passes null.
void BaseOptions::applyDefaultPreset() {
    applyDefaultFilterSettings(defPresetMethod == 1 ? &defaultPreset : nullptr);
}

// The stylist counts themes from 1, so 0 to 2 become 1 to 3; a value outside that range leaves the
// current theme alone.
void BaseOptions::applyColorTheme() {
    if (colorTheme >= 0 && colorTheme <= 2) applyStylistTheme(colorTheme + 1);
}

// True from 10.14 on: 10.13 fails the minor test, while 11.0 passes by its major number alone.
bool BaseOptions::followsSystemAppearance() const {
    return osMajor > 10 || (osMajor == 10 && osMinor > 13);
}

// `out` is filled in either case: the theme itself when it is available, 0 when theme 2 cannot be
// followed on this system, and the fallback for an unknown number.
bool BaseOptions::colorThemeAvailable(int theme, int fallback, int& out) const {
    out = theme;
    if (theme == 0 || theme == 1) return true;
    if (theme == 2) {
        if (followsSystemAppearance()) return true;
        out = 0;
        return false;
    }
    out = fallback;
    return false;
}

// ---------------------------------------------------------------------------------------
// Processing devices

void BaseOptions::deviceSelection(GPUDeviceSelection& out, const GPUDeviceSelection* given,
                                  bool matchRegistry) {
    // A selection given by the caller is copied unchanged, without a look at the registered
    // devices.
    if (given != nullptr) {
        out = *given;
        return;
    }
    const GpuRegistrySnapshot registry = registrySnapshot(*defaults_);
    out = matchRegistry ? gpuPreferences_.selection(registry)
                        : gpuPreferences_.plainSelection(registry, nullptr);
}

// Changes the preferences in memory; saving and publishing are left to the caller.
bool BaseOptions::setDeviceSelection(const GPUDeviceSelection& selection) {
    return gpuPreferences_.setSelection(selection, registrySnapshot(*defaults_));
}

std::array<std::string, kMaxSelectionDevices> BaseOptions::storedDeviceIds(bool matchRegistry) {
    const GpuRegistrySnapshot registry = registrySnapshot(*defaults_);
    DeviceIdList ids;
    // With matchRegistry the answer lists every registered device, selected or not; slots beyond
    // the last device stay empty strings.
    if (matchRegistry) {
        for (size_t i = 0; i < registry.deviceIds.size() && i < ids.size(); ++i) {
            ids[i] = registry.deviceIds[i];
        }
    } else {
        gpuPreferences_.plainSelection(registry, &ids);
    }
    return ids;
}

// Starts from what the engine uses now, that is, its filter threads and the layer's active
// selection, and not from preferences that may still be unpublished.
void BaseOptions::defaultProcessingParams(ProcessingParams& out) const {
    out = ProcessingParams();
    out.kind = ProcessingKind::CpuOnly;
    out.threads = filterThreads();
    out.selection = optionsGpuLayer().activeSelection();
}

bool BaseOptions::nextCombination(ProcessingParams& params, int mode) const {
    const int devices =
        std::min<int>(static_cast<int>(optionsGpuLayer().deviceIds().size()), kMaxSelectionDevices);
    return nextProcessingCombination(params, mode, logicalCpuCount(), devices);
}

uint64_t BaseOptions::processingFingerprint() {
    // numThreads goes in as stored, before the limit that publishChanges() applies.
    return processingKey(gpuPreferences_.selection(registrySnapshot(*defaults_)), numThreads);
}

// ---------------------------------------------------------------------------------------
// GPU interfaces

bool BaseOptions::metalAvailable() const { return optionsGpuLayer().metalSupported(); }

// The flush first brings in a value another process may have written. Without a store or a stored
// value, OpenCL is on exactly where Metal is not available. The switches bypass the access
// protocol, so saving one does not raise the counter.
bool BaseOptions::savedOpenCLSupport() {
    if (performanceStore_ == nullptr) return !metalAvailable();
    flushStores(false, true);
    return readBool(*performanceStore_, "EnableOpenCLSupport", !metalAvailable());
}

bool BaseOptions::savedAcceptCPUOpenCLDevices() {
    if (performanceStore_ == nullptr) return false;
    flushStores(false, true);
    return readBool(*performanceStore_, "AcceptCPUOpenCLDevices", false);
}

bool BaseOptions::savedMetalSupport() {
    // OpenCL wins over Metal, so the two are never both reported as on. With Metal available and
    // nothing stored, OpenCL answers false and Metal true; storing OpenCL as true turns Metal off
    // whatever its own key says.
    if (savedOpenCLSupport()) return false;
    if (performanceStore_ == nullptr) return metalAvailable();
    flushStores(false, true);
    return readBool(*performanceStore_, "EnableMetalSupport", metalAvailable());
}

bool BaseOptions::saveOpenCLSupport(bool enabled) {
    if (performanceStore_ == nullptr) return false;
    const bool written = writeBool(*performanceStore_, "EnableOpenCLSupport", enabled);
    // The flush stands first so that it runs even when the write failed; the result is true only
    // if both succeeded.
    return flushStores(false, true) && written;
}

bool BaseOptions::saveMetalSupport(bool enabled) {
    if (performanceStore_ == nullptr) return false;
    const bool written = writeBool(*performanceStore_, "EnableMetalSupport", enabled);
    return flushStores(false, true) && written;
}

// Takes a copy of the saved switches. Later saves do not change what isGpuApiEnabled() answers
// until this is called again.
void BaseOptions::initGpuApiFlags() {
    gpuApiEnabled_[0] = false;
    gpuApiEnabled_[1] = savedOpenCLSupport();
    gpuApiEnabled_[2] = savedMetalSupport();
    gpuApiEnabled_[3] = false;
}

bool BaseOptions::isGpuApiEnabled(int api) const {
    switch (api) {
        case 0:
            return gpuApiEnabled_[0];
        case 1:
            return gpuApiEnabled_[1];
        case 2:
            // Availability is asked again here, because a stored true can outlive the Metal
            // support it was saved for.
            return metalAvailable() && gpuApiEnabled_[2];
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------
// Texts

std::string BaseOptions::countText(int64_t n, const std::string& noun) {
    if (n == 1) return "1 " + noun;
    return std::to_string(n) + " " + noun + "s";
}

std::string BaseOptions::processParamsText(const ProcessingParams& params) {
    const OptionsGpuLayer& layer = optionsGpuLayer();
    const int devices =
        std::min<int>(static_cast<int>(layer.deviceIds().size()), kMaxSelectionDevices);
    const std::string cores = countText(params.threads, "core");
    // Without registered devices the kind is ignored and the text is the core count alone, such as
    // "8 cores".
    if (devices == 0) return cores;
    std::string names;
    for (int i = 0; i < devices; ++i) {
        // The slots of the selection follow the order of the layer's device list, so index i means
        // the same device in both.
        if (params.selection.use[i] == 0) continue;
        if (!names.empty()) names += ", ";
        names += layer.deviceName(i);
    }
    switch (params.kind) {
        case ProcessingKind::GpuOnly:
            return "GPU only (" + names + ")";
        case ProcessingKind::CpuOnly:
            return "CPU only (" + cores + ")";
        case ProcessingKind::CpuAndGpu:
            return "CPU (" + cores + ") and GPU (" + names + ")";
    }
    return cores;
}

QString BaseOptions::usageSummaryHtml() {
    const GPUDeviceSelection selection = gpuPreferences_.selection(registrySnapshot(*defaults_));
    // With GPU-only processing the row shows 0 cores in use. Otherwise it shows the stored count,
    // which may exceed the total beside it.
    const int cpuCores = selection.useOnlyGPU != 0 ? 0 : clampToInt(numThreads);
    QString html = QStringLiteral(
        "<div style=\"font-size: 11px\"><table border=0 cellspacing=0 cellpadding=1>");
    html += QStringLiteral("<tr><td>Using:</td><td>&nbsp;</td><td>&nbsp;</td></tr>");
    html += QStringLiteral(
                "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;CPU:&nbsp;</td><td>%1</td><td>&nbsp;%2</td></tr>")
                .arg(tr("%n core(s)", cpuCores), tr("(%n total)", clampToInt(logicalCpuCount())));

    const OptionsGpuLayer& layer = optionsGpuLayer();
    const int devices =
        std::min<int>(static_cast<int>(layer.deviceIds().size()), kMaxSelectionDevices);
    if (devices > 0) {
        static const char* const kInterfaceNames[kGpuInterfaceCount] = {"CUDA", "OpenCL", "Metal"};
        const std::array<int, kGpuInterfaceCount> counts = layer.interfaceCounts();
        int first = 0;
        bool firstRow = true;
        for (int api = 0; api < kGpuInterfaceCount; ++api) {
            // The devices are taken to lie in the list grouped by interface. Counts of 2, 1 and 0
            // give CUDA the indices 0 and 1, OpenCL index 2 and Metal none; `end` stops at the
            // device limit, so selection.use is not read past its slots.
            const int end = std::min(devices, first + std::max(0, counts[api]));
            int selected = 0;
            for (int i = first; i < end; ++i) selected += selection.use[i] != 0 ? 1 : 0;
            const int registered = end - first;
            first = end;
            if (registered <= 0) continue;
            html += QStringLiteral(
                        "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;%1&nbsp;</td><td>%2</td><td>&nbsp;%3</td></tr>")
                        .arg(firstRow ? QStringLiteral("GPU:") : QString(),
                             tr("%n %1 device(s)", selected)
                                 .arg(QLatin1String(kInterfaceNames[api])),
                             tr("(%n total)", registered));
            firstRow = false;
        }
    } else {
        html += QStringLiteral(
            "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;GPU:&nbsp;</td><td>not found</td><td>&nbsp;</td></tr>");
    }
    html += QStringLiteral("</table>");
    html += QStringLiteral("</div>");
    return html;
}

}  // namespace brelka
