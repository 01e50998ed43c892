// Formatting of the fatal-error alert text, apart from the capture of the stack so that
// it can be checked with given frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace brelka::detail {

inline constexpr size_t kFatalTextCapacity = 2048;  // the text keeps at most 2047 characters
inline constexpr int kFatalTraceFrames = 60;

// The alert text: header (with line and function when both are known), identifiers, the
// stack trace in three columns and the load address, cut to 2047 characters.
std::string formatFatalText(const char* message, const char* function, int64_t line,
                            uint64_t id1, uint64_t id2, std::span<void* const> frames,
                            uintptr_t loadAddress);

}  // namespace brelka::detail
