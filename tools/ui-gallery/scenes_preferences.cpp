// Scenes of the common preferences dialog, one per tab (the performance tab is still empty),
// filled from the built-in preferences.
#include "tools/ui-gallery/gallery.h"

#include "app/brelka_video_options.h"
#include "ui/dialogs/base_options_dialog.h"

namespace brelka::gallery {
namespace {

// The common dialog with a help answer that does nothing: the gallery has no user guide.
class GalleryOptionsDialog final : public BaseOptionsDialog {
public:
    explicit GalleryOptionsDialog(int tab) : BaseOptionsDialog(nullptr, 0) {
        static BrelkaVideoOptions defaults(nullptr, false, false);
        defaults.defaultNoiseProfile = QStringLiteral("/Brelka Video v5 for Premiere/Profiles/Camera.dnp");
        defaults.defProfileMethod = 3;
        defaults.profileDir = QStringLiteral("/Brelka Video v5 for Premiere/Profiles");
        defaults.presetDir = QStringLiteral("/Brelka Video v5 for Premiere/Presets");
        optionsToControls(defaults);
        setControlsActive();
        optionsPageControl->setCurrentIndex(tab);
    }
    void onHelpShortcutActivated() override {}
};

std::unique_ptr<QWidget> tab(int index) { return std::make_unique<GalleryOptionsDialog>(index); }

const GalleryScene general("preferences-general", [] { return tab(0); });
const GalleryScene defaultsTab("preferences-defaults", [] { return tab(1); });
const GalleryScene profiling("preferences-profiling", [] { return tab(2); });
const GalleryScene preview("preferences-preview", [] { return tab(3); });
const GalleryScene performance("preferences-performance", [] { return tab(4); });
const GalleryScene node("preferences-node", [] { return tab(5); });
const GalleryScene folders("preferences-folders", [] { return tab(6); });

}  // namespace
}  // namespace brelka::gallery
