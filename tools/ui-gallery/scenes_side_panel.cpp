// The side panel built with its row builders (see side_panel_scene.h), under the current
// theme, and the same panel with a group's context menu open.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/side_panel_scene.h"

namespace brelka::gallery {
namespace {

std::unique_ptr<QWidget> sidePanel() { return buildSidePanelScene().root; }
std::unique_ptr<QWidget> sidePanelMenu() { return buildSidePanelMenuScene().root; }

const GalleryScene scene("side_panel", sidePanel);
const GalleryScene menuScene("side_panel_menu", sidePanelMenu);

}  // namespace
}  // namespace brelka::gallery
