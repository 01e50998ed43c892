// Captions over the zoom views on the offscreen platform: the caption texts, the black rim
// of rendered text, a centred label across zoom steps, the placement of a hint's outline
// and caption blocks, and the caches that follow the device pixel ratio.
#include "ui/widgets/views/view_labels.h"

#include "ui/support/golden_image.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace brelka {
namespace {

// Frame and scroll bars are off so that the viewport fills the widget, and a viewport position is
// also a position in the grabbed picture. The view has no parent, so the caller owns it.
QGraphicsView* makeView(QGraphicsScene* scene, QSize size) {
    auto* view = new QGraphicsView(scene);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setBackgroundBrush(QColor(100, 100, 100));
    view->resize(size);
    return view;
}

// The scene and view; the items go before the view, which their DPICapable part watches.
struct Fixture {
    explicit Fixture(QSize size = QSize(300, 200)) : view(makeView(&scene, size)) {
        // A fixed rectangle keeps the scene from growing with its items; one derived from them
        // could shift the content between two pictures.
        scene.setSceneRect(0, 0, 4000, 4000);
    }
    ~Fixture() {
        scene.clear();
        delete view;
    }
    QImage picture() {
        view->show();
        // The grab is in device pixels: at ratio 2 a 300 x 200 view gives 600 x 400. RGB32 pixels
        // are opaque, so they compare directly with qRgb values.
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QGraphicsScene scene;
    QGraphicsView* view;
};

// The box of pixels that differ from the view's background.
QRect paintedBox(const QImage& picture) {
    // Uniting a null rectangle with another gives the other, so the first painted pixel sets the
    // box. Pure background leaves it null.
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != qRgb(100, 100, 100)) box |= QRect(x, y, 1, 1);
    return box;
}

// paintedBox of a picture at ratio r, in logical pixels.
QRect logicalBox(const QImage& picture, qreal r) {
    const QRect box = paintedBox(picture);
    // Rounds outward, so no painted pixel is lost: at ratio 1.5 a box at x 15 and 31 wide spans 10
    // to 30.67 and becomes 10 to 31, a width of 21.
    return QRectF(box.x() / r, box.y() / r, box.width() / r, box.height() / r).toAlignedRect();
}

TEST(ZoomViewLabelGraphicsItem, CaptionsNameTheImageShown) {
    Fixture f;
    auto* label = new ZoomViewLabelGraphicsItem(f.view, nullptr, &f.scene);
    // The suffix goes into the caption in brackets only for the filtered image and only when it is
    // not empty; the source's caption ignores it.
    const struct {
        bool source;
        const char* suffix;
        const char* caption;
    } cases[] = {{false, "", "Filtered"}, {false, "B", "Filtered (B)"}, {true, "B", "Original"}, {true, "", "Original"}};
    for (const auto& c : cases) {
        EXPECT_EQ(label->captionFor(c.source, QLatin1String(c.suffix)), QLatin1String(c.caption));
    }
    label->setMainText(QStringLiteral("Preview"));
    label->updateCaption(false, QStringLiteral("2"));
    EXPECT_EQ(label->currentText(), QStringLiteral("Preview (2)"));
    // The united box holds both states.
    const QRectF united = label->unitedRect(0, QStringLiteral("2"), 5, 5);
    EXPECT_TRUE(united.contains(label->labelRect(0, 1, QStringLiteral("Original"), 5, 5)));
    EXPECT_TRUE(united.contains(label->labelRect(0, 1, QStringLiteral("Preview (2)"), 5, 5)));
}

TEST(ZoomViewLabelGraphicsItem, BoxesHangFromTheAnchorAsAligned) {
    Fixture f;
    ZoomViewLabelGraphicsItem label(f.view, nullptr, nullptr);
    const QRect b = QFontMetrics(QFont()).boundingRect(QStringLiteral("Filtered"));
    // The box is the text's bounds plus 16 across and 10 down in screen pixels; the cases call
    // labelRect at scale 2, which halves both in scene units.
    const double d = b.width() + 16, h = b.height() + 10;
    // Offsets from the anchor at (100, 100). With d = 80 the box is 40 wide: alignment 1 starts it
    // at 100 - 40 - 1 = 59, so it ends one unit left of the anchor, and 4 centres it from 100 - 20
    // - 1 = 79. Alignment 2 puts it above, 3 above and to the left; 9 gives the same box as 0.
    const struct {
        int alignment;
        double left, top;
    } cases[] = {{0, 0, 0}, {1, -d / 2 - 1, 0}, {2, 0, -h / 2 - 1}, {3, -d / 2 - 1, -h / 2 - 1}, {4, -d / 4 - 1, 0}, {9, 0, 0}};
    for (const auto& c : cases) {
        const QRectF box = label.labelRect(c.alignment, 2, QStringLiteral("Filtered"), 100, 100);
        EXPECT_DOUBLE_EQ(box.left(), 100 + c.left) << c.alignment;
        EXPECT_DOUBLE_EQ(box.top(), 100 + c.top) << c.alignment;
        EXPECT_DOUBLE_EQ(box.width(), d / 2) << c.alignment;
        EXPECT_DOUBLE_EQ(box.height(), h / 2) << c.alignment;
    }
}

TEST(ZoomViewLabelGraphicsItem, ACentredLabelKeepsItsScreenPlaceAndSize) {
    Fixture f;
    auto* label = new ZoomViewLabelGraphicsItem(f.view, nullptr, &f.scene);
    label->setText(QStringLiteral("Filtered"));
    QRect first;
    for (double s : {1.0, 2.0, 4.0}) {
        // The view's zoom and the label's scale change together. The anchor is divided by s as
        // well, so it stays at 150 on the screen: 75 in the scene at scale 2, 37.5 at scale 4.
        f.view->setTransform(QTransform::fromScale(s, s));
        label->setScale(s);
        label->setPosition(4, 150 / s, 0);
        const QRect box = paintedBox(f.picture());
        ASSERT_FALSE(box.isEmpty()) << s;
        // The text sits a pixel or two left of the box's centre (its left margin is 7 of 16).
        EXPECT_NEAR(box.center().x(), 150 * f.view->devicePixelRatioF(), 3 * f.view->devicePixelRatioF()) << s;
        if (first.isNull()) first = box;
        EXPECT_EQ(box.size(), first.size()) << s;
        EXPECT_EQ(box.top(), first.top()) << s;
        EXPECT_EQ(box.left(), first.left()) << s;
    }
}

TEST(ZoomViewTextGraphicsItem, RenderedTextHasABlackRimOfWholeDevicePixels) {
    Fixture f;
    f.view->show();
    ZoomViewLabelGraphicsItem item(f.view, nullptr, nullptr);
    QFont font;
    font.setPixelSize(14);
    // Without antialiasing a pixel is pure red, pure black or fully transparent, which the exact
    // comparisons in the loop below rely on.
    font.setStyleStrategy(QFont::NoAntialias);
    QPixmap pixmap;
    item.renderText(60, 24, 4, 2, QPixmap(), QStringLiteral("Hxo"), font, Qt::red, &pixmap);
    const qreal r = f.view->devicePixelRatioF();
    EXPECT_EQ(pixmap.devicePixelRatio(), r);
    EXPECT_EQ(pixmap.width(), qRound(60 * r));
    // The copies lie floor(ratio) device pixels off: one at ratios below 2. At a fractional
    // ratio the baseline falls between device rows and a copy may round one row further.
    const int k = int(r);
    const int reach = r == k ? k : k + 1;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Positions outside the image read as transparent, which is neither red nor the opaque black.
    // At a whole ratio, a glyph so close to the edge that its rim is cut off therefore fails the
    // test.
    const auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= image.width() || y >= image.height() ? QRgb(0) : image.pixel(x, y);
    };
    const QRgb red = qRgb(255, 0, 0), black = qRgb(0, 0, 0);
    int reds = 0, blacks = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = at(x, y);
            if (p == red) {
                ++reds;
                if (reach != k) continue;  // the glyph itself rasterises differently there
                // Looks at the spots exactly k away, where the black copies lie: at ratio 2 the
                // pixels two off, not the ones between. Red is accepted too, since a copy may fall
                // under the glyph itself.
                for (int dy : {-k, 0, k})
                    for (int dx : {-k, 0, k})
                        ASSERT_TRUE(at(x + dx, y + dy) == red || at(x + dx, y + dy) == black) << x << "," << y;
            } else if (p == black) {
                ++blacks;
                bool nearRed = false;
                for (int dy = -reach; dy <= reach; ++dy)
                    for (int dx = -reach; dx <= reach; ++dx) nearRed = nearRed || at(x + dx, y + dy) == red;
                ASSERT_TRUE(nearRed) << x << "," << y;
            } else {
                ASSERT_EQ(qAlpha(p), 0) << x << "," << y;
            }
        }
    }
    // A blank pixmap would pass every check in the loop, so enough of both colours must have been
    // found.
    EXPECT_GT(reds, 20);
    EXPECT_GT(blacks, reds / 2);
}

TEST(ZoomViewLabelGraphicsItem, TheCacheFollowsTheRatioAndTheText) {
    Fixture f;
    auto* label = new ZoomViewLabelGraphicsItem(f.view, nullptr, &f.scene);
    label->setText(QStringLiteral("Original"));
    f.picture();
    ASSERT_FALSE(label->cachedPixmap().isNull());
    EXPECT_EQ(label->cachedPixmap().devicePixelRatio(), f.view->devicePixelRatioF());
    label->setTextColor(Qt::yellow);
    EXPECT_TRUE(label->cachedPixmap().isNull());
    f.picture();
    EXPECT_FALSE(label->cachedPixmap().isNull());
}

TEST(ZoomViewLabelGraphicsItem, MatchesItsPicture) {
    Fixture f(QSize(140, 40));
    auto* label = new ZoomViewLabelGraphicsItem(f.view, nullptr, &f.scene);
    label->updateCaption(false, QStringLiteral("A"));
    label->setPosition(0, 4, 4);
    EXPECT_TRUE(test::matchesGolden(f.view->grab().toImage(), QStringLiteral("widgets/view_caption")));
}

// A hint with a one-pixel outline and two one-line blocks at scale 1 in a 300 x 200 clip.
struct HintCase {
    const char* name;
    QRect anchor;
    bool lowerShown, upperShown;
    bool lowerBelow, upperAbove;
    QList<QRect> avoid;
};

TEST(HintGraphicsItem, PlacesItsBlocksBesideTheOutline) {
    Fixture f;
    HintGraphicsItem hint(f.view, nullptr, nullptr);
    hint.setPen(QPen(Qt::yellow, 1));
    const QRect clip(0, 0, 300, 200);
    // The viewport is 200 high. An anchor at y 160 and 30 high leaves rows 190 to 199 below, too
    // few for a block, so the first goes above the outline and shares that side with the second.
    // At y 5 only five rows lie above, so both go below. The avoided square at (120, 70) sits just
    // above the outline and sends the second block below; the one at (10, 10) is out of its way.
    const HintCase cases[] = {
        {"middle", QRect(100, 80, 60, 40), true, true, true, true, {}},
        {"near the bottom", QRect(100, 160, 60, 30), true, true, false, true, {}},
        {"near the top", QRect(100, 5, 60, 40), true, true, true, false, {}},
        {"second block meets an avoided area", QRect(100, 80, 60, 40), true, true, true, false, {QRect(120, 70, 5, 5)}},
        {"avoided area elsewhere", QRect(100, 80, 60, 40), true, true, true, true, {QRect(10, 10, 5, 5)}},
        {"first block only", QRect(100, 80, 60, 40), true, false, true, true, {}},
    };
    for (const HintCase& c : cases) {
        hint.setAnchorRect(c.anchor);
        hint.setLowerText(QStringLiteral("Noise sample"), 0);
        hint.setUpperText(QStringLiteral("Main Sample"));
        hint.setShowLowerText(c.lowerShown);
        hint.setShowUpperText(c.upperShown);
        hint.setAvoidRects(c.avoid);
        QRect outline, lower, upper;
        hint.layout(clip, 0, 0, &outline, &lower, &upper);
        EXPECT_EQ(outline, c.anchor) << c.name;
        ASSERT_FALSE(lower.isNull()) << c.name;
        EXPECT_EQ(lower.top() > outline.bottom(), c.lowerBelow) << c.name;
        EXPECT_TRUE(clip.contains(lower)) << c.name;
        if (!c.upperShown) {
            EXPECT_TRUE(upper.isNull()) << c.name;
            continue;
        }
        EXPECT_EQ(upper.bottom() < outline.top(), c.upperAbove) << c.name;
        EXPECT_FALSE(upper.intersects(lower)) << c.name;
        EXPECT_NEAR(upper.center().x(), outline.center().x(), 1) << c.name;
    }
}

TEST(HintGraphicsItem, OutsideTheViewportPaintsNothing) {
    Fixture f;
    auto* hint = new HintGraphicsItem(f.view, nullptr, &f.scene);
    hint->setPen(QPen(Qt::yellow, 1));
    hint->setLowerText(QStringLiteral("Noise"), 0);
    hint->setShowLowerText(true);
    hint->setAnchorRect(QRect(1000, 1000, 50, 50));
    EXPECT_TRUE(paintedBox(f.picture()).isEmpty());
    // Moved into view, it paints its outline just outside the anchor's pixels.
    hint->setAnchorRect(QRect(QPoint(20, 20), QPoint(69, 59)));
    // The corners are inclusive, so the anchor covers columns 20 to 69 and rows 20 to 59, and the
    // one-pixel outline runs along row 19. The .5 aims at a pixel's middle: at ratio 2, row 19.5
    // is device row 39.
    const QImage picture = f.picture();
    const qreal r = f.view->devicePixelRatioF();
    EXPECT_EQ(picture.pixel(int(45.5 * r), int(19.5 * r)), qRgb(255, 255, 0));
    EXPECT_EQ(picture.pixel(int(45.5 * r), int(20.5 * r)), qRgb(100, 100, 100));
    EXPECT_EQ(picture.pixel(int(45.5 * r), int(30.5 * r)), qRgb(100, 100, 100));
    EXPECT_GT(logicalBox(picture, r).bottom(), 62);  // the caption below
}

TEST(HintGraphicsItem, ItsBoundsHoldEveryPaintedPixelAtEveryZoom) {
    Fixture f;
    auto* hint = new HintGraphicsItem(f.view, nullptr, &f.scene);
    hint->setPen(QPen(Qt::yellow, 2));
    hint->setFrameVisible(true);
    hint->setFrameColor(Qt::black);
    hint->setLowerText(QStringLiteral("Noise sample\nwith a warning"), 8);
    hint->setUpperText(QStringLiteral("Main Sample"));
    hint->setShowLowerText(true);
    hint->setShowUpperText(true);
    for (double s : {0.25, 1.0, 3.0}) {
        f.view->setTransform(QTransform::fromScale(s, s));
        hint->setScale(s);
        // Divided by s to keep the anchor near the same place on the screen: at 0.25 it runs from
        // x 480 to 640, at 3 from 40 to 53 after truncation.
        hint->setAnchorRect(QRect(QPoint(int(120 / s), int(80 / s)), QPoint(int(160 / s), int(100 / s))));
        const QRect painted = logicalBox(f.picture(), f.view->devicePixelRatioF());
        // Qt relies on boundingRect to know what to repaint, so paint outside it could be left
        // behind when the item moves. The margin of one pixel below allows for rounding in the
        // mapping.
        const QRect bounds = f.view->mapFromScene(hint->sceneBoundingRect()).boundingRect();
        EXPECT_TRUE(bounds.adjusted(-1, -1, 1, 1).contains(painted)) << s;
    }
}

TEST(HintGraphicsItem, ANewScreenRendersTheTextsAnew) {
    Fixture f;
    auto* hint = new HintGraphicsItem(f.view, nullptr, &f.scene);
    EXPECT_TRUE(hint->captionFont().bold());
    hint->setPen(QPen(Qt::yellow, 1));
    hint->setLowerText(QStringLiteral("One\nTwo"), 0);
    hint->setUpperText(QStringLiteral("Up"));
    hint->setShowLowerText(true);
    hint->setShowUpperText(true);
    hint->setAnchorRect(QRect(100, 80, 40, 30));
    f.picture();
    // One entry per line of text: two for the lower text, one for the upper.
    EXPECT_EQ(hint->lowerCacheSize(), 2);
    EXPECT_EQ(hint->upperCacheSize(), 1);
    hint->refreshForScreen();
    EXPECT_EQ(hint->lowerCacheSize(), 0);
    EXPECT_EQ(hint->upperCacheSize(), 0);
    f.picture();
    EXPECT_EQ(hint->lowerCacheSize(), 2);
}

}  // namespace
}  // namespace brelka
