// The observer of the system's light and dark appearance: on systems that switch their
// appearance (10.14 and later) it is registered with the distributed notification centre
// for "AppleInterfaceThemeChangedNotification" and calls its callback on every change; on
// older systems nothing is registered. One observer at a time; main thread only.
#pragma once

namespace brelka {

inline constexpr char kThemeChangedNotification[] = "AppleInterfaceThemeChangedNotification";

using ThemeChangedCallback = void (*)();

// An object with one stored callback; themeChanged calls it when one is set.
class ThemeChangedObserver {
public:
    void setCallback(ThemeChangedCallback callback) { callback_ = callback; }
    void themeChanged() const {
        if (callback_ != nullptr) callback_();
    }

private:
    ThemeChangedCallback callback_ = nullptr;
};

// Both answer true.
bool installThemeObserver(ThemeChangedCallback callback);
bool removeThemeObserver();
// The observer while one is installed, else null.
const ThemeChangedObserver* themeObserver();

}  // namespace brelka
