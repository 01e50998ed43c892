// Scene items of the zoom views: the self-drawn item that renders exactly the device pixels
// it covers (so a zoom never resamples a finished picture), the frame item that renders
// through a drawer, a clickable icon of constant screen size, and the thin progress bar
// laid over the part of the frame whose preview is being computed.
#pragma once

#include <QBrush>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QObject>
#include <QRectF>
#include <QTimer>

#include <cstdint>

class QGraphicsScene;
class QGraphicsSceneMouseEvent;
class QImage;

namespace brelka {

class AbstractDrawer;
class DPICapable;

class OwnDrawGraphicsItem : public QGraphicsItem {
public:
    OwnDrawGraphicsItem(DPICapable* dpiSource, QGraphicsItem* parent);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Fills dst from the region whose top-left scene point is source's top-left corner, at
    // `zoom` device pixels per scene unit.
    virtual void draw(QImage* dst, const QRectF& source, double zoom) = 0;

protected:
    DPICapable* dpiSource;
    QRectF itemRect;
};

class SrcImageGraphicsItem : public OwnDrawGraphicsItem {
public:
    SrcImageGraphicsItem(AbstractDrawer* drawer, DPICapable* dpiSource, QGraphicsItem* parent,
                         QGraphicsScene* scene);

    void draw(QImage* dst, const QRectF& source, double zoom) override;

private:
    AbstractDrawer* drawer;
};

// An icon that keeps its screen size at every zoom and reports presses and releases.
class ZoomViewPixmapGraphicsItem : public QObject, public QGraphicsPixmapItem {
    Q_OBJECT

public:
    ZoomViewPixmapGraphicsItem(const QPixmap& pixmap, QGraphicsItem* parent);

signals:
    void pressed(QGraphicsSceneMouseEvent* e);
    void released(QGraphicsSceneMouseEvent* e);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
};

// An 8-pixel bar at the top edge of an area of the frame: a background over the whole width
// and a 6-pixel fill inset by one pixel. It fades in over 300 ms and, once complete, stays
// 30 ms after the last request to hide it.
class ZoomViewProgressBar : public QObject {
    Q_OBJECT

public:
    static constexpr int kFadeMs = 300;
    static constexpr int kHideDelayMs = 30;

    ZoomViewProgressBar(QGraphicsItem* parentItem, QObject* parentWidget);
    ~ZoomViewProgressBar() override;

    // `scale`: screen pixels per scene unit.
    void setGeometry(const QRectF& area, double scale);
    void setProgress(bool busy, double value);
    void setVisible(bool show);
    void setColors(QColor frameColor, QColor barColor);
    void setZValue(qreal z);
    void setParentItem(QGraphicsItem* item);

    bool isVisible() const;
    const QTimer& hideTimer() const { return hideDelayTimer; }
    QGraphicsRectItem* bar() const { return barItem; }
    QGraphicsRectItem* frame() const { return frameItem; }

private slots:
    void onHideDelayTimerTick();
    void onParentWidgetDestroyed();

private:
    void layout();
    void hideItems();

    QTimer hideDelayTimer;
    QGraphicsRectItem* barItem;
    QGraphicsRectItem* frameItem;
    QRectF area;
    double scale = 1.0;
    double value = 0;
    bool busy = false;
    QBrush normalBrush;
    QBrush busyBrush;
    int64_t shownSince = 0;
    DPICapable* parentDpi;
};

}  // namespace brelka
