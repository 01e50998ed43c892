// Scenes of the processing-skipped dialog, one per kind.
#include "tools/ui-gallery/gallery.h"

#include "app/plugin_disabled_dialog.h"

namespace brelka::gallery {
namespace {

// Builds a parentless processing-skipped dialog for a given kind and hands its ownership to the
// caller. The three scenes differ just in the PluginDisabledDialog constant they pass as that
// kind.
std::unique_ptr<QWidget> dialog(int kind) { return std::make_unique<PluginDisabledDialog>(nullptr, kind); }

const GalleryScene askReEnable("plugin-disabled-ask", [] { return dialog(PluginDisabledDialog::AskReEnable); });
const GalleryScene skipped("plugin-disabled-skipped", [] { return dialog(PluginDisabledDialog::SkippedNotice); });
const GalleryScene reEnabled("plugin-disabled-re-enabled",
                             [] { return dialog(PluginDisabledDialog::ReEnabledNotice); });

}  // namespace
}  // namespace brelka::gallery
