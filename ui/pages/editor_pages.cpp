#include "ui/pages/editor_pages.h"

#include "ui/editor/editor_page_factory.h"

namespace brelka {

void installEditorPages() {
    // One registerEditorPage line per page class, e.g.
    //   registerEditorPage(kPreviewPage, [](QWidget* parent) -> CommonEditorPage* { return new PreviewPage(parent); });
    // No page class of this target is built yet: the window keeps both entries empty.
}

}  // namespace brelka
