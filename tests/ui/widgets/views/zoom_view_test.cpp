// The zoom view on the offscreen platform with real frames: the zoom steps, the fit, the
// wheel, pinch and toolbar zooms and their anchors, the scroll-bar policy, the mode caption,
// panning, the pixel report and the dropped context menu.
#include "ui/widgets/views/zoom_view.h"

#include "engine/core/image.h"
#include "ui/support/golden_image.h"
#include "ui/widgets/support/pattern_frame.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/scene_items.h"
#include "ui/widgets/views/view_labels.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace brelka {
namespace {

// Encodes the position in the colour, so a painted pixel shows where it came from: plane 0 holds
// x, plane 1 holds y and any further plane x ^ y, each times gain. Frame pixel (5, 3) gives 5, 3
// and 6 at gain 1.
std::unique_ptr<Image> makeFrame(int width, int height, int gain = 1) {
    return test::patternFrame(width, height,
                              [&](int p, int x, int y) { return gain * (p == 0 ? x : p == 1 ? y : (x ^ y)); });
}

// A shown view of the given size holding `frame`, painted once.
struct Fixture {
    // The size is set before the frame and the show, so the first paint already has the final
    // viewport. The repaint runs at once, which matters because a zoom fit stays pending until a
    // paint.
    Fixture(int frameW, int frameH, int viewW = 400, int viewH = 300, int gain = 1)
        : frame(makeFrame(frameW, frameH, gain)) {
        view.resize(viewW, viewH);
        view.setSrcImage(frame.get(), nullptr, QRect(), false);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.viewport()->repaint();
    }
    // Delivery is synchronous: the handlers have run when the call returns, so a check may follow
    // directly and the events can live on the stack.
    void send(QWidget* target, QEvent* e) { QApplication::sendEvent(target, e); }
    // Takes viewport coordinates. As Qt expects, `buttons` is the state after the event: a press
    // includes its own button, a release leaves it out, and a move passes NoButton as `button`.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, view.viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        send(view.viewport(), &e);
    }
    // The delta is an angle in eighths of a degree, so 120 is one notch of an ordinary wheel. The
    // pixel delta stays empty.
    void wheel(int delta, QPoint pos) {
        QWheelEvent e(pos, view.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        send(view.viewport(), &e);
    }
    // Keys go to the view itself, unlike mouse and wheel events, which go to the viewport.
    void key(QEvent::Type type, int key) {
        QKeyEvent e(type, key, Qt::NoModifier);
        send(&view, &e);
    }
    // Owns the frame; the view gets only the raw pointer. Members are destroyed in reverse order,
    // so declaring the frame first keeps it alive until the view is gone.
    std::unique_ptr<Image> frame;
    ZoomView view{nullptr, -1, true, false};
};

TEST(ZoomView, ZoomStepTable) {
    EXPECT_EQ(ZoomView::zoomStepCount(), 13);
    EXPECT_EQ(ZoomView::zoomFactor(0), 0.05);
    EXPECT_EQ(ZoomView::zoomFactor(8), 1.0);
    EXPECT_EQ(ZoomView::zoomFactor(12), 8.0);
    EXPECT_EQ(ZoomView::zoomFactor(13), -1);
    EXPECT_EQ(ZoomView::zoomFactor(-1), -1);
    // Factors beyond the table clamp to its ends: 0.01 gives step 0 and 100 gives step 12. A tie
    // goes to the lower step: 1.5 lies halfway between 1 (step 8) and 2 (step 9) and gives 8,
    // while 1.6 gives 9.
    const struct {
        double factor;
        int index;
    } cases[] = {{0.01, 0}, {0.075, 0}, {0.1, 1}, {1.0 / 6, 3}, {0.75, 7}, {1.5, 8}, {1.6, 9}, {6, 11}, {100, 12}};
    for (const auto& c : cases) EXPECT_EQ(ZoomView::nearestZoomIndex(c.factor), c.index) << c.factor;
}

TEST(ZoomView, FitsTheLargestStepThatHoldsTheFrameAlsoWhenAskedBeforeTheFirstPaint) {
    auto frame = makeFrame(4000, 3000);
    ZoomView view(nullptr, -1, true, false);
    view.resize(800, 600);
    view.setSrcImage(frame.get(), nullptr, QRect(), false);
    QSignalSpy zoomed(&view, &ZoomView::zoomIndexChanged);
    // Before the first paint the fit is only noted: the index stays at 8, factor 1, and the paint
    // after show() resolves it. The spy is connected before the call, so the single signal counted
    // below is the one for the resolved step.
    view.zoomFit();
    EXPECT_TRUE(view.isZoomFitPending());
    EXPECT_EQ(view.currentZoomIndex(), 8);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.viewport()->repaint();
    EXPECT_FALSE(view.isZoomFitPending());
    // The fit works in device pixels, so the expected step depends on the ratio. At 1.5 the view
    // is 1200 x 900 device pixels and the limit is 1200 / 4000 = 0.3; at 2 it is 1600 / 4000 =
    // 0.4. An exact fit counts, as at ratio 1, where 0.2 x 4000 is just 800.
    const qreal r = view.devicePixelRatioF();
    // Ratio 1: 0.2 is the largest step at which 4000 x 3000 fits 800 x 600.
    const int expected = r == 1 ? 4 : r == 1.5 ? 5 : 6;
    EXPECT_EQ(view.currentZoomIndex(), expected) << r;
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_EQ(zoomed.at(0).at(0).toInt(), expected);
    EXPECT_DOUBLE_EQ(view.transform().m11(), ZoomView::zoomFactor(expected) / r);

    // Now that the view has been painted the fit takes effect at once. The argument 0.1 brings the
    // step down to 1, although 0.2 would still fit at ratio 1.
    view.zoomFit(0.1);
    EXPECT_EQ(view.currentZoomIndex(), 1);
    // Nothing changes when the step is already the fitting one.
    zoomed.clear();
    view.zoomFit(0.1);
    EXPECT_EQ(zoomed.count(), 0);
}

TEST(ZoomView, TransformIsTheFactorOverTheDeviceRatio) {
    Fixture f(200, 100);
    // The scene is measured in frame pixels and a logical pixel spans r device pixels. Dividing by
    // r therefore makes a factor of 1 show one frame pixel per device pixel: at ratio 2 the scale
    // is 0.5.
    const qreal r = f.view.devicePixelRatioF();
    for (const int index : {0, 6, 8, 12}) {
        f.view.changeZoom(index);
        EXPECT_DOUBLE_EQ(f.view.transform().m11(), ZoomView::zoomFactor(index) / r) << index;
        EXPECT_DOUBLE_EQ(f.view.transform().m22(), ZoomView::zoomFactor(index) / r) << index;
    }
    // Out of range is ignored.
    QSignalSpy zoomed(&f.view, &ZoomView::zoomIndexChanged);
    f.view.changeZoom(13);
    f.view.changeZoom(-1);
    EXPECT_EQ(zoomed.count(), 0);
    EXPECT_EQ(f.view.currentZoomIndex(), 12);
}

TEST(ZoomView, ZoomInAndOutStopAtTheEnds) {
    Fixture f(200, 100);
    QSignalSpy zoomed(&f.view, &ZoomView::zoomIndexChanged);
    f.view.changeZoom(12);
    // The jump to the last step emits a signal of its own; it is cleared so that the zero below
    // speaks for zoomIn() alone.
    zoomed.clear();
    f.view.zoomIn();
    EXPECT_EQ(f.view.currentZoomIndex(), 12);
    EXPECT_EQ(zoomed.count(), 0);
    f.view.changeZoom(0);
    zoomed.clear();
    f.view.zoomOut();
    EXPECT_EQ(f.view.currentZoomIndex(), 0);
    EXPECT_EQ(zoomed.count(), 0);
    f.view.zoomIn();
    EXPECT_EQ(f.view.currentZoomIndex(), 1);
    EXPECT_EQ(zoomed.count(), 1);
}

TEST(ZoomView, WheelZoomsOneStepPerFullNotchAndAtMostOnePerEvent) {
    Fixture f(200, 100);
    const QPoint at(50, 50);
    // Half notches add up: the first 60 changes nothing, the second completes 120 and zooms in one
    // step.
    f.wheel(60, at);
    EXPECT_EQ(f.view.currentZoomIndex(), 8);
    f.wheel(60, at);
    EXPECT_EQ(f.view.currentZoomIndex(), 9);
    // Three notches in one event still move a single step, and the surplus is not saved. Were 240
    // left over, the -60 that follows would leave 180 and zoom in again instead of doing nothing.
    f.wheel(360, at);
    EXPECT_EQ(f.view.currentZoomIndex(), 10);
    // The remainder keeps the sign of the sum: -60 then -60 is one step out.
    f.wheel(-60, at);
    EXPECT_EQ(f.view.currentZoomIndex(), 10);
    f.wheel(-60, at);
    EXPECT_EQ(f.view.currentZoomIndex(), 9);
}

TEST(ZoomView, WheelKeepsThePixelUnderTheMouseAndTheToolbarKeepsTheCentre) {
    // Larger than the view at every step tried, so that no zoom recentres the frame.
    const qreal r = ZoomView(nullptr, -1, true, false).devicePixelRatioF();
    // Multiplying by the ratio cancels the division in the transform, so at factor 1 the frame
    // measures 2000 x 1500 logical pixels on any screen.
    Fixture f(int(2000 * r), int(1500 * r));
    f.view.changeZoom(7);
    // Starts away from the scroll origin, because a bar cannot go below 0 and would then be unable
    // to make the correction that holds the anchor.
    f.view.horizontalScrollBar()->setValue(300);
    f.view.verticalScrollBar()->setValue(200);
    const QPoint mouse(130, 90);
    // The platform cursor, the last mouse move and the wheel events all get the same position, so
    // the anchor is the same point whichever of them it is taken from. The assertion stops the
    // test where the platform does not move the cursor.
    QCursor::setPos(f.view.viewport()->mapToGlobal(mouse));
    ASSERT_EQ(f.view.viewport()->mapFromGlobal(QCursor::pos()), mouse);
    f.mouse(QEvent::MouseMove, mouse, Qt::NoButton, Qt::NoButton);
    const QPointF under = f.view.mapToScene(mouse);
    // Full notches, one step each: from 7 up to 8 and 9, then down through 8 and 7 to 6. The scene
    // point is taken once before the loop, so drift over the steps would show.
    for (const int delta : {120, 120, -120, -120, -120}) {
        f.wheel(delta, mouse);
        const QPointF now = QPointF(f.view.mapFromScene(under));
        // mapFromScene() rounds to whole logical pixels, and the difference is scaled to device
        // pixels. At ratio 1 an error of one pixel passes; at any higher ratio the difference must
        // be 0. The 1e-9 only absorbs floating-point noise.
        EXPECT_LE(std::abs(now.x() - mouse.x()) * r, 1.0 + 1e-9) << f.view.currentZoomIndex();
        EXPECT_LE(std::abs(now.y() - mouse.y()) * r, 1.0 + 1e-9) << f.view.currentZoomIndex();
    }
    EXPECT_EQ(f.view.currentZoomIndex(), 6);

    // changeZoom() must hold the centre even though the cursor still rests at (130, 90), away from
    // it.
    const QPoint centre = f.view.viewport()->rect().center();
    const QPointF middle = f.view.mapToScene(centre);
    for (const int index : {8, 9, 7}) {
        f.view.changeZoom(index);
        // Mapping through the transform keeps the fraction that mapFromScene() would round away.
        const QPointF now = f.view.viewportTransform().map(middle);
        // Scroll positions are whole logical pixels; the rounding adds up over the steps.
        const double tolerance = 2.0;
        EXPECT_LE(std::abs(now.x() - centre.x()), tolerance) << index;
        EXPECT_LE(std::abs(now.y() - centre.y()), tolerance) << index;
    }
}

TEST(ZoomView, CancelledPinchReturnsToItsStartingStep) {
    Fixture f(200, 100);
    QSignalSpy zoomed(&f.view, &ZoomView::zoomIndexChanged);
    // The gesture starts at step 8, factor 1, and starting it emits nothing. A scale of 2.1 then
    // asks for a factor of 2.1, whose nearest step is 9 with factor 2.
    f.view.handlePinchGesture(Qt::GestureStarted, 1.0, true);
    EXPECT_EQ(zoomed.count(), 0);
    f.view.handlePinchGesture(Qt::GestureUpdated, 2.1, true);
    EXPECT_EQ(f.view.currentZoomIndex(), 9);
    // Without the change flag the scale is not read.
    f.view.handlePinchGesture(Qt::GestureUpdated, 8.0, false);
    EXPECT_EQ(f.view.currentZoomIndex(), 9);
    f.view.handlePinchGesture(Qt::GestureUpdated, 0.3, true);
    EXPECT_EQ(f.view.currentZoomIndex(), 6);
    // Cancelling ignores the scale of 0.3 and goes back to the step held at the start. The three
    // signals counted are the changes to 9, to 6 and back to 8.
    f.view.handlePinchGesture(Qt::GestureCanceled, 0.3, false);
    EXPECT_EQ(f.view.currentZoomIndex(), 8);
    EXPECT_EQ(zoomed.count(), 3);
}

TEST(ZoomView, ScrollBarPolicyTurnsOnOnlyTheBarsTheFrameNeeds) {
    ZoomView probe(nullptr, -1, true, false);
    const int e = probe.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &probe);
    // The near sizes below are the view less the extent plus 4, so an extent of 4 or less would
    // make them reach the view's own size and void the cases. With an extent of 16 they are 388
    // and 288.
    ASSERT_GT(e, 4);
    // Logical sizes in a 400 x 300 view at zoom 1; a size just inside the view but within a
    // bar's extent of its edge fits only while the other bar is off.
    const int nearW = (400 - e + 4) & ~1;
    // Clearing the lowest bit makes the size even, so that multiplying by a ratio of 1.5 still
    // gives a whole number of frame pixels.
    const int nearH = (300 - e + 4) & ~1;
    // One bar can force the other. With an extent of 16, a 600 x 288 frame needs the horizontal
    // bar for its width; that bar leaves 284 of the 300 rows, so the vertical one is needed too.
    // At 388 x 288 neither bar is on and both sizes fit.
    const struct {
        int w, h;
        bool horizontal, vertical;
    } cases[] = {{300, 200, false, false}, {600, 200, true, false}, {600, nearH, true, true},
                 {200, 500, false, true},  {nearW, 500, true, true}, {nearW, nearH, false, false},
                 {600, 500, true, true}};
    for (const auto& c : cases) {
        // A throwaway view supplies the ratio, which is needed before the fixture can be built
        // with a frame of the wanted logical size.
        ZoomView sizing(nullptr, -1, true, false);
        const qreal r = sizing.devicePixelRatioF();
        Fixture f(int(c.w * r), int(c.h * r));
        EXPECT_EQ(f.view.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.horizontal) << c.w << "x" << c.h;
        EXPECT_EQ(f.view.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.vertical) << c.w << "x" << c.h;
    }
    // Without a frame both are off.
    Fixture f(600, 500);
    // At ratio 1 this frame had both bars on, as in the last case of the table, so the null frame
    // has to switch them off.
    f.view.setSrcImage(nullptr, nullptr, QRect(), false);
    EXPECT_EQ(f.view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(f.view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(ZoomView, ModeCaptionShowsTheChannelAndTheUpdateAndHidesWhilePanning) {
    Fixture f(800, 600);
    ZoomViewLabelGraphicsItem* label = f.view.modeCaption();
    EXPECT_FALSE(label->isVisible());
    f.view.setViewerMode(8, 0);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->currentText(), QString("Y Mid"));
    f.view.setUpdatingSrcFreqImage(true);
    EXPECT_EQ(label->currentText(), QString("Updating - Y Mid"));
    EXPECT_TRUE(label->isVisible());
    // The press alone starts the pan and hides the caption; no move is needed. The release brings
    // it back because the mode is still set.
    f.mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::MiddleButton, Qt::MiddleButton);
    ASSERT_TRUE(f.view.isPanning());
    EXPECT_FALSE(label->isVisible());
    f.mouse(QEvent::MouseButtonRelease, QPoint(100, 100), Qt::MiddleButton, Qt::NoButton);
    EXPECT_FALSE(f.view.isPanning());
    EXPECT_TRUE(label->isVisible());
    f.view.setUpdatingSrcFreqImage(false);
    EXPECT_EQ(label->currentText(), QString("Y Mid"));
    // Mode 0 has no caption, so going back to it hides the label once the update is over.
    f.view.setViewerMode(0, 0);
    EXPECT_FALSE(label->isVisible());
}

TEST(ZoomView, PansByTheMouseDistanceWithTheMiddleButtonAndWithSpaceAndTheLeftButton) {
    Fixture f(3000, 2000);
    QSignalSpy started(&f.view, &ZoomView::panningStarted);
    QSignalSpy finished(&f.view, &ZoomView::panningFinished);
    QScrollBar* h = f.view.horizontalScrollBar();
    QScrollBar* v = f.view.verticalScrollBar();
    // Starts well inside the range, so that no drag below runs into the end of a bar and loses
    // distance.
    h->setValue(500);
    v->setValue(400);

    f.mouse(QEvent::MouseButtonPress, QPoint(200, 150), Qt::MiddleButton, Qt::MiddleButton);
    // The moves add up: (200, 150) to (170, 110) is 30 and 40, and on to (150, 100) another 20 and
    // 10. The content follows the mouse, so dragging left and up raises the bars by 50 each.
    f.mouse(QEvent::MouseMove, QPoint(170, 110), Qt::NoButton, Qt::MiddleButton);
    f.mouse(QEvent::MouseMove, QPoint(150, 100), Qt::NoButton, Qt::MiddleButton);
    EXPECT_EQ(h->value(), 550);
    EXPECT_EQ(v->value(), 450);
    // A left release does not end a middle-button pan.
    f.mouse(QEvent::MouseButtonRelease, QPoint(150, 100), Qt::LeftButton, Qt::MiddleButton);
    EXPECT_TRUE(f.view.isPanning());
    f.mouse(QEvent::MouseButtonRelease, QPoint(150, 100), Qt::MiddleButton, Qt::NoButton);
    EXPECT_FALSE(f.view.isPanning());
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);

    // The left button alone does not pan; with Space held it does.
    f.mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(f.view.isPanning());
    f.mouse(QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
    // Holding Space shows the open hand before any button is pressed, and the pan ends with the
    // button, not with the key. The arrow returns only when Space is let go.
    f.key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::OpenHandCursor);
    f.mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(f.view.isPanning());
    f.mouse(QEvent::MouseMove, QPoint(130, 120), Qt::NoButton, Qt::LeftButton);
    // Dragging right and down lowers the bars: 550 - 30 = 520 and 450 - 20 = 430.
    EXPECT_EQ(h->value(), 520);
    EXPECT_EQ(v->value(), 430);
    f.mouse(QEvent::MouseButtonRelease, QPoint(130, 120), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(f.view.isPanning());
    f.key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::ArrowCursor);

    // Panning mode from the toolbar pans with the left button too.
    f.view.onPanningModeChanged(true);
    f.mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(f.view.isPanning());
    f.mouse(QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
    // With panning switched off nothing pans.
    f.view.setPanningEnabled(false);
    // The middle button pans without Space or the panning mode, so it shows that the switch
    // overrides every way to start. The panning mode is still on here.
    f.mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_FALSE(f.view.isPanning());
    f.mouse(QEvent::MouseButtonRelease, QPoint(100, 100), Qt::MiddleButton, Qt::NoButton);
}

TEST(ZoomView, PanGestureScrollsByItsDelta) {
    Fixture f(3000, 2000);
    QScrollBar* h = f.view.horizontalScrollBar();
    QScrollBar* v = f.view.verticalScrollBar();
    h->setValue(500);
    v->setValue(400);
    QSignalSpy started(&f.view, &ZoomView::panningStarted);
    // Each delta is the movement since the previous event, and the one that comes with the start
    // counts as well: 10 + 20 = 30 and 5 + 10 = 15, so the bars go from 500 to 470 and from 400 to
    // 385.
    f.view.handlePanGesture(Qt::GestureStarted, QPointF(10, 5));
    EXPECT_TRUE(f.view.isPanning());
    f.view.handlePanGesture(Qt::GestureUpdated, QPointF(20, 10));
    f.view.handlePanGesture(Qt::GestureFinished, QPointF(0, 0));
    EXPECT_FALSE(f.view.isPanning());
    EXPECT_EQ(h->value(), 470);
    EXPECT_EQ(v->value(), 385);
    EXPECT_EQ(started.count(), 1);
}

TEST(ZoomView, ReportsThePixelUnderTheMouseAndOffTheImage) {
    Fixture f(100, 80);
    QSignalSpy coords(&f.view, &ZoomView::mouseCoordsChanged);
    QEvent enter(QEvent::Enter);
    f.send(&f.view, &enter);
    // A frame smaller than the view is centred in it.
    const QPoint on = f.view.mapFromScene(QPointF(40.5, 30.5));
    f.mouse(QEvent::MouseMove, on, Qt::NoButton, Qt::NoButton);
    ASSERT_GE(coords.count(), 1);
    // The newest report is the one that counts, since several may have arrived. Argument 1 is the
    // frame pixel, 3 to 5 are the colour, 7 is the frame size and 8 the depth.
    QList<QVariant> args = coords.takeLast();
    const QPoint pos = args.at(1).toPoint();
    // mapFromScene() rounded to a whole logical pixel, so the expected position is worked out
    // again from that pixel rather than taken as (40, 30). The fraction is cut off, not rounded.
    const QPointF scenePos = f.view.mapToScene(on);
    EXPECT_EQ(pos, QPoint(int(scenePos.x()), int(scenePos.y())));
    float er, eg, eb, ea;
    int depth;
    // The expected colour comes from the view's own drawer, so the check does not depend on how
    // the drawer scales its values.
    f.view.imageDrawer()->pixelAt(pos.x(), pos.y(), &er, &eg, &eb, &ea, &depth);
    EXPECT_EQ(args.at(3).toFloat(), er);
    EXPECT_EQ(args.at(4).toFloat(), eg);
    EXPECT_EQ(args.at(5).toFloat(), eb);
    EXPECT_EQ(args.at(7).toSize(), QSize(100, 80));
    EXPECT_EQ(args.at(8).toInt(), depth);
    // Red grows with x and is about 40 here, so the equalities above cannot pass on zeros alone.
    EXPECT_GT(er, 0.0f);

    // Beyond the frame's right edge.
    f.mouse(QEvent::MouseMove, f.view.mapFromScene(QPointF(103, 20)), Qt::NoButton, Qt::NoButton);
    // Only x is outside the frame, yet both coordinates are reported as -1.
    EXPECT_EQ(coords.takeLast().at(1).toPoint(), QPoint(-1, -1));
    // Leaving the view reports off the image too.
    f.mouse(QEvent::MouseMove, on, Qt::NoButton, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    f.send(&f.view, &leave);
    args = coords.takeLast();
    EXPECT_EQ(args.at(1).toPoint(), QPoint(-1, -1));
    EXPECT_EQ(args.at(3).toFloat(), 0.0f);
}

TEST(ZoomView, ContextMenuWhileAButtonIsHeldIsDropped) {
    Fixture f(200, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));
    // Qt emits this signal only under the custom context menu policy, so the first count also
    // shows that the view has that policy.
    QSignalSpy menus(&f.view, &QWidget::customContextMenuRequested);
    QContextMenuEvent plain(QContextMenuEvent::Keyboard, QPoint(20, 20));
    f.send(&f.view, &plain);
    EXPECT_EQ(menus.count(), 1);
    QWindow* window = f.view.windowHandle();
    ASSERT_NE(window, nullptr);
    // Pressed through the window, not with the fixture's mouse(), so that the application-wide
    // button state records it. The assertion after it checks just that.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_TRUE(QApplication::mouseButtons() & Qt::LeftButton);
    QContextMenuEvent held(QContextMenuEvent::Keyboard, QPoint(20, 20));
    f.send(&f.view, &held);
    EXPECT_EQ(menus.count(), 1);
    EXPECT_TRUE(held.isAccepted());
    // At the viewport too.
    QContextMenuEvent atViewport(QContextMenuEvent::Mouse, QPoint(20, 20));
    // A new event starts out accepted; clearing the flag first makes the later check prove that
    // the view accepted it.
    atViewport.ignore();
    f.send(f.view.viewport(), &atViewport);
    EXPECT_TRUE(atViewport.isAccepted());
    // The button state belongs to the whole application, so a button left down would carry over
    // into later tests.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
}

TEST(ZoomView, FrameItemAndBlendMaskFrame) {
    Fixture f(120, 90);
    ASSERT_NE(f.view.imageItem(), nullptr);
    EXPECT_EQ(f.view.sceneRect(), QRectF(0, 0, 120, 90));
    EXPECT_FALSE(f.view.blendMaskRectItem()->isVisible());
    auto mask = makeFrame(20, 10);
    QSignalSpy changed(&f.view, &ZoomView::srcImageChanged);
    f.view.setSrcImage(f.frame.get(), mask.get(), QRect(QPoint(10, 20), QPoint(30, 30)), true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(f.view.blendMaskRectItem()->isVisible());
    // The second corner is taken as exclusive: 30 - 10 = 20 wide and 30 - 20 = 10 high, the size
    // of the mask. QRect itself counts both corners and would report 21 x 11.
    EXPECT_EQ(f.view.blendMaskRectItem()->rect(), QRectF(10, 20, 20, 10));
    // An invalid rectangle hides it.
    f.view.setSrcImage(f.frame.get(), mask.get(), QRect(QPoint(30, 30), QPoint(10, 20)), true);
    EXPECT_FALSE(f.view.blendMaskRectItem()->isVisible());
    // A replaced frame keeps its zoom and the items.
    f.view.changeZoom(9);
    // Declared after the fixture, so this frame is destroyed before the view that still points to
    // it; nothing may paint the view once the test body ends.
    auto other = makeFrame(60, 40);
    f.view.setSrcImage(other.get(), nullptr, QRect(), false);
    EXPECT_EQ(f.view.currentZoomIndex(), 9);
    EXPECT_EQ(f.view.sceneRect(), QRectF(0, 0, 60, 40));
    EXPECT_EQ(f.view.modeCaption()->parentItem(), f.view.imageItem());
    // The frame is drawn: pixel (5, 3) of the new frame at zoom 2.
    const QImage picture = f.view.grab().toImage();
    // Aims at the middle of the frame pixel, (5.5, 3.5), so that rounding cannot slip to a
    // neighbour, and multiplies by the ratio because the grabbed image is addressed in device
    // pixels.
    const qreal r = f.view.devicePixelRatioF();
    const QPointF at = f.view.viewportTransform().map(QPointF(5.5, 3.5)) * r;
    const QRgb pixel = picture.pixel(at.toPoint());
    EXPECT_EQ(qRed(pixel), 5);
    EXPECT_EQ(qGreen(pixel), 3);
}

TEST(ZoomView, PictureOfAZoomedFrameWithItsModeCaption) {
    Fixture f(300, 200, 240, 180, 2);
    // The same frame pixels at every ratio: two device pixels per frame pixel.
    f.view.changeZoom(9);
    f.view.setViewerMode(4, 0);
    f.view.setUpdatingSrcFreqImage(true);
    // With the bars at 0 the frame's corner is the picture's corner, which lets the probe below
    // turn frame pixels into picture pixels by doubling.
    f.view.horizontalScrollBar()->setValue(0);
    f.view.verticalScrollBar()->setValue(0);
    const QImage picture = test::grabImage(&f.view);
    EXPECT_TRUE(test::matchesGolden(picture, QStringLiteral("widgets/zoom_view")));
    // Probe: mode 4 shows the luma alone, grey, and brighter to the right along the red ramp.
    const QRgb left = picture.pixel(QPoint(2 * 10 + 1, 2 * 12 + 1));
    // Picture pixels (21, 25) and (221, 25) show frame pixels (10, 12) and (110, 12). With gain 2
    // red rises from 20 to 220 and blue from 12 to 196 while green stays at 24, so the luma must
    // grow clearly.
    const QRgb right = picture.pixel(QPoint(2 * 110 + 1, 2 * 12 + 1));
    EXPECT_EQ(qRed(left), qGreen(left));
    EXPECT_EQ(qRed(left), qBlue(left));
    EXPECT_GT(qRed(right), qRed(left) + 20);
}

TEST(ZoomView, VisibleAreaAndScrollingToAnImagePoint) {
    Fixture f(1000, 800);
    const qreal r = f.view.devicePixelRatioF();
    QSignalSpy areas(&f.view, &ZoomView::visibleAreaChanged);
    f.view.scrollToImagePoint(QPoint(0, 0));
    // The area is in frame pixels. At factor 1 each covers one device pixel, so the visible width
    // is the viewport's logical width times the ratio.
    const QRectF area = f.view.visibleArea(0);
    EXPECT_EQ(area.topLeft(), QPointF(0, 0));
    EXPECT_NEAR(area.width(), f.view.viewport()->width() * r, 1e-6);
    // The far corner scrolls both bars to their maximum.
    f.view.scrollToImagePoint(QPoint(int(1000 - area.width()), int(800 - area.height())));
    // The point given becomes the top left of the visible area, so the frame size less the visible
    // size is the furthest useful target.
    EXPECT_EQ(f.view.horizontalScrollBar()->value(), f.view.horizontalScrollBar()->maximum());
    EXPECT_EQ(f.view.verticalScrollBar()->value(), f.view.verticalScrollBar()->maximum());
    EXPECT_GE(areas.count(), 1);
    EXPECT_NEAR(f.view.visibleArea(0).right(), 1000, 1e-6);
    // A margin reaches beyond the viewport but never beyond the frame.
    EXPECT_NEAR(f.view.visibleArea(20).right(), 1000, 1e-6);
    // The margin of 20 widens the area to the left, where there is frame to show, while the right
    // edge stays clamped at 1000.
    EXPECT_LT(f.view.visibleArea(20).left(), f.view.visibleArea(0).left());
    // When the whole frame is visible the divisor is 0 and the bars stay at 0.
    Fixture small(100, 80);
    small.view.scrollToImagePoint(QPoint(50, 40));
    EXPECT_EQ(small.view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(small.view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(small.view.visibleArea(0), QRectF(0, 0, 100, 80));
}

TEST(ZoomView, ProgressBarShowsOnlyWhenAskedAndNotWhilePanning) {
    Fixture f(800, 600);
    ZoomViewProgressBar* bar = f.view.progressOverlay();
    // A call to updateProgressBar() does not show the bar by itself; setProgressVisible(true) has
    // to come first.
    f.view.updateProgressBar(QRectF(10, 10, 200, 100));
    EXPECT_FALSE(bar->isVisible());
    f.view.setProgress(40);
    f.view.setProgressVisible(true);
    f.view.updateProgressBar(QRectF(10, 10, 200, 100));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->frame()->parentItem(), f.view.imageItem());
    f.mouse(QEvent::MouseButtonPress, QPoint(50, 50), Qt::MiddleButton, Qt::MiddleButton);
    f.view.updateProgressBar(QRectF(10, 10, 200, 100));
    f.mouse(QEvent::MouseButtonRelease, QPoint(50, 50), Qt::MiddleButton, Qt::NoButton);
    // Hiding during a pan may be immediate or left to the hide timer, so either outcome passes.
    EXPECT_TRUE(bar->hideTimer().isActive() || !bar->isVisible());
    // Without a frame the bar is hidden.
    f.view.setSrcImage(nullptr, nullptr, QRect(), false);
    f.view.updateProgressBar(QRectF(10, 10, 200, 100));
    EXPECT_FALSE(bar->isVisible());
}

// A view that answers a bitmap cursor over the frame, as the selection views do.
class BitmapCursorView : public ZoomView {
public:
    BitmapCursorView() : ZoomView(nullptr, -1, true, false) {}

protected:
    // The base class decides first, and only a plain arrow in hover zone 0 is replaced. Setting
    // the bitmap unconditionally would cover the open and closed hands that the base class gives
    // while panning.
    void cursorShape(Qt::CursorShape& shape, QString& iconName, int& hotX, int& hotY, QPointF scenePos) override {
        ZoomView::cursorShape(shape, iconName, hotX, hotY, scenePos);
        if (shape == Qt::ArrowCursor && hoverZone == 0) {
            shape = Qt::BitmapCursor;
            iconName = QStringLiteral("Undo.png");
            hotX = 3;
            hotY = 4;
        }
    }
};

TEST(ZoomView, CursorFollowsTheHoverZoneAndThePanState) {
    // Declared before the view so that it outlives it, the same order as in the fixture.
    auto frame = makeFrame(800, 600);
    BitmapCursorView view;
    view.resize(400, 300);
    view.setSrcImage(frame.get(), nullptr, QRect(), false);
    view.show();
    QMouseEvent move(QEvent::MouseMove, QPoint(20, 20), view.viewport()->mapToGlobal(QPoint(20, 20)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(view.viewport()->cursor().hotSpot(), QPoint(3, 4));
    // The cursor changes at once, without a further mouse move. It closes during the drag and goes
    // back to the open hand, not the bitmap, because the mode is still on.
    view.onPanningModeChanged(true);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::OpenHandCursor);
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(20, 20), view.viewport()->mapToGlobal(QPoint(20, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ClosedHandCursor);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(20, 20), view.viewport()->mapToGlobal(QPoint(20, 20)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::OpenHandCursor);
}

TEST(ZoomView, InteractiveItemsTakeTheirOwnPresses) {
    Fixture f(800, 600);
    ZoomViewPixmapGraphicsItem* item = nullptr;
    f.view.addInteractiveItem(QStringLiteral("Info.png"), QStringLiteral("Undo"), &item, 5);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->parentItem(), f.view.imageItem());
    EXPECT_EQ(item->zValue(), 5);
    EXPECT_EQ(item->toolTip(), QStringLiteral("Undo"));
    EXPECT_FALSE(item->isVisible());
    // Puts the item's origin at viewport point (100, 100), so the press at (108, 108) lands 8
    // pixels into the icon. The item starts hidden and must be shown to receive it.
    item->setPos(f.view.mapToScene(QPoint(100, 100)));
    item->show();
    // The middle of the icon (its shape follows the icon's opaque pixels).
    QSignalSpy pressed(item, &ZoomViewPixmapGraphicsItem::pressed);
    ASSERT_FALSE(item->pixmap().isNull());
    QSignalSpy viewPressed(&f.view, &ZoomView::mousePressed);
    // The middle button would start a pan anywhere else. Here the item takes the press before the
    // view emits mousePressed.
    f.mouse(QEvent::MouseButtonPress, QPoint(108, 108), Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(viewPressed.count(), 0);
    EXPECT_FALSE(f.view.isPanning());
    f.mouse(QEvent::MouseButtonRelease, QPoint(108, 108), Qt::MiddleButton, Qt::NoButton);
    // Elsewhere the view handles the press; a receiver of mousePressed may take it.
    QObject::connect(&f.view, &ZoomView::mousePressed, [](QWidget*, QMouseEvent*, bool& handled) { handled = true; });
    f.mouse(QEvent::MouseButtonPress, QPoint(300, 200), Qt::MiddleButton, Qt::MiddleButton);
    // The receiver set `handled` through the reference during the emit, so the view gives up the
    // pan that a middle press would start.
    EXPECT_EQ(viewPressed.count(), 1);
    EXPECT_FALSE(f.view.isPanning());
    f.mouse(QEvent::MouseButtonRelease, QPoint(300, 200), Qt::MiddleButton, Qt::NoButton);
    // A replaced frame keeps the item, now on the new frame item.
    auto other = makeFrame(400, 300);
    f.view.setSrcImage(other.get(), nullptr, QRect(), false);
    EXPECT_EQ(item->parentItem(), f.view.imageItem());
    f.view.removeInteractiveItem(item);
    // Only the pointer value is compared, so the check works even if the item has been deleted.
    EXPECT_FALSE(static_cast<QGraphicsView&>(f.view).scene()->items().contains(item));
}

TEST(ZoomView, NavigatorPanUseAltAndAlphaModeReachTheDrawer) {
    Fixture f(800, 600);
    QSignalSpy started(&f.view, &ZoomView::panningStarted);
    QSignalSpy finished(&f.view, &ZoomView::panningFinished);
    QSignalSpy areas(&f.view, &ZoomView::visibleAreaChanged);
    f.view.setPanning(true);
    // Repeating the same state has no effect, which is why only one start is counted below.
    f.view.setPanning(true);
    EXPECT_TRUE(f.view.isPanning());
    // Panning cannot be switched off in the middle of a pan.
    f.view.setPanningEnabled(false);
    f.view.setPanning(false);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    ASSERT_GE(areas.count(), 1);
    EXPECT_FALSE(areas.last().at(0).toBool());

    QSignalSpy alt(&f.view, &ZoomView::useAltToggled);
    AbstractDrawer* drawer = f.view.imageDrawer();
    // Setting the value the drawer already has emits nothing; only the flip after it counts as a
    // toggle.
    f.view.setUseAlt(drawer->useAlt);
    EXPECT_EQ(alt.count(), 0);
    f.view.setUseAlt(!drawer->useAlt);
    EXPECT_EQ(alt.count(), 1);
    f.view.onAlphaModeChanged(true);
    EXPECT_TRUE(drawer->alphaMode);
    f.view.setViewerMode(5, 2);
    EXPECT_EQ(drawer->viewerMode, 5);
    EXPECT_EQ(drawer->viewerSubMode, 2);
    // A replaced frame takes the settings into its new drawer.
    auto other = makeFrame(100, 100);
    f.view.setSrcImage(other.get(), nullptr, QRect(), false);
    // The drawer is fetched again because the new frame comes with a new one, so the `drawer`
    // pointer from above must not be used after the replacement.
    EXPECT_TRUE(f.view.imageDrawer()->alphaMode);
    EXPECT_EQ(f.view.imageDrawer()->viewerMode, 5);
    EXPECT_EQ(f.view.imageDrawer()->sourceImage(), other.get());
}

}  // namespace
}  // namespace brelka
