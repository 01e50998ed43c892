// The beginner filter-settings panel with each of its three tabs open, side by side: the
// temporal switches and radius, the spatial amounts and sharpening, the performance block.
#include "tools/ui-gallery/gallery.h"

#include "ui/pages/preview_page_simple_side_panel.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/file_name_edit_with_popup.h"

#include <QHBoxLayout>

namespace brelka::gallery {
namespace {

std::unique_ptr<QWidget> beginnerPanelTabs() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(root.get());
    row->setSpacing(8);
    for (int tab = 0; tab < 3; ++tab) {
        auto* panel = new PreviewPageSimpleSidePanel(root.get());
        panel->presetEdit()->setFile(QStringLiteral("default"), false, false);
        panel->filterSettingsTabs->setCurrentIndex(tab);
        panel->setFixedHeight(640);
        row->addWidget(panel, 0, Qt::AlignTop);
    }
    root->adjustSize();
    return root;
}

const GalleryScene scene("preview_simple_side_panel_tabs", beginnerPanelTabs);

}  // namespace
}  // namespace brelka::gallery
