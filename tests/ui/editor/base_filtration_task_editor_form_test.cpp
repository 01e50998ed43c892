// The editor window's base on the test editor window: the task change, the editor mode, the
// closing veto, the preferences re-check and what the dialogs read of the window.
#include "ui/editor/base_filtration_task_editor_form.h"

#include "app/settings/settings_stores.h"
#include "tools/uiauto/ui_automation.h"
#include "ui/common/dialog_placement.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace brelka {
namespace {

using test::TestEditorWindow;

// Drives the editor form through a test window that records the pages it shows and counts its
// title updates. Signals are the main evidence: handlers note their order and arguments, and spies
// count them. The closing and preferences tests depend on timers, so they wait in a running event
// loop. The environment in the fixture supplies the application options, while the window belongs
// to each test, which matters because the form named as current is shared state.
class BaseEditorFormTest : public ::testing::Test {
protected:
    test::EditorEnvironment env_;
};

TEST_F(BaseEditorFormTest, SetTaskTellsThePagesAndClearsTheAppliedFlag) {
    test::EditorTask t = test::EditorEnvironment::makeTask();
    // Leaves values on the task for setTask to act on: afterwards page 2 has been shown and the
    // applied flag reads 0.
    t.task->setEditorValues(1, 2);
    TestEditorWindow window;
    QStringList order;
    // Starts as a real task, so the null seen later must have come from the signal.
    ZkTask* reportedOld = &*t.task;
    ZkTask* reportedNew = nullptr;
    QObject::connect(&window, &BaseFiltrationTaskEditorForm::taskChanged, [&](ZkTask* oldTask, ZkTask* newTask) {
        reportedOld = oldTask;
        reportedNew = newTask;
        order << "taskChanged";
        // Handlers of taskChanged run while setTask is still at work, and inSetTask lets them tell
        // this from a later change.
        EXPECT_TRUE(window.inSetTask());
    });
    QObject::connect(&window, &BaseFiltrationTaskEditorForm::srcImageChanged,
                     [&](bool main) { order << (main ? "srcImageChanged(main)" : "srcImageChanged"); });
    QObject::connect(&window, &BaseFiltrationTaskEditorForm::controlsStateChanged, [&] { order << "controls"; });
    QObject::connect(&window, &BaseFiltrationTaskEditorForm::afterTaskChanged, [&] {
        order << "afterTaskChanged";
        // The start page is already shown when this signal arrives, so its handlers may rely on
        // the page.
        EXPECT_EQ(window.shownPages, QList<int>({2}));
    });

    window.setTask(t.task.get());
    EXPECT_EQ(reportedOld, nullptr);
    EXPECT_EQ(reportedNew, t.task.get());
    EXPECT_EQ(window.task(), t.task.get());
    EXPECT_EQ(t.task->appliedFlag(), 0);
    // The whole sequence is compared, so a signal that is missing, doubled or out of order fails
    // the test. afterTaskChanged has to come last.
    EXPECT_EQ(order, QStringList({"taskChanged", "srcImageChanged(main)", "controls", "afterTaskChanged"}));
    EXPECT_EQ(window.titleUpdates, 1);
    EXPECT_FALSE(window.inSetTask());

    // Without a requested start page no page is shown.
    test::EditorTask second = test::EditorEnvironment::makeTask();
    window.setTask(second.task.get());
    EXPECT_EQ(reportedOld, t.task.get());
    EXPECT_EQ(window.shownPages, QList<int>({2}));
}

TEST_F(BaseEditorFormTest, EditorModeSignalsOnlyChanges) {
    TestEditorWindow window;
    EXPECT_EQ(window.editorMode(), kAdvancedMode);
    // A new window is already in advanced mode. Of the three calls below only the step from
    // advanced to beginner is a change, so the spy ends at 1.
    QSignalSpy changed(&window, &BaseFiltrationTaskEditorForm::editorModeChanged);
    window.setEditorMode(kAdvancedMode);
    EXPECT_EQ(changed.count(), 0);
    window.setEditorMode(kBeginnerMode);
    window.setEditorMode(kBeginnerMode);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(window.editorMode(), kBeginnerMode);
}

TEST_F(BaseEditorFormTest, ClosingCanBeVetoedAndEndsTheWindowsLoop) {
    TestEditorWindow window;
    bool allow = false;
    int closed = 0;
    // The handler answers through the reference it is given. It reads allow at the time of each
    // attempt, so setting the variable later lifts the veto without a new connection.
    QObject::connect(&window, &BaseFiltrationTaskEditorForm::formClosing, [&](Bool& allowClose) { allowClose = allow; });
    QObject::connect(&window, &BaseFiltrationTaskEditorForm::formClosed, [&] { ++closed; });
    window.show();
    // close() returns false when the window refuses the close event; formClosed must then stay
    // silent.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(closed, 0);

    // Run inside a loop, as the host's dialog command does: closing ends the window's loop.
    allow = true;
    bool ran = false;
    // run() blocks until the window closes, so it is started from a timer while waitFor keeps
    // events moving. The closing timer is set before run(), because nothing after that call
    // executes until the loop has ended.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(20, &window, [&] { window.close(); });
        window.run();
        ran = true;
    });
    EXPECT_TRUE(uiauto::waitFor([&] { return ran; }));
    // One signal for two attempts: the vetoed one did not count.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(window.inEventLoop());
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
}

TEST_F(BaseEditorFormTest, PreferencesSavedElsewhereReachTheWindow) {
    TestEditorWindow window;
    QSignalSpy optionsChanged(&window, &BaseFiltrationTaskEditorForm::optionsChanged);
    // Another instance on the same settings and the same shared record.
    const QString tag = QStringLiteral("BrelkaTest-%1-editor").arg(getpid());
    OptionsSharingKeys keys;
    keys.sharedMemory = tag + QStringLiteral(".shmem");
    keys.semaphore = tag + QStringLiteral(".sema");
    const ZtOptionsDefaults defaults = env_.options().ztDefaults();
    BrelkaVideoOptions other(&defaults, false, true, keys);
    ASSERT_TRUE(other.isShared());
    other.setStores(mainStore(), mainStore());
    // Reloads first, so the save starts from the stored values and changes only the navigator
    // position. A failed assertion in here leaves the lambda, not the test.
    auto saveElsewhere = [&](int position) {
        other.reloadFromStore();
        other.navigatorPosition = position;
        ASSERT_TRUE(other.saveToStore(true, true));
    };

    // The window re-checks once a second.
    auto* timer = window.findChild<QTimer*>(QStringLiteral("recheckOptionsTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    QSignalSpy rechecks(timer, &QTimer::timeout);

    // Not while a preferences dialog is open.
    openPreferencesDialogs.fetch_add(1);
    saveElsewhere(0);
    // Waits for a real tick of the timer, so the zero below means that the re-check was passed
    // over and not that it was still to come. The 30 seconds are only an upper limit; a tick is
    // due after one.
    ASSERT_TRUE(rechecks.wait(30000));
    EXPECT_EQ(optionsChanged.count(), 0);
    EXPECT_EQ(env_.options().navigatorPosition, 1);
    openPreferencesDialogs.fetch_sub(1);

    // No second save is made: the change stored while the counter was raised is still noticed once
    // it is back down.
    EXPECT_TRUE(optionsChanged.wait(30000));
    EXPECT_EQ(optionsChanged.count(), 1);
    EXPECT_EQ(env_.options().navigatorPosition, 0);
}

TEST_F(BaseEditorFormTest, TheDialogsReadTheOpenWindow) {
    synthetic::TaskFramesOptions options;
    options.depth = ImageBitDepth::UInt16;
    test::EditorTask t = test::EditorEnvironment::makeTask(options);
    // Marks the task's own preset, so the value read through the window later can be traced to it.
    t.task->currentPreset().current.temporalRadius = 3;
    // Held by pointer because the test has to destroy the window before it ends.
    auto window = std::make_unique<TestEditorWindow>(kShowGammaSelector);
    {
        // The window names itself only for a scope, then the previous one is back.
        CurrentEditorFormScope scope(window.get());
        EXPECT_EQ(currentEditorForm(), window.get());
        EXPECT_EQ(&currentEditorWindowInfo(), window.get());
    }
    EXPECT_EQ(currentEditorWindow(), nullptr);

    setCurrentEditorForm(window.get());
    // Refers to the window itself, so the later changes of task and mode are visible through it
    // without asking again.
    const EditorWindowInfo& info = currentEditorWindowInfo();
    // Without a task: the built-in settings and no frame.
    EXPECT_EQ(info.sourceFrame(), nullptr);
    EXPECT_EQ(info.currentFilterSettings().temporalRadius, factoryDefaultSettings().temporalRadius);
    window->setTask(t.task.get());
    ASSERT_EQ(info.sourceFrame(), t.task->workingImage());
    EXPECT_EQ(info.sourceFrame()->bitDepth(), ImageBitDepth::UInt16);
    EXPECT_EQ(info.currentFilterSettings().temporalRadius, 3);
    EXPECT_EQ(info.featureFlags(), kShowGammaSelector);
    window->setEditorMode(kBeginnerMode);
    EXPECT_EQ(info.editorMode(), kBeginnerMode);
    // No filter-settings page: the normal viewer.
    EXPECT_EQ(info.previewViewerMode(), 0);
    EXPECT_EQ(info.previewViewerModeName(), QStringLiteral("Normal"));
    EXPECT_EQ(info.previewFreqImageKind(), 0);

    // Destroying the window also withdraws it as the current form. The information is then asked
    // for anew, because info still refers to the deleted window; what comes back is an object
    // without a frame.
    window.reset();
    EXPECT_EQ(currentEditorForm(), nullptr);
    EXPECT_EQ(currentEditorWindowInfo().sourceFrame(), nullptr);
}

}  // namespace
}  // namespace brelka
