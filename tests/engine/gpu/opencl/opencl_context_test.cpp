// Contexts, streams, events, memory, copies and program loading of the OpenCL back end on the
// machine's OpenCL implementation (PoCL's CPU device, accepted through the engine setting).
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_memory_stats.h"
#include "engine/gpu/opencl/gpu_opencl_api.h"
#include "engine/gpu/opencl/module/test_module.h"
#include "platform/opencl/opencl_fault_injector.h"
#include "support/pocl.h"

#include "../support/recorders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace brelka {
namespace {

using platform::opencl::OpenCLEntry;
using platform::opencl::OpenCLFaultInjector;
using ::testing::HasSubstr;

// Runs the OpenCL back end on a real implementation and checks it through its own calls, its
// per-thread stream records and the call counts of a fault injector placed over the real entry
// points. The tests open their contexts on device 0 under this one slot, which also picks the
// memory figures and the test kernel set they look at. Data is read back over the default queue,
// where a copy has finished on return; work put on other streams needs an event or synchronize
// first. Counters shared by the whole process are compared with a value taken beforehand.
constexpr uint8_t kSlot = 3;

using Backend = test::PoCLBackend;

// Collects what the back end reports while it lives.
class ReportCapture {
public:
    // The collector gets the address of text_, so a capture has to stay where it was built. The
    // destructor sets the collector to null and does not bring back an earlier one, so captures
    // cannot be nested.
    ReportCapture() { setGPUReportCollector(&text_); }
    ~ReportCapture() { setGPUReportCollector(nullptr); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Hands the raised error to the test by value, so that its fields can be checked after the back
// end has unwound. When nothing is thrown the failure is recorded without leaving the test, and a
// default error keeps the checks that follow running. Exceptions of other types pass through.
GPUError caught(const std::function<void()>& action) {
    try {
        action();
    } catch (const GPUError& error) {
        return error;
    }
    ADD_FAILURE() << "no GPUError";
    return GPUError{};
}

class OpenCLContext : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running at all, which is why the tests dereference
    // realOpenCL() without asking again.
    void SetUp() override {
        if (!test::realOpenCL()) GTEST_SKIP() << "no OpenCL platform on this machine";
    }
    test::LogRecorder log_;
    test::FatalRecorder fatal_;
};

TEST_F(OpenCLContext, MovesBetweenThreadsAndIsRefusedTwice) {
    Backend api;
    ASSERT_EQ(api->getDeviceCount(), 1u);
    api->createContext(0, kSlot, "/tmp", false);
    EXPECT_EQ(api->getCurrentDevice(), 0);
    // 100 is the code of the CPU model; the enumeration tests expect the same number for a
    // scripted CPU device.
    EXPECT_EQ(api->getCurrentDeviceArchCode(), 100);
    EXPECT_TRUE(api->supportsRectCopies());
    EXPECT_FALSE(api->getAuxDeviceFlag());
    EXPECT_GT(api->getMaxThreadsPerGroup(), 0);
    EXPECT_EQ(api->getDeviceUID(nullptr), api->getDeviceUIDAt(0));

    // The refused call must leave the first context in place: the count stays at 1, and the
    // release below still finds a context to detach.
    const GPUError twice = caught([&] { api->createContext(0, kSlot, "/tmp", false); });
    EXPECT_STREQ(twice.operation, "createContext");
    EXPECT_EQ(api->contextCount(), 1u);

    // Releasing detaches the context from this thread without destroying it and fills in the
    // handle, the one thing another thread needs to take it over.
    GPUContextHandle handle = nullptr;
    api->releaseContext(handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(api->currentThreadData(), nullptr);
    // The context is destroyed on the thread that attached it. The join comes before the count is
    // read, so the 0 below includes that destruction.
    std::thread other([&] {
        api->attachContext(handle);
        EXPECT_EQ(api->getCurrentDevice(), 0);
        api->destroyContext();
    });
    other.join();
    EXPECT_EQ(api->contextCount(), 0u);

    // An unknown handle is a caller error, raised as a GPUError.
    const GPUError unknown = caught([&] { api->attachContext(handle); });
    // The handle still holds its old value although its context went away in the other thread, so
    // a stale handle has to end in an error as well.
    EXPECT_STREQ(unknown.operation, "attachContext");
}

TEST_F(OpenCLContext, DestructorDestroysDetachedContexts) {
    // Built before the back end, so that the counts cover the queues made by createContext as well
    // as the releases made by the destructor.
    OpenCLFaultInjector injector(*test::realOpenCL());
    Backend api;
    api->createContext(0, kSlot, "/tmp", false);
    GPUContextHandle handle = nullptr;
    api->releaseContext(handle);
    api.reset();
    EXPECT_EQ(injector.calls(OpenCLEntry::clReleaseContext), 1);
    // Compared with the number created instead of a fixed figure, so the check holds however many
    // queues a context opens.
    EXPECT_EQ(injector.calls(OpenCLEntry::clReleaseCommandQueue),
              injector.calls(OpenCLEntry::clCreateCommandQueue));
}

TEST_F(OpenCLContext, AdoptsTheHostsQueue) {
    const auto* cl = test::realOpenCL();
    Backend api;
    // The UID is the device id itself as an integer, which lets the test open a context of its own
    // on the same device.
    const auto device = reinterpret_cast<cl_device_id>(api->getDeviceUIDAt(0));
    cl_int error = CL_SUCCESS;
    // The host's context and queue are made before the injector exists and released after the last
    // count, so the counts in between belong to the back end alone.
    cl_context context = cl->clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    cl_command_queue hostQueue = cl->clCreateCommandQueue(context, device, 0, &error);
    ASSERT_EQ(error, CL_SUCCESS);

    // Registered although no program should be loaded: with no module present, the unchanged
    // kernel count would prove nothing.
    test::RegisteredTestModule module;
    const int created = test::testModuleSwitches().kernelsCreated;
    OpenCLFaultInjector injector(*cl);
    Backend counted;
    counted->adoptContext(hostQueue, 0, kSlot, "/tmp");
    EXPECT_EQ(counted->getCurrentStream(), hostQueue);
    EXPECT_EQ(getCurrentOpenCLQueue(*counted), hostQueue);
    EXPECT_EQ(getCurrentOpenCLContext(*counted), context);
    EXPECT_EQ(test::testModuleSwitches().kernelsCreated, created);  // no program loaded
    EXPECT_EQ(injector.calls(OpenCLEntry::clBuildProgram), 0);
    // Releasing the adopted queue as a stream is accepted but must not reach OpenCL. A real
    // release would make the queue count below 2 instead of 1.
    counted->releaseStream(hostQueue);
    counted->destroyContext();
    // The host's queue is never finished or released here, nor its context.
    EXPECT_EQ(injector.calls(OpenCLEntry::clFinish), 0);
    EXPECT_EQ(injector.calls(OpenCLEntry::clReleaseCommandQueue), 1);  // the default queue
    EXPECT_EQ(injector.calls(OpenCLEntry::clReleaseContext), 0);
    // Success here shows that the host's handles outlived the back end's context and still belong
    // to the host.
    EXPECT_EQ(cl->clReleaseCommandQueue(hostQueue), CL_SUCCESS);
    EXPECT_EQ(cl->clReleaseContext(context), CL_SUCCESS);
}

TEST_F(OpenCLContext, StreamsAreCappedCompactedAndReused) {
    Backend api;
    api->createContext(0, kSlot, "/tmp", false);
    std::vector<GPUStream> streams;
    // Takes streams up to the cap of 32, so that the next request is the first one refused.
    for (int i = 0; i < GPUApi::kMaxStreams; ++i) streams.push_back(api->acquireStream());
    const GPUError tooMany = caught([&] { api->acquireStream(); });
    EXPECT_EQ(tooMany.kind, static_cast<int32_t>(GPUErrorKind::TooManyStreams));
    EXPECT_STREQ(tooMany.operation, "acquireStream");

    // The records keep acquired streams at the front, in order, with released ones behind them.
    // Acquired says where the front part ends, created how many queues exist in all.
    auto& data = static_cast<GPUOpenCLApi::ThreadData&>(*api->currentThreadData());
    api->setCurrentStream(streams[10]);
    // With 32 acquired, releasing index 5 moves entries 6 to 31 down by one and puts the released
    // queue at index 31, which is now the first free entry.
    api->releaseStream(streams[5]);
    EXPECT_EQ(data.acquired, 31);
    EXPECT_EQ(data.streams[5].queue, streams[6]);   // the others keep their order
    EXPECT_EQ(data.streams[31].queue, streams[5]);  // just behind the acquired ones
    // The current stream's record has moved from index 10 to 9, so the selection must follow the
    // stream and not its old position.
    EXPECT_EQ(api->getCurrentStream(), streams[10]);
    EXPECT_EQ(api->acquireStream(), streams[5]);    // reused, not created
    EXPECT_EQ(data.created, 32);

    api->releaseStream(streams[10]);
    EXPECT_EQ(api->getCurrentStream(), nullptr);  // the current one was released
    api->setCurrentStream(streams[0]);
    // Null selects the default queue. getCurrentStream reports that as null, while
    // getCurrentOpenCLQueue resolves it to the real queue.
    api->setCurrentStream(nullptr);
    EXPECT_EQ(api->getCurrentStream(), nullptr);
    EXPECT_EQ(getCurrentOpenCLQueue(*api), data.defaultQueue.queue);
    // The queue of streams[10] still exists behind the acquired ones, but after its release it may
    // not be selected.
    const GPUError notAcquired = caught([&] { api->setCurrentStream(streams[10]); });
    EXPECT_STREQ(notAcquired.operation, "setCurrentStream");
    api->flushStream(streams[0]);
    api->flushCurrentStream();
}

// The callback can arrive on another thread, so its findings are kept under a lock. The starting
// values, status -1 and completedBefore true, are the opposite of what the test expects, so a
// callback that did not run cannot pass for a good one.
struct NoticeProbe : GPUCompletionNotice {
    std::mutex lock;
    std::condition_variable done;
    bool called = false;
    int32_t status = -1;
    bool completedBefore = true;
};

// The cast holds because this callback is set on NoticeProbe objects and nothing else. The flag is
// read at the moment of the call, to show that it is still clear while the callback runs.
void recordCompletion(int32_t status, GPUCompletionNotice* notice) {
    auto* probe = static_cast<NoticeProbe*>(notice);
    std::lock_guard<std::mutex> guard(probe->lock);
    probe->called = true;
    probe->status = status;
    probe->completedBefore = probe->completed.load() != 0;
    // Notified with the lock still held: the waiting test cannot return from its wait, and so
    // cannot destroy the probe, until this function lets go of the lock.
    probe->done.notify_all();
}

TEST_F(OpenCLContext, EventsNotifyAndOrderStreams) {
    Backend api;
    api->createContext(0, kSlot, "/tmp", false);
    // About a million words, 4 MiB per buffer, to give the upload some length. The values start at
    // 1, so no word of the source is zero.
    constexpr size_t kWords = 1 << 20;
    std::vector<uint32_t> source(kWords);
    std::iota(source.begin(), source.end(), 1u);
    GPUBufferHandle first = api->mallocGPU(kWords * 4);
    GPUBufferHandle second = api->mallocGPU(kWords * 4);

    GPUStream a = api->acquireStream();
    GPUStream b = api->acquireStream();
    api->setCurrentStream(a);
    api->memcpyHtoD(source.data(), first, 0, kWords * 4);
    NoticeProbe notice;
    notice.callback = recordCompletion;
    // The event marks the point stream a has reached, just behind the upload. The notice lives on
    // this stack frame, so the test has to stay until the callback has come.
    GPUEvent event = api->createEvent(&notice);
    EXPECT_TRUE(notice.armed.load());

    // Stream b copies only after a's upload has passed the event.
    api->setCurrentStream(b);
    // The wait is put on the current stream, b, and does not hold up the CPU. Separate queues have
    // no order between them, so without it the copy could read `first` before the upload has
    // filled it.
    api->waitAndDestroy(event);
    EXPECT_EQ(event, nullptr);
    api->memcpyDtoD(first, 0, second, 0, kWords * 4);
    GPUEvent last = api->createEvent(nullptr);
    // This one blocks the calling thread. As b's copy waited for a's upload, both are done when it
    // returns.
    api->waitOnCPUAndDestroy(last);
    EXPECT_EQ(last, nullptr);

    {
        std::unique_lock<std::mutex> guard(notice.lock);
        // A finished event does not mean that its callback has run, hence the separate wait. The
        // predicate covers a callback that came before the wait began, and the time limit turns a
        // missing one into a failure instead of a hang.
        ASSERT_TRUE(notice.done.wait_for(guard, std::chrono::seconds(60), [&] { return notice.called; }));
        EXPECT_EQ(notice.status, CL_COMPLETE);
        EXPECT_FALSE(notice.completedBefore);
        // Which thread runs the notice is the OpenCL implementation's choice: PoCL mostly uses
        // its own, but a wait that sees the completion first may run it on the waiting thread.
    }
    // Back on the default queue the read has finished on return, so the vector can be compared at
    // once.
    api->setCurrentStream(nullptr);
    std::vector<uint32_t> back(kWords);
    api->memcpyDtoH(second, 0, back.data(), kWords * 4);
    EXPECT_EQ(back, source);

    // A null event counts as passed, so callers need no check of their own.
    GPUEvent none = nullptr;
    EXPECT_TRUE(api->getEventStatus(none));
    GPUEvent marker = api->createEvent(nullptr);
    api->synchronize();
    EXPECT_TRUE(api->getEventStatus(marker));
    api->destroyEvent(marker);
    EXPECT_EQ(marker, nullptr);
    api->destroyEvent(marker);  // null: nothing
    api->freeGPU(first);
    api->freeGPU(second);
}

TEST_F(OpenCLContext, ProfilingContextTimesEvents) {
    Backend api;
    // The last argument asks for profiling, which an OpenCL queue needs before its events carry
    // times.
    api->createContext(0, kSlot, "/tmp", true);
    std::vector<uint8_t> bytes(1 << 16, 7);
    GPUBufferHandle buffer = api->mallocGPU(bytes.size());
    GPUEvent first = api->createEvent(nullptr);
    api->memcpyHtoD(bytes.data(), buffer, 0, bytes.size());
    GPUEvent second = api->createEvent(nullptr);
    // OpenCL gives out an event's times after it has completed, so the queue is drained first. The
    // comparisons allow equality because a coarse clock may give both events the same time.
    api->synchronize();
    EXPECT_GE(api->timeBetweenEvents(first, second), 0.0);
    EXPECT_GE(api->getEventTimestamp(second), api->getEventTimestamp(first));
    api->destroyEvent(first);
    api->destroyEvent(second);
    api->freeGPU(buffer);
}

TEST_F(OpenCLContext, CopiesMoveTheExpectedBytes) {
    Backend api;
    api->createContext(0, kSlot, "/tmp", false);
    constexpr size_t kBytes = 4096;
    std::vector<uint8_t> pattern(kBytes);
    // As 7 is odd, 256 bytes in a row are all different (3, 10, 17 and so on), so a copy that is
    // off by a few bytes or a row does not compare equal.
    for (size_t i = 0; i < kBytes; ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    GPUBufferHandle a = api->mallocGPU(kBytes);
    GPUBufferHandle b = api->mallocGPU(kBytes);
    std::vector<uint8_t> zero(kBytes, 0);
    const auto read = [&](GPUBufferHandle buffer) {
        std::vector<uint8_t> out(kBytes);
        api->memcpyDtoH(buffer, 0, out.data(), kBytes);
        return out;
    };

    // Linear copies with offsets; on the default queue each has completed on return.
    api->memcpyHtoD(pattern.data(), a, 0, kBytes);
    EXPECT_TRUE(static_cast<GPUOpenCLApi::ThreadData&>(*api->currentThreadData()).defaultQueue.idle);
    EXPECT_EQ(read(a), pattern);
    api->memcpyHtoD(zero.data(), b, 0, kBytes);
    // Moves bytes 100 to 599 of a onto bytes 300 to 799 of b; the zeros on both sides show a copy
    // that runs too far.
    api->memcpyDtoD(a, 100, b, 300, 500);
    api->synchronize();
    std::vector<uint8_t> expected = zero;
    std::copy(pattern.begin() + 100, pattern.begin() + 600, expected.begin() + 300);
    EXPECT_EQ(read(b), expected);

    // x and width count bytes, y and height count rows, and a pitch is the distance in bytes
    // between row starts. The offset belongs to the buffer in host copies and to the source buffer
    // in device copies.
    struct Rect {
        const char* name;
        uint64_t sx, sy, spitch, dx, dy, dpitch, width, height, offset;
    };
    // The first case has rows as wide as the pitch, so its 640 bytes are contiguous. The others
    // leave gaps between rows that must stay zero in the destination.
    const Rect rects[] = {
        {"same pitch", 0, 0, 64, 0, 0, 64, 64, 10, 0},
        {"pitches and origins", 3, 2, 50, 7, 1, 80, 20, 9, 0},
        {"buffer offset", 1, 1, 33, 2, 3, 40, 17, 5, 256},
    };
    // A byte-by-byte model of a rectangle copy to compare with. For "pitches and origins" the
    // first byte goes from 3 + 2 * 50 = 103 to 7 + 1 * 80 = 87. The destination is taken by value,
    // so the zeros passed in can be used again.
    const auto reference = [&](const Rect& r, const std::vector<uint8_t>& from,
                               std::vector<uint8_t> to, uint64_t fromBase, uint64_t toBase) {
        for (uint64_t y = 0; y < r.height; ++y) {
            for (uint64_t x = 0; x < r.width; ++x) {
                to[toBase + r.dx + x + (r.dy + y) * r.dpitch] =
                    from[fromBase + r.sx + x + (r.sy + y) * r.spitch];
            }
        }
        return to;
    };
    for (const Rect& r : rects) {
        SCOPED_TRACE(r.name);
        // host -> device: the host is the source, the buffer (at the offset) the destination.
        api->memcpyHtoD(zero.data(), b, 0, kBytes);
        api->memcpyHtoDRect(pattern.data(), r.sx, r.sy, r.spitch, b, r.offset, r.dx, r.dy,
                            r.dpitch, r.width, r.height);
        EXPECT_EQ(read(b), reference(r, pattern, zero, 0, r.offset));

        // device -> host: the buffer (at the offset) is the source.
        std::vector<uint8_t> host(kBytes, 0);
        api->memcpyHtoD(pattern.data(), a, 0, kBytes);
        api->memcpyDtoHRect(a, r.offset, r.sx, r.sy, r.spitch, host.data(), r.dx, r.dy, r.dpitch,
                            r.width, r.height);
        EXPECT_EQ(host, reference(r, pattern, zero, r.offset, 0));

        // device -> device.
        api->memcpyHtoD(zero.data(), b, 0, kBytes);
        EXPECT_TRUE(api->memcpyDtoDRect(a, r.offset, r.sx, r.sy, r.spitch, b, 0, r.dx, r.dy,
                                        r.dpitch, r.width, r.height));
        api->synchronize();
        EXPECT_EQ(read(b), reference(r, pattern, zero, r.offset, 0));
    }

    // Inside one buffer with two pitches OpenCL 1.2 refuses: nothing is copied.
    api->memcpyHtoD(pattern.data(), a, 0, kBytes);
    // The areas do not overlap: the source ends before byte 208 and the destination starts at
    // 2048. The refusal therefore comes from the pitches 64 and 80, which OpenCL wants equal
    // within one buffer.
    EXPECT_FALSE(api->memcpyDtoDRect(a, 0, 0, 0, 64, a, 2048, 0, 0, 80, 16, 4));
    api->synchronize();
    EXPECT_EQ(read(a), pattern);
    api->freeGPU(a);
    api->freeGPU(b);
}

TEST_F(OpenCLContext, AllocationsAreRoundedAndCounted) {
    Backend api;
    api->createContext(0, kSlot, "/tmp", false);
    // The figures outlive a context, so what earlier tests left in them is cleared before
    // counting.
    resetMallocGPUStats();
    GPUBufferHandle a = api->mallocGPU(20);
    GPUBufferHandle b = api->mallocGPU(32);
    GPUMemoryFigures figures = mallocGPUStats(kSlot);
    EXPECT_EQ(figures.liveAllocations, 2);
    // The 20-byte request is counted as 32, which makes 64 with the second one; unrounded sizes
    // would give 52.
    EXPECT_EQ(figures.currentBytes, 64);
    api->freeGPU(a);
    figures = mallocGPUStats(kSlot);
    EXPECT_EQ(figures.liveAllocations, 1);
    EXPECT_EQ(figures.currentBytes, 32);
    EXPECT_EQ(figures.peakBytes, 64);
    // Freeing null must not touch the count, or freeing b would take it below zero.
    api->freeGPU(nullptr);
    api->freeGPU(b);
    EXPECT_EQ(mallocGPUStats(kSlot).liveAllocations, 0);
}

TEST_F(OpenCLContext, LoadsTheModulesProgramsAndRunsTheirKernels) {
    test::RegisteredTestModule module;
    Backend api;
    api->createContext(0, kSlot, "/tmp", false);
    // createContext has loaded the programs of the modules registered by then and stored the set
    // under its slot, so the module has to be registered first.
    test::GPUTestKernelsOpenCL* set = test::testKernelSet(kSlot);
    ASSERT_NE(set, nullptr);
    EXPECT_GT(set->workGroupSizes()[0], 0u);
    EXPECT_GT(set->workGroupSizes()[1], 0u);
    std::vector<uint32_t> words(100);
    std::iota(words.begin(), words.end(), 0u);
    GPUBufferHandle buffer = api->mallocGPU(words.size() * 4);
    api->memcpyHtoD(words.data(), buffer, 0, words.size() * 4);
    // Two groups of 64 make 128 work items for a count of 99, so the kernel must stop at the count
    // itself. Words 0 to 98 grow by one and word 99 keeps its value.
    set->addOne({2, 1, 1}, {64, 1, 1}, buffer, 0, 99);
    // A launch returns without waiting and marks the queue busy, unlike the copies to and from the
    // host on this queue.
    EXPECT_FALSE(static_cast<GPUOpenCLApi::ThreadData&>(*api->currentThreadData()).defaultQueue.idle);
    std::vector<uint32_t> back(words.size());
    api->memcpyDtoH(buffer, 0, back.data(), back.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(back[i], i < 99 ? i + 1 : i) << i;
    api->freeGPU(buffer);
    const int released = test::testModuleSwitches().kernelsReleased;
    api->destroyContext();
    EXPECT_EQ(test::testModuleSwitches().kernelsReleased, released + 1);
    EXPECT_EQ(test::testKernelSet(kSlot), nullptr);
}

TEST_F(OpenCLContext, FailedProgramLoadingLeavesNothingBehind) {
    test::RegisteredTestModule module;
    test::TestModuleSwitches& switches = test::testModuleSwitches();
    // Each case turns on one switch for the length of createContext. The switches are shared by
    // the process, so one left on would break the cases and tests after it.
    struct Case {
        const char* name;
        std::atomic<bool>* failure;
        GPUErrorKind kind;
    };
    const Case cases[] = {
        {"getBinary fails", &switches.failGetBinary, GPUErrorKind::GetModuleFailed},
        {"syntax error", &switches.brokenSource, GPUErrorKind::NativeError},
        {"createKernels fails", &switches.failCreateKernels, GPUErrorKind::InitModuleFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new injector per case starts the counts at zero, so they describe this one failed
        // context.
        OpenCLFaultInjector injector(*test::realOpenCL());
        Backend api;
        ReportCapture report;
        *c.failure = true;
        const GPUError error = caught([&] { api->createContext(0, kSlot, "/tmp", false); });
        *c.failure = false;
        EXPECT_EQ(error.kind, static_cast<int32_t>(c.kind));
        EXPECT_STREQ(error.operation, "initContext");
        // The build failure is the one case here with an OpenCL code behind it. Its detail must
        // hold some text but stay within 50 characters, however long the compiler's log is.
        if (c.kind == GPUErrorKind::NativeError) {
            EXPECT_EQ(error.code, CL_BUILD_PROGRAM_FAILURE);
            EXPECT_GT(std::strlen(error.detail), 0u);
            EXPECT_LE(std::strlen(error.detail), 50u);
            EXPECT_THAT(report.text(), HasSubstr("CL_BUILD_PROGRAM_FAILURE (-11) in initContext("));
        }
        EXPECT_EQ(api->currentThreadData(), nullptr);
        EXPECT_EQ(api->contextCount(), 0u);
        // Creations and releases must balance whichever step failed; the check also holds when a
        // case stops before anything of that kind was made.
        EXPECT_EQ(injector.calls(OpenCLEntry::clReleaseCommandQueue),
                  injector.calls(OpenCLEntry::clCreateCommandQueue));
        EXPECT_EQ(injector.calls(OpenCLEntry::clReleaseContext),
                  injector.calls(OpenCLEntry::clCreateContext));
        EXPECT_EQ(injector.calls(OpenCLEntry::clReleaseProgram),
                  injector.calls(OpenCLEntry::clCreateProgramWithSource));
    }
}

TEST_F(OpenCLContext, InjectedFailuresAreReportedWithTheirDetails) {
    OpenCLFaultInjector injector(*test::realOpenCL());
    Backend api;
    api->createContext(0, kSlot, "/tmp", false);
    const std::string device = *api->getDeviceInfo(0).displayName;
    std::vector<uint8_t> bytes(64, 1);
    GPUBufferHandle buffer = api->mallocGPU(bytes.size());
    {
        ReportCapture report;
        // The failure hits a single call: the same upload goes through further down.
        injector.failCall(OpenCLEntry::clEnqueueWriteBuffer, CL_OUT_OF_RESOURCES);
        const GPUError error = caught([&] { api->memcpyHtoD(bytes.data(), buffer, 0, bytes.size()); });
        EXPECT_EQ(error.formatMessage(),
                  "GPU error on " + device + ": CL_OUT_OF_RESOURCES (-5) in memcpyHtoD(3)");
        // The collector receives the same text as the error's own message, with a line end added.
        EXPECT_EQ(report.text(), error.formatMessage() + "\n");
    }
    {
        injector.failCall(OpenCLEntry::clCreateBuffer, CL_MEM_OBJECT_ALLOCATION_FAILURE);
        const GPUError error = caught([&] { api->mallocGPU(1 << 20); });
        EXPECT_EQ(error.kind, static_cast<int32_t>(GPUErrorKind::NativeError));
        EXPECT_EQ(error.code, -4);
        logGPUError(error);
        EXPECT_TRUE(log_.contains(kGPUOutOfMemoryAdvice));
    }
    {
        // A failing finish in releaseContext is reported with its queue letter, not raised.
        ReportCapture report;
        GPUStream stream = api->acquireStream();
        api->setCurrentStream(stream);
        // Gives the stream work that is still under way, so that releasing the context has a queue
        // to finish.
        api->memcpyHtoD(bytes.data(), buffer, 0, bytes.size());  // stream 0 is busy
        api->setCurrentStream(nullptr);
        injector.failCall(OpenCLEntry::clFinish, CL_OUT_OF_RESOURCES);
        GPUContextHandle handle = nullptr;
        // The handle must be filled in even though a finish failed, or the context could not be
        // attached again.
        EXPECT_NO_THROW(api->releaseContext(handle));
        EXPECT_EQ(report.text(), "GPU error on " + device +
                                     ": CL_OUT_OF_RESOURCES (-5) in releaseContext(B)\n");
        api->attachContext(handle);
        // The upload on the stream reads `bytes`: let it finish before they go.
        api->synchronize();
    }
    api->freeGPU(buffer);
}

}  // namespace
}  // namespace brelka
