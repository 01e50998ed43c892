// Helpers of the tests that load the plug-in module into the stand-in host: paths, a
// temporary settings folder for the application layer, test clips and runs of brelka-host.
#pragma once

#include "tools/host/frame.h"

#include <string>
#include <vector>

namespace brelka::hosttest {

const char* modulePath();
const char* hostProgramPath();

// Points the application layer's settings ("Ts5PR_QX_PATH") at a fresh folder of this test
// process, for the process and the programs it runs. Called once per process.
void useTemporarySettingsFolder();

// A fresh, empty folder under the temporary directory.
std::string freshFolder(const std::string& name);

// Frames with a gradient that differs from frame to frame.
std::vector<standin::Frame> testFrames(int count, int width, int height, int bits = 8);
// A folder of numbered PNG files holding testFrames.
std::string writeClipFolder(const std::string& name, int count, int width, int height);

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};
// Runs brelka-host with the module and the arguments; with `settingsFolder`, the program's
// application layer keeps its settings there instead of in this process's folder.
ProgramRun runHost(const std::vector<std::string>& arguments, const std::string& settingsFolder = "");

}  // namespace brelka::hosttest
