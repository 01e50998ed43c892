/*
 * Adds a rectangular selection to the zoom view and derives from it, or from the visible area, the
 * rectangle to be previewed. A press picks creating, moving or resizing from the hover zone, moves
 * change the rectangle, and the release settles it. selectionChanged carries whether the change is
 * still in progress; its slot recomputes the preview rectangle once it is not. State shared with
 * dependent views is pushed by syncDependentViews and taken over in syncStateFrom, which signals
 * just real changes. Fields must be set before a signal is emitted, because the slots here read
 * them at once.
 */
#include "ui/widgets/views/zoom_select_view.h"

#include "engine/core/image.h"
#include "engine/runtime/timer.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/scene_items.h"
#include "ui/widgets/views/view_labels.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace brelka {

namespace {

// The menu icon: a label that reports presses on it.
class MenuIconGraphicsItem : public ZoomViewLabelGraphicsItem {
public:
    MenuIconGraphicsItem(QGraphicsView* view, QGraphicsScene* scene,
                         std::function<void(QGraphicsSceneMouseEvent*)> onPress)
        : ZoomViewLabelGraphicsItem(view, nullptr, scene), onPress(std::move(onPress)) {}

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override {
        // Qt's default handler ignores presses on items that are neither movable nor selectable;
        // accepting keeps the press from reaching what lies beneath the icon.
        e->accept();
        onPress(e);
    }

private:
    std::function<void(QGraphicsSceneMouseEvent*)> onPress;
};

QGraphicsRectItem* addPreviewFrame(QGraphicsScene& scene, const QPen& pen) {
    // The scene owns the new item; later setSrcImage makes it a child of the image item.
    QGraphicsRectItem* item = scene.addRect(QRectF(), pen, QBrush());
    // Outlines only: presses go through them to the icons and the view.
    item->setAcceptedMouseButtons(Qt::NoButton);
    item->hide();
    return item;
}

}  // namespace

ZoomSelectView::ZoomSelectView(QWidget* parent, Int editorPageIdx, bool primary, bool linked)
    : ZoomView(parent, editorPageIdx, primary, linked) {
    // Starts the watch so that a release arriving before any press has a time to read.
    stopwatchStart(pressTime);
    auto* icon = new MenuIconGraphicsItem(this, &scene, [this](QGraphicsSceneMouseEvent* e) { onMenuIconClicked(e); });
    menuIconItem = icon;
    menuIconItem->setTextColor(QColor(255, 255, 112));
    menuIconItem->setIconName(QStringLiteral("GearViewer.png"));
    menuIconItem->hide();
    interactiveItems.insert(menuIconItem);

    // White dashes over a solid black line keep the frame visible on light and dark images alike.
    // The dash pattern counts in pen widths, so it keeps its look on screen when updateOverlay
    // adapts the width to the zoom.
    QPen solid(Qt::black, 1, Qt::SolidLine, Qt::FlatCap);
    previewFrameItem = addPreviewFrame(scene, solid);
    QPen dashed(Qt::white, 1, Qt::CustomDashLine, Qt::FlatCap);
    dashed.setDashPattern({5, 5});
    previewFrameDashItem = addPreviewFrame(scene, dashed);

    // Runs the view's own reaction to every selectionChanged, including those emitted from
    // syncStateFrom.
    connect(this, &ZoomView::selectionChanged, this, &ZoomSelectView::onSelectionChanged);
    previewRectTimer.setSingleShot(true);
    // A coarse timer may be off by some percent; this one measures the rest of the double-click
    // interval.
    previewRectTimer.setTimerType(Qt::PreciseTimer);
    connect(&previewRectTimer, &QTimer::timeout, this, &ZoomSelectView::onDelayedSetPreviewRect);
    connect(this, &ZoomSelectView::selectionAboutToBeResetOnLeftPress, this,
            &ZoomSelectView::onSelectionAboutToBeResetOnLeftPress);
}

ZoomSelectView::~ZoomSelectView() { previewRectTimer.stop(); }

// Selection and styles

void ZoomSelectView::setSelectionRect(const QRect& r) {
    // The rectangle is taken as given, without clamping to the frame or a check of the minimum
    // size. Both fields are set before the signal, whose slot computes the preview rectangle from
    // them.
    selectionValid = true;
    selection = r;
    emit selectionChanged(false);
    refreshMouseCoords();
}

void ZoomSelectView::clearSelection() {
    // The old rectangle stays in the selection field, so readers have to test selectionValid
    // first.
    selectionValid = false;
    emit selectionChanged(false);
}

QColor ZoomSelectView::selectionColor() {
    if (selectionStyles.isEmpty()) return QColor(0, 0, 0, 0);
    return selectionStyles.first().penColor;
}

// The first style that admits the size wins, while drags take their size limit from the last one,
// so the order of the list matters. The pointer refers into the list and lasts until the list
// changes; null means no style fits.
const SelectionStyle* ZoomSelectView::styleFor(QSize size) const {
    for (const SelectionStyle& style : selectionStyles)
        if (style.admits(size)) return &style;
    return nullptr;
}

bool ZoomSelectView::isSelectionCentreVisible() {
    if (!selectionValid) return false;
    const QPointF centre((selection.left() + selection.right()) / 2, (selection.top() + selection.bottom()) / 2);
    const QPointF topLeft = mapToScene(QPoint(0, 0));
    const QPointF bottomRight = mapToScene(QPoint(viewport()->width(), viewport()->height()));
    return centre.x() >= topLeft.x() && centre.x() <= bottomRight.x() && centre.y() >= topLeft.y() &&
           centre.y() <= bottomRight.y();
}

bool ZoomSelectView::setCaptions(const QString& menuText, const QString& labelText) {
    // Returns whether anything changed, and skips redraw and synchronisation if not. Both texts
    // are stored before the overlay update, which hands the menu text to its item.
    if (menuText == menuIconText && labelText == captionLabel->mainCaption()) return false;
    menuIconText = menuText;
    captionLabel->setMainText(labelText);
    updateOverlay();
    syncDependentViews();
    return true;
}

// Rounds to the nearest pixel border, not down to the pixel under the pointer: 10.6 gives 11.
// Drags treat the result as an edge, so going from 10 to 15 selects the pixels 10 to 14.
QPoint ZoomSelectView::imagePixel(QPoint viewportPos) const {
    const QPointF scenePos = mapToScene(viewportPos);
    return QPoint(qRound(scenePos.x()), qRound(scenePos.y()));
}

void ZoomSelectView::refreshMouseCoords() {
    // Asks for the global cursor position, so it also works where no mouse event is at hand.
    const QPointF scenePos = mapToScene(viewport()->mapFromGlobal(QCursor::pos()));
    reportMouseCoords(QPointF(qRound(scenePos.x()), qRound(scenePos.y())));
}

void ZoomSelectView::centreOnSelection() {
    // QRect's right and bottom are inclusive, hence the + 1: pixels 10 to 19 have their centre at
    // 15.
    centerOn(QPointF((selection.left() + selection.right() + 1) / 2.0, (selection.top() + selection.bottom() + 1) / 2.0));
}

// Hover zones and cursors

void ZoomSelectView::updateHoverZone(QPointF scenePos) {
    // The base class decides first; a zone of -1 is left as it is.
    ZoomView::updateHoverZone(scenePos);
    if (hoverZone == -1) return;
    if (!selectionValid) {
        hoverZone = kZoneOutside;
        return;
    }
    // The handles have a fixed depth on screen, so the borders are built in view pixels and mapped
    // back to the scene for the comparison.
    const QTransform t = transform();
    const QRectF view = t.mapRect(QRectF(selection.left(), selection.top(), selection.width(), selection.height()));
    // A side no longer than two handle depths gets no handle inside, so that a small selection can
    // still be grabbed for moving; the handles then lie wholly outside it.
    const double m = view.width() > 2 * kHandleDepth ? kHandleDepth : 0;
    const double n = view.height() > 2 * kHandleDepth ? kHandleDepth : 0;
    const QRectF outerView = view.adjusted(-kHandleDepth, -kHandleDepth, kHandleDepth, kHandleDepth);
    const QRectF innerView(view.x() + m, view.y() + n, view.width() - 2 * m, view.height() - 2 * n);
    const QTransform back = t.inverted();
    const QRectF outer = back.mapRect(outerView);
    const QRectF inner = back.mapRect(innerView);
    if (inner.contains(scenePos)) {
        hoverZone = kZoneInside;
        return;
    }
    if (!outer.contains(scenePos)) {
        hoverZone = kZoneOutside;
        return;
    }
    // From here the point is known to lie between the inner and the outer rectangle. Beyond the
    // inner one in both directions means a corner, in one direction an edge.
    const double l = inner.left();
    const double r = inner.left() + inner.width();
    const double x = scenePos.x();
    if (scenePos.y() < inner.top())
        hoverZone = x < l ? kZoneTopLeft : x > r ? kZoneTopRight : kZoneTop;
    else if (scenePos.y() > inner.top() + inner.height())
        hoverZone = x < l ? kZoneBottomLeft : x > r ? kZoneBottomRight : kZoneBottom;
    else
        hoverZone = x < l ? kZoneLeft : kZoneRight;
}

void ZoomSelectView::cursorShape(Qt::CursorShape& shape, QString& iconName, int& hotX, int& hotY, QPointF scenePos) {
    ZoomView::cursorShape(shape, iconName, hotX, hotY, scenePos);
    // The panning hands win, and without selection only the zoom view's cursor applies.
    if (shape != Qt::ArrowCursor || !selectionEnabled) return;
    // Checked before the zones so that the cross stays while a selection is drawn, whatever zone
    // is set.
    if (creating) {
        shape = Qt::CrossCursor;
        return;
    }
    switch (hoverZone) {
    case kZoneOutside: shape = Qt::CrossCursor; break;
    case kZoneInside: shape = dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor; break;
    case kZoneLeft:
    case kZoneRight: shape = Qt::SizeHorCursor; break;
    case kZoneTop:
    case kZoneBottom: shape = Qt::SizeVerCursor; break;
    case kZoneTopLeft:
    case kZoneBottomRight: shape = Qt::SizeFDiagCursor; break;
    case kZoneTopRight:
    case kZoneBottomLeft: shape = Qt::SizeBDiagCursor; break;
    default: break;
    }
}

// Queries

bool ZoomSelectView::mayStartOperation() { return ZoomView::mayStartOperation() && !dragging && !creating; }

// Once a selection exists, the left button belongs to moving, resizing and replacing it, not to
// panning.
bool ZoomSelectView::mayPanWithLeftButton() { return ZoomView::mayPanWithLeftButton() && !selectionValid; }

// Holds progress back during a drag that changed something and while the double-click wait of
// updatePreviewRect runs.
bool ZoomSelectView::progressMayShow() {
    return ZoomView::progressMayShow() && !changedByDrag && !previewRectPending;
}

// Mouse

void ZoomSelectView::handleMousePress(QMouseEvent* event, bool& handled) {
    // The base class may claim the press; `handled` then stops everything below, including the
    // acceptance of the event.
    ZoomView::handleMousePress(event, handled);
    if (handled || !mayStartOperation() || !selectionEnabled) return;
    if (event->button() == Qt::LeftButton) {
        const QPoint pixel = imagePixel(event->pos());
        switch (hoverZone) {
        case kZoneOutside:
            if (!sceneRect().contains(QPointF(pixel))) break;
            // Emitted while the old selection is still in place. The slot records the press time,
            // from which updatePreviewRect later decides whether to wait for a double click.
            if (selectionValid) emit selectionAboutToBeResetOnLeftPress();
            creating = true;
            geometryDrag = true;
            // Discarding an existing rectangle already counts as a change, so the release reports
            // it even if the mouse did not move.
            changedByDrag = selection.isValid();
            dragAnchor = pixel;
            selectionValid = false;
            // An empty rectangle at the pressed point: its right edge is one less than its left,
            // so the width is 0.
            selection = QRect(pixel, pixel - QPoint(1, 1));
            emit selectionChanged(true);
            if (changedByDrag) emit selectionMoved();
            reportMouseCoords(QPointF(pixel));
            break;
        case kZoneInside:
            dragging = true;
            geometryDrag = false;
            // Keeps the grabbed point under the pointer: a press at 25 on a selection starting at
            // 10 stores 15, which moveOrResize subtracts again.
            dragAnchor = pixel - selection.topLeft();
            updateCursor(false, mapToScene(event->pos()));
            break;
        case kZoneLeft:
        case kZoneRight:
        case kZoneTop:
        case kZoneBottom:
        case kZoneTopLeft:
        case kZoneTopRight:
        case kZoneBottomLeft:
        case kZoneBottomRight:
            dragging = true;
            // Size changes set this flag and plain moves clear it; while it is set, arriving
            // previews are stored but not shown.
            geometryDrag = true;
            break;
        default: break;
        }
        // A preview area that exists stays shown while the view pans or a bar is held.
        if (!(selectionIsPreviewArea() && selectionValid && (panning || scrollBarsPressed > 0))) {
            setUseAlt(false);
            refreshMouseCoords();
        }
        updateOverlay();
        // The release compares this time with kQuickReleaseMs to tell a click from a longer press.
        stopwatchStart(pressTime);
    }
    syncDependentViews();
    event->accept();
}

void ZoomSelectView::mouseMoveEvent(QMouseEvent* e) {
    ZoomView::mouseMoveEvent(e);
    if (!srcImageItem || (!dragging && !creating)) return;
    const QPoint pixel = imagePixel(e->pos());
    // A new selection's anchor is the pressed pixel; a moved one's the offset into it.
    const bool moved = creating && !dragging ? pixel != dragAnchor : pixel - selection.topLeft() != dragAnchor;
    // Entered at the first real movement of a drag; the flag then keeps selectionMoved from being
    // sent again until the next one.
    if (!changedByDrag && moved) {
        changedByDrag = true;
        updateCursor(false, mapToScene(e->pos()));
        updateOverlay();
        syncDependentViews();
        emit selectionMoved();
    }
    if (dragging) {
        moveOrResize(pixel);
        emit selectionChanged(true);
        reportMouseCoords(QPointF(pixel));
        return;
    }
    const int w = frameSize().width();
    const int h = frameSize().height();
    // The limit comes from the last style; without styles the frame alone bounds the drag.
    const bool limited = !selectionStyles.isEmpty();
    const QSize limit = limited ? selectionStyles.last().sizeLimit : QSize();
    // Clamps the pointer to the frame and to maxSize around the anchor. Anchor 100, limit 50 and a
    // frame of 400 allow 50 to 150, so a pointer at 170 counts as 150 and 50 pixels, 100 to 149,
    // are selected. The upper bound is the size itself because the position is an exclusive edge.
    const auto bound = [&](int anchor, int pos, int maxSize, int size) {
        const int lo = limited ? std::max(0, anchor - maxSize) : 0;
        const int hi = limited ? std::min(anchor + maxSize, size) : size;
        return pos < lo ? lo : std::min(pos, hi);
    };
    const int cx = bound(dragAnchor.x(), pixel.x(), limit.width(), w);
    const int cy = bound(dragAnchor.y(), pixel.y(), limit.height(), h);
    // Smaller value plus absolute distance lets the drag go in any direction: anchor 100 and
    // pointer 80 select 80 to 99.
    const int x1 = std::min(dragAnchor.x(), cx);
    const int y1 = std::min(dragAnchor.y(), cy);
    selection = QRect(QPoint(x1, y1),
                      QPoint(x1 + std::abs(cx - dragAnchor.x()) - 1, y1 + std::abs(cy - dragAnchor.y()) - 1));
    // Valid from the first move, however small; a rectangle below the minimum is discarded at the
    // release.
    selectionValid = true;
    emit selectionChanged(true);
    reportMouseCoords(QPointF(pixel));
}

void ZoomSelectView::moveOrResize(QPoint pixel) {
    const int w = frameSize().width();
    const int h = frameSize().height();
    if (hoverZone == kZoneInside) {
        // A move keeps the size and stops at the frame: 400 wide with a selection of 100 gives at
        // most 300 for the left edge. The inner max() covers a selection larger than the frame, as
        // std::clamp must not get an upper bound below the lower one.
        const int left = std::clamp(pixel.x() - dragAnchor.x(), 0, std::max(0, w - selection.width()));
        const int top = std::clamp(pixel.y() - dragAnchor.y(), 0, std::max(0, h - selection.height()));
        selection.moveTo(left, top);
        return;
    }
    const bool limited = !selectionStyles.isEmpty();
    const QSize limit = limited ? selectionStyles.last().sizeLimit : QSize();
    // Works with exclusive right and bottom edges, so that r - l is the width; the last step
    // converts back to QRect's inclusive form.
    int l = selection.left();
    int r = selection.right() + 1;
    int t = selection.top();
    int b = selection.bottom() + 1;
    const int z = hoverZone;
    // Each edge is clamped so that the size stays within the last style's limit.
    const auto clampEdge = [](int value, int lo, int hi) { return std::max(lo, std::min(value, hi)); };
    // The opposite edge stays fixed, and the dragged one may cross it. With r = 200, a limit of 50
    // and a frame of 400 wide, the left edge can go from 151 to 249. In clampEdge the lower bound
    // wins should it exceed the upper one.
    if (z == kZoneLeft || z == kZoneTopLeft || z == kZoneBottomLeft)
        l = limited ? clampEdge(pixel.x(), std::max(0, r - limit.width() + 1), std::min(r - 1 + limit.width(), w - 1))
                    : clampEdge(pixel.x(), 0, w - 1);
    if (z == kZoneRight || z == kZoneTopRight || z == kZoneBottomRight)
        r = limited ? clampEdge(pixel.x(), std::max(0, l - limit.width() + 1), std::min(l + limit.width(), w) - 1)
                    : clampEdge(pixel.x(), 0, w - 1);
    if (z == kZoneTop || z == kZoneTopLeft || z == kZoneTopRight)
        t = limited ? clampEdge(pixel.y(), std::max(0, b - limit.height() + 1), std::min(b - 1 + limit.height(), h - 1))
                    : clampEdge(pixel.y(), 0, h - 1);
    if (z == kZoneBottom || z == kZoneBottomLeft || z == kZoneBottomRight)
        b = limited ? clampEdge(pixel.y(), std::max(0, t - limit.height() + 1), std::min(t + limit.height(), h) - 1)
                    : clampEdge(pixel.y(), 0, h - 1);
    bool swapped = false;
    // If the left edge was pulled to 230 past a right edge at 200, the selection becomes 200 to
    // 230 and the drag goes on with the right handle. Without the new zone, the next move would
    // pull the wrong edge.
    if (l > r) {
        std::swap(l, r);
        // Left and right handles trade places.
        static constexpr int kAcross[11] = {0, 1, 2, 4, 3, 5, 6, 8, 7, 10, 9};
        // The table is indexed with the zone's value and has to follow any renumbering of the zone
        // constants.
        hoverZone = kAcross[hoverZone];
        swapped = true;
    }
    // Tested independently of the horizontal swap, since a corner can cross both opposite edges in
    // one step.
    if (t > b) {
        std::swap(t, b);
        // Top and bottom handles trade places.
        static constexpr int kDown[11] = {0, 1, 2, 3, 4, 6, 5, 9, 10, 7, 8};
        hoverZone = kDown[hoverZone];
        swapped = true;
    }
    selection = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
    // The zone changed without the pointer leaving the handle, so the diagonal cursor has to be
    // turned here.
    if (swapped) updateCursor(false, lastMouseScenePos);
}

void ZoomSelectView::mouseReleaseEvent(QMouseEvent* e) {
    ZoomView::mouseReleaseEvent(e);
    if (!selectionEnabled) return;
    // Remembered before selectionChanged is emitted, because its slot may replace previewRect.
    const QRect oldPreview = previewRect;
    if (e->button() == Qt::LeftButton && (dragging || creating)) {
        // The flags are cleared before the signal, so that its slots already find the drag
        // finished; the one still needed is kept in a local.
        const bool changed = changedByDrag;
        geometryDrag = false;
        dragging = false;
        changedByDrag = false;
        creating = false;
        // Too small a rectangle counts as no selection, which makes a plain click outside clear
        // the old one.
        if (selection.width() < minimumSelectionWidth() || selection.height() < minimumSelectionHeight()) {
            selectionValid = false;
            selection = QRect(0, 0, -1, -1);
        }
        const QPointF scenePos = mapToScene(e->pos());
        updateHoverZone(scenePos);
        updateCursor(false, scenePos);
        if (changed) emit selectionChanged(false);
    }
    // Must come after the signal above: updatePreviewRect reads this flag there to start the
    // double-click wait.
    resetPressPending = false;
    if (e->button() == Qt::LeftButton || e->button() == Qt::MiddleButton) {
        // An unchanged area means the existing preview still fits and may be shown again. A quick
        // release is likewise reported just in this case, when the click had no effect on the
        // area.
        if (effectivePreviewRect(oldPreview) == effectivePreviewRect(previewRect)) {
            setUseAlt(previewMayShow());
            if (stopwatchElapsedMs(pressTime) <= kQuickReleaseMs) emit mouseQuicklyReleasedWithoutChangingSelection();
        }
        refreshMouseCoords();
    }
    syncDependentViews();
    updateOverlay();
    e->accept();
}

void ZoomSelectView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!selectionEnabled || e->button() != Qt::LeftButton) {
        ZoomView::mouseDoubleClickEvent(e);
        return;
    }
    // Qt delivers the double click in place of the second press, so handleMousePress does not see
    // it as a press of its own.
    putSelection(e->pos());
    e->accept();
    // The double click settles the preview rectangle that a reset press left pending.
    previewRectTimer.stop();
    previewRectPending = false;
    updateOverlay();
}

void ZoomSelectView::onMenuIconClicked(QGraphicsSceneMouseEvent* e) { emit menuRequested(mapFromGlobal(e->screenPos())); }

void ZoomSelectView::onPutSelectionActionTriggered() {
    // The position travels in the action's data. A call that does not come from a QAction finds no
    // sender of that type and does nothing.
    if (auto* action = qobject_cast<QAction*>(sender())) putSelection(action->data().toPoint());
}

// Preview rectangle

QRect ZoomSelectView::effectivePreviewRect(const QRect& rect) const {
    // With a blend mask just the part inside the mask's rectangle matters, so two preview
    // rectangles that differ outside it count as equal.
    if (drawer && drawer->blendMask()) return rect.intersected(drawer->blendMaskRect());
    return rect;
}

void ZoomSelectView::updatePreviewRect() {
    const bool wasPending = previewRectPending;
    const QRect oldRect = previewRect;
    QRect rect;
    // Two sources: the selection itself when it serves as preview area, otherwise the visible area
    // plus a margin.
    if (selectionIsPreviewArea() && selectionValid) {
        rect = selection;
    } else {
        // A secondary view starts from its first dependent view, so that both sides base the
        // rectangle on the same visible area.
        ZoomView* source = this;
        if (!primary && !dependentViews.isEmpty() && dependentViews.first().view)
            source = dependentViews.first().view;
        QRectF base = source->visibleArea(kPreviewMargin);
        // Linked views widen the area by half of the largest secondary view on each side. One
        // showing 200 x 100 adds 100 left and right and 50 above and below.
        if (linked) {
            double widest = 0;
            double tallest = 0;
            for (const DependentView& entry : dependentViews) {
                ZoomView* view = entry.view;
                if (!view || view->isPrimary()) continue;
                const QRectF area = view->visibleArea(0);
                widest = std::max(widest, area.width());
                tallest = std::max(tallest, area.height());
                if (selectionValid && !selectionIsPreviewArea()) base = base.united(view->visibleArea(kPreviewMargin));
            }
            base.adjust(-widest / 2, -tallest / 2, widest / 2, tallest / 2);
        }
        // Rounded outwards to whole pixels and cut to the frame, with inclusive corners. An area
        // from 20.4 to 287.7 becomes 20 to 288, or 20 to 249 in a frame 250 wide.
        const QSize frame = frameSize();
        rect = QRect(QPoint(std::max(0, int(base.x())), std::max(0, int(base.y()))),
                     QPoint(std::min(int(std::ceil(base.x() + base.width())), frame.width() - 1),
                            std::min(int(std::ceil(base.y() + base.height())), frame.height() - 1)));
    }
    previewRect = rect;
    // Right minus left is one less than the pixel count, so the far lines stay within the last
    // column and row. updateOverlay uses the same formula and would move the frame if the two
    // differed.
    const QRectF frameRect(rect.left(), rect.top(), rect.right() - rect.left(), rect.bottom() - rect.top());
    previewFrameItem->setRect(frameRect);
    previewFrameDashItem->setRect(frameRect);

    // A press that dropped the selection may be the first half of a double click, so the new
    // rectangle is not announced yet. With an interval of 400 ms and 150 passed, the timer gets
    // 250. The primary view alone runs the timer; the others just note that they are waiting.
    if (resetPressPending && resetPressTime.isValid() && !selectionValid) {
        const qint64 passed = resetPressTime.msecsTo(QDateTime::currentDateTime());
        const int interval = QApplication::doubleClickInterval();
        if (passed < interval) {
            previewRectPending = true;
            if (primary) previewRectTimer.start(int(interval - passed));
            if (!wasPending) syncDependentViews();
            return;
        }
    }
    // One announcement, from the primary view, serves the whole group.
    if (primary) emit previewRectChanged(previewRect, editorPageIdx);
    updateOverlay();
    // Dependents that were brought in step before this recomputation hold the old rectangle.
    if (wasPending != previewRectPending || oldRect != previewRect) syncDependentViews();
}

void ZoomSelectView::onSelectionAboutToBeResetOnLeftPress() {
    const QSize frame = frameSize();
    // A preview that already covers the whole frame cannot change when the selection goes, so
    // there is nothing to wait for.
    if (!selectionIsPreviewArea() && previewRect == QRect(0, 0, frame.width(), frame.height())) return;
    resetPressPending = true;
    resetPressTime = QDateTime::currentDateTime();
    keepPreview = false;
    setUseAlt(false);
}

void ZoomSelectView::onDelayedSetPreviewRect() {
    // Cleared first; otherwise updatePreviewRect could enter the waiting branch again and not
    // announce the rectangle.
    resetPressPending = false;
    updatePreviewRect();
    previewRectPending = false;
    syncDependentViews();
    updateOverlay();
}

void ZoomSelectView::onOptionsChanged() { updatePreviewRect(); }

void ZoomSelectView::onSelectionChanged(Bool inProgress) {
    // Stored before the views are synchronised, because syncStateFrom copies it to the others.
    operationInProgress = inProgress;
    if (!inProgress && selectionValid && !mouseOver) alignScrollTo(this, 1);
    syncDependentViews();
    if (selectionItem) {
        selectionItem->setVisible(selectionValid);
        selectionItem->setAnchorRect(selection);
    }
    // During a drag the rectangle would be recomputed at every move, and during an image change
    // the frame size is still the old one; setSrcImage does it afterwards.
    if (!imageChanging && !operationInProgress) updatePreviewRect();
    updateOverlay();
}

void ZoomSelectView::onVisibleAreaChanged(Bool panInProgress) {
    // The visible area matters just as long as no selection serves as preview area. The preview is
    // off while panning, as its rectangle no longer fits, and returns when the pan has ended and
    // the rectangle is renewed.
    if (drawer && (!selectionIsPreviewArea() || !selectionValid)) {
        if (panInProgress) {
            setUseAlt(false);
        } else {
            updatePreviewRect();
            setUseAlt(previewMayShow());
        }
        syncDependentViews();
    }
    ZoomView::onVisibleAreaChanged(panInProgress);
}

// Previews

void ZoomSelectView::setPreviewImages(const Image* preview, const ImageWithLevels* previewFreq,
                                      const Image* previewMask, const Image* roughPreview, const QRect& rect) {
    if (!drawer) return;
    const QRect current = effectivePreviewRect(previewRect);
    // Previews are built for a rectangle that may have changed meanwhile, so a result is taken
    // only if it matches the current one. A null preview passes too, as it clears the old image.
    if (!preview || rect == current) {
        drawer->setPreviewImage(rect, preview);
        drawer->setPreviewFreqImage(previewFreq);
        drawer->setPreviewMaskImage(previewMask);
        setUseAlt(previewMayShow() && !geometryDrag);
        const QPointF scenePos = mapToScene(viewport()->mapFromGlobal(QCursor::pos()));
        updateHoverZone(scenePos);
        updateCursor(false, scenePos);
    } else {
        // A preview of a rectangle that is no longer the current one.
        drawer->setPreviewImage(QRect(), nullptr);
        drawer->setPreviewMaskImage(nullptr);
    }
    // The rough image is set in both cases, even when the exact preview was dropped.
    setRoughAltImage(roughPreview);
    if (srcImageItem) srcImageItem->update();
    pushSettingsToDependents();
    updateOverlay();
}

void ZoomSelectView::onPreviewImageBuildingStateChanged(Int pageIdx, Bool isBuilding, Bool keep) {
    // Other pages and repeated reports are dropped, which saves the synchronisation below.
    if (pageIdx != editorPageIdx || (isBuilding == previewBuilding && keep == keepPreview)) return;
    previewBuilding = isBuilding;
    keepPreview = keep;
    // A running build hides the preview unless the old one is to be kept; with automatic preview
    // off or a resize under way it stays hidden in any case.
    setUseAlt(autoPreview && !(isBuilding && !keep) && !geometryDrag);
    pushSettingsToDependents();
    syncDependentViews();
    updateOverlay();
}

void ZoomSelectView::setAutoPreview(bool enabled) {
    if (!drawer || enabled == autoPreview) return;
    // Switching on during a build without a kept preview shows nothing yet; the report that the
    // build has ended turns it on.
    setUseAlt(enabled ? (!previewBuilding || keepPreview) : false);
    autoPreview = enabled;
    syncDependentViews();
    emit autoPreviewToggled(enabled);
}

void ZoomSelectView::setUseAlt(bool useAlt) {
    ZoomView::setUseAlt(useAlt);
    updateOverlay();
}

// Overlay and zoom

void ZoomSelectView::updateOverlay() {
    ZoomView::updateOverlay();
    if (!previewFrameItem) return;
    // One device pixel on screen.
    const double width = std::floor(devicePixelRatioF()) / currentZoomFactor();
    // The pen is measured in scene units and grows with the zoom, so the width is divided by it:
    // at zoom 4 and ratio 1 it is 0.25. Pens are replaced just when the width differs, to spare
    // repaints.
    if (previewFrameItem->pen().widthF() != width) {
        for (QGraphicsRectItem* item : {previewFrameItem, previewFrameDashItem}) {
            QPen pen = item->pen();
            pen.setWidthF(width);
            item->setPen(pen);
        }
    }
    const QRectF frameRect(previewRect.left(), previewRect.top(), previewRect.right() - previewRect.left(),
                           previewRect.bottom() - previewRect.top());
    const QRectF now = previewFrameItem->rect();
    // The tolerance is purely relative, so zero matches nothing but zero.
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b)); };
    if (!near(now.x(), frameRect.x()) || !near(now.y(), frameRect.y()) || !near(now.width(), frameRect.width()) ||
        !near(now.height(), frameRect.height())) {
        previewFrameItem->setRect(frameRect);
        previewFrameDashItem->setRect(frameRect);
    }
    if (drawer) {
        // The icon hangs at the top centre of the viewport. Its place in the scene changes with
        // every scroll or zoom and is computed anew each time; setPosition returns early if it
        // stayed the same.
        const QPointF top = mapToScene(QPoint(viewport()->width() / 2, 0));
        menuIconItem->setPosition(4, top.x(), top.y());
        menuIconItem->setText(menuIconText);
    }
}

void ZoomSelectView::applyZoom() {
    // With a selection the zoom keeps its centre in the middle of the view, unless the Alt key is
    // held.
    if (selectionValid && !altKeyPressed) {
        const double s = viewScale();
        updateScrollBarPolicy();
        // scale() multiplies onto the present transform, so that has to be reset first.
        resetTransform();
        scale(s, s);
        centreOnSelection();
        return;
    }
    ZoomView::applyZoom();
}

void ZoomSelectView::onZoomApplied() {
    ZoomView::onZoomApplied();
    // The label divides its box by this factor, so its bounds stay right at the new zoom.
    menuIconItem->setScale(transform().m11());
}

void ZoomSelectView::resizeEvent(QResizeEvent* e) {
    ZoomView::resizeEvent(e);
    if (!destroying) updateOverlay();
}

void ZoomSelectView::updateDPI() {
    ZoomView::updateDPI();
    // Drops the caption pixmaps, which were rendered for the former pixel ratio.
    if (selectionItem) selectionItem->refreshForScreen();
}

// Synchronisation

bool ZoomSelectView::event(QEvent* e) {
    if (e->type() == QEvent::Type(syncEventType()) && selectionValid) {
        // Value 0 centres on the selection in any case; value 1 does so just for a view that
        // follows it, and only when no part of it is visible. The base class still gets the event.
        const int value = static_cast<SyncDependentViewsStateEvent*>(e)->value;
        if (value == 0) {
            centreOnSelection();
        } else if (value == 1 && followsSelectionOnSync()) {
            const QRectF visible(mapToScene(QPoint(0, 0)), mapToScene(QPoint(viewport()->width(), viewport()->height())));
            if (!visible.intersects(QRectF(selection.left(), selection.top(), selection.width(), selection.height())))
                centreOnSelection();
        }
    }
    return ZoomView::event(e);
}

void ZoomSelectView::syncStateFrom(ZoomView* from, const DependentView& entry) {
    auto* other = qobject_cast<ZoomSelectView*>(from);
    if (other) {
        // Taken over ahead of the base call, so that whatever it sets off in this view already
        // sees the sender's pending state.
        resetPressPending = other->resetPressPending;
        resetPressTime = other->resetPressTime;
        previewRectPending = other->previewRectPending;
    }
    ZoomView::syncStateFrom(from, entry);
    if (!other) return;
    // The old values are kept to find out whether anything changed. onSelectionChanged
    // synchronises the dependent views again, so without the comparison two views listing each
    // other would go on signalling.
    const QRect oldSelection = selection;
    const bool oldValid = selectionValid;
    const bool oldInProgress = operationInProgress;
    selection = other->selection;
    selectionValid = other->selectionValid;
    operationInProgress = other->operationInProgress;
    dragging = other->dragging;
    geometryDrag = other->geometryDrag;
    changedByDrag = other->changedByDrag;
    creating = other->creating;
    menuIconText = other->menuIconText;
    // The preview rectangle belongs to the image and is shared just between views that share
    // images.
    if (entry.syncImages) previewRect = other->previewRect;
    previewBuilding = other->previewBuilding;
    keepPreview = other->keepPreview;
    captionLabel->setMainText(other->captionLabel->mainCaption());
    autoPreview = other->autoPreview;
    if (selection != oldSelection || selectionValid != oldValid || operationInProgress != oldInProgress)
        emit selectionChanged(operationInProgress);
}

void ZoomSelectView::syncSettingsFrom(ZoomView* from, const DependentView& entry) {
    ZoomView::syncSettingsFrom(from, entry);
    auto* other = qobject_cast<ZoomSelectView*>(from);
    if (!entry.syncImages || !other) return;
    previewBuilding = other->previewBuilding;
    keepPreview = other->keepPreview;
    autoPreview = other->autoPreview;
}

QPoint ZoomSelectView::scrollPositionFor(ZoomView* from, int mode) {
    auto* other = qobject_cast<ZoomSelectView*>(from);
    // Gives the selection's centre in the other view's scroll coordinates: viewport position plus
    // scroll value, less the empty border of an image smaller than the viewport. A centre at 300
    // with scroll 120 gives 420; with scroll 0 and the image starting at 50 it gives 250.
    if (mode == 1 && other && other->selectionValid && !mouseOver) {
        const QRect& s = other->selection;
        const QPoint centre = other->mapFromScene(
            QPointF((s.left() + s.right() + 1) / 2.0, (s.top() + s.bottom() + 1) / 2.0));
        const QPoint origin = other->mapFromScene(QPointF(0, 0));
        return centre + QPoint(other->horizontalScrollBar()->value(), other->verticalScrollBar()->value()) -
               QPoint(std::max(0, origin.x()), std::max(0, origin.y()));
    }
    return ZoomView::scrollPositionFor(from, mode);
}

// Frame

void ZoomSelectView::detachOverlayItems() {
    // Deleting a graphics item deletes its children, so the overlay items must leave the image
    // item before it can be replaced. selectionItem may be null; the progress bar has to exist.
    for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(menuIconItem), static_cast<QGraphicsItem*>(previewFrameItem),
                                static_cast<QGraphicsItem*>(previewFrameDashItem),
                                static_cast<QGraphicsItem*>(selectionItem)})
        if (item) item->setParentItem(nullptr);
    progressBar->setParentItem(nullptr);
}

void ZoomSelectView::setSrcImage(const Image* src, const Image* mask, const QRect& maskRect, bool keepViewState) {
    // Keeps onSelectionChanged from computing a preview rectangle while the old frame is still in
    // place.
    imageChanging = true;
    if (srcImageItem) detachOverlayItems();
    if (!keepViewState) {
        selectionValid = false;
        selection = QRect(0, 0, -1, -1);
        emit selectionChanged(false);
    }
    ZoomView::setSrcImage(src, mask, maskRect, keepViewState);
    // The preview rectangle of the new frame, from its size and the view state it got.
    if (!keepViewState) updatePreviewRect();
    // As children of the image item the overlays share its coordinates, and their z values order
    // them among themselves: progress bar 3, frame 6, its dashes 6.5, menu icon 7, selection 9.
    if (srcImageItem) {
        previewFrameItem->setParentItem(srcImageItem);
        previewFrameItem->setZValue(6);
        previewFrameDashItem->setParentItem(srcImageItem);
        previewFrameDashItem->setZValue(6.5);
        menuIconItem->setParentItem(srcImageItem);
        menuIconItem->setZValue(7);
        if (selectionItem) {
            selectionItem->setParentItem(srcImageItem);
            selectionItem->setZValue(9);
        }
        progressBar->setParentItem(srcImageItem);
        progressBar->setZValue(3);
    }
    imageChanging = false;
}

}  // namespace brelka
