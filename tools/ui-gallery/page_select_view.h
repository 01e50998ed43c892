// A selection view as the concrete pages' views are: the selection follows on synchronisation
// and stands for the preview area; putting a selection does nothing. The gallery's page scenes
// and the editor tests both lay their pages out with it.
#pragma once

#include "ui/widgets/views/zoom_select_view.h"

namespace brelka::samples {

class PageSelectView : public ZoomSelectView {
public:
    using ZoomSelectView::ZoomSelectView;
    void putSelection(QPoint) override {}

protected:
    bool followsSelectionOnSync() override { return true; }
    bool selectionIsPreviewArea() override { return true; }
};

}  // namespace brelka::samples
