// The host's memory functions are installed once per process, so these tests live in their
// own program.
#include "engine/runtime/allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace brelka {
namespace {

// Atomic counters let a test read what the allocator asked of the host without assuming which
// thread made the call.
std::atomic<int> hostAllocations{0};
std::atomic<int> hostFrees{0};
// Requests of this size or more get null from hostAllocate. The default, the largest size_t, lets
// all smaller requests through, while 0 refuses every request.
std::atomic<size_t> hostRefusesFrom{static_cast<size_t>(-1)};
std::atomic<size_t> lastHostRequest{0};

void* hostAllocate(size_t size) {
    // Recorded before the refusal check, so a refused request still shows that the host was asked;
    // hostAllocations counts only requests handed on to malloc.
    lastHostRequest = size;
    if (size >= hostRefusesFrom.load()) return nullptr;
    ++hostAllocations;
    return std::malloc(size);
}
void hostFree(void* block) {
    ++hostFrees;
    std::free(block);
}
void* otherAllocate(size_t) { return nullptr; }
void otherFree(void*) {}

class HostMemoryTest : public ::testing::Test {
protected:
    // The order matters: both incomplete pairs must be turned down before the complete one is
    // installed, and the last call shows that a second pair is turned down although it is
    // complete.
    static void SetUpTestSuite() {
        EXPECT_FALSE(setHostMemoryFunctions(hostAllocate, nullptr));
        EXPECT_FALSE(setHostMemoryFunctions(nullptr, hostFree));
        EXPECT_TRUE(setHostMemoryFunctions(hostAllocate, hostFree));
        EXPECT_FALSE(setHostMemoryFunctions(otherAllocate, otherFree));
    }
    // lastHostRequest is not reset here, so a test that reads it has to make a request or clear it
    // first.
    void SetUp() override {
        hostAllocations = 0;
        hostFrees = 0;
        hostRefusesFrom = static_cast<size_t>(-1);
    }
};

TEST_F(HostMemoryTest, BlocksComeFromTheHostFirstAndGoBackToIt) {
    void* block = engineAllocate(1000, 0x10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kEngineBlockAlignment, 0u);
    std::memset(block, 0, 1000);
    EXPECT_EQ(hostAllocations.load(), 1);
    EXPECT_GE(lastHostRequest.load(), 1000u + kEngineBlockAlignment);  // room for alignment
    engineFree(block);
    EXPECT_EQ(hostFrees.load(), 1);

    void* pinned = enginePinnedAllocate(5000, 0x10);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pinned) % kPinnedPageSize, 0u);
    std::memset(pinned, 0, 5000);
    // The same engineFree takes the pinned block too, and hands it back through hostFree, which
    // brings both counters to 2.
    engineFree(pinned);
    EXPECT_EQ(hostAllocations.load(), 2);
    EXPECT_EQ(hostFrees.load(), 2);
}

TEST_F(HostMemoryTest, HostRefusalFallsBackToTheSystemHeap) {
    hostRefusesFrom = 0;
    void* block = engineAllocate(256, 0x11);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(hostAllocations.load(), 0);
    engineFree(block);
    EXPECT_EQ(hostFrees.load(), 0);  // the heap's block went back to the heap
}

TEST_F(HostMemoryTest, HugeSizesAreOfferedToTheHostButNeverToTheHeap) {
    hostRefusesFrom = kSystemHeapLimit;
    EXPECT_EQ(engineAllocate(kSystemHeapLimit, kAllocationMayFail), nullptr);
    EXPECT_GE(lastHostRequest.load(), kSystemHeapLimit);
    // A size whose header would wrap round is refused before anyone is asked.
    lastHostRequest = 0;
    // This size lies 8 bytes below the wrap, so adding a header of 8 bytes or more would turn it
    // into a tiny request that the host would grant.
    EXPECT_EQ(engineAllocate(static_cast<size_t>(-8), kAllocationMayFail), nullptr);
    EXPECT_EQ(lastHostRequest.load(), 0u);
}

}  // namespace
}  // namespace brelka
