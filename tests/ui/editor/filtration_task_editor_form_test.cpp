// The editor window on the fixture task with test pages from the page factory: the open
// routine's checks and run, apply and cancel (buttons, keys, the delayed menu item), the
// apply button's variant texts, the controls' state, switching pages, the input-format
// selectors, the window title, a failed frequency image and the stored geometry.
#include "ui/editor/filtration_task_editor_form.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/support/manager_harness.h"
#include "engine/profile/support/log_capture.h"
#include "engine/runtime/thread_counts.h"
#include "host/tasks/editor_runner.h"
#include "host/tasks/preview_manager.h"
#include "tools/uiauto/ui_automation.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/navigator_side_panel.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_pages.h"
#include "ui/editor/variant_gui_manager.h"
#include "ui/editor/viewer_toolbar.h"
#include "ui/widgets/controls/frame_thumbs_list_view.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/separator_lines.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/views/zoom_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::EditorTask;
using test::TestEditorPages;

// Counts the key presses that reach a widget.
class KeyCounter : public QObject {
public:
    // Raised by one for every KeyPress the filter sees; releases are not counted.
    int presses = 0;

protected:
    // Returning false lets the event go on to the watched widget, so counting does not change what
    // the test observes.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) ++presses;
        return false;
    }
};

// Each test gets its own settings environment, test pages and task, and calls open() for the
// window itself. Tests of the open routine make a local task instead and leave window_ empty,
// because that routine creates its own window.
class EditorWindowTest : public ::testing::Test {
protected:
    // A window on a new task (ready profile unless said otherwise), shown.
    void open(const synthetic::TaskFramesOptions& options = {}, bool readyProfile = true, int flags = 0) {
        // The old window holds a plain pointer to the task inside task_, so it has to go before
        // the next line replaces that task. This order also lets a test call open() several times.
        window_.reset();
        task_ = EditorEnvironment::makeTask(options, readyProfile);
        window_ = std::make_unique<FiltrationTaskEditorForm>(nullptr, task_.task.get(), flags);
        window_->show();
        // Handles what showing the window has queued, so that tests start from a settled window.
        QCoreApplication::processEvents();
    }
    CommonEditorPage* page(int number) const { return window_->page(number); }
    // Delivers the press straight to the window and not to the widget with the focus, so the
    // window's own key handling is what gets tested. sendEvent is synchronous: the handler has
    // finished when this returns.
    void sendKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(window_.get(), &press);
    }

    // Members are destroyed in reverse order, so the environment declared first outlives the
    // pages, the task and the window.
    EditorEnvironment env_;
    TestEditorPages pages_;
    EditorTask task_;
    // Goes before the task it works on.
    std::unique_ptr<FiltrationTaskEditorForm> window_;
};

TEST_F(EditorWindowTest, FormOutlineAndPageTable) {
    open();
    EXPECT_EQ(window_->objectName(), "filtrationTaskEditorForm");
    // The input and output tabs are gone: two tabs show pages 1 and 2.
    ASSERT_EQ(window_->modeTabs->count(), 2);
    EXPECT_EQ(window_->modeTabs->tabText(0), "Prepare Noise Profile");
    EXPECT_EQ(window_->modeTabs->tabText(1), "Adjust and Preview");
    EXPECT_EQ(window_->page(kInputPage), nullptr);
    EXPECT_EQ(window_->page(kOutputPage), nullptr);
    ASSERT_NE(page(kProfilePage), nullptr);
    ASSERT_NE(page(kPreviewPage), nullptr);
    EXPECT_TRUE(page(kProfilePage)->isAttached());
    // Page numbers and tab indexes are different counts: the preview page sits on the second tab,
    // which has index 1.
    EXPECT_EQ(window_->tabIndexOfPage(kPreviewPage), 1);
    EXPECT_EQ(window_->thumbsListView->size(), QSize(662, 40));
    EXPECT_EQ(window_->bottomWidget->height(), 42);
    EXPECT_FALSE(window_->actionSetupButton->isVisible());
    // The host passes no flags: both selectors and the middle line stay hidden.
    EXPECT_FALSE(window_->scanTypeButton->isVisible());
    EXPECT_FALSE(window_->gammaButton->isVisible());
    EXPECT_FALSE(window_->lineMiddle->isVisible());
    // The navigator is bound to the main view of the page shown first, the profile page. It has to
    // follow later page switches, which SwitchingPagesMovesTheViewerState checks.
    EXPECT_EQ(window_->navigator()->zoomView(), page(kProfilePage)->mainView());
    EXPECT_EQ(window_->previewManager()->task(), task_.task.get());
}

TEST_F(EditorWindowTest, WithoutRegisteredPagesTheEntriesStayEmpty) {
    // Both entries are emptied before open(), because the pages are looked up for the window that
    // open() creates.
    ScopedEditorPage noProfile(kProfilePage, {});
    ScopedEditorPage noPreview(kPreviewPage, {});
    open();
    EXPECT_EQ(page(kProfilePage), nullptr);
    EXPECT_EQ(page(kPreviewPage), nullptr);
    EXPECT_EQ(window_->currentMainView(), nullptr);
    // A missing page is not a failed one: the window still counts as attached. A page that exists
    // but cannot attach is covered by the last test.
    EXPECT_TRUE(window_->pagesAttached());
    // Switching tabs and keys do not need a page.
    window_->modeTabs->setCurrentIndex(1);
    // With no current main view there is nothing to pass the key on to, and the press must still
    // be handled without a crash.
    sendKey(Qt::Key_A);
}

// Three runs of the open routine: mismatched frames end in a log entry, a frame below the minimum
// ends in a message box, and a frame exactly at the minimum opens the window. After each run
// currentEditorForm() has to be null again.
TEST_F(EditorWindowTest, OpenRoutineChecksTheFramesAndRunsTheWindow) {
    {
        synthetic::TaskFramesOptions options;
        options.mismatched = {8};
        EditorTask t = EditorEnvironment::makeTask(options);
        test::LogCapture log;
        openFiltrationTaskEditor(nullptr, t.task.get(), 0);
        ASSERT_FALSE(log.texts().empty());
        EXPECT_NE(log.texts()[0].find("Setup Open: Incorrect Input Data."), std::string::npos);
        EXPECT_EQ(currentEditorForm(), nullptr);
    }
    {
        synthetic::TaskFramesOptions options;
        options.width = 48;
        // One pixel below the limit in height alone, so the width of 48 passes and the height
        // decides. The third run uses 48x48 and shows that the limit itself is accepted.
        options.height = 47;
        EditorTask t = EditorEnvironment::makeTask(options, false);
        // Has to exist before the call below, since the message box blocks until it is answered.
        uiauto::MessageBoxAnswer answer(QStringLiteral("OK"));
        openFiltrationTaskEditor(nullptr, t.task.get(), 0);
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(answer.informativeText(), "Frame is too small. It should be at least 48x48 pixels large.");
        EXPECT_EQ(currentEditorForm(), nullptr);
    }
    synthetic::TaskFramesOptions options;
    options.width = 48;
    options.height = 48;
    EditorTask t = EditorEnvironment::makeTask(options);
    BaseFiltrationTaskEditorForm* running = nullptr;
    // The open routine does not return while the window runs, so the checks are queued first and
    // execute inside the window's event loop. The click on Apply at their end is what lets the
    // routine return.
    QTimer::singleShot(0, [&] {
        running = currentEditorForm();
        auto* form = qobject_cast<FiltrationTaskEditorForm*>(running);
        // A failed ASSERT in a lambda leaves the lambda and not the test, so the code after the
        // open call still runs.
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
        uiauto::click(form->applyButton);
    });
    openFiltrationTaskEditor(nullptr, t.task.get(), 0);
    // Shows that the queued checks really ran; without them the pointer would still be null.
    EXPECT_NE(running, nullptr);
    EXPECT_EQ(currentEditorForm(), nullptr);
    EXPECT_EQ(t.task->appliedFlag(), 1);
}

TEST_F(EditorWindowTest, TheHostsRunEditorEntryOpensTheWindow) {
    EditorTask t = EditorEnvironment::makeTask();
    // The entry is global to the process, so the previous function is kept and put back once the
    // editor returns.
    const RunEditorFunction previous = setRunEditorFunction(&runFiltrationTaskEditor);
    // Queued before runEditor for the same reason as in the test above: the click on Cancel ends
    // the blocking call.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<FiltrationTaskEditorForm*>(currentEditorForm());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->openFlags(), 0);
        uiauto::click(form->cancelButton);
    });
    runEditor(*t.task);
    setRunEditorFunction(previous);
    EXPECT_EQ(t.task->appliedFlag(), 0);
}

TEST_F(EditorWindowTest, ApplyAndCancelByButtonsAndKeys) {
    struct Case {
        const char* name;
        int key;
        bool applied;
    };
    const Case cases[] = {{"Return", Qt::Key_Return, true}, {"Enter", Qt::Key_Enter, true},
                          {"Escape", Qt::Key_Escape, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window and task for each key, so the applied flag of one case cannot leak into
        // the next.
        open();
        sendKey(c.key);
        EXPECT_FALSE(window_->isVisible());
        // The flag is what the caller learns from the window: 1 after Return or Enter, 0 after
        // Escape.
        EXPECT_EQ(task_.task->appliedFlag(), c.applied ? 1 : 0);
    }
    open();
    uiauto::click(window_->applyButton);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(task_.task->appliedFlag(), 1);
    open();
    uiauto::click(window_->cancelButton);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(task_.task->appliedFlag(), 0);
    // A held modifier sends the key on to the view instead.
    open();
    sendKey(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(EditorWindowTest, EscapeWithADisabledCancelGoesToTheMainView) {
    open();
    KeyCounter counter;
    window_->currentMainView()->installEventFilter(&counter);
    // Escape normally cancels. With the button off that way is closed, and the key has to reach
    // the view instead of being lost.
    window_->cancelButton->setEnabled(false);
    sendKey(Qt::Key_Escape);
    EXPECT_TRUE(window_->isVisible());
    // Exactly one press: the key is neither swallowed by the window nor forwarded twice.
    EXPECT_EQ(counter.presses, 1);
    window_->currentMainView()->removeEventFilter(&counter);
}

TEST_F(EditorWindowTest, TheApplyItemClosesTheWindowLater) {
    open();
    window_->mainMenu()->applyAction->trigger();
    // Not at once: the menu closes first.
    EXPECT_TRUE(window_->isVisible());
    // Waiting keeps the event loop turning, which the delayed close needs in order to happen.
    EXPECT_TRUE(uiauto::waitFor([&] { return !window_->isVisible(); }));
    EXPECT_EQ(task_.task->appliedFlag(), 1);
}

TEST_F(EditorWindowTest, ApplyButtonNamesTheComparedVariant) {
    open();
    EXPECT_EQ(window_->applyButton->text(), "Apply");
    // A comparison needs a second variant, so the current one is duplicated first.
    task_.task->duplicateVariant(&task_.task->currentPreset(), 0);
    ASSERT_EQ(task_.task->variantCount(), 2);
    window_->variantManager()->toggleComparison(true);
    // Read after the comparison is on, because the button names the variant that is current at
    // that moment. A number of 2 would give "Apply (#2)".
    const int64_t number = task_.task->currentPreset().number;
    EXPECT_EQ(window_->applyButton->text(), QStringLiteral("Apply (#%1)").arg(number));
    EXPECT_EQ(window_->applyButton->toolTip(),
              QStringLiteral("Apply changed filter settings (variant %1) and return").arg(number));
    window_->variantManager()->toggleComparison(false);
    EXPECT_EQ(window_->applyButton->text(), "Apply");
    EXPECT_EQ(window_->applyButton->toolTip(), "Apply changed filter settings and return");
}

TEST_F(EditorWindowTest, WithoutAProfileTheFilterTabAndApplyAreOff) {
    open({}, false);
    EXPECT_TRUE(window_->modeTabs->isTabEnabled(0));
    EXPECT_FALSE(window_->modeTabs->isTabEnabled(1));
    EXPECT_FALSE(window_->applyButton->isEnabled());
    EXPECT_FALSE(window_->mainMenu()->applyAction->isEnabled());
    // Cancel stays on so that the window can still be left without a profile.
    EXPECT_TRUE(window_->cancelButton->isEnabled());
}

TEST_F(EditorWindowTest, ADisabledCurrentTabHandsTheIndexLeft) {
    open();
    window_->showPage(kPreviewPage);
    ASSERT_EQ(window_->currentViewIndex(), kPreviewPage);
    // Replacing the profile while the filter page is shown takes away what that page's tab depends
    // on. The update below then has to disable tab 1 and move the window to the page on its left,
    // as a disabled tab must not stay current.
    task_.task->currentProfile().newProfile();
    window_->updateControlsState();
    EXPECT_EQ(window_->currentViewIndex(), kProfilePage);
    EXPECT_FALSE(window_->modeTabs->isTabEnabled(1));
}

TEST_F(EditorWindowTest, AVetoedTabChangeKeepsThePage) {
    open();
    int asked = -1;
    // The lock is passed by reference: a listener that sets it to true during the signal stops the
    // change before the page is switched.
    QObject::connect(window_.get(), &BaseFiltrationTaskEditorForm::currentViewIndexChanging,
                     [&](int index, bool& lock) {
                         asked = index;
                         lock = true;
                     });
    // A real click on the second tab, so the veto is tested along the path a user takes and not
    // through showPage().
    uiauto::click(window_->modeTabs->tabBar(), Qt::LeftButton, window_->modeTabs->tabBar()->tabRect(1).center());
    // The start value of -1 would remain if the signal had not been sent; 1 is the index of the
    // clicked tab.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window_->currentViewIndex(), kProfilePage);
}

TEST_F(EditorWindowTest, ARunningProfileJobDisablesTheControls) {
    open();
    struct State {
        bool tabs, menu, bottom, apply, cancel;
    };
    // Everything starts as true, so the checks for false below can pass only when the handler has
    // run and found the controls off.
    State during{true, true, true, true, true};
    bool seen = false;
    // The states are sampled when the job's thread is created, because by the time the wait below
    // ends the controls are on again. The window as context object ends the connection together
    // with the window.
    QObject::connect(task_.task.get(), &ZkTask::threadCreated, window_.get(), [&] {
        seen = true;
        during = {window_->modeTabs->isEnabled(), window_->mainMenu()->isEnabled(), window_->bottomWidget->isEnabled(),
                  window_->applyButton->isEnabled(), window_->cancelButton->isEnabled()};
    });
    const synthetic::FrameRegion flat = task_.frames->flatRegion();
    task_.task->buildProfile(int(flat.left), int(flat.top), int(flat.width), int(flat.height), false, true);
    // Both conditions are needed: the task has no thread before the job starts either, so a null
    // thread alone could end the wait too early.
    ASSERT_TRUE(uiauto::waitFor([&] { return seen && task_.task->thread() == nullptr; }, 30000));
    EXPECT_FALSE(during.tabs);
    EXPECT_FALSE(during.menu);
    EXPECT_FALSE(during.bottom);
    EXPECT_FALSE(during.apply);
    EXPECT_FALSE(during.cancel);
    EXPECT_TRUE(window_->modeTabs->isEnabled());
    EXPECT_TRUE(window_->mainMenu()->isEnabled());
    EXPECT_TRUE(window_->bottomWidget->isEnabled());
    EXPECT_TRUE(window_->applyButton->isEnabled());
    EXPECT_TRUE(window_->cancelButton->isEnabled());
}

TEST_F(EditorWindowTest, SwitchingPagesMovesTheViewerState) {
    open();
    CommonEditorPage* profile = page(kProfilePage);
    CommonEditorPage* preview = page(kPreviewPage);
    // Zoom, level and panning are set on the profile page while it is shown; the switch below has
    // to carry all three over to the preview page.
    profile->mainView()->changeZoom(5);
    profile->setLevelAdjustment(70);
    profile->setPanningMode(true);
    window_->showPage(kPreviewPage);
    EXPECT_EQ(window_->currentPage(), preview);
    EXPECT_EQ(preview->mainView()->currentZoomIndex(), 5);
    EXPECT_EQ(preview->levelAdjustment(), 70);
    EXPECT_TRUE(preview->viewerToolbar()->dragButton->isChecked());
    EXPECT_EQ(window_->navigator()->zoomView(), preview->mainView());
    EXPECT_EQ(window_->previousTabIndex(), 1);
    // The menu's zoom items now serve the new page's view.
    window_->mainMenu()->zoomInAction->trigger();
    // The preview page took over index 5 and the menu item raised it to 6. The profile page keeps
    // its 5, so the menu no longer acts on the page that was left.
    EXPECT_EQ(preview->mainView()->currentZoomIndex(), 6);
    EXPECT_EQ(profile->mainView()->currentZoomIndex(), 5);
    EXPECT_EQ(window_->mainMenu()->zoomMenu->currentActionCode(MainMenu::kZoomLevelGroup), 6);
    // The preview manager is told the page shown.
    EXPECT_EQ(window_->previewManager()->page(), kPreviewPage);
}

TEST_F(EditorWindowTest, InputFormatSelectorsFollowThePageAndTheFrame) {
    synthetic::TaskFramesOptions options;
    // The gamma selector works on 32-bit frames, so a float frame is needed to see it enabled; the
    // 8-bit frame further down shows the opposite.
    options.depth = ImageBitDepth::Float;
    open(options, true, FiltrationTaskEditorForm::kShowScanTypeSelector | FiltrationTaskEditorForm::kShowGammaSelector);
    EXPECT_TRUE(window_->scanTypeButton->isVisible());
    EXPECT_TRUE(window_->gammaButton->isVisible());
    EXPECT_TRUE(window_->lineMiddle->isVisible());
    EXPECT_TRUE(window_->scanTypeButton->isEnabled());
    EXPECT_TRUE(window_->gammaButton->isEnabled());
    EXPECT_EQ(window_->gammaButton->toolTip(), "Input Data Type");
    window_->showPage(kPreviewPage);
    // The page alone turns both selectors off here, as the frame has not changed. The tooltip
    // names the tab to go back to.
    EXPECT_FALSE(window_->scanTypeButton->isEnabled());
    EXPECT_FALSE(window_->gammaButton->isEnabled());
    EXPECT_EQ(window_->gammaButton->toolTip(), "Input Data Type (switch to Prepare Noise Profile tab to change)");

    // An 8-bit frame: gamma is for 32-bit frames only; a single-field frame has no scan type.
    options.depth = ImageBitDepth::UInt8;
    open(options, true, FiltrationTaskEditorForm::kShowScanTypeSelector | FiltrationTaskEditorForm::kShowGammaSelector);
    EXPECT_FALSE(window_->gammaButton->isEnabled());
    // The new window is on the profile page again, so the tooltip gives the frame's depth as the
    // reason and not the tab.
    EXPECT_EQ(window_->gammaButton->toolTip(), "Input Data Type (available for 32-bit color only)");
    // Choosing a scan type becomes the default and reaches the task once the manager is idle.
    window_->scanTypeButton->setCurrentActionCode(FiltrationTaskEditorForm::kInterlaced, 0);
    EXPECT_TRUE(env_.options().defInterlaced);
    // The option above changes at once, but the frame's field follows later, so this has to wait.
    EXPECT_TRUE(uiauto::waitFor([&] { return task_.task->workingImage()->field() == ImageField::Separated; }));
}

TEST_F(EditorWindowTest, TitleIsComposedInOrder) {
    open();
    const QString name = task_.task->sourceName(false);
    // An unnamed source leaves out the separator too. With the name "clip" and 8 threads the title
    // is "clip - Brelka Video (using 8 CPU core(s))".
    const QString start = name.isEmpty() ? QString() : name + QStringLiteral(" - ");
    const QString cores = QStringLiteral("Brelka Video (using %1 CPU core(s))").arg(filterThreads());
    EXPECT_EQ(window_->windowTitle(), start + cores);
    // A value of -1 means the operation has no value to show, and its text goes to the end of the
    // title.
    window_->setLastOperation(QStringLiteral("Profile built"), -1);
    EXPECT_EQ(window_->windowTitle(), start + cores + QStringLiteral(" - Profile built"));
    // A text with a value is kept for the value's display, not the title.
    window_->setLastOperation(QStringLiteral("Preview"), 120);
    EXPECT_EQ(window_->windowTitle(), start + cores);
    env_.options().setProcessingSkipped(true);
    // The empty operation clears the earlier text and has the title composed again, now with the
    // skipped mark.
    window_->setLastOperation(QString(), -1);
    EXPECT_EQ(window_->windowTitle(), start + cores + QStringLiteral(" (processing skipped)"));
    env_.options().setProcessingSkipped(false);
    // Set only when it differs.
    QSignalSpy titles(window_.get(), &QWidget::windowTitleChanged);
    // Processing is on again but the title still carries the mark, so this call changes it and
    // sends one signal. The same call repeated gives an equal title and the count stays at 1.
    window_->setLastOperation(QString(), -1);
    EXPECT_EQ(titles.count(), 1);
    window_->setLastOperation(QString(), -1);
    EXPECT_EQ(titles.count(), 1);
}

// The GPU part names the count and the interfaces of the devices in use (fake OpenCL ones).
TEST_F(EditorWindowTest, TheTitleNamesTheGPUsInUse) {
    // The components hold a plain pointer to this local factory, so the layer must be shut down
    // and the previous components put back before the test returns.
    test::FakeContextFactory factory;
    GpuLayerComponents components;
    components.backEnds = {GPUBackEndEntry{
        kGPUBackEndOpenCL, [](std::string*, bool& keepHooks) { keepHooks = false; return true; },
        [] { return std::unique_ptr<GPUApi>(new test::FakeGPUApi(kGPUBackEndOpenCL, test::devicesNamed({"A", "B"}))); }}};
    components.factory = &factory;
    const GpuLayerComponents previous = setGpuLayerComponents(components);
    // The single fake back end reports the devices A and B, hence 2.
    ASSERT_EQ(initGpuLayer("Editor window test"), 2);
    GPUDeviceSettings settings;
    settings.use[0] = 1;
    settings.use[1] = 1;
    // The use entries were written directly, so the count of devices in use is brought up to date
    // before the settings are applied.
    settings.recount();
    ASSERT_TRUE(gpuLayerManager()->applySettings(settings));
    // Without a profile no filtering job starts: a job on the fake devices would fail and
    // disable one of them (as it should) before the title is read.
    open({}, false);
    const QString name = task_.task->sourceName(false);
    const QString start = name.isEmpty() ? QString() : name + QStringLiteral(" - ");
    EXPECT_EQ(window_->windowTitle(),
              start + QStringLiteral("Brelka Video (using %1 CPU core(s) and 2 GPU(s) via OpenCL)").arg(filterThreads()));
    // The window goes first because it was opened on this layer. Then the layer is shut down while
    // its fake parts still exist, and the previous components return last.
    window_.reset();
    shutDownGpuLayer();
    setGpuLayerComponents(previous);
}

TEST_F(EditorWindowTest, AFailedFrequencyImageReturnsToTheNormalMode) {
    open();
    CommonEditorPage* profile = page(kProfilePage);
    profile->setViewerMode(ChannelRGB, OnePlusThreeBottom);
    ASSERT_EQ(profile->viewerMode(), ChannelRGB);
    // Prepared before the signal: the message box opens while the signal is being sent and blocks
    // until it is answered.
    uiauto::MessageBoxAnswer answer(QStringLiteral("OK"));
    // Sending the manager's signal by hand takes the failure path without having to run out of
    // memory.
    emit window_->previewManager()->freqImageAllocateFailed();
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(answer.informativeText(),
              "Brelka Video failed to allocate memory required to switch\nto a frequency viewer mode.\n\n");
    EXPECT_EQ(profile->viewerMode(), ModeNormal);
    // The menu has to follow the page back, otherwise it would still mark the mode that failed.
    EXPECT_EQ(window_->mainMenu()->viewerModeMenu->currentActionCode(MainMenu::kViewerModeGroup), ModeNormal);
}

TEST_F(EditorWindowTest, TheGeometryAndModeOfOneWindowOpenTheNext) {
    // The stored geometry as it is, not fitted to the frame.
    env_.options().fitWindowToFrame = false;
    open();
    window_->setGeometry(QRect(40, 60, 1100, 760));
    // Read back instead of reusing the rectangle above, since a widget's size limits may change
    // what was asked for.
    const QRect stored = window_->geometry();
    window_->setEditorMode(kAdvancedMode);
    // Closed and destroyed before the next window opens. That window also gets a new task, so its
    // size and mode can come only from what was stored and not from the task.
    window_->close();
    window_.reset();
    open();
    // The sizes are compared and the position is left out.
    EXPECT_EQ(window_->geometry().size(), stored.size());
    EXPECT_EQ(window_->editorMode(), kAdvancedMode);
}

TEST_F(EditorWindowTest, APageThatCannotAttachKeepsTheWindowFromRunning) {
    // These pages fail to attach. They are created after the fixture's own pages and so are the
    // ones the window gets.
    TestEditorPages broken(false);
    EditorTask t = EditorEnvironment::makeTask();
    test::LogCapture log;
    // No answer or click is queued here: the call has to return by itself because the window is
    // not run.
    openFiltrationTaskEditor(nullptr, t.task.get(), 0);
    ASSERT_EQ(log.fatal.reports().size(), 1u);
    EXPECT_EQ(log.fatal.reports()[0].message, "Failed to initialize GUI elements [1].");
    EXPECT_EQ(currentEditorForm(), nullptr);
    // A window that did not run must leave the task as unapplied as a cancelled one.
    EXPECT_EQ(t.task->appliedFlag(), 0);
}

}  // namespace
}  // namespace brelka
