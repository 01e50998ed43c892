/*
 * Checks the jobs that analyse several planes in parallel, with the direct analyseNoise call as
 * the yardstick. runNoiseAnalysisJobs takes a kind, a number of scales, a list of planes with
 * their records and a limit on how many passes run at once. It finds the pass function in the
 * instance's job table, which lets a test put a counting function in its place. A single pass can
 * also be set up by hand with setNoiseAnalysisPass and a semaphore. Passes report completion, not
 * success, so results have to be read from the records.
 */
#include "engine/profile/building/noise_analysis_jobs.h"

#include "engine/core/noise_parameters.h"
#include "engine/runtime/locks.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/filter/spatial/spatial_noise_levels.h"
#include "engine/profile/filter_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace brelka {
namespace {

constexpr int kPlanes = 6;

// Six planes of different sizes, brightness and noise.
struct Planes {
    // Plane k is 96 + 16k by 80 + 8k with mean 40 + 30k and sigma 2 + k, so plane 5 is 176 x 120
    // with mean 190 and sigma 7. As no two planes match, a record written for the wrong plane
    // shows up. The seeds are fixed, but the tests compare results within one run rather than with
    // stored numbers.
    std::array<std::vector<float>, kPlanes> data;
    std::array<int64_t, kPlanes> width{};
    std::array<int64_t, kPlanes> height{};
    Planes() {
        for (int k = 0; k < kPlanes; ++k) {
            width[static_cast<size_t>(k)] = 96 + 16 * k;
            height[static_cast<size_t>(k)] = 80 + 8 * k;
            std::mt19937 engine(100 + k);
            std::normal_distribution<float> normal(40.0f + 30.0f * k, 2.0f + k);
            data[static_cast<size_t>(k)].resize(static_cast<size_t>(width[static_cast<size_t>(k)] * height[static_cast<size_t>(k)]));
            for (float& v : data[static_cast<size_t>(k)]) v = normal(engine);
        }
    }
};

// Compares the whole record byte for byte, so entries the analysis leaves unset must agree as
// well.
bool sameRecord(const NoiseParameters& a, const NoiseParameters& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

TEST(NoiseAnalysisJobs, TheEngineTableRunsKindsSevenAndEight) {
    // The table is indexed by kind, so an entry out of place would run the wrong analysis without
    // any error.
    EXPECT_EQ(engineJobTable()[static_cast<size_t>(EngineJobKind::FrameNoiseAnalysis)], &runFrameNoiseAnalysisJob);
    EXPECT_EQ(engineJobTable()[static_cast<size_t>(EngineJobKind::AreaCandidateAnalysis)], &runAreaNoiseAnalysisJob);
}

TEST(NoiseAnalysisJobs, OneOrAllThreadsGiveTheSameRecordsAsADirectAnalysis) {
    const Planes planes;
    for (const EngineJobKind kind : {EngineJobKind::FrameNoiseAnalysis, EngineJobKind::AreaCandidateAnalysis}) {
        const bool level = kind == EngineJobKind::FrameNoiseAnalysis;
        std::array<NoiseParameters, kPlanes> direct;
        for (int k = 0; k < kPlanes; ++k) {
            GrowingMemoryStack stack;
            const auto ki = static_cast<size_t>(k);
            // Planes 4 and 5 are analysed with the colour difference offset. The jobs below must
            // pass the same offset for the same planes, or the records differ.
            const float offset = k >= 4 ? kColourDifferenceOffset : 0.0f;
            ASSERT_TRUE(analyseNoise(planes.data[ki].data(), planes.width[ki], planes.height[ki],
                                     level ? levelAnalysisOptions(5, offset) : areaAnalysisOptions(5, offset), direct[ki],
                                     stack));
        }
        for (const int64_t concurrent : {int64_t{1}, int64_t{kPlanes}}) {
            FilterInstance instance;
            std::array<NoiseParameters, kPlanes> records;
            std::array<GrowingMemoryStack, kPlanes> stacks;
            std::array<NoiseAnalysisPlane, kPlanes> jobs;
            for (int k = 0; k < kPlanes; ++k) {
                const auto ki = static_cast<size_t>(k);
                // The direct records started fresh, so any of these old values that a job fails to
                // replace breaks the byte comparison.
                std::fill(std::begin(records[ki].analysis), std::end(records[ki].analysis), 55.0f);  // stale
                // Even planes bring their own stack and odd ones pass null, which covers both ways
                // of running a pass.
                jobs[ki] = NoiseAnalysisPlane{planes.data[ki].data(), planes.width[ki], planes.height[ki], &records[ki],
                                              k >= 4 ? kColourDifferenceOffset : 0.0f, k % 2 == 0 ? &stacks[ki] : nullptr};
            }
            ASSERT_TRUE(runNoiseAnalysisJobs(instance.stageHandle(), kind, 5, jobs, concurrent));
            // There is one job thread per plane even when the limit is 1; the limit holds passes
            // back instead of lowering the number of threads.
            EXPECT_EQ(instance.jobThreads().size(), size_t{kPlanes});
            for (int k = 0; k < kPlanes; ++k) {
                EXPECT_TRUE(sameRecord(records[static_cast<size_t>(k)], direct[static_cast<size_t>(k)]))
                    << "kind " << int(kind) << ", " << concurrent << " at a time, plane " << k;
                // A stack handed to a job must come back with everything popped.
                EXPECT_EQ(stacks[static_cast<size_t>(k)].pushCount(), 0);
            }
            // Only the level analysis writes the filter's values.
            EXPECT_EQ(readLevelNoise(records[0], 1, 0).magnitudeSet, level);
        }
    }
}

// Counts the passes running at once around the engine's own body.
std::atomic<int> running{0};
std::atomic<int> mostRunning{0};
// Stands in the job table as a plain function, so its counters live at namespace scope.
bool countingPass(EngineJobThread& job) {
    const int now = running.fetch_add(1) + 1;
    int seen = mostRunning.load();
    // Raises the maximum to now unless another thread has stored a higher one. A failed exchange
    // reloads seen, so the loop ends once seen is at least now.
    while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {
    }
    // Keeps the pass running a little longer, so that passes let through together are likely to
    // overlap and be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool result = runFrameNoiseAnalysisJob(job);
    running.fetch_sub(1);
    return result;
}

TEST(NoiseAnalysisJobs, TheLockLimitsThePassesRunningAtOnce) {
    const Planes planes;
    EngineJobTable table = engineJobTable();
    table[static_cast<size_t>(EngineJobKind::FrameNoiseAnalysis)] = &countingPass;
    FilterInstance instance;
    // The copy of the engine's table with one entry replaced belongs to this instance; other tests
    // keep the normal function.
    instance.setJobTable(table);
    std::array<NoiseParameters, kPlanes> records;
    std::array<NoiseAnalysisPlane, kPlanes> jobs;
    for (int k = 0; k < kPlanes; ++k) {
        const auto ki = static_cast<size_t>(k);
        jobs[ki] = NoiseAnalysisPlane{planes.data[ki].data(), planes.width[ki], planes.height[ki], &records[ki]};
    }
    // The counter outlives the test, so a repeated run would otherwise start from the old maximum.
    mostRunning = 0;
    ASSERT_TRUE(runNoiseAnalysisJobs(instance.stageHandle(), EngineJobKind::FrameNoiseAnalysis, 3, jobs, 2));
    // Six passes share 2 places. Reaching 2 is not required, since the scheduler may never overlap
    // them; at least 1 shows that the counting function ran.
    EXPECT_LE(mostRunning.load(), 2);
    EXPECT_GE(mostRunning.load(), 1);
    for (const NoiseParameters& r : records) EXPECT_TRUE(analysisValueSet(analysisBandNoise(r, 0)));
    // Three scales asked for: nothing beyond them.
    EXPECT_FALSE(analysisValueSet(analysisBandNoise(records[0], 3)));
}

TEST(NoiseAnalysisJobs, APassReportsOnlyItsCompletion) {
    const Planes planes;
    SpinSemaphore completion(4);
    // A pass without a record completes and writes nothing.
    {
        EngineJobThread job(static_cast<int32_t>(EngineJobKind::AreaCandidateAnalysis), 0);
        ASSERT_TRUE(setNoiseAnalysisPass(job, {planes.data[0].data(), planes.width[0], planes.height[0]}, 5,
                                         &completion));
        // The pass gives back a place when it ends, so one has to be taken here first. The count
        // is of places taken, hence 0 afterwards and not 4.
        completion.acquire();
        job.startOrRun();
        EXPECT_TRUE(job.finish());
        EXPECT_EQ(completion.count(), 0) << "released after the pass";
    }
    // A cancelled job: the pass completes, the record stays unset.
    {
        FilterInstance instance;
        instance.requestCancel();
        NoiseParameters record;
        EngineJobThread job(static_cast<int32_t>(EngineJobKind::FrameNoiseAnalysis), 0);
        // The pass learns of the cancel through the job's instance, so this must be set before it
        // starts.
        job.instance = &instance;
        ASSERT_TRUE(setNoiseAnalysisPass(job, {planes.data[1].data(), planes.width[1], planes.height[1], &record}, 5,
                                         &completion));
        completion.acquire();
        job.startOrRun();
        // Finishing reports true although nothing was analysed; the unset record is the sign of
        // the cancel.
        EXPECT_TRUE(job.finish());
        EXPECT_EQ(completion.count(), 0);
        for (float v : record.analysis) ASSERT_EQ(v, kAnalysisUnset);
    }
    // The driver refuses other kinds and planes without a record.
    FilterInstance instance;
    NoiseParameters record;
    const std::array<NoiseAnalysisPlane, 1> one{NoiseAnalysisPlane{planes.data[0].data(), planes.width[0], planes.height[0], &record}};
    EXPECT_FALSE(runNoiseAnalysisJobs(instance.stageHandle(), EngineJobKind::SampleQuantile, 5, one, 1));
    // The driver rejects a missing record up front, although a single pass accepts one above.
    const std::array<NoiseAnalysisPlane, 1> none{NoiseAnalysisPlane{planes.data[0].data(), planes.width[0], planes.height[0], nullptr}};
    EXPECT_FALSE(runNoiseAnalysisJobs(instance.stageHandle(), EngineJobKind::FrameNoiseAnalysis, 5, none, 1));
    // An empty list is a success with nothing to do.
    EXPECT_TRUE(runNoiseAnalysisJobs(instance.stageHandle(), EngineJobKind::FrameNoiseAnalysis, 5, {}, 1));
}

}  // namespace
}  // namespace brelka
