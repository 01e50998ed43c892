// Captions over the zoom views at a constant on-screen size, whatever the zoom: the
// text-to-pixmap renderer with its black rim, a one-line label with an optional icon, and a
// selection outline with up to two blocks of caption lines beside it. All three paint in
// viewport pixels: they reset the painter's transform and place themselves from the view
// scale and the painter's translation.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QAbstractGraphicsShapeItem>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QStringList>

class QGraphicsScene;
class QGraphicsView;

namespace brelka {

class ZoomViewTextGraphicsItem : public QAbstractGraphicsShapeItem, public DPICapable {
public:
    ZoomViewTextGraphicsItem(QGraphicsView* view, QGraphicsItem* parent);

    // Renders into `out` a transparent pixmap of width x height logical pixels at the view's
    // device pixel ratio: the icon (when given with a text), then the text with its
    // baseline at y + ascent, eight times in black one device pixel off in every direction
    // and once in `color`.
    void renderText(int width, int height, double x, double y, const QPixmap& icon, const QString& text,
                    const QFont& font, const QColor& color, QPixmap* out) const;

    qreal ratio() const;
};

class ZoomViewLabelGraphicsItem : public ZoomViewTextGraphicsItem {
public:
    ZoomViewLabelGraphicsItem(QGraphicsView* view, QGraphicsItem* parent, QGraphicsScene* scene);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    QString captionFor(bool showsSource, const QString& suffix) const;
    void updateCaption(bool showsSource, const QString& suffix);
    void setText(const QString& text);
    void setMainText(const QString& text);
    void setIconName(const QString& name);
    void setTextColor(const QColor& color);
    void setFont(const QFont& font);
    // Alignment: 0 the anchor is the box's top-left corner, 1 top-right, 2 bottom-left,
    // 3 bottom-right, 4 top centre; any other value is taken as 0.
    void setPosition(int alignment, double x, double y);
    void setScale(double scale);

    QRectF labelRect(int alignment, double scale, const QString& text, double x, double y) const;
    // The label's box in both states, "Original" and the caption with `suffix`.
    QRectF unitedRect(int alignment, const QString& suffix, double x, double y) const;

    const QString& currentText() const { return text; }
    const QString& mainCaption() const { return mainText; }
    const QPixmap& cachedPixmap() const { return cache; }

private:
    QPixmap iconPixmap() const;

    QString text;
    QString mainText;
    QString iconName;
    double anchorX = 0;
    double anchorY = 0;
    QFont font;
    QColor textColor = Qt::white;
    int alignment = 0;
    double scale = 1.0;
    QPixmap cache;
};

class HintGraphicsItem : public ZoomViewTextGraphicsItem {
public:
    HintGraphicsItem(QGraphicsView* view, QGraphicsItem* parent, QGraphicsScene* scene);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The outlined rectangle in image pixels, inclusive.
    void setAnchorRect(const QRect& rect);
    void setShowLowerText(bool show);
    void setShowUpperText(bool show);
    // `indent`: extra width kept free after each line.
    void setLowerText(const QString& text, int indent);
    void setUpperText(const QString& text);
    void setLowerColor(const QColor& color);
    void setUpperColor(const QColor& color);
    void setFrameColor(const QColor& color);
    void setFrameVisible(bool visible);
    // Image areas that the second block must not cover.
    void setAvoidRects(const QList<QRect>& rects);
    void setScale(double scale);
    void setFont(const QFont& font);
    void refreshForScreen();

    // Places the outline and the two blocks in viewport pixels; clip is the visible
    // viewport, (dx, dy) the painter's translation. A block not shown is QRect().
    void layout(const QRect& clip, double dx, double dy, QRect* outline, QRect* lower, QRect* upper) const;

    const QFont& captionFont() const { return font; }
    const QColor& frameLineColor() const { return frameColor; }
    bool upperTextShown() const { return showUpperText; }
    const QString& upperCaption() const { return upperText; }
    bool lowerTextShown() const { return showLowerText; }
    int lowerCacheSize() const { return lowerCache.size(); }
    int upperCacheSize() const { return upperCache.size(); }

private:
    int penWidth() const;
    int widestLine(const QStringList& lines) const;
    QRect mapToViewport(const QRect& rect, double dx, double dy) const;
    void drawBlock(QPainter* painter, const QRect& block, const QStringList& lines, const QColor& color,
                   QList<QPixmap>& cache, bool centred) const;

    QRect anchorRect;
    bool showLowerText = false;
    bool showUpperText = false;
    QString lowerText;
    QString upperText;
    QStringList lowerLines;
    QStringList upperLines;
    int lowerIndent = 0;
    QFont font;
    QFontMetrics fontMetrics;
    QColor lowerColor;
    QColor upperColor;
    QColor frameColor;
    bool frameVisible = false;
    QList<QRect> avoidRects;
    mutable QList<QPixmap> lowerCache;
    mutable QList<QPixmap> upperCache;
    double scale = 1.0;
};

}  // namespace brelka
