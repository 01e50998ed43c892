// The fixture of the dialog tests: the stand-in host in this process with the plug-in's
// dialog built with a scripted editor (which changes the task and closes with or without
// applying) and a scripted user (who reads and closes the notices and can press Cancel in
// the progress window), on the offscreen platform; the texts of the notices; the record
// decoded.
#pragma once

#include "host/support/module_support.h"

#include "engine/core/device_noise_profile.h"
#include "engine/profile/files/default_filter_settings.h"
#include "host/instance_record.h"
#include "tests/host/dialog_module/dialog_script.h"
#include "tools/host/clip.h"
#include "tools/host/effect_host.h"
#include "tools/host/effect_instance.h"
#include "tools/host/host_application.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brelka::hosttest {

namespace api = platform::hostapi;
using standin::CommandOutcome;
using standin::EffectInstance;
using standin::Host;
using standin::HostConfig;
using standin::MemoryClip;

// Adjacent literals join into one string, so the blank lines, the indents and the spacing are part
// of the text and a comparison with a shown notice depends on each of them.
inline constexpr char kNoInputFrames[] =
    "Premiere has not provided input frames from the video.\n\n"
    "Please make sure that:\n\n"
    "1. You click the \"Prepare\" button before using the \"Build...\" and \"Adjust...\" buttons;\n\n"
    "2. You wait several seconds after clicking \"Prepare\";\n\n"
    "3. The current frame is selected inside the clip where Brelka Video is applied (not outside that clip);\n\n"
    "4. Calmora v5 (QX) effect is enabled in the Effect Controls panel;\n\n"
    "5. Selected clip is visible in Program Monitor and not covered by content in upper tracks;\n\n"
    "6. Track Output is enabled in the timeline\n"
    "    (Program Monitor will show a black frame when it is disabled);\n\n"
    "7. The FX button (under the viewer in the latest versions of Premiere) is not pressed.";
inline constexpr char kLowResolution[] =
    "Premiere provided Brelka Video with frames in low resolution.\n"
    "A noise profile built using such frames will be inaccurate.\n"
    "To correct that please use the following settings in Program Monitor\n"
    "(and in Reference Monitor or Source Monitor, if they are open):\n\n"
    "   1. Playback Resolution: Full;\n\n"
    "   2. Paused Resolution: Full;\n\n"
    "   3. High Quality Playback: Enabled.\n\n"
    "If BrelkaVideo is applied to an Adjustment layer, please make sure\n"
    "size of Adjustment layer (in pixels) matches Sequence size.\n\n"
    "Also please try to wait several seconds after clicking \"Prepare\".";

struct Record {
    DeviceNoiseProfile profile;
    UserFilterParameters settings{};
    std::string profileName;
    std::string presetName;
};

// Starts from a fresh Record and passes its four fields to readRecord, with the default filter
// settings and an empty name as the last two arguments.
inline Record decode(const std::vector<uint8_t>& bytes) {
    Record r;
    readRecord(bytes, r.profile, r.settings, r.profileName, r.presetName, defaultFilterSettings().settings, "");
    return r;
}

// Each test gets its own loaded module, host and clip: SetUp starts them with the default
// configuration and five 64 x 48 frames of 16 bits, TearDown stops them. A test that needs another
// configuration or clip calls restart.
class DialogSession : public ::testing::Test {
protected:
    // Runs before the first SetUp of the suite, so the settings path is in the environment before
    // the module is loaded.
    static void SetUpTestSuite() { useTemporarySettingsFolder(); }

    void SetUp() override { start(HostConfig{}, testFrames(5, 64, 48, 16)); }
    void TearDown() override { stop(); }

    // The order matters: the module must be loaded before its functions can be looked up, and
    // global setup comes before parameter setup. A failed ASSERT leaves only this method, so a
    // test that came here through restart runs on after it.
    void start(HostConfig config, std::vector<standin::Frame> frames) {
        clip = std::make_unique<MemoryClip>(std::move(frames));
        host = std::make_unique<Host>(std::move(config));
        host->loadModule(DIALOG_TEST_MODULE_PATH);
        // RTLD_NOLOAD loads nothing: it gives a handle to the copy the host has just loaded, or
        // null if there is none. The script and report functions found through it therefore share
        // their state with the dialog the host opens. The handle counts as one more reference,
        // which stop gives back.
        module = dlopen(DIALOG_TEST_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr) << dlerror();
        setScript = reinterpret_cast<DialogScriptFunction>(dlsym(module, "dialogTestScript"));
        getReport = reinterpret_cast<DialogReportFunction>(dlsym(module, "dialogTestReport"));
        setWhileOpen = reinterpret_cast<DialogWhileOpenFunction>(dlsym(module, "dialogTestWhileEditorOpen"));
        ASSERT_TRUE(setScript && getReport && setWhileOpen);
        ASSERT_TRUE(host->globalSetup().ok());
        ASSERT_TRUE(host->paramsSetup().ok());
    }
    // Undoes start in reverse. The early return makes a second call do nothing, since the first
    // one resets the host.
    void stop() {
        if (!host) return;
        // Takes back the callback a test may have set, while the module's code is still loaded.
        if (setWhileOpen) setWhileOpen(nullptr, nullptr);
        // The instances were created by the host on the clip, so they go before global setdown and
        // before either of those two.
        instances.clear();
        EXPECT_TRUE(host->globalSetdown().ok());
        host->unloadModule();
        // Read after unloading, so that issues recorded during setdown and unloading count too,
        // and before the host that holds them is destroyed.
        for (const standin::Issue& issue : host->issues()) {
            EXPECT_NE(issue.severity, standin::Severity::Error) << issue.text;
        }
        host.reset();
        if (module) dlclose(module);
        module = nullptr;
    }
    // References from liveInstance dangle after this call, because stop destroys the instances.
    void restart(HostConfig config, std::vector<standin::Frame> frames) {
        stop();
        start(std::move(config), std::move(frames));
    }

    // The vector holds pointers, so a returned reference stays valid when more instances are
    // added, until stop. The current frame is set before setup; index 2 is the middle one of the
    // default five.
    EffectInstance& liveInstance() {
        instances.push_back(host->createInstance(*clip, standin::ClipTiming{}));
        EffectInstance& i = *instances.back();
        i.setCurrentFrame(2);
        EXPECT_TRUE(i.setup().ok());
        return i;
    }

    void script(const DialogScript& s) { setScript(&s); }
    DialogReport report() {
        DialogReport r;
        getReport(&r);
        return r;
    }
    // " Prepare ", then a render of the current frame, which fills the prepared frames.
    void prepareFrames(EffectInstance& i) {
        // A failed ASSERT here ends only this helper; the calling test continues.
        ASSERT_TRUE(i.userChangedParam(2).valueChanged);
        ASSERT_TRUE(i.render(i.currentFrame(), 0, nullptr).ok());
    }
    bool applicationClosed() { return hostApplication.keyWindow().contentView().subviews().empty(); }

    standin::HostApplication hostApplication;
    std::unique_ptr<MemoryClip> clip;
    std::unique_ptr<Host> host;
    void* module = nullptr;
    DialogScriptFunction setScript = nullptr;
    DialogReportFunction getReport = nullptr;
    DialogWhileOpenFunction setWhileOpen = nullptr;
    // Declared after the clip and the host, so destroyed before them even if stop did not run to
    // its end.
    std::vector<std::unique_ptr<EffectInstance>> instances;
};

}  // namespace brelka::hosttest
