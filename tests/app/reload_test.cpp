// Preferences saved by another process reach this one through the render hook (at most once
// a second) and through reloadOptions. The second process is this test program started
// again ("--app-child") on the same settings folder and the same cross-process names.
#include "app/application.h"

#include "app/settings/settings_stores.h"
#include "engine/runtime/render_hook.h"
#include "support/app_fixture.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace brelka {
namespace {

// The child: reads the shared preferences, sets NavigatorPosition and saves.
int childMain(int argc, char** argv) {
    if (argc < 4) return 2;
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int position = std::atoi(argv[3]);
    MainSettingsStore main = openMainSettingsStore();
    if (!main.fromEnvironmentFolder) return 3;
    const ZtOptionsDefaults defaults = applicationOptionsDefaults();
    BrelkaVideoOptions options(&defaults, false, true, test::sharingKeys(tag));
    if (!options.isShared()) return 4;
    options.setStores(main.store.get(), main.store.get());
    options.reloadFromStore();
    options.navigatorPosition = position;
    return options.saveToStore(true, true) ? 0 : 5;
}

void saveInOtherProcess(int position) {
    ASSERT_EQ(test::runChild({test::processTag().toStdString(), std::to_string(position)}), 0);
}

void waitPastRecheckInterval() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

// Whether a render hook called now is still inside the re-check interval that began at
// `start` (with a margin for the hook's own clock reading).
bool withinTheSecond(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900);
}

class ReloadTest : public ::testing::Test {
protected:
    test::EnvironmentFolder folder_;
    test::StartedApplication app_;
};

TEST_F(ReloadTest, RenderHookPicksUpAnotherProcessAtMostOnceASecond) {
    BrelkaVideoOptions& options = app_.options();
    ASSERT_TRUE(options.isShared());
    ASSERT_NE(renderHook(), nullptr);
    int handed = 0;
    setOptionsChangedHandler([&handed](BrelkaVideoOptions&) { ++handed; });

    // Start the re-check interval afresh.
    callRenderHook();
    waitPastRecheckInterval();
    callRenderHook();
    auto rechecked = std::chrono::steady_clock::now();

    saveInOtherProcess(7);
    EXPECT_FALSE(options.isUpToDate());
    callRenderHook();
    // Within the second nothing is read. A busy machine may take longer than that to run the
    // other process; then the hook may read already, and only the outcome below is checked.
    if (withinTheSecond(rechecked)) {
        EXPECT_EQ(options.navigatorPosition, 1);
    }

    waitPastRecheckInterval();
    callRenderHook();
    rechecked = std::chrono::steady_clock::now();
    EXPECT_EQ(options.navigatorPosition, 7);
    EXPECT_TRUE(options.isUpToDate());
    EXPECT_EQ(handed, 1);

    saveInOtherProcess(9);
    callRenderHook();  // the last re-check was less than a second ago
    if (withinTheSecond(rechecked)) {
        EXPECT_EQ(options.navigatorPosition, 7);
    }

    // The editor window's forced re-check does not wait.
    reloadOptions(true);
    EXPECT_EQ(options.navigatorPosition, 9);
    EXPECT_EQ(handed, 2);
    reloadOptions(true);  // up to date: nothing happens
    EXPECT_EQ(handed, 2);
    setOptionsChangedHandler(nullptr);

    // This process may save again now that it has read the other one's preferences.
    options.navigatorPosition = 2;
    EXPECT_TRUE(options.saveToStore(true, true));
}

TEST_F(ReloadTest, WhileTheToolkitApplicationExistsOnlyForcedReloadsRead) {
    BrelkaVideoOptions& options = app_.options();
    saveInOtherProcess(4);
    {
        int argc = 1;
        char name[] = "reload_test";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        reloadOptions(false);
        EXPECT_EQ(options.navigatorPosition, 1);
        reloadOptions(true);
        EXPECT_EQ(options.navigatorPosition, 4);
    }
    saveInOtherProcess(5);
    reloadOptions(false);
    EXPECT_EQ(options.navigatorPosition, 5);
}

}  // namespace
}  // namespace brelka

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], brelka::test::kChildFlag) == 0) {
        return brelka::childMain(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
