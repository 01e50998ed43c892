// Where the application keeps its settings: the INI file "Settings.ini" in the folder named
// by the environment variable "Ts5PR_QX_PATH" when that folder exists, otherwise the
// platform's native user-scope store of organisation "Ostrand", application
// "BrelkaVideo5-PR-QX" (on Linux Qt's INI store under the user's configuration folder).
#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace brelka {

inline constexpr char kOrganisationName[] = "Ostrand";
inline constexpr char kApplicationName[] = "BrelkaVideo5-PR-QX";
inline constexpr char kSettingsFolderVariable[] = "Ts5PR_QX_PATH";
inline constexpr char kSettingsFileName[] = "Settings.ini";

// The absolute path of the folder named by "Ts5PR_QX_PATH", or an empty string when the
// variable is unset or does not name an existing folder.
QString settingsFolderFromEnvironment();

struct MainSettingsStore {
    std::unique_ptr<QSettings> store;
    bool fromEnvironmentFolder = false;
};

// Opens the main store as described above, with fallbacks switched off so that a key is
// looked up in that one store only.
MainSettingsStore openMainSettingsStore();

// A native user-scope store of organisation "Ostrand" for `application`, fallbacks off
// (the previous major version's store is read through this).
std::unique_ptr<QSettings> openUserStore(const QString& application);

}  // namespace brelka
