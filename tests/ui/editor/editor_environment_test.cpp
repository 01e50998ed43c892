// The editor tests' environment: the application layer started on a temporary settings
// folder, and tasks over the synthetic frames whose frame sets the editor's set-up accepts
// (or refuses, for a frame of another size).
#include "ui/editor/support/editor_environment.h"

#include "app/settings/settings_stores.h"
#include "engine/profile/render/frame_set.h"
#include "engine/profile/support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>

#include <array>

namespace brelka::test {
namespace {

using synthetic::TaskFramesOptions;

// Radius 7 gives 2 * 7 + 1 = 15 slots, with the central frame in slot 7.
constexpr int kRadius = 7;

// Options changed from the defaults by `change`.
template <typename Change>
TaskFramesOptions with(Change change) {
    // Each call starts from fresh defaults, so one case's changes cannot reach another.
    TaskFramesOptions options;
    change(options);
    return options;
}

// The working frame's set of radius 7 (all fifteen slots around the central frame).
bool validFrameSet(ZkTask& task, const char* caller) {
    std::array<Image*, 2 * kRadius + 1> set{};
    bool missing = false;
    task.framesAround(set.data(), &missing, kRadius);
    // The order matters: a set with a missing frame is refused before validateFrameSet() looks at
    // it, so that refusal adds no text of the validator to the log.
    return !missing && validateFrameSet(set, kRadius, caller);
}

TEST(EditorEnvironment, StartsTheApplicationOnATemporarySettingsFolder) {
    // Kept outside the block because the path is still needed after the environment is gone.
    QString folder;
    {
        EditorEnvironment env;
        folder = env.settingsFolder();
        EXPECT_TRUE(QDir(folder).exists());
        EXPECT_EQ(QString::fromLocal8Bit(qgetenv(kSettingsFolderVariable)), folder);
        EXPECT_TRUE(applicationStarted());
        ASSERT_NE(applicationOptions(), nullptr);
        // The addresses are compared: options() gives the application's own object, so a test that
        // changes it changes what the application reads.
        EXPECT_EQ(&env.options(), applicationOptions());
    }
    // Leaving the block destroys the environment, which must stop the application, drop its
    // options and delete the folder.
    EXPECT_FALSE(applicationStarted());
    EXPECT_EQ(applicationOptions(), nullptr);
    EXPECT_FALSE(QDir(folder).exists());
}

TEST(EditorEnvironment, TaskVariantsPassTheFrameSetCheck) {
    EditorEnvironment env;
    struct Case {
        const char* name;
        TaskFramesOptions options;
    };
    const Case cases[] = {
        {"default", {}},
        {"48 x 47", with([](TaskFramesOptions& o) { o.width = 48, o.height = 47; })},
        {"mono", with([](TaskFramesOptions& o) { o.mono = true; })},
        {"16-bit interlaced", with([](TaskFramesOptions& o) { o.depth = ImageBitDepth::UInt16, o.interlaced = true; })},
        {"repeated frame", with([](TaskFramesOptions& o) { o.repeated = {8}; })},
    };
    // One capture spans the loop, so the check after it requires every case to pass without
    // logging anything.
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The false leaves out the ready profile, which the frame check does not need.
        EditorTask t = EditorEnvironment::makeTask(c.options, false);
        EXPECT_TRUE(validFrameSet(*t.task, "Setup Open"));
        EXPECT_EQ(t.task->validFrameCount(), ZkTask::kFrameCount);
        EXPECT_EQ(t.task->workingImage()->width(), c.options.width);
        EXPECT_EQ(t.task->workingImage()->height(), c.options.height);
        EXPECT_EQ(t.task->workingImage()->mono(), c.options.mono);
    }
    EXPECT_TRUE(log.texts().empty());

    // The repeated frame holds its predecessor's samples.
    EditorTask repeated = EditorEnvironment::makeTask(with([](TaskFramesOptions& o) { o.repeated = {8}; }), false);
    EXPECT_EQ(repeated.frames->frames[8]->ContentHash(), repeated.frames->frames[7]->ContentHash());
    // The repetition ends at frame 8: frame 9 has samples of its own again.
    EXPECT_NE(repeated.frames->frames[9]->ContentHash(), repeated.frames->frames[8]->ContentHash());
}

TEST(EditorEnvironment, MismatchedSideFrameFailsWithTheLoggedText) {
    EditorEnvironment env;
    LogCapture log;
    EditorTask t = EditorEnvironment::makeTask(with([](TaskFramesOptions& o) { o.mismatched = {3}; }), false);
    EXPECT_FALSE(validFrameSet(*t.task, "Setup Open"));
    // The refusal is a single log entry whose text has several lines, not one entry per line.
    ASSERT_EQ(log.texts().size(), 1u);
    // Frame 3 is reported by its distance from the central slot: 3 - 7 = -4. Its width of 304
    // against 320 is the difference that fails the check.
    EXPECT_EQ(log.texts()[0],
              "Setup Open: Incorrect Input Data.\n"
              "Central Frame (0): Width=320, Height=240, BitDepth=0, Field=0, Gamma=0 \n"
              "   Side Frame (-4): Width=304, Height=240, BitDepth=0, Field=0, Gamma=0");
}

TEST(EditorEnvironment, TaskWithAReadyProfileHoldsTheFlatRegionsProfile) {
    EditorEnvironment env;
    EditorTask ready = EditorEnvironment::makeTask();
    // Asserted first, because equal hashes of two empty profiles would prove nothing.
    ASSERT_TRUE(ready.frames->profile.hasSample());
    EXPECT_EQ(ready.task->currentProfile().profile.contentHash(), ready.frames->profile.contentHash());
    // The same default frames with the flag off: the task then starts with a profile that has no
    // sample.
    EditorTask bare = EditorEnvironment::makeTask({}, false);
    EXPECT_FALSE(bare.task->currentProfile().profile.hasSample());
}

}  // namespace
}  // namespace brelka::test
