// The task's jobs on the task tests' frames: starting, stopping a running job for a new
// one, and committing their results into the current variant with undo entries.
#include "host/tasks/zk_task.h"

#include "engine/profile/filter_instance.h"
#include "host/tasks/support/task_frames.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelka {
namespace {

using test::TaskFrames;
using test::TaskFramesOptions;
using test::flatRect;

// Runs the event loop until `signal` of the task arrived.
template <typename Signal>
void waitFor(ZkTask& task, Signal signal) {
    // Call this only while the signal is still to come. There is no time limit, so a signal
    // emitted before the connection leaves the loop running. The lambda takes no arguments and
    // therefore fits signals with any parameter list.
    QEventLoop loop;
    QObject::connect(&task, signal, &loop, [&loop] { loop.quit(); });
    loop.exec();
}

// A task on the fixture's frames whose current profile is the fixture's.
struct TaskOnFrames {
    // The task works on pointers into `frames`. Declared first, the frames are destroyed last and
    // outlive the task.
    explicit TaskOnFrames(const TaskFramesOptions& options = {}) : frames(options) {
        task.setVideoFrames(frames.frames);
        task.currentProfile().profile = frames.profile;
    }
    TaskFrames frames;
    ZkTask task;
};


TEST(ZkTaskJobs, AutoProfileCommitsTheBuiltProfileWithOneUndoEntry) {
    TaskOnFrames t;
    // Drops the fixture's profile, so a built one found at the end can only come from the job.
    t.task.currentProfile().profile = DeviceNoiseProfile();
    std::vector<std::string> order;
    QRect reported;
    int reportedFrame = -1;
    QObject::connect(&t.task, &ZkTask::finishedFindBuildAndTune,
                     [&](FindFlatAreaError, const QRect& rect, Int frame, Bool&) {
                         order.push_back("found");
                         reported = rect;
                         reportedFrame = frame;
                     });
    bool built = false;
    QObject::connect(&t.task, &ZkTask::finishedBuildProfile, [&](ZkTask*, Bool success, ProfileSourceType) {
        order.push_back("built");
        built = success;
    });
    QObject::connect(&t.task, &ZkTask::threadDestroyed, [&](ZkTask*) { order.push_back("destroyed"); });
    t.task.autoProfile(0, false);
    EXPECT_TRUE(t.task.isProfileJobRunning());
    waitFor(t.task, &ZkTask::finishedBuildProfile);
    // By the time the built signal arrives the thread is already gone, so a receiver of it finds
    // thread() null and may start the next job.
    EXPECT_EQ(order, (std::vector<std::string>{"found", "destroyed", "built"}));
    ASSERT_TRUE(built);
    EXPECT_EQ(t.task.thread(), nullptr);
    const ProfileVariant& v = t.task.currentProfile();
    ASSERT_EQ(v.history.undoStack().size(), 1u);
    EXPECT_EQ(v.history.undoStack()[0]->undoText, QStringLiteral("Undo Auto Profile"));
    EXPECT_EQ(v.history.undoStack()[0]->redoText, QStringLiteral("Redo Auto Profile"));
    EXPECT_EQ(v.profile.noiseModel.built, 1);
    // No other frame was offered to the search, so the profile's source is slot 7, the central and
    // working frame.
    EXPECT_EQ(v.profile.sourceImageHash, t.frames.frames[7]->ContentHash());
    EXPECT_TRUE(v.notSaved);
    EXPECT_EQ(v.sampleArea, reported);
    EXPECT_TRUE(flatRect().contains(reported)) << "the search found the flat region: " << reported.x() << "," << reported.y() << " " << reported.width() << "x" << reported.height();
    EXPECT_EQ(v.sampleFrame, 7);
    EXPECT_EQ(reportedFrame, 7);
    // The checksum ties the sample area to this exact profile; a later change of the profile's
    // contents makes the two differ.
    EXPECT_EQ(v.sampleChecksum, v.profile.contentHash());
    EXPECT_EQ(t.task.progress().state, ProgressUpdateT::NoJob);
}

TEST(ZkTaskJobs, AReceiverThatDeclinesLeavesProfileHistoryAndAreaAlone) {
    TaskOnFrames t;
    const uint64_t hash = t.task.currentProfile().profile.contentHash();
    t.task.currentProfile().sampleArea = QRect(3, 4, 50, 50);
    // The last argument is a reference that the receiver may clear. The task reads it after the
    // signal, so the connection has to be a direct one, as it is here.
    QObject::connect(&t.task, &ZkTask::finishedFindBuildAndTune,
                     [](FindFlatAreaError, const QRect&, Int, Bool& apply) { apply = false; });
    bool built = false;
    QObject::connect(&t.task, &ZkTask::finishedBuildProfile, [&](ZkTask*, Bool success, ProfileSourceType) { built = success; });
    t.task.autoProfile(0, false);
    waitFor(t.task, &ZkTask::finishedBuildProfile);
    // Declining prevents the commit, not the build: the job still reports success.
    EXPECT_TRUE(built);
    // Forces the hash to be computed from the present contents; a remembered value could hide a
    // change.
    t.task.currentProfile().profile.invalidateHash();
    EXPECT_EQ(t.task.currentProfile().profile.contentHash(), hash);
    EXPECT_TRUE(t.task.currentProfile().history.undoStack().empty());
    EXPECT_EQ(t.task.currentProfile().sampleArea, QRect(3, 4, 50, 50));
}

TEST(ZkTaskJobs, WithSeveralFramesTheNoisiestFrameBecomesTheWorkingFrame) {
    TaskFramesOptions options;
    // This slot gets 1.5 times the noise in the flat region, which is what the search over several
    // frames has to notice.
    options.noisiestSlot = 11;
    TaskOnFrames t(options);
    t.task.currentProfile().profile = DeviceNoiseProfile();
    int reportedFrame = -1;
    QObject::connect(&t.task, &ZkTask::finishedFindBuildAndTune,
                     [&](FindFlatAreaError, const QRect&, Int frame, Bool&) { reportedFrame = frame; });
    int workingChanges = 0;
    QObject::connect(&t.task, &ZkTask::workingImageChanged, [&] { ++workingChanges; });
    t.task.autoProfile(0, true);
    waitFor(t.task, &ZkTask::finishedBuildProfile);
    EXPECT_EQ(reportedFrame, 11) << "frame 9 of the 11";
    EXPECT_EQ(t.task.workingImageIndex(), 11);
    // The working frame moves from 7 to 11 in a single step, not once for each frame examined.
    EXPECT_EQ(workingChanges, 1);
    EXPECT_EQ(t.task.currentProfile().sampleFrame, 11);
    EXPECT_TRUE(t.task.currentProfile().sampleFlag) << "the caller flag: the frames were given";
}

TEST(ZkTaskJobs, ANewStartStopsTheRunningJobFirst) {
    TaskOnFrames t;
    std::vector<std::string> order;
    QObject::connect(&t.task, &ZkTask::finishedAutoFineTune, [&](ZkTask*, Bool success) {
        order.push_back(success ? "tuned" : "stopped");
    });
    QObject::connect(&t.task, &ZkTask::beforeThreadTerminated,
                     [&](ZqThread::Funcs kind) { order.push_back("terminating " + std::to_string(kind)); });
    QObject::connect(&t.task, &ZkTask::threadCreated, [&](ZkTask*) { order.push_back("created"); });
    t.task.autoFineTune();
    // The second start ends the first job inside this call, so "stopped" is recorded before
    // waitFor connects. The wait below therefore ends with the second job, not the first.
    t.task.autoFineTune();
    waitFor(t.task, &ZkTask::finishedAutoFineTune);
    // The first job must report its end before the second is created; the receivers thus never see
    // two jobs at once.
    EXPECT_EQ(order, (std::vector<std::string>{"created", "terminating 6", "stopped", "created", "tuned"}));
    ASSERT_EQ(t.task.currentProfile().history.undoStack().size(), 1u) << "only the second job commits";
    EXPECT_EQ(t.task.currentProfile().history.undoStack()[0]->undoText, QStringLiteral("Undo Auto Fine-Tune"));
}

TEST(ZkTaskJobs, AFilterRequestWithNothingToDoSkipsEveryStage) {
    TaskOnFrames t;
    // A first request filters the central frame into the output image.
    bool filtered = false;
    QObject::connect(&t.task, &ZkTask::finishedFilterAll, [&](ZkTask*, Bool success) { filtered = success; });
    t.task.filterAll(ZqThread::kNoTimeLimit);
    waitFor(t.task, &ZkTask::finishedFilterAll);
    ASSERT_TRUE(filtered);
    ASSERT_TRUE(t.task.outputImage().hasImage());
    const uint64_t rendered = t.task.outputImage().image().ContentHash();

    int imageChanges = 0;
    // Connected after the first request, so only changes made by the second one are counted.
    QObject::connect(&t.task.outputImage(), &OutputImage::imageChanged, [&] { ++imageChanges; });
    // Reset so that the true expected below has to come from the second request, which reports
    // success although no stage ran.
    filtered = false;
    t.task.filterAll(ZqThread::kNoTimeLimit);
    waitFor(t.task, &ZkTask::finishedFilterAll);
    EXPECT_TRUE(filtered);
    EXPECT_EQ(imageChanges, 0);
    EXPECT_EQ(t.task.outputImage().image().ContentHash(), rendered);
}

TEST(ZkTaskJobs, ABuildStoppedByTheUserClearsTheAreaAndKeepsTheProfile) {
    TaskOnFrames t;
    const uint64_t hash = t.task.currentProfile().profile.contentHash();
    // A recognisable area that is not empty, so that its clearing by the stopped build can be
    // seen.
    t.task.currentProfile().sampleArea = QRect(3, 4, 50, 50);
    // Starts as true: the false expected below must have been written by the signal.
    bool success = true;
    QObject::connect(&t.task, &ZkTask::finishedBuildProfile, [&](ZkTask*, Bool s, ProfileSourceType) { success = s; });
    const QRect flat = flatRect();
    t.task.buildProfile(flat.x(), flat.y(), flat.width(), flat.height(), true, false);
    // Waits for the thread and handles its end before returning, which is why no event loop is
    // needed before the checks.
    t.task.stopThread(true);
    EXPECT_EQ(t.task.thread(), nullptr) << "the finish slot ran inside the stop";
    EXPECT_FALSE(success);
    t.task.currentProfile().profile.invalidateHash();
    EXPECT_EQ(t.task.currentProfile().profile.contentHash(), hash);
    EXPECT_TRUE(t.task.currentProfile().sampleArea.isEmpty());
    // -1 stands for no frame, matching the emptied area; the two are cleared together.
    EXPECT_EQ(t.task.currentProfile().sampleFrame, -1);
}

TEST(ZkTaskJobs, ABuildFromAnAreaCommitsTheProfile) {
    TaskOnFrames t;
    const QRect flat = flatRect();
    t.task.buildProfile(flat.x(), flat.y(), flat.width(), flat.height(), false, true);
    waitFor(t.task, &ZkTask::finishedBuildProfile);
    const ProfileVariant& v = t.task.currentProfile();
    EXPECT_EQ(v.sampleArea, flat);
    EXPECT_EQ(v.sampleFrame, 7);
    EXPECT_TRUE(v.sampleFlag);
    // A build from an area leaves 0 here, whereas the manual fine-tune test below expects 2.
    EXPECT_EQ(v.profile.userValue, 0);
    ASSERT_EQ(v.history.undoStack().size(), 1u);
}

TEST(ZkTaskJobs, ManualFineTuneSetsItsModeWithItsUndoTexts) {
    TaskOnFrames t;
    bool success = false;
    QObject::connect(&t.task, &ZkTask::finishedFineTune, [&](ZkTask*, Bool s) { success = s; });
    const QRect flat = flatRect();
    // Inset by 8 pixels from the corner of the flat region, so the measured samples do not start
    // on its border.
    t.task.manualFineTune(flat.x() + 8, flat.y() + 8, 96, 96);
    waitFor(t.task, &ZkTask::finishedFineTune);
    ASSERT_TRUE(success);
    // A reference, so the last check of this test sees the state after the second fine-tune as
    // well.
    const ProfileVariant& v = t.task.currentProfile();
    EXPECT_EQ(v.profile.userValue, 2);
    ASSERT_EQ(v.history.undoStack().size(), 1u);
    EXPECT_EQ(v.history.undoStack()[0]->undoText, QStringLiteral("Undo Manual Fine-Tune"));
    EXPECT_EQ(v.history.undoStack()[0]->redoText, QStringLiteral("Redo Manual Fine-Tune"));

    // An area outside the frame measures nothing.
    t.task.manualFineTune(300, 200, 96, 96);
    waitFor(t.task, &ZkTask::finishedFineTune);
    EXPECT_FALSE(success);
    // The failed attempt adds no undo entry; the one left is from the first fine-tune.
    EXPECT_EQ(v.history.undoStack().size(), 1u);
}

TEST(ZkTaskJobs, APendingPreparationIsCommittedBeforeTheFilteringEnds) {
    TaskOnFrames t;
    // With an empty profile the filtering has nothing to work with, so the preparation enabled on
    // the next line has to run first.
    t.task.currentProfile().profile = DeviceNoiseProfile();
    t.task.setBackgroundFlags(true, false);
    std::vector<std::string> order;
    QObject::connect(&t.task, &ZkTask::taskProgressUpdated, [&](ZkTask*, const ProgressUpdateT& p) {
        // The number of Running reports depends on timing, so only the other states go into the
        // list that is compared exactly.
        if (p.state != ProgressUpdateT::Running)
            order.push_back("progress " + std::to_string(p.state) + " " + std::to_string(static_cast<int>(p.progress)));
    });
    QObject::connect(&t.task, &ZkTask::finishedPrepareProfileInBG,
                     [&](ZkTask*, ProfileSourceType) { order.push_back("prepared"); });
    bool filtered = false;
    QObject::connect(&t.task, &ZkTask::finishedFilterAll, [&](ZkTask*, Bool s) {
        order.push_back("filtered");
        filtered = s;
    });
    t.task.filterAll(ZqThread::kNoTimeLimit);
    waitFor(t.task, &ZkTask::finishedFilterAll);
    // "prepared" has to come before "filtered": the preparation commits its profile first, and the
    // task returns to the running filter job before it announces the end.
    EXPECT_EQ(order, (std::vector<std::string>{"progress 0 0", "progress 2 1", "progress 0 0", "prepared",
                                               "progress 2 1", "filtered"}));
    EXPECT_TRUE(filtered);
    const ProfileVariant& v = t.task.currentProfile();
    ASSERT_EQ(v.history.undoStack().size(), 1u);
    EXPECT_EQ(v.history.undoStack()[0]->undoText, QStringLiteral("Undo Auto Profile"));
    EXPECT_EQ(v.profile.noiseModel.built, 1);
    EXPECT_FALSE(t.task.profilePreparationPending()) << "the profile is complete";
    QRect pending;
    // The area found by the preparation is kept for a caller to collect, and it is the same one
    // that was committed to the variant.
    EXPECT_TRUE(t.task.takePendingProfileArea(&pending));
    EXPECT_EQ(pending, v.sampleArea);
    EXPECT_TRUE(t.task.outputImage().hasImage());
}

TEST(ZkTaskJobs, DestroyingATaskStopsItsJobAndWaits) {
    // Declared outside the inner block, so the frames are still there while the task's destructor
    // waits for its worker.
    TaskFrames frames;
    // A QPointer becomes null by itself when its object is destroyed, so the check after the block
    // never touches a deleted thread.
    QPointer<ZqThread> thread;
    {
        ZkTask task;
        task.setVideoFrames(frames.frames);
        task.currentProfile().profile = frames.profile;
        task.autoProfile(0, false);
        thread = task.thread();
        ASSERT_FALSE(thread.isNull());
    }
    // No event loop ran since the start, so the thread object was destroyed by the time the task's
    // destructor returned.
    EXPECT_TRUE(thread.isNull());
}

}  // namespace
}  // namespace brelka
