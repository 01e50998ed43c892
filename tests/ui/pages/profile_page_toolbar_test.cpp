// The noise-profile page's toolbar on the page in the test editor window: the Build/Auto
// texts, the Shift rule of the Auto Profile button, the Profile Check mirror, the editor-mode
// and generic-profile rules and the hidden Auto Match button.
#include "ui/pages/profile_page_toolbar.h"

#include "host/tasks/profile_fields.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/pages/profile_page.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/views/profile_page_view.h"
#include "tools/uiauto/ui_automation.h"

#include <QTest>

#include <gtest/gtest.h>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::TestEditorWindow;

// Puts a real profile page into a test editor window over a synthetic task and checks how its
// toolbar follows the selection, the editor mode and the kind of profile. Each test calls start()
// first, then changes the page, the window or the task and reads the buttons back. After a
// selection or profile change the tests call updateControlsState() before they look at texts or
// check marks. Tests that build a profile start a task thread, which has to end before the next
// step or the teardown.
class ProfilePageToolbarTest : public ::testing::Test {
protected:
    // A plain helper instead of SetUp, so a test can choose the frame options. The page must be
    // attached before the task is set, and the window shown before any isVisible() check, since a
    // child of a hidden window never counts as visible.
    void start(const synthetic::TaskFramesOptions& options = {}) {
        task_ = EditorEnvironment::makeTask(options);
        page_ = new ProfilePage;
        window_.setCentralWidget(page_);
        window_.setPage(page_, kProfilePage);
        ASSERT_TRUE(page_->attachToEditor(&window_, kProfilePage));
        window_.setTask(task_.task.get());
        window_.resize(1000, 700);
        window_.show();
        window_.updateControlsState();
        toolbar_ = qobject_cast<ProfilePageToolbar*>(page_->toolbar());
        ASSERT_NE(toolbar_, nullptr);
    }
    void TearDown() override {
        // Stops a job that a failed assertion left running, before the members go. The task is
        // null when start() never ran.
        if (task_.task) task_.task->stopThread(true);
    }
    ZkTask& task() { return *task_.task; }
    // Also true at once when no job was started, so it proves that the task is idle, not that a
    // build took place.
    bool waitForJob() { return uiauto::waitFor([this] { return task().thread() == nullptr; }, 60000); }

    EditorEnvironment env_;
    test::EditorTask task_;
    // Declared after the task it points to, so it is destroyed first and never holds a dangling
    // task.
    TestEditorWindow window_;
    ProfilePage* page_ = nullptr;
    ProfilePageToolbar* toolbar_ = nullptr;
};

TEST_F(ProfilePageToolbarTest, TextsSayBuildWithASelectionAndAutoWithout) {
    start();
    EXPECT_EQ(toolbar_->buttonRow(), toolbar_->buttonsWidget);
    EXPECT_EQ(toolbar_->autoProfileButton->text(), QStringLiteral("Auto Profile"));
    EXPECT_EQ(toolbar_->mostNoisyFrameAction()->text(), QStringLiteral("Auto Profile (Most N&oisy Frame)"));
    EXPECT_EQ(toolbar_->currentFrameAction()->text(), QStringLiteral("Auto Profile (&Current Frame)"));
    // Bold marks the entry that a plain click on the button also runs; the Shift test below checks
    // that click.
    EXPECT_TRUE(toolbar_->mostNoisyFrameAction()->font().bold());
    page_->view()->setSelectionRect(QRect(56, 0, 192, 192));
    window_.updateControlsState();
    EXPECT_EQ(toolbar_->autoProfileButton->text(), QStringLiteral("Build Profile"));
    EXPECT_EQ(toolbar_->mostNoisyFrameAction()->text(), QStringLiteral("Build Profile (Most N&oisy Frame)"));
    EXPECT_EQ(toolbar_->currentFrameAction()->text(), QStringLiteral("Build Profile (&Current Frame)"));
    EXPECT_EQ(toolbar_->autoProfileButton->geometry(), QRect(4, 4, 88, 24));
    EXPECT_EQ(toolbar_->loadProfileButton->geometry(), QRect(222, 4, 88, 24));
    EXPECT_EQ(toolbar_->profileCheckButton->width(), 117);
}

TEST_F(ProfilePageToolbarTest, ShiftClickBuildsFromTheCurrentFramePlainClickFromTheMostNoisy) {
    synthetic::TaskFramesOptions options;
    options.noisiestSlot = 10;
    for (const bool shift : {true, false}) {
        SCOPED_TRACE(shift);
        // Only the first pass sets the window up; the second reuses it and therefore resets the
        // working frame and the selection itself.
        if (page_ == nullptr) start(options);
        task().setWorkingImageIndex(ZkTask::kCentralFrame);
        page_->view()->setSelectionRect(QRect(56, 0, 192, 192));
        window_.updateControlsState();
        ASSERT_TRUE(toolbar_->autoProfileButton->isEnabled());
        QTest::mouseClick(toolbar_->autoProfileButton, Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier,
                          QPoint(10, 12));
        // Read before the job ends, so the frame must be chosen during the click itself. With
        // Shift the index stays at the central frame; without it the index jumps to slot 10, made
        // the noisiest above.
        EXPECT_EQ(task().workingImageIndex(), shift ? ZkTask::kCentralFrame : 10);
        ASSERT_TRUE(waitForJob());
    }
}

TEST_F(ProfilePageToolbarTest, ProfileCheckFromTheMenuMovesTheButtonOnly) {
    start();
    ASSERT_TRUE(toolbar_->profileCheckButton->isVisible());
    window_.mainMenu()->profileCheckAction->trigger();
    // The mode and the check mark are tested together: if updating the button switched the mode a
    // second time, the preview would already be off again here.
    EXPECT_EQ(page_->previewMode(), ProfilePage::kProfileCheckPreview);
    EXPECT_TRUE(toolbar_->profileCheckButton->isChecked());
    window_.mainMenu()->profileCheckAction->trigger();
    EXPECT_NE(page_->previewMode(), ProfilePage::kProfileCheckPreview);
    EXPECT_FALSE(toolbar_->profileCheckButton->isChecked());
    // The button itself switches the mode.
    toolbar_->profileCheckButton->click();
    EXPECT_EQ(page_->previewMode(), ProfilePage::kProfileCheckPreview);
}

TEST_F(ProfilePageToolbarTest, ModeAndProfileRulesAndAutoMatchNeverShows) {
    start();
    EXPECT_FALSE(toolbar_->autoMatchButton->isVisible());
    EXPECT_TRUE(toolbar_->compareButton->isVisible());
    window_.setEditorMode(kBeginnerMode);
    EXPECT_FALSE(toolbar_->compareButton->isVisible());
    window_.setEditorMode(kAdvancedMode);
    EXPECT_TRUE(toolbar_->compareButton->isVisible());

    // Confirms the starting state, because the click below must turn the generic profile on, not
    // off.
    ASSERT_FALSE(toolbar_->genericProfileButton->isChecked());
    toolbar_->genericProfileButton->click();
    ASSERT_TRUE(isGenericProfile(task().currentProfile().profile));
    window_.updateControlsState();
    EXPECT_TRUE(toolbar_->genericProfileButton->isChecked());
    EXPECT_FALSE(toolbar_->profileCheckButton->isVisible());
    EXPECT_FALSE(toolbar_->autoMatchButton->isVisible());
}

}  // namespace
}  // namespace brelka
