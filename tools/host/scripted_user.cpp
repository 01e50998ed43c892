/*
 * Drives the effect's editor window from inside the Qt event loop, through one process-wide state
 * shared by the free functions and the user object. Arming stores the script and attaches a user
 * object to the application, at once or when one is constructed. That object filters application
 * events to notice the editor and message boxes, while a timer polls the current step until it
 * completes or its time runs out. Results gather in the shared outcome, which outlives the user
 * object; taking it disarms the script and stops a user that is still alive.
 */
#include "tools/host/scripted_user.h"

#include "tools/host/host_error.h"
#include "tools/uiauto/ui_automation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace brelka::standin {
namespace {

constexpr char kEditorWindow[] = "filtrationTaskEditorForm";
constexpr char kModeTabs[] = "modeTabs";
constexpr char kAutoProfileButton[] = "autoProfileButton";
constexpr char kApplyButton[] = "applyButton";
constexpr char kCancelButton[] = "cancelButton";
constexpr char kProfileTab[] = "Prepare Noise Profile";
constexpr char kAdjustTab[] = "Adjust and Preview";
// The box buttons a careful person presses to go on building.
constexpr const char* kGoOnButtons[] = {"Use the small area", "Continue building profile"};
constexpr int kPollMs = 20;

class ScriptedUser;

// Lives for the whole process, so a user destroyed together with its application can still leave
// its outcome here for takeScriptOutcome.
struct ScriptState {
    bool armed = false;
    EditorScript script;
    ScriptOutcome outcome;
    // The user made for the armed script (null before its application exists and after it).
    ScriptedUser* user = nullptr;
    // Stays true after the user object is gone, so a second application does not restart the same
    // script, and a lost editor can be told from an application that never came.
    bool attached = false;
    // Becomes the failure message when the application ends before the editor has shown, since the
    // last box probably says why.
    std::string lastBoxText;
};

ScriptState& state() {
    static ScriptState s;
    return s;
}

QString boxText(const QMessageBox* box) {
    QString text = box->informativeText();
    if (text.isEmpty()) text = box->text();
    text.remove(QChar(0x200B));  // break points the effect puts in for wrapping
    return text;
}

QTabWidget* modeTabs(QWidget* window) { return uiauto::find<QTabWidget>(QString::fromLatin1(kModeTabs), window); }

// Compares labels without their mnemonic marks, so "&Adjust and Preview" matches "Adjust and
// Preview". Returns -1 when no tab has the text.
int tabIndex(const QTabWidget* tabs, const char* text) {
    for (int i = 0; i < tabs->count(); ++i) {
        QString label = tabs->tabText(i);
        label.remove(QLatin1Char('&'));
        if (label == QLatin1String(text)) return i;
    }
    return -1;
}

bool usable(const QWidget* widget) { return widget != nullptr && widget->isVisible() && widget->isEnabled(); }

class ScriptedUser final : public QObject {
public:
    // The application is the parent, so it deletes this object when it goes. The step time-out is
    // rounded to milliseconds: 2.5 s becomes 2500.
    explicit ScriptedUser(QObject* application) : QObject(application) {
        const ScriptState& s = state();
        timeoutMs_ = qint64(std::llround(s.script.stepTimeoutSeconds * 1000.0));
        poll_.setInterval(kPollMs);
        connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
        clock_.start();
        overall_.start();
        poll_.start();
        application->installEventFilter(this);
    }

    // Reaching this with done_ unset means the application went away in mid-script, so the failure
    // is recorded here. After finish, fail or stop the outcome is left alone.
    ~ScriptedUser() override {
        ScriptState& s = state();
        if (!done_) {
            if (!started_) {
                s.outcome.failedStep = "editor";
                s.outcome.message = s.lastBoxText.empty() ? "the editor window did not open" : s.lastBoxText;
            } else {
                s.outcome.failedStep = currentStepText();
                s.outcome.message = "the editor window closed before the step finished";
            }
        }
        s.user = nullptr;
    }

    bool answersBoxes() const { return !done_; }

    // The host takes the outcome while the application still lives: the script ends here.
    void stop(ScriptOutcome& outcome) {
        if (!done_ && outcome.failedStep.empty()) {
            outcome.failedStep = started_ ? currentStepText() : std::string("editor");
            outcome.message = started_ ? "the editor window closed before the step finished"
                                       : "the editor window did not open";
        }
        // Keeps the destructor, which runs later, from writing a second result into the shared
        // state.
        done_ = true;
        poll_.stop();
    }

protected:
    // Only watches: each path ends in the base filter, so the widgets still get their events.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        if (done_) {
            // A script that ended before its editor showed still leaves that editor.
            if (!finished_ && !started_ && event->type() == QEvent::Show && isEditorWindow(widget)) {
                QPointer<QWidget> guarded(widget);
                QTimer::singleShot(0, this, [guarded] { leave(guarded); });
            }
            return QObject::eventFilter(watched, event);
        }
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                // Answered once the box runs its own loop, not inside its show call.
                QPointer<QMessageBox> guarded(box);
                QTimer::singleShot(0, this, [this, guarded] { answer(guarded); });
            } else if (!started_ && isEditorWindow(widget)) {
                window_ = widget;
                started_ = true;
                overall_.restart();  // from here every step has its own bound as well
                state().outcome.editorShown = true;
                QTimer::singleShot(0, this, [this] { startStep(); });
            }
        } else if (event->type() == QEvent::EnabledChange && widget == watchedTabs_ && !widget->isEnabled()) {
            // Noted from the event because a short job may disable and enable the tabs again
            // between two polls, which polling alone would miss.
            tabsWereDisabled_ = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isEditorWindow(const QWidget* widget) {
        return widget->isWindow() && widget->objectName() == QLatin1String(kEditorWindow);
    }
    // Leaves the editor as a person would: its cancel button, or closing the window.
    static void leave(const QPointer<QWidget>& window) {
        if (window.isNull()) return;
        if (!uiauto::click(uiauto::findWidget(QString::fromLatin1(kCancelButton), window))) window->close();
    }

    const std::vector<ScriptStep>& steps() const { return state().script.steps; }
    std::string currentStepText() const {
        return index_ < steps().size() ? stepText(steps()[index_]) : std::string("end");
    }

    void startStep() {
        if (done_) return;
        if (index_ >= steps().size()) {
            finish();
            return;
        }
        acted_ = false;
        clock_.restart();
        poll();
    }

    // Called by the timer and directly by startStep. The overall bound is checked first, so it
    // also ends a wait in which no editor has shown.
    void poll() {
        if (done_ || busy_) return;
        // The whole script, the wait for its editor included, has its bound.
        if (overall_.elapsed() > overallMs()) {
            fail(started_ ? currentStepText() : std::string("editor"),
                 started_ ? "the script's overall time-out passed" : "the editor window did not open in time");
            return;
        }
        if (!started_) return;
        if (window_.isNull()) return;  // the application goes; the destructor reports
        const ScriptStep& step = steps()[index_];
        // A click may open a box that runs its own event loop, in which the timer fires again.
        // This flag keeps such a nested poll from acting on the step a second time.
        busy_ = true;
        const bool complete = advance(step);
        busy_ = false;
        // A box answered during advance may already have failed the script; the step's own result
        // no longer counts then.
        if (done_) return;
        if (complete) {
            stepFinished(step);
        } else if (clock_.elapsed() > timeoutMs_) {
            fail(stepText(step), "timed out after " + seconds() + " s");
        }
    }

    std::string seconds() const {
        char text[32];
        std::snprintf(text, sizeof text, "%g", state().script.stepTimeoutSeconds);
        return text;
    }

    // Acts once the step's widgets are ready, then answers whether the step is complete.
    bool advance(const ScriptStep& step) {
        QWidget* window = window_.data();
        switch (step.kind) {
        case ScriptStep::Kind::AutoProfile:
        case ScriptStep::Kind::AutoProfileCurrent: {
            QTabWidget* tabs = modeTabs(window);
            // The click happens once per step. Until the profile page is current and the button is
            // usable the step just waits; later polls only look for the start of the job.
            if (!acted_) {
                QWidget* button = uiauto::findWidget(QString::fromLatin1(kAutoProfileButton), window);
                const bool onProfilePage = tabs != nullptr && tabs->currentIndex() == tabIndex(tabs, kProfileTab);
                if (!onProfilePage || !usable(button)) return false;
                watchedTabs_ = tabs;
                // Cleared before the click, so that a disabling seen in an earlier step does not
                // count as the start of this job.
                tabsWereDisabled_ = false;
                acted_ = true;
                // Both marks are set before the click, since a box may show while the click is
                // still running and answer() needs to know which step caused it.
                clickedStep_ = index_;
                const Qt::KeyboardModifiers modifiers =
                    step.kind == ScriptStep::Kind::AutoProfileCurrent ? Qt::ShiftModifier : Qt::NoModifier;
                uiauto::click(button, Qt::LeftButton, QPoint(), modifiers);
            }
            // The job has started when the mode tabs were disabled.
            return tabsWereDisabled_ || (tabs != nullptr && !tabs->isEnabled());
        }
        case ScriptStep::Kind::WaitProfile: {
            QTabWidget* tabs = modeTabs(window);
            // Enabled mode tabs alone are not enough: the adjust tab must be open to the user and
            // the apply button usable as well before the profile counts as ready.
            if (tabs == nullptr || !tabs->isEnabled()) return false;
            const int adjust = tabIndex(tabs, kAdjustTab);
            return adjust >= 0 && tabs->isTabEnabled(adjust) &&
                   usable(uiauto::findWidget(QString::fromLatin1(kApplyButton), window));
        }
        case ScriptStep::Kind::Apply:
        case ScriptStep::Kind::Cancel: {
            const char* name = step.kind == ScriptStep::Kind::Apply ? kApplyButton : kCancelButton;
            QWidget* button = uiauto::findWidget(QString::fromLatin1(name), window);
            if (!usable(button)) return false;
            acted_ = true;
            clickedStep_ = index_;
            uiauto::click(button);
            // Complete as soon as the click is delivered. The window may be closed by then, so
            // nothing here touches it afterwards.
            return true;
        }
        case ScriptStep::Kind::Screenshot:
            picture(step.name);
            return true;
        }
        return false;
    }

    // Takes the automatic picture before moving on. The number counts from 1, so a first step
    // gives "01-auto-profile.png". Explicit screenshot steps are left out, as they have just made
    // their own.
    void stepFinished(const ScriptStep& step) {
        const std::string& folder = state().script.screenshotsFolder;
        if (!folder.empty() && step.kind != ScriptStep::Kind::Screenshot) {
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "%02zu-", index_ + 1);
            picture(prefix + stepText(step));
        }
        ++index_;
        // The last step ends the script at once: apply and cancel close the window, and its
        // application may go before a posted call would run.
        if (index_ >= steps().size()) {
            finish();
            return;
        }
        // Posted rather than called, so the event loop can handle what the last step set off
        // before the next one starts.
        QTimer::singleShot(0, this, [this] { startStep(); });
    }

    // Does nothing when the window is gone or hidden, as after an apply that closed it. Only files
    // that were really saved are listed in the outcome.
    void picture(const std::string& name) {
        if (window_.isNull() || !window_->isVisible()) return;
        const std::string& folder = state().script.screenshotsFolder;
        const QString path = QDir(QString::fromStdString(folder.empty() ? std::string(".") : folder))
                                 .filePath(QString::fromStdString(name) + QStringLiteral(".png"));
        if (window_->grab().save(path)) state().outcome.pictures.push_back(path.toStdString());
    }

    // Presses the first go-on button the box offers and lets the script continue; a box with
    // neither button ends the script.
    void answer(const QPointer<QMessageBox>& box) {
        if (box.isNull() || done_) return;
        const QString text = boxText(box);
        state().lastBoxText = text.toStdString();
        for (const char* go : kGoOnButtons) {
            if (QAbstractButton* button = uiauto::messageBoxButton(box, QString::fromLatin1(go))) {
                state().outcome.notes.push_back(std::string(go) + ": " + text.toStdString());
                uiauto::click(button);
                return;
            }
        }
        state().outcome.notes.push_back("closed: " + text.toStdString());
        // The box is closed before fail() leaves the editor, so the editor is not asked to close
        // beneath an open box. The text was copied earlier, as the box may not survive this.
        closeBox(box);
        // A box answers a click: it is named after the step that clicked last (the build's
        // outcome shows while the next step waits), or the current one before any click.
        std::string step = "editor";
        // With "auto-profile,wait-profile", a box that shows during the wait finds index_ at 1 but
        // clickedStep_ at 0, so the failure is named "auto-profile".
        if (started_) step = clickedStep_ < steps().size() ? stepText(steps()[clickedStep_]) : currentStepText();
        fail(step, text.toStdString());
    }

    // Tries the default button, then the escape button; a box with neither is ended directly with
    // result 0.
    static void closeBox(QMessageBox* box) {
        if (QAbstractButton* button = box->defaultButton()) {
            button->click();
        } else if (QAbstractButton* escape = box->escapeButton()) {
            escape->click();
        } else {
            box->done(0);
        }
    }

    // The first failure wins. done_ is set before leaving the editor, because that click can bring
    // up further events and boxes, which the script must no longer handle.
    void fail(const std::string& stepName, const std::string& message) {
        if (done_) return;
        done_ = true;
        poll_.stop();
        ScriptOutcome& outcome = state().outcome;
        outcome.failedStep = stepName;
        outcome.message = message;
        leave(window_);
    }

    // Leaves the editor window as it is. finished_ tells this ending from a failed one, after
    // which eventFilter still dismisses an editor that shows late.
    void finish() {
        done_ = true;
        finished_ = true;
        poll_.stop();
        state().outcome.finished = true;
    }

    QPointer<QWidget> window_;
    QPointer<QWidget> watchedTabs_;
    QTimer poll_;
    // The bound of the wait for the editor (the effect waits for its frames first) and, from
    // its show, of the whole script: one step time-out per step and one more.
    qint64 overallMs() const { return timeoutMs_ * qint64(steps().size() + 1); }

    // Restarted for each step, while overall_ restarts once, when the editor shows.
    QElapsedTimer clock_;
    QElapsedTimer overall_;
    qint64 timeoutMs_ = 180000;
    bool finished_ = false;
    size_t index_ = 0;
    size_t clickedStep_ = SIZE_MAX;  // the last step that clicked; none yet
    bool started_ = false;
    bool done_ = false;
    bool acted_ = false;
    bool busy_ = false;
    bool tabsWereDisabled_ = false;
};

// Runs as a Qt start-up routine and also straight from armScriptedUser. The checks make a repeated
// call harmless: it attaches once per armed script, and only to a widget application.
void attachScriptedUser() {
    ScriptState& s = state();
    QCoreApplication* application = QCoreApplication::instance();
    if (!s.armed || s.attached || application == nullptr || qobject_cast<QApplication*>(application) == nullptr) {
        return;
    }
    s.attached = true;
    s.user = new ScriptedUser(application);
}

}  // namespace

// Cuts the text at commas: in "wait-profile,apply" the first word ends at 12 and the next runs
// from 13 to the end at 18. An empty word, from an empty text or a trailing comma, is refused as
// an unknown step.
std::vector<ScriptStep> parseEditorScript(const std::string& text) {
    std::vector<ScriptStep> steps;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string word = text.substr(start, end - start);
        ScriptStep step;
        if (word == "auto-profile") {
            step.kind = ScriptStep::Kind::AutoProfile;
        } else if (word == "auto-profile-current") {
            step.kind = ScriptStep::Kind::AutoProfileCurrent;
        } else if (word == "wait-profile") {
            step.kind = ScriptStep::Kind::WaitProfile;
        } else if (word == "apply") {
            step.kind = ScriptStep::Kind::Apply;
        } else if (word == "cancel") {
            step.kind = ScriptStep::Kind::Cancel;
        } else if (word.rfind("screenshot:", 0) == 0) {
            step.kind = ScriptStep::Kind::Screenshot;
            step.name = word.substr(11);
            bool plain = !step.name.empty();
            // The name becomes a file name in picture(), so path separators and dots are kept out.
            for (char c : step.name) {
                plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                  c == '-' || c == '_');
            }
            if (!plain) throw HostError("bad screenshot name in editor script step '" + word + "'");
        } else {
            throw HostError("unknown editor script step '" + word + "'");
        }
        steps.push_back(step);
        start = end + 1;
    }
    return steps;
}

// The reverse of parseEditorScript, also used for failure names and picture files; a new kind
// needs a case in both functions.
std::string stepText(const ScriptStep& step) {
    switch (step.kind) {
    case ScriptStep::Kind::AutoProfile: return "auto-profile";
    case ScriptStep::Kind::AutoProfileCurrent: return "auto-profile-current";
    case ScriptStep::Kind::WaitProfile: return "wait-profile";
    case ScriptStep::Kind::Apply: return "apply";
    case ScriptStep::Kind::Cancel: return "cancel";
    case ScriptStep::Kind::Screenshot: return "screenshot:" + step.name;
    }
    return "step";
}

void armScriptedUser(const EditorScript& script) {
    static std::once_flag registered;
    ScriptState& s = state();
    if (s.user != nullptr) return;  // a script runs: it keeps its steps
    s.armed = true;
    s.script = script;
    s.outcome = ScriptOutcome{};
    // Must be cleared before the attach call below, which does nothing for a script already marked
    // as attached.
    s.attached = false;
    s.lastBoxText.clear();
    // Registered once per process; later scripts rely on the same routine, which reads whatever
    // script is armed when it runs.
    std::call_once(registered, [] { qAddPreRoutine(&attachScriptedUser); });
    // An application that exists already gets the user now.
    attachScriptedUser();
}

bool scriptedUserArmed() { return state().armed; }

bool scriptedUserAttached() { return state().armed && state().attached; }

ScriptOutcome takeScriptOutcome() {
    ScriptState& s = state();
    // A copy, which stop() completes below; the shared outcome is then reset for the next script.
    ScriptOutcome outcome = s.outcome;
    if (s.armed && !s.attached) {
        outcome.failedStep = "editor";
        outcome.message = "the effect opened no editor";
    }
    if (s.user != nullptr) {
        // Its application lives on: the user stops and goes with the next event loop.
        s.user->stop(outcome);
        s.user->deleteLater();
    }
    s.armed = false;
    s.attached = false;
    s.outcome = ScriptOutcome{};
    return outcome;
}

// Turns false as soon as the script finishes or fails, even while the user object still exists.
bool scriptedUserAnswersBoxes() {
    const ScriptState& s = state();
    return s.armed && s.user != nullptr && s.user->answersBoxes();
}

}  // namespace brelka::standin
