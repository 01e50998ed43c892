// DetectBestParametersDialog ("Optimizing Performance Settings"): the user picks the test
// frame format (bit depth, size, scan type), runs the benchmark's search for the fastest
// combination of CPU cores and GPU devices on the runner's worker thread, follows its log
// and progress, and accepts the best combination. The caller reads the benchmark's best
// parameters when the dialog was accepted.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include "ui_detect_best_parameters_dialog.h"

#include <QDialog>
#include <QTimer>

namespace brelka {

class Benchmark;
class BenchmarkRunner;
class ZtBenchmark;

class DetectBestParametersDialog : public QDialog, public Ui_detectBestParametersDialog, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // `runner` is not owned; its benchmark sets the test format. The frame sizes and the
    // format controls need the plug-in's benchmark (ZtBenchmark).
    DetectBestParametersDialog(QWidget* parent, BenchmarkRunner* runner);
    // Stops a running search and waits for its end, then stores the geometry.
    ~DetectBestParametersDialog() override;

    void updateControls();
    bool bestFound() const { return bestFound_; }
    QTimer& progressTimer() { return progressTimer_; }

public slots:
    void bitdepthComboChanged();
    void sizeComboChanged();
    void startButtonClicked();
    void stopButtonClicked();
    void copyButtonClicked();
    void onProgressTimerTimeout();
    void onBestParametersDetected(bool gpuErrorOccurred);
    void onBenchmarkStopped();
    void onBenchmarkLogMessage(const QString& message, bool endCurrentLine);

private:
    QTimer progressTimer_;
    BenchmarkRunner* runner_;
    Benchmark* benchmark_;
    ZtBenchmark* ztBenchmark_;
    int bits16Index_ = 1;
    int bits32Index_ = 2;
    bool bestFound_ = false;
    bool gpuErrorShown_ = false;
};

// The progress bar's value: progress × 100 rounded to the nearest integer, halves away
// from zero.
int progressPercent(float progress);

}  // namespace brelka
