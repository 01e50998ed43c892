// The viewer toolbar on the test editor window, offscreen: the size line and read-outs, the
// two menus, the toggles and the level adjustment, over the fixture task's frames.
#include "ui/editor/viewer_toolbar.h"

#include "tools/uiauto/ui_automation.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/editor/viewer_modes.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/sliders.h"
#include "ui/widgets/views/display_levels.h"
#include "ui/widgets/views/zoom_view.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::TestEditorWindow;

// The line is built from plain arguments by a static function, so these cases need no window or
// task.
TEST(ViewerToolbarText, SizeLines) {
    struct Case {
        int64_t width, height;
        ImageField field;
        int depth;
        bool mono;
        const char* line;
    };
    // The depth codes 0, 1 and 2 read as 8, 16 and 32 bits. Only Separated halves the height: 1080
    // rows become two fields of 540. For Upper and Lower the given height already is that of one
    // field and is printed as it stands, as in 1920x540.
    const Case cases[] = {
        {1920, 1080, ImageField::Separated, 1, false, "Fields: 1920x540x2, 16-bit RGB"},
        {1920, 540, ImageField::Upper, 0, false, "Field: 1920x540, 8-bit RGB"},
        {720, 288, ImageField::Lower, 2, true, "Field: 720x288, 32-bit Grayscale"},
        {1920, 1080, ImageField::Whole, 0, false, "Frame: 1920x1080, 8-bit RGB"},
        {320, 240, ImageField::Whole, 2, false, "Frame: 320x240, 32-bit RGB"},
        {64, 48, ImageField::Whole, 1, true, "Frame: 64x48, 16-bit Grayscale"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ViewerToolbar::sizeLineText(c.width, c.height, c.field, c.depth, c.mono), QString::fromLatin1(c.line));
    }
}

TEST(ViewerToolbarText, ReadOutValuesAndZoomTexts) {
    // Read-outs are cut after two decimals, not rounded: 200.999 gives 200.99, and 0.005 gives a
    // bare 0. Trailing zeros go too, so 65535.0 has no decimal point.
    EXPECT_EQ(ViewerToolbar::readOutValue(1.23456f), QStringLiteral("1.23"));
    EXPECT_EQ(ViewerToolbar::readOutValue(200.999f), QStringLiteral("200.99"));
    EXPECT_EQ(ViewerToolbar::readOutValue(0.005f), QStringLiteral("0"));
    EXPECT_EQ(ViewerToolbar::readOutValue(65535.0f), QStringLiteral("65535"));
    // Zoom texts, unlike the read-outs, are rounded, to one decimal: 1/6 is 16.66...% and reads
    // 16.7%.
    EXPECT_EQ(ViewerToolbar::zoomLevelText(0.125), QStringLiteral("12.5%"));
    EXPECT_EQ(ViewerToolbar::zoomLevelText(1.0 / 6), QStringLiteral("16.7%"));
    EXPECT_EQ(ViewerToolbar::zoomLevelText(1.0), QStringLiteral("100%"));
    // The views' contrast factor of the level adjustment.
    EXPECT_FLOAT_EQ(levelAdjustmentFactor(0), 1.0f / 3);
    // The middle of the slider, 50, leaves the contrast alone. The two ends are reciprocal, 1/3
    // and 3, so the scale is not linear in the slider value.
    EXPECT_FLOAT_EQ(levelAdjustmentFactor(50), 1.0f);
    EXPECT_FLOAT_EQ(levelAdjustmentFactor(100), 3.0f);
}

// Puts a real toolbar into a test editor window. No task is set here, so each test starts from the
// empty state and sets its own.
class ViewerToolbarTest : public ::testing::Test {
protected:
    // The editor pointer is set before attachToEditor(), which takes no argument and so has only
    // the toolbar's own members to go by. The window must also be shown, since Qt reports
    // isVisible() as false for every child of a hidden window and the visibility checks would then
    // mean nothing.
    void SetUp() override {
        toolbar_ = new ViewerToolbar(&window_);
        window_.setCentralWidget(toolbar_);
        toolbar_->editor = &window_;
        toolbar_->attachToEditor();
        window_.show();
    }
    ViewerToolbar& bar() { return *toolbar_; }

    // Members are built in this order and destroyed in reverse, so the environment exists before
    // the window and outlives it.
    EditorEnvironment env_;
    TestEditorWindow window_;
    ViewerToolbar* toolbar_ = nullptr;
};

TEST_F(ViewerToolbarTest, ImageFactsFollowTheTasksFrame) {
    // Without a task only the viewer-independent parts would show: nothing does.
    EXPECT_FALSE(bar().sizeWidget->isVisible());
    EXPECT_FALSE(bar().viewerModeWidget->isVisible());

    // A 16-bit mono frame differs from the default 8-bit RGB one in both respects, so the size
    // line can only match if it was read from this task.
    synthetic::TaskFramesOptions options;
    options.depth = ImageBitDepth::UInt16;
    options.mono = true;
    test::EditorTask t = EditorEnvironment::makeTask(options);
    window_.setTask(t.task.get());
    EXPECT_EQ(bar().sizeLabel->text(), QStringLiteral("Frame: 320x240, 16-bit Grayscale"));
    for (QWidget* shown : {bar().zoomButtonWidget, bar().viewerModeWidget, bar().dragButtonWidget,
                           bar().levelAdjustmentWidget, bar().whWidget, bar().rgbWidget, bar().sizeWidget}) {
        EXPECT_TRUE(shown->isVisible()) << qPrintable(shown->objectName());
    }
    // The ISO and information widgets never show; this frame has no alpha plane.
    EXPECT_FALSE(bar().isoWidget->isVisible());
    EXPECT_FALSE(bar().infoButtonWidget->isVisible());
    EXPECT_FALSE(bar().alphaButtonWidget->isVisible());
    // The read-out labels are as wide as their widest values.
    EXPECT_EQ(bar().rLabel->width(), bar().rLabel->fontMetrics().horizontalAdvance(QStringLiteral("R:8888.88")) + 4);

    // A frame with an alpha plane shows the toggle, a task change to one without hides it.
    test::EditorTask alpha = EditorEnvironment::makeTask();
    ImageIO* frame = alpha.task->workingImage();
    // The frame is allocated again with its own size and depth, now with an alpha plane. This
    // comes before setTask() because the toolbar takes its facts from the frame when the task is
    // set. The assertion stops the test if the allocation fails.
    ASSERT_TRUE(frame->Allocate(frame->width(), frame->height(), frame->bitDepth(), false, true));
    window_.setTask(alpha.task.get());
    EXPECT_TRUE(bar().alphaButtonWidget->isVisible());
    EXPECT_EQ(bar().sizeLabel->text(), QStringLiteral("Frame: 320x240, 8-bit RGB"));
    // Going back to the first task shows that the toggle is worked out anew for each task and does
    // not stay once shown.
    window_.setTask(t.task.get());
    EXPECT_FALSE(bar().alphaButtonWidget->isVisible());
}

TEST_F(ViewerToolbarTest, ReadOuts) {
    test::EditorTask t = EditorEnvironment::makeTask();
    window_.setTask(t.task.get());
    const QSize picture(320, 240);
    // The first argument picks what is reported: false fills R, G and B from the pixel and leaves
    // W empty, true does the reverse with the given size.
    bar().updateCoordsOrSize(false, QPoint(3, 4), QSize(), 1.23456f, 200.999f, 0.005f, 255.0f, picture, 0);
    EXPECT_EQ(bar().rLabel->text(), QStringLiteral("R:1.23"));
    EXPECT_EQ(bar().gLabel->text(), QStringLiteral("G:200.99"));
    EXPECT_EQ(bar().bLabel->text(), QStringLiteral("B:0"));
    EXPECT_EQ(bar().wLabel->text(), QStringLiteral("W:"));

    // Colour values are passed here as well, yet R and B must come out empty: in size mode they
    // are ignored, not carried over from the call before.
    bar().updateCoordsOrSize(true, QPoint(-1, -1), QSize(120, 64), 1, 2, 3, 255, picture, 0);
    EXPECT_EQ(bar().rLabel->text(), QStringLiteral("R:"));
    EXPECT_EQ(bar().bLabel->text(), QStringLiteral("B:"));
    EXPECT_EQ(bar().wLabel->text(), QStringLiteral("W:120"));
    EXPECT_EQ(bar().hLabel->text(), QStringLiteral("H:64"));

    // A transparent pixel reads empty only while the alpha toggle is on.
    bar().updateCoordsOrSize(false, QPoint(1, 1), QSize(), 5, 6, 7, 0, picture, 0);
    // The pixel has alpha 0, but with the toggle still off its colour is shown like any other.
    EXPECT_EQ(bar().gLabel->text(), QStringLiteral("G:6"));
    // The next call repeats the same arguments, so the empty read-out can only come from the
    // toggle. Switching it does not count as a report; the test sends the pixel again before it
    // looks at the label.
    bar().setAlphaMode(true);
    bar().updateCoordsOrSize(false, QPoint(1, 1), QSize(), 5, 6, 7, 0, picture, 0);
    EXPECT_EQ(bar().gLabel->text(), QStringLiteral("G:"));

    // The size line follows the reported picture and depth.
    bar().updateCoordsOrSize(false, QPoint(1, 1), QSize(), 5, 6, 7, 255, QSize(640, 480), 2);
    // The task's frame is still 320x240 and 8-bit, so the reported picture size and depth take
    // precedence over it. The "Frame" and "RGB" parts are unchanged.
    EXPECT_EQ(bar().sizeLabel->text(), QStringLiteral("Frame: 640x480, 32-bit RGB"));
}

TEST_F(ViewerToolbarTest, MenusTogglesAndLevel) {
    // The toolbar does not fill the zoom menu itself in this set-up; the levels are added one by
    // one, each with its code and factor.
    for (int code = 0; code < ZoomView::zoomStepCount(); ++code) bar().addZoomLevel(code, ZoomView::zoomFactor(code));
    ActionsMenu* zoom = bar().zoomButton->actionsMenu();
    const QList<QAction*> items = zoom->actions();
    int unit = -1;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->text() == QLatin1String("100%")) unit = i;
    }
    // Stops the test when no entry reads 100%, and also when it is the first one, since items[unit
    // - 1] is read next.
    ASSERT_GT(unit, 0);
    EXPECT_TRUE(items[unit - 1]->isSeparator());
    EXPECT_TRUE(items[unit + 1]->isSeparator());
    EXPECT_EQ(items.last(), bar().zoomToFitAction);
    QSignalSpy zoomed(&bar(), &ViewerToolbar::zoomIndexChanged);
    QSignalSpy fit(&bar(), &ViewerToolbar::zoomToFitTriggered);
    // The 100% entry stands between two separators, so unit + 1 is a separator and unit + 2 is the
    // next real level, the one the button later shows as 200%.
    items[unit + 2]->trigger();
    bar().zoomToFitAction->trigger();
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_EQ(zoomed.at(0).at(0).toInt(), 9);
    // The two signals are separate: zooming to fit leaves the index signal at its single emission,
    // and the button keeps the text of the last chosen level.
    EXPECT_EQ(fit.count(), 1);
    EXPECT_EQ(bar().zoomButton->text(), QStringLiteral("200% "));

    // A menu change goes out once; the button follows without re-entering.
    QSignalSpy modes(&bar(), &ViewerToolbar::viewerModeChanged);
    // Items are looked up by the mode's enum value, so the column must list the modes in enum
    // order.
    bar().viewerModeColumnItems(ViewerToolbar::kModeColumn).at(ChannelYFreq)->trigger();
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(0).toInt(), ChannelYFreq);
    // Only the mode was picked, but the signal carries both columns; the layout is the one that
    // was already current.
    EXPECT_EQ(modes.at(0).at(1).toInt(), OnePlusThreeBottom);
    EXPECT_EQ(bar().viewerModeButton->text(), QStringLiteral("Y Freq"));
    bar().setViewerMode(ChannelRGB, Grid2x2);
    // Setting the mode from code also emits, and once for both values: mode and layout change
    // together here, yet the count rises only from 1 to 2.
    EXPECT_EQ(modes.count(), 2);
    EXPECT_EQ(bar().viewerModeButton->currentActionCode(ViewerToolbar::kLayoutColumn), Grid2x2);
    EXPECT_EQ(bar().viewerModeButton->text(), QStringLiteral("RGB"));
    EXPECT_EQ(bar().viewerModeColumnItems(ViewerToolbar::kLayoutColumn).size(), 3);

    QSignalSpy level(&bar(), &ViewerToolbar::levelAdjustmentChanged);
    bar().setLevelAdjustment(70);
    EXPECT_EQ(bar().levelAdjustmentSlider->preciseValue(), 70);
    // The icon tells whether the level is off its neutral value: 70 gives the adjusted picture,
    // and the reset to 50 brings the plain one back.
    EXPECT_EQ(iconFileName(bar().resetLevelAdjustmentButton), QStringLiteral("BrightnessAdjusted.png"));
    bar().onResetLevelAdjustmentButtonClicked();
    EXPECT_EQ(iconFileName(bar().resetLevelAdjustmentButton), QStringLiteral("Brightness.png"));
    // One emission comes from setting 70 and one from the reset. The reset thus goes out to
    // listeners like any other change, with 50 as its value.
    ASSERT_EQ(level.count(), 2);
    EXPECT_EQ(level.at(1).at(0).toInt(), 50);

    QSignalSpy panning(&bar(), &ViewerToolbar::panningModeChanged);
    QSignalSpy alpha(&bar(), &ViewerToolbar::alphaModeChanged);
    bar().setPanningMode(true);
    bar().setAlphaMode(true);
    EXPECT_EQ(iconFileName(bar().dragButton), QStringLiteral("PanDown.png"));
    ASSERT_EQ(panning.count(), 1);
    EXPECT_TRUE(panning.at(0).at(0).toBool());
    EXPECT_EQ(alpha.count(), 1);

    // Releasing either menu button hands the focus back to the viewer.
    test::EditorTask t = EditorEnvironment::makeTask();
    // The mode button's widget is hidden without a task, so one is set before the buttons are
    // clicked.
    window_.setTask(t.task.get());
    QSignalSpy focus(&bar(), &ViewerToolbar::needToSetFocusOnViewerArea);
    EXPECT_TRUE(uiauto::click(bar().zoomButton));
    EXPECT_TRUE(uiauto::click(bar().viewerModeButton));
    EXPECT_EQ(focus.count(), 2);
}

}  // namespace
}  // namespace brelka
