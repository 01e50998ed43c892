// The filter-settings page's toolbar on the page in the test editor window: the playback
// button and its radius menu, the stop requests, the check button that shows the preview
// mode, the editor-mode rule and the cache warning with its link.
#include "ui/pages/preview_page_toolbar.h"

#include "host/tasks/preview_manager.h"
#include "ui/common/hooks.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/pages/preview_page.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/views/preview_page_view.h"
#include "tools/uiauto/ui_automation.h"

#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::TestEditorWindow;

// Drives the toolbar through a PreviewPage and the window's PreviewManager, so that a click or a
// menu choice is followed to the manager's animator and back to the button's text and checked
// state. Each test calls attach() before it uses toolbar_, which is null until then, and an option
// that must hold from the start is set ahead of that call. The options in env_ are shared state:
// the toolbar's menu writes the playback radius there and the tests read it back. Hooks replace
// the popup menu and the preferences dialog, so neither waits for a user.
class PreviewPageToolbarTest : public ::testing::Test {
protected:
    // Returns void because the ASSERT macros need it. The options decide which frames the
    // synthetic task has; the default is used by the tests that need playback.
    void attach(const synthetic::TaskFramesOptions& options = {}) {
        task_ = EditorEnvironment::makeTask(options);
        page_ = new PreviewPage;
        window_.setCentralWidget(page_);
        window_.setPage(page_, kPreviewPage);
        ASSERT_TRUE(page_->attachToEditor(&window_, kPreviewPage));
        // The window and its preview manager are each given the task, as a raw pointer that task_
        // keeps owning.
        window_.setTask(task_.task.get());
        window_.emitSrcImageChanged(true);
        window_.previewManager()->setTask(task_.task.get());
        // The final result is the mode that the tests count as "no check chosen".
        window_.previewManager()->setPageSetup(kPreviewPage, 0, 0, kFinalResultPreview);
        window_.resize(1000, 700);
        // isVisible() is false for a child of a window that is not shown, so the visibility checks
        // depend on this call.
        window_.show();
        window_.updateControlsState();
        toolbar_ = qobject_cast<PreviewPageToolbar*>(page_->toolbar());
        ASSERT_NE(toolbar_, nullptr);
    }
    // Runs before the members are destroyed, so the manager lets go of the raw task pointer while
    // the task still exists.
    void TearDown() override {
        if (window_.previewManager() != nullptr) window_.previewManager()->setTask(nullptr);
    }
    // A radius counts the frames on one side of the central one: radius 3 gives 2 * 3 + 1 = 7, "7
    // Frames". Radius 5 is the exception and is looked up as "All Frames", not as 11. The result
    // is null when no item has that text.
    QAction* radiusItem(int radius) {
        for (QAction* action : toolbar_->playMenu()->actions()) {
            if (action->text() == (radius == 5 ? QStringLiteral("All Frames") : QStringLiteral("%1 Frames").arg(2 * radius + 1)))
                return action;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the window goes before the task it points to, and
    // the environment goes last.
    EditorEnvironment env_;
    test::EditorTask task_;
    TestEditorWindow window_;
    PreviewPage* page_ = nullptr;
    PreviewPageToolbar* toolbar_ = nullptr;
};

TEST_F(PreviewPageToolbarTest, SingleFrameDisablesThePlayButton) {
    synthetic::TaskFramesOptions options;
    // Every slot but the central one is marked missing, which leaves one frame and nothing to
    // play.
    for (int slot = 0; slot < ZkTask::kFrameCount; ++slot) {
        if (slot != ZkTask::kCentralFrame) options.missing.push_back(slot);
    }
    attach(options);
    EXPECT_FALSE(toolbar_->playStopButton->isEnabled());
}

TEST_F(PreviewPageToolbarTest, PlaybackMenuAndButtonText) {
    // Set before attach() so that the first button text and the checked menu item have to come
    // from the stored radius.
    env_.options().playbackRadius = 5;
    attach();
    EXPECT_TRUE(toolbar_->playStopButton->isEnabled());
    EXPECT_EQ(toolbar_->playStopButton->text(), QStringLiteral("Play All "));
    QStringList texts;
    for (QAction* action : toolbar_->playMenu()->actions()) {
        // Separators are skipped because the list below compares only the items with a text.
        if (!action->isSeparator()) texts.append(action->text());
    }
    EXPECT_EQ(texts, QStringList({"Play", "Stop (Current Frame)", "Stop (Initial Frame)", "All Frames", "9 Frames",
                                  "7 Frames", "5 Frames", "3 Frames"}));
    EXPECT_TRUE(toolbar_->playAction()->font().bold());
    EXPECT_FALSE(toolbar_->stopCurrentAction()->isEnabled());
    // Radius 5 from the options must be the checked item, the one labelled "All Frames".
    EXPECT_TRUE(radiusItem(5)->isChecked());

    // Seven frames: radius 3 stored at once, a playback with radius 3 and the text.
    QAction* seven = radiusItem(3);
    ASSERT_NE(seven, nullptr);
    seven->trigger();
    EXPECT_EQ(env_.options().playbackRadius, 3);
    // The settings store is read as well as the options in memory, since the choice must reach
    // both at once.
    EXPECT_EQ(mainStore()->value(QStringLiteral("PlaybackRadius")).toInt(), 3);
    PreviewManager* manager = window_.previewManager();
    EXPECT_FALSE(manager->playbackAnimator().isStopped());
    EXPECT_EQ(manager->playbackAnimator().radius(), 3);
    EXPECT_EQ(toolbar_->playStopButton->text(), QStringLiteral("Play  7"));
    EXPECT_TRUE(toolbar_->playStopButton->isChecked());
    // While playing the stop that the preference chooses is the bold one.
    EXPECT_FALSE(toolbar_->playAction()->isEnabled());
    EXPECT_TRUE(toolbar_->stopCurrentAction()->isEnabled());
    EXPECT_EQ(toolbar_->stopCurrentAction()->font().bold(), env_.options().stopPlaybackOnCurrentFrame);
    // The stop goes through the manager and not the button, so the button has to follow the
    // playback state by itself.
    manager->stopPlaybackCurrent();
    EXPECT_FALSE(toolbar_->playStopButton->isChecked());
}

TEST_F(PreviewPageToolbarTest, UncheckingStopsWhereThePreferenceSays) {
    attach();
    // Both values run on the same toolbar, so the preference must be read at the moment of the
    // stop and not kept from attach(). With false, the initial signal counts 1 and the current one
    // 0; with true it is the reverse.
    for (const bool atCurrent : {false, true}) {
        env_.options().stopPlaybackOnCurrentFrame = atCurrent;
        // The spies are created anew in each pass, so their counts start from zero.
        QSignalSpy current(toolbar_, &PreviewPageToolbar::stopPlaybackCurrentRequested);
        QSignalSpy initial(toolbar_, &PreviewPageToolbar::stopPlaybackInitialRequested);
        QSignalSpy start(toolbar_, &PreviewPageToolbar::startPlaybackRequested);
        toolbar_->playStopButton->click();
        // Fatal, because the next click is a stop only if this one has started the playback.
        ASSERT_EQ(start.count(), 1);
        ASSERT_TRUE(toolbar_->playStopButton->isChecked());
        toolbar_->playStopButton->click();
        EXPECT_EQ(current.count(), atCurrent ? 1 : 0);
        EXPECT_EQ(initial.count(), atCurrent ? 0 : 1);
        EXPECT_TRUE(window_.previewManager()->playbackAnimator().isStopped());
        EXPECT_FALSE(toolbar_->playStopButton->isChecked());
    }
}

TEST_F(PreviewPageToolbarTest, CheckButtonShowsThePreviewModeNotTheClick) {
    attach();
    UiHooks hooks = uiHooks();
    int menus = 0;
    // Returning null acts as a menu closed without a choice; the counter shows that it was opened.
    hooks.runMenu = [&menus](QMenu*, const QPoint&) -> QAction* {
        ++menus;
        return nullptr;
    };
    ScopedUiHooks scope(hooks);
    MenuButton* button = toolbar_->filterSettingsCheckButton;
    // Taken while the button has its general text, to compare after the text changes to the name
    // of a check.
    const int width = button->width();
    button->click();
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(page_->previewMode(), kFinalResultPreview);

    page_->switchPreviewMode(kRepeatedFramesCheckPreview);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(button->text(), QStringLiteral("Repeated Frames Check"));
    EXPECT_EQ(button->width(), width);
    // A plain checkable button would become unchecked here. With no choice made in the menu the
    // mode stays, and so must the checked state.
    button->click();
    EXPECT_TRUE(button->isChecked());

    // The wheel steps the checks: down to the next one, up to the previous.
    QWheelEvent down(QPointF(5, 5), button->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so the new mode can be checked on the next
    // line.
    QApplication::sendEvent(button, &down);
    EXPECT_EQ(page_->previewMode(), kSpatialFilterTuningPreview);
    QWheelEvent up(QPointF(5, 5), button->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(button, &up);
    EXPECT_EQ(page_->previewMode(), kRepeatedFramesCheckPreview);

    page_->setPreviewMode(kFinalResultPreview);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->text(), QStringLiteral("Filter Settings Check"));
}

TEST_F(PreviewPageToolbarTest, BeginnerModeHidesTheCheckAndCompareButtons) {
    attach();
    // Both buttons must be visible first, or the checks after the mode change would prove nothing.
    EXPECT_TRUE(toolbar_->filterSettingsCheckButton->isVisible());
    EXPECT_TRUE(toolbar_->compareButton->isVisible());
    window_.setEditorMode(kBeginnerMode);
    EXPECT_FALSE(toolbar_->filterSettingsCheckButton->isVisible());
    EXPECT_FALSE(toolbar_->compareButton->isVisible());
    EXPECT_TRUE(toolbar_->playStopButton->isVisible());
}

TEST_F(PreviewPageToolbarTest, PreviewButtonAndViewFollowEachOther) {
    attach();
    PreviewPageView* view = page_->previewView();
    // The click below switches the preview off only if it is on at the start.
    ASSERT_TRUE(view->isAutoPreview());
    EXPECT_TRUE(toolbar_->toggleAutoPreviewButton->isChecked());
    toolbar_->toggleAutoPreviewButton->click();
    EXPECT_FALSE(view->isAutoPreview());
    // The other direction: the view is changed directly and the button has to follow.
    view->setAutoPreview(true);
    EXPECT_TRUE(toolbar_->toggleAutoPreviewButton->isChecked());
}

TEST_F(PreviewPageToolbarTest, CacheWarningShowsWhileTooSmallAndItsLinkOpensTheFiltrationTab) {
    attach();
    PreviewManager* manager = window_.previewManager();
    EXPECT_FALSE(toolbar_->cacheLowWarningWidget->isVisible());
    // The manager's signal is emitted by hand, so the test does not depend on the real cache size.
    emit manager->smoothPlaybackCacheSizeRequirementChanged(true);
    EXPECT_TRUE(toolbar_->cacheLowWarningWidget->isVisible());
    emit manager->smoothPlaybackCacheSizeRequirementChanged(false);
    EXPECT_FALSE(toolbar_->cacheLowWarningWidget->isVisible());
    // Shown once more, so that the end of the playback has a warning to hide.
    emit manager->smoothPlaybackCacheSizeRequirementChanged(true);
    emit manager->playbackStopped();
    EXPECT_FALSE(toolbar_->cacheLowWarningWidget->isVisible());

    UiHooks hooks = uiHooks();
    QList<int> modes;
    // Records the requested page instead of opening a dialog; the list then also shows that it was
    // asked for exactly once.
    hooks.runPreferencesDialog = [&modes](QWidget*, int mode) {
        modes.append(mode);
        return false;
    };
    ScopedUiHooks scope(hooks);
    emit toolbar_->cacheLowWarningLabel->linkActivated(QStringLiteral("preferences"));
    EXPECT_EQ(modes, QList<int>({MainMenu::kFiltrationPage}));
}

TEST_F(PreviewPageToolbarTest, PutSelectionButtonPutsTheSelectionInTheMiddle) {
    attach();
    PreviewPageView* view = page_->previewView();
    // Starts without a selection, so the one found later can only come from the button.
    view->clearSelection();
    ASSERT_FALSE(view->hasSelection());
    toolbar_->putSelectionButton->click();
    ASSERT_TRUE(view->hasSelection());
    const QPointF centre = view->visibleArea(0).center();
    // The selection has to cover the centre, not share it exactly. The margin of one on each side
    // allows for rounding between the view's fractional coordinates and the selection's own.
    EXPECT_TRUE(QRectF(view->selectionRect()).adjusted(-1, -1, 1, 1).contains(centre));
}

}  // namespace
}  // namespace brelka
