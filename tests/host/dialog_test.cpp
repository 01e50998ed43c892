// The Build and Adjust dialog of the plug-in in the stand-in host (see support/dialog_session.h).
#include "host/support/dialog_session.h"

#include <algorithm>
#include <thread>

namespace brelka::hosttest {
namespace {

namespace api = platform::hostapi;
using standin::CommandOutcome;
using standin::EffectInstance;
using standin::HostConfig;

using Dialog = DialogSession;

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
    // The stand-in host, as the user, closed it.
    const std::vector<standin::Issue> issues = host->issues();
    EXPECT_TRUE(std::any_of(issues.begin(), issues.end(), [](const standin::Issue& issue) {
        return issue.severity == standin::Severity::Note &&
               issue.text == std::string("the effect showed a notice, answered: ") + kNoInputFrames;
    }));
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

// The real editor window on the prepared frames: what the user changed reaches the instance
// only through Apply.
TEST_F(Dialog, TheEditorWindowHandsBackOnlyWhatWasApplied) {
    EffectInstance& i = liveInstance();
    const Record before = decode(i.sequenceBytes());
    const int32_t radius = before.settings.temporalRadius == 3 ? 4 : 3;
    for (const bool apply : {false, true}) {
        SCOPED_TRACE(apply);
        prepareFrames(i);
        DialogScript s;
        s.realWindow = 1;
        s.apply = apply ? 1 : 0;
        s.temporalRadius = radius;
        s.changeProfile = 1;
        script(s);
        ASSERT_TRUE(i.userChangedParam(3).ok());
        EXPECT_EQ(report().editorRuns, 1);
        const Record after = decode(i.sequenceBytes());
        EXPECT_EQ(after.settings.temporalRadius, apply ? radius : before.settings.temporalRadius);
        EXPECT_EQ(after.profileName, apply ? std::string("Scripted camera.dnp") : before.profileName);
        EXPECT_TRUE(applicationClosed());
    }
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
