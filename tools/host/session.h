// A whole host session over one clip, in a host's order: load the module, global setup,
// parameter setup, sequence setup (or resetup from a saved project), update-params-UI,
// renders of the chosen frames on one or several render threads with the user's button
// presses and dialog commands in between, saving the project (get-flattened copy, flatten
// and resetup), sequence setdown, global setdown, unload. brelka-host is a thin front end.
#pragma once

#include "platform/hostapi/suites.h"
#include "tools/host/clip_timing.h"
#include "tools/host/effect_host.h"
#include "tools/host/scripted_user.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace brelka::standin {

class Clip;
class FrameSink;

// Exit status of a session.
enum ExitStatus : int {
    kExitOk = 0,
    kExitHostProblem = 1,   // bad options, missing module, unreadable or mismatched frames
    kExitEffectError = 2,   // the effect answered an error code
    kExitRulesBroken = 3,   // the effect broke the rules of the host interface
    kExitUnfiltered = 4,    // with requireFiltered: frames came out as they went in
    kExitScriptFailed = 5,  // the editor script did not run to its end
};

// Why the effect passed frames through unchanged, as far as a host can tell: the effect
// shows a caption saying it is not ready, the layers are smaller than it filters, or
// neither (its processing is switched off, or its settings leave frames as they are).
enum class PassThroughCause { NotReady, BelowMinimumSize, ProcessingOff };
inline constexpr int kPassThroughCauses = 3;

// What the host knows of the effect to name the cause of a pass-through.
struct PassThroughRules {
    std::vector<std::string> notReadyCaptions;  // parameter names meaning "not ready"
    int32_t minimumSide = 0;                    // smaller layers are not filtered
    std::string notReadyHint;                   // appended to the not-ready warning
};

// A user action at a frame: pressing a button (a parameter index, or a word of its label
// or name such as "prepare"), opening the effect's dialog, or switching the system's
// appearance (`button` is "dark" or "light").
struct SessionEvent {
    enum class Kind { Press, Dialog, Appearance };
    Kind kind = Kind::Press;
    std::string button;
    int32_t frame = 0;
};

struct SessionOptions {
    std::string modulePath;
    std::string inputFolder;
    std::string outputFolder;   // empty: rendered frames are not written
    std::string outputFormat;   // "png", "jpg", "tif"; empty: the input's type
    int32_t outputBits = 0;     // 8 or 16; 0: 16 for 16-bit clips rendered in a deep format
    int32_t firstFrame = 0;     // clip frames to render (0-based, inclusive)
    int32_t lastFrame = -1;     // -1: the last frame of the clip
    ClipTiming timing;
    int32_t threads = 1;
    HostConfig host;
    std::string loadProject;    // restore the instance from this project file
    std::string saveProject;    // save the instance into this project file at the end
    platform::hostapi::FilterInstanceId instanceId = 0;
    std::vector<SessionEvent> events;
    // Played in the first editor window a press or dialog command opens (none when empty).
    EditorScript editorScript;
    bool keepGoing = false;     // go on rendering after a render error
    bool requireFiltered = false;  // frames passed through unchanged fail the session
    PassThroughRules passThrough;
    bool trace = false;         // print every command and its answer
    bool quiet = false;         // no progress and no summary
    bool terminal = false;      // progress is a bar redrawn on one line
    double progressInterval = 5;  // seconds between progress lines when not on a terminal
};

struct SessionResult {
    int exitCode = kExitOk;
    int32_t framesRendered = 0;
    double seconds = 0;        // time from the first render to the last frame written
    double renderSeconds = 0;  // time inside the effect's render calls, per render thread
    // Frames the effect passed through unchanged, by cause (PassThroughCause).
    std::array<int32_t, kPassThroughCauses> unfiltered{};
    std::vector<Issue> issues;
    // Every command the effect answered with an error, as "<command>: <code>".
    std::vector<std::string> effectErrors;
    // What became of the editor script (when there was one).
    ScriptOutcome script;
};

// The checks of the outputs that come before any work (runSession makes them too): the
// output folder is not the input folder or inside it, the project file can be written, the
// output folder exists (it is made when missing) and files can be made in it.
// Throws HostError.
void checkSessionOutputs(const SessionOptions& options);

// Runs a session over the clip in options.inputFolder, writing to options.outputFolder.
SessionResult runSession(const SessionOptions& options, std::ostream& log);
// Runs a session over a given clip and sink (sink may be null).
SessionResult runSession(const SessionOptions& options, const Clip& clip, FrameSink* sink,
                         std::ostream& log);

}  // namespace brelka::standin
