// The plug-in's preferences dialog in the plug-in's Qt application with its settings in a
// temporary "Ts5PR_QX_PATH": the preview cache slider and its labels, the plug-in's rows,
// the folders, saving (with a save conflict) and Cancel, the help topics and the render-node
// information of a render-farm host.
#include "app/dialogs/options_dialog.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "app/dialogs/native_application.h"
#include "app/host_info.h"
#include "app/settings/settings_stores.h"
#include "app/support/fake_gpu_layer.h"
#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "host/tasks/preview_manager.h"
#include "host/user_guide.h"
#include "ui/common/hooks.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/editor_window_info.h"
#include "ui/support/box_answerer.h"
#include "ui/support/fake_editor_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brelka {
namespace {

// The 64-bit type matters for the multiples: 12 * 2^30 is about 12.9 billion and does not fit in
// 32 bits.
constexpr uint64_t GiB = uint64_t(1) << 30;

// A 1920 x 1080 frame with or without alpha, in the split-screen viewer mode.
struct FakeEditorWindow : test::FakeEditorWindow {
    // Tests never hand this object to a dialog. It takes effect by existing, so it has to be
    // created before the dialog that should describe it. Flags of 0 leave the scan-type selector
    // out.
    explicit FakeEditorWindow(bool alpha, int flags = 0)
        : test::FakeEditorWindow({.alpha = alpha,
                                  .featureFlags = flags,
                                  .viewerMode = 1,
                                  .viewerModeName = QStringLiteral("Split Screen"),
                                  .freqImageKind = 4}) {}
};

using test::BoxAnswerer;

// Builds the whole plug-in environment around each test: settings folder, options, start-up, Qt
// application and a fixed memory size. TearDown takes it apart in the reverse order, so nothing is
// removed while a later part still uses it.
class PluginPreferences : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the options are created and start-up runs, because the variable decides which
        // stores the settings come from.
        qputenv(kSettingsFolderVariable, QFile::encodeName(folder_.path()));
        // The process id keeps test programs that run at the same time from sharing one options
        // block and its semaphore.
        keys_.sharedMemory = QStringLiteral("BrelkaTest-%1-options.shmem").arg(getpid());
        keys_.semaphore = QStringLiteral("BrelkaTest-%1-options.sema").arg(getpid());
        options = &createApplicationOptions(keys_);
        startUp();
        openApplication(nullptr, {});
        // A fixed 12 GiB makes the slider's range the same on every machine. The function it
        // replaces is kept and goes back in TearDown.
        previousMemory_ = setPhysicalMemorySize([] { return 12 * GiB; });
    }
    void TearDown() override {
        setPhysicalMemorySize(std::move(previousMemory_));
        closeApplication();
        shutDown(true);
        destroyApplicationOptions();
        qunsetenv(kSettingsFolderVariable);
    }
    // A file that cannot be opened gives the same empty result as an empty file, so callers should
    // also check for content they expect.
    QByteArray settingsFile() const {
        QFile file(folder_.path() + QStringLiteral("/Settings.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Clicks the real button, so the dialog's own checks, saving and closing run as they do for a
    // user.
    void ok(OptionsDialog& dialog) { dialog.buttonBox->button(QDialogButtonBox::Ok)->click(); }

    QTemporaryDir folder_;
    OptionsSharingKeys keys_;
    // Not owned here: the object is valid from createApplicationOptions in SetUp to
    // destroyApplicationOptions in TearDown.
    BrelkaVideoOptions* options = nullptr;
    std::function<uint64_t()> previousMemory_;
};

TEST_F(PluginPreferences, TheSliderRangeFollowsThePhysicalMemory) {
    {
        OptionsDialog dialog(nullptr, 0);
        EXPECT_EQ(dialog.maxPreviewCacheSlider->minimum(), 1);
        // The expected numbers match a third of the memory in steps of 50 MB, rounded down: 12288
        // / 3 / 50 gives 81, and the 8192 MB below give 54. The page steps match a tenth of the
        // range, 8 and 5.
        EXPECT_EQ(dialog.maxPreviewCacheSlider->maximum(), 81);
        EXPECT_EQ(dialog.maxPreviewCacheSlider->pageStep(), 8);
    }
    // The returned function is dropped on purpose: it is only the fixture's 12 GiB one, and the
    // original is still in previousMemory_.
    setPhysicalMemorySize([] { return 8 * GiB; });
    OptionsDialog dialog(nullptr, 0);
    EXPECT_EQ(dialog.maxPreviewCacheSlider->maximum(), 54);
    EXPECT_EQ(dialog.maxPreviewCacheSlider->pageStep(), 5);
}

TEST_F(PluginPreferences, CacheSizesAreShownAndStoredOnTheSlidersSteps) {
    struct Case {
        int64_t stored;
        int steps;
    };
    // Three ways a stored size can miss the slider's steps. A remainder is cut off, so 3 steps and
    // 12345 bytes show as 3. A size of 200 steps is held to the maximum of 81 for 12 GiB. One byte
    // less than a step would round to 0 and is raised to the minimum of 1.
    for (const Case& c : {Case{3 * kPreviewCacheStep + 12345, 3}, Case{200 * kPreviewCacheStep, 81},
                          Case{kPreviewCacheStep - 1, 1}}) {
        SCOPED_TRACE(c.stored);
        options->maxPreviewCacheSize = c.stored;
        OptionsDialog dialog(nullptr, 0);
        dialog.optionsToControls(*options);
        EXPECT_EQ(dialog.maxPreviewCacheSlider->value(), c.steps);
        EXPECT_EQ(dialog.maxPreviewCacheLabel->text(), QStringLiteral("%1 MB").arg(c.steps * 50));
        dialog.controlsToOptions(*options);
        // Writing back stores whole steps, so a size that was cut or limited for display is
        // changed in the options too: 200 steps come back as 81.
        EXPECT_EQ(options->maxPreviewCacheSize, c.steps * kPreviewCacheStep);
    }
}

TEST_F(PluginPreferences, PreviewLabelsDescribeTheEditorsFrameAndPlayback) {
    {
        // The block ends this window's life before the one with alpha is created, so each dialog
        // meets one editor.
        FakeEditorWindow editor(false);
        options->playbackRadius = 5;
        OptionsDialog dialog(nullptr, 0);
        dialog.optionsToControls(*options);
        // A radius counts frames on both sides of the current one, so 2 gives 5 frames and 1 gives
        // 3, as below. A radius of 5 is shown as all frames instead of 11.
        EXPECT_EQ(dialog.maxPreviewCacheRadiusLabel->text(), QStringLiteral("All frames"));
        EXPECT_EQ(dialog.maxPreviewCacheResolutionLabel->text(), QStringLiteral("1920x1080"));
        EXPECT_EQ(dialog.maxPreviewCacheModeLabel->text(), QStringLiteral("Split Screen"));
        EXPECT_TRUE(dialog.maxPreviewCacheCapacityLabel->text().startsWith(QStringLiteral("<body>")));
        EXPECT_TRUE(dialog.maxPreviewCacheCapacityLabel->text().endsWith(QStringLiteral("</body>")));
    }
    FakeEditorWindow editor(true);
    struct Case {
        int radius;
        const char* radiusText;
        const char* hint;
    };
    for (const Case& c : {Case{2, "5 frames", "&nbsp;&nbsp;<i>(for better experience increase<br/>"},
                          Case{1, "3 frames", "<br/><i>(for better experience increase the cache size)</i>"}}) {
        options->playbackRadius = c.radius;
        OptionsDialog dialog(nullptr, 0);
        dialog.optionsToControls(*options);
        // The smallest cache gives no smooth playback, with the hint.
        dialog.maxPreviewCacheSlider->setValue(1);
        EXPECT_EQ(dialog.maxPreviewCacheRadiusLabel->text(), QLatin1String(c.radiusText));
        EXPECT_EQ(dialog.maxPreviewCacheResolutionLabel->text(), QStringLiteral("1920x1080 (with alpha channel)"));
        EXPECT_TRUE(dialog.maxPreviewCacheCapacityLabel->text().contains(QLatin1String(c.hint)))
            << qPrintable(dialog.maxPreviewCacheCapacityLabel->text());
        // The expected label comes from the same function that computes capacities, called for one
        // slider step. The test thus checks what the dialog passes on and shows, not the capacity
        // calculation.
        const PreviewCacheCapacityT capacity = PreviewManager::cacheCapacity(kPreviewCacheStep, QSize(1920, 1080),
                                                                             QSize(640, 480), true, true, c.radius);
        EXPECT_TRUE(dialog.maxPreviewCacheCapacityLabel->text().contains(capacity.label));
    }
}

TEST_F(PluginPreferences, PluginRowsRoundTrip) {
    options->autoZoomToFit = true;
    options->fitWindowToFrame = true;
    OptionsDialog dialog(nullptr, 0);
    dialog.optionsToControls(*options);
    // Three buttons stand for two flags. When both flags are set, fitting the window wins; when
    // neither is, the button for no change is checked.
    EXPECT_TRUE(dialog.fitWindowToFrameRB->isChecked());
    EXPECT_FALSE(dialog.autoZoomToFitRB->isChecked());
    options->autoZoomToFit = false;
    options->fitWindowToFrame = false;
    dialog.optionsToControls(*options);
    EXPECT_TRUE(dialog.dontChangeZoomSizeRB->isChecked());
    dialog.autoZoomToFitRB->setChecked(true);
    dialog.controlsToOptions(*options);
    EXPECT_TRUE(options->autoZoomToFit);
    // The buttons exclude each other, so choosing one also has to write the other flag as false.
    EXPECT_FALSE(options->fitWindowToFrame);

    for (int theme : {0, 1, 2}) {
        options->colorTheme = theme;
        dialog.optionsToControls(*options);
        // Overwritten with a value that is none of the themes, so the check fails if
        // controlsToOptions leaves the field alone.
        options->colorTheme = -1;
        dialog.controlsToOptions(*options);
        EXPECT_EQ(options->colorTheme, theme);
    }
    for (bool on : {false, true}) {
        options->showToolHints = on;
        options->showScanTypeDialog = on;
        options->storeNModelImage = on;
        options->showProfilingWarnings = on;
        dialog.optionsToControls(*options);
        // The opposite values are put in before writing back, for the same reason as with the
        // theme. Running both states also catches a control stuck on or off.
        options->showToolHints = !on;
        options->showScanTypeDialog = !on;
        options->storeNModelImage = !on;
        options->showProfilingWarnings = !on;
        dialog.controlsToOptions(*options);
        EXPECT_EQ(options->showToolHints, on);
        EXPECT_EQ(options->showScanTypeDialog, on);
        EXPECT_EQ(options->storeNModelImage, on);
        EXPECT_EQ(options->showProfilingWarnings, on);
        // This button has the opposite sense of the option: it is checked when the scan-type
        // dialog is not to be shown.
        EXPECT_EQ(dialog.doNotAskScanTypeRB->isChecked(), !on);
    }
    // The editor opens with no flags: the scan-type box is hidden, its buttons still count.
    EXPECT_TRUE(dialog.scanTypeGroupBox->isHidden());
    // The dialog is not shown in this test, so isVisible would be false for every control.
    // isHidden tells which ones were hidden explicitly.
    EXPECT_TRUE(dialog.autoFineTuneChBx->isHidden());
    // Six tabs: no render nodes for this host.
    EXPECT_EQ(dialog.optionsPageControl->count(), 6);
    // The page is out of the tab control, but the widget still exists and its pointer can be used.
    EXPECT_EQ(dialog.optionsPageControl->indexOf(dialog.renderNodesTab), -1);
    EXPECT_EQ(dialog.optionsPageControl->tabText(4), QStringLiteral("Performance"));
    FakeEditorWindow editor(false, kShowScanTypeSelector);
    // A new dialog is needed after the editor window with the flag was created, as the first one
    // was built without it.
    OptionsDialog withScanType(nullptr, 0);
    EXPECT_FALSE(withScanType.scanTypeGroupBox->isHidden());
}

TEST_F(PluginPreferences, FoldersAreResetCheckedAndCreated) {
    OptionsDialog dialog(nullptr, 0);
    // Shown because the test later checks that a refused OK leaves the dialog open.
    dialog.show();
    dialog.resetProfileDirButton->click();
    dialog.resetPresetDirButton->click();
    EXPECT_EQ(dialog.profileEdit->dir(), defaultProfileFolder());
    EXPECT_EQ(dialog.presetEdit->dir(), defaultPresetFolder());

    dialog.profileEdit->setDir(QString());
    {
        // In place before the click, since a message box that nobody answers would hold the test
        // inside ok().
        BoxAnswerer boxes;
        ok(dialog);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(boxes.texts.front().contains(QStringLiteral("Please specify the following folder:")));
    }
    EXPECT_TRUE(dialog.isVisible());
    // The refusal also brings the tab with the missing folder to the front; the dialog opened on
    // whatever tab it starts with.
    EXPECT_EQ(dialog.optionsPageControl->currentWidget(), dialog.foldersTab);

    // Two levels are missing, "new" and "Profiles", so the dialog has to create the parent folder
    // as well.
    const QString missing = folder_.path() + QStringLiteral("/new/Profiles");
    dialog.profileEdit->setDir(missing);
    BoxAnswerer boxes;
    ok(dialog);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(QDir(missing).exists());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The stored path may use the platform's own separators, so it is converted before the
    // comparison.
    EXPECT_EQ(QDir::fromNativeSeparators(options->profileDir), missing);
}

TEST_F(PluginPreferences, OkSavesAndCancelLeavesTheFileAsItWas) {
    {
        OptionsDialog dialog(nullptr, 0);
        dialog.show();
        dialog.coresCombo->setCurrentIndex(0);
        dialog.showHintsChBx->setChecked(false);
        ok(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_FALSE(options->showToolHints);
    const QByteArray saved = settingsFile();
    EXPECT_TRUE(saved.contains("ShowToolHints=0")) << saved.constData();
    {
        OptionsDialog dialog(nullptr, 0);
        dialog.show();
        // The opposite of the saved value, so a Cancel that saved by mistake would change the
        // file.
        dialog.showHintsChBx->setChecked(true);
        dialog.reject();
    }
    // Compared byte for byte: Cancel must not even rewrite the file with other formatting or
    // order.
    EXPECT_EQ(settingsFile(), saved);
}

TEST_F(PluginPreferences, ASaveConflictTellsTheUserReloadsAndCloses) {
    OptionsDialog dialog(nullptr, 0);
    dialog.show();
    dialog.showHintsChBx->setChecked(false);
    {
        // Another instance saves first.
        BrelkaVideoOptions other(nullptr, false, true, keys_);
        other.setStores(mainStore(), mainStore());
        // Loaded first, so this instance is up to date with the store and its own save goes
        // through.
        other.load();
        // The opposite of what the dialog is about to save, so the final value tells whose change
        // was kept.
        other.showToolHints = true;
        OptionsAccess access(other, true);
        ASSERT_TRUE(other.saveToStore(true, true));
    }
    BoxAnswerer boxes;
    ok(dialog);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts.front().startsWith(
        QStringLiteral("Brelka Video could not save Preferences as those have been changed by another instance")));
    // The dialog closes as accepted although its change was dropped. The options then hold the
    // other instance's value, true, in place of the user's false.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(options->showToolHints);
}

TEST_F(PluginPreferences, HelpTopicsFollowTheTab) {
    OptionsDialog dialog(nullptr, 0);
    struct Case {
        QWidget* tab;
        int topic;
    };
    // Topic 0 means that a tab has no help; on those tabs F1 opens nothing.
    for (const Case& c : {Case{dialog.generalTab, 1310}, Case{dialog.profilingTab, 1330},
                          Case{dialog.performanceTab, 1370}, Case{dialog.foldersTab, 1360},
                          Case{dialog.defaultsTab, 0}, Case{dialog.filtrationTab, 0}}) {
        dialog.optionsPageControl->setCurrentWidget(c.tab);
        EXPECT_EQ(dialog.currentHelpTopic(), c.topic) << qPrintable(c.tab->objectName());
    }
}

TEST_F(PluginPreferences, F1OpensTheUserGuideOnTheTabsWithATopic) {
    QTemporaryDir guideFolder;
    {
        QFile guide(guideFolder.filePath(QString::fromLatin1(kUserGuideFileName)));
        ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
        // A few bytes are enough, because the hook below catches the opening and no viewer reads
        // the file.
        guide.write("%PDF-1.4\n");
    }
    // Has to come before the dialog is built: a dialog made while no guide is known has no help
    // shortcut, as the end of this test shows.
    locateUserGuide(QFile::encodeName(guideFolder.path()).toStdString());
    std::vector<QString> opened;
    UiHooks hooks = defaultUiHooks();
    hooks.openLocalFile = [&](const QString& path) {
        opened.push_back(path);
        return true;
    };
    // Declared after the vector that the hook writes to, so the hooks are restored before the
    // vector is destroyed.
    ScopedUiHooks scope(hooks);
    OptionsDialog dialog(nullptr, 0);
    ASSERT_NE(dialog.helpShortcut(), nullptr);
    struct Case {
        QWidget* tab;
        bool opens;
    };
    for (const Case& c : {Case{dialog.generalTab, true}, Case{dialog.defaultsTab, false},
                          Case{dialog.profilingTab, true}, Case{dialog.filtrationTab, false},
                          Case{dialog.performanceTab, true}, Case{dialog.foldersTab, true}}) {
        opened.clear();
        dialog.optionsPageControl->setCurrentWidget(c.tab);
        // The signal is sent directly, which works without a visible dialog or keyboard focus.
        emit dialog.helpShortcut()->activated();
        ASSERT_EQ(opened.size(), c.opens ? 1u : 0u) << qPrintable(c.tab->objectName());
        if (c.opens) {
            EXPECT_EQ(opened.front(), guideFolder.filePath(QString::fromLatin1(kUserGuideFileName)));
        }
    }
    forgetUserGuide();
    OptionsDialog without(nullptr, 0);
    EXPECT_EQ(without.helpShortcut(), nullptr);
}

TEST_F(PluginPreferences, TheAutomaticBrightnessNeedsMacOS1014) {
    {
        OptionsDialog dialog(nullptr, 0);
        // The version here is the one read in SetUp, so this half needs a platform layer that
        // answers 10.14 or later.
        EXPECT_FALSE(dialog.autoDetectBrightnessRB->isHidden());
    }
    // The system version the preferences read at start-up.
    options->osMajor = 10;
    // Version 10.13 is the last one below the limit. Only the automatic choice disappears; the two
    // fixed brightness settings remain.
    options->osMinor = 13;
    OptionsDialog dialog(nullptr, 0);
    EXPECT_TRUE(dialog.autoDetectBrightnessRB->isHidden());
    EXPECT_FALSE(dialog.normalBrightnessRB->isHidden());
    EXPECT_FALSE(dialog.reducedBrightnessRB->isHidden());
}

// A host of kind 1 with render nodes. The list is public, so a test can fill it before it gives
// the object away.
class RenderFarm final : public ZkHostInfo {
public:
    int hostKind() const override { return 1; }
    std::vector<RenderNodeInfo> renderNodeRecords() const override { return nodes; }
    std::vector<RenderNodeInfo> nodes;
};

TEST_F(PluginPreferences, ARenderFarmHostShowsItsNodes) {
    // Two devices, of which the first node will select one, so the text has both a used and an
    // unused GPU to describe.
    test::ScopedGpuLayer layer({{"gpu-a", 1, 1}, {"gpu-b", 1, 2}});
    auto farm = std::make_unique<RenderFarm>();
    auto gpuOnly = std::make_shared<BrelkaVideoOptions>(nullptr, false, false);
    GPUDeviceSelection selection;
    // Selects the first device alone. With useOnlyGPU the node's text says that the CPU is not
    // used, and the 60 appears as the allowed share of video memory.
    selection.use[0] = 1;
    selection.count = 1;
    selection.useOnlyGPU = 1;
    selection.memoryPercent[0] = 60;
    gpuOnly->setDeviceSelection(selection);
    auto cpu = std::make_shared<BrelkaVideoOptions>(nullptr, false, false);
    // This node has no device selection set and is expected to list its 6 threads as used cores.
    cpu->numThreads = 6;
    farm->nodes = {{QStringLiteral("node-1"), gpuOnly}, {QStringLiteral("node-2"), cpu}};
    // Ownership of the host passes on here, so the nodes are filled in before; the previous host
    // is kept for the end of the test.
    std::unique_ptr<ZkHostInfo> previous = setHostInfo(std::move(farm));
    {
        // The block destroys the dialog before the previous host is put back.
        OptionsDialog dialog(nullptr, 0);
        EXPECT_EQ(dialog.optionsPageControl->count(), 7);
        // The extra tab takes index 4, where a host without render nodes has "Performance".
        EXPECT_EQ(dialog.optionsPageControl->tabText(4), QStringLiteral("Host"));
        const QString text = dialog.renderNodesInfoLabel->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Render node: node-1\n  CPU: not used\n  GPU:\n"))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("    gpu-a, used by Brelka Video\n    Video memory allowed to Brelka "
                                                 "Video: 60%\n\n    gpu-b, not used by Brelka Video\n\n\n\n")))
            << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("Render node: node-2\n  CPU: number of used cores: 6\n  GPU:\n")));
    }
    setHostInfo(std::move(previous));
}

}  // namespace
}  // namespace brelka
