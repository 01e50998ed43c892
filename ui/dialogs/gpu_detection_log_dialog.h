// GPUDetectionLogDialog ("Advanced GPU Settings"): shows the GPU detection log of this
// process's last GPU start and switches the use of AMD GPUs through OpenCL or Metal. The
// choice is saved in the settings file at once, under the GPU-initialisation semaphore, and
// takes effect at the next start: the values the process runs with are never changed here.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QPlainTextEdit;

namespace brelka {

inline constexpr char kGpuSettingsRestartMessage[] =
    "The changes will become effective after restart of Brelka Video and host application.";

class GPUDetectionLogDialog : public QDialog, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit GPUDetectionLogDialog(QWidget* parent);

    QFrame* logFrame = nullptr;
    QLabel* logLabel = nullptr;
    QPlainTextEdit* logEdit = nullptr;
    QCheckBox* openCLCheckBox = nullptr;
    // Null when the system does not support Metal.
    QCheckBox* metalCheckBox = nullptr;
    QLabel* noteLabel = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

public slots:
    // Tells about the restart when a box differs from the running value, saves both boxes
    // and accepts.
    void onButtonsAccepted();
    void onMetalSupportToggled(bool on);
    void onOpenCLSupportToggled(bool on);
};

}  // namespace brelka
