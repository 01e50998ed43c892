// brelka-host: the stand-in video host. See --help.
#include "tools/host/host_error.h"
#include "tools/host/host_options.h"
#include "tools/host/session.h"

#include <unistd.h>

#include <iostream>

#ifndef BRELKA_VERSION
#define BRELKA_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    using namespace brelka::standin;
    CommandLine line;
    try {
        line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const HostError& e) {
        std::cerr << "brelka-host: " << e.what() << '\n';
        return kExitHostProblem;
    }
    if (line.help) {
        std::cout << usageText();
        return kExitOk;
    }
    if (line.version) {
        std::cout << "brelka-host " << BRELKA_VERSION << '\n';
        return kExitOk;
    }
    line.options.terminal = isatty(STDERR_FILENO) != 0;
    return runSession(line.options, std::cerr).exitCode;
}
