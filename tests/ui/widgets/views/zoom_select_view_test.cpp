// The selection view on the offscreen platform: drawing, moving and resizing a selection
// with the mouse (limits, edge crossing, minimum size), the hover zones, clicks, the preview
// rectangle and its delay after a reset press, accepting previews, the zoom centre and the
// state taken from another selection view, and pictures of a selection with its frames.
#include "ui/widgets/views/zoom_select_view.h"

#include "engine/core/image.h"
#include "ui/common/meta_types.h"
#include "ui/support/golden_image.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/support/pattern_frame.h"
#include "ui/widgets/support/themed_fixture.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/scene_items.h"
#include "ui/widgets/views/view_labels.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace brelka {
namespace {

std::unique_ptr<Image> makeFrame(int width, int height) {
    return test::patternFrame(width, height, [](int p, int x, int y) {
        // The planes differ: a ramp across, a ramp down and a flat 90, with a brighter square of
        // 200, 160 and 120 over columns 60 to 179 and rows 50 to 149. A shifted or mirrored frame
        // therefore looks different.
        const bool square = x >= 60 && x < 180 && y >= 50 && y < 150;
        const int ramp = p == 0 ? x / 3 : p == 1 ? y / 2 : 90;
        return square ? 200 - p * 40 : ramp;
    });
}

// Answers the pure operations: the selection is the preview area (as on the filter-settings
// page) unless told otherwise, and a double click puts a 20 x 20 selection at the pixel.
// The overlay shows the frames, the icon and the outline in the first style's look.
class TestSelectView : public ZoomSelectView {
public:
    // The 2 is the view's number: it comes back as the second argument of previewRectChanged, and
    // onPreviewImageBuildingStateChanged acts on messages for 2 and not on those for 1.
    explicit TestSelectView(bool primary = true, bool linked = false) : ZoomSelectView(nullptr, 2, primary, linked) {
        selectionItem = new HintGraphicsItem(this, nullptr, &scene);
        selectionItem->hide();
    }

    bool previewArea = true;
    bool follows = true;
    QVector<QPoint> puts;

    // The point is in viewport coordinates and becomes an image pixel first. The selection reaches
    // from 10 before that pixel to 9 after it: pixel (300, 250) gives columns 290 to 309 and rows
    // 240 to 259.
    void putSelection(QPoint pos) override {
        puts.append(pos);
        const QPoint p = imagePixel(pos);
        setSelectionRect(QRect(p - QPoint(10, 10), QSize(20, 20)));
    }
    bool followsSelectionOnSync() override { return follows; }
    bool selectionIsPreviewArea() override { return previewArea; }

    void updateOverlay() override {
        ZoomSelectView::updateOverlay();
        if (!previewFrameItem || !srcImageItem) return;
        previewFrameItem->setVisible(hasSelection() || !previewArea);
        previewFrameDashItem->setVisible(hasSelection() || !previewArea);
        menuIconItem->setVisible(true);
        // styleFor returns null when no style admits the size; the outline then keeps the pen and
        // frame it had.
        if (const SelectionStyle* style = styleFor(selectionSize())) {
            QPen pen(style->penColor, style->penWidth, Qt::PenStyle(style->penStyle));
            selectionItem->setPen(pen);
            selectionItem->setFrameVisible(style->frameVisible);
            selectionItem->setFrameColor(style->frameColor);
        }
        selectionItem->setScale(transform().m11());
    }

    bool useAlt() const { return imageDrawer() && imageDrawer()->useAlt; }
    bool isCreating() const { return creating; }
    bool isDragging() const { return dragging; }
    void setAutoPreviewFlags(bool building, bool keep) {
        previewBuilding = building;
        keepPreview = keep;
    }
};

// A step at which one image pixel covers a whole number of logical pixels: 1 at ratios 1
// and 2, 2 at ratio 1.5, so that mouse positions land on exact pixels.
int exactStep(qreal r) { return r == 1 ? 8 : r == 2 ? 9 : 10; }

// Brings the view to a known state: exposed, zoomed to an exact step and scrolled to the top left.
// At ratio 1 the scene point (150, 100) is then the viewport point (150, 100); at 1.5 it is (300,
// 200).
struct Fixture {
    explicit Fixture(int frameW = 600, int frameH = 450, QSize viewSize = QSize(400, 300))
        : frame(makeFrame(frameW, frameH)) {
        // The signals' Bool and Int arguments, for the spies.
        registerUiMetaTypes();
        view.resize(viewSize);
        view.setSrcImage(frame.get(), nullptr, QRect(), false);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.viewport()->repaint();
        // Done after the window is exposed, when the ratio of its screen is settled. The scroll
        // bars are reset after the zoom, which can move the view's centre.
        view.changeZoom(exactStep(view.devicePixelRatioF()));
        view.horizontalScrollBar()->setValue(0);
        view.verticalScrollBar()->setValue(0);
    }
    // The viewport position of a scene point.
    QPoint at(QPointF scene) const { return view.mapFromScene(scene); }
    // Sent straight to the viewport without the window system, so the position may lie outside it:
    // one test presses at (500, 400) in a 400 x 300 view.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, view.viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
    }
    void hover(QPointF scene) { mouse(QEvent::MouseMove, at(scene), Qt::NoButton, Qt::NoButton); }
    void press(QPointF scene) {
        // The pointer arrives first, as a real one would, so that the hover zone is up to date
        // when the button goes down and the press starts a new selection, a move or a resize
        // accordingly.
        hover(scene);
        mouse(QEvent::MouseButtonPress, at(scene), Qt::LeftButton, Qt::LeftButton);
    }
    void drag(QPointF scene) { mouse(QEvent::MouseMove, at(scene), Qt::NoButton, Qt::LeftButton); }
    void release(QPointF scene) { mouse(QEvent::MouseButtonRelease, at(scene), Qt::LeftButton, Qt::NoButton); }
    void key(QEvent::Type type, int k) {
        QKeyEvent e(type, k, Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
    }
    // Declared before the view and so destroyed after it: the view was given the raw pointer in
    // setSrcImage.
    std::unique_ptr<Image> frame;
    TestSelectView view;
};

SelectionStyle style(QSize limit, QColor colour, int width = 2, bool framed = false) {
    SelectionStyle s;
    s.sizeLimit = limit;
    s.penStyle = Qt::SolidLine;
    s.penWidth = width;
    s.penColor = colour;
    s.frameVisible = framed;
    s.frameColor = QColor(0, 0, 0);
    return s;
}

TEST(ZoomSelectView, ADragWithoutMovementIsEmptyAndRemovedAtRelease) {
    Fixture f;
    QSignalSpy changed(&f.view, &ZoomView::selectionChanged);
    f.press(QPointF(10, 10));
    EXPECT_TRUE(f.view.isCreating());
    f.drag(QPointF(10, 10));
    // QRect corners are inclusive, so a bottom right one pixel before the top left means width and
    // height 0: the drag has begun but covers nothing yet.
    EXPECT_EQ(f.view.selectionRect(), QRect(QPoint(10, 10), QPoint(9, 9)));
    f.release(QPointF(10, 10));
    EXPECT_FALSE(f.view.hasSelection());
    EXPECT_EQ(f.view.selectionRect(), QRect(0, 0, -1, -1));
    EXPECT_FALSE(changed.isEmpty());
    // With no selection before the press the last signal carries true; the second half starts from
    // a selection and must end with false.
    EXPECT_TRUE(changed.last().at(0).toBool());

    // Replacing a selection: the release reports the change as finished.
    f.view.setSelectionRect(QRect(100, 100, 50, 50));
    QSignalSpy moved(&f.view, &ZoomSelectView::selectionMoved);
    changed.clear();
    f.press(QPointF(10, 10));
    EXPECT_EQ(moved.count(), 1);
    f.drag(QPointF(10, 10));
    f.release(QPointF(10, 10));
    EXPECT_FALSE(f.view.hasSelection());
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_FALSE(changed.last().at(0).toBool());
}

TEST(ZoomSelectView, TheLastStyleBoundsDrawingAndResizing) {
    Fixture f;
    f.view.addSelectionStyle(style(QSize(40, 40), Qt::yellow));
    f.view.addSelectionStyle(style(QSize(100, 100), Qt::green));
    f.press(QPointF(50, 50));
    f.drag(QPointF(400, 380));
    // Both sides stop at the 100 of the larger style: 50 to 149 is 100 pixels, although the
    // pointer went to (400, 380).
    EXPECT_EQ(f.view.selectionRect(), QRect(QPoint(50, 50), QPoint(149, 149)));
    f.release(QPointF(400, 380));
    EXPECT_TRUE(f.view.hasSelection());
    // The right handle outward stops at width 99.
    f.press(QPointF(150, 100));
    // The press at 150 is one past the last column 149, which is the edge itself, since column 149
    // ends there. A handle stops one pixel short of what drawing allows, hence 148 below and not
    // 149.
    EXPECT_EQ(f.view.currentHoverZone(), ZoomSelectView::kZoneRight);
    f.drag(QPointF(500, 100));
    f.release(QPointF(500, 100));
    EXPECT_EQ(f.view.selectionRect(), QRect(QPoint(50, 50), QPoint(148, 149)));
    EXPECT_EQ(f.view.selectionRect().width(), 99);
    // The style of a selection is the first that admits it; the colour is the first style's.
    EXPECT_EQ(f.view.styleFor(QSize(99, 100))->penColor, QColor(Qt::green));
    // Too high for the 40 x 40 style but narrow enough for it, and that suffices. At 99 x 100
    // neither side fits, so the second style answers; at 120 x 120 none does.
    EXPECT_EQ(f.view.styleFor(QSize(30, 100))->penColor, QColor(Qt::yellow));
    EXPECT_EQ(f.view.styleFor(QSize(120, 120)), nullptr);
    EXPECT_EQ(f.view.selectionColor(), QColor(Qt::yellow));
    // Drawing towards the top-left corner is bounded by the limit and the image.
    f.press(QPointF(500, 400));
    // The start pixel is left out when drawing backwards: from (500, 400) the 100 pixels allowed
    // run from 400 to 499 and from 300 to 399.
    f.drag(QPointF(-50, -50));
    f.release(QPointF(-50, -50));
    EXPECT_EQ(f.view.selectionRect(), QRect(QPoint(400, 300), QPoint(499, 399)));
}

TEST(ZoomSelectView, WithoutStylesTheRightHandleStopsBeforeTheLastColumnAndAMoveReachesIt) {
    Fixture f;
    const int w = 600;
    f.view.setSelectionRect(QRect(QPoint(500, 100), QPoint(549, 149)));
    EXPECT_EQ(f.view.selectionColor(), QColor(0, 0, 0, 0));
    f.press(QPointF(550, 125));
    EXPECT_EQ(f.view.currentHoverZone(), ZoomSelectView::kZoneRight);
    f.drag(QPointF(900, 125));
    f.release(QPointF(900, 125));
    // Column 598, one short of the last column 599, so the selection now covers 500 to 598 and is
    // 99 wide.
    EXPECT_EQ(f.view.selectionRect().right(), w - 2);
    f.press(QPointF(540, 125));
    EXPECT_EQ(f.view.currentHoverZone(), ZoomSelectView::kZoneInside);
    EXPECT_TRUE(f.view.isDragging());
    EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::ClosedHandCursor);
    f.drag(QPointF(900, 125));
    f.release(QPointF(900, 125));
    // A move shifts the rectangle as a whole and is limited as a whole: the width of 99 stays, and
    // the columns become 501 to 599.
    EXPECT_EQ(f.view.selectionRect().right(), w - 1);
    EXPECT_EQ(f.view.selectionRect().width(), 99);
    // A move to the left and above stops at 0.
    f.press(QPointF(560, 125));
    f.drag(QPointF(-400, -400));
    f.release(QPointF(-400, -400));
    EXPECT_EQ(f.view.selectionRect().topLeft(), QPoint(0, 0));
    EXPECT_EQ(f.view.selectionRect().size(), QSize(99, 50));
}

TEST(ZoomSelectView, AHandlePulledPastTheOppositeEdgeSwapsTheEdgesAndTheZone) {
    Fixture f;
    f.view.setSelectionRect(QRect(QPoint(100, 100), QPoint(199, 199)));
    f.press(QPointF(100, 150));
    EXPECT_EQ(f.view.currentHoverZone(), ZoomSelectView::kZoneLeft);
    f.drag(QPointF(250, 150));
    EXPECT_EQ(f.view.currentHoverZone(), ZoomSelectView::kZoneRight);
    // The edge that stays is the line at 200, where column 199 ends. Pulling the left edge from
    // 100 to 250 leaves the span from 200 to 250, that is columns 200 to 249, and the left handle
    // has become the right one.
    EXPECT_EQ(f.view.selectionRect(), QRect(QPoint(200, 100), QPoint(249, 199)));
    EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::SizeHorCursor);
    f.release(QPointF(250, 150));

    f.view.setSelectionRect(QRect(QPoint(100, 100), QPoint(199, 199)));
    f.press(QPointF(100, 100));
    EXPECT_EQ(f.view.currentHoverZone(), ZoomSelectView::kZoneTopLeft);
    f.drag(QPointF(150, 260));
    EXPECT_EQ(f.view.currentHoverZone(), ZoomSelectView::kZoneBottomLeft);
    // Only the vertical order flips: 150 is still left of the line at 200, while 260 lies below
    // the bottom line at 200. The rows become 200 to 259 and the top left handle the bottom left
    // one, whose cursor has the other diagonal.
    EXPECT_EQ(f.view.selectionRect(), QRect(QPoint(150, 200), QPoint(199, 259)));
    EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::SizeBDiagCursor);
    f.release(QPointF(150, 260));
}

TEST(ZoomSelectView, HoverZonesAndCursorsAroundASelectionAtTwoSteps) {
    Fixture f;
    const qreal r = f.view.devicePixelRatioF();
    const QRect sel(QPoint(100, 100), QPoint(199, 179));
    f.view.setSelectionRect(sel);
    // Offsets in view pixels from the selection's left/top (negative) or right/bottom edge.
    const struct {
        // The distance from the edge decides between a handle and plain inside or outside: 5
        // pixels to either side of the left edge is still the handle, 15 inside and 14 outside no
        // longer are.
        double x, y;
        bool fromRight, fromBottom;
        int zone;
        Qt::CursorShape cursor;
    } cases[] = {
        {40, 30, false, false, 2, Qt::OpenHandCursor},    {5, 30, false, false, 3, Qt::SizeHorCursor},
        {-5, 30, false, false, 3, Qt::SizeHorCursor},     {-14, 30, false, false, 1, Qt::CrossCursor},
        {-5, 30, true, false, 4, Qt::SizeHorCursor},      {40, 5, false, false, 5, Qt::SizeVerCursor},
        {40, -5, false, true, 6, Qt::SizeVerCursor},      {-4, -4, false, false, 7, Qt::SizeFDiagCursor},
        {4, -4, true, false, 8, Qt::SizeBDiagCursor},     {-4, 4, false, true, 9, Qt::SizeBDiagCursor},
        {4, 4, true, true, 10, Qt::SizeFDiagCursor},      {15, 30, false, false, 2, Qt::OpenHandCursor},
        {-40, -40, false, false, 1, Qt::CrossCursor},
    };
    for (const int extra : {0, 1}) {
        // The second pass is one step further in. The offsets are divided by the scale, so the
        // handles must keep their size on the screen while the image pixels grow.
        f.view.changeZoom(exactStep(r) + extra);
        const double s = f.view.transform().m11();
        for (const auto& c : cases) {
            // right() is the last column, so the edge is one further: 199 + 1 = 200. At scale 2 an
            // offset of -5 from it is scene x 197.5.
            const double x = c.fromRight ? sel.right() + 1 + c.x / s : sel.left() + c.x / s;
            const double y = c.fromBottom ? sel.bottom() + 1 + c.y / s : sel.top() + c.y / s;
            f.hover(QPointF(x, y));
            EXPECT_EQ(f.view.currentHoverZone(), c.zone) << extra << " " << c.x << "," << c.y;
            EXPECT_EQ(f.view.viewport()->cursor().shape(), c.cursor) << extra << " " << c.x << "," << c.y;
        }
    }
    // A selection 15 view pixels wide has handles but no inner margin: 3 pixels inside the
    // left edge moves it, 5 outside resizes it.
    f.view.changeZoom(exactStep(r));
    const double s = f.view.transform().m11();
    // At scale 2 int(15 / s) gives 7 image pixels, which are 14 on the screen.
    f.view.setSelectionRect(QRect(QPointF(300, 100).toPoint(), QSize(int(15 / s), 60)));
    f.hover(QPointF(300 + 3 / s, 130));
    EXPECT_EQ(f.view.currentHoverZone(), ZoomSelectView::kZoneInside);
    f.hover(QPointF(300 - 5 / s, 130));
    EXPECT_EQ(f.view.currentHoverZone(), ZoomSelectView::kZoneLeft);
    // Without a selection the whole frame is zone 1; the panning hand wins.
    f.view.clearSelection();
    f.hover(QPointF(300, 130));
    EXPECT_EQ(f.view.currentHoverZone(), ZoomSelectView::kZoneOutside);
    EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::CrossCursor);
    f.view.onPanningModeChanged(true);
    EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::OpenHandCursor);
}

TEST(ZoomSelectView, AQuickClickOnASelectionIsReported) {
    Fixture f;
    f.view.setSelectionRect(QRect(100, 100, 80, 60));
    QSignalSpy quick(&f.view, &ZoomSelectView::mouseQuicklyReleasedWithoutChangingSelection);
    QSignalSpy changed(&f.view, &ZoomView::selectionChanged);
    QElapsedTimer clock;
    // Started before the press, so it measures at least the time between press and release; a
    // reading within the limit proves the click was quick. On a slow machine the count goes
    // unchecked.
    clock.start();
    f.press(QPointF(140, 130));
    f.release(QPointF(140, 130));
    // Only a click that this test saw take at most 100 ms must count as quick.
    if (clock.elapsed() <= ZoomSelectView::kQuickReleaseMs) {
        EXPECT_EQ(quick.count(), 1);
    }
    // A click inside the selection begins a move, but one of zero length must not count as a
    // change.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(f.view.selectionRect(), QRect(100, 100, 80, 60));
}

TEST(ZoomSelectView, AClickOutsideShowsTheSourceAtOnceAndAsksForTheVisibleAreaAfterTheDoubleClickInterval) {
    const int interval = QApplication::doubleClickInterval();
    // The interval belongs to the whole application, so the old value is kept above and restored
    // on the last line. A short one keeps the wait for the pending rectangle brief.
    QApplication::setDoubleClickInterval(150);
    Fixture f(1200, 900);
    const auto preview = makeFrame(80, 60);
    f.view.setSelectionRect(QRect(100, 100, 80, 60));
    f.view.setAutoPreview(true);
    // The rectangle equals the selection; a preview for a different one would be refused and
    // useAlt would not become true.
    f.view.setPreviewImages(preview.get(), nullptr, nullptr, nullptr, QRect(100, 100, 80, 60));
    ASSERT_TRUE(f.view.useAlt());
    QSignalSpy rects(&f.view, &ZoomSelectView::previewRectChanged);
    f.press(QPointF(300, 250));
    EXPECT_FALSE(f.view.useAlt());
    f.release(QPointF(300, 250));
    EXPECT_FALSE(f.view.hasSelection());
    // The rectangle is held back rather than announced, because a second click may follow and make
    // this a double click, which sets a selection of its own.
    EXPECT_TRUE(f.view.isPreviewRectPending());
    EXPECT_EQ(rects.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rects.count() > 0; }, 30000));
    EXPECT_FALSE(f.view.isPreviewRectPending());
    const QRectF area = f.view.visibleArea(ZoomSelectView::kPreviewMargin);
    const QRect expected(QPoint(int(area.x()), int(area.y())),
                         QPoint(int(std::ceil(area.right())), int(std::ceil(area.bottom()))));
    EXPECT_EQ(rects.last().at(0).toRect(), expected);
    EXPECT_EQ(rects.last().at(1).toInt(), 2);
    EXPECT_EQ(rects.count(), 1);

    // A double click within the interval puts a selection and settles the rectangle.
    f.view.setSelectionRect(QRect(100, 100, 80, 60));
    rects.clear();
    f.press(QPointF(300, 250));
    f.release(QPointF(300, 250));
    const QPoint at = f.at(QPointF(300, 250));
    // Qt sends a double click in place of the second press, so the order is press, release, double
    // click, release.
    f.mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    f.release(QPointF(300, 250));
    EXPECT_FALSE(f.view.isPreviewRectPending());
    ASSERT_EQ(f.view.puts.size(), 1);
    EXPECT_EQ(f.view.puts.first(), at);
    EXPECT_EQ(f.view.selectionRect(), QRect(290, 240, 20, 20));
    ASSERT_GE(rects.count(), 1);
    EXPECT_EQ(rects.last().at(0).toRect(), QRect(290, 240, 20, 20));
    QApplication::setDoubleClickInterval(interval);
}

TEST(ZoomSelectView, APreviewForAnOutdatedRectangleIsNotShown) {
    Fixture f;
    const auto preview = makeFrame(80, 60);
    f.view.setSelectionRect(QRect(100, 100, 80, 60));
    f.view.setAutoPreview(true);
    QSignalSpy rough(&f.view, &ZoomView::roughAltImageChanged);
    // One column off is enough to refuse the preview, yet the signal for the rough image still
    // goes out.
    f.view.setPreviewImages(preview.get(), nullptr, nullptr, preview.get(), QRect(101, 100, 80, 60));
    EXPECT_EQ(f.view.imageDrawer()->previewImage(), nullptr);
    EXPECT_EQ(rough.count(), 1);
    f.view.setPreviewImages(preview.get(), nullptr, nullptr, nullptr, QRect(100, 100, 80, 60));
    EXPECT_EQ(f.view.imageDrawer()->previewImage(), preview.get());
    EXPECT_EQ(f.view.imageDrawer()->previewRect(), QRect(100, 100, 80, 60));
    EXPECT_TRUE(f.view.useAlt());
    // While a preview is built without keeping the old one, the source shows.
    f.view.onPreviewImageBuildingStateChanged(2, true, false);
    EXPECT_FALSE(f.view.useAlt());
    // A message for number 1 does not concern this view. Had it been taken, the build would count
    // as finished and the preview would show.
    f.view.onPreviewImageBuildingStateChanged(1, false, false);
    EXPECT_FALSE(f.view.useAlt());
    f.view.onPreviewImageBuildingStateChanged(2, true, true);
    EXPECT_TRUE(f.view.useAlt());
    QSignalSpy toggled(&f.view, &ZoomSelectView::autoPreviewToggled);
    f.view.setAutoPreview(false);
    EXPECT_FALSE(f.view.useAlt());
    f.view.setAutoPreview(false);
    EXPECT_EQ(toggled.count(), 1);
}

TEST(ZoomSelectView, ZoomCentresOnTheSelectionUnlessAltIsHeld) {
    // Large enough for the selection to be centred without the view meeting the frame's edges.
    Fixture f(3000, 2000);
    const QRect sel(QPoint(1000, 800), QPoint(1099, 859));
    f.view.setSelectionRect(sel);
    const QPointF centre(1050, 830);
    f.view.zoomIn();
    const QPointF shown = f.view.mapToScene(f.view.viewport()->rect().center());
    EXPECT_LE(std::abs(shown.x() - centre.x()), 1.0);
    EXPECT_LE(std::abs(shown.y() - centre.y()), 1.0);
    // With Alt the view centre stays where it is.
    f.view.horizontalScrollBar()->setValue(200);
    // Scrolled away from the selection first; otherwise keeping the centre and centring on the
    // selection would give the same result.
    f.view.verticalScrollBar()->setValue(100);
    const QPointF before = f.view.mapToScene(f.view.viewport()->rect().center());
    f.key(QEvent::KeyPress, Qt::Key_Alt);
    f.view.zoomIn();
    f.key(QEvent::KeyRelease, Qt::Key_Alt);
    const QPointF after = f.view.mapToScene(f.view.viewport()->rect().center());
    EXPECT_LE(std::abs(after.x() - before.x()), 2.0);
    EXPECT_LE(std::abs(after.y() - before.y()), 2.0);
    // A synchronisation request with value 0 centres on the selection.
    ZoomView::postSyncEvent(&f.view, 0, {});
    // The request waits in the event queue. This delivers it now, limited to this type and this
    // view, without running the event loop.
    QCoreApplication::sendPostedEvents(&f.view, ZoomView::syncEventType());
    const QPointF synced = f.view.mapToScene(f.view.viewport()->rect().center());
    EXPECT_LE(std::abs(synced.x() - centre.x()), 1.0);
    EXPECT_LE(std::abs(synced.y() - centre.y()), 1.0);
}

TEST(ZoomSelectView, PreviewRectangleOfPrimaryLinkedAndSelectingViews) {
    Fixture f(1200, 900);
    const qreal r = f.view.devicePixelRatioF();
    const auto pixelRect = [](const QRectF& a, int w, int h) {
        // Whole pixels around an area: one from 12.4 to 80.2 becomes 12 to 81, and one that leaves
        // the frame is cut to 0 and to the last pixel, here 1199 or 899.
        return QRect(QPoint(std::max(0, int(a.x())), std::max(0, int(a.y()))),
                     QPoint(std::min(int(std::ceil(a.right())), w - 1), std::min(int(std::ceil(a.bottom())), h - 1)));
    };
    f.view.horizontalScrollBar()->setValue(200);
    f.view.verticalScrollBar()->setValue(150);
    // Primary, selection is the preview area but there is none: the visible area plus 8.
    f.view.onOptionsChanged();
    EXPECT_EQ(f.view.currentPreviewRect(), pixelRect(f.view.visibleArea(8), 1200, 900));
    // right() and bottom() are the last pixels, so the frame item measures one less than the pixel
    // count: columns 300 to 339 would give 39.
    EXPECT_EQ(f.view.previewFrame()->rect(),
              QRectF(f.view.currentPreviewRect().left(), f.view.currentPreviewRect().top(),
                     f.view.currentPreviewRect().right() - f.view.currentPreviewRect().left(),
                     f.view.currentPreviewRect().bottom() - f.view.currentPreviewRect().top()));
    // With a selection that is the preview area: the selection.
    f.view.setSelectionRect(QRect(300, 200, 40, 30));
    EXPECT_EQ(f.view.currentPreviewRect(), QRect(300, 200, 40, 30));

    // A linked, non-primary view takes the area of the first view it lists, widened by half
    // of its largest non-primary dependent's visible area on each side.
    TestSelectView main(true, true);
    main.resize(400, 300);
    main.setSrcImage(f.frame.get(), nullptr, QRect(), false);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.changeZoom(exactStep(r));
    main.horizontalScrollBar()->setValue(100);
    main.verticalScrollBar()->setValue(80);
    TestSelectView part(false, true);
    part.resize(200, 150);
    part.setSrcImage(f.frame.get(), nullptr, QRect(), false);
    part.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&part));
    part.changeZoom(exactStep(r));
    // Not primary, so its area counts for the widening; main is primary and supplies only the base
    // area.
    TestSelectView other(false, false);
    other.resize(240, 160);
    other.setSrcImage(f.frame.get(), nullptr, QRect(), false);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.changeZoom(exactStep(r));
    other.horizontalScrollBar()->setValue(600);
    other.verticalScrollBar()->setValue(500);
    ZoomView::DependentView toMain;
    toMain.view = &main;
    ZoomView::DependentView toOther;
    toOther.view = &other;
    // The order matters: the first entry supplies the base area.
    part.setDependentViews({toMain, toOther});
    part.onOptionsChanged();
    QRectF base = main.visibleArea(8);
    const QRectF otherArea = other.visibleArea(0);
    // Half goes on each side: an area 240 wide adds 120 left and 120 right. It is measured with
    // margin 0, while the base area is taken with 8.
    base.adjust(-otherArea.width() / 2, -otherArea.height() / 2, otherArea.width() / 2, otherArea.height() / 2);
    EXPECT_EQ(part.currentPreviewRect(), pixelRect(base, 1200, 900));
    // A previewing view that is not primary never announces its rectangle.
    QSignalSpy partRects(&part, &ZoomSelectView::previewRectChanged);
    part.onOptionsChanged();
    EXPECT_EQ(partRects.count(), 0);

    // With a selection that is not the preview area the dependents' areas are united in.
    part.previewArea = false;
    // The selection no longer is the rectangle itself; that it exists brings in the areas of the
    // dependents.
    part.setSelectionRect(QRect(700, 600, 20, 20));
    QRectF united = main.visibleArea(8).united(other.visibleArea(8));
    united.adjust(-otherArea.width() / 2, -otherArea.height() / 2, otherArea.width() / 2, otherArea.height() / 2);
    EXPECT_EQ(part.currentPreviewRect(), pixelRect(united, 1200, 900));
}

TEST(ZoomSelectView, StateFromAnotherSelectionViewAndThePutAction) {
    Fixture f;
    TestSelectView dependent(false, false);
    dependent.resize(400, 300);
    dependent.setSrcImage(f.frame.get(), nullptr, QRect(), false);
    dependent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dependent));
    dependent.changeZoom(f.view.currentZoomIndex());
    ZoomView::DependentView entry;
    entry.view = &dependent;
    entry.syncImages = true;
    f.view.setDependentViews({entry});
    QSignalSpy changed(&dependent, &ZoomView::selectionChanged);
    f.view.setCaptions(QStringLiteral("Menu"), QStringLiteral("Filtered Now"));
    EXPECT_FALSE(f.view.setCaptions(QStringLiteral("Menu"), QStringLiteral("Filtered Now")));
    // The dependent is not told directly: the selection, the preview rectangle, the caption and
    // the automatic preview below reach it through f.view.
    f.view.setSelectionRect(QRect(50, 60, 70, 80));
    EXPECT_EQ(dependent.selectionRect(), QRect(50, 60, 70, 80));
    EXPECT_TRUE(dependent.hasSelection());
    EXPECT_EQ(dependent.currentPreviewRect(), QRect(50, 60, 70, 80));
    EXPECT_EQ(dependent.caption()->mainCaption(), QStringLiteral("Filtered Now"));
    EXPECT_GE(changed.count(), 1);
    f.view.setAutoPreview(true);
    EXPECT_TRUE(dependent.isAutoPreview());

    // The menu action carries the viewport point.
    QAction action;
    // The point travels as the action's data and not as an argument of the slot, so the slot is
    // run through a real action.
    action.setData(QPoint(120, 90));
    QObject::connect(&action, &QAction::triggered, &f.view, &ZoomSelectView::onPutSelectionActionTriggered);
    action.trigger();
    ASSERT_EQ(f.view.puts.size(), 1);
    EXPECT_EQ(f.view.puts.first(), QPoint(120, 90));
    EXPECT_TRUE(f.view.isSelectionCentreVisible());
    f.view.setSelectionRect(QRect(590, 440, 8, 8));
    EXPECT_FALSE(f.view.isSelectionCentreVisible() && f.view.visibleArea(0).right() < 590);
    // A new frame drops the selection.
    auto other = makeFrame(300, 200);
    f.view.setSrcImage(other.get(), nullptr, QRect(), false);
    EXPECT_FALSE(f.view.hasSelection());
    // As a child of the image item the frame follows that item's position and visibility. The cast
    // gives both sides of the comparison the same pointer type.
    EXPECT_EQ(f.view.previewFrame()->parentItem(), static_cast<QGraphicsItem*>(f.view.imageItem()));
    EXPECT_EQ(f.view.menuIcon()->zValue(), 7);
}

using ThemedSelectTest = test::ThemedFixture<>;

TEST_F(ThemedSelectTest, ASelectionWithItsPreviewFramesMatchesItsPictures) {
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        // Set before the view is created, so that the view is built under the theme. Each theme
        // has its own picture.
        stylist_->setColorTheme(setting);
        // Smaller than the view, so the themed background shows around it.
        Fixture f(200, 150, QSize(260, 200));
        // The limit is larger than the frame, so this style admits the selection; the last
        // argument turns its frame on.
        f.view.addSelectionStyle(style(QSize(1000, 1000), QColor(255, 200, 40), 2, true));
        f.view.setSelectionRect(QRect(QPoint(40, 30), QPoint(119, 89)));
        f.view.setCaptions(QStringLiteral("Preview"), QString());
        f.view.viewport()->repaint();
        const QImage picture = test::grabImage(&f.view);
        EXPECT_TRUE(test::matchesGolden(picture, QStringLiteral("widgets/selection_view_%1").arg(QLatin1String(theme))));
    }
}

}  // namespace
}  // namespace brelka
