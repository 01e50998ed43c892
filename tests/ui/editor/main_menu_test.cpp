// The editor's menu bar on the test editor window, offscreen: the first-show rule, the
// availability and key rules, the zoom and viewer-mode menus and the items the bar serves.
#include "ui/editor/main_menu.h"

#include "engine/profile/support/log_capture.h"
#include "host/plugin_state.h"
#include "tools/uiauto/ui_automation.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/hooks.h"
#include "ui/common/web_links.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"

#include <QApplication>
#include <QDialog>
#include <QShortcut>
#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

using test::TestEditorWindow;

// The order of the texts counts: lists are compared element by element, and QAction::shortcut()
// returns the first key.
QList<QKeySequence> keys(std::initializer_list<const char*> texts) {
    QList<QKeySequence> list;
    for (const char* text : texts) list.append(QKeySequence(QString::fromLatin1(text)));
    return list;
}

// Takes any widget with actions, so it serves both menus and menu bars; for a bar the texts are
// the titles of its menus. The texts keep their & mnemonics, which the expected strings must
// therefore contain.
QStringList visibleTexts(const QWidget* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible()) texts.append(action->text());
    }
    return texts;
}

// Closes every modal dialog that shows up while it lives and keeps the dialogs' titles.
class ModalDialogCloser {
public:
    // A modal dialog blocks the trigger() call that opened it, but its own event loop still runs
    // timers. The timeout closes the dialog from inside that loop; without it the test would hang.
    ModalDialogCloser() {
        timer_.setInterval(10);
        // The lambda holds this, so the closer must stay where it was built. The timer is a member
        // and stops with it.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Gives null when no modal widget is up or when it is not a QDialog, and the tick then
            // does nothing.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // The title is taken before reject(), since the dialog may not outlive the call
                // for long.
                titles.append(dialog->windowTitle());
                dialog->reject();
            }
        });
        timer_.start();
    }
    QStringList titles;

private:
    QTimer timer_;
};

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<TestEditorWindow>();
        menu_ = window_->mainMenu();
        // The current form is process-wide state that points at this test's window.
        setCurrentEditorForm(window_.get());
    }
    void TearDown() override {
        // Cleared before the window is destroyed, so that the global pointer never refers to a
        // dead window.
        setCurrentEditorForm(nullptr);
        window_.reset();
    }
    // What a page does: connects the items it serves.
    void serve(std::initializer_list<QAction*> actions) {
        // The empty lambda is enough: what counts is that something is connected, not what it
        // does. This has to happen before the window is first shown, because that is when unserved
        // items are hidden. The window as context ends the connections with it.
        for (QAction* action : actions) QObject::connect(action, &QAction::triggered, window_.get(), [] {});
    }

    test::EditorEnvironment env_;
    std::unique_ptr<TestEditorWindow> window_;
    // Points into window_, so it is valid only until TearDown resets the window.
    MainMenu* menu_ = nullptr;
};

TEST_F(MainMenuTest, FirstShowHidesWhatNothingServes) {
    serve({menu_->profileUndoAction, menu_->profileRedoAction, menu_->filterUndoAction, menu_->filterRedoAction});
    // A receiver of the parameterless form counts as well.
    QObject::connect(menu_->newProfileAction, SIGNAL(triggered()), window_.get(), SLOT(update()));
    menu_->autoProfileTargetAction->setData(MainMenu::kKeepItemData);
    // The first show applies the rule, so the connections and the item data above must be in place
    // by now.
    window_->show();

    EXPECT_FALSE(menu_->smartProfileAction->isVisible());
    EXPECT_TRUE(menu_->smartProfileAction->shortcut().isEmpty());
    EXPECT_FALSE(menu_->autoMatchAction->isVisible());
    EXPECT_TRUE(menu_->autoMatchAction->shortcut().isEmpty());
    // The keys of a hidden item are not lost: they are kept here under the item, for a later
    // return.
    EXPECT_EQ(menu_->suspendedShortcuts().value(menu_->smartProfileAction), keys({"F5"}));
    EXPECT_EQ(menu_->suspendedShortcuts().value(menu_->autoMatchAction), keys({"Ctrl+M"}));
    EXPECT_TRUE(menu_->newProfileAction->isVisible());
    // An item that nothing serves is hidden whether or not it had a key.
    EXPECT_FALSE(menu_->contentsAction->isVisible());
    // Data 1 leaves the item as it was, keys included.
    EXPECT_TRUE(menu_->autoProfileTargetAction->isVisible());
    EXPECT_EQ(menu_->autoProfileTargetAction->shortcut(), QKeySequence(QStringLiteral("F3")));

    // The whole list is compared, so an additional item left visible fails too. New is here
    // through its string-based connection, and the last entry only through its data.
    EXPECT_EQ(visibleTexts(menu_->profileMenu),
              QStringList({"&Undo Last Change", "&Redo Last Change", "&New", "Auto Profile with Calibration &Target"}));
    // A menu left without a visible item disappears from the bar, as Task and Edit do. Profile
    // stays because of its four items.
    const QStringList bar = visibleTexts(menu_);
    EXPECT_FALSE(bar.contains("&Task"));
    EXPECT_FALSE(bar.contains("&Edit"));
    // The variant menu keeps only separators and two empty submenus: it goes too.
    EXPECT_FALSE(bar.contains("Va&riant"));
    EXPECT_TRUE(bar.contains("&Profile"));
    EXPECT_TRUE(bar.contains("T&ools"));
    EXPECT_TRUE(bar.contains("&Help"));
    // The corner bar holds the bold mode menu.
    ASSERT_NE(menu_->cornerMenuBar(), nullptr);
    EXPECT_EQ(menu_->cornerWidget(Qt::TopRightCorner), menu_->cornerMenuBar());
    EXPECT_EQ(menu_->cornerMenuBar()->font().weight(), 75);
    EXPECT_EQ(visibleTexts(menu_->cornerMenuBar()), QStringList({"&Advanced Mode"}));

    // A menu whose data is 1 is left alone even when it is empty.
    TestEditorWindow other;
    other.mainMenu()->taskMenu->menuAction()->setData(MainMenu::kKeepItemData);
    // A second window is needed because the rule has already run for the first one. The data sits
    // on menuAction(), the action that stands for the menu in the bar.
    other.show();
    EXPECT_TRUE(other.mainMenu()->taskMenu->menuAction()->isVisible());
}

TEST_F(MainMenuTest, AvailabilityRestoresExactlyTheKeysAnItemHad) {
    serve({menu_->profileUndoAction, menu_->profileRedoAction, menu_->filterUndoAction, menu_->filterRedoAction,
           menu_->autoFineTuneAction});
    // Shown first, so that the menu has already decided which items are served; the checks on
    // Smart Profile below depend on that.
    window_->show();
    MainMenu& menu = *menu_;

    // Making an item unavailable hides it and also takes its keys away, so that they cannot start
    // a command the user no longer sees.
    menu.setActionAvailable(menu.profileRedoAction, false);
    EXPECT_FALSE(menu.profileRedoAction->isVisible());
    EXPECT_TRUE(menu.profileRedoAction->shortcuts().isEmpty());
    menu.setActionAvailable(menu.profileRedoAction, true);
    EXPECT_TRUE(menu.profileRedoAction->isVisible());
    // Both keys return, in their old order, so Shift+Ctrl+Z is still the primary one.
    EXPECT_EQ(menu.profileRedoAction->shortcuts(), keys({"Shift+Ctrl+Z", "Ctrl+Y"}));
    // The kept entry is removed once the keys are back; a stale one could hand out the same keys a
    // second time.
    EXPECT_FALSE(menu.suspendedShortcuts().contains(menu.profileRedoAction));

    // Nothing serves "Smart Profile": making it available leaves it hidden and keyless.
    menu.setActionAvailable(menu.smartProfileAction, true);
    EXPECT_FALSE(menu.smartProfileAction->isVisible());
    EXPECT_TRUE(menu.smartProfileAction->shortcut().isEmpty());

    // The whole menu, and back.
    menu.setMenuAvailable(menu.profileMenu, false);
    EXPECT_FALSE(menu.profileMenu->menuAction()->isVisible());
    // Hiding a menu also suspends the keys of the items in it, not just the menu's own entry in
    // the bar.
    EXPECT_TRUE(menu.autoFineTuneAction->shortcut().isEmpty());
    EXPECT_TRUE(menu.profileRedoAction->shortcuts().isEmpty());
    menu.setMenuAvailable(menu.profileMenu, true);
    EXPECT_TRUE(menu.profileMenu->menuAction()->isVisible());
    EXPECT_EQ(menu.autoFineTuneAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_EQ(menu.profileRedoAction->shortcuts(), keys({"Shift+Ctrl+Z", "Ctrl+Y"}));
    // Bringing the menu back returns the keys of served items only. F5 stays suspended, because
    // Smart Profile is still without a receiver.
    EXPECT_TRUE(menu.smartProfileAction->shortcut().isEmpty());
}

TEST_F(MainMenuTest, UndoKeysMoveToTheItemOfThePageInFront) {
    serve({menu_->profileUndoAction, menu_->profileRedoAction, menu_->filterUndoAction, menu_->filterRedoAction});
    window_->show();
    MainMenu& menu = *menu_;

    // The filter page comes to the front, then the noise-profile page.
    menu.moveShortcuts(menu.profileUndoAction, menu.filterUndoAction);
    // The two undo items must not hold Ctrl+Z together: Qt treats a key shared by two active
    // actions as ambiguous and triggers neither. So a move empties the source as well as filling
    // the target.
    EXPECT_TRUE(menu.profileUndoAction->shortcuts().isEmpty());
    EXPECT_EQ(menu.filterUndoAction->shortcuts(), keys({"Ctrl+Z"}));
    menu.moveShortcuts(menu.filterUndoAction, menu.profileUndoAction);
    EXPECT_EQ(menu.profileUndoAction->shortcuts(), keys({"Ctrl+Z"}));
    EXPECT_TRUE(menu.filterUndoAction->shortcuts().isEmpty());

    // To a hidden target the keys wait until the target is made available.
    menu.setActionAvailable(menu.filterRedoAction, false);
    menu.moveShortcuts(menu.profileRedoAction, menu.filterRedoAction);
    EXPECT_TRUE(menu.filterRedoAction->shortcuts().isEmpty());
    // The keys are stored for the hidden target as if they had been its own when it was suspended,
    // so making it available needs no special case.
    EXPECT_EQ(menu.suspendedShortcuts().value(menu.filterRedoAction), keys({"Shift+Ctrl+Z", "Ctrl+Y"}));
    menu.setActionAvailable(menu.filterRedoAction, true);
    EXPECT_EQ(menu.filterRedoAction->shortcuts(), keys({"Shift+Ctrl+Z", "Ctrl+Y"}));

    // A source without keys hands over what is suspended for it.
    menu.setActionAvailable(menu.filterRedoAction, false);
    menu.moveShortcuts(menu.filterRedoAction, menu.profileRedoAction);
    // The source has no live keys at this point; they come from its suspended entry.
    EXPECT_EQ(menu.profileRedoAction->shortcuts(), keys({"Shift+Ctrl+Z", "Ctrl+Y"}));
    // The entry must go with the move. If it stayed, making the filter item available again would
    // put the same keys on both redo items.
    EXPECT_FALSE(menu.suspendedShortcuts().contains(menu.filterRedoAction));
}

TEST_F(MainMenuTest, ZoomMenuLevelsAndCommands) {
    ActionsMenu& zoom = *menu_->zoomMenu;
    QStringList levels;
    // A copy of the action list, so that the neighbours of an entry can be reached by index.
    QList<QAction*> all = zoom.actions();
    for (QAction* action : all) {
        // In this menu only the zoom levels are checkable, which separates them from the commands.
        if (action->isCheckable()) levels.append(action->text());
    }
    EXPECT_EQ(levels, QStringList({"5%", "10%", "12.5%", "16.7%", "20%", "25%", "33.3%", "50%", "100%", "200%", "300%",
                                   "400%", "800%"}));
    // 100% stands between two separators and has its key.
    const int unit = int(all.indexOf(zoom.currentAction(MainMenu::kZoomLevelGroup)));
    // indexOf gives -1 for a missing action, and entry unit - 1 is read below, so the test stops
    // here unless unit is at least 1.
    ASSERT_GT(unit, 0);
    EXPECT_EQ(all[unit]->text(), QStringLiteral("100%"));
    EXPECT_TRUE(all[unit - 1]->isSeparator());
    EXPECT_TRUE(all[unit + 1]->isSeparator());
    EXPECT_EQ(all[unit]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+0")));

    QSignalSpy zoomed(menu_, &MainMenu::zoomIndexChanged);
    menu_->zoomInAction->trigger();
    // Zoom In is only a request: the menu neither moves its checked level nor reports a new one.
    // The code stays 8, the zero-based place of 100% among the 13 levels.
    EXPECT_EQ(zoomed.count(), 0);
    EXPECT_EQ(zoom.currentActionCode(MainMenu::kZoomLevelGroup), 8);
    // The second key of "Zoom In" triggers it.
    QSignalSpy zoomIn(menu_->zoomInAction, &QAction::triggered);
    EXPECT_EQ(menu_->zoomInShortcut->key(), QKeySequence(QStringLiteral("Ctrl+=")));
    // The shortcut's signal is emitted directly, so the test does not depend on an active window
    // with keyboard focus.
    emit menu_->zoomInShortcut->activated();
    EXPECT_EQ(zoomIn.count(), 1);

    // Entry unit + 1 is the separator, so the next level is two entries further on.
    all[unit + 2]->trigger();  // 200%
    ASSERT_EQ(zoomed.count(), 1);
    // 200% is the tenth level, hence index 9.
    EXPECT_EQ(zoomed.at(0).at(0).toInt(), 9);
}

TEST_F(MainMenuTest, ViewerModeMenuEmitsModeAndLayout) {
    ActionsMenu& modes = *menu_->viewerModeMenu;
    QSignalSpy changed(menu_, &MainMenu::viewerModeChanged);
    QAction* rgb = nullptr;
    QAction* right = nullptr;
    // The entries are found by their text, so the test does not depend on their position in the
    // menu.
    for (QAction* action : modes.actions()) {
        if (action->text() == QLatin1String("RGB  (Red, Green, Blue)")) rgb = action;
        if (action->text() == QLatin1String("1+3 Right")) right = action;
    }
    // Both pointers are used below, so a missing entry must end the test here.
    ASSERT_NE(rgb, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(rgb->shortcut(), QKeySequence(QStringLiteral("Ctrl+3")));
    // The order matters: each signal carries mode and layout together, so the mode chosen first
    // must show up again in the signal for the layout.
    rgb->trigger();
    right->trigger();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
    EXPECT_EQ(changed.at(0).at(1).toInt(), 1);  // the layout the menu starts with
    EXPECT_EQ(changed.at(1).at(0).toInt(), 2);  // the mode unchanged
    EXPECT_EQ(changed.at(1).at(1).toInt(), 2);
    // The layout steps do not touch the groups.
    menu_->nextLayoutAction->trigger();
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(MainMenuTest, SkippingTheProcessingShowsTheNoticesAndRebuildsTheTitle) {
    PluginState& state = pluginState();
    // The note is process-wide state. The exchange sets it and returns the old value, which is put
    // back at the end of the test.
    const char* previousNote = state.uncachedFramesText.exchange(kCachedUnprocessedFramesNotice);
    window_->show();
    // Must exist before the first trigger, since that call returns only after its notice has been
    // closed.
    ModalDialogCloser closer;
    // Taken after the window is shown, so only the updates made by the toggles count.
    const int titles = window_->titleUpdates;

    menu_->skipProcessingAction->trigger();
    EXPECT_TRUE(env_.options().processingSkipped());
    EXPECT_TRUE(menu_->skipProcessingAction->isChecked());
    EXPECT_EQ(window_->titleUpdates, titles + 1);
    menu_->skipProcessingAction->trigger();
    EXPECT_FALSE(env_.options().processingSkipped());
    EXPECT_FALSE(menu_->skipProcessingAction->isChecked());
    // One notice per toggle, in order: the first for skipping, the second for re-enabling.
    EXPECT_EQ(closer.titles, QStringList({"Brelka Video Processing Skipped", "Brelka Video Processing Re-Enabled"}));
    EXPECT_EQ(window_->titleUpdates, titles + 2);

    // Without a re-enabling note the second toggle shows nothing.
    state.uncachedFramesText.store(nullptr);
    menu_->skipProcessingAction->trigger();
    menu_->skipProcessingAction->trigger();
    // Two titles from before plus the notice for skipping; the re-enabling toggle adds none.
    EXPECT_EQ(closer.titles.size(), 3);
    // The title is rebuilt at every toggle, four in all, even when no notice appears.
    EXPECT_EQ(window_->titleUpdates, titles + 4);
    // Put back so that later tests in the same process see the earlier note. The checks above do
    // not end the test when they fail, so this line is still reached.
    state.uncachedFramesText.store(previousNote);
}

TEST_F(MainMenuTest, CancelClosesTheWindowAfterADelay) {
    window_->show();
    menu_->cancelAction->trigger();
    // Directly after the trigger the window is still open: closing is put off, so the menu action
    // can finish before its window goes.
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(uiauto::waitFor([this] { return !window_->isVisible(); }));
}

TEST_F(MainMenuTest, ModeItemsSwitchTheWindowAndTheCornerTitle) {
    QSignalSpy modeChanged(window_.get(), &BaseFiltrationTaskEditorForm::editorModeChanged);
    menu_->beginnerModeAction->trigger();
    EXPECT_EQ(window_->editorMode(), kBeginnerMode);
    // The title of the mode menu is also the text in the corner bar, so the bar shows the mode in
    // force.
    EXPECT_EQ(menu_->modeMenu->title(), QStringLiteral("&Beginner Mode"));
    EXPECT_TRUE(menu_->beginnerModeAction->isChecked());
    menu_->advancedModeAction->trigger();
    EXPECT_EQ(window_->editorMode(), kAdvancedMode);
    EXPECT_EQ(menu_->modeMenu->title(), QStringLiteral("&Advanced Mode"));
    // One signal for each of the two switches.
    EXPECT_EQ(modeChanged.count(), 2);
}

TEST_F(MainMenuTest, PreferencesOpenAtTheirStartModes) {
    QList<int> modes;
    QList<QWidget*> parents;
    bool accept = false;
    // Starts from the hooks in force and replaces one, so the others keep working.
    UiHooks hooks = uiHooks();
    // Stands in for the dialog: it records the call and answers with accept, where false means
    // that the user cancelled. It refers to the locals above, which are declared before the scoped
    // hooks and so outlive them.
    hooks.runPreferencesDialog = [&](QWidget* parent, int mode) {
        parents.append(parent);
        modes.append(mode);
        return accept;
    };
    ScopedUiHooks scoped(hooks);
    QSignalSpy optionsChanged(window_.get(), &BaseFiltrationTaskEditorForm::optionsChanged);

    EXPECT_EQ(menu_->preferencesAction->shortcut(), QKeySequence(QStringLiteral("F10")));
    EXPECT_EQ(menu_->performanceShortcut->key(), QKeySequence(QStringLiteral("Shift+Ctrl+P")));
    EXPECT_EQ(menu_->optimizerShortcut->key(), QKeySequence(QStringLiteral("Shift+Ctrl+O")));
    menu_->preferencesAction->trigger();
    emit menu_->performanceShortcut->activated();
    // Two dialogs were opened and both declined, so no change is announced.
    EXPECT_EQ(optionsChanged.count(), 0);
    accept = true;
    emit menu_->optimizerShortcut->activated();
    // The modes follow the order of the calls: 0 from the menu item, 4 from the performance key
    // and 2 from the optimizer key.
    EXPECT_EQ(modes, QList<int>({0, 4, 2}));
    EXPECT_EQ(parents, QList<QWidget*>({window_.get(), window_.get(), window_.get()}));
    // Only the third dialog was accepted.
    EXPECT_EQ(optionsChanged.count(), 1);
}

TEST_F(MainMenuTest, UpdateItemsOpenOnlyWebAddresses) {
    QList<QUrl> opened;
    UiHooks hooks = uiHooks();
    hooks.openUrl = [&](const QUrl& url) {
        opened.append(url);
        return true;
    };
    ScopedUiHooks scoped(hooks);
    test::LogCapture log;

    // The address is the action's data, read when the item is triggered. One that is neither http
    // nor https is not opened and leaves a single log line that names it.
    menu_->updateToAction->setData(QStringLiteral("file:///etc/passwd"));
    menu_->updateToAction->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_NE(log.texts()[0].find("file:///etc/passwd"), std::string::npos);

    menu_->updateToAction->setData(QStringLiteral("https://updates.example/get?v=5.7"));
    menu_->updateToAction->trigger();
    menu_->releaseNotesAction->setData(QStringLiteral("http://updates.example/notes"));
    menu_->releaseNotesAction->trigger();
    // Also guards the two index accesses below.
    ASSERT_EQ(opened.size(), 2);
    const QUrlQuery download(opened[0]);
    EXPECT_EQ(download.queryItemValue(QStringLiteral("v")), QStringLiteral("5.7"));
    // The source code is added next to the query the address already had, so v stays as it was.
    // The update link appends a b to the code; the release notes use it plain.
    EXPECT_EQ(download.queryItemValue(QStringLiteral("s")), webLinkSettings().sourceCode + QStringLiteral("b"));
    EXPECT_EQ(QUrlQuery(opened[1]).queryItemValue(QStringLiteral("s")), webLinkSettings().sourceCode);
}

}  // namespace
}  // namespace brelka
