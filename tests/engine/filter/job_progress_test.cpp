/*
 * Exercises the stop request and the progress counter of one job. A stop comes from a polled
 * observer or a direct request and stays set until it is cleared or the next job begins. Progress
 * is built up from shares that several threads add to the same counter at once.
 */
#include "engine/filter/job_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace brelka {
namespace {

class FlagObserver final : public TerminationObserver {
public:
    bool terminationRequested() const override { return stop.load(); }
    std::atomic<bool> stop{false};
};

TEST(JobProgress, ObserverStopIsLatchedUntilTheNextJob) {
    JobProgress job;
    FlagObserver observer;
    EXPECT_FALSE(job.cancelRequested());  // no observer
    job.setTerminationObserver(&observer);
    EXPECT_FALSE(job.cancelRequested());
    observer.stop = true;
    EXPECT_TRUE(job.cancelRequested());
    observer.stop = false;
    EXPECT_TRUE(job.cancelRequested()) << "a seen stop request stays for the rest of the job";
    job.beginJob();
    EXPECT_FALSE(job.cancelRequested());
    job.requestCancel();
    EXPECT_TRUE(job.cancelLatched());
    EXPECT_TRUE(job.cancelRequested());
}

TEST(JobProgress, CancellationSourceAnswersThroughTheNotifier) {
    JobProgress job;
    // Asking through the base interface proves that a request made on the job reaches code that
    // holds only a CancellationSource.
    CancellationSource& source = job;
    EXPECT_FALSE(source.cancelRequested());
    job.requestCancel();
    EXPECT_TRUE(source.cancelRequested());
    EXPECT_THROW(throwIfCancelled(source), ProcessingStop);
    job.clearCancel();
    EXPECT_NO_THROW(throwIfCancelled(source));
    EXPECT_EQ(ProcessingStop().code(), 1);
}

TEST(JobProgress, WorkersAddTheirSharesWithoutLosingAny) {
    JobProgress job;
    job.beginJob();
    job.setProgress(0.25f);
    job.setProgressSpan(0.75f);
    constexpr int kWorkers = 8, kShares = 1000;
    // The 8000 shares of 0.75 / 8000 on top of the 0.25 start must reach 1.0. An update lost
    // between threads would leave the sum short; the tolerance below covers float rounding.
    const float share = job.progressSpan() / (kWorkers * kShares);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int k = 0; k < kShares; ++k) job.addProgress(share);
        });
    for (auto& t : workers) t.join();
    EXPECT_NEAR(job.progress(), 1.0f, 1e-3f);
    job.beginJob();
    EXPECT_EQ(job.progress(), 0.0f);
    EXPECT_EQ(job.progressSpan(), 1.0f);
}

}  // namespace
}  // namespace brelka
