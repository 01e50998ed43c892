#include "engine/runtime/allocator.h"
#include "engine/runtime/engine_error.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace brelka {
namespace {

using testing::FatalReportRecorder;

bool aligned(const void* p, size_t alignment) {
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

TEST(EngineAllocate, BlocksAre128ByteAlignedWritableAndCounted) {
    const EngineMemoryCounters before = engineMemoryCounters();
    const size_t sizes[] = {0, 1, 24, 127, 128, 129, 4097, 1 << 20};
    std::vector<void*> blocks;
    size_t total = 0;
    for (size_t size : sizes) {
        void* block = engineAllocate(size, 0x100);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_TRUE(aligned(block, kEngineBlockAlignment)) << size;
        std::memset(block, 0xA5, size);  // the whole requested size is ours
        blocks.push_back(block);
        total += size;
    }
    const EngineMemoryCounters during = engineMemoryCounters();
    EXPECT_EQ(during.liveBlocks - before.liveBlocks, static_cast<int64_t>(std::size(sizes)));
    EXPECT_EQ(during.bytesInUse - before.bytesInUse, static_cast<int64_t>(total));
    EXPECT_GE(during.peakBytes, during.bytesInUse);
    for (void* block : blocks) engineFree(block);
    const EngineMemoryCounters after = engineMemoryCounters();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
    EXPECT_GE(after.peakBytes, during.bytesInUse);
    engineFree(nullptr);
}

TEST(EngineAllocate, SizesFromTheHeapLimitUpNeverReachTheSystemHeap) {
    // The system heap would hand out 4 GB of address space here; these answer null at once.
    FatalReportRecorder recorder;
    const EngineMemoryCounters before = engineMemoryCounters();
    for (size_t size : {kSystemHeapLimit, kSystemHeapLimit + 1, size_t{1} << 40,
                        std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max() - 100}) {
        EXPECT_EQ(engineAllocate(size, kAllocationMayFail), nullptr) << size;
        EXPECT_EQ(enginePinnedAllocate(size, kAllocationMayFail), nullptr) << size;
    }
    EXPECT_TRUE(recorder.reports().empty());
    EXPECT_EQ(engineMemoryCounters().liveBlocks, before.liveBlocks);
    void* justBelow = engineAllocate(kSystemHeapLimit - 1, kAllocationMayFail);
    engineFree(justBelow);  // may or may not be granted; either way nothing is reported
    EXPECT_TRUE(recorder.reports().empty());
}

TEST(EngineAllocate, ShortageIsReportedOnceRetriedOnceThenThrown) {
    FatalReportRecorder recorder;
    try {
        engineAllocate(kSystemHeapLimit, 0xC0DE);
        FAIL() << "the allocation succeeded";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.title(), "Error");
        EXPECT_EQ(e.id1(), 0xC0DEu);
    }
    const auto reports = recorder.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Error");
    EXPECT_EQ(reports[0].function, "Malloc");
    EXPECT_EQ(reports[0].line, 283);
    EXPECT_EQ(reports[0].message,
              "Brelka Video (64 bit) cannot get free memory block from the operating system (or "
              "plug-in host).\n(4294967295-byte memory block is requested from: c0de)\n\n"
              "Please make more memory available for application and retry.");
    EXPECT_THROW(enginePinnedAllocate(kSystemHeapLimit, 0x77), EngineError);
}

TEST(EnginePinnedAllocate, PlainPageAlignedMemoryWithoutAGpuLayer) {
    const EngineMemoryCounters before = engineMemoryCounters();
    for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{10000}}) {
        void* block = enginePinnedAllocate(size, 0x200);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(aligned(block, kPinnedPageSize)) << size;
        std::memset(block, 0x5A, size);
        engineFree(block);
    }
    EXPECT_EQ(engineMemoryCounters().liveBlocks, before.liveBlocks);
    EXPECT_EQ(engineMemoryCounters().bytesInUse, before.bytesInUse);
    for (int i = 0; i < kPinnedInterfaceCount; ++i) EXPECT_EQ(pinnedBytes(i), 0u);
}

struct FakeRegistrar : PinnedMemoryRegistrar {
    explicit FakeRegistrar(size_t limit) : limit(limit) {}
    size_t pinnedLimit() const override { return limit; }
    bool pinPages(void* start, size_t size) override {
        EXPECT_TRUE(aligned(start, kPinnedPageSize));
        EXPECT_EQ(size % kPinnedPageSize, 0u);
        pinned.push_back({start, size});
        return !refuse;
    }
    void unpinPages(void* start, size_t size) override { unpinned.push_back({start, size}); }

    size_t limit;
    bool refuse = false;
    std::vector<std::pair<void*, size_t>> pinned, unpinned;
};

TEST(EnginePinnedAllocate, PagesArePinnedWhileTheInterfaceHasRoomAndUnpinnedOnFree) {
    FakeRegistrar gpu0(3 * kPinnedPageSize);
    FakeRegistrar gpu2(100 * kPinnedPageSize);
    ASSERT_TRUE(setPinnedMemoryRegistrar(0, &gpu0));
    ASSERT_TRUE(setPinnedMemoryRegistrar(2, &gpu2));
    EXPECT_FALSE(setPinnedMemoryRegistrar(3, &gpu0));

    void* a = enginePinnedAllocate(5000, 0x300);                  // two pages
    void* b = enginePinnedAllocate(2 * kPinnedPageSize, 0x300);   // would exceed gpu0's limit
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(gpu0.pinned.size(), 1u);
    EXPECT_EQ(gpu0.pinned[0], (std::pair<void*, size_t>{a, 2 * kPinnedPageSize}));
    EXPECT_EQ(gpu2.pinned.size(), 2u);
    EXPECT_EQ(pinnedBytes(0), 2 * kPinnedPageSize);
    EXPECT_EQ(pinnedBytes(1), 0u);
    EXPECT_EQ(pinnedBytes(2), 4 * kPinnedPageSize);
    std::memset(a, 1, 5000);
    std::memset(b, 2, 2 * kPinnedPageSize);

    engineFree(b);  // only gpu2 holds it
    EXPECT_TRUE(gpu0.unpinned.empty());
    ASSERT_EQ(gpu2.unpinned.size(), 1u);
    EXPECT_EQ(gpu2.unpinned[0].first, b);
    engineFree(a);
    EXPECT_EQ(gpu0.unpinned.size(), 1u);
    EXPECT_EQ(gpu2.unpinned.size(), 2u);
    EXPECT_EQ(pinnedBytes(0), 0u);
    EXPECT_EQ(pinnedBytes(2), 0u);

    // A refused registration leaves the block unpinned there.
    gpu2.refuse = true;
    void* c = enginePinnedAllocate(100, 0x300);
    EXPECT_EQ(pinnedBytes(2), 0u);
    engineFree(c);
    EXPECT_EQ(gpu2.unpinned.size(), 2u);

    setPinnedMemoryRegistrar(0, nullptr);
    setPinnedMemoryRegistrar(2, nullptr);
}

TEST(EnginePinnedAllocate, BlocksOfARemovedInterfaceAreNotHandedToItsSuccessor) {
    FakeRegistrar first(1 << 20), second(1 << 20);
    setPinnedMemoryRegistrar(1, &first);
    void* block = enginePinnedAllocate(100, 0x400);
    EXPECT_EQ(first.pinned.size(), 1u);
    setPinnedMemoryRegistrar(1, &second);
    engineFree(block);
    EXPECT_TRUE(first.unpinned.empty());
    EXPECT_TRUE(second.unpinned.empty());
    setPinnedMemoryRegistrar(1, nullptr);
}

TEST(EngineAllocate, ConcurrentUseKeepsTheCountersExact) {
    const EngineMemoryCounters before = engineMemoryCounters();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                void* block = (i % 3 == 0) ? enginePinnedAllocate(64 + t, 0x500)
                                           : engineAllocate(static_cast<size_t>(i % 512), 0x500);
                engineFree(block);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(engineMemoryCounters().liveBlocks, before.liveBlocks);
    EXPECT_EQ(engineMemoryCounters().bytesInUse, before.bytesInUse);
}

TEST(StandardAllocator, UsesTheEngineAllocatorThroughTheInterface) {
    std::unique_ptr<BaseAllocator> allocator = std::make_unique<StandardAllocator>();
    const int64_t live = engineMemoryCounters().liveBlocks;
    void* block = allocator->allocate(1000, 0x600);
    EXPECT_TRUE(aligned(block, kEngineBlockAlignment));
    EXPECT_EQ(engineMemoryCounters().liveBlocks, live + 1);
    allocator->free(block);
    EXPECT_EQ(engineMemoryCounters().liveBlocks, live);
    EXPECT_EQ(allocator->allocate(kSystemHeapLimit, kAllocationMayFail), nullptr);
}

}  // namespace
}  // namespace brelka
