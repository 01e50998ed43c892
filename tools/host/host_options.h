// Command line of brelka-host.
#pragma once

#include "tools/host/session.h"

#include <optional>
#include <string>
#include <vector>

namespace brelka::standin {

struct CommandLine {
    SessionOptions options;
    // Handed to the effect as a user's preferences would (brelka-host's own work, not the
    // session's): the noise profile new instances take, or one built from the clip first,
    // and the preset they take.
    std::string profile;
    std::string preset;
    bool autoProfile = false;
    // Progress as a bar redrawn in place or as plain lines; unset: a bar on a terminal.
    std::optional<bool> progressBar;
    bool help = false;
    bool version = false;
};

// Throws HostError with a message naming the bad option.
CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

// A four-character code from text of at most four characters (padded with spaces).
// Throws HostError otherwise.
uint32_t parseFourCC(const std::string& text);

}  // namespace brelka::standin
