// BaseOptionsDialog: the common part of the preferences dialog. It builds the form
// "OptionsDialog", shows and writes the preferences that are not about performance, lets the
// user choose the default noise profile and filter preset, shows the update checker's state
// and tidies the choices on OK. It is abstract: the derived dialog answers F1 and saves the
// preferences after okButtonClick(). While it exists it counts in openPreferencesDialogs, so
// the editor's once-a-second reload leaves the preferences alone.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include "ui_options_dialog.h"

#include "app/benchmark.h"
#include "app/benchmark_runner.h"
#include "app/processing_params.h"
#include "engine/gpu/gpu_device_settings.h"

#include <QDialog>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QShortcut;
class ZkComboBox;

namespace brelka {

class BaseOptions;
class PreciseSlider;

// What the performance panel asks the GPU memory planner: the frame format, the planner's
// mode, the device's interface and memory, the number of devices in use and GPU-only.
struct GpuMemoryQuery {
    int64_t width = 0;
    int64_t height = 0;
    int32_t bitDepth = 0;  // 0, 1, 2: 8, 16, 32 bits per channel
    int32_t mode = 1;
    int interfaceIndex = 1;
    uint64_t deviceMemory = 0;
    int64_t selectedDevices = 0;
    bool gpuOnly = false;
};
// The planner's answer in bytes: the amount with which the filter reaches its best speed
// within the device's memory, and the amount it needs for that without a limit.
struct GpuMemoryAdvice {
    uint64_t recommended = 0;
    uint64_t needed = 0;
};
using GpuMemoryPlanner = std::function<GpuMemoryAdvice(const GpuMemoryQuery&)>;
// The planner the panel uses (the engine's estimate unless replaced); answers the previous.
GpuMemoryPlanner setGpuMemoryPlanner(GpuMemoryPlanner planner);

// The processor counts the panel offers: logical processors online and physical cores.
struct ProcessorCounts {
    int logical = 1;
    int physical = 1;
};
// The engine's counts unless replaced (tests); answers the previous.
std::function<ProcessorCounts()> setProcessorCounts(std::function<ProcessorCounts()> counts);

// "(total N cores found: P physical, V virtual)", the middle part only when N differs from P.
QString coreCountText(int logical, int physical);

// The version this build reports as installed.
inline constexpr char kInstalledVersion[] = "5.6.1";

class BaseOptionsDialog : public QDialog, public Ui::OptionsDialog, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // `initialPage`: 0 the first tab, 1 "Defaults", 2 "Performance" with the best-combination
    // search, 3 "Preview", 4 "Performance".
    BaseOptionsDialog(QWidget* parent, int initialPage);
    ~BaseOptionsDialog() override;

    virtual void controlsToOptions(BaseOptions& options);
    virtual void optionsToControls(const BaseOptions& options);

    // Builds the performance panel on `page` into `pageLayout`; once, after setBenchmark.
    void buildPerformancePanel(QWidget* page, QBoxLayout* pageLayout);
    // Removes the tab of `page` unless `keep`.
    void removePageUnless(QWidget* page, bool keep);
    GPUDeviceSelection readDeviceControls() const;
    void updateGpuMemoryHints();

    int initialPage() const { return initialPage_; }
    const QString& defaultProfilePath() const { return defaultProfilePath_; }
    const QString& defaultPresetPath() const { return defaultPresetPath_; }
    QShortcut* helpShortcut() const { return helpShortcut_; }

signals:
    void performanceParamsChanged();

public slots:
    void gpuCheckboxClick();
    void gpuMemUsageSliderChange();
    void gpuHybridRBClick();
    void gpuLogButtonClicked();
    void cpuRBClick();
    void measureButtonClick();
    void detectBestCombinationButtonClick();
    void onProgressTimerTimeout();
    void onBenchmarkMeasured(bool gpuErrorOccurred);
    void onBenchmarkStopped();
    void profileLoadBtnClick();
    void selectProfile(const QString& path);
    void profileEditBeforeShowMenu(QString& rootFolder);
    void presetLoadBtnClick();
    // Takes the preset only when the engine reads it; otherwise shows the engine's text.
    void selectPreset(const QString& path);
    void presetEditBeforeShowMenu(QString& rootFolder);
    void checkForUpdatesButtonClick();
    void onUpdateCurrentVerUpToDate();
    void onUpdateNewVerAvailable(QString version, QString downloadUrl, QString acquireUrl);
    void onUpdateConnectionError(QString message);
    void onUpdateServerError();
    virtual void setControlsActive();
    virtual void onHelpShortcutActivated() = 0;
    // A "specified" choice without a file falls back to "do not load"; true.
    virtual bool okButtonClick();

public:
    // --- the performance panel (built by buildPerformancePanel) ---
    QRadioButton* cpuOnlyRadio = nullptr;
    QRadioButton* gpuOnlyRadio = nullptr;
    QRadioButton* cpuAndGpuRadio = nullptr;
    QPushButton* optimizeButton = nullptr;
    QGroupBox* cpuGroupBox = nullptr;
    QLabel* coresLabel = nullptr;
    ZkComboBox* coresCombo = nullptr;
    QLabel* coresTotalLabel = nullptr;
    QGroupBox* gpuGroupBox = nullptr;
    QLabel* gpuHeaderLabel = nullptr;
    QPushButton* advancedGpuButton = nullptr;
    QPushButton* checkSpeedButton = nullptr;
    QLabel* measureResultLabel = nullptr;
    QLabel* measureProgressIcon = nullptr;
    std::array<QCheckBox*, kMaxGPUDevices> deviceCheckBoxes{};
    std::array<PreciseSlider*, kMaxGPUDevices> memorySliders{};
    std::array<QLabel*, kMaxGPUDevices> memoryPercentLabels{};
    std::array<QLabel*, kMaxGPUDevices> memoryOfTotalLabels{};
    std::array<uint64_t, kMaxGPUDevices> deviceTotalMemory{};
    std::array<uint64_t, kMaxGPUDevices> deviceAvailableMemory{};
    std::array<bool, kMaxGPUDevices> deviceAvailableKnown{};
    int64_t suppressHandlers = 0;
    bool hasGpuDevices = false;
    Benchmark* benchmark() const { return benchmark_.get(); }
    BenchmarkRunner* benchmarkRunner() const { return benchmarkRunner_; }

protected:
    // Takes the benchmark the panel measures with (before buildPerformancePanel).
    void setBenchmark(std::unique_ptr<Benchmark> benchmark);
    void showEvent(QShowEvent* event) override;

    QTimer progressTimer;

private:
    // The performance rows (the panel fills these steps): true when the values changed.
    bool performanceControlsToOptions(BaseOptions& options);
    void performanceOptionsToControls(const BaseOptions& options);
    void showInitialUpdateState();
    // The performance part of setControlsActive.
    void performanceControlsActive();
    // The preferences' default combination with the panel's cores and devices.
    ProcessingParams panelParams() const;
    // Shows the profile or preset path in its field.
    void showProfilePath();
    void showPresetPath();
    void onUpdateFinishedWithError(const QString& text);

    int deviceCount() const { return deviceCount_; }
    int interfaceOfDevice(int device) const;

    std::unique_ptr<Benchmark> benchmark_;
    BenchmarkRunner* benchmarkRunner_ = nullptr;
    int deviceCount_ = 0;
    int logicalProcessors_ = 1;
    std::array<int, 3> interfaceCounts_{};
    QShortcut* helpShortcut_ = nullptr;
    int initialPage_ = 0;
    QString defaultProfilePath_;
    QString defaultPresetPath_;
    QList<QMetaObject::Connection> checkerConnections_;
};

}  // namespace brelka
