/*
 * Adds to the zoomable selection view a styled selection outline, a caption and frame for the
 * preview area, and a way to place a selection around a clicked point. Changes to the selection
 * styles end in updateOverlay(), which derives the look and visibility of the overlay items from
 * the current selection, preview rectangle and visible area. updateHoverZone() records whether the
 * pointer is over the preview, and cursorShape() reads that, so the zone has to be updated first.
 * putSelection() stores a new selection before it refreshes both and tells listeners and dependent
 * views.
 */
#include "ui/widgets/views/preview_page_view.h"

#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/scene_items.h"
#include "ui/widgets/views/view_labels.h"

#include <QGraphicsRectItem>

#include <algorithm>

namespace brelka {

PreviewPageView::PreviewPageView(QWidget* parent, Int editorPageIdx, bool primary, bool linked)
    : ZoomSelectView(parent, editorPageIdx, primary, linked) {
    selectionPen.setJoinStyle(Qt::MiterJoin);
    selectionItem = new HintGraphicsItem(this, nullptr, &scene);
    // Lets mouse presses pass through the outline instead of being taken by it.
    selectionItem->setAcceptedMouseButtons(Qt::NoButton);
    selectionItem->hide();
    captionLabel->show();
    autoPreview = true;
    const ApplicationStylist* stylist = ApplicationStylist::current();
    if (stylist)
        progressBar->setColors(stylist->colors().previewProgressColors[0], stylist->colors().previewProgressColors[1]);
    else
        progressBar->setColors(QColor(110, 110, 0), QColor(240, 240, 0));
}

void PreviewPageView::addSelectionStyle(const SelectionStyle& style) {
    ZoomSelectView::addSelectionStyle(style);
    updateOverlay();
}

void PreviewPageView::clearSelectionStyles() {
    ZoomSelectView::clearSelectionStyles();
    updateOverlay();
}

// The first style's limit counts as too small itself: a limit of 31 makes the minimum 32. Without
// styles a single pixel is enough.
int PreviewPageView::minimumSelectionWidth() {
    return selectionStyles.isEmpty() ? 1 : selectionStyles.first().sizeLimit.width() + 1;
}

int PreviewPageView::minimumSelectionHeight() {
    return selectionStyles.isEmpty() ? 1 : selectionStyles.first().sizeLimit.height() + 1;
}

void PreviewPageView::updateHoverZone(QPointF scenePos) {
    ZoomSelectView::updateHoverZone(scenePos);
    const QPoint pixel(qRound(scenePos.x()), qRound(scenePos.y()));
    // Reads hoverZone after the base call, and lets the selection win: a point in or on it does
    // not count as over the preview.
    overPreview = hoverZone == kZoneOutside && drawer && drawer->previewRect().contains(pixel);
}

void PreviewPageView::cursorShape(Qt::CursorShape& shape, QString& iconName, int& hotX, int& hotY,
                                  QPointF scenePos) {
    // The hand shows only while a click could mean something: not during panning, scrolling or a
    // drag, nor with the space key held or automatic preview off.
    if ((hoverZone == kZoneInside || overPreview) && !spaceKeyPressed && !panningMode && !panning &&
        scrollBarsPressed <= 0 && !changedByDrag && autoPreview) {
        shape = Qt::PointingHandCursor;
        return;
    }
    ZoomSelectView::cursorShape(shape, iconName, hotX, hotY, scenePos);
}

void PreviewPageView::updateOverlay() {
    ZoomSelectView::updateOverlay();
    if (!selectionItem) return;
    const double s = transform().m11();
    selectionItem->setScale(s);

    // The selection's look from the first style that admits it.
    QPen wanted(QBrush(QColor()), 1, Qt::SolidLine);
    bool framed = false;
    QColor frameColor;
    if (const SelectionStyle* style = styleFor(selectionSize())) {
        wanted = QPen(QBrush(style->penColor), style->penWidth, Qt::PenStyle(style->penStyle));
        framed = style->frameVisible;
        frameColor = style->frameColor;
    }
    if (selectionPen.style() != wanted.style() || selectionPen.width() != wanted.width() ||
        selectionPen.color() != wanted.color()) {
        // Changes the pen field by field, because assigning the wanted pen would lose the miter
        // join set in the constructor.
        selectionPen.setStyle(wanted.style());
        selectionPen.setWidth(wanted.width());
        selectionPen.setColor(wanted.color());
        selectionItem->setPen(selectionPen);
        selectionItem->setFrameColor(frameColor);
        selectionItem->setFrameVisible(framed);
    }

    const bool still = !panning && scrollBarsPressed <= 0 && !changedByDrag;
    const QRectF visible = visibleArea(0);
    const QRectF preview(previewRect);
    // If the preview covers everything visible, its frame would lie outside the view, so it is
    // hidden.
    const bool frames = !selectionValid && still && !previewRectPending && !preview.contains(visible);
    if (previewFrameItem->isVisible() != frames) {
        previewFrameItem->setVisible(frames);
        previewFrameDashItem->setVisible(frames);
    }
    updateProgressBar(preview);
    if (!drawer) return;

    captionLabel->setScale(s);
    // Anchors the caption at the top right corner of the preview's visible part. QRect::right() is
    // the last column, hence the + 1: left 100 and width 200 give 300, or 250 if the view ends
    // there.
    const double x = std::min(previewRect.right() + 1.0, visible.right());
    const double y = std::max(visible.top(), double(previewRect.top()));
    captionLabel->setPosition(1, x, y);
    captionLabel->updateCaption(!drawer->useAlt || !drawer->previewImage(), variantName);
    const QRectF labelBox = captionLabel->unitedRect(1, variantName, x, y);
    // The caption shows only if its whole box fits in the preview. Its place and text are set
    // before this, since the icon test below compares the final rectangles.
    const bool labelShown = !previewRectPending && still && preview.contains(labelBox);
    captionLabel->setVisible(labelShown);
    const bool iconShown =
        still && (!labelShown || !menuIconItem->sceneBoundingRect().intersects(captionLabel->sceneBoundingRect()));
    menuIconItem->setVisible(iconShown);
}

void PreviewPageView::putSelection(QPoint p) {
    const QRect old = selectionValid ? selection : QRect();
    const bool had = selectionValid;
    QSize visible = visibleArea(0).size().toSize();
    QSize widget = size();
    for (const DependentView& entry : dependentViews) {
        ZoomView* view = entry.view;
        if (!view) continue;
        const QSize theirs = view->visibleArea(0).size().toSize();
        // Another view's size takes over unless the current one is at least as large in both
        // directions, so 700 x 700 replaces 800 x 600.
        if (!(theirs.width() >= visible.width() && theirs.height() >= visible.height())) visible = theirs;
        const QSize theirWidget = view->size();
        if (!(theirWidget.width() >= widget.width() && theirWidget.height() >= widget.height())) widget = theirWidget;
    }
    // A single view (or the largest of several) puts half of what it shows.
    if (size().width() <= widget.width() && size().height() <= widget.height()) visible /= 2;
    int w = 1;
    int h = 1;
    if (!selectionStyles.isEmpty()) {
        const QSize first = selectionStyles.first().sizeLimit;
        const QSize last = selectionStyles.last().sizeLimit;
        // The minimum is applied last and wins over the visible size: with limits 31 and 256, a
        // visible width of 400 gives 256 and one of 20 gives 32.
        w = std::max(std::min(visible.width(), last.width()), first.width() + 1);
        h = std::max(std::min(visible.height(), last.height()), first.height() + 1);
    }
    const QSize frame = frameSize();
    const QPoint centre = imagePixel(p);
    QRect rect(centre.x() - w / 2, centre.y() - h / 2, std::min(w, frame.width()), std::min(h, frame.height()));
    if (had && rect == old) return;
    // Moves the rectangle back inside the frame without resizing it: width 256 in a frame of 400
    // allows a left edge of 0 to 144. The inner max keeps the upper bound from falling below 0,
    // which std::clamp requires.
    rect.moveLeft(std::clamp(rect.left(), 0, std::max(0, frame.width() - rect.width())));
    rect.moveTop(std::clamp(rect.top(), 0, std::max(0, frame.height() - rect.height())));
    dragging = false;
    creating = false;
    selectionValid = true;
    selection = rect;
    const QPointF scenePos = mapToScene(p);
    updateHoverZone(scenePos);
    updateCursor(false, scenePos);
    emit selectionChanged(false);
    syncDependentViews();
}

}  // namespace brelka
