/*
 * Supplies the pages that whole-window tests show. TestEditorPages holds two scoped registrations
 * whose factories build a TestEditorPage for the profile and the preview page number, and such a
 * page creates its selection views on request.
 */
#include "ui/editor/support/test_editor_pages.h"

#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/support/test_select_view.h"
#include "ui/editor/viewer_frame.h"

namespace brelka::test {

TestEditorPage::TestEditorPage(QWidget* parent, int pageNumber, bool withViews)
    : CommonEditorPage(parent), pageNumber_(pageNumber), withViews_(withViews) {}

ZoomView* TestEditorPage::createZoomView(bool isMain, int) {
    if (!withViews_) return nullptr;
    return new TestSelectView(viewerFrame, Int(pageNumber_), isMain, !isMain);
}

int TestEditorPage::maxViewerMode() const {
    // A page without an editor window gets the larger limit, 6; the 2 needs a window that is in
    // beginner mode.
    return editorWindow() != nullptr && editorWindow()->editorMode() == kBeginnerMode ? 2 : 6;
}

// The flag reaches only the preview page's factory; the profile page is built with the default and
// so keeps its views.
TestEditorPages::TestEditorPages(bool withViews)
    : profile_(std::make_unique<ScopedEditorPage>(
          kProfilePage, [](QWidget* parent) -> CommonEditorPage* { return new TestEditorPage(parent, kProfilePage); })),
      preview_(std::make_unique<ScopedEditorPage>(kPreviewPage, [withViews](QWidget* parent) -> CommonEditorPage* {
          return new TestEditorPage(parent, kPreviewPage, withViews);
      })) {}

}  // namespace brelka::test
