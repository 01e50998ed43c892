// Whole sessions of the stand-in host with the recording module: the order of commands,
// the records of each call, neighbour checkout, sequence data across calls and projects,
// concurrent renders, interlaced and deep clips.
#include "tests/tools/host/support/host_test_support.h"
#include "tools/host/clip.h"
#include "tools/host/frame_sink.h"
#include "tools/host/project_file.h"
#include "tools/host/session.h"
#include "platform/appkit/notification_center.h"
#include "platform/appkit/shared_application.h"
#include "platform/appkit/user_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace brelka::standin::test {
namespace {

constexpr int kWidth = 16, kHeight = 8;

// Loads the recording module and keeps the frames and log text of a session for the checks. A test
// may call run() more than once: log then holds the last session's text only, while the module and
// the sink are shared by all its runs.
class SessionTest : public ::testing::Test {
protected:
    SessionResult run(const SessionOptions& options, const std::vector<Frame>& frames) {
        MemoryClip clip(frames);
        std::ostringstream log;
        SessionResult result = runSession(options, clip, &sink, log);
        this->log = log.str();
        return result;
    }

    RecordingModule module;
    MemorySink sink;
    std::string log;
};

// Each output pixel is the input's inverse (alpha kept).
void expectInverted(const Frame& input, const Frame& output, double tolerance) {
    // A failed ASSERT leaves only this helper, not the test that called it; it keeps the loops
    // below from reading samples of frames that differ in size.
    ASSERT_EQ(output.width, input.width);
    ASSERT_EQ(output.height, input.height);
    // Only the largest error is kept, so a bad frame gives one failure with its size and not one
    // for each sample.
    double worst = 0;
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(output.sample(x, y, c) - (1 - input.sample(x, y, c))));
            }
            worst = std::max(worst, std::abs(output.sample(x, y, 3) - input.sample(x, y, 3)));
        }
    }
    EXPECT_LE(worst, tolerance) << "worst channel error";
}

TEST_F(SessionTest, CommandsComeInAHostsOrderWithConsistentRecords) {
    module.reset("radius=1");
    SessionOptions options = recordingSession();
    // Buttons are pressed by name and logged by parameter index: mark comes out as press2, rename
    // as press3. The last number is the frame that the press comes just before, so mark falls
    // between render@1 and render@2 and rename between render@3 and render@4.
    options.events = {{SessionEvent::Kind::Press, "mark", 2}, {SessionEvent::Kind::Press, "rename", 4}};
    options.saveProject = freshFolder("order") + "/project.bhp";
    const SessionResult result = run(options, markedClip(6, kWidth, kHeight));
    ASSERT_EQ(result.exitCode, kExitOk) << log;
    EXPECT_EQ(result.framesRendered, 6);
    EXPECT_TRUE(result.issues.empty() || std::all_of(result.issues.begin(), result.issues.end(),
                                                     [](const Issue& i) { return i.severity == Severity::Note; }))
        << log;

    std::vector<std::string> order;
    std::vector<Event> events = module.events();
    for (const Event& e : events) {
        // Times count 100 to a frame, so a render at time 300 becomes render@3.
        if (e.name == "render") order.push_back("render@" + std::to_string(e.number("time") / 100));
        else if (e.name == "user-changed-param") order.push_back("press" + e["index"]);
        else if (e.name != "max-in-flight") order.push_back(e.name);
    }
    const std::vector<std::string> expected = {
        "global-setup", "params-setup", "sequence-setup", "update-params-ui",
        "render@0", "render@1",
        "press2", "render@2", "update-params-ui",  // the press changed the slider: render again
        "render@3",
        "press3", "update-params-ui",  // renaming changes no value: no extra render
        "render@4", "render@5",
        "get-flattened", "sequence-flatten", "sequence-resetup",
        "sequence-setdown", "global-setdown"};
    EXPECT_EQ(order, expected);

    // Every instance command sees the same sequence data, times in one time base and the
    // clip's size; global commands see no sequence data.
    for (const Event& e : events) {
        if (e.name == "max-in-flight") continue;
        const bool global = e.name == "global-setup" || e.name == "params-setup" ||
                            e.name == "global-setdown";
        // sequence-setup still reports 0 because it is the command that makes the data; from then
        // on the instance commands all report 1.
        EXPECT_EQ(e.number("seq"), global || e.name == "sequence-setup" ? 0 : 1) << e.name;
        if (global) continue;
        EXPECT_EQ(e.number("scale"), 2500) << e.name;
        EXPECT_EQ(e.number("step"), 100) << e.name;
        EXPECT_EQ(e.number("total"), 600) << e.name;
        EXPECT_EQ(e.number("width"), kWidth) << e.name;
        EXPECT_EQ(e.number("height"), kHeight) << e.name;
        EXPECT_EQ(e.number("params"), 4) << e.name;
        EXPECT_EQ(e.number("field"), 0) << e.name;
    }
    EXPECT_EQ(module.events("sequence-setup").at(0).number("id"), 1001);
    EXPECT_EQ(module.events("render").at(0).number("id"), 1001);

    // The press changed the invisible slider; renders after it see the new value.
    const std::vector<Event> renders = module.events("render");
    EXPECT_EQ(renders[1]["slider"], "0");
    EXPECT_EQ(renders[2]["slider"], "1");
    const std::vector<Event> updates = module.events("update-params-ui");
    // Compared as text: this command logs the slider with decimals, the render as a whole number.
    EXPECT_EQ(updates.back()["slider"], "1.000000");
}

TEST_F(SessionTest, NeighboursAreCheckedOutAtTheirTimesAndOutputsAreWritten) {
    module.reset("radius=2");
    SessionOptions options = recordingSession();
    const std::vector<Frame> frames = markedClip(5, kWidth, kHeight);
    ASSERT_EQ(run(options, frames).exitCode, kExitOk) << log;

    for (const Event& render : module.events("render")) {
        const int frame = int(render.number("time") / 100);
        EXPECT_EQ(render.number("red"), markerOf(frame));
        // "time:red:size" for frame - 2, -1, +1, +2; outside the clip the nearest frame.
        std::ostringstream expected;
        // Each logged time is one unit past the frame it has to find. For frame 0 the four times
        // are -199, -99, 101 and 201, with the markers of frames 0, 0, 1 and 2, since -2 and -1
        // clamp to 0.
        for (int k : {-2, -1, 1, 2}) {
            const int wanted = std::clamp(frame + k, 0, 4);
            expected << (k == -2 ? "" : ",") << (frame + k) * 100 + 1 << ":" << markerOf(wanted)
                     << ":" << kWidth << "x" << kHeight;
        }
        EXPECT_EQ(render["neighbours"], expected.str()) << "frame " << frame;
    }
    const auto outputs = sink.frames();
    ASSERT_EQ(outputs.size(), 5u);
    // The inverse of an 8-bit value v is 255 - v, again a whole value, so the tolerance has to
    // cover no more than floating-point rounding.
    for (const auto& [index, output] : outputs) expectInverted(frames[size_t(index)], output, 1e-9);
}

TEST_F(SessionTest, OutsideFramesAreBlackOrFailWhenAskedFor) {
    module.reset("radius=1");
    SessionOptions options = recordingSession();
    options.host.outsideFrames = OutsideFrames::Black;
    ASSERT_EQ(run(options, markedClip(3, kWidth, kHeight)).exitCode, kExitOk) << log;
    const std::vector<Event> renders = module.events("render");
    // Frame 0's left neighbour, at time -99, is a black frame of full size, so its red reads 0
    // where the nearest-frame rule would give the marker of frame 0.
    EXPECT_EQ(renders.front()["neighbours"], "-99:0:16x8,101:" + std::to_string(markerOf(1)) + ":16x8");

    // The reset empties the module's log, so the counts at the end of this test cover the second
    // session alone.
    module.reset("radius=1");
    options.host.outsideFrames = OutsideFrames::Fail;
    const SessionResult failed = run(options, markedClip(3, kWidth, kHeight));
    EXPECT_EQ(failed.exitCode, kExitEffectError);
    // With radius 1, frame 0 already needs frame -1, so the first render fails and not one frame
    // is finished.
    EXPECT_EQ(failed.framesRendered, 0);
    EXPECT_NE(log.find("answered 4 (out of memory) to render of frame 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Neighbour frame missing."), std::string::npos) << log;
    // The session still winds down in order.
    EXPECT_EQ(module.events("sequence-setdown").size(), 1u);
    EXPECT_EQ(module.events("global-setdown").size(), 1u);
}

TEST_F(SessionTest, ProjectRestoresTheSequenceDataByteForByte) {
    const std::string folder = freshFolder("project");
    module.reset("seq_size=5000");
    SessionOptions first = recordingSession();
    first.events = {{SessionEvent::Kind::Press, "2", 1}};
    first.saveProject = folder + "/first.bhp";
    ASSERT_EQ(run(first, markedClip(3, kWidth, kHeight)).exitCode, kExitOk) << log;
    const std::vector<ProjectEntry> saved = readProjectFile(first.saveProject);
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(saved[0].sequenceData.size(), 5000u);

    module.reset("seq_size=5000");
    // This session has no events of its own, so the one press and the slider value of 1 found
    // below can only have come from the project file.
    SessionOptions second = recordingSession();
    second.loadProject = first.saveProject;
    second.saveProject = folder + "/second.bhp";
    ASSERT_EQ(run(second, markedClip(3, kWidth, kHeight)).exitCode, kExitOk) << log;

    // The restored instance got the saved bytes and saves them again unchanged.
    const std::vector<Event> resetups = module.events("sequence-resetup");
    // Saving the second project can log further resetups, so the size is a lower bound and entry 0
    // is the one from the restore.
    ASSERT_GE(resetups.size(), 1u);
    EXPECT_EQ(resetups[0]["valid"], "1");
    EXPECT_EQ(resetups[0].number("size"), 5000);
    EXPECT_EQ(resetups[0].number("presses"), 1);
    EXPECT_EQ(module.events("sequence-setup").size(), 0u);
    EXPECT_EQ(readProjectFile(second.saveProject)[0].sequenceData, saved[0].sequenceData);
    // Renders after the restore see the restored handle and parameter values.
    EXPECT_EQ(module.events("render").at(0)["seq"], resetups[0]["seq"]);
    EXPECT_EQ(module.events("render").at(0)["slider"], "1");
    EXPECT_EQ(readProjectFile(second.saveProject)[0].paramValues, saved[0].paramValues);
}

TEST_F(SessionTest, SeveralRenderThreadsRenderAtOnce) {
    module.reset("wait_concurrency=3 radius=1");
    SessionOptions options = recordingSession();
    // One thread more than the three renders that the check below wants to see in flight together.
    options.threads = 4;
    const std::vector<Frame> frames = markedClip(12, kWidth, kHeight);
    ASSERT_EQ(run(options, frames).exitCode, kExitOk) << log;
    EXPECT_GE(module.events("max-in-flight").at(0).number("count"), 3);
    const auto outputs = sink.frames();
    ASSERT_EQ(outputs.size(), frames.size());
    for (const auto& [index, output] : outputs) expectInverted(frames[size_t(index)], output, 1e-9);
}

TEST_F(SessionTest, InterlacedClipsRenderTwoFieldsPerFrame) {
    module.reset("radius=1");
    SessionOptions options = recordingSession();
    options.timing.fieldOrder = FieldOrder::LowerFirst;
    // Nine rows split unevenly: rows 1, 3, 5 and 7 make a lower field of 4, rows 0, 2, 4, 6 and 8
    // an upper field of 5. A mix-up of the fields thus shows in the layer's height.
    const std::vector<Frame> frames = markedClip(3, kWidth, kHeight + 1);
    ASSERT_EQ(run(options, frames).exitCode, kExitOk) << log;

    const std::vector<Event> renders = module.events("render");
    ASSERT_EQ(renders.size(), 6u);
    for (size_t i = 0; i < renders.size(); ++i) {
        const Event& r = renders[i];
        const bool lower = i % 2 == 0;  // lower field first
        // Fields come 50 units apart, half a frame: render 3 is at time 150, the upper field of
        // frame 1.
        EXPECT_EQ(r.number("time"), int(i) * 50);
        EXPECT_EQ(r.number("step"), 50);
        EXPECT_EQ(r.number("field"), lower ? 2 : 1);
        EXPECT_EQ(r.number("height"), kHeight + 1);  // in_data keeps the frame's height
        EXPECT_EQ(r["layer"], std::to_string(kWidth) + "x" + std::to_string(lower ? 4 : 5));
        EXPECT_EQ(r.number("green"), parityGreen(lower ? 1 : 0));
        // Neighbours one frame (two fields) away, of the same field. A lower field's row 0 is
        // frame row 1, whose red is 3 in every frame; an upper field's is the marker.
        const int frame = int(i / 2);
        const int t = int(i) * 50;
        const auto red = [&](int f) { return lower ? 3 : markerOf(std::clamp(f, 0, 2)); };
        const std::string size = "16x" + std::to_string(lower ? 4 : 5);
        std::ostringstream expected;
        // For render 2, at time 100 in frame 1, this gives 1:3:16x4,201:3:16x4. For render 5, at
        // time 250 in frame 2, the right neighbour at 351 lies past the clip and repeats the
        // marker of frame 2.
        expected << t - 100 + 1 << ":" << red(frame - 1) << ":" << size << "," << t + 100 + 1 << ":"
                 << red(frame + 1) << ":" << size;
        EXPECT_EQ(r.number("red"), red(frame));
        EXPECT_EQ(r["neighbours"], expected.str()) << i;
    }
    const auto outputs = sink.frames();
    // The two fields are woven back together: six renders give three frames of the full nine rows.
    ASSERT_EQ(outputs.size(), 3u);
    for (const auto& [index, output] : outputs) expectInverted(frames[size_t(index)], output, 1e-9);
}

TEST_F(SessionTest, DeepClipsRenderInFloatAndReducedResolutionKeepsTheFrameSize) {
    module.reset("radius=0");
    SessionOptions options = recordingSession();
    const std::vector<Frame> frames = markedClip(2, kWidth, kHeight, 16);
    ASSERT_EQ(run(options, frames).exitCode, kExitOk) << log;
    EXPECT_EQ(module.events("render").at(0)["format"], "float");
    const auto outputs = sink.frames();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs.at(0).bits, 16);
    // One and a half steps of a 16-bit channel, room for the rounding on the way through float and
    // back.
    expectInverted(frames[0], outputs.at(0), 1.5 / 65535);

    module.reset("radius=0");
    // The sink serves both sessions of this test, so the deep frames are dropped before the second
    // one.
    sink.clear();
    // Halves the layer and the written frame to 8 pixels across, while the width in the records
    // stays at the full 16.
    options.host.downsample = 2;
    ASSERT_EQ(run(options, markedClip(2, kWidth, kHeight)).exitCode, kExitOk) << log;
    const Event render = module.events("render").at(0);
    EXPECT_EQ(render["layer"], "8x4");
    EXPECT_EQ(render.number("width"), kWidth);
    EXPECT_EQ(render["format"], "8");
    EXPECT_EQ(sink.frames().at(0).width, kWidth / 2);
}

TEST_F(SessionTest, DialogCommandsAskForARenderOfTheCurrentFrame) {
    module.reset("radius=0");
    SessionOptions options = recordingSession();
    options.events = {{SessionEvent::Kind::Dialog, "", 1}};
    ASSERT_EQ(run(options, markedClip(3, kWidth, kHeight)).exitCode, kExitOk) << log;
    std::vector<std::string> order;
    for (const Event& e : module.events()) {
        if (e.name == "render" || e.name == "dialog") order.push_back(e.name + "@" + std::to_string(e.number("time") / 100));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"render@0", "dialog@1", "render@1", "render@2"}));
}

TEST_F(SessionTest, AppearanceSwitchesPostTheNotificationBetweenRenders) {
    module.reset("radius=0");
    SessionOptions options = recordingSession();
    options.events = {{SessionEvent::Kind::Appearance, "dark", 1}, {SessionEvent::Kind::Appearance, "light", 2}};
    std::vector<std::string> seen;
    int observer = 0;
    // The notification center is shared by the process. The address of the local observer serves
    // as the key for taking this callback out again, which has to happen before seen, captured by
    // reference, goes out of scope.
    platform::appkit::distributedNotificationCenter().addObserver(
        &observer, "AppleInterfaceThemeChangedNotification", [&seen] {
            // Light is the absence of the AppleInterfaceStyle value, so the switch back is
            // recorded as none.
            seen.push_back(platform::userDefaultString("AppleInterfaceStyle").value_or("none"));
            // The host shows its menu and window while the session runs.
            if (platform::appkit::sharedApplication().mainMenu() == nullptr) seen.push_back("no menu");
            if (platform::appkit::sharedApplication().keyWindow() == nullptr) seen.push_back("no window");
        });
    ASSERT_EQ(run(options, markedClip(3, kWidth, kHeight)).exitCode, kExitOk) << log;
    platform::appkit::distributedNotificationCenter().removeObserver(&observer);
    platform::resetUserDefaults();
    // Exactly two entries also means that the menu and window were there at both switches, as a
    // missing one would add a line.
    EXPECT_EQ(seen, (std::vector<std::string>{"Dark", "none"}));
    EXPECT_EQ(platform::appkit::sharedApplication().mainMenu(), nullptr);
    EXPECT_EQ(platform::appkit::sharedApplication().keyWindow(), nullptr);
}

}  // namespace
}  // namespace brelka::standin::test
