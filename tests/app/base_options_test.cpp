/*
 * Exercises BaseOptions through its store, its shared block and the engine state it publishes to,
 * and then the search over processing combinations. Most fixture tests write raw keys or set
 * fields, call reloadFromStore or saveToStore, and look at the fields, the store or a second view
 * of the settings file. The GPU layer, the system version and the hooks are replaced for the
 * length of a test, because the code under test reads them from outside the record. Expected
 * values that depend on the host, such as processor counts, are taken from systemInfo.
 */
#include "app/base_options.h"

#include "app/settings/settings_values.h"
#include "engine/runtime/system_info.h"
#include "engine/runtime/thread_counts.h"
#include "support/fake_gpu_layer.h"
#include "support/options_fixture.h"
#include "app/options_hooks.h"

#include <QSharedMemory>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <limits>
#include <set>
#include <string>

namespace brelka {
namespace {

using test::FakeGpuLayer;
using test::ScopedGpuLayer;
using test::ScopedOsVersion;

// Shared memory and semaphores are visible to other processes, so the process id and a counter
// keep tests that run side by side or one after another off each other's block. The first call in
// process 4242 gives BrelkaTest-4242-0.shmem and BrelkaTest-4242-0.sema.
OptionsSharingKeys uniqueKeys() {
    static std::atomic<int> counter{0};
    const QString base = QStringLiteral("BrelkaTest-%1-%2").arg(getpid()).arg(counter++);
    OptionsSharingKeys keys;
    keys.sharedMemory = base + QStringLiteral(".shmem");
    keys.semaphore = base + QStringLiteral(".sema");
    return keys;
}

class BaseOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { store_ = folder_.openStore(); }

    // The default argument is evaluated on each call, so two calls without keys get different
    // blocks; pass the same keys to make two records meet. Stores and default folders are set
    // here, but nothing is loaded: a test that needs stored values calls reloadFromStore itself.
    std::unique_ptr<BaseOptions> makeOptions(bool share = false,
                                             const OptionsSharingKeys& keys = uniqueKeys()) {
        auto options = std::make_unique<BaseOptions>(&defaults_, 1, share, keys);
        options->setStores(store_.get(), store_.get());
        options->setDefaultFolders("/defaults/Profiles", "/defaults/Presets");
        return options;
    }

    // The settings file as another process sees it after the store was written out.
    std::unique_ptr<QSettings> fileView() {
        store_->sync();
        return folder_.openStore();
    }

    // Declared before the store so that it is destroyed after it, since a QSettings object writes
    // pending changes to its file when it is destroyed.
    test::SettingsFolder folder_;
    std::unique_ptr<QSettings> store_;
    // Handed to each record by address; a test that needs other defaults changes the fields before
    // it calls makeOptions.
    ZtOptionsDefaults defaults_ = applicationOptionsDefaults();
};

TEST(OptionsDefaults, TablesOfTheApplicationAndOfNoSource) {
    const ZtOptionsDefaults none;
    EXPECT_EQ(none.colorTheme, 1);
    EXPECT_EQ(none.memoryPercent, 80);
    EXPECT_EQ(none.deviceId, -1);
    EXPECT_EQ(none.deviceInterface, 3);
    EXPECT_FALSE(none.useOnlyGpu);
    EXPECT_EQ(none.gamma, 0);
    EXPECT_EQ(applicationOptionsDefaults().memoryPercent, 50);
    EXPECT_STREQ(kOptionsSharedMemoryKey, "BrelkaVideo5-PR-QX.options.shmem");
    EXPECT_STREQ(kOptionsSemaphoreKey, "BrelkaVideo5-PR-QX.options.sema");
}

// A fifth of 8192 MB, cut to whole megabytes, is 1638. The same share of 64 GiB would be 13107, so
// the expected 3000 is a ceiling. A memory size of 0 gives 0 bytes and no minimum.
TEST(OptionsDefaults, PreviewCacheDefaultFollowsPhysicalMemory) {
    const uint64_t gib = uint64_t{1} << 30;
    EXPECT_EQ(defaultPreviewCacheBytes(8 * gib), int64_t{1638} * 1048576);
    EXPECT_EQ(defaultPreviewCacheBytes(64 * gib), int64_t{3000} * 1048576);
    EXPECT_EQ(defaultPreviewCacheBytes(0), 0);
}

TEST_F(BaseOptionsTest, EmptyStoreGivesTheDefaults) {
    ScopedGpuLayer gpu;
    auto options = makeOptions();
    // These fields are moved off their defaults first, so the checks show that reloading an empty
    // store overwrites them and does not keep what the record held.
    options->autoZoomToFit = true;
    options->colorTheme = 0;
    options->numThreads = 99;
    options->builtinSettingsIndex = 7;
    options->saveQuality = 5;
    options->outputFolder = QStringLiteral("/elsewhere");
    options->reloadFromStore();
    const BaseOptions& o = *options;
    EXPECT_FALSE(o.autoZoomToFit);
    EXPECT_TRUE(o.showToolHints);
    EXPECT_EQ(o.colorTheme, defaults_.colorTheme);
    EXPECT_EQ(o.navigatorPosition, 1);
    EXPECT_TRUE(o.checkForUpdates);
    EXPECT_TRUE(o.availableUpdateVer.isEmpty());
    EXPECT_TRUE(o.announcement.isEmpty());
    EXPECT_EQ(o.lastUpdateCheckTime, 0);
    EXPECT_EQ(o.defProfileMethod, 0);
    EXPECT_FALSE(o.defAutoFineTune);
    EXPECT_TRUE(o.storeNModelImage);
    EXPECT_TRUE(o.showProfilingWarnings);
    EXPECT_EQ(o.defPresetMethod, 0);
    // Compared with the function's own result, because the amount of memory differs between hosts.
    EXPECT_EQ(o.maxPreviewCacheSize, defaultPreviewCacheBytes(physicalMemoryBytes()));
    EXPECT_EQ(o.profileDir, QStringLiteral("/defaults/Profiles"));
    EXPECT_EQ(o.presetDir, QStringLiteral("/defaults/Presets"));
    EXPECT_TRUE(o.showPresetInfoOnLoad);
    EXPECT_FALSE(o.independentOpenSaveDir);
    EXPECT_TRUE(o.independentImProfPresDir);
    EXPECT_EQ(o.numThreads, systemInfo().physicalProcessors);
    EXPECT_EQ(o.builtinSettingsIndex, 1);
    EXPECT_EQ(o.taskStartMode, 0);
    EXPECT_EQ(o.frameFileFormat, 2);
    EXPECT_EQ(o.temporalPreviewMode(), 3);
    EXPECT_EQ(o.frequencyImageMode(), 3);
    EXPECT_EQ(o.defaultScanTypeIndex, 0);
    EXPECT_EQ(o.defaultColourSpaceIndex, 1);
    EXPECT_EQ(o.saveFormatIndex, 0);
    EXPECT_EQ(o.saveQuality, 100);
    EXPECT_TRUE(o.outputFolder.isEmpty());
    EXPECT_EQ(o.previewThreadPriority(), 3);
    EXPECT_EQ(o.freqThreadPriority(), 3);
    EXPECT_TRUE(options->gpuPreferences().automatic());
}

TEST_F(BaseOptionsTest, EveryKeyRoundTripsThroughTheStore) {
    ScopedGpuLayer gpu;
    {
        // This record is gone at the end of the block, so the second one can get its values from
        // the store alone. The values also strain the encoding: a URL with a comma and equals
        // signs, and a text with a line break, a semicolon and an accented letter.
        auto options = makeOptions();
        options->autoZoomToFit = true;
        options->showToolHints = false;
        options->colorTheme = 0;
        options->navigatorPosition = 3;
        options->checkForUpdates = false;
        options->availableUpdateVer = "5.7.0";
        options->availableUpdateDownloadUrl = "https://example.invalid/d?a=1,b=2";
        options->availableUpdateAcquireUrl = "https://example.invalid/buy";
        options->announcementVer = "12";
        options->announcement = QStringLiteral("Line one\nline two; \u00e9");
        options->releaseNotesVer = "5.7.0";
        options->releaseNotesUrl = "https://example.invalid/notes";
        options->lastSkippedAnnouncementVer = "11";
        options->lastAnnouncementShownTime = 1700000000123;
        options->lastUpdateCheckTime = 1700000000456;
        options->defProfileMethod = 2;
        options->defaultNoiseProfile = "/p/Camera.dnp";
        options->defAutoFineTune = true;
        options->storeNModelImage = false;
        options->showProfilingWarnings = false;
        options->defPresetMethod = 1;
        options->defaultPreset = "/p/Custom Default.kfp";
        // This is 21474836480 bytes, whose low 32 bits are all zero: a narrowing on the way to the
        // store or back would turn it into 0.
        options->maxPreviewCacheSize = int64_t{5} << 32;
        options->profileDir = "/x/Profiles";
        options->presetDir = "/x/Presets";
        options->showPresetInfoOnLoad = false;
        options->independentOpenSaveDir = true;
        options->independentImProfPresDir = false;
        options->numThreads = 3;
        ASSERT_TRUE(options->saveToStore(true, true));
    }
    const auto file = fileView();
    EXPECT_EQ(readInt(*file, "AutoZoomToFit", -1), 1);  // booleans as integers
    EXPECT_EQ(readInt(*file, "DefAutoFineTine", -1), 1);  // key spelled as stored

    auto options = makeOptions();
    options->reloadFromStore();
    const BaseOptions& o = *options;
    EXPECT_TRUE(o.autoZoomToFit);
    EXPECT_FALSE(o.showToolHints);
    EXPECT_EQ(o.colorTheme, 0);
    EXPECT_EQ(o.navigatorPosition, 3);
    EXPECT_FALSE(o.checkForUpdates);
    EXPECT_EQ(o.availableUpdateVer, "5.7.0");
    EXPECT_EQ(o.availableUpdateDownloadUrl, "https://example.invalid/d?a=1,b=2");
    EXPECT_EQ(o.availableUpdateAcquireUrl, "https://example.invalid/buy");
    EXPECT_EQ(o.announcementVer, "12");
    EXPECT_EQ(o.announcement, QStringLiteral("Line one\nline two; \u00e9"));
    EXPECT_EQ(o.releaseNotesVer, "5.7.0");
    EXPECT_EQ(o.releaseNotesUrl, "https://example.invalid/notes");
    EXPECT_EQ(o.lastSkippedAnnouncementVer, "11");
    EXPECT_EQ(o.lastAnnouncementShownTime, 1700000000123);
    EXPECT_EQ(o.lastUpdateCheckTime, 1700000000456);
    EXPECT_EQ(o.defProfileMethod, 2);
    EXPECT_EQ(o.defaultNoiseProfile, "/p/Camera.dnp");
    EXPECT_TRUE(o.defAutoFineTune);
    EXPECT_FALSE(o.storeNModelImage);
    EXPECT_FALSE(o.showProfilingWarnings);
    EXPECT_EQ(o.defPresetMethod, 1);
    EXPECT_EQ(o.defaultPreset, "/p/Custom Default.kfp");
    EXPECT_EQ(o.maxPreviewCacheSize, int64_t{5} << 32);
    EXPECT_EQ(o.profileDir, "/x/Profiles");
    EXPECT_EQ(o.presetDir, "/x/Presets");
    EXPECT_FALSE(o.showPresetInfoOnLoad);
    EXPECT_TRUE(o.independentOpenSaveDir);
    EXPECT_FALSE(o.independentImProfPresDir);
    EXPECT_EQ(o.numThreads, 3);
    // A save without a device choice records the (empty) automatic one.
    EXPECT_FALSE(options->gpuPreferences().automatic());
}

// Theme 2 needs system version 10.14, so a stored 2 loads as 0 on 10.13. Numbers that are no
// theme, 7 and -1, load as 1. The 11.0 row catches a check that looks at the minor number alone,
// since 0 is below 14.
TEST_F(BaseOptionsTest, ColorThemeIsValidated) {
    struct Case {
        int stored;
        int major;
        int minor;
        int loaded;
    };
    for (const Case& c : {Case{2, 10, 13, 0}, Case{2, 10, 14, 2}, Case{2, 11, 0, 2},
                          Case{0, 10, 13, 0}, Case{7, 10, 15, 1}, Case{-1, 10, 15, 1}}) {
        // In place before the record is created and loaded, so the check sees this row's version;
        // it is undone at the end of each pass.
        ScopedOsVersion os(c.major, c.minor);
        ScopedGpuLayer gpu;
        writeInt(*store_, "ColorTheme", c.stored);
        auto options = makeOptions();
        options->reloadFromStore();
        EXPECT_EQ(options->colorTheme, c.loaded)
            << c.stored << " on " << c.major << "." << c.minor;
    }
    ScopedOsVersion old(10, 13);
    auto options = makeOptions();
    // A start value that none of the calls should give back, so a result that was not written
    // would show.
    int out = -5;
    EXPECT_TRUE(options->colorThemeAvailable(1, 9, out));
    EXPECT_EQ(out, 1);
    // The second argument is the fallback for an unknown theme, which is why 3 gives 9 further
    // down. Theme 2 is known but too new for 10.13, so it gives 0 and not the fallback.
    EXPECT_FALSE(options->colorThemeAvailable(2, 9, out));
    EXPECT_EQ(out, 0);
    EXPECT_FALSE(options->colorThemeAvailable(3, 9, out));
    EXPECT_EQ(out, 9);
    // Installed while the 10.13 override still exists, so the later one has to win. Locals are
    // destroyed in reverse order, which undoes this one first.
    ScopedOsVersion mojave(10, 14);
    EXPECT_TRUE(makeOptions()->colorThemeAvailable(2, 9, out));
    EXPECT_EQ(out, 2);
}

// Text that is no number does not fall back to the key's default: NumThreads would default to the
// physical processors but loads as 0. A number outside the key's range does fall back. Publishing
// therefore has to cope with a thread count of 0.
TEST_F(BaseOptionsTest, MalformedValuesReadAsTheStorageRulesSay) {
    ScopedGpuLayer gpu({{"Dev", 1, 0}});
    store_->setValue("AutoZoomToFit", "yes");   // not an integer: false
    store_->setValue("ShowToolHints", 5);       // out of range: default
    store_->setValue("NumThreads", "many");     // not an integer: 0
    store_->setValue("MaxPreviewCacheSize", "big");
    store_->setValue("UseOnlyGPU", 2);          // unusable: no explicit choice
    // This text names a device that is present, yet the choice stays automatic below, because the
    // flag beside it is unusable.
    store_->setValue("GPUDevices", "Dev=1,50");
    auto options = makeOptions();
    options->reloadFromStore();
    EXPECT_FALSE(options->autoZoomToFit);
    EXPECT_TRUE(options->showToolHints);
    EXPECT_EQ(options->numThreads, 0);
    EXPECT_EQ(options->maxPreviewCacheSize, 0);
    EXPECT_TRUE(options->gpuPreferences().automatic());
    // Applying never uses fewer than one thread.
    options->publishChanges();
    EXPECT_EQ(filterThreads(), 1);
    EXPECT_EQ(renderThreads(), 1);
}

// A stored -1 means no limit and arrives as the largest 64-bit value, while 256 arrives as
// 268435456 bytes. Caps are keyed by interface, 1 for OpenCL and 2 for Metal, and a size of 2
// shows that the unreadable third value set nothing.
TEST_F(BaseOptionsTest, PinnedMemoryCaps) {
    ScopedGpuLayer gpu;
    store_->setValue("MallocMaxTotalPinnedOCLMB", -1);
    store_->setValue("MallocMaxTotalPinnedMetalMB", 256);
    store_->setValue("MallocMaxTotalPinnedCUDAMB", "lots");  // does not read: not applied
    auto options = makeOptions();
    options->reloadFromStore();
    EXPECT_EQ(gpu->caps.size(), 2u);
    EXPECT_EQ(gpu->caps[1], std::numeric_limits<int64_t>::max());
    EXPECT_EQ(gpu->caps[2], int64_t{256} * 1048576);
    // The caps are read only; a save does not write them.
    gpu->caps.clear();
    store_->remove("MallocMaxTotalPinnedOCLMB");
    ASSERT_TRUE(options->saveToStore(true, true));
    EXPECT_FALSE(store_->contains("MallocMaxTotalPinnedOCLMB"));
    options->reloadFromStore();
    EXPECT_EQ(gpu->caps.count(1), 0u);  // absent: the cap stays as it was
}

// In the stored text a backslash escapes an equals sign, a semicolon or another backslash within a
// device name. The three entries are A=B;D in use at 100 percent, Other\x in use at 30, and GPU 2
// not in use at 90. Other\x is not among the devices present, yet its entry has to outlive both
// saves.
TEST_F(BaseOptionsTest, DeviceTextSurvivesLoadSaveAndAChange) {
    ScopedGpuLayer gpu({{"A=B;D", 1, 11}, {"GPU 2", 1, 12}});
    const QString stored = QStringLiteral("A\\=B\\;D=1,100;Other\\\\x=1,30;GPU 2=0,90");
    store_->setValue("GPUDevices", stored);
    store_->setValue("UseOnlyGPU", 1);
    auto options = makeOptions();
    options->reloadFromStore();
    GPUDeviceSelection selection;
    options->deviceSelection(selection, nullptr, true);
    // Slots follow the devices present and not the order of the text: GPU 2 is the third entry but
    // has slot 1.
    EXPECT_EQ(selection.use[0], 1);
    EXPECT_EQ(selection.memoryPercent[0], 100);
    EXPECT_EQ(selection.use[1], 0);
    EXPECT_EQ(selection.memoryPercent[1], 90);
    EXPECT_EQ(selection.useOnlyGPU, 1);
    options->publishChanges();  // the manager's copy is the selection
    EXPECT_EQ(gpu->active, selection);

    ASSERT_TRUE(options->saveToStore(true, true));
    EXPECT_EQ(readString(*fileView(), "GPUDevices"), stored);  // unchanged, byte for byte
    EXPECT_EQ(readInt(*fileView(), "UseOnlyGPU", -1), 1);

    // The plain reading sees the three entries by position.
    const auto ids = options->storedDeviceIds(false);
    EXPECT_EQ(ids[0], "A=B;D");
    EXPECT_EQ(ids[1], "Other\\x");
    EXPECT_EQ(ids[2], "GPU 2");
    // With true the ids line up with the devices present, so the absent Other\x no longer takes
    // slot 1.
    EXPECT_EQ(options->storedDeviceIds(true)[1], "GPU 2");

    selection.use[1] = 1;
    // The use flags were changed directly, so the count kept beside them must be brought up to
    // date before the selection is handed over.
    selection.recount();
    EXPECT_TRUE(options->setDeviceSelection(selection));
    // Setting the same selection again answers false: the result tells whether anything changed.
    EXPECT_FALSE(options->setDeviceSelection(selection));
    ASSERT_TRUE(options->saveToStore(true, true));
    // A changed selection is written anew, with the devices present first and the absent one after
    // them with its old values. GPU 2 therefore moves ahead of Other\x.
    EXPECT_EQ(readString(*fileView(), "GPUDevices"),
              QStringLiteral("A\\=B\\;D=1,100;GPU 2=1,90;Other\\\\x=1,30"));
}

TEST_F(BaseOptionsTest, PublishingSetsThreadsSelectionPresetAndTheme) {
    ScopedGpuLayer gpu({{"G", 1, 77}});
    std::vector<int> themes;
    setStylistThemeHook([&](int theme) { themes.push_back(theme); });
    std::vector<QString> loaded;
    int resets = 0;
    // Captured by reference, so clearing it later makes the hook that is already installed report
    // a failed load.
    bool presetReadable = true;
    setDefaultPresetHooks({[&](const QString& path) {
                               loaded.push_back(path);
                               return presetReadable;
                           },
                           [&] { ++resets; }});
    const int64_t logical = systemInfo().logicalProcessors;
    const int64_t physical = systemInfo().physicalProcessors;

    auto options = makeOptions();
    options->reloadFromStore();  // automatic, the defaults name no device
    // Far above a usual processor count, so both published counts show the limit at the logical
    // processors.
    options->numThreads = 100000;
    options->colorTheme = 2;
    options->publishChanges();
    EXPECT_EQ(filterThreads(), logical);
    EXPECT_EQ(renderThreads(), logical);
    EXPECT_EQ(gpu->active.count, 0);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(loaded.empty());
    // The stylist has its own numbering: option 2 reaches it as 3, and option 0 further down as 1.
    EXPECT_EQ(themes, std::vector<int>{3});

    GPUDeviceSelection selection;
    options->deviceSelection(selection, nullptr, true);
    selection.use[0] = 1;
    selection.recount();
    selection.useOnlyGPU = 1;
    options->setDeviceSelection(selection);
    // One thread is asked for, but while useOnlyGPU is set both counts come out as the physical
    // processors and this setting plays no part.
    options->numThreads = 1;
    options->defPresetMethod = 1;
    options->defaultPreset = "/p/Mine.kfp";
    options->colorTheme = 0;
    options->publishChanges();
    EXPECT_EQ(gpu->active, selection);
    EXPECT_EQ(filterThreads(), physical);  // GPU only: the CPU cores serve the frame copies
    EXPECT_EQ(renderThreads(), physical);
    // A preset that loads takes the place of the reset, so the reset count stays at 1.
    EXPECT_EQ(loaded, std::vector<QString>{"/p/Mine.kfp"});
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(themes, (std::vector<int>{3, 1}));

    presetReadable = false;  // an unreadable preset falls back to the built-in settings
    selection.useOnlyGPU = 0;
    options->setDeviceSelection(selection);
    options->colorTheme = 9;  // not a theme: the stylist is left alone
    options->publishChanges();
    // A GPU is still in use, but no longer alone: filtering goes back to the setting of 1, while
    // the render threads stay at the physical processors.
    EXPECT_EQ(filterThreads(), 1);
    EXPECT_EQ(renderThreads(), physical);
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(themes.size(), 2u);

    // The hooks refer to locals of this test, so they must be removed before those locals go, or a
    // later publish in another test would call into dead objects.
    setStylistThemeHook(nullptr);
    setDefaultPresetHooks({});
}

TEST_F(BaseOptionsTest, AutomaticChoiceSelectsTheDefaultDevice) {
    ScopedGpuLayer gpu({{"First", 1, 5}, {"Second", 1, 6}});
    // The device is found by interface and id together: id 6 on interface 1 is the second entry,
    // so slot 1 is the one switched on.
    defaults_.deviceId = 6;
    defaults_.deviceInterface = 1;
    defaults_.useOnlyGpu = true;
    auto options = makeOptions();
    options->reloadFromStore();
    GPUDeviceSelection selection;
    options->deviceSelection(selection, nullptr, true);
    EXPECT_EQ(selection.use[0], 0);
    EXPECT_EQ(selection.use[1], 1);
    EXPECT_EQ(selection.memoryPercent[1], 50);
    EXPECT_EQ(selection.useOnlyGPU, 1);
    ASSERT_TRUE(options->saveToStore(false, true));
    // Saving turns the automatic choice into explicit text, which also lists the unused device
    // with its share.
    EXPECT_EQ(readString(*store_, "GPUDevices"), QStringLiteral("First=0,50;Second=1,50"));
    EXPECT_EQ(readInt(*store_, "UseOnlyGPU", -1), 1);

    // An interface of 3 names no device.
    defaults_.deviceInterface = 3;
    // The save above left an explicit choice behind; without this the new record would load that
    // one and never consult the changed defaults.
    store_->clear();
    auto none = makeOptions();
    none->reloadFromStore();
    none->deviceSelection(selection, nullptr, true);
    EXPECT_EQ(selection.count, 0);
    // The defaults still ask for GPU only, but with no device selected the flag must come out as
    // 0. The selection is reused, so its old count and flag have to be overwritten too.
    EXPECT_EQ(selection.useOnlyGPU, 0);
}

// With nothing stored, OpenCL support follows the absence of Metal: on where Metal is unavailable,
// off where it is available. Index 1 stands for OpenCL and 2 for Metal.
TEST_F(BaseOptionsTest, GpuInterfaceFlags) {
    {
        ScopedGpuLayer gpu({}, false);  // Metal unavailable
        auto options = makeOptions();
        EXPECT_TRUE(options->savedOpenCLSupport());
        EXPECT_FALSE(options->savedMetalSupport());
        options->initGpuApiFlags();
        EXPECT_FALSE(options->isGpuApiEnabled(0));
        EXPECT_TRUE(options->isGpuApiEnabled(1));
        EXPECT_FALSE(options->isGpuApiEnabled(2));
        EXPECT_FALSE(options->isGpuApiEnabled(3));
        // A negative index has to answer false and must not be used to look up a flag.
        EXPECT_FALSE(options->isGpuApiEnabled(-1));
    }
    ScopedGpuLayer gpu({}, true);  // Metal available
    auto options = makeOptions();
    EXPECT_FALSE(options->savedOpenCLSupport());
    EXPECT_TRUE(options->savedMetalSupport());
    // OpenCL switched on hides the Metal setting.
    EXPECT_TRUE(options->saveOpenCLSupport(true));
    EXPECT_TRUE(options->saveMetalSupport(true));
    EXPECT_FALSE(options->savedMetalSupport());
    // Called after both saves so that the flags reflect them: 1 is on and 2 off, the reverse of
    // what an empty store gives with Metal available.
    options->initGpuApiFlags();
    EXPECT_TRUE(options->isGpuApiEnabled(1));
    EXPECT_FALSE(options->isGpuApiEnabled(2));
    // Written at once, visible to a store that reads the file.
    EXPECT_EQ(readInt(*fileView(), "EnableOpenCLSupport", -1), 1);
    EXPECT_TRUE(options->saveOpenCLSupport(false));
    // The Metal setting was hidden and not cleared, so it reads as on again without another save.
    EXPECT_TRUE(options->savedMetalSupport());

    // OpenCL CPU devices: off unless the key says otherwise.
    EXPECT_FALSE(options->savedAcceptCPUOpenCLDevices());
    store_->setValue("AcceptCPUOpenCLDevices", 1);
    EXPECT_TRUE(options->savedAcceptCPUOpenCLDevices());
}

TEST_F(BaseOptionsTest, AccessProtocolChecks) {
    test::FatalRecorder fatal;
    auto options = makeOptions(true);
    bool outer = false;
    // The flag works both ways: it must be false on entry, becomes true once access is held, and
    // stays false when access is refused.
    ASSERT_TRUE(options->acquireAccess(outer, true));
    EXPECT_TRUE(outer);
    bool inner = false;
    EXPECT_TRUE(options->acquireAccess(inner, true));  // nested, same mode
    options->releaseAccess();
    bool read = false;
    EXPECT_TRUE(options->acquireAccess(read, false));  // a read inside a write goes on
    options->releaseAccess();
    // Taking the reports also empties the recorder, so each later count covers just the steps
    // since the previous take.
    auto reports = fatal.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, kTitleAssertion);
    // The third release for three acquisitions. Without it the write access would still be held
    // and the read below would count as nested.
    options->releaseAccess();

    bool readOuter = false;
    ASSERT_TRUE(options->acquireAccess(readOuter, false));
    bool write = false;
    EXPECT_FALSE(options->acquireAccess(write, true));  // a write inside a read is refused
    EXPECT_FALSE(write);
    EXPECT_EQ(fatal.take().size(), 1u);
    // One release is enough here, because the refused write took nothing.
    options->releaseAccess();

    bool already = true;  // a set flag on entry is reported, then access goes on
    EXPECT_TRUE(options->acquireAccess(already, false));
    EXPECT_EQ(fatal.take().size(), 1u);
    options->releaseAccess();
    options->releaseAccess();  // without access
    EXPECT_EQ(fatal.take().size(), 1u);
    // Everything was given back: a save still works.
    EXPECT_TRUE(options->saveToStore(true, true));
    EXPECT_TRUE(fatal.take().empty());
}

// A save raises the generation in the shared block by one, and a record is up to date while the
// generation it knows matches. The second record saves and the block moves to 1, which leaves the
// first behind and gets its save refused. After a reload the first knows 1, and its own save makes
// 2, so now the second is behind.
TEST_F(BaseOptionsTest, TwoRecordsOnOneBlockSeeEachOthersSaves) {
    const OptionsSharingKeys keys = uniqueKeys();
    auto first = makeOptions(true, keys);
    auto second = makeOptions(true, keys);
    ASSERT_TRUE(first->isShared());
    ASSERT_TRUE(second->isShared());
    first->reloadFromStore();
    second->reloadFromStore();
    EXPECT_TRUE(first->isUpToDate());

    second->numThreads = 2;
    ASSERT_TRUE(second->saveToStore(true, true));
    EXPECT_EQ(second->knownGeneration(), 1u);
    EXPECT_EQ(first->sharedGeneration(), 1u);
    EXPECT_FALSE(first->isUpToDate());
    // The first record may not overwrite the newer preferences until it has read them.
    first->numThreads = 5;
    EXPECT_FALSE(first->saveToStore(true, true));
    first->reloadFromStore();
    // The unsaved 5 is gone: reloading replaces the field with the 2 that the second record
    // stored.
    EXPECT_EQ(first->numThreads, 2);
    EXPECT_TRUE(first->isUpToDate());
    EXPECT_TRUE(first->saveToStore(true, true));
    EXPECT_EQ(first->knownGeneration(), 2u);
    EXPECT_FALSE(second->isUpToDate());
}

TEST_F(BaseOptionsTest, SegmentTooSmallForTheBlockIsNotUsed) {
    const OptionsSharingKeys keys = uniqueKeys();
    QSharedMemory foreign(keys.sharedMemory);
    // The segment disappears when its last user detaches, so this object has to stay alive while
    // the record tries to attach.
    ASSERT_TRUE(foreign.create(4));
    auto options = makeOptions(true, keys);
    EXPECT_FALSE(options->isShared());  // works alone on a private block
    ASSERT_NE(options->extraBlockBytes(), nullptr);
    EXPECT_EQ(*options->extraBlockBytes(), 0);
    EXPECT_TRUE(options->saveToStore(true, true));
    // The private block counts generations like a shared one, so the record stays consistent with
    // itself after a save.
    EXPECT_EQ(options->knownGeneration(), 1u);
    EXPECT_TRUE(options->isUpToDate());

    auto alone = makeOptions(false);
    // A record that never asked to share has no such value at all, whereas the one whose sharing
    // failed has a pointer to 0.
    EXPECT_EQ(alone->extraBlockBytes(), nullptr);
    EXPECT_TRUE(alone->saveToStore(true, true));
    EXPECT_TRUE(alone->isUpToDate());
}

TEST_F(BaseOptionsTest, SaveThatCannotBeWrittenIsReported) {
    auto options = makeOptions();
    // No directory can be created under /proc, not even by root, so the write fails whatever
    // rights the test runs with.
    QSettings readOnly(QStringLiteral("/proc/brelka-cannot-exist/Settings.ini"), QSettings::IniFormat);
    options->setStores(&readOnly, &readOnly);
    EXPECT_FALSE(options->saveToStore(true, true));
}

TEST(ProcessingTexts, CountsAndCombinations) {
    EXPECT_EQ(BaseOptions::countText(1, "core"), "1 core");
    EXPECT_EQ(BaseOptions::countText(0, "core"), "0 cores");
    EXPECT_EQ(BaseOptions::countText(8, "core"), "8 cores");

    ZtOptionsDefaults defaults;
    ProcessingParams params;
    params.threads = 8;
    {
        ScopedGpuLayer gpu;
        BaseOptions options(&defaults, 1, false);
        EXPECT_EQ(options.processParamsText(params), "8 cores");
    }
    ScopedGpuLayer gpu({{"a", 1, 1}, {"b", 1, 2}});
    BaseOptions options(&defaults, 1, false);
    // The same parameters gave plain "8 cores" without a GPU; the words "CPU only" appear once
    // there is a device that could have been used.
    EXPECT_EQ(options.processParamsText(params), "CPU only (8 cores)");
    params.selection.use[0] = 1;
    params.selection.use[1] = 1;
    params.kind = ProcessingKind::GpuOnly;
    // The text carries a display name, here "Name of a" for the device listed as a.
    EXPECT_EQ(options.processParamsText(params), "GPU only (Name of a, Name of b)");
    params.kind = ProcessingKind::CpuAndGpu;
    params.threads = 1;
    // Slot 0 is switched off so that the list has to skip it and name the device in slot 1.
    params.selection.use[0] = 0;
    EXPECT_EQ(options.processParamsText(params), "CPU (1 core) and GPU (Name of b)");
}

// The markup is compared whole, so a changed space or entity fails the test.
TEST(ProcessingTexts, UsageSummary) {
    ZtOptionsDefaults defaults;
    const QString logical = QString::number(systemInfo().logicalProcessors);
    const QString head = QStringLiteral(
        "<div style=\"font-size: 11px\"><table border=0 cellspacing=0 cellpadding=1>"
        "<tr><td>Using:</td><td>&nbsp;</td><td>&nbsp;</td></tr>");
    {
        ScopedGpuLayer gpu;
        BaseOptions options(&defaults, 1, false);
        options.numThreads = 4;
        EXPECT_EQ(options.usageSummaryHtml(),
                  head +
                      "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;CPU:&nbsp;</td><td>4 core(s)</td><td>&nbsp;(" +
                      logical + " total)</td></tr>"
                      "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;GPU:&nbsp;</td><td>not found</td><td>&nbsp;</td></tr>"
                      "</table></div>");
    }
    // The second value of an entry is its interface: cl0 and cl1 count as OpenCL and mtl as Metal.
    // With slots 1 and 2 in use, the rows read 1 of 2 and 1 of 1.
    ScopedGpuLayer gpu({{"cl0", 1, 1}, {"cl1", 1, 2}, {"mtl", 2, 3}});
    BaseOptions options(&defaults, 1, false);
    GPUDeviceSelection selection;
    selection.use[1] = 1;
    selection.use[2] = 1;
    selection.recount();
    selection.useOnlyGPU = 1;
    options.setDeviceSelection(selection);
    EXPECT_EQ(options.usageSummaryHtml(),
              head +
                  "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;CPU:&nbsp;</td><td>0 core(s)</td><td>&nbsp;(" +
                  logical + " total)</td></tr>"
                  "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;GPU:&nbsp;</td><td>1 OpenCL device(s)</td><td>&nbsp;(2 total)</td></tr>"
                  "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</td><td>1 Metal device(s)</td><td>&nbsp;(1 total)</td></tr>"
                  "</table></div>");
}

TEST(ProcessingTexts, FingerprintFollowsTheConfiguration) {
    ScopedGpuLayer gpu({{"a", 1, 1}});
    ZtOptionsDefaults defaults;
    BaseOptions options(&defaults, 1, false);
    options.numThreads = 4;
    // A set keeps distinct values, so a size of 4 at the end means that 4 threads, 5 threads, the
    // added device and its share of 60 percent each gave a fingerprint of their own.
    std::set<uint64_t> seen;
    seen.insert(options.processingFingerprint());
    EXPECT_EQ(options.processingFingerprint(), *seen.begin());  // stable
    options.numThreads = 5;
    seen.insert(options.processingFingerprint());
    GPUDeviceSelection selection;
    selection.use[0] = 1;
    selection.recount();
    options.setDeviceSelection(selection);
    seen.insert(options.processingFingerprint());
    selection.memoryPercent[0] = 60;
    options.setDeviceSelection(selection);
    seen.insert(options.processingFingerprint());
    EXPECT_EQ(seen.size(), 4u);
    // GPU only: the thread count no longer matters.
    selection.useOnlyGPU = 1;
    options.setDeviceSelection(selection);
    const uint64_t gpuOnly = options.processingFingerprint();
    options.numThreads = 9;
    EXPECT_EQ(options.processingFingerprint(), gpuOnly);
}

// Runs the enumeration from the start of a search and collects the combinations.
std::vector<std::string> enumerate(int mode, int64_t maxThreads, int devices) {
    ProcessingParams p;
    p.selection.reset();
    // The step function moves on from the combination it is given, so the start has to be the
    // first one of the mode. Mode 2 begins with the first device and all threads, the others with
    // the CPU alone.
    if (mode == 2) {
        p.kind = ProcessingKind::GpuOnly;
        p.threads = maxThreads;
        p.selection.useOnlyGPU = 1;
        p.selection.use[0] = 1;
        p.selection.recount();
    } else {
        p.kind = ProcessingKind::CpuOnly;
        // Mode 3 begins at a quarter of the threads, rounded up: 9 threads start at 3, and 1
        // thread starts at 1 and not at 0.
        p.threads = mode == 3 ? (maxThreads + 3) / 4 : 1;
    }
    std::vector<std::string> seen;
    // The body runs before the first step, so the starting combination is recorded as well.
    do {
        std::string devicesText;
        for (int i = 0; i < devices; ++i) devicesText += p.selection.use[i] ? '1' : '0';
        // The form is kind, threads, devices: 1:2:10 is GPU only with 2 threads and the first of
        // two devices.
        seen.push_back(std::to_string(static_cast<int>(p.kind)) + ":" +
                       std::to_string(p.threads) + ":" + devicesText);
        // Ends a search that would run forever; the list then holds 100001 entries and fails the
        // comparison.
        if (seen.size() > 100000) break;
    } while (nextProcessingCombination(p, mode, maxThreads, devices));
    return seen;
}

// Factors are taken from the smallest up, so each division is exact: after step i, r is the number
// of ways to choose i out of n - k + i. For n = 5 and k = 2 it goes 1 * 4 / 1 = 4, then 4 * 5 / 2
// = 10.
int64_t binomial(int n, int k) {
    int64_t r = 1;
    for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return r;
}

// The number of combinations of a search.
int64_t combinationCount(int mode, int64_t m, int n) {
    // Starts with the combinations of the CPU alone: m of them in modes 0 and 1, none in mode 2,
    // and in mode 3 those from the rounded quarter up to m, so 9 - 3 + 1 = 7 for m = 9.
    int64_t k = mode == 0 || mode == 1 ? m : mode == 3 ? m - (m + 3) / 4 + 1 : 0;
    if (mode != 1) {
        // Each choice of j devices counts once for GPU only and, outside mode 2, m - j more times
        // together with the CPU, for the thread counts j + 1 to m. For mode 0 with m = 2 and n = 2
        // that is 2 + 2 * 2 + 1 * 1 = 7.
        for (int j = 1; j <= std::min<int64_t>(n, m); ++j) {
            k += binomial(n, j) * (mode == 2 ? 1 : 1 + (m - j));
        }
    }
    return k;
}

// The order is checked too: the CPU alone by rising thread count, then GPU only, then both
// together. There is no 2:2:11, because two devices and the CPU together would need three threads.
TEST(ProcessingCombinations, TwoDevicesTwoThreads) {
    EXPECT_EQ(enumerate(0, 2, 2),
              (std::vector<std::string>{"0:1:00", "0:2:00", "1:2:10", "1:2:01", "1:2:11",
                                        "2:2:10", "2:2:01"}));
    EXPECT_EQ(enumerate(1, 3, 2), (std::vector<std::string>{"0:1:00", "0:2:00", "0:3:00"}));
    EXPECT_EQ(enumerate(2, 4, 2),
              (std::vector<std::string>{"1:4:10", "1:4:01", "1:4:11"}));
    // Without GPUs only the CPU counts.
    EXPECT_EQ(enumerate(0, 2, 0), (std::vector<std::string>{"0:1:", "0:2:"}));
}

TEST(ProcessingCombinations, CountsMatchTheFormula) {
    for (int mode : {0, 1, 2, 3}) {
        // 8 and 9 lie on either side of a rounding step, starting mode 3 at 2 and 3 threads. The
        // small counts pair with more devices than threads, such as 1 thread and 5 devices.
        for (int64_t m : {1, 2, 3, 8, 9}) {
            for (int n : {0, 1, 2, 3, 5}) {
                if (mode == 2 && n == 0) continue;  // nothing to start from
                const auto seen = enumerate(mode, m, n);
                EXPECT_EQ(static_cast<int64_t>(seen.size()), combinationCount(mode, m, n))
                    << "mode " << mode << " M " << m << " N " << n;
                // The count alone would still match if one combination came twice and another were
                // missed, so the entries must also be distinct.
                EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
            }
        }
    }
}

}  // namespace
}  // namespace brelka
