// The fatal-error reporter: broken invariants and resource failures are reported here.
// The reporter shows the alert and returns; a caller that must not go on ends its
// operation right after (see engine_error.h for the helper that reports and throws).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace brelka {

inline constexpr const char* kTitleAssertion = "Assertion failed";
inline constexpr const char* kTitleError = "Error";
inline constexpr const char* kTitleProduct = "Brelka Video";

// One report as the alert shows it.
struct FatalReport {
    std::string title;
    std::string message;   // the message, or the title when the message was empty
    std::string function;  // empty when none was given
    int64_t line = -1;
    uint64_t id1 = 0;
    uint64_t id2 = 0;
    std::string text;      // the full alert text: header, identifiers, stack trace
};

// Receives every report after it was written to standard error (the application layer
// shows it in a message box; tests record it). Answers the previous hook.
using FatalAlertHook = std::function<void(const FatalReport&)>;
FatalAlertHook setFatalAlertHook(FatalAlertHook hook);

// Shows the alert for one failure and returns. `function` may be null and `line`
// negative when unknown; `id1` names the call site, `id2` carries a value of the failing
// operation. Never throws.
void reportFatal(const char* title, const char* message, const char* function, int64_t line,
                 uint64_t id1, uint64_t id2) noexcept;

}  // namespace brelka
