/*
 * Checks profile and preset files by loading them, and gives the process a temporary settings
 * folder through an environment variable. The constructor only creates the folder; setDefaults
 * fills its INI file and then sets the variable, and the destructor resets the variable and
 * deletes the folder. The variable belongs to the whole process, so other code reading it sees the
 * change as well.
 */
#include "tools/profile/preferences_folder.h"

#include "app/settings/settings_stores.h"
#include "engine/core/device_noise_profile.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/kfp_file.h"
#include "engine/profile/files/profile_texts.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace brelka::clipprofile {

namespace fs = std::filesystem;

namespace {

// The effect's message, on one line for a command line.
std::string oneLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // The search resumes at the space just written, so each newline becomes one space and "a\n\nb"
    // keeps two.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, " ");
    return text;
}

// Makes the stored path independent of the working directory. Normalising is purely textual, so
// "/a/b/../c.dnp" becomes "/a/c.dnp"; if the path cannot be resolved it is returned as given.
std::string absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

}  // namespace

// Loads into a local object that is then dropped; only the result code matters.
void checkProfileFile(const std::string& path) {
    DeviceNoiseProfile profile;
    bool needsRebuild = false;
    const ProfileReadResult result = loadDeviceNoiseProfileFile(profile, path.c_str(), needsRebuild);
    if (result != ProfileReadResult::Loaded) {
        throw std::runtime_error(oneLine(profileLoadErrorText(path, result)));
    }
}

void checkPresetFile(const std::string& path) {
    UserFilterParameters preset;
    const PresetReadResult result = loadFilterPresetFile(preset, path.c_str());
    if (result != PresetReadResult::Loaded) throw std::runtime_error(oneLine(presetLoadErrorText(path, result)));
}

PreferencesFolder::PreferencesFolder() {
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/brelka-settings.XXXXXX"));
    if (!folder.isValid()) {
        throw std::runtime_error("cannot make a temporary settings folder: " + folder.errorString().toStdString());
    }
    // The local QTemporaryDir would otherwise delete the directory when the constructor returns;
    // the destructor removes it instead.
    folder.setAutoRemove(false);
    path_ = folder.path().toStdString();
}

void PreferencesFolder::setDefaults(const std::string& profilePath, const std::string& presetPath) {
    const QString file = QString::fromStdString((fs::path(path_) / kSettingsFileName).string());
    if (const char* own = std::getenv(kSettingsFolderVariable); own && !hadPrevious_) {
        hadPrevious_ = true;
        previous_ = own;
        QFile::copy(QString::fromStdString((fs::path(own) / kSettingsFileName).string()), file);
        // QFile::copy carries over the source's permissions, and a read-only copy could not be
        // updated below.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
    QSettings settings(file, QSettings::IniFormat);
    // An empty path writes neither key, leaving any copied values in force.
    if (!profilePath.empty()) {
        settings.setValue(QStringLiteral("DefProfileMethod"), 3);  // use a profile file
        settings.setValue(QStringLiteral("DefaultNoiseProfile"), QString::fromStdString(absolute(profilePath)));
    }
    if (!presetPath.empty()) {
        settings.setValue(QStringLiteral("DefPresetMethod"), 1);  // use a preset file
        settings.setValue(QStringLiteral("DefaultPreset"), QString::fromStdString(absolute(presetPath)));
    }
    // Forces the write now, so that status can show a failure before the variable names this
    // folder.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw std::runtime_error("cannot write the temporary settings file " + file.toStdString());
    }
    setenv(kSettingsFolderVariable, path_.c_str(), 1);
}

PreferencesFolder::~PreferencesFolder() {
    if (hadPrevious_) {
        setenv(kSettingsFolderVariable, previous_.c_str(), 1);
    } else if (const char* now = std::getenv(kSettingsFolderVariable); now && path_ == now) {
        unsetenv(kSettingsFolderVariable);
    }
    QDir(QString::fromStdString(path_)).removeRecursively();
}

}  // namespace brelka::clipprofile
