// Contexts of the Metal back end: set-up with the program providers, release and attach,
// streams, command buffers and their failures, events, memory and copies.
#include "support/metal_backend_fixture.h"

#include "engine/runtime/error_log.h"
#include "engine/runtime/thread.h"
#include "engine/gpu/gpu_completion.h"
#include "engine/gpu/gpu_memory_stats.h"
#include "platform/host_memory.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <thread>

namespace brelka::test {
namespace {

namespace mtl = platform::metal;

// The i >> 8 term keeps the pattern from repeating every 256 bytes: with seed 7, byte 0 is 7 and
// byte 256 is 8. Data displaced by whole 256-byte blocks therefore does not compare equal.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
    return bytes;
}

// Page-aligned host memory for the pinned copies.
struct PageBlock {
    // Rounds up to whole pages, as aligned_alloc wants a size that is a multiple of the alignment:
    // 21288 bytes become 6 pages, 24576 bytes. The memory is zeroed, so tests can recognise bytes
    // that no copy has touched.
    explicit PageBlock(size_t bytes) : size((bytes + 4095) / 4096 * 4096) {
        data = static_cast<uint8_t*>(std::aligned_alloc(4096, size));
        std::memset(data, 0, size);
    }
    ~PageBlock() { std::free(data); }
    // Not copyable, since two owners would free the same memory.
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;
    uint8_t* data = nullptr;
    size_t size = 0;
};

// Runs the action and hands back the GPUError it raised, so a test can look at the fields. If
// nothing is raised, the failure is recorded and a default error returned, which lets the
// remaining checks run.
GPUError catchGPUError(const std::function<void()>& run) {
    try {
        run();
    } catch (const GPUError& error) {
        return error;
    }
    ADD_FAILURE() << "no GPUError";
    return GPUError{};
}

void waitForFailures(int64_t count) {
    while (mtl::testing::counters().commandBuffersFailed < count) std::this_thread::yield();
}

class MetalContext : public MetalBackEndTest {
protected:
    // Slot 3 is the default, and the statistics tests read the figures of that same slot.
    void createContext(uint8_t slot = 3) { api_->createContext(0, slot, "/tmp/", false); }
};

// Follows one context from this thread to another. The provider is set up once, at creation, and
// released once, at destruction; detaching and attaching in between leave it alone.
TEST_F(MetalContext, CreateReleaseAttachElsewhereAndDestroy) {
    ASSERT_TRUE(registerMetalProgramProvider(TestProvider::functions(0)));
    createContext();
    ASSERT_NE(api_->currentThreadData(), nullptr);
    EXPECT_EQ(api_->currentThreadData()->slotIndex, 3);
    EXPECT_EQ(api_->getCurrentDevice(), 0);
    EXPECT_EQ(api_->getMaxThreadsPerGroup(), 1024);
    EXPECT_EQ(TestProvider::at(0).setUps, 1);

    GPUContextHandle handle = nullptr;
    // Fills in the handle and leaves this thread without a context, while the back end goes on
    // counting it.
    api_->releaseContext(handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(api_->currentThreadData(), nullptr);
    EXPECT_EQ(api_->contextCount(), 1u);

    std::thread other([&] {
        api_->attachContext(handle);
        EXPECT_NE(api_->currentThreadData(), nullptr);
        EXPECT_EQ(api_->getDeviceUID(api_->currentThreadData()->getHandle()), api_->getDeviceUIDAt(0));
        api_->destroyContext();
        EXPECT_EQ(api_->currentThreadData(), nullptr);
    });
    // The checks after the join see the final state, and handle, captured by reference, stays
    // valid for as long as the thread runs.
    other.join();
    EXPECT_EQ(api_->contextCount(), 0u);
    EXPECT_EQ(TestProvider::at(0).releases, 1);
}

TEST_F(MetalContext, DeletingTheBackEndDestroysDetachedContexts) {
    ASSERT_TRUE(registerMetalProgramProvider(TestProvider::functions(0)));
    GPUContextHandle handle = nullptr;
    std::thread other([&] {
        createContext(1);
        // Deliberately left unreleased, so that deleting the back end has a stream to clean up as
        // well as the context.
        api_->acquireStream();
        GPUBufferHandle buffer = api_->mallocGPU(4096);
        api_->freeGPU(buffer);
        // Detaches before the thread ends; from here on the context is attached to no thread, and
        // only the back end can destroy it.
        api_->releaseContext(handle);
    });
    other.join();
    EXPECT_GT(mtl::testing::counters().liveObjects, 0);
    deleteBackEnd();
    EXPECT_EQ(TestProvider::at(0).releases, 1);
    // Read after the deletion: neither Metal objects nor worker threads may be left behind.
    const mtl::testing::Counters c = mtl::testing::counters();
    EXPECT_EQ(c.liveObjects, 0);
    EXPECT_EQ(c.workerThreads, 0);
}

TEST_F(MetalContext, AdoptedContextLoadsNoProviders) {
    ASSERT_TRUE(registerMetalProgramProvider(TestProvider::functions(0)));
    std::shared_ptr<mtl::CommandQueue> host = api_->getDeviceInfo(0).device->newCommandQueue();
    // The host keeps its own shared reference to the queue; the back end receives a plain pointer
    // and has to work with that very queue.
    api_->adoptContext(host.get(), 0, 2, "/tmp/");
    EXPECT_EQ(TestProvider::at(0).setUps, 0);
    EXPECT_EQ(api_->currentThreadData()->adopted, 1);
    // The host's queue is the current stream.
    ASSERT_NE(api_->getCurrentStream(), nullptr);
    EXPECT_EQ(static_cast<MetalQueue*>(api_->getCurrentStream())->queue(), host);
    api_->destroyContext();
    // No provider was set up for the adopted context, so none may be released with it.
    EXPECT_EQ(TestProvider::at(0).releases, 0);
}

TEST_F(MetalContext, ProviderFailuresLeaveNoContext) {
    struct Case {
        const char* what;
        int failing;  // which provider fails
        void (*arrange)(TestProvider&);
        GPUErrorKind kind;
    };
    const Case cases[] = {
        {"library does not build", 1, [](TestProvider& p) { p.damagedLibrary = true; }, GPUErrorKind::NoSourceToLoad},
        {"setUp fails", 1, [](TestProvider& p) { p.setUp = false; }, GPUErrorKind::InitModuleFailed},
        {"no binary", 0, [](TestProvider& p) { p.getBinary = false; }, GPUErrorKind::GetModuleFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case registers its three providers anew and checks absolute counts, so nothing may
        // carry over from the case before.
        TestProvider::resetAll();
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(registerMetalProgramProvider(TestProvider::functions(i)));
        // Only the chosen provider is made to fail, which fixes the point at which the set-up
        // stops.
        c.arrange(TestProvider::at(c.failing));
        const GPUError error = catchGPUError([&] { createContext(); });
        EXPECT_EQ(error.kind, static_cast<int32_t>(c.kind));
        EXPECT_EQ(error.backEnd, kGPUBackEndMetal);
        EXPECT_EQ(error.device, 0);
        EXPECT_STREQ(error.operation, "initContext");
        EXPECT_EQ(api_->currentThreadData(), nullptr);
        EXPECT_EQ(api_->contextCount(), 0u);
        // Providers set up before the failing one are released again; later ones never ran.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(TestProvider::at(i).releases, i < c.failing ? 1 : 0) << i;
            // With provider 1 failing, provider 0 shows one set-up and one release, and providers
            // 1 and 2 show none. A set-up that itself fails is not counted. With provider 0
            // failing, all counts are zero.
            EXPECT_EQ(TestProvider::at(i).setUps, i < c.failing ? 1 : 0) << i;
        }
        if (c.kind == GPUErrorKind::NoSourceToLoad) {
            // A library that does not build must also say why; the other two kinds are not
            // required to carry a detail.
            EXPECT_NE(error.detail[0], '\0');
        }
    }
    EXPECT_EQ(mtl::testing::counters().liveObjects, 0);
}

// Goes through five misuses: allocating without a context, creating a second context on the same
// thread, initialising twice, naming a device beyond the last one and attaching a handle the back
// end never gave out. Each is both raised to the caller and reported, hence the five reports.
TEST_F(MetalContext, CallerErrorsAreReportedAndRaised) {
    const GPUError none = catchGPUError([&] { api_->mallocGPU(16); });
    EXPECT_STREQ(none.operation, "mallocGPU");
    createContext();
    const GPUError twice = catchGPUError([&] { createContext(); });
    EXPECT_STREQ(twice.operation, "createContext");
    const GPUError init = catchGPUError([&] { api_->init(nullptr); });
    EXPECT_STREQ(init.operation, "init");
    api_->destroyContext();
    const GPUError range = catchGPUError([&] { api_->createContext(1, 0, "/tmp/", false); });
    EXPECT_STREQ(range.operation, "createContext");
    const GPUError unknown = catchGPUError([&] { api_->attachContext(reinterpret_cast<GPUContextHandle>(8)); });
    EXPECT_STREQ(unknown.operation, "attachContext");
    EXPECT_EQ(fatal_->reports().size(), 5u);
    for (const auto& report : fatal_->reports()) EXPECT_EQ(report.title, "Assertion failed");
}

TEST_F(MetalContext, ThirtyThirdStreamIsRefused) {
    createContext();
    std::vector<GPUStream> streams;
    // 32 streams are the limit for a context, and the default stream is not one of them.
    for (int i = 0; i < 32; ++i) streams.push_back(api_->acquireStream());
    const GPUError error = catchGPUError([&] { api_->acquireStream(); });
    EXPECT_EQ(error.kind, static_cast<int32_t>(GPUErrorKind::TooManyStreams));
    EXPECT_STREQ(error.operation, "acquireStream");
    // A released stream is handed out again; the current one falls back to the default.
    api_->setCurrentStream(streams[5]);
    EXPECT_EQ(api_->getCurrentStream(), streams[5]);
    api_->releaseStream(streams[5]);
    EXPECT_EQ(api_->getCurrentStream(), nullptr);
    // The freed place is reused with the same handle, although the other 31 streams are still
    // taken.
    EXPECT_EQ(api_->acquireStream(), streams[5]);
    // A value that belongs to no stream selects the default instead of being kept.
    api_->setCurrentStream(reinterpret_cast<GPUStream>(16));
    EXPECT_EQ(api_->getCurrentStream(), nullptr);
    api_->destroyContext();
}

// --- command buffers ---

class MetalCommands : public MetalContext {
protected:
    void SetUp() override {
        MetalContext::SetUp();
        // The base fixture may skip the test; returning here avoids touching a back end that may
        // not exist, and TearDown checks api_ for the same reason.
        if (IsSkipped()) return;
        ASSERT_TRUE(registerMetalProgramProvider(TestProvider::functions(0)));
        createContext();
        device_ = api_->getDeviceInfo(0).device;
        std::vector<float> ones(256, 1.0f);
        // 256 ones in shared memory: a scaled copy of them equals its scale factor, and the CPU
        // can read the destinations through contents().
        src_ = device_->newBufferWithBytes(ones.data(), ones.size() * 4, mtl::kResourceStorageModeShared);
        for (auto& dst : dst_) dst = device_->newBuffer(256 * 4, mtl::kResourceStorageModeShared);
    }
    // Lets go of the buffers and the device held by the test first, then of the context. Some
    // tests destroy the context themselves, so it is destroyed here only if this thread still has
    // one.
    void TearDown() override {
        arguments_.clear();
        src_.reset();
        for (auto& dst : dst_) dst.reset();
        device_.reset();
        if (api_ && api_->currentThreadData()) api_->destroyContext();
        MetalContext::TearDown();
    }
    void dispatch(int count) {
        // Dispatch i writes the value i + 1 into destination i % 4, so the contents of a
        // destination tell which dispatch wrote it last.
        for (int i = 0; i < count; ++i) {
            encodeScaledCopy(api_->currentQueue(), 3, *device_, dst_[i % 4], src_, static_cast<float>(i + 1), 256,
                             arguments_);
        }
    }
    std::shared_ptr<mtl::Device> device_;
    std::shared_ptr<mtl::Buffer> src_;
    std::shared_ptr<mtl::Buffer> dst_[4];
    std::vector<std::shared_ptr<mtl::Buffer>> arguments_;
};

// A command buffer is committed once it holds 32 commands. Of 40 dispatches, 32 go out in the
// first buffer and 8 stay encoded until synchronize commits them, which makes two commits in all.
TEST_F(MetalCommands, FortyDispatchesCommitAfterThirtyTwo) {
    const int64_t before = mtl::testing::counters().commandBuffersCommitted;
    dispatch(40);
    EXPECT_EQ(mtl::testing::counters().commandBuffersCommitted - before, 1);
    EXPECT_EQ(api_->currentQueue().encodedCommands(), 8);
    api_->synchronize();
    EXPECT_EQ(mtl::testing::counters().commandBuffersCommitted - before, 2);
    // The last dispatch into each destination wins: 37..40.
    for (int d = 0; d < 4; ++d) {
        const float* values = static_cast<const float*>(dst_[d]->contents());
        EXPECT_EQ(values[0], static_cast<float>(37 + d));
        EXPECT_EQ(values[255], static_cast<float>(37 + d));
    }
}

TEST_F(MetalCommands, FailedBufferSurfacesAtTheNextCommandBuffer) {
    // The text given here comes back as the detail of the GPUError, which ties the error to this
    // injection.
    mtl::testing::failCommandBuffers(*device_, 1, 1, "injected failure");
    // Holding the device keeps the failure from being noticed while dispatch is still encoding;
    // otherwise the error could be raised there, outside catchGPUError.
    mtl::testing::holdDevice(*device_);
    dispatch(40);  // the first 32 were committed and fail once the device runs
    mtl::testing::releaseDevice(*device_);
    // The failure is counted before the queue's handler has recorded it.
    waitForFailures(1);
    while (!api_->currentQueue().hasPendingFailure()) std::this_thread::yield();
    // Asking for the next command buffer is where an asynchronous failure reaches the caller, and
    // it is labelled with the operation that noticed it, not with the one that caused it.
    const GPUError error = catchGPUError([&] { api_->currentQueue().commandBuffer(); });
    EXPECT_STREQ(error.operation, "buffer");
    EXPECT_STREQ(error.detail, "injected failure");
    EXPECT_EQ(error.kind, 1);
    EXPECT_EQ(error.code, 0);
    // Raised once: the queue goes on.
    EXPECT_NO_THROW(api_->synchronize());
    const std::vector<std::string> reports = takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "GPU error on AMD Radeon Pro Vega 56: Metal error (0) in buffer(injected failure)");
}

TEST_F(MetalCommands, FailedBufferSurfacesAtWait) {
    mtl::testing::failCommandBuffers(*device_, 1, 1, "injected failure");
    mtl::testing::holdDevice(*device_);
    dispatch(40);
    mtl::testing::releaseDevice(*device_);
    // No need to spin for the failure here: wait() itself lasts until the committed work has ended
    // and then raises what went wrong.
    const GPUError error = catchGPUError([&] { api_->currentQueue().wait(); });
    EXPECT_STREQ(error.operation, "wait");
    EXPECT_STREQ(error.detail, "injected failure");
}

TEST_F(MetalCommands, SynchronizeWaitsForEveryQueueAndRaisesTheFirstFailure) {
    GPUStream stream = api_->acquireStream();
    mtl::testing::failCommandBuffers(*device_, 1, 1, "first");
    // These go to the default stream, whose command buffer is the one that fails.
    dispatch(3);
    api_->setCurrentStream(stream);
    // Writes the same destinations from the second stream, where dst_[2] receives the value 3.
    // Seeing it afterwards shows that the failure on one queue did not cut short the wait for the
    // other.
    dispatch(3);
    const GPUError error = catchGPUError([&] { api_->synchronize(); });
    EXPECT_STREQ(error.operation, "synchronize");
    EXPECT_STREQ(error.detail, "first");
    // The stream's work ran all the same.
    EXPECT_EQ(static_cast<const float*>(dst_[2]->contents())[7], 3.0f);
    api_->releaseStream(stream);
}

TEST_F(MetalCommands, FailureAtDestructionIsReportedNotRaised) {
    mtl::testing::failCommandBuffers(*device_, 1, 1, "late failure");
    // Two commands are too few for a commit, so the failure arises only while the queue is being
    // torn down. It can then no longer be raised to a caller and ends up in a report.
    dispatch(2);
    EXPECT_NO_THROW(api_->destroyContext());
    const std::vector<std::string> reports = takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("in ~MetalQueue(late failure)"), std::string::npos);
}

TEST_F(MetalCommands, ReleaseContextReportsFailuresAndKeepsGoing) {
    mtl::testing::failCommandBuffers(*device_, 1, 1, "released");
    dispatch(2);
    GPUContextHandle handle = nullptr;
    // The failure is reported under releaseContext, and the handle must still be filled in, or the
    // context would be lost to the caller.
    EXPECT_NO_THROW(api_->releaseContext(handle));
    const std::vector<std::string> reports = takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("in releaseContext(released)"), std::string::npos);
    // Attached again so that TearDown finds the context on this thread and destroys it.
    api_->attachContext(handle);
}

// --- events ---

struct NoticeRecord : GPUCompletionNotice {
    // The fields are atomic because the callback writes them on another thread. The -1 values mark
    // a callback that has not run, since 0 is a real outcome for both status and completed.
    std::atomic<int64_t> thread{0};
    std::atomic<int32_t> status{-1};
    std::atomic<int> completedDuringCallback{-1};
};

void recordCompletion(int32_t status, GPUCompletionNotice* notice) {
    auto* record = static_cast<NoticeRecord*>(notice);
    record->thread = currentThread();
    record->status = status;
    // Looks at the flag from within the callback. It must still be 0 there: completed is set only
    // after the callback has returned, so whoever sees it set may rely on the fields above and let
    // go of the notice.
    record->completedDuringCallback = record->completed.load();
}

TEST_F(MetalCommands, CompletionNoticeRunsOnAnotherThread) {
    NoticeRecord notice;
    notice.callback = recordCompletion;
    // With the device held, the event cannot finish, so the armed but incomplete state can be
    // checked without a race.
    mtl::testing::holdDevice(*device_);
    dispatch(1);
    GPUEvent event = api_->createEvent(&notice);
    EXPECT_EQ(notice.armed.load(), 1);
    EXPECT_EQ(notice.completed.load(), 0);
    EXPECT_FALSE(api_->getEventStatus(event));
    mtl::testing::releaseDevice(*device_);
    while (!notice.completed.load()) std::this_thread::yield();
    EXPECT_EQ(notice.status.load(), 0);
    EXPECT_EQ(notice.completedDuringCallback.load(), 0);
    EXPECT_NE(notice.thread.load(), currentThread());
    EXPECT_TRUE(api_->getEventStatus(event));
    // Waits on this thread, then destroys the event and clears the caller's handle.
    api_->waitOnCPUAndDestroy(event);
    EXPECT_EQ(event, nullptr);

    GPUEvent none = nullptr;
    // A null event counts as finished, so callers need no check of their own.
    EXPECT_TRUE(api_->getEventStatus(none));
    const GPUError error = catchGPUError([&] { api_->timeBetweenEvents(nullptr, nullptr); });
    EXPECT_STREQ(error.detail, "Not implemented");
    EXPECT_STREQ(error.operation, "timeBetweenEvents");
    // Timing is unavailable whatever the device, so the error names none.
    EXPECT_EQ(error.device, kNoGPUDevice);
    EXPECT_STREQ(catchGPUError([&] { api_->getEventTimestamp(nullptr); }).operation, "getEventTimestamp");
}

TEST_F(MetalCommands, FailedEventBufferCompletesTheNoticeWithItsStatus) {
    NoticeRecord notice;
    notice.callback = recordCompletion;
    mtl::testing::failCommandBuffers(*device_, 1, 1, "event failed");
    // Failure does not silence the notice: the callback still runs, with a status other than the 0
    // of a successful buffer, so a waiting thread is not left hanging.
    GPUEvent event = api_->createEvent(&notice);
    while (!notice.completed.load()) std::this_thread::yield();
    EXPECT_EQ(notice.status.load(), 5);
    api_->destroyEvent(event);
    // Telling the notice does not use up the failure; the next synchronize raises it as well.
    EXPECT_THROW(api_->synchronize(), GPUError);
}

TEST_F(MetalCommands, WaitAndDestroyOrdersTheComputeStreamAfterTheUpload) {
    GPUStream upload = api_->acquireStream();
    GPUStream compute = api_->acquireStream();
    const std::vector<uint8_t> data = pattern(4096, 7);
    GPUBufferHandle staged = api_->mallocGPU(4096);
    GPUBufferHandle result = api_->mallocGPU(4096);
    api_->memcpyHtoD(data.data(), staged, 0, 4096);  // default stream: complete on return
    GPUBufferHandle uploaded = api_->mallocGPU(4096);

    // A stream handle is a MetalQueue pointer, which gives access to the queue that is to be held.
    MetalQueue& uploadQueue = *static_cast<MetalQueue*>(upload);
    // Only the upload queue is held. The compute queue is free to run, so nothing but the event
    // can keep it back.
    mtl::testing::holdQueue(*uploadQueue.queue());
    api_->setCurrentStream(upload);
    api_->memcpyDtoD(staged, 0, uploaded, 0, 4096);
    GPUEvent ready = api_->createEvent(nullptr);
    api_->setCurrentStream(compute);
    // The wait is placed in the compute queue and does not block this thread: the call returns
    // although the upload is still held, and would otherwise never get to the release below.
    api_->waitAndDestroy(ready);
    EXPECT_EQ(ready, nullptr);
    api_->memcpyDtoD(uploaded, 0, result, 0, 4096);
    GPUEvent done = api_->createEvent(nullptr);
    // The compute stream cannot pass the upload while the upload is held.
    EXPECT_FALSE(api_->getEventStatus(done));
    mtl::testing::releaseQueue(*uploadQueue.queue());
    api_->waitOnCPUAndDestroy(done);
    // Back to the default stream, so that neither acquired stream is current when the result is
    // read and the streams are released.
    api_->setCurrentStream(nullptr);
    std::vector<uint8_t> back(4096);
    api_->memcpyDtoH(result, 0, back.data(), 4096);
    EXPECT_EQ(back, data);
    for (GPUBufferHandle b : {staged, result, uploaded}) api_->freeGPU(b);
    api_->releaseStream(compute);
    api_->releaseStream(upload);
}

// --- memory and copies ---

TEST_F(MetalCommands, AllocationsEnterTheStatisticsAndFailuresRaise) {
    GPUBufferHandle buffer = api_->mallocGPU(10000);
    EXPECT_EQ(mallocGPUStats(3).currentBytes, 10000);
    // Private storage is out of the CPU's reach, which is why the contents of such buffers are
    // read back with memcpyDtoH.
    EXPECT_EQ(metalBuffer(buffer)->resourceOptions(), mtl::kResourceStorageModePrivate);
    api_->freeGPU(buffer);
    EXPECT_EQ(mallocGPUStats(3).currentBytes, 0);
    // Freeing brings the current figure back to 0 but leaves the peak.
    EXPECT_EQ(mallocGPUStats(3).peakBytes, 10000);

    std::vector<std::string> log;
    // The previous hook is put back before this test ends, because the lambda refers to the local
    // log.
    ErrorLogHook previous = setErrorLogHook([&](const std::string& text) { log.push_back(text); });
    mtl::testing::failBufferAllocations(1);
    const GPUError error = catchGPUError([&] { api_->mallocGPU(4096); });
    EXPECT_STREQ(error.detail, "VRAM allocation failed");
    EXPECT_STREQ(error.operation, "mallocGPU");
    logGPUError(error);
    setErrorLogHook(std::move(previous));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].find("GPU failed to allocate"), std::string::npos);
    // The failed allocation must not be counted as a live buffer.
    EXPECT_EQ(mallocGPULiveCount(), 0);
}

// One way for host memory to take part in a copy: pinned beforehand, locked for the copy, or
// copied through other memory when locking fails. Offset 4093 lies three bytes before a page end,
// so 9000 bytes from there reach into four pages.
struct CopyCase {
    const char* what;
    size_t hostOffset;  // from a page start
    size_t bytes;
    bool pinned;
    bool lockFails;
};

class MetalCopies : public MetalCommands, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(MetalCopies, RoundTripsThroughTheDevice) {
    const CopyCase& c = GetParam();
    // Makes locking host pages fail on request, which is what drives the copy onto its fallback.
    platform::setPageLockFailure(c.lockFails);
    // Three spare pages leave room for the offset, the shift by one and the byte checked behind
    // the copy: with offset 4093 and 9000 bytes, the last index used is 13094 of at least 21288.
    PageBlock host(3 * 4096 + c.bytes);
    PageBlock back(3 * 4096 + c.bytes);
    if (c.pinned) {
        ASSERT_TRUE(api_->pinMemory(host.data, host.size));
        ASSERT_TRUE(api_->pinMemory(back.data, back.size));
    }
    const std::vector<uint8_t> data = pattern(c.bytes, 3);
    std::memcpy(host.data + c.hostOffset, data.data(), c.bytes);
    GPUBufferHandle buffer = api_->mallocGPU(c.bytes + 100);
    // The device offset of 100 is used in both directions, so an offset ignored on one side only
    // would spoil the data.
    api_->memcpyHtoD(host.data + c.hostOffset, buffer, 100, c.bytes);
    // Reads back to an address one byte further on than the source, so the two host sides differ
    // in their place within the page.
    api_->memcpyDtoH(buffer, 100, back.data + c.hostOffset + 1, c.bytes);
    EXPECT_EQ(std::memcmp(back.data + c.hostOffset + 1, data.data(), c.bytes), 0);
    // Nothing around the copy was touched.
    EXPECT_EQ(back.data[c.hostOffset], 0);
    // The block started as zeros, so a copy that ran one byte too far would show here.
    EXPECT_EQ(back.data[c.hostOffset + 1 + c.bytes], 0);
    api_->freeGPU(buffer);
    if (c.pinned) {
        // Unpinned before the blocks go out of scope and free the memory.
        api_->unpinMemory(host.data);
        api_->unpinMemory(back.data);
        EXPECT_EQ(api_->pinnedRangeCount(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MetalCopies,
                         ::testing::Values(CopyCase{"pinned", 4093, 9000, true, false},
                                           CopyCase{"locked", 4093, 9000, false, false},
                                           CopyCase{"locked small", 17, 5, false, false},
                                           CopyCase{"copying fallback", 4093, 9000, false, true}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                             std::string name = info.param.what;
                             // Test names may hold only letters, digits and underscores, so
                             // "copying fallback" becomes "copying_fallback".
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(MetalCommands, PinnedCopyOnAStreamIsCompleteAfterSynchronize) {
    PageBlock host(8192);
    ASSERT_TRUE(api_->pinMemory(host.data, host.size));
    const std::vector<uint8_t> data = pattern(8192, 11);
    GPUBufferHandle buffer = api_->mallocGPU(8192);
    // Still on the default stream, so the buffer is filled before the other stream reads it.
    api_->memcpyHtoD(data.data(), buffer, 0, 8192);
    GPUStream stream = api_->acquireStream();
    api_->setCurrentStream(stream);
    api_->memcpyDtoH(buffer, 0, host.data, 8192);
    // A pinned copy on an acquired stream may still be under way when memcpyDtoH returns;
    // host.data may be read only after this.
    api_->synchronize();
    EXPECT_EQ(std::memcmp(host.data, data.data(), 8192), 0);
    // A copy that starts in the range but runs past its end takes the unpinned road.
    std::vector<uint8_t> wide(8192 + 4096);
    // The vector was never pinned, and the result is compared without another synchronize: such a
    // copy is complete on return, even on an acquired stream.
    api_->memcpyDtoH(buffer, 0, wide.data(), 8192);
    EXPECT_EQ(std::memcmp(wide.data(), data.data(), 8192), 0);
    api_->setCurrentStream(nullptr);
    api_->releaseStream(stream);
    api_->freeGPU(buffer);
    api_->unpinMemory(host.data);
}

TEST_F(MetalCommands, PinnedRangeOverrunTakesTheUnpinnedRoad) {
    PageBlock host(3 * 4096);
    // Pins the first page only. The copy starts inside it at 1000 but ends at 7000, so looking at
    // the start address alone would wrongly take it for pinned memory.
    ASSERT_TRUE(api_->pinMemory(host.data, 4096));
    const std::vector<uint8_t> data = pattern(6000, 5);
    std::memcpy(host.data + 1000, data.data(), data.size());
    GPUBufferHandle buffer = api_->mallocGPU(6000);
    api_->memcpyHtoD(host.data + 1000, buffer, 0, 6000);
    std::vector<uint8_t> back(6000);
    api_->memcpyDtoH(buffer, 0, back.data(), 6000);
    EXPECT_EQ(back, data);
    api_->freeGPU(buffer);
    api_->unpinMemory(host.data);
}

TEST_F(MetalCommands, RectangleCopiesRaiseAndLeaveTheDestination) {
    const std::vector<uint8_t> data = pattern(4096, 1);
    GPUBufferHandle buffer = api_->mallocGPU(4096);
    api_->memcpyHtoD(data.data(), buffer, 0, 4096);
    // A constant fill that differs from the pattern, so even a partial rectangle copy would change
    // the buffer visibly.
    std::vector<uint8_t> other(4096, 0xEE);
    const GPUError error =
        catchGPUError([&] { api_->memcpyHtoDRect(other.data(), 0, 0, 64, buffer, 0, 0, 0, 64, 64, 64); });
    EXPECT_STREQ(error.detail, "Not implemented");
    EXPECT_STREQ(error.operation, "memcpyHtoDRect");
    std::vector<uint8_t> back(4096);
    api_->memcpyDtoH(buffer, 0, back.data(), 4096);
    EXPECT_EQ(back, data);
    // The same check in the other direction: the host memory must keep its fill when the download
    // is refused.
    std::vector<uint8_t> untouched(4096, 0x11);
    EXPECT_STREQ(catchGPUError([&] {
                     api_->memcpyDtoHRect(buffer, 0, 0, 0, 64, untouched.data(), 0, 0, 64, 64, 64);
                 }).operation,
                 "memcpyDtoHRect");
    EXPECT_EQ(untouched, std::vector<uint8_t>(4096, 0x11));
    // Between device buffers the refusal is a false return and not an error, in line with
    // supportsRectCopies(), which lets a caller choose another way beforehand.
    EXPECT_FALSE(api_->memcpyDtoDRect(buffer, 0, 0, 0, 64, buffer, 0, 0, 0, 64, 64, 64));
    EXPECT_FALSE(api_->supportsRectCopies());
    api_->freeGPU(buffer);
}

}  // namespace
}  // namespace brelka::test
