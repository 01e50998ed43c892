/*
 * Checks how a device configuration is parsed, installed and turned into devices, and when it may
 * be replaced. Parsing reports bad lines through the diagnostic handler and carries on, so most
 * tests look at both the resulting configuration and the collected messages. The configuration,
 * handler and process information are global, so the fixture resets them around each test. Tests
 * that need real devices skip when OpenCL offers none.
 */
#include "platform/metal/metal_test_fixture.h"
#include "platform/opencl/opencl_functions.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace platform::metal {
namespace {

class MetalConfiguration : public ::testing::Test {
protected:
    void SetUp() override {
        testing::reset();
        setDiagnosticHandler([this](const std::string& text) { diagnostics.push_back(text); });
    }
    void TearDown() override {
        testing::reset();
        setDiagnosticHandler(nullptr);
        // Drops the system version that loading a configuration file may have handed to the
        // process information, so later tests do not see it.
        setProcessInfo(nullptr);
    }
    std::vector<std::string> diagnostics;
};

TEST_F(MetalConfiguration, NoDevicesByDefault) {
    EXPECT_TRUE(copyAllDevices().empty());
    EXPECT_EQ(createSystemDefaultDevice(), nullptr);
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(MetalConfiguration, NoDevicesWithoutAnOpenCLLoader) {
    platform::opencl::setOpenCLLibraryPath("libbrelka-no-such-opencl.so.1");
    // Functions that are already loaded would hide the new path, so they are dropped after it is
    // set.
    platform::opencl::resetLoadedOpenCLFunctions();
    Configuration c;
    DeviceDescription gpu;
    gpu.name = "GPU";
    gpu.memoryBytes = 64 << 20;
    c.devices.push_back(gpu);
    ASSERT_TRUE(setConfiguration(c));
    EXPECT_TRUE(copyAllDevices().empty());
    EXPECT_EQ(createSystemDefaultDevice(), nullptr);
    platform::opencl::setOpenCLLibraryPath("");
    platform::opencl::resetLoadedOpenCLFunctions();
    // Both the list and the default device were requested, yet the missing loader is reported only
    // once.
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_NE(diagnostics[0].find("OpenCL is not available"), std::string::npos);
}

TEST_F(MetalConfiguration, FileListsDevicesInOrderWithTheirFields) {
    // Covers optional fields, padding, a comment and a blank line. Memory is in MiB, a single
    // group size applies to depth as well, and an absent registry id reads as 0. The default is
    // counted from one, so 2 becomes index 1.
    const Configuration c = parseConfiguration(
        "# two devices\n"
        "AMD Radeon Pro 5500M; 8192; no; no; 1024\n"
        "\n"
        "Apple M1 ; 16384 ; yes ; yes ; 1024x512x64 ; 0x100000abc ; pthread\n"
        "default: 2\n"
        "system-version: 12.6\n");
    EXPECT_TRUE(diagnostics.empty());
    ASSERT_EQ(c.devices.size(), 2u);
    EXPECT_EQ(c.devices[0].name, "AMD Radeon Pro 5500M");
    EXPECT_EQ(c.devices[0].memoryBytes, 8192ull << 20);
    EXPECT_FALSE(c.devices[0].unifiedMemory);
    EXPECT_FALSE(c.devices[0].lowPower);
    EXPECT_EQ(c.devices[0].maxThreadsPerThreadgroup.depth, 1024u);
    EXPECT_EQ(c.devices[0].registryID, 0u);
    EXPECT_EQ(c.devices[1].name, "Apple M1");
    EXPECT_TRUE(c.devices[1].unifiedMemory);
    EXPECT_TRUE(c.devices[1].lowPower);
    EXPECT_EQ(c.devices[1].maxThreadsPerThreadgroup.width, 1024u);
    EXPECT_EQ(c.devices[1].maxThreadsPerThreadgroup.height, 512u);
    EXPECT_EQ(c.devices[1].maxThreadsPerThreadgroup.depth, 64u);
    EXPECT_EQ(c.devices[1].registryID, 0x100000abcu);
    EXPECT_EQ(c.devices[1].openCLDevice, "pthread");
    EXPECT_EQ(c.defaultDevice, 1u);
    ASSERT_TRUE(c.systemVersion);
    EXPECT_EQ(c.systemVersion->major, 12);
    EXPECT_EQ(c.systemVersion->minor, 6);

    ASSERT_TRUE(setConfiguration(c));
    const auto devices = copyAllDevices();
    // The parsing checks above need no OpenCL, so the skip comes only here.
    if (devices.empty()) GTEST_SKIP() << "no OpenCL device";
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->name(), "AMD Radeon Pro 5500M");
    EXPECT_EQ(devices[1]->registryID(), 0x100000abcu);
    EXPECT_EQ(devices[1]->recommendedMaxWorkingSetSize(), 16384ull << 20);
    EXPECT_EQ(createSystemDefaultDevice(), devices[1]);
}

TEST_F(MetalConfiguration, MalformedLinesAreReportedAndSkipped) {
    const char* bad[] = {
        "Only a name",
        "; 100; no; no; 1024",
        "GPU; 0; no; no; 1024",
        "GPU; 2000000; no; no; 1024",
        "GPU; 12x; no; no; 1024",
        "GPU; 100; maybe; no; 1024",
        "GPU; 100; no; no; 0",
        "GPU; 100; no; no; 1024x1024",
        "GPU; 100; no; no; 70000",
        "GPU; 100; no; no; 1024; 0",
        "GPU; 100; no; no; 1024; 1; pthread; extra",
        "system-version: twelve",
        "system-version: 12",
        "default: 0",
    };
    for (const char* line : bad) {
        diagnostics.clear();
        const Configuration c = parseConfiguration(std::string("Good GPU; 100; no; no; 256\n") + line + "\n");
        EXPECT_EQ(c.devices.size(), 1u) << line;
        ASSERT_EQ(diagnostics.size(), 1u) << line;
        EXPECT_EQ(diagnostics[0].rfind("device file line 2: ", 0), 0u) << diagnostics[0];
    }
    diagnostics.clear();
    // B repeats A's registry id and is dropped, leaving one device. Default 3 then points past the
    // list and stays unset, which makes two messages.
    const Configuration c = parseConfiguration("A; 1; no; no; 1; 7\nB; 1; no; no; 1; 7\ndefault: 3\n");
    EXPECT_EQ(c.devices.size(), 1u);
    EXPECT_FALSE(c.defaultDevice);
    EXPECT_EQ(diagnostics.size(), 2u);
}

TEST_F(MetalConfiguration, FileHandsItsSystemVersionToTheProcessInformation) {
    // The process id keeps test processes running at the same time from sharing the file.
    const auto path = std::filesystem::temp_directory_path() / ("brelka_metal_" + std::to_string(getpid()));
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is loaded.
    std::ofstream(path) << "Stand-in GPU; 512; yes; no; 1024\nsystem-version: 12.6.1\n";
    ASSERT_TRUE(loadConfigurationFile(path.string()));
    std::filesystem::remove(path);
    const OperatingSystemVersion v = processInfo().operatingSystemVersion();
    EXPECT_EQ(v.major, 12);
    EXPECT_EQ(v.minor, 6);
    EXPECT_EQ(v.patch, 1);
    // The file has been removed by now, so loading reports failure.
    EXPECT_FALSE(loadConfigurationFile(path.string()));
}

TEST_F(MetalConfiguration, ReplacedOnlyWhileNoObjectIsAlive) {
    Configuration c;
    DeviceDescription gpu;
    gpu.name = "GPU";
    gpu.memoryBytes = 64 << 20;
    c.devices.push_back(gpu);
    ASSERT_TRUE(setConfiguration(c));
    auto device = createSystemDefaultDevice();
    if (!device) GTEST_SKIP() << "no OpenCL device";
    auto buffer = device->newBuffer(16, kResourceStorageModeShared);
    EXPECT_FALSE(setConfiguration({}));
    EXPECT_EQ(diagnostics.size(), 1u);
    // Only the buffer is released while the device handle is still held, so the replacement that
    // follows shows that a held device does not block it.
    buffer.reset();
    EXPECT_TRUE(setConfiguration({}));
    EXPECT_TRUE(copyAllDevices().empty());
    // A repeated registry id or an empty name is refused.
    c.devices.push_back(c.devices[0]);
    c.devices[0].registryID = c.devices[1].registryID = 5;
    EXPECT_FALSE(setConfiguration(c));
}

}  // namespace
}  // namespace platform::metal
