// The scripted user: a person at the effect's editor window, played by the stand-in host.
// Armed before a press or dialog command that may open the editor, it waits (inside the
// toolkit application the effect creates) for the editor window to show, then runs its steps
// one after the other with real mouse clicks on visible, enabled widgets found by their
// object names. It answers the editor's message boxes as a careful person would: "Use the
// small area" and "Continue building profile" go on; any other box is closed with its default
// button and ends the script with its text. A step that does not finish within its time-out,
// or a box that ends the script, cancels the editor (its cancel button, or closing the
// window). Nothing in the effect knows it is driven.
//
// The widgets it uses are the editor's contract: the window "filtrationTaskEditorForm", the
// tabs "modeTabs" (with the tabs "Prepare Noise Profile" and "Adjust and Preview"), the
// buttons "autoProfileButton", "applyButton" and "cancelButton".
//
// Main (user-interface) thread only.
#pragma once

#include <string>
#include <vector>

namespace brelka::standin {

struct ScriptStep {
    enum class Kind { AutoProfile, AutoProfileCurrent, WaitProfile, Apply, Cancel, Screenshot };
    Kind kind = Kind::AutoProfile;
    std::string name;  // the picture's name of a screenshot step
};

// "auto-profile,wait-profile,apply": steps separated by commas; "screenshot:NAME" with a
// name of letters, digits, '-' and '_'. Throws HostError naming the bad step.
std::vector<ScriptStep> parseEditorScript(const std::string& text);
// The step as the script spells it.
std::string stepText(const ScriptStep& step);

struct EditorScript {
    std::vector<ScriptStep> steps;
    double stepTimeoutSeconds = 180;
    // Where the window's pictures go: after every step when set; "screenshot:NAME" writes
    // NAME.png here (or into the working folder without it).
    std::string screenshotsFolder;
};

// What became of an armed script.
struct ScriptOutcome {
    bool editorShown = false;
    bool finished = false;  // every step done
    std::string failedStep;  // the step that failed (or "editor" when it never showed)
    std::string message;     // why: a box's text or the time-out
    std::vector<std::string> notes;  // the boxes answered on the way, with their texts
    std::vector<std::string> pictures;  // files written
};

// Arms the script for the next toolkit application made in this process (or the one that
// exists). One script at a time; arming again replaces a script that has not started.
void armScriptedUser(const EditorScript& script);
bool scriptedUserArmed();
// Whether the armed script has met a toolkit application (its editor may have shown).
bool scriptedUserAttached();
// The outcome of the armed script, disarming it. A script whose editor never showed comes
// back with failedStep "editor" and the last box's text (or "the editor window did not
// open").
ScriptOutcome takeScriptOutcome();
// Whether the scripted user answers message boxes itself (the host's own notice answering
// then leaves them alone).
bool scriptedUserAnswersBoxes();

}  // namespace brelka::standin
