// Registers the editor's concrete pages with the window's page factory: the noise-profile
// page as page 1 and the filter-settings page as page 2, each once its class exists. The
// plug-in module calls it at load, the tests that open the whole window with the real pages
// call it themselves.
#pragma once

namespace brelka {

void installEditorPages();

}  // namespace brelka
