// The OpenCL back end's start-up on the machine's OpenCL implementation (PoCL's CPU device),
// and the loading of the OpenCL library.
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/opencl/gpu_opencl_api.h"
#include "platform/opencl/opencl_fault_injector.h"
#include "support/pocl.h"

#include "../support/recorders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace brelka {
namespace {

using platform::opencl::OpenCLEntry;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Holds the process-wide setting for one scope. The destructor sets false rather than the earlier
// value, so an inner guard would also end the effect of an outer one.
class AcceptCPUDevices {
public:
    explicit AcceptCPUDevices(bool accept) { setAcceptCPUOpenCLDevices(accept); }
    ~AcceptCPUDevices() { setAcceptCPUOpenCLDevices(false); }
};

// Restricting the manager to the OpenCL back end keeps the expected device counts independent of
// GPUs that other back ends would find.
GPUManagerOptions openCLOnly() {
    GPUManagerOptions options;
    options.backEnds = {openCLBackEndEntry()};
    return options;
}

class OpenCLOnPoCL : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::realOpenCL()) GTEST_SKIP() << "no OpenCL platform on this machine";
    }
    test::LogRecorder log_;
};

TEST_F(OpenCLOnPoCL, ManagerChecksTheCPUDeviceUnderTheSetting) {
    // Declared before the manager and so destroyed after it; the setting holds for the manager's
    // whole life.
    AcceptCPUDevices accept(true);
    GPUManager manager;
    // A fatal check, because the code below reads device 0 and must not run when none was
    // accepted.
    ASSERT_EQ(manager.init(nullptr, "Start", openCLOnly()), 1);
    const std::string& report = manager.report();
    EXPECT_THAT(report, HasSubstr("Checking OpenCL platform 1 (The pocl project):\n"));
    EXPECT_THAT(report, HasSubstr("OpenCL initialized successfully.\n"));
    EXPECT_THAT(report, HasSubstr("Checking OpenCL GPU 1:\nGPU device name is: pthread-"));
    // The amount of memory differs between machines, so only the form of the line is checked.
    EXPECT_THAT(report, ::testing::ContainsRegex("\n[0-9]+ MB total\n"));
    EXPECT_THAT(report, HasSubstr("Check passed - will attempt to use the device\n"));

    // The cast is unchecked. It holds because openCLOnly() supplies the sole entry that can stand
    // under this back-end number.
    auto* api = static_cast<GPUOpenCLApi*>(manager.backEnd(kGPUBackEndOpenCL));
    ASSERT_NE(api, nullptr);
    const GPUOpenCLApi::DeviceInfo& device = api->getDeviceInfo(0);
    EXPECT_TRUE(device.cpu);
    EXPECT_EQ(device.archCode, 100);
    EXPECT_EQ(openCLProgramVariant(device.addressBits, device.wavefrontWidth), "LLVMIR_addr64_wf64");
    // The device's UID, reinterpreted as a native handle, must lead back through the manager to
    // index 0.
    const auto native = reinterpret_cast<GPUNativeDevice>(api->getDeviceUIDAt(0));
    EXPECT_EQ(manager.findDevice(native, kGPUBackEndOpenCL), 0);
    EXPECT_THAT(manager.getDeviceDisplayName(0), StartsWith("pthread-"));
    manager.deinit();
}

TEST_F(OpenCLOnPoCL, CPUDeviceIsNotListedWithoutTheSetting) {
    GPUManager manager;
    EXPECT_EQ(manager.init(nullptr, "Start", openCLOnly()), 0);
    EXPECT_THAT(manager.report(), HasSubstr("No devices found.\n"));
    // The back end itself stays loaded with an empty device list. That differs from a missing
    // library, where backEnd() gives null.
    ASSERT_NE(manager.backEnd(kGPUBackEndOpenCL), nullptr);
    EXPECT_EQ(manager.backEnd(kGPUBackEndOpenCL)->getDeviceCount(), 0u);
    manager.deinit();
}

// Run by its own ctest entry with POCL_DEVICES="pthread pthread".
TEST_F(OpenCLOnPoCL, TwoDevicesGetNumberedNames) {
    const char* devices = std::getenv("POCL_DEVICES");
    // The null test comes first because a std::string must not be built from a null pointer.
    if (!devices || std::string(devices) != "pthread pthread") {
        GTEST_SKIP() << "needs POCL_DEVICES=\"pthread pthread\"";
    }
    AcceptCPUDevices accept(true);
    GPUManager manager;
    ASSERT_EQ(manager.init(nullptr, "Start", openCLOnly()), 2);
    const std::vector<std::string> names = manager.deviceDisplayNames();
    ASSERT_EQ(names.size(), 2u);
    // Both devices report the same name, so each gets a number, the first one included.
    EXPECT_THAT(names[0], ::testing::EndsWith(" #1"));
    EXPECT_THAT(names[1], ::testing::EndsWith(" #2"));
    EXPECT_THAT(manager.report(), HasSubstr("Checking OpenCL GPU 2:\n"));
    manager.deinit();
}

TEST_F(OpenCLOnPoCL, FaultInjectorCountsAndFailsCalls) {
    platform::opencl::OpenCLFaultInjector injector(*test::realOpenCL());
    // The last argument picks the call that fails, counted from 1; calls before and after it reach
    // the real library.
    injector.failCall(OpenCLEntry::clGetPlatformIDs, CL_OUT_OF_HOST_MEMORY, 2);
    std::string text;
    // The first call (the count) passes, the second (the ids) fails.
    EXPECT_FALSE(checkOpenCLSupport(&text));
    EXPECT_THAT(text, StartsWith("Failed to initialize OpenCL.\n"));
    EXPECT_EQ(injector.calls(OpenCLEntry::clGetPlatformIDs), 2);
    EXPECT_EQ(injector.failures(OpenCLEntry::clGetPlatformIDs), 1);
    // The single fault is used up, so the same check now passes. It also shows that the text
    // pointer may be null.
    EXPECT_TRUE(checkOpenCLSupport(nullptr));

    // A creating entry point answers null and the code.
    injector.failCall(OpenCLEntry::clCreateContext, CL_OUT_OF_RESOURCES);
    cl_int error = CL_SUCCESS;
    // Creating functions return the object and deliver the status through their last parameter, so
    // a fault has to set both. The null arguments do not matter, as the injected answer is what
    // comes back.
    EXPECT_EQ(injector.table().clCreateContext(nullptr, 0, nullptr, nullptr, nullptr, &error),
              nullptr);
    EXPECT_EQ(error, CL_OUT_OF_RESOURCES);
}

// Where the library is missing the module still loads and runs without OpenCL.
TEST(OpenCLLibrary, MissingLibraryMeansNoOpenCL) {
    test::LogRecorder log;
    platform::opencl::OpenCLFunctions table;
    std::string error;
    EXPECT_FALSE(platform::opencl::loadOpenCLFunctions("/nonexistent/libOpenCL.so.1", table, &error));
    EXPECT_THAT(error, HasSubstr("/nonexistent/libOpenCL.so.1"));
    // The maths library loads but exports no OpenCL functions, which exercises the second way to
    // fail: a missing entry point instead of a missing file. The table must keep no pointer from
    // either attempt.
    EXPECT_FALSE(platform::opencl::loadOpenCLFunctions("libm.so.6", table, &error));
    EXPECT_THAT(error, HasSubstr("lacks clGetPlatformIDs"));
    EXPECT_EQ(table.clGetPlatformIDs, nullptr);

    platform::opencl::setOpenCLLibraryPath("/nonexistent/libOpenCL.so.1");
    // The reset has to follow the new path. Otherwise functions loaded by an earlier test would
    // still be served and the path would have no effect.
    platform::opencl::resetLoadedOpenCLFunctions();
    EXPECT_EQ(platform::opencl::openCLFunctions(&error), nullptr);
    std::string text;
    EXPECT_FALSE(checkOpenCLSupport(&text));
    EXPECT_EQ(text,
              "Failed to initialize OpenCL.\nIf you use an AMD card, please make sure that you "
              "are running Mac OS X 10.13.6 or later.\n");
    {
        // The inner scope ends the manager and the CPU setting before the library path is changed
        // again below.
        AcceptCPUDevices accept(true);
        GPUManager manager;
        EXPECT_EQ(manager.init(nullptr, "Start", openCLOnly()), 0);
        EXPECT_EQ(manager.backEnd(kGPUBackEndOpenCL), nullptr);
        EXPECT_THAT(manager.report(), HasSubstr("Failed to initialize OpenCL.\n"));
        manager.deinit();
    }
    platform::opencl::setOpenCLLibraryPath("");
    // Drops the remembered failure, so that later tests in this process load the library anew.
    platform::opencl::resetLoadedOpenCLFunctions();
}

}  // namespace
}  // namespace brelka
