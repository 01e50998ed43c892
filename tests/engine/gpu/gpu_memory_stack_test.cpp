/*
 * Exercises a stack allocator that carves aligned views out of GPU blocks taken from a fake back
 * end, so sizes, offsets and live buffers can be counted exactly. A push fills the caller's
 * GPUBuffer views, a pop gives back the newest group, and shrink returns unused blocks to the back
 * end. Popped blocks stay held until then, which is why the tests count blocks and held bytes
 * apart from the depth. Errors take two roads: a GPUError for the caller, and messages picked up
 * by a FatalRecorder.
 */
#include "engine/gpu/gpu_memory_stack.h"

#include "support/fake_gpu_api.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

using test::FakeGPUApi;

constexpr uint64_t MB = uint64_t{1} << 20;

class MemoryStackTest : public ::testing::Test {
protected:
    MemoryStackTest() : api_(kGPUBackEndOpenCL, {test::FakeDevice{}}) {
        api_.init(nullptr);
        api_.createContext(0, 0, "/tmp", false);
    }
    ~MemoryStackTest() override {
        // The blocks were allocated in this context, so they go back before destroyContext; stack_
        // itself is destroyed only after this body.
        stack_.releaseAll();
        api_.destroyContext();
    }

    FakeGPUApi api_;
    GrowingMemoryStackGPU stack_{&api_};
};

TEST_F(MemoryStackTest, GroupElementsAreAlignedAndTypedViewsGetElementOffsets) {
    GPUBuffer bytes{nullptr, 0, 0};
    GPUBuffer floats{nullptr, 0, 2};
    // Starts with a handle and an offset that must both be cleared, so a push that merely skipped
    // the entry would be noticed.
    GPUBuffer none{reinterpret_cast<GPUBufferHandle>(1), 99, 2};
    GPUBuffer doubles{nullptr, 0, 3};
    // Elements start on 256-byte steps: 10 bytes at 0 put the next one at 256, and its 300 bytes
    // end at 556, so the doubles start at 768. An elementOffset counts in the view's own type: 256
    // / 4 = 64 and 768 / 8 = 96.
    stack_.push(1, {{&bytes, 10}, {&floats, 300}, {&none, 0}, {&doubles, 8}});
    EXPECT_EQ(stack_.depth(), 1);
    EXPECT_EQ(stack_.elementCount(), 3);
    ASSERT_EQ(stack_.blockCount(), 1);
    EXPECT_EQ(stack_.blockSize(0), 8 * MB);
    EXPECT_EQ(bytes.byteOffset(), 0u);
    EXPECT_EQ(floats.byteOffset(), 256u);
    EXPECT_EQ(floats.elementOffset, 64);
    EXPECT_EQ(doubles.byteOffset(), 768u);
    EXPECT_EQ(doubles.elementOffset, 96);
    EXPECT_TRUE(none.empty());  // a size of 0 leaves the view empty
    EXPECT_EQ(none.elementOffset, 0);
    EXPECT_EQ(bytes.buffer, floats.buffer);
    EXPECT_EQ(stack_.element(1).byteOffset(), 256u);
    stack_.pop();
    EXPECT_EQ(stack_.depth(), 0);
}

TEST_F(MemoryStackTest, BlocksGrowByAQuarterRoundedToEightMegabytes) {
    GPUBuffer a, b, c, d;
    stack_.allocate(1, a, 6 * MB);
    stack_.allocate(2, b, 6 * MB);  // does not fit beside a: second block, 8 + 2 -> 16 MB
    stack_.allocate(3, c, 12 * MB);  // fits the 16 MB block beside b? 6 + 12 > 16: third block
    ASSERT_EQ(stack_.blockCount(), 3);
    EXPECT_EQ(stack_.blockSize(0), 8 * MB);
    EXPECT_EQ(stack_.blockSize(1), 16 * MB);
    EXPECT_EQ(stack_.blockSize(2), 24 * MB);  // 16 + 4 = 20 -> 24
    stack_.allocate(4, d, 100 * MB);             // larger than the growth: its own size
    EXPECT_EQ(stack_.blockSize(3), 104 * MB);
    EXPECT_EQ(stack_.heldBytes(), (8 + 16 + 24 + 104) * MB);
    EXPECT_EQ(api_.liveBuffers(), 4);
    for (int i = 0; i < 4; ++i) stack_.pop();

    // The blocks are kept and reused.
    GPUBuffer again;
    stack_.allocate(5, again, 6 * MB);
    EXPECT_EQ(again.buffer, a.buffer);
    EXPECT_EQ(api_.liveBuffers(), 4);
    stack_.pop();

    // 152 MB are held and none of it is in use, yet the first block survives this limit;
    // ShrinkKeepsBlocksInUse shows that a limit of 0 drops it too.
    stack_.shrink(GrowingMemoryStackGPU::kShrinkBytes);
    EXPECT_EQ(stack_.blockCount(), 1);
    EXPECT_EQ(stack_.heldBytes(), 8388608u);
    EXPECT_EQ(api_.liveBuffers(), 1);
}

TEST_F(MemoryStackTest, ShrinkKeepsBlocksInUse) {
    GPUBuffer a, b;
    stack_.allocate(1, a, 6 * MB);
    stack_.allocate(2, b, 6 * MB);
    stack_.shrink(0);
    EXPECT_EQ(stack_.blockCount(), 2);
    stack_.pop();
    stack_.shrink(0);
    EXPECT_EQ(stack_.blockCount(), 1);
    stack_.pop();
    stack_.shrink(0);
    EXPECT_EQ(stack_.heldBytes(), 0u);
}

TEST_F(MemoryStackTest, AllocationFailureGivesBackTheGroup) {
    GPUBuffer first, a, b;
    stack_.allocate(1, first, 4 * MB);
    api_.failOperation("mallocGPU");
    // The view a fits behind first (4 + 1 of 8 MB), so the failure strikes only when b needs a new
    // block. The part already placed must be undone with it.
    EXPECT_THROW(stack_.push(2, {{&a, 1 * MB}, {&b, 20 * MB}}), GPUError);
    EXPECT_EQ(stack_.depth(), 1);
    EXPECT_EQ(stack_.elementCount(), 1);
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(b.empty());
    // The next push starts where the failed group began.
    GPUBuffer c;
    stack_.allocate(3, c, 1 * MB);
    EXPECT_EQ(c.byteOffset(), 4 * MB);
    stack_.pop();
    stack_.pop();
}

TEST_F(MemoryStackTest, ImbalanceAndBadIndexAreReported) {
    test::FatalRecorder fatal;
    stack_.pop();
    // A bad index yields an empty view after the report instead of raising.
    EXPECT_TRUE(stack_.element(0).empty());
    EXPECT_EQ(fatal.messages(),
              (std::vector<std::string>{"GPU stack imbalance", "ElemsCount out of range"}));
}

TEST_F(MemoryStackTest, ElementLimitIsRaisedAndLeavesTheStackUsable) {
    test::FatalRecorder fatal;
    std::vector<GPUBuffer> views(GrowingMemoryStackGPU::kMaxElements + 1);
    for (int i = 0; i < GrowingMemoryStackGPU::kMaxElements; ++i) stack_.allocate(1, views[i], 256);
    // The refused element must not count, or the pops below would leave the depth at 1.
    EXPECT_THROW(stack_.allocate(2, views.back(), 256), GPUError);
    EXPECT_EQ(fatal.messages(), std::vector<std::string>{"GPU Memory elements overflow!"});
    EXPECT_EQ(stack_.depth(), GrowingMemoryStackGPU::kMaxElements);
    for (int i = 0; i < GrowingMemoryStackGPU::kMaxElements; ++i) stack_.pop();
    EXPECT_EQ(stack_.depth(), 0);
}

TEST(MemoryStack, DestructorReportsBalanceAndFreesBlocks) {
    FakeGPUApi api(kGPUBackEndOpenCL, {test::FakeDevice{}});
    api.init(nullptr);
    api.createContext(0, 0, "/tmp", false);
    test::FatalRecorder fatal;
    {
        // The inner scope ends the stack's life while the back end and the recorder still exist to
        // be examined.
        GrowingMemoryStackGPU stack(&api);
        GPUBuffer a, b;
        stack.allocate(1, a, 100);
        stack.allocate(2, b, 100);
    }
    EXPECT_EQ(fatal.messages(), std::vector<std::string>{"Balance: 2"});
    EXPECT_EQ(api.liveBuffers(), 0);
    api.destroyContext();
}

TEST(MemoryStack, WithoutDeviceRaises) {
    GrowingMemoryStackGPU stack;
    GPUBuffer a;
    EXPECT_THROW(stack.allocate(1, a, 100), GPUError);
    EXPECT_EQ(stack.depth(), 0);
}

}  // namespace
}  // namespace brelka
