// Global setup and setdown of the host library with a recording application layer, without
// a host's suites.
#include "host/global_commands.h"

#include "host/application_services.h"
#include "host/plugin_state.h"
#include "host/prepare_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace brelka {
namespace {

namespace api = platform::hostapi;

// Writes down the four start and stop calls in the order they arrive. The three queries return
// fixed answers and are not recorded, so a test can compare the whole list.
class RecordingApplication final : public ApplicationServices {
public:
    void createOptions() override { calls.push_back("createOptions"); }
    void startUp() override { calls.push_back("startUp"); }
    void shutDown() override { calls.push_back("shutDown"); }
    void destroyOptions() override { calls.push_back("destroyOptions"); }
    bool processingSkipped() override { return false; }
    int32_t defaultProfileMethod() override { return 0; }
    std::string defaultProfilePath() override { return {}; }
    std::vector<std::string> calls;
};

// Installs the recorder for the length of a test. It is a member of the fixture, so TearDown must
// put the previous services back before the fixture is destroyed, or the library would keep a
// dangling pointer.
class GlobalCommands : public ::testing::Test {
protected:
    void SetUp() override { previous = setApplicationServices(&application); }
    void TearDown() override { setApplicationServices(previous); }

    // Runs setup for the setup selector and setdown for any other. Both use the same in and out
    // data, as the calls of one test follow each other.
    api::ErrorCode command(int32_t selector) {
        HostCall call(selector, &in, &out, nullptr, nullptr, nullptr);
        return selector == api::kCmdGlobalSetup ? globalSetup(call) : globalSetdown(call);
    }

    // True only when every slot has a frame. A false result therefore proves just that one is
    // missing, not that all were released.
    static bool framesExist() {
        for (const auto& frame : prepareState().frameBuffer) {
            if (!frame) return false;
        }
        return true;
    }

    RecordingApplication application;
    ApplicationServices* previous = nullptr;
    api::InData in;
    api::OutData out;
};

TEST_F(GlobalCommands, SetupStartsTheApplicationAndSetdownStopsIt) {
    EXPECT_EQ(command(api::kCmdGlobalSetup), 0);  // no suites: it goes on without them
    EXPECT_EQ(application.calls, (std::vector<std::string>{"createOptions", "startUp"}));
    EXPECT_TRUE(framesExist());
    EXPECT_EQ(out.my_version, 0x00200001u);
    // The error message flag is masked out, so the check holds whether or not setup raised a
    // message when it found no suites.
    EXPECT_EQ(out.out_flags & ~api::kOutFlagDisplayErrorMessage, 0x06000012);
    EXPECT_EQ(out.out_flags2, 0x00821008);
    EXPECT_STREQ(pluginState().cachedFramesText.load(),
                 "Premiere's preview may still display cached processed frames (due to Premiere's limitation).");
    EXPECT_STREQ(pluginState().uncachedFramesText.load(),
                 "Premiere's preview may still display cached unprocessed frames (due to Premiere's limitation).");
    EXPECT_FALSE(pluginState().setdownStarted);

    EXPECT_EQ(command(api::kCmdGlobalSetdown), 0);
    EXPECT_TRUE(pluginState().setdownStarted);
    EXPECT_EQ(application.calls,
              (std::vector<std::string>{"createOptions", "startUp", "shutDown", "destroyOptions"}));
    // Looks at each slot by itself, because framesExist() would already be false with a single one
    // released.
    for (const auto& frame : prepareState().frameBuffer) EXPECT_EQ(frame, nullptr);
}

TEST_F(GlobalCommands, SetdownWaitsForRendersInProgress) {
    ASSERT_EQ(command(api::kCmdGlobalSetup), 0);
    // Created on the heap so that the other thread can end the scope by deleting it while setdown
    // is waiting here.
    auto* busy = new RenderBusyScope;
    // Taken before the render thread starts, so the render's 150 ms all fall after it.
    const auto start = std::chrono::steady_clock::now();
    std::thread render([busy] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        delete busy;
    });
    EXPECT_EQ(command(api::kCmdGlobalSetdown), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    render.join();
    // The render lasts at least 150 ms; asking for 100 leaves a margin. Without the wait, setdown
    // would return almost at once.
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_FALSE(framesExist());
    EXPECT_EQ(application.calls.back(), "destroyOptions");
}

TEST_F(GlobalCommands, SetupSeedsTheStampGenerator) {
    // The state outlives a single test, so the seed is compared with whatever was there before and
    // not with a fixed value.
    const uint32_t before = prepareState().stampState;
    ASSERT_EQ(command(api::kCmdGlobalSetup), 0);
    EXPECT_NE(prepareState().stampState, before);
    EXPECT_EQ(command(api::kCmdGlobalSetdown), 0);
}

}  // namespace
}  // namespace brelka
