/*
 * Makes the temporary folders and generated clips for the module tests and runs the host program
 * through the shell. All folders lie under one base folder created on first use. The settings path
 * goes into this process's environment, which child processes inherit unless runHost sets another
 * one in front of the command.
 */
#include "host/support/module_support.h"

#include "support/process_temp_folder.h"
#include "tools/host/frame_sink.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace brelka::hosttest {

namespace fs = std::filesystem;

const char* modulePath() { return BRELKA_MODULE_PATH; }
const char* hostProgramPath() { return BRELKA_HOST_PATH; }

// An existing folder of the same name is deleted with its contents, so two users of one name in a
// process would destroy each other's files.
std::string freshFolder(const std::string& name) {
    static const test::ProcessTempFolder base("brelka-host-tests");
    const fs::path folder = base.path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

void useTemporarySettingsFolder() {
    // Static, so a later call sets the same path again and does not empty the folder.
    static const std::string folder = freshFolder("settings");
    setenv("Ts5PR_QX_PATH", folder.c_str(), 1);
}

std::vector<standin::Frame> testFrames(int count, int width, int height, int bits) {
    std::vector<standin::Frame> frames;
    for (int i = 0; i < count; ++i) {
        standin::Frame frame(width, height, bits, false);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The modulo keeps samples at whole steps of 1/255. For x = 1, y = 2, i = 3 it is
                // 7 + 6 + 33 = 46, so 46/255.
                frame.setSample(x, y, 0, ((x * 7 + y * 3 + i * 11) % 256) / 255.0);
                frame.setSample(x, y, 1, ((x + y * 5 + i) % 256) / 255.0);
                frame.setSample(x, y, 2, ((x * y + i * 3) % 256) / 255.0);
                frame.setSample(x, y, 3, 1.0);
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::string writeClipFolder(const std::string& name, int count, int width, int height) {
    const std::string folder = freshFolder(name);
    const std::vector<standin::Frame> frames = testFrames(count, width, height);
    for (int i = 0; i < count; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/frame_%03d.png", i);
        standin::writeImageFile(folder + file, frames[size_t(i)]);
    }
    return folder;
}

namespace {
// Wraps text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}
}  // namespace

// exitCode stays -1 when the pipe cannot be opened, and is -1 when the process popen started did
// not exit normally.
ProgramRun runHost(const std::vector<std::string>& arguments, const std::string& settingsFolder) {
    std::string command;
    if (!settingsFolder.empty()) command = "Ts5PR_QX_PATH=" + quoted(settingsFolder) + " ";
    command += quoted(hostProgramPath()) + " --module " + quoted(modulePath());
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // Comes after reading to the end, since a child blocked on a full pipe would not finish.
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace brelka::hosttest
