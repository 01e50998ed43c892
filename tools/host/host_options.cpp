/*
 * Turns the program's arguments into a CommandLine and holds the help text that describes them.
 * parseCommandLine walks the arguments once, splits each into a name and perhaps a value with the
 * help of takesValue, and stores the value through a chain of name comparisons. Numbers go through
 * parseInteger, so range and syntax errors read alike. Bad input raises HostError at the first
 * problem found, while checks that concern several options wait until the loop has ended.
 */
#include "tools/host/host_options.h"

#include "tools/host/host_error.h"
#include "tools/host/scripted_user.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace brelka::standin {

namespace api = platform::hostapi;

namespace {

// Both bounds are inclusive, and the whole text must be the number. std::from_chars skips no
// blanks and takes no plus sign, and it stops at the first foreign character, so "12x" fails
// because ptr is not at the end. A number too large for int64_t comes back as an error code and
// gets the same message. Callers that cast the result to int32_t rely on max being small enough.
int64_t parseInteger(const std::string& option, const std::string& text, int64_t min, int64_t max) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        throw HostError("option " + option + " expects a whole number from " +
                        std::to_string(min) + " to " + std::to_string(max) + ", not \"" + text +
                        "\"");
    }
    return value;
}

// Adds to what earlier uses of the option left behind: "2" and then "5" records both calls, and
// "all" sets the flag without clearing recorded numbers. Counting starts at 1, so "0" is rejected.
void parseCounted(const std::string& option, const std::string& text, CountedFailure& failure) {
    if (text == "all") {
        failure.all = true;
        return;
    }
    failure.calls.insert(uint64_t(parseInteger(option, text, 1, std::numeric_limits<int32_t>::max())));
}

// Every option that takes a value.
const char* const kValueOptions[] = {
    "--module", "--input", "--output", "--output-format", "--output-depth", "--frames", "--fps",
    "--fields", "--threads", "--pixel-format", "--downsample", "--outside-frames",
    "--load-project", "--save-project", "--instance-id", "--press", "--dialog", "--appearance", "--appl-id",
    "--app-code", "--app-version", "--missing-suite", "--failing-release", "--fail-handle",
    "--fail-block", "--fail-checkout", "--profile", "--preset", "--progress", "--editor-script",
    "--step-timeout", "--screenshots",
};

// Expects the bare name, with any "=value" already cut off. A new option with a value needs an
// entry in kValueOptions as well as a branch in parseCommandLine: without the entry, "--name x"
// would reach its branch with an empty value and x would then be read as an option of its own.
bool takesValue(const std::string& option) {
    for (const char* known : kValueOptions) {
        if (option == known) return true;
    }
    return false;
}

}  // namespace

// Shorter codes are filled up with spaces on the right, so "AME" becomes "AME " with four
// characters. The length is counted in bytes, and letter case is kept. The fifth element of the
// array stays 0 and ends the string.
uint32_t parseFourCC(const std::string& text) {
    if (text.empty() || text.size() > 4) {
        throw HostError("a four-character code has one to four characters, not \"" + text + "\"");
    }
    char code[5] = {' ', ' ', ' ', ' ', 0};
    for (size_t i = 0; i < text.size(); ++i) code[i] = text[i];
    return api::fourCC(code);
}

// The raw string is returned exactly as written, with its indentation and line breaks. Quotes need
// no escape, but a closing parenthesis directly followed by a quote would end the literal. Nothing
// ties the text to the parser, so a changed option, range or default has to be changed here by
// hand too.
std::string usageText() {
    return R"(Usage: brelka-host --module FILE --input FOLDER [options]

Loads an effect module and runs it over a clip the way a video editing host does: global
setup, parameter setup, sequence setup (or resetup from a saved project), renders of the
clip's frames with neighbour frames checked out on the effect's request, the user's button
presses, saving the project (get-flattened copy, flatten, resetup), sequence setdown, global
setdown. Every answer of the effect and every use of the host's callbacks is checked.

Clip and output:
  --module FILE          the effect module (shared library exporting EntryPointFunc)
  --input FOLDER         the clip: numbered PNG, JPEG or TIFF files of one size, 8 or 16
                         bits, ordered by the last number in each name
  --output FOLDER        write the rendered frames here, named like the input frames
  --output-format TYPE   png, jpg or tif (default: the input's type)
  --output-depth BITS    8 or 16 (default: 16 for 16-bit clips rendered deep, else 8)
  --frames A-B           render clip frames A to B only (0-based, inclusive; A alone: one
                         frame); neighbours are still served from the whole clip
  --fps RATE             frame rate, N or N/D such as 30000/1001 (default 25)
  --fields ORDER         none, upper or lower: the clip is interlaced and each frame is
                         rendered as two fields, that field first (default none)

Rendering:
  --threads N            render threads working at once (default 1)
  --pixel-format FMT     auto, 8, 16 or float (default auto: a format the effect registered,
                         float for 16-bit clips when offered). 16 is the host's 16-bit ARGB
                         format; a format the effect did not register is used as is
  --downsample N         layers at 1/N of the clip's size, as at a reduced playback
                         resolution (in_data keeps the full size)
  --outside-frames MODE  a checkout outside the clip gets: edge (the nearest frame, default),
                         black (transparent black) or fail (error 4)
  --no-input-checks      do not hash input frames to catch writes into them (faster)
  --keep-going           keep rendering after a render error

Effect preferences (handed over in a temporary settings folder, removed afterwards):
  --profile FILE.dnp     the noise profile new instances take (make one with brelka-profile)
  --auto-profile         build the noise profile from the clip first, as brelka-profile does
                         (from its middle frame), and take that
  --preset FILE.kfp      the filter preset new instances take
  --require-filtered     fail (exit status 4) when frames come out unfiltered, for example
                         because no noise profile is ready

Project:
  --load-project FILE    restore the instance from a saved project (sequence resetup)
  --save-project FILE    save the instance into FILE at the end
  --instance-id N        the host's id of the instance (default 1001)

User actions (repeatable, in frame order):
  --press BUTTON@FRAME   press a button when the current time reaches FRAME (before the
                         frame is rendered); BUTTON is a parameter index or a word of the
                         button's label or name (prepare, build, adjust). A press that changes
                         a value renders the frame at once, then update-params-UI follows
  --dialog FRAME         send the dialog command at FRAME
  --appearance dark@FRAME, --appearance light@FRAME
                         switch the system's appearance at FRAME: sets (or removes) the user
                         default AppleInterfaceStyle and posts
                         AppleInterfaceThemeChangedNotification

Editor script (a person at the effect's editor window, played with real mouse clicks):
  --editor-script STEPS  steps, separated by commas, played in the first editor window a
                         press or dialog command opens: auto-profile (click Auto Profile:
                         the most noisy frame), auto-profile-current (Shift-click: the
                         current frame), wait-profile (until the profile is ready), apply,
                         cancel, screenshot:NAME (the window's picture NAME.png). Boxes that
                         ask whether to go on building are answered yes; any other box is
                         closed with its default button and ends the script
  --step-timeout S       seconds each step may take (default 180); a step that takes longer
                         or a box that ends the script cancels the editor
  --screenshots DIR      write the window's picture after every step into DIR (and the
                         screenshot steps' pictures)

Host identity:
  --appl-id CODE         the application id in in_data (default PrMr)
  --app-code CODE        the application code of the app-info suite: PPro, AME or PrEl
                         (default PPro)
  --app-version N        the application version of the app-info suite (default 15)

Failure injection (repeatable):
  --missing-suite NAME   acquiring suite NAME fails (for example "PF Pixel Format Suite")
  --failing-release NAME releasing suite NAME answers an error
  --no-basic-suite       in_data carries no basic suite
  --fail-handle N|all    the N-th handle allocation (counted from 1) answers null, or all
  --fail-block N|all     the N-th block allocation of the basic suite fails, or all
  --fail-checkout FRAME  checkouts of clip frame FRAME answer error 4

Other:
  --trace                print every command, its answer and the effect's callbacks
  --progress MODE        auto (default), bar or lines: a bar redrawn in place (frames done,
                         frames per second, time left), or a plain line every 5 seconds;
                         auto draws the bar when standard error is a terminal
  --quiet                no progress and no summary (warnings and errors still appear)
  --help                 this text
  --version              the program's version

Exit status: 0 success; 1 a problem of the host (options, module, frames, files); 2 the
effect answered an error (its code and message are printed); 3 the effect broke a rule of
the host interface (each is printed as "host check failed: ..."); 4 with --require-filtered,
frames came out unfiltered; 5 the editor script did not run to its end (the step and the
reason, such as a box's text, are printed). Frames the effect passes through unchanged are
always named in a warning with their count and cause.
)";
}

// args must not contain the program's own name, since an argument that is not an option is
// rejected. When an option that holds one value is repeated, the last one wins; the events and the
// failure sets collect all of theirs.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    SessionOptions& o = line.options;
    bool haveModule = false, haveInput = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        bool hasValue = false;
        // The rfind call with position 0 tests whether the argument starts with two dashes. The
        // split is at the first equals sign, so "--output=a=b" gives the option "--output" and the
        // value "a=b". The value has to be copied out before resize cuts it off.
        if (const size_t eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
            hasValue = true;
        }
        // hasValue is kept apart from the value's text so that "--output=" counts as an empty
        // value and does not swallow the next argument. A separate value is taken as it stands,
        // even if it begins with dashes, and ++i keeps the loop from reading it again as an
        // option.
        if (takesValue(option) && !hasValue) {
            if (i + 1 >= args.size()) throw HostError("option " + option + " needs a value");
            value = args[++i];
        } else if (!takesValue(option) && hasValue) {
            // An unknown name written with an equals sign also ends here, before the chain below
            // can call it unknown.
            throw HostError("option " + option + " takes no value");
        }

        if (option == "--help" || option == "-h") {
            // Parsing goes on after this, so a bad argument elsewhere on the line still raises an
            // error.
            line.help = true;
        } else if (option == "--version") {
            line.version = true;
        } else if (option == "--module") {
            o.modulePath = value;
            // Records that the option was given, whatever its value; the check after the loop
            // looks at this flag and not at the path.
            haveModule = true;
        } else if (option == "--input") {
            o.inputFolder = value;
            haveInput = true;
        } else if (option == "--output") {
            o.outputFolder = value;
        } else if (option == "--output-format") {
            // The longer spellings jpeg and tiff are accepted as well and stored as typed, so code
            // reading outputFormat has to know all five.
            if (value != "png" && value != "jpg" && value != "jpeg" && value != "tif" && value != "tiff") {
                throw HostError("--output-format is png, jpg or tif, not \"" + value + "\"");
            }
            o.outputFormat = value;
        } else if (option == "--output-depth") {
            o.outputBits = int32_t(parseInteger(option, value, 8, 16));
            // parseInteger has only ensured 8 to 16, so the values 9 to 15 are turned away here.
            if (o.outputBits != 8 && o.outputBits != 16) throw HostError("--output-depth is 8 or 16");
        } else if (option == "--frames") {
            const size_t dash = value.find('-');
            o.firstFrame = int32_t(parseInteger(option, value.substr(0, dash), 0, 1 << 30));
            // "10-20" has its dash at index 2 and gives 10 and 20. A lone "7" has no dash, so the
            // first substr returns the whole text and the range is 7 to 7. "-5" and "10-" leave an
            // empty part, which parseInteger rejects. The limit of 1 << 30 keeps both ends within
            // int32_t.
            o.lastFrame = dash == std::string::npos
                              ? o.firstFrame
                              : int32_t(parseInteger(option, value.substr(dash + 1), 0, 1 << 30));
            if (o.lastFrame < o.firstFrame) throw HostError("--frames: the range " + value + " is empty");
        } else if (option == "--fps") {
            const size_t slash = value.find('/');
            // "30000/1001" is kept as two whole numbers, so the rate stays exact, and "25" becomes
            // 25/1. A decimal such as "29.97" is refused because parsing stops at the point. The
            // lower bound of 1 rules out a zero denominator.
            o.timing.fpsNumerator = int32_t(parseInteger(option, value.substr(0, slash), 1, 1000000));
            o.timing.fpsDenominator =
                slash == std::string::npos ? 1
                                           : int32_t(parseInteger(option, value.substr(slash + 1), 1, 1000000));
        } else if (option == "--fields") {
            if (value == "none") o.timing.fieldOrder = FieldOrder::None;
            else if (value == "upper") o.timing.fieldOrder = FieldOrder::UpperFirst;
            else if (value == "lower") o.timing.fieldOrder = FieldOrder::LowerFirst;
            else throw HostError("--fields is none, upper or lower, not \"" + value + "\"");
        } else if (option == "--threads") {
            o.threads = int32_t(parseInteger(option, value, 1, 256));
        } else if (option == "--pixel-format") {
            // Zero stands for the automatic choice, so a later "auto" also undoes a format given
            // earlier on the line.
            if (value == "auto") o.host.renderFormat = 0;
            else if (value == "8") o.host.renderFormat = api::kPixelFormatArgb8;
            else if (value == "16") o.host.renderFormat = api::kPixelFormatArgb16;
            else if (value == "float") o.host.renderFormat = api::kPixelFormatArgbFloat;
            else throw HostError("--pixel-format is auto, 8, 16 or float, not \"" + value + "\"");
        } else if (option == "--downsample") {
            o.host.downsample = int32_t(parseInteger(option, value, 1, 64));
        } else if (option == "--outside-frames") {
            if (value == "edge") o.host.outsideFrames = OutsideFrames::Edge;
            else if (value == "black") o.host.outsideFrames = OutsideFrames::Black;
            else if (value == "fail") o.host.outsideFrames = OutsideFrames::Fail;
            else throw HostError("--outside-frames is edge, black or fail, not \"" + value + "\"");
        } else if (option == "--no-input-checks") {
            o.host.checkInputs = false;
        } else if (option == "--keep-going") {
            o.keepGoing = true;
        } else if (option == "--load-project") {
            o.loadProject = value;
        } else if (option == "--save-project") {
            o.saveProject = value;
        } else if (option == "--instance-id") {
            o.instanceId = int32_t(parseInteger(option, value, 1, std::numeric_limits<int32_t>::max()));
        } else if (option == "--press") {
            // The last @ separates the frame, so a button label may contain one itself: "a@b@12"
            // means button "a@b" at frame 12. A missing frame, as in "build@", passes this test
            // and is caught by parseInteger. The event keeps the default kind of SessionEvent,
            // whereas the dialog and appearance branches set theirs.
            const size_t at = value.rfind('@');
            if (at == std::string::npos || at == 0) {
                throw HostError("--press expects BUTTON@FRAME, not \"" + value + "\"");
            }
            SessionEvent event;
            event.button = value.substr(0, at);
            event.frame = int32_t(parseInteger(option, value.substr(at + 1), 0, 1 << 30));
            // Events of all three kinds share this list in the order they were typed; nothing here
            // sorts them by frame.
            o.events.push_back(event);
        } else if (option == "--dialog") {
            SessionEvent event;
            event.kind = SessionEvent::Kind::Dialog;
            event.frame = int32_t(parseInteger(option, value, 0, 1 << 30));
            o.events.push_back(event);
        } else if (option == "--appearance") {
            const size_t at = value.rfind('@');
            const std::string look = at == std::string::npos ? value : value.substr(0, at);
            // Without an @ the look is the whole value, so "dark" alone would pass the name test;
            // the first condition is what rejects it.
            if (at == std::string::npos || (look != "dark" && look != "light")) {
                throw HostError("--appearance expects dark@FRAME or light@FRAME, not \"" + value + "\"");
            }
            SessionEvent event;
            event.kind = SessionEvent::Kind::Appearance;
            // The button field carries the look for this kind of event, so its meaning depends on
            // kind.
            event.button = look;
            event.frame = int32_t(parseInteger(option, value.substr(at + 1), 0, 1 << 30));
            o.events.push_back(event);
        } else if (option == "--appl-id") {
            o.host.identity.applId = parseFourCC(value);
        } else if (option == "--app-code") {
            // Any code of one to four characters is accepted here, not just the three named in the
            // help text.
            o.host.identity.appCode = parseFourCC(value);
        } else if (option == "--app-version") {
            o.host.identity.appVersion = int32_t(parseInteger(option, value, 0, 1000));
        } else if (option == "--missing-suite") {
            // Suite names are stored exactly as typed and are not compared with a list here, so
            // case and spaces count.
            o.host.failures.missingSuites.insert(value);
        } else if (option == "--failing-release") {
            o.host.failures.failingReleases.insert(value);
        } else if (option == "--no-basic-suite") {
            o.host.failures.noBasicSuite = true;
        } else if (option == "--fail-handle") {
            parseCounted(option, value, o.host.failures.handleAllocations);
        } else if (option == "--fail-block") {
            parseCounted(option, value, o.host.failures.blockAllocations);
        } else if (option == "--fail-checkout") {
            // Frames count from 0, unlike the allocation numbers above, which count from 1.
            o.host.failures.failingCheckouts.insert(int32_t(parseInteger(option, value, 0, 1 << 30)));
        } else if (option == "--profile") {
            // The profile, preset and progress choices are stored on the CommandLine itself and
            // not in its SessionOptions, so code that is handed only the options does not see
            // them.
            line.profile = value;
        } else if (option == "--preset") {
            line.preset = value;
        } else if (option == "--auto-profile") {
            line.autoProfile = true;
        } else if (option == "--progress") {
            // progressBar has three states: empty leaves the choice open, true asks for the bar
            // and false for plain lines. Code reading it must test for a value first.
            if (value == "auto") line.progressBar.reset();
            else if (value == "bar") line.progressBar = true;
            else if (value == "lines") line.progressBar = false;
            else throw HostError("--progress is auto, bar or lines, not \"" + value + "\"");
        } else if (option == "--editor-script") {
            // A second script replaces the first one's steps and does not extend them.
            o.editorScript.steps = parseEditorScript(value);
        } else if (option == "--step-timeout") {
            // Whole seconds from 1 to 86400, which is one day; the field is a double, but
            // fractions cannot be entered here.
            o.editorScript.stepTimeoutSeconds = double(parseInteger(option, value, 1, 86400));
        } else if (option == "--screenshots") {
            // An empty text can arrive through "--screenshots=" or an empty quoted argument.
            if (value.empty()) throw HostError("--screenshots needs a folder");
            o.editorScript.screenshotsFolder = value;
        } else if (option == "--require-filtered") {
            o.requireFiltered = true;
        } else if (option == "--trace") {
            o.trace = true;
        } else if (option == "--quiet") {
            o.quiet = true;
        } else {
            // Stray words without dashes end here too, because the program takes no positional
            // arguments.
            throw HostError("unknown option \"" + option + "\" (see --help)");
        }
    }
    // These checks wait for the end of the loop because options may come in any order. A request
    // for help or the version skips them, so "--help" works without a module or a clip.
    if (!line.help && !line.version) {
        if (!haveModule) throw HostError("--module is missing (see --help)");
        if (!haveInput) throw HostError("--input is missing (see --help)");
        // An empty profile path counts as none given, so "--profile=" together with --auto-profile
        // is accepted.
        if (line.autoProfile && !line.profile.empty()) {
            throw HostError("--profile and --auto-profile exclude each other");
        }
    }
    return line;
}

}  // namespace brelka::standin
