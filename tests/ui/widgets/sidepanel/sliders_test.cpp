// The settings sliders and the labelled check box on the offscreen platform: the grid and
// float maps of the precise slider, its wheel, mark and band (pixels, clicks, tool tips),
// the fixed-position slider's snapping, the labelled slider's texts, the check box's place,
// and reviewed pictures in both themes.
#include "ui/widgets/sidepanel/sliders.h"

#include "ui/widgets/controls/labels.h"
#include "ui/widgets/style/application_stylist.h"

#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/support/themed_fixture.h"
#include "tools/ui-gallery/samples.h"
#include "ui/widgets/support/wheel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace brelka {
namespace {

using test::wheel;

// Whether a tool-tip event at `pos` is taken, and the tip shown then.
QString toolTipAt(QWidget* w, QPointF pos) {
    QToolTip::hideText();
    // The event carries the point twice, in the widget's own coordinates and in screen
    // coordinates. sendEvent delivers it synchronously, so the tip can be read right after the
    // call.
    QHelpEvent e(QEvent::ToolTip, pos.toPoint(), w->mapToGlobal(pos.toPoint()));
    QApplication::sendEvent(w, &e);
    // An empty string stands for "no tip visible", so a check against QString() means that nothing
    // is shown at the point.
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
}

// Takes a point in logical widget coordinates, as valueX(), bandRect() and markRect() return them,
// and scales it to the physical pixels of the grabbed picture: at a ratio of 2, (10.5, 3) reads
// pixel (21, 6). The int conversion cuts off fractions. The alpha of the pixel is dropped, so the
// result is always an opaque colour.
QColor pixelAt(const QImage& image, QPointF p) {
    const qreal r = image.devicePixelRatio();
    return QColor(image.pixel(int(p.x() * r), int(p.y() * r)));
}

// Grid 0 ... 100 in steps of 5, horizontal, 200 x 30.
std::unique_ptr<PreciseSlider> gridSlider() {
    auto slider = std::make_unique<PreciseSlider>();
    slider->setOrientation(Qt::Horizontal);
    // The maximum has to come before the step. A new slider covers 0 ... 99, which 5 does not
    // divide, so a step of 5 set first would be refused and the grid would keep its step of 1.
    slider->setPreciseMaximum(100);
    slider->setPreciseStep(5);
    slider->resize(200, 30);
    return slider;
}

TEST(PreciseSlider, GridValuesPositionsAndGridChanges) {
    PreciseSlider fresh;
    EXPECT_EQ(fresh.preciseMinimum(), 0);
    EXPECT_EQ(fresh.preciseMaximum(), 99);
    EXPECT_EQ(fresh.preciseStep(), 1);
    EXPECT_EQ(fresh.focusPolicy(), Qt::TabFocus);

    const auto slider = gridSlider();
    EXPECT_EQ(slider->minimum(), 0);
    // The plain slider value counts grid steps from the minimum, while the precise value is in
    // grid units: 100 / 5 = 20 is the last index, and index 2 stands for 10.
    EXPECT_EQ(slider->maximum(), 20);  // 21 positions
    QSignalSpy changed(slider.get(), &PreciseSlider::preciseValueChanged);
    // 12 / 5 = 2.4 rounds to index 2, that is 10; the 13 below gives 2.6, index 3, that is 15.
    slider->setPreciseValue(12);
    EXPECT_EQ(slider->value(), 2);
    EXPECT_EQ(slider->preciseValue(), 10);
    slider->setPreciseValue(13);
    EXPECT_EQ(slider->preciseValue(), 15);
    ASSERT_EQ(changed.count(), 2);
    // The signal carries the new value first and the old one second, both in grid units and not as
    // step indices.
    EXPECT_EQ(changed.at(0), (QList<QVariant>{10, 0}));
    EXPECT_EQ(changed.at(1), (QList<QVariant>{15, 10}));
    // Values outside the grid are clamped to its ends rather than refused, unlike the bad grid
    // changes further down.
    slider->setPreciseValue(1000);
    EXPECT_EQ(slider->preciseValue(), 100);
    slider->setPreciseValue(-50);
    EXPECT_EQ(slider->preciseValue(), 0);
    // A value away from both ends, so that a refused grid change that still moved the value would
    // show.
    slider->setPreciseValue(15);

    // Refused: a step that does not divide the range, a zero or negative step, a minimum
    // above the maximum, a maximum below the minimum, a range that the step does not divide.
    for (int step : {3, 0, -5}) slider->setPreciseStep(step);
    slider->setPreciseMinimum(101);
    // 100 - 7 = 93 is no multiple of 5. The 103 below fails for the same reason, while 101 and -5
    // would turn the range around.
    slider->setPreciseMinimum(7);
    slider->setPreciseMaximum(-5);
    slider->setPreciseMaximum(103);
    EXPECT_EQ(slider->preciseStep(), 5);
    EXPECT_EQ(slider->preciseMinimum(), 0);
    EXPECT_EQ(slider->preciseMaximum(), 100);
    EXPECT_EQ(slider->preciseValue(), 15);
    // Accepted, keeping the grid value as near as the new grid allows: 15 / 4 rounds to 4.
    slider->setPreciseStep(4);
    EXPECT_EQ(slider->maximum(), 25);
    EXPECT_EQ(slider->preciseValue(), 16);
    // The range is now 20 ... 100 in steps of 4, so the last index is 80 / 4 = 20. The old value
    // 16 lies below the new minimum and is pulled up to 20.
    slider->setPreciseMinimum(20);
    EXPECT_EQ(slider->maximum(), 20);
    EXPECT_EQ(slider->preciseValue(), 20);
    slider->setPreciseMaximum(60);
    EXPECT_EQ(slider->maximum(), 10);
    EXPECT_EQ(slider->preciseValue(), 20);
    slider->setPreciseValue(60);
    // Shrinking from the other side: the value 60 lies above the new maximum and comes down to 40.
    slider->setPreciseMaximum(40);
    EXPECT_EQ(slider->preciseValue(), 40);
}

TEST(PreciseSlider, FloatMapAndItsInverse) {
    PreciseSlider slider;  // grid 0 ... 99
    slider.setFloatRange(0.0f, 1.0f);
    // 0.5 of the 99 steps is 49.5. The slider can hold grid values only, so reading back gives 50
    // / 99, about 0.505, and not the 0.5 that was set. The ends of the range come back exactly.
    slider.setFloatValue(0.5f);
    EXPECT_EQ(slider.preciseValue(), 50);  // 49.5 rounds up
    EXPECT_FLOAT_EQ(slider.floatValue(), 50.0f / 99.0f);
    slider.setFloatValue(1.0f);
    EXPECT_EQ(slider.preciseValue(), 99);
    EXPECT_FLOAT_EQ(slider.floatValue(), 1.0f);
    // A shifted grid and a descending float range.
    slider.setPreciseMinimum(-99);  // -99 ... 99
    // The first float belongs to the grid minimum and the second to the maximum, even when they
    // descend: 2.0 is at -99 and -2.0 at 99.
    slider.setFloatRange(2.0f, -2.0f);
    // 1.0 is a quarter of the way from 2.0 to -2.0: -99 + 198 / 4 = -49.5, which rounds towards
    // the greater value, -49. Reading back gives 2 - 4 * 50 / 198, the same as 4 * 49 / 198.
    slider.setFloatValue(1.0f);
    EXPECT_EQ(slider.preciseValue(), -49);  // -49.5 rounds up
    EXPECT_FLOAT_EQ(slider.floatValue(), 4.0f * 49.0f / 198.0f);
    // Values beyond the float range, or not numbers at all, end at the grid's edges.
    slider.setFloatValue(1e30f);
    // The range descends, so a huge positive value ends at the grid minimum and a huge negative
    // one at the maximum.
    EXPECT_EQ(slider.preciseValue(), -99);
    slider.setFloatValue(-1e30f);
    EXPECT_EQ(slider.preciseValue(), 99);
    // NaN compares false with everything, so a plain clamp need not catch it; the grid minimum is
    // the fixed answer for it.
    slider.setFloatValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(slider.preciseValue(), -99);
    // An empty float range maps everything to the grid minimum, an empty grid to the float
    // minimum.
    slider.setFloatRange(0.25f, 0.25f);
    slider.setFloatValue(7.0f);
    EXPECT_EQ(slider.preciseValue(), -99);
    EXPECT_FLOAT_EQ(slider.floatValue(), 0.25f);
    // Minimum and maximum are now both -99, a grid of a single value. Neither direction of the map
    // may divide by the zero length of the range.
    slider.setPreciseMaximum(-99);
    slider.setFloatRange(3.0f, 5.0f);
    EXPECT_FLOAT_EQ(slider.floatValue(), 3.0f);
    slider.setFloatValue(4.0f);
    EXPECT_EQ(slider.preciseValue(), -99);
}

TEST(PreciseSlider, SnapToGridRoundsUpDownOrToTheNearest) {
    const auto slider = gridSlider();
    // Mode 0 goes up, 1 down and 2 to the nearest, with halves going up: 12.0 becomes 15, 10 and
    // 10, and 12.5 in mode 2 becomes 15. The unlisted mode 7 takes 13.0 to 15, which both up and
    // nearest would give. A value already on the grid stays, and results beyond the grid are
    // clamped: 103.0 up gives 100, -7.0 down gives 0.
    const struct {
        int mode;
        double value;
        int expected;
    } cases[] = {{0, 12.0, 15}, {1, 12.0, 10}, {2, 12.0, 10}, {2, 12.5, 15}, {7, 13.0, 15}, {0, 15.0, 15},
                 {0, 103.0, 100}, {1, -7.0, 0}, {2, 97.6, 100}, {1, 100.0, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(slider->snapToGrid(c.mode, c.value), c.expected) << c.mode << " " << c.value;
    }
}

TEST(PreciseSlider, EachWheelEventMovesOneGridStep) {
    const auto slider = gridSlider();
    slider->setPreciseValue(50);
    // Only the sign of the delta counts, not its size. Zero counts as down, -1200 moves one step
    // just as -120 does, and a delta of 1 is enough for a step up.
    wheel(slider.get(), 0);
    EXPECT_EQ(slider->preciseValue(), 45);
    wheel(slider.get(), -1200);
    EXPECT_EQ(slider->preciseValue(), 40);
    wheel(slider.get(), 1);
    EXPECT_EQ(slider->preciseValue(), 45);
    slider->setPreciseValue(100);
    // At either end a further step leaves the value where it is.
    wheel(slider.get(), 120);
    EXPECT_EQ(slider->preciseValue(), 100);
    slider->setPreciseValue(0);
    wheel(slider.get(), -120);
    EXPECT_EQ(slider->preciseValue(), 0);
}

using ThemedTest = test::ThemedFixture<1>;

TEST_F(ThemedTest, TheBandLiesUnderTheGrooveFromItsValueOrFrom66Percent) {
    const auto slider = gridSlider();
    slider->show();
    EXPECT_EQ(slider->bandColour(), stylist_->colors().preciseSliderMarkColor);
    slider->setBand(true, 50, false, QStringLiteral("Occupied"));
    QRectF band = slider->bandRect();
    EXPECT_DOUBLE_EQ(band.left(), slider->valueX(50));
    EXPECT_DOUBLE_EQ(band.right(), slider->width() - 1);
    const QImage solid = test::grabImage(slider.get());
    // The probe at 80 lies well inside the band, which runs from 50 to the right edge, and far
    // from the handle, which is still at 0. The one at 30 lies before the band.
    const QPointF inside(slider->valueX(80), band.center().y());
    EXPECT_EQ(pixelAt(solid, inside), slider->bandColour());
    EXPECT_NE(pixelAt(solid, QPointF(slider->valueX(30), band.center().y())), slider->bandColour());
    // With a mark the handle is drawn again, and only the handle: the band stays whole.
    slider->setMark(true, 10, PreciseSlider::GreenMark, QString());
    const QImage marked = test::grabImage(slider.get());
    // Half a pixel below the band's top edge: a repaint of more than the handle would cut into the
    // band here first.
    EXPECT_EQ(pixelAt(marked, QPointF(slider->valueX(80), band.top() + 0.5)), slider->bandColour());
    EXPECT_EQ(pixelAt(marked, inside), slider->bandColour());
    // The mark is hidden again so that it takes no part in the gradient pictures.
    slider->setMark(false, 10, PreciseSlider::GreenMark, QString());

    // A gradient band starts at 66 % whatever its value, fading in from transparent.
    for (int value : {10, 90}) {
        // One value on each side of 66: the start of the band does not move, but bandValue() still
        // returns what was set.
        slider->setBand(true, value, true, QString());
        EXPECT_EQ(slider->bandValue(), value);
        EXPECT_DOUBLE_EQ(slider->bandRect().left(), slider->valueX(66));
    }
    band = slider->bandRect();
    const QImage gradient = test::grabImage(slider.get());
    // The gradient is probed one pixel inside each end. At the right end the colour is almost full
    // but not quite, hence the tolerance of 12 per channel, while at the left it must differ from
    // the band colour.
    const QColor start = pixelAt(gradient, QPointF(band.left() + 1, band.center().y()));
    const QColor end = pixelAt(gradient, QPointF(band.right() - 1, band.center().y()));
    EXPECT_NE(start, slider->bandColour());
    EXPECT_LE(std::abs(end.red() - slider->bandColour().red()), 12);
    EXPECT_LE(std::abs(end.green() - slider->bandColour().green()), 12);
    // The values are clamped to the grid; the colour follows the theme.
    slider->setBand(true, 500, false, QString());
    EXPECT_EQ(slider->bandValue(), 100);
    // No setBand() follows the theme change, so the slider has to come to the new colour by
    // itself.
    stylist_->setColorTheme(2);
    EXPECT_EQ(slider->bandColour(), stylist_->colors().preciseSliderMarkColor);
}

TEST_F(ThemedTest, TheMarkSitsOnTheBottomEdgeAndAClickOnItMovesThere) {
    QWidget window;
    auto* slider = new PreciseSlider(&window);
    slider->setOrientation(Qt::Horizontal);
    slider->setPreciseMaximum(100);
    slider->setGeometry(0, 0, 200, 30);
    window.show();
    // Without mouse tracking Qt reports moves only while a button is held. The slider turns it on
    // with the mark and off again when the mark is hidden.
    EXPECT_FALSE(slider->hasMouseTracking());
    slider->setMark(true, 70, PreciseSlider::GreenMark, QStringLiteral("Recommended"));
    EXPECT_TRUE(slider->hasMouseTracking());
    // Centred on the value, on the bottom edge (within the rounding of the picture's
    // logical size at fractional ratios).
    const QRectF mark = slider->markRect();
    EXPECT_EQ(mark.size(), QSizeF(7, 7));
    EXPECT_NEAR(mark.bottom(), slider->height(), 0.5);
    EXPECT_NEAR(mark.center().x(), slider->valueX(70), 0.5);
    // The green picture is drawn there (a probe at its centre; the picture is smoothed at
    // fractional ratios), and nothing green is there without the mark.
    const auto isGreen = [](QColor c) { return c.green() > c.red() + 60 && c.green() > c.blue() + 60; };
    EXPECT_TRUE(isGreen(pixelAt(test::grabImage(slider), mark.center())));
    slider->setMark(false, 70, PreciseSlider::GreenMark, QString());
    // The rectangle was taken while the mark was shown, so the same pixel is probed with and
    // without it.
    EXPECT_FALSE(isGreen(pixelAt(test::grabImage(slider), mark.center())));
    slider->setMark(true, 70, PreciseSlider::GreenMark, QStringLiteral("Recommended"));

    // The handle is moved away from the mark at 70, so that only a jump to the mark can give 70
    // after the click.
    slider->setPreciseValue(10);
    const QPoint onMark = mark.center().toPoint();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, onMark);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, onMark);
    EXPECT_EQ(slider->preciseValue(), 70);
    // Pressed on the mark, released away from it: no move to the mark.
    slider->setPreciseValue(10);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, onMark);
    slider->setPreciseValue(20);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    // Only "not 70" is checked, which leaves open what the plain slider makes of the same press
    // and release.
    EXPECT_NE(slider->preciseValue(), 70);
    // The picture follows the colour; clamped values; hidden, no tracking.
    slider->setMark(true, 250, PreciseSlider::YellowMark, QString());
    EXPECT_EQ(slider->markValue(), 100);
    EXPECT_NEAR(slider->markRect().center().x(), slider->valueX(100), 0.5);
    slider->setMark(false, 10, PreciseSlider::GreenMark, QString());
    EXPECT_FALSE(slider->hasMouseTracking());
}

TEST_F(ThemedTest, MarkAndBandAreasHaveTheirOwnToolTips) {
    QWidget window;
    auto* slider = new PreciseSlider(&window);
    slider->setOrientation(Qt::Horizontal);
    slider->setPreciseMaximum(100);
    slider->setGeometry(0, 0, 200, 30);
    slider->setToolTip(QStringLiteral("Plain"));
    window.show();
    slider->setMark(true, 20, PreciseSlider::GreenMark, QStringLiteral("Recommended"));
    slider->setBand(true, 60, false, QStringLiteral("Occupied"));
    const QRectF area = slider->markArea();
    // The area that answers for the mark is its picture plus 3 pixels to the left, right and top,
    // which makes the 7 pixel mark easier to hit.
    EXPECT_DOUBLE_EQ(area.left(), slider->markRect().left() - 3);
    EXPECT_NEAR(area.right(), slider->markRect().right() + 3, 0.5);
    EXPECT_NEAR(area.top(), slider->markRect().top() - 3, 0.5);
    // One pixel inside the corner of the area is still 2 pixels outside the picture, so this
    // proves that the margin counts.
    EXPECT_EQ(toolTipAt(slider, QPointF(area.left() + 1, area.top() + 1)), QStringLiteral("Recommended"));
    EXPECT_EQ(toolTipAt(slider, slider->bandArea().center()), QStringLiteral("Occupied"));
    // 45 lies between the mark at 20 and the start of the band at 60, so the widget's own tool tip
    // applies.
    EXPECT_EQ(toolTipAt(slider, QPointF(slider->valueX(45), 2)), QStringLiteral("Plain"));
    slider->setMark(true, 20, PreciseSlider::GreenMark, QString());
    // A mark without a text does not blank the tool tip: even at its centre the widget's own one
    // shows.
    EXPECT_EQ(toolTipAt(slider, slider->markRect().center()), QStringLiteral("Plain"));
}

// A style rectangle of a horizontal slider's part.
QRect sliderPart(const QSlider* s, QStyle::SubControl part) {
    QStyleOptionSlider o;
    // initFrom() fills in only the general widget state. The slider's fields are copied by hand,
    // because QSlider's own initStyleOption() is protected. The position and the range decide
    // where the handle's rectangle lies.
    o.initFrom(s);
    o.orientation = s->orientation();
    o.minimum = s->minimum();
    o.maximum = s->maximum();
    o.sliderPosition = s->sliderPosition();
    o.sliderValue = s->value();
    o.singleStep = s->singleStep();
    o.pageStep = s->pageStep();
    o.tickPosition = s->tickPosition();
    o.subControls = QStyle::SC_All;
    return s->style()->subControlRect(QStyle::CC_Slider, &o, part, s);
}

// Grid 0 ... 20 in steps of 1 with the positions {0, 10, 20}, 200 wide.
struct FixedSlider {
    // Must stay above `slider`: members are initialised in the order of declaration, and the
    // slider needs the window as its parent. The window also deletes it.
    QWidget window;
    FixedPosSlider* slider = new FixedPosSlider(&window);
    FixedSlider() {
        slider->setOrientation(Qt::Horizontal);
        slider->setPreciseMaximum(20);
        slider->setGeometry(0, 0, 200, 30);
        // Given out of order on purpose; positions() is expected to return them sorted.
        slider->setPositions({20, 0, 10});
        slider->setPreciseValue(10);
        window.show();
    }
    // Clicks at this height hit the groove whatever its place in the style.
    int grooveY() const {
        return sliderPart(slider, QStyle::SC_SliderGroove).center().y();
    }
};

TEST(FixedPosSlider, DraggingSnapsToTheNearestPosition) {
    FixedSlider t;
    EXPECT_EQ(t.slider->positions(), (std::vector<int>{0, 10, 20}));
    // Halfway goes up: 15 lies between 10 and 20 and ends at 20, 5 ends at 10, while 14 falls back
    // to 10 and 4 to 0.
    const struct {
        int to, expected;
    } drags[] = {{14, 10}, {15, 20}, {4, 0}, {5, 10}, {20, 20}};
    for (const auto& d : drags) {
        t.slider->setPreciseValue(10);
        // The drag is played through the slider's own calls, without mouse events. The value is
        // read only after the release.
        t.slider->setSliderDown(true);
        t.slider->setSliderPosition(d.to);
        t.slider->setSliderDown(false);
        EXPECT_EQ(t.slider->value(), d.expected) << d.to;
    }
}

TEST(FixedPosSlider, GrooveClicksKeysAndTheWheelStepBetweenPositions) {
    FixedSlider t;
    const int y = t.grooveY();
    // With 200 pixels of width, 195 and 4 lie near the ends of the groove, on either side of the
    // handle, which stands near the middle.
    QTest::mouseClick(t.slider, Qt::LeftButton, Qt::NoModifier, QPoint(195, y));
    EXPECT_EQ(t.slider->value(), 20);
    t.slider->setPreciseValue(10);
    QTest::mouseClick(t.slider, Qt::LeftButton, Qt::NoModifier, QPoint(4, y));
    EXPECT_EQ(t.slider->value(), 0);
    // Between positions a click goes to the next one towards it.
    t.slider->setPreciseValue(13);
    // Setting a value from code does not snap, so 13 really stands between two positions. A click
    // to the right takes it to 20, one to the left to 10.
    QTest::mouseClick(t.slider, Qt::LeftButton, Qt::NoModifier, QPoint(195, y));
    EXPECT_EQ(t.slider->value(), 20);
    t.slider->setPreciseValue(13);
    QTest::mouseClick(t.slider, Qt::LeftButton, Qt::NoModifier, QPoint(4, y));
    EXPECT_EQ(t.slider->value(), 10);

    // Left, Right and the page keys go to the next position in their direction and stop at the
    // ends; from 16, Left gives 10 and not 0. Up is not redirected and makes a plain step from 10
    // to 11, off the positions.
    const struct {
        int from;
        Qt::Key key;
        int expected;
    } keys[] = {{10, Qt::Key_PageUp, 20},  {10, Qt::Key_PageDown, 0}, {10, Qt::Key_Right, 20}, {10, Qt::Key_Left, 0},
                {20, Qt::Key_Right, 20},   {0, Qt::Key_Left, 0},      {13, Qt::Key_Right, 20}, {16, Qt::Key_Left, 10},
                {10, Qt::Key_Up, 11}};
    for (const auto& k : keys) {
        t.slider->setPreciseValue(k.from);
        QTest::keyClick(t.slider, k.key);
        EXPECT_EQ(t.slider->value(), k.expected) << k.from << " " << k.key;
    }
    t.slider->setPreciseValue(10);
    wheel(t.slider, 120);
    EXPECT_EQ(t.slider->value(), 20);
    // As with the precise slider, a zero delta counts as down, here from 20 to 10.
    wheel(t.slider, 0);
    EXPECT_EQ(t.slider->value(), 10);
    wheel(t.slider, -120);
    EXPECT_EQ(t.slider->value(), 0);
}

TEST(FixedPosSlider, OnePositionOrAValueOutsideThemIgnoresTheKeys) {
    FixedSlider t;
    t.slider->setPositions({10});
    t.slider->setPreciseValue(10);
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown}) {
        QTest::keyClick(t.slider, key);
        EXPECT_EQ(t.slider->value(), 10) << key;
    }
    wheel(t.slider, 120);
    EXPECT_EQ(t.slider->value(), 10);
    t.slider->setPositions({0, 10});
    // 15 is above the last position, 10. Left does not bring it back, although a value between two
    // positions does move.
    t.slider->setPreciseValue(15);
    QTest::keyClick(t.slider, Qt::Key_Left);
    EXPECT_EQ(t.slider->value(), 15);
    // Without positions the keys and the wheel are the precise slider's.
    t.slider->setPositions({});
    QTest::keyClick(t.slider, Qt::Key_Right);
    EXPECT_EQ(t.slider->value(), 16);
    wheel(t.slider, -120);
    EXPECT_EQ(t.slider->value(), 15);
}

TEST(FixedPosSlider, NoToolTipShowsDuringADrag) {
    FixedSlider t;
    t.slider->setToolTip(QStringLiteral("Radius"));
    EXPECT_EQ(toolTipAt(t.slider, QPointF(30, 10)), QStringLiteral("Radius"));
    // The press must hit the handle to begin a drag; elsewhere on the groove it would be a click
    // that steps.
    const QPoint handle = sliderPart(t.slider, QStyle::SC_SliderHandle).center();
    QTest::mousePress(t.slider, Qt::LeftButton, Qt::NoModifier, handle);
    EXPECT_EQ(toolTipAt(t.slider, QPointF(30, 10)), QString());
    QTest::mouseRelease(t.slider, Qt::LeftButton, Qt::NoModifier, handle);
    // The suppression ends with the release, and the same point shows its tip again.
    EXPECT_EQ(toolTipAt(t.slider, QPointF(30, 10)), QStringLiteral("Radius"));
}

TEST(LabeledSlider, TextsAndToolTipsFollowTheValue) {
    QLabel label;
    // Each array has one entry per value from 1 to 3 and is read at value - minimum, so the value
    // 1 shows the first text. Values outside the range give an empty text instead of reading
    // beyond the array.
    const QString texts[] = {QStringLiteral("Low"), QStringLiteral("Mid"), QStringLiteral("High")};
    const QString tips[] = {QStringLiteral("tip 1"), QStringLiteral("tip 2"), QStringLiteral("tip 3")};
    const QString labelTips[] = {QStringLiteral("label 1"), QStringLiteral("label 2"), QStringLiteral("label 3")};
    LabeledSlider slider(nullptr, 1, 3, 2, texts, tips, labelTips, &label, true);
    EXPECT_EQ(slider.textFor(0), QString());
    EXPECT_EQ(slider.textFor(1), QStringLiteral("Low"));
    EXPECT_EQ(slider.textFor(3), QStringLiteral("High"));
    EXPECT_EQ(slider.textFor(4), QString());
    EXPECT_EQ(slider.textFor(-1), QString());
    // The start value is applied by the constructor: label and tool tips are right before any
    // change is signalled.
    EXPECT_EQ(slider.value(), 2);
    EXPECT_EQ(label.text(), QStringLiteral("Mid"));
    EXPECT_EQ(label.toolTip(), QStringLiteral("label 2"));
    EXPECT_EQ(slider.toolTip(), QStringLiteral("tip 2"));
    EXPECT_EQ(slider.objectName(), QStringLiteral("labeledSliderWithTickmarks"));
    EXPECT_EQ(slider.tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(slider.tickInterval(), 1);
    EXPECT_EQ(slider.pageStep(), 1);

    // QAbstractSlider has a valueChanged(int) as well; the overload picks the signal that carries
    // the new and the old value.
    QSignalSpy changed(&slider, QOverload<int, int>::of(&LabeledSlider::valueChanged));
    slider.setValue(3);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{3, 2}));
    EXPECT_EQ(label.text(), QStringLiteral("High"));
    slider.triggerAction(QAbstractSlider::SliderSingleStepSub);  // moved by the user
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1), (QList<QVariant>{2, 3}));
    EXPECT_EQ(label.text(), QStringLiteral("Mid"));
    EXPECT_EQ(slider.toolTip(), QStringLiteral("tip 2"));
    // A value below the minimum shows nothing.
    slider.setValue(0);
    EXPECT_EQ(label.text(), QString());
    EXPECT_EQ(slider.toolTip(), QString());
}

TEST(LabeledSlider, DefaultToolTipsNoTicksAndAnEditableLabel) {
    EditableLabel label;
    label.setRange(0, 10, 1, QChar());
    // Without texts the label shows the number itself, and without tips the last argument serves
    // as the tool tip of both the label and the slider.
    LabeledSlider slider(nullptr, 0, 10, 4, nullptr, nullptr, nullptr, &label, false, QStringLiteral("Strength"));
    EXPECT_EQ(slider.objectName(), QString());
    EXPECT_EQ(slider.tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(label.text(), QStringLiteral("4"));
    EXPECT_EQ(label.toolTip(), QStringLiteral("Strength"));
    EXPECT_EQ(slider.toolTip(), QStringLiteral("Strength"));
    // textFor() knows only the given texts, so it is empty here even though the label shows "4".
    EXPECT_EQ(slider.textFor(4), QString());
    // Stands in for the user's edit. The slider takes the value over and writes it back to the
    // label as text.
    emit label.valueEdited(7);
    EXPECT_EQ(slider.value(), 7);
    EXPECT_EQ(label.text(), QStringLiteral("7"));
    // A label that goes first is forgotten.
    auto* other = new QLabel;
    // The slider does not own the label, which may be deleted first. It then has to drop its
    // pointer, or the setValue() below would write to a deleted object.
    LabeledSlider orphan(nullptr, 0, 2, 1, nullptr, nullptr, nullptr, other, false);
    delete other;
    orphan.setValue(2);
    EXPECT_EQ(orphan.label(), nullptr);
}

TEST_F(ThemedTest, LabeledCheckBoxCentresOnItsLabel) {
    QWidget panel;
    auto* label = new QLabel(QStringLiteral("Enable"), &panel);
    label->move(30, 40);
    auto* box = new LabeledCheckBox(&panel, label);
    box->move(5, 0);
    box->resize(16, 16);
    panel.show();
    // The box keeps its x and gets its y from the label's top and size hint. With a hint 20 pixels
    // high that is 40 + (20 - 16) / 2 - 2 = 40.
    const int expected = 40 + (label->sizeHint().height() - 16) / 2 - 2;
    EXPECT_EQ(box->pos(), QPoint(5, expected));
    label->move(30, 80);
    // The box is put back to the top, so that the right place below can come only from the theme
    // change.
    box->move(5, 0);
    stylist_->setColorTheme(2);  // restyled
    // The height is read again rather than taken as 16, so the check holds even if the new style
    // resizes the box.
    EXPECT_EQ(box->pos(), QPoint(5, 80 + (label->sizeHint().height() - box->height()) / 2 - 2));
}

std::unique_ptr<QWidget> slidersPanel() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    // Lets the style draw the panel's background, which is part of the compared picture.
    root->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(root.get());
    samples::addSettingsSliders(layout, false);
    // Has to follow the adding of the sliders, since the height comes from the filled layout. The
    // width is fixed, so the picture's size depends on the contents in height only.
    root->resize(220, root->sizeHint().height());
    return root;
}

TEST_F(ThemedTest, SlidersMatchTheirPictures) {
    test::QtWarningScope warnings;
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        stylist_->setColorTheme(setting);
        // The panel is built anew after each theme change, so the second picture does not depend
        // on restyling the widgets of the first.
        const std::unique_ptr<QWidget> widget = slidersPanel();
        widget->show();
        // Lets pending layout and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        // EXPECT rather than ASSERT, so a mismatch in the light theme does not keep the dark one
        // from being compared.
        EXPECT_TRUE(test::matchesGolden(test::grabImage(widget.get()),
                                        QStringLiteral("widgets/sliders_%1").arg(QLatin1String(theme))));
    }
}

}  // namespace
}  // namespace brelka
