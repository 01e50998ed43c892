// What brelka-host does for the user around the renders: outputs checked before any work,
// frames written whole or not at all, frames the effect passed through named with their
// cause, and progress on a terminal and on a pipe.
#include "tests/tools/host/support/host_test_support.h"
#include "tools/host/clip.h"
#include "tools/host/frame_sink.h"
#include "tools/host/session.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace brelka::standin::test {
namespace {

namespace fs = std::filesystem;

// Runs the host in two ways and compares its exit code and printed text with what a user should
// see. Tests of files, folders and real terminals start the program in a forked child through
// runChild, which collects everything it prints. Tests of counting and progress call runSession in
// this process with a clip in memory and a string stream. An in-process run takes its module
// behaviour from the last reset, so the reset comes before the run. A child starts with a fresh
// module and gets its behaviour through the environment.
struct ChildSetup {
    bool terminal = false;         // standard error (and output) on a pseudo-terminal
    rlim_t fileSizeLimit = 0;      // bytes; 0 for none
    uid_t user = 0;                // run as this user when not 0
    std::string config;            // the recording module's configuration
};

// The status is the child's exit code. It stays -1 when no pipe or terminal could be opened, and
// is also -1 when a signal ended the child, so neither can pass for a normal exit.
struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and standard error
};

// Runs brelka-host with `args` in a child process set up as asked.
ProgramRun runChild(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
    ProgramRun run;
    int readEnd = -1, writeEnd = -1;
    // The host end of the pseudo-terminal goes to readEnd and the terminal end to writeEnd, so the
    // code below treats it just like a pipe.
    if (setup.terminal) {
        if (openpty(&readEnd, &writeEnd, nullptr, nullptr, nullptr) != 0) return run;
    } else {
        int fds[2];
        if (pipe(fds) != 0) return run;
        readEnd = fds[0];
        writeEnd = fds[1];
    }
    std::vector<std::string> argv = {hostProgramPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    // execv wants a null-terminated array of writable pointers. These point into the strings of
    // argv, so argv must not change or go away before the call.
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Both streams share one end, so messages and progress arrive in the order they were
        // written.
        dup2(writeEnd, STDOUT_FILENO);
        dup2(writeEnd, STDERR_FILENO);
        close(readEnd);
        close(writeEnd);
        if (setup.fileSizeLimit) {
            // The limit stays in force across execv and applies to files, not to the pipe. A write
            // beyond it raises SIGXFSZ, which ends a process that does not handle it; the run
            // would then report -1 instead of an exit code.
            const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Only the child changes user; the test process keeps its rights for cleaning up. Exit
        // codes 120 here and 127 below tell a failed change of user from a failed start. _exit
        // keeps the child from flushing buffers and running exit handlers copied from the test
        // process.
        if (setup.user && setuid(setup.user) != 0) _exit(120);
        setenv("RECORDING_MODULE_CONFIG", setup.config.c_str(), 1);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    // The parent must drop its own copy of the write end, or the read below would never see the
    // end of the output.
    close(writeEnd);
    std::array<char, 4096> buffer;
    // Reading comes before waitpid: a child that prints more than the pipe holds would block, and
    // waiting for it first would never finish.
    for (;;) {
        const ssize_t n = read(readEnd, buffer.data(), buffer.size());
        if (n <= 0) break;  // a pseudo-terminal answers EIO once the child has gone
        run.output.append(buffer.data(), size_t(n));
    }
    close(readEnd);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A file that cannot be opened gives an empty string, so a frame that has vanished differs from
// its saved bytes.
std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Directory order is unspecified; sorting lets two listings be compared directly.
std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test a fresh input folder with four small PNG frames. The output folder is only
// named, not made, so a test can check whether the host created it.
class HostOutput : public ::testing::Test {
protected:
    void SetUp() override {
        root = freshFolder("output");
        in = root + "/in";
        out = root + "/out";
        fs::create_directories(in);
        for (int i = 0; i < 4; ++i) writeImageFile(in + "/f" + std::to_string(i) + ".png", markedFrame(i, 24, 16, 8));
    }
    void TearDown() override { fs::remove_all(root); }
    // Puts the module and the input folder in front of the options a test adds.
    std::vector<std::string> args(std::vector<std::string> more) const {
        std::vector<std::string> all = {"--module", recordingModulePath(), "--input", in};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }

    RecordingModule module;
    std::string root, in, out;
};

TEST_F(HostOutput, OutputInsideTheInputAndBadPathsAreRefusedBeforeAnyWork) {
    // The same folder is spelled in several ways: with a trailing slash, and through
    // "/../in/rendered", which leads back inside it. Comparing the plain strings would miss these.
    // The project cases pair a good output folder with a bad project path.
    const struct {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"--output", in}, "is the input folder"},
        {{"--output", in + "/"}, "is the input folder"},
        {{"--output", in + "/../in/rendered"}, "lies inside the input folder"},
        {{"--output", in + "/f0.png"}, "lies inside the input folder"},
        {{"--output", out, "--save-project", root + "/missing/p.bhp"}, "does not exist"},
        {{"--output", out, "--save-project", root}, "is a folder"},
        {{"--press", "nosuch@1"}, "the effect has no button \"nosuch\""},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runChild(args(c.options));
        EXPECT_EQ(run.status, kExitHostProblem) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // The text would appear if even the first of the four frames had been rendered.
        EXPECT_EQ(run.output.find("1/4 frames"), std::string::npos) << "rendered before refusing: " << run.output;
        // Still four entries: nothing was created beside the input frames.
        EXPECT_EQ(folderNames(in).size(), 4u);
    }
    // Two cases name this folder as a valid output, so its absence shows that the later project
    // check also came before any folder was made.
    EXPECT_FALSE(fs::exists(out)) << "the output folder was made before the session was refused";
}

// A write that fails (a file-size limit, a folder the user cannot write) leaves the frames
// of an earlier run as they were and no partial file.
TEST_F(HostOutput, FailedWritesKeepEarlierFramesAndLeaveNoPartialFile) {
    ProgramRun run = runChild(args({"--output", out}));
    ASSERT_EQ(run.status, kExitOk) << run.output;
    const std::vector<std::string> names = folderNames(out);
    ASSERT_EQ(names.size(), 4u);
    // The bytes of the good run are the reference for both failures below.
    std::vector<std::string> before;
    for (const std::string& name : names) before.push_back(fileBytes(out + "/" + name));
    // The second run renders other pixels under the same names.
    for (int i = 0; i < 4; ++i) writeImageFile(in + "/f" + std::to_string(i) + ".png", markedFrame(i + 9, 24, 16, 8));

    // Equal names rule out a leftover temporary file as well as a lost frame. Equal bytes rule out
    // a rewrite, because the input now holds other pixels.
    const auto expectUntouched = [&](const ProgramRun& failed) {
        EXPECT_EQ(failed.status, kExitHostProblem) << failed.output;
        EXPECT_NE(failed.output.find("cannot write"), std::string::npos) << failed.output;
        EXPECT_EQ(folderNames(out), names);
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(fileBytes(out + "/" + names[i]), before[i]) << names[i] << " was changed";
        }
    };
    ChildSetup limited;
    limited.fileSizeLimit = 64;  // every frame file is larger
    expectUntouched(runChild(args({"--output", out}), limited));

    ChildSetup reader;
    // Root may write to a folder whatever its permission bits say, so under root the child has to
    // run as another user. Otherwise the user stays 0 and the child runs as the current one.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        // The file-size part has already been checked here; only the read-only folder part is
        // skipped.
        if (!nobody) GTEST_SKIP() << "no unprivileged user to run as";
        reader.user = nobody->pw_uid;
    }
    fs::permissions(root, fs::perms::all);  // the unprivileged run reads the clip
    // The folder can still be listed and its frames read, but no file can be created, renamed or
    // removed in it.
    chmod(out.c_str(), 0555);
    expectUntouched(runChild(args({"--output", out}), reader));
    // Write permission comes back so that TearDown can delete the frames.
    chmod(out.c_str(), 0755);
}

TEST_F(HostOutput, ProgressIsABarOnATerminalAndLinesOnAPipe) {
    ChildSetup terminal;
    terminal.terminal = true;
    ProgramRun run = runChild(args({"--output", out}), terminal);
    ASSERT_EQ(run.status, kExitOk) << run.output;
    // The carriage return must stand directly before the bracket. A terminal also turns each
    // newline into a carriage return and a newline, so a lone '\r' would not prove that the bar
    // was redrawn in place.
    EXPECT_NE(run.output.find("\r[##############################] 4/4 frames"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("left"), std::string::npos) << run.output;

    run = runChild(args({"--output", out}));
    ASSERT_EQ(run.status, kExitOk) << run.output;
    EXPECT_EQ(run.output.find('\r'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("rendered 4/4 frames, "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("4 frame(s) rendered in"), std::string::npos) << run.output;

    // The terminal is the stricter place to test this, since the bar would be drawn there.
    run = runChild(args({"--output", out, "--quiet"}), terminal);
    ASSERT_EQ(run.status, kExitOk) << run.output;
    EXPECT_EQ(run.output, "") << "--quiet printed something";
}

// Runs sessions in this process and keeps what they print. Every call builds a new clip and
// replaces the log, so checks after a run see that run alone.
class PassThrough : public ::testing::Test {
protected:
    SessionResult run(SessionOptions options) {
        MemoryClip clip(markedClip(4, 16, 8));
        std::ostringstream stream;
        SessionResult result = runSession(options, clip, nullptr, stream);
        log = stream.str();
        return result;
    }
    RecordingModule module;
    std::string log;
};

TEST_F(PassThrough, FramesPassedThroughAreCountedOncePerCause) {
    SessionOptions options = recordingSession();
    options.quiet = true;
    module.reset("");
    SessionResult result = run(options);
    EXPECT_EQ(result.exitCode, kExitOk) << log;
    // Without pass_through the module inverts the frames, so no cause may count any.
    EXPECT_EQ(result.unfiltered, (std::array<int32_t, kPassThroughCauses>{0, 0, 0})) << "inverted frames counted";
    EXPECT_EQ(log, "");

    module.reset("pass_through=1");
    result = run(options);
    EXPECT_EQ(result.exitCode, kExitOk) << log;
    EXPECT_EQ(result.unfiltered[size_t(PassThroughCause::ProcessingOff)], 4);
    // The warning appears although quiet is set, while the clean run above printed nothing.
    EXPECT_NE(log.find("warning: 4 of 4 frame(s) came out unfiltered: the effect passed them through"),
              std::string::npos)
        << log;

    // The "Rename" button renames the effect's parameter: a caption that means "not ready".
    options.passThrough.notReadyCaptions = {"Renamed"};
    options.passThrough.notReadyHint = "Build a profile.";
    // The press at frame 2 splits the clip: frames 0 and 1 still have the old caption and count as
    // processing off, frames 2 and 3 count as not ready. That gives the 2, 0, 2 below.
    options.events = {{SessionEvent::Kind::Press, "rename", 2}};
    module.reset("pass_through=1");
    result = run(options);
    EXPECT_EQ(result.unfiltered, (std::array<int32_t, kPassThroughCauses>{2, 0, 2})) << log;
    EXPECT_NE(log.find("2 of 4 frame(s) came out unfiltered: the effect is not ready (no noise profile). "
                       "Build a profile."),
              std::string::npos)
        << log;

    // With no press the caption stays as it was. The frames are 16x8, so a minimum side of 17
    // makes all four too small.
    options.events.clear();
    options.passThrough.minimumSide = 17;
    // This turns unfiltered frames into a failing exit code; the first pass_through run above
    // still ended with kExitOk.
    options.requireFiltered = true;
    module.reset("pass_through=1");
    result = run(options);
    EXPECT_EQ(result.unfiltered[size_t(PassThroughCause::BelowMinimumSize)], 4);
    EXPECT_NE(log.find("smaller than 17x17 pixels"), std::string::npos) << log;
    EXPECT_EQ(result.exitCode, kExitUnfiltered) << log;
}

TEST_F(PassThrough, ProgressShowsFramesRateAndTimeLeft) {
    SessionOptions options = recordingSession();
    options.quiet = false;
    module.reset("");
    // The option alone selects the bar, as the log is a string stream and no terminal is involved.
    options.terminal = true;
    run(options);
    // One frame of four is 7.5 of the 30 places, rounded down to 7 marks.
    EXPECT_NE(log.find("\r[#######-----------------------] 1/4 frames, "), std::string::npos) << log;
    EXPECT_NE(log.find("\r[##############################] 4/4 frames, "), std::string::npos) << log;
    EXPECT_NE(log.find("frames/s, 0:00 left"), std::string::npos) << log;

    options.terminal = false;
    options.progressInterval = 0;  // a line for every frame
    run(options);
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
    for (int done = 1; done <= 4; ++done) {
        EXPECT_NE(log.find("rendered " + std::to_string(done) + "/4 frames, "), std::string::npos) << log;
    }
    // An hour never passes during the test, so the last frame's line shows that it is printed
    // whatever the interval.
    options.progressInterval = 3600;  // only the last frame
    run(options);
    EXPECT_EQ(log.find("rendered 1/4"), std::string::npos) << log;
    EXPECT_NE(log.find("rendered 4/4 frames, "), std::string::npos) << log;
}

TEST(BadInputFrame, ACutShortFrameIsNamedWithItsReason) {
    RecordingModule module;
    const std::string root = freshFolder("cutshort");
    for (int i = 0; i < 3; ++i) writeImageFile(root + "/f" + std::to_string(i) + ".png", markedFrame(i, 64, 48, 8));
    // The bytes must be in memory before the next statement, which empties the file when it opens
    // it. That stream is a temporary, so the half file is fully written before the session starts.
    const std::string whole = fileBytes(root + "/f1.png");
    std::ofstream(root + "/f1.png", std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(whole.size() / 2));

    module.reset("radius=1");  // frame 1 is read in a checkout of the effect as well
    SessionOptions options = recordingSession();
    // This overload of runSession gets no clip and reads the folder itself, which takes the cut
    // file through the real image reader.
    options.inputFolder = root;
    std::ostringstream log;
    const SessionResult result = runSession(options, log);
    EXPECT_EQ(result.exitCode, kExitHostProblem) << log.str();
    EXPECT_NE(log.str().find("bad input frame '" + root + "/f1.png': "), std::string::npos) << log.str();
    // A broken image met inside the effect's checkout must not surface as a memory error that
    // hides the file's name.
    EXPECT_EQ(log.str().find("out of memory"), std::string::npos) << log.str();
    fs::remove_all(root);
}

}  // namespace
}  // namespace brelka::standin::test
