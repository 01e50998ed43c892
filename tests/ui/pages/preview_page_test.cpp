// The filter-settings page on the test editor window with the fixture task: the check menu
// and its history entries, the wheel steps, the menu-items state and the playback key, the
// preset files and their errors, the description and the previews of the manager.
#include "ui/pages/preview_page.h"

#include "engine/profile/files/default_filter_settings.h"
#include "engine/profile/files/kfp_file.h"
#include "host/tasks/preview_manager.h"
#include "ui/common/hooks.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/editor/viewer_toolbar.h"
#include "ui/pages/preset_info_dialog.h"
#include "ui/pages/preview_page_advanced_side_panel.h"
#include "ui/pages/preview_page_simple_side_panel.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/preview_page_view.h"
#include "ui/widgets/views/view_labels.h"
#include "tools/uiauto/ui_automation.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::TestEditorWindow;

// Equal but for the side panels' group states, which the panels keep in the record and
// change with a check (a group a check works in is opened).
bool sameSettings(const UserFilterParameters& a, const UserFilterParameters& b) {
    // Takes b with everything but its local fields replaced by those of a, so what still differs
    // from b is a real setting. Two records that differ only in a collapsed group compare equal; a
    // different temporalAmount makes them unequal.
    UserFilterParameters withLocalFieldsOfB = b;
    assignKeepingLocalFields(withLocalFieldsOfB, a);
    return std::memcmp(&withLocalFieldsOfB, &b, sizeof b) == 0;
}

// Answers every description dialog shown while it lives; `answer` must close the dialog.
class PresetDialogAnswer {
public:
    // A modal dialog holds up the caller until it closes, but its event loop still runs timers.
    // The timer therefore looks for the dialog and answers from inside that loop, so the object
    // must exist before the dialog is opened.
    explicit PresetDialogAnswer(std::function<void(PresetInfoDialog&)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The cast gives null both when no modal widget is open and when another kind of
            // dialog is, so message boxes are left alone.
            auto* dialog = qobject_cast<PresetInfoDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            // Counted on each tick that finds a visible dialog. An answer that left the dialog
            // open would be called again 5 ms later and spoil the count.
            ++shown;
            answer_(*dialog);
        });
        timer_.start();
    }
    int shown = 0;

private:
    std::function<void(PresetInfoDialog&)> answer_;
    // Declared after answer_ and so destroyed before it; no tick can reach an answer that is
    // already gone.
    QTimer timer_;
};

// Fixture with the real page on the test window. There is no SetUp: each test calls attach()
// itself, because some need other frames or a profile that is not ready.
class PreviewPageTest : public ::testing::Test {
protected:
    // With readyProfile false the task comes without a usable profile, the state in which the
    // filter items have to wait.
    void attach(const synthetic::TaskFramesOptions& options = {}, bool readyProfile = true) {
        task_ = EditorEnvironment::makeTask(options, readyProfile);
        page_ = new PreviewPage;
        window_.setCentralWidget(page_);
        window_.setPage(page_, kPreviewPage);
        ASSERT_TRUE(page_->attachToEditor(&window_, kPreviewPage));
        window_.setTask(task_.task.get());
        window_.emitSrcImageChanged(true);
        window_.resize(1000, 700);
        window_.show();
        // Brings the menu items up to date with the task and the page just set; tests that change
        // the state directly later make the same call.
        window_.updateControlsState();
    }
    ZkTask& task() { return *task_.task; }
    PresetVariant& preset() { return task().currentPreset(); }
    MainMenu& menu() { return *window_.mainMenu(); }
    // Separators are left out, so an index here is the number in the item's text less one, and the
    // last item is Finish.
    QList<QAction*> checkItems() {
        QList<QAction*> items;
        for (QAction* action : menu().filterCheckMenu->actions()) {
            if (!action->isSeparator()) items.append(action);
        }
        return items;
    }
    // Inside a temporary folder that is deleted with the fixture, so tests do not meet each
    // other's presets.
    QString presetFile(const QString& name) const { return QDir(files_.path()).filePath(name); }
    // Answers the save dialog with `path`.
    UiHooks savingTo(const QString& path) {
        // Starts from the hooks in use and replaces the save dialog alone. The path is captured by
        // value because the hook is called after this function has returned.
        UiHooks hooks = uiHooks();
        hooks.saveFileName = [path](const FileDialogRequest&) { return path; };
        return hooks;
    }

    EditorEnvironment env_;
    // The task outlives the window, whose preview manager may still hold it.
    test::EditorTask task_;
    TestEditorWindow window_;
    // Null until attach() has run, which the playback test uses to attach only in its first round.
    PreviewPage* page_ = nullptr;
    QTemporaryDir files_;
};

// Choosing a check turns it on, choosing the same one again turns it off, and Finish is enabled
// only between the two.
TEST_F(PreviewPageTest, CheckMenuIsNumberedAndChoosingTwiceEntersAndLeaves) {
    attach();
    QStringList texts;
    for (QAction* item : checkItems()) texts.append(item->text());
    EXPECT_EQ(texts, QStringList({"1. Noise Level Check", "2. Local Flicker Check", "3. Repeated Frames Check",
                                  "4. Spatial Filter Tuning", "Finish"}));
    EXPECT_FALSE(checkItems().last()->isEnabled());

    // Switched off first, so that the check can be seen turning the automatic preview on by
    // itself.
    page_->setAutoPreview(false);
    ASSERT_FALSE(page_->previewView()->isAutoPreview());
    checkItems()[0]->trigger();
    EXPECT_EQ(page_->previewMode(), kNoiseLevelCheckPreview);
    EXPECT_TRUE(page_->previewView()->isAutoPreview());
    EXPECT_TRUE(menu().showPreviewAction->isChecked());
    EXPECT_EQ(window_.shownPages.value(0), kPreviewPage);
    EXPECT_TRUE(checkItems()[0]->isChecked());
    EXPECT_TRUE(checkItems().last()->isEnabled());
    EXPECT_EQ(page_->previewView()->caption()->mainCaption(), QStringLiteral("Assist Image"));

    // The second choice of the running check returns to the final result, just as Finish would.
    checkItems()[0]->trigger();
    EXPECT_EQ(page_->previewMode(), kFinalResultPreview);
    for (QAction* item : checkItems()) EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    EXPECT_FALSE(checkItems().last()->isEnabled());
    EXPECT_EQ(page_->previewView()->caption()->mainCaption(), QStringLiteral("Filtered"));
}

// The noise level check needs the temporal filter. With the filter on, the settings stay as they
// are; with it off, they are adapted in one undoable step.
TEST_F(PreviewPageTest, EnteringACheckAddsTheAdaptationEntryOnlyWhenNeeded) {
    attach();
    for (const bool adapted : {true, false}) {
        // The first round leaves the page in the check, so each round goes back to the final
        // result before it enters again.
        page_->setPreviewMode(kFinalResultPreview);
        UserFilterParameters settings = preset().current;
        settings.temporalFilterOn = adapted ? 1 : 0;
        preset().setCurrent(settings, false);
        const size_t entries = preset().history.undoStack().size();

        page_->switchPreviewMode(kNoiseLevelCheckPreview);
        ASSERT_EQ(page_->previewMode(), kNoiseLevelCheckPreview);
        if (adapted) {
            EXPECT_EQ(preset().history.undoStack().size(), entries);
            // Not a plain memory comparison, because entering a check may open a side panel group
            // and so change a group state in the record.
            EXPECT_TRUE(sameSettings(preset().current, settings));
            continue;
        }
        // Stops the test when there is no entry, since back() on an empty stack must not be
        // called.
        ASSERT_EQ(preset().history.undoStack().size(), entries + 1);
        EXPECT_EQ(preset().history.undoStack().back()->undoText,
                  QStringLiteral("Undo adapt settings for Noise Level Check"));
        UserFilterParameters expected = settings;
        // The expected settings come from the same function that defines a mode's adaptation, so
        // the test does not repeat its list of fields.
        applyPresetMode(expected, kNoiseLevelCheckPreview);
        EXPECT_TRUE(sameSettings(preset().current, expected));
        EXPECT_TRUE(menu().filterUndoAction->isEnabled());
        menu().filterUndoAction->trigger();
        EXPECT_TRUE(sameSettings(preset().current, settings));
    }
}

// The wheel moves through the four checks with the final result between the last and the first.
// Forward goes none, first, second; backward from none starts at the fourth.
TEST_F(PreviewPageTest, WheelStepsThroughTheChecksAndFinishes) {
    attach();
    ActionsMenu* checks = menu().filterCheckMenu;
    // No check is running yet, so the first step forward enters the first item.
    PreviewPage::stepCheckModeByWheel(checks, true);
    EXPECT_EQ(page_->previewMode(), kNoiseLevelCheckPreview);
    PreviewPage::stepCheckModeByWheel(checks, true);
    EXPECT_EQ(page_->previewMode(), kLocalFlickerCheckPreview);
    PreviewPage::stepCheckModeByWheel(checks, false);
    EXPECT_EQ(page_->previewMode(), kNoiseLevelCheckPreview);
    // Backward on the first check finishes, as forward on the last does.
    PreviewPage::stepCheckModeByWheel(checks, false);
    EXPECT_EQ(page_->previewMode(), kFinalResultPreview);

    // Backward from the final result enters the last check, not the first. Index 3 is the item
    // numbered 4.
    PreviewPage::stepCheckModeByWheel(checks, false);
    EXPECT_EQ(page_->previewMode(), kSpatialFilterTuningPreview);
    EXPECT_TRUE(checkItems()[3]->isChecked());
    // Forward from the last check finishes; it does not run on to the first one.
    PreviewPage::stepCheckModeByWheel(checks, true);
    EXPECT_EQ(page_->previewMode(), kFinalResultPreview);
}

// The mode of the editor decides both whether the checks are offered and which viewer modes the
// page accepts.
TEST_F(PreviewPageTest, BeginnerModeHidesTheCheckMenuAndRefusesTheHigherViewerModes) {
    attach();
    EXPECT_TRUE(menu().filterCheckMenu->menuAction()->isVisible());
    EXPECT_TRUE(menu().filterCheckMenu->menuAction()->isEnabled());
    window_.setEditorMode(kBeginnerMode);
    EXPECT_FALSE(menu().filterCheckMenu->menuAction()->isVisible());
    EXPECT_EQ(page_->maxViewerMode(), 2);
    page_->setViewerMode(ChannelRGB);
    EXPECT_EQ(page_->viewerMode(), ChannelRGB);
    // The page refuses this mode by staying as it is, so callers have to read viewerMode() to
    // learn what was taken. The same call succeeds after the return to Advanced Mode.
    page_->setViewerMode(ChannelYCrCb);
    EXPECT_EQ(page_->viewerMode(), ChannelRGB);
    window_.setEditorMode(kAdvancedMode);
    EXPECT_TRUE(menu().filterCheckMenu->menuAction()->isVisible());
    page_->setViewerMode(ChannelYCrCb);
    EXPECT_EQ(page_->viewerMode(), ChannelYCrCb);
}

// The style of the selection frame depends on the size of the selection, and a selection that is
// too large has none.
TEST_F(PreviewPageTest, ViewerModeNamesAndSelectionStyles) {
    attach();
    const QList<QAction*> items = page_->viewerToolbar()->viewerModeColumnItems(ViewerToolbar::kModeColumn);
    EXPECT_EQ(items[0]->text(), viewerModeLongName(0) + QStringLiteral(" (Default)"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("YCrCb + Enhanced Contrast"));
    PreviewPageView* view = page_->previewView();
    // One long side does not make a selection large: 40 by 400 gets the red dashed style, 300 by
    // 300 the blue one.
    const SelectionStyle* small = view->styleFor(QSize(40, 400));
    const SelectionStyle* large = view->styleFor(QSize(300, 300));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(small->penColor, QColor(255, 15, 15));
    EXPECT_EQ(small->penStyle, int(Qt::DashLine));
    EXPECT_EQ(large->penColor, QColor(15, 15, 255));
    EXPECT_EQ(large->penWidth, 2);
    EXPECT_FALSE(large->frameVisible);
    EXPECT_EQ(large->frameColor, QColor(64, 64, 64));
    // Null is a regular answer for a selection of this size, so code that uses the style has to
    // check for it, as the assertions above do.
    EXPECT_EQ(view->styleFor(QSize(1281, 1281)), nullptr);
}

// The profile is the only thing that changes between the two halves: the same items are all
// disabled without it and all enabled once it is there.
TEST_F(PreviewPageTest, FilterItemsWaitForAReadyProfile) {
    attach({}, false);
    const QList<QAction*> items = {menu().resetFilterAction,       menu().loadPresetAction,
                                   menu().savePresetAction,        menu().setDefaultPresetAction,
                                   menu().presetDescriptionAction, menu().filterCheckMenu->menuAction()};
    for (QAction* item : items) EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    // Gives undo something to go back to, so that the item can be disabled only because of the
    // profile.
    preset().pushHistory(preset().current, QStringLiteral("Undo test"), QStringLiteral("Redo test"));
    window_.updateControlsState();
    EXPECT_FALSE(menu().filterUndoAction->isEnabled());
    // The front page's preview switch does not depend on the profile.
    EXPECT_TRUE(menu().showPreviewAction->isEnabled());

    // The fixture's frames carry a finished profile; handing it to the task stands for the end of
    // profiling. The items follow only after updateControlsState().
    task().currentProfile().profile = task_.frames->profile;
    window_.updateControlsState();
    for (QAction* item : items) EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    // The entry pushed before the profile was ready is still there and now counts. Nothing has
    // been undone, so redo stays disabled.
    EXPECT_TRUE(menu().filterUndoAction->isEnabled());
    EXPECT_FALSE(menu().filterRedoAction->isEnabled());
}

TEST_F(PreviewPageTest, OneSourceFrameDisablesStartPlayback) {
    synthetic::TaskFramesOptions options;
    // Marks every slot but the central one as absent, which leaves a single valid frame and
    // nothing to play.
    for (int slot = 0; slot < ZkTask::kFrameCount; ++slot) {
        if (slot != ZkTask::kCentralFrame) options.missing.push_back(slot);
    }
    attach(options);
    ASSERT_EQ(task().validFrameCount(), 1);
    // The item stays in the menu and is only disabled; it is hidden while playback runs, not for
    // want of frames.
    EXPECT_TRUE(menu().startPlaybackAction->isVisible());
    EXPECT_FALSE(menu().startPlaybackAction->isEnabled());
}

// One key serves both to start and to stop. While playback runs, the key belongs to the stop item
// that the preference names, and the other stop item has no shortcut.
TEST_F(PreviewPageTest, PlaybackKeyGoesToTheStopThePreferenceChooses) {
    for (const bool atCurrent : {true, false}) {
        SCOPED_TRACE(atCurrent);
        // Both rounds use the same window, so the second also shows that the key and the items
        // came back properly from the first.
        if (page_ == nullptr) {
            attach();
            window_.previewManager()->setTask(&task());
            window_.previewManager()->setPageSetup(kPreviewPage, 0, 0, kFinalResultPreview);
        }
        // Set while playback is stopped, so the items are arranged for this choice when it starts.
        env_.options().stopPlaybackOnCurrentFrame = atCurrent;
        ASSERT_TRUE(menu().startPlaybackAction->isEnabled());
        const QKeySequence key(QStringLiteral("Ctrl+P"));
        EXPECT_EQ(menu().startPlaybackAction->shortcut(), key);
        menu().startPlaybackAction->trigger();
        ASSERT_FALSE(window_.previewManager()->playbackAnimator().isStopped());
        EXPECT_FALSE(menu().startPlaybackAction->isVisible());
        // With atCurrent true the item that stops at the current frame has the key, otherwise the
        // one that returns to the initial frame.
        QAction* keyed = atCurrent ? menu().stopPlaybackCurrentAction : menu().stopPlaybackInitialAction;
        QAction* other = atCurrent ? menu().stopPlaybackInitialAction : menu().stopPlaybackCurrentAction;
        EXPECT_TRUE(keyed->isVisible());
        EXPECT_EQ(keyed->shortcut(), key);
        EXPECT_TRUE(keyed->isChecked());
        EXPECT_FALSE(keyed->icon().isNull());
        EXPECT_TRUE(other->shortcut().isEmpty());
        EXPECT_FALSE(other->isChecked());

        // Once the playback has moved on, the key's item stops it at the current frame or
        // back at the initial one; Start takes the key back.
        const int64_t initial = window_.previewManager()->playbackAnimator().initialFrame();
        // Until the playback has left its first frame both kinds of stop would end at the same
        // index, and the check below could not tell them apart.
        ASSERT_TRUE(uiauto::waitFor([this, initial] { return task().workingImageIndex() != initial; }, 20000));
        const int64_t reached = task().workingImageIndex();
        keyed->trigger();
        EXPECT_TRUE(window_.previewManager()->playbackAnimator().isStopped());
        // Compares two truth values: a stop at the current frame must not end on the initial
        // index, and the other stop must. The index reached before the stop is printed on failure.
        EXPECT_EQ(task().workingImageIndex() == initial, !atCurrent) << reached;
        EXPECT_FALSE(keyed->isVisible());
        EXPECT_TRUE(menu().startPlaybackAction->isVisible());
        EXPECT_EQ(menu().startPlaybackAction->shortcut(), key);
    }
    // The test gave the task to the manager itself, so it takes it back before the fixture is torn
    // down.
    window_.previewManager()->setTask(nullptr);
}

// The defaults are read again only when a custom default is in use and the save went to that very
// file. Either condition alone is not enough, as the second and third cases show.
TEST_F(PreviewPageTest, SavingOverTheCustomDefaultReloadsTheDefaults) {
    attach();
    const QString defaultFile = presetFile(QStringLiteral("Custom Default.kfp"));
    struct Case {
        int method;
        QString target;
        bool reloads;
    };
    const Case cases[] = {
        {1, defaultFile, true},
        {1, presetFile(QStringLiteral("Elsewhere.kfp")), false},
        {0, defaultFile, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString() + " method " + std::to_string(c.method));
        env_.options().defPresetMethod = c.method;
        env_.options().defaultPreset = defaultFile;
        env_.options().applyDefaultPreset();
        UserFilterParameters settings = preset().current;
        // Makes sure the settings really change: an amount of 0.625 becomes 0.5, and any other
        // becomes 0.625. Both are exact in binary, so comparing them with == is reliable here.
        settings.temporalAmount = settings.temporalAmount == 0.625f ? 0.5f : 0.625f;
        preset().setCurrent(settings, false);
        // A new spy in each round counts from zero, so the expected number is 1 or 0 whatever
        // earlier rounds did.
        QSignalSpy optionsChanged(&window_, &BaseFiltrationTaskEditorForm::optionsChanged);
        ScopedUiHooks hooks(savingTo(c.target));
        ASSERT_TRUE(page_->savePresetAs(QString(), QString(), true));
        EXPECT_EQ(preset().name, c.target);
        EXPECT_EQ(optionsChanged.count(), c.reloads ? 1 : 0);
        // The defaults hold the new amount exactly when they were reloaded; in the other cases
        // they must still differ from it.
        EXPECT_EQ(defaultFilterSettings().settings.temporalAmount == settings.temporalAmount, c.reloads);
    }
    // The defaults are reached through a free function and are not part of the fixture, so they
    // are put back for the tests that follow.
    env_.options().defPresetMethod = 0;
    env_.options().applyDefaultPreset();
}

// Saving as the default does three things: it writes the file, makes it the custom default and
// tells the window that the options changed.
TEST_F(PreviewPageTest, SaveAsDefaultWritesCustomDefaultAndMakesItTheDefault) {
    attach();
    env_.options().defPresetMethod = 0;
    QString offered;
    UiHooks hooks = uiHooks();
    // Given without an extension, so the checks below can show that .kfp is added to the stored
    // path as well as to the file.
    const QString target = presetFile(QStringLiteral("Custom Default"));
    hooks.saveFileName = [&offered, target](const FileDialogRequest& request) {
        offered = request.folder;
        return target;
    };
    ScopedUiHooks scope(hooks);
    QSignalSpy optionsChanged(&window_, &BaseFiltrationTaskEditorForm::optionsChanged);
    page_->saveAsDefaultPreset();
    // The request's folder field carries the complete suggested path with the file name, not just
    // a folder.
    EXPECT_TRUE(offered.endsWith(QStringLiteral("/Custom Default.kfp"))) << offered.toStdString();
    EXPECT_EQ(env_.options().defPresetMethod, 1);
    EXPECT_EQ(env_.options().defaultPreset, target + QStringLiteral(".kfp"));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral(".kfp")));
    EXPECT_EQ(optionsChanged.count(), 1);
    page_->resetToProgramDefaultPreset();
    EXPECT_EQ(env_.options().defPresetMethod, 0);
    // The spy is not renewed, so the second change of the options, back to the program's default,
    // brings the count to 2.
    EXPECT_EQ(optionsChanged.count(), 2);
}

// A preset that cannot be loaded is reported with its name and the reason, and the settings and
// the preset's name stay as they were.
TEST_F(PreviewPageTest, LoadErrorsAreShownAndTheSettingsStay) {
    attach();
    const QString textFile = presetFile(QStringLiteral("notes.kfp"));
    {
        // The block closes the file before it is loaded, so all 3000 bytes are on disk by then.
        QFile file(textFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'x'));
    }
    struct Case {
        QString file;
        QString reason;
    };
    const Case cases[] = {
        {presetFile(QStringLiteral("missing.kfp")), QStringLiteral("Specified file does not exist on the hard drive.")},
        {textFile, QStringLiteral("Specified file is not valid preset file.")},
    };
    for (const Case& c : cases) {
        const UserFilterParameters before = preset().current;
        const QString nameBefore = preset().name;
        UiHooks hooks = uiHooks();
        hooks.openFileName = [&c](const FileDialogRequest& request) {
            EXPECT_EQ(request.caption, QStringLiteral("Load Filter Preset"));
            EXPECT_EQ(request.filter, QStringLiteral("Brelka Image Filter Preset (*.kfp)"));
            return c.file;
        };
        ScopedUiHooks scope(hooks);
        // Set up before the menu item is triggered, because the trigger does not return until the
        // message box has been answered.
        uiauto::MessageBoxAnswer answer(QStringLiteral("OK"));
        menu().loadPresetAction->trigger();
        ASSERT_TRUE(answer.answered());
        EXPECT_TRUE(answer.informativeText().contains(QStringLiteral("Brelka Video tried to load filter preset from file:")));
        EXPECT_TRUE(answer.informativeText().contains(QFileInfo(c.file).fileName()));
        EXPECT_TRUE(answer.informativeText().endsWith(c.reason)) << answer.informativeText().toStdString();
        // Both are compared with the state noted in this round, so a load that failed halfway
        // would show up as changed settings or a changed name.
        EXPECT_TRUE(sameSettings(preset().current, before));
        EXPECT_EQ(preset().name, nameBefore);
    }
}

TEST_F(PreviewPageTest, ResetAddsAnEntryOnlyWhenSomethingChanged) {
    attach();
    // Puts the settings at the defaults first, so the first use of the menu item has nothing left
    // to change.
    preset().reset(true);
    const size_t entries = preset().history.undoStack().size();
    menu().resetFilterAction->trigger();
    EXPECT_EQ(preset().history.undoStack().size(), entries);

    const UserFilterParameters defaults = preset().current;
    UserFilterParameters changed = defaults;
    // Picks a value that differs from the default whatever the default is: 0.5 becomes 0.75 and
    // anything else becomes 0.5.
    changed.temporalAmount = defaults.temporalAmount == 0.5f ? 0.75f : 0.5f;
    preset().setCurrent(changed, false);
    menu().resetFilterAction->trigger();
    ASSERT_EQ(preset().history.undoStack().size(), entries + 1);
    EXPECT_EQ(preset().history.undoStack().back()->undoText, QStringLiteral("Undo Reset All Settings"));
    EXPECT_TRUE(sameSettings(preset().current, defaults));
    // One step back has to return to the settings as they were before the reset, not to the
    // defaults noted earlier.
    page_->undo();
    EXPECT_TRUE(sameSettings(preset().current, changed));
}

// The description is limited in bytes, but must be cut between characters so that it stays valid
// UTF-8 in the record, in the file and after loading.
TEST_F(PreviewPageTest, DescriptionIsStoredAsWholeCharactersAndReadsBackUnchanged) {
    attach();
    // One character that takes two bytes in UTF-8. The 2047 typed characters need 4094 bytes, more
    // than is kept.
    const QString e = QString::fromUtf8("\xC3\xA9");
    const QString typed = e.repeated(2047);
    PresetDialogAnswer answer([&typed](PresetInfoDialog& dialog) {
        // The edit dialog has an apply button; the view-only form shown after loading has none.
        EXPECT_FALSE(dialog.applyButton() == nullptr);
        dialog.commentTextEdit->setPlainText(typed);
        dialog.accept();
    });
    menu().presetDescriptionAction->trigger();
    ASSERT_EQ(answer.shown, 1);
    // Reads up to the first zero byte, so the size checked below also shows where the text ends in
    // the record.
    const QByteArray stored(preset().current.description);
    // 1023 whole characters of two bytes each. One byte more would be the first half of the next
    // character.
    EXPECT_EQ(stored.size(), 2046);
    EXPECT_EQ(QString::fromUtf8(stored), e.repeated(1023));
    EXPECT_EQ(preset().history.undoStack().back()->undoText, QStringLiteral("Undo Edit Preset Description"));
    // The rest of the field is zero, so nothing of a longer text stays behind the end.
    for (size_t i = 2046; i < kSettingsDescriptionSize; ++i) EXPECT_EQ(preset().current.description[i], 0);

    // Saved and loaded again, the description is the same.
    const QString file = presetFile(QStringLiteral("described.kfp"));
    ASSERT_EQ(preset().savePreset(file), 0);
    UserFilterParameters other = preset().current;
    // Cleared first, so the text found after loading can only have come from the file.
    std::memset(other.description, 0, kSettingsDescriptionSize);
    preset().setCurrent(other, false);
    // With the preference on, loading a preset with a description would open a dialog in the
    // middle of the test.
    env_.options().showPresetInfoOnLoad = false;
    page_->loadPreset(file);
    EXPECT_EQ(QString::fromUtf8(preset().current.description), e.repeated(1023));

    // Accepting the same text again adds nothing.
    const size_t entries = preset().history.undoStack().size();
    PresetDialogAnswer same([](PresetInfoDialog& dialog) { dialog.accept(); });
    page_->showPresetInfoEditDialog();
    EXPECT_EQ(preset().history.undoStack().size(), entries);
}

// Two presets, one with a description and one without, are loaded with the preference on and then
// off. Only the one with a text, and only with the preference on, may open the dialog.
TEST_F(PreviewPageTest, LoadedDescriptionShowsViewOnlyUnlessEmpty) {
    attach();
    UserFilterParameters described = preset().current;
    std::strcpy(described.description, "Night shots");
    const QString withText = presetFile(QStringLiteral("with.kfp"));
    // Written straight to a file without going through the task's preset, so both contents are new
    // to the page when it loads them.
    ASSERT_EQ(saveFilterPresetFile(described, QFile::encodeName(withText).constData()), StoreResult::Stored);
    UserFilterParameters empty = described;
    std::memset(empty.description, 0, kSettingsDescriptionSize);
    empty.temporalAmount = described.temporalAmount == 0.5f ? 0.75f : 0.5f;
    const QString withoutText = presetFile(QStringLiteral("without.kfp"));
    ASSERT_EQ(saveFilterPresetFile(empty, QFile::encodeName(withoutText).constData()), StoreResult::Stored);

    QString shownText;
    PresetDialogAnswer answer([&shownText](PresetInfoDialog& dialog) {
        shownText = dialog.text();
        EXPECT_EQ(dialog.applyButton(), nullptr);
        // Ticking the box while accepting is what turns the preference off, as checked further
        // down.
        dialog.doNotShowCheckBox->setChecked(true);
        dialog.accept();
    });
    env_.options().showPresetInfoOnLoad = true;
    page_->loadPreset(withoutText);
    // Delivers what loading may have posted to the page, so a dialog that was only postponed would
    // be counted before the check for zero.
    QCoreApplication::sendPostedEvents(page_);
    EXPECT_EQ(answer.shown, 0);

    page_->loadPreset(withText);
    // The dialog opens some time after loadPreset has been called, so the test waits for it.
    ASSERT_TRUE(uiauto::waitFor([&answer] { return answer.shown == 1; }, 30000));
    EXPECT_EQ(shownText, QStringLiteral("Night shots"));
    EXPECT_FALSE(env_.options().showPresetInfoOnLoad);

    // With the preference off nothing shows.
    page_->loadPreset(withoutText);
    page_->loadPreset(withText);
    QCoreApplication::sendPostedEvents(page_);
    // The count stands at 1 from before, so neither of the last two loads has shown anything.
    EXPECT_EQ(answer.shown, 1);
}

TEST_F(PreviewPageTest, SidePanelAndItsButtonsReachThePage) {
    attach();
    ASSERT_NE(qobject_cast<PreviewPageSimpleSidePanel*>(page_->simpleSidePanel()), nullptr);
    // Advanced Mode shows the advanced panel.
    ASSERT_EQ(window_.editorMode(), kAdvancedMode);
    // The cast gives null for any other class, so it checks the type of the panel as well as its
    // presence.
    auto* panel = qobject_cast<PreviewPageAdvancedSidePanel*>(page_->advancedSidePanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(page_->simpleSidePanel()->isVisible());
    const UserFilterParameters before = preset().current;
    UserFilterParameters changed = before;
    changed.temporalAmount = before.temporalAmount == 0.5f ? 0.75f : 0.5f;
    // The entry takes the settings to return to, so it is pushed before the changed ones are set.
    preset().pushHistory(before, QStringLiteral("Undo test"), QStringLiteral("Redo test"));
    preset().setCurrent(changed, false);
    // The history was changed past the page, so the panel's undo button is enabled only by this
    // update.
    window_.updateControlsState();
    ASSERT_TRUE(panel->undoButton->isEnabled());
    panel->undoButton->click();
    EXPECT_TRUE(sameSettings(preset().current, before));

    PresetDialogAnswer answer([](PresetInfoDialog& dialog) { dialog.reject(); });
    // The click returns after the dialog has been closed, so the count can be read at once.
    panel->presetInfoButton->click();
    EXPECT_EQ(answer.shown, 1);
}

TEST_F(PreviewPageTest, PreviewOfTheManagerShowsInTheMainView) {
    attach();
    PreviewManager* manager = window_.previewManager();
    manager->setTask(&task());
    // The manager is set up by the test itself with the page and the final result as the wanted
    // preview; without a task it would have nothing to work on.
    manager->setPageSetup(kPreviewPage, 0, 0, kFinalResultPreview);
    PreviewPageView* view = page_->previewView();
    QSignalSpy previews(manager, &PreviewManager::previewImageChanged);
    view->setSelectionRect(QRect(100, 80, 96, 64));
    // The selection starts the work, which ends later. The drawer is tested for null first because
    // the condition is asked many times while the view is still getting ready.
    ASSERT_TRUE(uiauto::waitFor(
        [view] { return view->imageDrawer() != nullptr && view->imageDrawer()->previewImage() != nullptr; }, 20000));
    EXPECT_EQ(view->caption()->mainCaption(), QStringLiteral("Filtered"));
    EXPECT_EQ(window_.lastOperation, QStringLiteral("Preview"));
    EXPECT_GT(window_.lastOperationValue, 0);
    // Lets go of the task while it and the window are both still whole.
    manager->setTask(nullptr);
}

// A preview can arrive after the user has moved to another page; the preview page must then leave
// both its view and the window's last operation alone.
TEST_F(PreviewPageTest, PreviewWhileAnotherPageIsInFrontIsIgnored) {
    attach();
    // Only the window's idea of the front page changes; the preview page stays attached and
    // connected, so the signal still reaches it.
    window_.setPage(nullptr, kProfilePage);
    PreviewManager* manager = window_.previewManager();
    Image preview;
    ASSERT_TRUE(preview.Allocate(16, 16, ImageBitDepth::UInt8, false));
    // Emitted by hand in place of a finished preview. The image is on the stack, which is enough
    // because it lives until the end of the test.
    emit manager->previewImageChanged(&preview, nullptr, nullptr, nullptr, QRect(0, 0, 16, 16), 25);
    EXPECT_TRUE(window_.lastOperation.isEmpty());
    EXPECT_EQ(page_->previewView()->imageDrawer()->previewImage(), nullptr);
    // Puts the page back in front, so the fixture is torn down in the state that attach() set up.
    window_.setPage(page_, kPreviewPage);
}

}  // namespace
}  // namespace brelka
