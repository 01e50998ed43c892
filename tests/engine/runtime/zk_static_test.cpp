/*
 * Checks holders that create their object when first ensured, and the manager that registers them
 * and destroys their objects by priority. Most tests use the fixture's own manager, so a test can
 * run the whole teardown itself; the last ones go through get() and the process-wide manager. Test
 * objects log their lifetimes to one shared event list, which is compared whole to prove order.
 * Tests that provoke a reported error construct a FatalReportRecorder first, then check both the
 * exception and the recorded report.
 */
#include "engine/runtime/engine_error.h"
#include "engine/runtime/thread.h"
#include "engine/runtime/zk_static.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brelka {
namespace {

using testing::FatalReportRecorder;

// Records constructions and destructions by name.
std::mutex eventsMutex;
std::vector<std::string> events;
void note(const std::string& e) {
    std::lock_guard<std::mutex> lock(eventsMutex);
    events.push_back(e);
}

struct Slow {
    static inline std::atomic<int> constructed{0};
    Slow() {
        // Counted before the sleep, so a second constructor entering during those 20 ms shows in
        // the count too.
        ++constructed;
        sleepMs(20);  // widen the window in which a second thread could also create
    }
};

// Each N is a separate type, so a logged number tells which holder's object an event belongs to.
template <int N>
struct Tagged {
    Tagged() { note("create " + std::to_string(N)); }
    ~Tagged() { note("destroy " + std::to_string(N)); }
};

class ZkStaticTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event list is global and outlives each test, so leftovers from an earlier test would
        // break the exact comparisons.
        std::lock_guard<std::mutex> lock(eventsMutex);
        events.clear();
    }
    ZkStaticManager manager;
};

TEST_F(ZkStaticTest, TwoThreadsEnsuringTogetherCreateOneObject) {
    ZkStatic<Slow> holder{50, 0x51};
    Slow::constructed = 0;
    std::atomic<int> ready{0};
    const auto work = [&] {
        // Each thread spins until both have arrived, so the two ensure calls start close together.
        // Without this, the first thread could finish creating before the second one runs, and the
        // race would go untested.
        ++ready;
        while (ready.load() < 2) yieldProcessor();
        manager.ensure(holder);
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(Slow::constructed.load(), 1);
    EXPECT_EQ(holder.state(), BaseZkStatic::kLive);
    EXPECT_EQ(manager.count(), 1);
    // The holder is a local and ends before the fixture's manager does, so its object is torn down
    // while both still exist.
    manager.destroyAll();
}

// A holder whose object needs another holder while it is created.
ZkStaticManager* nestedManager = nullptr;
// At namespace scope, like the manager pointer above, because the Outer constructor takes no
// arguments and has to find both by itself.
ZkStatic<Tagged<1>> innerHolder{40, 0x1};
struct Outer {
    Outer() {
        nestedManager->ensure(innerHolder);
        note("create outer");
    }
};

TEST_F(ZkStaticTest, CreateMayEnsureAnotherHolderWhichRegistersFirst) {
    ZkStatic<Outer> outer{60, 0x2};
    // Must be set before ensure, since the Outer constructor dereferences it.
    nestedManager = &manager;
    // The inner ensure re-enters the manager on the same thread while the outer object is still
    // under construction.
    manager.ensure(outer);
    EXPECT_EQ(innerHolder.state(), BaseZkStatic::kLive);
    EXPECT_EQ(events, (std::vector<std::string>{"create 1", "create outer"}));
    EXPECT_EQ(manager.count(), 2);
    manager.destroyAll();
    // Outer (60) before inner (40): the inner service outlives its user.
    EXPECT_EQ(events.back(), "destroy 1");
}

TEST_F(ZkStaticTest, TeardownRunsLargerPrioritiesFirstWhateverTheCreationOrder) {
    ZkStatic<Tagged<5>> p5{5, 5};
    ZkStatic<Tagged<50>> p50{50, 50};
    ZkStatic<Tagged<1000>> p1000{1000, 1000};
    // Created as 50, 5, 1000, so that neither this order nor its reverse (1000, 5, 50) matches the
    // expected teardown 1000, 50, 5.
    manager.ensure(p50);
    manager.ensure(p5);
    manager.ensure(p1000);
    manager.destroyAll();
    EXPECT_EQ(events, (std::vector<std::string>{"create 50", "create 5", "create 1000",
                                                "destroy 1000", "destroy 50", "destroy 5"}));
    EXPECT_EQ(manager.count(), 0);
    // The three holders are different template types; the casts give the list one element type,
    // through which state() can be read.
    for (const BaseZkStatic* h : {static_cast<BaseZkStatic*>(&p5), static_cast<BaseZkStatic*>(&p50),
                                  static_cast<BaseZkStatic*>(&p1000)})
        EXPECT_EQ(h->state(), BaseZkStatic::kDestroyed);
}

TEST_F(ZkStaticTest, EnsureAfterTeardownReportsAndDoesNotRecreate) {
    FatalReportRecorder recorder;
    ZkStatic<Tagged<7>> holder{50, 0x77};
    manager.ensure(holder);
    manager.destroyAll();
    // A destroyed holder is not treated like one never created: the call raises, the instance
    // stays null and no second "create 7" is logged.
    EXPECT_THROW(manager.ensure(holder), EngineError);
    ASSERT_EQ(recorder.reports().size(), 1u);
    EXPECT_EQ(recorder.reports()[0].message, "Global object already destroyed");
    EXPECT_EQ(recorder.reports()[0].title, "Assertion failed");
    EXPECT_EQ(recorder.reports()[0].id1, 0x59E19A10u);
    // The second report id is the holder's own id, its second constructor argument.
    EXPECT_EQ(recorder.reports()[0].id2, 0x77u);
    EXPECT_EQ(holder.state(), BaseZkStatic::kDestroyed);
    EXPECT_EQ(holder.instance, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"create 7", "destroy 7"}));
}

TEST_F(ZkStaticTest, HolderWithoutPriorityIsReportedAndNothingIsCreated) {
    FatalReportRecorder recorder;
    // Priority 0 counts as not initialized. It is rejected before the object is constructed, which
    // is why the event list stays empty.
    ZkStatic<Tagged<9>> holder{0, 0x99};
    EXPECT_THROW(manager.ensure(holder), EngineError);
    EXPECT_EQ(recorder.messages(), std::vector<std::string>{"ZkStatic not initialized"});
    EXPECT_EQ(recorder.reports()[0].id1, 0x31A46B14u);
    EXPECT_EQ(holder.state(), BaseZkStatic::kNotCreated);
    EXPECT_TRUE(events.empty());
}

TEST_F(ZkStaticTest, SixtyFifthHolderIsReportedAndLeavesNothingBehind) {
    FatalReportRecorder recorder;
    std::vector<std::unique_ptr<ZkStatic<int>>> holders;
    for (int i = 0; i < ZkStaticManager::kCapacity + 1; ++i)
        holders.push_back(std::make_unique<ZkStatic<int>>(10, 1000 + i));
    for (int i = 0; i < ZkStaticManager::kCapacity; ++i) manager.ensure(*holders[i]);
    // All holders up to the capacity are accepted without a report; only the next one crosses the
    // limit.
    EXPECT_TRUE(recorder.reports().empty());

    ZkStatic<int>& last = *holders.back();
    EXPECT_THROW(manager.ensure(last), EngineError);
    ASSERT_EQ(recorder.messages(), std::vector<std::string>{"numStaticsF out of range"});
    EXPECT_EQ(recorder.reports()[0].id1, 0x5501F2A1u);
    // Ids start at 1000, so the holder at index 64 has id 1064.
    EXPECT_EQ(recorder.reports()[0].id2, 1064u);
    EXPECT_EQ(last.state(), BaseZkStatic::kNotCreated);
    EXPECT_EQ(last.instance, nullptr);  // created, then undone
    EXPECT_EQ(manager.count(), ZkStaticManager::kCapacity);
    manager.destroyAll();
    EXPECT_EQ(manager.count(), 0);
}

TEST_F(ZkStaticTest, FailingConstructorLeavesTheHolderUncreatedAndTheLockFree) {
    struct Throws {
        Throws() { throw std::runtime_error("no"); }
    };
    ZkStatic<Throws> holder{50, 1};
    EXPECT_THROW(manager.ensure(holder), std::runtime_error);
    EXPECT_EQ(holder.state(), BaseZkStatic::kNotCreated);
    EXPECT_EQ(manager.count(), 0);
    // Started only now, so it covers the teardown alone. A lock still held after the throwing
    // constructor would show up here as a report.
    FatalReportRecorder recorder;
    manager.destroyAll();  // runs the lock's destruction check
    EXPECT_TRUE(recorder.reports().empty());
}

struct Counter {
    int value = 41;
};
// constinit demands constant initialization, so the holder is usable before any dynamic
// initialization has run.
constinit ZkStatic<Counter> processCounter{1000, 0xC0};

TEST(ZkStaticGlobal, GetCreatesOnFirstUseThroughTheProcessManager) {
    // With a trivial destructor, no destruction of the global holder is scheduled for process
    // exit, so its state remains readable while the manager tears down.
    static_assert(std::is_trivially_destructible_v<ZkStatic<Counter>>);
    Counter& c = processCounter.get();
    EXPECT_EQ(processCounter.state(), BaseZkStatic::kLive);
    EXPECT_EQ(&c, processCounter.instance);
    EXPECT_EQ(&processCounter.get(), &c);
    // Changes the object through the first reference. The next get() must read 41 + 1 = 42; a
    // newly created object would read 41 again.
    ++c.value;
    EXPECT_EQ(processCounter.get().value, 42);
    // The common critical section is one object for the process.
    EXPECT_EQ(&commonCriticalSection(), &commonCriticalSection());
}

// Writes to stderr because a death test matches its pattern against the child process's stderr;
// the child's event list would not reach the parent.
template <int N>
struct SaysGoodbye {
    ~SaysGoodbye() { std::fprintf(stderr, "[gone %d]", N); }
};
constinit ZkStatic<SaysGoodbye<5>> exitFive{5, 0xE5};
constinit ZkStatic<SaysGoodbye<50>> exitFifty{50, 0xE50};
constinit ZkStatic<SaysGoodbye<1000>> exitThousand{1000, 0xE1000};

TEST(ZkStaticGlobalDeathTest, ProcessExitDestroysLiveObjectsInPriorityOrder) {
    // In this style the child re-executes the test binary and runs just this test, so objects
    // created by other tests in the parent do not exist there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            exitFifty.get();
            exitFive.get();
            exitThousand.get();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[gone 1000\\]\\[gone 50\\]\\[gone 5\\]");
}

}  // namespace
}  // namespace brelka
