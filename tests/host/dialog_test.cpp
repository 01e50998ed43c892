// The Build and Adjust dialog of the plug-in in the stand-in host, in this process: the
// plug-in's dialog built with a scripted editor (which changes the task and closes with or
// without applying) and a scripted user (who reads and closes the notices and can press
// Cancel in the progress window), on the offscreen platform.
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
namespace {

namespace api = platform::hostapi;
using standin::CommandOutcome;
using standin::EffectInstance;
using standin::Host;
using standin::HostConfig;
using standin::MemoryClip;

constexpr char kNoInputFrames[] =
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
constexpr char kLowResolution[] =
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

Record decode(const std::vector<uint8_t>& bytes) {
    Record r;
    readRecord(bytes, r.profile, r.settings, r.profileName, r.presetName, defaultFilterSettings().settings, "");
    return r;
}

class Dialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useTemporarySettingsFolder(); }

    void SetUp() override { start(HostConfig{}, testFrames(5, 64, 48, 16)); }
    void TearDown() override { stop(); }

    void start(HostConfig config, std::vector<standin::Frame> frames) {
        clip = std::make_unique<MemoryClip>(std::move(frames));
        host = std::make_unique<Host>(std::move(config));
        host->loadModule(DIALOG_TEST_MODULE_PATH);
        module = dlopen(DIALOG_TEST_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr) << dlerror();
        setScript = reinterpret_cast<DialogScriptFunction>(dlsym(module, "dialogTestScript"));
        getReport = reinterpret_cast<DialogReportFunction>(dlsym(module, "dialogTestReport"));
        setWhileOpen = reinterpret_cast<DialogWhileOpenFunction>(dlsym(module, "dialogTestWhileEditorOpen"));
        ASSERT_TRUE(setScript && getReport && setWhileOpen);
        ASSERT_TRUE(host->globalSetup().ok());
        ASSERT_TRUE(host->paramsSetup().ok());
    }
    void stop() {
        if (!host) return;
        if (setWhileOpen) setWhileOpen(nullptr, nullptr);
        instances.clear();
        EXPECT_TRUE(host->globalSetdown().ok());
        host->unloadModule();
        for (const standin::Issue& issue : host->issues()) {
            EXPECT_NE(issue.severity, standin::Severity::Error) << issue.text;
        }
        host.reset();
        if (module) dlclose(module);
        module = nullptr;
    }
    void restart(HostConfig config, std::vector<standin::Frame> frames) {
        stop();
        start(std::move(config), std::move(frames));
    }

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
    std::vector<std::unique_ptr<EffectInstance>> instances;
};

TEST_F(Dialog, BuildWithoutPrepareTellsThatNoFramesCame) {
    EffectInstance& i = liveInstance();
    script({});
    const double stamp = i.paramValues()[0];
    const CommandOutcome o = i.userChangedParam(3);
    ASSERT_TRUE(o.ok());
    const DialogReport r = report();
    EXPECT_EQ(r.progressWindows, 1);
    EXPECT_EQ(r.openAtProgress, 1) << "the application opens before the progress window";
    EXPECT_EQ(r.progressShown, 0) << "closed at once";
    ASSERT_EQ(r.messageCount, 1);
    EXPECT_STREQ(r.messages[0], kNoInputFrames);
    EXPECT_EQ(r.editorRuns, 0);
    EXPECT_EQ(i.paramValues()[0], stamp);
    EXPECT_FALSE(o.valueChanged);
    EXPECT_FALSE(o.forceRerender);
    EXPECT_TRUE(applicationClosed());
}

TEST_F(Dialog, BuildAndAdjustOpenTheEditorOnThePreparedFramesAndStoreWhatWasApplied) {
    EffectInstance& i = liveInstance();
    const Record before = decode(i.sequenceBytes());
    prepareFrames(i);
    const double stamp = i.paramValues()[0];

    DialogScript apply;
    apply.apply = 1;
    apply.temporalRadius = before.settings.temporalRadius == 3 ? 4 : 3;
    apply.changeProfile = 1;
    script(apply);
    const CommandOutcome o = i.userChangedParam(3);
    ASSERT_TRUE(o.ok());
    DialogReport r = report();
    ASSERT_EQ(r.editorRuns, 1);
    EXPECT_EQ(r.usableFrames, 15);
    EXPECT_EQ(r.centralUsable, 1);
    EXPECT_EQ(r.startPage, 1);
    EXPECT_EQ(r.temporalRadius, before.settings.temporalRadius);
    EXPECT_STREQ(r.profileName, before.profileName.c_str());
    EXPECT_STREQ(r.presetName, before.presetName.c_str());
    EXPECT_EQ(r.profileHash, before.profile.contentHash());
    EXPECT_EQ(r.openAtProgress, 1);
    EXPECT_EQ(r.openAtEditor, 1);
    EXPECT_EQ(r.messageCount, 0);
    EXPECT_TRUE(applicationClosed());

    // What was applied is in the record, and the host is asked for a new render.
    const Record after = decode(i.sequenceBytes());
    EXPECT_EQ(after.settings.temporalRadius, apply.temporalRadius);
    EXPECT_STREQ(after.profile.deviceText(), "Scripted camera");
    EXPECT_EQ(after.profileName, "Scripted camera.dnp");
    EXPECT_EQ(after.presetName, "Scripted preset");
    EXPECT_TRUE(o.valueChanged);
    EXPECT_TRUE(o.forceRerender);
    EXPECT_NE(i.paramValues()[0], stamp);
    // The record survives a save and a reopening of the project unchanged.
    std::vector<uint8_t> saved;
    ASSERT_TRUE(i.flatten(&saved).ok());
    ASSERT_TRUE(i.resetup().ok());
    EXPECT_EQ(decode(i.sequenceBytes()).profileName, "Scripted camera.dnp");

    // Adjust starts on the filter settings, with what was applied before.
    prepareFrames(i);
    script({});
    ASSERT_TRUE(i.userChangedParam(4).ok());
    r = report();
    ASSERT_EQ(r.editorRuns, 1);
    EXPECT_EQ(r.startPage, 2);
    EXPECT_EQ(r.temporalRadius, apply.temporalRadius);
    EXPECT_STREQ(r.profileName, "Scripted camera.dnp");
}

TEST_F(Dialog, ClosingWithoutApplyingChangesNothingUnlessTheSkippedFlagChanged) {
    EffectInstance& i = liveInstance();
    const std::vector<uint8_t> record = i.sequenceBytes();
    for (const bool toggleSkipped : {false, true}) {
        SCOPED_TRACE(toggleSkipped);
        prepareFrames(i);
        const double stamp = i.paramValues()[0];
        DialogScript s;
        s.temporalRadius = 5;  // changed in the editor, but not applied
        s.toggleSkipped = toggleSkipped ? 1 : 0;
        script(s);
        const CommandOutcome o = i.userChangedParam(3);
        ASSERT_TRUE(o.ok());
        EXPECT_EQ(report().editorRuns, 1);
        EXPECT_EQ(i.sequenceBytes(), record);
        EXPECT_EQ(o.forceRerender, toggleSkipped);
        EXPECT_EQ(i.paramValues()[0] != stamp, toggleSkipped);
        EXPECT_TRUE(applicationClosed());
    }
    // The flag back as it was for the other tests.
    prepareFrames(i);
    DialogScript back;
    back.toggleSkipped = 1;
    script(back);
    ASSERT_TRUE(i.userChangedParam(3).ok());
}

TEST_F(Dialog, CancelDuringTheWaitLeavesTheRequestPending) {
    EffectInstance& i = liveInstance();
    ASSERT_TRUE(i.userChangedParam(2).valueChanged);  // no render comes
    DialogScript cancel;
    cancel.cancelWait = 1;
    script(cancel);
    ASSERT_TRUE(i.userChangedParam(3).ok());
    DialogReport r = report();
    EXPECT_EQ(r.progressShown, 1);
    EXPECT_EQ(r.editorRuns, 0);
    EXPECT_EQ(r.messageCount, 0);
    EXPECT_TRUE(applicationClosed());

    // The request is still there: the next render serves it and the editor opens.
    ASSERT_TRUE(i.render(i.currentFrame(), 0, nullptr).ok());
    script({});
    ASSERT_TRUE(i.userChangedParam(3).ok());
    r = report();
    EXPECT_EQ(r.editorRuns, 1);
    EXPECT_EQ(r.centralUsable, 1);
}

TEST_F(Dialog, TheWaitEndsAfterTwentyIdlePolls) {
    // 2048 x 2048 gives a range of 21 polls, so the idle polls end the wait first.
    restart(HostConfig{}, testFrames(1, 2048, 2048, 16));
    EffectInstance& i = liveInstance();
    ASSERT_TRUE(i.userChangedParam(2).valueChanged);
    script({});
    ASSERT_TRUE(i.userChangedParam(3).ok());
    const DialogReport r = report();
    EXPECT_EQ(r.progressMaximum, 21);
    EXPECT_EQ(r.progressLastValue, 19) << "20 polls";
    ASSERT_EQ(r.messageCount, 1);
    EXPECT_STREQ(r.messages[0], kNoInputFrames);
    EXPECT_EQ(r.editorRuns, 0);
}

TEST_F(Dialog, TheHomeEditorOpensTheEditorOnceForTwoDialogCommands) {
    HostConfig elements;
    elements.identity.appCode = api::kAppCodeHomeEditor;
    restart(elements, testFrames(5, 64, 48, 16));
    EffectInstance& i = liveInstance();
    prepareFrames(i);
    script({});
    ASSERT_TRUE(i.doDialog().ok());
    ASSERT_TRUE(i.doDialog().ok());
    EXPECT_EQ(report().editorRuns, 1);
    EXPECT_EQ(report().messageCount, 0) << "the second command is ignored, not told that no frames came";
    EXPECT_EQ(report().progressWindows, 1);
    EXPECT_TRUE(applicationClosed());
}

struct WhileOpen {
    EffectInstance* instance = nullptr;
    CommandOutcome nested;
    CommandOutcome render;
};

TEST_F(Dialog, WhileTheEditorRunsRendersGoOnAndAnotherDialogReturnsAtOnce) {
    EffectInstance& i = liveInstance();
    prepareFrames(i);
    WhileOpen during;
    during.instance = &i;
    setWhileOpen(
        [](void* context) {
            auto* d = static_cast<WhileOpen*>(context);
            d->nested = d->instance->doDialog();
            // A render thread of the host: the instance lock is not held by the dialog.
            std::thread render([d] { d->render = d->instance->render(1, 0, nullptr); });
            render.join();
        },
        &during);
    script({});
    ASSERT_TRUE(i.userChangedParam(3).ok());
    setWhileOpen(nullptr, nullptr);
    EXPECT_EQ(report().editorRuns, 1);
    EXPECT_TRUE(during.nested.ok());
    EXPECT_TRUE(during.render.ok());
}

TEST_F(Dialog, LowResolutionFramesAreNamedBeforeTheEditorOpens) {
    HostConfig halved;
    halved.downsample = 2;
    restart(halved, testFrames(5, 64, 48, 16));
    EffectInstance& i = liveInstance();
    prepareFrames(i);
    script({});
    ASSERT_TRUE(i.userChangedParam(3).ok());
    const DialogReport r = report();
    ASSERT_EQ(r.messageCount, 1);
    EXPECT_STREQ(r.messages[0], kLowResolution);
    EXPECT_EQ(r.editorRuns, 1);
    EXPECT_EQ(r.messagesAtEditor, 1);
    EXPECT_TRUE(applicationClosed());
}

}  // namespace
}  // namespace brelka::hosttest

// The offscreen platform plugin of Qt 5.15 leaves its screen objects behind when the
// application ends, so under the asan preset the leak check ignores what that plugin made,
// and only that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }
