/*
 * Tests the manager's bounded wait for GPU completion notices. A notice is armed by creating an
 * event with it, the fake back end delivers its callback according to the completion mode, and
 * waitForCompletion ends as completed, timed out or cancelled. Time comes from an injected clock,
 * so time-outs need no real waiting. Notices that are given up must be withdrawn before the wait
 * returns, because their owners may free them straight afterwards.
 */
#include "engine/gpu/gpu_manager.h"

#include "engine/runtime/thread.h"
#include "support/manager_harness.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace brelka {
namespace {

using test::CompletionMode;
using test::HarnessConfig;
using test::ManagerHarness;

struct CountingNotice : GPUCompletionNotice {
    // Points at a counter owned by the test, so the count can still be read after the notice has
    // been freed.
    std::atomic<int>* calls = nullptr;
};

void countCall(int32_t /*status*/, GPUCompletionNotice* notice) {
    // The downcast holds because arm() installs this callback on CountingNotice objects only.
    static_cast<CountingNotice*>(notice)->calls->fetch_add(1);
}

// A manager with one device whose slot the test thread holds, and a clock that stands still
// (completions delivered by the fake's thread arrive however loaded the machine is) or, in
// the time-out tests, moves on by a second whenever the watchdog reads it.
class WatchdogTest : public ::testing::Test {
protected:
    WatchdogTest() {
        GPUManagerOptions options;
        options.clockMs = [this] {
            // Atomic, since the wait may read the clock while another thread looks on; when
            // advancing, the first reading is 1000 and each further one a second later.
            return advanceClock_.load() ? clock_ += 1000 : clock_.load();
        };
        HarnessConfig config;
        config.opencl = test::devicesNamed({"Radeon"});
        harness_ = std::make_unique<ManagerHarness>(config, options);
        harness_->useAllDevices();
        bool failed = false;
        bool changed = false;
        harness_->manager.acquireJobDevices(job_, nullptr, nullptr, false, failed, changed);
        // The slot must be acquired for the job before the thread can bind to it; currentApi() in
        // arm() relies on the binding.
        EXPECT_EQ(harness_->manager.bindThread(job_), GPUBindResult::Bound);
    }
    ~WatchdogTest() override {
        // Undoes the constructor in reverse: the thread lets go of the slot before the job gives
        // it back.
        harness_->manager.unbindThread();
        harness_->manager.releaseJobDevices(job_);
    }

    GPUManager& manager() { return harness_->manager; }
    test::FakeGPUApi& api() { return *harness_->opencl; }

    std::vector<std::unique_ptr<CountingNotice>> arm(int n) {
        std::vector<std::unique_ptr<CountingNotice>> notices;
        // Each notice has its own heap allocation, so its address stays valid when the vector
        // grows or is moved to the caller.
        for (int i = 0; i < n; ++i) {
            auto notice = std::make_unique<CountingNotice>();
            notice->callback = countCall;
            notice->calls = &calls_;
            // Arms the notice, so the callback and its counter have to be set before.
            GPUEvent event = manager().currentApi()->createEvent(notice.get());
            // Destroying the event does not withdraw the notice: its completion is still to come,
            // and the tests wait for it.
            manager().currentApi()->destroyEvent(event);
            notices.push_back(std::move(notice));
        }
        return notices;
    }
    // Borrowed pointers only; the vector of notices must outlive the wait.
    static std::vector<GPUCompletionNotice*> pointers(
        const std::vector<std::unique_ptr<CountingNotice>>& notices) {
        std::vector<GPUCompletionNotice*> out;
        for (const auto& n : notices) out.push_back(n.get());
        return out;
    }

    test::LogRecorder quiet_;
    // The clock and its switch are declared before harness_ and so destroyed after it, because the
    // manager's clock function reads them through this.
    std::atomic<int64_t> clock_{0};
    std::atomic<bool> advanceClock_{false};
    std::atomic<int> calls_{0};
    std::unique_ptr<ManagerHarness> harness_;
    GPUJobDevices job_;
};

TEST_F(WatchdogTest, ReturnsOnceEveryCompletionHasRun) {
    auto notices = arm(20);
    bool failed = false;
    const auto list = pointers(notices);
    EXPECT_EQ(manager().waitForCompletion(list, nullptr, failed), GPUWaitResult::Completed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(calls_.load(), 20);
    for (const auto& n : notices) EXPECT_EQ(n->completed.load(), 1);
    // One call at most: when every completion has already arrived, the wait has no need to
    // synchronize.
    EXPECT_LE(api().synchronizeCalls(), 1);
}

TEST_F(WatchdogTest, FirstRoundSynchronizes) {
    // Nothing is delivered until a synchronize, so completing at all proves that the wait issued
    // one.
    api().setCompletionMode(CompletionMode::OnSynchronize);
    auto notices = arm(3);
    bool failed = false;
    EXPECT_EQ(manager().waitForCompletion(pointers(notices), nullptr, failed), GPUWaitResult::Completed);
    EXPECT_EQ(calls_.load(), 3);
    EXPECT_EQ(api().synchronizeCalls(), 1);
}

TEST_F(WatchdogTest, NothingArmedReturnsAtOnce) {
    GPUCompletionNotice never;
    // Neither a notice that was never armed nor a null entry gives the wait anything to do.
    std::vector<GPUCompletionNotice*> list = {&never, nullptr};
    bool failed = false;
    EXPECT_EQ(manager().waitForCompletion(list, nullptr, failed), GPUWaitResult::Completed);
    EXPECT_EQ(api().synchronizeCalls(), 0);
}

TEST_F(WatchdogTest, SynchronizeFailureFailsTheSlot) {
    // The completions are held until the synchronize, so the wait cannot find them all
    // delivered and skip it.
    api().setCompletionMode(CompletionMode::OnSynchronize);
    api().failOperation("synchronize");
    auto notices = arm(2);
    bool failed = false;
    // The result and the flag are independent: both completions arrived, so the wait is Completed,
    // while the failed synchronize marks the slot as failed.
    EXPECT_EQ(manager().waitForCompletion(pointers(notices), nullptr, failed), GPUWaitResult::Completed);
    EXPECT_TRUE(failed);
    ASSERT_EQ(manager().slotErrors(0).size(), 1u);
    EXPECT_STREQ(manager().slotErrors(0)[0].operation, "synchronize");
}

TEST_F(WatchdogTest, LostCompletionsWarnOnceThenFailTheSlot) {
    // Each clock reading adds a second, so the limit is reached after a number of readings and not
    // after real time.
    advanceClock_ = true;
    test::LogRecorder log;
    api().setCompletionMode(CompletionMode::Manual);
    auto notices = arm(2);
    // Taken after arming, so it includes the two notices that the time-out must withdraw.
    const int64_t pendingBefore = pendingCompletionNoticeCount();
    bool failed = false;
    EXPECT_EQ(manager().waitForCompletion(pointers(notices), nullptr, failed), GPUWaitResult::TimedOut);
    EXPECT_TRUE(failed);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "WARNING: GPU synchronization is taking too long (Radeon).\n"
                               "If this error persists, please contact developers."});
    ASSERT_EQ(manager().slotErrors(0).size(), 1u);
    EXPECT_EQ(manager().slotErrors(0)[0].formatMessage(),
              "Internal GPU error on Radeon: gekNoDeviceFound (5) in waitForCompletion(Completion timed out)");
    EXPECT_EQ(pendingCompletionNoticeCount(), pendingBefore - 2);
    for (const auto& n : notices) EXPECT_FALSE(n->pending());

    // The completions arrive after all, when the notices are gone: nothing touches them.
    notices.clear();
    api().deliver();
    api().drainCompletions();
    EXPECT_EQ(calls_.load(), 0);
}

TEST_F(WatchdogTest, CancellationWithdrawsWithoutFailing) {
    api().setCompletionMode(CompletionMode::Manual);
    auto notices = arm(1);
    // Set before the wait starts. The clock stands still and nothing is delivered, so only the
    // cancellation can end the wait.
    std::atomic<bool> cancel{true};
    bool failed = false;
    EXPECT_EQ(manager().waitForCompletion(pointers(notices), &cancel, failed), GPUWaitResult::Cancelled);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(manager().slotErrors(0).empty());
    notices.clear();
    api().deliver();
    api().drainCompletions();
    EXPECT_EQ(calls_.load(), 0);
}

TEST_F(WatchdogTest, WaitsForACallbackThatIsRunning) {
    // The callback is entered and holds on until the watchdog has timed out; the watchdog
    // must not return before it has finished.
    static std::atomic<bool> entered;
    // Static because the callback is a lambda without captures, which is what lets it serve as a
    // plain function pointer; the values are therefore reset by hand.
    static std::atomic<bool> finished;
    entered = false;
    finished = false;
    struct SlowNotice : GPUCompletionNotice {};
    SlowNotice notice;
    advanceClock_ = true;
    notice.callback = [](int32_t, GPUCompletionNotice*) {
        entered = true;
        sleepMs(100);
        finished = true;
    };
    api().setCompletionMode(CompletionMode::Manual);
    GPUEvent event = manager().currentApi()->createEvent(&notice);
    manager().currentApi()->destroyEvent(event);
    // Starts the callback, and the loop below makes sure it has been entered before the wait
    // begins.
    api().deliver();
    while (!entered) yieldProcessor();

    bool failed = false;
    std::vector<GPUCompletionNotice*> list = {&notice};
    const GPUWaitResult result = manager().waitForCompletion(list, nullptr, failed);
    // This is the real requirement, whichever result the timing gives: notice lives on this stack
    // frame, so no callback may still be using it.
    EXPECT_TRUE(finished.load());
    // Depending on timing the callback completes before the time-out or the time-out finds
    // it running and waits for it.
    EXPECT_TRUE(result == GPUWaitResult::Completed || result == GPUWaitResult::TimedOut);
    api().drainCompletions();
}

TEST(Watchdog, UnboundThreadStillWaitsBounded) {
    int64_t clock = 0;
    GPUManagerOptions options;
    // Ten seconds pass with each reading, so a wait whose completion is lost ends after few
    // rounds.
    options.clockMs = [&clock] { return clock += 10000; };
    HarnessConfig config;
    config.opencl = test::devicesNamed({"Radeon"});
    ManagerHarness h(config, options);
    h.opencl->setCompletionMode(CompletionMode::Lost);
    h.opencl->createContext(0, 0, "/tmp", false);  // a context, but no slot of the manager
    GPUCompletionNotice notice;
    GPUEvent event = h.opencl->createEvent(&notice);
    h.opencl->destroyEvent(event);
    test::LogRecorder log;
    bool failed = false;
    std::vector<GPUCompletionNotice*> list = {&notice};
    EXPECT_EQ(h.manager.waitForCompletion(list, nullptr, failed), GPUWaitResult::TimedOut);
    EXPECT_TRUE(failed);
    // Without a bound slot the wait has no device to synchronize, and the warning cannot name one
    // either; the time limit still applies.
    EXPECT_EQ(h.opencl->synchronizeCalls(), 0);
    EXPECT_NE(log.lines().at(0).find("(Unsupported device)"), std::string::npos);
    h.opencl->destroyContext();
}

}  // namespace
}  // namespace brelka
