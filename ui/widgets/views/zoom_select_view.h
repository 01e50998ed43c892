// The zoom view in which the user marks one rectangle of image pixels, the selection, and
// which keeps the preview rectangle: the part of the image for which the editor computes the
// filtered preview. Abstract: the page views decide whether the selection is the preview
// area, what a double click puts where and how the selection is drawn.
#pragma once

#include "ui/widgets/views/zoom_view.h"

#include <QColor>
#include <QDateTime>
#include <QPen>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QVector>

#include <cstdint>

class QGraphicsSceneMouseEvent;

namespace brelka {

class HintGraphicsItem;

// One size class of a selection outline.
struct SelectionStyle {
    // The entry applies to selections whose width is at most its width or whose height is at
    // most its height.
    QSize sizeLimit;
    int penStyle = Qt::SolidLine;
    int penWidth = 1;
    QColor penColor;
    // Thin frame lines inside and outside the outline.
    bool frameVisible = false;
    QColor frameColor;

    bool admits(QSize size) const {
        return size.width() <= sizeLimit.width() || size.height() <= sizeLimit.height();
    }
};

class ZoomSelectView : public ZoomView {
    Q_OBJECT

public:
    // Hover zones over a selection (0 and -1 are the zoom view's: inside and outside the scene).
    enum Zone {
        kZoneOutside = 1,
        kZoneInside = 2,
        kZoneLeft = 3,
        kZoneRight = 4,
        kZoneTop = 5,
        kZoneBottom = 6,
        kZoneTopLeft = 7,
        kZoneTopRight = 8,
        kZoneBottomLeft = 9,
        kZoneBottomRight = 10,
    };
    // Depth of the handles on each side of the border, and the widest selection (in view
    // pixels) that has no inner margin on an axis.
    static constexpr int kHandleDepth = 10;
    // Margin of the visible area from which the preview rectangle is taken.
    static constexpr int kPreviewMargin = 8;
    // A left press and release within this many milliseconds is a click.
    static constexpr int kQuickReleaseMs = 100;

    ZoomSelectView(QWidget* parent, Int editorPageIdx, bool primary, bool linked);
    ~ZoomSelectView() override;

    void setSelectionRect(const QRect& r);
    void clearSelection();
    bool hasSelection() override { return selectionValid; }
    QRect selectionRect() override { return selection; }
    QColor selectionColor() override;
    bool isSelectionCentreVisible();
    // False when both texts are already shown.
    bool setCaptions(const QString& menuText, const QString& labelText);
    // A preview for `rect`: shown only when `rect` is the current preview rectangle.
    void setPreviewImages(const Image* preview, const ImageWithLevels* previewFreq, const Image* previewMask,
                          const Image* roughPreview, const QRect& rect);
    virtual void setAutoPreview(bool enabled);
    void setSelectionEnabled(bool enabled) { selectionEnabled = enabled; }

    virtual void addSelectionStyle(const SelectionStyle& style) { selectionStyles.append(style); }
    virtual void clearSelectionStyles() { selectionStyles.clear(); }
    // The first style that admits `size`, or null.
    const SelectionStyle* styleFor(QSize size) const;

    const QRect& currentPreviewRect() const { return previewRect; }
    bool isPreviewRectPending() const { return previewRectPending; }
    bool isAutoPreview() const { return autoPreview; }
    bool isPreviewBuilding() const { return previewBuilding; }
    int currentHoverZone() const { return hoverZone; }
    QGraphicsRectItem* previewFrame() const { return previewFrameItem; }
    QGraphicsRectItem* previewFrameDash() const { return previewFrameDashItem; }
    ZoomViewLabelGraphicsItem* menuIcon() const { return menuIconItem; }
    HintGraphicsItem* selectionOutline() const { return selectionItem; }

    void setSrcImage(const Image* src, const Image* mask, const QRect& maskRect, bool keepViewState) override;
    void setUseAlt(bool useAlt) override;
    void updateDPI() override;

signals:
    void selectionAboutToBeResetOnLeftPress();
    void selectionMoved();
    void previewRectChanged(const QRect& newRect, Int editorPageIdx);
    void mouseQuicklyReleasedWithoutChangingSelection();
    void autoPreviewToggled(Bool autoPreviewEnabled);

private slots:
    void onMenuIconClicked(QGraphicsSceneMouseEvent* e);

protected slots:
    virtual void onSelectionChanged(Bool operationInProgress);
    void onVisibleAreaChanged(Bool panInProgress) override;
    void onSelectionAboutToBeResetOnLeftPress();
    void onDelayedSetPreviewRect();

public slots:
    void onPreviewImageBuildingStateChanged(Int editorPageIdx, Bool isBuilding, Bool keepPreview);
    void onOptionsChanged() override;
    // `pos` in viewport coordinates.
    virtual void putSelection(QPoint pos) = 0;
    void onPutSelectionActionTriggered();

protected:
    virtual bool followsSelectionOnSync() = 0;
    virtual bool selectionIsPreviewArea() = 0;
    virtual int minimumSelectionWidth() { return 1; }
    virtual int minimumSelectionHeight() { return 1; }

    bool event(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    void updateHoverZone(QPointF scenePos) override;
    void cursorShape(Qt::CursorShape& shape, QString& iconName, int& hotX, int& hotY, QPointF scenePos) override;
    void updateOverlay() override;
    bool progressMayShow() override;
    void applyZoom() override;
    void onZoomApplied() override;
    bool mayStartOperation() override;
    bool isWorkingWithSelection() override { return dragging || creating; }
    QSize selectionSize() override { return QSize(selection.width(), selection.height()); }
    bool mayPanWithLeftButton() override;
    void syncStateFrom(ZoomView* from, const DependentView& entry) override;
    void syncSettingsFrom(ZoomView* from, const DependentView& entry) override;
    QPoint scrollPositionFor(ZoomView* from, int mode) override;
    void handleMousePress(QMouseEvent* event, bool& handled) override;
    bool mayShowPixelInfo() override { return mayStartOperation(); }

    // The image pixel of a viewport position: mapped to the scene and rounded half up.
    QPoint imagePixel(QPoint viewportPos) const;
    // Recomputes the preview rectangle; emits it (primary views) unless a reset press asks
    // for the double-click interval to pass first.
    void updatePreviewRect();
    // The preview rectangle cut to the blend mask's rectangle when the drawer has a mask.
    QRect effectivePreviewRect(const QRect& rect) const;
    // The use-alt state that the preview flags allow now.
    bool previewMayShow() const { return autoPreview && (!previewBuilding || keepPreview); }
    void refreshMouseCoords();
    void centreOnSelection();

    QPoint dragAnchor;
    bool operationInProgress = false;
    bool selectionEnabled = true;
    int64_t pressTime = 0;
    QVector<SelectionStyle> selectionStyles;
    QRect selection = QRect(0, 0, -1, -1);
    bool selectionValid = false;
    bool geometryDrag = false;
    bool dragging = false;
    bool changedByDrag = false;
    bool creating = false;
    ZoomViewLabelGraphicsItem* menuIconItem = nullptr;
    QString menuIconText;
    QRect previewRect = QRect(0, 0, -1, -1);
    QGraphicsRectItem* previewFrameItem = nullptr;
    QGraphicsRectItem* previewFrameDashItem = nullptr;
    HintGraphicsItem* selectionItem = nullptr;
    QPen selectionPen;
    bool previewBuilding = false;
    bool keepPreview = false;
    bool previewRectPending = false;
    bool resetPressPending = false;
    QDateTime resetPressTime;
    QTimer previewRectTimer;
    bool imageChanging = false;
    bool autoPreview = false;

private:
    void moveOrResize(QPoint pixel);
    void detachOverlayItems();
};

}  // namespace brelka
