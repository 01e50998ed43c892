// The stand-in host's scripted user against a small stand-in editor window with the editor's
// widget names: the steps with real clicks, the boxes it goes on with and the ones that end
// the script, the step time-out, the pictures, an application without an editor, and the
// script's spelling on the command line.
#include "tools/host/scripted_user.h"

#include "tools/host/host_error.h"
#include "tools/host/host_options.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace brelka::standin {
namespace {

// What the stand-in editor does when Auto Profile is clicked.
enum class AutoProfileAnswer { Builds, AsksSmallArea, NoUniformArea, NeverFinishes };

// The editor's contract in miniature: the window, the mode tabs, Auto Profile, Apply and
// Cancel. Auto Profile disables the tabs and Apply while its job runs (100 ms), then enables
// them and the "Adjust and Preview" tab (or, finding no area, shows its box instead).
class StandInEditor : public QWidget {
public:
    explicit StandInEditor(AutoProfileAnswer answer) : answer_(answer) {
        setObjectName(QStringLiteral("filtrationTaskEditorForm"));
        auto* layout = new QVBoxLayout(this);
        tabs = new QTabWidget(this);
        tabs->setObjectName(QStringLiteral("modeTabs"));
        auto* profilePage = new QWidget;
        auto* autoProfile = new QPushButton(QStringLiteral("Auto Profile"), profilePage);
        autoProfile->setObjectName(QStringLiteral("autoProfileButton"));
        (new QVBoxLayout(profilePage))->addWidget(autoProfile);
        tabs->addTab(profilePage, QStringLiteral("Prepare Noise Profile"));
        tabs->addTab(new QWidget, QStringLiteral("Adjust and Preview"));
        // Only a profile job that ends with an area enables this second tab, so it tells a built
        // profile from a failed search, which leaves it disabled.
        tabs->setTabEnabled(1, false);
        layout->addWidget(tabs);
        apply = new QPushButton(QStringLiteral("Apply"), this);
        apply->setObjectName(QStringLiteral("applyButton"));
        layout->addWidget(apply);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        layout->addWidget(cancel);
        // The clicked signal carries no keyboard modifiers, so they are read from the mouse press
        // on its way to the button. Presses on Apply or Cancel are not filtered and leave
        // pressModifiers alone.
        autoProfile->installEventFilter(this);
        connect(autoProfile, &QPushButton::clicked, this, &StandInEditor::onAutoProfile);
        connect(apply, &QPushButton::clicked, this, [this] { close("applied"); });
        connect(cancel, &QPushButton::clicked, this, [this] { close("cancelled"); });
        resize(400, 300);
    }

    QTabWidget* tabs = nullptr;
    QPushButton* apply = nullptr;
    QString ending;
    Qt::KeyboardModifiers pressModifiers;
    QString boxAnswer;

protected:
    // The base class answers false, so the press goes on to the button and still counts as a
    // click. The cast is valid because a MouseButtonPress event is a QMouseEvent.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) pressModifiers = static_cast<QMouseEvent*>(event)->modifiers();
        return QWidget::eventFilter(watched, event);
    }

private:
    // AsksSmallArea first holds a modal box and goes on only when its small-area button was
    // clicked; NeverFinishes stops halfway; the rest complete through a timer after the click has
    // returned.
    void onAutoProfile() {
        if (answer_ == AutoProfileAnswer::AsksSmallArea) {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Confirm"),
                            QMessageBox::NoButton, this);
            box.setInformativeText(QStringLiteral("Brelka Video could only find a small uniform area."));
            QPushButton* small = box.addButton(QStringLiteral("Use the &small area"), QMessageBox::AcceptRole);
            box.addButton(QMessageBox::Cancel);
            // exec() spins its own event loop, so timers still fire and the scripted user can
            // answer the box while this handler is held here.
            box.exec();
            boxAnswer = box.clickedButton() == small ? QStringLiteral("small") : QStringLiteral("cancel");
            if (box.clickedButton() != small) return;
        }
        // The Auto Profile button lives inside the tabs, so disabling them also keeps a second
        // click from starting another job. Cancel stays enabled throughout.
        tabs->setEnabled(false);
        apply->setEnabled(false);
        if (answer_ == AutoProfileAnswer::NeverFinishes) return;
        // The editor is the timer's context object, so the callback is dropped if the window is
        // destroyed before the 100 ms are over.
        QTimer::singleShot(100, this, [this] {
            tabs->setEnabled(true);
            apply->setEnabled(true);
            if (answer_ == AutoProfileAnswer::NoUniformArea) {
                // The search ends without an area: the box shows once the job is over.
                QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                                QStringLiteral("Information"), QMessageBox::Ok, this);
                box.setInformativeText(QStringLiteral("Brelka Video cannot automatically find a uniform area."));
                box.exec();
                return;
            }
            tabs->setTabEnabled(1, true);
        });
    }
    // Records the ending, then hides the window instead of deleting it, because runScript() still
    // reads its fields after the loop ends. The quit waits for the next turn of the event loop, so
    // the click finishes its handling first.
    void close(const char* how) {
        ending = QString::fromLatin1(how);
        hide();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    AutoProfileAnswer answer_;
};

// One toolkit application for one script, as the effect makes one around its dialog.
struct ScriptRun {
    ScriptOutcome outcome;
    QString ending;
    Qt::KeyboardModifiers pressModifiers;
    QString boxAnswer;
};

// Runs one script from arming to outcome, with its own QApplication in between. With withoutEditor
// set, no window is built and answer goes unused; the callable runs instead and has to quit the
// application itself, since no close() does so.
ScriptRun runScript(const std::string& steps, AutoProfileAnswer answer, double timeout = 20,
              const std::string& folder = {}, const std::function<void()>& withoutEditor = {}) {
    EditorScript script;
    script.steps = parseEditorScript(steps);
    script.stepTimeoutSeconds = timeout;
    script.screenshotsFolder = folder;
    armScriptedUser(script);
    ScriptRun run;
    {
        // Has to be set before the QApplication is built, which picks its platform plugin then;
        // offscreen needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they must outlive it; static storage
        // does that for every run.
        static int argc = 1;
        static char name[] = "scripted_user_test";
        static char* argv[] = {name, nullptr};
        QApplication application(argc, argv);
        // The guard is longer than the default 20 second step time-out, so a single stuck step is
        // reported by the script itself before this cuts the run off.
        QTimer::singleShot(30000, &application, &QCoreApplication::quit);  // never hangs
        // Declared after the application and so destroyed before it, as widgets must not outlive
        // their QApplication.
        std::unique_ptr<StandInEditor> editor;
        if (withoutEditor) {
            QTimer::singleShot(0, &application, withoutEditor);
        } else {
            editor = std::make_unique<StandInEditor>(answer);
            QObject::connect(editor->tabs, &QObject::destroyed, &application, &QCoreApplication::quit);
            editor->show();
        }
        application.exec();
        // The fields are copied here because the editor is gone once this block closes; the
        // outcome is taken only after the application has gone too.
        if (editor) {
            run.ending = editor->ending;
            run.pressModifiers = editor->pressModifiers;
            run.boxAnswer = editor->boxAnswer;
        }
    }
    run.outcome = takeScriptOutcome();
    return run;
}

TEST(ScriptedUser, BuildsWaitsAndApplies) {
    QTemporaryDir folder;
    const ScriptRun run = runScript("auto-profile,wait-profile,screenshot:built,apply", AutoProfileAnswer::Builds, 20,
                              folder.path().toStdString());
    EXPECT_TRUE(run.outcome.editorShown);
    EXPECT_TRUE(run.outcome.finished) << run.outcome.failedStep << ": " << run.outcome.message;
    EXPECT_EQ(run.ending, QStringLiteral("applied"));
    EXPECT_EQ(run.pressModifiers, Qt::NoModifier);
    // A picture after every step that leaves the window up, and the named one.
    const QStringList pictures = QDir(folder.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
    // The numbers follow the step's place in the script, and digits sort before letters, so
    // built.png comes last. The fourth step, apply, hides the window and leaves no picture.
    EXPECT_EQ(pictures, QStringList({"01-auto-profile.png", "02-wait-profile.png", "built.png"}));
    EXPECT_EQ(run.outcome.pictures.size(), 3u);
    EXPECT_GT(QFileInfo(folder.filePath("built.png")).size(), 0);
}

TEST(ScriptedUser, CurrentFrameIsAShiftClickAndTheSmallAreaIsAccepted) {
    const ScriptRun run = runScript("auto-profile-current,wait-profile,apply", AutoProfileAnswer::AsksSmallArea);
    EXPECT_TRUE(run.outcome.finished) << run.outcome.failedStep << ": " << run.outcome.message;
    EXPECT_EQ(run.pressModifiers, Qt::ShiftModifier);
    EXPECT_EQ(run.boxAnswer, QStringLiteral("small"));
    ASSERT_EQ(run.outcome.notes.size(), 1u);
    // The note is the button's text, without the ampersand that marks its shortcut key, then the
    // box's informative text.
    EXPECT_EQ(run.outcome.notes[0], "Use the small area: Brelka Video could only find a small uniform area.");
    EXPECT_EQ(run.ending, QStringLiteral("applied"));
}

// The box shows while the next step waits; it is named after the click that led to it.
TEST(ScriptedUser, AnyOtherBoxEndsTheScriptAndCancels) {
    const ScriptRun run = runScript("auto-profile,wait-profile,apply", AutoProfileAnswer::NoUniformArea);
    EXPECT_FALSE(run.outcome.finished);
    EXPECT_EQ(run.outcome.failedStep, "auto-profile");
    EXPECT_EQ(run.outcome.message, "Brelka Video cannot automatically find a uniform area.");
    EXPECT_EQ(run.ending, QStringLiteral("cancelled"));
}

TEST(ScriptedUser, AStepThatTakesTooLongCancels) {
    // The click step succeeds because the handler returns at once; it is the wait that uses up its
    // 1 second, so the wait is the step blamed.
    const ScriptRun run = runScript("auto-profile,wait-profile,apply", AutoProfileAnswer::NeverFinishes, 1);
    EXPECT_FALSE(run.outcome.finished);
    EXPECT_EQ(run.outcome.failedStep, "wait-profile");
    EXPECT_EQ(run.outcome.message, "timed out after 1 s");
    EXPECT_EQ(run.ending, QStringLiteral("cancelled"));
}

TEST(ScriptedUser, CancelStep) {
    // Cancel is enabled from the start, so no profile is needed. The ending is the same as after a
    // failed script; outcome.finished tells the two apart.
    const ScriptRun run = runScript("cancel", AutoProfileAnswer::Builds);
    EXPECT_TRUE(run.outcome.finished);
    EXPECT_EQ(run.ending, QStringLiteral("cancelled"));
}

TEST(ScriptedUser, ANoticeWithoutAnEditorEndsTheScriptWithItsText) {
    const ScriptRun run = runScript("auto-profile,apply", AutoProfileAnswer::Builds, 20, {}, [] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), QStringLiteral("Information"),
                        QMessageBox::Ok);
        box.setInformativeText(QStringLiteral("Brelka Video was not provided input frames."));
        box.exec();
        QCoreApplication::quit();
    });
    EXPECT_FALSE(run.outcome.editorShown);
    EXPECT_FALSE(run.outcome.finished);
    EXPECT_EQ(run.outcome.failedStep, "editor");
    EXPECT_EQ(run.outcome.message, "Brelka Video was not provided input frames.");
}

TEST(ScriptedUser, ArmedWithoutAnyApplication) {
    EditorScript script;
    script.steps = parseEditorScript("apply");
    armScriptedUser(script);
    EXPECT_TRUE(scriptedUserArmed());
    EXPECT_FALSE(scriptedUserAttached());
    // Taking the outcome also disarms the script, which matters because the armed state is shared
    // by the whole process: a script left behind could carry over into the next test.
    const ScriptOutcome outcome = takeScriptOutcome();
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.failedStep, "editor");
    EXPECT_FALSE(scriptedUserArmed());
}

TEST(ScriptedUser, ScriptSpelling) {
    const std::vector<ScriptStep> steps =
        parseEditorScript("auto-profile,auto-profile-current,wait-profile,apply,cancel,screenshot:after_build-2");
    std::string joined;
    for (const ScriptStep& step : steps) joined += (joined.empty() ? "" : ",") + stepText(step);
    EXPECT_EQ(joined, "auto-profile,auto-profile-current,wait-profile,apply,cancel,screenshot:after_build-2");
    // In turn: an empty script, a trailing comma, an empty step in the middle, a picture without a
    // name, a name with a slash, and a word that is no step.
    for (const char* bad : {"", "auto-profile,", "apply,,cancel", "screenshot:", "screenshot:a/b", "wait"}) {
        EXPECT_THROW(parseEditorScript(bad), HostError) << bad;
    }

    const CommandLine line = parseCommandLine({"--module", "m.so", "--input", "in", "--editor-script",
                                               "auto-profile,wait-profile,apply", "--step-timeout", "5",
                                               "--screenshots", "shots"});
    EXPECT_EQ(line.options.editorScript.steps.size(), 3u);
    EXPECT_EQ(line.options.editorScript.stepTimeoutSeconds, 5.0);
    EXPECT_EQ(line.options.editorScript.screenshotsFolder, "shots");
    EXPECT_EQ(parseCommandLine({"--module", "m", "--input", "i"}).options.editorScript.stepTimeoutSeconds, 180.0);
    EXPECT_THROW(parseCommandLine({"--module", "m", "--input", "i", "--step-timeout", "0"}), HostError);
    EXPECT_NE(usageText().find("--editor-script STEPS"), std::string::npos);
}

}  // namespace
}  // namespace brelka::standin
