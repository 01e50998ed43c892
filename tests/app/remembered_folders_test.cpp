// The file dialogs' remembered folders on the application's dialog store.
#include "app/remembered_folders.h"

#include "app/application.h"
#include "support/app_fixture.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace brelka {
namespace {

// Checks which folder a file dialog starts in and which stored keys change when a folder is
// remembered. Folders are remembered and looked up through the application's functions, while the
// fixture reads and clears the six keys directly in the main store. The second test sets the two
// independence preferences on the running application before each call and compares all six keys.
class RememberedFoldersTest : public ::testing::Test {
protected:
    // The six keys as they are stored now ("" when absent).
    std::map<std::string, std::string> storedKeys() {
        // Brings the store up to date with pending changes before the keys are read.
        mainStore()->sync();
        std::map<std::string, std::string> keys;
        for (FolderKey key : {FolderKey::ImageOpen, FolderKey::ImageSave, FolderKey::ProfileOpen,
                              FolderKey::ProfileSave, FolderKey::PresetOpen, FolderKey::PresetSave}) {
            keys[folderKeyName(key)] =
                mainStore()->value(QLatin1String(folderKeyName(key))).toString().toStdString();
        }
        return keys;
    }
    void clearKeys() {
        // storedKeys() returns a separate map, so removing keys from the store does not disturb
        // the loop.
        for (const auto& [key, value] : storedKeys()) mainStore()->remove(QString::fromStdString(key));
    }

    test::EnvironmentFolder folder_;
    test::StartedApplication app_;
};

TEST_F(RememberedFoldersTest, UnsetKeysGiveTheDefaultFolders) {
    EXPECT_EQ(profileLoadFolder(false), defaultProfileFolder());
    EXPECT_EQ(profileSaveFolder(true), defaultProfileFolder());
    EXPECT_EQ(presetLoadFolder(false), defaultPresetFolder());
    // Image folders have no default, unlike profile and preset folders, so an unset key gives an
    // empty string.
    EXPECT_TRUE(rememberedFolder(dialogStore(), FolderKey::ImageOpen, false).isEmpty());

    // A default preset folder that does not exist counts only when it need not exist.
    ASSERT_TRUE(QDir(defaultPresetFolder()).removeRecursively());
    // With true the folder must exist, and the default was just deleted; with false its path is
    // returned anyway.
    EXPECT_TRUE(presetSaveFolder(true).isEmpty());
    EXPECT_EQ(presetSaveFolder(false), defaultPresetFolder());

    // The remembered folder does not exist either, so the result stays empty until an existing one
    // is remembered.
    rememberFolder(dialogStore(), FolderKey::PresetSave, folder_.path() + QStringLiteral("/gone"));
    EXPECT_TRUE(presetSaveFolder(true).isEmpty());
    rememberFolder(dialogStore(), FolderKey::PresetSave, folder_.path());
    EXPECT_EQ(presetSaveFolder(true), folder_.path());
}

TEST_F(RememberedFoldersTest, IndependencePreferencesChooseTheKeysWritten) {
    const std::string path = folder_.path().toStdString();
    struct Case {
        bool independentKinds, independentDirections;
        void (*remember)(const QString&);
        std::map<std::string, std::string> expected;
    };
    const std::map<std::string, std::string> all = {
        {"CurImageOpenDir", path}, {"CurImageSaveDir", path}, {"CurProfileOpenDir", path},
        {"CurProfileSaveDir", path}, {"CurPresetOpenDir", path}, {"CurPresetSaveDir", path}};
    // Unlisted keys are kept with an empty value, because storedKeys() returns six entries even
    // for absent keys and the maps are compared whole.
    auto only = [&](std::initializer_list<const char*> keys) {
        std::map<std::string, std::string> m;
        for (const auto& [key, value] : all) m[key] = "";
        for (const char* key : keys) m[key] = path;
        return m;
    };
    // With both preferences off, one call writes all six keys. Independent directions limit it to
    // the three keys of the same direction, independent kinds to the two keys of the same kind,
    // and both together to a single key.
    const Case cases[] = {
        {false, false, &rememberProfileLoadFolder, all},
        {false, false, &rememberPresetSaveFolder, all},
        {false, true, &rememberProfileLoadFolder, only({"CurImageOpenDir", "CurProfileOpenDir", "CurPresetOpenDir"})},
        {false, true, &rememberPresetSaveFolder, only({"CurImageSaveDir", "CurProfileSaveDir", "CurPresetSaveDir"})},
        {true, false, &rememberProfileLoadFolder, only({"CurProfileOpenDir", "CurProfileSaveDir"})},
        {true, false, &rememberPresetSaveFolder, only({"CurPresetOpenDir", "CurPresetSaveDir"})},
        {true, true, &rememberProfileSaveFolder, only({"CurProfileSaveDir"})},
        {true, true, &rememberPresetLoadFolder, only({"CurPresetOpenDir"})},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        // Without this, keys written by an earlier row would still be set and show up as
        // unexpected folders.
        clearKeys();
        app_.options().independentImProfPresDir = c.independentKinds;
        app_.options().independentOpenSaveDir = c.independentDirections;
        c.remember(folder_.path());
        EXPECT_EQ(storedKeys(), c.expected);
    }
}

}  // namespace
}  // namespace brelka
