// The render hook and the stopwatch that paces the preference re-check.
#include "engine/runtime/precise_timer.h"
#include "engine/runtime/render_hook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace brelka {
namespace {

int calls = 0;
void countCall() { ++calls; }
void otherCall() { calls += 100; }

TEST(RenderHookTest, InstalledHookIsCalledAndReplaced) {
    calls = 0;
    callRenderHook();  // none installed: nothing
    EXPECT_EQ(calls, 0);

    EXPECT_EQ(setRenderHook(&countCall), nullptr);
    EXPECT_EQ(renderHook(), &countCall);
    callRenderHook();
    callRenderHook();
    EXPECT_EQ(calls, 2);

    EXPECT_EQ(setRenderHook(&otherCall), &countCall);
    callRenderHook();
    EXPECT_EQ(calls, 102);
    EXPECT_EQ(setRenderHook(nullptr), &otherCall);
    callRenderHook();
    EXPECT_EQ(calls, 102);
}

TEST(PreciseTimerTest, MeasuresAndRestartsOnlyAfterTheInterval) {
    PreciseTimer timer;
    EXPECT_GE(timer.elapsedMicroseconds(), 0);
    EXPECT_FALSE(timer.restartIfElapsed(60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GE(timer.elapsedMs(), 30);
    // Milliseconds and microseconds of one clock (time goes on between the reads).
    const int64_t before = timer.elapsedMicroseconds();
    const int64_t ms = timer.elapsedMs();
    EXPECT_GE(ms, before / 1000);
    EXPECT_LE(ms, timer.elapsedMicroseconds() / 1000);
    EXPECT_TRUE(timer.restartIfElapsed(20));
    // Just restarted (the margins hold on a busy machine too).
    EXPECT_LT(timer.elapsedMs(), 1000);
    EXPECT_FALSE(timer.restartIfElapsed(60000));
    timer.restartTimer();
    EXPECT_LT(timer.elapsedMs(), 1000);
}

}  // namespace
}  // namespace brelka
