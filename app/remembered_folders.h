// The folders that the file dialogs open in, remembered per kind of file (images, noise
// profiles, presets) and per direction (opening, saving) in the first store of a list.
// Whether kinds and directions share their folders follows the preferences
// "IndependentImProfPresDir" and "IndependentOpenSaveDir".
#pragma once

#include <QString>

#include <span>

class QSettings;

namespace brelka {

enum class FolderKey {
    ImageOpen,    // "CurImageOpenDir"
    ImageSave,    // "CurImageSaveDir"
    ProfileOpen,  // "CurProfileOpenDir"
    ProfileSave,  // "CurProfileSaveDir"
    PresetOpen,   // "CurPresetOpenDir"
    PresetSave,   // "CurPresetSaveDir"
};

const char* folderKeyName(FolderKey key);

// The folder stored under the key (native separators); absent: the default profile folder
// for the profile keys, the default preset folder for the preset keys, empty for images.
// With `mustExist` a path where nothing exists gives an empty string. An empty list gives
// an empty string.
QString rememberedFolder(std::span<QSettings* const> stores, FolderKey key, bool mustExist);
void rememberFolder(std::span<QSettings* const> stores, FolderKey key, const QString& path);

// The same on the application's dialog store. Callers that save use the save folder when it
// is not empty and the load folder otherwise.
QString profileLoadFolder(bool mustExist);
QString presetLoadFolder(bool mustExist);
QString profileSaveFolder(bool mustExist);
QString presetSaveFolder(bool mustExist);

void rememberProfileLoadFolder(const QString& path);
void rememberPresetLoadFolder(const QString& path);
void rememberProfileSaveFolder(const QString& path);
void rememberPresetSaveFolder(const QString& path);

}  // namespace brelka
