// The zoom view navigator over a real zoom view on the offscreen platform: when the pixmap is
// built, the thumbnails and their scale, the red frame and the selection frame, clicks, drags
// and the wheel, the alternative image, and pictures of a navigator over a zoomed view.
#include "ui/widgets/views/zoom_view_navigator.h"

#include "engine/core/image.h"
#include "ui/support/golden_image.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/support/pattern_frame.h"
#include "ui/widgets/support/themed_fixture.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/zoom_select_view.h"
#include "ui/widgets/views/zoom_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace brelka {
namespace {

// Plane 0 is a left-to-right ramp, plane 1 a top-to-bottom ramp and plane 2 a constant: 40 for
// seed 0, 230 for any other seed. At width 1600, x = 800 gives 800 * 255 / 1600 = 127. Two frames
// of one size and seed hold the same pixels in separate objects, and a changed seed shows in plane
// 2 alone.
std::unique_ptr<Image> makeFrame(int width, int height, int seed = 0) {
    return test::patternFrame(width, height, [&](int p, int x, int y) {
        return p == 0 ? x * 255 / width : p == 1 ? y * 255 / height : (seed ? 230 : 40);
    });
}

// A view that answers a selection, as the selection views do.
class SelectingView : public ZoomView {
public:
    SelectingView() : ZoomView(nullptr, -1, true, false) {}
    // A width and height of -1 make the rectangle invalid, so hasSelection() answers false until a
    // test assigns a real one. Assigning it emits no signal, so the test has to call the
    // navigator's onZoomViewSelectionChanged() itself.
    QRect selection = QRect(0, 0, -1, -1);
    bool hasSelection() override { return selection.isValid(); }
    QRect selectionRect() override { return selection; }
    QColor selectionColor() override { return QColor(40, 220, 60); }
};

struct Fixture {
    // The navigator keeps a border of one pixel, so 162 x 122 leaves 160 x 120 for the thumbnail.
    // That has the proportions of the 1600 x 1200 frame, and one thumbnail pixel stands for ten
    // image pixels.
    explicit Fixture(int frameW = 1600, int frameH = 1200, QSize navSize = QSize(162, 122))
        : frame(makeFrame(frameW, frameH)) {
        view.resize(400, 300);
        view.setSrcImage(frame.get(), nullptr, QRect(), false);
        view.show();
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.viewport()->repaint();
        navigator.resize(navSize);
        navigator.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
        // Attached last, when the navigator has its final size and is exposed. Tests still read
        // pixmapBuilds() after construction and compare against that number instead of assuming a
        // fixed start.
        navigator.setZoomView(&view);
    }
    // sendEvent() delivers synchronously, so a test can check the result on its next line. For a
    // release, buttons no longer holds the released button; for a move, button is NoButton and the
    // held one is in buttons only.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, navigator.mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&navigator, &e);
    }
    // The turn goes into the vertical angle delta, where 120 is one notch of an ordinary wheel.
    // The pixel delta stays null.
    void wheel(int delta) {
        QWheelEvent e(QPointF(20, 20), QPointF(navigator.mapToGlobal(QPoint(20, 20))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&navigator, &e);
    }
    // The red frame on the widget.
    QRect redFrame() const { return navigator.visibleFrameRect().translated(navigator.thumbnailRect().topLeft()); }
    // Members are destroyed in reverse order: navigator, view, frame. The navigator therefore goes
    // before the view it is attached to, and the view before the image it was given by raw
    // pointer; keep this order.
    std::unique_ptr<Image> frame;
    SelectingView view;
    ZoomViewNavigator navigator{nullptr};
};

TEST(ZoomViewNavigator, BuildsItsPixmapOnlyFromFortyPixels) {
    auto frame = makeFrame(800, 600);
    ZoomView view(nullptr, -1, true, false);
    view.setSrcImage(frame.get(), nullptr, QRect(), false);
    ZoomViewNavigator navigator(nullptr);
    // One pixel below the limit in width alone: the height of 100 is ample, so a single short side
    // is enough to prevent the pixmap.
    navigator.resize(39, 100);
    navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    navigator.setZoomView(&view);
    EXPECT_EQ(navigator.thumbnailPixmap(), nullptr);
    EXPECT_EQ(navigator.pixmapBuilds(), 0);
    navigator.resize(40, 100);
    ASSERT_NE(navigator.thumbnailPixmap(), nullptr);
    EXPECT_EQ(navigator.pixmapBuilds(), 1);
    const qreal r = navigator.devicePixelRatioF();
    // The pixmap is measured in device pixels and thumbnailRect() in logical ones. The border
    // takes two pixels from each side, so 40 x 100 gives 38 x 98, and a ratio of 1.5 gives a
    // pixmap of 57 x 147. The 4:3 image is stretched to fill this, not letterboxed.
    EXPECT_EQ(navigator.thumbnailPixmap()->size(), QSize(qRound(38 * r), qRound(98 * r)));
    EXPECT_EQ(navigator.thumbnailRect(), QRect(1, 1, 38, 98));
    const QPixmap* kept = navigator.thumbnailPixmap();
    // Shrinking below the limit again neither drops nor rebuilds the pixmap: the pointer and the
    // build count both stay.
    navigator.resize(39, 100);
    EXPECT_EQ(navigator.thumbnailPixmap(), kept);
    EXPECT_EQ(navigator.pixmapBuilds(), 1);
    // Detached: no pixmap, input goes on to the base.
    navigator.setZoomView(nullptr);
    EXPECT_EQ(navigator.thumbnailPixmap(), nullptr);
}

TEST(ZoomViewNavigator, ThumbnailOfAFullHdFrameAndTheSameContentAgain) {
    // Declared before the fixture, so that it outlives the view it is handed to.
    auto frame = makeFrame(1920, 1080);
    Fixture f(1920, 1080, QSize(162, 92));
    f.view.setSrcImage(frame.get(), nullptr, QRect(), false);
    const qreal r = f.navigator.devicePixelRatioF();
    const QSize expected = r == 1 ? QSize(640, 360) : QSize(qRound(640 * r), qRound(360 * r));
    // The source thumbnail is an intermediate image, larger than what the widget shows. At ratio 1
    // a 1920 x 1080 frame is reduced to 640 x 360, a scale of 1/3, and viewScale() is then 160 /
    // 640 * 1/3 = 1/12, the same as 160 / 1920.
    EXPECT_EQ(QSize(int(f.navigator.sourceThumbnail().width()), int(f.navigator.sourceThumbnail().height())),
              expected);
    EXPECT_DOUBLE_EQ(f.navigator.sourceScale(), expected.width() / 1920.0);
    if (r == 1) {
        EXPECT_DOUBLE_EQ(f.navigator.sourceScale(), 1.0 / 3);
    }
    // Longer side: the inner width over the thumbnail width, times the thumbnail scale.
    EXPECT_DOUBLE_EQ(f.navigator.viewScale(), 160.0 / expected.width() * f.navigator.sourceScale());
    // The same image, or another with the same pixels: nothing is rebuilt.
    const int builds = f.navigator.pixmapBuilds();
    f.view.setSrcImage(frame.get(), nullptr, QRect(), true);
    // A separate object with equal pixels: an unchanged count means that the contents are
    // compared, not just the address.
    auto twin = makeFrame(1920, 1080);
    f.view.setSrcImage(twin.get(), nullptr, QRect(), true);
    EXPECT_EQ(f.navigator.pixmapBuilds(), builds);
    // Different pixels are.
    auto other = makeFrame(1920, 1080, 1);
    f.view.setSrcImage(other.get(), nullptr, QRect(), true);
    EXPECT_EQ(f.navigator.pixmapBuilds(), builds + 1);
    // No frame: the thumbnail is cleared and no pixmap is left.
    f.view.setSrcImage(nullptr, nullptr, QRect(), false);
    EXPECT_EQ(f.navigator.sourceThumbnail().width(), 0);
    EXPECT_EQ(f.navigator.thumbnailPixmap(), nullptr);
}

TEST(ZoomViewNavigator, WithTheWholeImageVisibleThereIsNoRedFrameAndAnArrow) {
    Fixture f(300, 200);
    ASSERT_NE(f.navigator.thumbnailPixmap(), nullptr);
    // The visible area may reach beyond the image, so only its overlap with the thumbnail is
    // compared. Covering the whole thumbnail means that everything is in view.
    EXPECT_EQ(f.redFrame() & f.navigator.thumbnailRect(), f.navigator.thumbnailRect());
    QMouseEvent move(QEvent::MouseMove, QPoint(50, 50), f.navigator.mapToGlobal(QPoint(50, 50)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&f.navigator, &move);
    EXPECT_EQ(f.navigator.cursor().shape(), Qt::ArrowCursor);
    // Nothing is painted over the thumbnail.
    const QImage picture = f.navigator.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Both pictures are brought to one format because QImage equality fails across formats. The
    // copy then starts r device pixels in, which skips the navigator's border.
    QImage thumb = f.navigator.thumbnailPixmap()->toImage().convertToFormat(QImage::Format_RGB32);
    const int r = qRound(f.navigator.devicePixelRatioF());
    QImage inner = picture.copy(QRect(QPoint(r, r), thumb.size()));
    inner.setDevicePixelRatio(thumb.devicePixelRatio());
    EXPECT_TRUE(inner == thumb);
    // A click still scrolls, to no effect.
    f.mouse(QEvent::MouseButtonPress, QPoint(30, 30), Qt::LeftButton, Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, QPoint(30, 30), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.view.horizontalScrollBar()->value(), 0);
}

TEST(ZoomViewNavigator, AClickOutsideCentresAndADragInsideMovesWithoutAJump) {
    Fixture f;
    QSignalSpy started(&f.view, &ZoomView::panningStarted);
    QSignalSpy finished(&f.view, &ZoomView::panningFinished);
    const QRect before = f.redFrame();
    ASSERT_LT(before.width(), f.navigator.thumbnailRect().width());
    EXPECT_EQ(f.navigator.cursor().shape(), Qt::PointingHandCursor);
    // Outside: the visible area is centred on the click.
    const QPoint click(120, 90);
    // The view starts at the top left, so the red frame lies there and (120, 90) is outside it. At
    // ratio 1 the click stands for image point (1190, 890), far enough from the edges for the view
    // to centre on it without hitting the end of a scroll bar.
    ASSERT_FALSE(before.contains(click));
    f.mouse(QEvent::MouseButtonPress, click, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(f.view.isPanning());
    EXPECT_EQ(f.navigator.cursor().shape(), Qt::ClosedHandCursor);
    f.mouse(QEvent::MouseButtonRelease, click, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(f.view.isPanning());
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    const QRect centred = f.redFrame();
    EXPECT_LE(std::abs(centred.center().x() - click.x()), 1);
    EXPECT_LE(std::abs(centred.center().y() - click.y()), 1);
    // The view agrees: the image point under the click is the view's centre.
    const QRectF area = f.view.visibleArea(0);
    // The scale is 160 / 1600 = 0.1, and the added 1 is the border: 1190 * 0.1 + 1 = 120, the x of
    // the click.
    const double sx = f.navigator.thumbnailRect().width() / 1600.0;
    EXPECT_NEAR(area.center().x() * sx + 1, click.x(), 1.5);

    // Inside: pressing does not move it; dragging moves it by the mouse distance.
    const QPoint grab = centred.center() + QPoint(3, 2);
    // The grab point is 3 and 2 pixels off the centre, more than the tolerance of 1, so a press
    // that wrongly centred the area again would be noticed.
    f.mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    EXPECT_LE(std::abs(f.redFrame().left() - centred.left()), 1);
    EXPECT_LE(std::abs(f.redFrame().top() - centred.top()), 1);
    f.mouse(QEvent::MouseMove, grab - QPoint(20, 15), Qt::NoButton, Qt::LeftButton);
    EXPECT_LE(std::abs(f.redFrame().left() - (centred.left() - 20)), 1);
    EXPECT_LE(std::abs(f.redFrame().top() - (centred.top() - 15)), 1);
    f.mouse(QEvent::MouseButtonRelease, grab - QPoint(20, 15), Qt::LeftButton, Qt::NoButton);
    // The pointer has kept its place within the moved frame, so after the release it hovers inside
    // it and the closed hand opens.
    EXPECT_EQ(f.navigator.cursor().shape(), Qt::OpenHandCursor);
}

TEST(ZoomViewNavigator, WheelZoomsTheViewAndATurnOfZeroZoomsOut) {
    Fixture f;
    QSignalSpy in(&f.navigator, &ZoomViewNavigator::zoomedIn);
    QSignalSpy out(&f.navigator, &ZoomViewNavigator::zoomedOut);
    f.wheel(120);
    EXPECT_EQ(in.count(), 1);
    EXPECT_EQ(f.view.currentZoomIndex(), 9);
    // Only a positive turn zooms in. The index starts at 8 and goes 9, 8, 7 over the three turns,
    // so the final 7 also proves that the zero turn really changed the zoom.
    f.wheel(0);
    EXPECT_EQ(out.count(), 1);
    f.wheel(-120);
    EXPECT_EQ(out.count(), 2);
    EXPECT_EQ(f.view.currentZoomIndex(), 7);
}

TEST(ZoomViewNavigator, UseAltWithoutAnAlternativeShowsTheSource) {
    Fixture f;
    const QImage source = f.navigator.thumbnailPixmap()->toImage();
    const int builds = f.navigator.pixmapBuilds();
    // Off and then on, so use-alt ends up on whatever it was before and at least one real change
    // reaches the navigator.
    f.view.setUseAlt(false);
    f.view.setUseAlt(true);
    EXPECT_TRUE(f.navigator.showsAlternative());
    EXPECT_EQ(f.navigator.pixmapBuilds(), builds);
    EXPECT_EQ(f.navigator.thumbnailPixmap()->toImage(), source);
    // With an alternative it is shown while use-alt is on; the frames keep the source's scale.
    const double scale = f.navigator.viewScale();
    auto alt = makeFrame(800, 600, 1);
    f.view.setRoughAltImage(alt.get());
    EXPECT_EQ(f.navigator.pixmapBuilds(), builds + 1);
    const QImage shown = f.navigator.thumbnailPixmap()->toImage();
    EXPECT_NE(shown, source);
    // Plane 2 tells the two images apart: 230 in the alternative, 40 in the source.
    EXPECT_GT(qBlue(shown.pixel(shown.width() / 2, shown.height() / 2)), 200);
    // The alternative is half as wide as the source. Scaling the frames by it would double the
    // factor from 0.1 to 0.2 and misplace them.
    EXPECT_DOUBLE_EQ(f.navigator.viewScale(), scale);
    f.view.setUseAlt(false);
    EXPECT_EQ(f.navigator.thumbnailPixmap()->toImage(), source);
}

TEST(ZoomViewNavigator, WithOtherProportionsTheFramesCoverExactlyWhatTheViewShows) {
    // A 4:3 frame in a navigator whose inner area is 2:1.
    Fixture f(1600, 1200, QSize(202, 102));
    f.view.changeZoom(9);
    // Different fractions for the two axes, so that a mix-up of x and y cannot pass.
    f.view.horizontalScrollBar()->setValue(f.view.horizontalScrollBar()->maximum() / 2);
    f.view.verticalScrollBar()->setValue(f.view.verticalScrollBar()->maximum() / 3);
    const QRectF a = f.view.visibleArea(0);
    const double sx = 200.0 / 1600;
    const double sy = 100.0 / 1200;
    const QRect frame = f.navigator.visibleFrameRect();
    EXPECT_EQ(frame.left(), qRound(a.x() * sx));
    EXPECT_EQ(frame.top(), qRound(a.y() * sy));
    // Each edge is rounded on its own, instead of adding a rounded width to the left edge. The -1
    // is there because QRect::right() and bottom() name the last pixel inside.
    EXPECT_EQ(frame.right(), qRound(a.x() * sx + a.width() * sx) - 1);
    EXPECT_EQ(frame.bottom(), qRound(a.y() * sy + a.height() * sy) - 1);
    // The selection frame follows the same scales, in the view's selection colour.
    f.view.selection = QRect(400, 600, 160, 120);
    f.navigator.onZoomViewSelectionChanged();
    // 400 * 0.125 = 50 and 600 / 12 = 50 give the first corner; the far edges 560 * 0.125 = 70 and
    // 720 / 12 = 60 lose one each, as right and bottom are inclusive.
    EXPECT_EQ(f.navigator.selectionFrameRect(), QRect(QPoint(50, 50), QPoint(69, 59)));
}

using ThemedNavigatorTest = test::ThemedFixture<>;

TEST_F(ThemedNavigatorTest, ANavigatorOverAZoomedViewMatchesItsPictures) {
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        // The theme is set before the fixture creates its widgets, and each theme gets a fresh
        // fixture, so nothing carries over from light to dark.
        stylist_->setColorTheme(setting);
        Fixture f(1600, 1200, QSize(162, 122));
        f.navigator.setFrameShape(QFrame::Box);
        f.navigator.setFrameShadow(QFrame::Plain);
        f.view.changeZoom(9);
        f.view.horizontalScrollBar()->setValue(f.view.horizontalScrollBar()->maximum() / 4);
        f.view.verticalScrollBar()->setValue(f.view.verticalScrollBar()->maximum() / 2);
        // At a scale of 0.1 this selection covers thumbnail columns 90 to 119 and rows 30 to 49.
        f.view.selection = QRect(900, 300, 300, 200);
        f.navigator.onZoomViewSelectionChanged();
        EXPECT_TRUE(test::matchesGolden(test::grabImage(&f.navigator),
                                        QStringLiteral("widgets/navigator_%1").arg(QLatin1String(theme))));
    }
}

}  // namespace
}  // namespace brelka
