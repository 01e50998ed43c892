/*
 * Stores the installed hooks under one mutex and calls them on the caller's thread. Setters swap
 * the new hook in and return the old one.
 */
#include "app/options_hooks.h"

#include <mutex>
#include <utility>

namespace brelka {
namespace {

std::mutex hookMutex;
StylistThemeHook stylistThemeHook;
DefaultPresetHooks defaultPresetHooks;

}  // namespace

StylistThemeHook setStylistThemeHook(StylistThemeHook hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    std::swap(hook, stylistThemeHook);
    return hook;
}

void applyStylistTheme(int stylistTheme) {
    StylistThemeHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        // Copied so that the call runs unlocked; a hook may then install another without
        // deadlocking.
        hook = stylistThemeHook;
    }
    if (hook) hook(stylistTheme);
}

DefaultPresetHooks setDefaultPresetHooks(DefaultPresetHooks hooks) {
    std::lock_guard<std::mutex> lock(hookMutex);
    std::swap(hooks, defaultPresetHooks);
    return hooks;
}

void applyDefaultFilterSettings(const QString* path) {
    DefaultPresetHooks hooks;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hooks = defaultPresetHooks;
    }
    // A null path, a missing loader or a failed load falls through to the reset.
    if (path != nullptr && hooks.loadPreset && hooks.loadPreset(*path)) return;
    if (hooks.resetToBuiltin) hooks.resetToBuiltin();
}

}  // namespace brelka
