// The preferences dialog's form and common behaviour, through a small dialog derived from
// BaseOptionsDialog that writes the controls into a record of its own on OK.
#include "ui/dialogs/base_options_dialog.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/files/kfp_file.h"
#include "engine/profile/files/profile_texts.h"
#include "host/user_guide.h"
#include "ui/common/hooks.h"
#include "ui/common/web_links.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/style/application_stylist.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace brelka {
namespace {

// The smallest usable preferences dialog: OK writes the controls into a record given by the test,
// and help requests are counted instead of opening the guide. This lets the tests compare plain
// records with the controls.
class TestOptionsDialog : public BaseOptionsDialog {
public:
    TestOptionsDialog(BaseOptions& target, int page = 0) : BaseOptionsDialog(nullptr, page), target_(target) {}

    void onHelpShortcutActivated() override { ++helpRequests; }
    // The base handler runs first, so whatever it corrects in the controls is what
    // controlsToOptions() then reads. accept() comes last and sets the result the tests check.
    bool okButtonClick() override {
        BaseOptionsDialog::okButtonClick();
        controlsToOptions(target_);
        accept();
        return true;
    }

    int helpRequests = 0;

private:
    // A reference and not a copy: the record has to outlive the dialog, and the tests see the
    // written values in their own object.
    BaseOptions& target_;
};

// The application's preferences object (the update state reads it), without start-up.
class ProcessOptions {
public:
    // The process id goes into the shared names so that test programs running side by side do not
    // meet in the same memory.
    ProcessOptions() {
        OptionsSharingKeys keys;
        const QString tag = QStringLiteral("BrelkaTest-%1-prefs").arg(getpid());
        keys.sharedMemory = tag + QStringLiteral(".shmem");
        keys.semaphore = tag + QStringLiteral(".sema");
        options_ = &createApplicationOptions(keys);
    }
    ~ProcessOptions() { destroyApplicationOptions(); }
    BrelkaVideoOptions& operator*() { return *options_; }
    BrelkaVideoOptions* operator->() { return options_; }

private:
    // Not owned through this pointer; destroyApplicationOptions() ends the object, so it must not
    // be used after this guard is gone.
    BrelkaVideoOptions* options_;
};

// Closes the next modal box once the event loop runs it and keeps its text.
void answerNextBox(QString* text) {
    // Must be called before the code that opens the box, because a modal box blocks its caller.
    // The timer then fires inside the box's own event loop, and the text pointer has to stay valid
    // until then.
    QTimer::singleShot(0, [text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failing ASSERT returns from this lambda, not from the test that queued it.
        ASSERT_NE(box, nullptr);
        *text = box->informativeText().isEmpty() ? box->text() : box->informativeText();
        box->accept();
    });
}

// Gives each test a fresh record and a watch for toolkit warnings. Dialogs declared in a test body
// are destroyed before record_, as their reference to it requires.
class PreferencesDialog : public ::testing::Test {
protected:
    test::QtWarningScope warnings_;
    BrelkaVideoOptions record_{nullptr, false, false};
};

// --- the form ---

struct FormRow {
    // The object name, by which the control is looked up in the dialog.
    const char* name;
    // The exact class from the meta-object, with its namespace where it has one, so a row tells a
    // derived control from its base class.
    const char* className;
    // An empty string is not the same as null: it is checked and demands that the text be empty.
    // The tool tip works the same way.
    const char* text;      // null: not checked
    const char* toolTip;   // null: not checked
    // The default lets rows for labels, edits and group boxes leave the state out.
    int checked = -1;      // -1: not checked
};

// Expected state straight after construction, before optionsToControls() has loaded a record.
// Texts are compared whole, with their line breaks and trailing blanks, so a reworded label must
// be changed here too.
const FormRow kFormRows[] = {
    {"autoFitLabel", "QLabel", "On opening plug-in window:", ""},
    {"dontChangeZoomSizeRB", "QRadioButton", "Do not change viewer zoom and window size",
     "Do not adjust zoom and window size when Preferences dialog is opened", 0},
    {"autoZoomToFitRB", "QRadioButton", "Adjust viewer zoom to fit frame to window",
     "Automatically adjust zoom when Preferences dialog is opened to make the frame fit in window", 0},
    {"fitWindowToFrameRB", "QRadioButton", "Adjust window size to accommodate whole frame",
     "Automatically adjust window size when Preferences dialog is opened to make the frame fit in window", 0},
    {"colorThemeLabel", "QLabel", "Color theme:", ""},
    {"normalBrightnessRB", "QRadioButton", "Normal brightness", "Use standard application colors in user interface", 0},
    {"reducedBrightnessRB", "QRadioButton", "Reduced brightness", "Reduce brightness of the user interface elements", 0},
    {"autoDetectBrightnessRB", "QRadioButton", "Auto-detect brightness",
     "Automatically choose brightness of the user interface elements based on system settings", 0},
    {"automaticUpdatesLabel", "QLabel", "Updates:", ""},
    {"checkForUpdatesCheckBox", "QCheckBox", "Periodically check for software updates",
     "Periodically check for software updates.\nUpdated versions, when available, will be displayed here and in the "
     "main menu.",
     0},
    {"checkForUpdatesButton", "SquareButton", "Check Now", ""},
    {"curVersionTextLabel", "QLabel", "Installed version:", ""},
    {"curVersionLabel", "QLabel", "5.6.1", "Currently running version of Brelka Video"},
    {"newVersionTextLabel", "QLabel", "Latest version:", ""},
    {"newVersionLabel", "QLabel", "", "Latest published version of Brelka Video"},
    {"downloadUpdateLabel", "QLabel", "", ""},
    {"showHintsChBx", "QCheckBox", "Show hints over interface controls",
     "Show hints when mouse is placed over Brelka Video controls", 1},
    {"profileGroupBox", "QGroupBox", nullptr,
     "Select how Brelka Video must prepare a noise profile when the filter is added to a new clip"},
    {"doNotLoadProfileRB", "QRadioButton", "Do not prepare noise profile automatically",
     "Do nothing to automatically prepare a profile\n\nYou will need to manually load or build noise profile for the "
     "clip",
     1},
    {"useSpecifiedProfileRB", "QRadioButton", "Use specified default profile:",
     "Use the profile specified below\n\nUseful when all clips have been produced by the same device working in the "
     "same or similar device modes",
     0},
    {"profileLoadBtn", "QToolButton", "...",
     "Select the device noise profile to be loaded by default when Brelka Video is added to a new clip"},
    {"profileNameEdit", "brelka::FileNameEditWithPopup", nullptr, "The device noise profile loaded by default"},
    {"autoFineTuneChBx", "QCheckBox", "Auto fine-tune",
     "Auto fine-tune the loaded noise profile using the current frame\n\nThis provides higher accuracy if the current "
     "frame contains flat featureless areas suitable for fine-tuning.\nWhen using this option please find a suitable "
     "frame and only then add Brelka Video to the clip.",
     0},
    {"presetGroupBox", "QGroupBox", nullptr,
     "The filter preset to be used by default when Brelka Video is added to a clip or filter settings are reset."},
    {"defaultPresetHintLabel", "QLabel",
     "This preset will be used when Brelka Video is added to a clip or filter settings are reset.", ""},
    {"doNotLoadPresetRB", "QRadioButton", "Program's default settings",
     "Filter settings pre-programmed in Brelka Video by default", 1},
    {"useSpecifiedPresetRB", "QRadioButton", "Specified custom preset:", "Filter preset specified below", 0},
    {"presetLoadBtn", "QToolButton", "...", "Select a custom filter preset to be used as default"},
    {"presetNameEdit", "brelka::FileNameEditWithPopup", nullptr, "The custom filter preset to be used as default"},
    {"scanTypeGroupBox", "QGroupBox", nullptr, "The scan type to be used when Brelka Video is added to a clip."},
    {"askScanTypeRB", "QRadioButton", "Ask every time a new instance of filter is added to video",
     "Always ask which scan type to use when a new instance of Brelka Video is added to a clip.", 1},
    {"doNotAskScanTypeRB", "QRadioButton", "Do not ask, remember scan type used last time",
     "Do not ask every time, instead assume the scan type used last time.", 0},
    {"putImage2ProfileChBx", "QCheckBox", "Save noise samples in profiles (*.dnp files)",
     "Save analyzed frame area in *.dnp file to easily re-build the profile when necessary\n(e.g., when a new version "
     "of the software is available) ",
     1},
    {"showWarningsChBx", "QCheckBox", "Show warnings about selected frame areas",
     "Show warnings about selected frame areas during profiling\n(warnings about clipping, non-uniformity, small size)",
     1},
    {"maxPreviewCacheTitleLabel", "QLabel", "Preview cache size:", ""},
    {"maxPreviewCacheSlider", "QSlider", nullptr, "Adjust the preview cache size to make preview and playback faster"},
    {"maxPreviewCacheLabel", "QLabel", "0.38 GB", ""},
    {"maxPreviewCacheModeTitleLabel", "QLabel", "Current viewer mode:", ""},
    {"maxPreviewCacheModeLabel", "QLabel", "Normal", ""},
    {"maxPreviewCacheResolutionTitleLabel", "QLabel", "Current resolution:", ""},
    {"maxPreviewCacheResolutionLabel", "QLabel", "3840x2160", ""},
    {"maxPreviewCacheRadiusTitleLabel", "QLabel", "Current playback mode:", ""},
    {"maxPreviewCacheRadiusLabel", "QLabel", "All frames", ""},
    {"maxPreviewCacheCapacityTitleLabel", "QLabel", "Cache capacity:", ""},
    {"maxPreviewCacheCapacityLabel", "QLabel",
     "no smooth playback&nbsp;&nbsp;<i>(for better experience increase<br/>\nthe Preview cache size or decrease the "
     "number<br/>\nof frames used by the Play function in playback)</i>",
     ""},
    {"renderNodesInfoLabel", "QLabel", "", ""},
    {"profileEdit", "brelka::DirEdit", nullptr, "Folder used by Brelka Video to store device noise profiles"},
    {"resetProfileDirButton", "QToolButton", "Reset", "Reset profile folder to default Brelka Video profile folder"},
    {"presetEdit", "brelka::DirEdit", nullptr, "Folder used by Brelka Video to store noise filter presets"},
    {"resetPresetDirButton", "QToolButton", "Reset", "Reset preset folder to default Brelka Video preset folder"},
    {"showPresetInfoCheckBox", "QCheckBox", "Show preset description on load",
     "Display description of loaded preset, when available", 0},
    {"independentImProfPresChBx", "QCheckBox", "Use independent folders for profiles and presets",
     "Use independent folders for profiles and presets", 1},
    {"independentLoadSaveCheckBox", "QCheckBox", "Use independent load and save folders",
     "Use two independent folders for loading and saving files", 0},
};

TEST_F(PreferencesDialog, FormHoldsEveryControlWithItsTextsAndState) {
    TestOptionsDialog dialog(record_);
    for (const FormRow& row : kFormRows) {
        SCOPED_TRACE(row.name);
        auto* widget = dialog.findChild<QWidget*>(QLatin1String(row.name));
        // A missing control ends the whole test here, since the lines below dereference the
        // pointer.
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), row.className);
        if (row.text != nullptr) {
            // Reading the text as a property serves labels, buttons and check boxes alike, without
            // a cast for each class.
            EXPECT_EQ(widget->property("text").toString(), QString::fromUtf8(row.text));
        }
        if (row.toolTip != nullptr) {
            EXPECT_EQ(widget->toolTip(), QString::fromUtf8(row.toolTip));
        }
        if (row.checked >= 0) {
            EXPECT_EQ(widget->property("checked").toBool(), row.checked == 1);
        }
    }
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("OptionsDialog"));
    // Titles and page names are paired by index, so this also fixes the order of the tabs.
    const QStringList titles = {"General", "Defaults", "Profiling", "Preview", "Performance", "Node", "Folders"};
    const QStringList pages = {"generalTab", "defaultsTab", "profilingTab", "filtrationTab",
                               "performanceTab", "renderNodesTab", "foldersTab"};
    // Stops before the loop if the number of tabs differs, because the loop asks for a page at
    // every index.
    ASSERT_EQ(dialog.optionsPageControl->count(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(dialog.optionsPageControl->tabText(i), titles[i]);
        EXPECT_EQ(dialog.optionsPageControl->widget(i)->objectName(), pages[i]);
    }
    EXPECT_TRUE(dialog.optionsPageControl->toolTip().isEmpty());
    EXPECT_FALSE(dialog.optionsPageControl->usesScrollButtons());
    EXPECT_EQ(dialog.optionsPageControl->elideMode(), Qt::ElideNone);
    EXPECT_FALSE(dialog.optionsPageControl->zkTabBar()->bold());
    for (FlatGroupBox* box : {dialog.colorThemeGroupBox, dialog.automaticUpdatesGroupBox, dialog.showHintsGroupBox}) {
        EXPECT_TRUE(box->title().isEmpty()) << qPrintable(box->objectName());
    }
    EXPECT_EQ(dialog.maxPreviewBx->title(), QStringLiteral("Preview and Playback"));
    EXPECT_EQ(dialog.profileFolderGroupBox->title(), QStringLiteral("Profile Folder"));
    EXPECT_EQ(dialog.maxPreviewCacheSlider->minimum(), 1);
    EXPECT_TRUE(dialog.downloadUpdateLabel->openExternalLinks());
    const QMargins margins = dialog.optionsVerticalLayout->contentsMargins();
    EXPECT_EQ(margins, QMargins(16, 14, 16, 1));
    const QList<QAbstractButton*> buttons = dialog.buttonBox->buttons();
    EXPECT_EQ(buttons.size(), 2);
    EXPECT_NE(dialog.buttonBox->button(QDialogButtonBox::Ok), nullptr);
    EXPECT_NE(dialog.buttonBox->button(QDialogButtonBox::Cancel), nullptr);
}

TEST_F(PreferencesDialog, SetupSelectsTheGeneralTabAndTheFocusChainFollowsTheForm) {
    // The generated form is set up on a bare QDialog, so nothing done by BaseOptionsDialog can
    // influence the tab or the focus order.
    QDialog bare;
    Ui::OptionsDialog form;
    form.setupUi(&bare);
    EXPECT_EQ(form.optionsPageControl->currentWidget(), form.generalTab);
    // A second form on the same dialog, with another tab current in the first, starts at
    // "General" too.
    form.optionsPageControl->setCurrentIndex(4);
    Ui::OptionsDialog again;
    QDialog other;
    again.setupUi(&other);
    EXPECT_EQ(again.optionsPageControl->currentIndex(), 0);

    // The expected tab order. Controls not named here may stand between these without failing the
    // test.
    const QStringList order = {
        "dontChangeZoomSizeRB", "autoZoomToFitRB", "fitWindowToFrameRB", "normalBrightnessRB",
        "reducedBrightnessRB", "autoDetectBrightnessRB", "checkForUpdatesCheckBox", "checkForUpdatesButton",
        "showHintsChBx", "doNotLoadProfileRB", "useSpecifiedProfileRB", "profileLoadBtn",
        "autoFineTuneChBx", "doNotLoadPresetRB", "useSpecifiedPresetRB", "presetLoadBtn",
        "askScanTypeRB", "doNotAskScanTypeRB", "putImage2ProfileChBx", "showWarningsChBx",
        "maxPreviewCacheSlider", "resetProfileDirButton", "resetPresetDirButton", "showPresetInfoCheckBox",
        "independentImProfPresChBx", "independentLoadSaveCheckBox", "optionsPageControl"};
    QStringList seen;
    QWidget* widget = form.dontChangeZoomSizeRB;
    // The focus chain is a ring without an end. The walk stops when all names were met, or after
    // 1000 steps if one is missing, so a broken chain fails the comparison instead of looping
    // forever.
    for (int steps = 0; steps < 1000 && seen.size() < order.size(); ++steps, widget = widget->nextInFocusChain()) {
        // A name is noted on its first visit only, because the walk can go round the ring more
        // than once.
        if (order.contains(widget->objectName()) && !seen.contains(widget->objectName())) seen << widget->objectName();
    }
    EXPECT_EQ(seen, order);
}

// --- rows ---

TEST_F(PreferencesDialog, RowsRoundTripThroughTheControls) {
    QTemporaryDir folders;
    record_.checkForUpdates = false;
    record_.defaultNoiseProfile = QStringLiteral("/profiles/camera.dnp");
    // The "specified" choice is 3 for a profile but 1 for a preset, so the two method fields
    // cannot be exchanged.
    record_.defProfileMethod = 3;
    record_.defAutoFineTune = true;
    record_.defaultPreset = QStringLiteral("/presets/soft.kfp");
    record_.defPresetMethod = 1;
    // The two folders are different paths that are never created; they must come back exactly as
    // set.
    record_.profileDir = folders.path() + QStringLiteral("/Profiles");
    record_.presetDir = folders.path() + QStringLiteral("/Presets");
    record_.showPresetInfoOnLoad = false;
    record_.independentOpenSaveDir = true;
    record_.independentImProfPresDir = false;

    TestOptionsDialog dialog(record_);
    // The load is explicit: the test dialog's constructor just keeps a reference to the record.
    dialog.optionsToControls(record_);
    EXPECT_FALSE(dialog.checkForUpdatesCheckBox->isChecked());
    EXPECT_TRUE(dialog.useSpecifiedProfileRB->isChecked());
    EXPECT_TRUE(dialog.useSpecifiedPresetRB->isChecked());
    EXPECT_EQ(dialog.profileEdit->dir(), record_.profileDir);

    // Writing into a second record proves that the values came through the controls and were not
    // simply still there.
    BrelkaVideoOptions written(nullptr, false, false);
    dialog.controlsToOptions(written);
    EXPECT_EQ(written.checkForUpdates, false);
    EXPECT_EQ(written.defaultNoiseProfile, record_.defaultNoiseProfile);
    EXPECT_EQ(written.defProfileMethod, 3);
    EXPECT_EQ(written.defAutoFineTune, true);
    EXPECT_EQ(written.defaultPreset, record_.defaultPreset);
    EXPECT_EQ(written.defPresetMethod, 1);
    EXPECT_EQ(written.profileDir, record_.profileDir);
    EXPECT_EQ(written.presetDir, record_.presetDir);
    EXPECT_EQ(written.showPresetInfoOnLoad, false);
    EXPECT_EQ(written.independentOpenSaveDir, true);
    EXPECT_EQ(written.independentImProfPresDir, false);

    // The other state of every check box.
    record_.checkForUpdates = true;
    // These flags are the reverse of the first round, so a check box that always reads the same
    // fails in one of the two.
    record_.defAutoFineTune = false;
    record_.showPresetInfoOnLoad = true;
    record_.independentOpenSaveDir = false;
    record_.independentImProfPresDir = true;
    // The same dialog and target are used again, so both directions must overwrite the earlier
    // state.
    dialog.optionsToControls(record_);
    dialog.controlsToOptions(written);
    EXPECT_EQ(written.checkForUpdates, true);
    EXPECT_EQ(written.defAutoFineTune, false);
    EXPECT_EQ(written.showPresetInfoOnLoad, true);
    EXPECT_EQ(written.independentOpenSaveDir, false);
    EXPECT_EQ(written.independentImProfPresDir, true);
}

TEST_F(PreferencesDialog, MethodsMapToTheirRadioButtons) {
    // One stored number is tried in both method fields. With 1, for example, the profile falls
    // back to "do not load" and writes 0, while the preset is "specified" and writes 1.
    struct Case {
        int stored;
        int profileWritten;
        int presetWritten;
    };
    // 3 is the profile's "specified", 1 the preset's; every other value shows "do not load".
    for (const Case& c : {Case{3, 3, 0}, Case{1, 0, 1}, Case{0, 0, 0}, Case{255, 0, 0}}) {
        SCOPED_TRACE(c.stored);
        // Both file names are filled in, so the written methods depend on the stored number and
        // not on a missing file.
        record_.defaultNoiseProfile = QStringLiteral("/p.dnp");
        record_.defaultPreset = QStringLiteral("/p.kfp");
        record_.defProfileMethod = c.stored;
        record_.defPresetMethod = c.stored;
        TestOptionsDialog dialog(record_);
        dialog.optionsToControls(record_);
        BrelkaVideoOptions written(nullptr, false, false);
        dialog.controlsToOptions(written);
        EXPECT_EQ(written.defProfileMethod, c.profileWritten);
        EXPECT_EQ(written.defPresetMethod, c.presetWritten);
    }
    // With neither button checked the value is 255.
    TestOptionsDialog dialog(record_);
    for (QRadioButton* button : {dialog.useSpecifiedProfileRB, dialog.doNotLoadProfileRB, dialog.useSpecifiedPresetRB,
                                 dialog.doNotLoadPresetRB}) {
        // Qt does not let the checked button of an exclusive group be unchecked, so the
        // exclusiveness has to go first to reach the state with neither button checked.
        button->setAutoExclusive(false);
        button->setChecked(false);
    }
    BrelkaVideoOptions written(nullptr, false, false);
    dialog.controlsToOptions(written);
    // 255 is written for "no choice", and the loop above shows that loading 255 selects "do not
    // load".
    EXPECT_EQ(written.defProfileMethod, 255);
    EXPECT_EQ(written.defPresetMethod, 255);
}

TEST_F(PreferencesDialog, OkWithASpecifiedChoiceButNoFileStoresDoNotLoad) {
    TestOptionsDialog dialog(record_);
    dialog.optionsToControls(record_);
    // Both "specified" buttons are checked while the file names stay empty.
    dialog.useSpecifiedProfileRB->setChecked(true);
    dialog.useSpecifiedPresetRB->setChecked(true);
    // The record is set to the "specified" values by hand, so the zeros checked below must have
    // been written by OK.
    record_.defProfileMethod = 3;
    record_.defPresetMethod = 1;
    dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(record_.defProfileMethod, 0);
    EXPECT_EQ(record_.defPresetMethod, 0);
    // The buttons change along with the record, so the dialog and the stored values still agree.
    EXPECT_TRUE(dialog.doNotLoadProfileRB->isChecked());
    EXPECT_TRUE(dialog.doNotLoadPresetRB->isChecked());
}

TEST_F(PreferencesDialog, AutoFineTuneWaitsForAProfileAndTheFieldsFollowTheirButtons) {
    // The stored method asks for a specified profile, but no file is named. That is the state in
    // which the load button works while fine-tuning has nothing to work on.
    record_.defProfileMethod = 3;
    record_.defPresetMethod = 0;
    TestOptionsDialog dialog(record_);
    dialog.optionsToControls(record_);
    dialog.setControlsActive();
    EXPECT_TRUE(dialog.profileLoadBtn->isEnabled());
    EXPECT_TRUE(dialog.profileNameEdit->isEnabled());
    // Fine-tuning needs two things, the "specified" button and a chosen file; here the file is
    // missing.
    EXPECT_FALSE(dialog.autoFineTuneChBx->isEnabled());
    EXPECT_FALSE(dialog.presetLoadBtn->isEnabled());
    EXPECT_FALSE(dialog.presetNameEdit->isEnabled());

    // Emitting the signal stands for a choice in the popup menu. The path is taken as given, and
    // no such file is created by the test.
    emit dialog.profileNameEdit->fileSelected(QStringLiteral("/profiles/camera.dnp"));
    EXPECT_TRUE(dialog.autoFineTuneChBx->isEnabled());
    EXPECT_EQ(dialog.defaultProfilePath(), QStringLiteral("/profiles/camera.dnp"));

    // The profile path is still set, so it is the button choice alone that now disables
    // fine-tuning.
    dialog.doNotLoadProfileRB->click();
    EXPECT_FALSE(dialog.autoFineTuneChBx->isEnabled());
    EXPECT_FALSE(dialog.profileLoadBtn->isEnabled());
    dialog.useSpecifiedPresetRB->click();
    EXPECT_TRUE(dialog.presetLoadBtn->isEnabled());
    EXPECT_TRUE(dialog.presetNameEdit->isEnabled());
}

TEST_F(PreferencesDialog, PopupsListTheFoldersTypedOnTheFoldersTab) {
    QTemporaryDir profiles, presets;
    TestOptionsDialog dialog(record_);
    dialog.optionsToControls(record_);
    // The folders change in the edits alone and record_ keeps its own, so the popups must follow
    // what is typed and not yet stored.
    dialog.profileEdit->setDir(profiles.path());
    dialog.presetEdit->setDir(presets.path());
    // The slot answers through this reference argument. The "." shows whether it was written at
    // all.
    QString root = QStringLiteral(".");
    emit dialog.profileNameEdit->beforeShowMenu(root);
    EXPECT_EQ(root, profiles.path());
    // Set back, so that the profile folder from the first signal cannot be taken for the second
    // answer.
    root = QStringLiteral(".");
    emit dialog.presetNameEdit->beforeShowMenu(root);
    EXPECT_EQ(root, presets.path());
}

TEST_F(PreferencesDialog, PresetsTheEngineRejectsAreReportedAndNotTaken) {
    QTemporaryDir folder;
    const QString bad = folder.filePath(QStringLiteral("broken.kfp"));
    {
        // The block closes the file, so its contents are on disk before the dialog reads it.
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a preset at all");
    }
    const QString good = folder.filePath(QStringLiteral("good.kfp"));
    // A valid preset is produced by the engine's own writer, so the test does not depend on a
    // stored sample.
    ASSERT_EQ(saveFilterPresetFile(kFactoryDefaultSettings, QFile::encodeName(good).constData()), StoreResult::Stored);

    TestOptionsDialog dialog(record_);
    dialog.optionsToControls(record_);
    QString shown;
    // Queued before selectPreset(), which does not return until its message box is closed.
    answerNextBox(&shown);
    dialog.selectPreset(bad);
    UserFilterParameters record{};
    // The same file is read directly to learn the engine's reason for refusing it, from which the
    // expected message is built.
    const PresetReadResult result = loadFilterPresetFile(record, QFile::encodeName(bad).constData());
    ASSERT_NE(result, PresetReadResult::Loaded);
    // Both sides are simplified, so line breaks and repeated blanks do not matter, only the words.
    EXPECT_EQ(shown.simplified(),
              QString::fromStdString(presetLoadErrorText(QFile::encodeName(bad).toStdString(), result)).simplified());
    EXPECT_TRUE(dialog.defaultPresetPath().isEmpty());

    // The browse button takes a good file through the file dialog.
    UiHooks hooks = defaultUiHooks();
    QString caption, filter;
    // Replaces the file dialog: the request's caption and filter are kept for the checks and the
    // good file is returned as the user's choice.
    hooks.openFileName = [&](const FileDialogRequest& request) {
        caption = request.caption;
        filter = request.filter;
        return good;
    };
    ScopedUiHooks scope(hooks);
    // The load button is disabled until "specified" is chosen, and click() on a disabled button
    // does nothing.
    dialog.useSpecifiedPresetRB->click();
    dialog.presetLoadBtn->click();
    EXPECT_EQ(caption, QStringLiteral("Load Filter Preset"));
    EXPECT_EQ(filter, QStringLiteral("Brelka Image Filter Preset (*.kfp)"));
    EXPECT_EQ(dialog.defaultPresetPath(), good);
    // The edit displays the file name without folder and extension, while defaultPresetPath()
    // keeps the full path.
    EXPECT_EQ(dialog.presetNameEdit->nameLabel()->text(), QStringLiteral("good"));
}

TEST_F(PreferencesDialog, TheProfileButtonTakesTheChosenFileAndACancelChangesNothing) {
    TestOptionsDialog dialog(record_);
    dialog.optionsToControls(record_);
    dialog.useSpecifiedProfileRB->click();
    QString answer = QStringLiteral("/profiles/camera.dnp"), caption, filter;
    UiHooks hooks = defaultUiHooks();
    // The lambda captures answer by reference, so changing the variable later changes what the
    // next file dialog returns.
    hooks.openFileName = [&](const FileDialogRequest& request) {
        caption = request.caption;
        filter = request.filter;
        return answer;
    };
    ScopedUiHooks scope(hooks);
    dialog.profileLoadBtn->click();
    EXPECT_EQ(caption, QStringLiteral("Load Device Noise Profile"));
    EXPECT_EQ(filter, QStringLiteral("Brelka Image Device Noise Profile (*.dnp)"));
    EXPECT_EQ(dialog.defaultProfilePath(), QStringLiteral("/profiles/camera.dnp"));
    EXPECT_TRUE(dialog.autoFineTuneChBx->isEnabled());
    // An empty path is what a cancelled file dialog returns; the profile chosen before must
    // survive it.
    answer.clear();
    dialog.profileLoadBtn->click();
    EXPECT_EQ(dialog.defaultProfilePath(), QStringLiteral("/profiles/camera.dnp"));
}

TEST_F(PreferencesDialog, CountsItselfAmongTheOpenDialogs) {
    // Compared with the count at the start and not with zero, so dialogs that other code holds
    // open do not matter.
    const int before = openPreferencesDialogs.load();
    {
        TestOptionsDialog dialog(record_);
        EXPECT_EQ(openPreferencesDialogs.load(), before + 1);
        EXPECT_EQ(dialog.initialPage(), 0);
    }
    // Leaving the block destroyed the dialog, which must have taken itself off the count.
    EXPECT_EQ(openPreferencesDialogs.load(), before);
    TestOptionsDialog third(record_, 3);
    EXPECT_EQ(third.initialPage(), 3);
}

TEST_F(PreferencesDialog, F1ExistsOnlyWithTheUserGuide) {
    QTemporaryDir folder;
    // The folder is still empty, so the search finds no guide and the dialog below is built
    // without a shortcut.
    locateUserGuide(folder.path().toStdString());
    {
        TestOptionsDialog dialog(record_);
        EXPECT_EQ(dialog.helpShortcut(), nullptr);
    }
    {
        // The file object closes at the end of the block, so the guide is complete before the next
        // search.
        QFile guide(folder.filePath(QString::fromLatin1(kUserGuideFileName)));
        ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
        guide.write("%PDF-1.4\n");
    }
    // The search is repeated because its earlier result was "none", and it comes before the dialog
    // is built, where the shortcut is made or left out.
    locateUserGuide(folder.path().toStdString());
    TestOptionsDialog dialog(record_);
    ASSERT_NE(dialog.helpShortcut(), nullptr);
    EXPECT_EQ(dialog.helpShortcut()->key(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(dialog.helpShortcut()->context(), Qt::WindowShortcut);
    dialog.show();
    // A shortcut with window context fires only in the active window, so the dialog is activated
    // before the key is sent.
    QApplication::setActiveWindow(&dialog);
    QTest::keyClick(&dialog, Qt::Key_F1);
    EXPECT_EQ(dialog.helpRequests, 1);
    // The located guide is remembered beyond this test, while its temporary folder is about to be
    // deleted.
    forgetUserGuide();
}

// --- update state ---

TEST_F(PreferencesDialog, StoredVersionsShowAsTheLatestOrNothing) {
    // Created before the dialogs, whose update labels are filled from this process-wide object and
    // not from record_.
    ProcessOptions options;
    options->checkForUpdates = true;
    struct Case {
        const char* stored;
        const char* shown;
    };
    // The running version is 5.6.1. An equal stored version is shown as the latest; an older one,
    // one without exactly three parts or one with a letter leaves the label empty.
    for (const Case& c : {Case{"5.6.1", "5.6.1"}, Case{"5.6", ""}, Case{"5.6.1.0", ""}, Case{"5.x.1", ""},
                          Case{"5.5.9", ""}}) {
        SCOPED_TRACE(c.stored);
        // Stored before the dialog is built, since the label is checked straight after
        // construction.
        options->availableUpdateVer = QString::fromLatin1(c.stored);
        TestOptionsDialog dialog(record_);
        EXPECT_EQ(dialog.newVersionLabel->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(dialog.downloadUpdateLabel->text().isEmpty());
        EXPECT_TRUE(dialog.checkForUpdatesButton->isEnabled());
    }
    // Checking off: nothing shown, whatever is stored.
    options->checkForUpdates = false;
    options->availableUpdateVer = QStringLiteral("5.6.1");
    // The stored version equals the first case, which was shown while checking was on, so the
    // empty label results from the switch alone.
    TestOptionsDialog dialog(record_);
    EXPECT_TRUE(dialog.newVersionLabel->text().isEmpty());
    EXPECT_TRUE(dialog.checkForUpdatesButton->isEnabled());
}

TEST_F(PreferencesDialog, ANewerStoredVersionShowsOneWellFormedPurchaseLink) {
    ProcessOptions options;
    options->checkForUpdates = true;
    options->availableUpdateVer = QStringLiteral("5.7.0");
    options->availableUpdateDownloadUrl = QStringLiteral("https://www.ostrand.example/get");
    // An address holding quotes and markup.
    options->availableUpdateAcquireUrl =
        QStringLiteral("https://www.ostrand.example/buy?x=\"><script>alert(1)</script>&y='1'");
    // The link's colour is taken from the stylist, so one with a known theme exists before the
    // dialog.
    ApplicationStylist stylist(nullptr);
    stylist.setColorTheme(1);
    TestOptionsDialog dialog(record_);
    EXPECT_EQ(dialog.newVersionLabel->text(), QStringLiteral("5.7.0"));
    // A download address is stored as well, yet the label must hold a single link, the one for
    // buying.
    const QString link = dialog.downloadUpdateLabel->text();
    EXPECT_FALSE(link.contains(QLatin1String("<script>")));
    EXPECT_EQ(link.count(QLatin1String("<a ")), 1);
    // Two attributes give four quotes. The address has a double quote of its own, so a fifth would
    // mean that it reached the markup unescaped and ended href early.
    EXPECT_EQ(link.count(QLatin1Char('"')), 4);  // href="..." and style="..."
    EXPECT_TRUE(link.startsWith(QLatin1String("<a href=\"https://www.ostrand.example/buy?")));
    EXPECT_TRUE(link.endsWith(QLatin1String("\">purchase</a>")));
    EXPECT_TRUE(link.contains(QStringLiteral("style=\"color: %1; \"").arg(stylist.colors().linkSet2Color)));

    // The link leads to the same address, with the source parameter "c".
    const int start = link.indexOf(QLatin1String("href=\"")) + 6;
    const QString href = link.mid(start, link.indexOf(QLatin1Char('"'), start) - start);
    QTextDocument document;
    // The rich text engine undoes the escaping in href, as the label does when the link is used,
    // so the result can be compared with a plain address.
    document.setHtml(QStringLiteral("<a href=\"%1\">x</a>").arg(href));
    QUrl expected(options->availableUpdateAcquireUrl);
    addSourceParameter(expected, QStringLiteral("c"));
    QTextCursor cursor(&document);
    // A cursor reports the format of the character before it. Position 1 stands after the "x",
    // which carries the link; at position 0 there is no such character.
    cursor.setPosition(1);
    // Strict mode yields an invalid, empty URL for a malformed address, so a badly encoded link
    // cannot pass as equal.
    EXPECT_EQ(QUrl(cursor.charFormat().anchorHref(), QUrl::StrictMode).toString(), expected.toString());
    stylist.setColorTheme(0);
}

TEST_F(PreferencesDialog, CheckerResultsShowInTheLabels) {
    ProcessOptions options;
    options->checkForUpdates = true;
    TestOptionsDialog dialog(record_);
    // The checker's outcomes are fed in by calling the handlers directly, so no network is needed.
    // The reason "refused" is not shown; the label has a fixed text.
    dialog.onUpdateConnectionError(QStringLiteral("refused"));
    EXPECT_EQ(dialog.newVersionLabel->text(), QStringLiteral("connection error"));
    // The button stays usable after a failure, so the user can try again.
    EXPECT_TRUE(dialog.checkForUpdatesButton->isEnabled());
    dialog.onUpdateServerError();
    EXPECT_EQ(dialog.newVersionLabel->text(), QStringLiteral("server error"));
    dialog.onUpdateCurrentVerUpToDate();
    // Being up to date is shown as the running version's number, which also replaces the error
    // text left by the previous call.
    EXPECT_EQ(dialog.newVersionLabel->text(), QStringLiteral("5.6.1"));
    // Without an update checker "Check Now" does nothing.
    dialog.checkForUpdatesButton->click();
    EXPECT_EQ(dialog.newVersionLabel->text(), QStringLiteral("5.6.1"));
    EXPECT_TRUE(dialog.checkForUpdatesButton->isEnabled());
}

}  // namespace
}  // namespace brelka
