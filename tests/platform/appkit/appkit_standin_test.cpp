// The AppKit stand-ins without an interface application: the user-defaults table and the
// current event's modifier flags.
#include "platform/appkit/current_event.h"
#include "platform/appkit/user_defaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform {
namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // The table and the process environment both outlast a single test, so both are cleared here;
    // a leftover value would break the first lookup of a later run in this process.
    void TearDown() override {
        resetUserDefaults();
        unsetenv("BrelkaTestDefault");
    }
};

TEST_F(UserDefaultsTest, TableOverridesTheEnvironmentUntilReset) {
    EXPECT_EQ(userDefaultString("BrelkaTestDefault"), std::nullopt);
    setenv("BrelkaTestDefault", "from environment", 1);
    EXPECT_EQ(userDefaultString("BrelkaTestDefault"), "from environment");
    setUserDefaultString("BrelkaTestDefault", "from table");
    EXPECT_EQ(userDefaultString("BrelkaTestDefault"), "from table");
    // Removal does not uncover the environment value: the variable is still set, yet the lookup
    // gives nullopt until the reset.
    removeUserDefault("BrelkaTestDefault");
    EXPECT_EQ(userDefaultString("BrelkaTestDefault"), std::nullopt);
    resetUserDefaults();
    EXPECT_EQ(userDefaultString("BrelkaTestDefault"), "from environment");
}

TEST(CurrentEventTest, NoEventWithoutAnInterfaceApplication) {
    EXPECT_EQ(currentEventModifierFlags(), std::nullopt);
    int argc = 1;
    // QCoreApplication refers to argc and argv for its whole lifetime, so these locals are
    // declared before it.
    char name[] = "appkit-test";
    char* argv[] = {name, nullptr};
    QCoreApplication core(argc, argv);
    EXPECT_EQ(currentEventModifierFlags(), std::nullopt);
}

}  // namespace
}  // namespace platform
