/*
 * Keeps one process-wide pair of settings and name behind a mutex, which readers copy out and
 * writers replace whole.
 */
#include "engine/profile/files/default_filter_settings.h"

#include <mutex>

namespace brelka {
namespace {

struct Defaults {
    std::mutex mutex;
    DefaultFilterSettings current{kFactoryDefaultSettings, kBuiltinSettingsName};
};

Defaults& defaults() {
    static Defaults* value = new Defaults();  // read by renders until the process ends
    return *value;
}

}  // namespace

DefaultFilterSettings defaultFilterSettings() {
    Defaults& d = defaults();
    std::lock_guard<std::mutex> lock(d.mutex);
    // The returned copy is made before the lock is released.
    return d.current;
}

void setDefaultFilterSettings(const UserFilterParameters& settings, const std::string& name) {
    Defaults& d = defaults();
    std::lock_guard<std::mutex> lock(d.mutex);
    // Both fields change under one lock, so no reader sees new settings with the old name.
    d.current.settings = settings;
    d.current.name = name;
}

void resetDefaultFilterSettings() { setDefaultFilterSettings(kFactoryDefaultSettings, kBuiltinSettingsName); }

}  // namespace brelka
