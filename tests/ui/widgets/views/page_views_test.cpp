// The two page views on the offscreen platform: the preview view's minimum size, put size,
// pointing hand, label and preview frames; the profile view's warnings and info icons, the
// expand icon, the main sample and its colours, the selection pen, the put size and the
// opener hook; and pictures of both views.
#include "ui/widgets/views/preview_page_view.h"
#include "ui/widgets/views/profile_page_view.h"

#include "engine/core/image.h"
#include "ui/common/hooks.h"
#include "ui/common/meta_types.h"
#include "ui/support/golden_image.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/support/pattern_frame.h"
#include "ui/widgets/support/themed_fixture.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/scene_items.h"
#include "ui/widgets/views/view_labels.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace brelka {
namespace {

// Plane 0 ramps from left to right, plane 1 from top to bottom, and further planes hold a flat 70,
// so a pixel's position can be read from its values. In a 600 wide frame x = 300 gives 300 * 200 /
// 600 = 100.
std::unique_ptr<Image> makeFrame(int width, int height, int shift = 0) {
    return test::patternFrame(width, height, [&](int p, int x, int y) {
        // The ramps end just below 200, so a shift of 50 peaks at 249. The clamp covers larger
        // shifts at the top; nothing clamps a negative one at 0.
        return std::min(255, (p == 0 ? x * 200 / width : p == 1 ? y * 200 / height : 70) + shift);
    });
}

// The limit is the largest selection the style admits, so styles are added from the smallest limit
// to the largest. The pen is solid in every style made here.
SelectionStyle style(QSize limit, QColor colour, int width = 1, bool framed = false, QColor frame = Qt::black) {
    SelectionStyle s;
    s.sizeLimit = limit;
    s.penStyle = Qt::SolidLine;
    s.penWidth = width;
    s.penColor = colour;
    s.frameVisible = framed;
    s.frameColor = frame;
    return s;
}

// A view of the type shown with a frame at a step where one image pixel is a whole number of
// logical pixels (1 at ratios 1 and 2, 2 at ratio 1.5).
template <class View>
struct Fixture {
    // Brings the view to a known state: shown, exposed, painted once, at a fixed zoom step and
    // scrolled to the origin. Tests can then give scene positions and compare selection rectangles
    // exactly, because a scene pixel maps to whole viewport pixels.
    explicit Fixture(int frameW = 600, int frameH = 450, QSize viewSize = QSize(400, 300), int page = 1)
        : frame(makeFrame(frameW, frameH)), view(nullptr, page, true, false) {
        registerUiMetaTypes();
        view.resize(viewSize);
        // The view gets a plain pointer to the frame, which the fixture keeps owning.
        view.setSrcImage(frame.get(), nullptr, QRect(), false);
        view.show();
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.viewport()->repaint();
        const qreal r = view.devicePixelRatioF();
        // The steps give 1, 2 and 3 device pixels per image pixel: 1 x 1 at ratio 1, 1 x 2 at
        // ratio 2 and 2 x 1.5 at ratio 1.5. Any ratio other than 1 and 2 is treated as 1.5.
        view.changeZoom(r == 1 ? 8 : r == 2 ? 9 : 10);
        // Set after the zoom, since changing the zoom can move the scroll position.
        view.horizontalScrollBar()->setValue(0);
        view.verticalScrollBar()->setValue(0);
    }
    // Gives viewport coordinates, rounded to whole pixels, as the mouse events need them.
    QPoint at(QPointF scene) const { return view.mapFromScene(scene); }
    // Mouse events of a scroll area arrive at its viewport, so they are sent there. sendEvent runs
    // the handlers before it returns and does no hit test, so a position beyond the viewport's
    // edge is delivered as well.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, view.viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
    }
    void hover(QPointF scene) { mouse(QEvent::MouseMove, at(scene), Qt::NoButton, Qt::NoButton); }
    // Follows the order of a real drag: a hover to the start, press, move, release. In Qt a move
    // carries no button of its own but lists the held one in its buttons, and a release no longer
    // lists the button let go.
    void drawSelection(QPointF from, QPointF to) {
        hover(from);
        mouse(QEvent::MouseButtonPress, at(from), Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, at(to), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at(to), Qt::LeftButton, Qt::NoButton);
    }
    // Declared before the view, so it is built first and destroyed last; the view's pointer to it
    // stays valid for the view's whole life.
    std::unique_ptr<Image> frame;
    View view;
};

// Preview page view

TEST(PreviewPageView, ASelectionMustBeLargerThanTheFirstStyle) {
    Fixture<PreviewPageView> f(600, 450, QSize(400, 300), 2);
    f.view.addSelectionStyle(style(QSize(47, 47), Qt::yellow));
    f.view.addSelectionStyle(style(QSize(300, 300), Qt::green));
    // This drag is 40 x 200: the height is well over 47 but the width is not, and one long side is
    // not enough.
    f.drawSelection(QPointF(20, 20), QPointF(60, 220));
    EXPECT_FALSE(f.view.hasSelection());
    // From 20 to 68 is 48 on both sides, one more than the first style's limit and so the smallest
    // square that is accepted.
    f.drawSelection(QPointF(20, 20), QPointF(68, 68));
    EXPECT_TRUE(f.view.hasSelection());
    EXPECT_EQ(f.view.selectionRect(), QRect(20, 20, 48, 48));
    // A 48 x 48 selection takes the second style (the first admits only up to 47).
    EXPECT_EQ(f.view.selectionColor(), QColor(Qt::green));
    // The preview area is the selection.
    EXPECT_EQ(f.view.currentPreviewRect(), QRect(20, 20, 48, 48));
    // The test never turns this on, so it is the view's starting state.
    EXPECT_TRUE(f.view.isAutoPreview());
}

TEST(PreviewPageView, ADoubleClickPutsHalfOfTheShownAreaLimitedByTheLastStyle) {
    // The whole 800 x 600 frame is visible, at every ratio.
    const qreal r = PreviewPageView(nullptr, 2, true, false).devicePixelRatioF();
    // Declared before the view that points to it, so that it is destroyed after the view.
    auto frame = makeFrame(800, 600);
    PreviewPageView view(nullptr, 2, true, false);
    // Widget sizes are logical, so the frame's size is divided by the ratio, and 20 pixels are
    // added to spare. At ratio 1.5 this gives 533 + 20 by 400 + 20.
    view.resize(int(800 / r) + 20, int(600 / r) + 20);
    view.setSrcImage(frame.get(), nullptr, QRect(), false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.addSelectionStyle(style(QSize(47, 47), Qt::yellow));
    view.addSelectionStyle(style(QSize(1000, 1000), Qt::green));
    // The sizes expected below are halves of this area, so the test stops here if the frame is not
    // wholly visible.
    ASSERT_EQ(view.visibleArea(0).size().toSize(), QSize(800, 600));
    const QPoint centre = view.mapFromScene(QPointF(400, 300));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, centre, view.viewport()->mapToGlobal(centre), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &dbl);
    ASSERT_TRUE(view.hasSelection());
    // Half of 800 x 600; the last style's limit of 1000 x 1000 does not come into play.
    EXPECT_EQ(view.selectionRect().size(), QSize(400, 300));
    // One pixel of slack for whole-number centres: QRect's centre for left 200 and width 400 is
    // (200 + 599) / 2 = 399.
    EXPECT_LE(std::abs(view.selectionRect().center().x() - 400), 1);
    // Limited by the last style; near the edge the rectangle moves inside the frame.
    view.clearSelectionStyles();
    view.addSelectionStyle(style(QSize(47, 47), Qt::yellow));
    // The last style added sets the limit, and 350 x 250 is below the half size of 400 x 300, so
    // now it decides.
    view.addSelectionStyle(style(QSize(350, 250), Qt::green));
    // Centred on x = 790, a width of 350 would run from 615 to 965. It is moved back to end at
    // 800, so it starts at 450; in the same way the top becomes 600 - 250 = 350.
    view.putSelection(view.mapFromScene(QPointF(790, 590)));
    EXPECT_EQ(view.selectionRect(), QRect(450, 350, 350, 250));
}

TEST(PreviewPageView, PointingHandOverThePreviewedAreaWithAutoPreviewOnly) {
    // The frame is much larger than the view, so there is still frame to hover over beyond the
    // previewed area.
    Fixture<PreviewPageView> f(1200, 900, QSize(400, 300), 2);
    const auto preview = makeFrame(200, 150, 40);
    f.view.onOptionsChanged();
    // Without a selection the preview follows the visible area. The rectangle is taken from the
    // view rather than written out, because it depends on the pixel ratio.
    const QRect rect = f.view.currentPreviewRect();
    f.view.setPreviewImages(preview.get(), nullptr, nullptr, nullptr, rect);
    // The hover checks below rest on the drawer holding this rectangle, so a mismatch ends the
    // test.
    ASSERT_EQ(f.view.imageDrawer()->previewRect(), rect);
    f.hover(QPointF(50, 50));
    EXPECT_TRUE(f.view.isOverPreview());
    EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Panning outranks the pointing hand, and the cursor changes at once, with no mouse move in
    // between.
    f.view.onPanningModeChanged(true);
    EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::OpenHandCursor);
    f.view.onPanningModeChanged(false);
    f.view.setAutoPreview(false);
    // Still inside the preview, so the cross comes from auto preview being off and not from the
    // position.
    f.hover(QPointF(51, 50));
    EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::CrossCursor);
    // Outside the preview: no pointing hand.
    f.view.setAutoPreview(true);
    // 40 scene pixels past the preview's right edge, at a height that was inside it before.
    f.hover(QPointF(rect.right() + 40, 50));
    EXPECT_FALSE(f.view.isOverPreview());
    EXPECT_EQ(f.view.viewport()->cursor().shape(), Qt::CrossCursor);
}

TEST(PreviewPageView, TheLabelNeedsRoomInsideThePreviewAndTheFramesShowOnlyForAPart) {
    Fixture<PreviewPageView> f(600, 450, QSize(400, 300), 2);
    f.view.setCaptions(QStringLiteral("Preview"), QStringLiteral("Filtered"));
    // The same size as the selection and the preview rectangle set below; the shift makes it
    // brighter than the source frame.
    const auto preview = makeFrame(300, 200, 40);
    f.view.setSelectionRect(QRect(50, 40, 300, 200));
    f.view.setPreviewImages(preview.get(), nullptr, nullptr, nullptr, QRect(50, 40, 300, 200));
    EXPECT_TRUE(f.view.caption()->isVisible());
    // Of the two captions the second is the one shown here.
    EXPECT_EQ(f.view.caption()->currentText(), QStringLiteral("Filtered"));
    // While the source shows, the label says so.
    f.view.setUseAlt(false);
    // This text is neither of the two captions given above.
    EXPECT_EQ(f.view.caption()->currentText(), QStringLiteral("Original"));
    // Too small for the label's box: hidden.
    f.view.setSelectionRect(QRect(50, 40, 30, 12));
    // Changing the selection is enough to hide the label; no new preview images are set.
    EXPECT_FALSE(f.view.caption()->isVisible());
    // With a selection the frames are hidden, and without one while the whole visible area
    // is previewed.
    EXPECT_FALSE(f.view.previewFrame()->isVisible());
    f.view.clearSelection();
    EXPECT_FALSE(f.view.previewFrame()->isVisible());
    // A secondary view previews the area of the view it follows: its frames show where that
    // area lies in it.
    PreviewPageView secondary(nullptr, 2, false, true);
    secondary.resize(400, 300);
    secondary.setSrcImage(f.frame.get(), nullptr, QRect(), false);
    secondary.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&secondary));
    // Both views at one zoom step, so that their visible areas differ by position and not by
    // scale.
    secondary.changeZoom(f.view.currentZoomIndex());
    // Moves the followed view to the right end of the frame. If both views showed the same area,
    // the secondary one would be previewed as a whole, the case in which the frames were hidden
    // above.
    f.view.horizontalScrollBar()->setValue(f.view.horizontalScrollBar()->maximum());
    ZoomView::DependentView entry;
    // A plain pointer. The fixture was declared before the secondary view and so is destroyed
    // after it.
    entry.view = &f.view;
    secondary.setDependentViews({entry});
    secondary.onOptionsChanged();
    EXPECT_TRUE(secondary.previewFrame()->isVisible());
}

// Profile page view

void addProfileStyles(ProfilePageView& view) {
    // Together the two styles split the sizes into three ranges: up to 15 x 15 is too small for a
    // sample, from 16 x 16 to 300 x 300 takes the second style, and beyond that no style matches.
    view.addSelectionStyle(style(QSize(15, 15), QColor(255, 60, 60), 1));
    view.addSelectionStyle(style(QSize(300, 300), QColor(255, 200, 40), 2, true, QColor(20, 20, 20)));
}

// Compares the icons' places with the text layout, which is asked for directly. The expected
// heights come from the font's metrics, so the test does not depend on the font installed.
TEST(ProfilePageView, WarningsGiveOneOrTwoLinesWithTheirInfoIcons) {
    Fixture<ProfilePageView> f;
    addProfileStyles(f.view);
    f.view.setSelectionRect(QRect(100, 80, 120, 90));
    f.view.setWarnings({QStringLiteral("Y"), QStringLiteral("Cr")}, {});
    HintGraphicsItem* hint = f.view.selectionOutline();
    // The first block holds the single line.
    ASSERT_NE(f.view.nonUniformIconItem(), nullptr);
    EXPECT_TRUE(f.view.nonUniformIconItem()->isVisible());
    EXPECT_FALSE(f.view.clippingIconItem()->isVisible());
    QRect outline, lower, upper;
    const QTransform t = f.view.viewportTransform();
    // Called with the viewport's rectangle and the view's current translation, so the rectangles
    // come back in viewport coordinates and can be compared with mapFromScene.
    hint->layout(QRect(0, 0, f.view.viewport()->width(), f.view.viewport()->height()), t.dx(), t.dy(), &outline,
                 &lower, &upper);
    const int lineHeight = QFontMetrics(hint->captionFont()).height();
    // One line of text plus a pixel above and a pixel below.
    EXPECT_EQ(lower.height(), lineHeight + 2);
    const QPoint iconAt = f.view.mapFromScene(f.view.nonUniformIconItem()->pos());
    // A 16 pixel icon is centred in its line: with a line height of 20 it starts 2 pixels below
    // the line's top. The slack covers rounding on the way through scene coordinates.
    EXPECT_LE(std::abs(iconAt.y() - (lower.top() + 1 + (lineHeight - 16) / 2)), 2);

    f.view.setWarnings({QStringLiteral("Y")}, {QStringLiteral("Cb")});
    EXPECT_TRUE(f.view.nonUniformIconItem()->isVisible());
    EXPECT_TRUE(f.view.clippingIconItem()->isVisible());
    hint->layout(QRect(0, 0, f.view.viewport()->width(), f.view.viewport()->height()), t.dx(), t.dy(), &outline,
                 &lower, &upper);
    // The second line adds its own height, while the margin stays 2 pixels in total.
    EXPECT_EQ(lower.height(), 2 * lineHeight + 2);
    const double up = f.view.mapFromScene(f.view.nonUniformIconItem()->pos()).y();
    const double down = f.view.mapFromScene(f.view.clippingIconItem()->pos()).y();
    // The clipping icon belongs to the second line, so it sits one line height below the other.
    EXPECT_LE(std::abs(down - up - lineHeight), 1);
    // Clipping alone sits on the first line.
    f.view.setWarnings({}, {QStringLiteral("R")});
    EXPECT_FALSE(f.view.nonUniformIconItem()->isVisible());
    EXPECT_TRUE(f.view.clippingIconItem()->isVisible());
    // The height of the first line was measured in the two-line layout; it must stay the same when
    // the block shrinks to one line.
    EXPECT_LE(std::abs(f.view.mapFromScene(f.view.clippingIconItem()->pos()).y() - up), 1);
    f.view.setWarnings({}, {});
    EXPECT_FALSE(f.view.clippingIconItem()->isVisible());
}

// With false as the third argument the view makes no expand icon, so callers must expect a null
// pointer from expandIconItem().
TEST(ProfilePageView, TheWarningTextAndAViewWithoutIcons) {
    auto frame = makeFrame(600, 450);
    ProfilePageView secondary(nullptr, 1, false, false);
    secondary.resize(400, 300);
    secondary.setSrcImage(frame.get(), nullptr, QRect(), false);
    EXPECT_EQ(secondary.expandIconItem(), nullptr);
    secondary.setSelectionRect(QRect(10, 10, 100, 100));
    // Without icons the warnings are text alone.
    secondary.setWarnings({QStringLiteral("Y"), QStringLiteral("Cr")}, {});
    HintGraphicsItem* hint = secondary.selectionOutline();
    QRect outline, lower, upper;
    // This view is never shown, so the test gives the viewport's rectangle itself, with no
    // translation.
    hint->layout(QRect(0, 0, 400, 300), 0, 0, &outline, &lower, &upper);
    const QFontMetrics metrics(hint->captionFont());
    // The width equals the text's advance exactly, which proves that no room is kept for an icon.
    // The names are joined with a comma and a space.
    EXPECT_EQ(lower.width(), metrics.horizontalAdvance(QStringLiteral("Not Uniform: Y, Cr")));
    secondary.setWarnings({QStringLiteral("Y")}, {QStringLiteral("Cb"), QStringLiteral("Cr")});
    hint->layout(QRect(0, 0, 400, 300), 0, 0, &outline, &lower, &upper);
    // With two lines the wider one sets the width of the block.
    EXPECT_EQ(lower.width(), std::max(metrics.horizontalAdvance(QStringLiteral("Not Uniform: Y")),
                                      metrics.horizontalAdvance(QStringLiteral("Clipping: Cb, Cr"))));
}

TEST(ProfilePageView, TheExpandIconNeedsTheMinimumSampleSizeAndAsksForTheMenu) {
    Fixture<ProfilePageView> f;
    addProfileStyles(f.view);
    // 200 high but only 15 wide: the icon needs both sides above the first style's limit.
    f.view.setSelectionRect(QRect(100, 80, 15, 200));
    EXPECT_FALSE(f.view.expandIconItem()->isVisible());
    f.view.setSelectionRect(QRect(100, 80, 16, 16));
    ASSERT_TRUE(f.view.expandIconItem()->isVisible());
    // Beside the bottom-right corner.
    const double s = f.view.transform().m11();
    // The selection's right edge is 100 + 16 = 116. The gap is in screen pixels, so it is divided
    // by the scale: at scale 2 the icon must lie beyond 118.5.
    EXPECT_GT(f.view.expandIconItem()->pos().x(), 116 + 5 / s);
    // A press on it asks for the context menu over the selection.
    QSignalSpy menu(&f.view, &QWidget::customContextMenuRequested);
    // The icon keeps its size on screen, so the 8 pixels that lead into it are added after the
    // mapping, in viewport pixels, and hold at any zoom.
    const QPoint on = f.view.mapFromScene(f.view.expandIconItem()->pos()) + QPoint(8, 8);
    f.mouse(QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton);
    // Press and release together must ask once, not twice.
    ASSERT_EQ(menu.count(), 1);
    // The icon lies outside the rectangle, yet the zone reads as inside, so the menu is the one
    // for the selection.
    EXPECT_EQ(f.view.currentHoverZone(), ZoomSelectView::kZoneInside);
    EXPECT_EQ(f.view.selectionRect(), QRect(100, 80, 16, 16));
    // The icons are made again for a new screen.
    const ZoomViewPixmapGraphicsItem* before = f.view.expandIconItem();
    f.view.updateDPI();
    // A pointer taken before updateDPI() is no longer the current icon. It is compared here but
    // not dereferenced; fetch the icon again after such a call.
    EXPECT_NE(f.view.expandIconItem(), before);
    EXPECT_TRUE(f.view.expandIconItem()->isVisible());
}

TEST(ProfilePageView, TheInfoIconsOpenTheExamplePages) {
    Fixture<ProfilePageView> f;
    addProfileStyles(f.view);
    std::vector<std::pair<QWidget*, int>> opened;
    // Starts from a copy of the current hooks, so that the dialog opener is the one entry
    // replaced.
    UiHooks hooks = uiHooks();
    hooks.openExampleDialog = [&](QWidget* parent, int page) { opened.emplace_back(parent, page); };
    // The list and the hooks are declared earlier and so outlive this scope object; the lambda
    // holds the list by reference.
    ScopedUiHooks scope(hooks);
    f.view.setSelectionRect(QRect(100, 80, 120, 90));
    f.view.setWarnings({QStringLiteral("Y")}, {QStringLiteral("Cb")});
    for (ZoomViewPixmapGraphicsItem* icon : {f.view.nonUniformIconItem(), f.view.clippingIconItem()}) {
        const QPoint on = f.view.mapFromScene(icon->pos()) + QPoint(8, 8);
        f.mouse(QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton);
        f.mouse(QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton);
    }
    ASSERT_EQ(opened.size(), 2u);
    // The non-uniform icon opens page 6 and the clipping icon page 7, both with the view as
    // parent. The cast makes the pair's type equal to that of the stored entries.
    EXPECT_EQ(opened[0], std::make_pair(static_cast<QWidget*>(&f.view), 6));
    EXPECT_EQ(opened[1], std::make_pair(static_cast<QWidget*>(&f.view), 7));
    // The presses went to the icons and did not start a new selection.
    EXPECT_EQ(f.view.selectionRect(), QRect(100, 80, 120, 90));
}

// Walks one view through its states in order: outline on this frame and on another, selection
// equal to the sample, selection elsewhere, a drag, and a selection without a style. Later steps
// rely on what earlier ones set.
TEST(ProfilePageView, TheMainSampleOutlineItsColoursAndTheSelectionPen) {
    Fixture<ProfilePageView> f;
    addProfileStyles(f.view);
    f.view.setMainSampleColor(QColor::fromHsv(30, 200, 180));
    f.view.setMainSampleFrameColor(QColor::fromHsv(200, 100, 230));
    f.view.setMainSample(QRect(300, 200, 64, 48), true);
    f.view.setShowMainSample(true);
    HintGraphicsItem* main = f.view.mainSampleOutline();
    EXPECT_TRUE(main->isVisible());
    const QColor pen = f.view.currentMainSamplePen().color();
    EXPECT_EQ(pen.hsvHue(), 30);
    // The outline's pen is paler than the colour given: the saturation falls from 200 to 134,
    // while hue and value stay.
    EXPECT_EQ(pen.hsvSaturation(), int(200 * 0.67));
    EXPECT_EQ(pen.value(), 180);
    EXPECT_EQ(f.view.currentMainSamplePen().style(), Qt::SolidLine);
    // On another frame: dashed.
    f.view.setMainSample(QRect(300, 200, 64, 48), false);
    EXPECT_EQ(f.view.currentMainSamplePen().style(), Qt::CustomDashLine);
    // Qt counts dash lengths in pen widths, so dashes and gaps are both five widths long.
    EXPECT_EQ(f.view.currentMainSamplePen().dashPattern(), (QVector<qreal>{5, 5}));
    f.view.setMainSample(QRect(300, 200, 64, 48), true);

    // A selection equal to the main sample hides the outline and takes its colour.
    f.view.setSelectionRect(QRect(300, 200, 64, 48));
    EXPECT_FALSE(main->isVisible());
    // The selection takes the colour as it was set, with its saturation of 200, not the paler 134
    // of the outline's pen.
    EXPECT_EQ(f.view.currentSelectionPen().color(), QColor::fromHsv(30, 200, 180));
    // The same size at another place: the match needs the whole rectangle to be equal. At 64 x 48
    // the second style applies again.
    f.view.setSelectionRect(QRect(50, 40, 64, 48));
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(f.view.currentSelectionPen().color(), QColor(255, 200, 40));
    EXPECT_EQ(f.view.currentSelectionPen().width(), 2);
    EXPECT_TRUE(f.view.selectionFramed());
    // While the selection is dragged the outline is hidden.
    f.hover(QPointF(80, 60));
    f.mouse(QEvent::MouseButtonPress, f.at(QPointF(80, 60)), Qt::LeftButton, Qt::LeftButton);
    // The press at (80, 60) was inside the selection, so this step of 10 pixels drags it.
    f.mouse(QEvent::MouseMove, f.at(QPointF(90, 70)), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(main->isVisible());
    f.mouse(QEvent::MouseButtonRelease, f.at(QPointF(90, 70)), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(main->isVisible());
    // No matching style: a translucent red line of one pixel, no frame.
    f.view.setSelectionRect(QRect(10, 10, 400, 400));
    // 400 x 400 is over the last style's 300 x 300, so the view falls back to its own pen.
    EXPECT_EQ(f.view.currentSelectionPen().color(), QColor(255, 15, 15, 127));
    EXPECT_EQ(f.view.currentSelectionPen().width(), 1);
    EXPECT_FALSE(f.view.selectionFramed());
}

TEST(ProfilePageView, TheMainSampleFrameColourHalvesTheSaturationAndKeepsTheValueInRange) {
    Fixture<ProfilePageView> f;
    const struct {
        // Halving is in whole numbers, so 255 becomes 127. The value is raised, from 200 to 240 in
        // the first case, and held at 255 in the other two.
        QColor in, out;
    } cases[] = {{QColor::fromHsv(200, 100, 200), QColor::fromHsv(200, 50, 240)},
                 {QColor::fromHsv(200, 100, 230), QColor::fromHsv(200, 50, 255)},
                 {QColor::fromHsv(10, 255, 255), QColor::fromHsv(10, 127, 255)}};
    for (const auto& c : cases) {
        f.view.setMainSampleFrameColor(c.in);
        EXPECT_EQ(f.view.mainSampleOutline()->frameLineColor(), c.out) << c.in.value();
    }
}

TEST(ProfilePageView, ADoubleClickPutsThePutSizeInsideTheFrame) {
    Fixture<ProfilePageView> f;
    addProfileStyles(f.view);
    f.view.setPutSize(QSize(192, 192));
    QSignalSpy changed(&f.view, &ZoomView::selectionChanged);
    const QPoint at = f.at(QPointF(200, 150));
    f.mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    // Centred on the click: 200 - 96 = 104 and 150 - 96 = 54.
    EXPECT_EQ(f.view.selectionRect(), QRect(104, 54, 192, 192));
    ASSERT_GE(changed.count(), 1);
    EXPECT_FALSE(changed.last().at(0).toBool());
    f.view.putSelection(f.at(QPointF(590, 440)));
    // Centred on (590, 440) the square would end at 686 and 536, outside the 600 x 450 frame, so
    // it is pushed back to start at (408, 258).
    EXPECT_EQ(f.view.selectionRect(), QRect(600 - 192, 450 - 192, 192, 192));
    // Without a put size the last style's size.
    f.view.setPutSize(QSize(-1, -1));
    // 300 high and centred on 150, the rectangle just fits below the frame's top edge.
    f.view.putSelection(f.at(QPointF(200, 150)));
    EXPECT_EQ(f.view.selectionRect().size(), QSize(300, 300));
    // The preview rectangle follows the visible area, not the selection.
    EXPECT_NE(f.view.currentPreviewRect(), f.view.selectionRect());
}

using ThemedPageViewsTest = test::ThemedFixture<>;

TEST_F(ThemedPageViewsTest, BothViewsWithASelectionWarningsAndTheMainSampleMatchTheirPictures) {
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        // Set before the views are built, and both are destroyed in their own blocks before the
        // next theme is chosen.
        stylist_->setColorTheme(setting);
        {
            Fixture<ProfilePageView> f(300, 220, QSize(320, 240));
            addProfileStyles(f.view);
            f.view.setMainSampleColor(QColor(60, 200, 255));
            f.view.setMainSampleFrameColor(QColor(0, 60, 90));
            f.view.setMainSample(QRect(200, 150, 60, 40), true);
            f.view.setShowMainSample(true);
            // Clear of the main sample, which starts at x = 200, so that the picture shows both
            // outlines.
            f.view.setSelectionRect(QRect(40, 30, 110, 80));
            // One list for either kind of warning, so both lines of text and both info icons are
            // in the picture.
            f.view.setWarnings({QStringLiteral("Y"), QStringLiteral("Cr")}, {QStringLiteral("Cb")});
            f.view.setAutoPreview(false);
            f.view.viewport()->repaint();
            EXPECT_TRUE(test::matchesGolden(test::grabImage(&f.view),
                                            QStringLiteral("widgets/profile_page_view_%1").arg(QLatin1String(theme))));
        }
        {
            Fixture<PreviewPageView> f(300, 220, QSize(320, 240), 2);
            f.view.addSelectionStyle(style(QSize(47, 47), Qt::yellow));
            f.view.addSelectionStyle(style(QSize(400, 400), QColor(240, 240, 0), 2, true, QColor(60, 60, 0)));
            f.view.setCaptions(QStringLiteral("Preview"), QStringLiteral("Filtered"));
            const auto preview = makeFrame(160, 110, 50);
            // 160 x 110 is over the first limit and within the second, so the framed pen of two
            // pixels is drawn.
            f.view.setSelectionRect(QRect(60, 40, 160, 110));
            f.view.setPreviewImages(preview.get(), nullptr, nullptr, nullptr, QRect(60, 40, 160, 110));
            f.view.viewport()->repaint();
            EXPECT_TRUE(test::matchesGolden(test::grabImage(&f.view),
                                            QStringLiteral("widgets/preview_page_view_%1").arg(QLatin1String(theme))));
        }
    }
}

}  // namespace
}  // namespace brelka
