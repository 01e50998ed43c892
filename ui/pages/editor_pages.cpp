#include "ui/pages/editor_pages.h"

#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/editor_page_factory.h"
#include "ui/pages/preview_page.h"
#include "ui/pages/profile_page.h"

namespace brelka {

void installEditorPages() {
    // One line per page class; a page number without one keeps its entry empty.
    registerEditorPage(kProfilePage, [](QWidget* parent) -> CommonEditorPage* { return new ProfilePage(parent); });
    registerEditorPage(kPreviewPage, [](QWidget* parent) -> CommonEditorPage* { return new PreviewPage(parent); });
}

}  // namespace brelka
