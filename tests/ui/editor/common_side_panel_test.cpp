// The common side panel on the test editor window: the history menus' highlighting, the
// colour-only viewer modes on a mono source and the viewer-mode menus kept in step with the
// page.
#include "ui/editor/common_side_panel.h"

#include "ui/editor/common_editor_page.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/editor/support/test_select_view.h"
#include "ui/editor/viewer_frame.h"
#include "ui/widgets/controls/actions_menu.h"

#include <QAction>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::TestEditorWindow;

// A panel with a history in its undo menu, wired as the concrete panels wire theirs.
class HistoryPanel : public CommonSidePanel {
public:
    // The entries are made checkable because a plain QAction reports isChecked() as false,
    // whatever is set on it. A second call would append after the first, numbering again from
    // "Step 1".
    void fillUndo(int count) {
        for (int i = 0; i < count; ++i) {
            QAction* action = undoMenu()->addAction(QStringLiteral("Step %1").arg(i + 1));
            action->setCheckable(true);
            // This connection takes a hover on an entry to the panel's highlighting slot. The
            // signal has no arguments.
            connect(action, &QAction::hovered, this, &HistoryPanel::onUndoRedoActionHovered);
        }
    }
    // Calls the inherited handler directly, so a test can choose the flag itself without any
    // signal from the window.
    void srcImageChanged(bool mainImageChanged) { onSrcImageChanged(mainImageChanged); }
};

using TestView = test::TestSelectView;

class TestPage : public CommonEditorPage {
public:
    // The panel is handed over at construction, so the page already holds it when attach() calls
    // attachToEditor().
    explicit TestPage(CommonSidePanel* panel) { setSidePanels(panel, nullptr); }
    // The view's index is ignored: the views differ by the main flag alone.
    ZoomView* createZoomView(bool isMain, int) override {
        return new TestView(viewerFrame, kPreviewPage, isMain, !isMain);
    }
    // The limit does not depend on the editor mode, so the switch to kBeginnerMode in the last
    // test leaves it at 6.
    int maxViewerMode() const override { return 6; }
};

// One value per action in menu order. Separators and hidden entries count too, so an index here is
// the same index in menu->actions().
QList<bool> checks(const QMenu* menu) {
    QList<bool> list;
    for (const QAction* action : menu->actions()) list.append(action->isChecked());
    return list;
}

// Returns the first action whose text matches exactly, double spaces included, or null when the
// menu has none. shown() relies on the null; a caller that triggers the result must know that the
// entry exists.
QAction* entry(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

class CommonSidePanelTest : public ::testing::Test {
protected:
    // Builds the panel, the page and the task, and must run first in each test because panel_ and
    // page_ are null until then. It returns void because ASSERT_TRUE can stand only in a void
    // function.
    void attach(bool mono) {
        synthetic::TaskFramesOptions options;
        options.mono = mono;
        task_ = EditorEnvironment::makeTask(options);
        panel_ = new HistoryPanel;
        page_ = new TestPage(panel_);
        window_.setCentralWidget(page_);
        window_.setPage(page_, kPreviewPage);
        ASSERT_TRUE(page_->attachToEditor(&window_, kPreviewPage));
        // The task comes after the attachment, so it reaches an already attached panel as a change
        // of source, the same way as the later setTask() calls in the mono test.
        window_.setTask(task_.task.get());
        window_.resize(1000, 700);
        window_.show();
    }
    QList<ActionsMenu*> modeMenus() const {
        return {panel_->frequencyModesMenu(), panel_->yModesMenu(), panel_->crModesMenu(), panel_->cbModesMenu()};
    }

    // Declared first, so the application layer is started before the window is built and is still
    // there when the window is destroyed.
    EditorEnvironment env_;
    TestEditorWindow window_;
    test::EditorTask task_;
    HistoryPanel* panel_ = nullptr;
    TestPage* page_ = nullptr;
};

TEST_F(CommonSidePanelTest, HistoryEntriesAreCheckedUpToTheHoveredOne) {
    attach(false);
    ActionsMenu* menu = panel_->undoMenu();
    // An empty menu gets nothing checked.
    menu->popup(QPoint(10, 10));
    EXPECT_TRUE(menu->actions().isEmpty());
    menu->hide();

    // The entries are added while the menu is hidden; the next popup is what checks the first one.
    panel_->fillUndo(5);
    menu->popup(QPoint(10, 10));
    EXPECT_EQ(checks(menu), QList<bool>({true, false, false, false, false}));
    // hover() emits the signal directly, with no real pointer involved. Hovering index 2 checks
    // indices 0 to 2 and leaves 3 and 4 unchecked.
    menu->actions()[2]->hover();
    EXPECT_EQ(checks(menu), QList<bool>({true, true, true, false, false}));
    // Moving back up has to shrink the range as well: indices 1 and 2 lose their checks.
    menu->actions()[0]->hover();
    EXPECT_EQ(checks(menu), QList<bool>({true, false, false, false, false}));
    menu->actions()[4]->hover();
    EXPECT_EQ(checks(menu), QList<bool>({true, true, true, true, true}));
    // Hiding clears the whole range, the first entry included, so no highlight is left over for
    // the next popup.
    menu->hide();
    EXPECT_EQ(checks(menu), QList<bool>({false, false, false, false, false}));
}

TEST_F(CommonSidePanelTest, MonoSourceHidesTheColourOnlyModes) {
    const QString yCrCb = QStringLiteral("YCrCb  (Luminance, Chrominance)");
    const QString yFreq = QStringLiteral("Y Channel Frequencies");
    const QString crFreq = QStringLiteral("Cr Channel Frequencies");
    const QString cbFreq = QStringLiteral("Cb Channel Frequencies");
    const QString lowSum = QStringLiteral("YCrCb + Enhanced Contrast");
    attach(true);
    // False means either that the menu lacks the entry or that the entry is hidden; true needs it
    // both present and visible.
    auto shown = [&](const QMenu* menu, const QString& text) {
        const QAction* action = entry(menu, text);
        return action != nullptr && action->isVisible();
    };
    auto expectColour = [&](bool colour) {
        for (ActionsMenu* menu : {panel_->yModesMenu(), panel_->crModesMenu(), panel_->cbModesMenu()}) {
            EXPECT_EQ(shown(menu, yCrCb), colour);
            EXPECT_TRUE(shown(menu, lowSum));
        }
        EXPECT_TRUE(shown(panel_->yModesMenu(), yFreq));
        // The rule belongs to the menu, not to the mode: on a mono source the Cr menu keeps its
        // own frequency entry, while the frequency menu hides the same text.
        EXPECT_EQ(shown(panel_->crModesMenu(), crFreq), true);
        EXPECT_EQ(shown(panel_->frequencyModesMenu(), crFreq), colour);
        EXPECT_EQ(shown(panel_->frequencyModesMenu(), cbFreq), colour);
        EXPECT_TRUE(shown(panel_->frequencyModesMenu(), yFreq));
        EXPECT_TRUE(shown(panel_->frequencyModesMenu(), lowSum));
    };
    expectColour(false);

    // Only a new main image counts.
    test::EditorTask colourTask = EditorEnvironment::makeTask();
    window_.setTask(colourTask.task.get());
    expectColour(true);
    // Going back to the mono task checks the other direction: entries that were shown must be
    // hidden again.
    window_.setTask(task_.task.get());
    expectColour(false);
    // The colour task without its signals: a call for no main image leaves the entries hidden.
    window_.blockSignals(true);
    // From here the window holds the colour task, but the panel has not been told, so any change
    // in the menus must come from the direct calls below.
    window_.setTask(colourTask.task.get());
    window_.blockSignals(false);
    panel_->srcImageChanged(false);
    expectColour(false);
    panel_->srcImageChanged(true);
    expectColour(true);
    // colourTask is local to this test and is destroyed before the fixture's window, so the window
    // has to let go of its raw pointer first.
    window_.setTask(nullptr);
}

TEST_F(CommonSidePanelTest, ChoosingAModeSetsThePageAndEveryMenuFollows) {
    attach(false);
    // The menu's entries in order under its title row, "Normal" after a separator.
    QStringList texts;
    for (const QAction* action : panel_->frequencyModesMenu()->actions().mid(1)) {
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(texts, QStringList({"Y Channel Frequencies", "Cr Channel Frequencies", "Cb Channel Frequencies",
                                  "-", "Normal", "YCrCb + Enhanced Contrast"}));
    for (ActionsMenu* menu : modeMenus()) EXPECT_EQ(menu->currentActionCode(), ModeNormal);

    // A layout is chosen before the loop so that the checks inside can show that picking a mode
    // from a menu keeps it, even after a pass through ModeNormal.
    page_->setViewerMode(ChannelYCrCb, OnePlusThreeRight);
    ASSERT_EQ(page_->viewerLayout(), OnePlusThreeRight);
    QSignalSpy modes(page_, &CommonEditorPage::viewerModeChanged);
    for (ActionsMenu* chosen : {panel_->yModesMenu(), panel_->frequencyModesMenu()}) {
        // Each pass starts from normal; otherwise the second menu would be asked for the mode the
        // first one had already set, and its own effect would not show.
        page_->setViewerMode(ModeNormal);
        entry(chosen, QStringLiteral("Y Channel Frequencies"))->trigger();
        EXPECT_EQ(page_->viewerMode(), ChannelYFreq);
        EXPECT_EQ(page_->viewerLayout(), OnePlusThreeRight);
        // Both menus carry this mode, so both must show it whichever of them was used.
        EXPECT_EQ(panel_->yModesMenu()->currentActionCode(), ChannelYFreq);
        EXPECT_EQ(panel_->frequencyModesMenu()->currentActionCode(), ChannelYFreq);
        // The Cr and Cb menus have no such entry: none of theirs stays checked.
        EXPECT_EQ(panel_->crModesMenu()->checkedAction(), nullptr);
        EXPECT_EQ(panel_->cbModesMenu()->checkedAction(), nullptr);
    }
    EXPECT_EQ(modes.last().at(0).toInt(), ChannelYFreq);
    EXPECT_EQ(modes.last().at(1).toInt(), OnePlusThreeRight);
}

TEST_F(CommonSidePanelTest, ThePageAttachesItsPanelAndForwardsTheAdvancedModeRequest) {
    attach(false);
    EXPECT_EQ(panel_->page(), page_);
    EXPECT_EQ(panel_->editorWindow(), &window_);
    EXPECT_EQ(panel_->task(), task_.task.get());
    // Leaves advanced mode first, so the check below sees a real switch and not the starting
    // state.
    window_.setEditorMode(kBeginnerMode);
    emit panel_->switchToAdvancedModeRequested();
    EXPECT_EQ(window_.editorMode(), kAdvancedMode);
}

}  // namespace
}  // namespace brelka
