/*
 * Keeps the last used folder for each kind of file and direction as a path in the settings.
 * Reading looks up one key and falls back to a default folder, while remembering one use may write
 * one, two, three or all six keys. How many depends on two preferences, which are read anew at
 * each use. Sharing is thus done by writing the same path to several keys, so a changed preference
 * shows its effect from the next remembered folder on.
 */
#include "app/remembered_folders.h"

#include "app/application.h"
#include "app/settings/settings_values.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>


namespace brelka {
namespace {

bool isProfileKey(FolderKey key) { return key == FolderKey::ProfileOpen || key == FolderKey::ProfileSave; }
bool isPresetKey(FolderKey key) { return key == FolderKey::PresetOpen || key == FolderKey::PresetSave; }

constexpr FolderKey kOpenKeys[] = {FolderKey::ImageOpen, FolderKey::ProfileOpen, FolderKey::PresetOpen};
constexpr FolderKey kSaveKeys[] = {FolderKey::ImageSave, FolderKey::ProfileSave, FolderKey::PresetSave};

void rememberAll(std::span<const FolderKey> keys, const QString& path) {
    for (const FolderKey key : keys) rememberFolder(dialogStore(), key, path);
}

// Opening a file of one kind from `path` (open = true) or saving one there (open = false).
void rememberUse(FolderKey openKey, FolderKey saveKey, bool open, const QString& path) {
    // Without application options the kinds stay separate and the two directions share: loading a
    // profile from "/a" then writes CurProfileOpenDir and CurProfileSaveDir and leaves the preset
    // keys alone.
    const BrelkaVideoOptions* options = applicationOptions();
    const bool independentKinds = options != nullptr ? options->independentImProfPresDir : true;
    const bool independentDirections = options != nullptr ? options->independentOpenSaveDir : false;
    // With shared kinds the two key parameters play no part: the three keys of the used direction
    // are written, and the other three as well unless directions are independent. This is also the
    // way the image keys are written in this file, as the functions below pass profile and preset
    // keys.
    if (!independentKinds) {
        rememberAll(open ? std::span<const FolderKey>(kOpenKeys) : kSaveKeys, path);
        if (!independentDirections) {
            rememberAll(open ? std::span<const FolderKey>(kSaveKeys) : kOpenKeys, path);
        }
        return;
    }
    if (open) {
        rememberFolder(dialogStore(), openKey, path);
        if (!independentDirections) rememberFolder(dialogStore(), saveKey, path);
    } else {
        if (!independentDirections) rememberFolder(dialogStore(), openKey, path);
        rememberFolder(dialogStore(), saveKey, path);
    }
}

}  // namespace

// These strings are the names in the settings store; after a change to one, the folder saved under
// the old name is no longer found.
const char* folderKeyName(FolderKey key) {
    switch (key) {
        case FolderKey::ImageOpen: return "CurImageOpenDir";
        case FolderKey::ImageSave: return "CurImageSaveDir";
        case FolderKey::ProfileOpen: return "CurProfileOpenDir";
        case FolderKey::ProfileSave: return "CurProfileSaveDir";
        case FolderKey::PresetOpen: return "CurPresetOpenDir";
        case FolderKey::PresetSave: return "CurPresetSaveDir";
    }
    // Reached for a value outside the enumeration.
    return "";
}

QString rememberedFolder(std::span<QSettings* const> stores, FolderKey key, bool mustExist) {
    // Just the first store counts; later ones in the list are neither read nor written.
    if (stores.empty() || stores.front() == nullptr) return QString();
    QString fallback;
    if (isProfileKey(key)) fallback = defaultProfileFolder();
    if (isPresetKey(key)) fallback = defaultPresetFolder();
    // The default goes in stored form; the reader hands the result out in native form.
    const QString folder = readPath(*stores.front(), QLatin1String(folderKeyName(key)),
                                    QDir::fromNativeSeparators(fallback));
    // The default is tested too, so a default folder that has not been created yet gives an empty
    // string. The test asks for existence, not for a folder: a file's path passes.
    if (mustExist && !QFileInfo::exists(folder)) return QString();
    return folder;
}

// Stores the path without checking that it exists, which is why readers can ask for that with
// `mustExist`.
void rememberFolder(std::span<QSettings* const> stores, FolderKey key, const QString& path) {
    if (stores.empty() || stores.front() == nullptr) return;
    writePath(*stores.front(), QLatin1String(folderKeyName(key)), path);
}

QString profileLoadFolder(bool mustExist) {
    return rememberedFolder(dialogStore(), FolderKey::ProfileOpen, mustExist);
}
QString presetLoadFolder(bool mustExist) {
    return rememberedFolder(dialogStore(), FolderKey::PresetOpen, mustExist);
}
QString profileSaveFolder(bool mustExist) {
    return rememberedFolder(dialogStore(), FolderKey::ProfileSave, mustExist);
}
QString presetSaveFolder(bool mustExist) {
    return rememberedFolder(dialogStore(), FolderKey::PresetSave, mustExist);
}

void rememberProfileLoadFolder(const QString& path) {
    rememberUse(FolderKey::ProfileOpen, FolderKey::ProfileSave, true, path);
}
void rememberPresetLoadFolder(const QString& path) {
    rememberUse(FolderKey::PresetOpen, FolderKey::PresetSave, true, path);
}
void rememberProfileSaveFolder(const QString& path) {
    rememberUse(FolderKey::ProfileOpen, FolderKey::ProfileSave, false, path);
}
void rememberPresetSaveFolder(const QString& path) {
    rememberUse(FolderKey::PresetOpen, FolderKey::PresetSave, false, path);
}

}  // namespace brelka
