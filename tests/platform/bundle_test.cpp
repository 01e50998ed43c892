// The bundle stand-in: the plug-in's module and the program.
#include "platform/bundle.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

namespace platform {
namespace {

TEST(BundleTest, PluginAndMainBundleExecutables) {
    const std::optional<std::string> program = mainBundleExecutablePath();
    ASSERT_TRUE(program.has_value());
    char resolved[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", resolved), nullptr);
    EXPECT_EQ(*program, resolved);

    // Linked into this program, the plug-in's code lives in the program itself.
    EXPECT_EQ(bundleExecutablePath(kPluginBundleIdentifier), std::optional<std::string>(resolved));
    EXPECT_FALSE(bundleExecutablePath("com.example.other").has_value());
}

}  // namespace
}  // namespace platform
