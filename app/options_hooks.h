// Services that the preferences push their values into when they are published, owned by
// layers the record cannot call directly (the stylist is created by the application layer;
// the default filter settings belong to the engine's filter-settings records). The owners
// install the hooks; without a hook nothing happens.
#pragma once

#include <QString>

#include <functional>

namespace brelka {

// The application stylist's theme while a stylist exists: 1 light, 2 dark, 3 follow the
// system (the preferences' colour themes 0, 1 and 2). Installed by the code that creates
// the stylist and removed (null) before the stylist goes. Answers the previous hook.
using StylistThemeHook = std::function<void(int stylistTheme)>;
StylistThemeHook setStylistThemeHook(StylistThemeHook hook);
void applyStylistTheme(int stylistTheme);

// The engine's default filter settings for new instances.
struct DefaultPresetHooks {
    // Reads the preset file at the (native) path into the default filter settings and
    // makes the path their name; false when the file cannot be used (nothing changes).
    std::function<bool(const QString& path)> loadPreset;
    // Resets the default filter settings to the built-in ones, named "default".
    std::function<void()> resetToBuiltin;
};
DefaultPresetHooks setDefaultPresetHooks(DefaultPresetHooks hooks);
// The preset file when `path` is given and can be used, otherwise the built-in settings.
void applyDefaultFilterSettings(const QString* path);

}  // namespace brelka
