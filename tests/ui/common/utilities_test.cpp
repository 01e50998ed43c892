#include "ui/common/meta_types.h"
#include "ui/common/utilities.h"

#include <QAction>
#include <QBrush>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QMetaType>

#include <gtest/gtest.h>

namespace brelka {
namespace {

constexpr QChar kZwsp(0x200B);

TEST(InsertBreakPoints, LongRunGetsZeroWidthSpacesAfter61AndThenEvery60Characters) {
    const QString run(200, QLatin1Char('a'));
    // The count starts at 0: 61 characters pass before the first one over the limit; after
    // a break point the count restarts at 1, so 60 characters pass before the next.
    const QString expected = QString(61, QLatin1Char('a')) + kZwsp + QString(60, QLatin1Char('a')) +
                             kZwsp + QString(60, QLatin1Char('a')) + kZwsp +
                             QString(19, QLatin1Char('a'));
    EXPECT_EQ(insertBreakPoints(run, 60), expected);
}

TEST(InsertBreakPoints, BreakCharactersRestartTheCount) {
    QString text;
    for (int i = 0; i < 4; ++i) {
        text += QString(49, QLatin1Char('b')) + QLatin1Char(' ');
    }
    EXPECT_EQ(insertBreakPoints(text, 60), text);
    // After a hyphen (counted as 1) sixty characters fit, the sixty-first gets a break point.
    const QString afterHyphen = QStringLiteral("-") + QString(61, QLatin1Char('c'));
    EXPECT_EQ(insertBreakPoints(afterHyphen, 60),
              QStringLiteral("-") + QString(60, QLatin1Char('c')) + kZwsp + QLatin1Char('c'));
    const QString tabs = QString(61, QLatin1Char('d')) + QLatin1Char('\t') + QString(61, QLatin1Char('d'));
    EXPECT_EQ(insertBreakPoints(tabs, 60), tabs.left(61) + QLatin1Char('\t') + QString(60, QLatin1Char('d')) +
                                              kZwsp + QLatin1Char('d'));
    EXPECT_EQ(insertBreakPoints(QString(), 60), QString());
}

TEST(LevelIconName, Table) {
    const struct {
        float value;
        const char* name;
    } cases[] = {{0.5f, "y07.png"}, {0.0f, "y15.png"},      {1.0f, "y00.png"},   {-1.0f, "y_hole.png"},
                 {-2.0f, "y_hole_start.png"}, {-3.0f, ""}, {2.0f, "y00.png"}, {-0.5f, "y15.png"},
                 {0.97f, "y00.png"}, {0.9f, "y01.png"}};
    for (const auto& c : cases) {
        EXPECT_EQ(levelIconName(QStringLiteral("y"), c.value), QLatin1String(c.name)) << c.value;
    }
}

TEST(FitSize, KeepsTheWantedProportions) {
    EXPECT_EQ(fitSize(QSize(100, 100), QSize(400, 200)), QSize(100, 50));
    EXPECT_EQ(fitSize(QSize(100, 100), QSize(200, 400)), QSize(50, 100));
    // Never larger than the wanted size.
    EXPECT_EQ(fitSize(QSize(1000, 1000), QSize(52, 30)), QSize(52, 30));
    EXPECT_EQ(fitSize(QSize(100, 100), QSize(0, 0)), QSize(0, 0));
}

TEST(BrushColour, TextureMeanOrPlainColour) {
    QImage black(8, 8, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(brushColour(QBrush(black)), QColor(Qt::black));
    EXPECT_EQ(brushColour(QBrush(Qt::red)), QColor(Qt::red));

    // Half white, half (10, 20, 31): means rounded.
    QImage halves(2, 1, QImage::Format_RGB32);
    halves.setPixel(0, 0, qRgb(255, 255, 255));
    halves.setPixel(1, 0, qRgb(10, 20, 31));
    EXPECT_EQ(brushColour(QBrush(halves)), QColor(133, 138, 143));
}

TEST(AdjustFontSize, PointAndPixelSizesWithTheirLimits) {
    QFont points;
    points.setPointSizeF(12.0);
    EXPECT_DOUBLE_EQ(adjustFontSize(points, 2).pointSizeF(), 14.0);
    EXPECT_DOUBLE_EQ(adjustFontSize(points, -20).pointSizeF(), 0.1);

    QFont pixels;
    pixels.setPixelSize(10);
    EXPECT_EQ(adjustFontSize(pixels, 3).pixelSize(), 13);
    EXPECT_EQ(adjustFontSize(pixels, -10).pixelSize(), 1);
    EXPECT_EQ(adjustFontSize(pixels, -30).pixelSize(), 1);
}

TEST(RegisterEventTypeOnce, SecondCallKeepsTheType) {
    int type = 0;
    registerEventTypeOnce(type);
    EXPECT_GE(type, int(QEvent::User));
    const int first = type;
    registerEventTypeOnce(type);
    EXPECT_EQ(type, first);
    int other = 0;
    registerEventTypeOnce(other);
    EXPECT_NE(other, first);
}

TEST(MetaTypes, NamesOfSignalSignaturesAreKnown) {
    registerUiMetaTypes();
    registerUiMetaTypes();
    EXPECT_EQ(QMetaType::type("Int"), QMetaType::Int);
    EXPECT_EQ(QMetaType::type("Bool"), QMetaType::Bool);
    EXPECT_EQ(QMetaType::type("Int64"), QMetaType::LongLong);
}

// Builds a menu from a pattern: "s" a separator, "a" a visible item, "h" a hidden item;
// answers the visibility of the separators after tidying, as "1"/"0" in order.
std::string tidied(const std::string& pattern) {
    QMenu menu;
    for (char c : pattern) {
        if (c == 's') {
            menu.addSeparator()->setVisible(c == 's');
        } else {
            menu.addAction(QStringLiteral("item"))->setVisible(c == 'a');
        }
    }
    tidySeparators(&menu);
    std::string result;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            result += action->isVisible() ? '1' : '0';
        }
    }
    return result;
}

TEST(TidySeparators, Table) {
    const struct {
        const char* menu;
        const char* separators;
    } cases[] = {
        {"sas", "00"},     // leading and trailing
        {"assa", "10"},    // doubled: the second goes
        {"asa", "1"},      // needed
        {"ashsa", "10"},   // a hidden item between two separators does not separate them
        {"ahs", "0"},      // trailing behind a hidden item
        {"shsa", "00"},    // leading behind a hidden item
        {"asas", "10"},    // the last one stands at the end
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tidied(c.menu), c.separators) << c.menu;
    }
}

TEST(TidySeparators, ShowsAHiddenSeparatorThatIsNeededAgain) {
    QMenu menu;
    menu.addAction(QStringLiteral("one"));
    QAction* separator = menu.addSeparator();
    QAction* two = menu.addAction(QStringLiteral("two"));
    two->setVisible(false);
    tidySeparators(&menu);
    EXPECT_FALSE(separator->isVisible());
    two->setVisible(true);
    tidySeparators(&menu);
    EXPECT_TRUE(separator->isVisible());
}

}  // namespace
}  // namespace brelka
