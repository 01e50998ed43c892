#include "ui/editor/support/test_editor_pages.h"

#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/viewer_frame.h"
#include "ui/widgets/views/zoom_select_view.h"

namespace brelka::test {
namespace {

// A selection view as the pages' views are: the selection follows on synchronisation.
class TestSelectView : public ZoomSelectView {
public:
    using ZoomSelectView::ZoomSelectView;
    void putSelection(QPoint) override {}

protected:
    bool followsSelectionOnSync() override { return true; }
    bool selectionIsPreviewArea() override { return true; }
};

}  // namespace

TestEditorPage::TestEditorPage(QWidget* parent, int pageNumber, bool withViews)
    : CommonEditorPage(parent), pageNumber_(pageNumber), withViews_(withViews) {}

ZoomView* TestEditorPage::createZoomView(bool isMain, int) {
    if (!withViews_) return nullptr;
    return new TestSelectView(viewerFrame, Int(pageNumber_), isMain, !isMain);
}

int TestEditorPage::maxViewerMode() const {
    return editorWindow() != nullptr && editorWindow()->editorMode() == kBeginnerMode ? 2 : 6;
}

TestEditorPages::TestEditorPages(bool withViews)
    : profile_(std::make_unique<ScopedEditorPage>(
          kProfilePage, [](QWidget* parent) -> CommonEditorPage* { return new TestEditorPage(parent, kProfilePage); })),
      preview_(std::make_unique<ScopedEditorPage>(kPreviewPage, [withViews](QWidget* parent) -> CommonEditorPage* {
          return new TestEditorPage(parent, kPreviewPage, withViews);
      })) {}

}  // namespace brelka::test
