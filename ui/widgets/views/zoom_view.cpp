/*
 * Shows one image as an item in a scene and keeps its zoom step, scroll position, labels and
 * drawer settings in step with a list of dependent views. A zoom change sets zoomIndex and goes
 * through applyZoomAndSync(), which rescales the view, refreshes the overlay, reports the visible
 * area and pushes the state to the dependents. Scrolling and panning enter at updateVisibleArea(),
 * which emits only on a real change. The counters zoomChanging, scrollPolicyGuard and syncDepth
 * stop these paths from calling each other without end. Until setSrcImage() has received an image
 * there is no frame item, and most operations return early or only store their value.
 */
#include "ui/widgets/views/zoom_view.h"

#include "engine/core/image.h"
#include "ui/common/utilities.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/views/display_levels.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/scene_items.h"
#include "ui/widgets/views/view_labels.h"

#include <QApplication>
#include <QCursor>
#include <QGestureEvent>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPanGesture>
#include <QPinchGesture>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace brelka {

namespace {

// Shared by all views. The constructor and syncEventType() both pass it to
// registerEventTypeOnce(), so the number is set whether an event or a view comes first.
int gSyncEventType = 0;

// QRect's right edge is left + width - 1, so a one-pixel rectangle has right == left and passes,
// while the "no mask" value QRect(0, 0, -1, -1) has right == -2 and fails.
bool validMaskRect(const QRect& r) { return r.right() >= r.left() && r.bottom() >= r.top(); }

}  // namespace

ZoomView::ZoomView(QWidget* parent, Int editorPageIdx, bool primary, bool linked)
    : QGraphicsView(parent), DPICapable(this), primary(primary), editorPageIdx(editorPageIdx), linked(linked) {
    // The labels start as top-level scene items, since there is no frame item yet; setSrcImage()
    // hangs them on it.
    modeLabel = new ZoomViewLabelGraphicsItem(this, nullptr, &scene);
    progressBar = new ZoomViewProgressBar(nullptr, this);
    progressBar->setVisible(false);
    captionLabel = new ZoomViewLabelGraphicsItem(this, nullptr, &scene);
    captionLabel->hide();
    // Captions take no presses: they go through to the icons and the view.
    modeLabel->setAcceptedMouseButtons(Qt::NoButton);
    captionLabel->setAcceptedMouseButtons(Qt::NoButton);

    setScene(&scene);
    setMouseTracking(true);
    viewport()->grabGesture(Qt::PanGesture);
    viewport()->grabGesture(Qt::PinchGesture);
    // applyZoom() corrects the scroll bars itself. With an anchor of Qt's own active, resetting
    // and scaling the transform would move the content a second time.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setContextMenuPolicy(Qt::CustomContextMenu);
    onStylistStyleChanged();
    setFrameStyle(0);

    // No image is set yet, so both bars are switched off here, and the zoom pass that a changed
    // policy asks for returns at once.
    updateScrollBarPolicy();
    registerEventTypeOnce(gSyncEventType);

    blendMaskFrame = scene.addRect(QRectF(), QPen(Qt::gray, 0, Qt::DashLine), Qt::NoBrush);
    blendMaskFrame->setPen([] {
        QPen pen(Qt::gray, 0, Qt::DashLine);
        pen.setCosmetic(true);
        return pen;
    }());
    blendMaskFrame->hide();

    // A held slider counts as panning: updateVisibleArea() reports it as such, and the mode label
    // and progress bar stay hidden meanwhile.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QScrollBar::sliderPressed, this, &ZoomView::onScrollBarPressed);
        connect(bar, &QScrollBar::sliderReleased, this, &ZoomView::onScrollBarReleased);
    }
    connect(this, &ZoomView::visibleAreaChanged, this, &ZoomView::onVisibleAreaChanged);
    if (ApplicationStylist* stylist = ApplicationStylist::current())
        connect(stylist, &ApplicationStylist::styleApplied, this, &ZoomView::onStylistStyleChanged);
}

ZoomView::~ZoomView() {
    releaseDrawer();
    // From here on updateVisibleArea(), resizeEvent() and scrollContentsBy() do nothing, so taking
    // the scene apart emits no area changes and syncs no views.
    destroying = true;
    // The bar deletes its own items, which may sit on the frame item.
    delete progressBar;
    progressBar = nullptr;
    dependentViews.clear();
    // Drops the pointers only; the icons are scene items and are deleted by scene.clear() below.
    interactiveItems.clear();
    // The scene items refer to the drawer and this view; take them down first.
    scene.clear();
    // scene.clear() has deleted these items. The null pointers make a late call such as
    // updateModeLabel() return instead of touching them.
    srcImageItem = nullptr;
    modeLabel = nullptr;
    captionLabel = nullptr;
    blendMaskFrame = nullptr;
}

// Returns -1 for an index outside the step table.
double ZoomView::zoomFactor(int index) {
    if (index < 0 || index >= zoomStepCount()) return -1;
    return kZoomSteps[size_t(index)];
}

// Compares plain differences, not ratios, and moves on only when strictly nearer, so a tie keeps
// the lower index: between steps of 1 and 2, a factor of 1.5 would give the index of 1.
int ZoomView::nearestZoomIndex(double factor) {
    int best = 0;
    for (int i = 1; i < zoomStepCount(); ++i)
        if (std::abs(kZoomSteps[size_t(i)] - factor) < std::abs(kZoomSteps[size_t(best)] - factor)) best = i;
    return best;
}

int ZoomView::syncEventType() {
    registerEventTypeOnce(gSyncEventType);
    return gSyncEventType;
}

// Zoom factors count device pixels per image pixel, while the view transform works in logical
// pixels. Factor 1 on a display with ratio 2 gives 0.5, so one image pixel still covers one device
// pixel.
double ZoomView::viewScale() const { return currentZoomFactor() / devicePixelRatioF(); }

// Without an image the size is 0 x 0, which makes the range checks in reportMouseCoords() reject
// any position.
QSize ZoomView::frameSize() const {
    if (!srcImage) return QSize(0, 0);
    return QSize(int(srcImage->width()), int(srcImage->height()));
}

QPointF ZoomView::cursorScenePos() const { return lastMouseScenePos; }

// Zoom steps

void ZoomView::zoomIn() {
    // The last index that can still grow is count - 2: with five steps, 3 becomes 4 and 4 returns
    // here.
    if (zoomIndex > zoomStepCount() - 2) return;
    ++zoomIndex;
    // Emitted before the transform changes, so a slot sees the new index but still the old scale.
    emit zoomIndexChanged(zoomIndex);
    applyZoomAndSync();
}

void ZoomView::zoomOut() {
    if (zoomIndex <= 0) return;
    --zoomIndex;
    emit zoomIndexChanged(zoomIndex);
    applyZoomAndSync();
}

// An index that is out of range or already current is ignored without a signal, which also ends
// loops between a zoom control and the view.
void ZoomView::changeZoom(int index) {
    if (index < 0 || index >= zoomStepCount() || index == zoomIndex) return;
    zoomIndex = index;
    emit zoomIndexChanged(zoomIndex);
    applyZoomAndSync();
}

void ZoomView::copyZoomFrom(ZoomView* other) {
    if (!other || other->zoomIndex == zoomIndex) return;
    zoomIndex = other->zoomIndex;
    emit zoomIndexChanged(zoomIndex);
    applyZoomAndSync();
}

// Picks the highest step at which the whole frame fits the widget, optionally capped by maxZoomK,
// where -1 means no cap.
void ZoomView::zoomFit(double maxZoomK) {
    if (!srcImageItem) return;
    // Before the first paint, or while hidden, the widget may not have its final size. The request
    // is stored, a later one replacing it, and is run from paintEvent(), resizeEvent() or
    // showEvent().
    if (!isVisible() || !firstPaintDone) {
        zoomFitPending = true;
        zoomFitMaxZoom = maxZoomK;
        return;
    }
    const QRectF frame = srcImageItem->boundingRect();
    const double ratio = devicePixelRatioF();
    // Stays 0 when no step fits, so a huge frame gets the first step.
    int winner = 0;
    for (int i = zoomStepCount() - 1; i >= 0; --i) {
        const double k = kZoomSteps[size_t(i)];
        if (maxZoomK != -1 && k > maxZoomK) continue;
        // Measured against the widget, not the viewport, so scroll bars shown now do not reduce
        // the space. A 4000 x 3000 frame at ratio 1 in a 1000 x 800 widget fails at 0.5 (2000
        // wide) and fits at 0.25 (1000 x 750).
        if (frame.height() * k / ratio <= height() && frame.width() * k / ratio <= width()) {
            winner = i;
            break;
        }
    }
    if (winner != zoomIndex) {
        zoomIndex = winner;
        emit zoomIndexChanged(zoomIndex);
        applyZoomAndSync();
    }
}

void ZoomView::applyZoomAndSync() {
    if (!srcImageItem) return;
    // While this is raised, updateVisibleArea() stays silent and updateScrollBarPolicy() starts no
    // further zoom pass, so the half-finished scroll states in between are not reported.
    ++zoomChanging;
    applyZoom();
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    // The pointer has not moved, but another image pixel now lies under it. A made-up move without
    // buttons refreshes the scene position, the pixel report, and the hover zone and cursor when
    // no operation is running.
    QMouseEvent move(QEvent::MouseMove, cursor, viewport()->mapToGlobal(cursor), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    mouseMoveEvent(&move);
    onZoomApplied();
    updateOverlay();
    // Has to be lowered before the next call, which would otherwise return without reporting the
    // new area.
    --zoomChanging;
    updateVisibleArea();
    // Needed besides the sync in updateVisibleArea(): when the whole frame is visible before and
    // after the zoom, the area is unchanged and nothing is synced there.
    syncDependentViews();
    // A linked secondary view follows the scroll position of the first view it depends on.
    if (!primary && linked && !dependentViews.isEmpty()) alignScrollTo(dependentViews.first().view, 1);
}

void ZoomView::applyZoom() {
    const double s = viewScale();
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    // Wheel zooming keeps the image point under the cursor in place. A linked secondary view is
    // left out because applyZoomAndSync() aligns its scroll position to another view afterwards.
    if (anchorUnderMouse && (primary || !linked) && viewport()->rect().contains(cursor)) {
        // Taken before the bars and the transform change. If the point sat at x = 100 and lands at
        // 250 after scaling, the bar moves on by 150 and the point is back at 100. In
        // right-to-left layouts the horizontal bar runs the other way, hence the swapped sign.
        const QPoint before = mapFromScene(lastMouseScenePos);
        updateScrollBarPolicy();
        resetTransform();
        scale(s, s);
        const QPoint after = mapFromScene(lastMouseScenePos);
        const int dx = isRightToLeft() ? before.x() - after.x() : after.x() - before.x();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + after.y() - before.y());
    } else {
        // Otherwise the viewport centre is held, by lending Qt the centre anchor for this one
        // change and then restoring the previous one.
        const ViewportAnchor previous = transformationAnchor();
        setTransformationAnchor(QGraphicsView::AnchorViewCenter);
        updateScrollBarPolicy();
        resetTransform();
        scale(s, s);
        setTransformationAnchor(previous);
    }
}

void ZoomView::onZoomApplied() {
    updateModeLabel();
    captionLabel->setScale(transform().m11());
}

// Decides in advance which bars the scaled frame needs and sets them to always on or always off,
// so Qt does not switch them by itself in the middle of a zoom.
void ZoomView::updateScrollBarPolicy() {
    // Changing a policy can resize the viewport, and resizeEvent() calls this method again; the
    // guard ends that recursion.
    if (scrollPolicyGuard > 0) return;
    ++scrollPolicyGuard;
    bool horizontal = false;
    bool vertical = false;
    if (srcImageItem && !scrollBarsHidden) {
        const int e = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // Adds the extent of a bar already shown back in, giving the room there would be without
        // bars. A viewport of 785 beside a bar of 15 counts as 800.
        const int availableW =
            viewport()->width() + (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? e : 0);
        const int availableH =
            viewport()->height() + (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? e : 0);
        const double s = viewScale();
        const QSize frame = frameSize();
        const double w = frame.width() * s;
        const double h = frame.height() * s;
        // A bar on one axis takes room from the other. With 800 x 600 available, an extent of 15
        // and a frame scaled to 900 x 590, the width needs a bar, and the remaining 585 is then
        // too low for 590, so both appear.
        if (w > availableW) {
            horizontal = true;
            vertical = h > availableH - e;
        } else if (h > availableH) {
            vertical = true;
            horizontal = w > availableW - e;
        }
    }
    const Qt::ScrollBarPolicy hPolicy = horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    const Qt::ScrollBarPolicy vPolicy = vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    const bool changed = hPolicy != horizontalScrollBarPolicy() || vPolicy != verticalScrollBarPolicy();
    setHorizontalScrollBarPolicy(hPolicy);
    setVerticalScrollBarPolicy(vPolicy);
    --scrollPolicyGuard;
    // The changed viewport needs a new scroll position. Inside a running zoom the caller is
    // already handling that; the pass started here raises zoomChanging and so cannot start
    // another.
    if (changed && zoomChanging == 0) applyZoomAndSync();
}

// The margin is in viewport pixels and is mapped along with the corners: 8 at a view scale of 2
// adds 4 image pixels on each side. The result is cut to the frame.
QRectF ZoomView::visibleArea(int margin) const {
    const QPointF topLeft = mapToScene(QPoint(-margin, -margin));
    const QPointF bottomRight = mapToScene(QPoint(viewport()->width() + margin, viewport()->height() + margin));
    const QSize frame = frameSize();
    QRectF area(topLeft, bottomRight);
    area.setLeft(std::max(0.0, area.left()));
    area.setTop(std::max(0.0, area.top()));
    area.setRight(std::min(double(frame.width()), area.right()));
    area.setBottom(std::min(double(frame.height()), area.bottom()));
    return area;
}

void ZoomView::updateVisibleArea() {
    if (zoomChanging > 0 || destroying) return;
    const QRectF area = visibleArea(0);
    const bool panInProgress = panning || scrollBarsPressed > 0;
    // The pan state counts as well as the area, so ending a pan without moving still notifies the
    // slots that show labels again.
    if (area == lastVisibleArea && panInProgress == lastPanInProgress) return;
    // Stored before emitting, so a slot that leads back here finds nothing changed and does not
    // emit again.
    lastVisibleArea = area;
    lastPanInProgress = panInProgress;
    emit visibleAreaChanged(panInProgress);
    syncDependentViews();
}

// Keeping views in step

ZoomView::SyncDependentViewsStateEvent::SyncDependentViewsStateEvent(int value, const QVector<ZoomView*>& list)
    : QEvent(QEvent::Type(ZoomView::syncEventType())), value(value) {
    views.reserve(list.size());
    // The event may wait in the queue while a view is destroyed; the QPointer then reads null and
    // is skipped on delivery.
    for (ZoomView* view : list) views.append(QPointer<ZoomView>(view));
}

// Queues the sync until control returns to the event loop. Qt's queue owns the event from then on.
// On delivery a value of 0 first lowers the sync depth of the listed views.
void ZoomView::postSyncEvent(QObject* receiver, int value, const QVector<ZoomView*>& views) {
    if (!receiver) return;
    QCoreApplication::postEvent(receiver, new SyncDependentViewsStateEvent(value, views), Qt::NormalEventPriority);
}

void ZoomView::syncDependentViews() {
    // A raised depth means another view is writing its state into this one. Returning here lets
    // two views list each other without a loop. It also means a sync is not passed down a chain: a
    // view listed only by this one gets nothing from this pass.
    if (syncDepth > 0) return;
    // Over a copy: a view taking the state may change the lists.
    const QVector<DependentView> entries = dependentViews;
    for (const DependentView& entry : entries) {
        ZoomView* view = entry.view;
        if (!view || view->syncDepth > 0) continue;
        ++view->syncDepth;
        view->syncStateFrom(this, entry);
        view->updateOverlay();
        --view->syncDepth;
    }
}

// Hands over images and display settings through syncSettingsFrom() alone, without the zoom, key
// and scroll part of syncStateFrom().
void ZoomView::pushSettingsToDependents() {
    const QVector<DependentView> entries = dependentViews;
    for (const DependentView& entry : entries) {
        ZoomView* view = entry.view;
        if (!view || view->syncDepth > 0) continue;
        ++view->syncDepth;
        view->syncSettingsFrom(this, entry);
        --view->syncDepth;
    }
}

void ZoomView::syncStateFrom(ZoomView* from, const DependentView& entry) {
    // The order matters: alignScrollTo() refuses views whose frame size or zoom index differs, so
    // the image and then the zoom have to match before any scrolling.
    syncSettingsFrom(from, entry);
    spaceKeyPressed = from->spaceKeyPressed;
    altKeyPressed = from->altKeyPressed;
    // Written directly, without panningStarted() or panningFinished(): the dependent view mirrors
    // the pan but did not start it.
    panning = from->panning;
    panningMode = from->panningMode;
    scrollBarsPressed = from->scrollBarsPressed;
    variantName = from->variantName;
    if (from->zoomIndex != zoomIndex) {
        zoomIndex = from->zoomIndex;
        emit zoomIndexChanged(zoomIndex);
        applyZoomAndSync();
    }
    // A mouse-following view scrolls to the pointer of the source, or to its viewport centre once
    // the pointer has left. Other views align by scroll position, but not while the source is
    // being resized, when its values are still changing.
    if (entry.followMouse && !from->hasSelection()) {
        if (from->mayPanWithLeftButton()) alignScrollTo(from, from->mouseOver ? 2 : 1);
    } else if (!from->resizing && entry.alignScroll) {
        alignScrollTo(from, entry.sameScrollValues ? 0 : 1);
    }
    if (drawer && from->drawer && drawer->useAlt != from->drawer->useAlt) {
        setUseAlt(from->drawer->useAlt);
        if (srcImageItem) updateModeLabel();
    }
    updateCursor(false, mapToScene(viewport()->mapFromGlobal(QCursor::pos())));
    // The copied pan flags can change what has to be reported even if no scroll bar moved. The
    // sync at its end returns at once, as this view's depth is raised during the call.
    updateVisibleArea();
}

void ZoomView::syncSettingsFrom(ZoomView* from, const DependentView& entry) {
    if (!entry.syncImages) return;
    // A source without an image clears this view too; the test before the call avoids repeated
    // resets when it is already empty.
    if (!from->drawer) {
        if (srcImage || drawer) setSrcImage(nullptr, nullptr, QRect(0, 0, -1, -1), false);
        return;
    }
    const AbstractDrawer& other = *from->drawer;
    bool changed = false;
    if (!drawer || drawer->sourceImage() != other.sourceImage()) {
        // Without keepViewState the frame item and the drawer are rebuilt, so the frequency and
        // preview images below are compared with those of a fresh drawer.
        setSrcImage(other.sourceImage(), other.blendMask(), other.blendMaskRect(), false);
        changed = true;
    }
    if (!drawer) return;
    if (drawer->sourceFreqImage() != other.sourceFreqImage()) {
        drawer->setSourceFreqImage(other.sourceFreqImage());
        changed = true;
    }
    if (drawer->previewImage() != other.previewImage() || drawer->previewRect() != other.previewRect()) {
        // Also forgets the preview's frequency image, which is copied next.
        drawer->setPreviewImage(other.previewRect(), other.previewImage());
        changed = true;
    }
    if (drawer->previewFreqImage() != other.previewFreqImage()) {
        drawer->setPreviewFreqImage(other.previewFreqImage());
        changed = true;
    }
    if (drawer->useAlt != other.useAlt) {
        setUseAlt(other.useAlt);
        changed = true;
    }
    // Compared before the assignments below, which would make both sides equal and lose the
    // repaint.
    changed = changed || alphaMode != from->alphaMode || updatingSrcFreqImage != from->updatingSrcFreqImage ||
              levelAdjustment != from->levelAdjustment;
    alphaMode = from->alphaMode;
    drawer->alphaMode = alphaMode;
    updatingSrcFreqImage = from->updatingSrcFreqImage;
    levelAdjustment = from->levelAdjustment;
    // Run even when the settings match, because newly copied images can give other display levels;
    // its result tells whether a repaint is due.
    const bool levelsChanged = drawer->computeDisplayLevels(levelAdjustment);
    if ((changed || levelsChanged) && srcImageItem) {
        srcImageItem->update();
        updateModeLabel();
        updateOverlay();
    }
}

// The smallest size among this view and the dependents that differ by at most one pixel per axis.
// Widths of 401 and 400 give 400; a view of 300 is left out.
QSize ZoomView::commonWidgetSize() const {
    int w = width();
    int h = height();
    for (const DependentView& entry : dependentViews) {
        const ZoomView* view = entry.view;
        if (!view || std::abs(view->width() - width()) > 1 || std::abs(view->height() - height()) > 1) continue;
        w = std::min(w, view->width());
        h = std::min(h, view->height());
    }
    return QSize(w, h);
}

void ZoomView::alignScrollTo(ZoomView* from, int mode) {
    if (!from || from->frameSize() != frameSize() || from->zoomIndex != zoomIndex) return;
    QScrollBar* hBar = horizontalScrollBar();
    QScrollBar* vBar = verticalScrollBar();
    // Mode 0 copies the bar values as they are, clamped to this view's range. Modes 1 and 2 bring
    // a reference point of the source to the centre here.
    if (mode == 0) {
        const int hValue = std::clamp(from->horizontalScrollBar()->value(), 0, hBar->maximum());
        const int vValue = std::clamp(from->verticalScrollBar()->value(), 0, vBar->maximum());
        if (hBar->value() != hValue) hBar->setValue(hValue);
        if (vBar->value() != vValue) vBar->setValue(vValue);
        return;
    }
    const QPoint reference = scrollPositionFor(from, mode);
    const QSize common = commonWidgetSize();
    // Turns the wanted centre into a bar value. A reference of 1000 in a viewport 401 wide, with
    // equal widget sizes, gives 1000 - 400 / 2 = 800. Subtracting the excess over the common size
    // keeps views one pixel apart from rounding to different positions.
    int hValue = reference.x() - (viewport()->width() - 1 - (width() - common.width())) / 2;
    int vValue = reference.y() - (viewport()->height() - 1 - (height() - common.height())) / 2;
    hValue = std::clamp(hValue, 0, hBar->maximum());
    vValue = std::clamp(vValue, 0, vBar->maximum());
    // No same-size dependent may be scrolled past its own end by the shared position.
    for (const DependentView& entry : dependentViews) {
        const ZoomView* view = entry.view;
        if (!view || std::abs(view->width() - width()) > 1 || std::abs(view->height() - height()) > 1) continue;
        // Maximum plus viewport is the content width, and subtracting the other viewport gives
        // that view's own maximum: 600 + 400 - 401 = 599, so this view stops at 599 too.
        hValue = std::min(hValue, hBar->maximum() + viewport()->width() - view->viewport()->width());
        vValue = std::min(vValue, vBar->maximum() + viewport()->height() - view->viewport()->height());
    }
    if (hBar->value() != hValue) hBar->setValue(hValue);
    if (vBar->value() != vValue) vBar->setValue(vValue);
}

// Returns a point of the source in its scrolled content coordinates: the selection centre for mode
// 1 if there is a selection, the last mouse position for mode 2, otherwise the viewport centre.
QPoint ZoomView::scrollPositionFor(ZoomView* from, int mode) {
    QPoint point;
    if (mode == 1 && from->hasSelection()) {
        point = from->mapFromScene(QRectF(from->selectionRect()).center());
    } else if (mode == 2) {
        point = from->mapFromScene(from->lastMouseScenePos);
    } else {
        const QSize common = from->commonWidgetSize();
        point = QPoint((from->viewport()->width() - 1 - (from->width() - common.width())) / 2,
                       (from->viewport()->height() - 1 - (from->height() - common.height())) / 2);
    }
    // A frame smaller than the viewport is centred in it; positions count from its origin.
    const QPoint origin = from->mapFromScene(QPointF(0, 0));
    // Subtracts the gap beside a centred small frame. A frame 300 wide in a viewport of 500 starts
    // at x = 100, so the mouse at 250 gives 150, the middle of the frame.
    return point + QPoint(from->horizontalScrollBar()->value(), from->verticalScrollBar()->value()) -
           QPoint(std::max(0, origin.x()), std::max(0, origin.y()));
}

// Brings p towards the top left corner of the viewport, by proportion. With 1000 pixels of frame
// width, 400 visible and a bar maximum of 1200, x = 300 gives 300 * 1200 / 600 = 600. An axis that
// is fully visible goes to 0, which also avoids dividing by zero.
void ZoomView::scrollToImagePoint(QPoint p) {
    const QRectF area = visibleArea(0);
    const QSize frame = frameSize();
    const double dw = frame.width() - area.width();
    const double dh = frame.height() - area.height();
    horizontalScrollBar()->setValue(dw > 0 ? int(p.x() * horizontalScrollBar()->maximum() / dw) : 0);
    verticalScrollBar()->setValue(dh > 0 ? int(p.y() * verticalScrollBar()->maximum() / dh) : 0);
    updateVisibleArea();
}

// Frame and settings

void ZoomView::releaseDrawer() {
    delete drawer;
    drawer = nullptr;
}

// With keepViewState an existing frame item and drawer stay and only the drawer's source is
// swapped, leaving zoom and scroll alone. Otherwise both are rebuilt and the zoom is applied
// again. The view stores the image pointers and does not delete the images.
void ZoomView::setSrcImage(const Image* src, const Image* mask, const QRect& maskRect, bool keepViewState) {
    if (srcImageItem && !keepViewState) {
        // Deleting a graphics item deletes its children, so everything that outlives the frame
        // item has to be detached first.
        for (QGraphicsItem* child : {static_cast<QGraphicsItem*>(blendMaskFrame),
                                     static_cast<QGraphicsItem*>(modeLabel), static_cast<QGraphicsItem*>(captionLabel)})
            child->setParentItem(nullptr);
        // The progress bar and the interactive items are the view's; keep them alive.
        progressBar->setParentItem(nullptr);
        for (QGraphicsItem* item : interactiveItems) item->setParentItem(nullptr);
        scene.removeItem(srcImageItem);
        delete srcImageItem;
        srcImageItem = nullptr;
        // Released after the item, which was constructed with a pointer to this drawer.
        releaseDrawer();
    }
    if (src) {
        if (drawer) {
            drawer->setSourceImage(src);
        } else {
            // A new drawer has to be given the view's current settings, including those set while
            // there was no image.
            drawer = new BresenhamDrawer(src);
            drawer->viewerMode = viewerMode;
            drawer->viewerSubMode = viewerSubMode;
            drawer->alphaMode = alphaMode;
            drawer->computeDisplayLevels(levelAdjustment);
        }
        if (!srcImageItem) srcImageItem = new SrcImageGraphicsItem(drawer, this, nullptr, &scene);
        drawer->setBlendMask(mask, maskRect);
        if (mask && mask->width() > 0 && validMaskRect(maskRect)) {
            blendMaskFrame->setRect(maskRect.left(), maskRect.top(), maskRect.right() - maskRect.left(),
                                    maskRect.bottom() - maskRect.top());
            blendMaskFrame->show();
        } else {
            blendMaskFrame->hide();
        }
    }
    // Has to precede frameSize(), which reads srcImage; the scene rectangle would otherwise keep
    // the size of the previous image.
    srcImage = src;
    const QSize frame = frameSize();
    scene.setSceneRect(0, 0, frame.width(), frame.height());
    updateScrollBarPolicy();
    mouseOver = mouseOver && src;
    // The position (-1, -1) reports "no pixel": what was under the mouse belongs to the old image.
    reportMouseCoords(QPointF(-1, -1));
    if (src) {
        // The z values set the stacking order over the frame: mask outline at 2, caption at 4,
        // mode label at 8.
        blendMaskFrame->setParentItem(srcImageItem);
        blendMaskFrame->setZValue(2);
        modeLabel->setParentItem(srcImageItem);
        modeLabel->setZValue(8);
        captionLabel->setParentItem(srcImageItem);
        captionLabel->setZValue(4);
        // The interactive items belong to the view and follow a replaced frame item.
        for (QGraphicsItem* item : interactiveItems) item->setParentItem(srcImageItem);
        if (keepViewState)
            syncDependentViews();
        else
            applyZoomAndSync();
    } else {
        syncDependentViews();
    }
    emit srcImageChanged(src);
    if (!keepViewState) updateModeLabel();
    if (srcImageItem) srcImageItem->update();
}

void ZoomView::setSourceFreqImage(const ImageWithLevels* image) {
    // Without a drawer the image is dropped, not remembered, so setSrcImage() has to come first.
    // Outside destruction the drawer exists only together with srcImageItem, so this test covers
    // both.
    if (!drawer) return;
    drawer->setSourceFreqImage(image);
    srcImageItem->update();
    syncDependentViews();
    updateModeLabel();
}

void ZoomView::setViewerMode(int mode, int subMode) {
    if (mode == viewerMode && subMode == viewerSubMode) return;
    // Stored even without a drawer; setSrcImage() passes the values to the next one it creates.
    viewerMode = mode;
    viewerSubMode = subMode;
    if (!drawer) return;
    drawer->viewerMode = mode;
    drawer->viewerSubMode = subMode;
    drawer->computeDisplayLevels(levelAdjustment);
    srcImageItem->update();
    updateModeLabel();
}

void ZoomView::setLevelAdjustment(int level) {
    if (level == levelAdjustment) return;
    levelAdjustment = level;
    if (drawer && drawer->computeDisplayLevels(levelAdjustment)) srcImageItem->update();
    syncDependentViews();
}

void ZoomView::setPanningEnabled(bool enabled) {
    // A request to disable panning during a pan is ignored, not postponed, so the caller has to
    // repeat it afterwards.
    if (enabled == panningEnabled || (!enabled && panning)) return;
    panningEnabled = enabled;
    updateCursor(false, lastMouseScenePos);
}

void ZoomView::setPanning(bool on) {
    if (on == panning) return;
    if (on) {
        panning = true;
        emit panningStarted();
        return;
    }
    if (srcImageItem) emit visibleAreaChanged(false);
    panning = false;
    syncDependentViews();
    emit panningFinished();
}

void ZoomView::setUseAlt(bool useAlt) {
    if (!drawer || drawer->useAlt == useAlt) return;
    drawer->useAlt = useAlt;
    srcImageItem->update();
    emit useAltToggled(useAlt);
}

void ZoomView::setRoughAltImage(const Image* image) {
    roughAltImage = image;
    emit roughAltImageChanged(image);
}

void ZoomView::setScrollBarsHidden(bool hidden) {
    if (hidden == scrollBarsHidden) return;
    scrollBarsHidden = hidden;
    updateScrollBarPolicy();
}

// Progress belongs to this view alone: unlike the variant name it is not copied in
// syncStateFrom(), so no sync follows.
void ZoomView::setProgress(int percent) {
    if (percent == progressValue) return;
    progressValue = percent;
    updateOverlay();
}

void ZoomView::setProgressVisible(bool visible) {
    if (visible == progressShown) return;
    progressShown = visible;
    updateOverlay();
}

void ZoomView::setVariantName(const QString& name) {
    if (name == variantName) return;
    variantName = name;
    updateOverlay();
    syncDependentViews();
}

void ZoomView::setUpdatingSrcFreqImage(Bool updating) {
    updatingSrcFreqImage = updating;
    if (!drawer) return;
    syncDependentViews();
    updateModeLabel();
}

void ZoomView::onPanningModeChanged(bool panningModeEnabled) {
    panningMode = panningModeEnabled;
    updateCursor(false, lastMouseScenePos);
    syncDependentViews();
}

void ZoomView::onAlphaModeChanged(bool useAlpha) {
    if (useAlpha == alphaMode) return;
    alphaMode = useAlpha;
    if (drawer) drawer->alphaMode = useAlpha;
    syncDependentViews();
    if (srcImageItem) srcImageItem->update();
}

void ZoomView::updateProgressBar(const QRectF& area) {
    if (!drawer) {
        progressBar->setVisible(false);
        return;
    }
    // setSrcImage() detaches the bar when it replaces the frame item and does not hang it back, so
    // this is done on each update.
    progressBar->setParentItem(srcImageItem);
    progressBar->setGeometry(area.intersected(visibleArea(0)), transform().m11());
    if (progressValue < 0)
        progressBar->setProgress(true, 100);
    else
        progressBar->setProgress(false, progressValue);
    progressBar->setVisible(progressMayShow());
}

void ZoomView::addInteractiveItem(const QString& iconName, const QString& toolTip, ZoomViewPixmapGraphicsItem** out,
                                  qreal z) {
    auto* item = new ZoomViewPixmapGraphicsItem(createPixmap(iconName), srcImageItem);
    // A child of the frame item is in the scene already. Without a frame item the icon is added at
    // top level, and setSrcImage() gives it a parent later.
    if (!srcImageItem) scene.addItem(item);
    item->setZValue(z);
    // The whole icon is clickable, its transparent gaps too.
    item->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    item->hide();
    item->setToolTip(toolTip);
    // Membership in this set is what makes the mouse handlers pass events on to the icon instead
    // of starting a pan.
    interactiveItems.insert(item);
    if (out) *out = item;
}

// Deletes the item, so the caller's pointer is no longer usable. It leaves the set first, because
// setSrcImage() and interactiveItemAt() use the raw pointers stored there.
void ZoomView::removeInteractiveItem(ZoomViewPixmapGraphicsItem* item) {
    if (!item) return;
    interactiveItems.remove(item);
    if (item->scene()) item->scene()->removeItem(item);
    delete item;
}

// Overlay, caption, cursor and pixel report

void ZoomView::updateOverlay() {
    if (!srcImage) captionLabel->hide();
}

bool ZoomView::progressMayShow() { return progressShown && !panning && scrollBarsPressed <= 0; }

void ZoomView::onVisibleAreaChanged(Bool) {
    updateModeLabel();
    updateOverlay();
}

void ZoomView::onScrollBarPressed() {
    ++scrollBarsPressed;
    // The area has not moved yet, but the pan state has changed, and that alone makes this emit.
    updateVisibleArea();
}

void ZoomView::onScrollBarReleased() {
    --scrollBarsPressed;
    updateVisibleArea();
}

void ZoomView::onStylistStyleChanged() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    // Falls back to a dark grey when there is no stylist or its colour is not valid.
    const QColor colour = stylist && stylist->colors().viewBackgroundColor.isValid()
                              ? stylist->colors().viewBackgroundColor
                              : QColor(0x3a, 0x3a, 0x3a);
    setBackgroundBrush(QBrush(colour, Qt::SolidPattern));
}

void ZoomView::updateModeLabel() {
    if (!modeLabel) return;
    if (!drawer) {
        modeLabel->hide();
        return;
    }
    modeLabel->setScale(transform().m11());
    // The label is placed at the lower right corner of the visible part of the frame, not of the
    // viewport, so it has to be moved again after each scroll, zoom or resize.
    const QRectF area = visibleArea(0);
    const QSize frame = frameSize();
    const double right = std::max(0.0, std::min(double(frame.width()), area.right()));
    const double bottom = std::max(0.0, std::min(double(frame.height()), area.bottom()));
    modeLabel->setPosition(3, right, bottom);
    if (viewerMode == 0) {
        modeLabel->hide();
        return;
    }
    QString text = channelName(viewerMode);
    if (updatingSrcFreqImage) text = tr("Updating - ") + text;
    modeLabel->setText(text);
    modeLabel->setVisible(!panning && scrollBarsPressed == 0);
}

void ZoomView::updateHoverZone(QPointF scenePos) { hoverZone = sceneRect().contains(scenePos) ? 0 : -1; }

// A running pan wins over the open hand, which is shown only while panning is enabled. The icon
// name and hot spot parameters are for overrides that choose Qt::BitmapCursor; updateCursor()
// ignores them for other shapes.
void ZoomView::cursorShape(Qt::CursorShape& shape, QString&, int&, int&, QPointF) {
    if (panning)
        shape = Qt::ClosedHandCursor;
    else if ((spaceKeyPressed || panningMode) && panningEnabled)
        shape = Qt::OpenHandCursor;
    else
        shape = Qt::ArrowCursor;
}

void ZoomView::updateCursor(bool refreshHover, QPointF scenePos) {
    // Callers reacting to a key or a pan state pass false and keep the zone found by the last
    // mouse move.
    if (refreshHover) updateHoverZone(scenePos);
    Qt::CursorShape shape = Qt::ArrowCursor;
    QString iconName;
    int hotX = 0;
    int hotY = 0;
    cursorShape(shape, iconName, hotX, hotY, scenePos);
    if (shape == Qt::BitmapCursor)
        viewport()->setCursor(QCursor(createPixmap(iconName), hotX, hotY));
    else
        viewport()->setCursor(createCursor(shape));
}

void ZoomView::pixelInfoAt(QPoint pos, float& r, float& g, float& b, float& a, int& bitDepth) {
    r = g = b = a = 0;
    bitDepth = srcImage ? int(srcImage->bitDepth()) : 0;
    // The position (-1, -1) leaves the channels at 0 and the bit depth at that of the image.
    if (drawer && pos != QPoint(-1, -1)) drawer->pixelAt(pos.x(), pos.y(), &r, &g, &b, &a, &bitDepth);
}

void ZoomView::reportMouseCoords(QPointF scenePos) {
    QPoint pos(int(scenePos.x()), int(scenePos.y()));
    const QSize frame = frameSize();
    // The lower bounds test the unrounded position, because int() cuts towards zero and would turn
    // -0.5 into pixel 0. In a frame 100 wide, 99.9 becomes 99 and passes, while 100.0 is rejected.
    if (!(mouseOver && scenePos.x() >= 0 && scenePos.y() >= 0 && pos.x() <= frame.width() - 1 &&
          pos.y() <= frame.height() - 1))
        pos = QPoint(-1, -1);
    float r = 0, g = 0, b = 0, a = 0;
    int bitDepth = 0;
    pixelInfoAt(pos, r, g, b, a, bitDepth);
    emit mouseCoordsChanged(isWorkingWithSelection(), pos, selectionSize(), r, g, b, a, frame, bitDepth);
}

void ZoomView::updateDPI() {
    DPICapable::updateDPI();
    // viewScale() divides by the device pixel ratio, so a new ratio needs a new transform although
    // the zoom index stays the same.
    applyZoomAndSync();
}

// Events

bool ZoomView::event(QEvent* e) {
    if (e->type() == QEvent::Type(syncEventType())) {
        auto* sync = static_cast<SyncDependentViewsStateEvent*>(e);
        // The depths are lowered before the sync, since syncDependentViews() skips views whose
        // depth is still raised.
        if (sync->value == 0)
            for (const QPointer<ZoomView>& view : sync->views)
                if (view) view->lowerSyncDepth();
        syncDependentViews();
        e->accept();
        return true;
    }
    // A menu opening while the left or middle button is held would break into a pan or drag, so
    // the event is swallowed here and in viewportEvent().
    if (e->type() == QEvent::ContextMenu && (QApplication::mouseButtons() & (Qt::LeftButton | Qt::MiddleButton))) {
        e->accept();
        return true;
    }
    return QGraphicsView::event(e);
}

bool ZoomView::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ContextMenu && (QApplication::mouseButtons() & (Qt::LeftButton | Qt::MiddleButton))) {
        e->accept();
        return true;
    }
    if (e->type() == QEvent::Gesture && srcImageItem) {
        auto* gesture = static_cast<QGestureEvent*>(e);
        if (auto* pan = static_cast<QPanGesture*>(gesture->gesture(Qt::PanGesture)))
            handlePanGesture(pan->state(), pan->delta());
        if (auto* pinch = static_cast<QPinchGesture*>(gesture->gesture(Qt::PinchGesture)))
            handlePinchGesture(pinch->state(), pinch->scaleFactor(),
                               pinch->changeFlags() & QPinchGesture::ScaleFactorChanged);
        e->accept();
        return true;
    }
    return QGraphicsView::viewportEvent(e);
}

void ZoomView::handlePanGesture(Qt::GestureState state, QPointF delta) {
    // A pan source of 2 marks a touch pan. A pan begun with the mouse is not taken over by a
    // gesture.
    if (!srcImageItem || !panningEnabled || (panning && panSource != 2)) return;
    if (state == Qt::GestureStarted) {
        panSource = 2;
        panning = true;
        updateCursor(false, lastMouseScenePos);
        emit panningStarted();
    } else if (state != Qt::GestureUpdated) {
        panning = false;
        emit panningFinished();
        updateCursor(false, lastMouseScenePos);
    }
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - int(delta.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() - int(delta.y()));
    // Called explicitly because scrollContentsBy() reports nothing while panning is set.
    updateVisibleArea();
}

void ZoomView::handlePinchGesture(Qt::GestureState state, qreal scaleFactor, bool scaleChanged) {
    if (!srcImageItem) return;
    int index = zoomIndex;
    if (state == Qt::GestureStarted) pinchBaseIndex = zoomIndex;
    if (state == Qt::GestureStarted || state == Qt::GestureUpdated || state == Qt::GestureFinished) {
        if (scaleChanged) index = nearestZoomIndex(scaleFactor * zoomFactor(pinchBaseIndex));
    } else if (state == Qt::GestureCanceled) {
        // A cancelled pinch returns to the zoom index it started from.
        index = pinchBaseIndex;
    }
    if (index != zoomIndex) {
        zoomIndex = index;
        emit zoomIndexChanged(zoomIndex);
        applyZoomAndSync();
    }
}

void ZoomView::handleMousePress(QMouseEvent* event, bool& handled) {
    // Listeners get the press first; once one sets handled, neither panning nor the scene sees it.
    emit mousePressed(this, event, handled);
    if (handled) return;
    updateHoverZone(mapToScene(event->pos()));
    if (!srcImageItem || !panningEnabled) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    event->accept();
    if (!mayStartOperation() || panning) return;
    const bool middle = event->button() == Qt::MiddleButton;
    // The left button pans only with the space key held or in panning mode; the middle button
    // needs neither.
    const bool left = event->button() == Qt::LeftButton && (spaceKeyPressed || panningMode);
    if (!middle && !left) return;
    viewport()->setCursor(createCursor(Qt::ClosedHandCursor));
    lastPanPos = event->pos();
    // Remembers which button began the pan (1 middle, 0 left), because mouseReleaseEvent() ends it
    // only for that same button.
    panSource = middle ? 1 : 0;
    panning = true;
    updateVisibleArea();
    emit panningStarted();
}

QGraphicsItem* ZoomView::interactiveItemAt(QPoint pos) const {
    // The icons lie over outlines and captions whose boxes may cover them.
    if (interactiveItems.isEmpty()) return nullptr;
    // Looks through all items at the position rather than just the topmost one, which may be an
    // outline or a caption.
    for (QGraphicsItem* item : items(pos))
        if (interactiveItems.contains(item)) return item;
    return nullptr;
}

void ZoomView::mousePressEvent(QMouseEvent* e) {
    // Presses on an icon go to the scene so that the icon gets its click; they start no pan and do
    // not emit mousePressed().
    if (interactiveItemAt(e->pos())) {
        QGraphicsView::mousePressEvent(e);
        return;
    }
    bool handled = false;
    handleMousePress(e, handled);
    if (handled) e->accept();
}

// Qt sends a double click in place of the second press, so without this a pan begun quickly after
// a click would not start.
void ZoomView::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void ZoomView::mouseMoveEvent(QMouseEvent* e) {
    if (interactiveItemAt(e->pos())) {
        QGraphicsView::mouseMoveEvent(e);
        return;
    }
    if (!srcImageItem) {
        QGraphicsView::mouseMoveEvent(e);
        return;
    }
    e->accept();
    // Updated first: the pixel report, the cursor and mouse-following dependents all read this
    // position.
    lastMouseScenePos = mapToScene(e->pos());
    reportMouseCoords(lastMouseScenePos);
    if (mayStartOperation()) {
        updateCursor(true, lastMouseScenePos);
        syncDependentViews();
    } else if (panning && panSource != 2) {
        // The bar moves against the mouse so that the image follows the hand: moving from x = 100
        // to 90 adds 10. Right-to-left layouts swap the sign.
        const int dx = isRightToLeft() ? e->x() - lastPanPos.x() : lastPanPos.x() - e->x();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + lastPanPos.y() - e->y());
        // Each move is measured from the previous one; without this the whole distance would be
        // added again each time.
        lastPanPos = e->pos();
        updateVisibleArea();
    }
}

void ZoomView::mouseReleaseEvent(QMouseEvent* e) {
    // Emitted for any release, also over an icon or without an image.
    emit mouseReleased();
    if (interactiveItemAt(e->pos())) {
        QGraphicsView::mouseReleaseEvent(e);
        return;
    }
    if (!srcImageItem || !panningEnabled) {
        QGraphicsView::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    const bool ends = panning && ((panSource == 1 && e->button() == Qt::MiddleButton) ||
                                  (panSource == 0 && e->button() == Qt::LeftButton));
    if (!ends) return;
    // Cleared before updateVisibleArea(), so that the area is reported with the pan finished.
    panning = false;
    updateCursor(false, lastMouseScenePos);
    updateVisibleArea();
    emit panningFinished();
}

void ZoomView::wheelEvent(QWheelEvent* e) {
    if (!srcImageItem) {
        QGraphicsView::wheelEvent(e);
        return;
    }
    anchorUnderMouse = true;
    // Collects small deltas until they make a full notch of 120: three events of 40 give 40, 80
    // and then 120, and the third zooms. One event moves at most one step; 250 zooms once and
    // leaves 10. The remainder keeps its sign when turning downwards.
    const int sum = wheelRemainder + e->angleDelta().y();
    wheelRemainder = sum % 120;
    if (sum >= 120)
        zoomIn();
    else if (sum <= -120)
        zoomOut();
    anchorUnderMouse = false;
    e->accept();
}

void ZoomView::keyPressEvent(QKeyEvent* e) {
    // Auto-repeat is left out, so holding a key changes the state and syncs the dependents once.
    // Space is consumed here, while Alt also goes on to the base class.
    if (srcImageItem && !e->isAutoRepeat()) {
        if (e->key() == Qt::Key_Alt) {
            altKeyPressed = true;
            syncDependentViews();
        } else if (e->key() == Qt::Key_Space) {
            spaceKeyPressed = true;
            updateCursor(false, lastMouseScenePos);
            e->accept();
            syncDependentViews();
            return;
        }
    }
    QGraphicsView::keyPressEvent(e);
}

void ZoomView::keyReleaseEvent(QKeyEvent* e) {
    if (srcImageItem && !e->isAutoRepeat()) {
        if (e->key() == Qt::Key_Alt) {
            altKeyPressed = false;
            syncDependentViews();
        } else if (e->key() == Qt::Key_Space) {
            spaceKeyPressed = false;
            updateCursor(false, lastMouseScenePos);
            e->accept();
            syncDependentViews();
            return;
        }
    }
    QGraphicsView::keyReleaseEvent(e);
}

void ZoomView::enterEvent(QEvent* e) {
    mouseOver = true;
    QGraphicsView::enterEvent(e);
}

void ZoomView::leaveEvent(QEvent* e) {
    // Cleared before the sync below, which makes mouse-following dependents return from the
    // pointer to the viewport centre.
    mouseOver = false;
    reportMouseCoords(QPointF(-1, -1));
    if (primary && linked && mayStartOperation()) syncDependentViews();
    QGraphicsView::leaveEvent(e);
}

void ZoomView::paintEvent(QPaintEvent* e) {
    const bool first = !firstPaintDone;
    // Set before the stored fit runs, as zoomFit() would otherwise see no first paint and postpone
    // itself again.
    firstPaintDone = true;
    if (first && zoomFitPending) {
        zoomFitPending = false;
        zoomFit(zoomFitMaxZoom);
        zoomFitMaxZoom = -1;
    }
    QGraphicsView::paintEvent(e);
    emit painted(this);
}

void ZoomView::resizeEvent(QResizeEvent* e) {
    if (destroying) return;
    // While this is set, dependents do not align their scroll position to this view.
    resizing = true;
    QGraphicsView::resizeEvent(e);
    if (zoomFitPending && firstPaintDone) {
        zoomFitPending = false;
        zoomFit(zoomFitMaxZoom);
        zoomFitMaxZoom = -1;
    }
    updateScrollBarPolicy();
    updateVisibleArea();
    resizing = false;
}

void ZoomView::showEvent(QShowEvent* e) {
    QGraphicsView::showEvent(e);
    // Runs a fit that was requested while the view was hidden after its first paint.
    if (zoomFitPending && firstPaintDone) {
        zoomFitPending = false;
        zoomFit(zoomFitMaxZoom);
        zoomFitMaxZoom = -1;
    }
}

void ZoomView::dragEnterEvent(QDragEnterEvent* e) { e->ignore(); }

void ZoomView::dropEvent(QDropEvent* e) { e->ignore(); }

void ZoomView::scrollContentsBy(int dx, int dy) {
    if (destroying) return;
    QGraphicsView::scrollContentsBy(dx, dy);
    // A pan moves both bars and then reports once by itself; reporting here as well would emit
    // twice for a diagonal move.
    if (!panning) updateVisibleArea();
}

}  // namespace brelka
