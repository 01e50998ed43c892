// The performance panel of the preferences dialog over the fake GPU layer, injected processor
// counts and planner answers: its rows, modes, transfers, memory hints, box titles, Check
// Speed with the plug-in's benchmark, the first page shown, and the source-frame check.
#include "ui/dialogs/base_options_dialog.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "app/support/fake_gpu_layer.h"
#include "app/support/test_benchmark.h"
#include "app/zt_benchmark.h"
#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "support/fatal_report_recorder.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/editor_window_info.h"
#include "ui/dialogs/detect_best_parameters_dialog.h"
#include "ui/support/fake_editor_window.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/sliders.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace brelka {
namespace {

// Builds the preferences dialog's performance panel on a fake GPU layer, injected processor counts
// and a scripted memory planner, so that the expected texts and numbers do not depend on the
// machine. A test sets its counts and devices before it builds a dialog, because the panel lays
// out its rows from them; the planner's advice may change later, followed by a request for new
// hints. Settings pass between the options object and the controls in both directions. Speed
// checks finish through the event loop, and the modal optimizer is answered by a polling timer.
constexpr uint64_t MB = uint64_t(1) << 20;

// Runs the event loop on the calling thread until the condition holds or the time is up. A
// condition that is true from the start processes no events.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so that a condition met by the very last batch of events still counts as
    // success.
    return done();
}

class PanelDialog : public BaseOptionsDialog {
public:
    // The benchmark is handed over before the panel is built, so the panel finds it while it sets
    // up its controls. The dialog owns it from then on.
    explicit PanelDialog(bool withBenchmark = false, int page = 0) : BaseOptionsDialog(nullptr, page) {
        if (withBenchmark) {
            auto benchmark = std::make_unique<ZtBenchmark>(1, true);
            benchmark->setMaxThreads(1);
            setBenchmark(std::move(benchmark));
        }
        buildPerformancePanel(performanceTab, performanceTabLayout);
    }
    // Does nothing, so the help shortcut opens nothing during a test.
    void onHelpShortcutActivated() override {}
};

// A source frame of the given size (none allocated without `allocate`).
struct FakeEditorWindow : test::FakeEditorWindow {
    // With a size of 0 by 0 and no allocation this gives the invalid frame that the source-frame
    // test needs.
    FakeEditorWindow(int64_t width, int64_t height, bool allocate = true)
        : test::FakeEditorWindow({.width = width, .height = height, .allocate = allocate}) {}
};

class PerformancePanel : public ::testing::Test {
protected:
    void SetUp() override {
        // The function reads the member when it is called, so a test can still change the counts
        // before it creates its dialog.
        previousCounts_ = setProcessorCounts([this] { return counts; });
        // Records each query and answers with whatever advice the test has set at that moment.
        previousPlanner_ = setGpuMemoryPlanner([this](const GpuMemoryQuery& query) {
            queries.push_back(query);
            return advice;
        });
        OptionsSharingKeys keys;
        // Carries the process id, so that tests running side by side do not share memory or a
        // semaphore.
        const QString tag = QStringLiteral("BrelkaTest-%1-panel").arg(getpid());
        keys.sharedMemory = tag + QStringLiteral(".shmem");
        keys.semaphore = tag + QStringLiteral(".sema");
        options = &createApplicationOptions(keys);
    }
    // The options go first, while the injected functions are still in place; then the former
    // functions return in the reverse order of SetUp().
    void TearDown() override {
        destroyApplicationOptions();
        setGpuMemoryPlanner(std::move(previousPlanner_));
        setProcessorCounts(std::move(previousCounts_));
    }

    // Equal counts mean no virtual cores, which gives the short form of the core text.
    ProcessorCounts counts{8, 8};
    GpuMemoryAdvice advice{};
    // In order of asking, so back() is the query behind the latest hints.
    std::vector<GpuMemoryQuery> queries;
    // Points to the options created in SetUp(). A test that destroys and recreates them has to
    // store the new address here.
    BrelkaVideoOptions* options = nullptr;
    test::QtWarningScope warnings_;

private:
    std::function<ProcessorCounts()> previousCounts_;
    GpuMemoryPlanner previousPlanner_;
};

TEST_F(PerformancePanel, OneLogicalProcessorHidesTheCpuBoxAndLeavesNumThreads) {
    counts = {1, 1};
    {
        PanelDialog dialog(true);
        // Uses isHidden() because the dialog is never shown here: isVisible() would be false for
        // each control, hidden on purpose or not.
        EXPECT_TRUE(dialog.cpuGroupBox->isHidden());
        EXPECT_TRUE(dialog.optimizeButton->isHidden());
        // A count that the hidden box cannot show; writing the controls back must leave it alone.
        options->numThreads = 5;
        dialog.controlsToOptions(*options);
        EXPECT_EQ(options->numThreads, 5);
    }
    // One device is enough to bring the optimizer button back, although there is still one
    // processor.
    test::ScopedGpuLayer layer({{"gpu-a", 1, 1}});
    PanelDialog dialog(true);
    EXPECT_FALSE(dialog.optimizeButton->isHidden());
}

TEST_F(PerformancePanel, WithoutDevicesOnlyTheCpuIsOffered) {
    PanelDialog dialog(true);
    EXPECT_EQ(dialog.gpuHeaderLabel->text(), QStringLiteral("No computation-capable GPU devices found."));
    // The array has a slot for a device that was not found, and the slot stays null.
    EXPECT_EQ(dialog.deviceCheckBoxes[0], nullptr);
    EXPECT_FALSE(dialog.hasGpuDevices);
    EXPECT_TRUE(dialog.cpuOnlyRadio->isChecked());
    EXPECT_FALSE(dialog.gpuOnlyRadio->isEnabled());
    EXPECT_FALSE(dialog.cpuAndGpuRadio->isEnabled());
    EXPECT_EQ(dialog.coresTotalLabel->text(), QStringLiteral("(total 8 cores found)"));
    EXPECT_EQ(dialog.coresCombo->count(), 8);
    // The stored selection is compared before and after the transfer: a panel without devices must
    // not overwrite what was saved for them.
    GPUDeviceSelection before;
    options->deviceSelection(before, nullptr, true);
    dialog.controlsToOptions(*options);
    GPUDeviceSelection after;
    options->deviceSelection(after, nullptr, true);
    EXPECT_TRUE(after == before);
}

TEST_F(PerformancePanel, CoreTextAndCountsRoundTrip) {
    // 16 logical less 8 physical cores leaves 8 virtual ones. With equal counts the split is left
    // out.
    EXPECT_EQ(coreCountText(16, 8), QStringLiteral("(total 16 cores found: 8 physical, 8 virtual)"));
    EXPECT_EQ(coreCountText(8, 8), QStringLiteral("(total 8 cores found)"));
    PanelDialog dialog;
    struct Case {
        int64_t stored;
        int shownIndex;
    };
    // The option is a count from 1 and the combo box an index from 0, so 3 shows index 2. A stored
    // 0 shows the first entry, and 99 is held to index 7, the last of eight.
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{3, 2}, Case{99, 7}}) {
        options->numThreads = c.stored;
        dialog.optionsToControls(*options);
        EXPECT_EQ(dialog.coresCombo->currentActionCode(), c.shownIndex) << c.stored;
    }
    // The same shift the other way: index 5 is stored as 6 threads.
    dialog.coresCombo->setCurrentIndex(5);
    dialog.controlsToOptions(*options);
    EXPECT_EQ(options->numThreads, 6);
}

TEST_F(PerformancePanel, DeviceRowsNameTheirMemory) {
    test::ScopedGpuLayer layer({{"gpu-a", 1, 1}, {"gpu-b", 1, 2}, {"gpu-c", 1, 3}});
    layer->memory[0] = {8192 * MB, 6144 * MB, true, false};
    // The free amount of this device is marked as not known, so its row offers the total of 4096
    // MB as available and leaves out the "total" part.
    layer->memory[1] = {4096 * MB, ~uint64_t{0}, false, false};
    // Asking this device for its memory fails. The row still appears, with a question mark, and
    // its total is kept as 0.
    layer->memory[2] = {0, 0, false, true};
    PanelDialog dialog;
    EXPECT_EQ(dialog.deviceCheckBoxes[0]->text(), QStringLiteral("Name of gpu-a with 6144 MB currently available (8192 MB total)"));
    EXPECT_EQ(dialog.deviceCheckBoxes[1]->text(), QStringLiteral("Name of gpu-b with 4096 MB currently available"));
    EXPECT_EQ(dialog.deviceCheckBoxes[2]->text(), QStringLiteral("Name of gpu-c with ? MB currently available"));
    EXPECT_EQ(dialog.deviceTotalMemory[2], 0u);
    EXPECT_FALSE(dialog.deviceAvailableKnown[2]);
    EXPECT_EQ(dialog.memorySliders[0]->preciseValue(), 100);
    EXPECT_EQ(dialog.memoryPercentLabels[0]->text(), QStringLiteral("100%"));
    dialog.memorySliders[1]->setPreciseValue(85);
    EXPECT_EQ(dialog.memoryPercentLabels[1]->text(), QStringLiteral("85%"));
    // A throwing device never gets a recommendation mark.
    dialog.gpuOnlyRadio->click();
    dialog.deviceCheckBoxes[2]->setChecked(true);
    EXPECT_FALSE(dialog.memorySliders[2]->markVisible());
}

TEST_F(PerformancePanel, ModesAndDeviceBoxesFollowEachOther) {
    // Declared before the dialog: the rows are made from the layer's devices, and the layer is
    // destroyed after the dialog.
    test::ScopedGpuLayer layer({{"gpu-a", 1, 1}, {"gpu-b", 1, 2}});
    layer->memory[0] = {4096 * MB, 4096 * MB, true, false};
    layer->memory[1] = {4096 * MB, 4096 * MB, true, false};
    PanelDialog dialog;
    dialog.optionsToControls(*options);
    ASSERT_TRUE(dialog.cpuOnlyRadio->isChecked());
    // No device is ticked yet, so entering a GPU mode ticks the first one by itself.
    dialog.gpuOnlyRadio->click();
    EXPECT_TRUE(dialog.deviceCheckBoxes[0]->isChecked());
    EXPECT_FALSE(dialog.deviceCheckBoxes[1]->isChecked());
    EXPECT_FALSE(dialog.coresCombo->isEnabled());
    EXPECT_TRUE(dialog.memorySliders[0]->isEnabled());
    // A slider follows its own row: this device is not ticked, so its share cannot be set.
    EXPECT_FALSE(dialog.memorySliders[1]->isEnabled());
    dialog.cpuAndGpuRadio->click();
    EXPECT_TRUE(dialog.coresCombo->isEnabled());
    dialog.deviceCheckBoxes[1]->setChecked(true);
    EXPECT_TRUE(dialog.readDeviceControls().use[1]);
    EXPECT_EQ(dialog.readDeviceControls().count, 2);
    // Mixed mode differs from GPU-only in this flag, while the ticked devices are recorded the
    // same way.
    EXPECT_EQ(dialog.readDeviceControls().useOnlyGPU, 0);

    dialog.cpuOnlyRadio->click();
    EXPECT_FALSE(dialog.deviceCheckBoxes[0]->isChecked());
    EXPECT_FALSE(dialog.deviceCheckBoxes[1]->isChecked());
    EXPECT_FALSE(dialog.deviceCheckBoxes[0]->isEnabled());
    EXPECT_FALSE(dialog.gpuHeaderLabel->isEnabled());
    // The button for the advanced settings does not follow the mode, unlike the rows around it.
    EXPECT_TRUE(dialog.advancedGpuButton->isEnabled());
    EXPECT_TRUE(dialog.coresCombo->isEnabled());

    // Unchecking the last device box in a GPU mode goes back to the CPU.
    dialog.gpuOnlyRadio->click();
    ASSERT_TRUE(dialog.deviceCheckBoxes[0]->isChecked());
    // With no device left a GPU mode would have nothing to run on.
    dialog.deviceCheckBoxes[0]->setChecked(false);
    EXPECT_TRUE(dialog.cpuOnlyRadio->isChecked());
}

TEST_F(PerformancePanel, TheDeviceRecordRoundTrips) {
    test::ScopedGpuLayer layer({{"gpu-a", 1, 1}, {"gpu-b", 1, 2}});
    PanelDialog dialog;
    dialog.optionsToControls(*options);
    dialog.gpuOnlyRadio->click();
    // The mode click ticked the first device already, so both are in the record.
    dialog.deviceCheckBoxes[1]->setChecked(true);
    dialog.memorySliders[1]->setPreciseValue(60);
    dialog.controlsToOptions(*options);
    // A second dialog with fresh controls, so the values checked below can only have come through
    // the options.
    PanelDialog again;
    again.optionsToControls(*options);
    EXPECT_TRUE(again.gpuOnlyRadio->isChecked());
    EXPECT_TRUE(again.deviceCheckBoxes[0]->isChecked());
    EXPECT_TRUE(again.deviceCheckBoxes[1]->isChecked());
    EXPECT_EQ(again.memorySliders[1]->preciseValue(), 60);
    EXPECT_EQ(again.memoryPercentLabels[1]->text(), QStringLiteral("60%"));
}

TEST_F(PerformancePanel, MemoryHintsFromThePlannersAnswers) {
    test::ScopedGpuLayer layer({{"gpu-a", 1, 1}, {"gpu-b", 1, 2}});
    layer->memory[0] = {8192 * MB, 6144 * MB, true, false};
    layer->memory[1] = {8192 * MB, 8192 * MB, true, false};
    PanelDialog dialog;
    dialog.optionsToControls(*options);
    // Set before the click, because choosing the mode already asks the planner.
    advice = {3072 * MB, 3072 * MB};
    dialog.gpuOnlyRadio->click();
    PreciseSlider* slider = dialog.memorySliders[0];
    EXPECT_TRUE(slider->bandVisible());
    // 6144 of 8192 MB are free, which is 75 percent.
    EXPECT_EQ(slider->bandValue(), 75);
    EXPECT_TRUE(slider->markVisible());
    // 3072 of 8192 MB is 37.5 percent, which the slider shows as 40.
    EXPECT_EQ(slider->markValue(), 40);
    ASSERT_FALSE(queries.empty());
    EXPECT_EQ(queries.back().mode, 1);
    EXPECT_EQ(queries.back().interfaceIndex, 1);
    // The planner is given the device's total memory, not the 6144 MB that are free.
    EXPECT_EQ(queries.back().deviceMemory, 8192 * MB);
    // Counts ticked devices; the layer has two.
    EXPECT_EQ(queries.back().selectedDevices, 1);
    EXPECT_TRUE(queries.back().gpuOnly);

    // Needed more than the device holds: the mark at 100, not ok.
    advice = {8192 * MB, 12288 * MB};
    // Changing the advice alone notifies nobody, so the hints are asked for again by hand.
    dialog.updateGpuMemoryHints();
    EXPECT_EQ(slider->markValue(), 100);

    // Free equal to total: the band from the start, as a gradient.
    dialog.deviceCheckBoxes[1]->setChecked(true);
    // (The slider puts the value 0 on its grid's first value.)
    EXPECT_TRUE(dialog.memorySliders[1]->bandVisible());
    EXPECT_TRUE(dialog.memorySliders[1]->bandGradient());
    EXPECT_EQ(dialog.memorySliders[1]->bandValue(), dialog.memorySliders[1]->preciseMinimum());
}

TEST_F(PerformancePanel, HintTextsNameTheAmounts) {
    test::ScopedGpuLayer layer({{"gpu-a", 1, 1}, {"gpu-b", 1, 2}});
    layer->memory[0] = {8192 * MB, 6144 * MB, true, false};
    layer->memory[1] = {8192 * MB, 8192 * MB, true, false};
    // Supplies the clip size and bit depth that the hint texts name.
    FakeEditorWindow editor(1920, 1080);
    PanelDialog dialog(true);
    dialog.optionsToControls(*options);
    advice = {3072 * MB, 3072 * MB};
    dialog.gpuOnlyRadio->click();
    PreciseSlider* slider = dialog.memorySliders[0];
    // Green, because the recommended 3072 MB fit into the 6144 MB that are free.
    EXPECT_EQ(slider->markColour(), PreciseSlider::GreenMark);
    EXPECT_EQ(slider->markToolTip(),
              QStringLiteral("<body>The amount of GPU memory allowing Brelka&nbsp;Video to achieve its best performance "
                             "with <b>1920x1080&nbsp;8-bit</b> clips.<br><br>Selecting a higher amount may only "
                             "increase Brelka&nbsp;Video speed with larger frames.<br><br>Going lower may decrease "
                             "its speed.<br>Use Check&nbsp;Speed to test.</body>"));
    // Part of this device's memory is in use, so the band has a definite start. The second device
    // below, with all of its memory free, gets the gradient and another text.
    EXPECT_FALSE(slider->bandGradient());
    EXPECT_TRUE(slider->bandToolTip().startsWith(QStringLiteral("The highlighted area indicates GPU memory")));

    advice = {8192 * MB, 12288 * MB};
    dialog.updateGpuMemoryHints();
    EXPECT_EQ(slider->markValue(), 100);
    // Yellow, because the 12288 MB needed exceed the device's 8192 MB, and the text names both
    // amounts.
    EXPECT_EQ(slider->markColour(), PreciseSlider::YellowMark);
    EXPECT_TRUE(slider->markToolTip().startsWith(
        QStringLiteral("<body>Brelka&nbsp;Video needs <b>12288&nbsp;MB</b> to achieve its best performance with "
                       "<b>1920x1080&nbsp;8-bit</b> clips, but this GPU has only 8192&nbsp;MB.")));

    // A recommendation above the free share: the "best performance" text, not ok.
    advice = {7168 * MB, 7168 * MB};
    dialog.updateGpuMemoryHints();
    // 7168 of 8192 MB is 87.5 percent, shown as 90. The device could hold that much, but it lies
    // above the 75 percent that are free, so the colour stays yellow with a different text.
    EXPECT_EQ(slider->markValue(), 90);
    EXPECT_EQ(slider->markColour(), PreciseSlider::YellowMark);
    EXPECT_TRUE(slider->markToolTip().contains(QStringLiteral("may work faster and more stable")));

    dialog.deviceCheckBoxes[1]->setChecked(true);
    EXPECT_TRUE(dialog.memorySliders[1]->bandGradient());
    EXPECT_TRUE(dialog.memorySliders[1]->bandToolTip().startsWith(
        QStringLiteral("Some GPU memory may be currently occupied")));
}

TEST_F(PerformancePanel, GpuBoxTitlesNameTheInterfaces) {
    {
        test::ScopedGpuLayer layer({{"gpu-a", 1, 1}});
        // The options were created in SetUp(), before this layer existed, so their interface flags
        // have to be worked out again.
        options->initGpuApiFlags();
        PanelDialog dialog;
        EXPECT_EQ(dialog.gpuGroupBox->title(), QStringLiteral("GPU: OpenCL"));
    }
    {
        // The block above has ended, so its layer is gone before this one is installed. Interface
        // 2 is Metal, and the last argument makes the layer offer it.
        test::ScopedGpuLayer layer({{"gpu-m", 2, 1}}, true);
        options->initGpuApiFlags();
        PanelDialog dialog;
        EXPECT_EQ(dialog.gpuGroupBox->title(), QStringLiteral("GPU: Metal (OpenCL disabled)"));
    }
    // Both switched off on a system with Metal.
    destroyApplicationOptions();
    // These options are created with the layer already in place and without working out the flags,
    // so both interfaces count as switched off.
    test::ScopedGpuLayer layer({{"gpu-m", 2, 1}}, true);
    OptionsSharingKeys keys;
    keys.sharedMemory = QStringLiteral("BrelkaTest-%1-panel2.shmem").arg(getpid());
    keys.semaphore = QStringLiteral("BrelkaTest-%1-panel2.sema").arg(getpid());
    // The fixture's pointer moves to the new options, and TearDown() destroys these in place of
    // the ones from SetUp().
    options = &createApplicationOptions(keys);
    PanelDialog dialog;
    EXPECT_EQ(dialog.gpuGroupBox->title(), QStringLiteral("GPU: OpenCL disabled, Metal disabled"));
}

TEST_F(PerformancePanel, CheckSpeedMeasuresTheChosenCombination) {
    // A small frame keeps the real measurement short, and its size appears in the result text.
    FakeEditorWindow editor(320, 240);
    PanelDialog dialog(true);
    dialog.optionsToControls(*options);
    // Index 0 is one core, which the benchmark's parameters confirm after the run.
    dialog.coresCombo->setCurrentIndex(0);
    dialog.checkSpeedButton->click();
    EXPECT_FALSE(dialog.checkSpeedButton->isEnabled());
    EXPECT_FALSE(dialog.optimizeButton->isEnabled());
    EXPECT_FALSE(dialog.measureProgressIcon->isHidden());
    // Calls the slot by hand, so the icon's first picture does not depend on when the timer fires.
    dialog.onProgressTimerTimeout();
    EXPECT_FALSE(dialog.measureProgressIcon->pixmap(Qt::ReturnByValue).isNull());
    // The end of the run reaches the dialog through events, so waiting without processing them
    // would leave the buttons disabled.
    ASSERT_TRUE(waitUntil([&] { return !dialog.benchmarkRunner()->isRunning(); }));
    EXPECT_TRUE(dialog.measureProgressIcon->isHidden());
    EXPECT_TRUE(dialog.checkSpeedButton->isEnabled());
    EXPECT_TRUE(dialog.optimizeButton->isEnabled());
    Benchmark& benchmark = *dialog.benchmark();
    EXPECT_EQ(dialog.measureResultLabel->text(),
              QString::fromStdString(benchmark.resultText(benchmark.speedText(benchmark.bestSpeed()))));
    EXPECT_TRUE(dialog.measureResultLabel->text().contains(QStringLiteral("(320x240 p, 8 bits")));
    EXPECT_TRUE(dialog.measureResultLabel->toolTip().contains(QStringLiteral("Measured with following settings:")));
    EXPECT_FALSE(dialog.measureResultLabel->toolTip().contains(QStringLiteral("<td")));
    EXPECT_TRUE(benchmark.richText());
    EXPECT_EQ(benchmark.params().threads, 1);

    // Reports a GPU error after a good run: both the text and the tooltip of the earlier result
    // must be replaced.
    dialog.onBenchmarkMeasured(true);
    EXPECT_EQ(dialog.measureResultLabel->text(), QStringLiteral("GPU error occurred"));
    EXPECT_EQ(dialog.measureResultLabel->toolTip(), QStringLiteral("GPU error occurred"));
}

TEST_F(PerformancePanel, AnInvalidSourceFrameIsReportedAndTheWorkGoesOn) {
    testing::FatalReportRecorder reports;
    FakeEditorWindow editor(0, 0, false);
    // Without a benchmark the speed check ends after the check, so no frame is filtered.
    PanelDialog dialog(false);
    dialog.updateGpuMemoryHints();
    dialog.measureButtonClick();
    bool hint = false, speed = false;
    // The order and number of reports do not matter. Each must be a failed assertion, and both
    // places that look at the frame, the hints and the speed check, must be among them.
    for (const FatalReport& report : reports.reports()) {
        EXPECT_EQ(report.title, "Assertion failed");
        hint = hint || report.id1 == 0xD37B7D94;
        speed = speed || report.id1 == 0xC47C09E0;
    }
    EXPECT_TRUE(hint);
    EXPECT_TRUE(speed);
}

// The panel over a test benchmark whose GPU-only runs are the fastest.
class OptimizingPanel : public BaseOptionsDialog {
public:
    OptimizingPanel() : BaseOptionsDialog(nullptr, 0) {
        auto benchmark = std::make_unique<test::TestBenchmark>(2, true);
        // Fixed times replace real ones: 100 microseconds for a GPU-only run with at least one
        // device and 1000 for the rest, so a GPU-only combination wins on any machine.
        benchmark->runMicroseconds = [](const test::TestBenchmark::Run& run) {
            return run.selection.count > 0 && run.selection.useOnlyGPU != 0 ? int64_t(100) : int64_t(1000);
        };
        // The time function is set before this, as the benchmark belongs to the dialog afterwards.
        setBenchmark(std::move(benchmark));
        buildPerformancePanel(performanceTab, performanceTabLayout);
    }
    void onHelpShortcutActivated() override {}
};

TEST_F(PerformancePanel, AGpuOnlyOptimizerResultKeepsTheCoreCount) {
    test::ScopedGpuLayer layer({{"gpu-a", 1, 1}});
    layer->memory[0] = {4096 * MB, 4096 * MB, true, false};
    OptimizingPanel dialog;
    dialog.optionsToControls(*options);
    // Index 4, five cores, is the choice that accepting a GPU-only result must not disturb.
    dialog.coresCombo->setCurrentIndex(4);
    bool accepted = false;
    QTimer poll;
    // The click on the optimizer button returns only when the modal dialog closes, so this timer
    // works it from inside: it waits for the dialog, starts the search once, and accepts when a
    // best result is there.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* optimizer = qobject_cast<DetectBestParametersDialog*>(QApplication::activeModalWidget());
        // The timer may fire before the optimizer is open.
        if (optimizer == nullptr) return;
        if (optimizer->startButton->isEnabled() && !optimizer->bestFound()) {
            optimizer->startButton->click();
        } else if (optimizer->bestFound() && optimizer->acceptButton->isEnabled()) {
            accepted = true;
            optimizer->acceptButton->click();
        }
    });
    // Started before the click, since nothing after the click runs until the optimizer is closed.
    poll.start(10);
    dialog.optimizeButton->click();
    poll.stop();
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(dialog.gpuOnlyRadio->isChecked());
    EXPECT_TRUE(dialog.deviceCheckBoxes[0]->isChecked());
    // The core count is kept although its box is now disabled, so going back to a CPU mode finds
    // it again.
    EXPECT_EQ(dialog.coresCombo->currentActionCode(), 4);
    EXPECT_FALSE(dialog.coresCombo->isEnabled());
}

TEST_F(PerformancePanel, TheInitialPageChoosesTheTab) {
    struct Case {
        int page;
        const char* tab;
    };
    for (const Case& c : {Case{1, "defaultsTab"}, Case{3, "filtrationTab"}, Case{4, "performanceTab"},
                          Case{0, "generalTab"}}) {
        PanelDialog dialog(true, c.page);
        dialog.show();
        EXPECT_EQ(dialog.optionsPageControl->currentWidget()->objectName(), QLatin1String(c.tab));
    }
    // Page 2 opens the optimizer half a second after showing.
    PanelDialog dialog(true, 2);
    QString seen;
    bool closed = false;
    QTimer poll;
    // Finds the optimizer when it opens, reads its title while it still exists and rejects it,
    // which ends its modal loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* optimizer = qobject_cast<DetectBestParametersDialog*>(QApplication::activeModalWidget())) {
            seen = optimizer->windowTitle();
            optimizer->reject();
            closed = true;
        }
    });
    poll.start(20);
    dialog.show();
    // The tab is already chosen on showing, before the optimizer appears.
    EXPECT_EQ(dialog.optionsPageControl->currentWidget(), dialog.performanceTab);
    // Ten seconds leave ample room for the half-second delay and are far below the default limit
    // meant for benchmarks.
    EXPECT_TRUE(waitUntil([&] { return closed; }, 10000));
    EXPECT_EQ(seen, QStringLiteral("Optimizing Performance Settings"));
}

}  // namespace
}  // namespace brelka
