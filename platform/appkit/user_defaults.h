// Stand-in for the standard user defaults of the system: string values by key. The table
// lives in the process; a key that was never set or removed reads the environment
// variable of the same name, so a run can be started with "AppleInterfaceStyle=Dark".
// Tests fill the table with setUserDefaultString. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> userDefaultString(const std::string& key);
void setUserDefaultString(const std::string& key, const std::string& value);
// The key reads as missing (the environment is no longer consulted for it).
void removeUserDefault(const std::string& key);
// Forgets every value set or removed, so that keys read the environment again.
void resetUserDefaults();

}  // namespace platform
