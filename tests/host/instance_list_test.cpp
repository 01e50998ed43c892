/*
 * Tests the list that maps ids to reference-counted filter instances, and the lock inside an
 * instance. Acquiring creates an instance or adds a reference, and the last release removes it and
 * frees its slot. Noting renders drives a second, separate clean-up: an instance absent from the
 * last 16 renders loses its frames but stays in the list, unless another thread holds its lock.
 */
#include "host/instance_list.h"

#include "engine/profile/files/default_filter_settings.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace brelka {
namespace {

TEST(PrFilterInstance, StartsWithDefaultSettingsAndEmptyWindows) {
    PrFilterInstance instance;
    const UserFilterParameters defaults = defaultFilterSettings().settings;
    // Compares the raw bytes, so any padding in the structure has to match as well.
    EXPECT_EQ(std::memcmp(&instance.settings, &defaults, sizeof defaults), 0);
    EXPECT_FALSE(instance.profileReady());
    EXPECT_EQ(instance.stamp, -1);
    for (int parity = 0; parity < 2; ++parity) {
        EXPECT_EQ(instance.lastTime[size_t(parity)], kNoRenderTime);
        EXPECT_EQ(instance.lastRadius[size_t(parity)], -1);
        for (const auto& slot : instance.window[size_t(parity)]) {
            ASSERT_NE(slot, nullptr);
            EXPECT_FALSE(slot->allocated());
        }
    }
    ASSERT_NE(instance.output, nullptr);
    ASSERT_NE(instance.filter, nullptr);
    // The filter points at members of its own instance. An instance must therefore stay at its
    // address for as long as the filter is used.
    EXPECT_EQ(instance.filter->profile(), &instance.profile);
    EXPECT_EQ(instance.filter->storedSettings(), &instance.settings);
    EXPECT_NE(instance.filter->parameterTemplate(), nullptr);
}

TEST(PrFilterInstanceList, ReferencesKeepAnInstanceAlive) {
    PrFilterInstanceList list;
    PrFilterInstance* a = list.acquire(1001);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(list.acquire(1001), a);
    EXPECT_EQ(list.references(1001), 2);
    EXPECT_EQ(list.find(1001), a);

    // The return value tells whether this release removed the instance: false while one of the two
    // references is left, true for the last.
    EXPECT_FALSE(list.release(1001));
    EXPECT_EQ(list.find(1001), a);
    EXPECT_TRUE(list.release(1001));
    EXPECT_EQ(list.find(1001), nullptr);
    // Unlike acquire, this does not create an instance for an id that is not in the list.
    EXPECT_EQ(list.acquireExisting(1001), nullptr);
}

TEST(PrFilterInstanceList, TwoIdsHaveTwoInstancesAndFreedSlotsAreReused) {
    PrFilterInstanceList list;
    PrFilterInstance* a = list.acquire(1);
    PrFilterInstance* b = list.acquire(2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(list.slotCount(), 2);

    list.release(1);
    ASSERT_NE(list.acquire(3), nullptr);
    EXPECT_EQ(list.slotCount(), 2);  // id 3 took the slot of id 1
    EXPECT_EQ(list.find(2), b);

    EXPECT_EQ(list.acquireExisting(2), b);
    EXPECT_EQ(list.references(2), 2);
}

TEST(PrFilterInstanceList, ReleasingAnUnknownIdIsReportedAndChangesNothing) {
    // Catches the reports, so that the failed assertion can be examined. The second id of the
    // report carries the unknown instance id, 77.
    testing::FatalReportRecorder recorder;
    PrFilterInstanceList list;
    list.acquire(5);
    EXPECT_FALSE(list.release(77));
    const auto reports = recorder.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Assertion failed");
    EXPECT_EQ(reports[0].message, "PRFilter instance not found");
    EXPECT_EQ(reports[0].id1, 0x5190BA13u);
    EXPECT_EQ(reports[0].id2, 77u);
    EXPECT_EQ(list.references(5), 1);
}

TEST(PrFilterInstanceList, AFullListRefusesNewInstances) {
    // The limit of 3 counts instances and not references, which is why id 2 can be acquired again
    // after id 4 was refused.
    testing::FatalReportRecorder recorder;
    PrFilterInstanceList list(3);
    for (int64_t id = 1; id <= 3; ++id) ASSERT_NE(list.acquire(id), nullptr);
    EXPECT_EQ(list.acquire(4), nullptr);
    const auto reports = recorder.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "PRFilter list overflow");
    EXPECT_EQ(reports[0].id1, 0x75919A81u);
    // Known ids still get their references.
    EXPECT_NE(list.acquire(2), nullptr);
    EXPECT_EQ(list.references(2), 2);
}

// Looks at one window slot only, the same one that giveFrames fills.
bool holdsFrames(PrFilterInstance& instance) { return instance.window[0][0]->allocated(); }

// A failed ASSERT leaves this helper but not the test that called it.
void giveFrames(PrFilterInstance& instance) {
    ASSERT_TRUE(instance.window[0][0]->Allocate(8, 8, ImageBitDepth::UInt8, false));
    ASSERT_TRUE(instance.output->Allocate(8, 8, ImageBitDepth::UInt8, false));
}

TEST(PrFilterInstanceList, AnInstanceNotRenderedForSixteenRendersReleasesItsFrames) {
    PrFilterInstanceList list;
    PrFilterInstance* a = list.acquire(1);
    PrFilterInstance* b = list.acquire(2);
    giveFrames(*a);
    giveFrames(*b);
    list.noteRendered(1);
    // One render of id 1 and 15 of id 2 make 16, so id 1 is the oldest still counted. The next
    // render of id 2 pushes it out.
    for (int i = 0; i < 15; ++i) list.noteRendered(2);
    EXPECT_TRUE(holdsFrames(*a));  // still among the last 16 renders
    list.noteRendered(2);
    EXPECT_FALSE(holdsFrames(*a));
    EXPECT_FALSE(a->output->allocated());
    EXPECT_TRUE(holdsFrames(*b));
}

TEST(PrFilterInstanceList, AnInstanceRenderedAmongTheLastSixteenKeepsItsFrames) {
    PrFilterInstanceList list;
    PrFilterInstance* a = list.acquire(1);
    list.acquire(2);
    giveFrames(*a);
    // At most 10 other renders lie between two of id 1, so it never drops out, although 44 renders
    // are noted in total.
    for (int round = 0; round < 4; ++round) {
        list.noteRendered(1);
        for (int i = 0; i < 10; ++i) list.noteRendered(2);
    }
    EXPECT_TRUE(holdsFrames(*a));
}

TEST(PrFilterInstanceList, ABusyInstanceKeepsItsFrames) {
    PrFilterInstanceList list;
    PrFilterInstance* a = list.acquire(1);
    list.acquire(2);
    giveFrames(*a);
    list.noteRendered(1);

    std::atomic<bool> holding{false};
    std::atomic<bool> done{false};
    std::thread other([&] {
        // Held by a second thread, because the lock lets its own holder enter again and would not
        // look busy to the thread that notes the renders.
        a->lock.enter(0);
        holding = true;
        while (!done) std::this_thread::yield();
        a->lock.leave();
    });
    while (!holding) std::this_thread::yield();
    // By the last of these the instance is due to lose its frames. The call has to skip it and not
    // wait for the lock, since done is set only after the loop and waiting would never end.
    for (int i = 0; i < 16; ++i) list.noteRendered(2);
    done = true;
    other.join();
    EXPECT_TRUE(holdsFrames(*a));
}

TEST(InstanceLock, KnowsWhetherTheCallerHoldsIt) {
    InstanceLock lock;
    EXPECT_FALSE(lock.heldByCaller());
    lock.enter(kCommandPriority);
    EXPECT_TRUE(lock.heldByCaller());
    // Refused although the caller itself holds the lock; plain tryEnter succeeds in the same
    // situation.
    EXPECT_FALSE(lock.tryEnterUnlessHeld());
    EXPECT_TRUE(lock.tryEnter());  // re-entry counts
    lock.leave();
    // Two entries need two leaves, so after the first one the lock is still held.
    EXPECT_TRUE(lock.heldByCaller());
    lock.leave();
    EXPECT_FALSE(lock.heldByCaller());
    EXPECT_TRUE(lock.tryEnterUnlessHeld());
    lock.leave();
}

}  // namespace
}  // namespace brelka
