// The navigator panel in a viewer frame, offscreen: fitting to the image, the stored size and
// the restore request, folding by the left strip, dragging an edge and the move icon.
#include "ui/editor/navigator_side_panel.h"

#include "app/application.h"
#include "app/base_options.h"
#include "app/settings/settings_values.h"
#include "engine/core/image.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/viewer_frame.h"
#include "ui/widgets/views/zoom_view.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

using test::EditorEnvironment;

// A panel becomes a child of frame_ but is owned by the test's unique_ptr. The pointer goes out of
// scope before the fixture does, so the panel leaves its parent first and is not deleted twice.
class NavigatorPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_.resize(1200, 800);
        view_ = new ZoomView(&frame_, Int(0), true, false);
        // Set by hand, because the frame is not shown here and no layout pass gives the view its
        // size.
        view_->setGeometry(0, 0, 1200, 800);
        setImage(1600, 900);
        // Position 0 is the top of the viewer frame and 1 the bottom.
        env_.options().navigatorPosition = 0;
    }
    void setImage(int64_t width, int64_t height) {
        image_ = std::make_unique<Image>();
        image_->Allocate(width, height, ImageBitDepth::UInt8, false);
        view_->setSrcImage(image_.get(), nullptr, QRect(), false);
    }
    // A panel attached to the view and restored from the settings as they are.
    std::unique_ptr<NavigatorSidePanel> makePanel() {
        auto panel = std::make_unique<NavigatorSidePanel>(&window_);
        panel->setZoomView(view_);
        // The restore runs from a posted event, and the view has to be attached before it arrives.
        // Sending only this type to this panel delivers it at once and leaves other pending events
        // alone.
        NavigatorSidePanel::postRestoreRequest(panel.get());
        QCoreApplication::sendPostedEvents(panel.get(), NavigatorSidePanel::restoreEventType());
        return panel;
    }
    static void send(QWidget* widget, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
                     Qt::MouseButtons buttons) {
        // The button is the one that caused the event, the buttons are those held down. A drag
        // step therefore has no button but still the left one among the buttons.
        QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    void writeStoredSize(QSize size) {
        const QByteArray bytes = NavigatorSidePanel::storedSize(size);
        // Uses the key under which the panel stores its own size, so the next panel restores this
        // value.
        writeBlob(*mainStore(), QStringLiteral("NavigatorSidePanel"), bytes.constData(), 4);
    }

    EditorEnvironment env_;
    QWidget window_;
    ViewerFrame frame_;
    ZoomView* view_ = nullptr;
    std::unique_ptr<Image> image_;
};

// The diagonal belongs to the image content; 19 and 12 are the margins added to its width and
// height. For 16:9 a diagonal of 200 gives about 174 x 98, and with the margins 193 x 110. For a
// square each side is about 141, hence 160 x 153.
TEST(NavigatorPanelSizes, PanelSizeForADiagonal) {
    // 16:9 in a 1200 x 800 frame: limits 600 wide, 375 high.
    EXPECT_EQ(NavigatorSidePanel::panelSizeFor(200.0, 16.0 / 9.0, 19, 12, 600, 375), QSize(193, 110));
    // A square image: both sides from the diagonal.
    EXPECT_EQ(NavigatorSidePanel::panelSizeFor(200.0, 1.0, 19, 12, 600, 375), QSize(160, 153));
    // A tall image is held at the height limit, a wide one at the width limit.
    EXPECT_EQ(NavigatorSidePanel::panelSizeFor(600.0, 0.5, 19, 12, 600, 375).height(), 375);
    // Without the limit the content would be about 582 wide, 601 with the margin, so the width is
    // cut to 300.
    EXPECT_EQ(NavigatorSidePanel::panelSizeFor(600.0, 4.0, 19, 12, 300, 375).width(), 300);
    // Images so narrow or so wide that a content side rounds to nothing keep that side at 99.
    const QSize narrow = NavigatorSidePanel::panelSizeFor(200.0, 48.0 / 20000.0, 19, 12, 600, 375);
    // 200 × 48 / 20000 is 0.48, which rounds to 0 for the short side of either image.
    const QSize wide = NavigatorSidePanel::panelSizeFor(200.0, 20000.0 / 48.0, 19, 12, 600, 375);
    EXPECT_EQ(narrow.width(), 99);
    EXPECT_GT(narrow.height(), 0);
    EXPECT_EQ(wide.height(), 99);
    EXPECT_GT(wide.width(), 0);
}

TEST(NavigatorPanelSizes, RestoredSize) {
    using P = NavigatorSidePanel;
    EXPECT_EQ(P::restoredSize(P::storedSize({300, 200}), false), QSize(300, 200));
    // Each side is cut to the largest size, 640 x 480.
    EXPECT_EQ(P::restoredSize(P::storedSize({1000, 800}), false), QSize(640, 480));
    // With the second argument true the stored size is ignored, even a valid one.
    EXPECT_EQ(P::restoredSize(P::storedSize({300, 200}), true), QSize(160, 120));
    // One negative side discards the whole size: the height of 200 would have been acceptable by
    // itself.
    EXPECT_EQ(P::restoredSize(P::storedSize({-300, 200}), false), QSize(160, 120));
    EXPECT_EQ(P::restoredSize(P::storedSize({120, 100}), false), QSize(160, 120));
    // Three bytes hold the width 300 and half of the height. Incomplete data gives the smallest
    // size, just as no data does.
    EXPECT_EQ(P::restoredSize(QByteArray("\x2c\x01\xc8", 3), false), QSize(160, 120));
    EXPECT_EQ(P::restoredSize(QByteArray(), false), QSize(160, 120));
    // Two little-endian 16-bit values.
    EXPECT_EQ(P::storedSize({300, 200}), QByteArray("\x2c\x01\xc8\x00", 4));
}

TEST_F(NavigatorPanelTest, FitsTheImageWithinTheViewerFrame) {
    auto panel = makePanel();
    EXPECT_TRUE(panel->isInitialised());
    EXPECT_EQ(panel->parentWidget(), &frame_);
    // The size comes from the default of 160 x 120, whose diagonal is exactly 200; fitted to 16:9
    // that gives 193 x 110.
    EXPECT_EQ(panel->size(), QSize(193, 110));
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    EXPECT_TRUE(panel->isHidden());  // folded
    // A folded panel covers nothing, so the view is given an empty rectangle.
    EXPECT_TRUE(view_->navigatorRect().isNull());

    panel->setUnfolded(true);
    EXPECT_FALSE(panel->isHidden());
    // The view fills the frame from (0, 0), so panel geometry and view coordinates agree.
    EXPECT_EQ(view_->navigatorRect(), panel->geometry());

    for (QSize extreme : {QSize(48, 20000), QSize(20000, 48)}) {
        // The panel is already attached here, so it has to refit itself when the image changes.
        setImage(extreme.width(), extreme.height());
        EXPECT_GT(panel->width(), 0);
        EXPECT_GT(panel->height(), 0);
    }
}

TEST_F(NavigatorPanelTest, StoredSizeAndVisibilityComeBack) {
    writeStoredSize({1000, 800});
    // Made before NavigatorVisible is written, so this panel stays folded. Its size is cut to 640
    // x 480 and must match that of the next panel.
    auto tooLarge = makePanel();
    writeStoredSize({640, 480});
    writeBool(*mainStore(), QStringLiteral("NavigatorVisible"), true);
    // Built by hand and not with makePanel(), because the spy has to be connected before the
    // restore is delivered.
    auto largest = std::make_unique<NavigatorSidePanel>(&window_);
    largest->setZoomView(view_);
    QSignalSpy unfolded(largest.get(), &NavigatorSidePanel::unfoldStateChanged);
    NavigatorSidePanel::postRestoreRequest(largest.get());
    QCoreApplication::sendPostedEvents(largest.get(), NavigatorSidePanel::restoreEventType());
    EXPECT_EQ(tooLarge->size(), largest->size());
    EXPECT_TRUE(largest->isUnfolded());
    EXPECT_EQ(unfolded.count(), 1);
    // A second request changes nothing.
    largest->resize(200, 150);
    NavigatorSidePanel::postRestoreRequest(largest.get());
    QCoreApplication::sendPostedEvents(largest.get(), NavigatorSidePanel::restoreEventType());
    EXPECT_EQ(largest->size(), QSize(200, 150));

    // The size and the folded state are stored at destruction.
    tooLarge.reset();
    // Both panels store under the same keys, so the one destroyed last decides what remains; the
    // other was destroyed first for that reason.
    largest->resize(300, 180);
    largest.reset();
    char bytes[4] = {};
    ASSERT_EQ(readBlob(*mainStore(), QStringLiteral("NavigatorSidePanel"), bytes, 4), 4);
    EXPECT_EQ(QByteArray(bytes, 4), NavigatorSidePanel::storedSize({300, 180}));
    // The fallback is false, so true can only come from the store.
    EXPECT_TRUE(readBool(*mainStore(), QStringLiteral("NavigatorVisible"), false));
}

TEST_F(NavigatorPanelTest, LeftStripFolds) {
    auto panel = makePanel();
    // Unfolded before the spy exists, so the single signal counted below is the folding.
    panel->setUnfolded(true);
    QSignalSpy unfold(panel.get(), &NavigatorSidePanel::unfoldStateChanged);
    // Half the height keeps the point away from the move icons in the corners of the same side.
    const QPoint inStrip(6, panel->height() / 2);
    send(panel.get(), QEvent::MouseButtonPress, inStrip, panel->mapToGlobal(inStrip), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(panel->hoverZones(), NavigatorSidePanel::LeftMargin);
    EXPECT_FALSE(panel->isUnfolded());
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(unfold.count(), 1);
    EXPECT_TRUE(view_->navigatorRect().isNull());
}

TEST_F(NavigatorPanelTest, DraggingTheRightEdgeKeepsTheAspect) {
    auto panel = makePanel();
    panel->setUnfolded(true);
    const double k = 16.0 / 9.0;
    // Two pixels inside the right edge and at half height, so that the right margin alone is hit
    // and not a corner.
    const QPoint edge(panel->width() - 2, panel->height() / 2);
    const QPoint global = panel->mapToGlobal(edge);
    send(panel.get(), QEvent::MouseButtonPress, edge, global, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(panel->hoverZones(), NavigatorSidePanel::RightMargin);
    // The offsets are measured from the press point and do not add up. The last ones go well past
    // the limits.
    for (int dx : {40, 120, 400, 900}) {
        send(panel.get(), QEvent::MouseMove, edge + QPoint(dx, 0), global + QPoint(dx, 0), Qt::NoButton,
             Qt::LeftButton);
        // At a width of 233 the height should be 12 + 214 / 1.778, about 132. The tolerance of one
        // pixel allows for rounding.
        EXPECT_NEAR(panel->height(), 12 + (panel->width() - 19) / k, 1.0) << dx;
        // Half the frame's height less 25 is 375. With 16:9 the width limit of 600 comes first, at
        // a height of about 339.
        EXPECT_LE(panel->height(), 800 / 2 - 25) << dx;
        EXPECT_LE(panel->width(), 600) << dx;
    }
    // Shows that the drag did widen the panel; the checks in the loop would also hold for one that
    // never moved.
    EXPECT_GT(panel->width(), 193);
    send(panel.get(), QEvent::MouseButtonRelease, edge, global, Qt::LeftButton, Qt::NoButton);
}

TEST_F(NavigatorPanelTest, MoveIconPutsItAtTheBottom) {
    auto panel = makePanel();
    panel->setUnfolded(true);
    QSignalSpy moved(panel.get(), &NavigatorSidePanel::positionChanged);
    // At the top position the move-to-bottom icon sits in the bottom-left corner.
    const QPoint icon(3, panel->height() - 4);
    send(panel.get(), QEvent::MouseButtonPress, icon, panel->mapToGlobal(icon), Qt::LeftButton, Qt::LeftButton);
    // The icon wins over the folding strip on the same side, so the press moves the panel and does
    // not fold it.
    EXPECT_EQ(panel->hoverZones(), NavigatorSidePanel::MoveToBottom);
    EXPECT_EQ(env_.options().navigatorPosition, 1);
    EXPECT_EQ(moved.count(), 1);
    // 25 pixels stay free below the panel: with a height of 110 its top is at 800 - 110 - 25 =
    // 665.
    EXPECT_EQ(panel->geometry(), QRect(0, 800 - panel->height() - 25, panel->width(), panel->height()));
    // A resized viewer frame places it again.
    frame_.show();
    // Qt holds back resize events for a hidden widget, which is why the frame is shown first.
    frame_.resize(1200, 700);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the extra 1.
    EXPECT_EQ(panel->geometry().bottom(), 700 - 25 - 1);
    // And back to the top by the move-to-top icon at (1, 1).
    send(panel.get(), QEvent::MouseButtonPress, QPoint(3, 3), panel->mapToGlobal(QPoint(3, 3)), Qt::LeftButton,
         Qt::LeftButton);
    EXPECT_EQ(env_.options().navigatorPosition, 0);
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(0, 0));
    // One signal for each of the two moves; the new placement after the resize sent none.
    EXPECT_EQ(moved.count(), 2);
}

}  // namespace
}  // namespace brelka
