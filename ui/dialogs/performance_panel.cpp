// The performance panel of the preferences dialog: processing mode, CPU cores, GPU devices
// with their memory sliders and hints, Check Speed, the optimizer and the GPU settings.
#include "ui/dialogs/base_options_dialog.h"

#include "app/application.h"
#include "app/base_options.h"
#include "app/benchmark.h"
#include "app/benchmark_runner.h"
#include "app/options_gpu_layer.h"
#include "app/zt_benchmark.h"
#include "engine/core/image.h"
#include "engine/filter/gpu_memory_planning.h"
#include "engine/gpu/gpu_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/system_info.h"
#include "ui/common/button_row.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/editor_window_info.h"
#include "ui/common/utilities.h"
#include "ui/dialogs/detect_best_parameters_dialog.h"
#include "ui/dialogs/gpu_detection_log_dialog.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/sliders.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QQueue>
#include <QRadioButton>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace brelka {
namespace {

// Passed as the site argument of reportFatal, so that a report about an unallocated source frame
// tells the memory hints from Check Speed. The two values must stay different.
constexpr uint64_t kIdHintFrame = 0xD37B7D94;
constexpr uint64_t kIdSpeedCheckFrame = 0xC47C09E0;

// Holds the replaceable function behind the memory hints. The local static is built on first use
// and returned by reference, which lets setGpuMemoryPlanner swap it in place. The default passes
// six query fields to estimateGPUMemory and does not read the number of checked devices or the
// GPU-only flag, though both are supplied for a replacement to use.
GpuMemoryPlanner& planner() {
    static GpuMemoryPlanner value = [](const GpuMemoryQuery& q) {
        const std::array<uint64_t, 3> figures =
            estimateGPUMemory(q.width, q.height, q.bitDepth, q.mode, q.interfaceIndex, q.deviceMemory);
        return GpuMemoryAdvice{figures[1], figures[2]};
    };
    return value;
}

// Same pattern as planner(): a function that can be swapped, with systemInfo() as the default
// source. Both counts are raised to at least 1, so that an undetected processor still gives the
// cores list one entry.
std::function<ProcessorCounts()>& processorCounts() {
    static std::function<ProcessorCounts()> value = [] {
        const SystemInfo& info = systemInfo();
        return ProcessorCounts{std::max(info.logicalProcessors, 1), std::max(info.physicalProcessors, 1)};
    };
    return value;
}

// The grid of the memory sliders: 5 to 100 in steps of 5.
int snapUp(double v) { return std::clamp(5 + 5 * int(std::ceil((v - 5) / 5)), 5, 100); }
// Rounds down where snapUp rounds up, and both stay inside 5 to 100. For 37, (37 - 5) / 5 is 6.4,
// so snapDown gives 5 + 5 * 6 = 35 and snapUp gives 40. A value below 5, such as 0, ends at 5
// through the clamp.
int snapDown(double v) { return std::clamp(5 + 5 * int(std::floor((v - 5) / 5)), 5, 100); }

// The source frame of the open editor's task, checked for its valid flag (the operation
// goes on after a report); null without an editor window.
const Image* checkedSourceFrame(uint64_t site) {
    const Image* frame = currentEditorWindowInfo().sourceFrame();
    if (frame != nullptr && !frame->allocated()) reportFatal(kTitleAssertion, "", nullptr, 0, site, 0);
    return frame;
}

}  // namespace

// Returns the function that was in force, so a caller can put it back later. The new one is used
// from the next updateGpuMemoryHints call on; hints already set on the sliders stay until then.
GpuMemoryPlanner setGpuMemoryPlanner(GpuMemoryPlanner value) { return std::exchange(planner(), std::move(value)); }

// Has an effect only on panels built afterwards, because buildPerformancePanel reads the counts
// once. The function must not be empty, since calling an empty std::function throws.
std::function<ProcessorCounts()> setProcessorCounts(std::function<ProcessorCounts()> counts) {
    return std::exchange(processorCounts(), std::move(counts));
}

// Counts 16 and 8 give "(total 16 cores found: 8 physical, 8 virtual)", equal counts of 4 give
// "(total 4 cores found)". The lower bound of 0 keeps a negative virtual count out of the text if
// more physical than logical cores are reported.
QString coreCountText(int logical, int physical) {
    QString text = QStringLiteral("(total %1 cores found").arg(logical);
    if (logical != physical) {
        text += QStringLiteral(": %1 physical, %2 virtual").arg(physical).arg(std::max(logical - physical, 0));
    }
    return text + QLatin1Char(')');
}

// The dialog takes ownership. Call it before buildPerformancePanel, which hands the raw pointer to
// the runner and connects the runner's signals only if a benchmark is present by then.
void BaseOptionsDialog::setBenchmark(std::unique_ptr<Benchmark> value) { benchmark_ = std::move(value); }

// Maps a device number to its interface, relying on devices being numbered interface after
// interface. With counts {0, 2, 1}, devices 0 and 1 belong to interface 1, and device 2 to
// interface 2, because 2 is not below 0 + 2 but is below 2 + 1. A device past the last count
// yields 1, the OpenCL index.
int BaseOptionsDialog::interfaceOfDevice(int device) const {
    int first = 0;
    for (int i = 0; i < int(interfaceCounts_.size()); ++i) {
        if (device < first + interfaceCounts_[size_t(i)]) return i;
        first += interfaceCounts_[size_t(i)];
    }
    return 1;
}

// Creates the widgets first, then fills in processor and device data, and adds them to the page
// layout at the end. Device boxes and sliders get their starting values before their signals are
// connected, so building the panel does not run the handlers.
void BaseOptionsDialog::buildPerformancePanel(QWidget* page, QBoxLayout* pageLayout) {
    if (benchmark_ != nullptr) {
        // The runner borrows the pointer while benchmark_ stays the owner. Without a benchmark no
        // runner is created here, which is why the methods below test benchmark_ before they touch
        // benchmarkRunner_.
        benchmarkRunner_ = new BenchmarkRunner(this, benchmark_.get());
        benchmark_->setFilterSettings(currentEditorWindowInfo().currentFilterSettings());
    }
    // The first pair of parentheses fetches the stored function, the second one runs it.
    const ProcessorCounts counts = processorCounts()();
    logicalProcessors_ = std::max(counts.logical, 1);

    cpuOnlyRadio = new QRadioButton(QStringLiteral("Use CPU only"), page);
    cpuOnlyRadio->setToolTip(QStringLiteral("Use only CPU for processing"));
    gpuOnlyRadio = new QRadioButton(QStringLiteral("Use GPU only"), page);
    gpuOnlyRadio->setToolTip(QStringLiteral("Use only GPU for processing"));
    cpuAndGpuRadio = new QRadioButton(QStringLiteral("Use CPU and GPU"), page);
    cpuAndGpuRadio->setToolTip(QStringLiteral("Use both CPU and GPU for processing"));

    optimizeButton = new QPushButton(QStringLiteral("Optimize Settings..."), page);
    optimizeButton->setToolTip(QStringLiteral("Find the best combination of CPU core(s) and GPU(s)"));
    auto* optimizeLayout = new QVBoxLayout;
    optimizeLayout->setContentsMargins(0, 0, 15, 0);
    optimizeLayout->addWidget(optimizeButton);

    cpuGroupBox = new QGroupBox(QStringLiteral("CPU"), page);
    auto* cpuLayout = new QHBoxLayout(cpuGroupBox);
    coresLabel = new QLabel(QStringLiteral("Number of used cores:"), cpuGroupBox);
    coresCombo = new ZkComboBox(cpuGroupBox);
    coresCombo->setToolTip(QStringLiteral("Select number of CPU cores used for processing"));
    coresTotalLabel = new QLabel(cpuGroupBox);
    cpuLayout->addWidget(coresLabel);
    cpuLayout->addWidget(coresCombo);
    cpuLayout->addWidget(coresTotalLabel);
    cpuLayout->addStretch();

    gpuGroupBox = new QGroupBox(page);
    auto* gpuLayout = new QVBoxLayout(gpuGroupBox);
    auto* headerLayout = new QHBoxLayout;
    gpuHeaderLabel = new QLabel(QStringLiteral("Available devices and maximum allowed GPU memory usage:"), gpuGroupBox);
    advancedGpuButton = new QPushButton(QStringLiteral("Advanced Settings..."), gpuGroupBox);
    advancedGpuButton->setToolTip(QStringLiteral("Change advanced GPU settings and diagnose GPU-related problems"));
    headerLayout->addWidget(gpuHeaderLabel);
    headerLayout->addWidget(advancedGpuButton);
    gpuLayout->addLayout(headerLayout);
    auto* deviceGrid = new QGridLayout;
    deviceGrid->setContentsMargins(16, 0, 0, 0);
    gpuLayout->addLayout(deviceGrid);

    auto* speedLayout = new QHBoxLayout;
    checkSpeedButton = new QPushButton(QStringLiteral("Check Speed"), page);
    checkSpeedButton->setToolTip(QStringLiteral("Check speed of current combination of CPU core(s) and GPU(s)"));
    auto* measureFrame = new QFrame(page);
    measureFrame->setObjectName(QStringLiteral("measureFrame"));
    measureFrame->setFrameShape(QFrame::Panel);
    measureFrame->setFrameShadow(QFrame::Sunken);
    measureFrame->setAutoFillBackground(true);
    auto* measureLayout = new QHBoxLayout(measureFrame);
    measureLayout->setContentsMargins(4, 4, 4, 4);
    measureResultLabel = new QLabel(measureFrame);
    measureResultLabel->setTextFormat(Qt::PlainText);
    // The width of a sample result made of wide figures is reserved up front, so that the frame
    // need not grow when a real result replaces the empty text.
    const QString widest = QString::fromStdString(
        ZtBenchmark::resultText(ZtBenchmark::formatSpeed(88.88f), 8888, 8888, false, 32, 5));
    measureResultLabel->setMinimumSize(measureResultLabel->fontMetrics().horizontalAdvance(widest) + 8, 17);
    measureProgressIcon = new QLabel(measureFrame);
    measureProgressIcon->setFixedSize(16, 16);
    measureProgressIcon->hide();
    measureLayout->addWidget(measureResultLabel);
    measureLayout->addStretch();
    measureLayout->addWidget(measureProgressIcon);
    speedLayout->addWidget(checkSpeedButton);
    speedLayout->addWidget(measureFrame);

    coresTotalLabel->setText(coreCountText(logicalProcessors_, std::max(counts.physical, 1)));
    coresTotalLabel->setFixedWidth(coresTotalLabel->fontMetrics().horizontalAdvance(coresTotalLabel->text()) + 4);
    coresCombo->clear();
    // The entry at index i - 1 stands for i cores. Code that reads the list therefore adds 1, and
    // code that sets the index subtracts 1.
    for (int i = 1; i <= logicalProcessors_; ++i) coresCombo->addItem(QString::number(i));
    // With one logical processor there is nothing to choose. The hidden list still exists and is
    // still read by panelParams, but performanceControlsToOptions then leaves the stored thread
    // count alone.
    cpuGroupBox->setVisible(logicalProcessors_ > 1);
    suppressHandlers = 0;

    // The box's title: the interfaces in use, then those switched off.
    const OptionsGpuLayer& layer = optionsGpuLayer();
    interfaceCounts_ = layer.interfaceCounts();
    // The cap bounds the later loops over the per-device controls and memory figures, so devices
    // beyond kMaxGPUDevices get no controls and cannot be selected here.
    deviceCount_ = std::min<int>(int(layer.deviceIds().size()), kMaxGPUDevices);
    const BaseOptions* options = applicationOptions();
    QStringList used, disabled;
    // Metal counts as switched off only where the system could use it.
    const bool metalSystem = options != nullptr && options->metalAvailable();
    // The numbers are also the indexes into interfaceCounts_. With OpenCL devices present and
    // Metal switched off, the title reads "GPU: OpenCL (Metal disabled)"; with nothing in use it
    // reads "GPU: OpenCL disabled", without parentheses. An interface that is enabled but has no
    // device is not named at all.
    for (int api : {1, 2}) {
        const QString name = api == 1 ? QStringLiteral("OpenCL") : QStringLiteral("Metal");
        if (api == 2 && !metalSystem) continue;
        if (options != nullptr && options->isGpuApiEnabled(api)) {
            if (interfaceCounts_[size_t(api)] > 0) used << name;
        } else {
            disabled << name + QStringLiteral(" disabled");
        }
    }
    const bool both = !used.isEmpty() && !disabled.isEmpty();
    gpuGroupBox->setTitle(QStringLiteral("GPU: ") + used.join(QStringLiteral(", ")) + (both ? QStringLiteral(" (") : QString()) +
                          disabled.join(QStringLiteral(", ")) + (both ? QStringLiteral(")") : QString()));

    if (deviceCount_ > 0) {
        deviceGrid->setColumnMinimumWidth(0, 16);
        // Each device takes two grid rows: row 2 * i holds the check box across four columns, row
        // 2 * i + 1 the slider, the percentage and its caption in columns 1 to 3. Column 0 stays
        // empty there and indents the slider under its box.
        for (int i = 0; i < deviceCount_; ++i) {
            const QString name = QString::fromStdString(layer.deviceName(i));
            QString text;
            // A device whose memory query throws still gets its controls. Its figures become 0 and
            // unknown, which makes updateGpuMemoryHints leave out the recommendation mark and
            // treat the free amount as not known.
            try {
                uint64_t total = 0, available = 0;
                bool known = false;
                layer.deviceMemory(i, total, available, known);
                deviceTotalMemory[size_t(i)] = total;
                deviceAvailableMemory[size_t(i)] = available;
                deviceAvailableKnown[size_t(i)] = known;
                // The shift by 20 turns bytes into whole megabytes, so 8589934592 becomes 8192.
                // When the free amount is not known, the single figure shown is the total.
                text = known ? QStringLiteral("%1 with %2 MB currently available (%3 MB total)")
                                   .arg(name)
                                   .arg(available >> 20)
                                   .arg(total >> 20)
                             : QStringLiteral("%1 with %2 MB currently available").arg(name).arg(total >> 20);
            } catch (const GPUError&) {
                deviceTotalMemory[size_t(i)] = 0;
                deviceAvailableMemory[size_t(i)] = 0;
                deviceAvailableKnown[size_t(i)] = false;
                text = name + QStringLiteral(" with ? MB currently available");
            }
            auto* box = new QCheckBox(text, gpuGroupBox);
            deviceGrid->addWidget(box, 2 * i, 0, 1, 4);
            auto* slider = new PreciseSlider(gpuGroupBox);
            slider->setPreciseMinimum(5);
            slider->setPreciseMaximum(100);
            slider->setPreciseStep(5);
            slider->setSingleStep(1);
            slider->setTickInterval(1);
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setOrientation(Qt::Horizontal);
            slider->setFixedWidth(250);
            slider->setMinimumHeight(25);
            slider->setPreciseValue(100);
            slider->setToolTip(QStringLiteral("Set amount of GPU memory allowed for use by Brelka Video"));
            deviceGrid->addWidget(slider, 2 * i + 1, 1);
            auto* percent = new QLabel(QStringLiteral("100%"), gpuGroupBox);
            // 35 pixels, or what "100%" needs in this font.
            percent->setFixedWidth(std::max(35, percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4));
            percent->setAlignment(Qt::AlignTop | Qt::AlignRight);
            deviceGrid->addWidget(percent, 2 * i + 1, 2);
            auto* ofTotal = new QLabel(QStringLiteral("of total GPU memory"), gpuGroupBox);
            ofTotal->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            deviceGrid->addWidget(ofTotal, 2 * i + 1, 3);
            // One empty widget in a stretching fifth column takes up the spare width, which keeps
            // the sliders and captions to the left. It is needed once for the whole grid, not per
            // device.
            if (i == 0) {
                deviceGrid->addWidget(new QWidget(gpuGroupBox), 0, 4);
                deviceGrid->setColumnStretch(4, 1);
            }
            deviceCheckBoxes[size_t(i)] = box;
            memorySliders[size_t(i)] = slider;
            memoryPercentLabels[size_t(i)] = percent;
            memoryOfTotalLabels[size_t(i)] = ofTotal;
            // stateChanged also fires when code changes the box, unlike the radio buttons' clicked
            // signal. Methods that set several boxes in a row therefore raise suppressHandlers
            // first, or rely on this handler to do the update for them.
            connect(box, &QCheckBox::stateChanged, this, &BaseOptionsDialog::gpuCheckboxClick);
            connect(slider, &QSlider::valueChanged, this, &BaseOptionsDialog::gpuMemUsageSliderChange);
        }
        hasGpuDevices = true;
        headerLayout->insertStretch(1);
        // clicked comes from the user's action and not from setChecked, so code can move the radio
        // buttons without starting these handlers.
        connect(cpuOnlyRadio, &QRadioButton::clicked, this, &BaseOptionsDialog::cpuRBClick);
        connect(gpuOnlyRadio, &QRadioButton::clicked, this, &BaseOptionsDialog::gpuHybridRBClick);
        connect(cpuAndGpuRadio, &QRadioButton::clicked, this, &BaseOptionsDialog::gpuHybridRBClick);
    } else {
        hasGpuDevices = false;
        gpuHeaderLabel->setText(QStringLiteral("No computation-capable GPU devices found."));
    }
    // Connected with or without devices: an interface that is switched off may be the reason why
    // none were found, and this dialog is where it can be switched on.
    connect(advancedGpuButton, &QPushButton::clicked, this, &BaseOptionsDialog::gpuLogButtonClicked);

    checkSpeedButton->show();
    // The optimizer needs a benchmark to measure with and at least two combinations to compare,
    // which means several cores or a GPU.
    optimizeButton->setVisible(benchmark_ != nullptr && (logicalProcessors_ > 1 || hasGpuDevices));

    auto* modeRow = new QHBoxLayout;
    auto* radios = new QVBoxLayout;
    radios->addWidget(cpuOnlyRadio);
    radios->addWidget(gpuOnlyRadio);
    radios->addWidget(cpuAndGpuRadio);
    modeRow->addLayout(radios);
    modeRow->addStretch();
    modeRow->addLayout(optimizeLayout);
    pageLayout->addLayout(modeRow);
    pageLayout->addWidget(cpuGroupBox);
    pageLayout->addWidget(gpuGroupBox);
    pageLayout->addLayout(speedLayout);
    pageLayout->addStretch();
    // Without devices the mode is fixed to CPU only. The radio buttons' handlers were not
    // connected in this case either.
    if (!hasGpuDevices) {
        cpuOnlyRadio->setChecked(true);
        gpuOnlyRadio->setEnabled(false);
        cpuAndGpuRadio->setEnabled(false);
    }

    connect(optimizeButton, &QPushButton::clicked, this, &BaseOptionsDialog::detectBestCombinationButtonClick);
    connect(checkSpeedButton, &QPushButton::clicked, this, &BaseOptionsDialog::measureButtonClick);
    if (benchmark_ != nullptr) {
        connect(benchmarkRunner_, &BenchmarkRunner::measured, this, &BaseOptionsDialog::onBenchmarkMeasured);
        connect(benchmarkRunner_, &BenchmarkRunner::stopped, this, &BaseOptionsDialog::onBenchmarkStopped);
    }
}

// removeTab takes the page out of the tab control but does not delete the widget, so pointers to
// its controls stay valid. A page that was already removed has index -1 and is skipped.
void BaseOptionsDialog::removePageUnless(QWidget* page, bool keep) {
    if (keep) return;
    const int index = optionsPageControl->indexOf(page);
    if (index >= 0) optionsPageControl->removeTab(index);
}

// Collects the selection from the controls. The count starts from what reset() leaves, and the
// slider value is stored for unchecked devices too, so their percentage survives while they are
// off.
GPUDeviceSelection BaseOptionsDialog::readDeviceControls() const {
    GPUDeviceSelection selection;
    selection.reset();
    for (int i = 0; i < deviceCount_; ++i) {
        const bool on = deviceCheckBoxes[size_t(i)]->isChecked();
        selection.use[size_t(i)] = on ? 1 : 0;
        if (on) ++selection.count;
        selection.memoryPercent[size_t(i)] = memorySliders[size_t(i)]->preciseValue();
    }
    // The GPU-only flag is set only with at least one checked device; a selection with no device
    // counts as CPU only whatever the radio button says.
    selection.useOnlyGPU = selection.count != 0 && gpuOnlyRadio != nullptr && gpuOnlyRadio->isChecked() ? 1 : 0;
    return selection;
}

// Recomputes the recommendation mark and the occupied-memory band of each slider from the clip
// format, the mode and the memory figures read when the panel was built. Returns at once if the
// panel does not exist. It changes no selection, so it can be called after any change to the
// controls.
void BaseOptionsDialog::updateGpuMemoryHints() {
    if (gpuOnlyRadio == nullptr) return;
    int64_t checked = 0;
    for (int i = 0; i < deviceCount_; ++i) checked += deviceCheckBoxes[size_t(i)]->isChecked() ? 1 : 0;
    const bool gpuOnlyWithDevices = checked != 0 && gpuOnlyRadio->isChecked();

    auto* zt = dynamic_cast<ZtBenchmark*>(benchmark_.get());
    // The benchmark takes over the frame's format before its job size is read below. With no
    // editor frame it keeps the format it had; with another kind of benchmark, or none, the size
    // passed to the planner is 0 by 0.
    if (const Image* frame = checkedSourceFrame(kIdHintFrame); frame != nullptr && zt != nullptr) zt->setClipFormat(*frame);
    const int64_t width = zt != nullptr ? zt->jobWidth() : 0;
    const int64_t height = zt != nullptr ? zt->jobHeight() : 0;
    const int bitDepth = zt != nullptr ? zt->bitDepth() : 0;
    // The bit depth is a code, not a number of bits: 0, 1 and 2 give 1, 2 and 4 bytes per sample,
    // shown in the text as 8-bit, 16-bit and 32-bit.
    const int bytesPerSample = bitDepth == 2 ? 4 : bitDepth == 1 ? 2 : 1;
    const bool gpuMode = gpuOnlyRadio->isChecked() || cpuAndGpuRadio->isChecked();

    for (int i = 0; i < deviceCount_; ++i) {
        const uint64_t total = deviceTotalMemory[size_t(i)];
        const uint64_t available = deviceAvailableMemory[size_t(i)];
        const bool used = gpuMode && deviceCheckBoxes[size_t(i)]->isChecked();
        const bool shown = used && total != 0;
        // True for a used device when no occupied part can be shown, either because the free
        // amount is unknown or because all memory is free. A failed memory query lands here too,
        // which keeps its zero total out of the division below.
        const bool alone = used && (!deviceAvailableKnown[size_t(i)] || available == total);
        int occupied = 0;
        // Despite its name this is the share still free, where the occupied part begins, rounded
        // down so as not to promise too much. With 6144 of 8192 MB free it is 75.
        if (used && !alone) occupied = snapDown(double(available) * 100.0 / double(total));

        int recommended = 0;
        bool ok = false;
        QString text;
        if (shown) {
            const GpuMemoryAdvice advice = planner()({width, height, bitDepth, 1, interfaceOfDevice(i), total, checked,
                                                     gpuOnlyWithDevices});
            // Rounded up to a slider step, so that the marked position covers the recommended
            // amount. For 3000 of 8192 MB, 36.6 percent becomes 40, and recMB becomes 3277.
            recommended = snapUp(double(advice.recommended) * 100.0 / double(total));
            const int64_t recMB = std::lround(double(total >> 20) * recommended / 100.0);
            int64_t needMB = int64_t(advice.needed >> 20);
            // If both amounts are the same in whole megabytes, the need is replaced by the rounded
            // figure; otherwise the rounding above alone would look like a shortage. With 3000 MB
            // needed and recommended both become 3277 and the device fits. With 12000 needed and
            // 8192 recommended, 12000 stands against 8192 and the shortage text is chosen.
            if ((advice.needed >> 20) == (advice.recommended >> 20)) needMB = recMB;
            const bool fits = needMB == recMB;
            // Green requires that the recommended share also lies within the free part: 40 against
            // 75 is green, 40 against 25 is yellow and adds the advice to try a lower value.
            ok = fits && (recommended <= occupied || alone);
            const QString name = QStringLiteral("Brelka Video").replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
            const QString clip = QStringLiteral("%1x%2").arg(width).arg(height) +
                                 QStringLiteral("&nbsp;%1-bit").arg(8 * bytesPerSample);
            if (fits) {
                QString pattern = QStringLiteral(
                    "The amount of GPU memory allowing %1 to achieve its best performance with <b>%2</b> "
                    "clips.<br><br>Selecting a higher amount may only increase %1 speed with larger frames.<br><br>");
                pattern += ok ? QStringLiteral("Going lower may decrease its speed.")
                              : QStringLiteral("Going lower may decrease its speed, however as the video editing "
                                               "application, operating system and other applications occupy more "
                                               "memory than the %1's recommended amount, %1 may work faster and more "
                                               "stable if a lower value is selected.");
                // Both values go in with one call, so each %1 in the joined pattern gets the name
                // and text already inserted is not searched for placeholders again.
                text = pattern.arg(name, clip);
            } else {
                text = QStringLiteral("%1 needs <b>%2&nbsp;MB</b> to achieve its best performance with <b>%3</b> "
                                      "clips, but this GPU has only %4&nbsp;MB.<br><br>%1 will still work with less "
                                      "GPU memory, but its speed may be lower.")
                           .arg(name)
                           .arg(needMB)
                           .arg(clip)
                           .arg(total >> 20);
            }
            text = QStringLiteral("<body>") + text + QStringLiteral("<br>Use Check&nbsp;Speed to test.</body>");
        }
        QString occupiedText;
        if (used) {
            occupiedText = alone ? QStringLiteral("Some GPU memory may be currently occupied by the video editing "
                                                  "application, operating system and other applications.<br><br>"
                                                  "Allowing Brelka Video to use too much GPU memory may slow down "
                                                  "your computer or cause errors.")
                                 : QStringLiteral("The highlighted area indicates GPU memory currently occupied by "
                                                  "the video editing application, operating system and other "
                                                  "applications.<br><br>Allowing Brelka Video to use too much GPU "
                                                  "memory may slow down your computer or cause errors.");
        }
        // Both calls are made for unused devices as well, with false as the first argument, so
        // that a device just switched off does not keep the hints of its earlier state.
        PreciseSlider* slider = memorySliders[size_t(i)];
        slider->setMark(shown, recommended, ok ? PreciseSlider::GreenMark : PreciseSlider::YellowMark, text);
        slider->setBand(used, occupied, alone, occupiedText);
    }
}

void BaseOptionsDialog::gpuCheckboxClick() {
    if (suppressHandlers != 0) return;
    setControlsActive();
    updateGpuMemoryHints();
}

// Switching to CPU only clears all device boxes. Each box that changes runs gpuCheckboxClick,
// which already calls setControlsActive, so the direct call is needed only when no box was
// checked.
void BaseOptionsDialog::cpuRBClick() {
    if (suppressHandlers != 0 || !hasGpuDevices) return;
    bool unchecked = false;
    for (int i = 0; i < deviceCount_; ++i) {
        if (deviceCheckBoxes[size_t(i)]->isChecked()) {
            deviceCheckBoxes[size_t(i)]->setChecked(false);
            unchecked = true;
        }
    }
    if (!unchecked) setControlsActive();
    updateGpuMemoryHints();
}

// A GPU mode needs a device. If none is checked, the first one is switched on and its stateChanged
// signal runs the updates through gpuCheckboxClick, hence the early return. Without this step the
// mode would have no device, and performanceControlsActive would put it back to CPU only.
void BaseOptionsDialog::gpuHybridRBClick() {
    if (suppressHandlers != 0 || !hasGpuDevices) return;
    bool any = false;
    for (int i = 0; i < deviceCount_; ++i) any = any || deviceCheckBoxes[size_t(i)]->isChecked();
    if (!cpuOnlyRadio->isChecked() && !any) {
        deviceCheckBoxes[0]->setChecked(true);
        return;
    }
    setControlsActive();
    updateGpuMemoryHints();
}

// Finds the slider through sender(), so it works only as a slot. It does not look at
// suppressHandlers, which keeps the percentages right while performanceOptionsToControls moves the
// sliders.
void BaseOptionsDialog::gpuMemUsageSliderChange() {
    for (int i = 0; i < deviceCount_; ++i) {
        if (sender() == memorySliders[size_t(i)]) {
            memoryPercentLabels[size_t(i)]->setText(QStringLiteral("%1%").arg(memorySliders[size_t(i)]->preciseValue()));
        }
    }
}

void BaseOptionsDialog::gpuLogButtonClicked() {
    GPUDetectionLogDialog dialog(this);
    dialog.exec();
}

// Brings the mode and the enabled state of the panel's controls in line with the device boxes and
// the runner. It can be called at any time after the panel is built, as its own change of the
// radio button does not start the handlers again.
void BaseOptionsDialog::performanceControlsActive() {
    if (hasGpuDevices) {
        bool any = false;
        for (int i = 0; i < deviceCount_; ++i) any = any || deviceCheckBoxes[size_t(i)]->isChecked();
        bool gpuOn = !cpuOnlyRadio->isChecked();
        // Clearing the last device box leaves a GPU mode without a device, so the mode falls back
        // to CPU only.
        if (!cpuOnlyRadio->isChecked() && !any) {
            ++suppressHandlers;
            cpuOnlyRadio->setChecked(true);
            --suppressHandlers;
            gpuOn = false;
        }
        // Visits all widgets inside the group box level by level. The box itself is not disabled,
        // because a Qt child cannot be enabled inside a disabled parent and the Advanced Settings
        // button has to stay usable in CPU mode. The type test skips children that are not
        // widgets, such as layouts, and makes the cast valid.
        QQueue<QWidget*> queue;
        for (QObject* child : gpuGroupBox->children()) {
            if (child->isWidgetType()) queue.enqueue(static_cast<QWidget*>(child));
        }
        while (!queue.isEmpty()) {
            QWidget* widget = queue.dequeue();
            if (widget != advancedGpuButton) widget->setEnabled(gpuOn);
            for (QObject* child : widget->children()) {
                if (child->isWidgetType()) queue.enqueue(static_cast<QWidget*>(child));
            }
        }
        // Has to follow the walk above, which enables the sliders of all devices in a GPU mode;
        // this narrows it to the checked ones.
        for (int i = 0; i < deviceCount_; ++i) {
            const bool on = deviceCheckBoxes[size_t(i)]->isChecked();
            memorySliders[size_t(i)]->setEnabled(on);
            memoryPercentLabels[size_t(i)]->setEnabled(on);
            memoryOfTotalLabels[size_t(i)]->setEnabled(on);
        }
        coresCombo->setEnabled(!gpuOnlyRadio->isChecked());
    }
    // Both buttons use the same runner, so neither can start a measurement while one is running.
    if (benchmark_ != nullptr && checkSpeedButton != nullptr) {
        const bool idle = !benchmarkRunner_->isRunning();
        checkSpeedButton->setEnabled(idle);
        optimizeButton->setEnabled(idle);
    }
}

// Starts from the application's defaults and overrides what the panel controls: the thread count,
// and the device selection if there are devices. The result may differ from the saved options, as
// the user can measure settings before accepting them.
ProcessingParams BaseOptionsDialog::panelParams() const {
    ProcessingParams params;
    if (const BaseOptions* options = applicationOptions()) options->defaultProcessingParams(params);
    params.threads = coresCombo->currentActionCode() + 1;
    if (hasGpuDevices) params.selection = readDeviceControls();
    return params;
}

void BaseOptionsDialog::measureButtonClick() {
    const ProcessingParams params = panelParams();
    const Image* frame = checkedSourceFrame(kIdSpeedCheckFrame);
    // Without a benchmark there is nothing to measure.
    if (benchmark_ == nullptr) return;
    auto* zt = dynamic_cast<ZtBenchmark*>(benchmark_.get());
    // Measures with the format of the clip being edited when there is one; otherwise the benchmark
    // keeps its current format.
    if (frame != nullptr && zt != nullptr) zt->setClipFormat(*frame);
    benchmark_->setParams(params);
    progressTimer.start();
    measureProgressIcon->show();
    benchmarkRunner_->measure();
    // Comes after the start, so that the buttons are set by the runner's new state.
    setControlsActive();
}

// Called by the timer that measureButtonClick starts and onBenchmarkStopped stops; it picks the
// icon that matches the benchmark's current progress.
void BaseOptionsDialog::onProgressTimerTimeout() {
    if (benchmark_ == nullptr || measureProgressIcon == nullptr) return;
    measureProgressIcon->setPixmap(createPixmap(levelIconName(QStringLiteral("y"), benchmark_->progress())));
}

void BaseOptionsDialog::onBenchmarkMeasured(bool gpuErrorOccurred) {
    if (gpuErrorOccurred) {
        const QString text = QCoreApplication::translate("BaseOptionsDialog", "GPU error occurred");
        measureResultLabel->setText(text);
        measureResultLabel->setToolTip(text);
    } else {
        measureResultLabel->setText(
            QString::fromStdString(benchmark_->resultText(benchmark_->speedText(benchmark_->bestSpeed()))));
        const bool rich = benchmark_->richText();
        // The tool tip is meant as plain text, so rich text is switched off just for this
        // description. The old setting is put back because the benchmark object is shared with the
        // optimizer.
        benchmark_->setRichText(false);
        const bool brief = currentEditorWindowInfo().editorMode() == kBeginnerMode;
        const QString description = QString::fromStdString(benchmark_->settingsDescription(true, brief));
        benchmark_->setRichText(rich);
        measureResultLabel->setToolTip(
            QCoreApplication::translate("BaseOptionsDialog", "Measured with following settings:\n") + description);
    }
    measureProgressIcon->setPixmap(QPixmap());
}

// Ends what measureButtonClick started: the timer, the icon and the disabled buttons. The result
// text is left as onBenchmarkMeasured set it.
void BaseOptionsDialog::onBenchmarkStopped() {
    progressTimer.stop();
    measureProgressIcon->hide();
    setControlsActive();
}

// Hands the panel's settings to the optimizer as its starting point and copies the best
// combination back only if the dialog is accepted. The memory sliders are not changed by the
// result, and nothing is written to the options here.
void BaseOptionsDialog::detectBestCombinationButtonClick() {
    if (benchmark_ == nullptr) return;
    benchmark_->setParams(panelParams());
    DetectBestParametersDialog dialog(this, benchmarkRunner_);
    if (dialog.exec() != QDialog::Accepted) return;
    const ProcessingParams& best = benchmark_->bestParams();
    // A GPU-only result says nothing useful about cores, so the list keeps its choice. Otherwise
    // the count is limited to the entries in the list: 12 threads with 8 logical processors select
    // index 7.
    if (best.selection.useOnlyGPU == 0) {
        coresCombo->setCurrentIndex(int(std::clamp<int64_t>(best.threads, 1, logicalProcessors_)) - 1);
    }
    // Going from device 0 to device 1 passes through a moment with no box checked, the state in
    // which performanceControlsActive switches to CPU only. The handlers stay off until the mode
    // and all boxes are set, then one update follows.
    ++suppressHandlers;
    if (best.selection.count == 0) {
        cpuOnlyRadio->setChecked(true);
    } else if (best.selection.useOnlyGPU != 0) {
        gpuOnlyRadio->setChecked(true);
    } else {
        cpuAndGpuRadio->setChecked(true);
    }
    for (int i = 0; i < deviceCount_; ++i) deviceCheckBoxes[size_t(i)]->setChecked(best.selection.use[size_t(i)] != 0);
    --suppressHandlers;
    setControlsActive();
    updateGpuMemoryHints();
}

// Writes the panel's state into the options and tells whether anything changed. A panel that was
// not built changes nothing.
bool BaseOptionsDialog::performanceControlsToOptions(BaseOptions& options) {
    if (coresCombo == nullptr) return false;
    bool changed = false;
    if (logicalProcessors_ >= 2) {
        const int64_t threads = coresCombo->currentActionCode() + 1;
        changed = options.numThreads != threads;
        options.numThreads = threads;
    }
    // The call stands to the left of the || on purpose of order: placed on the right, it would be
    // skipped after a changed thread count and the device selection would not be stored.
    if (hasGpuDevices) changed = options.setDeviceSelection(readDeviceControls()) || changed;
    return changed;
}

// The reverse of performanceControlsToOptions. It refreshes the hints itself because the box
// handlers are held back, but it does not update which controls are enabled.
void BaseOptionsDialog::performanceOptionsToControls(const BaseOptions& options) {
    if (coresCombo == nullptr) return;
    // Only the display is limited: a stored count of 16 on a machine with 8 logical processors
    // shows 8, and a count below 2 shows the first entry.
    const int64_t shown = std::min<int64_t>(options.numThreads, logicalProcessors_);
    coresCombo->setCurrentIndex(shown < 2 ? 0 : int(shown) - 1);
    if (hasGpuDevices) {
        ++suppressHandlers;
        GPUDeviceSelection stored;
        const_cast<BaseOptions&>(options).deviceSelection(stored, nullptr, true);
        for (int i = 0; i < deviceCount_; ++i) {
            deviceCheckBoxes[size_t(i)]->setChecked(stored.use[size_t(i)] != 0);
            memorySliders[size_t(i)]->setPreciseValue(int(stored.memoryPercent[size_t(i)]));
        }
        // The stored device count decides first, so a GPU-only flag without any device still
        // selects CPU only.
        if (stored.count > 0 && stored.useOnlyGPU != 0) {
            gpuOnlyRadio->setChecked(true);
        } else if (stored.count > 0) {
            cpuAndGpuRadio->setChecked(true);
        } else {
            cpuOnlyRadio->setChecked(true);
        }
        --suppressHandlers;
    }
    updateGpuMemoryHints();
}

void BaseOptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    switch (initialPage_) {
        case 1:
            optionsPageControl->setCurrentWidget(defaultsTab);
            break;
        case 2:
            optionsPageControl->setCurrentWidget(performanceTab);
            // The delay lets this dialog appear before the modal optimizer opens on top of it.
            // With this as the context object, the call is dropped if the dialog is destroyed in
            // the meantime.
            QTimer::singleShot(500, this, &BaseOptionsDialog::detectBestCombinationButtonClick);
            break;
        case 3:
            optionsPageControl->setCurrentWidget(filtrationTab);
            break;
        case 4:
            optionsPageControl->setCurrentWidget(performanceTab);
            break;
        default:
            break;
    }
    // The widths must be fixed before the size hint is taken below. The optimizer button gets the
    // width of the Advanced Settings button so that the two match.
    if (checkSpeedButton != nullptr) {
        checkSpeedButton->setFixedWidth(buttonWidth(checkSpeedButton));
        const int advancedWidth = buttonWidth(advancedGpuButton);
        advancedGpuButton->setFixedWidth(advancedWidth);
        optimizeButton->setFixedWidth(advancedWidth);
    }
    // The dialog is frozen at the size its contents ask for, then the layout is told not to impose
    // limits of its own on the window. Centring comes last because it depends on the final size.
    setFixedSize(sizeHint());
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    centreDialog(this);
}

}  // namespace brelka
