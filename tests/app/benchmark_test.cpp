// The benchmark's search and measurement on a test benchmark: runs take chosen times on an
// injected clock, the GPU devices come from a fake GPU layer, the CPU count is injected.
#include "app/benchmark.h"

#include "engine/profile/filter_instance.h"
#include "engine/runtime/system_info.h"
#include "engine/runtime/text.h"
#include "engine/runtime/thread_counts.h"
#include "support/fake_gpu_layer.h"
#include "support/test_benchmark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelka {
namespace {

using test::FakeGpuLayer;
using test::LogLines;
using test::ScopedGpuLayer;
using test::TestBenchmark;
using Lines = std::vector<std::string>;

// Device i is named by the letter 'A' + i and numbered i + 1, so devices(2) gives {"A", 1, 1} and
// {"B", 1, 2}. The 1 in the middle is the interface that the log header prints as OpenCL.
std::vector<FakeGpuLayer::Device> devices(int count) {
    std::vector<FakeGpuLayer::Device> list;
    for (int i = 0; i < count; ++i) list.push_back({std::string(1, static_cast<char>('A' + i)), 1, i + 1});
    return list;
}

// The engine thread count and the GPU layer's selection before a job, checked after it.
class SavedEngineState {
public:
    // Takes a layer that must outlive this object, since a reference is kept. saved_ is
    // initialised before this body runs, so it still holds the thread count from before the 5. The
    // 5 and the 55 percent are recognisable values that a job has to put back when it ends.
    explicit SavedEngineState(FakeGpuLayer& layer) : layer_(layer) {
        setFilterThreads(5);
        selection_ = layer.active;
        selection_.memoryPercent[0] = 55;
        layer.active = selection_;
    }
    // Puts back the thread count alone, because that is global to the process and would reach the
    // next test. The changed selection stays in the layer.
    ~SavedEngineState() { setFilterThreads(saved_); }
    // Call it after the job has returned. During a job the engine holds the thread count and
    // selection of the combination being run.
    void expectRestored() const {
        EXPECT_EQ(filterThreads(), 5);
        EXPECT_EQ(layer_.active, selection_);
    }

private:
    FakeGpuLayer& layer_;
    int64_t saved_ = filterThreads();
    GPUDeviceSelection selection_;
};

// The lines after a header without title (which ends with the empty line after the
// devices; plain text has the settings description in it).
Lines afterHeader(const LogLines& log, int devices, bool richText = false) {
    // Without a title the plain header has the settings description, two lines about the search,
    // an empty line, the CPU model, one line per device and a closing empty line, so 6 + devices.
    // Rich text lacks the description, so 5 + devices. A title would add two more lines, so logs
    // written with one must not be passed here.
    const size_t header = (richText ? 5 : 6) + static_cast<size_t>(devices);
    // A log that ends with its header gives an empty list. The comparison also keeps begin() +
    // header from running past the end when a log is shorter than expected.
    return log.lines.size() > header ? Lines(log.lines.begin() + header, log.lines.end()) : Lines();
}

// ---- the combination order ----

struct EnumerationCase {
    int64_t m;
    int n;
    // In the cases below 1 gives the CPU combinations, 2 the GPU ones, and 0 and 3 give both kinds
    // plus the mixed ones. Mode 3 also leaves out the lowest thread counts on larger CPUs.
    int mode;
    Lines skip;          // the skip line of mode 3, if any
    Lines combinations;  // descriptions in order
};

class Enumeration : public ::testing::TestWithParam<EnumerationCase> {};

// Checks one table row in two ways: the descriptions the search logs as it steps along, and the
// counts the benchmark works out for the same mode. Both have to agree, or the progress would not
// end where the search ends.
TEST_P(Enumeration, StepsThroughTheCombinationsInOrder) {
    const EnumerationCase& c = GetParam();
    ScopedGpuLayer layer(devices(c.n));
    TestBenchmark benchmark(c.m, true);
    // Two runs per combination, which is where the factor 2 in the run counts below comes from.
    // Warm-up runs are included in those counts.
    benchmark.total = 2;
    LogLines log;
    benchmark.detectBest(log.function(), std::nullopt, c.mode);

    Lines described;
    // A description is logged as the open start of a line, such as "1 core: ", and the speed
    // follows later. Cutting two characters removes the colon and the space.
    for (const std::string& d : log.descriptions) described.push_back(d.substr(0, d.size() - 2));
    EXPECT_EQ(described, c.combinations);
    EXPECT_EQ(benchmark.combinationCount(c.mode), static_cast<int64_t>(c.combinations.size()));
    EXPECT_EQ(benchmark.countRuns(c.mode, false), 2 * static_cast<int64_t>(c.combinations.size()));
    EXPECT_EQ(benchmark.completedRuns(), 2 * static_cast<int64_t>(c.combinations.size()));

    const Lines body = afterHeader(log, c.n, true);
    // Has to be an ASSERT: the next statement forms body.begin() + skip.size(), which would be
    // past the end for a shorter body.
    ASSERT_GE(body.size(), c.skip.size());
    EXPECT_EQ(Lines(body.begin(), body.begin() + static_cast<long>(c.skip.size())), c.skip);
    if (c.combinations.empty()) {
        EXPECT_TRUE(body.empty());  // no line after the header, no "Best combination"
    } else {
        // rfind with position 0 can match at the very start only, so this is a "starts with" test.
        // The speed behind the prefix is left open.
        EXPECT_EQ(body.back().rfind("Best combination: ", 0), 0u) << body.back();
    }
}

// CPU only combinations come first, then GPU only, then mixed ones, each device set going through
// its thread counts before the next set. Without devices the "CPU only" wrapping is dropped. A
// mixed combination needs more threads than devices: with A and B it starts at 3 cores, so 2 cores
// and 2 devices give none for the pair. One core with two devices also has no "GPU only" entry for
// the pair. In mode 3 the CPU counts start at 1 for 3 and 4 cores, at 2 for 5 and 6, and at 3 for
// 12.
INSTANTIATE_TEST_SUITE_P(
    Benchmark, Enumeration,
    ::testing::Values(
        EnumerationCase{4, 0, 3, {}, {"1 core", "2 cores", "3 cores", "4 cores"}},
        EnumerationCase{6, 0, 3, {"Skipping CPU only mode with 1 core"},
                        {"2 cores", "3 cores", "4 cores", "5 cores", "6 cores"}},
        EnumerationCase{12, 0, 3, {"Skipping CPU only modes with 1 - 2 cores"},
                        {"3 cores", "4 cores", "5 cores", "6 cores", "7 cores", "8 cores", "9 cores",
                         "10 cores", "11 cores", "12 cores"}},
        EnumerationCase{3, 0, 0, {}, {"1 core", "2 cores", "3 cores"}},
        EnumerationCase{3, 0, 1, {}, {"1 core", "2 cores", "3 cores"}},
        EnumerationCase{3, 0, 2, {}, {}},
        EnumerationCase{2, 2, 0, {},
                        {"CPU only (1 core)", "CPU only (2 cores)", "GPU only (Name of A)",
                         "GPU only (Name of B)", "GPU only (Name of A, Name of B)",
                         "CPU (2 cores) and GPU (Name of A)", "CPU (2 cores) and GPU (Name of B)"}},
        EnumerationCase{2, 2, 1, {}, {"CPU only (1 core)", "CPU only (2 cores)"}},
        EnumerationCase{2, 2, 2, {},
                        {"GPU only (Name of A)", "GPU only (Name of B)", "GPU only (Name of A, Name of B)"}},
        EnumerationCase{1, 2, 0, {}, {"CPU only (1 core)", "GPU only (Name of A)", "GPU only (Name of B)"}},
        EnumerationCase{3, 1, 3, {},
                        {"CPU only (1 core)", "CPU only (2 cores)", "CPU only (3 cores)", "GPU only (Name of A)",
                         "CPU (2 cores) and GPU (Name of A)", "CPU (3 cores) and GPU (Name of A)"}},
        EnumerationCase{5, 2, 3, {"Skipping CPU only mode with 1 core"},
                        {"CPU only (2 cores)", "CPU only (3 cores)", "CPU only (4 cores)", "CPU only (5 cores)",
                         "GPU only (Name of A)", "GPU only (Name of B)", "GPU only (Name of A, Name of B)",
                         "CPU (2 cores) and GPU (Name of A)", "CPU (3 cores) and GPU (Name of A)",
                         "CPU (4 cores) and GPU (Name of A)", "CPU (5 cores) and GPU (Name of A)",
                         "CPU (2 cores) and GPU (Name of B)", "CPU (3 cores) and GPU (Name of B)",
                         "CPU (4 cores) and GPU (Name of B)", "CPU (5 cores) and GPU (Name of B)",
                         "CPU (3 cores) and GPU (Name of A, Name of B)",
                         "CPU (4 cores) and GPU (Name of A, Name of B)",
                         "CPU (5 cores) and GPU (Name of A, Name of B)"}}),
    [](const ::testing::TestParamInfo<EnumerationCase>& info) {
        // The names must be unique within the suite and made of letters, digits and underscores,
        // for example M2_N2_mode0. A second row with the same three numbers would need another
        // part in its name.
        return "M" + std::to_string(info.param.m) + "_N" + std::to_string(info.param.n) + "_mode" +
               std::to_string(info.param.mode);
    });

// One run per combination and no warm-up make the index in runs equal to the position in the
// search order: 0 and 1 are CPU only, 2 to 4 are A, B and the pair, 5 and 6 are two cores with A
// and with B.
TEST(BenchmarkEnumeration, EachCombinationRunsWithItsThreadsAndDevices) {
    ScopedGpuLayer layer(devices(2));
    TestBenchmark benchmark(2, true);
    benchmark.total = 1;
    benchmark.warmUp = 0;
    // The temporary log lives until the end of this statement. That is long enough because
    // detectBest runs the whole search before it returns.
    benchmark.detectBest(LogLines().function(), std::nullopt, kBenchmarkAll);
    // An ASSERT, since the checks below index up to element 6.
    ASSERT_EQ(benchmark.runs.size(), 7u);
    // GPU only runs with the maximum thread count and the use-only-GPU flag.
    EXPECT_EQ(benchmark.runs[4].threads, 2);
    EXPECT_EQ(benchmark.runs[4].selection.count, 2);
    EXPECT_EQ(benchmark.runs[4].selection.useOnlyGPU, 1);
    EXPECT_EQ(benchmark.runs[6].threads, 2);
    EXPECT_EQ(benchmark.runs[6].selection.use[1], 1);
    EXPECT_EQ(benchmark.runs[6].selection.useOnlyGPU, 0);
}

// ---- measuring ----

struct MedianCase {
    const char* name;
    std::vector<int64_t> microseconds;  // per run
    // The first warmUp runs are carried out and then left out of the median.
    int64_t warmUp;
    // In frames per second; 0 stands for "no speed measured".
    float speed;
};

class Median : public ::testing::TestWithParam<MedianCase> {};

// Measures with run times taken from the table. The speed of a run is its frames divided by its
// time, and the result is the median over the runs that count.
TEST_P(Median, OfTheRunsAfterTheWarmUp) {
    const MedianCase& c = GetParam();
    ScopedGpuLayer layer;
    TestBenchmark benchmark(4);
    // One run per listed time, so run.index, which starts at 0, stays inside the vector in the
    // callback below.
    benchmark.total = static_cast<int64_t>(c.microseconds.size());
    benchmark.warmUp = c.warmUp;
    // With 2 frames a run of 4000 us gives 2 / 4000 * 1000000 = 500 fps.
    benchmark.frames = 2.0f;
    benchmark.runMicroseconds = [&](const TestBenchmark::Run& run) {
        return c.microseconds[static_cast<size_t>(run.index)];
    };
    benchmark.measure();
    EXPECT_FLOAT_EQ(benchmark.bestSpeed(), c.speed);
    EXPECT_FALSE(benchmark.gpuErrorOccurred());
}

// The five-run row shows that the warm-up is left out. Its first run of 100 us would be 20000 fps;
// counted in, the sorted speeds would be 500, 1000, 2000, 4000, 20000 with the median 2000.
// Without it four values remain, and the lower middle one is 1000.
INSTANTIATE_TEST_SUITE_P(Benchmark, Median,
                         ::testing::Values(
                             // after the warm-up: 500, 2000, 1000 fps
                             MedianCase{"OddCount", {100, 4000, 1000, 2000}, 1, 1000.0f},
                             // 500, 2000, 1000, 4000 fps: the lower of the two middle values
                             MedianCase{"EvenCountTakesTheLowerMiddle", {100, 4000, 1000, 2000, 500}, 1, 1000.0f},
                             MedianCase{"OneRun", {3000}, 0, 2000.0f / 3000.0f * 1000.0f},
                             // as many runs as the warm-up: no speed
                             MedianCase{"OnlyWarmUpRuns", {1000, 1000}, 2, 0.0f},
                             // a run that takes no time counts as 1 microsecond
                             MedianCase{"RunWithoutTime", {0}, 0, 2000000.0f}),
                         [](const ::testing::TestParamInfo<MedianCase>& info) { return info.param.name; });

// A measurement takes its threads and devices from setParams, here 3 threads and device B, and
// does not step through combinations. The engine state must be back to its old values afterwards.
TEST(BenchmarkMeasure, UsesTheConfiguredCombinationAndReportsProgress) {
    ScopedGpuLayer layer(devices(2));
    SavedEngineState saved(*layer);
    TestBenchmark benchmark(8);
    ProcessingParams params;
    params.kind = ProcessingKind::CpuAndGpu;
    params.threads = 3;
    params.selection.use[1] = 1;
    // use[] was written directly, so the selection's count has to be brought in line with it
    // before the selection is handed on.
    params.selection.recount();
    benchmark.setParams(params);
    benchmark.total = 4;
    std::vector<float> progress;
    benchmark.onRun = [&](TestBenchmark& b, const TestBenchmark::Run&) {
        // Half of the current run is done, so the job's progress is (index + 0.5) / 4: 0.125 for
        // run 0 and 0.875 for run 3. These fractions are exact in binary, which is why the list
        // can be compared with ==.
        b.filter().setProgress(0.5f);
        progress.push_back(b.progress());
    };
    benchmark.measure();
    ASSERT_EQ(benchmark.runs.size(), 4u);
    EXPECT_EQ(benchmark.runs[0].threads, 3);
    EXPECT_EQ(benchmark.runs[0].selection, params.selection);
    EXPECT_EQ(progress, (std::vector<float>{0.125f, 0.375f, 0.625f, 0.875f}));
    EXPECT_FLOAT_EQ(benchmark.bestSpeed(), 1000.0f);
    EXPECT_EQ(benchmark.progress(), 0.0f);  // idle
    // Preparing and finishing happen once per job, not once per run.
    EXPECT_EQ(benchmark.prepared, 1);
    EXPECT_EQ(benchmark.finished, 1);
    saved.expectRestored();
}

// An error in one run ends the measurement, and the runs before it give no speed either. The
// engine state is restored on this path too.
TEST(BenchmarkMeasure, GpuErrorGivesNoSpeed) {
    ScopedGpuLayer layer;
    SavedEngineState saved(*layer);
    TestBenchmark benchmark(4);
    benchmark.total = 5;
    benchmark.onRun = [](TestBenchmark& b, const TestBenchmark::Run& run) {
        if (run.index == 1) b.filter().setGpuFailed();
    };
    benchmark.measure();
    EXPECT_TRUE(benchmark.gpuErrorOccurred());
    EXPECT_EQ(benchmark.bestSpeed(), 0.0f);
    // Run 0 and the failing run 1; runs 2 to 4 are not started.
    EXPECT_EQ(benchmark.runs.size(), 2u);
    EXPECT_EQ(benchmark.completedRuns(), 5);  // the runs not done count as done
    saved.expectRestored();

    // The next measurement starts without the error.
    benchmark.onRun = nullptr;
    benchmark.measure();
    EXPECT_FALSE(benchmark.gpuErrorOccurred());
    EXPECT_FLOAT_EQ(benchmark.bestSpeed(), 1000.0f);
}

// The stop request arrives during run 2. That run is still recorded, the two after it are not
// started, and the request stays visible when the job has ended.
TEST(BenchmarkMeasure, StoppedMeasurementGivesNoSpeed) {
    ScopedGpuLayer layer;
    SavedEngineState saved(*layer);
    TestBenchmark benchmark(4);
    benchmark.total = 5;
    benchmark.onRun = [](TestBenchmark& b, const TestBenchmark::Run& run) {
        if (run.index == 2) b.stop();
    };
    benchmark.measure();
    EXPECT_TRUE(benchmark.stopRequested());
    EXPECT_EQ(benchmark.bestSpeed(), 0.0f);
    EXPECT_EQ(benchmark.runs.size(), 3u);
    saved.expectRestored();
}

// ---- the search's results ----

TEST(BenchmarkSearch, FastestCombinationWinsAndEqualSpeedsKeepTheEarlier) {
    ScopedGpuLayer layer(devices(1));
    TestBenchmark benchmark(3);
    benchmark.warmUp = 0;
    benchmark.total = 1;
    // 1 core: 1000 us, 2 cores: 500 us, 3 cores: 500 us, GPU only: 2000 us, then 1000 us.
    benchmark.runMicroseconds = [](const TestBenchmark::Run& run) -> int64_t {
        // GPU combinations are told apart by the selection, since GPU only runs carry a thread
        // count as well. One frame per run turns 500 us into 2000 fps and 2000 us into 500 fps.
        if (run.selection.count > 0) return run.selection.useOnlyGPU ? 2000 : 1000;
        return run.threads == 1 ? 1000 : 500;
    };
    LogLines log;
    benchmark.detectBest(log.function(), std::nullopt, kBenchmarkAll);
    EXPECT_FLOAT_EQ(benchmark.bestSpeed(), 2000.0f);
    EXPECT_EQ(benchmark.bestParams().kind, ProcessingKind::CpuOnly);
    // 2 and 3 cores both reach 2000 fps. The best is replaced only by a higher speed, so the first
    // of the two stays.
    EXPECT_EQ(benchmark.bestParams().threads, 2);
    const Lines body = afterHeader(log, 1);
    EXPECT_EQ(body, (Lines{"CPU only (1 core): 1000.0 fps", "CPU only (2 cores): 2000.0 fps",
                           "CPU only (3 cores): 2000.0 fps", "GPU only (Name of A): 500.0 fps",
                           "CPU (2 cores) and GPU (Name of A): 1000.0 fps",
                           "CPU (3 cores) and GPU (Name of A): 1000.0 fps", "",
                           "Best combination: CPU only (2 cores): 2000.0 fps"}));
}

// Runs three searches on one benchmark: one where every speed is 0, one with a clear winner, and
// one without counted runs. A search without a usable speed sets the best speed to 0 but keeps the
// best parameters from before.
TEST(BenchmarkSearch, WithoutAnySpeedThePreviousBestStays) {
    ScopedGpuLayer layer;
    TestBenchmark benchmark(2);
    benchmark.warmUp = 0;
    benchmark.total = 1;
    // A copy taken before the first search, as the value to compare with when that search finds
    // nothing.
    const ProcessingParams constructed = benchmark.bestParams();
    benchmark.frames = 0.0f;  // every speed 0: never best
    LogLines first;
    benchmark.detectBest(first.function(), std::nullopt, kBenchmarkCpuOnly);
    EXPECT_EQ(benchmark.bestSpeed(), 0.0f);
    EXPECT_EQ(benchmark.bestParams().threads, constructed.threads);
    // The combinations are still logged with 0.0 fps, but neither the empty line nor the "Best
    // combination" line follows.
    EXPECT_EQ(afterHeader(first, 0), (Lines{"1 core: 0.0 fps", "2 cores: 0.0 fps"}));

    benchmark.frames = 1.0f;
    // 2 threads take 100 us and reach 10000 fps against 1000 fps for one thread, so this search
    // does set the best parameters.
    benchmark.runMicroseconds = [](const TestBenchmark::Run& run) { return run.threads == 2 ? 100 : 1000; };
    benchmark.detectBest(LogLines().function(), std::nullopt, kBenchmarkCpuOnly);
    EXPECT_EQ(benchmark.bestParams().threads, 2);

    // A search whose only run count equals the warm-up measures nothing.
    benchmark.warmUp = 1;
    LogLines none;
    benchmark.detectBest(none.function(), std::nullopt, kBenchmarkCpuOnly);
    EXPECT_EQ(benchmark.bestSpeed(), 0.0f);
    EXPECT_EQ(benchmark.bestParams().threads, 2);
    // With position 0, npos means that the line does not start with the prefix.
    for (const std::string& line : none.lines) EXPECT_EQ(line.rfind("Best combination: ", 0), std::string::npos);
}

// ---- failures ----

TEST(BenchmarkSearch, GpuErrorCountsTheRestAndGoesOn) {
    ScopedGpuLayer layer(devices(2));
    SavedEngineState saved(*layer);
    TestBenchmark benchmark(2);
    benchmark.total = 4;
    // The condition holds for B alone and not for the pair, so the search has a working
    // combination both before and after the failing one.
    benchmark.onRun = [](TestBenchmark& b, const TestBenchmark::Run& run) {
        // The second device fails in its first run.
        if (run.selection.use[1] != 0 && run.selection.use[0] == 0) b.filter().setGpuFailed();
    };
    LogLines log;
    benchmark.detectBest(log.function(), std::nullopt, kBenchmarkGpuOnly);
    // A and the pair both reach 1000 fps, and the earlier one is reported. That the pair gets a
    // speed at all shows that B's error does not carry over to the next combination.
    EXPECT_EQ(afterHeader(log, 2), (Lines{"GPU only (Name of A): 1000.0 fps", "GPU only (Name of B): error",
                                          "GPU only (Name of A, Name of B): 1000.0 fps", "",
                                          "Best combination: GPU only (Name of A): 1000.0 fps"}));
    // Three combinations of four runs are 12. The three runs skipped after B's error are counted
    // as completed, so the progress still reaches its end.
    EXPECT_EQ(benchmark.completedRuns(), benchmark.countRuns(kBenchmarkGpuOnly, false));
    // 4 runs for A, 1 for B and 4 for the pair.
    EXPECT_EQ(benchmark.runs.size(), 9u);
    EXPECT_FALSE(benchmark.gpuErrorOccurred());  // a search reports errors in its log only
    EXPECT_FALSE(benchmark.stopRequested());
    saved.expectRestored();
}

// The layer refuses to change the selection, so the first combination cannot be set up. Unlike an
// error inside a run, this ends the whole search, sets the stop request and is explained in the
// log.
TEST(BenchmarkSearch, RefusedSelectionStops) {
    ScopedGpuLayer layer(devices(1));
    SavedEngineState saved(*layer);
    layer->refuseSelections = true;
    TestBenchmark benchmark(2);
    LogLines log;
    benchmark.detectBest(log.function(), std::nullopt, kBenchmarkGpuOnly);
    EXPECT_EQ(afterHeader(log, 1), (Lines{"GPU only (Name of A): error",
                                          "Could not change parameters - filtration is in progress",
                                          "Detection of best combination terminated"}));
    EXPECT_TRUE(benchmark.stopRequested());
    EXPECT_TRUE(benchmark.runs.empty());
    // The finishing step also runs for a job that has measured nothing.
    EXPECT_EQ(benchmark.finished, 1);
    saved.expectRestored();
}

// A device set changed from elsewhere ends the whole search, whereas a failed device costs only
// its own combination. B is first used in the second combination, so A has its speed by then and
// the pair is not tried.
TEST(BenchmarkSearch, GpuBusyStops) {
    ScopedGpuLayer layer(devices(2));
    SavedEngineState saved(*layer);
    TestBenchmark benchmark(2);
    benchmark.onRun = [](TestBenchmark& b, const TestBenchmark::Run& run) {
        if (run.selection.use[1] != 0) b.filter().setDeviceSetChanged(true);
    };
    LogLines log;
    benchmark.detectBest(log.function(), std::nullopt, kBenchmarkGpuOnly);
    EXPECT_EQ(afterHeader(log, 2),
              (Lines{"GPU only (Name of A): 1000.0 fps", "GPU only (Name of B): error",
                     "GPU busy - filtration is in progress", "Detection of best combination terminated"}));
    EXPECT_TRUE(benchmark.stopRequested());
    saved.expectRestored();
}

TEST(BenchmarkSearch, StopMidSearchPublishesNoResult) {
    ScopedGpuLayer layer;
    SavedEngineState saved(*layer);
    TestBenchmark benchmark(4);
    benchmark.onRun = [](TestBenchmark& b, const TestBenchmark::Run& run) {
        // run.index starts again at 0 for each combination, so this is the second run with 2
        // threads.
        if (run.threads == 2 && run.index == 1) {
            b.stop();
            // The engine sees the stop through the filter instance.
            EXPECT_TRUE(b.filter().cancelRequested());
        }
    };
    LogLines log;
    benchmark.detectBest(log.function(), std::nullopt, kBenchmarkCpuOnly);
    EXPECT_EQ(afterHeader(log, 0),
              (Lines{"1 core: 1000.0 fps", "2 cores: terminated", "Detection of best combination terminated"}));
    // All 3 runs with one core and 2 of the 3 with two cores.
    EXPECT_EQ(benchmark.runs.size(), 5u);
    saved.expectRestored();

    // Stopped during the preparation: nothing is measured.
    benchmark.onRun = nullptr;
    // The list collects runs over all jobs of this benchmark, so it is emptied before the second
    // search.
    benchmark.runs.clear();
    LogLines early;
    benchmark.detectBest(
        [&](Benchmark& b, const std::string& line, bool end) {
            // This header line is logged before the first run. Stopping from inside the log
            // callback therefore reaches the search while it is still preparing.
            if (line == "Detecting the best combination of performance settings:") b.stop();
            early.function()(b, line, end);
        },
        std::nullopt, kBenchmarkCpuOnly);
    EXPECT_TRUE(benchmark.runs.empty());
    EXPECT_EQ(early.lines.back(), "Detection of best combination terminated");
    // One for each of the two searches, including the one stopped before its first run.
    EXPECT_EQ(benchmark.finished, 2);
    saved.expectRestored();
}

// Calls setParams, detectBest and measure from inside a running job. All three have to return
// without effect, which the unchanged counts and parameters show.
TEST(BenchmarkJobs, StartsWhileBusyAreIgnored) {
    ScopedGpuLayer layer;
    TestBenchmark benchmark(2);
    LogLines log;
    int nested = 0;
    benchmark.onRun = [&](TestBenchmark& b, const TestBenchmark::Run&) {
        // Only the first run makes the nested calls. This also bounds the recursion, should a
        // nested start ever get through.
        if (nested++ > 0) return;
        EXPECT_EQ(b.busy(), BenchmarkBusy::Searching);
        ProcessingParams other;
        // A thread count that this 2 core benchmark does not use itself, so it is easy to
        // recognise if it gets into the parameters.
        other.threads = 99;
        b.setParams(other);
        b.detectBest(log.function(), std::nullopt, kBenchmarkAll);
        b.measure();
        EXPECT_EQ(b.prepared, 1);
        EXPECT_EQ(b.busy(), BenchmarkBusy::Searching);
    };
    benchmark.detectBest(log.function(), std::nullopt, kBenchmarkCpuOnly);
    EXPECT_EQ(benchmark.prepared, 1);
    // 2 combinations of 3 runs each; nested jobs would have added theirs.
    EXPECT_EQ(benchmark.runs.size(), 6u);
    EXPECT_NE(benchmark.params().threads, 99);
    EXPECT_EQ(benchmark.busy(), BenchmarkBusy::Idle);
}

// There is no device, so the search has 0 runs and its progress would be 0 divided by 0. It has to
// be reported as 0; a NaN would fail the comparison.
TEST(BenchmarkJobs, SearchWithoutCombinationsHasNoProgress) {
    ScopedGpuLayer layer;
    TestBenchmark benchmark(4);
    EXPECT_EQ(benchmark.countRuns(kBenchmarkGpuOnly, false), 0);
    // Outside the range of a progress, so the final check also proves that the log callback was
    // called.
    float seen = -1.0f;
    benchmark.detectBest(
        [&](Benchmark& b, const std::string&, bool) { seen = b.progress(); }, std::nullopt, kBenchmarkGpuOnly);
    EXPECT_EQ(seen, 0.0f);
}

// ---- the log header ----

TEST(BenchmarkHeader, LineByLine) {
    ScopedGpuLayer layer({{"A", 1, 1}, {"B", 1, 2}, {"C", 2, 3}});
    // Total and available bytes, whether the available amount is known, and whether the total is
    // unknown. 8ull << 30 bytes are printed as 8192 MB; the ull suffix keeps the shift out of int,
    // which it would overflow.
    layer->memory[0] = {8ull << 30, 6ull << 30, true, false};
    // The available amount is marked as not known, so its huge value must not appear in the log.
    layer->memory[1] = {4ull << 30, ~0ull, false, false};
    layer->memory[2] = {0, 0, false, true};
    TestBenchmark benchmark(4);
    ProcessingParams params = benchmark.params();
    // The percentage is printed for a device even if it is not selected; the other two show the
    // 100 they start with.
    params.selection.memoryPercent[1] = 60;
    benchmark.setParams(params);
    LogLines log;
    benchmark.detectBest(log.function(), std::string("Brelka Video 5.6.1 (host Test)"), kBenchmarkCpuOnly);
    // 12 lines are 2 for the title, 6 + 3 for the header and the first combination. The ASSERT
    // protects the iterator range below.
    ASSERT_GE(log.lines.size(), 12u);
    EXPECT_EQ(Lines(log.lines.begin(), log.lines.begin() + 12),
              (Lines{"Brelka Video 5.6.1 (host Test) (MacOS)", "", "Test settings (full)",
                     "Detecting the best combination of performance settings:",
                     "running the test data set on up to 4 CPU cores and on up to 3 GPUs", "",
                     "CPU Model: " + trimSpaces(systemInfo().brand),
                     "GPU 1: Name of A (OpenCL): 8192 MB total (6144 MB currently available), using up to 100%",
                     "GPU 2: Name of B (OpenCL): 4096 MB total, using up to 60%",
                     "GPU 3: Name of C (Metal): ? MB total, using up to 100%", "", "CPU only (1 core): 1000.0 fps"}));
    EXPECT_GE(benchmark.prepared, 1);
}

// One core and one device switch the texts to "core" and "GPU" without the plural s. Rich text
// leaves out the settings description, and without a title the log starts with the search line.
// Interface 0 is printed as CUDA.
TEST(BenchmarkHeader, SingularCountsRichTextAndNoTitle) {
    ScopedGpuLayer layer({{"A", 0, 1}});
    layer->memory[0] = {1ull << 30, 1ull << 29, true, false};
    TestBenchmark benchmark(1, true);
    LogLines log;
    benchmark.detectBest(log.function(), std::nullopt, kBenchmarkCpuOnly);
    ASSERT_GE(log.lines.size(), 6u);
    EXPECT_EQ(Lines(log.lines.begin(), log.lines.begin() + 6),
              (Lines{"Detecting the best combination of performance settings:",
                     "running the test data set on up to 1 CPU core and on up to 1 GPU", "",
                     "CPU Model: " + trimSpaces(systemInfo().brand),
                     "GPU 1: Name of A (CUDA): 1024 MB total (512 MB currently available), using up to 100%", ""}));

    // The preparation bound the filter instance to the benchmark's objects.
    EXPECT_TRUE(benchmark.filter().benchmarkMode());
    // Compares addresses: the filter must work on the benchmark's own profile and settings, not on
    // copies.
    EXPECT_EQ(benchmark.filter().profile(), &benchmark.noiseProfile());
    EXPECT_EQ(benchmark.filter().storedSettings(), &benchmark.filterSettings());
}

// ---- the configuration key ----

TEST(BenchmarkKey, FollowsSelectionThreadsAndSettings) {
    ScopedGpuLayer layer(devices(2));
    TestBenchmark benchmark(4);
    ProcessingParams params = benchmark.params();
    params.threads = 3;
    benchmark.setParams(params);
    const uint64_t base = benchmark.configurationKey();

    params.threads = 4;
    benchmark.setParams(params);
    EXPECT_NE(benchmark.configurationKey(), base);

    // GPU only: the thread count does not matter.
    params.selection.use[0] = 1;
    params.selection.recount();
    // Has to be set before the key is taken. With this flag the runs use the maximum thread count
    // whatever params.threads says, so 4 and 1 must give the same key.
    params.selection.useOnlyGPU = 1;
    benchmark.setParams(params);
    const uint64_t gpuOnly = benchmark.configurationKey();
    params.threads = 1;
    benchmark.setParams(params);
    EXPECT_EQ(benchmark.configurationKey(), gpuOnly);

    params.selection.memoryPercent[0] = 50;
    benchmark.setParams(params);
    EXPECT_NE(benchmark.configurationKey(), gpuOnly);

    // The filter settings are stored apart from the processing parameters, so a fresh key is taken
    // to show that they enter it as well.
    const uint64_t before = benchmark.configurationKey();
    UserFilterParameters settings = benchmark.filterSettings();
    settings.temporalRadius += 1;
    benchmark.setFilterSettings(settings);
    EXPECT_NE(benchmark.configurationKey(), before);
}

}  // namespace
}  // namespace brelka
