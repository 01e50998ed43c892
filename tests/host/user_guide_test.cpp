// Locating and forgetting the user guide.
#include "host/user_guide.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace brelka {
namespace {

TEST(UserGuideTest, LocatedAtStartUpAndForgottenAtShutdown) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("brelka-guide-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    // The folder is still empty at this first call, so presence is recorded as false, yet the path
    // is composed all the same and does not depend on the file existing.
    locateUserGuide(folder.string());
    EXPECT_EQ(userGuidePath(), folder.string() + "/BrelkaVideo.pdf");
    EXPECT_FALSE(userGuidePresent());

    std::ofstream(folder / "BrelkaVideo.pdf") << "guide";
    EXPECT_FALSE(userGuidePresent());  // known only as it was at start-up
    locateUserGuide(folder.string());
    EXPECT_TRUE(userGuidePresent());

    // Forgetting clears the recorded presence and keeps the path, even though the file is still on
    // disk.
    forgetUserGuide();
    EXPECT_FALSE(userGuidePresent());
    EXPECT_EQ(userGuidePath(), folder.string() + "/BrelkaVideo.pdf");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace brelka
