/*
 * Checks the width computed for a single button, the widest button of a row, and the placing of a
 * row's visible buttons side by side. The expected widths are literal sums, so the text part is
 * fixed first by searching for a string that measures exactly 50 pixels. The row tests never show
 * their parent widget, so a button counts as hidden only after an explicit hide().
 */
#include "ui/common/button_row.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

// The square button class of the widgets, which buttonWidth recognises by its class name.
class SquareButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;
};

namespace brelka {
namespace {

struct FiftyPixelText {
    QString text;
    QFont font;
};

// A text and a pixel size at which the text is exactly 50 pixels wide.
FiftyPixelText fiftyPixelText() {
    // Tries pixel sizes 8 to 29 with 1 to 19 letters each and takes the first exact match, as the
    // advance depends on the installed font.
    QFont font(QStringLiteral("DejaVu Sans"));
    for (int size = 8; size < 30; ++size) {
        font.setPixelSize(size);
        for (int length = 1; length < 20; ++length) {
            const QString text(length, QLatin1Char('x'));
            if (QFontMetrics(font).horizontalAdvance(text) == 50) {
                return {text, font};
            }
        }
    }
    ADD_FAILURE() << "no text of x is 50 pixels wide";
    return {QString(), font};
}

TEST(ButtonWidth, TextIconAndSquareButton) {
    const auto [text, font] = fiftyPixelText();
    QPushButton plain(text);
    plain.setFont(font);
    // 50 pixels of text plus 24 of padding; the square class below gets 18, hence 68.
    EXPECT_EQ(buttonWidth(&plain), 74);

    SquareButton square(text);
    square.setFont(plain.font());
    EXPECT_EQ(buttonWidth(&square), 68);

    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    plain.setIcon(QIcon(pixmap));
    plain.setIconSize(QSize(20, 20));
    // The icon counts with its set size of 20, not with the pixmap's 16.
    EXPECT_EQ(buttonWidth(&plain), 50 + 20 + 22 + 6);
}

TEST(ButtonRow, ThreeButtonsOfEightyAndAHiddenOne) {
    QWidget row;
    // Created out of order: the row follows their x positions.
    auto* third = new QPushButton(QStringLiteral("three"), &row);
    third->setGeometry(200, 3, 30, 20);
    auto* first = new QPushButton(QStringLiteral("one"), &row);
    first->setGeometry(10, 5, 30, 22);
    auto* hidden = new QPushButton(QStringLiteral("hidden"), &row);
    hidden->setGeometry(50, 5, 30, 22);
    hidden->hide();
    auto* second = new QPushButton(QStringLiteral("two"), &row);
    second->setGeometry(100, 7, 30, 24);

    layoutButtonRow(&row, 80);
    // Each button takes a step of 84, its 80 pixels and a gap of 4, so the row starts at 0, 84 and
    // 168. Only x and width change; y and height stay.
    EXPECT_EQ(first->geometry(), QRect(0, 5, 80, 22));
    EXPECT_EQ(second->geometry(), QRect(84, 7, 80, 24));
    EXPECT_EQ(third->geometry(), QRect(168, 3, 80, 20));
    EXPECT_EQ(hidden->geometry(), QRect(50, 5, 30, 22));
    // Three steps of 84, so the gap after the last button is included; equal limits fix the row's
    // width.
    EXPECT_EQ(row.minimumWidth(), 252);
    EXPECT_EQ(row.maximumWidth(), 252);
}

TEST(ButtonRow, MaxButtonWidthSkipsHiddenAndNestedButtons) {
    QWidget row;
    auto* shortButton = new QPushButton(QStringLiteral("OK"), &row);
    auto* hidden = new QPushButton(QStringLiteral("A much longer hidden caption"), &row);
    hidden->hide();
    auto* inner = new QWidget(&row);
    new QPushButton(QStringLiteral("A much longer nested caption"), inner);

    int width = 10;
    // The width goes in and out and can only grow: 10 rises to the button's width, while 500 below
    // stays.
    maxButtonWidth(&row, width);
    EXPECT_EQ(width, buttonWidth(shortButton));
    width = 500;
    maxButtonWidth(&row, width);
    EXPECT_EQ(width, 500);
}

}  // namespace
}  // namespace brelka

#include "button_row_test.moc"
