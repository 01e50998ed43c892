// The dialog in the home editor, which sends the dialog command twice for one click. The
// module asks which host it runs in once per process, so this test has a process of its own.
#include "host/support/dialog_session.h"

namespace brelka::hosttest {
namespace {

namespace api = platform::hostapi;
using standin::EffectInstance;
using standin::HostConfig;

class HomeEditorDialog : public DialogSession {
protected:
    void SetUp() override {
        HostConfig elements;
        elements.identity.appCode = api::kAppCodeHomeEditor;
        start(elements, testFrames(5, 64, 48, 16));
    }
};

TEST_F(HomeEditorDialog, OpensTheEditorOnceForTwoDialogCommands) {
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

}  // namespace
}  // namespace brelka::hosttest

// The offscreen platform plugin of Qt 5.15 leaves its screen objects behind when the
// application ends, so under the asan preset the leak check ignores what that plugin made,
// and only that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }
