// The editor tests' selection view: the one the gallery's page scenes use.
#pragma once

#include "tools/ui-gallery/page_select_view.h"

namespace brelka::test {

using TestSelectView = samples::PageSelectView;

}  // namespace brelka::test
