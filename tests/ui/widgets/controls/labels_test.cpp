// The label classes on the offscreen platform: the link click rule, re-polishing only on
// change, the editable number (snapping, value texts, editor, validator, wheel) and the
// percentage bar.
#include "ui/widgets/controls/labels.h"

#include <QApplication>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace brelka {
namespace {

// Counts the polish calls that reach it.
class CountingStyle : public QProxyStyle {
public:
    using QProxyStyle::polish;
    // Counts and then forwards, so the widget is still polished as usual. Declaring this overload
    // hides the other polish overloads of the base class, which the using-declaration brings back.
    void polish(QWidget* widget) override {
        ++polishes;
        QProxyStyle::polish(widget);
    }
    int polishes = 0;
};

// Press, one move straight to the end point, and release there. The move is built by hand so that
// it reports the left button as held, which is how a widget recognises a drag.
void drag(QWidget* w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
}

// The delta is vertical and in eighths of a degree, so 120 is one notch of a common mouse wheel
// (15 degrees) and a negative value turns it towards the user.
void wheel(QWidget* w, int delta) {
    QWheelEvent e(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

TEST(LinkLabel, AClickMayMoveThreePixelsButNotFour) {
    LinkLabel label;
    label.setText(QStringLiteral("Open the guide"));
    label.resize(120, 20);
    QSignalSpy activated(&label, &QLabel::linkActivated);
    // Three pixels on both axes at once still count as a click, so each axis is measured
    // separately; the next drag fails with four on x alone.
    drag(&label, QPoint(10, 10), QPoint(13, 7));
    ASSERT_EQ(activated.count(), 1);
    // The label holds plain text without an anchor, and the signal carries that whole text as its
    // link.
    EXPECT_EQ(activated.at(0).at(0).toString(), QStringLiteral("Open the guide"));
    drag(&label, QPoint(10, 10), QPoint(14, 10));
    EXPECT_EQ(activated.count(), 1);
    QTest::mouseClick(&label, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

TEST(LinkLabel, PropertiesRepolishOnlyWhenTheyChange) {
    LinkLabel label;
    CountingStyle style;
    label.setStyle(&style);
    // Setting a style polishes the widget by itself, so the counter starts again from zero here.
    style.polishes = 0;
    // These four calls pass the values a new label already has and must not cause any polishing.
    label.setBold(false);
    label.setColorsSet(LinkLabel::Default);
    label.setChangeColorOnHover(true);
    label.setUseDisabledColor(false);
    EXPECT_EQ(style.polishes, 0);
    label.setBold(true);
    EXPECT_EQ(style.polishes, 1);
    for (LinkLabel::ColorsSetT set : {LinkLabel::DefaultLink, LinkLabel::Url, LinkLabel::Highlight, LinkLabel::MenuTitle}) {
        label.setColorsSet(set);
    }
    // One polish from setBold plus one for each of the four colour sets makes 5. The last set,
    // MenuTitle, has the number 4 that the property check expects.
    EXPECT_EQ(style.polishes, 5);
    EXPECT_EQ(label.property("colorsSet").toInt(), 4);
    label.setUnderlined(true);
    EXPECT_TRUE(label.font().underline());
    // The style is declared after the label and is destroyed first, so the label has to let go of
    // it while it still exists.
    label.setStyle(nullptr);
}

// The shown number is the nearest multiple of the step, and valueEdited reports user input but not
// setValue.
TEST(EditableLabel, SnapsToTheStepGridAndWheelsWithinTheRange) {
    EditableLabel label;
    label.resize(60, 20);
    label.setRange(0, 100, 5, QLatin1Char('%'));
    QSignalSpy edited(&label, &EditableLabel::valueEdited);
    // With step 5, 12 goes down to 10 and 13 up to 15. -3 becomes -5, where truncation would give
    // 0; it also shows that setValue doesn't clamp to the range 0 to 100.
    const std::pair<int, const char*> shown[] = {{12, "10%"}, {13, "15%"}, {0, "0%"}, {100, "100%"}, {-3, "-5%"}};
    for (const auto& [value, text] : shown) {
        label.setValue(value);
        EXPECT_EQ(label.text(), QLatin1String(text)) << value;
    }
    EXPECT_EQ(edited.count(), 0);
    label.setValue(15);
    // One notch is one step: 15 becomes 20 and the signal carries the new value.
    wheel(&label, 120);
    EXPECT_EQ(label.text(), QStringLiteral("20%"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toInt(), 20);
    label.setValue(100);
    wheel(&label, 120);
    EXPECT_EQ(label.text(), QStringLiteral("100%"));
    // At either end of the range a further notch changes nothing, so no signal may follow and the
    // count stays at 1.
    EXPECT_EQ(edited.count(), 1);
    label.setValue(0);
    wheel(&label, -120);
    EXPECT_EQ(edited.count(), 1);
}

TEST(EditableLabel, ValueTextsSignsAndTheInPlaceEditor) {
    QWidget window;
    auto* label = new EditableLabel(&window);
    label->setGeometry(0, 0, 60, 40);
    label->setRange(0, 100, 1, QChar());
    // Replaces the number 0 by a text, blanks included, in the label alone; the editor opened
    // below still shows the plain number.
    label->setValueTexts({{0, QStringLiteral("  off  ")}});
    label->setEditShifts(2, 2);
    label->setValue(0);
    EXPECT_EQ(label->text(), QStringLiteral("  off  "));
    // isVisible() is true only when the parents are shown as well, so the editor checks need a
    // shown window.
    window.show();
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_TRUE(label->editor()->isVisible());
    EXPECT_EQ(label->editor()->text(), QStringLiteral("0"));
    // e is the height left over by the editor, with the odd pixel going below it. For a hint of
    // 21, e is 19, so the editor runs from row 9 to row 39 - 10 = 29, which is 21 rows. The shift
    // of 2 moves both side edges, 0 to 2 and 59 to 61.
    const int e = 40 - label->editor()->sizeHint().height();
    EXPECT_EQ(label->editor()->geometry(), QRect(QPoint(2, e / 2), QPoint(61, 39 - (e - e / 2))));

    // Enter on an empty editor: the shown value comes back and nothing is emitted.
    QSignalSpy edited(label, &EditableLabel::valueEdited);
    label->editor()->clear();
    QTest::keyClick(label->editor(), Qt::Key_Return);
    EXPECT_FALSE(label->editor()->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("  off  "));
    EXPECT_EQ(edited.count(), 0);
    // Typing 150 is refused; 42 is taken and emitted.
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    label->editor()->selectAll();
    QTest::keyClicks(label->editor(), QStringLiteral("150"));
    // The validator sees each keystroke: 1 and 15 are allowed, while the last 0 would make 150 and
    // is dropped.
    EXPECT_EQ(label->editor()->text(), QStringLiteral("15"));
    label->editor()->selectAll();
    QTest::keyClicks(label->editor(), QStringLiteral("42"));
    QTest::keyClick(label->editor(), Qt::Key_Return);
    EXPECT_EQ(label->text(), QStringLiteral("42"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toInt(), 42);

    // A signed range: +5 shown, 5 in the editor; its wheel keeps the sign.
    label->setValueTexts({});
    // A range that reaches below zero makes the label show positive numbers with a plus sign, but
    // the editor opens without it.
    label->setRange(-10, 10, 1, QChar());
    label->setValue(5);
    EXPECT_EQ(label->text(), QStringLiteral("+5"));
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(label->editor()->text(), QStringLiteral("5"));
    label->editor()->setText(QStringLiteral("+10"));
    wheel(label->editor(), 120);
    EXPECT_EQ(label->editor()->text(), QStringLiteral("+10"));  // clamped: unchanged
    wheel(label->editor(), -120);
    // The sign in the editor follows what was typed there: "+10" steps to "+9", not "9".
    EXPECT_EQ(label->editor()->text(), QStringLiteral("+9"));
    label->editor()->setText(QStringLiteral("-"));
    wheel(label->editor(), -120);
    // A lone sign has no number yet, so the wheel counts from 0 and one notch down gives -1.
    EXPECT_EQ(label->editor()->text(), QStringLiteral("-1"));
}

// Intermediate means that more typing could still make the input valid; QLineEdit accepts such
// text while editing and refuses Invalid outright.
TEST(EditableLabel, ValidatorTable) {
    EditableLabel label;
    // A number short of the range stays Intermediate when another digit can bring it in: 5 for 10
    // to 100, or -5 for -20 to -10 (as -15). -15 for -10 to 10 is Invalid, as more digits only
    // lead further away. A minus needs a negative minimum, and one suffix is allowed but not two.
    const struct {
        int min, max;
        const char* input;
        QValidator::State state;
    } cases[] = {
        {0, 100, "", QValidator::Intermediate},      {-10, 10, "-", QValidator::Intermediate},
        {0, 100, "-", QValidator::Invalid},          {0, 100, "+", QValidator::Intermediate},
        {0, 100, "abc", QValidator::Invalid},        {0, 100, "-5", QValidator::Invalid},
        {0, 100, "50", QValidator::Acceptable},      {0, 100, "50%", QValidator::Acceptable},
        {0, 100, "100", QValidator::Acceptable},     {10, 100, "5", QValidator::Intermediate},
        {-10, 10, "-15", QValidator::Invalid},       {0, 100, "150", QValidator::Invalid},
        {-20, -10, "-5", QValidator::Intermediate},  {-10, 10, "+5", QValidator::Acceptable},
        {0, 100, "5%%", QValidator::Invalid},
    };
    for (const auto& c : cases) {
        label.setRange(c.min, c.max, 1, QLatin1Char('%'));
        // validate() takes both arguments by non-const reference, so they have to be variables,
        // made anew for each case.
        QString input = QLatin1String(c.input);
        int pos = 0;
        EXPECT_EQ(label.validator()->validate(input, pos), c.state) << c.min << ".." << c.max << " " << c.input;
    }
}

// The style sheet paints background and text black, so a white pixel can come only from the bar.
TEST(PercentLabel, TheBarFillsItsShareOfTheInsideOfTheFrame) {
    PercentLabel label;
    label.setFrameShape(QFrame::Box);
    label.setLineWidth(2);
    // With a frame width of 2 the inside is 104 - 2 * 2 = 100 pixels wide, one for each percent.
    label.resize(104, 20);
    label.setStyleSheet(QStringLiteral("PercentLabel { background: black; color: black; }"));
    const auto bar = [&](int percent) {
        label.setPercent(percent);
        return label.grab().toImage();
    };
    EXPECT_EQ(label.text(), QString());
    const QImage empty = bar(0);
    EXPECT_EQ(label.text(), QStringLiteral("0%"));
    const int f = label.frameWidth();
    const qreal r = empty.devicePixelRatio();
    // Takes logical coordinates and reads near the middle of that pixel in the grab, whatever the
    // device pixel ratio: at ratio 2, x = 3 gives 3 * 2 + 1 = 7.
    const auto at = [&](const QImage& image, int x, int y) { return QColor(image.pixel(int(x * r + r / 2), int(y * r + r / 2))); };
    EXPECT_NE(at(empty, f + 1, f + 1), QColor(Qt::white));
    const QImage full = bar(100);
    EXPECT_EQ(at(full, f, f), QColor(Qt::white));
    EXPECT_EQ(at(full, 104 - f - 1, 20 - f - 1), QColor(Qt::white));
    const QImage half = bar(50);
    // Half of 100 puts the bar's edge at f + 50. The two samples lie 2 pixels on either side of
    // it, so rounding at the edge doesn't matter.
    EXPECT_EQ(at(half, f + 48, f + 1), QColor(Qt::white));
    EXPECT_NE(at(half, f + 52, f + 1), QColor(Qt::white));
}

}  // namespace
}  // namespace brelka

namespace brelka {
namespace {

// Press and release are reported in click mode alone, while a double click is reported without it
// as well.
TEST(DoubleClickableLabel, GesturesIconsAndTheEnabledCursor) {
    DoubleClickableLabel label;
    label.resize(40, 20);
    QSignalSpy pressed(&label, &DoubleClickableLabel::pressed);
    QSignalSpy released(&label, &DoubleClickableLabel::released);
    QSignalSpy doubled(&label, &DoubleClickableLabel::doubleClicked);
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseDClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(pressed.count(), 0);  // not in click mode
    EXPECT_EQ(released.count(), 0);
    EXPECT_EQ(doubled.count(), 1);  // always
    label.setClickMode(true);
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);

    label.setIconName(QStringLiteral("Info.png"));
    EXPECT_EQ(label.iconName(), QStringLiteral("Info.png"));
    // Qt::ReturnByValue selects the QLabel overload that returns a pixmap instead of a pointer, so
    // the result can be tested with isNull().
    ASSERT_FALSE(label.pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).toImage(), label.createPixmap(QStringLiteral("Info.png")).toImage());
    label.setPixmap(QPixmap(4, 4));
    // A pixmap set directly doesn't come from the named icon, so the name is forgotten; an empty
    // name in turn removes the pixmap.
    EXPECT_TRUE(label.iconName().isEmpty());
    label.setIconName(QString());
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());

    label.setEnabledCursor(QCursor(Qt::PointingHandCursor));
    label.setEnabled(false);
    EXPECT_FALSE(label.isEnabled());
    // While disabled the label has no cursor of its own and uses its parent's or the default. The
    // wanted shape is remembered and returns on enabling, without being set again.
    EXPECT_FALSE(label.testAttribute(Qt::WA_SetCursor));
    label.setEnabled(true);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
}  // namespace brelka
