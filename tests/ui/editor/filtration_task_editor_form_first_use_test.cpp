// The editor window's first show on the fixture task: the first-use questions in their order
// (scan type, the unreadable default preset, the update notices, processing skipped) answered
// through their buttons, the scan-type change that waits for an idle preview manager, and the
// fitting of the window to the frame.
#include "ui/editor/filtration_task_editor_form.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "app/settings/settings_values.h"
#include "app/update_checker.h"
#include "app/update_request.h"
#include "host/tasks/preview_manager.h"
#include "ui/common/hooks.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_pages.h"
#include "ui/editor/viewer_frame.h"
#include "ui/editor/viewer_toolbar.h"
#include "tools/uiauto/ui_automation.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/views/zoom_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::EditorTask;
using test::TestEditorPages;

// Answers every dialog that shows: records its texts, ticks its check box when asked and
// presses the button with the given caption (the first answer for the first dialog, ...).
class DialogAnswers : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        QString informativeText;
    };
    DialogAnswers(QStringList buttons, bool tick = false) : buttons_(std::move(buttons)), tick_(tick) {
        qApp->installEventFilter(this);
    }
    ~DialogAnswers() override { qApp->removeEventFilter(this); }

    QList<Seen> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog == nullptr || event->type() != QEvent::Show || !dialog->isModal()) return false;
        Seen record{dialog->windowTitle(), QString(), QString()};
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            record.text = box->text();
            record.informativeText = box->informativeText();
            if (tick_ && box->checkBox() != nullptr) box->checkBox()->setChecked(true);
        }
        const QString caption = seen.size() < buttons_.size() ? buttons_[seen.size()] : QString();
        seen.append(record);
        QPointer<QDialog> guarded(dialog);
        QTimer::singleShot(0, this, [guarded, caption] {
            if (guarded == nullptr) return;
            for (QAbstractButton* button : guarded->findChildren<QAbstractButton*>()) {
                if (QString(button->text()).remove(QLatin1Char('&')) == caption && button->isVisible()) {
                    button->click();
                    return;
                }
            }
            guarded->reject();
        });
        return false;
    }

private:
    QStringList buttons_;
    bool tick_;
};

class FirstUseTest : public ::testing::Test {
protected:
    FirstUseTest() {
        // The background check never leaves the machine.
        writeString(*mainStore(), QLatin1String(kUpdateServiceUrlKey), QStringLiteral("http://127.0.0.1/"));
        options().lastUpdateCheckTime = QDateTime::currentMSecsSinceEpoch();
        options().fitWindowToFrame = false;
        options().showScanTypeDialog = true;
    }
    BrelkaVideoOptions& options() { return env_.options(); }
    // A window on a new task, shown, with its first-use questions asked.
    void open(const synthetic::TaskFramesOptions& frames = {}, bool readyProfile = true, int flags = 0) {
        window_.reset();
        task_ = EditorEnvironment::makeTask(frames, readyProfile);
        window_ = std::make_unique<FiltrationTaskEditorForm>(nullptr, task_.task.get(), flags);
        window_->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    EditorEnvironment env_;
    TestEditorPages pages_;
    EditorTask task_;
    std::unique_ptr<FiltrationTaskEditorForm> window_;
};

TEST_F(FirstUseTest, TheScanTypeQuestionComesFirstAndCanBeSilenced) {
    {
        DialogAnswers answers({QStringLiteral("Interlaced")});
        open({}, false, FiltrationTaskEditorForm::kShowScanTypeSelector);
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].title, "Brelka Video");
        EXPECT_EQ(answers.seen[0].text, "Please specify the scan type of the current video clip.");
        EXPECT_TRUE(answers.seen[0].informativeText.startsWith("Before building a noise profile please always check"));
    }
    EXPECT_EQ(window_->scanTypeButton->currentActionCode(0), FiltrationTaskEditorForm::kInterlaced);
    EXPECT_TRUE(options().showScanTypeDialog);

    // Not asked for a ready profile without the always-ask flag, nor for a single field.
    {
        DialogAnswers answers({});
        open({}, true, FiltrationTaskEditorForm::kShowScanTypeSelector);
        EXPECT_TRUE(answers.seen.isEmpty());
    }
    {
        DialogAnswers answers({QStringLiteral("Progressive")});
        open({}, true, FiltrationTaskEditorForm::kShowScanTypeSelector | kAskScanTypeAlways);
        EXPECT_EQ(answers.seen.size(), 1);
    }
    // "Do not ask again": the next window asks nothing.
    {
        DialogAnswers answers({QStringLiteral("Progressive")}, true);
        open({}, false, FiltrationTaskEditorForm::kShowScanTypeSelector);
        EXPECT_EQ(answers.seen.size(), 1);
    }
    EXPECT_FALSE(options().showScanTypeDialog);
    {
        DialogAnswers answers({});
        open({}, false, FiltrationTaskEditorForm::kShowScanTypeSelector);
        EXPECT_TRUE(answers.seen.isEmpty());
    }
}

TEST_F(FirstUseTest, AnUnreadableDefaultPresetFallsBackAndOffersThePreferences) {
    options().defPresetMethod = 1;
    options().defaultPreset = env_.settingsFolder() + QStringLiteral("/gone.kfp");
    int preferencesRuns = 0;
    UiHooks hooks = uiHooks();
    hooks.runPreferencesDialog = [&](QWidget*, int) {
        ++preferencesRuns;
        return false;
    };
    ScopedUiHooks scoped(hooks);
    DialogAnswers answers({QStringLiteral("Yes")});
    open();
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].informativeText,
              "Selected default preset cannot be loaded.\n\nSpecified file does not exist on the hard drive.\n\nWould "
              "you like to open Preferences window and select a different preset?");
    EXPECT_EQ(options().defPresetMethod, 0);
    EXPECT_TRUE(options().defaultPreset.isEmpty());
    EXPECT_EQ(preferencesRuns, 1);
}

TEST_F(FirstUseTest, UpdateNoticesFollowTheVersionsAndTheTimes) {
    int dialogs = 0;
    bool decline = false;
    UiHooks hooks = uiHooks();
    hooks.runUpdateAvailableDialog = [&](QWidget*, const QString& version, const QString&, const QString& address,
                                         bool) {
        ++dialogs;
        EXPECT_EQ(version, "5.10.0");
        EXPECT_EQ(address, "https://example.com/update");
        return decline;
    };
    ScopedUiHooks scoped(hooks);
    options().availableUpdateVer = QStringLiteral("5.10.0");
    options().availableUpdateAcquireUrl = QStringLiteral("https://example.com/update");
    options().lastAnnouncementShownTime = 0;
    open();
    MainMenu* menu = window_->mainMenu();
    EXPECT_TRUE(menu->updatesMenu->menuAction()->isVisible());
    EXPECT_TRUE(menu->updateToAction->isVisible());
    EXPECT_EQ(menu->updateToAction->text(), "&Update to 5.10.0");
    EXPECT_EQ(dialogs, 1);
    EXPECT_GT(options().lastAnnouncementShownTime, 0);
    // Not again within 48 hours.
    open();
    EXPECT_EQ(dialogs, 1);
    // After them it comes again; a declined version is not announced any more.
    options().lastAnnouncementShownTime -= 172800001;
    decline = true;
    open();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(options().lastSkippedAnnouncementVer, "5.10.0");
    options().lastAnnouncementShownTime = 0;
    open();
    EXPECT_EQ(dialogs, 2);

    // Another part count, or an address that is no web page: nothing is offered.
    for (const auto& [version, address] : {std::pair{"5.7", "https://example.com/update"},
                                           std::pair{"5.10.0", "file:///tmp/update.pkg"}}) {
        SCOPED_TRACE(version);
        options().availableUpdateVer = QLatin1String(version);
        options().availableUpdateAcquireUrl = QLatin1String(address);
        options().lastSkippedAnnouncementVer.clear();
        open();
        EXPECT_FALSE(window_->mainMenu()->updatesMenu->menuAction()->isVisible());
        EXPECT_EQ(dialogs, 2);
    }
}

TEST_F(FirstUseTest, TheBackgroundCheckRunsOncePerWeek) {
    options().availableUpdateVer.clear();
    const int64_t recent = QDateTime::currentMSecsSinceEpoch() - 1000;
    options().lastUpdateCheckTime = recent;
    open();
    EXPECT_EQ(options().lastUpdateCheckTime, recent);
    const int64_t old = QDateTime::currentMSecsSinceEpoch() - 604800001;
    options().lastUpdateCheckTime = old;
    open();
    EXPECT_GT(options().lastUpdateCheckTime, old);
}

TEST_F(FirstUseTest, SkippedProcessingAsksToReEnable) {
    options().setProcessingSkipped(true);
    DialogAnswers answers({QStringLiteral("Re-Enable")});
    open();
    ASSERT_GE(answers.seen.size(), 1);
    EXPECT_FALSE(options().processingSkipped());
    EXPECT_FALSE(window_->windowTitle().endsWith("(processing skipped)"));
}

TEST_F(FirstUseTest, AScanTypeWaitsForAnIdlePreviewManager) {
    open({}, true, FiltrationTaskEditorForm::kShowScanTypeSelector);
    PreviewManager* manager = window_->previewManager();
    // A frequency image of the filter-settings page keeps the manager busy for a while.
    window_->showPage(kPreviewPage);
    window_->page(kPreviewPage)->setViewerMode(ChannelYFreq, OnePlusThreeBottom);
    // The calculation started at once; its end arrives as a queued signal.
    ASSERT_GE(manager->state(), PreviewManager::BuildingFreqImage);
    bool otherHandled = false;
    window_->scanTypeButton->setCurrentActionCode(FiltrationTaskEditorForm::kInterlaced, 0);
    QTimer::singleShot(0, [&] { otherHandled = true; });
    QCoreApplication::processEvents();
    // Other events went on; the change waits while the manager is busy.
    EXPECT_TRUE(otherHandled);
    if (manager->state() >= PreviewManager::BuildingFreqImage) {
        EXPECT_NE(task_.task->workingImage()->field(), ImageField::Separated);
    }
    ASSERT_TRUE(uiauto::waitFor([&] { return task_.task->workingImage()->field() == ImageField::Separated; }, 20000));
    EXPECT_LT(manager->state(), PreviewManager::BuildingFreqImage);
}

TEST_F(FirstUseTest, AlphaDisplayStartsOnOnlyForAFrameWithAlpha) {
    task_ = EditorEnvironment::makeTask();
    // The working frame gets a fourth plane (its samples start at zero).
    ImageIO* frame = task_.task->workingImage();
    ASSERT_TRUE(frame->Allocate(frame->width(), frame->height(), frame->bitDepth(), frame->mono(), true));
    frame->InvalidateHashes();
    ASSERT_TRUE(frame->hasFourthPlane());
    window_ = std::make_unique<FiltrationTaskEditorForm>(nullptr, task_.task.get(), 0);
    window_->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ActionEx* alpha = window_->mainMenu()->alphaAction;
    EXPECT_TRUE(alpha->isVisible());
    EXPECT_TRUE(alpha->isChecked());
    EXPECT_TRUE(window_->currentPage()->viewerToolbar()->alphaButton->isChecked());

    // A frame without one: the item is hidden and switched off.
    open();
    alpha = window_->mainMenu()->alphaAction;
    EXPECT_FALSE(alpha->isVisible());
    EXPECT_FALSE(alpha->isChecked());
}

TEST_F(FirstUseTest, UpdateServerMessagesShowAsPlainText) {
    open();
    ASSERT_NE(updateChecker(), nullptr);
    QPointer<QMessageBox> shown;
    Qt::TextFormat format = Qt::RichText;
    QString text;
    struct Catch : QObject {
        std::function<void(QMessageBox*)> onShow;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (auto* box = qobject_cast<QMessageBox*>(watched); box != nullptr && event->type() == QEvent::Show)
                onShow(box);
            return false;
        }
    } catcher;
    catcher.onShow = [&](QMessageBox* box) {
        format = box->textFormat();
        text = box->text();
        QTimer::singleShot(0, box, &QMessageBox::accept);
    };
    qApp->installEventFilter(&catcher);
    emit updateChecker()->userMessageReceived(QStringLiteral("<b>Server</b> says"), QStringLiteral("Notice"),
                                              int(QMessageBox::Information));
    qApp->removeEventFilter(&catcher);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(text, "<b>Server</b> says");
}

TEST_F(FirstUseTest, TheWindowFitsTheFrameOnItsScreen) {
    options().fitWindowToFrame = true;
    synthetic::TaskFramesOptions frames;
    frames.width = 1000;
    frames.height = 720;
    frames.buildProfile = false;
    task_ = EditorEnvironment::makeTask(frames, false);
    window_ = std::make_unique<FiltrationTaskEditorForm>(nullptr, task_.task.get(), 0);
    // Off every screen: the fit brings it onto the primary one.
    window_->move(5000, 4000);
    window_->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(window_->frameGeometry().topLeft()));
    // The size of the highest level not above 1.0 that fits (or of the lowest when none does).
    const QSize decoration = window_->frameGeometry().size() - window_->size();
    const QSize least = window_->minimumSizeHint().expandedTo(window_->minimumSize());
    QSize expected;
    for (int level = ZoomView::zoomStepCount() - 1; level >= 0; --level) {
        if (ZoomView::zoomFactor(level) > 1.0) continue;
        expected = window_->windowSizeForZoom(ZoomView::zoomFactor(level)).expandedTo(least);
        if ((expected + decoration).width() <= area.width() && (expected + decoration).height() <= area.height()) break;
    }
    EXPECT_EQ(window_->size(), expected);
    // A smaller frame takes a higher level: the views' share of the window grows with it.
    EXPECT_GT(window_->windowSizeForZoom(1.0).width(), window_->windowSizeForZoom(0.5).width());

    // With the preference off nothing is resized.
    options().fitWindowToFrame = false;
    window_.reset();
    mainStore()->remove(QStringLiteral("JobWin"));
    mainStore()->remove(QStringLiteral("JobWin_v2"));
    task_ = EditorEnvironment::makeTask(frames, false);
    window_ = std::make_unique<FiltrationTaskEditorForm>(nullptr, task_.task.get(), 0);
    const QSize before = window_->size();
    window_->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->size(), before.expandedTo(window_->minimumSizeHint()));
}

}  // namespace
}  // namespace brelka
