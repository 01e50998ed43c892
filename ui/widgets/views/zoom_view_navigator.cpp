/*
 * Shows a reduced picture of a zoom view's image and turns mouse input on it into scrolling and
 * zooming of that view. An image passes through two reductions: first to a thumbnail cached by
 * content hash, then to a pixmap that fills the widget. The pixmap build also sets the scales that
 * map image coordinates to frames and mouse positions back to image points, so it has to come
 * before either mapping. Signals from the view refresh the thumbnails and frames; the mouse
 * handlers scroll the view, whose change signal then moves the red frame.
 */
#include "ui/widgets/views/zoom_view_navigator.h"

#include "ui/common/utilities.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/zoom_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>

#include <algorithm>

namespace brelka {

namespace {

bool holdsPixels(const Image& image) { return image.width() > 0 && image.height() > 0 && image.plane(0); }

// `rect` limited to `bounds`; nothing for an empty or inverted rectangle (which the toolkit's
// intersection would turn around).
QRect limited(const QRect& rect, const QRect& bounds) { return rect.isEmpty() ? QRect() : rect & bounds; }

}  // namespace

ZoomViewNavigator::ZoomViewNavigator(QWidget* parent) : QFrame(parent), DPICapable(this) {
    // Without tracking, move events arrive only while a button is held, and the cursor could not
    // change on hover.
    setAttribute(Qt::WA_MouseTracking);
}

ZoomViewNavigator::~ZoomViewNavigator() = default;

void ZoomViewNavigator::setZoomView(ZoomView* newView) {
    if (view) {
        // Connections run both ways, so both directions are cut; otherwise the old view would
        // still drive this widget and receive its wheel zooms.
        disconnect(view, nullptr, this, nullptr);
        disconnect(this, nullptr, view, nullptr);
        view = nullptr;
    }
    if (!newView) {
        // Detached: nothing to show and no view to move.
        pixmap.reset();
        update();
        return;
    }
    view = newView;
    connect(newView, &ZoomView::srcImageChanged, this, &ZoomViewNavigator::onZoomViewSrcImageChanged);
    connect(newView, &ZoomView::visibleAreaChanged, this, &ZoomViewNavigator::onZoomViewVisibleAreaChanged);
    connect(newView, &ZoomView::selectionChanged, this, &ZoomViewNavigator::onZoomViewSelectionChanged);
    connect(newView, &ZoomView::roughAltImageChanged, this, &ZoomViewNavigator::onZoomViewRoughAltImageChanged);
    connect(newView, &ZoomView::useAltToggled, this, &ZoomViewNavigator::onZoomViewUseAltToggled);
    connect(this, &ZoomViewNavigator::zoomedIn, newView, &ZoomView::zoomIn);
    connect(this, &ZoomViewNavigator::zoomedOut, newView, &ZoomView::zoomOut);
    updateThumbnail(newView->sourceImage(), srcThumb, srcStamp, srcScale);
    updateThumbnail(newView->roughAlternativeImage(), altThumb, altStamp, altScale);
    useAlt = newView->imageDrawer() ? newView->imageDrawer()->useAlt : false;
    // Unconditional, because updateThumbnail() returns false when the content hash is unchanged,
    // for example when the same image is attached again after a detach that dropped the pixmap.
    rebuildPixmap();
    onZoomViewVisibleAreaChanged(false);
    onZoomViewSelectionChanged();
}

// The stamp is the content hash of the image last reduced into `thumb`; a match skips the costly
// reduction, even if the image object is a different one.
bool ZoomViewNavigator::updateThumbnail(const Image* image, Image& thumb, uint64_t& stamp, double& thumbScale) {
    if (image && holdsPixels(*image)) {
        const uint64_t hash = image->ContentHash();
        if (hash == stamp) return false;
        const qreal r = devicePixelRatioF();
        const QSize box(qRound(kThumbBoxWidth * r), qRound(kThumbBoxHeight * r));
        const QSize size = fitSize(box, QSize(int(image->width()), int(image->height())));
        // On failure the stamp keeps its old value, so the next call with this image tries again.
        if (!image->DownscaleTo(thumb, size.width(), size.height())) return false;
        stamp = hash;
        // Taken from the longer side, where rounding to whole pixels distorts the ratio least. A
        // 6000x4000 image reduced to 640x427 gives 640 / 6000 = 0.1067.
        thumbScale = image->width() > image->height() ? double(size.width()) / double(image->width())
                                                      : double(size.height()) / double(image->height());
        return true;
    }
    // The image is gone: report a change only if there was a thumbnail to drop, which spares a
    // needless rebuild.
    if (!holdsPixels(thumb)) return false;
    thumb.Release();
    stamp = 0;
    return true;
}

void ZoomViewNavigator::rebuildPixmap() {
    if (width() < kMinimumSide || height() < kMinimumSide) return;
    pixmap.reset();
    // The alternative is shown only once it has pixels; until then the source thumbnail stands in.
    const Image& shown = useAlt && holdsPixels(altThumb) ? altThumb : srcThumb;
    if (!holdsPixels(shown)) {
        update();
        return;
    }
    const qreal r = devicePixelRatioF();
    // One logical pixel is left free on each side. A width of 200 at ratio 1.5 gives 198 * 1.5 =
    // 297 device pixels.
    const int w = qRound((width() - 2) * r);
    const int h = qRound((height() - 2) * r);
    Image reduced;
    if (!shown.DownscaleTo(reduced, w, h)) {
        update();
        return;
    }
    // QRect corners are inclusive: for width 200 the area runs from 1 to 198 and is 198 wide.
    thumbnailArea = QRect(QPoint(1, 1), QPoint(width() - 2, height() - 2));
    QImage picture(w, h, QImage::Format_RGB32);
    {
        BresenhamDrawer drawer(&reduced);
        drawer.draw(&picture, QRectF(0, 0, w, h), 1.0);
    }
    pixmap = std::make_unique<QPixmap>(QPixmap::fromImage(picture));
    // Makes the device-sized pixmap cover exactly thumbnailArea in logical pixels when painted.
    pixmap->setDevicePixelRatio(r);
    ++builds;

    // The frames follow the source thumbnail even while the alternative one is shown.
    const Image& reference = holdsPixels(srcThumb) ? srcThumb : shown;
    const double referenceScale = holdsPixels(srcThumb) ? srcScale : altScale;
    const double tw = double(reference.width());
    const double th = double(reference.height());
    scale = (tw >= th ? thumbnailArea.width() / tw : thumbnailArea.height() / th) * referenceScale;
    // Thumbnail pixels to navigator pixels, times source to thumbnail. With a 6000 wide source, a
    // 640 wide thumbnail and an area 198 wide: 198 / 640 * 0.1067 = 0.033, the same as 198 / 6000.
    scaleX = thumbnailArea.width() / tw * referenceScale;
    scaleY = thumbnailArea.height() / th * referenceScale;

    // Both frames are computed from the scales and the area, so they must follow them.
    updateVisibleFrame();
    updateSelectionFrame();
    selectionFrame = limited(selectionFrame, QRect(0, 0, thumbnailArea.width(), thumbnailArea.height()));
    updateCursor(lastMousePos);
    update();
}

// The frame is relative to thumbnailArea's corner, not to the widget; users translate it. Each
// edge is rounded on its own, then reduced by 1 for QRect's inclusive corner. With scaleX 0.033, x
// 100 and width 310, the edges are 3 and 14, so the frame covers 3 to 13.
void ZoomViewNavigator::updateVisibleFrame() {
    if (!pixmap || !view || !view->sourceImage()) return;
    const QRectF a = view->visibleArea(0);
    visibleFrame = QRect(QPoint(qRound(a.x() * scaleX), qRound(a.y() * scaleY)),
                         QPoint(qRound(a.x() * scaleX + a.width() * scaleX) - 1,
                                qRound(a.y() * scaleY + a.height() * scaleY) - 1));
}

void ZoomViewNavigator::updateSelectionFrame() {
    if (!view) return;
    const QRect s = view->selectionRect();
    selectionFrame = QRect(QPoint(qRound(s.x() * scaleX), qRound(s.y() * scaleY)),
                           QPoint(qRound(s.x() * scaleX + s.width() * scaleX) - 1,
                                  qRound(s.y() * scaleY + s.height() * scaleY) - 1));
    selectionFrameColor = view->selectionColor();
}

// Covers the old frame as well as the new one, so the old one is erased. Empty rectangles are left
// out first, since QRect's union would normalize an inverted one and enlarge the area. The extra
// pixel takes in the outline, which drawRect() puts one pixel beyond the right and bottom edges.
void ZoomViewNavigator::repaintAround(const QRect& a, const QRect& b) {
    const QRect united = a.isEmpty() ? b : b.isEmpty() ? a : (a | b);
    if (united.isEmpty()) return;
    const QRect area = united.translated(thumbnailArea.topLeft()).adjusted(-1, -1, 1, 1);
    update(area);
}

void ZoomViewNavigator::onZoomViewVisibleAreaChanged(Bool) {
    if (!pixmap || !view || !view->sourceImage()) return;
    const QRect old = visibleFrame;
    updateVisibleFrame();
    updateCursor(lastMousePos);
    repaintAround(old, visibleFrame);
}

void ZoomViewNavigator::onZoomViewSelectionChanged() {
    if (!view) return;
    const QRect old = selectionFrame;
    updateSelectionFrame();
    repaintAround(old, selectionFrame);
}

void ZoomViewNavigator::onZoomViewSrcImageChanged(const Image* src) {
    if (updateThumbnail(src, srcThumb, srcStamp, srcScale)) rebuildPixmap();
}

void ZoomViewNavigator::onZoomViewRoughAltImageChanged(const Image* roughAlt) {
    if (updateThumbnail(roughAlt, altThumb, altStamp, altScale)) rebuildPixmap();
}

void ZoomViewNavigator::onZoomViewUseAltToggled(bool on) {
    if (on == useAlt) return;
    useAlt = on;
    // Without alternative pixels the source thumbnail is shown either way, so the flag alone
    // changes nothing on screen.
    if (holdsPixels(altThumb)) rebuildPixmap();
}

// Clipping makes a visible area that reaches past the image compare equal to thumbnailArea, which
// updateCursor() and paintEvent() take as "everything is visible".
QRect ZoomViewNavigator::visibleFrameOnWidget() const {
    return limited(visibleFrame.translated(thumbnailArea.topLeft()), thumbnailArea);
}

void ZoomViewNavigator::updateCursor(QPoint pos) {
    const QRect frame = visibleFrameOnWidget();
    // Tested first, so the plain arrow wins even during a drag: with the whole image visible there
    // is no frame to grab.
    if (frame == thumbnailArea)
        setCursor(Qt::ArrowCursor);
    else if (dragging)
        setCursor(createCursor(Qt::ClosedHandCursor));
    else if (frame.contains(pos))
        setCursor(createCursor(Qt::OpenHandCursor));
    else
        setCursor(Qt::PointingHandCursor);
}

// The inverse of the mapping in updateVisibleFrame(): takes off the grab offset and the area's
// corner, then divides by the scale of each axis.
QPoint ZoomViewNavigator::imagePointFor(QPoint mouse) const {
    return QPoint(qRound((mouse.x() - dragOffset.x() - thumbnailArea.x()) / scaleX),
                  qRound((mouse.y() - dragOffset.y() - thumbnailArea.y()) / scaleY));
}

void ZoomViewNavigator::mousePressEvent(QMouseEvent* e) {
    if (!pixmap) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPoint pos = e->pos();
    dragging = true;
    updateCursor(pos);
    // A grab inside the frame keeps its distance from the frame's corner, so the view does not
    // jump: with the area at 1, the frame at 30 and a press at 41, the offset is 10 and the corner
    // maps back to 30. A press elsewhere uses half the frame's size, which centres the frame on
    // the mouse.
    if (visibleFrame.translated(thumbnailArea.topLeft()).contains(pos))
        dragOffset = pos - thumbnailArea.topLeft() - visibleFrame.topLeft();
    else
        dragOffset = QPoint(visibleFrame.width() / 2, visibleFrame.height() / 2);
    if (view) {
        view->setPanning(true);
        view->scrollToImagePoint(imagePointFor(pos));
    }
    lastMousePos = pos;
    e->accept();
}

void ZoomViewNavigator::mouseMoveEvent(QMouseEvent* e) {
    if (!pixmap) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    const QPoint pos = e->pos();
    updateCursor(pos);
    if (dragging && view) view->scrollToImagePoint(imagePointFor(pos));
    lastMousePos = pos;
    e->accept();
}

void ZoomViewNavigator::mouseReleaseEvent(QMouseEvent* e) {
    if (!pixmap) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    dragging = false;
    updateCursor(e->pos());
    if (view) {
        // Panning ends before the last scroll, so the view gets the final position with panning
        // already off.
        view->setPanning(false);
        view->scrollToImagePoint(imagePointFor(e->pos()));
    }
    e->accept();
}

void ZoomViewNavigator::wheelEvent(QWheelEvent* e) {
    if (!pixmap) {
        QWidget::wheelEvent(e);
        return;
    }
    const QPoint pos = e->position().toPoint();
    updateCursor(pos);
    // Zooming goes out as a signal, which setZoomView() connects to the view; with no view
    // attached it reaches none.
    if (e->angleDelta().y() > 0)
        emit zoomedIn();
    else
        emit zoomedOut();
    lastMousePos = pos;
    e->accept();
}

void ZoomViewNavigator::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    if (!pixmap) return;
    QPainter painter(this);
    // Keeps the pixmap and the frame outlines off the border pixel around the thumbnail.
    painter.setClipRect(e->rect() & thumbnailArea);
    painter.drawPixmap(thumbnailArea.topLeft(), *pixmap);
    QPen pen(Qt::black, devicePixelRatioF(), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    const QRect selection = limited(selectionFrame.translated(thumbnailArea.topLeft()), thumbnailArea);
    // An empty selection comes out of limited() as a null rectangle, which intersects nothing, so
    // no outline is drawn.
    if (selection.intersects(e->rect())) {
        pen.setColor(selectionFrameColor);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(selection);
    }
    const QRect frame = visibleFrameOnWidget();
    if (frame != thumbnailArea && frame.intersects(e->rect())) {
        painter.fillRect(frame, QColor(255, 74, 74, 127));
        pen.setColor(QColor(255, 74, 74, 210));
        painter.setPen(pen);
        painter.drawLine(frame.bottomRight(), frame.topRight());
        painter.drawLine(frame.bottomRight(), frame.bottomLeft());
        pen.setColor(QColor(255, 127, 127, 210));
        painter.setPen(pen);
        // The lighter top and left edges come last and so lie over the darker ones at the two
        // shared corners.
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.drawLine(frame.topLeft(), frame.topRight());
    }
}

void ZoomViewNavigator::resizeEvent(QResizeEvent* e) {
    rebuildPixmap();
    QFrame::resizeEvent(e);
}

void ZoomViewNavigator::updateDPI() {
    DPICapable::updateDPI();
    // The pixmap is sized in device pixels, so a new ratio needs a rebuild even if the logical
    // size stays the same.
    rebuildPixmap();
}

}  // namespace brelka
