// The brelka-host command line: option parsing, --help and whole runs of the program.
#include "tests/tools/host/support/host_test_support.h"
#include "tools/host/clip.h"
#include "tools/host/frame_sink.h"
#include "tools/host/host_error.h"
#include "tools/host/host_options.h"
#include "tools/host/project_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace brelka::standin::test {
namespace {

namespace api = platform::hostapi;
namespace fs = std::filesystem;

CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), {"--module", "m.so", "--input", "in"});
    return parseCommandLine(args);
}

std::string parseError(const std::vector<std::string>& args) {
    try {
        parseCommandLine(args);
    } catch (const HostError& e) {
        return e.what();
    }
    return "";
}

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs brelka-host with the arguments (or a whole command line); output holds stdout and
// stderr.
ProgramRun runHost(const std::string& args, bool program = true) {
    ProgramRun run;
    const std::string command = (program ? std::string(hostProgramPath()) + " " : "") + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(CommandLine, ParsesEveryOption) {
    const CommandLine line = parse({"--output=out", "--output-format", "tif", "--output-depth", "16",
                                    "--frames", "3-7", "--fps", "30000/1001", "--fields", "lower",
                                    "--threads", "4", "--pixel-format", "float", "--downsample", "2",
                                    "--outside-frames", "black", "--no-input-checks", "--keep-going",
                                    "--load-project", "a.bhp", "--save-project", "b.bhp",
                                    "--instance-id", "77", "--press", "prepare@4", "--press", "3@5",
                                    "--dialog", "6", "--appearance", "dark@6", "--appl-id", "XYZ", "--app-code", "AME",
                                    "--app-version", "12", "--missing-suite", "PF Utility Suite",
                                    "--failing-release", "PF Param Utils Suite", "--no-basic-suite",
                                    "--fail-handle", "2", "--fail-handle", "5", "--fail-block", "all",
                                    "--fail-checkout", "9", "--trace", "--quiet"});
    const SessionOptions& o = line.options;
    EXPECT_EQ(o.modulePath, "m.so");
    EXPECT_EQ(o.inputFolder, "in");
    EXPECT_EQ(o.outputFolder, "out");
    EXPECT_EQ(o.outputFormat, "tif");
    EXPECT_EQ(o.outputBits, 16);
    EXPECT_EQ(o.firstFrame, 3);
    EXPECT_EQ(o.lastFrame, 7);
    EXPECT_EQ(o.timing.fpsNumerator, 30000);
    EXPECT_EQ(o.timing.fpsDenominator, 1001);
    EXPECT_EQ(o.timing.fieldOrder, FieldOrder::LowerFirst);
    EXPECT_EQ(o.threads, 4);
    EXPECT_EQ(o.host.renderFormat, api::kPixelFormatArgbFloat);
    EXPECT_EQ(o.host.downsample, 2);
    EXPECT_EQ(o.host.outsideFrames, OutsideFrames::Black);
    EXPECT_FALSE(o.host.checkInputs);
    EXPECT_TRUE(o.keepGoing);
    EXPECT_EQ(o.loadProject, "a.bhp");
    EXPECT_EQ(o.saveProject, "b.bhp");
    EXPECT_EQ(o.instanceId, 77);
    ASSERT_EQ(o.events.size(), 4u);
    EXPECT_EQ(o.events[0].button, "prepare");
    EXPECT_EQ(o.events[0].frame, 4);
    EXPECT_EQ(o.events[1].button, "3");
    EXPECT_EQ(o.events[2].kind, SessionEvent::Kind::Dialog);
    EXPECT_EQ(o.events[2].frame, 6);
    EXPECT_EQ(o.events[3].kind, SessionEvent::Kind::Appearance);
    EXPECT_EQ(o.events[3].button, "dark");
    EXPECT_EQ(o.events[3].frame, 6);
    EXPECT_EQ(o.host.identity.applId, api::fourCC("XYZ "));
    EXPECT_EQ(o.host.identity.appCode, api::kAppCodeEncoder);
    EXPECT_EQ(o.host.identity.appVersion, 12);
    EXPECT_EQ(o.host.failures.missingSuites.count("PF Utility Suite"), 1u);
    EXPECT_EQ(o.host.failures.failingReleases.count("PF Param Utils Suite"), 1u);
    EXPECT_TRUE(o.host.failures.noBasicSuite);
    EXPECT_EQ(o.host.failures.handleAllocations.calls, (std::set<uint64_t>{2, 5}));
    EXPECT_TRUE(o.host.failures.blockAllocations.all);
    EXPECT_EQ(o.host.failures.failingCheckouts.count(9), 1u);
    EXPECT_TRUE(o.trace);
    EXPECT_TRUE(o.quiet);

    const SessionOptions defaults = parse({}).options;
    EXPECT_EQ(defaults.timing.fpsNumerator, 25);
    EXPECT_EQ(defaults.threads, 1);
    EXPECT_EQ(defaults.lastFrame, -1);
    EXPECT_EQ(defaults.host.identity.applId, api::kApplIdVideoHost);
    EXPECT_EQ(defaults.host.identity.appCode, api::kAppCodeEditor);
    EXPECT_EQ(parse({"--frames", "5"}).options.lastFrame, 5);

    const CommandLine users = parse({"--profile", "a.dnp", "--preset", "b.kfp", "--require-filtered", "--progress", "lines"});
    EXPECT_EQ(users.profile, "a.dnp");
    EXPECT_EQ(users.preset, "b.kfp");
    EXPECT_TRUE(users.options.requireFiltered);
    EXPECT_EQ(users.progressBar, std::optional<bool>(false));
    EXPECT_EQ(parse({"--progress", "bar"}).progressBar, std::optional<bool>(true));
    EXPECT_FALSE(parse({"--progress", "auto"}).progressBar.has_value());
    EXPECT_TRUE(parse({"--auto-profile"}).autoProfile);
}

TEST(CommandLine, RefusesBadOptions) {
    EXPECT_EQ(parseError({"--input", "in"}), "--module is missing (see --help)");
    EXPECT_EQ(parseError({"--module", "m"}), "--input is missing (see --help)");
    EXPECT_EQ(parseError({"--module", "m", "--input", "i", "--bogus"}), "unknown option \"--bogus\" (see --help)");
    EXPECT_EQ(parseError({"--module", "m", "--input", "i", "--threads"}), "option --threads needs a value");
    EXPECT_EQ(parseError({"--module", "m", "--input", "i", "--threads", "0"}),
              "option --threads expects a whole number from 1 to 256, not \"0\"");
    EXPECT_EQ(parseError({"--module", "m", "--input", "i", "--frames", "7-3"}), "--frames: the range 7-3 is empty");
    EXPECT_EQ(parseError({"--module", "m", "--input", "i", "--press", "prepare"}),
              "--press expects BUTTON@FRAME, not \"prepare\"");
    EXPECT_EQ(parseError({"--module", "m", "--input", "i", "--appearance", "grey@2"}),
              "--appearance expects dark@FRAME or light@FRAME, not \"grey@2\"");
    EXPECT_NE(parseError({"--module", "m", "--input", "i", "--app-code", "TOOLONG"}), "");
    EXPECT_EQ(parseError({"--module", "m", "--input", "i", "--quiet=yes"}), "option --quiet takes no value");
    EXPECT_EQ(parseError({"--module", "m", "--input", "i", "--progress", "fancy"}),
              "--progress is auto, bar or lines, not \"fancy\"");
    EXPECT_EQ(parseError({"--module", "m", "--input", "i", "--auto-profile", "--profile", "p.dnp"}),
              "--profile and --auto-profile exclude each other");
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
}

TEST(Program, HelpDocumentsTheOptions) {
    const ProgramRun run = runHost("--help");
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"--module", "--input", "--output", "--frames", "--threads", "--fields",
                               "--pixel-format", "--load-project", "--save-project", "--press",
                               "--dialog", "--app-code", "--app-version", "--missing-suite",
                               "--fail-handle", "--fail-checkout", "--profile", "--auto-profile", "--preset",
                               "--require-filtered", "--progress", "--editor-script", "--step-timeout", "--screenshots",
                               "Exit status"}) {
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
    }
}

TEST(Program, ClearMessagesAndExitStatus) {
    const std::string clip = freshFolder("messages");
    writeImageFile(clip + "/f1.png", markedFrame(0, 4, 4, 8));
    ProgramRun run = runHost("--module /nonexistent/effect.so --input " + clip);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("does not exist"), std::string::npos) << run.output;

    run = runHost("--module x --input /nonexistent/clip");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("input folder '/nonexistent/clip' does not exist"), std::string::npos);

    run = runHost("--threads");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("brelka-host: option --threads needs a value"), std::string::npos);
}

TEST(Program, AnEditorScriptWithoutAnEditorEndsWithStatusFive) {
    RecordingModule module;
    const std::string root = freshFolder("script");
    const std::string in = root + "/in";
    fs::create_directories(in);
    for (int i = 0; i < 2; ++i) writeImageFile(in + "/clip_" + std::to_string(i) + ".png", markedFrame(i, 12, 6, 8));
    const ProgramRun run = runHost(std::string("--module ") + recordingModulePath() + " --input " + in +
                                   " --press mark@1 --editor-script auto-profile,apply --step-timeout 1");
    EXPECT_EQ(run.status, 5) << run.output;
    EXPECT_NE(run.output.find("error: editor script step 'editor': the effect opened no editor"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("2 frame(s) rendered"), std::string::npos) << run.output;
}

TEST(Program, RendersAClipFolderAndRestoresItsProject) {
    RecordingModule module;  // keeps its record reachable; the program has its own copy
    const std::string root = freshFolder("program");
    const std::string in = root + "/in", out = root + "/out", project = root + "/p.bhp";
    fs::create_directories(in);
    for (int i = 0; i < 4; ++i) writeImageFile(in + "/clip_" + std::to_string(100 + i) + ".png", markedFrame(i, 12, 6, 8));
    const std::string common = std::string("--module ") + recordingModulePath() + " --input " + in;

    ProgramRun run = runHost(common + " --output " + out + " --threads 2 --press mark@1 --save-project " + project);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("4 frame(s) rendered"), std::string::npos) << run.output;
    for (int i = 0; i < 4; ++i) {
        const Frame written = readImageFile(out + "/clip_" + std::to_string(100 + i) + ".png");
        EXPECT_EQ(written.sample(0, 0, 0) * 255, 255 - markerOf(i));
    }
    const auto saved = readProjectFile(project);
    ASSERT_EQ(saved.size(), 1u);

    run = runHost(common + " --frames 2 --trace --load-project " + project);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("sequence resetup [instance 1001]"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("sequence setup"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("render [instance 1001] at time 200: 0 (no error)"), std::string::npos);

    // A render error: the effect's code and message, exit status 2.
    run = runHost(common + " --fail-checkout 3");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("error: the effect answered 4 (out of memory) to render of frame 2"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Neighbour frame missing."), std::string::npos);

    // A broken rule: exit status 3, each broken rule printed.
    run = runHost("RECORDING_MODULE_CONFIG=write_outside=1 " + std::string(hostProgramPath()) + " " +
                  common + " --frames 0", false);
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("host check failed: the effect wrote outside the output layer during render"),
              std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace brelka::standin::test
