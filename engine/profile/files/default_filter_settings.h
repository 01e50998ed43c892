// The engine's default filter settings: the settings that new instances start with, and
// their name (the default preset's file path, or "default" for the built-in settings).
// Renders and editors read them while the preferences replace them, so every access copies
// under a lock.
#pragma once

#include "engine/core/user_filter_parameters.h"

#include <string>

namespace brelka {

inline constexpr char kBuiltinSettingsName[] = "default";

struct DefaultFilterSettings {
    UserFilterParameters settings;
    std::string name;
};

// A copy of the current defaults; at program load the built-in settings named "default".
DefaultFilterSettings defaultFilterSettings();
void setDefaultFilterSettings(const UserFilterParameters& settings, const std::string& name);
// Back to the built-in settings named "default".
void resetDefaultFilterSettings();

}  // namespace brelka
