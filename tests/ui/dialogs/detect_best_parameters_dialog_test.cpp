// The best-combination dialog over the plug-in's benchmark: its width with GPU devices and a
// stored geometry, the preselected test format, the result label and Accept, the copy of the
// log, the GPU-error result, stopping and closing during a search, and one real search.
#include "ui/dialogs/detect_best_parameters_dialog.h"

#include "app/application.h"
#include "app/benchmark_runner.h"
#include "app/settings/settings_stores.h"
#include "app/settings/window_geometry.h"
#include "app/support/fake_gpu_layer.h"
#include "app/zt_benchmark.h"
#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/editor_window_info.h"
#include "ui/support/fake_editor_window.h"
#include "ui/support/qt_warning_scope.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace brelka {
namespace {

// Runs the event loop until `done` or the time is up.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    // Pending events are handled in slices of at most 20 ms, so `done` is tested again between
    // slices while timers and queued slots of this thread keep running. A plain sleep would block
    // them, and a condition that depends on a slot would never come true.
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The condition is asked once more, so one that becomes true in the very last slice still
    // counts as success.
    return done();
}

// An editor window that shows a source frame of the given format.
struct FakeEditorWindow : test::FakeEditorWindow {
    // Only size and field vary between tests; the other members of the base's options keep their
    // defaults.
    FakeEditorWindow(int64_t width, int64_t height, ImageField field)
        : test::FakeEditorWindow({.width = width, .height = height, .field = field}) {}
};

// Fixture that gives each test a fresh benchmark and runner. The runner holds a pointer to the
// benchmark, so `benchmark_` must stay declared before `runner_`: it is then built first and
// destroyed last. `warnings_` comes before both and so spans their whole lifetime.
class BestCombination : public ::testing::Test {
protected:
    // The cap of two threads bounds the real search and is what lets its result be matched as 1 or
    // 2 cores.
    BestCombination() : benchmark_(1, true), runner_(nullptr, &benchmark_) { benchmark_.setMaxThreads(2); }

    // The item texts of the size list.
    static QStringList sizeItems(DetectBestParametersDialog& dialog) {
        QStringList items;
        for (int i = 0; i < dialog.sizeCombo->count(); ++i) items << dialog.sizeCombo->itemText(i);
        return items;
    }

    test::QtWarningScope warnings_;
    ZtBenchmark benchmark_;
    BenchmarkRunner runner_;
};

TEST_F(BestCombination, TwoGpuDevicesWidenTheDialogUnlessAGeometryIsStored) {
    {
        DetectBestParametersDialog dialog(nullptr, &runner_);
        EXPECT_EQ(dialog.size(), QSize(800, 550));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Optimizing Performance Settings"));
    }
    // This layer and the next one last until the end of the test, so the stored-geometry checks
    // further down still run with two devices.
    test::ScopedGpuLayer one({{"gpu-a", 1, 1}});
    {
        DetectBestParametersDialog dialog(nullptr, &runner_);
        EXPECT_EQ(dialog.width(), 800);
    }
    test::ScopedGpuLayer two({{"gpu-a", 1, 1}, {"gpu-b", 1, 2}});
    {
        // The second device adds 120 to the width; the height stays at 550.
        DetectBestParametersDialog dialog(nullptr, &runner_);
        EXPECT_EQ(dialog.size(), QSize(920, 550));
    }

    // With the application layer started, a stored geometry wins, and closing stores it.
    QTemporaryDir folder;
    // Set before the options are created and the application layer starts, so that both run with
    // the temporary folder in place. The environment belongs to the whole process, hence the unset
    // at the end.
    qputenv(kSettingsFolderVariable, QFile::encodeName(folder.path()));
    OptionsSharingKeys keys;
    // The process id keeps the shared memory and semaphore names apart when several test processes
    // run at once.
    const QString tag = QStringLiteral("BrelkaTest-%1-best").arg(getpid());
    keys.sharedMemory = tag + QStringLiteral(".shmem");
    keys.semaphore = tag + QStringLiteral(".sema");
    createApplicationOptions(keys);
    startUp();
    {
        // A plain widget stands in for an earlier dialog; its size is saved under the dialog's
        // key. 700 is narrower than both default widths, so finding it proves that the stored
        // value was used.
        QWidget stored;
        stored.resize(700, 500);
        ASSERT_TRUE(saveWindowGeometry(*mainStore(), QStringLiteral("DetectBestParametersDialog"), stored));
        DetectBestParametersDialog dialog(nullptr, &runner_);
        EXPECT_EQ(dialog.size(), QSize(700, 500));
        // Leaving the scope destroys the dialog, which must write this size for the next one to
        // read.
        dialog.resize(860, 610);
    }
    {
        DetectBestParametersDialog dialog(nullptr, &runner_);
        EXPECT_EQ(dialog.size(), QSize(860, 610));
    }
    shutDown(true);
    destroyApplicationOptions();
    qunsetenv(kSettingsFolderVariable);
}

TEST_F(BestCombination, TheClipFormatPreselectsItsItem) {
    std::vector<int64_t> sizes;
    int position = -1;
    ZtBenchmark::frameSizeChoices(0, 0, sizes, position);
    // The vector is flat, two numbers per size, so 8 entries mean 4 sizes.
    const int standard = static_cast<int>(sizes.size() / 2);
    ASSERT_EQ(standard, 4);
    struct Case {
        int64_t width, height;
        ImageField field;
        bool interlaced;
        const char* item;
    };
    // The third case is a single field: 540 lines count as half a frame, so the dialog must choose
    // 1080 and set the benchmark to 1080 too.
    for (const Case& c : {Case{1920, 1080, ImageField::Whole, false, "1920x1080 p"},
                          Case{1920, 1080, ImageField::Whole, true, "1920x1080 i"},
                          Case{1920, 540, ImageField::Upper, false, "1920x1080 p"}}) {
        SCOPED_TRACE(c.item);
        // The editor has to exist before the dialog, whose constructor already makes the
        // selection.
        FakeEditorWindow editor(c.width, c.height, c.field);
        benchmark_.setInterlaced(c.interlaced);
        DetectBestParametersDialog dialog(nullptr, &runner_);
        EXPECT_EQ(dialog.sizeCombo->itemText(dialog.sizeCombo->currentActionCode()), QLatin1String(c.item));
        EXPECT_EQ(benchmark_.frameWidth(), 1920);
        EXPECT_EQ(benchmark_.frameHeight(), 1080);
    }
    // A size among none of the standard ones is offered in its place in the list.
    {
        FakeEditorWindow editor(1000, 700, ImageField::Whole);
        benchmark_.setInterlaced(false);
        DetectBestParametersDialog dialog(nullptr, &runner_);
        // Each size has a progressive and an interlaced item, so one extra size gives 2 * (4 + 1)
        // = 10.
        EXPECT_EQ(dialog.sizeCombo->count(), 2 * (standard + 1));
        EXPECT_EQ(dialog.sizeCombo->itemText(dialog.sizeCombo->currentActionCode()), QStringLiteral("1000x700 p"));
    }
    // No source frame: the standard sizes, the last one's progressive item.
    benchmark_.setInterlaced(true);
    DetectBestParametersDialog dialog(nullptr, &runner_);
    const QStringList items = sizeItems(dialog);
    ASSERT_EQ(items.size(), 2 * standard);
    // With 4 sizes the items run from 0 to 7; the last size has its progressive item at 6 and its
    // interlaced one at 7. Item 6 is expected although the benchmark was set to interlaced just
    // before.
    EXPECT_EQ(dialog.sizeCombo->currentActionCode(), 2 * (standard - 1));
    EXPECT_TRUE(items.back().endsWith(QLatin1String(" i")));
    EXPECT_TRUE(items[2 * (standard - 1)].endsWith(QLatin1String(" p")));
}

TEST_F(BestCombination, BitDepthFollowsTheBenchmarkAndAChangeClearsTheResult) {
    benchmark_.setBitDepth(1);
    DetectBestParametersDialog dialog(nullptr, &runner_);
    EXPECT_EQ(dialog.bitdepthCombo->currentActionCode(), 1);
    EXPECT_FALSE(dialog.acceptButton->isEnabled());

    // The slot is called directly, so a result appears without a search; `false` means no GPU
    // errors.
    dialog.onBestParametersDetected(false);
    EXPECT_TRUE(dialog.acceptButton->isEnabled());
    EXPECT_TRUE(dialog.bestParametersLabel->text().startsWith(QStringLiteral("Best combination: ")));
    EXPECT_EQ(dialog.progressBar->value(), 100);

    dialog.bitdepthCombo->setCurrentIndex(2);
    EXPECT_EQ(benchmark_.bitDepth(), 2);
    EXPECT_FALSE(dialog.acceptButton->isEnabled());
    EXPECT_TRUE(dialog.bestParametersLabel->text().isEmpty());

    // A result is put back first, so that the size change has something to clear.
    dialog.onBestParametersDetected(false);
    // Odd indexes are the interlaced items, so index 1 must switch the benchmark to interlaced.
    dialog.sizeCombo->setCurrentIndex(1);
    EXPECT_TRUE(benchmark_.interlaced());
    EXPECT_FALSE(dialog.acceptButton->isEnabled());
    EXPECT_TRUE(dialog.bestParametersLabel->text().isEmpty());
}

TEST_F(BestCombination, CopyPutsThePlainDescriptionAndTheLogOnTheClipboard) {
    DetectBestParametersDialog dialog(nullptr, &runner_);
    EXPECT_FALSE(dialog.copyButton->isEnabled());
    dialog.onBenchmarkLogMessage(QStringLiteral("1 core"), false);
    // `true` continues the current line, `false` starts a new one, which makes two lines out of
    // three messages.
    dialog.onBenchmarkLogMessage(QStringLiteral(" - 10 frames/sec"), true);
    dialog.onBenchmarkLogMessage(QStringLiteral("2 cores"), false);
    EXPECT_EQ(dialog.logTextEdit->toPlainText(), QStringLiteral("1 core - 10 frames/sec\n2 cores"));
    dialog.updateControls();
    EXPECT_TRUE(dialog.copyButton->isEnabled());

    // Taken before the click, to show later that copying leaves the displayed description as it
    // was.
    const QString shown = dialog.filterSettingsTextEdit->toHtml();
    dialog.copyButton->click();
    // The expected text is built with rich text off, then the flag is restored, so the later check
    // of `richText()` sees what the dialog left behind plus this reset.
    benchmark_.setRichText(false);
    const QString plain = QString::fromStdString(benchmark_.settingsDescription(true, false));
    benchmark_.setRichText(true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), plain + dialog.logTextEdit->toPlainText());
    EXPECT_TRUE(benchmark_.richText());
    EXPECT_EQ(dialog.filterSettingsTextEdit->toHtml(), shown);
    // Rich and plain descriptions must differ, otherwise the clipboard comparison would prove
    // nothing about the format.
    EXPECT_NE(QString::fromStdString(benchmark_.settingsDescription(true, false)), plain);
}

TEST_F(BestCombination, AGpuErrorResultLeavesAcceptDisabled) {
    DetectBestParametersDialog dialog(nullptr, &runner_);
    dialog.onBestParametersDetected(true);
    // The stop notice follows the result here, and it must neither replace the error text nor
    // enable Accept.
    dialog.onBenchmarkStopped();
    EXPECT_EQ(dialog.bestParametersLabel->text(),
              QStringLiteral("Best combination could not be detected due to GPU errors"));
    EXPECT_FALSE(dialog.acceptButton->isEnabled());
    EXPECT_FALSE(dialog.bestFound());
}

TEST(BestCombinationProgress, HalvesRoundAwayFromZero) {
    EXPECT_EQ(progressPercent(0.0f), 0);
    // 0.125 and 0.375 are exact in binary, so the products are true halves: 12.5 becomes 13 and
    // 37.5 becomes 38. Rounding halves to even would give 12 for the first.
    EXPECT_EQ(progressPercent(0.125f), 13);
    EXPECT_EQ(progressPercent(0.375f), 38);
    EXPECT_EQ(progressPercent(1.0f), 100);
}

TEST_F(BestCombination, AStoppedSearchKeepsTheLogAndPublishesNothing) {
    FakeEditorWindow editor(320, 240, ImageField::Whole);
    DetectBestParametersDialog dialog(nullptr, &runner_);
    dialog.startButton->click();
    EXPECT_TRUE(runner_.isRunning());
    EXPECT_FALSE(dialog.startButton->isEnabled());
    EXPECT_FALSE(dialog.sizeCombo->isEnabled());
    EXPECT_TRUE(dialog.stopButton->isEnabled());
    EXPECT_TRUE(dialog.progressTimer().isActive());
    // Stopping waits for the first log text, since otherwise there might be no log to keep.
    ASSERT_TRUE(waitUntil([&] { return !dialog.logTextEdit->document()->isEmpty(); }));
    dialog.stopButton->click();
    // Both the runner and the dialog's timer must have ended before the controls are checked; the
    // event loop keeps running meanwhile.
    ASSERT_TRUE(waitUntil([&] { return !runner_.isRunning() && !dialog.progressTimer().isActive(); }));
    EXPECT_TRUE(dialog.bestParametersLabel->text().isEmpty());
    EXPECT_FALSE(dialog.acceptButton->isEnabled());
    EXPECT_FALSE(dialog.logTextEdit->toPlainText().isEmpty());
    EXPECT_TRUE(dialog.copyButton->isEnabled());
    EXPECT_TRUE(dialog.startButton->isEnabled());
}

TEST_F(BestCombination, ClosingDuringASearchStopsItAndWaits) {
    FakeEditorWindow editor(320, 240, ImageField::Whole);
    auto dialog = std::make_unique<DetectBestParametersDialog>(nullptr, &runner_);
    dialog->startButton->click();
    ASSERT_TRUE(runner_.isRunning());
    // No events are processed between this and the check, so the destructor itself has to stop the
    // search and wait for its end. The runner belongs to the fixture and can still be asked
    // afterwards.
    dialog.reset();
    EXPECT_FALSE(runner_.isRunning());
}

TEST_F(BestCombination, ARealSearchEndsWithTheBestCombinationAndItsSpeed) {
    FakeEditorWindow editor(720, 576, ImageField::Whole);
    DetectBestParametersDialog dialog(nullptr, &runner_);
    EXPECT_EQ(dialog.sizeCombo->itemText(dialog.sizeCombo->currentActionCode()), QStringLiteral("720x576 p"));
    EXPECT_EQ(dialog.bitdepthCombo->currentActionCode(), 0);
    dialog.startButton->click();
    ASSERT_TRUE(waitUntil([&] { return !runner_.isRunning(); }));
    EXPECT_TRUE(dialog.bestFound());
    EXPECT_TRUE(dialog.acceptButton->isEnabled());
    EXPECT_EQ(dialog.progressBar->value(), 100);
    const QString label = dialog.bestParametersLabel->text();
    // The speed depends on the machine, so only its form is checked; `e` and `+` admit exponent
    // notation.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Best combination: [12] cores? - [0-9.e+]+ frames/sec$"))
                    .match(label)
                    .hasMatch())
        << qPrintable(label);
    const QString log = dialog.logTextEdit->toPlainText();
    // Both thread counts must appear in the log, whichever of them wins.
    EXPECT_TRUE(log.contains(QStringLiteral("1 core"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("2 cores"))) << qPrintable(log);
    dialog.acceptButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace brelka
