// The fatal-error reporter: broken invariants and resource failures are reported here.
// The reporter returns; a caller that must not go on ends its operation right after.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace brelka {

inline constexpr const char* kTitleAssertion = "Assertion failed";
inline constexpr const char* kTitleError = "Error";
inline constexpr const char* kTitleProduct = "Brelka Video";

struct FatalReport {
    std::string title;
    std::string message;
    std::string function;
    int line = 0;
    uint64_t id1 = 0;
    uint64_t id2 = 0;
};

// Receives every report (the application layer shows it in a message box; tests record it).
using FatalAlertHook = std::function<void(const FatalReport&)>;
FatalAlertHook setFatalAlertHook(FatalAlertHook hook);

void reportFatal(const char* title, const char* message, const char* function, int line,
                 uint64_t id1, uint64_t id2);

}  // namespace brelka
