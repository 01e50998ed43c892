/*
 * Renders the frame and the small items that the zoom views put on it. A repaint reaches paint,
 * which cuts the exposed area to the item, makes a device-pixel image for it and has draw fill
 * that; for the frame, draw passes the work to the drawer. The progress bar is a pair of
 * rectangles driven by setGeometry, setProgress and setVisible. The first two end in layout when
 * something changed, and layout computes sizes and fade from the stored fields.
 */
#include "ui/widgets/views/scene_items.h"

#include "engine/core/image.h"
#include "engine/runtime/timer.h"
#include "ui/widgets/style/dpi_capable.h"
#include "ui/widgets/views/image_drawers.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

#include <algorithm>

namespace brelka {

OwnDrawGraphicsItem::OwnDrawGraphicsItem(DPICapable* dpiSource, QGraphicsItem* parent)
    : QGraphicsItem(parent), dpiSource(dpiSource), itemRect(0, 0, 0, 0) {}

QRectF OwnDrawGraphicsItem::boundingRect() const { return itemRect; }

void OwnDrawGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    // One unit more on each side, so that partly covered device pixels at the edges of the
    // exposed area are rendered too.
    QRectF part = option->exposedRect.adjusted(-1, -1, 1, 1) & itemRect;
    part.setLeft(std::max(0.0, part.left()));
    part.setTop(std::max(0.0, part.top()));
    if (part.width() <= 0 || part.height() <= 0) return;
    const QPointF t = part.topLeft();
    const QSizeF s = part.size();
    const QTransform world = painter->worldTransform();
    const QPointF d1 = world.map(t);
    const QPointF d2 = world.map(t + QPointF(s.width(), s.height()));
    const int x0 = qRound(d1.x());
    const int y0 = qRound(d1.y());
    const qreal r = dpiSource && dpiSource->ownerWidget() ? dpiSource->ownerWidget()->devicePixelRatioF() : 1.0;
    // Sizes are in device pixels: 200 scene units at a painter scale of 0.5 and a pixel ratio of 2
    // give 100 logical and 200 device pixels, and draw gets a zoom of 1.
    const int w = qRound((d2.x() - d1.x()) * r);
    const int h = qRound((d2.y() - d1.y()) * r);
    if (w <= 0 || h <= 0) return;
    QImage image(w, h, QImage::Format_RGB32);
    draw(&image, QRectF(t, s * r), world.m11() * r);
    image.setDevicePixelRatio(r);
    painter->save();
    // The image already has its final size, so it is drawn with no transform and a matching pixel
    // ratio; keeping the painter's zoom would scale it a second time.
    painter->resetTransform();
    painter->drawImage(QPointF(x0, y0), image);
    painter->restore();
}

SrcImageGraphicsItem::SrcImageGraphicsItem(AbstractDrawer* drawer, DPICapable* dpiSource, QGraphicsItem* parent,
                                           QGraphicsScene* scene)
    : OwnDrawGraphicsItem(dpiSource, parent), drawer(drawer) {
    // Without this flag Qt reports the whole bounding rectangle as exposed, and each repaint would
    // render the full frame.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    if (scene) scene->addItem(this);
    const Image* source = drawer ? drawer->sourceImage() : nullptr;
    if (source) itemRect = QRectF(0, 0, double(source->width()), double(source->height()));
}

void SrcImageGraphicsItem::draw(QImage* dst, const QRectF& source, double zoom) {
    if (drawer) drawer->draw(dst, source, zoom);
}

ZoomViewPixmapGraphicsItem::ZoomViewPixmapGraphicsItem(const QPixmap& pixmap, QGraphicsItem* parent)
    : QObject(nullptr), QGraphicsPixmapItem(pixmap, parent) {
    setFlags(flags() | QGraphicsItem::ItemIgnoresTransformations | QGraphicsItem::ItemStopsClickFocusPropagation);
    setCursor(Qt::PointingHandCursor);
}

void ZoomViewPixmapGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // The slots run before the base class's handler, so a directly connected slot must not delete
    // the icon.
    emit pressed(event);
    QGraphicsPixmapItem::mousePressEvent(event);
}

void ZoomViewPixmapGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    emit released(event);
    QGraphicsPixmapItem::mouseReleaseEvent(event);
}

ZoomViewProgressBar::ZoomViewProgressBar(QGraphicsItem* parentItem, QObject* parentWidget)
    : QObject(nullptr),
      barItem(new QGraphicsRectItem(parentItem)),
      frameItem(new QGraphicsRectItem(parentItem)),
      area(0, 0, 0, 0),
      parentDpi(nullptr) {
    stopwatchStart(shownSince);
    // The timer repeats, so its tick handler has to stop it.
    hideDelayTimer.setSingleShot(false);
    connect(&hideDelayTimer, &QTimer::timeout, this, &ZoomViewProgressBar::onHideDelayTimerTick);
    if (parentWidget) {
        connect(parentWidget, &QObject::destroyed, this, &ZoomViewProgressBar::onParentWidgetDestroyed);
        if (auto* widget = qobject_cast<QWidget*>(parentWidget)) parentDpi = qobject_cast<DPICapable*>(widget);
    }
}

ZoomViewProgressBar::~ZoomViewProgressBar() {
    hideDelayTimer.stop();
    // The items are owned here although they can have a parent item, and a graphics item deletes
    // its children. They must be detached or deleted here before that parent goes.
    delete barItem;
    delete frameItem;
}

void ZoomViewProgressBar::setGeometry(const QRectF& newArea, double newScale) {
    // New geometry settles a pending hide at once: a finished bar disappears, one whose progress
    // has restarted stays.
    if (hideDelayTimer.isActive()) {
        hideDelayTimer.stop();
        if (value == 100) hideItems();
    }
    if (newArea == area && newScale == scale) return;
    area = newArea;
    scale = newScale;
    // The hatch keeps its screen spacing: its pattern is drawn in scene units.
    busyBrush.setTransform(QTransform::fromScale(1.0 / scale, 1.0 / scale));
    layout();
}

void ZoomViewProgressBar::setProgress(bool newBusy, double newValue) {
    if (newBusy == busy && newValue == value) return;
    busy = newBusy;
    value = newValue;
    layout();
}

bool ZoomViewProgressBar::isVisible() const { return frameItem->isVisible() || barItem->isVisible(); }

void ZoomViewProgressBar::setVisible(bool show) {
    if (show) {
        // The fade starts over only when the bar was hidden; showing it again while visible keeps
        // the opacity reached.
        if (!isVisible()) {
            for (QGraphicsRectItem* item : {frameItem, barItem}) {
                QBrush brush = item->brush();
                QColor colour = brush.color();
                colour.setAlpha(0);
                brush.setColor(colour);
                item->setBrush(brush);
            }
            stopwatchStart(shownSince);
        }
        frameItem->show();
        barItem->show();
        return;
    }
    if (isVisible() && value == 100) {
        hideDelayTimer.start(kHideDelayMs);
        return;
    }
    hideItems();
}

void ZoomViewProgressBar::setColors(QColor frameColor, QColor barColor) {
    normalBrush = QBrush(barColor, Qt::SolidPattern);
    // A new brush has no transform, so the hatch scale set by setGeometry is carried over.
    const QTransform hatchTransform = busyBrush.transform();
    busyBrush = QBrush(barColor, Qt::BDiagPattern);
    busyBrush.setTransform(hatchTransform);
    barItem->setBrush(busy ? busyBrush : normalBrush);
    barItem->setPen(Qt::NoPen);
    frameItem->setBrush(QBrush(frameColor, Qt::SolidPattern));
    frameItem->setPen(Qt::NoPen);
}

void ZoomViewProgressBar::setZValue(qreal z) {
    frameItem->setZValue(z);
    barItem->setZValue(z + 1);
}

void ZoomViewProgressBar::setParentItem(QGraphicsItem* item) {
    frameItem->setParentItem(item);
    barItem->setParentItem(item);
}

void ZoomViewProgressBar::onHideDelayTimerTick() {
    hideDelayTimer.stop();
    if (value == 100) hideItems();
}

void ZoomViewProgressBar::onParentWidgetDestroyed() {
    hideDelayTimer.stop();
    disconnect(&hideDelayTimer, &QTimer::timeout, this, &ZoomViewProgressBar::onHideDelayTimerTick);
}

void ZoomViewProgressBar::hideItems() {
    frameItem->hide();
    barItem->hide();
}

// No timer drives the fade: it advances only when new progress or geometry leads here. After 150
// ms alpha is 150 * 255 / 300 = 127, and from 300 ms on it is 255. Lengths are divided by the
// scale to keep their screen size: an area 200 wide at scale 2 and 50 percent gives a fill of (200
// - 1) * 0.5 = 99.5 scene units, or 199 pixels.
void ZoomViewProgressBar::layout() {
    const double s = scale;
    const double v = busy ? 100.0 : value;
    const int alpha = int(std::min<int64_t>(stopwatchElapsedMs(shownSince), kFadeMs) * 255 / kFadeMs);
    QBrush frameBrush = frameItem->brush();
    QColor frameColour = frameBrush.color();
    frameColour.setAlpha(alpha);
    frameBrush.setColor(frameColour);
    frameItem->setBrush(frameBrush);
    frameItem->setRect(area.x(), area.y(), area.width(), 8 / s);
    QBrush barBrush = busy ? busyBrush : normalBrush;
    QColor barColour = barBrush.color();
    barColour.setAlpha(alpha);
    barBrush.setColor(barColour);
    barItem->setBrush(barBrush);
    barItem->setRect(area.x() + 1 / s, area.y() + 1 / s, (area.width() - 2 / s) * v / 100, 6 / s);
}

}  // namespace brelka
