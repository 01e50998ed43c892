// Handing a noise profile and a preset to the effect the way a user's preferences do: a
// temporary settings folder whose INI file names them as the defaults of new instances,
// named by the effect's settings variable for the lifetime of the object and removed
// afterwards. A settings file the user's own variable names is copied in first, so that
// the user's other preferences stay.
#pragma once

#include <string>

namespace brelka::clipprofile {

// Throws std::runtime_error with the effect's text when the file is not a usable profile
// (or preset).
void checkProfileFile(const std::string& path);
void checkPresetFile(const std::string& path);

class PreferencesFolder {
public:
    // Throws std::runtime_error when the folder cannot be made.
    PreferencesFolder();
    ~PreferencesFolder();
    PreferencesFolder(const PreferencesFolder&) = delete;
    PreferencesFolder& operator=(const PreferencesFolder&) = delete;

    const std::string& path() const { return path_; }
    // Names the profile and the preset new instances take (either may be empty: that
    // default stays as the user's preferences have it) and points the effect's settings
    // variable at the folder. Throws std::runtime_error when the file cannot be written.
    void setDefaults(const std::string& profilePath, const std::string& presetPath);

private:
    std::string path_;
    std::string previous_;  // the variable's value before
    bool hadPrevious_ = false;
};

}  // namespace brelka::clipprofile
