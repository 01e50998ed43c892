/*
 * Drives one benchmark search and turns its result into a choice to accept. The constructor fills
 * the two format lists, hands the frame size to the benchmark and only then connects the signals.
 * Start passes the search to the runner, whose signals bring back log text, the result and the
 * end, while a timer polls the progress. The handlers change bestFound_ and gpuErrorShown_ and
 * then call updateControls(), which derives the state of the buttons, the bar and the texts from
 * these flags and from the runner. A change of format or a new start drops the earlier result.
 */
#include "ui/dialogs/detect_best_parameters_dialog.h"

#include "app/application.h"
#include "app/base_options.h"
#include "app/benchmark.h"
#include "app/benchmark_runner.h"
#include "app/settings/window_geometry.h"
#include "app/zt_benchmark.h"
#include "engine/core/image.h"
#include "ui/common/editor_window_info.h"
#include "ui/widgets/style/application_stylist.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSettings>
#include <QTextCursor>

#include <cmath>
#include <utility>
#include <vector>

namespace brelka {
namespace {

constexpr char kContext[] = "DetectBestParametersDialog";
// The constructor restores and the destructor saves under this name, so changing it loses the
// stored geometry.
constexpr char kGeometryName[] = "DetectBestParametersDialog";

QString translated(const char* text) { return QCoreApplication::translate(kContext, text); }

using SizePair = std::pair<int64_t, int64_t>;

}  // namespace

// For example 0.125 becomes 12.5 and then 13.
int progressPercent(float progress) { return static_cast<int>(std::lround(static_cast<double>(progress) * 100.0)); }

// The runner is dereferenced in the initialiser list, so it must not be null. ztBenchmark_ is null
// when the benchmark is of another kind, which is why its uses are guarded.
DetectBestParametersDialog::DetectBestParametersDialog(QWidget* parent, BenchmarkRunner* runner)
    : QDialog(parent), DPICapable(this), runner_(runner), benchmark_(runner->benchmark()),
      ztBenchmark_(dynamic_cast<ZtBenchmark*>(runner->benchmark())) {
    setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Widening comes before the restore, so that a stored geometry is applied on top of it and not
    // enlarged again on every opening.
    if (Benchmark::deviceCount() >= 2) resize(width() + 120, height());
    if (const QSettings* store = mainStore()) restoreWindowGeometry(*store, QLatin1String(kGeometryName), *this);

    bitdepthCombo->clear();
    bitdepthCombo->addItem(translated("8 bits per channel"));
    // The count before an insertion is the index the new item gets, here 1 and then 2.
    // bitdepthComboChanged() compares against these indexes.
    bits16Index_ = bitdepthCombo->count();
    bitdepthCombo->addItem(translated("16 bits per channel"));
    bits32Index_ = bitdepthCombo->count();
    bitdepthCombo->addItem(translated("32 bits per channel"));
    const int code = ztBenchmark_ != nullptr ? ztBenchmark_->bitDepth() : 0;
    bitdepthCombo->setCurrentIndex(code == 1 ? bits16Index_ : code == 2 ? bits32Index_ : 0);

    sizeCombo->clear();
    int64_t clipWidth = 0, clipHeight = 0;
    if (const Image* frame = currentEditorWindowInfo().sourceFrame()) {
        // A frame that holds a single field has half the lines of the picture, so an upper field
        // of 1920x540 counts as 1920x1080. Without a source frame both sizes stay 0.
        const bool singleField = frame->field() == ImageField::Upper || frame->field() == ImageField::Lower;
        clipWidth = frame->width();
        clipHeight = singleField ? frame->height() * 2 : frame->height();
    }
    std::vector<int64_t> sizes;
    int position = -1;
    ZtBenchmark::frameSizeChoices(clipWidth, clipHeight, sizes, position);
    // `sizes` is a flat list of width and height in turn, so six numbers make three choices.
    const int count = static_cast<int>(sizes.size() / 2);
    for (int k = 0; k < count; ++k) {
        const int64_t w = sizes[size_t(2 * k)], h = sizes[size_t(2 * k + 1)];
        const QVariant pair = QVariant::fromValue(QSize(int(w), int(h)));
        const QString size = QStringLiteral("%1x%2").arg(w).arg(h);
        // Each size gives two neighbouring items with the same data: even indexes are progressive,
        // odd ones interlaced. sizeComboChanged() reads the scan type from this parity, so nothing
        // may be inserted between them.
        sizeCombo->addItem(size + QStringLiteral(" p"), pair);
        sizeCombo->addItem(size + QStringLiteral(" i"), pair);
    }
    if (count > 0) {
        // `position` indexes the pair's width in `sizes`.
        const int sizeIndex = position >= 0 ? position / 2 : count - 1;
        // Without the clip's size among the offered ones the progressive item is chosen.
        const bool interlaced = position >= 0 && ztBenchmark_ != nullptr && ztBenchmark_->interlaced();
        // With three sizes, position 4 means size 2 and item 4, or item 5 when interlaced;
        // position -1 falls back to the last size and item 4.
        sizeCombo->setCurrentIndex(2 * sizeIndex + (interlaced ? 1 : 0));
        if (ztBenchmark_ != nullptr) {
            // The list's signal is not connected yet, so the chosen size has to be handed over
            // here.
            ztBenchmark_->setFrameSize(sizes[size_t(2 * sizeIndex)], sizes[size_t(2 * sizeIndex + 1)]);
        }
    }

    // Both lists are connected after they are filled, otherwise clear(), addItem() and
    // setCurrentIndex() would run the handlers on half-built lists and overwrite the benchmark's
    // format.
    connect(sizeCombo, QOverload<int>::of(&ZkComboBox::currentIndexChanged), this,
            &DetectBestParametersDialog::sizeComboChanged);
    connect(runner_, &BenchmarkRunner::bestParametersDetected, this, &DetectBestParametersDialog::onBestParametersDetected);
    connect(runner_, &BenchmarkRunner::stopped, this, &DetectBestParametersDialog::onBenchmarkStopped);
    connect(runner_, &BenchmarkRunner::logMessage, this, &DetectBestParametersDialog::onBenchmarkLogMessage);
    connect(bitdepthCombo, QOverload<int>::of(&ZkComboBox::currentIndexChanged), this,
            &DetectBestParametersDialog::bitdepthComboChanged);
    connect(startButton, &QPushButton::clicked, this, &DetectBestParametersDialog::startButtonClicked);
    connect(stopButton, &QPushButton::clicked, this, &DetectBestParametersDialog::stopButtonClicked);
    connect(copyButton, &QPushButton::clicked, this, &DetectBestParametersDialog::copyButtonClicked);
    connect(&progressTimer_, &QTimer::timeout, this, &DetectBestParametersDialog::onProgressTimerTimeout);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    // Checked and hidden, the box cannot be cleared by the user, so a start from the dialog asks
    // for kBenchmarkAll.
    doNotSkipCheckBox->setChecked(true);
    doNotSkipCheckBox->hide();
    layout()->setContentsMargins(0, 0, 0, 7);
    layout()->setSpacing(0);
    progressTimer_.setInterval(200);
    filterSettingsTextEdit->viewport()->setAutoFillBackground(false);

    updateControls();
}

DetectBestParametersDialog::~DetectBestParametersDialog() {
    // The runner is not owned and must outlive the dialog. The search ends here because the
    // widgets and the timer its handlers use still exist in the destructor's body.
    runner_->stop(true);
    if (QSettings* store = mainStore()) saveWindowGeometry(*store, QLatin1String(kGeometryName), *this);
}

// Call this after each change of the flags or of the runner's state; it can be repeated freely, as
// it keeps no state of its own.
void DetectBestParametersDialog::updateControls() {
    const bool running = runner_->isRunning();
    startButton->setEnabled(!running);
    bitdepthCombo->setEnabled(!running);
    sizeCombo->setEnabled(!running);
    copyButton->setEnabled(!running);
    doNotSkipCheckBox->setEnabled(!running);
    stopButton->setEnabled(running);
    acceptButton->setEnabled(bestFound_);
    if (!running) {
        // The bar is set only while idle, so that a running search keeps the timer's value. A
        // search stopped without a result goes back to 0.
        progressBar->setValue(bestFound_ ? 100 : 0);
        // Narrows the enabling above: when idle, there must also be log text to copy.
        copyButton->setEnabled(!logTextEdit->document()->isEmpty());
    }
    // The GPU-error notice stays until the format changes or a search starts.
    if (!bestFound_ && !gpuErrorShown_) bestParametersLabel->clear();
    const ApplicationStylist* stylist = ApplicationStylist::current();
    const QString fontSize = stylist != nullptr ? stylist->fontSizeText(-2) : QStringLiteral("11pt");
    // Both texts go into one arg() call, so a percent sign followed by a digit inside the
    // description is not taken for a placeholder.
    filterSettingsTextEdit->setHtml(QStringLiteral("<div style=\"font-size: %1\">%2</div>")
                                        .arg(fontSize, QString::fromStdString(benchmark_->settingsDescription(true, false))));
}

void DetectBestParametersDialog::bitdepthComboChanged() {
    const int index = bitdepthCombo->currentActionCode();
    const int code = index == bits16Index_ ? 1 : index == bits32Index_ ? 2 : 0;
    if (ztBenchmark_ != nullptr) ztBenchmark_->setBitDepth(code);
    // The earlier result was measured with another format, so it can no longer be accepted.
    bestFound_ = false;
    gpuErrorShown_ = false;
    updateControls();
}

void DetectBestParametersDialog::sizeComboChanged() {
    const QVariant data = sizeCombo->currentData();
    const QSize size = data.canConvert<QSize>() ? data.toSize() : QSize(0, 0);
    if (ztBenchmark_ != nullptr) {
        ztBenchmark_->setFrameSize(size.width(), size.height());
        // Odd codes are the interlaced items. A code of -1 leaves the remainder -1 and so counts
        // as progressive.
        ztBenchmark_->setInterlaced(sizeCombo->currentActionCode() % 2 == 1);
    }
    bestFound_ = false;
    gpuErrorShown_ = false;
    updateControls();
}

void DetectBestParametersDialog::startButtonClicked() {
    // The log and the flags are cleared before the search begins, so that no new message is erased
    // and an old result does not keep the accept button enabled. updateControls() comes last
    // because it asks the runner whether it is running.
    logTextEdit->clear();
    bestFound_ = false;
    gpuErrorShown_ = false;
    runner_->detectBest(doNotSkipCheckBox->isChecked() ? kBenchmarkAll : kBenchmarkQuick);
    progressBar->setValue(0);
    progressTimer_.start();
    updateControls();
}

// No control changes here; the timer and the buttons follow in onBenchmarkStopped().
void DetectBestParametersDialog::stopButtonClicked() { runner_->stop(false); }

void DetectBestParametersDialog::copyButtonClicked() {
    // The clipboard gets plain text. Rich text is switched back on at once because
    // updateControls() puts the same description into HTML.
    benchmark_->setRichText(false);
    const QString description = QString::fromStdString(benchmark_->settingsDescription(true, false));
    benchmark_->setRichText(true);
    QGuiApplication::clipboard()->setText(description + logTextEdit->toPlainText(), QClipboard::Clipboard);
}

void DetectBestParametersDialog::onProgressTimerTimeout() { progressBar->setValue(progressPercent(benchmark_->progress())); }

void DetectBestParametersDialog::onBestParametersDetected(bool gpuErrorOccurred) {
    QString text;
    if (gpuErrorOccurred) {
        text = translated("Best combination could not be detected due to GPU errors");
    } else {
        bestFound_ = true;
        text = translated("Best combination") + QStringLiteral(": ") +
               QString::fromStdString(BaseOptions::processParamsText(benchmark_->bestParams())) +
               QStringLiteral(" - ") + QString::fromStdString(benchmark_->speedText(benchmark_->bestSpeed()));
        acceptButton->setText(translated(" Accept Best Combination "));
    }
    // Set before updateControls(), which would otherwise clear the error text just put into the
    // label, as bestFound_ is still false in that case.
    gpuErrorShown_ = gpuErrorOccurred;
    bestParametersLabel->setText(text);
    updateControls();
}

void DetectBestParametersDialog::onBenchmarkStopped() {
    // The timer stops first, so that no later tick replaces the final value of the bar.
    progressTimer_.stop();
    updateControls();
}

void DetectBestParametersDialog::onBenchmarkLogMessage(const QString& message, bool endCurrentLine) {
    // A cursor of its own appends at the end of the log and leaves the user's cursor and selection
    // alone. Without endCurrentLine the next message continues the same line.
    QTextCursor cursor(logTextEdit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(message);
    if (endCurrentLine) cursor.insertText(QStringLiteral("\n"));
    cursor.endEditBlock();
    logTextEdit->verticalScrollBar()->setValue(logTextEdit->verticalScrollBar()->maximum());
}

}  // namespace brelka
