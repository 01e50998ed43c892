// The zoom views' scene items on the offscreen platform: the self-drawn item's image size
// and zoom, the frame item rendered through a drawer, the constant-size icon and its press
// signals, and the progress bar's fill, hide delay and busy hatch.
#include "ui/widgets/views/scene_items.h"

#include "engine/core/image.h"
#include "ui/support/golden_image.h"
#include "ui/widgets/style/dpi_capable.h"
#include "ui/widgets/views/image_drawers.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace brelka {
namespace {

// A view that answers as a DPICapable, the way the zoom views do.
class DpiView : public QGraphicsView, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // Without a frame or scroll bars the viewport is as large as the widget. Aligned to the top
    // left and with no anchor, the view neither centres a small scene nor shifts it when the
    // transform is set, so pixel positions can be worked out by hand.
    explicit DpiView(QGraphicsScene* scene) : QGraphicsView(scene), DPICapable(this) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTransformationAnchor(QGraphicsView::NoAnchor);
    }
};

// Records what paint asked of it.
class RecordingItem : public OwnDrawGraphicsItem {
public:
    // The base class has no rectangle of its own choosing here, so the test sets it directly.
    RecordingItem(DPICapable* dpi, const QRectF& rect) : OwnDrawGraphicsItem(dpi, nullptr) { itemRect = rect; }
    void draw(QImage* dst, const QRectF& source, double zoom) override {
        size = dst->size();
        this->source = source;
        this->zoom = zoom;
        dst->fill(Qt::red);
    }
    // Invalid until draw runs, which is how a test can tell that the item was not drawn.
    QSize size;
    QRectF source;
    double zoom = 0;
};

TEST(OwnDrawGraphicsItem, RendersTheDevicePixelsOfTheGrownExposedRectangle) {
    QGraphicsScene scene;
    DpiView view(&scene);
    view.resize(100, 100);
    view.show();
    const qreal r = view.devicePixelRatioF();
    RecordingItem item(&view, QRectF(0, 0, 100, 100));
    // Zoom 2 (device pixels per unit) is a world scale of 2 / ratio.
    const double m = 2 / r;
    // A plain image with a pixel ratio of 1; the ratio used for the zoom comes from the view given
    // to the item.
    QImage target(200, 200, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    painter.setWorldTransform(QTransform::fromScale(m, m));
    QStyleOptionGraphicsItem option;
    option.exposedRect = QRectF(10, 10, 10, 10);
    item.paint(&painter, &option, nullptr);
    // The exposed 10 x 10 grows by one unit on every side to 12 x 12, and at zoom 2 that makes 24
    // x 24 pixels.
    EXPECT_EQ(item.size, QSize(24, 24));
    // The painter's scale of 2 / ratio times the view's ratio gives 2 again, whatever the screen.
    EXPECT_DOUBLE_EQ(item.zoom, 2);
    EXPECT_EQ(item.source.topLeft(), QPointF(9, 9));
    // At the item's top-left corner the grown rectangle stops at 0.
    option.exposedRect = QRectF(0, 0, 10, 10);
    item.paint(&painter, &option, nullptr);
    EXPECT_EQ(item.source.topLeft(), QPointF(0, 0));
    // Growth is lost at the left and the top, so 11 units are left on either axis: 11 * 2 = 22.
    EXPECT_EQ(item.size, QSize(22, 22));
    // Outside the item nothing is drawn.
    item.size = QSize();
    // The item ends at 100, so this rectangle misses it even after growing.
    option.exposedRect = QRectF(300, 300, 10, 10);
    item.paint(&painter, &option, nullptr);
    EXPECT_FALSE(item.size.isValid());
}

TEST(SrcImageGraphicsItem, ShowsTheFrameAtTheViewZoomWithoutResampling) {
    Image image;
    // The largest samples are 39 * 6 = 234 and 29 * 8 = 232, so the ramps fit into 8 bits without
    // wrapping.
    image.Allocate(40, 30, ImageBitDepth::UInt8, false, false);
    for (int p = 0; p < 3; ++p) {
        auto* data = image.planeAs<uint8_t>(p);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) data[y * 40 + x] = uint8_t(p == 0 ? x * 6 : p == 1 ? y * 8 : 50);
    }
    BresenhamDrawer drawer(&image);
    QGraphicsScene scene;
    DpiView view(&scene);
    // The item enters the scene passed to it, and a scene deletes its items. The image and the
    // drawer are declared before the scene and so outlive the item that uses them.
    auto* item = new SrcImageGraphicsItem(&drawer, &view, nullptr, &scene);
    EXPECT_EQ(item->boundingRect(), QRectF(0, 0, 40, 30));
    // Pins the scene to the frame, so that frame pixel (0, 0) lies at the view's top-left corner.
    scene.setSceneRect(0, 0, 40, 30);
    view.resize(160, 120);
    const qreal r = view.devicePixelRatioF();
    // Three device pixels per frame pixel.
    view.setTransform(QTransform::fromScale(3 / r, 3 / r));
    view.show();
    const QImage picture = test::grabImage(&view);
    // The positions below are device pixels, so the picture must have been taken at the screen's
    // own ratio.
    ASSERT_EQ(picture.devicePixelRatio(), r);
    for (const QPoint device : {QPoint(0, 0), QPoint(4, 7), QPoint(59, 44), QPoint(90, 80)}) {
        const QRgb pixel = picture.pixel(device);
        // The division comes first and drops the remainder, so three neighbouring columns share
        // one value: device x = 59 is column 19 and gives 114. A smoothing scaler would give
        // values in between.
        EXPECT_EQ(qRed(pixel), device.x() / 3 * 6) << device.x() << "," << device.y();
        EXPECT_EQ(qGreen(pixel), device.y() / 3 * 8) << device.x() << "," << device.y();
    }
    // Without a source the item is empty.
    BresenhamDrawer empty(nullptr);
    SrcImageGraphicsItem none(&empty, &view, nullptr, nullptr);
    EXPECT_EQ(none.boundingRect(), QRectF(0, 0, 0, 0));
}

TEST(ZoomViewPixmapGraphicsItem, KeepsItsScreenSizeAndReportsPresses) {
    QGraphicsScene scene(0, 0, 400, 400);
    DpiView view(&scene);
    view.resize(200, 200);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    auto* icon = new ZoomViewPixmapGraphicsItem(pixmap, nullptr);
    // The scene owns the icon from here on, so the test never deletes it.
    scene.addItem(icon);
    icon->setPos(10, 10);
    EXPECT_TRUE(icon->flags() & QGraphicsItem::ItemIgnoresTransformations);
    EXPECT_TRUE(icon->flags() & QGraphicsItem::ItemStopsClickFocusPropagation);
    EXPECT_EQ(icon->cursor().shape(), Qt::PointingHandCursor);
    view.show();
    for (double s : {1.0, 4.0}) {
        view.setTransform(QTransform::fromScale(s, s));
        // Maps the item through the view's transform the way painting does, including the flag
        // that leaves out the scale.
        const QRectF onScreen = icon->deviceTransform(view.viewportTransform()).mapRect(icon->boundingRect());
        EXPECT_DOUBLE_EQ(onScreen.width(), 16) << s;
    }
    view.setTransform(QTransform::fromScale(2, 2));
    QSignalSpy pressed(icon, &ZoomViewPixmapGraphicsItem::pressed);
    QSignalSpy released(icon, &ZoomViewPixmapGraphicsItem::released);
    // The offset is added in viewport pixels, after the mapping, because the icon stays 16 pixels
    // wide while the view is at scale 2.
    const QPoint at = view.mapFromScene(icon->pos()) + QPoint(8, 8);
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(pressed.count(), 1);
    // 48 pixels from the icon's corner on both axes, well outside its 16, so the count must not
    // rise.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(40, 40));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(40, 40));
    EXPECT_EQ(pressed.count(), 1);
    // The item takes no mouse grab of its own; a release sent to it is reported.
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(Qt::LeftButton);
    // Handed straight to the item, past the scene's usual delivery to the item that has grabbed
    // the mouse.
    scene.sendEvent(icon, &release);
    EXPECT_EQ(released.count(), 1);
}

struct BarScene {
    // The view needs the scene and the bar needs the view, so the order of the members matters:
    // they are built in that order and destroyed in reverse.
    BarScene() : view(&scene), bar(nullptr, &view) {
        scene.addItem(bar.frame());
        scene.addItem(bar.bar());
        bar.setColors(QColor(40, 40, 40), QColor(0, 200, 0));
    }
    QGraphicsScene scene;
    DpiView view;
    ZoomViewProgressBar bar;
};

TEST(ZoomViewProgressBar, FillsTheInsetPartOfTheArea) {
    BarScene s;
    s.bar.setGeometry(QRectF(0, 0, 200, 50), 1);
    s.bar.setProgress(false, 50);
    // An inset of one pixel on both sides leaves 198 of the 200, and half of that is 99.
    EXPECT_DOUBLE_EQ(s.bar.bar()->rect().width(), 99);
    EXPECT_EQ(s.bar.bar()->rect(), QRectF(1, 1, 99, 6));
    // The area is 50 high, but the bar uses just 8 of it, at the top.
    EXPECT_EQ(s.bar.frame()->rect(), QRectF(0, 0, 200, 8));
    // At scale 4 the bar keeps 8 screen pixels of height; busy fills the whole width.
    s.bar.setGeometry(QRectF(0, 0, 200, 50), 4);
    s.bar.setProgress(true, 50);
    EXPECT_DOUBLE_EQ(s.bar.frame()->rect().height(), 2);
    // Eight screen pixels are 8 / 4 = 2 units, and the inset of one pixel is 0.25. That leaves 200
    // - 0.5 = 199.5 by 2 - 0.5 = 1.5; the progress of 50 is ignored while busy.
    EXPECT_EQ(s.bar.bar()->rect(), QRectF(0.25, 0.25, 199.5, 1.5));
    EXPECT_EQ(s.bar.bar()->brush().style(), Qt::BDiagPattern);
    EXPECT_EQ(s.bar.bar()->pen().style(), Qt::NoPen);
}

// Hiding has two paths: an incomplete bar goes at once, while one at 100 stays visible until a
// timer ends the delay.
TEST(ZoomViewProgressBar, StaysThirtyMillisecondsOnlyWhenComplete) {
    BarScene s;
    s.bar.setGeometry(QRectF(0, 0, 100, 100), 1);
    s.bar.setProgress(false, 40);
    s.bar.setVisible(true);
    s.bar.setVisible(false);
    EXPECT_FALSE(s.bar.isVisible());
    EXPECT_FALSE(s.bar.hideTimer().isActive());
    // A bar shown again fades in from transparent.
    s.bar.setVisible(true);
    EXPECT_EQ(s.bar.frame()->brush().color().alpha(), 0);
    s.bar.setProgress(false, 100);
    s.bar.setVisible(false);
    EXPECT_TRUE(s.bar.isVisible());
    // Still visible with the timer running is the state that the two endings below start from.
    ASSERT_TRUE(s.bar.hideTimer().isActive());
    EXPECT_EQ(s.bar.hideTimer().interval(), ZoomViewProgressBar::kHideDelayMs);
    // Calls the slot by name instead of waiting for the timer. The assertion also fails if the
    // slot is renamed or can no longer be invoked.
    ASSERT_TRUE(QMetaObject::invokeMethod(&s.bar, "onHideDelayTimerTick"));
    EXPECT_FALSE(s.bar.isVisible());
    EXPECT_FALSE(s.bar.hideTimer().isActive());
    // A new geometry while the delay runs hides a complete bar at once.
    s.bar.setVisible(true);
    s.bar.setVisible(false);
    ASSERT_TRUE(s.bar.hideTimer().isActive());
    // The same geometry as before: the call itself ends the delay, not a change in size.
    s.bar.setGeometry(QRectF(0, 0, 100, 100), 1);
    EXPECT_FALSE(s.bar.isVisible());
    EXPECT_FALSE(s.bar.hideTimer().isActive());
}

TEST(ZoomViewProgressBar, ADestroyedParentStopsTheDelay) {
    QGraphicsScene scene;
    // Held by a pointer so that the view can be destroyed while the bar is still alive.
    auto view = std::make_unique<DpiView>(&scene);
    ZoomViewProgressBar bar(nullptr, view.get());
    scene.addItem(bar.frame());
    scene.addItem(bar.bar());
    bar.setProgress(false, 100);
    // A progress of 100 is enough to start the delay, even though the bar was not shown explicitly
    // before.
    bar.setVisible(false);
    ASSERT_TRUE(bar.hideTimer().isActive());
    view.reset();
    EXPECT_FALSE(bar.hideTimer().isActive());
}

// The screen columns of the hatch's lines along one row of the busy bar, as opaque colours.
QList<int> hatchColumns(BarScene& s, double scale) {
    s.view.resize(240, 40);
    s.view.setTransform(QTransform::fromScale(scale, scale));
    // Divided by the scale, the area covers 200 x 20 screen pixels at any zoom: at scale 4 it is
    // 50 x 5 units.
    s.bar.setGeometry(QRectF(0, 0, 200 / scale, 20 / scale), scale);
    s.bar.setProgress(true, 0);
    // The fade advances with time; the picture wants the bar at full strength.
    QBrush brush = s.bar.bar()->brush();
    QColor colour = brush.color();
    colour.setAlpha(255);
    brush.setColor(colour);
    s.bar.bar()->setBrush(brush);
    s.view.show();
    QImage picture(240, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // Rendered one to one into an image with a pixel ratio of 1, so columns are counted in the
    // same units on every screen.
    s.view.render(&painter, QRectF(0, 0, 240, 40), QRect(0, 0, 240, 40));
    painter.end();
    QList<int> columns;
    // Starts past the inset and stops short of the right end; row 4 lies in the middle of the
    // bar's 8 pixels.
    for (int x = 2; x < 190; ++x) {
        // Matches the exact hatch colour, so the callers must set the bar to (0, 200, 0) on a
        // background that differs from it.
        if (qGreen(picture.pixel(x, 4)) == 200 && qRed(picture.pixel(x, 4)) == 0) columns.append(x);
    }
    return columns;
}

TEST(ZoomViewProgressBar, TheBusyHatchKeepsItsScreenSpacing) {
    BarScene s;
    // A white frame keeps the gaps between the lines apart from the green that is searched for.
    s.bar.setColors(Qt::white, QColor(0, 200, 0));
    const QList<int> one = hatchColumns(s, 1);
    const QList<int> four = hatchColumns(s, 4);
    // The entries up to index 5 are read below, so too few lines must end the test here.
    ASSERT_GE(one.size(), 10);
    ASSERT_EQ(one.size(), four.size());
    EXPECT_EQ(one[1] - one[0], four[1] - four[0]);
    // Eight screen pixels from one line to the next; together with the comparison above this holds
    // at both scales.
    EXPECT_EQ(one[5] - one[4], 8);
}

TEST(ZoomViewProgressBar, MatchesItsPicture) {
    for (bool busy : {false, true}) {
        BarScene s;
        s.view.resize(120, 16);
        s.view.setBackgroundBrush(QColor(90, 90, 90));
        // Leaves a margin of 4 pixels on all sides of the bar, filled by the grey background.
        s.bar.setGeometry(QRectF(4, 4, 112, 8), 1);
        s.bar.setProgress(busy, 40);
        for (QGraphicsRectItem* item : {s.bar.frame(), s.bar.bar()}) {
            QBrush brush = item->brush();
            QColor colour = brush.color();
            // Full strength for the same reason as in hatchColumns: the fade depends on time, and
            // the picture must not.
            colour.setAlpha(255);
            brush.setColor(colour);
            item->setBrush(brush);
        }
        // As large as the view, so that scene units and logical pixels agree and nothing scrolls.
        s.scene.setSceneRect(0, 0, 120, 16);
        s.view.show();
        EXPECT_TRUE(test::matchesGolden(test::grabImage(&s.view),
                                        busy ? QStringLiteral("widgets/progress_bar_busy") : QStringLiteral("widgets/progress_bar_40")));
    }
}

}  // namespace
}  // namespace brelka

#include "scene_items_test.moc"
