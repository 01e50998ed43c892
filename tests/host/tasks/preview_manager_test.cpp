// The preview manager acting for the editor on the task frames with a built profile: the
// frequency image and preview sequence and its caches, requests while busy, delayed
// requests, task changes during a calculation, playback bookkeeping and the destructor.
#include "host/tasks/preview_manager.h"

#include "app/application.h"
#include "engine/core/user_filter_parameters.h"
#include "host/tasks/support/options_scope.h"
#include "host/tasks/support/task_frames.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brelka {
namespace {

using test::TaskFrames;

// Two minutes, in milliseconds. Reaching it fails the test through the assertion at the end of
// `runUntil`; a run that works leaves the loop as soon as its condition holds.
constexpr int kGuardMs = 120000;

// Starts from the factory defaults and fixes the fields these tests depend on, so that two calls
// with the same radius give equal settings, which the manager can take for the same request.
UserFilterParameters settingsWithRadius(int radius) {
    UserFilterParameters s = factoryDefaultSettings();
    s.temporalFilterOn = 1;
    s.temporalRadius = radius;
    s.adaptToChangingNoise = 0;
    return s;
}

// The preferences the manager reads (cache budget, playback radius), in a folder of their own.
class PreviewManagerTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test sees `options` still
    // null. The values are set before a test builds its `Scene`, hence before a manager exists.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        scope.emplace(folder.path(), "preview-manager");
        options = &scope->options();
        // 1 << 30 is 1,073,741,824: ample room, so tests that expect an image from the caches do
        // not lose it to eviction. The smooth playback test lowers it to 1 for the opposite
        // effect.
        options->maxPreviewCacheSize = int64_t{1} << 30;
        options->playbackRadius = 1;
        options->stopPlaybackOnCurrentFrame = true;
    }
    // Runs after the test body, when the `Scene` declared there is already gone: the manager is
    // destroyed while the options still exist.
    void TearDown() override { scope.reset(); }

    QTemporaryDir folder;
    std::optional<test::OptionsScope> scope;
    // Borrowed from `scope`: valid from `SetUp` until `TearDown` resets the scope.
    BrelkaVideoOptions* options = nullptr;
};

// Runs the event loop until `done` holds (the guard only ends a broken run).
void runUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    // `WaitForMoreEvents` blocks until an event arrives. The 5 ms tick supplies one, so `done` and
    // the guard are checked again even when the manager has nothing to post.
    QTimer tick;
    tick.start(5);
    while (!done() && guard.elapsed() < kGuardMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // A fatal assertion leaves only this function. After a time-out the calling test goes on with
    // its next line, so later failures may just follow from this one.
    ASSERT_TRUE(done()) << "timed out";
}

// A task on the task frames, a manager and the signals it emitted, in order.
struct Scene {
    // The task is complete before the manager exists, but it is not attached here. Each test first
    // chooses the page setup and its answers to the requests, then calls `setTask`, which may
    // start a calculation at once.
    explicit Scene(int radius = 1) {
        task.setVideoFrames(frames.frames);
        task.currentProfile().profile = frames.profile;
        task.currentPreset().current = settingsWithRadius(radius);
        manager = std::make_unique<PreviewManager>();
        // A fifth of the 320 x 240 frame each way: 320 / 5 = 64 and 240 / 5 = 48. The tests then
        // expect finished previews to arrive as `preview(image,rough)`.
        manager->setRoughPreviewSize(QSize(64, 48));
        record(*manager);
    }

    // Turns each signal into a short text, so that a test can compare order and content as
    // strings. The lambdas are connected without a context object and so run directly inside the
    // emit: whatever `setTask` or `setPageSetup` emits is already in `events` when the call
    // returns. They hold `this`, so the scene must stay where it was built.
    void record(PreviewManager& m) {
        QObject::connect(&m, &PreviewManager::freqImageChanged, [this](Int page, const ImageWithLevels* image) {
            add("freq(" + std::to_string(page) + (image != nullptr ? ",image)" : ",null)"));
        });
        QObject::connect(&m, &PreviewManager::freqImageBuildingStateChanged, [this](Int page, Bool building, Bool) {
            add("freqBuilding(" + std::to_string(page) + (building ? ",1)" : ",0)"));
        });
        QObject::connect(&m, &PreviewManager::freqImageAllocateFailed, [this] { add("freqAllocateFailed"); });
        QObject::connect(&m, &PreviewManager::previewImageChanged,
                         [this](const Image* p, const Image*, const Image*, const Image* rough, QRect rect, Int) {
                             // Taken from null previews too, so it is the rectangle of the last
                             // announcement, whereas `previews` counts only those that carried an
                             // image.
                             lastRect = rect;
                             if (p != nullptr) ++previews;
                             add(p != nullptr ? (rough != nullptr ? "preview(image,rough)" : "preview(image)")
                                              : "preview(null)");
                         });
        QObject::connect(&m, &PreviewManager::previewImageBuildingStateChanged, [this](Int page, Bool building, Bool) {
            if (building) ++starts;
            add("previewBuilding(" + std::to_string(page) + (building ? ",1)" : ",0)"));
        });
        QObject::connect(&m, &PreviewManager::progressUpdated, [this](ZkTask*, ProgressUpdateT update) {
            // Running reports come as often as the timer fires: only the first is kept.
            const std::string text = "progress(" + std::to_string(update.state) + ")";
            // Only an unbroken run of equal reports is folded into one. When another event comes
            // between, the next running report is recorded again.
            if (update.state == ProgressUpdateT::Running && !events.empty() && events.back() == text) return;
            if (update.state == ProgressUpdateT::Failed) ++stops;
            add(text);
        });
        QObject::connect(&m, &PreviewManager::newPreviewImageRequestedWhileBusy, [this](Bool* postpone) {
            add("requestedWhileBusy");
            // With no answer set, `*postpone` keeps the value the manager gave it, which lets a
            // test observe the default behaviour.
            if (answerWhileBusy) *postpone = *answerWhileBusy;
        });
        QObject::connect(&m, &PreviewManager::newPreviewImageCalculationRequested, [this](Bool* delay) {
            ++requests;
            // Each delay uses up one unit. With `delaysLeft` = 1 the first request is put off and
            // the repeated one passes; without the countdown the request would be delayed again
            // and again.
            if (delaysLeft > 0) {
                --delaysLeft;
                *delay = true;
                add("delayed");
            }
        });
        QObject::connect(&m, &PreviewManager::smoothPlaybackCacheSizeRequirementChanged,
                         [this](bool tooLow) { add(tooLow ? "tooLow(1)" : "tooLow(0)"); });
    }

    void add(std::string text) { events.push_back(std::move(text)); }
    // Forgets what was recorded, but leaves `lastRect` and the prepared answers `delaysLeft` and
    // `answerWhileBusy` as they are.
    void clear() {
        events.clear();
        previews = starts = stops = requests = 0;
    }
    // Returns at once when the manager is already idle. A test that expects more work after an
    // idle moment, such as a delayed or postponed request, must wait for a count instead.
    void waitIdle() {
        runUntil([this] { return manager->state() == PreviewManager::Idle; });
    }
    // Whether `expected` occurs in the events in this order (others may come between).
    bool inOrder(const std::vector<std::string>& expected) const {
        // `next` is the first expected text not yet found, and one event advances it by at most
        // one. For events a, b, c, expecting {a, c} ends with 2 of 2 found; expecting {c, a} stops
        // at 1. A text expected twice needs two events.
        size_t next = 0;
        for (const std::string& e : events) {
            if (next < expected.size() && e == expected[next]) ++next;
        }
        return next == expected.size();
    }
    int count(const std::string& text) const { return int(std::count(events.begin(), events.end(), text)); }
    QRect whole() const { return QRect(0, 0, int(frames.width()), int(frames.height())); }

    // Members are destroyed in reverse order, so the manager goes before the task and the frames
    // it works on.
    TaskFrames frames;
    ZkTask task;
    std::unique_ptr<PreviewManager> manager;
    std::vector<std::string> events;
    QRect lastRect;
    int previews = 0;
    int starts = 0;
    int stops = 0;
    int requests = 0;
    // How many of the coming calculation requests are answered with a delay.
    int delaysLeft = 0;
    // Three cases: empty leaves the manager's default, true postpones the new request, false has
    // the running calculation stopped for it.
    std::optional<bool> answerWhileBusy;
};

std::string describe(const std::vector<std::string>& events) {
    std::string all;
    for (const std::string& e : events) all += e + " ";
    return all;
}

// The page setup is given before the task, so attaching it starts the frequency image at once and
// the preview follows when that is done.
TEST_F(PreviewManagerTest, FrequencyImageThenPreviewAndBothFromTheCachesTheSecondTime) {
    Scene s;
    s.manager->setPageSetup(2, FreqImage::ModeYFreq, 0, 1);
    s.manager->setTask(&s.task);
    EXPECT_EQ(s.manager->state(), PreviewManager::BuildingFreqImage);
    EXPECT_EQ(s.task.useCount(), 1);
    s.waitIdle();
    EXPECT_TRUE(s.inOrder({"freqBuilding(2,1)", "freq(2,image)", "freqBuilding(2,0)", "previewBuilding(2,1)",
                           "progress(0)", "progress(1)", "preview(image,rough)", "previewBuilding(2,0)", "progress(2)"}))
        << describe(s.events);
    EXPECT_EQ(s.lastRect, s.whole());
    EXPECT_EQ(s.previews, 1);
    // Kept to compare after reattaching: an unchanged job count shows that the temporal filter did
    // not run again, which the signals alone would not prove.
    const int64_t temporalJobs = s.manager->preview().temporalJobCount();

    // Detached and attached again: both come from the caches at once, nothing is computed.
    s.manager->setTask(nullptr);
    EXPECT_EQ(s.manager->state(), PreviewManager::NoTask);
    EXPECT_EQ(s.task.useCount(), 0);
    s.clear();
    s.manager->setTask(&s.task);
    EXPECT_EQ(s.manager->state(), PreviewManager::Idle);
    EXPECT_FALSE(s.manager->freqImage().busy());
    EXPECT_FALSE(s.manager->preview().isCalculating());
    EXPECT_TRUE(s.inOrder({"freq(2,image)", "freqBuilding(2,0)", "preview(image,rough)", "previewBuilding(2,0)"}))
        << describe(s.events);
    // A cached image is announced with the closing `building` = 0 alone; there is no opening 1,
    // because nothing was started.
    EXPECT_EQ(s.count("freqBuilding(2,1)"), 0);
    EXPECT_EQ(s.starts, 0);
    EXPECT_EQ(s.manager->preview().temporalJobCount(), temporalJobs);
}

TEST_F(PreviewManagerTest, IdenticalRequestWhileComputingDoesNotRestart) {
    Scene s;
    s.manager->setPageSetup(2, 0, 0, 1);
    s.manager->setTask(&s.task);
    ASSERT_EQ(s.manager->state(), PreviewManager::BuildingPreview);
    ASSERT_TRUE(s.manager->preview().isCalculating());
    const int stopsBefore = s.stops;
    // The signal says the preset changed, yet its settings are the same. The manager has to
    // compare the request itself: restarting on every signal would raise `stops` and `starts`.
    emit s.task.presetChanged(&s.task, true, false, false, false);
    s.manager->onPreviewRectChanged(s.manager->pageRect(2), 2);  // the same rectangle
    EXPECT_EQ(s.count("requestedWhileBusy"), 0);
    s.waitIdle();
    EXPECT_EQ(s.stops, stopsBefore);
    EXPECT_EQ(s.starts, 1);
    EXPECT_EQ(s.previews, 1);
}

TEST_F(PreviewManagerTest, OnlyThePreviewModeChangedRecomputesThePreviewNotTheFrequencyImage) {
    Scene s;
    s.manager->setPageSetup(2, FreqImage::ModeYFreq, 0, 1);
    s.manager->setTask(&s.task);
    s.waitIdle();
    s.clear();
    // Only the last argument, the preview mode, goes from 1 to 2. The frequency image already
    // shown is neither rebuilt nor announced again.
    s.manager->setPageSetup(2, FreqImage::ModeYFreq, 0, 2);
    EXPECT_EQ(s.manager->state(), PreviewManager::BuildingPreview);
    s.waitIdle();
    EXPECT_EQ(s.count("freqBuilding(2,1)"), 0);
    EXPECT_EQ(s.count("freq(2,image)"), 0);
    EXPECT_EQ(s.starts, 1);
    EXPECT_EQ(s.previews, 1);

    // Another component is another frequency image.
    s.clear();
    // The preview mode stays 2, yet the preview is computed again after the new frequency image.
    s.manager->setPageSetup(2, FreqImage::ModeCrFreq, 0, 2);
    s.waitIdle();
    EXPECT_TRUE(s.inOrder({"freqBuilding(2,1)", "freq(2,image)", "previewBuilding(2,1)", "preview(image,rough)"}))
        << describe(s.events);
}

TEST_F(PreviewManagerTest, PageRectangleOutsideTheFrameBecomesTheWholeFrame) {
    Scene s;
    s.manager->setPageSetup(2, 0, 0, 1);
    s.manager->setTask(&s.task);
    s.waitIdle();
    const QRect inside(10, 20, 64, 48);
    s.manager->onPreviewRectChanged(inside, 2);
    EXPECT_EQ(s.manager->pageRect(2), inside);
    s.waitIdle();
    EXPECT_EQ(s.lastRect, inside);
    // Reaches column 399 and row 299 of a frame that ends at 319 and 239. It is replaced by the
    // whole frame, not clipped to the 20 x 40 part that lies inside.
    s.manager->onPreviewRectChanged(QRect(300, 200, 100, 100), 2);
    EXPECT_EQ(s.manager->pageRect(2), s.whole());
    s.waitIdle();
    EXPECT_EQ(s.lastRect, s.whole());
    // Another page's rectangle is checked the same way and starts nothing.
    s.clear();
    // Starts left of the frame, so it is replaced too. The page shown is 2, so a change for page 1
    // is stored without a calculation.
    s.manager->onPreviewRectChanged(QRect(-5, 0, 10, 10), 1);
    EXPECT_EQ(s.manager->pageRect(1), s.whole());
    EXPECT_EQ(s.manager->state(), PreviewManager::Idle);
    EXPECT_TRUE(s.events.empty()) << describe(s.events);
}

TEST_F(PreviewManagerTest, TaskChangeDuringACalculationWaitsForTheStopAndKeepsNoDroppedReference) {
    Scene s;
    ZkTask second;
    ZkTask third;
    for (ZkTask* t : {&second, &third}) {
        t->setVideoFrames(s.frames.frames);
        t->currentProfile().profile = s.frames.profile;
        t->currentPreset().current = settingsWithRadius(1);
    }
    s.manager->setPageSetup(2, 0, 0, 1);
    s.manager->setTask(&s.task);
    ASSERT_EQ(s.manager->state(), PreviewManager::BuildingPreview);

    // The running calculation still works on the first task, so the new one is only kept as
    // pending. It is already counted as in use, which the use count of 1 shows.
    s.manager->setTask(&second);
    EXPECT_EQ(s.manager->state(), PreviewManager::ChangingTask);
    EXPECT_EQ(s.manager->task(), &s.task) << "switches only after the calculation stopped";
    EXPECT_EQ(second.useCount(), 1);
    // A newer pending task replaces the older one, and the reference to `second` must be given
    // back although it was never attached.
    s.manager->setTask(&third);
    EXPECT_EQ(s.manager->pendingTask(), &third);
    EXPECT_EQ(second.useCount(), 0);
    EXPECT_EQ(third.useCount(), 1);

    runUntil([&] { return s.manager->task() == &third; });
    EXPECT_EQ(s.task.useCount(), 0);
    EXPECT_EQ(second.useCount(), 0);
    EXPECT_EQ(third.useCount(), 1);
    EXPECT_EQ(s.manager->pendingTask(), nullptr);
    s.waitIdle();
    EXPECT_EQ(s.lastRect, s.whole());
    // `second` and `third` are declared after the scene and so are destroyed before it. Resetting
    // the manager here checks the last reference and also lets go of `third` while it still
    // exists.
    s.manager.reset();
    EXPECT_EQ(third.useCount(), 0);
}

TEST_F(PreviewManagerTest, RequestWhileBusyWaitsUnlessTheReceiverSaysOtherwise) {
    // False leaves the postpone flag alone, true answers that the request must not wait. Both ways
    // make two starts; only the waiting way yields two previews, since the stopped calculation
    // delivers none.
    for (const bool stopNow : {false, true}) {
        SCOPED_TRACE(stopNow);
        Scene s;
        if (stopNow) s.answerWhileBusy = false;
        s.manager->setPageSetup(2, 0, 0, 1);
        s.manager->setTask(&s.task);
        ASSERT_EQ(s.manager->state(), PreviewManager::BuildingPreview);
        UserFilterParameters changed = s.task.currentPreset().current;
        // The settings must really differ, otherwise the request would equal the running one and
        // the manager would not ask.
        changed.overallNoiseLevel *= 1.5f;
        s.task.currentPreset().setCurrent(changed, false);
        EXPECT_EQ(s.count("requestedWhileBusy"), 1);
        s.waitIdle();
        if (!stopNow) {
            // The running calculation finished, then the postponed one ran.
            runUntil([&] { return s.previews == 2 && s.manager->state() == PreviewManager::Idle; });
            EXPECT_EQ(s.starts, 2);
        } else {
            EXPECT_EQ(s.previews, 1);
            EXPECT_EQ(s.starts, 2);
            EXPECT_TRUE(s.inOrder({"previewBuilding(2,1)", "progress(3)", "previewBuilding(2,1)", "preview(image,rough)"}))
                << describe(s.events);
        }
    }
}

TEST_F(PreviewManagerTest, DelayedRequestStartsLaterOnlyWhenStillTheSame) {
    {
        Scene s;
        s.delaysLeft = 1;
        s.manager->setPageSetup(2, 0, 0, 1);
        QElapsedTimer clock;
        clock.start();
        s.manager->setTask(&s.task);
        EXPECT_EQ(s.manager->state(), PreviewManager::Idle) << "the delayed request leaves it idle";
        EXPECT_EQ(s.starts, 0);
        // The manager is idle while the delay runs, so `waitIdle` would return at once; the start
        // itself is awaited.
        runUntil([&] { return s.starts == 1; });
        // A precise timer may still fire a millisecond early.
        EXPECT_GE(clock.elapsed(), PreviewManager::kPreviewDelayMs - 1);
        // The manager asks again when the timer fires: one request that was delayed and one that
        // was let through.
        EXPECT_EQ(s.requests, 2);
        s.waitIdle();
        EXPECT_EQ(s.previews, 1);
    }
    {
        // The rectangle changes before the timer: that request runs at once, and the old
        // one's timer starts nothing.
        Scene s;
        s.delaysLeft = 1;
        s.manager->setPageSetup(2, 0, 0, 1);
        s.manager->setTask(&s.task);
        ASSERT_EQ(s.starts, 0);
        s.manager->onPreviewRectChanged(QRect(0, 0, 64, 64), 2);
        EXPECT_EQ(s.starts, 1);
        s.waitIdle();
        bool waited = false;
        // Three times the delay leaves the old timer ample time to fire. The two requests counted
        // below are the delayed one and the rectangle's, so the outdated timer did not even ask.
        QTimer::singleShot(3 * PreviewManager::kPreviewDelayMs, [&] { waited = true; });
        runUntil([&] { return waited; });
        EXPECT_EQ(s.starts, 1);
        EXPECT_EQ(s.requests, 2);
        EXPECT_EQ(s.manager->state(), PreviewManager::Idle);
    }
}

TEST_F(PreviewManagerTest, PlaybackStartsOnlyOnPageTwoWithoutASliderAnimation) {
    Scene s;
    s.manager->setPageSetup(1, 0, 0, 1);
    s.manager->setTask(&s.task);
    s.waitIdle();
    int started = 0;
    QObject::connect(s.manager.get(), &PreviewManager::playbackStarted, [&] { ++started; });
    s.manager->startPlayback(1);
    EXPECT_TRUE(s.manager->playbackAnimator().isStopped());

    s.manager->setPageSetup(2, 0, 0, 1);
    s.waitIdle();
    QSlider slider;
    slider.setRange(0, 10);
    s.manager->startSliderAnimation(&slider);
    ASSERT_FALSE(s.manager->sliderAnimator().isStopped());
    // With a slider animation running, this call only stops that animation. The same call repeated
    // below finds nothing running and starts the playback.
    s.manager->startPlayback(1);
    EXPECT_TRUE(s.manager->playbackAnimator().isStopped());
    EXPECT_TRUE(s.manager->sliderAnimator().isStopped()) << "the slider animation is stopped instead";
    EXPECT_EQ(started, 0);

    s.manager->startPlayback(1);
    EXPECT_FALSE(s.manager->playbackAnimator().isStopped());
    EXPECT_EQ(started, 1);
    s.manager->stopAnimation();
    EXPECT_TRUE(s.manager->playbackAnimator().isStopped());
    EXPECT_EQ(s.manager->cacheManager().playbackActive, 0);
}

TEST_F(PreviewManagerTest, SmoothPlaybackRequirementFollowsEvictionsDuringPlayback) {
    options->maxPreviewCacheSize = 1;  // every new entry evicts the older ones
    Scene s;
    s.manager->setPageSetup(2, 0, 0, 1);
    s.manager->setTask(&s.task);
    s.waitIdle();
    s.manager->startPlayback(1);
    // Bit n stands for frame n: radius 1 around frame 7 gives frames 6, 7 and 8, or 64 + 128 + 256
    // = 448.
    ASSERT_EQ(s.manager->playbackFrames(), (1u << 6) | (1u << 7) | (1u << 8));
    s.clear();
    // The limit on previews ends the wait when the report does not come, so the test fails on the
    // count below instead of running into the guard.
    runUntil([&] { return s.count("tooLow(1)") == 1 || s.previews > 20; });
    // Five steps of a radius-1 window never all shown, then the sixth reports.
    EXPECT_EQ(s.previews, 6) << describe(s.events);
    EXPECT_TRUE(s.manager->memLimitTooLow());

    // Room enough: as soon as the window's three frames were all shown, it is good again.
    options->maxPreviewCacheSize = int64_t{1} << 30;
    // Tells the manager that the budget changed while the playback goes on.
    s.manager->onOptionsChanged();
    s.clear();
    runUntil([&] { return s.count("tooLow(0)") == 1 || s.previews > 20; });
    EXPECT_LE(s.previews, 4) << describe(s.events);
    EXPECT_FALSE(s.manager->memLimitTooLow());
    // Playback keeps asking for frames, so it is stopped before waiting for the idle state.
    s.manager->stopAnimation();
    s.waitIdle();
}

TEST_F(PreviewManagerTest, DestroyingDuringACalculationWaitsAndEmitsNothing) {
    // Mode 0 has the preview running at the moment of destruction, the other mode the frequency
    // image, so both kinds of calculation are interrupted.
    for (const int freqMode : {0, int(FreqImage::ModeYFreq)}) {
        SCOPED_TRACE(freqMode);
        Scene s;
        s.manager->setPageSetup(2, freqMode, 0, 1);
        s.manager->setTask(&s.task);
        if (freqMode != 0) {
            ASSERT_TRUE(s.manager->freqImage().busy());
        } else {
            ASSERT_TRUE(s.manager->preview().isCalculating());
        }
        // Drops what the start announced, so that anything found below was emitted by the
        // destructor or after it.
        s.clear();
        s.manager.reset();
        EXPECT_TRUE(s.events.empty()) << describe(s.events);
        EXPECT_EQ(s.task.useCount(), 0);
        // Nothing the worker posted reaches anything afterwards.
        QCoreApplication::processEvents();
        EXPECT_TRUE(s.events.empty());
    }
}

// An attached task whose profile is not ready shows no preview and stays idle.
TEST_F(PreviewManagerTest, NoPreviewWithoutAReadyProfileOrPreviewMode) {
    Scene s;
    s.task.currentProfile().profile = DeviceNoiseProfile();
    s.manager->setPageSetup(2, 0, 0, 1);
    s.manager->setTask(&s.task);
    EXPECT_EQ(s.manager->state(), PreviewManager::Idle);
    EXPECT_EQ(s.starts, 0);
    // Written straight into the field, so nothing tells the manager. The next `setPageSetup` makes
    // it look again; with preview mode 0 it still stays idle, which separates the missing mode
    // from the missing profile.
    s.task.currentProfile().profile = s.frames.profile;
    s.manager->setPageSetup(2, 0, 0, 0);
    EXPECT_EQ(s.manager->state(), PreviewManager::Idle);
    EXPECT_EQ(s.starts, 0);
    s.manager->setPageSetup(2, 0, 0, 1);
    EXPECT_EQ(s.manager->state(), PreviewManager::BuildingPreview);
    s.waitIdle();
    EXPECT_EQ(s.previews, 1);
}

}  // namespace
}  // namespace brelka
