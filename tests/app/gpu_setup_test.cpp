// GPU set-up at start-up: the detection hooks answer from the preferences, the device
// manager's devices reach the preferences, and the GPU-initialisation semaphore is given
// back on every way out.
#include "app/application.h"

#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/support/manager_harness.h"
#include "support/app_fixture.h"
#include "app/options_gpu_layer.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brelka {
namespace {

// Starts the application against fake OpenCL devices and checks what reaches the preferences, the
// device manager, the detection log and the settings file. A test makes its settings folder first,
// then installs the back end, then starts the application, whose start-up calls the probe.
// Destruction runs the other way, so the application stops while its back end is still installed.
// Settings are read back through storedBool, which gives no value for an absent key and otherwise
// treats any nonzero integer as true.
std::optional<bool> storedBool(const QString& file, const char* key) {
    QSettings store(file, QSettings::IniFormat);
    if (!store.contains(QLatin1String(key))) return std::nullopt;
    return store.value(QLatin1String(key)).toInt() != 0;
}

// Installs an OpenCL back end with the given devices for the scope; `probe` runs inside
// its start-up.
class ScopedBackEnd {
public:
    ScopedBackEnd(std::vector<test::FakeDevice> devices, std::function<bool(std::string*)> probe) {
        // The lambdas copy the probe and the device list, so they stay usable after the
        // constructor's arguments are gone. The factory is passed by address and must live as long
        // as the components are installed.
        GpuLayerComponents components;
        components.factory = &factory_;
        components.backEnds.push_back(GPUBackEndEntry{
            kGPUBackEndOpenCL,
            [probe](std::string* report, bool&) { return probe(report); },
            [devices] { return std::unique_ptr<GPUApi>(new test::FakeGPUApi(kGPUBackEndOpenCL, devices)); }});
        previous_ = setGpuLayerComponents(std::move(components));
    }
    // The body runs before the members are destroyed, so the earlier components are back in place
    // before factory_ goes.
    ~ScopedBackEnd() { setGpuLayerComponents(std::move(previous_)); }

private:
    test::FakeContextFactory factory_;
    GpuLayerComponents previous_;
};

TEST(GpuSetUpTest, DevicesOfTheManagerReachThePreferences) {
    test::EnvironmentFolder folder;
    // Stays empty if the probe is not called or the key is absent, so the later comparison with
    // false fails in both cases.
    std::optional<bool> supportDuringProbe;
    ScopedBackEnd backEnd(test::devicesNamed({"Fake A", "Fake B"}), [&](std::string* report) {
        supportDuringProbe = storedBool(folder.settingsFile(), "EnableOpenCLSupport");
        *report += "OpenCL initialized successfully.\n";
        return true;
    });
    {
        test::StartedApplication app;
        ASSERT_NE(gpuLayerManager(), nullptr);
        EXPECT_EQ(gpuLayerManager()->deviceCount(), 2);
        EXPECT_EQ(optionsGpuLayer().deviceIds(), (std::vector<std::string>{"Fake A", "Fake B"}));
        EXPECT_TRUE(app.options().isGpuApiEnabled(1));
        EXPECT_FALSE(app.options().isGpuApiEnabled(2));

        // While the devices were probed the interface was recorded as switched off, so a
        // process that died in the driver starts without it; afterwards it is on again.
        EXPECT_EQ(supportDuringProbe, std::optional<bool>(false));
        EXPECT_EQ(storedBool(folder.settingsFile(), "EnableOpenCLSupport"), std::optional<bool>(true));

        const std::string log = gpuDetectionLog();
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the log begins with this text.
        EXPECT_EQ(log.rfind("Brelka Video 5.6.1 (host PrMr)\n\nLooking for AMD OpenCL-capable devices...\n"
                            "OpenCL initialized successfully.\n", 0),
                  0u)
            << log;
        EXPECT_NE(log.find("Check passed - will attempt to use the device\n"), std::string::npos);
        EXPECT_NE(log.find("Looking for AMD Metal-capable devices...\n"
                           "MacOS 11.0 or newer is required for Metal support in Brelka Video.\n"),
                  std::string::npos);
        EXPECT_TRUE(test::gpuInitSemaphoreFree());
    }
    // The application has ended here but the back end is still installed, so the manager and the
    // device list were cleared by the shutdown itself.
    EXPECT_EQ(gpuLayerManager(), nullptr);
    EXPECT_TRUE(optionsGpuLayer().deviceIds().empty());
    // The saved device choice names the devices.
    QSettings store(folder.settingsFile(), QSettings::IniFormat);
    EXPECT_NE(store.value(QStringLiteral("GPUDevices")).toString().indexOf(QStringLiteral("Fake A=")), -1);
}

TEST(GpuSetUpTest, SwitchedOffOpenCLIsNotProbed) {
    test::EnvironmentFolder folder;
    {
        // The inner scope destroys the settings object, which writes the value to the file before
        // the application starts.
        QSettings store(folder.settingsFile(), QSettings::IniFormat);
        store.setValue(QStringLiteral("EnableOpenCLSupport"), 0);
    }
    bool probed = false;
    ScopedBackEnd backEnd(test::devicesNamed({"Fake A"}), [&](std::string*) {
        probed = true;
        return true;
    });
    test::StartedApplication app;
    EXPECT_FALSE(probed);
    EXPECT_EQ(gpuLayerManager()->deviceCount(), 0);
    EXPECT_FALSE(app.options().isGpuApiEnabled(1));
    EXPECT_NE(gpuDetectionLog().find("Brelka Video OpenCL support was disabled either manually or after a "
                                     "previous failed attempt to initialize AMD OpenCL.\n"),
              std::string::npos);
    EXPECT_NE(gpuDetectionLog().find("or contact us at support@ostrand.example for instructions.\n"),
              std::string::npos);
    // Start-up leaves the user's 0 alone, unlike the first test, where a successful probe ends
    // with the setting on.
    EXPECT_EQ(storedBool(folder.settingsFile(), "EnableOpenCLSupport"), std::optional<bool>(false));
    EXPECT_TRUE(test::gpuInitSemaphoreFree());
}

TEST(GpuSetUpTest, FailingBackEndsLeaveNoDevicesAndReleaseTheSemaphore) {
    struct Case {
        const char* name;
        std::function<bool(std::string*)> probe;
    };
    // The integer is not derived from std::exception, so only a catch-all handler stops it, while
    // the runtime_error can be caught by its base class.
    const Case cases[] = {
        {"refuses", [](std::string*) { return false; }},
        {"throws a standard exception", [](std::string*) -> bool { throw std::runtime_error("driver"); }},
        {"throws something else", [](std::string*) -> bool { throw 42; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps settings stored after one failure from switching off
        // the probe in the next.
        test::EnvironmentFolder folder;
        ScopedBackEnd backEnd(test::devicesNamed({"Fake A"}), c.probe);
        test::StartedApplication app;
        EXPECT_TRUE(applicationStarted());
        ASSERT_NE(gpuLayerManager(), nullptr);
        EXPECT_EQ(gpuLayerManager()->deviceCount(), 0);
        EXPECT_TRUE(optionsGpuLayer().deviceIds().empty());
        EXPECT_TRUE(test::gpuInitSemaphoreFree());
    }
}

}  // namespace
}  // namespace brelka
