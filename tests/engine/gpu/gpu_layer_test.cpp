// Start and stop of the GPU layer with the application's detection hooks around each back
// end's start-up.
#include "engine/gpu/gpu_layer.h"

#include "platform/process_info.h"
#include "support/manager_harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace brelka {
namespace {

// Reports a chosen major version with the other two parts zero, so the version check behind Metal
// gives the same answer on whatever system runs the tests.
class FixedVersion final : public platform::ProcessInfo {
public:
    explicit FixedVersion(int major) : major_(major) {}
    platform::OperatingSystemVersion operatingSystemVersion() const override { return {major_, 0, 0}; }

private:
    int major_;
};

// Replaces the process-wide ProcessInfo for one scope. setProcessInfo hands back the object it
// replaces, which is kept here and put back on destruction, so a later test sees the previous one
// again.
class ScopedOsMajor {
public:
    explicit ScopedOsMajor(int major)
        : previous_(platform::setProcessInfo(std::make_unique<FixedVersion>(major))) {}
    ~ScopedOsMajor() { platform::setProcessInfo(std::move(previous_)); }

private:
    std::unique_ptr<platform::ProcessInfo> previous_;
};

// Records every hook and start-up call in order.
class GpuLayerTest : public ::testing::Test {
protected:
    // The layer is shut down first because the installed hooks capture this fixture and the
    // components point at its factory. Empty hooks and components then replace them, so nothing
    // kept by the layer refers to a fixture that is gone. This also runs after a failed assertion.
    void TearDown() override {
        shutDownGpuLayer();
        setGpuDetectionHooks(GpuDetectionHooks());
        setGpuLayerComponents(GpuLayerComponents());
    }

    // Each hook appends to calls, which makes the order across hooks and start-ups comparable as
    // one list. The two flags decide what the checks answer.
    void installHooks(bool allowOpenCL = true, bool allowMetal = true) {
        GpuDetectionHooks hooks;
        hooks.openCLCheck = [this, allowOpenCL](std::string* log) {
            calls.push_back("check OpenCL");
            if (log != nullptr) *log += "checked OpenCL\n";
            return allowOpenCL;
        };
        hooks.openCLOff = [this] { calls.push_back("off OpenCL"); return true; };
        hooks.openCLOn = [this] { calls.push_back("on OpenCL"); return true; };
        hooks.metalCheck = [this, allowMetal](std::string* log) {
            calls.push_back("check Metal");
            // isMetalAvailable is evaluated first so that its line reaches the log even when
            // allowMetal is false.
            return isMetalAvailable(log) && allowMetal;
        };
        hooks.metalOff = [this] { calls.push_back("off Metal"); return true; };
        hooks.metalOn = [this] { calls.push_back("on Metal"); return true; };
        setGpuDetectionHooks(std::move(hooks));
    }

    // Builds an entry whose start-up step always succeeds and records itself, and whose last
    // function makes a new fake API over the given devices. keepHooks is passed out through keep,
    // which asks the layer to leave the interface switched off.
    GPUBackEndEntry backEnd(int32_t index, std::vector<test::FakeDevice> devices, bool keepHooks = false) {
        const char* name = index == kGPUBackEndOpenCL ? "OpenCL" : "Metal";
        return GPUBackEndEntry{
            index,
            [this, name, keepHooks](std::string* report, bool& keep) {
                calls.push_back(std::string("start ") + name);
                *report += std::string(name) + " started.\n";
                keep = keepHooks;
                return true;
            },
            [index, devices] { return std::unique_ptr<GPUApi>(new test::FakeGPUApi(index, devices)); }};
    }

    void installBackEnds(std::vector<GPUBackEndEntry> entries) {
        GpuLayerComponents components;
        components.backEnds = std::move(entries);
        // Only the address is handed over, so the factory has to outlive the running layer.
        components.factory = &factory;
        setGpuLayerComponents(std::move(components));
    }

    std::vector<std::string> calls;
    test::FakeContextFactory factory;
};

// The first interface goes through check, off, start and on before the second one is touched. The
// return value is the number of devices over both back ends, here 1 + 1.
TEST_F(GpuLayerTest, HooksFrameEachBackEndsProbe) {
    ScopedOsMajor macOS11(11);
    installHooks();
    installBackEnds({backEnd(kGPUBackEndOpenCL, test::devicesNamed({"A"})),
                     backEnd(kGPUBackEndMetal, test::devicesNamed({"M"}))});
    EXPECT_EQ(initGpuLayer("Header"), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"check OpenCL", "off OpenCL", "start OpenCL", "on OpenCL",
                                               "check Metal", "off Metal", "start Metal", "on Metal"}));
    ASSERT_NE(gpuLayerManager(), nullptr);
    EXPECT_EQ(gpuLayerManager()->deviceDisplayNames(), (std::vector<std::string>{"A", "M"}));
    const std::string log = gpuDetectionLog();
    // rfind with position 0 can match only at the start, so this is a prefix test: header, blank
    // line, the check's line, then the start-up's line.
    EXPECT_EQ(log.rfind("Header\n\nchecked OpenCL\nOpenCL started.\n", 0), 0u) << log;
    EXPECT_NE(log.find("Metal started.\n"), std::string::npos);

    shutDownGpuLayer();
    EXPECT_EQ(gpuLayerManager(), nullptr);
    EXPECT_EQ(gpuDetectionLog(), log);  // kept for the detection dialog
    shutDownGpuLayer();                 // not running: nothing happens
}

// OpenCL is refused by its hook and Metal by the system version 10, so each interface stops after
// its check and no device is found.
TEST_F(GpuLayerTest, RefusedOrMissingInterfacesAreNeitherSwitchedNorProbed) {
    ScopedOsMajor macOS1015(10);
    installHooks(false);
    installBackEnds({backEnd(kGPUBackEndOpenCL, test::devicesNamed({"A"})),
                     backEnd(kGPUBackEndMetal, test::devicesNamed({"M"}))});
    EXPECT_EQ(initGpuLayer("Header"), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"check OpenCL", "check Metal"}));
    EXPECT_NE(gpuDetectionLog().find("MacOS 11.0 or newer is required for Metal support in Brelka Video.\n"),
              std::string::npos);

    // Without back ends the checks still run (their lines belong in the log) but nothing
    // is switched.
    calls.clear();
    // OpenCL is allowed again, so the lack of a back end is now the reason that it is not switched
    // off. Version 10 stays in force until the test ends.
    installHooks();
    installBackEnds({});
    EXPECT_EQ(initGpuLayer("Header"), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"check OpenCL", "check Metal"}));
    EXPECT_EQ(gpuDetectionLog().rfind("Header\n\nchecked OpenCL\n", 0), 0u);

    // Without hooks every interface is allowed.
    calls.clear();
    setGpuDetectionHooks(GpuDetectionHooks());
    installBackEnds({backEnd(kGPUBackEndOpenCL, test::devicesNamed({"A", "B"}))});
    EXPECT_EQ(initGpuLayer("Header"), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"start OpenCL"}));
}

// keep comes back true, so no "on OpenCL" follows the start-up. Metal has no entry here and is
// merely checked.
TEST_F(GpuLayerTest, BackEndThatKeepsTheHooksStaysSwitchedOff) {
    installHooks();
    installBackEnds({backEnd(kGPUBackEndOpenCL, test::devicesNamed({"A"}), true)});
    EXPECT_EQ(initGpuLayer("Header"), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"check OpenCL", "off OpenCL", "start OpenCL", "check Metal"}));
}

// The two entries fail at different stages: OpenCL while starting up, Metal while creating its
// API. The thrown values are an int and a string literal, which a handler for std::exception would
// not catch. The manager must still exist, with zero devices.
TEST_F(GpuLayerTest, ThrowingBackEndsContributeNoDevices) {
    installHooks();
    GpuLayerComponents components;
    components.factory = &factory;
    components.backEnds.push_back(GPUBackEndEntry{
        kGPUBackEndOpenCL, [](std::string*, bool&) -> bool { throw 7; }, nullptr});
    components.backEnds.push_back(GPUBackEndEntry{
        kGPUBackEndMetal, [](std::string*, bool&) { return true; },
        []() -> std::unique_ptr<GPUApi> { throw "no driver"; }});
    setGpuLayerComponents(std::move(components));
    // Version 11 has to be in place before the layer starts, or Metal would be refused at its
    // check and its throwing function never reached.
    ScopedOsMajor macOS11(11);
    EXPECT_EQ(initGpuLayer("Header"), 0);
    ASSERT_NE(gpuLayerManager(), nullptr);
    EXPECT_EQ(gpuLayerManager()->deviceCount(), 0);
    EXPECT_EQ(gpuBackEnd(kGPUBackEndOpenCL), nullptr);
    EXPECT_EQ(gpuBackEnd(kGPUBackEndMetal), nullptr);
    // The probe returned (by throwing), so the interfaces are switched on again.
    EXPECT_EQ(calls, (std::vector<std::string>{"check OpenCL", "off OpenCL", "on OpenCL", "check Metal",
                                               "off Metal", "on Metal"}));
}

// The second start comes without a shutdown in between. The new manager has its own three devices,
// and the log begins afresh with the second header instead of growing.
TEST_F(GpuLayerTest, StartingAgainReplacesTheManager) {
    installBackEnds({backEnd(kGPUBackEndOpenCL, test::devicesNamed({"A"}))});
    EXPECT_EQ(initGpuLayer("First"), 1);
    installBackEnds({backEnd(kGPUBackEndOpenCL, test::devicesNamed({"A", "B", "C"}))});
    EXPECT_EQ(initGpuLayer("Second"), 3);
    EXPECT_EQ(gpuLayerManager()->deviceCount(), 3);
    EXPECT_EQ(gpuDetectionLog().rfind("Second\n\n", 0), 0u);
}

TEST(MetalSupportedTest, NeedsMacOS11) {
    std::string report;
    {
        // The inner scope restores the previous version source before version 12 is installed
        // below.
        ScopedOsMajor macOS1015(10);
        EXPECT_FALSE(isMetalAvailable(&report));
        // A null report is accepted; the answer is the same and no text is written.
        EXPECT_FALSE(isMetalAvailable(nullptr));
    }
    EXPECT_EQ(report, "MacOS 11.0 or newer is required for Metal support in Brelka Video.\n");
    ScopedOsMajor macOS12(12);
    EXPECT_TRUE(isMetalAvailable(&report));
    // The refusal line is 67 characters with its newline, so an unchanged size shows that a
    // successful check adds nothing to the report.
    EXPECT_EQ(report.size(), 67u);
}

}  // namespace
}  // namespace brelka
