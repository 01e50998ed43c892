/*
 * Keeps three groups of folders, each behind a flag that its setter raises and its getters test.
 * Start-up fills them in the order installed data, system folders, profile folders, and reads
 * documentsDir() before the last step to build the profile paths. No lock guards the fields.
 */
#include "app/application_environment.h"

#include "engine/runtime/fatal_error.h"

namespace brelka {
namespace {

// Reports and returns, so the caller's next line still runs: a second set overwrites the first
// value, and a read before the set answers an empty string.
void check(bool condition, uint64_t id) {
    if (!condition) reportFatal(kTitleAssertion, "", nullptr, 0, id, 0);
}

}  // namespace

using namespace environment_check;

void ApplicationEnvironment::setInitDir(const QString& folder) {
    check(!initDirKnown_, kInitDirSetTwice);
    initDir_ = folder;
    initDirKnown_ = true;
}

QString ApplicationEnvironment::initDir() const {
    check(initDirKnown_, kInitDirRead);
    return initDir_;
}

void ApplicationEnvironment::setSystemDirs(const QString& documents, const QString& data,
                                           const QString& support) {
    check(!systemDirsKnown_, kSystemDirsSetTwice);
    documentsDir_ = documents;
    dataDir_ = data;
    supportDir_ = support;
    systemDirsKnown_ = true;
}

QString ApplicationEnvironment::documentsDir() const {
    check(systemDirsKnown_, kSystemDirsRead);
    return documentsDir_;
}

QString ApplicationEnvironment::dataDir() const {
    check(systemDirsKnown_, kSystemDirsRead);
    return dataDir_;
}

QString ApplicationEnvironment::supportDir() const {
    check(systemDirsKnown_, kSystemDirsRead);
    return supportDir_;
}

void ApplicationEnvironment::setProfileDirs(const QString& profile, const QString& genericProfile,
                                            const QString& preset) {
    check(!profileDirsKnown_, kProfileDirsSetTwice);
    // Only the order is checked; the three folders are stored as given, with nothing derived here
    // from the system folders.
    check(systemDirsKnown_, kProfileDirsBeforeSystemDirs);
    profileDir_ = profile;
    genericProfileDir_ = genericProfile;
    presetDir_ = preset;
    profileDirsKnown_ = true;
}

QString ApplicationEnvironment::profileDir() const {
    check(profileDirsKnown_, kDefaultProfileFolder);
    return profileDir_;
}

QString ApplicationEnvironment::genericProfileDir() const {
    check(profileDirsKnown_, kGenericProfileFolder);
    return genericProfileDir_;
}

QString ApplicationEnvironment::presetDir() const {
    check(profileDirsKnown_, kDefaultPresetFolder);
    return presetDir_;
}

}  // namespace brelka
