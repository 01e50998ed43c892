// The plug-in module's dialog with a scripted editor and a scripted user, for the dialog
// test: the editor installed at load changes the task as the script says and closes (or runs
// the real editor window, in which the script does the same through the window), and
// an observer of the Qt application (installed in every application the dialog opens)
// records the progress window and the notices (which the stand-in host answers) and presses
// Cancel.
#include "app/dialogs/native_application.h"
#include "host/tasks/editor_runner.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/zk_task.h"
#include "platform/appkit/shared_application.h"
#include "ui/editor/filtration_task_editor_form.h"
#include "tests/host/dialog_module/dialog_script.h"

#include "app/application.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstring>

#define TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

DialogScript script;
DialogReport report;
void (*whileOpen)(void*) = nullptr;
void* whileOpenContext = nullptr;

bool applicationInHostView() {
    platform::appkit::NativeWindow* window = platform::appkit::sharedApplication().keyWindow();
    return window != nullptr && !window->contentView().subviews().empty();
}

void copyText(char* field, size_t size, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const size_t n = std::min(size - 1, size_t(bytes.size()));
    std::memcpy(field, bytes.constData(), n);
    field[n] = '\0';
}

class Observer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (auto* progress = qobject_cast<QProgressDialog*>(watched)) {
            if (event->type() == QEvent::ChildAdded && !seen_.contains(progress)) {
                seen_.insert(progress);
                ++report.progressWindows;
                report.openAtProgress = applicationInHostView() ? 1 : 0;
            } else if (event->type() == QEvent::Show) {
                ++report.progressShown;
                report.progressMaximum = progress->maximum();
                if (script.cancelWait) QMetaObject::invokeMethod(progress, "cancel", Qt::QueuedConnection);
            } else if (event->type() == QEvent::Close) {
                // Seen before the window handles it (closing resets its value).
                report.progressMaximum = progress->maximum();
                report.progressLastValue = progress->value();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(watched); box != nullptr && event->type() == QEvent::Show) {
            if (report.messageCount < 4) {
                QString text = box->informativeText();
                text.remove(QChar(0x200B));
                copyText(report.messages[report.messageCount], sizeof report.messages[0], text);
                ++report.messageCount;
            }
            // The stand-in host answers it.
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QSet<QObject*> seen_;
};

// Every application the dialog opens gets an observer.
void observeApplication() {
    auto* observer = new Observer(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(observer);
}

// What the script changes in the task the editor works on.
void changeTask(brelka::ZkTask& task) {
    if (script.temporalRadius > 0) {
        brelka::UserFilterParameters settings = task.currentPreset().current;
        settings.temporalRadius = script.temporalRadius;
        task.currentPreset().setCurrent(settings, false);
        task.currentPreset().name = QStringLiteral("Scripted preset");
    }
    if (script.changeProfile) {
        task.currentProfile().profile.setDeviceText("Scripted camera");
        task.currentProfile().profile.invalidateHash();
        task.currentProfile().name = QStringLiteral("Scripted camera.dnp");
    }
    if (script.toggleSkipped) {
        brelka::BrelkaVideoOptions* options = brelka::applicationOptions();
        if (options != nullptr) options->setProcessingSkipped(!options->processingSkipped());
    }
}

void scriptedEditor(brelka::ZkTask& task) {
    ++report.editorRuns;
    report.openAtEditor = applicationInHostView() ? 1 : 0;
    report.messagesAtEditor = report.messageCount;
    for (int i = 0; i < brelka::ZkTask::kFrameCount; ++i) {
        if (brelka::ZkTask::usableFrame(task.videoFrame(i))) ++report.usableFrames;
    }
    report.centralUsable = brelka::ZkTask::usableFrame(task.videoFrame(brelka::ZkTask::kCentralFrame)) ? 1 : 0;
    report.startPage = int32_t(task.startPage());
    report.temporalRadius = task.currentPreset().current.temporalRadius;
    report.profileHash = task.currentProfile().profile.contentHash();
    copyText(report.profileName, sizeof report.profileName, task.currentProfile().name);
    copyText(report.presetName, sizeof report.presetName, task.currentPreset().name);

    if (whileOpen != nullptr) whileOpen(whileOpenContext);
    if (script.realWindow) {
        // The user works in the real window: once it runs, the script changes its task and
        // presses one of its buttons.
        QTimer::singleShot(0, [] {
            auto* window = qobject_cast<brelka::FiltrationTaskEditorForm*>(brelka::currentEditorForm());
            if (window == nullptr || window->task() == nullptr) return;
            // Apply needs a ready profile: the user takes the generic one first.
            if (script.apply && !brelka::profileReady(window->task()->currentProfile().profile)) {
                window->task()->currentProfile().loadGenericProfile(false, 0);
                window->updateControlsState();
            }
            changeTask(*window->task());
            // A disabled Apply cannot be pressed: the user cancels then.
            const bool apply = script.apply && window->applyButton->isEnabled();
            (apply ? window->applyButton : window->cancelButton)->click();
        });
        brelka::runFiltrationTaskEditor(task);
        return;
    }
    changeTask(task);
    task.setEditorValues(script.apply ? 1 : 0, task.startPage());
}

const bool installed = [] {
    brelka::setRunEditorFunction(&scriptedEditor);
    qAddPreRoutine(&observeApplication);
    return true;
}();

}  // namespace

TEST_MODULE_EXPORT void dialogTestScript(const DialogScript* next) {
    script = *next;
    report = DialogReport();
}

TEST_MODULE_EXPORT void dialogTestReport(DialogReport* out) { *out = report; }

// Called while the scripted editor is open, before it changes the task.
TEST_MODULE_EXPORT void dialogTestWhileEditorOpen(void (*callback)(void*), void* context) {
    whileOpen = callback;
    whileOpenContext = context;
}
