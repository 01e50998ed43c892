#include "platform/metal/metal_test_fixture.h"

#include <cstdlib>

namespace platform::metal {
namespace {

using Status = CommandBufferStatus;

// Zeroed, page-aligned memory in whole 4096-byte pages, freed with the object. size has to stay
// declared before data, because members are initialised in declaration order and the allocation
// for data reads size.
struct PageMemory {
    explicit PageMemory(size_t pages) : size(pages * 4096), data(static_cast<uint8_t*>(std::aligned_alloc(4096, size))) {
        std::memset(data, 0, size);
    }
    ~PageMemory() { std::free(data); }
    size_t size;
    uint8_t* data;
};

using MetalBuffers = MetalStandInTest;

TEST_F(MetalBuffers, SharedToPrivateToSharedArrivesUnchanged) {
    const auto bytes = pattern(10000, 3);
    auto source = sharedBuffer(bytes);
    auto middle = device_->newBuffer(bytes.size(), kResourceStorageModePrivate);
    auto target = device_->newBuffer(bytes.size(), kResourceCPUCacheModeWriteCombined);
    ASSERT_TRUE(source && middle && target);
    // Private storage gives the CPU no pointer, so its bytes can be checked only through the
    // second copy into a readable buffer.
    EXPECT_EQ(middle->contents(), nullptr);
    EXPECT_EQ(bytesOf(*target), std::vector<uint8_t>(bytes.size(), 0));

    auto queue = device_->newCommandQueue();
    auto commands = queue->commandBuffer();
    auto encoder = commands->blitCommandEncoder();
    // Both copies go into one encoder, and the second reads what the first wrote, so they must
    // take effect in the order they were encoded.
    encoder->copyFromBuffer(source, 0, middle, 0, bytes.size());
    encoder->copyFromBuffer(middle, 0, target, 0, bytes.size());
    encoder->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(commands->status(), Status::Completed);
    EXPECT_EQ(bytesOf(*target), bytes);
}

TEST_F(MetalBuffers, NoCopyBuffersNeedWholePagesAndShowBlitsInCallerMemory) {
    // Declared first so that it is destroyed last, after the buffer that wraps it without a copy.
    PageMemory memory(3);
    // Each refusal breaks one condition: an address 16 bytes off a page boundary, a length that is
    // not a multiple of 4096, and private storage for caller memory.
    EXPECT_EQ(device_->newBufferNoCopy(memory.data + 16, 4096, kResourceStorageModeShared), nullptr);
    EXPECT_EQ(device_->newBufferNoCopy(memory.data, 4000, kResourceStorageModeShared), nullptr);
    EXPECT_EQ(device_->newBufferNoCopy(memory.data, 4096, kResourceStorageModePrivate), nullptr);

    auto wrapped = device_->newBufferNoCopy(memory.data, 2 * 4096, kResourceStorageModeShared);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->contents(), memory.data);
    const auto bytes = pattern(5000, 11);
    auto source = sharedBuffer(bytes);
    auto queue = device_->newCommandQueue();
    auto commands = blit(*queue, source, 0, wrapped, 100, bytes.size());  // across the page boundary
    commands->waitUntilCompleted();
    ASSERT_EQ(commands->status(), Status::Completed);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), memory.data + 100));
    // The copy covers bytes 100 to 5099, so 99 and 5100 are its direct neighbours and must keep
    // their initial zero.
    EXPECT_EQ(memory.data[99], 0);
    EXPECT_EQ(memory.data[100 + bytes.size()], 0);
}

TEST_F(MetalBuffers, OutOfRangeBlitsFailTheirCommandBufferAndWriteNothing) {
    const auto sourceBytes = pattern(64, 1);
    const auto targetBytes = pattern(64, 100);
    auto source = sharedBuffer(sourceBytes);
    auto target = sharedBuffer(targetBytes);
    auto queue = device_->newCommandQueue();
    // Both buffers hold 64 bytes, so 60 + 8 = 68 and 57 + 8 = 65 run past the end. The last two
    // cases guard against wrap-around: UINT64_MAX + 2 becomes 1 and 8 + UINT64_MAX becomes 7,
    // which a plain sum would accept. In the last case both ranges are bad and the source is the
    // one reported.
    struct Case {
        uint64_t sourceOffset, targetOffset, size;
        const char* text;
    } cases[] = {
        {0, 0, 65, "source range"},
        {60, 0, 8, "source range"},
        {0, 57, 8, "destination range"},
        {UINT64_MAX, 0, 2, "source range"},
        {0, 8, UINT64_MAX, "source range"},
    };
    // One queue serves all the cases, so a failed command buffer must not keep the next one from
    // running to its own end.
    for (const Case& c : cases) {
        auto commands = blit(*queue, source, c.sourceOffset, target, c.targetOffset, c.size);
        commands->waitUntilCompleted();
        EXPECT_EQ(commands->status(), Status::Error);
        EXPECT_NE(commands->errorDescription().find(c.text), std::string::npos) << commands->errorDescription();
    }
    EXPECT_EQ(bytesOf(*source), sourceBytes);
    EXPECT_EQ(bytesOf(*target), targetBytes);
}

TEST_F(MetalBuffers, UnknownOptionsZeroLengthAndExhaustedMemoryGiveNone) {
    EXPECT_EQ(device_->newBuffer(16, 2), nullptr);
    EXPECT_EQ(device_->newBuffer(0, kResourceStorageModeShared), nullptr);
    EXPECT_EQ(device_->newBuffer(device_->recommendedMaxWorkingSetSize() + 1, kResourceStorageModePrivate), nullptr);
    // The limit applies to the total of live buffers, not to each request: with a limit of 100,
    // the 50 held here and 51 more would make 101.
    auto half = device_->newBuffer(device_->recommendedMaxWorkingSetSize() / 2, kResourceStorageModePrivate);
    ASSERT_TRUE(half);
    EXPECT_EQ(device_->newBuffer(device_->recommendedMaxWorkingSetSize() / 2 + 1, kResourceStorageModePrivate),
              nullptr);
    // Caller memory wrapped without a copy is not the device's: it does not count against the limit.
    testing::setDeviceMemoryLimit(*device_, device_->recommendedMaxWorkingSetSize() / 2);
    // The lowered limit equals what half already occupies, so not one counted byte would fit any
    // more.
    PageMemory pages(1);
    EXPECT_TRUE(device_->newBufferNoCopy(pages.data, 4096, kResourceStorageModeShared));
}

using MetalCommandBuffers = MetalStandInTest;

TEST_F(MetalCommandBuffers, StatusesRunInOrderAndHandlersRunAfterOnTheWorker) {
    auto queue = device_->newCommandQueue();
    auto event = device_->newSharedEvent();
    auto commands = queue->commandBuffer();
    EXPECT_EQ(commands->status(), Status::NotEnqueued);
    // Keeps the command buffer at Scheduled until the test itself signals 1, so that this state
    // can be observed.
    commands->encodeWaitForEvent(event, 1);

    // The handlers run on another thread and write the variables below by reference, hence the
    // mutex. The checks after waitUntilCompleted expect all three entries, so the handlers must
    // have finished by the time it returns.
    std::mutex mutex;
    std::vector<int> order;
    std::vector<Status> seen;
    std::thread::id handlerThread;
    for (int i = 0; i < 3; ++i) {
        commands->addCompletedHandler([&, i](CommandBuffer& done) {
            std::lock_guard<std::mutex> guard(mutex);
            order.push_back(i);
            seen.push_back(done.status());
            handlerThread = std::this_thread::get_id();
        });
    }
    // Without the hold, the worker could move the buffer on to Scheduled before Committed is read.
    testing::holdQueue(*queue);
    commands->commit();
    EXPECT_EQ(commands->status(), Status::Committed);
    testing::releaseQueue(*queue);
    waitUntilScheduled(*commands);
    EXPECT_EQ(commands->status(), Status::Scheduled);  // blocked on the event
    event->setSignaledValue(1);
    commands->waitUntilCompleted();
    EXPECT_EQ(commands->status(), Status::Completed);
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(seen, std::vector<Status>(3, Status::Completed));
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

TEST_F(MetalCommandBuffers, DependentBlitsRunInCommitOrder) {
    constexpr int kSteps = 8;
    const auto bytes = pattern(4096, 9);
    // Eight copies need nine buffers. The storage alternates after the shared source, private for
    // even i and shared for odd, so the last one (i = 7) is shared and its bytes can be read.
    std::vector<std::shared_ptr<Buffer>> chain{sharedBuffer(bytes)};
    for (int i = 0; i < kSteps; ++i)
        chain.push_back(device_->newBuffer(bytes.size(), i % 2 ? kResourceStorageModeShared : kResourceStorageModePrivate));
    auto queue = device_->newCommandQueue();
    testing::holdQueue(*queue);  // all of them committed before the first runs
    std::vector<std::shared_ptr<CommandBuffer>> buffers;
    for (int i = 0; i < kSteps; ++i) buffers.push_back(blit(*queue, chain[i], 0, chain[i + 1], 0, bytes.size()));
    // Each step reads what the one before it wrote: only the commit order gives the bytes.
    for (const auto& b : buffers) EXPECT_EQ(b->status(), Status::Committed);
    testing::releaseQueue(*queue);
    buffers.back()->waitUntilCompleted();
    for (const auto& b : buffers) EXPECT_EQ(b->status(), Status::Completed);
    EXPECT_EQ(bytesOf(*chain.back()), bytes);
}

TEST_F(MetalCommandBuffers, HeldDeviceKeepsCommittedBuffersBelowCompleted) {
    auto source = sharedBuffer(pattern(256, 1));
    auto target = device_->newBuffer(256, kResourceStorageModeShared);
    auto queueA = device_->newCommandQueue();
    auto queueB = device_->newCommandQueue();
    testing::holdDevice(*device_);
    // The two queues copy separate halves, bytes 0 to 127 and 128 to 255, so the hold has to stop
    // both and the result does not depend on which finishes first.
    auto first = blit(*queueA, source, 0, target, 0, 128);
    auto second = blit(*queueB, source, 128, target, 128, 128);
    // Nothing can start while held; statuses stay at Committed however long we look.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(first->status(), Status::Committed);
        ASSERT_EQ(second->status(), Status::Committed);
    }
    EXPECT_EQ(bytesOf(*target), std::vector<uint8_t>(256, 0));
    testing::releaseDevice(*device_);
    first->waitUntilCompleted();
    second->waitUntilCompleted();
    EXPECT_EQ(bytesOf(*target), bytesOf(*source));
}

TEST_F(MetalCommandBuffers, ResourcesLiveUntilCompletion) {
    auto queue = device_->newCommandQueue();
    auto target = device_->newBuffer(4096, kResourceStorageModeShared);
    // Keeps the copy from running until the test has dropped its own reference to the source.
    testing::holdQueue(*queue);
    std::shared_ptr<CommandBuffer> commands;
    {
        auto temporary = sharedBuffer(pattern(4096, 5));
        commands = blit(*queue, temporary, 0, target, 0, 4096);
    }
    // The two are target and temporary, the latter kept alive only by the pending work. After
    // completion it is released even though commands still exists, which leaves one buffer of 4096
    // bytes.
    EXPECT_EQ(testing::counters().devices.at(0).liveBuffers, 2);
    testing::releaseQueue(*queue);
    commands->waitUntilCompleted();
    EXPECT_EQ(bytesOf(*target), pattern(4096, 5));
    EXPECT_EQ(testing::counters().devices.at(0).liveBuffers, 1);
    EXPECT_EQ(testing::counters().devices.at(0).liveBufferBytes, 4096);
}

TEST_F(MetalCommandBuffers, WaitingOnAnUncommittedBufferIsReportedNotBlocked) {
    auto queue = device_->newCommandQueue();
    auto commands = queue->commandBuffer();
    // Nothing would ever finish this buffer, so the wait returns, leaves the status as it was and
    // records a diagnostic.
    commands->waitUntilCompleted();
    EXPECT_EQ(commands->status(), Status::NotEnqueued);
    ASSERT_EQ(diagnostics().size(), 1u);
    EXPECT_NE(diagnostics()[0].find("never committed"), std::string::npos);
}

TEST_F(MetalCommandBuffers, InjectedFailuresReachTheirCall) {
    // The next two allocations use up the count, whatever their storage mode, and the third
    // succeeds.
    testing::failBufferAllocations(2);
    EXPECT_EQ(device_->newBuffer(16, kResourceStorageModeShared), nullptr);
    EXPECT_EQ(device_->newBuffer(16, kResourceStorageModePrivate), nullptr);
    auto source = device_->newBuffer(16, kResourceStorageModeShared);
    auto target = device_->newBuffer(16, kResourceStorageModeShared);
    ASSERT_TRUE(source && target);

    // source and target already take 32 bytes: 9 more would make 41 and fail, while 8 reach
    // exactly 40, which is allowed. That 8-byte buffer is a temporary, gone at the end of its
    // statement, so it does not appear in the final count of live buffers.
    testing::setDeviceMemoryLimit(*device_, 40);
    EXPECT_EQ(device_->newBuffer(9, kResourceStorageModeShared), nullptr);
    EXPECT_TRUE(device_->newBuffer(8, kResourceStorageModeShared));

    testing::failEventCreation(true);
    EXPECT_EQ(device_->newEvent(), nullptr);
    EXPECT_EQ(device_->newSharedEvent(), nullptr);
    testing::failEventCreation(false);
    EXPECT_TRUE(device_->newEvent());

    std::memset(source->contents(), 7, 16);
    auto queue = device_->newCommandQueue();
    // With these arguments the second buffer committed from here on fails, and those before and
    // after it complete.
    testing::failCommandBuffers(*device_, 2, 1, "injected GPU fault");
    auto first = blit(*queue, source, 0, target, 0, 4);
    auto second = blit(*queue, source, 4, target, 4, 4);
    auto third = blit(*queue, source, 8, target, 8, 4);
    third->waitUntilCompleted();
    EXPECT_EQ(first->status(), Status::Completed);
    EXPECT_EQ(second->status(), Status::Error);
    EXPECT_EQ(second->errorDescription(), "injected GPU fault");
    EXPECT_EQ(third->status(), Status::Completed);
    const auto bytes = bytesOf(*target);
    // The failed copy wrote nothing: bytes 4 to 7 are still zero, while the 7s of its neighbours
    // arrived at 0 and 8.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[8], 7);

    const testing::Counters c = testing::counters();
    EXPECT_EQ(c.commandBuffersCommitted, 3);
    EXPECT_EQ(c.commandBuffersCompleted, 2);
    EXPECT_EQ(c.commandBuffersFailed, 1);
    EXPECT_EQ(c.workerThreads, 1);
    EXPECT_EQ(c.devices.at(0).liveBuffers, 2);
}

using MetalEvents = MetalStandInTest;

TEST_F(MetalEvents, QueueWaitsForAnotherQueuesSignal) {
    const auto bytes = pattern(2048, 42);
    auto source = sharedBuffer(bytes);
    auto middle = device_->newBuffer(bytes.size(), kResourceStorageModePrivate);
    auto target = device_->newBuffer(bytes.size(), kResourceStorageModeShared);
    auto event = device_->newEvent();
    auto queueA = device_->newCommandQueue();
    auto queueB = device_->newCommandQueue();

    // Makes sure the consumer is committed and waiting before the producer can signal, so only the
    // event orders the two queues.
    testing::holdQueue(*queueA);
    auto producer = queueA->commandBuffer();
    auto encoder = producer->blitCommandEncoder();
    encoder->copyFromBuffer(source, 0, middle, 0, bytes.size());
    encoder->endEncoding();
    // The signal comes after the producer's copy and the wait before the consumer's; otherwise the
    // consumer could read middle before it is filled.
    producer->encodeSignalEvent(event, 1);
    producer->commit();

    auto consumer = queueB->commandBuffer();
    consumer->encodeWaitForEvent(event, 1);
    encoder = consumer->blitCommandEncoder();
    encoder->copyFromBuffer(middle, 0, target, 0, bytes.size());
    encoder->endEncoding();
    consumer->commit();

    waitUntilScheduled(*consumer);
    EXPECT_EQ(consumer->status(), Status::Scheduled);
    EXPECT_EQ(producer->status(), Status::Committed);
    EXPECT_EQ(bytesOf(*target), std::vector<uint8_t>(bytes.size(), 0));
    testing::releaseQueue(*queueA);
    // Waiting for the consumer is enough, since it cannot pass its wait until the producer has
    // copied and signalled.
    consumer->waitUntilCompleted();
    EXPECT_EQ(consumer->status(), Status::Completed);
    EXPECT_EQ(bytesOf(*target), bytes);
}

TEST_F(MetalEvents, PendingWaitEndsInErrorAtReset) {
    auto event = device_->newSharedEvent();
    auto queue = device_->newCommandQueue();
    auto commands = queue->commandBuffer();
    commands->encodeWaitForEvent(event, 5);
    commands->commit();
    waitUntilScheduled(*commands);
    // Nobody signals 5, so the reset is what ends the wait; without it the next call would block
    // for good.
    testing::reset();
    commands->waitUntilCompleted();
    EXPECT_EQ(commands->status(), Status::Error);
    EXPECT_NE(commands->errorDescription().find("reset"), std::string::npos);
    // The test gives up its command buffer and queue before it expects the worker thread to be
    // gone.
    commands.reset();
    queue.reset();
    EXPECT_EQ(testing::counters().workerThreads, 0);
}

TEST_F(MetalEvents, SignalSetsTheSharedEventValue) {
    auto event = device_->newSharedEvent();
    EXPECT_EQ(event->signaledValue(), 0u);
    auto queue = device_->newCommandQueue();
    auto commands = queue->commandBuffer();
    commands->encodeSignalEvent(event, 3);
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(event->signaledValue(), 3u);
}

// Asks the fixture for two devices, so that devices_[1] can own the foreign objects used with a
// queue of device_.
class MetalTwoDevices : public MetalStandInTest {
protected:
    int deviceCount() const override { return 2; }
};

TEST_F(MetalTwoDevices, ObjectsOfAnotherDeviceFailTheCommandBuffer) {
    auto ours = device_->newBuffer(64, kResourceStorageModeShared);
    auto theirs = devices_[1]->newBuffer(64, kResourceStorageModeShared);
    auto theirEvent = devices_[1]->newEvent();
    auto queue = device_->newCommandQueue();
    // Offsets and size fit both buffers, so ownership is the only ground for this failure.
    auto copy = blit(*queue, theirs, 0, ours, 0, 64);
    copy->waitUntilCompleted();
    EXPECT_EQ(copy->status(), Status::Error);
    EXPECT_NE(copy->errorDescription().find("another device"), std::string::npos);
    // Events are held to the same rule as buffers, here without any copy in the command buffer.
    auto signal = queue->commandBuffer();
    signal->encodeSignalEvent(theirEvent, 1);
    signal->commit();
    signal->waitUntilCompleted();
    EXPECT_EQ(signal->status(), Status::Error);
    EXPECT_NE(devices_[0]->registryID(), devices_[1]->registryID());
}

}  // namespace
}  // namespace platform::metal
