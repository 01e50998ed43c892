// The selection view of the filter-settings page: the selection is the preview area, the
// filtered preview shows automatically, the image is labelled "Original" or with the page's
// caption, and the previewed area offers a pointing hand.
#pragma once

#include "ui/widgets/views/zoom_select_view.h"

namespace brelka {

class PreviewPageView : public ZoomSelectView {
    Q_OBJECT

public:
    PreviewPageView(QWidget* parent, Int editorPageIdx, bool primary, bool linked);

    QColor selectionColor() override { return selectionPen.color(); }
    void addSelectionStyle(const SelectionStyle& style) override;
    void clearSelectionStyles() override;

    bool isOverPreview() const { return overPreview; }
    const QPen& currentSelectionPen() const { return selectionPen; }

public slots:
    void putSelection(QPoint p) override;

protected:
    bool followsSelectionOnSync() override { return true; }
    bool selectionIsPreviewArea() override { return true; }
    // A selection must be larger than the first style's size.
    int minimumSelectionWidth() override;
    int minimumSelectionHeight() override;
    void updateHoverZone(QPointF scenePos) override;
    void cursorShape(Qt::CursorShape& shape, QString& iconName, int& hotX, int& hotY, QPointF scenePos) override;
    void updateOverlay() override;

private:
    bool overPreview = false;
};

}  // namespace brelka
