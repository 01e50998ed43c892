// The "Advanced GPU Settings" dialog on a started application layer: the check boxes with
// and without Metal, the saved values and the running ones, the restart message, Escape,
// the wait for the GPU-initialisation semaphore and the log.
#include "ui/dialogs/gpu_detection_log_dialog.h"

#include "app/application.h"
#include "app/settings/settings_stores.h"
#include "app/settings/system_semaphore.h"
#include "engine/gpu/gpu_layer.h"
#include "platform/process_info.h"
#include "ui/support/box_answerer.h"
#include "ui/support/qt_warning_scope.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace brelka {
namespace {

// Drives the advanced GPU dialog with clicks on a real application layer that believes it runs on
// a chosen system version. A fixture test calls start() before it builds a dialog, since the
// version decides whether a Metal box exists. Two sets of values are kept apart throughout: those
// saved in the settings file, which closing the dialog writes, and those the process runs with,
// which stay as they were. The last test does without the application layer altogether.
class SystemVersion final : public platform::ProcessInfo {
public:
    explicit SystemVersion(int major) : major_(major) {}
    bool answersOperatingSystemVersion() const override { return true; }
    // Major 11 reports 11.0.7 and major 10 reports 10.15.7.
    platform::OperatingSystemVersion operatingSystemVersion() const override { return {major_, major_ > 10 ? 0 : 15, 7}; }

private:
    int major_;
};

using test::BoxAnswerer;

// The application layer started with its settings in a temporary folder, on a system of
// the given major version.
class GpuSettings : public ::testing::Test {
protected:
    // Called by the tests and not from SetUp(), because each picks its own system version. The
    // version and the settings folder are in place before the options are created and the layer
    // starts.
    void start(int systemMajor) {
        previousInfo_ = platform::setProcessInfo(std::make_unique<SystemVersion>(systemMajor));
        qputenv(kSettingsFolderVariable, QFile::encodeName(folder_.path()));
        OptionsSharingKeys keys;
        // The process id keeps test processes running side by side from sharing memory or a
        // semaphore.
        const QString tag = QStringLiteral("BrelkaTest-%1-gpulog").arg(getpid());
        keys.sharedMemory = tag + QStringLiteral(".shmem");
        keys.semaphore = tag + QStringLiteral(".sema");
        createApplicationOptions(keys);
        startUp();
        started_ = true;
    }
    void TearDown() override {
        // Nothing is undone for a test that never got through start(). Otherwise the layer stops
        // first, and the real process information comes back last.
        if (started_) {
            shutDown(true);
            destroyApplicationOptions();
            qunsetenv(kSettingsFolderVariable);
            platform::setProcessInfo(std::move(previousInfo_));
        }
    }
    // The saved value in the settings file, read back from the file; invalid when absent.
    QVariant savedInFile(const char* key) const {
        QSettings file(folder_.path() + QStringLiteral("/Settings.ini"), QSettings::IniFormat);
        return file.value(QLatin1String(key));
    }
    // Clicks the button without running the dialog modally; the result can be read as soon as this
    // returns. It relies on Close being the first button.
    static void close(GPUDetectionLogDialog& dialog) { dialog.buttonBox->buttons().front()->click(); }

    test::QtWarningScope warnings_;
    // Destroyed with the fixture, after TearDown(), so the folder still exists while the layer
    // shuts down.
    QTemporaryDir folder_;
    std::unique_ptr<platform::ProcessInfo> previousInfo_;
    bool started_ = false;
};

TEST_F(GpuSettings, WithoutMetalOnlyTheOpenCLBoxAndTheOneSentenceNote) {
    start(10);
    GPUDetectionLogDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Advanced GPU Settings"));
    // Without Metal the box is not created at all, so code using this pointer has to expect null.
    EXPECT_EQ(dialog.metalCheckBox, nullptr);
    EXPECT_EQ(dialog.findChildren<QCheckBox*>().size(), 1);
    EXPECT_TRUE(dialog.openCLCheckBox->isChecked());  // saved OpenCL support defaults to on
    EXPECT_EQ(dialog.noteLabel->text(), QStringLiteral("Disabling GPU support may help in case of an unstable GPU "
                                                       "driver or a problem with loading Brelka Video in host "
                                                       "application."));
    EXPECT_EQ(dialog.logEdit->toPlainText(), QString::fromStdString(gpuDetectionLog()));
    EXPECT_TRUE(dialog.logEdit->isReadOnly());
    ASSERT_EQ(dialog.buttonBox->buttons().size(), 1);
    EXPECT_EQ(dialog.buttonBox->buttons().front()->text(), QStringLiteral("Close"));
    QTest::mouseClick(dialog.openCLCheckBox, Qt::LeftButton);
    EXPECT_FALSE(dialog.openCLCheckBox->isChecked());
    EXPECT_EQ(dialog.findChildren<QCheckBox*>().size(), 1);
}

// Not the behaviour of an exclusive button group, which would refuse to clear its checked button:
// the third click clears Metal and leaves OpenCL off as well.
TEST_F(GpuSettings, WithMetalTheBoxesExcludeEachOtherAndMayBothBeOff) {
    start(11);
    GPUDetectionLogDialog dialog(nullptr);
    ASSERT_NE(dialog.metalCheckBox, nullptr);
    EXPECT_FALSE(dialog.openCLCheckBox->isChecked());
    EXPECT_TRUE(dialog.metalCheckBox->isChecked());
    EXPECT_TRUE(dialog.noteLabel->text().startsWith(
        QStringLiteral("AMD GPUs may be utilized via either OpenCL or Metal: choose the preferred option above.\n")));
    EXPECT_TRUE(dialog.noteLabel->text().endsWith(QStringLiteral("host application.")));
    QTest::mouseClick(dialog.openCLCheckBox, Qt::LeftButton);
    EXPECT_TRUE(dialog.openCLCheckBox->isChecked());
    EXPECT_FALSE(dialog.metalCheckBox->isChecked());
    QTest::mouseClick(dialog.metalCheckBox, Qt::LeftButton);
    EXPECT_TRUE(dialog.metalCheckBox->isChecked());
    EXPECT_FALSE(dialog.openCLCheckBox->isChecked());
    QTest::mouseClick(dialog.metalCheckBox, Qt::LeftButton);
    EXPECT_FALSE(dialog.metalCheckBox->isChecked());
    EXPECT_FALSE(dialog.openCLCheckBox->isChecked());
}

TEST_F(GpuSettings, CloseSavesAndTellsAboutTheRestartOnlyForChangedValues) {
    start(11);
    BaseOptions& options = *applicationOptions();
    // Taken before any dialog is closed, so the later checks can tell a changed running value from
    // a changed saved one. Index 1 is OpenCL and 2 is Metal.
    const bool runningOpenCL = options.isGpuApiEnabled(1), runningMetal = options.isGpuApiEnabled(2);
    {
        // Set up before the dialog closes, so that a message box would be answered and recorded.
        // Each visit has its own, which starts its count at zero.
        BoxAnswerer boxes;
        GPUDetectionLogDialog dialog(nullptr);
        close(dialog);
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The values the process started with, saved again.
    EXPECT_EQ(savedInFile("EnableOpenCLSupport").toInt(), runningOpenCL ? 1 : 0);
    EXPECT_EQ(savedInFile("EnableMetalSupport").toInt(), runningMetal ? 1 : 0);
    {
        BoxAnswerer boxes;
        GPUDetectionLogDialog dialog(nullptr);
        // This one click changes two values, OpenCL to on and Metal to off, yet a single message
        // is expected.
        QTest::mouseClick(dialog.openCLCheckBox, Qt::LeftButton);
        close(dialog);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts.front(), QString::fromLatin1(kGpuSettingsRestartMessage));
    }
    EXPECT_EQ(savedInFile("EnableOpenCLSupport").toInt(), 1);
    EXPECT_EQ(savedInFile("EnableMetalSupport").toInt(), 0);
    // The running values stay.
    EXPECT_EQ(options.isGpuApiEnabled(1), runningOpenCL);
    EXPECT_EQ(options.isGpuApiEnabled(2), runningMetal);
    // Every later visit shows the saved values and, closing with them, the message again.
    BoxAnswerer boxes;
    // Nothing is clicked on this visit, yet the message returns: the saved values are compared
    // with the running ones, not with what the dialog showed when it opened.
    GPUDetectionLogDialog later(nullptr);
    EXPECT_TRUE(later.openCLCheckBox->isChecked());
    close(later);
    EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(GpuSettings, EscapeSavesNothing) {
    start(10);
    GPUDetectionLogDialog dialog(nullptr);
    dialog.show();
    QTest::mouseClick(dialog.openCLCheckBox, Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Asks whether the key exists, because toInt() on a missing value gives 0, just like a saved
    // "off".
    EXPECT_FALSE(savedInFile("EnableOpenCLSupport").isValid());
}

TEST_F(GpuSettings, CloseWaitsWhileAnotherHolderKeepsTheSemaphore) {
    start(10);
    GPUDetectionLogDialog dialog(nullptr);
    QTest::mouseClick(dialog.openCLCheckBox, Qt::LeftButton);
    // Makes the main thread wait until the other thread holds the semaphore. Without it the dialog
    // could get there first and there would be nothing to wait for.
    std::promise<void> held;
    std::atomic<bool> released{false};
    std::thread holder([&] {
        SystemSemaphore other(gpuInitSemaphoreName(), 1);
        ASSERT_TRUE(other.acquire(5000));
        held.set_value();
        // Gives close() time to reach the semaphore while it is still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Set before the release: once the dialog obtains the semaphore the flag is already true,
        // so finding it false means the dialog did not wait.
        released = true;
        other.release();
    });
    held.get_future().wait();
    BoxAnswerer boxes;
    close(dialog);
    EXPECT_TRUE(released.load());
    holder.join();
    // The box started checked and was clicked once, so 0 shows that the save still took place
    // after the wait.
    EXPECT_EQ(savedInFile("EnableOpenCLSupport").toInt(), 0);
}

// Uses no fixture, so no options exist and the OpenCL box starts unchecked, unlike the default in
// the tests above. Closing must still work and accept the dialog.
TEST(GpuSettingsLog, AnEmptyLogIsShownAsItIs) {
    // No GPU start in this process yet: the log is empty, and there are no preferences.
    ASSERT_TRUE(gpuDetectionLog().empty());
    GPUDetectionLogDialog dialog(nullptr);
    EXPECT_TRUE(dialog.logEdit->toPlainText().isEmpty());
    EXPECT_FALSE(dialog.openCLCheckBox->isChecked());
    dialog.buttonBox->buttons().front()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace brelka
