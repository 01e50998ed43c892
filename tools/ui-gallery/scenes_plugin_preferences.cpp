// Scenes of the plug-in's preferences dialog as the editor opens it, one per tab (six: the
// host has no render nodes), filled from the built-in preferences.
#include "tools/ui-gallery/gallery.h"

#include "app/brelka_video_options.h"
#include "app/dialogs/options_dialog.h"

namespace brelka::gallery {
namespace {

// Showing makes the General tab current (as the editor's opening does); the scene's tab
// comes after that.
class GalleryPluginDialog final : public OptionsDialog {
public:
    explicit GalleryPluginDialog(int tab) : OptionsDialog(nullptr, 0), tab_(tab) {
        static BrelkaVideoOptions defaults(nullptr, false, false);
        optionsToControls(defaults);
        setControlsActive();
    }

protected:
    void showEvent(QShowEvent* event) override {
        OptionsDialog::showEvent(event);
        optionsPageControl->setCurrentIndex(tab_);
    }

private:
    int tab_;
};

std::unique_ptr<QWidget> tab(int index) { return std::make_unique<GalleryPluginDialog>(index); }

const GalleryScene general("plugin-preferences-general", [] { return tab(0); });
const GalleryScene defaultsTab("plugin-preferences-defaults", [] { return tab(1); });
const GalleryScene profiling("plugin-preferences-profiling", [] { return tab(2); });
const GalleryScene preview("plugin-preferences-preview", [] { return tab(3); });
const GalleryScene performance("plugin-preferences-performance", [] { return tab(4); });
const GalleryScene folders("plugin-preferences-folders", [] { return tab(5); });

}  // namespace
}  // namespace brelka::gallery
