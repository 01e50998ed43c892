// The keyboard and appearance queries over the platform stand-ins.
#include "platform/appkit/user_defaults.h"
#include "ui/common/appearance.h"
#include "ui/common/keyboard.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace brelka {
namespace {

// Some tests below store or remove a style, and the platform layer holds that state outside the
// fixture. Resetting after each test keeps one test's value from deciding the next one's answer.
class AppearanceTest : public ::testing::Test {
protected:
    void TearDown() override { platform::resetUserDefaults(); }
};

TEST_F(AppearanceTest, DarkOnlyForTheStringDark) {
    platform::setUserDefaultString("AppleInterfaceStyle", "Dark");
    EXPECT_TRUE(isDarkAppearance());
    platform::setUserDefaultString("AppleInterfaceStyle", "Light");
    EXPECT_FALSE(isDarkAppearance());
    // The comparison is case-sensitive: "dark" counts as not dark.
    platform::setUserDefaultString("AppleInterfaceStyle", "dark");
    EXPECT_FALSE(isDarkAppearance());
    platform::removeUserDefault("AppleInterfaceStyle");
    EXPECT_FALSE(isDarkAppearance());
}

TEST_F(AppearanceTest, UnsetKeyReadsTheEnvironment) {
    qputenv("AppleInterfaceStyle", "Dark");
    EXPECT_TRUE(isDarkAppearance());
    // A removed key hides the environment variable, which still holds "Dark" here. Only the reset
    // lets the variable be read again, so removing and resetting are different states.
    platform::removeUserDefault("AppleInterfaceStyle");
    EXPECT_FALSE(isDarkAppearance());
    platform::resetUserDefaults();
    EXPECT_TRUE(isDarkAppearance());
    qunsetenv("AppleInterfaceStyle");
    EXPECT_FALSE(isDarkAppearance());
}

TEST(Keyboard, ModifiersOfTheCurrentEvent) {
    QWidget widget;
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_FALSE(isCommandKeyDown());
    EXPECT_FALSE(isShiftKeyDown());

    QTest::keyPress(&widget, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(isShiftKeyDown());
    EXPECT_FALSE(isCommandKeyDown());
    QTest::keyPress(&widget, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(isCommandKeyDown());
    // A release passes the modifiers that remain held, so Shift is still given here and nothing at
    // the next release. Qt's ControlModifier stands for the Command key on macOS.
    QTest::keyRelease(&widget, Qt::Key_Control, Qt::ShiftModifier);
    QTest::keyRelease(&widget, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_FALSE(isShiftKeyDown());
    EXPECT_FALSE(isCommandKeyDown());
}

}  // namespace
}  // namespace brelka
