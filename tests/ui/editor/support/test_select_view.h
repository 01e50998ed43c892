// A selection view as the pages' views are: the selection follows on synchronisation and
// stands for the preview area; putting a selection does nothing.
#pragma once

#include "ui/widgets/views/zoom_select_view.h"

namespace brelka::test {

class TestSelectView : public ZoomSelectView {
public:
    using ZoomSelectView::ZoomSelectView;
    void putSelection(QPoint) override {}

protected:
    bool followsSelectionOnSync() override { return true; }
    bool selectionIsPreviewArea() override { return true; }
};

}  // namespace brelka::test
