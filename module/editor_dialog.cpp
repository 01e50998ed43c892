#include "module/editor_dialog.h"

#include "app/dialogs/native_application.h"
#include "host/tasks/editor_runner.h"
#include "host/tasks/zk_task.h"
#include "platform/appkit/shared_application.h"
#include "ui/common/message_boxes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>

#include <climits>

namespace brelka {

namespace {

constexpr int kProgressShownAfterMs = 500;

QPointer<QProgressDialog>& progressWindow() {
    static QPointer<QProgressDialog> window;
    return window;
}

int clampedInt(int64_t value) { return int(std::clamp<int64_t>(value, 0, INT_MAX)); }

}  // namespace

void openDialogApplication() {
    platform::appkit::NativeWindow* window = platform::appkit::sharedApplication().keyWindow();
    openApplication(window != nullptr ? static_cast<void*>(&window->contentView()) : nullptr, {});
}

void closeDialogApplication() {
    closeWaitProgress();
    closeApplication();
}

void startWaitProgress(int64_t maximum) {
    closeWaitProgress();
    if (QCoreApplication::instance() == nullptr) return;
    auto* window = new QProgressDialog(QStringLiteral("Waiting for frames..."), QStringLiteral("Cancel"), 0,
                                       clampedInt(maximum));
    window->setWindowTitle(QStringLiteral("Brelka Video"));
    window->setWindowModality(Qt::ApplicationModal);
    window->setMinimumDuration(kProgressShownAfterMs);
    window->setAutoReset(false);
    window->setAutoClose(false);
    window->setValue(0);
    progressWindow() = window;
}

void setWaitProgress(int64_t value) {
    if (QProgressDialog* window = progressWindow()) window->setValue(clampedInt(value));
}

bool waitProgressCancelled() {
    QProgressDialog* window = progressWindow();
    if (window == nullptr) return false;
    // A press of Cancel since the last value is handled here.
    QCoreApplication::processEvents();
    return window->wasCanceled();
}

void closeWaitProgress() {
    QProgressDialog* window = progressWindow();
    if (window == nullptr) return;
    window->close();
    delete window;
}

void showDialogInformation(const std::string& utf8Text) {
    if (QCoreApplication::instance() == nullptr) return;
    showInformation(utf8Text);
}

void runEditorSession(EditorSession& session) {
    session.applied = false;
    ZkTask task;
    ZkTask::Frames frames{};
    std::copy(session.frames.begin(), session.frames.end(), frames.begin());
    task.setVideoFrames(frames);
    if (session.profile != nullptr)
        task.currentProfile().setProfile(*session.profile, QString::fromStdString(session.profileName));
    if (session.settings != nullptr)
        task.currentPreset().setPreset(*session.settings, QString::fromStdString(session.presetName));
    task.setEditorValues(0, int64_t(session.startPage));
    runEditor(task);
    if (task.appliedFlag() == 0) return;
    session.applied = true;
    session.appliedProfile.assign(task.currentProfile().profile);
    session.appliedSettings = task.currentPreset().current;
    session.appliedProfileName = task.currentProfile().name.toStdString();
    session.appliedPresetName = task.currentPreset().name.toStdString();
}

}  // namespace brelka
