// brelka-host: the stand-in video host. See --help.
#include "engine/core/device_noise_profile.h"
#include "engine/profile/filter_instance_tables.h"
#include "host/effect_params.h"
#include "tools/host/clip.h"
#include "tools/host/host_error.h"
#include "tools/host/host_options.h"
#include "tools/host/session.h"
#include "tools/profile/clip_profile.h"
#include "tools/profile/preferences_folder.h"

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>

#ifndef BRELKA_VERSION
#define BRELKA_VERSION "unknown"
#endif

namespace {

using namespace brelka;
using namespace brelka::standin;

// What the host knows of the Brelka Video effect to name why it passed frames through.
PassThroughRules effectRules() {
    PassThroughRules rules;
    rules.notReadyCaptions = {kProfileNotReadyCaption, kBuildCaption};
    rules.minimumSide = int32_t(kMinimumFilterSize);
    rules.notReadyHint = "Build a noise profile from the clip with --auto-profile, or with brelka-profile "
                         "and hand it over with --profile FILE.dnp";
    return rules;
}

// --auto-profile: the profile built from the clip as brelka-profile builds it, written into
// the temporary settings folder. False (reason printed) when none can be built.
bool buildAutoProfile(const CommandLine& line, const std::string& path) {
    const auto clip = FolderClip::open(line.options.inputFolder);
    clipprofile::ClipProfileRequest request;
    request.fields = line.options.timing.fieldOrder;
    DeviceNoiseProfile profile;
    clipprofile::ClipProfileReport report;
    clipprofile::buildClipProfile(*clip, request, profile, report);
    if (!line.options.quiet || !report.built) {
        for (const std::string& text : clipprofile::describeReport(report)) std::cerr << "auto profile: " << text << '\n';
    }
    for (const std::string& warning : report.warnings) std::cerr << "warning: " << warning << '\n';
    if (!report.built) {
        std::cerr << "error: no noise profile could be built from the clip:\n" << report.error << '\n';
        return false;
    }
    clipprofile::writeProfileFile(profile, path);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes writes fail (and the frame is not written) instead of ending
    // the program half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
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
    line.options.terminal = line.progressBar.value_or(isatty(STDERR_FILENO) != 0);
    line.options.passThrough = effectRules();

    // Everything the user named is checked before any work.
    std::unique_ptr<clipprofile::PreferencesFolder> preferences;
    try {
        checkSessionOutputs(line.options);
        if (!line.profile.empty()) clipprofile::checkProfileFile(line.profile);
        if (!line.preset.empty()) clipprofile::checkPresetFile(line.preset);
        if (line.autoProfile || !line.profile.empty() || !line.preset.empty()) {
            preferences = std::make_unique<clipprofile::PreferencesFolder>();
            std::string profile = line.profile;
            if (line.autoProfile) {
                profile = (std::filesystem::path(preferences->path()) / "Auto profile.dnp").string();
                if (!buildAutoProfile(line, profile)) return kExitHostProblem;
            }
            preferences->setDefaults(profile, line.preset);
        }
    } catch (const std::exception& e) {
        std::cerr << "brelka-host: " << e.what() << '\n';
        return kExitHostProblem;
    }
    return runSession(line.options, std::cerr).exitCode;
}
