// The application's environment while it is started: where its settings came from, how
// often it was started, the installed data folder and the default folders for profiles and
// presets. Each group of folders is set once; setting a group again, or reading one that is
// not set yet, reports "Assertion failed" and goes on with whatever the fields hold.
#pragma once

#include <QString>

namespace brelka {

// The fixed support folder of the product on macOS.
inline constexpr char kSupportFolder[] = "/Library/Application Support/Ostrand/BrelkaVideo5-PR-QX";

class ApplicationEnvironment {
public:
    bool fromEnvironmentFolder = false;  // the main store is the INI file of "Ts5PR_QX_PATH"
    int startCount = 0;                  // start-ups including this one

    // The folder of the installed data ("InitDir").
    void setInitDir(const QString& folder);
    QString initDir() const;
    bool initDirKnown() const { return initDirKnown_; }

    void setSystemDirs(const QString& documents, const QString& data, const QString& support);
    QString documentsDir() const;
    QString dataDir() const;
    QString supportDir() const;
    bool systemDirsKnown() const { return systemDirsKnown_; }

    // Needs the system folders first.
    void setProfileDirs(const QString& profile, const QString& genericProfile,
                        const QString& preset);
    QString profileDir() const;
    QString genericProfileDir() const;
    QString presetDir() const;
    bool profileDirsKnown() const { return profileDirsKnown_; }

private:
    QString initDir_;
    QString documentsDir_;
    QString dataDir_;
    QString supportDir_;
    QString profileDir_;
    QString genericProfileDir_;
    QString presetDir_;
    bool initDirKnown_ = false;
    bool systemDirsKnown_ = false;
    bool profileDirsKnown_ = false;
};

// Identifiers of the folder checks in their reports.
namespace environment_check {
inline constexpr uint64_t kInitDirSetTwice = 0x0D650101;
inline constexpr uint64_t kInitDirRead = 0x0D650102;
inline constexpr uint64_t kSystemDirsSetTwice = 0x0D650103;
inline constexpr uint64_t kProfileDirsSetTwice = 0x0D650104;
inline constexpr uint64_t kProfileDirsBeforeSystemDirs = 0x0D650105;
inline constexpr uint64_t kDefaultProfileFolder = 0x0D650106;
inline constexpr uint64_t kDefaultPresetFolder = 0x0D650107;
inline constexpr uint64_t kSystemDirsRead = 0x0D650108;
inline constexpr uint64_t kGenericProfileFolder = 0x0D650109;
}  // namespace environment_check

}  // namespace brelka
