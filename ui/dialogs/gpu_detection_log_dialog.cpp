/*
 * Shows the GPU detection log and edits which interface drives AMD GPUs. The boxes start from the
 * saved choices, click handlers keep at most one of them on, and the choices are written only when
 * the Close button is pressed. Without application options the log is still shown, but nothing is
 * loaded or saved.
 */
#include "ui/dialogs/gpu_detection_log_dialog.h"

#include "app/application.h"
#include "app/base_options.h"
#include "app/settings/system_guards.h"
#include "engine/gpu/gpu_layer.h"
#include "ui/common/message_boxes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brelka {
namespace {

constexpr char kMetalNote[] =
    "AMD GPUs may be utilized via either OpenCL or Metal: choose the preferred option above.\n"
    "Metal usually delivers better performance, but you can switch to OpenCL if there are any issues.\n";
constexpr char kDisablingNote[] =
    "Disabling GPU support may help in case of an unstable GPU driver or a problem with loading Brelka Video in "
    "host application.";

// Held while the saved GPU interface choices are read or written, so that no plug-in process
// initialises its GPUs meanwhile. After the start-up's longest wait the dialog goes on: the
// other process only reads the same two keys.
class GpuInitLock {
public:
    GpuInitLock() : guard_(&gpuInitSemaphoreObject(), kGpuInitWaitMs) {}

private:
    SemaphoreGuard guard_;
};

}  // namespace

GPUDetectionLogDialog::GPUDetectionLogDialog(QWidget* parent) : QDialog(parent), DPICapable(this) {
    setWindowTitle(QStringLiteral("Advanced GPU Settings"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(true);
    resize(650, 430);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 4, 16, 0);
    outer->setSpacing(6);
    logFrame = new QFrame(this);
    logFrame->setFrameShape(QFrame::Panel);
    logFrame->setFrameShadow(QFrame::Raised);
    outer->addWidget(logFrame);

    auto* inner = new QVBoxLayout(logFrame);
    inner->setContentsMargins(8, 8, 8, 8);
    inner->setSpacing(6);
    logLabel = new QLabel(QStringLiteral("GPU detection log:"), logFrame);
    inner->addWidget(logLabel);
    logEdit = new QPlainTextEdit(logFrame);
    // The log is copied once, so messages added while the dialog is open do not appear.
    logEdit->setPlainText(QString::fromUtf8(gpuDetectionLog().c_str()));
    logEdit->setReadOnly(true);
    inner->addWidget(logEdit);
    inner->addSpacing(4);
    openCLCheckBox = new QCheckBox(QStringLiteral("Enable AMD GPU support (OpenCL)"), logFrame);
    inner->addWidget(openCLCheckBox);

    BaseOptions* options = applicationOptions();
    // Without Metal its box is not created, and metalCheckBox has to be tested for null before
    // use.
    const bool metal = options != nullptr && options->metalAvailable();
    if (metal) {
        metalCheckBox = new QCheckBox(QStringLiteral("Enable AMD GPU support (Metal)"), logFrame);
        inner->addWidget(metalCheckBox);
    }
    if (options != nullptr) {
        // The lock lasts only to the end of this block, just long enough for the saved choices to
        // be read together.
        GpuInitLock lock;
        openCLCheckBox->setChecked(options->savedOpenCLSupport());
        if (metalCheckBox != nullptr) metalCheckBox->setChecked(options->savedMetalSupport());
    }
    if (metalCheckBox != nullptr) {
        // Connected to clicked and not to toggled, because setChecked() does not emit clicked:
        // neither the loading above nor one handler clearing the other box sets off a handler.
        connect(metalCheckBox, &QCheckBox::clicked, this, &GPUDetectionLogDialog::onMetalSupportToggled);
        connect(openCLCheckBox, &QCheckBox::clicked, this, &GPUDetectionLogDialog::onOpenCLSupportToggled);
    }
    inner->addSpacing(8);
    noteLabel = new QLabel(logFrame);
    // Wrapped, so that the long note keeps the dialog at its designed width.
    noteLabel->setWordWrap(true);
    noteLabel->setText(metal ? QString::fromLatin1(kMetalNote) + QString::fromLatin1(kDisablingNote)
                             : QString::fromLatin1(kDisablingNote));
    inner->addWidget(noteLabel);
    inner->addSpacing(8);

    buttonBox = new QDialogButtonBox(this);
    // Close has the accept role, so pressing it saves. Leaving with Escape rejects the dialog and
    // drops the changes.
    buttonBox->addButton(QCoreApplication::translate("GPUDetectionLogDialog", "Close"), QDialogButtonBox::AcceptRole);
    outer->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &GPUDetectionLogDialog::onButtonsAccepted);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void GPUDetectionLogDialog::onMetalSupportToggled(bool on) {
    // Switching one interface on clears the other, but switching it off changes nothing else, so
    // both can be off.
    if (on) openCLCheckBox->setChecked(false);
}

void GPUDetectionLogDialog::onOpenCLSupportToggled(bool on) {
    if (on && metalCheckBox != nullptr) metalCheckBox->setChecked(false);
}

void GPUDetectionLogDialog::onButtonsAccepted() {
    BaseOptions* options = applicationOptions();
    if (options != nullptr) {
        // The comparison is with isGpuApiEnabled() and not with the saved choices. Moving from
        // OpenCL to Metal changes both boxes but shows one message.
        const bool changed = openCLCheckBox->isChecked() != options->isGpuApiEnabled(1) ||
                             (metalCheckBox != nullptr && metalCheckBox->isChecked() != options->isGpuApiEnabled(2));
        if (changed) showInformation(QString::fromLatin1(kGpuSettingsRestartMessage));
        // Taken after the message, so that other processes do not wait for the semaphore while it
        // is shown. The choices are written even when `changed` is false, since the saved ones may
        // differ from those compared above.
        GpuInitLock lock;
        options->saveOpenCLSupport(openCLCheckBox->isChecked());
        if (metalCheckBox != nullptr) options->saveMetalSupport(metalCheckBox->isChecked());
    }
    accept();
}

}  // namespace brelka
