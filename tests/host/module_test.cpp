// The plug-in module in the stand-in host, in this process: every command of the switch,
// the instance records, the parameter handler and the suites' failures.
#include "host/support/module_support.h"

#include "engine/core/device_noise_profile.h"
#include "engine/profile/files/default_filter_settings.h"
#include "host/instance_record.h"
#include "tools/host/clip.h"
#include "tools/host/effect_host.h"
#include "tools/host/effect_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

namespace brelka::hosttest {
namespace {

namespace api = platform::hostapi;
using standin::CommandOutcome;
using standin::EffectInstance;
using standin::Host;
using standin::HostConfig;
using standin::MemoryClip;

class Module : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useTemporarySettingsFolder(); }

    void SetUp() override { start(HostConfig{}); }
    void TearDown() override { stop(); }

    // The command order matters: load, global setup, then parameter setup. The outcome of global
    // setup is kept in a member so that a test which restarts with a failing suite can look at it
    // afterwards.
    void start(HostConfig config) {
        host = std::make_unique<Host>(std::move(config));
        host->loadModule(modulePath());
        setupOutcome = host->globalSetup();
        ASSERT_TRUE(setupOutcome.ok()) << setupOutcome.error;
        ASSERT_TRUE(host->paramsSetup().ok());
    }
    // Tears down in the reverse order of start(). The instances go first, while the module is
    // still loaded and before global setdown. The early return makes a call without a host
    // harmless.
    void stop() {
        if (!host) return;
        instances.clear();
        EXPECT_TRUE(host->globalSetdown().ok());
        host->unloadModule();
        // The issues are read after unloading and before the host is destroyed, so anything
        // recorded during setdown or unload counts too. Issues below Error severity do not fail
        // the test.
        for (const standin::Issue& issue : host->issues()) {
            EXPECT_NE(issue.severity, standin::Severity::Error) << issue.text;
        }
        host.reset();
    }
    // Restarts the host with another configuration (the module stays as it is).
    void restart(HostConfig config) {
        // stop() also checks the issues of the first host, so a problem there still fails the test
        // that restarts.
        stop();
        start(std::move(config));
    }

    // Creates an instance without sending it sequence setup. The vector holds pointers, so a
    // returned reference stays valid when later instances make the vector grow, and ends only at
    // stop().
    EffectInstance& instance() {
        instances.push_back(host->createInstance(clip, standin::ClipTiming{}));
        return *instances.back();
    }
    EffectInstance& liveInstance() {
        EffectInstance& i = instance();
        const CommandOutcome setup = i.setup();
        // EXPECT is used because a fatal ASSERT can only stand in a function returning void.
        EXPECT_TRUE(setup.ok()) << setup.error;
        return i;
    }

    static std::string name(const EffectInstance& i, int index) { return i.params()[size_t(index)].def.name; }
    static bool disabled(const EffectInstance& i, int index) {
        return (i.params()[size_t(index)].def.ui_flags & api::kUiFlagDisabled) != 0;
    }

    // Declared before the host and the instances, so the clip is destroyed after them; members are
    // destroyed in reverse order.
    MemoryClip clip{testFrames(5, 16, 8)};
    std::unique_ptr<Host> host;
    CommandOutcome setupOutcome;
    std::vector<std::unique_ptr<EffectInstance>> instances;
};

TEST_F(Module, DescribesTheEffectAndItsParameters) {
    const standin::EffectDescription& effect = host->effect();
    EXPECT_EQ(effect.version, 0x00200001u);
    // The flag words are compared whole, so one bit gained or lost fails the test, not just a
    // missing one.
    EXPECT_EQ(effect.outFlags, 0x06000012);
    EXPECT_EQ(effect.outFlags2, 0x00821008);
    EXPECT_EQ(effect.pixelFormats, (std::vector<api::PixelFormat>{api::kPixelFormatArgb8, api::kPixelFormatArgbFloat}));
    EXPECT_TRUE(effect.checkoutsMatchRenderFormat);
    EXPECT_EQ(effect.numParams, 5);
    // Fatal, because the entries are indexed directly below. Entry 0 is counted among the five but
    // not examined; the checks cover entries 1 to 4.
    ASSERT_EQ(effect.params.size(), 5u);

    const standin::ParamState& stamp = effect.params[1];
    EXPECT_EQ(stamp.id, 1);
    EXPECT_EQ(stamp.def.param_type, api::kParamFloatSlider);
    EXPECT_STREQ(stamp.def.name, ".");
    EXPECT_EQ(stamp.def.ui_flags, 0x208);
    // This is 2 to the power of 32, which float and double both hold exactly, so comparing with ==
    // is sound.
    EXPECT_EQ(stamp.def.u.fs_d.valid_max, 4294967296.0);
    EXPECT_EQ(stamp.def.u.fs_d.slider_max, 4294967296.0);
    EXPECT_EQ(stamp.def.u.fs_d.value, 0);

    struct Button {
        int id;
        const char* name;
        const char* label;
    };
    // The id serves as the index into the parameter list as well. The name of button 3 here is the
    // one from parameter setup; once the parameter handler has run it reads "< Profile Not Ready
    // >" or "< Profile Ready >".
    const Button buttons[] = {{2, "Input Frames", " Prepare "}, {3, "< Not Ready >", " Build... "},
                              {4, "Filter Settings:", " Adjust... "}};
    for (const Button& b : buttons) {
        const standin::ParamState& p = effect.params[size_t(b.id)];
        EXPECT_EQ(p.id, b.id);
        EXPECT_EQ(p.def.param_type, api::kParamButton);
        EXPECT_STREQ(p.def.name, b.name);
        EXPECT_EQ(p.label, b.label);
        EXPECT_EQ(p.def.flags, api::kParamFlagSupervise);
    }
}

TEST_F(Module, SequenceSetupWritesANewRecord) {
    EffectInstance& i = liveInstance();
    const std::vector<uint8_t> record = i.sequenceBytes();
    // Fatal, since the checks below read at fixed offsets inside the record.
    ASSERT_EQ(record.size(), kRecordSize);
    // Only the three characters are compared; the literal's terminating zero is left out.
    EXPECT_EQ(std::memcmp(record.data(), "50d", 3), 0);
    const UserFilterParameters defaults = defaultFilterSettings().settings;
    EXPECT_EQ(std::memcmp(record.data() + kRecordSettingsOffset, &defaults, sizeof defaults), 0);
    // One loop runs from the dialog toggle to the end of the zero block, so every byte in that
    // range has to be zero in a new record.
    for (size_t k = kRecordDialogToggleOffset; k < kRecordZeroOffset + kRecordZeroSize; ++k) EXPECT_EQ(record[k], 0);
    // The string comparison also relies on the names being stored with a terminating zero.
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + kRecordProfileNameOffset), "no profile");
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + kRecordPresetNameOffset), "default");
    EXPECT_TRUE(i.setdown().ok());
}

TEST_F(Module, FlattenAndResetupKeepTheHandleAndTheRecord) {
    EffectInstance& i = liveInstance();
    const api::Handle handle = i.sequenceData();
    std::vector<uint8_t> copy, flat;
    ASSERT_TRUE(i.getFlattened(&copy).ok());
    ASSERT_TRUE(i.flatten(&flat).ok());
    // The handle is compared by identity: flattening has to work in place and must not swap in a
    // new handle. The separate copy from getFlattened has to hold the same bytes.
    EXPECT_EQ(i.sequenceData(), handle);
    EXPECT_EQ(copy, flat);
    ASSERT_TRUE(i.resetup().ok());
    EXPECT_EQ(i.sequenceData(), handle);
    EXPECT_EQ(i.sequenceBytes(), flat);
    EXPECT_TRUE(i.setdown().ok());
}

// A stored record with a built profile and its own settings and names, as a saved project
// holds it.
std::vector<uint8_t> storedRecord() {
    DeviceNoiseProfile profile;
    profile.setDeviceText("Camera");
    profile.noiseModel.built = 1;
    profile.invalidateHash();
    UserFilterParameters settings;
    settings.temporalRadius = 3;
    std::vector<uint8_t> record(kRecordSize, 0);
    // The record is cleared before it is written. The fixed-extent span requires the buffer to be
    // exactly kRecordSize bytes, which the vector above guarantees.
    clearNewRecord(std::span<uint8_t, kRecordSize>(record.data(), kRecordSize));
    writeRecord(std::span<uint8_t, kRecordSize>(record.data(), kRecordSize), profile, settings, "/p/cam.dnp", "Night");
    return record;
}

TEST_F(Module, AProjectRestoredByResetupIsSavedAgainByteForByte) {
    const std::vector<uint8_t> stored = storedRecord();
    // No setup is sent here, because the instance gets its sequence data from the stored bytes
    // passed to resetup.
    EffectInstance& i = instance();
    ASSERT_TRUE(i.resetup(stored).ok());
    ASSERT_TRUE(i.updateParamsUi().ok());
    EXPECT_EQ(name(i, 3), "< Profile Ready >");  // the profile was read
    std::vector<uint8_t> copy, flat;
    ASSERT_TRUE(i.getFlattened(&copy).ok());
    ASSERT_TRUE(i.flatten(&flat).ok());
    EXPECT_EQ(copy, stored);
    EXPECT_EQ(flat, stored);
    // This resetup gets no bytes and continues from the instance's own flattened data. The name
    // check after it shows that the profile survives a save as well as a load.
    ASSERT_TRUE(i.resetup().ok());
    ASSERT_TRUE(i.updateParamsUi().ok());
    EXPECT_EQ(name(i, 3), "< Profile Ready >");
    EXPECT_TRUE(i.setdown().ok());
}

TEST_F(Module, TruncatedOrGarbledRecordsRestoreDefaults) {
    const std::vector<uint8_t> stored = storedRecord();
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> damaged = {
        {},
        std::vector<uint8_t>(stored.begin(), stored.begin() + 100),
        std::vector<uint8_t>(stored.begin(), stored.begin() + 60000),
        std::vector<uint8_t>(stored.begin(), stored.end() - 1),
    };
    std::vector<uint8_t> noise(kRecordSize);
    for (uint8_t& b : noise) b = uint8_t(random());
    damaged.push_back(noise);
    std::vector<uint8_t> flipped = stored;
    // The offsets stay within 0 to 59999. An offset drawn twice flips its bit back, so at most 200
    // bytes differ from the stored record.
    for (int k = 0; k < 200; ++k) flipped[random() % 60000] ^= 0x10;
    damaged.push_back(flipped);

    for (const std::vector<uint8_t>& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        EffectInstance& i = instance();
        const CommandOutcome resetup = i.resetup(bytes);
        ASSERT_TRUE(resetup.ok()) << resetup.error;
        ASSERT_TRUE(i.updateParamsUi().ok());
        // Only the 0-byte and 100-byte cuts and the noise are sure to carry no profile. The
        // 60000-byte cut is not below the limit and the flipped record is not the noise, so those
        // two only have to pass through without an error.
        if (bytes.size() < 60000 || bytes == noise) {
            EXPECT_EQ(name(i, 3), "< Profile Not Ready >");
        }
        std::vector<uint8_t> copy;
        ASSERT_TRUE(i.getFlattened(&copy).ok());
        // Whatever length came in, a full-size record goes out.
        EXPECT_EQ(copy.size(), kRecordSize);
        ASSERT_TRUE(i.flatten(nullptr).ok());
        ASSERT_TRUE(i.setdown().ok());
    }
}

TEST_F(Module, TwoInstancesSideBySide) {
    EffectInstance& a = liveInstance();
    EffectInstance& b = liveInstance();
    EXPECT_NE(a.id(), b.id());
    EXPECT_NE(a.sequenceData(), b.sequenceData());

    const CommandOutcome press = a.userChangedParam(2);
    ASSERT_TRUE(press.ok());
    EXPECT_TRUE(press.valueChanged);
    const double stampA = a.paramValues()[0];
    EXPECT_GT(stampA, 0);
    // The press on one instance must leave the stamp of the other at zero.
    EXPECT_EQ(b.paramValues()[0], 0);

    ASSERT_TRUE(a.updateParamsUi().ok());
    ASSERT_TRUE(b.updateParamsUi().ok());
    EXPECT_FALSE(disabled(a, 3));  // prepared frames are on their way for a
    EXPECT_TRUE(disabled(b, 3));
    EXPECT_TRUE(disabled(a, 4));   // no profile yet
    EXPECT_TRUE(disabled(b, 4));

    standin::Frame out(a.outputWidth(), a.outputHeight(), 8, false);
    // The instances walk the clip in opposite directions: a renders 0 to 4 while b renders 4 to 0,
    // and both ask for frame 2 in the middle pass. Only the outcome is checked here, so they can
    // share one output frame.
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(a.render(frame, 0, &out).ok());
        EXPECT_TRUE(b.render(4 - frame, 0, &out).ok());
    }
    // b is set down while a is flattened, then a is brought back, so a's restored state cannot
    // depend on b still being alive.
    ASSERT_TRUE(a.flatten(nullptr).ok());
    ASSERT_TRUE(b.setdown().ok());
    ASSERT_TRUE(a.resetup().ok());
    ASSERT_TRUE(a.setdown().ok());
}

TEST_F(Module, TheParameterHandlerShowsReadinessAndEnablesTheButtons) {
    EffectInstance& i = liveInstance();
    ASSERT_TRUE(i.updateParamsUi().ok());
    EXPECT_EQ(name(i, 3), "< Profile Not Ready >");
    EXPECT_TRUE(disabled(i, 3));
    EXPECT_TRUE(disabled(i, 4));
    EXPECT_EQ(name(i, 4), "Filter Settings:");

    // A press of another parameter or of build changes no value.
    for (const int index : {1, 3, 4}) {
        const CommandOutcome o = i.userChangedParam(index);
        EXPECT_TRUE(o.ok()) << index;
        EXPECT_FALSE(o.valueChanged) << index;
    }
    // Each prepare draws a new stamp.
    ASSERT_TRUE(i.userChangedParam(2).valueChanged);
    const double first = i.paramValues()[0];
    ASSERT_TRUE(i.userChangedParam(2).valueChanged);
    EXPECT_NE(i.paramValues()[0], first);
    // No updateParamsUi call stands between the press and this check, so the press itself has to
    // bring the enabling with it. The name stays at not ready, since preparing frames builds no
    // profile.
    EXPECT_FALSE(disabled(i, 3));
    EXPECT_EQ(name(i, 3), "< Profile Not Ready >");
    ASSERT_TRUE(i.setdown().ok());
}

TEST_F(Module, EveryOtherSelectorAnswersZero) {
    EffectInstance& i = liveInstance();
    for (const int32_t command : {0, 2, 10, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 99}) {
        EXPECT_TRUE(i.command(command).ok()) << command;
    }
    EXPECT_TRUE(host->globalCommand(api::kCmdAbout).ok());
    // With sequence data present the dialog command succeeds; without it the same command answers
    // 512, as a later test checks.
    EXPECT_TRUE(i.doDialog().ok());
    ASSERT_TRUE(i.setdown().ok());
}

TEST_F(Module, RenderCopiesTheInputAndRendersInParallel) {
    EffectInstance& i = liveInstance();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread renders into its own frame, while the instance and the clip are shared.
            standin::Frame out(i.outputWidth(), i.outputHeight(), 8, false);
            for (int k = 0; k < 20; ++k) {
                // Threads start at different frames and wrap after five: thread 3 at step 4 asks
                // for (3 + 4) % 5 = 2. Together they make 80 renders.
                const int frame = (t + k) % 5;
                // An error and a pixel mismatch count alike. The threads only raise the atomic
                // counter, and the assertion is made once after all have joined.
                if (!i.render(frame, 0, &out).ok() || out.data != clip.frame(frame)->data) ++failures;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(i.setdown().ok());
}

TEST_F(Module, SetdownWithoutSequenceDataOnlyClearsIt) {
    EffectInstance& i = liveInstance();
    ASSERT_TRUE(i.setdown().ok());
    // A second setdown finds no sequence data.
    const CommandOutcome again = i.command(api::kCmdSequenceSetdown);
    // Unlike the commands that answer 512 without sequence data, setdown treats its absence as
    // success.
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.sequenceData, nullptr);
}

// Saving and closing a project: setdown may follow flatten without a resetup between them.
TEST_F(Module, SetdownAfterFlattenReportsNothing) {
    EffectInstance& i = liveInstance();
    ::testing::internal::CaptureStderr();
    // Capturing starts after setup, so only what flatten and setdown write to stderr is compared
    // with the empty string.
    ASSERT_TRUE(i.flatten(nullptr).ok());
    ASSERT_TRUE(i.setdown().ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Module, CommandsWithoutSequenceDataAnswer512) {
    EffectInstance& i = instance();  // never set up
    EXPECT_EQ(i.command(api::kCmdSequenceFlatten).error, 512);
    EXPECT_EQ(i.command(api::kCmdGetFlattenedSequenceData).error, 512);
    EXPECT_EQ(i.command(api::kCmdUpdateParamsUi).error, 512);
    EXPECT_EQ(i.command(api::kCmdDoDialog).error, 512);
    EXPECT_EQ(i.command(api::kCmdRender).error, 512);
}

TEST_F(Module, AFailedHandleAllocationGives512) {
    HostConfig config;
    // The number picks which allocation fails. Setup takes the first handle, the first
    // getFlattened fails on the second, and the repeated call succeeds on the third, so a failed
    // copy leaves the instance usable.
    config.failures.handleAllocations.calls = {2};
    restart(config);
    EffectInstance& i = liveInstance();  // handle 1
    std::vector<uint8_t> copy;
    EXPECT_EQ(i.getFlattened(&copy).error, 512);  // handle 2 fails
    EXPECT_TRUE(i.getFlattened(&copy).ok());
    EffectInstance& j = instance();
    config.failures.handleAllocations.all = true;
    // Changed on the running host, so from here on allocations fail. The setdown of i below still
    // has to succeed under this setting.
    host->config() = config;
    EXPECT_EQ(j.setup().error, 512);
    ASSERT_TRUE(i.setdown().ok());
}

TEST_F(Module, GlobalSetupGoesOnWithoutThePixelFormatSuite) {
    HostConfig config;
    config.failures.missingSuites = {api::kPixelFormatSuiteName};
    // A restart is needed because global setup has already run by the time the test body starts.
    restart(config);
    EXPECT_TRUE(setupOutcome.ok());
    EXPECT_TRUE(host->effect().pixelFormats.empty());
}

TEST_F(Module, AMissingParamUtilsSuiteFailsTheHandlerWithItsMessage) {
    EffectInstance& i = liveInstance();
    HostConfig config;
    config.failures.missingSuites = {api::kParamUtilsSuiteName};
    // The suite is removed only after setup succeeded, so the failure arises in the handler, with
    // an error code and a message of its own.
    host->config() = config;
    const CommandOutcome o = i.updateParamsUi();
    EXPECT_EQ(o.error, 516);
    EXPECT_EQ(o.message, "Not able to acquire AEFX Suite.");
    // The normal configuration returns before setdown, so the missing suite affects the handler
    // call alone.
    host->config() = HostConfig{};
    ASSERT_TRUE(i.setdown().ok());
}

}  // namespace
}  // namespace brelka::hosttest
