/*
 * Follows a unit of work from its kind number through a job table to a body function, and back as
 * a true or false result. The first tests drive EngineJobThread alone: make it, store arguments,
 * start it, finish it. The render tests use startRenderJob and waitRenderJob, which belong in
 * pairs because the instance holds its job slot between them. The stage tests run a share on the
 * calling thread beside workers and check that these are joined first. Bodies report through
 * globals, so these tests cannot run at the same time within one process.
 */
#include "engine/profile/engine_job_thread.h"

#include "engine/core/image.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locks.h"
#include "engine/runtime/numeric.h"
#include "engine/runtime/thread.h"
#include "engine/filter/job_progress.h"
#include "engine/profile/building/noise_images.h"
#include "engine/profile/render/render_frame.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/log_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brelka {
namespace {

// What the test bodies saw; one record for the whole test program.
struct Seen {
    // Atomic because bodies write these from job threads while the test thread may be reading, as
    // when it polls the finished flag of a running job.
    std::atomic<int> calls{0};
    std::atomic<int> lastKind{0};
    std::atomic<int> running{0};
    // The highest value that the running count has reached, so an overlap stays visible after the
    // bodies have left.
    std::atomic<int> mostRunning{0};
    std::atomic<bool> finished{false};
    // Stores member by member, since atomics cannot be copied from a fresh record. Call it only
    // while no job is running, or a late body writes into the next test's counts.
    void reset() {
        calls = 0;
        lastKind = 0;
        running = 0;
        mostRunning = 0;
        finished = false;
    }
} seen;

bool recordKind(EngineJobThread& job) {
    seen.calls.fetch_add(1);
    seen.lastKind = job.kind();
    return true;
}

EngineJobTable recordingTable() {
    EngineJobTable table{};
    // Kinds count from 1, so entry 0 keeps the null pointer from the initialisation above.
    for (size_t kind = 1; kind < table.size(); ++kind) table[kind] = &recordKind;
    return table;
}

TEST(EngineJobThread, EveryKindReachesItsBody) {
    const EngineJobTable table = recordingTable();
    for (int32_t kind = 1; kind <= kEngineJobKinds; ++kind) {
        seen.reset();
        EngineJobThread job(kind, 3, table);
        EXPECT_FALSE(job.result()) << "cleared when made";
        EXPECT_TRUE(job.startOrRun());
        // The counts below are read only after finish has waited for the body; before that, calls
        // could still be 0.
        EXPECT_TRUE(job.finish()) << kind;
        EXPECT_EQ(seen.calls.load(), 1);
        EXPECT_EQ(seen.lastKind.load(), kind);
        EXPECT_FALSE(job.isRunning());
        EXPECT_EQ(job.workerIndex(), 3);
    }
}

TEST(EngineJobThread, KindsOutsideTheTableRunNothingAndGiveFalse) {
    const EngineJobTable table = recordingTable();
    seen.reset();
    // The negative kinds matter because the kind is signed while a table index is not: without a
    // range check, -1 would turn into a huge index.
    for (int32_t kind : {0, -1, 10, 100, INT32_MIN}) {
        EngineJobThread job(kind, 0, table);
        job.startOrRun();
        EXPECT_FALSE(job.finish()) << kind;
    }
    EXPECT_EQ(seen.calls.load(), 0);
}

TEST(EngineJobThread, KindWithoutABodyGivesFalseAndStillSignalsCompletion) {
    // The count tells how many holds are taken out of one. It is 1 after acquire and must be 0
    // again after the pass; otherwise the acquire for the next kind could not get through.
    SpinSemaphore completion(1);
    const EngineJobTable none{};
    for (int32_t kind : {7, 8, 9}) {
        completion.acquire();  // the creator takes the semaphore before it starts the pass
        EngineJobThread job(kind, 0, none);
        job.completion = &completion;
        job.startOrRun();
        EXPECT_FALSE(job.finish());
        EXPECT_EQ(completion.count(), 0) << "released after the pass of kind " << kind;
    }
}

TEST(EngineJobThread, SampleQuantileJobStoresItsResult) {
    // The noise images, which start the quantile passes, registered the body.
    ASSERT_EQ(engineJobTable()[static_cast<size_t>(EngineJobKind::SampleQuantile)], &runSampleQuantileJob);
    std::vector<float> values(200);
    // 37 and 200 have no common factor, so the values are 0 to 199, each once and out of order: 0,
    // 37, 74, 111, 148, 185, 22 and so on.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>((i * 37) % 200);
    float result = -1.0f;
    SpinSemaphore completion(1);
    completion.acquire();
    // No table is passed, so the body comes from the engine's own table, whose entry was checked
    // above.
    EngineJobThread job(static_cast<int32_t>(EngineJobKind::SampleQuantile), 1);
    // The record holds the address of the result variable, which must therefore live until the job
    // has finished.
    ASSERT_TRUE(job.setArguments(SampleQuantileArgs{values, 0.66f, &result}));
    job.completion = &completion;
    job.startOrRun();
    EXPECT_TRUE(job.finish());
    EXPECT_EQ(result, sampleQuantile(values.data(), static_cast<int64_t>(values.size()), 0.66f));
    EXPECT_EQ(completion.count(), 0);

    EngineJobThread empty(static_cast<int32_t>(EngineJobKind::SampleQuantile), 1);
    // An empty list is accepted as arguments; it is the body that turns it down, so the failure
    // shows only in finish.
    ASSERT_TRUE(empty.setArguments(SampleQuantileArgs{{}, 0.5f, &result}));
    empty.startOrRun();
    EXPECT_FALSE(empty.finish()) << "no values";

    EngineJobThread bare(static_cast<int32_t>(EngineJobKind::SampleQuantile), 1);
    bare.startOrRun();
    EXPECT_FALSE(bare.finish()) << "no arguments";
}

TEST(EngineJobThread, ArgumentsAreTheRecordOfTheThreadsKind) {
    std::vector<float> values = {1.0f, 2.0f};
    float result = 0.0f;
    EngineJobThread job(static_cast<int32_t>(EngineJobKind::SampleQuantile), 0);
    // The typed lookup gives null both before a record is stored and when another type is asked
    // for, so a body has to test the pointer before using it.
    EXPECT_EQ(job.arguments<SampleQuantileArgs>(), nullptr) << "none before they are stored";
    ASSERT_TRUE(job.setArguments(SampleQuantileArgs{values, 0.5f, &result}));
    ASSERT_NE(job.arguments<SampleQuantileArgs>(), nullptr);
    EXPECT_EQ(job.arguments<SampleQuantileArgs>()->result, &result);
    EXPECT_EQ(job.arguments<NoiseImagesArgs>(), nullptr) << "a record of another type is not there";
    // A record of another kind is refused and leaves the thread without arguments.
    EXPECT_FALSE(job.setArguments(NoiseImagesArgs{}));
    EXPECT_EQ(job.arguments<SampleQuantileArgs>(), nullptr);
    EXPECT_EQ(job.arguments<NoiseImagesArgs>(), nullptr);
}

bool throwStop(EngineJobThread&) { throw ProcessingStop(); }
bool throwEngineError(EngineJobThread&) { throw EngineError("Error", "reported before", 1, 2); }
bool throwOther(EngineJobThread&) { throw std::runtime_error("broken body"); }

// An exception that leaves a thread's function ends the whole program, so the job thread has to
// catch what a body throws and turn it into a false result. The three bodies cover a stop, an
// engine error and an exception of the standard library.
TEST(EngineJobThread, ExceptionsOfABodyEndTheJobWithFalse) {
    test::LogCapture log;
    EngineJobTable table{};
    table[1] = &throwStop;
    table[2] = &throwEngineError;
    table[3] = &throwOther;
    for (int32_t kind : {1, 2, 3}) {
        EngineJobThread job(kind, 0, table);
        job.startOrRun();
        EXPECT_FALSE(job.finish()) << kind;
    }
    const auto reports = log.fatal.take();
    ASSERT_EQ(reports.size(), 1u) << "only the unexpected exception is reported";
    EXPECT_EQ(reports[0].message, "broken body");
}

bool slowBody(EngineJobThread&) {
    // The delay makes it likely that the owner is already being destroyed while the body runs. The
    // flag is set after it, so a true value means that the body was not cut short.
    sleepMs(30);
    seen.finished = true;
    return true;
}

TEST(EngineJobThread, DestroyingAStartedThreadWaitsForItsJob) {
    EngineJobTable table{};
    table[4] = &slowBody;
    seen.reset();
    {
        // There is no call to finish: the destructor at the end of this block has to do the
        // waiting.
        EngineJobThread job(4, 0, table);
        job.startOrRun();
    }
    EXPECT_TRUE(seen.finished.load()) << "the job ended before its thread object went away";
}

// ---- render job ---------------------------------------------------------------------------

struct RenderSeen {
    // These are plain fields, not atomics, because the test reads what the body recorded only
    // after waitRenderJob has returned.
    FilterInstance* instance = nullptr;
    std::vector<Image*> frames;
    Image* output = nullptr;
    int64_t position = 0;
    // Starts at -1 so that a body that never ran cannot be mistaken for the states 0 and 1 that
    // the tests expect.
    int32_t compensatorState = -1;
    float progress = -1.0f;
    // The one field that goes the other way: the test sets it and the body returns it.
    bool answer = true;
} renderSeen;

bool recordRender(EngineJobThread& job) {
    renderSeen.instance = job.instance;
    const RenderFrameArgs* args = job.arguments<RenderFrameArgs>();
    if (args == nullptr) return false;
    const auto set = args->frameSet();
    // Copies the pointers out, since the job thread and its arguments are gone once the wait has
    // returned.
    renderSeen.frames.assign(set.begin(), set.end());
    renderSeen.output = args->output;
    renderSeen.position = args->position;
    // State and progress are sampled inside the body because the end of the job puts the state
    // back to 0.
    renderSeen.compensatorState = job.instance->compensatorState().load();
    renderSeen.progress = job.instance->progress();
    seen.finished = true;
    return renderSeen.answer;
}

bool overlappingRender(EngineJobThread&) {
    // fetch_add returns the count before the addition, so adding 1 includes this body.
    const int now = seen.running.fetch_add(1) + 1;
    int most = seen.mostRunning.load();
    // Raises the maximum without losing a higher value stored by another thread. A failed exchange
    // loads the current value into most, so the condition is tested afresh: with now at 2 and most
    // at 1 it stores 2, but it stops if another body has already stored 3.
    while (now > most && !seen.mostRunning.compare_exchange_weak(most, now)) {}
    // Keeps the body inside for a moment, so that a second job running at once would be counted.
    sleepMs(1);
    seen.running.fetch_sub(1);
    return true;
}

TEST(RenderJob, RunsTheFrameJobWithItsArgumentsAndLeavesNoThread) {
    EngineJobTable table{};
    table[static_cast<size_t>(EngineJobKind::RenderFrame)] = &recordRender;
    FilterInstance instance;
    instance.setJobTable(table);
    // A leftover value from earlier work: the body must see 0, which shows that starting a job
    // resets the progress.
    instance.setProgress(0.7f);
    Image a, b, c, out;
    std::array<Image*, 3> frames = {&a, &b, &c};
    // The second round shows that the instance can be used again, and that a job answering false
    // gives up its slot and thread just as a successful one does.
    for (bool answer : {true, false}) {
        renderSeen = {};
        renderSeen.answer = answer;
        ASSERT_TRUE(startRenderJob(instance, frames, &out, 42));
        // The slot stays held until waitRenderJob, even if the body has already returned by now.
        EXPECT_TRUE(instance.jobSlotHeld());
        EXPECT_EQ(waitRenderJob(instance), answer);
        EXPECT_EQ(renderSeen.instance, &instance);
        EXPECT_EQ(renderSeen.frames, std::vector<Image*>(frames.begin(), frames.end()));
        EXPECT_EQ(renderSeen.output, &out);
        EXPECT_EQ(renderSeen.position, 42);
        EXPECT_EQ(renderSeen.compensatorState, 1);
        EXPECT_EQ(instance.compensatorState().load(), 0);
        EXPECT_EQ(renderSeen.progress, 0.0f);
        EXPECT_EQ(instance.renderJob(), nullptr);
        EXPECT_FALSE(instance.jobSlotHeld());
    }
    EXPECT_FALSE(waitRenderJob(instance)) << "no job left to wait for";
}

TEST(RenderJob, WaitAfterTheJobEndedAnswersItsResult) {
    EngineJobTable table{};
    table[static_cast<size_t>(EngineJobKind::RenderFrame)] = &recordRender;
    FilterInstance instance;
    instance.setJobTable(table);
    renderSeen = {};
    seen.reset();
    Image frame;
    Image* frames[] = {&frame};
    ASSERT_TRUE(startRenderJob(instance, frames, &frame, 0));
    // Polls for the body's flag but gives up after 2000 rounds of 1 ms, so a job that never sets
    // it cannot keep this loop going.
    for (int i = 0; i < 2000 && !seen.finished.load(); ++i) sleepMs(1);
    // The flag is set before the body returns, so a few more milliseconds let the job end
    // completely before the wait begins.
    sleepMs(5);
    EXPECT_TRUE(waitRenderJob(instance));
    EXPECT_EQ(instance.renderJob(), nullptr);
}

TEST(RenderJob, EngineTableWithoutARenderBodyGivesFalse) {
    FilterInstance instance;
    Image frame;
    Image* frames[] = {&frame};
    // The start succeeds although the table has no body for this kind; the failure appears only as
    // the result of the wait.
    ASSERT_TRUE(startRenderJob(instance, frames, &frame, 0));
    EXPECT_FALSE(waitRenderJob(instance));
    // The ended job left the compensator idle: a host thread feeding it gives up at once.
    EXPECT_EQ(instance.compensatorState().load(), 0);
}

// A start from another thread has to wait for the slot instead of being refused: any refusal would
// leave the count below 4 x 10 = 40.
TEST(RenderJob, RequestsFromSeveralThreadsAreSerialised) {
    EngineJobTable table{};
    table[static_cast<size_t>(EngineJobKind::RenderFrame)] = &overlappingRender;
    FilterInstance instance;
    instance.setJobTable(table);
    seen.reset();
    Image frame;
    std::vector<std::thread> hosts;
    std::atomic<int> succeeded{0};
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([&] {
            Image* frames[] = {&frame};
            for (int k = 0; k < 10; ++k) {
                // The order of the two calls matters: the wait runs only after a successful start,
                // and it frees the slot for the other threads before this one starts again.
                if (startRenderJob(instance, frames, &frame, k) && waitRenderJob(instance)) succeeded.fetch_add(1);
            }
        });
    }
    for (auto& h : hosts) h.join();
    EXPECT_EQ(succeeded.load(), 40);
    EXPECT_EQ(seen.mostRunning.load(), 1) << "two render jobs of one instance ran at once";
}

TEST(RenderJob, SecondStartWithoutWaitIsRefused) {
    test::LogCapture log;
    EngineJobTable table{};
    table[static_cast<size_t>(EngineJobKind::RenderFrame)] = &recordRender;
    FilterInstance instance;
    instance.setJobTable(table);
    Image frame;
    Image* frames[] = {&frame};
    ASSERT_TRUE(startRenderJob(instance, frames, &frame, 1));
    // This thread holds the slot itself, so waiting for it would never end. The second start is
    // refused with one fatal report instead.
    EXPECT_FALSE(startRenderJob(instance, frames, &frame, 2));
    EXPECT_EQ(log.fatal.take().size(), 1u);
    // The refused start must leave the first job in place, still there to be waited for.
    EXPECT_TRUE(waitRenderJob(instance));

    std::vector<Image*> tooMany(kMaxFrameSetSize + 1, &frame);
    EXPECT_FALSE(startRenderJob(instance, tooMany, &frame, 0));
    // A frame set one over the limit is refused without keeping the slot, which would otherwise
    // block later starts.
    EXPECT_FALSE(instance.jobSlotHeld());
}

TEST(RenderJob, DestroyingTheInstanceWaitsForItsRenderJob) {
    EngineJobTable table{};
    table[static_cast<size_t>(EngineJobKind::RenderFrame)] = &slowBody;
    seen.reset();
    {
        FilterInstance instance;
        instance.setJobTable(table);
        // Declared after the instance and so destroyed before it, while the job may still be
        // running. That works here because slowBody never touches its frames; a body that reads
        // them would need the frame declared first.
        Image frame;
        Image* frames[] = {&frame};
        ASSERT_TRUE(startRenderJob(instance, frames, &frame, 0));
    }
    EXPECT_TRUE(seen.finished.load());
}

// ---- parallel stages ----------------------------------------------------------------------

std::atomic<int> stageWork{0};

// The test's verdict for one worker, as the arguments of a stage kind.
template <EngineJobKind Kind>
struct Verdict {
    // The template parameter makes a separate record type for each stage kind. A thread accepts
    // only the record of its own kind, so the spatial and temporal tests could not share a single
    // plain struct.
    static constexpr EngineJobKind kKind = Kind;
    bool ok = false;
};

template <EngineJobKind Kind>
bool countWork(EngineJobThread& job) {
    // Makes the workers outlast the caller's short share, so a stage that returned without joining
    // them would show too low a count.
    sleepMs(2);
    stageWork.fetch_add(1);
    const auto* verdict = job.arguments<Verdict<Kind>>();
    return verdict != nullptr && verdict->ok;
}

TEST(ParallelStage, CallerAndWorkersAllRunAndAreJoined) {
    EngineJobTable table{};
    table[static_cast<size_t>(EngineJobKind::SpatialStage)] = &countWork<EngineJobKind::SpatialStage>;
    FilterInstance instance;
    instance.setJobTable(table);
    // Index 0 is the caller's share and no worker has it, so with 0 every verdict is true. With 2,
    // one worker answers false: the stage must fail, yet all four shares still run.
    for (int failing : {0, 2}) {
        stageWork = 0;
        std::vector<int64_t> indices;
        const bool ok = runParallelStage(
            instance.stageHandle(), EngineJobKind::SpatialStage, 4,
            [&](EngineJobThread& worker) {
                // Filling a plain vector works because the workers are prepared one after another,
                // in index order, not on their own threads.
                indices.push_back(worker.workerIndex());
                EXPECT_EQ(worker.instance, &instance);
                worker.setArguments(Verdict<EngineJobKind::SpatialStage>{worker.workerIndex() != failing});
            },
            [&] {
                stageWork.fetch_add(1);
                return true;
            });
        EXPECT_EQ(ok, failing == 0);
        EXPECT_EQ(stageWork.load(), 4) << "every worker finished before the stage returned";
        EXPECT_EQ(indices, (std::vector<int64_t>{1, 2, 3}));
        // The ended threads stay with the instance after the stage. There are still 3 in the
        // second round and not 6, so a new stage replaces the old ones.
        ASSERT_EQ(instance.jobThreads().size(), 3u);
        for (auto& worker : instance.jobThreads()) EXPECT_FALSE(worker->isRunning());
    }
    // With a single share there are no workers to prepare, so the callback may be null and the
    // caller's own answer is the result. The workers of the stage before are dropped.
    EXPECT_FALSE(runParallelStage(instance.stageHandle(), EngineJobKind::SpatialStage, 1, nullptr, [] { return false; }));
    EXPECT_TRUE(instance.jobThreads().empty());
    instance.releaseResources();
}

TEST(ParallelStage, StopOfTheCallersShareEndsTheStageAfterTheJoin) {
    EngineJobTable table{};
    table[static_cast<size_t>(EngineJobKind::TemporalStage)] = &countWork<EngineJobKind::TemporalStage>;
    FilterInstance instance;
    instance.setJobTable(table);
    stageWork = 0;
    auto prepare = [](EngineJobThread& worker) { worker.setArguments(Verdict<EngineJobKind::TemporalStage>{true}); };
    // A ProcessingStop thrown by the caller's share is turned into false. Of three shares two
    // belong to workers, and both must have counted by the time the stage returns.
    EXPECT_FALSE(runParallelStage(instance.stageHandle(), EngineJobKind::TemporalStage, 3, prepare,
                                  []() -> bool { throw ProcessingStop(); }));
    EXPECT_EQ(stageWork.load(), 2);
    stageWork = 0;
    // Any other exception reaches the caller, but only after the join: workers still running at
    // that point could use data that unwinding destroys.
    EXPECT_THROW(runParallelStage(instance.stageHandle(), EngineJobKind::TemporalStage, 3, prepare,
                                  []() -> bool { throw std::runtime_error("caller failed"); }),
                 std::runtime_error);
    EXPECT_EQ(stageWork.load(), 2) << "workers were joined before the exception passed on";
}

}  // namespace
}  // namespace brelka
