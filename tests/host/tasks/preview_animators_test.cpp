// The preview animators driven as the preview manager drives them: timer shots, blocks,
// playback steps over the task's slots, slider sweeps and the frame-period compensation
// (with a replaced clock, so nothing waits on real time).
#include "host/tasks/preview_animators.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "host/tasks/support/options_scope.h"
#include "host/tasks/support/task_frames.h"
#include "host/tasks/zk_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace brelka {
namespace {

using test::TaskFrames;
using test::TaskFramesOptions;

// An animator whose steps are counted.
class CountingAnimator : public BasePreviewAnimator {
public:
    void advance() override { ++steps; }
    int steps = 0;
};

// Fires the animator's timer as its shot would (the slot behind it is private).
void shoot(BasePreviewAnimator& animator) { QMetaObject::invokeMethod(&animator, "onTimerTimout"); }

TEST(BasePreviewAnimator, StartStopAndBlockProtocol) {
    CountingAnimator a;
    a.setInterval(40);
    QSignalSpy started(&a, &BasePreviewAnimator::started);
    QSignalSpy stopped(&a, &BasePreviewAnimator::stopped);
    QSignalSpy advanced(&a, &BasePreviewAnimator::advanced);
    a.stop();
    EXPECT_EQ(stopped.count(), 0) << "stopping a stopped animator says nothing";
    QObject reason;
    a.block(&reason);
    EXPECT_FALSE(a.isBlocked()) << "no block while stopped";
    a.start();
    a.start();
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(a.timer().isActive());
    EXPECT_EQ(a.timer().interval(), 40);
    EXPECT_TRUE(a.timer().isSingleShot());

    a.block(&reason);
    EXPECT_TRUE(a.isBlocked());
    a.timer().stop();
    shoot(a);
    EXPECT_EQ(a.steps, 0) << "a blocked shot makes no step";
    EXPECT_TRUE(a.timer().isActive()) << "and re-arms the timer";
    EXPECT_EQ(a.timer().interval(), 40);
    a.unBlock(&reason);
    EXPECT_FALSE(a.isBlocked());
    shoot(a);
    EXPECT_EQ(a.steps, 1);
    EXPECT_EQ(advanced.count(), 1);

    a.stop();
    EXPECT_EQ(stopped.count(), 1);
    shoot(a);
    EXPECT_EQ(a.steps, 1) << "no step while stopped";
    // Unblocking works while stopped.
    a.start();
    a.block(&reason);
    a.stop();
    a.unBlock(&reason);
    EXPECT_FALSE(a.isBlocked());

    // The destructor says nothing.
    int stoppedByDestructor = 0;
    {
        CountingAnimator b;
        QObject::connect(&b, &BasePreviewAnimator::stopped, [&] { ++stoppedByDestructor; });
        b.start();
    }
    EXPECT_EQ(stoppedByDestructor, 0);
}

TEST(BasePreviewAnimator, FramePeriodCompensation) {
    CountingAnimator a;
    a.setInterval(100);
    int64_t now = 5'000'000;
    a.setClock([&] { return now; });
    a.start();
    // A calculation slower than the period: the next shot comes at once.
    now += 250'000;
    a.nextShot();
    EXPECT_EQ(a.nextDelay(), 0);
    EXPECT_EQ(a.timer().interval(), 0);
    EXPECT_TRUE(a.timer().isActive());
    // A quick one keeps the period: 100 ms after the previous shot.
    now += 30'000;
    a.nextShot();
    EXPECT_EQ(a.nextDelay(), 70);
    now += 70'000 + 10'000;  // the shot came, the preview took 10 ms
    a.nextShot();
    EXPECT_EQ(a.nextDelay(), 90) << "the shot after 100 ms of the one before";
    // Never more than the period.
    now += 1'000;
    a.nextShot();
    EXPECT_EQ(a.nextDelay(), 100);
    a.stop();
}

// A task on the fixture's frames (their profile is not needed).
struct PlaybackScene {
    explicit PlaybackScene(std::vector<int> missing = {}, std::vector<int> placeholders = {}) {
        TaskFramesOptions options;
        options.buildProfile = false;
        options.missing = std::move(missing);
        options.placeholders = std::move(placeholders);
        frames = std::make_unique<TaskFrames>(options);
        task.setVideoFrames(frames->frames);
        animator.setTask(&task);
        animator.setInterval(100);
    }
    // The working frames of `steps` playback steps.
    std::vector<int64_t> play(int steps) {
        std::vector<int64_t> shown;
        for (int i = 0; i < steps; ++i) {
            shoot(animator);
            shown.push_back(task.workingImageIndex());
        }
        return shown;
    }
    std::unique_ptr<TaskFrames> frames;
    ZkTask task;
    PlaybackAnimator animator;
};

TEST(PlaybackAnimator, PlaysTheWindowBackAndForth) {
    // Radius 5 or more: slots 2 to 12 whatever the initial frame.
    for (const int64_t initial : {2, 7, 11}) {
        SCOPED_TRACE(initial);
        PlaybackScene s;
        s.animator.setRadius(5);
        ASSERT_TRUE(s.task.setWorkingImageIndex(initial));
        s.animator.start();
        EXPECT_EQ(s.animator.initialFrame(), initial);
        const std::vector<int64_t> shown = s.play(24);
        EXPECT_EQ(*std::min_element(shown.begin(), shown.end()), 2);
        EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), 12);
        for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(std::abs(shown[i] - shown[i - 1]), 1) << i;
    }
    // Radius 2 around 7: 5..9 and back.
    PlaybackScene s;
    s.animator.setRadius(2);
    s.animator.start();
    EXPECT_EQ(s.play(9), (std::vector<int64_t>{8, 9, 8, 7, 6, 5, 6, 7, 8}));
}

TEST(PlaybackAnimator, MissingFramesWidenTheRange) {
    // Radius 2 around 7 reaches 5 and 9; both are missing, so 4 and 10 close the range.
    {
        PlaybackScene s({5, 9});
        s.animator.setRadius(2);
        s.animator.start();
        const std::vector<int64_t> shown = s.play(12);
        EXPECT_EQ(*std::min_element(shown.begin(), shown.end()), 4);
        EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), 10);
        for (const int64_t slot : shown) EXPECT_TRUE(slot != 5 && slot != 9) << slot;
    }
    // Nothing usable down to slot 3: the range goes to slot 2 (placeholders and missing
    // frames are refused by the task and skipped).
    {
        PlaybackScene s({3, 4, 5}, {2, 6});
        s.animator.setRadius(1);
        s.animator.start();
        const std::vector<int64_t> shown = s.play(6);
        EXPECT_EQ(shown, (std::vector<int64_t>{8, 7, 8, 7, 8, 7}));
    }
    // Every other slot unusable: the step changes nothing.
    {
        std::vector<int> missing;
        for (int i = 0; i < 15; ++i)
            if (i != 7) missing.push_back(i);
        PlaybackScene s(missing);
        s.animator.setRadius(5);
        s.animator.start();
        EXPECT_EQ(s.play(3), (std::vector<int64_t>{7, 7, 7}));
    }
}

TEST(PlaybackAnimator, TheUsersFrameChangeMovesTheInitialFrame) {
    PlaybackScene s;
    s.animator.setRadius(2);
    QSignalSpy initialChanged(&s.animator, &PlaybackAnimator::initialFrameChanged);
    s.animator.start();
    EXPECT_EQ(initialChanged.count(), 1);
    s.play(3);  // 8, 9, 8: the direction is now -1
    EXPECT_EQ(s.animator.direction(), -1);
    EXPECT_EQ(s.animator.initialFrame(), 7) << "the steps' own changes do not move it";
    ASSERT_TRUE(s.task.setWorkingImageIndex(4));
    EXPECT_EQ(s.animator.initialFrame(), 4);
    EXPECT_EQ(s.animator.direction(), 1);
    EXPECT_EQ(initialChanged.count(), 2);
    EXPECT_EQ(s.play(2), (std::vector<int64_t>{5, 6}));
}

TEST(PlaybackAnimator, StoppingReturnsToTheInitialFrameUnlessTheUserWantsTheLastOne) {
    QTemporaryDir folder;
    test::OptionsScope scope(folder.path(), "animators");
    for (const bool stayOnCurrent : {true, false}) {
        SCOPED_TRACE(stayOnCurrent);
        applicationOptions()->stopPlaybackOnCurrentFrame = stayOnCurrent;
        PlaybackScene s;
        s.animator.setRadius(2);
        s.animator.start();
        s.play(2);
        ASSERT_EQ(s.task.workingImageIndex(), 9);
        s.animator.stop();
        EXPECT_EQ(s.task.workingImageIndex(), stayOnCurrent ? 9 : 7);
    }
}

TEST(SliderAnimator, SweepsFromTheMinimumToTheMaximumAndBack) {
    QSlider slider;
    slider.setRange(10, 40);
    slider.setSingleStep(10);
    slider.setValue(25);
    SliderAnimator a;
    a.setSlider(&slider);
    QSignalSpy stopped(&a, &BasePreviewAnimator::stopped);
    a.start();
    EXPECT_EQ(a.initialValue(), 25);
    std::vector<int> values;
    for (int i = 0; i < 4; ++i) {
        shoot(a);
        values.push_back(slider.value());
    }
    EXPECT_EQ(values, (std::vector<int>{10, 20, 30, 40}));
    EXPECT_FALSE(a.isStopped());
    shoot(a);
    EXPECT_TRUE(a.isStopped());
    EXPECT_EQ(slider.value(), 25) << "the initial value is back";
    EXPECT_EQ(stopped.count(), 1);
}

TEST(SliderAnimator, OnlyChangesTheSweepDidNotCauseStopIt) {
    TaskFramesOptions options;
    options.buildProfile = false;
    TaskFrames frames(options);
    ZkTask task;
    task.setVideoFrames(frames.frames);
    QSlider slider;
    slider.setRange(0, 100);
    slider.setSingleStep(25);
    SliderAnimator a;
    a.setSlider(&slider);
    a.setTask(&task);
    // The page turns slider moves into preset changes of the task.
    QObject::connect(&slider, &QSlider::valueChanged, [&] { emit task.presetChanged(&task, true, false, false, false); });
    a.start();
    shoot(a);
    shoot(a);
    EXPECT_FALSE(a.isStopped()) << "the sweep's own preset changes";
    emit task.profileChanged(&task, true, false, false, false);
    EXPECT_TRUE(a.isStopped()) << "another change ends it";

    // setTask moves both connections.
    ZkTask other;
    a.setTask(&other);
    a.start();
    emit task.presetChanged(&task, true, false, false, false);
    EXPECT_FALSE(a.isStopped()) << "the old task no longer reaches it";
    emit other.presetChanged(&other, true, false, false, false);
    EXPECT_TRUE(a.isStopped());
    a.start();
    emit other.profileChanged(&other, true, false, false, false);
    EXPECT_TRUE(a.isStopped());
}

}  // namespace
}  // namespace brelka
