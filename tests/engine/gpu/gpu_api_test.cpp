/*
 * Exercises GPUApi through FakeGPUApi: the device names shown to the user, the text and routing of
 * GPUError records, the device check report and the handling of contexts. Each api is initialised
 * before its devices are used, except where the uninitialised state is the point. Tests that
 * format errors also register the api in the global back-end table, because a GPUError carries
 * just the numbers of its back end and device and the names are looked up from them.
 */
#include "engine/gpu/gpu_api.h"

#include "engine/runtime/thread.h"
#include "support/fake_gpu_api.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

#include <thread>

namespace brelka {
namespace {

using test::FakeDevice;
using test::FakeGPUApi;

FakeDevice named(const char* name) {
    FakeDevice d;
    d.name = name;
    return d;
}

// Registers a back end in the back-end table for the test's lifetime.
struct RegisteredApi {
    // The table receives the address of the member api, so the object must stay where it was
    // built. The entry is cleared in the destructor body, which runs before api itself is
    // destroyed, so the table is not left with a dangling pointer.
    explicit RegisteredApi(int32_t index, std::vector<FakeDevice> devices)
        : api(index, std::move(devices)) {
        api.init(nullptr);
        setGPUBackEnd(index, &api);
    }
    ~RegisteredApi() { setGPUBackEnd(api.getApiIndex(), nullptr); }
    FakeGPUApi api;
};

std::vector<std::string> displayNames(const GPUApi& api) {
    std::vector<std::string> names;
    for (uint8_t d = 0; d < api.getDeviceCount(); ++d) {
        names.push_back(getDeviceNameText(api, d, GPUDeviceNameKind::Display));
    }
    return names;
}

TEST(DeviceNames, DuplicatesGetNumberedSuffixesInIndexOrder) {
    struct Case {
        std::vector<const char*> names;
        std::vector<std::string> expected;
    };
    // Numbers are counted per name and start at 1: in A, B, A, B, C the third device is the second
    // A and becomes "A #2", while C occurs once and gets no suffix.
    const Case cases[] = {
        {{"Radeon Pro 580", "Radeon Pro 580"}, {"Radeon Pro 580 #1", "Radeon Pro 580 #2"}},
        {{"A", "A", "A"}, {"A #1", "A #2", "A #3"}},
        {{"A", "B", "A", "B", "C"}, {"A #1", "B #1", "A #2", "B #2", "C"}},
        {{"a", "A"}, {"a", "A"}},  // byte-wise comparison
    };
    for (const Case& c : cases) {
        std::vector<FakeDevice> devices;
        for (const char* n : c.names) devices.push_back(named(n));
        FakeGPUApi api(kGPUBackEndMetal, devices);
        api.init(nullptr);
        EXPECT_EQ(displayNames(api), c.expected);
    }
}

// The order is the short name, then the full name, then the back end's name with the device index.
// An empty string counts as missing, just like an unset name.
TEST(DeviceNames, MissingNamesFallBackToFullNameOrBackEnd) {
    FakeDevice empty;                 // no name at all
    FakeDevice emptyName = named("");  // empty name, full name present
    emptyName.fullName = "Full Name";
    FakeDevice emptyBoth = named("");
    emptyBoth.fullName = "";
    FakeGPUApi api(kGPUBackEndMetal, {empty, emptyName, emptyBoth});
    api.init(nullptr);
    EXPECT_EQ(displayNames(api),
              (std::vector<std::string>{"Metal device 0", "Full Name", "Metal device 2"}));
}

// The limit is 127 characters. The suffix " #1" takes 3 of them, so the name is cut to 124;
// cutting the end of the finished text instead would drop the suffix and leave both devices with
// the same name.
TEST(DeviceNames, LongDuplicateKeepsWholeSuffix) {
    const std::string longName(127, 'x');
    FakeGPUApi api(kGPUBackEndOpenCL, {named(longName.c_str()), named(longName.c_str())});
    api.init(nullptr);
    const std::vector<std::string> names = displayNames(api);
    EXPECT_EQ(names[0], std::string(124, 'x') + " #1");
    EXPECT_EQ(names[1], std::string(124, 'x') + " #2");
    EXPECT_EQ(names[1].size(), 127u);

    // A unique name that is too long is cut to 127 characters.
    const std::string tooLong(200, 'y');
    FakeGPUApi single(kGPUBackEndOpenCL, {named(tooLong.c_str())});
    single.init(nullptr);
    EXPECT_EQ(getDeviceNameText(single, 0, GPUDeviceNameKind::Name), std::string(127, 'y'));
}

TEST(DeviceNames, KindsChooseTheirText) {
    FakeDevice d = named("Short");
    d.fullName = "Long Full";
    FakeDevice noFull = named("Only");
    FakeGPUApi api(kGPUBackEndOpenCL, {d, noFull});
    api.init(nullptr);
    // Kind 0 is the short name, 1 the full name and 2 the display name. A device without a full
    // name answers kind 1 with its short name, and an unknown kind such as 7 gives the back end's
    // name with the index.
    EXPECT_EQ(getDeviceNameText(api, 0, 0), "Short");
    EXPECT_EQ(getDeviceNameText(api, 0, 1), "Long Full");
    EXPECT_EQ(getDeviceNameText(api, 0, 2), "Short");
    EXPECT_EQ(getDeviceNameText(api, 1, 1), "Only");
    EXPECT_EQ(getDeviceNameText(api, 1, 7), "OpenCL device 1");

    // Index 5 is out of range for two devices. The caller still gets a usable text, but a fatal
    // report is made, and the recorder has to exist before the call to catch it.
    test::FatalRecorder fatal;
    EXPECT_EQ(getDeviceNameText(api, 5, 2), "OpenCL device 5");
    EXPECT_EQ(fatal.messages().size(), 1u);
}

TEST(GPUErrorRecord, SetCutsTextsAndAcceptsNull) {
    const std::string detail(70, 'd');
    const std::string operation(100, 'o');
    // The arguments are back end, device, kind, code, detail and operation. The record keeps at
    // most 50 characters of the detail and 80 of the operation.
    GPUError e(1, 3, GPUErrorKind::NativeError, -5, detail.c_str(), operation.c_str());
    EXPECT_EQ(std::string(e.detail), std::string(50, 'd'));
    EXPECT_EQ(std::string(e.operation), std::string(80, 'o'));
    e.set(2, 0, 3, 0, nullptr, nullptr);
    EXPECT_STREQ(e.detail, "");
    EXPECT_STREQ(e.operation, "");
    EXPECT_EQ(e.backEnd, 2);
    EXPECT_EQ(e.kind, 3);
}

TEST(GPUErrorRecord, MessageTexts) {
    RegisteredApi opencl(kGPUBackEndOpenCL, {named("Radeon"), named("Radeon")});
    struct Case {
        GPUError error;
        std::string expected;
    };
    // A native error prints the back end's name for the code and the code itself; other kinds
    // print "Internal", the kind's name and the kind's number. Device 255 means no device and
    // prints "?", whereas 9 is merely out of range and prints the back end's name with the index.
    const Case cases[] = {
        {GPUError(1, 1, GPUErrorKind::NativeError, -5, "W", "memcpyHtoD"),
         "GPU error on Radeon #2: FAKE_FAILURE (-5) in memcpyHtoD(W)"},
        {GPUError(1, 255, GPUErrorKind::NativeError, -5, "R", "memcpyDtoH"),
         "GPU error on ?: FAKE_FAILURE (-5) in memcpyDtoH(R)"},
        {GPUError(1, 9, GPUErrorKind::TooManyStreams, 0, "", "acquireStream"),
         "Internal GPU error on OpenCL device 9: gekTooManyStreams (20) in acquireStream()"},
        {GPUError(1, 0, 7, 0, "x", "op"), "Internal GPU error on Radeon #1: ? (7) in op(x)"},
        // A code the back end has no name for.
        {GPUError(1, 0, GPUErrorKind::NativeError, 12, "A3", "init"),
         "GPU error on Radeon #1: ? (12) in init(A3)"},
        // A back end that is not in the table.
        {GPUError(2, 0, GPUErrorKind::NativeError, 1, "", "op"), "GPU error on ? device 0: ? (1) in op()"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.formatMessage(), c.expected);

    std::string report = "start\n";
    // The message is appended with a line break, and what the report already held stays.
    reportGPUError(cases[0].error, &report);
    EXPECT_EQ(report, "start\nGPU error on Radeon #2: FAKE_FAILURE (-5) in memcpyHtoD(W)\n");
}

TEST(GPUErrorRecord, MessageStaysWithinItsBuffer) {
    const std::string longName(127, 'n');
    RegisteredApi opencl(kGPUBackEndOpenCL, {named(longName.c_str())});
    const std::string detail(60, 'd');
    const std::string operation(90, 'o');
    // With the detail cut to 50 and the operation to 80, the variable texts still reach 127 + 50 +
    // 80 = 257 characters before the fixed wording is added. The size must leave one character of
    // the buffer for the terminating zero.
    const GPUError e(1, 0, GPUErrorKind::NoSourceToLoad, 0, detail.c_str(), operation.c_str());
    EXPECT_LE(e.formatMessage().size(), GPUError::kMessageCapacity - 1);
}

TEST(GPUErrorRecord, OutOfMemoryCodeAddsAdviceToTheLog) {
    RegisteredApi opencl(kGPUBackEndOpenCL, {named("Radeon")});
    test::LogRecorder log;
    logGPUError(GPUError(1, 0, GPUErrorKind::NativeError, FakeGPUApi::kOutOfMemoryCode, "A", "mallocGPU"));
    logGPUError(GPUError(1, 0, GPUErrorKind::NativeError, FakeGPUApi::kFailureCode, "A", "mallocGPU"));
    // An internal kind with the same number is no out-of-memory code.
    logGPUError(GPUError(1, 0, 4, FakeGPUApi::kOutOfMemoryCode, "A", "mallocGPU"));
    const std::vector<std::string> lines = log.lines();
    // The first error logs two lines and the other two log one each: 2 + 1 + 1 = 4. The count
    // alone thus shows that the third error added no advice.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "GPU error on Radeon: FAKE_OUT_OF_MEMORY (-4) in mallocGPU(A)");
    EXPECT_EQ(lines[1], kGPUOutOfMemoryAdvice);
    EXPECT_EQ(lines[2], "GPU error on Radeon: FAKE_FAILURE (-5) in mallocGPU(A)");
}

TEST(GPUErrorRecord, ReportWithoutTargetGoesToTheCollector) {
    const GPUError e(1, 255, GPUErrorKind::NoDeviceFound, 0, "", "init");
    reportGPUError(e, nullptr);  // nothing collects: no effect
    std::string collected;
    setGPUReportCollector(&collected);
    reportGPUError(e, nullptr);
    // The collector is a plain pointer to a local string, so it is cleared before the string goes
    // out of scope. Of the three reports just the middle one arrives.
    setGPUReportCollector(nullptr);
    reportGPUError(e, nullptr);
    EXPECT_EQ(collected, "Internal GPU error on ?: gekNoDeviceFound (5) in init()\n");
}

TEST(CheckDevice, ReportLines) {
    FakeDevice unknown = named("Vega 56");
    unknown.totalBytes = uint64_t{8} << 30;
    FakeDevice known = named("RX 580");
    known.fullName = "AMD Radeon RX 580";
    known.totalBytes = uint64_t{4} << 30;
    known.availableBytes = uint64_t{3} << 30;
    known.limited32Bit = true;
    FakeDevice failing = named("W5700");
    failing.memoryQueryFails = true;
    FakeGPUApi api(kGPUBackEndOpenCL, {unknown, known, failing});
    api.init(nullptr);

    std::string report;
    // The qualified call runs the base class's checkDevice even if the fake overrides it. All
    // three calls append to one report, devices are numbered from 1 in the text, and a failed
    // memory query returns false but keeps the lines already written.
    EXPECT_TRUE(api.GPUApi::checkDevice(0, "/tmp", report));
    EXPECT_TRUE(api.GPUApi::checkDevice(1, "/tmp", report));
    EXPECT_FALSE(api.GPUApi::checkDevice(2, "/tmp", report));
    EXPECT_EQ(report,
              "Checking OpenCL GPU 1:\n"
              "GPU device name is: Vega 56\n"
              "8192 MB total\n"
              "Checking OpenCL GPU 2:\n"
              "GPU device name is: RX 580 (AMD Radeon RX 580)\n"
              "4096 MB total (3072 MB available during initialization, limited to 1024 MB in 32-bit mode)\n"
              "Checking OpenCL GPU 3:\n"
              "GPU device name is: W5700\n"
              "Could not determine the amount of GPU memory\n");
}

TEST(Contexts, OperationWithoutContextIsReportedAndRaised) {
    FakeGPUApi api(kGPUBackEndOpenCL, {named("Radeon")});
    api.init(nullptr);
    test::FatalRecorder fatal;
    EXPECT_EQ(api.currentThreadData(), nullptr);
    // The failure shows twice, as a fatal report and as an exception. Without a context there is
    // no device to name, so the error carries kNoGPUDevice.
    try {
        api.mallocGPU(16);
        FAIL() << "no GPUError";
    } catch (const GPUError& e) {
        EXPECT_EQ(e.kind, static_cast<int32_t>(GPUErrorKind::NoDeviceFound));
        EXPECT_EQ(e.device, kNoGPUDevice);
        EXPECT_STREQ(e.operation, "mallocGPU");
    }
    EXPECT_EQ(fatal.messages(), std::vector<std::string>{"No GPU context on the calling thread"});
}

TEST(Contexts, UninitialisedBackEndHasNoContexts) {
    FakeGPUApi api(kGPUBackEndOpenCL, {named("Radeon")});
    // Without init there is no context bookkeeping yet, so the query has to answer null by itself.
    EXPECT_EQ(api.currentThreadData(), nullptr);
}

TEST(Contexts, TravelBetweenThreadsThroughReleaseAndAttach) {
    FakeGPUApi api(kGPUBackEndOpenCL, {named("Radeon"), named("Radeon")});
    api.init(nullptr);
    // Device 1 and slot 7 differ from each other and from zero, so mixed-up arguments would show.
    api.createContext(1, 7, "/tmp", false);
    ASSERT_NE(api.currentThreadData(), nullptr);
    EXPECT_EQ(api.currentThreadData()->slotIndex, 7);
    EXPECT_EQ(api.getCurrentDevice(), 1);
    GPUContextHandle handle = nullptr;
    api.releaseContext(handle);
    EXPECT_EQ(api.currentThreadData(), nullptr);
    ASSERT_NE(handle, nullptr);

    // The values are stored by the thread and compared after join, which makes its writes visible
    // here.
    uint8_t deviceSeen = 0;
    int64_t ownerSeen = 0;
    std::thread([&] {
        api.attachContext(handle);
        deviceSeen = api.getCurrentDevice();
        ownerSeen = api.currentThreadData()->ownerThread;
        // The context is released again before the thread ends, so that it is detached, though
        // still counted, when destroyDetachedContexts runs below.
        GPUContextHandle again = nullptr;
        api.releaseContext(again);
    }).join();
    EXPECT_EQ(deviceSeen, 1);
    EXPECT_NE(ownerSeen, currentThread());
    EXPECT_EQ(api.contextCount(), 1u);

    // Detached contexts are destroyed on the caller's behalf.
    api.destroyDetachedContexts();
    EXPECT_EQ(api.contextCount(), 0u);
    EXPECT_EQ(api.destroyedContexts(), 1);
}

TEST(Contexts, TypedCopiesUseTheViewsByteOffset) {
    FakeGPUApi api(kGPUBackEndOpenCL, {named("Radeon")});
    api.init(nullptr);
    api.createContext(0, 0, "/tmp", false);
    GPUBufferHandle raw = api.mallocGPU(64);
    // A view holds an offset in elements and the element size as a shift: 3 << 2 = 12 bytes here,
    // 12 << 0 = 12 for the read back and 4 << 3 = 32 for the copy.
    const GPUBuffer words{raw, 3, 2};  // byte offset 12
    const uint32_t value = 0xA1B2C3D4;
    api.memcpyHtoD(&value, words, sizeof value);
    const uint8_t* bytes = api.bufferBytes(raw);
    // The lowest byte comes first, as on a little-endian host.
    EXPECT_EQ(bytes[12], 0xD4);
    EXPECT_EQ(bytes[15], 0xA1);
    uint32_t back = 0;
    api.memcpyDtoH(GPUBuffer{raw, 12, 0}, &back, sizeof back);
    EXPECT_EQ(back, value);
    api.memcpyDtoD(words, GPUBuffer{raw, 4, 3}, 4);  // to byte 32
    EXPECT_EQ(bytes[32], 0xD4);
    GPUEvent none = nullptr;
    // A null event counts as finished, so a caller need not check whether one was ever recorded.
    EXPECT_TRUE(api.getEventStatus(none));
    api.freeGPU(raw);
    api.destroyContext();
}

}  // namespace
}  // namespace brelka
