/*
 * Renders captions into pixmaps and places them so that they keep their size on screen while the
 * view zooms. Setters store state and tell the scene about changed bounds, and the text and colour
 * setters also drop the rendered pixmaps, which paint then renders again. Sizes are worked out in
 * viewport pixels: boundingRect divides them by the stored scale to answer in item units, while
 * paint resets the painter's transform and draws unscaled. The owner therefore has to pass zoom
 * changes on to setScale, or bounds and drawing positions no longer match the view.
 */
#include "ui/widgets/views/view_labels.h"

#include "ui/common/utilities.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brelka {

namespace {

// Translated at every call, so it follows a translator installed later. The label's "Filtered"
// default is translated once, in its constructor.
QString originalCaption() { return QCoreApplication::translate("QObject", "Original"); }

// The tolerance is relative, with a floor of 1e-12 for values below 1: around 1000 it is 1e-9.
// setPosition uses it so that rounding noise in recomputed scene coordinates does not cause a
// repaint.
bool nearlyEqual(double a, double b) {
    return std::abs(a - b) <= 1e-12 * std::max({1.0, std::abs(a), std::abs(b)});
}

}  // namespace

ZoomViewTextGraphicsItem::ZoomViewTextGraphicsItem(QGraphicsView* view, QGraphicsItem* parent)
    : QAbstractGraphicsShapeItem(parent), DPICapable(view) {}

// Without an owner widget the ratio is 1, so text can still be rendered at plain resolution.
qreal ZoomViewTextGraphicsItem::ratio() const { return ownerWidget() ? ownerWidget()->devicePixelRatioF() : 1.0; }

void ZoomViewTextGraphicsItem::renderText(int width, int height, double x, double y, const QPixmap& icon,
                                          const QString& text, const QFont& font, const QColor& color,
                                          QPixmap* out) const {
    const qreal r = ratio();
    // Sizes arrive in logical pixels: 100 x 20 at ratio 1.5 becomes 150 x 30 device pixels. The
    // lower bound of 1 avoids a null pixmap, which a QPainter cannot draw on and which the label's
    // paint would take for a missing cache.
    QPixmap pixmap(std::max(1, qRound(width * r)), std::max(1, qRound(height * r)));
    pixmap.setDevicePixelRatio(r);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font);
    const int ascent = QFontMetrics(font, &pixmap).ascent();
    double textX = x;
    if (!icon.isNull() && !text.isEmpty()) {
        // Centres the icon on the ascent, 2 pixels lower. With y = 4, an ascent of 12 and an icon
        // 16 high this gives 4 + 2 + (12 - 16) / 2 = 4.
        const int iconY = int(y + 2 + (ascent - icon.height() / icon.devicePixelRatio()) / 2);
        painter.drawPixmap(QPointF(x, iconY), icon);
        // labelRect widens the box by the same icon width plus 3; change both together or the text
        // gets clipped.
        textX = x + icon.width() / icon.devicePixelRatio() + 3;
    }
    const QPointF baseline(textX, y + ascent);
    // One device pixel of black on every side of the glyphs.
    const double d = std::floor(r) / r;
    // The black copies come first so that the coloured text covers their middle and leaves just
    // the rim. The offset d is in logical pixels and equals floor(r) device pixels: 2/3 of a
    // logical pixel at ratio 1.5, a whole one at ratio 2.
    painter.setPen(Qt::black);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx != 0 || dy != 0) painter.drawText(baseline + QPointF(dx * d, dy * d), text);
        }
    }
    painter.setPen(color);
    painter.drawText(baseline, text);
    painter.end();
    *out = pixmap;
}

ZoomViewLabelGraphicsItem::ZoomViewLabelGraphicsItem(QGraphicsView* view, QGraphicsItem* parent,
                                                     QGraphicsScene* scene)
    : ZoomViewTextGraphicsItem(view, parent), mainText(QCoreApplication::translate("QObject", "Filtered")) {
    // Adding the item makes the scene its owner.
    if (scene) scene->addItem(this);
}

// The two-argument arg() substitutes in a single pass, so a caption that itself contains "%2"
// stays intact. "Filtered" with the suffix "A" gives "Filtered (A)"; showsSource wins over any
// suffix.
QString ZoomViewLabelGraphicsItem::captionFor(bool showsSource, const QString& suffix) const {
    if (showsSource) return originalCaption();
    if (!suffix.isEmpty()) return QStringLiteral("%1 (%2)").arg(mainText, suffix);
    return mainText;
}

void ZoomViewLabelGraphicsItem::updateCaption(bool showsSource, const QString& suffix) {
    setText(captionFor(showsSource, suffix));
}

// The box is measured from the text, so the scene must hear of the change before the text is
// replaced; otherwise it would keep using the old bounds and leave remains on screen.
void ZoomViewLabelGraphicsItem::setText(const QString& newText) {
    if (newText == text) return;
    prepareGeometryChange();
    text = newText;
    cache = QPixmap();
    update();
}

// Stores the caption without touching the shown text; it appears with the next updateCaption or
// setText.
void ZoomViewLabelGraphicsItem::setMainText(const QString& newText) {
    if (newText != mainText) mainText = newText;
}

void ZoomViewLabelGraphicsItem::setIconName(const QString& name) {
    if (name == iconName) return;
    prepareGeometryChange();
    iconName = name;
    cache = QPixmap();
    update();
}

// A colour does not alter the box, so no geometry change is announced, but it is baked into the
// pixmap, which has to go.
void ZoomViewLabelGraphicsItem::setTextColor(const QColor& color) {
    if (color == textColor) return;
    textColor = color;
    cache = QPixmap();
    update();
}

void ZoomViewLabelGraphicsItem::setFont(const QFont& newFont) {
    if (newFont == font) return;
    prepareGeometryChange();
    font = newFont;
    cache = QPixmap();
    update();
}

// The cached pixmap survives a move, as its content depends on text, icon, font and colour and not
// on the anchor. The same holds for setScale.
void ZoomViewLabelGraphicsItem::setPosition(int newAlignment, double x, double y) {
    if (newAlignment == alignment && nearlyEqual(x, anchorX) && nearlyEqual(y, anchorY)) return;
    prepareGeometryChange();
    alignment = newAlignment;
    anchorX = x;
    anchorY = y;
    update();
}

// The scale enters boundingRect as a divisor, so a zoom changes the item's bounds even though the
// label looks the same on screen.
void ZoomViewLabelGraphicsItem::setScale(double newScale) {
    if (newScale == scale) return;
    prepareGeometryChange();
    scale = newScale;
    update();
}

QPixmap ZoomViewLabelGraphicsItem::iconPixmap() const {
    return iconName.isEmpty() ? QPixmap() : createPixmap(iconName);
}

// Returns the box in the units of x and y: s is the number of screen pixels per unit, so paint
// passes 1 for viewport pixels and boundingRect the zoom. A text 40 x 12 gives a box of 56 x 22.
// With alignment 4 and s = 2 it is 28 wide and starts at x - 14 - 1 = x - 15. The scale must not
// be zero.
QRectF ZoomViewLabelGraphicsItem::labelRect(int align, double s, const QString& caption, double x, double y) const {
    const QRect b = QFontMetrics(font).boundingRect(caption);
    double d = b.width() + 16;
    const double h = b.height() + 10;
    // The icon counts under the same condition as in renderText, which draws it just beside a
    // text; an icon that yields a null pixmap adds nothing.
    if (!iconName.isEmpty() && !caption.isEmpty()) {
        const QPixmap icon = iconPixmap();
        if (!icon.isNull()) d += icon.width() / icon.devicePixelRatio() + 3;
    }
    double left = 0;
    double top = 0;
    switch (align) {
    case 1: left = -d; break;
    case 2: top = -h; break;
    case 3: left = -d; top = -h; break;
    case 4: left = -d / 2; break;
    default: break;
    }
    // Offsets and sizes are screen pixels; a shifted box keeps one unit off the anchor.
    left /= s;
    top /= s;
    if (left != 0) left -= 1;
    if (top != 0) top -= 1;
    return QRectF(x + left, y + top, d / s, h / s);
}

// Lets a caller reserve room that fits whichever caption is showing, so switching between the two
// does not outgrow it.
QRectF ZoomViewLabelGraphicsItem::unitedRect(int align, const QString& suffix, double x, double y) const {
    const QRectF original = labelRect(align, scale, originalCaption(), x, y);
    const QRectF normal = labelRect(align, scale, captionFor(false, suffix), x, y);
    return original.isNull() ? normal : original.united(normal);
}

QRectF ZoomViewLabelGraphicsItem::boundingRect() const { return labelRect(alignment, scale, text, anchorX, anchorY); }

void ZoomViewLabelGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QTransform world = painter->worldTransform();
    // The anchor is rounded to a whole viewport pixel before the box is built, which keeps the
    // label from shifting by fractions as the view scrolls.
    const QPointF device(std::round(anchorX * scale + world.dx()), std::round(anchorY * scale + world.dy()));
    const QRectF box = labelRect(alignment, 1.0, text, device.x(), device.y());
    // The ratio is compared as well, so a window moved to a screen with another density gets
    // freshly rendered text.
    if (cache.isNull() || cache.devicePixelRatio() != ratio()) {
        renderText(qRound(box.width()), qRound(box.height()), 7, 4, iconPixmap(), text, font, textColor, &cache);
    }
    painter->save();
    // The position already contains zoom and translation; drawing under the old transform would
    // apply them twice and scale the pixmap.
    painter->resetTransform();
    painter->drawPixmap(box.topLeft(), cache);
    painter->restore();
}

HintGraphicsItem::HintGraphicsItem(QGraphicsView* view, QGraphicsItem* parent, QGraphicsScene* scene)
    : ZoomViewTextGraphicsItem(view, parent), fontMetrics(QFont()) {
    QFont viewFont = view ? view->font() : QFont();
    viewFont.setWeight(75);
    font = adjustFontSize(viewFont, 2);
    fontMetrics = QFontMetrics(font);
    if (scene) scene->addItem(this);
}

void HintGraphicsItem::setAnchorRect(const QRect& rect) {
    prepareGeometryChange();
    anchorRect = rect;
    update();
}

void HintGraphicsItem::setShowLowerText(bool show) {
    prepareGeometryChange();
    showLowerText = show;
    update();
}

void HintGraphicsItem::setShowUpperText(bool show) {
    prepareGeometryChange();
    showUpperText = show;
    update();
}

void HintGraphicsItem::setLowerText(const QString& text, int indent) {
    // split() keeps empty parts, so even an empty text yields one line and the block keeps the
    // height of one row. Line list and pixmap cache change together because drawBlock pairs them
    // by index.
    prepareGeometryChange();
    lowerText = text;
    lowerLines = text.split(QLatin1Char('\n'));
    lowerIndent = indent;
    lowerCache.clear();
    update();
}

void HintGraphicsItem::setUpperText(const QString& text) {
    prepareGeometryChange();
    upperText = text;
    upperLines = text.split(QLatin1Char('\n'));
    upperCache.clear();
    update();
}

void HintGraphicsItem::setLowerColor(const QColor& color) {
    lowerColor = color;
    lowerCache.clear();
    update();
}

void HintGraphicsItem::setUpperColor(const QColor& color) {
    upperColor = color;
    upperCache.clear();
    update();
}

void HintGraphicsItem::setFrameColor(const QColor& color) {
    frameColor = color;
    update();
}

void HintGraphicsItem::setFrameVisible(bool visible) {
    if (visible == frameVisible) return;
    prepareGeometryChange();
    frameVisible = visible;
    update();
}

// No geometry change is needed: boundingRect leaves room for both blocks above and below, so a
// block that switches sides stays within it.
void HintGraphicsItem::setAvoidRects(const QList<QRect>& rects) {
    if (rects == avoidRects) return;
    avoidRects = rects;
    update();
}

void HintGraphicsItem::setScale(double newScale) {
    if (newScale == scale) return;
    prepareGeometryChange();
    scale = newScale;
    update();
}

void HintGraphicsItem::setFont(const QFont& newFont) {
    prepareGeometryChange();
    font = newFont;
    fontMetrics = QFontMetrics(font);
    update();
}

// drawBlock does not compare pixel ratios as the label's paint does, so the pixmaps must be
// dropped here when the screen changes.
void HintGraphicsItem::refreshForScreen() {
    prepareGeometryChange();
    updateDPI();
    lowerCache.clear();
    upperCache.clear();
    update();
}

int HintGraphicsItem::penWidth() const { return qRound(pen().widthF()); }

int HintGraphicsItem::widestLine(const QStringList& lines) const {
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, fontMetrics.horizontalAdvance(line));
    return widest;
}

// The size comes from the pixel count and not from a rounded right edge, so it does not flicker
// while panning. Pixels 10 to 19 at scale 1.5 without translation become 15 to 29, 15 wide. A
// single pixel at scale 0.5 becomes empty, and paint then draws nothing.
QRect HintGraphicsItem::mapToViewport(const QRect& rect, double dx, double dy) const {
    const int left = qRound(rect.left() * scale + dx);
    const int top = qRound(rect.top() * scale + dy);
    const int right = left + int((rect.right() - rect.left() + 1) * scale) - 1;
    const int bottom = top + int((rect.bottom() - rect.top() + 1) * scale) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void HintGraphicsItem::layout(const QRect& clip, double dx, double dy, QRect* outline, QRect* lower,
                              QRect* upper) const {
    const QRect o = mapToViewport(anchorRect, dx, dy) & clip;
    *outline = o;
    *lower = QRect();
    *upper = QRect();
    // Distance between outline and captions: the pen's width, and with the frame 2 more, one for
    // its outer line and one left free.
    const int g = frameVisible ? penWidth() + 2 : penWidth();
    const int h = fontMetrics.height();
    // Centred on the outline, kept inside the clip (the left edge wins).
    const auto placeHorizontally = [&](int width) {
        int left = (o.left() + o.right() - width) / 2;
        if (left + width - 1 > clip.right()) left = clip.right() - width + 1;
        return std::max(left, clip.left());
    };
    // The lower block is placed first because the upper one depends on where it ended up.
    const bool lowerShown = showLowerText && !o.isEmpty();
    int c = 0;
    if (lowerShown) {
        const int j = widestLine(lowerLines) + lowerIndent;
        c = lowerLines.size() * h;
        const int left = placeHorizontally(j);
        int top = o.bottom() + g + 1;
        // Moves the block above the outline when it would not fit below. With the outline's bottom
        // at 100, g = 1 and c = 15 it covers 102 to 118 and stays there if the clip reaches at
        // least 119.
        if (clip.bottom() < g + c + o.bottom() + 3) top = o.top() - g - c - 2;
        *lower = QRect(QPoint(left, top), QPoint(left + j - 1, top + c + 1));
    }
    if (showUpperText && !o.isEmpty()) {
        const int m = widestLine(upperLines);
        const int e = upperLines.size() * h;
        const int left = placeHorizontally(m);
        const bool lowerAbove = lowerShown && lower->top() < o.top();
        // Directly under the lower block when that one lies below: bottom 100, g = 1 and c = 15
        // give 119, one past its last row 118.
        const int below = o.bottom() + g + 1 + (lowerShown ? c + 2 : 0);
        int top = lowerAbove ? lower->top() - e - 2 : o.top() - g - e - 2;
        const auto blockAt = [&](int t) { return QRect(QPoint(left, t), QPoint(left + m - 1, t + e + 1)); };
        if (top < clip.top()) {
            top = below;
        } else if (!lowerAbove) {
            // One overlap is enough to send the block below. The areas go through the same mapping
            // as the outline, so both are compared in viewport pixels.
            for (const QRect& avoid : avoidRects) {
                if (mapToViewport(avoid, dx, dy).intersects(blockAt(top))) {
                    top = below;
                    break;
                }
            }
        }
        *upper = blockAt(top);
    }
}

void HintGraphicsItem::drawBlock(QPainter* painter, const QRect& block, const QStringList& lines,
                                 const QColor& color, QList<QPixmap>& cache, bool centred) const {
    const int h = fontMetrics.height();
    // Lines are rendered on first use and kept until a text or colour setter or refreshForScreen
    // empties the list; the caches are mutable because this runs in a const method.
    if (cache.isEmpty()) {
        for (const QString& line : lines) {
            QPixmap pixmap;
            // One pixel on each side leaves room for the rim. The pixmaps are h + 2 high but
            // stacked h apart, so neighbouring rims overlap and two lines of 15 fill exactly the
            // 32 rows that layout reserved.
            renderText(fontMetrics.horizontalAdvance(line) + 2, h + 2, 1, 1, QPixmap(), line, font, color, &pixmap);
            cache.append(pixmap);
        }
    }
    for (int i = 0; i < lines.size() && i < cache.size(); ++i) {
        const int width = fontMetrics.horizontalAdvance(lines[i]);
        const int x = centred ? (block.left() + block.right() - width) / 2 + 1 : block.left() + 1;
        painter->drawPixmap(QPoint(x, block.top() + i * h), cache[i]);
    }
}

void HintGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QRect clip = painter->viewport();
    if (scene() && !scene()->views().isEmpty()) {
        const QWidget* viewport = scene()->views().first()->viewport();
        clip = QRect(0, 0, viewport->width(), viewport->height());
    }
    const QTransform world = painter->worldTransform();
    QRect outline, lower, upper;
    layout(clip, world.dx(), world.dy(), &outline, &lower, &upper);
    // An anchor outside the visible area leaves nothing to draw, captions included.
    if (outline.isEmpty()) return;
    painter->save();
    painter->resetTransform();
    QPen outlinePen = pen();
    const int w = penWidth();
    outlinePen.setWidth(w);
    painter->setPen(outlinePen);
    painter->setBrush(brush());
    // The line lies outside the outlined pixels.
    painter->drawRect(QRectF(outline.left() - w / 2.0, outline.top() - w / 2.0, outline.width() + w,
                             outline.height() + w));
    // Two thin lines enclose the pen's line. For an outline from 10 to 19 and a pen 1 wide, the
    // pen covers column 9, the inner line column 10 and the outer one column 8.
    if (frameVisible) {
        painter->setPen(QPen(frameColor, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(outline.left() + 0.5, outline.top() + 0.5, outline.width() - 1, outline.height() - 1));
        const double grow = 0.5 + w;
        painter->drawRect(QRectF(outline.left() - grow, outline.top() - grow, outline.width() + 2 * grow,
                                 outline.height() + 2 * grow));
    }
    if (!lower.isNull()) drawBlock(painter, lower, lowerLines, lowerColor, lowerCache, false);
    if (!upper.isNull()) drawBlock(painter, upper, upperLines, upperColor, upperCache, true);
    painter->restore();
}

QRectF HintGraphicsItem::boundingRect() const {
    // Caption sizes are screen pixels: divided by the scale they hold the captions at every
    // zoom; a few pixels more cover the rounding of the placement.
    const double s = scale > 0 ? scale : 1.0;
    const int g = frameVisible ? penWidth() + 2 : penWidth();
    const int h = fontMetrics.height();
    // Full caption width and height are added on every side, since layout may shift a block
    // sideways or move it across the outline. The result ignores the clip and the show flags.
    const int widest = std::max(widestLine(lowerLines) + lowerIndent, widestLine(upperLines)) + 4;
    const int tall = lowerLines.size() * h + 2 + upperLines.size() * h + 2 + g + 4;
    const double grow = (g + 2.0) / s;
    const QRectF anchor(anchorRect.left(), anchorRect.top(), anchorRect.right() - anchorRect.left() + 1,
                        anchorRect.bottom() - anchorRect.top() + 1);
    return anchor.adjusted(-grow - widest / s, -grow - tall / s, grow + widest / s, grow + tall / s);
}

}  // namespace brelka
