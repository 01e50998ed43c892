// The side panel built with its row builders (see side_panel_scene.h), under the current
// theme.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/side_panel_scene.h"

namespace brelka::gallery {
namespace {

std::unique_ptr<QWidget> sidePanel() { return buildSidePanelScene().root; }

const GalleryScene scene("side_panel", sidePanel);

}  // namespace
}  // namespace brelka::gallery
