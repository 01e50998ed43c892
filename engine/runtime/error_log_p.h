// Pieces of the error log that are checked on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelka::detail {

inline constexpr size_t kErrorLogTextCapacity = 1024;  // at most 1023 characters
inline constexpr std::string_view kErrorLogBanner =
    "\x1b[97;101m\n----- Brelka Video error log -----\n\x1b[0m";

// The coloured log text of writeErrorLog, cut to 1023 characters.
std::string formatErrorLogText(const char* text, const char* function, int64_t line);

// Where the system terminal application lives for an operating-system version text
// ("10.15.7"): under "/System/" from 10.15 on, under "/" before and when unreadable.
std::string terminalApplicationPath(const std::optional<std::string>& osProductVersion);

// The controlling terminal of a process from its "/proc/<pid>/stat" line: the device name
// under /dev ("pts/3", "tty2", "ttyS0"), or nothing when it has none or the line is bad.
std::optional<std::string> controllingTerminalFromStat(std::string_view statLine);

}  // namespace brelka::detail
