// The editor window with the real pages from the page factory, on the fixture task: both
// registered pages attach, take their tabs and follow page switches, and the window applies.
#include "ui/pages/editor_pages.h"

#include "tools/uiauto/ui_automation.h"
#include "ui/editor/editor_page_factory.h"
#include "ui/editor/filtration_task_editor_form.h"
#include "ui/editor/navigator_side_panel.h"
#include "ui/editor/support/editor_environment.h"
#include "host/tasks/profile_fields.h"
#include "ui/pages/preview_page.h"
#include "ui/pages/profile_page.h"
#include "ui/pages/support/real_pages_fixture.h"
#include "ui/widgets/views/profile_page_view.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/views/zoom_view.h"

#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

using test::EditorEnvironment;

using EditorPagesTest = test::RealPagesFixture;

// Walks through one whole session: attach, show each page in turn, then apply and close. The
// navigator must be bound to the main view of whichever page is current.
TEST_F(EditorPagesTest, BothPagesServeTheirTabs) {
    EXPECT_TRUE(editorPageRegistered(kProfilePage));
    EXPECT_TRUE(editorPageRegistered(kPreviewPage));
    test::EditorTask task = EditorEnvironment::makeTask();
    auto window = std::make_unique<FiltrationTaskEditorForm>(nullptr, task.task.get(), 0);
    window->show();
    // Events already queued are handled here, before the test asks whether the pages are attached.
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->pagesAttached());
    auto* profile = qobject_cast<ProfilePage*>(window->page(kProfilePage));
    // qobject_cast gives null for an object of another class, so this checks the page's type as
    // well as its presence.
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->isAttached());
    window->showPage(kProfilePage);
    EXPECT_EQ(window->currentPage(), profile);
    EXPECT_EQ(window->navigator()->zoomView(), profile->mainView());
    auto* preview = qobject_cast<PreviewPage*>(window->page(kPreviewPage));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isAttached());
    EXPECT_EQ(preview->objectName(), "previewPage");

    window->showPage(kPreviewPage);
    EXPECT_EQ(window->currentPage(), preview);
    EXPECT_EQ(window->currentMainView(), preview->mainView());
    // The navigator was bound to the profile page's view a moment ago; the switch must rebind it,
    // or it would go on steering a page that is no longer shown.
    EXPECT_EQ(window->navigator()->zoomView(), preview->mainView());
    EXPECT_TRUE(window->applyButton->isEnabled());
    // Applying does two things that are checked apart: it hides the window, and it leaves its mark
    // on the task, which outlives the window.
    uiauto::click(window->applyButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(task.task->appliedFlag(), 1);
    // The window was given a raw pointer to the task, so it is destroyed here while the task still
    // exists.
    window.reset();
}

TEST_F(EditorPagesTest, TheNoiseProfilePageBuildsAProfileInTheWindow) {
    EXPECT_TRUE(editorPageRegistered(kProfilePage));
    test::EditorTask task = EditorEnvironment::makeTask({}, false);
    auto window = std::make_unique<FiltrationTaskEditorForm>(nullptr, task.task.get(), 0);
    window->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->pagesAttached());
    auto* page = qobject_cast<ProfilePage*>(window->page(kProfilePage));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isAttached());
    EXPECT_EQ(page->objectName(), "profilePage");
    window->showPage(kProfilePage);
    EXPECT_EQ(window->currentPage(), page);
    EXPECT_EQ(window->currentMainView(), page->mainView());
    // Auto Profile without a selection: the found area becomes the selection and the
    // profile becomes ready, which opens the filter-settings tab.
    page->autoBuildProfileWithMultiFrames();
    // The build runs on a thread of the task, and a null thread() means it has ended. The profile,
    // the selection and the history are read only after that. The limit keeps a build that never
    // ends from hanging the test.
    ASSERT_TRUE(uiauto::waitFor([&] { return task.task->thread() == nullptr; }, 60000));
    EXPECT_TRUE(profileReady(task.task->currentProfile().profile));
    EXPECT_TRUE(page->view()->hasSelection());
    // The newest undo entry is at the back of the stack; its text shows that the automatic build
    // was recorded as one named, undoable step.
    EXPECT_EQ(task.task->currentProfile().history.undoStack().back()->undoText, QStringLiteral("Undo Auto Profile"));
    EXPECT_TRUE(window->applyButton->isEnabled());
    window.reset();
}

}  // namespace
}  // namespace brelka
