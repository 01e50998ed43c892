// The device choice travels settings -> preferences -> device manager -> settings without
// loss, with the manager's own registry, names and settings string.
#include "app/base_options.h"

#include "app/settings/settings_values.h"
#include "engine/gpu/support/manager_harness.h"
#include "support/options_fixture.h"
#include "app/options_gpu_layer.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

// Installs a GPU layer built over a harness manager as the current options layer, then pushes
// device choices through it and compares the manager's state, the stored text and the preferences.
// In the main round trip a choice goes from the settings store through reloadFromStore() and
// publishChanges() to the manager, and comes back through saveToStore(). The other tests call the
// layer directly for names, lookups, memory figures and selections made while a job holds devices.
// The fixture puts the earlier layer back when a test ends.
class ManagerLayerTest : public ::testing::Test {
protected:
    ManagerLayerTest() : harness_(config()) {
        // harness_ is already constructed here, since members are initialised before the
        // constructor body runs.
        previous_ = setOptionsGpuLayer(makeManagerGpuLayer(harness_.manager));
    }
    // The destructor body runs before the members are destroyed, so the layer built over
    // harness_.manager is replaced while that manager still exists.
    ~ManagerLayerTest() override { setOptionsGpuLayer(std::move(previous_)); }

    static test::HarnessConfig config() {
        test::HarnessConfig c;
        // The first name contains an equals sign, a semicolon and a backslash, so the tests also
        // run with punctuation in a device name. Valid device indexes are 0 to 2.
        c.opencl = test::devicesNamed({"Card=One;\\", "Card 2", "Card 3"});
        return c;
    }

    std::unique_ptr<BaseOptions> makeOptions() {
        auto options = std::make_unique<BaseOptions>(&defaults_, 1, false);
        // The same store is passed for both arguments, so what the options save can be read back
        // directly from store_.
        options->setStores(store_.get(), store_.get());
        return options;
    }

    test::ManagerHarness harness_;
    std::unique_ptr<OptionsGpuLayer> previous_;
    test::SettingsFolder folder_;
    // Opened from folder_, which therefore has to stay declared above it. Destruction runs in
    // reverse, so the store closes before the folder object goes.
    std::unique_ptr<QSettings> store_ = folder_.openStore();
    ZtOptionsDefaults defaults_ = applicationOptionsDefaults();
};

TEST_F(ManagerLayerTest, StoredChoiceRoundTripsThroughTheManager) {
    const std::vector<std::string> names = harness_.manager.deviceDisplayNames();
    ASSERT_EQ(names.size(), 3u);
    ASSERT_EQ(optionsGpuLayer().deviceIds(), names);
    // The harness is given OpenCL devices only, so the middle count is 3 and the other two are 0.
    EXPECT_EQ(optionsGpuLayer().interfaceCounts(), (std::array<int, 3>{0, 3, 0}));

    GPUDeviceSettings chosen;
    chosen.memoryPercent.fill(defaults_.memoryPercent);  // slots without a device
    chosen.use[0] = 1;
    chosen.memoryPercent[0] = 35;
    chosen.use[2] = 1;
    // Device 1 is not in use but gets its own percentage, while device 2 is in use with the
    // default one. The round trip must therefore keep percentages independently of the use flags.
    chosen.memoryPercent[1] = 70;
    chosen.recount();
    const std::string text = harness_.manager.formatDeviceSettings(chosen);
    writeString(*store_, "GPUDevices", QString::fromStdString(text));
    // Starts as false, so the 1 expected at the end can only come from the later change in the
    // preferences.
    writeBool(*store_, "UseOnlyGPU", false);

    auto options = makeOptions();
    options->reloadFromStore();
    options->publishChanges();
    // The manager runs with exactly the stored choice ...
    EXPECT_EQ(harness_.manager.settings(), chosen);
    EXPECT_EQ(harness_.manager.formatDeviceSettings(harness_.manager.settings()), text);
    // ... and saving writes it back unchanged.
    ASSERT_TRUE(options->saveToStore(true, true));
    EXPECT_EQ(readString(*store_, "GPUDevices").toStdString(), text);

    // A choice made in the preferences reaches the manager and the store in the manager's
    // own format.
    GPUDeviceSelection selection;
    // Starts from the current choice of devices 0 and 2, so adding device 1 below selects all
    // three.
    options->deviceSelection(selection, nullptr, true);
    selection.use[1] = 1;
    selection.useOnlyGPU = 1;
    selection.recount();
    ASSERT_TRUE(options->setDeviceSelection(selection));
    options->publishChanges();
    EXPECT_EQ(harness_.manager.settings(), selection);
    ASSERT_TRUE(options->saveToStore(true, true));
    EXPECT_EQ(readString(*store_, "GPUDevices").toStdString(),
              harness_.manager.formatDeviceSettings(selection));
    // The fallback of -1 tells a missing key apart from a stored 0 or 1.
    EXPECT_EQ(readInt(*store_, "UseOnlyGPU", -1), 1);

    // A second options object has only the store to read from, which proves the choice was really
    // written and not just remembered by the first object.
    auto reread = makeOptions();
    reread->reloadFromStore();
    GPUDeviceSelection back;
    reread->deviceSelection(back, nullptr, true);
    EXPECT_EQ(back, selection);
}

TEST_F(ManagerLayerTest, RegistryQueries) {
    OptionsGpuLayer& layer = optionsGpuLayer();
    EXPECT_EQ(layer.deviceName(1), harness_.manager.getDeviceDisplayName(1));
    // An index outside the registry, above or below, yields a placeholder name, whereas
    // deviceMemory() throws for such an index.
    EXPECT_EQ(layer.deviceName(255), "Unsupported device");
    EXPECT_EQ(layer.deviceName(-3), "Unsupported device");
    EXPECT_EQ(layer.findDevice(-1, 1), kNoRegistryDevice);
    EXPECT_EQ(layer.findDevice(0, 7), kNoRegistryDevice);
    EXPECT_FALSE(layer.metalSupported());  // the process information says macOS 10.15
}

TEST_F(ManagerLayerTest, SelectionWaitingForAJobIsNotApplied) {
    OptionsGpuLayer& layer = optionsGpuLayer();
    harness_.useAllDevices();
    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    // From here until releaseJobDevices() the job holds the devices, which is what makes
    // applySelection() below return false.
    harness_.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed);

    GPUDeviceSelection one;
    one.use[2] = 1;
    one.recount();
    EXPECT_FALSE(layer.applySelection(one));  // kept until the job ends
    // The manager still runs with all three devices, not with the single one just requested.
    EXPECT_EQ(harness_.manager.settings().count, 3);
    harness_.manager.releaseJobDevices(job);
    EXPECT_EQ(layer.activeSelection(), one);  // applied when the job ended

    // Chooses device 0 where the previous selection had device 2, so the last check cannot pass on
    // a leftover state.
    GPUDeviceSelection two;
    two.use[0] = 1;
    two.recount();
    EXPECT_TRUE(layer.applySelection(two));  // no job: applied at once
    EXPECT_EQ(layer.activeSelection(), two);
}

TEST_F(ManagerLayerTest, DeviceMemory) {
    const OptionsGpuLayer& layer = optionsGpuLayer();
    uint64_t total = 0;
    uint64_t available = 0;
    bool known = false;
    uint64_t managerTotal = 0;
    uint64_t managerUsable = 0;
    bool managerKnown = false;
    // The manager is asked first, into separate variables, so the layer is compared with live
    // figures and not with fixed numbers.
    ASSERT_TRUE(harness_.manager.getDeviceMemory(0, managerTotal, managerUsable, managerKnown));
    layer.deviceMemory(0, total, available, known);
    EXPECT_EQ(total, managerTotal);
    EXPECT_EQ(available, managerUsable);
    EXPECT_EQ(known, managerKnown);
    EXPECT_THROW(layer.deviceMemory(7, total, available, known), GPUError);
    EXPECT_THROW(layer.deviceMemory(-1, total, available, known), GPUError);
}

}  // namespace
}  // namespace brelka
