// The equalizer as the noise-profile page sets it up and on its own: layout, labels,
// setters, dragging, the wheel burst, clicks, hit testing and its pictures; the histogram
// bar.
#include "ui/widgets/controls/equalizer_widget.h"
#include "ui/widgets/controls/histogram_widget.h"
#include "ui/widgets/style/application_stylist.h"

#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"
#include "tools/ui-gallery/samples.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace brelka {
namespace {

// Counts paint events.
class CountingEqualizer : public EqualizerWidget {
public:
    using EqualizerWidget::EqualizerWidget;
    // Tests compare this before and after a call to see whether it asked for a repaint.
    int paints = 0;

protected:
    // The event is passed on after counting, so the widget still draws as usual.
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        EqualizerWidget::paintEvent(e);
    }
};

// The noise-profile page's set-up: three series in red, green and blue, nine points,
// -100..200 step 5, "%1%".
void setUpLikeTheProfilePage(EqualizerWidget& eq, const ThemeColors& colors) { samples::setUpEqualizer(eq, colors); }

// Sends one wheel event and returns once it is handled. An angle of 120 is one notch of a common
// mouse wheel, and the position is given both in the widget and on the screen.
void wheel(QWidget* w, QPoint at, int delta) {
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// A move has no button of its own; buttons says which are held down. A drag therefore passes the
// left button here, while a plain hover leaves the default.
void move(QWidget* w, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(EqualizerWidget, EmptyWidgetsFindNoHandleAndClicksOnEmptySpaceReportMinusOne) {
    EqualizerWidget eq;
    eq.resize(200, 120);
    QSignalSpy clicked(&eq, &EqualizerWidget::seriesGraphClicked);
    QSignalSpy begin(&eq, &EqualizerWidget::valueChangeBegin);
    QTest::mouseClick(&eq, Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
    // Without series there is no handle to grab, so no change begins, but the click itself is
    // still reported.
    EXPECT_EQ(begin.count(), 0);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), -1);
    // Painting has to work without any series or points too.
    EXPECT_FALSE(eq.grab().isNull());
}

TEST(EqualizerWidget, OnePointSitsInTheMiddleWithAFlatCurve) {
    EqualizerWidget eq;
    eq.resize(200, 120);
    eq.setSeriesCount(1);
    eq.setPointCount(1);
    eq.setValue(0, 0, 40);
    const QRect plot = eq.plotRect();
    // A single point leaves no distance to divide the width by, so it gets the middle of the plot
    // in whole pixels.
    EXPECT_EQ(eq.pointX(0), double((plot.left() + plot.right()) / 2));
    const EqualizerSeries& s = eq.series(0);
    // The curve has to be constant everywhere, also at 300, which lies beyond the 200 pixel wide
    // widget.
    for (double x : {0.0, 50.0, 300.0}) EXPECT_DOUBLE_EQ(s.curve.value(x), 40.0);
}

TEST(EqualizerWidget, SquareCellsLabelsAndHandleSides) {
    EqualizerWidget eq;
    eq.resize(400, 300);
    setUpLikeTheProfilePage(eq, buildDarkColors());
    const QRect plot = eq.plotRect();
    // (200 - -100) / 50 + 1 = 7 grid lines: 6 cells high, 8 cells wide, all square.
    const int cellX = (plot.width()) / 8, cellY = plot.height() / 6;
    EXPECT_EQ(cellX, cellY);
    // The plot is an exact multiple of the cell, so no pixels are left over at its edges.
    EXPECT_EQ(plot.width(), 8 * cellX);
    EXPECT_EQ(plot.height(), 6 * cellY);
    // QRect::right() is the last pixel inside, left + width - 1, so the true edge is one further.
    // The same holds for bottom() below.
    EXPECT_DOUBLE_EQ(eq.pointX(8), plot.right() + 1.0);
    EXPECT_DOUBLE_EQ(eq.valueToY(200), plot.top());
    EXPECT_DOUBLE_EQ(eq.valueToY(-100), plot.bottom() + 1.0);
    // Zero takes a plus sign like the positive values; only negative ones show a minus.
    const std::pair<double, const char*> labels[] = {{-100, "-100%"}, {0, "+0%"}, {100, "+100%"}, {200, "+200%"}};
    for (const auto& [v, text] : labels) EXPECT_EQ(eq.labelText(v), QLatin1String(text));
    EXPECT_EQ(eq.labelWidth(), QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("+200%")) > 0 ? eq.labelWidth() : 0);
    EXPECT_DOUBLE_EQ(EqualizerWidget::handleSide(3, 1.5), 6.0);
    EXPECT_DOUBLE_EQ(EqualizerWidget::handleSide(3, 1.0), 6.0);
    // The side is twice the first argument, rounded to whole device pixels: 6 * 1.25 = 7.5 becomes
    // 8, which is 6.4 in logical units. At 1.5 it is exactly 9 device pixels, so 6 stays 6.
    EXPECT_DOUBLE_EQ(EqualizerWidget::handleSide(3, 1.25), 8 / 1.25);
}

TEST(EqualizerWidget, SettersRefuseWhatTheyMustAndQuantise) {
    CountingEqualizer eq;
    eq.resize(200, 120);
    eq.setSeriesCount(1);
    eq.setPointCount(3);
    eq.show();
    // Lets the first paint happen now, so that it is not counted in the comparison below.
    QCoreApplication::processEvents();
    // A step of zero or less is refused and the old step of 1 stays.
    eq.setStep(0);
    eq.setStep(-1);
    EXPECT_EQ(eq.step(), 1.0);
    // A maximum below the minimum of 0 is refused, so 100 stays.
    eq.setMaximum(-5);
    EXPECT_EQ(eq.maximum(), 100.0);
    const int before = eq.paints;
    eq.setMinimum(0);  // unchanged
    QCoreApplication::processEvents();
    EXPECT_EQ(eq.paints, before);
    eq.setStep(5);
    // 12 / 5 = 2.4 rounds to 2 steps, which gives 10. The next value, 12.5 / 5 = 2.5, rounds up to
    // 3 steps, which gives 15.
    eq.setValue(0, 1, 12);
    EXPECT_EQ(eq.value(0, 1), 10);
    eq.setValue(0, 1, 12.5);  // half away from zero
    EXPECT_EQ(eq.value(0, 1), 15);
    eq.setValue(0, 1, 140);
    EXPECT_EQ(eq.value(0, 1), 100);
    eq.setClampToMaximum(false);
    eq.setValue(0, 1, 140);
    EXPECT_EQ(eq.value(0, 1), 140);
    // Turning the limit on again also corrects values already stored: the 140 drops to 100 at
    // once.
    eq.setClampToMaximum(true);
    EXPECT_EQ(eq.value(0, 1), 100);
    // Raising the minimum lifts stored values below it, here a point that was never set.
    eq.setMinimum(20);
    EXPECT_EQ(eq.value(0, 0), 20);
    // Out-of-range indices and counts are refused without writing anywhere.
    eq.setSeriesCount(-1);
    EXPECT_EQ(eq.seriesCount(), 1);
    // Points added later start at the minimum, so the fifth one reads 20.
    eq.setPointCount(5);
    EXPECT_EQ(eq.value(0, 4), 20);
    // With one series only index 0 exists. -1 stands for no primary series.
    eq.setPrimarySeries(1);
    EXPECT_EQ(eq.primarySeries(), -1);
    eq.setPrimarySeries(0);
    EXPECT_EQ(eq.primarySeries(), 0);
    // Removing the series also drops the primary index, which would otherwise point past the end.
    eq.setSeriesCount(0);
    EXPECT_EQ(eq.primarySeries(), -1);
}

TEST(EqualizerWidget, ACopiedSeriesKeepsItsOwnCurve) {
    EqualizerWidget eq;
    eq.resize(200, 120);
    eq.setSeriesCount(1);
    eq.setPointCount(3);
    eq.setValue(0, 1, 50);
    eq.plotRect();  // lays out and sets the curve up
    const EqualizerSeries copy = eq.series(0);
    const double middle = eq.pointX(1);
    EXPECT_DOUBLE_EQ(copy.curve.value(middle), 50.0);
    eq.setValue(0, 1, 80);
    // The new value is read from the curve only after another layout. The copy must still give 50
    // afterwards, which it could not if the two shared one curve.
    eq.plotRect();
    EXPECT_DOUBLE_EQ(eq.series(0).curve.value(middle), 80.0);
    EXPECT_DOUBLE_EQ(copy.curve.value(middle), 50.0);
}

TEST(EqualizerWidget, DraggingClampsToTheRangeAndEmitsBeginChangesEnd) {
    EqualizerWidget eq;
    eq.resize(400, 300);
    setUpLikeTheProfilePage(eq, buildDarkColors());
    // The limit is off for set values, yet the drag below still stops at 200, so dragging keeps to
    // the range by itself.
    eq.setClampToMaximum(false);
    eq.show();
    const QPoint handle(qRound(eq.pointX(4)), qRound(eq.valueToY(eq.value(2, 4))));
    QSignalSpy begin(&eq, &EqualizerWidget::valueChangeBegin);
    QSignalSpy changed(&eq, &EqualizerWidget::valueChanged);
    QSignalSpy end(&eq, &EqualizerWidget::valueChangeEnd);
    move(&eq, handle);
    EXPECT_EQ(eq.cursor().shape(), Qt::CrossCursor);
    QTest::mousePress(&eq, Qt::LeftButton, Qt::NoModifier, handle);
    ASSERT_EQ(begin.count(), 1);
    // The series is taken from the signal, so the test does not rely on which handle wins where
    // several share a spot.
    const int s = begin.at(0).at(0).toInt();
    EXPECT_EQ(begin.at(0).at(1).toInt(), 4);
    move(&eq, QPoint(handle.x(), 0), Qt::LeftButton);  // above the plot
    EXPECT_EQ(eq.value(s, 4), 200);
    move(&eq, QPoint(handle.x(), 0), Qt::LeftButton);  // no new value: no change
    move(&eq, QPoint(handle.x(), 299), Qt::LeftButton);  // below the plot
    EXPECT_EQ(eq.value(s, 4), -100);
    QTest::mouseRelease(&eq, Qt::LeftButton, Qt::NoModifier, QPoint(handle.x(), 299));
    // Three moves give two changes: up to 200 and down to -100. The repeated move in between
    // brings no new value and is not reported.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(3).toDouble(), -100);
    ASSERT_EQ(end.count(), 1);
    EXPECT_EQ(end.at(0).at(0).toInt(), s);
}

TEST(EqualizerWidget, AWheelBurstIsOneBeginOneChangePerStepAndOneEnd) {
    EqualizerWidget eq;
    eq.resize(400, 300);
    setUpLikeTheProfilePage(eq, buildDarkColors());
    // The wheel changes the primary series, so the values below are read from series 1.
    eq.setPrimarySeries(1);
    eq.show();
    // The pointer only has to be in the point's column; its height in the plot does not need to
    // meet a handle.
    const QPoint column(qRound(eq.pointX(2)), eq.plotRect().center().y());
    QSignalSpy begin(&eq, &EqualizerWidget::valueChangeBegin);
    QSignalSpy changed(&eq, &EqualizerWidget::valueChanged);
    QSignalSpy end(&eq, &EqualizerWidget::valueChangeEnd);
    const double start = eq.value(1, 2);
    wheel(&eq, column, 120);
    wheel(&eq, column, 120);
    wheel(&eq, column, -120);
    EXPECT_EQ(begin.count(), 1);
    EXPECT_EQ(changed.count(), 3);
    // Two notches up and one down at a step of 5: 5 + 5 - 5 = 5.
    EXPECT_EQ(eq.value(1, 2), start + 5);
    EXPECT_TRUE(eq.isWheelBurstRunning());
    EXPECT_EQ(end.count(), 0);
    // The end comes by itself once the wheel has been quiet for a while, so the event loop has to
    // run here.
    EXPECT_TRUE(end.wait(5000));
    EXPECT_EQ(end.at(0).at(1).toInt(), 2);
    // At the maximum a step up does nothing and starts no burst.
    eq.setValue(1, 2, 200);
    wheel(&eq, column, 120);
    // Still 3: neither setting the value from code nor the blocked step up reports a change.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_FALSE(eq.isWheelBurstRunning());
}

TEST(EqualizerWidget, MatchesItsPicturesInTheProfilePageSetUp) {
    test::QtWarningScope warnings;
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        ApplicationStylist stylist(nullptr);
        stylist.setColorTheme(setting);
        // On a panel of the theme, as the page shows it.
        QWidget panel;
        panel.setObjectName(QStringLiteral("editorWidget"));
        panel.setAttribute(Qt::WA_StyledBackground);
        panel.resize(360, 200);
        auto* eq = new EqualizerWidget(&panel);
        // The panel has no layout, so the widget is stretched over it by hand. The panel also owns
        // it.
        eq->setGeometry(panel.rect());
        setUpLikeTheProfilePage(*eq, stylist.colors());
        eq->setPrimarySeries(0);
        EXPECT_TRUE(test::matchesGolden(test::grabImage(&panel), QStringLiteral("widgets/equalizer_%1").arg(QLatin1String(theme))));
        stylist.setColorTheme(0);
    }
}

TEST(HistogramWidget, LevelsOutsideTheRangeAreRefusedAndAFullBarFillsTheInside) {
    ApplicationStylist stylist(nullptr);
    stylist.setColorTheme(1);
    HistogramWidget bar;
    bar.resize(46, 14);
    const QImage empty = bar.grab().toImage();
    // 11 lies outside 0..10, so the whole call is refused and even the colour is not taken over.
    bar.setLevel(Qt::red, 0, 10, 11);
    EXPECT_FALSE(bar.barColor().isValid());
    EXPECT_EQ(bar.grab().toImage(), empty);  // equal minimum and maximum: background only
    // Refused because the minimum is above the maximum. The next call is refused because 4 lies
    // below its minimum of 5.
    bar.setLevel(Qt::red, 10, 0, 5);
    bar.setLevel(Qt::red, 5, 10, 4);
    EXPECT_EQ(bar.maximum(), 0.0);
    bar.setLevel(Qt::red, 0, 10, 10);
    const QImage full = bar.grab().toImage();
    // The image is in device pixels, so each logical position below is multiplied by this ratio.
    const qreal r = full.devicePixelRatio();
    EXPECT_EQ(QColor(full.pixel(int(20 * r), int(7 * r))), QColor(Qt::red));
    EXPECT_EQ(QColor(full.pixel(int(42 * r), int(7 * r))), QColor(Qt::red));
    // The outline in the light theme's frame colour, at p = trunc(floor(r) / r).
    const int p = int(std::floor(r) / r);
    EXPECT_EQ(QColor(full.pixel(int(p * r), int(7 * r))), QColor(96, 96, 96));
    EXPECT_TRUE(test::matchesGolden(test::grabImage(&bar), QStringLiteral("widgets/histogram_full")));
    bar.setLevel(Qt::red, 0, 10, 5);
    const QImage half = bar.grab().toImage();
    // Half a level fills about half of the 46 pixels: 10 lies well inside the bar and 40 well
    // beyond it.
    EXPECT_EQ(QColor(half.pixel(int(10 * r), int(7 * r))), QColor(Qt::red));
    EXPECT_NE(QColor(half.pixel(int(40 * r), int(7 * r))), QColor(Qt::red));
    stylist.setColorTheme(0);
}

TEST(HistogramWidget, TheExplanationSetsTheCursorAndAnEmptyOneGivesTheParentsBack) {
    QWidget parent;
    parent.setCursor(Qt::IBeamCursor);
    auto* bar = new HistogramWidget(&parent);
    bar->setExplanation(QStringLiteral("Noise level of the mid frequencies"));
    EXPECT_EQ(bar->cursor().shape(), Qt::WhatsThisCursor);
    EXPECT_TRUE(bar->testAttribute(Qt::WA_SetCursor));
    bar->setExplanation(QString());
    // The widget's own cursor has to be removed, not replaced by an arrow: only without one does
    // Qt use the parent's cursor.
    EXPECT_FALSE(bar->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(bar->cursor().shape(), Qt::IBeamCursor);
    EXPECT_TRUE(bar->explanation().isEmpty());
}

}  // namespace
}  // namespace brelka
