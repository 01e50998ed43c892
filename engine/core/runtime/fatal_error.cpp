/*
 * Writes a fatal report to stderr, then passes it to a single shared hook, if one is set.
 */
#include "engine/core/runtime/fatal_error.h"

#include <cstdio>
#include <mutex>

namespace brelka {
namespace {
std::mutex hookMutex;
FatalAlertHook alertHook;
}  // namespace

FatalAlertHook setFatalAlertHook(FatalAlertHook hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    std::swap(hook, alertHook);
    return hook;
}

void reportFatal(const char* title, const char* message, const char* function, int line,
                 uint64_t id1, uint64_t id2) {
    FatalReport report{title ? title : "", message ? message : "", function ? function : "",
                       line, id1, id2};
    std::fprintf(stderr, "%s: %s (%s, line %d)\n", report.title.c_str(), report.message.c_str(),
                 report.function.c_str(), line);
    // The hook is copied under the lock but called after its release, so a hook that itself calls
    // setFatalAlertHook or reportFatal does not deadlock.
    FatalAlertHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = alertHook;
    }
    if (hook) hook(report);
}

}  // namespace brelka
