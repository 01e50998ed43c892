// The job accounting of a GPU tile: the predicted job lists, the progress that completion
// callbacks (from the back end's thread, in any order) and the elapsed time add, the timing
// history, and the end of a tile on the fake back end and on PoCL.
#include "engine/filter/gpu_job_set.h"

#include "engine/filter/gpu_engine_services.h"
#include "engine/filter/spatial/spatial_noise_levels.h"
#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/gpu/support/manager_harness.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brelka {
namespace {

using test::CompletionMode;

// Every parameter the prediction reads is present (1) for every mode and level.
NoiseParameters presentParameters() {
    // Stage indices 0 to 2 select the normalisers and finalCheckIndex the fourth parameter. A test
    // makes one absent by writing kLevelUnset over its entry, which drops the jobs that need it.
    NoiseParameters noise;
    for (int m = 0; m < kFilterModes; ++m) {
        for (int l = 0; l < kSpatialLevels; ++l) {
            for (int s = 0; s < 3; ++s) noise.levels[stageNormaliserIndex(s, m, l, 0)] = 1.0f;
            noise.levels[finalCheckIndex(m, l)] = 1.0f;
        }
    }
    return noise;
}

// Fills the strengths for the full kMaxPlaneLevels, not just for levelCount. The defaults of 1
// keep the jobs that a strength of 0 would drop, namely kind 7 for sharpening and kind 4 for
// matching.
PlaneFilterSettings planeSettings(int64_t mode, int64_t levels, float sharpening = 1.0f, float match = 1.0f) {
    PlaneFilterSettings s;
    s.mode = mode;
    s.levelCount = levels;
    for (int l = 0; l < kMaxPlaneLevels; ++l) {
        s.sharpening[l] = sharpening;
        s.matchStrength[l] = match;
    }
    return s;
}

// Stops at predictedCount() instead of walking the whole of records(), which may hold more entries
// than the prediction filled.
std::vector<int> predictedKinds(const GPUJobSet& set) {
    std::vector<int> kinds;
    for (int64_t j = 0; j < set.predictedCount(); ++j) kinds.push_back(set.records()[static_cast<size_t>(j)].kind);
    return kinds;
}

// Owns what a GPUJobTile points to. The tile holds the addresses of settings, data and progress,
// so a fixture must outlive the sets prepared from it, and a copy would still point into the
// original. No manager is set here; tests that need a device assign one before prepare().
struct TileFixture {
    PlaneFilterSettings settings;
    NoiseParameters data = presentParameters();
    JobProgress progress;
    GPUJobTile tile;

    TileFixture(int64_t mode, int64_t levels, int64_t width, int64_t height, bool mono = false) {
        settings = planeSettings(mode, levels);
        // The three planes share one settings object and one parameter object, so a change to
        // f.settings or f.data reaches each plane at the next prepare().
        tile.planes = {&settings, &settings, &settings};
        tile.planeData = {&data, &data, &data};
        tile.width = width;
        tile.height = height;
        tile.mono = mono;
        tile.share = 0.25f;
        tile.progress = &progress;
        // A constant clock means no time ever elapses. Tests that measure time replace it before
        // prepare(), where the tile's start time is taken.
        tile.clockMs = [] { return int64_t{0}; };
        progress.setProgress(0.0f);
    }
};

TEST(GPUJobPrediction, ModeZeroWithOneLevelPreparesAndCombines) {
    TileFixture f(0, 1, 64, 64, true);
    GPUJobSet set;
    set.prepare(f.tile);
    EXPECT_EQ(predictedKinds(set), (std::vector<int>{0, 6, 7}));
    // The tile points at f.settings, so the second prepare() sees the change. It also starts the
    // list afresh: two kinds come back, not the earlier three with two more behind them.
    f.settings.sharpening[0] = 0.0f;
    set.prepare(f.tile);
    EXPECT_EQ(predictedKinds(set), (std::vector<int>{0, 6}));
}

TEST(GPUJobPrediction, ModeFourRunsEveryStageCoarseLevelFirst) {
    TileFixture f(4, 2, 128, 96, true);
    GPUJobSet set;
    set.prepare(f.tile);
    EXPECT_EQ(predictedKinds(set), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}));
    // Two levels of eight jobs each. Record 0 opens the coarse level at half of each side, 64 * 48
    // = 3072 pixels, and record 8 opens the full level with 128 * 96 = 12288.
    EXPECT_EQ(set.records()[0].pixels, 64 * 48);
    EXPECT_EQ(set.records()[8].pixels, 128 * 96);
    EXPECT_EQ(set.records()[0].mode, 4);
}

// Dropping a stage drops the stages that depend on it, and nothing else.
TEST(GPUJobPrediction, AbsentParametersAndSmallLevelsDropTheirStages) {
    // One variation of a single-level mono tile. size is used for both width and height, and kinds
    // is the complete expected list in booking order.
    struct Case {
        const char* name;
        int64_t mode;
        int64_t size;
        int absent;  // the parameter made absent, -1 none
        float match;
        float sharpening;
        std::vector<int> kinds;
    };
    // Read against the first row. Losing parameter 0 takes kinds 1 to 5 with it, and losing
    // parameter 2 takes 3 and 4, since 4 needs 3. Parameters 1 and 3 remove just kinds 2 and 5.
    // Shrinking the tile removes stages from the last one back: 24 loses kinds 3 and 4, 12 also
    // loses 2, and 8 leaves the same list as an absent first parameter.
    const std::vector<Case> cases = {
        {"all present", 4, 64, -1, 1.0f, 1.0f, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"first absent", 4, 64, 0, 1.0f, 1.0f, {0, 6, 7}},
        {"second absent", 4, 64, 1, 1.0f, 1.0f, {0, 1, 3, 4, 5, 6, 7}},
        {"third absent", 4, 64, 2, 1.0f, 1.0f, {0, 1, 2, 5, 6, 7}},
        {"fourth absent", 4, 64, 3, 1.0f, 1.0f, {0, 1, 2, 3, 4, 6, 7}},
        {"no match strength", 4, 64, -1, 0.0f, 1.0f, {0, 1, 2, 3, 5, 6, 7}},
        {"no sharpening", 4, 64, -1, 1.0f, 0.0f, {0, 1, 2, 3, 4, 5, 6}},
        {"too small for stage 3", 4, 24, -1, 1.0f, 1.0f, {0, 1, 2, 5, 6, 7}},
        {"too small for stage 2", 4, 12, -1, 1.0f, 1.0f, {0, 1, 5, 6, 7}},
        {"too small for stage 1", 4, 8, -1, 1.0f, 1.0f, {0, 6, 7}},
        {"mode 3 has no third stage", 3, 64, -1, 1.0f, 1.0f, {0, 1, 2, 5, 6, 7}},
        {"mode 2", 2, 64, -1, 1.0f, 1.0f, {0, 1, 5, 6, 7}},
        {"mode 1", 1, 64, -1, 1.0f, 1.0f, {0, 1, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileFixture f(c.mode, 1, c.size, c.size, true);
        // Assigning into f.settings keeps its address, so the pointers already stored in the tile
        // stay valid.
        f.settings = planeSettings(c.mode, 1, c.sharpening, c.match);
        // Parameter 3 is kept under finalCheckIndex, while 0 to 2 are stage numbers for
        // stageNormaliserIndex. The -1 of a complete case matches neither branch.
        if (c.absent == 3) {
            f.data.levels[finalCheckIndex(static_cast<int>(c.mode), 0)] = kLevelUnset;
        } else if (c.absent >= 0) {
            f.data.levels[stageNormaliserIndex(c.absent, static_cast<int>(c.mode), 0, 0)] = kLevelUnset;
        }
        GPUJobSet set;
        set.prepare(f.tile);
        EXPECT_EQ(predictedKinds(set), c.kinds);
    }
}

TEST(GPUJobPrediction, MonoImagesPredictPlaneZeroOnly) {
    TileFixture colour(3, 3, 96, 96, false), mono(3, 3, 96, 96, true);
    mono.data.levels[stageNormaliserIndex(0, 3, 0, 0)] = kLevelUnset;  // planes 1 and 2 would differ
    GPUJobSet a, b;
    a.prepare(colour.tile);
    b.prepare(mono.tile);
    EXPECT_EQ(a.predictedCount(), 3 * 18);  // 0, 1, 2, 5, 6, 7 on three levels
    // One plane has 3 levels * 6 kinds = 18 jobs. The unset first normaliser drops kinds 1, 2 and
    // 5 on level 0, which leaves 15.
    EXPECT_EQ(b.predictedCount(), 18 - 3);
}

TEST(GPUJobPrediction, CostsAreNormalisedAndTheKeyFollowsTheKinds) {
    TileFixture f(4, 5, 512, 512);
    GPUJobSet set;
    const double sum = set.prepare(f.tile);
    // Mode 4 on a tile this large runs 8 kinds on 5 levels for 3 planes, 120 jobs, which is
    // exactly the capacity. That is why the loop below can go over the whole of records().
    EXPECT_EQ(set.predictedCount(), kGPUJobCapacity);
    double expected = 0.0, normalised = 0.0;
    for (const GPUJobRecord& r : set.records()) {
        // prepare() returns the sum of pixels times table cost before normalising, while the cost
        // kept in a record is its fraction of that sum. The tolerance is relative because the raw
        // sum is large.
        expected += static_cast<double>(r.pixels) *
                    gpuJobCostTable[static_cast<size_t>(r.kind)][static_cast<size_t>(r.mode)];
        normalised += r.cost;
    }
    EXPECT_NEAR(sum, expected, expected * 1e-5);
    EXPECT_NEAR(normalised, 1.0, 1e-5);

    // The timing history is looked up by this key, so equal job lists must give equal keys and a
    // changed list a different one. Here the list changes by losing the kind 7 jobs of level 2.
    const uint64_t key = set.key();
    set.prepare(f.tile);
    EXPECT_EQ(set.key(), key);
    f.settings.sharpening[2] = 0.0f;
    set.prepare(f.tile);
    EXPECT_NE(set.key(), key);
}

// The largest tile fills the records exactly; a further record is refused before anything
// is written past them.
TEST(GPUJobPrediction, TheFullTileFitsAndAFurtherJobIsRefused) {
    // Captures the fatal reports that a refusal raises. take() also empties the recorder, so each
    // check below counts one refusal.
    testing::FatalReportRecorder reports;
    TileFixture f(4, 5, 512, 512);
    GPUJobSet set;
    set.prepare(f.tile);
    ASSERT_EQ(set.predictedCount(), kGPUJobCapacity);
    // Iterates over a copy because addJob() changes the set during the loop. Width 1 and height
    // r.pixels give the same pixel count as the prediction, and the last argument asks for no
    // event.
    for (const GPUJobRecord& r : std::vector<GPUJobRecord>(set.records().begin(), set.records().end()))
        set.addJob(static_cast<GPUJobKind>(r.kind), r.mode, 1, r.pixels, false);
    EXPECT_EQ(set.count(), kGPUJobCapacity);
    EXPECT_THROW(set.addJob(GPUJobKind::LevelCombination, 4, 8, 8, false), GPUError);
    EXPECT_EQ(set.count(), kGPUJobCapacity);
    ASSERT_EQ(reports.take().size(), 1u);

    // A prediction that would not fit is refused the same way.
    GPUJobSet other;
    // Called without prepare(), predictPlane() appends one plane at a time: 5 levels * 8 kinds =
    // 40 jobs, so three calls reach 120 and the fourth has no room.
    for (int i = 0; i < 3; ++i) other.predictPlane(f.settings, f.data, 512, 512);
    EXPECT_THROW(other.predictPlane(f.settings, f.data, 512, 512), GPUError);
    EXPECT_EQ(other.count(), kGPUJobCapacity);
    EXPECT_EQ(reports.take().size(), 1u);
}

// ---- the timing history ------------------------------------------------------------------

TEST(GPUJobTimingHistory, KeepsAHundredEntriesAndReplacesInTurn) {
    GPUJobTimingHistory history;
    // Fills family 3 with keys 1000 to 1099, after which the replacement index has wrapped round
    // to slot 0.
    for (int i = 0; i < GPUJobTimingHistory::kEntries; ++i) history.store(3, 1000 + i, 64, i);
    EXPECT_EQ(history.replacementIndex(3), 0);
    // Key 1007 sits in slot 7. Overwriting it must not move the replacement index, which the next
    // store confirms by landing in slot 0.
    history.store(3, 1000 + 7, 64, 777);  // the same key and pixels: in place
    EXPECT_EQ(history.entry(3, 7).milliseconds, 777);
    history.store(3, 5000, 64, 1);        // a 101st key
    EXPECT_EQ(history.entry(3, 0).key, 5000u);
    EXPECT_EQ(history.replacementIndex(3), 1);
    history.store(3, 5001, 64, 1);
    EXPECT_EQ(history.entry(3, 1).key, 5001u);
    EXPECT_EQ(history.entry(2, 0).pixels, 0);  // other families untouched

    GPUJobTimingHistory::Entry found;
    // Entries with the same key but different pixel counts coexist. The key has to match exactly,
    // and among the matches the nearest pixel count wins: 300 is 100 away from 400 but 200 away
    // from 100.
    history.store(4, 9, 100, 10);
    history.store(4, 9, 400, 40);
    ASSERT_TRUE(history.find(4, 9, 300, found));
    EXPECT_EQ(found.pixels, 400);
    EXPECT_FALSE(history.find(4, 8, 300, found));
    // A tile without pixels is never stored, so it can never be matched.
    history.store(5, 0, 0, 10);
    EXPECT_FALSE(history.find(5, 0, 0, found));
    EXPECT_EQ(history.entry(5, 0).milliseconds, 0);
}

TEST(GPUJobTimingHistory, TimeMovesTheProgressInProportionButNotPastTheShare) {
    // The history is shared by the whole process, so entries left by other tests could match this
    // tile and change its predicted time.
    gpuJobTimingHistory().clear();
    std::atomic<int64_t> now{0};
    TileFixture f(3, 2, 96, 96, true);
    f.tile.clockMs = [&] { return now.load(); };
    GPUJobSet set;
    set.prepare(f.tile);
    // The same job list took 500 ms on half the pixels: this tile should take 1000 ms.
    gpuJobTimingHistory().store(set.device(), set.key(), set.pixels() / 2, 500);
    // The advance counts the jobs up to the one the elapsed time falls into, and at least
    // the elapsed fraction.
    const auto expected = [&](double fraction, int64_t& job) {
        double sum = 0.0;
        job = -1;
        while (sum < fraction && job < set.predictedCount() - 1) sum += set.records()[static_cast<size_t>(++job)].cost;
        return 0.25 * std::max(sum, fraction);
    };
    int64_t job = 0;
    // 250 ms of the predicted 1000 ms is a fraction of 0.25, and the 900 ms below is 0.9.
    now = 250;
    set.advanceByTime();
    EXPECT_NEAR(f.progress.progress(), expected(0.25, job), 1e-6);
    EXPECT_EQ(set.shownIndex(), job);
    EXPECT_LT(f.progress.progress(), 0.25f);
    now = 900;
    set.advanceByTime();
    const double at900 = expected(0.9, job);
    EXPECT_NEAR(f.progress.progress(), at900, 1e-6);
    EXPECT_EQ(set.shownIndex(), job);
    now = 5000;  // past the prediction: no further advance
    set.advanceByTime();
    EXPECT_NEAR(f.progress.progress(), at900, 1e-6);
    EXPECT_LE(f.progress.progress(), 0.25f + 1e-6f);
    // Nothing was booked and no callback came, yet finish() adds what is missing from the share,
    // so a tile contributes exactly 0.25.
    set.finish();
    EXPECT_NEAR(f.progress.progress(), 0.25f, 1e-6);

    // A set without pixels finds nothing to compare with.
    TileFixture empty(3, 2, 0, 0, true);
    // Declared after the fixture so that it is destroyed first. A set that is still prepared
    // finishes in its destructor and then needs the fixture's progress.
    GPUJobSet none;
    none.prepare(empty.tile);
    none.advanceByTime();
    EXPECT_EQ(empty.progress.progress(), 0.0f);
}

// ---- completions on the fake back end ------------------------------------------------------

class GPUJobSetOnFake : public ::testing::Test {
protected:
    // Gives the test thread a bound device, which currentMemoryStack() and a set with a manager
    // rely on. The devices have to be acquired into job_ before bindThread() can use them.
    // Clearing the shared history keeps tests independent of their order.
    GPUJobSetOnFake() {
        gpuJobTimingHistory().clear();
        test::HarnessConfig config;
        config.opencl = test::devicesNamed({"Radeon"});
        harness_ = std::make_unique<test::ManagerHarness>(config);
        harness_->useAllDevices();
        bool failed = false, changed = false;
        harness_->manager.acquireJobDevices(job_, nullptr, nullptr, false, failed, changed);
        EXPECT_EQ(harness_->manager.bindThread(job_), GPUBindResult::Bound);
    }
    ~GPUJobSetOnFake() override {
        // The hook goes first because it holds references to locals of the test body, which are
        // gone by now. The thread is then unbound before its devices are released, the reverse of
        // the constructor.
        api().setCompletionHook({});
        harness_->manager.unbindThread();
        harness_->manager.releaseJobDevices(job_);
    }
    test::FakeGPUApi& api() { return *harness_->opencl; }
    GPUManager& manager() { return harness_->manager; }

    // Books every predicted job with an event.
    static void bookAll(GPUJobSet& set) {
        // Takes a copy of the predicted part first, since addJob() changes the set while the loop
        // runs.
        const std::vector<GPUJobRecord> records(set.records().begin(),
                                                set.records().begin() + set.predictedCount());
        for (const GPUJobRecord& r : records) set.addJob(static_cast<GPUJobKind>(r.kind), r.mode, r.pixels, 1, true);
    }

    std::unique_ptr<test::ManagerHarness> harness_;
    GPUJobDevices job_;
};

TEST_F(GPUJobSetOnFake, TheProgressGrowsByTheShareWhateverTheOrder) {
    for (uint32_t seed : {1u, 2u, 3u, 17u, 99u}) {
        SCOPED_TRACE(seed);
        // In manual mode completions are held back until the test delivers them, so it decides
        // their order and what happens before them.
        api().setCompletionMode(CompletionMode::Manual);
        TileFixture f(4, 3, 128, 128);
        f.tile.manager = &manager();
        GPUJobSet set;
        set.prepare(f.tile);
        EXPECT_EQ(set.device(), 1);
        bookAll(set);
        EXPECT_EQ(api().liveEvents(), set.count());
        // The callbacks run on the back end's thread, so the test drains them before it reads the
        // progress or the done index.
        api().deliverShuffled(seed);
        api().drainCompletions();
        // doneIndex() is the highest job completed, not the latest to arrive, so it ends at the
        // last job for each seed. The share is complete at this point, and finish() must not add
        // it a second time.
        EXPECT_EQ(set.doneIndex(), set.count() - 1);
        EXPECT_NEAR(f.progress.progress(), 0.25f, 1e-6);
        EXPECT_EQ(set.finish(), GPUWaitResult::Completed);
        EXPECT_NEAR(f.progress.progress(), 0.25f, 1e-6);
        EXPECT_EQ(api().liveEvents(), 0);
    }
}

TEST_F(GPUJobSetOnFake, ACompletionBelowTheLastCountedAddsNothing) {
    api().setCompletionMode(CompletionMode::Manual);
    TileFixture f(3, 1, 64, 64, true);
    f.tile.manager = &manager();
    GPUJobSet set;
    set.prepare(f.tile);
    ASSERT_GE(set.predictedCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Copied by value because the addJob() call that follows changes the set.
        const GPUJobRecord r = set.records()[static_cast<size_t>(i)];
        set.addJob(static_cast<GPUJobKind>(r.kind), r.mode, r.pixels, 1, true);
    }
    std::vector<float> seen;  // the progress before each callback
    // The hook runs before the callback counts its job, so seen[i] is the progress left by the i
    // callbacks before it.
    api().setCompletionHook([&] { seen.push_back(f.progress.progress()); });
    // Completing job 2 implies that jobs 0 and 1 are done, so it credits all three costs at once.
    // The late callbacks for 0 and 1 then have nothing to add.
    api().deliverInOrder({2, 0, 1});
    api().drainCompletions();
    const float firstThree =
        0.25f * (set.records()[0].cost + set.records()[1].cost + set.records()[2].cost);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], 0.0f);
    EXPECT_NEAR(seen[1], firstThree, 1e-6);
    EXPECT_EQ(seen[2], seen[1]);
    EXPECT_EQ(f.progress.progress(), seen[1]);
    EXPECT_EQ(set.doneIndex(), 2);
    // Only three of the predicted jobs were booked. finish() makes up the rest of the share.
    set.finish();
    EXPECT_NEAR(f.progress.progress(), 0.25f, 1e-6);
}

TEST_F(GPUJobSetOnFake, WithoutEventsNothingWaitsAndTheShareComesAtTheEnd) {
    api().setCompletionMode(CompletionMode::Manual);
    TileFixture f(4, 2, 96, 96);
    f.tile.manager = &manager();
    // Overrides the event request that bookAll() passes for each job, so there is no callback to
    // move the progress before finish().
    f.tile.noEvents = true;
    GPUJobSet set;
    set.prepare(f.tile);
    bookAll(set);
    EXPECT_EQ(api().liveEvents(), 0);
    EXPECT_EQ(f.progress.progress(), 0.0f);
    // Taken before finish() to show that, with no events to wait for, it returns Completed without
    // synchronising the device instead.
    const int synchronizations = api().synchronizeCalls();
    EXPECT_EQ(set.finish(), GPUWaitResult::Completed);
    EXPECT_EQ(api().synchronizeCalls(), synchronizations);
    EXPECT_NEAR(f.progress.progress(), 0.25f, 1e-6);
}

TEST_F(GPUJobSetOnFake, TheLastCompletionRecordsTheTilesTime) {
    std::atomic<int64_t> now{100};
    TileFixture f(3, 2, 96, 96, true);
    f.tile.manager = &manager();
    f.tile.clockMs = [&] { return now.load(); };
    api().setCompletionMode(CompletionMode::Manual);
    GPUJobSet set;
    set.prepare(f.tile);
    bookAll(set);
    // The clock must move before the delivery because the last callback reads it. Prepared at 100
    // and completed at 340, the tile is stored with 240 ms.
    now = 340;
    api().deliver();
    api().drainCompletions();
    set.finish();
    GPUJobTimingHistory::Entry entry;
    // The family is the device number, 1 in this fixture. The stored pixels are those of the full
    // tile, 96 * 96 = 9216, not a sum over its levels.
    ASSERT_TRUE(gpuJobTimingHistory().find(1, set.key(), set.pixels(), entry));
    EXPECT_EQ(entry.milliseconds, 240);
    EXPECT_EQ(entry.pixels, 96 * 96);
}

// finish() holds the render thread until a callback the back end still runs has returned.
TEST_F(GPUJobSetOnFake, FinishWaitsForADelayedCallback) {
    api().setCompletionMode(CompletionMode::Manual);
    TileFixture f(3, 1, 64, 64, true);
    f.tile.manager = &manager();
    GPUJobSet set;
    set.prepare(f.tile);
    bookAll(set);
    std::atomic<bool> entered{false}, release{false}, finished{false}, finishedWhileHeld{false};
    // Holds the back end's thread inside the first callback until the helper lets go. release
    // stays true afterwards, so later callbacks pass straight through.
    api().setCompletionHook([&] {
        entered = true;
        while (!release.load()) std::this_thread::yield();
    });
    // Delivery needs a second thread because this one blocks in finish(). The helper waits until a
    // callback is being held, samples finished, and only then releases it; sampling after the
    // release would prove nothing.
    std::thread helper([&] {
        api().deliver();
        while (!entered.load()) std::this_thread::yield();
        finishedWhileHeld = finished.load();
        release = true;
    });
    set.finish();
    finished = true;
    // Joined before the result is read, and before the flags that the helper refers to go out of
    // scope.
    helper.join();
    EXPECT_FALSE(finishedWhileHeld.load());
    EXPECT_NEAR(f.progress.progress(), 0.25f, 1e-6);
    EXPECT_EQ(set.doneIndex(), set.count() - 1);
    EXPECT_EQ(api().liveEvents(), 0);
}

TEST_F(GPUJobSetOnFake, FinishRunsAfterThePlaneFilteringThrew) {
    TileFixture f(4, 2, 96, 96);
    f.tile.manager = &manager();
    GPUJobSet set;
    set.prepare(f.tile);
    try {
        set.addJob(GPUJobKind::LevelPreparation, 4, 48, 48, true);
        // Armed after the first booking, so one event is live when the second addJob() throws.
        api().failOperation("createEvent");
        set.addJob(GPUJobKind::FirstBlockStage, 4, 48, 48, true);
        FAIL() << "the event should have failed";
    } catch (const GPUError&) {
        // finish() has to work from a handler with the list half booked: it releases the first
        // job's event, completes the share and leaves the set unprepared.
        set.finish();
    }
    EXPECT_NEAR(f.progress.progress(), 0.25f, 1e-6);
    EXPECT_EQ(api().liveEvents(), 0);
    EXPECT_FALSE(set.prepared());

    // A set left prepared finishes when it goes out of scope.
    {
        GPUJobSet scoped;
        scoped.prepare(f.tile);
        scoped.addJob(GPUJobKind::LevelPreparation, 4, 48, 48, true);
        EXPECT_EQ(api().liveEvents(), 1);
    }
    EXPECT_EQ(api().liveEvents(), 0);
}

TEST_F(GPUJobSetOnFake, BufferGroupsArePoppedOnEveryWayOut) {
    GrowingMemoryStackGPU& stack = *manager().currentMemoryStack();
    const int depth = stack.depth();
    GPUBuffer a, b, c;
    b.log2ElementSize = 2;
    try {
        // The three buffers share one level of the stack, so the depth grows by one. A buffer of
        // size 0 is accepted and stays empty.
        GPUBufferGroup group(stack, 0x4A01, {{&a, 1000}, {&b, 4096}, {&c, 0}});
        EXPECT_EQ(stack.depth(), depth + 1);
        EXPECT_FALSE(a.empty());
        EXPECT_FALSE(b.empty());
        EXPECT_TRUE(c.empty());
        EXPECT_EQ(b.byteOffset() % GrowingMemoryStackGPU::kAlignment, 0u);
        // Leaves the scope by an exception, so the pop has to come from the group's destructor
        // during unwinding.
        throw std::runtime_error("stage failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(stack.depth(), depth);
    {
        GPUBufferGroup group(stack, 0x4A02, {{&a, 64}});
        // Pops early. The destructor still runs at the end of the scope and must not pop a level
        // that belongs to someone else, hence the second depth check.
        group.release();
        EXPECT_EQ(stack.depth(), depth);
    }
    EXPECT_EQ(stack.depth(), depth);
    api().failOperation("mallocGPU");
    // When a constructor throws, the destructor of that object does not run, so the group must
    // undo its own push before the error leaves it.
    EXPECT_THROW(GPUBufferGroup(stack, 0x4A03, {{&a, uint64_t{64} << 20}}), GPUError);
    EXPECT_EQ(stack.depth(), depth);
}

// ---- PoCL ---------------------------------------------------------------------------------

TEST(GPUJobSetOnPoCL, MarkersAfterQueuedWorkCountTheWholeTile) {
    test::PoCLSession session;
    if (!session.ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    gpuJobTimingHistory().clear();
    GrowingMemoryStackGPU& stack = *session.manager().currentMemoryStack();
    GPUBuffer buffer;
    GPUBufferGroup group(stack, 0x4A0B, {{&buffer, 1 << 20}});
    // Declared before the set, so the source memory outlives the queued copies that finish() waits
    // for.
    std::vector<uint8_t> host(1 << 20, 7);

    TileFixture f(4, 2, 128, 128);
    f.tile.manager = &session.manager();
    // Removes the fixture's constant clock. The set still records a time without one, as the
    // lookup at the end shows.
    f.tile.clockMs = {};
    GPUJobSet set;
    set.prepare(f.tile);
    const std::vector<GPUJobRecord> records(set.records().begin(), set.records().begin() + set.predictedCount());
    for (const GPUJobRecord& r : records) {
        // Real work is queued ahead of each job's event, so an event can complete only after the
        // copy before it.
        session.api().memcpyHtoD(host.data(), buffer, host.size());
        set.addJob(static_cast<GPUJobKind>(r.kind), r.mode, r.pixels, 1, true);
    }
    EXPECT_EQ(set.finish(), GPUWaitResult::Completed);
    EXPECT_FALSE(set.waitFailed());
    EXPECT_EQ(set.doneIndex(), set.count() - 1);
    EXPECT_NEAR(f.progress.progress(), 0.25f, 1e-6);
    GPUJobTimingHistory::Entry entry;
    // Checks just that an entry exists, because the measured time depends on the machine.
    EXPECT_TRUE(gpuJobTimingHistory().find(set.device(), set.key(), set.pixels(), entry));
}

}  // namespace
}  // namespace brelka
