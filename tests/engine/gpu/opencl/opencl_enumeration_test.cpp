// The OpenCL back end's enumeration, device checks and start-up check over a scripted
// OpenCL implementation.
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_device_models.h"
#include "engine/gpu/opencl/gpu_opencl_api.h"
#include "platform/process_info.h"
#include "support/fake_opencl.h"

#include "../support/recorders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brelka {
namespace {

using test::FakeCLDevice;
using test::FakeCLPlatform;
using test::FakeCLScript;
using test::FakeOpenCL;
using ::testing::HasSubstr;

// Runs the enumeration, the device checks and the start-up check over a scripted OpenCL, so that
// rare platforms, failing queries and old systems can be tried on one machine. A test describes
// platforms and devices in a script, puts a FakeOpenCL in place and then initialises the back end,
// which must find the fake already there. The results are compared with literal report texts, so a
// changed word in a message shows up here. This class answers with system version 10.minor.6,
// which lets a test pick either side of 10.13.
class OlderSystem : public platform::ProcessInfo {
public:
    explicit OlderSystem(int minor) : minor_(minor) {}
    platform::OperatingSystemVersion operatingSystemVersion() const override {
        return {10, minor_, 6};
    }

private:
    int minor_;
};

// Installs an older system for one scope.
class SystemVersionScope {
public:
    // setProcessInfo hands back the object it replaces. Keeping it here and putting it back in the
    // destructor lets scopes nest, and later tests see the real system again even when a test ends
    // early.
    explicit SystemVersionScope(int minor)
        : previous_(platform::setProcessInfo(std::make_unique<OlderSystem>(minor))) {}
    ~SystemVersionScope() { platform::setProcessInfo(std::move(previous_)); }

private:
    std::unique_ptr<platform::ProcessInfo> previous_;
};

// Replaces whatever devices the platform brought along with the given ones. The default platform
// passes the Apple rule, so a test that names no platform gets one that is accepted.
FakeCLScript onePlatform(std::vector<FakeCLDevice> devices, FakeCLPlatform platform = {}) {
    platform.devices = std::move(devices);
    FakeCLScript script;
    script.platforms.push_back(std::move(platform));
    return script;
}

struct Enumerated {
    std::string report;
    std::unique_ptr<GPUOpenCLApi> api;
};

// Initialises a new back end and keeps the report of that run, without installing it through
// setGPUBackEnd. Tests that report or log native errors by device name do that themselves.
Enumerated enumerate(OpenCLVendorRule rule) {
    Enumerated result;
    result.api = std::make_unique<GPUOpenCLApi>(rule);
    result.api->init(&result.report);
    return result;
}

// The text comes back as the result because most callers compare it; the verdict goes through the
// optional pointer.
std::string check(GPUOpenCLApi& api, uint8_t device, bool* passed = nullptr) {
    std::string text;
    const bool ok = api.checkDevice(device, "/tmp", text);
    if (passed) *passed = ok;
    return text;
}

// A module whose probe refuses every variant.
bool refusingProbe(const char*) { return false; }
// This callback and the next two just complete the module. No test here creates a context, so no
// kernels are built through them.
bool anyBinary(const char*, int32_t&, const uint8_t*&, size_t&) { return false; }
bool noKernels(uint8_t, uint8_t, int32_t, cl_device_id, cl_program) { return false; }
void noRelease(uint8_t) {}

class OpenCLEnumeration : public ::testing::Test {
protected:
    test::LogRecorder log_;
    test::FatalRecorder fatal_;
};

TEST_F(OpenCLEnumeration, PlatformRulesDecideWhichDevicesAppear) {
    struct Case {
        const char* name;
        FakeCLPlatform platform;
        OpenCLVendorRule rule;
        size_t devices;
        const char* reportLine;  // a line of the init report, or "" for an empty report
    };
    FakeCLPlatform other;
    other.vendor = "The pocl project";
    FakeCLPlatform embedded;
    embedded.profile = "EMBEDDED_PROFILE";
    FakeCLPlatform old;
    old.version = "OpenCL 1.0 (Oct 28 2009 20:19:41)";
    // A platform of the wrong vendor is left out silently, with no devices and an empty report.
    // One with a bad profile or version keeps its device in the list and leaves an error, where
    // init(5) and init(7) tell the two reasons apart.
    const Case cases[] = {
        {"other vendor, macOS rule", other, OpenCLVendorRule::AppleOnly, 0, ""},
        {"other vendor, any vendor", other, OpenCLVendorRule::AnyVendor, 1, ""},
        {"Apple, macOS rule", FakeCLPlatform{}, OpenCLVendorRule::AppleOnly, 1, ""},
        {"embedded profile", embedded, OpenCLVendorRule::AppleOnly, 1,
         "Internal GPU error on ?: gekNoDeviceFound (5) in init(5)\n"},
        {"version 1.0", old, OpenCLVendorRule::AppleOnly, 1,
         "Internal GPU error on ?: gekNoDeviceFound (5) in init(7)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOpenCL fake(onePlatform({FakeCLDevice{}}, c.platform));
        Enumerated e = enumerate(c.rule);
        EXPECT_EQ(e.api->getDeviceCount(), c.devices);
        // An empty expected line stands for a case that must not report anything, which is checked
        // exactly and not by substring.
        if (*c.reportLine) {
            EXPECT_THAT(e.report, HasSubstr(c.reportLine));
            // Devices of a refused platform are listed and refused by the check.
            EXPECT_THAT(check(*e.api, 0), HasSubstr("Unsupported OpenCL platform.\n"));
        } else {
            EXPECT_EQ(e.report, "");
        }
        // Initialisation counts as done even when no usable device was found; a refused platform
        // is not a failed init.
        EXPECT_TRUE(e.api->isInitialised());
    }
}

TEST_F(OpenCLEnumeration, FailedPlatformQueryIsThrownIntoTheReport) {
    FakeCLScript script;
    script.platformsFail = true;
    FakeOpenCL fake(script);
    GPUOpenCLApi api(OpenCLVendorRule::AnyVendor);
    // Installed for the failing call and taken out right after it, so that no pointer to this
    // local object stays registered once the test ends.
    setGPUBackEnd(kGPUBackEndOpenCL, &api);
    std::string report;
    EXPECT_THROW(api.init(&report), GPUError);
    setGPUBackEnd(kGPUBackEndOpenCL, nullptr);
    // The text is written before the exception leaves init, so a caller that catches it still has
    // the reason. No device is known at this point, hence the question mark.
    EXPECT_EQ(report, "GPU error on ?: CL_OUT_OF_HOST_MEMORY (-6) in init(1)\n");
}

TEST_F(OpenCLEnumeration, ReadsTheDeviceRecord) {
    FakeCLDevice device;
    device.name = "AMD Radeon RX 6800 XT";
    device.addressBits = 64;
    device.maxWorkGroupSize = 1024;
    device.extensions = "cl_khr_fp64 cl_khr_byte_addressable_store cl_amd_device_attribute_query";
    // The same device twice, which forces the display names to be told apart.
    FakeOpenCL fake(onePlatform({device, device}));
    Enumerated e = enumerate(OpenCLVendorRule::AppleOnly);
    ASSERT_EQ(e.api->getDeviceCount(), 2u);
    const GPUOpenCLApi::DeviceInfo& info = e.api->getDeviceInfo(0);
    EXPECT_TRUE(info.initialised);
    EXPECT_EQ(info.generation, 12);
    // The code is the generation times 100 plus a model number: 1201 belongs to generation 12.
    EXPECT_EQ(info.archCode, 1201);
    EXPECT_EQ(info.wavefrontWidth, 32);
    EXPECT_EQ(info.version, 102);
    EXPECT_EQ(info.driverMajor, 1);
    EXPECT_EQ(info.driverMinor, 2);
    EXPECT_TRUE(info.driverLC);
    EXPECT_EQ(info.maxWorkGroupSize, 1024u);
    EXPECT_TRUE(info.byteAddressableStore);
    EXPECT_TRUE(info.amdAttributeQuery);
    EXPECT_TRUE(info.mayCopyHtoDRect);
    EXPECT_FALSE(info.mayCopyDtoHRect);
    // Devices with equal names get a number from 1 upwards. A device that is alone appears in the
    // messages of other tests under its bare name.
    EXPECT_EQ(*info.displayName, "AMD Radeon RX 6800 XT #1");
    EXPECT_EQ(*e.api->getDeviceInfo(1).displayName, "AMD Radeon RX 6800 XT #2");
    EXPECT_EQ(e.api->getDeviceArchCode(1), 1201);
    // Looking up a device by its own UID must give back its index; a value that belongs to no
    // device gives kNoGPUDevice.
    EXPECT_EQ(e.api->findDeviceByUID(e.api->getDeviceUIDAt(1)), 1);
    EXPECT_EQ(e.api->findDeviceByUID(12345), kNoGPUDevice);
    EXPECT_EQ(e.api->getApiIndex(), 1);
    EXPECT_STREQ(e.api->getName(), "OpenCL");
    // These flags ask whether some device has the width. Both devices here are 64-bit, so the
    // 32-bit one is false.
    EXPECT_TRUE(e.api->hasDevice64Bit());
    EXPECT_FALSE(e.api->hasDevice32Bit());
    // Address width and wavefront width together choose the program variant, so a wrong value in
    // either would load a program made for other hardware.
    EXPECT_EQ(openCLProgramVariant(info.addressBits, info.wavefrontWidth), "LLVMIR_addr64_wf32");
}

TEST_F(OpenCLEnumeration, MoreThanFourGiBCountsAs64Bit) {
    FakeCLDevice exact;
    // The shift is done in 64 bits, since 4 << 30 does not fit an int. Exactly 4 GiB, 4294967296
    // bytes, still counts as 32-bit; one byte more tips the second device over.
    exact.memory = cl_ulong{4} << 30;
    FakeCLDevice larger = exact;
    larger.memory = exact.memory + 1;
    {
        FakeOpenCL fake(onePlatform({exact, larger}));
        Enumerated e = enumerate(OpenCLVendorRule::AppleOnly);
        EXPECT_EQ(e.api->getDeviceInfo(0).addressBits, 32);
        EXPECT_EQ(e.api->getDeviceInfo(1).addressBits, 64);
        EXPECT_TRUE(e.api->hasDevice32Bit());
        EXPECT_TRUE(e.api->hasDevice64Bit());
    }
    {
        // Before 10.13 the memory is not asked and the reported width stays.
        SystemVersionScope older(12);
        FakeOpenCL fake(onePlatform({larger}));
        Enumerated e = enumerate(OpenCLVendorRule::AppleOnly);
        EXPECT_EQ(e.api->getDeviceInfo(0).addressBits, 32);
        // A count of zero shows that the query is left out altogether, not made and then ignored.
        EXPECT_EQ(fake.deviceQueries(CL_DEVICE_GLOBAL_MEM_SIZE), 0);
        EXPECT_TRUE(e.api->getDeviceInfo(0).initialised);
    }
}

TEST_F(OpenCLEnumeration, CheckRulesRefuseInOrder) {
    FakeCLDevice good;
    FakeCLDevice unnamed = good;
    // The failed name query leaves the device in the list but uninitialised, so the indices of the
    // devices after it do not shift.
    unnamed.failingQuery = CL_DEVICE_NAME;
    FakeCLDevice old = good;
    old.version = "OpenCL 1.0 ";
    FakeCLDevice unknown = good;
    unknown.name = "Radeon GFX1030";  // "GFX10" is not a word of it
    FakeOpenCL fake(onePlatform({good, unnamed, old, unknown}));
    Enumerated e = enumerate(OpenCLVendorRule::AppleOnly);
    ASSERT_EQ(e.api->getDeviceCount(), 4u);
    EXPECT_THAT(e.report, HasSubstr("in init(D)"));

    bool passed = false;
    // The heading counts from 1, so device 0 is GPU 1. This is the complete text of a device that
    // passes, and a refusal adds its reason at the end.
    EXPECT_EQ(check(*e.api, 0, &passed),
              "Checking OpenCL GPU 1:\nGPU device name is: AMD Radeon Pro 560\n4096 MB total\n");
    EXPECT_TRUE(passed);

    EXPECT_FALSE(e.api->getDeviceInfo(1).initialised);
    EXPECT_EQ(check(*e.api, 1, &passed),
              "Checking OpenCL GPU 2:\nGPU device name is: OpenCL device 1\n4096 MB total\n"
              "Device initialization failed.\n");
    EXPECT_FALSE(passed);
    EXPECT_THAT(check(*e.api, 2, &passed), HasSubstr("\nThis device does not support OpenCL 1.1\n"));
    EXPECT_FALSE(passed);
    EXPECT_THAT(check(*e.api, 3, &passed), HasSubstr("MB total\nThis device is not supported\n"));
    EXPECT_FALSE(passed);

    // A registered module without the device's variant refuses before the model rule.
    const OpenCLKernelModule refusing{refusingProbe, anyBinary, noKernels, noRelease};
    // Device 0 passed a moment ago, so its refusal now comes from the module alone.
    registerOpenCLKernelModule(refusing);
    EXPECT_THAT(check(*e.api, 0, &passed), HasSubstr("MB total\nNo binary found for this device\n"));
    EXPECT_FALSE(passed);
    // This device also fails the model rule, so it shows which of the two reasons wins.
    EXPECT_THAT(check(*e.api, 3), HasSubstr("No binary found for this device\n"));
    // Takes out the same module value that was registered; the list is shared, so one left behind
    // would refuse the devices of later tests.
    unregisterOpenCLKernelModule(refusing);
    EXPECT_TRUE(registeredOpenCLKernelModules().empty());
}

TEST_F(OpenCLEnumeration, CPUDevicesOnlyUnderTheSetting) {
    FakeCLDevice cpu;
    cpu.name = "pthread-test";
    cpu.type = CL_DEVICE_TYPE_CPU;
    cpu.addressBits = 64;
    FakeOpenCL fake(onePlatform({cpu, FakeCLDevice{}}));
    EXPECT_EQ(enumerate(OpenCLVendorRule::AppleOnly).api->getDeviceCount(), 1u);

    // The setting is global, so it goes off again straight after enumeration and before the
    // ASSERT, which could leave the test early and keep it on.
    setAcceptCPUOpenCLDevices(true);
    Enumerated e = enumerate(OpenCLVendorRule::AppleOnly);
    setAcceptCPUOpenCLDevices(false);
    ASSERT_EQ(e.api->getDeviceCount(), 2u);
    const GPUOpenCLApi::DeviceInfo& info = e.api->getDeviceInfo(0);
    EXPECT_TRUE(info.cpu);
    EXPECT_EQ(info.generation, kCPUDeviceModel.generation);
    EXPECT_EQ(info.archCode, 100);
    EXPECT_EQ(openCLProgramVariant(info.addressBits, info.wavefrontWidth), "LLVMIR_addr64_wf64");
    bool passed = false;
    // The setting is already off here and the device still passes: it decides what is enumerated,
    // not what the check says later.
    check(*e.api, 0, &passed);
    EXPECT_TRUE(passed);
}

TEST_F(OpenCLEnumeration, MemoryQueryFailure) {
    FakeCLDevice device;
    FakeOpenCL fake(onePlatform({device}));
    Enumerated e = enumerate(OpenCLVendorRule::AppleOnly);
    // Set after enumeration, so that init can still read the memory size and the failure meets
    // just the calls below.
    fake.script().platforms[0].devices[0].failingQuery = CL_DEVICE_GLOBAL_MEM_SIZE;
    setGPUBackEnd(kGPUBackEndOpenCL, e.api.get());
    bool limited = true;
    uint64_t total = 0, available = 0;
    std::string report;
    setGPUReportCollector(&report);
    // With the last argument true the failure comes back as false, otherwise it is thrown. Both
    // ways report it, which is why the same line is expected twice.
    EXPECT_FALSE(e.api->getDeviceMemory(0, limited, total, available, true));
    EXPECT_THROW(e.api->getDeviceMemory(0, limited, total, available, false), GPUError);
    setGPUReportCollector(nullptr);
    setGPUBackEnd(kGPUBackEndOpenCL, nullptr);
    EXPECT_EQ(report,
              "GPU error on AMD Radeon Pro 560: CL_OUT_OF_RESOURCES (-5) in getDeviceMemory(3)\n"
              "GPU error on AMD Radeon Pro 560: CL_OUT_OF_RESOURCES (-5) in getDeviceMemory(3)\n");
}

TEST(GPUDeviceModels, FirstMatchingRowWins) {
    // Pins the size of the table, so adding or removing a row has to be matched here.
    EXPECT_EQ(gpuDeviceModels().size(), 76u);
    struct Case {
        const char* name;
        int32_t arch, wavefront;
    };
    // Several names contain a shorter one, such as "RX 6800 XT" and "RX 6800", or carry extra
    // words, so they depend on the order of the rows and on matching whole words.
    const Case cases[] = {
        {"AMD Radeon RX 6800 XT", 1201, 32}, {"AMD Radeon RX 6800", 1201, 32},
        {"AMD Radeon Pro Vega 56 Compute Engine", 801, 64}, {"AMD Radeon Pro M290X", 302, 64},
        {"AMD Radeon HD 7950", 303, 64}, {"Radeon Pro 5500 XT", 1102, 32},
        {"AMD Radeon RX 6600", 1203, 32}, {"AMD Radeon Pro 560X", 702, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GPUDeviceModel* model = findGPUDeviceModel(c.name);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->archCode, c.arch);
        // Integer division drops the model number: 1201 gives 12 and 302 gives 3.
        EXPECT_EQ(model->generation, c.arch / 100);
        EXPECT_EQ(model->wavefrontWidth, c.wavefront);
    }
    // Names that match no row, and a null name, give null, so callers must test the result before
    // they use it.
    EXPECT_EQ(findGPUDeviceModel("GFX1030"), nullptr);
    EXPECT_EQ(findGPUDeviceModel("Vega 560"), nullptr);
    EXPECT_EQ(findGPUDeviceModel(nullptr), nullptr);
}

TEST(OpenCLSupportCheck, ReportsEachBranch) {
    const std::string advice =
        "If you use an AMD card, please make sure that you are running Mac OS X 10.13.6 or later.\n";
    const std::string failed = "Failed to initialize OpenCL.\n" + advice;
    FakeCLPlatform apple;
    apple.devices = {FakeCLDevice{}};
    FakeCLPlatform badVendor = apple;
    badVendor.vendorFails = true;
    FakeCLPlatform other = apple;
    other.vendor = "Other";
    FakeCLPlatform embedded = apple;
    embedded.profile = "EMBEDDED_PROFILE";
    FakeCLPlatform old = apple;
    old.version = "OpenCL 1.0 (Oct 28 2019 20:19:41)";
    FakeCLPlatform empty = apple;
    empty.devices.clear();
    FakeCLPlatform countFails = apple;
    countFails.deviceCountFails = true;
    const std::string header = "Checking OpenCL platform 1 (Apple):\n";
    // The driver version is the build time from the platform's version string written as digits:
    // "Oct 28 2019 20:19:41" becomes 20191028.201941.
    const std::string driver = "OpenCL driver version: 20191028.201941\n";
    // A system minor of 15 means 10.15.6, new enough for the check; the last case uses 12 to fall
    // below the limit.
    struct Case {
        const char* name;
        FakeCLScript script;
        int systemMinor;
        bool answer;
        std::string text;
    };
    FakeCLScript unreadable;
    unreadable.platformsFail = true;
    // The answer is false just when the platforms cannot be read at all. Errors on a single
    // platform still answer true and show up in the closing line, while a foreign vendor, a
    // missing device or an older system does not even count as an error.
    const Case cases[] = {
        {"unreadable", unreadable, 15, false, failed},
        {"no platforms", FakeCLScript{}, 15, true, "No OpenCL platforms found.\n"},
        {"passes", FakeCLScript{{}, {apple}}, 15, true,
         header + driver + "OpenCL initialized successfully.\n"},
        {"vendor query fails", FakeCLScript{{}, {badVendor}}, 15, true,
         "Checking OpenCL platform 1\n" + failed + "OpenCL initialized with errors.\n"},
        {"other vendor", FakeCLScript{{}, {other}}, 15, true,
         "Checking OpenCL platform 1 (Other):\nThe platform is not supported.\n"
         "OpenCL initialized successfully.\n"},
        {"bad profile", FakeCLScript{{}, {embedded}}, 15, true,
         header + failed + "OpenCL initialized with errors.\n"},
        {"old version", FakeCLScript{{}, {old}}, 15, true,
         header + "OpenCL driver version: 20191028.201941\n" + failed +
             "OpenCL initialized with errors.\n"},
        {"no devices", FakeCLScript{{}, {empty}}, 15, true,
         header + driver + "No devices found.\n" + advice + "OpenCL initialized successfully.\n"},
        {"device count fails", FakeCLScript{{}, {countFails}}, 15, true,
         header + driver + "Failed to get device count.\n" + advice +
             "OpenCL initialized with errors.\n"},
        {"older system", FakeCLScript{{}, {apple}}, 12, true,
         header + driver + "This version of OpenCL framework is not supported.\n" + advice +
             "OpenCL initialized successfully.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemVersionScope system(c.systemMinor);
        FakeOpenCL fake(c.script);
        std::string text;
        EXPECT_EQ(checkOpenCLSupport(&text, OpenCLVendorRule::AppleOnly), c.answer);
        EXPECT_EQ(text, c.text);
        // The text is optional: with null the same answer must come back. The second run also
        // shows that the first one left nothing behind that changes it.
        EXPECT_EQ(checkOpenCLSupport(nullptr, OpenCLVendorRule::AppleOnly), c.answer);
    }
}

TEST(OpenCLErrors, OutOfMemoryAdviceInTheErrorLog) {
    FakeOpenCL fake(onePlatform({FakeCLDevice{}}));
    GPUOpenCLApi api(OpenCLVendorRule::AnyVendor);
    api.init(nullptr);
    // Of these two codes just -4, the failed buffer allocation, counts as out of memory. -5 also
    // speaks of resources but must not bring up the advice.
    EXPECT_TRUE(api.isOutOfMemoryError(-4));
    EXPECT_FALSE(api.isOutOfMemoryError(-5));
    EXPECT_STREQ(api.getErrorString(-5), "CL_OUT_OF_RESOURCES");
    // The error carries numbers for the back end, the device and the code. The log can turn them
    // into names while this back end is installed, so it is taken out after logging.
    setGPUBackEnd(kGPUBackEndOpenCL, &api);
    test::LogRecorder log;
    logGPUError(GPUError(kGPUBackEndOpenCL, 0, GPUErrorKind::NativeError, -4, "", "mallocGPU"));
    setGPUBackEnd(kGPUBackEndOpenCL, nullptr);
    EXPECT_TRUE(log.contains(
        "GPU error on AMD Radeon Pro 560: CL_MEM_OBJECT_ALLOCATION_FAILURE (-4) in mallocGPU()"));
    EXPECT_TRUE(log.contains(kGPUOutOfMemoryAdvice));
}

}  // namespace
}  // namespace brelka
