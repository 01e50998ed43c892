/*
 * Follows blocks through a stack of reusable memory and watches the live block counter to tell
 * reuse from allocation. A pop keeps the block cached in its slot, and a later push takes that
 * block, swaps in a better one from a higher slot, or replaces it. Engine and pinned memory have
 * separate slots and depths, while pops undo pushes in one common order. pushMany splits a single
 * push into aligned parts, and MemoryStackScope pops what it has taken when it ends, also during
 * an exception. Misuse and shortages show up in a recorder, which tests set up before provoking
 * them.
 */
#include "engine/runtime/allocator.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/memory_stack.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace brelka {
namespace {

using testing::FatalReportRecorder;

// The counter is not tied to one stack, so tests compare it with a reading taken just before the
// step they check.
int64_t liveBlocks() { return engineMemoryCounters().liveBlocks; }

TEST(GrowingMemoryStack, PoppedBlockIsReusedWithoutAllocating) {
    GrowingMemoryStack stack;
    void* first = stack.push(1000);
    stack.pop();
    // Read after the pop: the cached block still counts as live, so reuse must leave the number
    // unchanged.
    const int64_t live = liveBlocks();
    void* second = stack.push(800);
    EXPECT_EQ(second, first);
    EXPECT_EQ(liveBlocks(), live);
    // The slot keeps the block's real size, not the 800 bytes last asked for, so a later push of
    // up to 1000 still fits.
    EXPECT_EQ(stack.slotCapacity(StackMemory::Engine, 0), 1000u);
    stack.pop();
}

TEST(GrowingMemoryStack, TooSmallSlotTakesTheBestFittingCachedBlockFromAbove) {
    GrowingMemoryStack stack;
    // The three pushes fill slots 0, 1 and 2 with 100, 5000 and 2000 bytes, and the pops leave
    // them all cached.
    stack.push(100);
    stack.push(5000);
    void* block2000 = stack.push(2000);
    stack.pop();
    stack.pop();
    stack.pop();
    const int64_t live = liveBlocks();
    // Slot 0 holds only 100 bytes. Of the cached blocks above it both 5000 and 2000 would do, and
    // the smaller one wins, which saves the large one for a larger push.
    EXPECT_EQ(stack.push(1500), block2000);
    EXPECT_EQ(liveBlocks(), live);
    EXPECT_EQ(stack.slotCapacity(StackMemory::Engine, 0), 2000u);
    EXPECT_EQ(stack.slotCapacity(StackMemory::Engine, 2), 100u);  // swapped up, still cached
    // Nothing cached is big enough: the slot's block is replaced by one of exactly the size.
    void* big = stack.push(9000);
    EXPECT_NE(big, nullptr);
    // Slot 1 held 5000 bytes and slot 2 the swapped 100, both too small for 9000.
    EXPECT_EQ(stack.slotCapacity(StackMemory::Engine, 1), 9000u);
    EXPECT_EQ(liveBlocks(), live);  // 5000 freed, 9000 taken
    stack.pop();
    stack.pop();
}

TEST(GrowingMemoryStack, EqualSizesPickTheFirstFound) {
    GrowingMemoryStack stack;
    stack.push(10);
    void* a = stack.push(3000);
    stack.push(3000);
    for (int i = 0; i < 3; ++i) stack.pop();
    // Slots 1 and 2 both hold 3000 bytes, so the lower slot's block is taken.
    EXPECT_EQ(stack.push(2500), a);
    stack.pop();
}

TEST(GrowingMemoryStack, KindsKeepSeparateDepthsAndPopFollowsPushOrder) {
    GrowingMemoryStack stack;
    void* engine = stack.push(100, StackMemory::Engine);
    void* pinned = stack.push(100, StackMemory::Pinned);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(engine) % kEngineBlockAlignment, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pinned) % kPinnedPageSize, 0u);
    EXPECT_EQ(stack.depth(StackMemory::Engine), 1);
    EXPECT_EQ(stack.depth(StackMemory::Pinned), 1);
    // pop() is not told a kind, so the stack has to remember which kind each push used.
    stack.pop();  // the pinned push came last
    EXPECT_EQ(stack.depth(StackMemory::Pinned), 0);
    EXPECT_EQ(stack.depth(StackMemory::Engine), 1);
    stack.pop();
    EXPECT_EQ(stack.pushCount(), 0);
}

TEST(GrowingMemoryStack, PopWithNothingPushedIsReportedAndChangesNothing) {
    FatalReportRecorder recorder;
    GrowingMemoryStack stack;
    stack.pop();
    EXPECT_EQ(recorder.messages(), std::vector<std::string>{"CPU stack imbalance"});
    EXPECT_EQ(recorder.reports()[0].id1, 0x91A98401u);
    EXPECT_EQ(stack.depth(StackMemory::Engine), 0);
    EXPECT_EQ(stack.depth(StackMemory::Pinned), 0);
    // A push and pop after the stray pop must balance again, which they would not if the count had
    // dropped below zero.
    stack.push(10);
    stack.pop();
    EXPECT_EQ(stack.pushCount(), 0);
}

TEST(GrowingMemoryStack, PushPast384IsReportedAndThrows) {
    FatalReportRecorder recorder;
    GrowingMemoryStack stack;
    for (int i = 0; i < GrowingMemoryStack::kSlots; ++i) stack.push(8);
    // Every slot of this kind is in use, so the push has to fail before it counts; the depth check
    // below confirms that it stays at kSlots.
    EXPECT_THROW(stack.push(8), EngineError);
    ASSERT_EQ(recorder.messages(), std::vector<std::string>{"Memory stack overflow!"});
    EXPECT_EQ(recorder.reports()[0].id1, 0x1491A015u);
    EXPECT_EQ(stack.depth(StackMemory::Engine), GrowingMemoryStack::kSlots);
    // The other kind has a depth of its own.
    EXPECT_NE(stack.push(8, StackMemory::Pinned), nullptr);
    // This pop takes back the pinned push. The loop then takes back the engine ones, and the
    // single report at the end shows that none of these pops was one too many.
    stack.pop();
    for (int i = 0; i < GrowingMemoryStack::kSlots; ++i) stack.pop();
    EXPECT_EQ(recorder.reports().size(), 1u);
}

TEST(GrowingMemoryStack, FailedAllocationLeavesTheStackAsItWas) {
    FatalReportRecorder recorder;
    GrowingMemoryStack stack;
    // With kAllocationMayFail the caller gets null and no report. The same size without that flag
    // is reported and throws, and in both cases the slot must not count as pushed.
    EXPECT_EQ(stack.push(kSystemHeapLimit, StackMemory::Engine, kAllocationMayFail), nullptr);
    EXPECT_EQ(stack.pushCount(), 0);
    EXPECT_THROW(stack.push(kSystemHeapLimit, StackMemory::Engine, 0x42), EngineError);
    EXPECT_EQ(stack.pushCount(), 0);
    EXPECT_EQ(stack.depth(StackMemory::Engine), 0);
    EXPECT_EQ(recorder.reports().size(), 1u);  // the shortage, reported once
}

TEST(GrowingMemoryStack, DestructorReportsTheBalanceAndFreesEverything) {
    FatalReportRecorder recorder;
    const int64_t live = liveBlocks();
    {
        GrowingMemoryStack stack;
        stack.push(100);
        stack.push(200, StackMemory::Pinned);
        stack.push(300);
        stack.pop();
    }
    ASSERT_EQ(recorder.reports().size(), 1u);
    // Three pushes and one pop leave a balance of 2.
    EXPECT_EQ(recorder.reports()[0].message, "Balance: 2");
    EXPECT_EQ(recorder.reports()[0].title, "Error");
    EXPECT_EQ(recorder.reports()[0].function, "~GrowingMemoryStack");
    // Covers the two blocks never popped as well as the cached one of 300 bytes, so nothing
    // outlives the stack.
    EXPECT_EQ(liveBlocks(), live);

    // Drops the imbalance report, so that the check below sees only what the balanced stack does.
    recorder.clear();
    { GrowingMemoryStack balanced; balanced.push(1); balanced.pop(); }
    EXPECT_TRUE(recorder.reports().empty());
}

TEST(GrowingMemoryStack, TrimFreesOnlyCachedBlocksAboveTheDepth) {
    GrowingMemoryStack stack;
    void* inUse = stack.push(100);
    stack.push(200);
    stack.push(300, StackMemory::Pinned);
    // The two pops take back the pinned push and the 200 byte push, leaving one cached block of
    // each kind. Those are the two that trim frees; slot 0 is still in use and must keep its
    // block.
    stack.pop();
    stack.pop();
    const int64_t live = liveBlocks();
    stack.trim();
    EXPECT_EQ(liveBlocks(), live - 2);
    EXPECT_EQ(stack.slotCapacity(StackMemory::Engine, 0), 100u);
    EXPECT_EQ(stack.slotCapacity(StackMemory::Engine, 1), 0u);
    EXPECT_EQ(stack.slotCapacity(StackMemory::Pinned, 0), 0u);
    std::memset(inUse, 0, 100);  // still ours
    // The live push survives the trim and pops without an imbalance.
    FatalReportRecorder recorder;
    stack.pop();
    EXPECT_TRUE(recorder.reports().empty());
}

TEST(GrowingMemoryStack, PushManyHandsOutAlignedDisjointPartsOfOneBlock) {
    GrowingMemoryStack stack;
    float* a = nullptr;
    // Starts as a non-null value, so the later check proves that a part of size 0 has its pointer
    // set to null.
    int* none = reinterpret_cast<int*>(0x1);
    uint8_t* b = nullptr;
    double* c = nullptr;
    ASSERT_TRUE(stack.pushMany(0x7, {{&a, 1000 * sizeof(float)}, {&none, 0}, {&b, 1}, {&c, 129}}));
    // The whole group is one push, so a single pop returns all its parts.
    EXPECT_EQ(stack.pushCount(), 1);
    EXPECT_EQ(none, nullptr);
    ASSERT_NE(a, nullptr);
    const auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    for (const void* p : {static_cast<const void*>(a), static_cast<const void*>(b), static_cast<const void*>(c)})
        EXPECT_EQ(at(p) % 128, 0u);
    EXPECT_EQ(at(b) - at(a), 4096u);      // 4000 rounded up
    EXPECT_EQ(at(c) - at(b), 128u);
    // Each part is rounded up to a multiple of 128: 4000 becomes 4096, 1 becomes 128 and 129
    // becomes 256, while the empty part takes no room. The block is 4480 bytes.
    EXPECT_EQ(stack.slotCapacity(StackMemory::Engine, 0), 4096u + 128u + 256u);
    std::memset(a, 1, 4000);
    std::memset(b, 2, 1);
    std::memset(c, 3, 129);
    stack.pop();
    EXPECT_EQ(stack.pushCount(), 0);
}

TEST(GrowingMemoryStack, PushManyThatMayFailClearsEveryPointer) {
    GrowingMemoryStack stack;
    char* a = reinterpret_cast<char*>(0x10);
    char* b = reinterpret_cast<char*>(0x20);
    // The 64 byte part alone would fit, but the parts share one block, so the group succeeds or
    // fails as a whole and no pointer keeps its old value.
    EXPECT_FALSE(stack.pushMany(kAllocationMayFail, {{&a, 64}, {&b, kSystemHeapLimit}}));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(stack.pushCount(), 0);
    // A size list whose total wraps round cannot be satisfied either.
    EXPECT_FALSE(stack.pushMany(kAllocationMayFail, {{&a, static_cast<size_t>(-1)}, {&b, 256}}));
    // Without a check, rounding the first size up to 128 would wrap to 0 and leave a total of 256,
    // which is easily granted.
    EXPECT_EQ(stack.pushCount(), 0);
}

TEST(MemoryStackScope, GroupsGoBackOnNormalExitAndWhenAnExceptionPasses) {
    GrowingMemoryStack stack;
    {
        float* plane = nullptr;
        MemoryStackScope scope(stack, 0x11, {{&plane, 64 * sizeof(float)}});
        EXPECT_NE(plane, nullptr);
        int* more = nullptr;
        EXPECT_TRUE(scope.take(0x12, {{&more, 16}}));
        EXPECT_NE(scope.push(32, StackMemory::Pinned), nullptr);
        // The constructor's group, the take and the push count as one group each, and leaving the
        // block pops all three.
        EXPECT_EQ(scope.groups(), 3);
        EXPECT_EQ(stack.pushCount(), 3);
    }
    EXPECT_EQ(stack.pushCount(), 0);

    stack.push(8);  // an outer push that the scope must leave alone
    EXPECT_THROW(
        {
            MemoryStackScope scope(stack);
            char* p = nullptr;
            scope.take(0x13, {{&p, 100}});
            throw std::runtime_error("cancelled");
        },
        std::runtime_error);
    // Unwinding destroyed the scope, which popped its one group and left the outer push in place.
    EXPECT_EQ(stack.pushCount(), 1);
    EXPECT_EQ(stack.depth(StackMemory::Engine), 1);

    {
        MemoryStackScope scope(stack);
        char* p = nullptr;
        EXPECT_FALSE(scope.take(kAllocationMayFail, {{&p, kSystemHeapLimit}}));
        EXPECT_EQ(scope.groups(), 0);  // a failed take leaves nothing to pop
    }
    // Had the failed take been counted, the scope would have popped the outer push here.
    EXPECT_EQ(stack.pushCount(), 1);
    stack.pop();
}

}  // namespace
}  // namespace brelka
