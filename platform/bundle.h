// Stand-in for the bundle queries of macOS: the executable of the plug-in's bundle, found
// by its identifier, or of the main bundle (the host application). On Linux the plug-in's
// bundle is the loaded module that holds this code and the main bundle is the program.
#pragma once

#include <optional>
#include <string>

namespace platform {

inline constexpr char kPluginBundleIdentifier[] = "com.ostrand.BrelkaVideo5-PR-QX";

// The absolute path of the executable of the bundle with that identifier; nothing when no
// loaded bundle has it.
std::optional<std::string> bundleExecutablePath(const std::string& identifier);
// The absolute path of the running program; nothing when the system does not tell.
std::optional<std::string> mainBundleExecutablePath();

}  // namespace platform
