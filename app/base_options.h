// The preferences record: general interface settings, defaults for new noise profiles and
// presets, folders, the update-check state and the processing devices. It reads and writes
// itself through the typed settings routines and keeps every instance on the machine
// consistent through a small shared block with a generation counter:
//
//   offset 0, 8 bytes: generation counter (unsigned 64-bit, native byte order), 0 at creation
//   offset 8, n bytes: extra bytes of the derived class
//
// The block is the shared memory "BrelkaVideo5-PR-QX.options.shmem", created and removed
// under the system semaphore "BrelkaVideo5-PR-QX.options.sema". Every read or write of the
// stores happens inside an access (acquireAccess/releaseAccess, or OptionsAccess): the
// shared memory's lock serialises processes, `accessLock` the threads of one process. A
// write access is refused while another process has saved since this one last read, so a
// save never overwrites newer preferences; the caller reloads and may retry.
#pragma once

#include "app/settings/cross_process_names.h"
#include "engine/runtime/locks.h"
#include "app/gpu_device_preferences.h"
#include "app/options_defaults.h"
#include "app/processing_params.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class QSettings;

namespace brelka {

class SharedMemory;
class SystemSemaphore;

inline constexpr char kOptionsSharedMemoryKey[] = "BrelkaVideo5-PR-QX.options.shmem";
inline constexpr char kOptionsSemaphoreKey[] = "BrelkaVideo5-PR-QX.options.sema";

// Names of the cross-process objects: by default the product's (crossProcessName); a test
// or a second product on the same machine passes its own so that it cannot meet the product's.
struct OptionsSharingKeys {
    QString sharedMemory = crossProcessName(kOptionsSharedMemoryKey);
    QString semaphore = crossProcessName(kOptionsSemaphoreKey);
};

// The longest wait for another process's hold on the block or its semaphore. When it runs
// out, the record works alone on a private block: it reads and writes the settings file
// but no longer the shared block.
inline constexpr int kOptionsBlockWaitMs = 2000;

// The output image's save format index and quality (fixed values of the preferences).
inline constexpr int32_t kDefaultSaveFormatIndex = 0;
inline constexpr int32_t kDefaultSaveQuality = 100;

class BaseOptions {
public:
    static constexpr size_t kGenerationBytes = 8;

    // `defaults` must outlive the record. With `share` the cross-process block of
    // 8 + extraBlockSize bytes is attached or created; when that fails the record works
    // alone on a private block. Without `share` there is no block.
    BaseOptions(const BaseOptionsDefaults* defaults, size_t extraBlockSize, bool share,
                const OptionsSharingKeys& keys = OptionsSharingKeys());
    virtual ~BaseOptions();
    BaseOptions(const BaseOptions&) = delete;
    BaseOptions& operator=(const BaseOptions&) = delete;

    // --- virtual operations ---
    // Writes the general keys to the general store and/or the device keys to the
    // performance store (no flush; saveToStore flushes).
    virtual void save(bool general, bool performance);
    // Reads the general keys when a general store is set, the device keys when a
    // performance store is set.
    virtual void load();
    virtual void readPlaybackDefaults() {}
    // Pushes the values into the running engine: thread counts, the GPU device selection,
    // the default preset and the colour theme.
    virtual void publishChanges();
    virtual int temporalPreviewMode() const { return 3; }
    virtual int frequencyImageMode() const { return 3; }
    // Worker-thread priorities (QThread::Priority values) of the previews and of the
    // frequency images: normal.
    virtual int previewThreadPriority() const { return 3; }
    virtual int freqThreadPriority() const { return 3; }

    // --- stores and folders, set by the application layer ---
    // The stores are not owned; they may be the same store.
    void setStores(QSettings* general, QSettings* performance);
    QSettings* generalStore() const { return generalStore_; }
    QSettings* performanceStore() const { return performanceStore_; }
    // The application's default profile and preset folders (defaults of ProfileDir and
    // PresetDir).
    void setDefaultFolders(const QString& profileDir, const QString& presetDir);

    // --- cross-process access ---
    // `locked` must be false on entry; it is set when access is granted, and the caller then
    // calls releaseAccess once. A nested access by the same thread must use the mode of the
    // outermost one (reported otherwise; a write inside a read is then refused, a read
    // inside a write goes on).
    bool acquireAccess(bool& locked, bool write);
    void releaseAccess();
    // Write access, save, flush, publish a new generation. False when write access is
    // refused (nothing is written) or when a store could not be written out.
    bool saveToStore(bool general, bool performance);
    // Read access (a refusal is ignored), synchronise the stores with their files, load.
    void reloadFromStore();
    // The generation this process last wrote or read, and the one in the shared block.
    uint64_t knownGeneration() const { return knownGeneration_; }
    uint64_t sharedGeneration();
    // True when no other instance has saved since this one last read or wrote.
    bool isUpToDate();
    // Whether the block is the shared one (false: private block or no sharing).
    bool isShared() const { return sharedMemory_ != nullptr; }
    // The derived class's extra bytes of the block; null without a block.
    uint8_t* extraBlockBytes() { return block_ != nullptr ? block_ + kGenerationBytes : nullptr; }
    size_t extraBlockSize() const { return extraBlockSize_; }

    // --- colour themes ---
    // out = theme; 0 and 1 are always available, 2 on macOS 10.14 or later (otherwise out
    // becomes 0); any other theme is not available and out becomes `fallback`.
    bool colorThemeAvailable(int theme, int fallback, int& out) const;
    void applyColorTheme();
    void applyDefaultPreset();

    // --- processing devices ---
    // `given` or, when null, the current selection (`matchRegistry`: device indices of the
    // GPU layer's registry; otherwise positions in the stored text).
    void deviceSelection(GPUDeviceSelection& out, const GPUDeviceSelection* given,
                         bool matchRegistry);
    // True when `selection` differs from the current one, which it then replaces.
    bool setDeviceSelection(const GPUDeviceSelection& selection);
    // The device ids by slot: of the registry's devices (`matchRegistry`), or of the stored
    // text's entries by position.
    std::array<std::string, kMaxSelectionDevices> storedDeviceIds(bool matchRegistry);
    // Kind CPU only, the engine's filter thread count and the GPU layer's active selection.
    void defaultProcessingParams(ProcessingParams& out) const;
    // Steps to the benchmark's next combination of CPU threads and GPU devices for the
    // search mode (0 all, 1 CPU only, 2 GPU only, 3 all but the smallest CPU-only counts);
    // false when the enumeration is over.
    bool nextCombination(ProcessingParams& params, int mode) const;
    // Identifies the processing configuration (device selection and, unless GPU-only, the
    // thread count) for the preview caches.
    uint64_t processingFingerprint();

    // --- GPU interfaces ---
    void initGpuApiFlags();
    bool savedOpenCLSupport();
    // Whether OpenCL CPU devices may be used ("AcceptCPUOpenCLDevices", off by default and
    // not shown in the dialog).
    bool savedAcceptCPUOpenCLDevices();
    bool savedMetalSupport();
    bool saveOpenCLSupport(bool enabled);
    bool saveMetalSupport(bool enabled);
    // 0 CUDA (never enabled), 1 OpenCL, 2 Metal (only where Metal is available), other: false.
    bool isGpuApiEnabled(int api) const;
    bool metalAvailable() const;

    // --- texts ---
    QString usageSummaryHtml();
    static std::string processParamsText(const ProcessingParams& params);
    static std::string countText(int64_t n, const std::string& noun);

    // --- the preferences (one field per key) ---
    bool autoZoomToFit = false;
    bool showToolHints = true;
    int32_t colorTheme = 1;
    int32_t navigatorPosition = 1;
    bool checkForUpdates = true;
    QString availableUpdateVer;
    QString availableUpdateDownloadUrl;
    QString availableUpdateAcquireUrl;
    QString announcementVer;
    QString announcement;
    QString releaseNotesVer;
    QString releaseNotesUrl;
    QString lastSkippedAnnouncementVer;
    int64_t lastAnnouncementShownTime = 0;  // milliseconds since the epoch
    int64_t lastUpdateCheckTime = 0;        // milliseconds since the epoch
    int32_t defProfileMethod = 0;
    QString defaultNoiseProfile;            // native separators
    bool defAutoFineTune = false;
    bool storeNModelImage = true;
    bool showProfilingWarnings = true;
    int32_t defPresetMethod = 0;            // 1: the default filter settings come from DefaultPreset
    QString defaultPreset;                  // native separators
    int64_t maxPreviewCacheSize = 0;        // bytes
    QString profileDir;                     // native separators
    QString presetDir;                      // native separators
    bool showPresetInfoOnLoad = true;
    bool independentOpenSaveDir = false;
    bool independentImProfPresDir = true;
    int64_t numThreads = 1;

    // Fixed values that every load sets; read by the task and the preview code.
    int32_t builtinSettingsIndex = 1;
    int32_t taskStartMode = 0;
    int32_t frameFileFormat = 2;
    // Scan type of a new task (index into the task's table {0, 1, 0, 2}), colour space of a
    // new profile (1: YCrCb, the engine's default colour mode), save format index and
    // quality of the output image, and its output folder (empty: the source's own folder).
    int32_t defaultScanTypeIndex = 0;
    int32_t defaultColourSpaceIndex = 1;
    int32_t saveFormatIndex = kDefaultSaveFormatIndex;
    int32_t saveQuality = kDefaultSaveQuality;
    QString outputFolder;

    // The operating-system version read at construction.
    int32_t osMajor = 0;
    int32_t osMinor = 0;
    int32_t osPatch = 0;

    const BaseOptionsDefaults& defaults() const { return *defaults_; }
    GpuDevicePreferences& gpuPreferences() { return gpuPreferences_; }

protected:
    // True on macOS 10.14 or later (the system appearance can be followed).
    bool followsSystemAppearance() const;

private:
    void attachBlock(const OptionsSharingKeys& keys);
    void useAPrivateBlock();
    void leaveTheSharedBlock();
    uint64_t readCounter() const;
    void writeCounter(uint64_t value);
    void loadGeneral();
    void loadPerformance();
    void loadFolders();
    void saveGeneral();
    void savePerformance();
    bool flushStores(bool general, bool performance);

    // Access state.
    bool accessWrite_ = false;
    bool modified_ = false;
    int64_t accessDepth_ = 0;
    CriticalSection accessLock_;

    // The cross-process block.
    std::unique_ptr<SystemSemaphore> semaphore_;
    std::unique_ptr<SharedMemory> sharedMemory_;
    std::unique_ptr<uint8_t[]> privateBlock_;
    uint8_t* block_ = nullptr;  // shared data, the private block, or null without sharing
    size_t extraBlockSize_ = 0;
    uint64_t knownGeneration_ = 0;

    std::array<bool, 4> gpuApiEnabled_ = {false, false, false, false};
    const BaseOptionsDefaults* defaults_;
    QSettings* generalStore_ = nullptr;
    QSettings* performanceStore_ = nullptr;
    QString defaultProfileDir_;
    QString defaultPresetDir_;
    GpuDevicePreferences gpuPreferences_;
};

// Scope guard of one access: releases on every path, exceptions included.
class OptionsAccess {
public:
    OptionsAccess(BaseOptions& options, bool write) : options_(options) {
        options_.acquireAccess(locked_, write);
    }
    ~OptionsAccess() { release(); }
    OptionsAccess(const OptionsAccess&) = delete;
    OptionsAccess& operator=(const OptionsAccess&) = delete;

    bool granted() const { return locked_; }
    void release() {
        if (!locked_) return;
        locked_ = false;
        options_.releaseAccess();
    }

private:
    BaseOptions& options_;
    bool locked_ = false;
};

// The default of MaxPreviewCacheSize for a machine with `physicalBytes` of memory:
// min(physical / 5 MiB, 3000) MiB, in bytes.
int64_t defaultPreviewCacheBytes(uint64_t physicalBytes);

}  // namespace brelka
