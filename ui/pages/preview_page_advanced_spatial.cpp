// The "Spatial settings" and "General settings" pages of the advanced filter-settings panel.
#include "ui/pages/preview_page_advanced_side_panel.h"

#include "ui/editor/variant_toolbar.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"

namespace brelka {

void PreviewPageAdvancedSidePanel::buildSpatialPage() {
    setupSettingsPage(spatialScrollPanel->scrollArea, tr("Spatial settings"));
}

void PreviewPageAdvancedSidePanel::buildGeneralPage() {
    setupSettingsPage(performanceScrollPanel->scrollArea, tr("General settings"));
}

}  // namespace brelka
