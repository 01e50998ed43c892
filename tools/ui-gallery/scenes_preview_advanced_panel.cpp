// The advanced filter-settings panel: its temporal page at the factory defaults and while
// "Noise Level Check" runs (the mode's adjusted values, the disabled rows and tabs, the
// highlighted check row), side by side; its spatial and general pages at the defaults.
#include "tools/ui-gallery/gallery.h"

#include "ui/editor/common_editor_page.h"
#include "ui/pages/preview_page_advanced_side_panel.h"
#include "ui/widgets/controls/file_name_edit_with_popup.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"

#include <QHBoxLayout>

namespace brelka::gallery {
namespace {

std::unique_ptr<QWidget> advancedTemporalPage() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(root.get());
    row->setSpacing(8);
    for (PreviewMode mode : {kFinalResultPreview, PreviewMode(5)}) {
        // A bare page carries the preview mode the panel reads.
        auto* page = new CommonEditorPage(root.get());
        page->hide();
        auto* panel = new PreviewPageAdvancedSidePanel(root.get());
        panel->setPage(page);
        page->setPreviewMode(mode);
        panel->presetEdit()->setFile(QStringLiteral("default"), false, false);
        panel->loadControls(true);
        panel->updateControlsState();
        panel->setFixedHeight(760);
        row->addWidget(panel, 0, Qt::AlignTop);
    }
    root->adjustSize();
    return root;
}

const GalleryScene scene("preview_advanced_temporal_page", advancedTemporalPage);

// The spatial and the general page at the factory defaults.
std::unique_ptr<QWidget> advancedSpatialAndGeneralPages() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(root.get());
    row->setSpacing(8);
    for (int tab : {int(PreviewPageSidePanel::kSpatialTab), int(PreviewPageSidePanel::kGeneralTab)}) {
        auto* panel = new PreviewPageAdvancedSidePanel(root.get());
        panel->presetEdit()->setFile(QStringLiteral("default"), false, false);
        panel->loadControls(true);
        panel->filterSettingsTabs->setCurrentIndex(tab);
        panel->setFixedHeight(760);
        row->addWidget(panel, 0, Qt::AlignTop);
    }
    root->adjustSize();
    return root;
}

const GalleryScene spatialScene("preview_advanced_spatial_general_pages", advancedSpatialAndGeneralPages);

}  // namespace
}  // namespace brelka::gallery
