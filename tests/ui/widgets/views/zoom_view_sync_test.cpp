// Keeping zoom views in step: the dependent-view entries and their flags, the loop guard,
// the three alignment modes, the settings copy, the posted synchronisation event and the
// triggers that push a view's state to its dependents.
#include "ui/widgets/views/zoom_view.h"

#include "engine/core/image.h"
#include "engine/core/image_with_levels.h"
#include "ui/widgets/support/pattern_frame.h"
#include "ui/widgets/views/image_drawers.h"

#include <QApplication>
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

// The pattern is a diagonal ramp, steeper downwards: at (10, 20), plane 1 with seed 7 gives 10 +
// 60 + 50 + 7 = 127.
std::unique_ptr<Image> makeFrame(int width, int height, int seed = 0) {
    return test::patternFrame(width, height, [&](int p, int x, int y) { return x + y * 3 + p * 50 + seed; });
}

// A view that counts the pushes it takes and can answer a selection, as the selection
// views do; the helpers reach the state the tests look at.
class ProbeView : public ZoomView {
public:
    ProbeView(bool primary, bool linked) : ZoomView(nullptr, -1, primary, linked) {}

    int pushesTaken = 0;
    QRect selection = QRect(0, 0, -1, -1);

    // Counts on entry and then does the real work. A push that is refused before this call, as
    // when the receiver's sync counter is raised, leaves the count unchanged.
    void syncStateFrom(ZoomView* from, const DependentView& entry) override {
        ++pushesTaken;
        ZoomView::syncStateFrom(from, entry);
    }
    bool hasSelection() override { return selection.isValid(); }
    QRect selectionRect() override { return selection; }

    bool spaceHeld() const { return spaceKeyPressed; }
    bool altHeld() const { return altKeyPressed; }
    bool inPanningMode() const { return panningMode; }
    bool alpha() const { return alphaMode; }
    bool updating() const { return updatingSrcFreqImage; }
    const QString& variant() const { return variantName; }
    QPointF mouseScenePos() const { return lastMouseScenePos; }
    // Sets the flag directly, since a synthetic move sent to the viewport need not bring the real
    // pointer over the view.
    void setMouseOver(bool over) { mouseOver = over; }

    // The scene point at the centre of the viewport.
    QPointF centreScenePoint() const {
        // The centre is a pixel index counted from 0, so a width of 400 gives 199. The test of the
        // shared part repeats this integer formula, and the two have to stay the same.
        return mapToScene(QPoint((viewport()->width() - 1) / 2, (viewport()->height() - 1) / 2));
    }
};

// The four flags are positional and easy to swap: images, same scroll values, align, follow the
// mouse. With all four false the entry still names a view, which matters where only its size or
// position is read.
ZoomView::DependentView entry(ZoomView* view, bool syncImages, bool sameScrollValues, bool alignScroll,
                              bool followMouse) {
    ZoomView::DependentView e;
    e.view = view;
    e.syncImages = syncImages;
    e.sameScrollValues = sameScrollValues;
    e.alignScroll = alignScroll;
    e.followMouse = followMouse;
    return e;
}

// The size is that of the whole widget; scroll bars, where they appear, take their part from the
// viewport. The image is set before the view is shown, and the repaint paints it at once.
void showView(ZoomView& view, const Image* frame, QSize size = QSize(400, 300)) {
    view.resize(size);
    view.setSrcImage(frame, nullptr, QRect(), false);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.viewport()->repaint();
}

// Sent to the viewport, which is where a scroll area receives its mouse events. Key events in
// sendKey() go to the view itself.
void moveMouse(ZoomView& view, QPoint pos) {
    QMouseEvent e(QEvent::MouseMove, pos, view.viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &e);
}

void sendKey(ZoomView& view, QEvent::Type type, int key) {
    QKeyEvent e(type, key, Qt::NoModifier);
    QApplication::sendEvent(&view, &e);
}

// Scene points that a viewport pixel covers at the view's zoom agree within that pixel.
void expectSameScenePoint(const QPointF& a, const QPointF& b, const ZoomView& view) {
    // The horizontal scale serves for both axes. At a scale of 2 a viewport pixel covers half a
    // scene unit, so the tolerance is 0.5; the 1e-9 only absorbs floating-point error.
    const double unit = 1.0 / view.transform().m11();
    EXPECT_LE(std::abs(a.x() - b.x()), unit + 1e-9) << a.x() << " " << b.x();
    EXPECT_LE(std::abs(a.y() - b.y()), unit + 1e-9) << a.y() << " " << b.y();
}

TEST(ZoomViewSync, FramesOfDifferentSizesOrViewsAtDifferentStepsNeverAlign) {
    auto frame = makeFrame(2000, 1500);
    auto other = makeFrame(2000, 1400);
    // Neither view has dependents here, so nothing a does reaches b by itself and only the direct
    // alignScrollTo() calls could move it.
    ProbeView a(true, true), b(false, true);
    showView(a, frame.get());
    showView(b, frame.get());
    a.changeZoom(9);
    a.horizontalScrollBar()->setValue(500);
    a.verticalScrollBar()->setValue(400);
    b.changeZoom(8);
    for (const int mode : {0, 1, 2}) {
        b.alignScrollTo(&a, mode);
        EXPECT_EQ(b.horizontalScrollBar()->value(), 0) << mode;
        EXPECT_EQ(b.verticalScrollBar()->value(), 0) << mode;
    }
    b.changeZoom(9);
    // The zoom change may have moved the bars, so they are put back to 0 before the second half
    // checks that they stay there. The steps now agree, and only the frame height, 1400 against
    // 1500, is left to prevent the alignment.
    b.horizontalScrollBar()->setValue(0);
    b.verticalScrollBar()->setValue(0);
    b.setSrcImage(other.get(), nullptr, QRect(), true);
    for (const int mode : {0, 1, 2}) {
        b.alignScrollTo(&a, mode);
        EXPECT_EQ(b.horizontalScrollBar()->value(), 0) << mode;
        EXPECT_EQ(b.verticalScrollBar()->value(), 0) << mode;
    }
    // A null source must simply be ignored.
    b.alignScrollTo(nullptr, 0);
    // Same size and step: mode 0 copies.
    b.setSrcImage(frame.get(), nullptr, QRect(), true);
    b.alignScrollTo(&a, 0);
    EXPECT_EQ(b.horizontalScrollBar()->value(), 500);
    EXPECT_EQ(b.verticalScrollBar()->value(), 400);
}

TEST(ZoomViewSync, ModeZeroClampsTheCopiedValueToTheViewsOwnMaximum) {
    // 1000 x 250 logical pixels: only the horizontal bar, so the viewports are 400 and 700
    // wide and the maximums 600 and 300.
    const qreal r = ProbeView(true, false).devicePixelRatioF();
    // At the initial step one image pixel takes one device pixel, so the logical size is
    // multiplied by the ratio. The height of 250 fits under 300 even with the horizontal bar
    // taking its share.
    auto frame = makeFrame(int(1000 * r), int(250 * r));
    ProbeView a(true, true), b(false, true);
    showView(a, frame.get(), QSize(400, 300));
    showView(b, frame.get(), QSize(700, 300));
    ASSERT_EQ(a.horizontalScrollBar()->maximum(), 600);
    ASSERT_EQ(b.horizontalScrollBar()->maximum(), 300);
    a.horizontalScrollBar()->setValue(500);
    b.alignScrollTo(&a, 0);
    // 500 is beyond b's range and stops at 300. The next value, 120, lies within both ranges and
    // arrives unchanged.
    EXPECT_EQ(b.horizontalScrollBar()->value(), 300);
    a.horizontalScrollBar()->setValue(120);
    b.alignScrollTo(&a, 0);
    EXPECT_EQ(b.horizontalScrollBar()->value(), 120);
}

TEST(ZoomViewSync, ModeOneBringsTheCentreOrTheSelectionCentreToTheCentre) {
    auto frame = makeFrame(3000, 2000);
    ProbeView a(true, true), b(false, true);
    showView(a, frame.get());
    showView(b, frame.get());
    for (const int step : {8, 9, 7}) {
        // Both views have to be at the same step first, since alignScrollTo() does nothing between
        // different ones.
        a.changeZoom(step);
        b.changeZoom(step);
        a.horizontalScrollBar()->setValue(a.horizontalScrollBar()->maximum() / 3);
        a.verticalScrollBar()->setValue(a.verticalScrollBar()->maximum() / 4);
        b.alignScrollTo(&a, 1);
        expectSameScenePoint(b.centreScenePoint(), a.centreScenePoint(), b);
    }
    // With a selection its centre comes to the centre.
    a.changeZoom(8);
    b.changeZoom(8);
    a.horizontalScrollBar()->setValue(400);
    a.verticalScrollBar()->setValue(300);
    // The centre is 1000 + 200 / 2 = 1100 and 700 + 100 / 2 = 750. At ratio 1 the source, scrolled
    // to (400, 300), does not even show that point, so a result based on its viewport centre would
    // fail.
    a.selection = QRect(1000, 700, 200, 100);
    b.alignScrollTo(&a, 1);
    expectSameScenePoint(b.centreScenePoint(), QPointF(1100, 750), b);
}

TEST(ZoomViewSync, ModeOneCentresOnTheSharedPartOfSameSizeDependents) {
    // The aligned view is one pixel wider and taller than its dependent: the reference
    // point comes to the centre of the part both show, not of its own viewport.
    auto frame = makeFrame(3000, 2000);
    ProbeView a(true, true), b(false, true), c(false, true);
    showView(a, frame.get(), QSize(400, 300));
    showView(b, frame.get(), QSize(401, 301));
    showView(c, frame.get(), QSize(400, 300));
    // With its flags off, c receives no scroll position from b. It is listed because its size
    // decides which part counts as shared.
    b.setDependentViews({entry(&c, false, false, false, false)});
    a.horizontalScrollBar()->setValue(700);
    a.verticalScrollBar()->setValue(500);
    b.alignScrollTo(&a, 1);
    // a's centre as a scroll-content point at zoom 1 and ratio r, against b's placement.
    const int aCentreX = 700 + (a.viewport()->width() - 1) / 2;
    const int sharedCentreX = (b.viewport()->width() - 1 - (b.width() - c.width())) / 2;
    // Take viewports of 400 and 401 pixels: a's centre is 700 + 199 = 899, the shared centre (401
    // - 1 - 1) / 2 = 199, and b scrolls to 700, the same as a. With its own centre, 200, it would
    // land on 699, one pixel out of step.
    EXPECT_EQ(b.horizontalScrollBar()->value(), aCentreX - sharedCentreX);
    const int aCentreY = 500 + (a.viewport()->height() - 1) / 2;
    const int sharedCentreY = (b.viewport()->height() - 1 - (b.height() - c.height())) / 2;
    EXPECT_EQ(b.verticalScrollBar()->value(), aCentreY - sharedCentreY);
}

TEST(ZoomViewSync, ModeTwoFollowsTheMousePosition) {
    auto frame = makeFrame(3000, 2000);
    ProbeView a(true, true), b(false, true);
    showView(a, frame.get());
    showView(b, frame.get());
    a.horizontalScrollBar()->setValue(800);
    a.verticalScrollBar()->setValue(600);
    // Well away from the viewport's centre, so that modes 1 and 2 give clearly different results.
    moveMouse(a, QPoint(60, 40));
    const QPointF under = a.mouseScenePos();
    b.alignScrollTo(&a, 2);
    expectSameScenePoint(b.centreScenePoint(), under, b);
    // A frame smaller than the viewport is centred: positions count from its origin.
    auto small = makeFrame(200, 150);
    ProbeView c(true, true), d(false, true);
    showView(c, small.get());
    showView(d, small.get());
    // The position is worked out from the scene point, so the test need not know how wide the
    // margin around the centred frame is.
    moveMouse(c, c.mapFromScene(QPointF(20, 30)));
    d.alignScrollTo(&c, 2);
    // The whole frame fits and there is nothing to scroll, so the bars stay at 0 even though the
    // mouse point is off centre.
    EXPECT_EQ(d.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(d.verticalScrollBar()->value(), 0);
}

TEST(ZoomViewSync, AChainThatComesBackDoesNotLoop) {
    auto frame = makeFrame(3000, 2000);
    ProbeView a(true, true), b(true, true), c(true, true);
    for (ProbeView* v : {&a, &b, &c}) showView(*v, frame.get());
    // Each view lists the other two; every push reaches each other view once.
    a.setDependentViews({entry(&b, true, true, true, false), entry(&c, true, true, true, false)});
    b.setDependentViews({entry(&a, true, true, true, false), entry(&c, true, true, true, false)});
    c.setDependentViews({entry(&a, true, true, true, false), entry(&b, true, true, true, false)});
    // Setting up the views and their lists may already have pushed, so the counts start afresh
    // here.
    for (ProbeView* v : {&a, &b, &c}) v->pushesTaken = 0;
    QSignalSpy bZoomed(&b, &ZoomView::zoomIndexChanged);
    // A zoom pushes several times (the zoom, the visible area, the synthetic mouse move);
    // nothing comes back to the view that pushed.
    a.changeZoom(9);
    EXPECT_EQ(a.pushesTaken, 0);
    // b is listed by both a and c, yet its zoom changes once: a push that brings nothing new must
    // not signal again.
    EXPECT_EQ(bZoomed.count(), 1);
    EXPECT_EQ(b.currentZoomIndex(), 9);
    EXPECT_EQ(c.currentZoomIndex(), 9);
    for (ProbeView* v : {&a, &b, &c}) v->pushesTaken = 0;
    a.syncDependentViews();
    EXPECT_EQ(a.pushesTaken, 0);
    // Exactly one: b hears from a, and c does not pass the same push on to b while it is under
    // way.
    EXPECT_EQ(b.pushesTaken, 1);
    EXPECT_EQ(c.pushesTaken, 1);
    // The guard has to be undone completely. A counter left above 0 would make the view ignore
    // later pushes.
    for (ProbeView* v : {&a, &b, &c}) EXPECT_EQ(v->syncDepthCount(), 0);
    // Two views that list each other.
    ProbeView d(true, true), e(true, true);
    showView(d, frame.get());
    showView(e, frame.get());
    d.setDependentViews({entry(&e, false, true, true, false)});
    e.setDependentViews({entry(&d, false, true, true, false)});
    // Moving a scroll bar is a trigger by itself; no explicit sync call follows. e takes exactly
    // one push and does not send it back to d.
    d.horizontalScrollBar()->setValue(321);
    EXPECT_EQ(e.pushesTaken, 1);
    EXPECT_EQ(d.pushesTaken, 0);
    EXPECT_EQ(e.horizontalScrollBar()->value(), 321);
}

TEST(ZoomViewSync, TheEntryFlagsChooseHowTheScrollPositionFollows) {
    auto frame = makeFrame(3000, 2000);
    ProbeView a(true, true);
    showView(a, frame.get(), QSize(400, 300));
    // The cases show the precedence. Following the mouse wins when the pointer is over the source,
    // even with align off. With follow set but the pointer elsewhere, the centre is used although
    // the same-values flag is on. Without follow, align decides whether the position moves at all,
    // and same-values picks copying over centring.
    const struct {
        bool same, align, follow, mouseOver;
        // Expected: 0 copied values, 1 centre, 2 mouse point, -1 untouched.
        int mode;
    } cases[] = {{true, true, false, false, 0}, {false, true, false, false, 1}, {false, false, false, false, -1},
                 {true, false, true, true, 2},  {true, true, true, false, 1}};
    for (const auto& c : cases) {
        ProbeView b(false, false);
        // Smaller than the source, so that copying and centring differ: at ratio 1, a value of 900
        // is copied as 900, while centring gives about 900 + 199 - 179 = 920. The view is new for
        // each case, so an untouched position reads 0.
        showView(b, frame.get(), QSize(360, 280));
        a.setDependentViews({entry(&b, false, c.same, c.align, c.follow)});
        a.setMouseOver(false);
        moveMouse(a, QPoint(50, 40));
        // Set after the move, so that the case and not the event has the last word on the flag.
        a.setMouseOver(c.mouseOver);
        // The source keeps its position from case to case. Alternating between 900 and 901 makes
        // this a real change every time, since a scroll bar does not signal a value it already
        // has.
        a.horizontalScrollBar()->setValue(a.horizontalScrollBar()->value() == 900 ? 901 : 900);
        a.verticalScrollBar()->setValue(700);
        a.syncDependentViews();
        switch (c.mode) {
        case 0:
            EXPECT_EQ(b.horizontalScrollBar()->value(), a.horizontalScrollBar()->value());
            EXPECT_EQ(b.verticalScrollBar()->value(), 700);
            break;
        case 1: expectSameScenePoint(b.centreScenePoint(), a.centreScenePoint(), b); break;
        case 2: expectSameScenePoint(b.centreScenePoint(), a.mouseScenePos(), b); break;
        default:
            EXPECT_EQ(b.horizontalScrollBar()->value(), 0);
            EXPECT_EQ(b.verticalScrollBar()->value(), 0);
        }
    }
    // Following the mouse with a selection in the source falls back to the entry's flags.
    ProbeView b(false, false);
    showView(b, frame.get());
    // Its centre is (2050, 1550). The mouse is over the source and follow is on, which would
    // otherwise mean the mouse point; the selection switches to the align flag and so to mode 1,
    // which centres on the selection.
    a.selection = QRect(2000, 1500, 100, 100);
    a.setDependentViews({entry(&b, false, false, true, true)});
    a.setMouseOver(true);
    a.syncDependentViews();
    expectSameScenePoint(b.centreScenePoint(), QPointF(2050, 1550), b);
}

TEST(ZoomViewSync, SettingsSyncCopiesImagesAndDisplaySettingsAndDropsTheFrame) {
    auto frame = makeFrame(400, 300);
    auto preview = makeFrame(100, 80, 7);
    ImageWithLevels freq;
    freq.Allocate(400, 300, ImageBitDepth::Float, false, false);
    ImageWithLevels previewFreq;
    previewFreq.Allocate(100, 80, ImageBitDepth::Float, false, false);
    ProbeView a(true, true), b(false, true), c(false, true);
    showView(a, frame.get());
    // b is shown without an image, so its drawer must come from the push. c has its own frame and
    // shows what an entry without the images flag leaves alone.
    b.resize(400, 300);
    b.show();
    showView(c, frame.get());
    a.setDependentViews({entry(&b, true, false, false, false), entry(&c, false, false, false, false)});

    a.setSourceFreqImage(&freq);
    a.imageDrawer()->setPreviewImage(QRect(10, 20, 100, 80), preview.get());
    a.imageDrawer()->setPreviewFreqImage(&previewFreq);
    a.setUseAlt(false);
    a.onAlphaModeChanged(true);
    a.setUpdatingSrcFreqImage(true);
    a.setLevelAdjustment(70);
    a.pushSettingsToDependents();

    // Fatal, because the next line dereferences the drawer.
    ASSERT_NE(b.imageDrawer(), nullptr);
    // The reference is used again after the second push, so that push must update the existing
    // drawer instead of replacing it. It must not be used once the source has been cleared further
    // down.
    const AbstractDrawer& d = *b.imageDrawer();
    // Pointers are compared: the dependent shows the very same objects and takes no copies. The
    // images are declared before the views and so outlive them.
    EXPECT_EQ(b.sourceImage(), frame.get());
    EXPECT_EQ(d.sourceImage(), frame.get());
    EXPECT_EQ(d.sourceFreqImage(), &freq);
    EXPECT_EQ(d.previewImage(), preview.get());
    EXPECT_EQ(d.previewRect(), QRect(10, 20, 100, 80));
    EXPECT_EQ(d.previewFreqImage(), &previewFreq);
    EXPECT_FALSE(d.useAlt);
    EXPECT_TRUE(d.alphaMode);
    EXPECT_TRUE(b.alpha());
    EXPECT_TRUE(b.updating());
    EXPECT_EQ(b.levelAdjustmentValue(), 70);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.channelScale[i], a.imageDrawer()->channelScale[i]);
        EXPECT_EQ(d.channelOffset[i], a.imageDrawer()->channelOffset[i]);
    }
    // An entry without the images flag takes none of them.
    EXPECT_EQ(c.imageDrawer()->previewImage(), nullptr);
    EXPECT_EQ(c.imageDrawer()->sourceFreqImage(), nullptr);
    // 50 is the value c had without any push, against the 70 that was set on a.
    EXPECT_EQ(c.levelAdjustmentValue(), 50);

    // A new preview rectangle alone is copied (with the preview's frequency image again).
    a.imageDrawer()->setPreviewImage(QRect(11, 20, 100, 80), preview.get());
    a.imageDrawer()->setPreviewFreqImage(&previewFreq);
    a.pushSettingsToDependents();
    EXPECT_EQ(d.previewRect(), QRect(11, 20, 100, 80));
    EXPECT_EQ(d.previewFreqImage(), &previewFreq);

    // The source view without a drawer: the dependent drops its frame.
    int dropped = 0;
    // Adds 100 for a signal with an image and 1 for one without, so a total of 1 means exactly one
    // signal, carrying null. It is connected only now, which leaves the earlier pushes out.
    QObject::connect(&b, &ZoomView::srcImageChanged, [&](const Image* src) { dropped += src ? 100 : 1; });
    // Clearing the source pushes the settings by itself; the checks follow without an explicit
    // call.
    a.setSrcImage(nullptr, nullptr, QRect(), false);
    EXPECT_EQ(b.sourceImage(), nullptr);
    EXPECT_EQ(b.imageDrawer(), nullptr);
    EXPECT_EQ(b.imageItem(), nullptr);
    EXPECT_EQ(dropped, 1);
    // Already empty: nothing more is dropped.
    a.pushSettingsToDependents();
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(c.sourceImage(), frame.get());
}

TEST(ZoomViewSync, StatePushCopiesKeysModesZoomAndUseAlt) {
    auto frame = makeFrame(3000, 2000);
    ProbeView a(true, true), b(false, false);
    showView(a, frame.get());
    showView(b, frame.get());
    // The images flag is off on purpose: keys, modes, variant name, zoom and use-alt have to
    // travel with the state push alone.
    a.setDependentViews({entry(&b, false, true, true, false)});
    QSignalSpy alt(&b, &ZoomView::useAltToggled);
    sendKey(a, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(b.spaceHeld());
    EXPECT_EQ(b.viewport()->cursor().shape(), Qt::OpenHandCursor);
    sendKey(a, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(b.spaceHeld());
    sendKey(a, QEvent::KeyPress, Qt::Key_Alt);
    EXPECT_TRUE(b.altHeld());
    sendKey(a, QEvent::KeyRelease, Qt::Key_Alt);
    EXPECT_FALSE(b.altHeld());
    a.onPanningModeChanged(true);
    EXPECT_TRUE(b.inPanningMode());
    a.setVariantName(QStringLiteral("B"));
    EXPECT_EQ(b.variant(), QStringLiteral("B"));
    a.zoomIn();
    EXPECT_EQ(b.currentZoomIndex(), 9);
    // Use-alt is taken in the state push even without the images flag.
    a.setUseAlt(false);
    a.syncDependentViews();
    EXPECT_FALSE(b.imageDrawer()->useAlt);
    // The earlier pushes carried an unchanged use-alt and did not signal, so the toggle is
    // reported once.
    EXPECT_EQ(alt.count(), 1);
    // A pan of the source shows in the dependent while it lasts.
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(100, 100), a.viewport()->mapToGlobal(QPoint(100, 100)),
                      Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    // The middle button starts a pan without the space key. The dependent reports panning from the
    // press until the release, though it receives no mouse event of its own.
    QApplication::sendEvent(a.viewport(), &press);
    EXPECT_TRUE(b.isPanning());
    QMouseEvent move(QEvent::MouseMove, QPoint(60, 70), a.viewport()->mapToGlobal(QPoint(60, 70)), Qt::NoButton,
                     Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(a.viewport(), &move);
    // Both views have the same size and the entry asks for the same values, so the bars match
    // exactly and need no tolerance.
    EXPECT_EQ(b.horizontalScrollBar()->value(), a.horizontalScrollBar()->value());
    EXPECT_EQ(b.verticalScrollBar()->value(), a.verticalScrollBar()->value());
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(60, 70), a.viewport()->mapToGlobal(QPoint(60, 70)),
                        Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(a.viewport(), &release);
    EXPECT_FALSE(b.isPanning());
    // A view whose counter is raised takes nothing.
    b.raiseSyncDepth();
    a.zoomOut();
    // The source went from 9 back to 8 while b kept 9. The counter is lowered afterwards so that
    // raise and lower stay paired.
    EXPECT_EQ(b.currentZoomIndex(), 9);
    b.lowerSyncDepth();
}

TEST(ZoomViewSync, ALinkedSecondaryViewRealignsToItsFirstEntryAfterEachZoom) {
    auto frame = makeFrame(3000, 2000);
    ProbeView a(true, true), b(false, true);
    showView(a, frame.get());
    showView(b, frame.get());
    // The entry's flags are all off, so it pushes nothing to a. It is there because the first
    // entry names the view to realign to.
    b.setDependentViews({entry(&a, false, false, false, false)});
    // The reference goes to step 9 first: when b follows, the steps agree, and without that the
    // alignment would do nothing.
    a.changeZoom(9);
    a.horizontalScrollBar()->setValue(1500);
    a.verticalScrollBar()->setValue(1100);
    b.changeZoom(9);
    expectSameScenePoint(b.centreScenePoint(), a.centreScenePoint(), b);
    // A primary view does not.
    ProbeView c(true, true);
    showView(c, frame.get());
    c.setDependentViews({entry(&a, false, false, false, false)});
    c.changeZoom(9);
    // The 100 scene units are far above the tolerance of one pixel, so a primary view that did
    // realign would clearly fail here.
    EXPECT_GT(std::abs(c.centreScenePoint().x() - a.centreScenePoint().x()), 100);
}

TEST(ZoomViewSync, APostedEventSynchronisesOnlyAfterTheEventLoopTurns) {
    auto frame = makeFrame(3000, 2000);
    ProbeView a(true, true), b(false, false);
    showView(a, frame.get());
    showView(b, frame.get());
    // The page raises the counters, arranges the views and posts the request.
    a.raiseSyncDepth();
    b.raiseSyncDepth();
    a.setDependentViews({entry(&b, false, true, true, false)});
    a.changeZoom(10);
    EXPECT_EQ(b.currentZoomIndex(), 8);
    // With the value 0, delivery first lowers the counters of the listed views and then pushes a's
    // state. In the other order the raised counters would turn the push away.
    ZoomView::postSyncEvent(&a, 0, {&a, &b});
    EXPECT_EQ(b.currentZoomIndex(), 8);
    EXPECT_EQ(b.pushesTaken, 0);
    // Delivers just the sync events waiting for a, which makes the moment of delivery explicit
    // without running an event loop.
    QCoreApplication::sendPostedEvents(&a, ZoomView::syncEventType());
    EXPECT_EQ(a.syncDepthCount(), 0);
    EXPECT_EQ(b.syncDepthCount(), 0);
    EXPECT_EQ(b.currentZoomIndex(), 10);
    EXPECT_EQ(b.pushesTaken, 1);

    // An unmatched event never takes a counter below 0, so it cannot open the guard.
    ZoomView::postSyncEvent(&a, 0, {&a, &b});
    QCoreApplication::sendPostedEvents(&a, ZoomView::syncEventType());
    EXPECT_EQ(b.syncDepthCount(), 0);
    b.raiseSyncDepth();
    // Had the unmatched event taken the counter to -1, this raise would only bring it to 0 and the
    // view would accept pushes while it should be closed.
    EXPECT_EQ(b.syncDepthCount(), 1);
    b.lowerSyncDepth();

    // Another value leaves the counters as they are.
    b.raiseSyncDepth();
    ZoomView::postSyncEvent(&a, 1, {&a, &b});
    QCoreApplication::sendPostedEvents(&a, ZoomView::syncEventType());
    EXPECT_EQ(b.syncDepthCount(), 1);
    // The first delivery brought one push and the unmatched one a second. The third adds none,
    // because b's counter is still raised when it arrives.
    EXPECT_EQ(b.pushesTaken, 2);
    b.lowerSyncDepth();
}

TEST(ZoomViewSync, AViewDeletedBeforeDeliveryIsSkipped) {
    auto frame = makeFrame(800, 600);
    // Held by pointer so that single views can be destroyed in the middle of the test.
    auto a = std::make_unique<ProbeView>(true, true);
    auto b = std::make_unique<ProbeView>(false, false);
    auto c = std::make_unique<ProbeView>(false, false);
    showView(*a, frame.get());
    showView(*b, frame.get());
    showView(*c, frame.get());
    a->setDependentViews({entry(b.get(), true, true, true, false), entry(c.get(), true, true, true, false)});
    a->raiseSyncDepth();
    b->raiseSyncDepth();
    c->raiseSyncDepth();
    ZoomView::postSyncEvent(a.get(), 0, {a.get(), b.get(), c.get()});
    // b is now named both in the waiting event and in a's dependent list, and neither may lead to
    // a call on the deleted view.
    b.reset();
    a->changeZoom(9);
    QCoreApplication::sendPostedEvents(a.get(), ZoomView::syncEventType());
    EXPECT_EQ(a->syncDepthCount(), 0);
    // The deleted view is skipped, not taken as a reason to stop: c comes after b in the list and
    // still has its counter lowered and its zoom updated.
    EXPECT_EQ(c->syncDepthCount(), 0);
    EXPECT_EQ(c->currentZoomIndex(), 9);
    // A receiver deleted before delivery takes its event with it.
    ZoomView::postSyncEvent(c.get(), 0, {a.get(), c.get()});
    c.reset();
    // Without arguments this delivers whatever is waiting. The event for c is gone, since Qt
    // discards the posted events of a destroyed QObject.
    QCoreApplication::sendPostedEvents();
    // Both dependents are deleted by now while a's list was never replaced, so this zoom must get
    // past the dead entries.
    a->changeZoom(10);
    EXPECT_EQ(a->currentZoomIndex(), 10);
}

}  // namespace
}  // namespace brelka
