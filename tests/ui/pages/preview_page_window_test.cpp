// The filter-settings page and its toolbar in the real editor window with the fixture task:
// a check chosen from the menu, the playback key, the toolbar's frame count and the filtered
// preview of a selection.
#include "ui/pages/preview_page.h"

#include "host/tasks/preview_manager.h"
#include "tools/uiauto/ui_automation.h"
#include "ui/editor/editor_page_factory.h"
#include "ui/editor/filtration_task_editor_form.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/pages/editor_pages.h"
#include "ui/pages/preview_page_toolbar.h"
#include "ui/pages/support/real_pages_fixture.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/preview_page_view.h"
#include "ui/widgets/views/view_labels.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

// Plays and filters in the fixture's editor window, where results arrive some time after the
// request, so the tests poll with uiauto::waitFor up to a time limit. Requests enter through the
// main menu, the keyboard, the toolbar or the view, and their effect is read from the page, the
// manager's animator and the controls. The page has to be open before toolbar_ can be taken from
// it, which SetUp does for each test.
class PreviewPageWindowTest : public test::RealPagesFixture {
protected:
    void SetUp() override {
        RealPagesFixture::SetUp();
        // A fatal failure inside openPreviewPage() leaves only that function; the macro makes
        // SetUp stop too, before page_ is used.
        ASSERT_NO_FATAL_FAILURE(openPreviewPage());
        toolbar_ = qobject_cast<PreviewPageToolbar*>(page_->toolbar());
        ASSERT_NE(toolbar_, nullptr);
    }
    MainMenu& menu() { return *window_->mainMenu(); }
    PreviewManager& manager() { return *window_->previewManager(); }

    PreviewPageToolbar* toolbar_ = nullptr;
};

TEST_F(PreviewPageWindowTest, NoiseLevelCheckFromTheMenuTwice) {
    // value(0) gives null for an empty menu, which the next line reports. The text is then checked
    // because the position alone does not prove which check this is.
    QAction* noiseLevel = menu().filterCheckMenu->actions().value(0);
    ASSERT_NE(noiseLevel, nullptr);
    ASSERT_EQ(noiseLevel->text(), QStringLiteral("1. Noise Level Check"));
    // Switched off so that the test can see the check turn the automatic preview on again.
    page_->setAutoPreview(false);
    noiseLevel->trigger();
    EXPECT_EQ(page_->previewMode(), kNoiseLevelCheckPreview);
    EXPECT_TRUE(page_->previewView()->isAutoPreview());
    EXPECT_EQ(window_->currentPage(), page_);
    EXPECT_TRUE(toolbar_->filterSettingsCheckButton->isChecked());
    EXPECT_EQ(toolbar_->filterSettingsCheckButton->text(), QStringLiteral("Noise Level Check"));
    // Choosing the check that is already active goes back to the final result.
    noiseLevel->trigger();
    EXPECT_EQ(page_->previewMode(), kFinalResultPreview);
    EXPECT_FALSE(toolbar_->filterSettingsCheckButton->isChecked());
}

TEST_F(PreviewPageWindowTest, CtrlPStopsThePlaybackAtTheCurrentFrame) {
    // With this preference the stop leaves the task on the frame being played, which the
    // comparison with the initial frame relies on.
    env_.options().stopPlaybackOnCurrentFrame = true;
    // A shortcut is handled only in the active window, so the key press has to wait for
    // activation.
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    QTest::keyClick(window_.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(uiauto::waitFor([this] { return !manager().playbackAnimator().isStopped(); }, 30000));
    EXPECT_TRUE(toolbar_->playStopButton->isChecked());
    // The key belongs to the stop action during playback and returns to the start action
    // afterwards, so one shortcut does both.
    EXPECT_EQ(menu().stopPlaybackCurrentAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    const int64_t initial = manager().playbackAnimator().initialFrame();
    // Waits until the playback has left its first frame; before that, a stop at the current and at
    // the initial frame would look the same.
    ASSERT_TRUE(uiauto::waitFor([this, initial] { return task_.task->workingImageIndex() != initial; }, 20000));
    QTest::keyClick(window_.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(manager().playbackAnimator().isStopped());
    EXPECT_NE(task_.task->workingImageIndex(), initial);
    EXPECT_FALSE(toolbar_->playStopButton->isChecked());
    EXPECT_EQ(menu().startPlaybackAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
}

TEST_F(PreviewPageWindowTest, SevenFramesFromTheToolbar) {
    QAction* seven = nullptr;
    for (QAction* action : toolbar_->playMenu()->actions()) {
        if (action->text() == QStringLiteral("7 Frames")) seven = action;
    }
    // The search leaves null when no item has the exact text.
    ASSERT_NE(seven, nullptr);
    seven->trigger();
    // Seven frames are the central one and three on each side, hence radius 3.
    EXPECT_EQ(env_.options().playbackRadius, 3);
    EXPECT_EQ(manager().playbackAnimator().radius(), 3);
    EXPECT_FALSE(manager().playbackAnimator().isStopped());
    EXPECT_EQ(toolbar_->playStopButton->text(), QStringLiteral("Play  7"));
    // Ends the playback this test began, so it is not still running when the fixture is taken
    // down.
    manager().stopPlaybackCurrent();
}

TEST_F(PreviewPageWindowTest, SelectionGetsTheFilteredPreview) {
    PreviewPageView* view = page_->previewView();
    view->setSelectionRect(QRect(100, 80, 96, 64));
    // The drawer and its image may each still be null while the filtering runs, so both are
    // tested, in this order, on every poll.
    ASSERT_TRUE(uiauto::waitFor(
        [view] { return view->imageDrawer() != nullptr && view->imageDrawer()->previewImage() != nullptr; }, 20000));
    EXPECT_EQ(view->caption()->mainCaption(), QStringLiteral("Filtered"));
}

}  // namespace
}  // namespace brelka
