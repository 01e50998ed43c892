// Start-up and shutdown of the application layer: stores, folders, start count, first-run
// preset installation, resource bundles, render hook and the GPU-initialisation semaphore.
#include "app/application.h"

#include "app/resource_bundles.h"
#include "app/settings/settings_stores.h"
#include "app/settings/settings_values.h"
#include "engine/runtime/render_hook.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/profile/files/default_filter_settings.h"
#include "engine/profile/files/kfp_file.h"
#include "host/user_guide.h"
#include "support/app_fixture.h"
#include "support/fatal_report_recorder.h"
#include "app/options_gpu_layer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QSettings>

#include <gtest/gtest.h>

namespace brelka {
namespace {

using test::EnvironmentFolder;
using test::StartedApplication;
using test::TemporaryHome;

// Passing false asks whether no bundle is registered, which is stricter than "not all of them
// are".
bool allBundlesRegistered(bool registered) {
    for (int i = 0; i < kResourceBundleCount; ++i) {
        if (resourceBundleRegistered(i) != registered) return false;
    }
    return true;
}

// Reads through a separate QSettings, as a later process would. The fallback of -100 tells a
// missing key from a stored 0.
int storedInt(const QString& file, const char* key, int fallback = -100) {
    QSettings store(file, QSettings::IniFormat);
    return store.value(QLatin1String(key), fallback).toInt();
}

// Runs the whole cycle twice to show that shutdown undoes enough for a second start, and that what
// must last, such as the start count, is carried over by the settings file.
TEST(StartUpTest, EnvironmentFolderTwiceInOneProcess) {
    testing::FatalReportRecorder reports;
    EnvironmentFolder folder;
    test::writeFile(folder.path() + QStringLiteral("/BrelkaVideo.pdf"), "guide");
    // The options object must exist before startUp and outlives both rounds; it is destroyed after
    // the last shutdown.
    createApplicationOptions(test::sharingKeys(test::processTag()));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The preference folders are created at every start-up, not only the first.
        QDir(folder.path() + QStringLiteral("/Profiles")).removeRecursively();
        QDir(folder.path() + QStringLiteral("/Presets")).removeRecursively();

        startUp();
        ASSERT_TRUE(applicationStarted());
        const ApplicationEnvironment* env = applicationEnvironment();
        ASSERT_NE(env, nullptr);
        EXPECT_TRUE(env->fromEnvironmentFolder);
        // The second round reads the count that the first one left in the same folder, so it
        // follows the round number.
        EXPECT_EQ(env->startCount, round);
        EXPECT_EQ(initDir(), folder.path());
        EXPECT_EQ(defaultProfileFolder(), folder.path() + QStringLiteral("/Profiles"));
        EXPECT_EQ(defaultPresetFolder(), folder.path() + QStringLiteral("/Presets"));
        EXPECT_EQ(env->genericProfileDir(), folder.path() + QStringLiteral("/Profiles/Generic Profiles"));
        EXPECT_TRUE(QFileInfo(folder.path() + QStringLiteral("/Profiles")).isDir());
        EXPECT_TRUE(QFileInfo(folder.path() + QStringLiteral("/Presets")).isDir());

        // Only the INI file: no previous-version store, no system store.
        ASSERT_NE(mainStore(), nullptr);
        EXPECT_EQ(mainStore()->fileName(), folder.settingsFile());
        EXPECT_EQ(writeStore(), mainStore());
        EXPECT_EQ(systemStore(), nullptr);
        // Fatal, because the checks below index the first element.
        ASSERT_EQ(readStores().size(), 1u);
        ASSERT_EQ(dialogStore().size(), 1u);
        EXPECT_EQ(dialogStore()[0], mainStore());
        EXPECT_EQ(applicationOptions()->generalStore(), mainStore());
        EXPECT_EQ(applicationOptions()->performanceStore(), mainStore());

        EXPECT_TRUE(allBundlesRegistered(true));
        // "Int64" must resolve to the built-in 64-bit type; QMetaType::type would answer
        // UnknownType for a name that was not registered.
        EXPECT_EQ(QMetaType::type("Int64"), QMetaType::LongLong);
        EXPECT_NE(renderHook(), nullptr);
        EXPECT_TRUE(userGuidePresent());
        EXPECT_EQ(userGuidePath(), (folder.path() + QStringLiteral("/BrelkaVideo.pdf")).toStdString());
        EXPECT_NE(gpuLayerManager(), nullptr);
        // A start-up that returned while still holding the semaphore would make other processes
        // wait for it.
        EXPECT_TRUE(test::gpuInitSemaphoreFree());

        shutDown(true);
        EXPECT_FALSE(applicationStarted());
        EXPECT_EQ(applicationEnvironment(), nullptr);
        EXPECT_EQ(mainStore(), nullptr);
        EXPECT_TRUE(readStores().empty());
        EXPECT_TRUE(dialogStore().empty());
        // The options object survives shutdown, so it must let go of its pointers to stores that
        // no longer exist.
        EXPECT_EQ(applicationOptions()->generalStore(), nullptr);
        EXPECT_EQ(renderHook(), nullptr);
        EXPECT_TRUE(allBundlesRegistered(false));
        // The guide is still on disk; it is the recorded presence that shutdown clears.
        EXPECT_FALSE(userGuidePresent());
        EXPECT_EQ(gpuLayerManager(), nullptr);
        EXPECT_TRUE(test::gpuInitSemaphoreFree());

        // What start-up and shutdown saved is in the settings file.
        EXPECT_EQ(storedInt(folder.settingsFile(), "StartCount"), round);
        // The -100 is the helper's fallback, so the key was not written at all.
        EXPECT_EQ(storedInt(folder.settingsFile(), "InstallID"), -100);  // never compared here
        QSettings written(folder.settingsFile(), QSettings::IniFormat);
        EXPECT_TRUE(written.contains(QStringLiteral("LastBundlePath")));
        EXPECT_TRUE(written.contains(QStringLiteral("NumThreads")));
        EXPECT_EQ(written.value(QStringLiteral("PresetDir")).toString(),
                  folder.path() + QStringLiteral("/Presets"));
    }
    destroyApplicationOptions();
    EXPECT_TRUE(reports.reports().empty());
}

// The installed data of the native-store tests: presets in sub-folders (one with a suffix
// in capitals), a file that is not a preset, and the user guide.
void writeInstallation(const QString& initDir, const QByteArray& version) {
    // The version is part of each preset's content, so a test can tell which installation a copied
    // file came from, for example "custom v1".
    test::writeFile(initDir + QStringLiteral("/Presets/Custom Default.kfp"), "custom " + version);
    test::writeFile(initDir + QStringLiteral("/Presets/General/Light.kfp"), "light " + version);
    test::writeFile(initDir + QStringLiteral("/Presets/Advanced/Film/Grain.KFP"), "grain " + version);
    test::writeFile(initDir + QStringLiteral("/Presets/readme.txt"), "not a preset");
}

// Plays the installer's part: InitDir says where the installed data lies, and InstallID is
// compared with the number remembered in the user's store.
void writeSystemStore(const TemporaryHome& home, const QString& initDir, int installId) {
    QSettings system(home.systemStoreFile(), QSettings::IniFormat);
    system.setValue(QStringLiteral("InitDir"), initDir);
    system.setValue(QStringLiteral("InstallID"), installId);
}

// Three starts against one home. ID 7 is new, so presets are copied; the same ID again copies
// nothing; ID 8 copies once more. The presets planted beforehand show what is replaced, removed
// and left alone.
TEST(StartUpTest, NativeStoresInstallThePresetsOncePerInstallation) {
    testing::FatalReportRecorder reports;
    TemporaryHome home;
    const QString install = home.path() + QStringLiteral("/installed");
    writeInstallation(install, "v1");
    writeSystemStore(home, install, 7);
    const QString presets = home.documents() + QStringLiteral("/Brelka Video v5 for Premiere/Presets");
    // What an earlier release left in the user's preset folder.
    test::writeFile(presets + QStringLiteral("/General/Light.kfp"), "old light");
    // This preset and the next two are absent from the new installation and are expected to be
    // deleted.
    test::writeFile(presets + QStringLiteral("/General/Apply maximum noise reduction.kfp"), "obsolete");
    // The only file in its folder, so the emptied folder must go as well.
    test::writeFile(presets + QStringLiteral("/Advanced/Repeated frames from in-camera NR/Use temporal filter only.kfp"), "obsolete");
    test::writeFile(presets + QStringLiteral("/Advanced/Artifacts of compression and sharpening/Additionally clean up edges of objects.kfp"), "obsolete");
    // The user's own preset shares a folder with an obsolete one. It must survive, and its folder
    // with it.
    test::writeFile(presets + QStringLiteral("/Advanced/Artifacts of compression and sharpening/Mine.kfp"), "mine");
    {
        // The inner scope destroys this object, which writes the value out before the application
        // starts.
        QSettings user(home.userStoreFile(QStringLiteral("BrelkaVideo5-PR-QX")), QSettings::IniFormat);
        user.setValue(QStringLiteral("LastUpdateCheckTime"), 12345);
    }

    {
        // Each such scope is one start and one shutdown, so what is saved at shutdown can be
        // checked after it.
        StartedApplication started;
        const ApplicationEnvironment* env = applicationEnvironment();
        ASSERT_NE(env, nullptr);
        EXPECT_FALSE(env->fromEnvironmentFolder);
        EXPECT_EQ(env->startCount, 1);
        EXPECT_EQ(initDir(), install);
        EXPECT_EQ(env->documentsDir(), home.documents());
        EXPECT_EQ(env->dataDir(), home.path() + QStringLiteral("/data/Ostrand/BrelkaVideo5-PR-QX"));
        EXPECT_EQ(env->supportDir(), env->dataDir());
        EXPECT_EQ(defaultPresetFolder(), presets);
        EXPECT_EQ(defaultProfileFolder(),
                  home.documents() + QStringLiteral("/Brelka Video v5 for Premiere/Profiles"));
        EXPECT_TRUE(QFileInfo(defaultProfileFolder()).isDir());
        ASSERT_NE(systemStore(), nullptr);
        EXPECT_EQ(readStores().size(), 2u);  // this version's store and the previous one's
        EXPECT_EQ(mainStore()->fileName(), home.userStoreFile(QStringLiteral("BrelkaVideo5-PR-QX")));

        EXPECT_EQ(test::readFile(presets + QStringLiteral("/Custom Default.kfp")), "custom v1");
        // The planted "old light" is overwritten: an installed preset wins over a file of the same
        // name.
        EXPECT_EQ(test::readFile(presets + QStringLiteral("/General/Light.kfp")), "light v1");
        // The suffix is matched without regard to case, and sub-folders are created as needed, two
        // levels deep here.
        EXPECT_EQ(test::readFile(presets + QStringLiteral("/Advanced/Film/Grain.KFP")), "grain v1");
        EXPECT_FALSE(QFileInfo::exists(presets + QStringLiteral("/readme.txt")));
        EXPECT_FALSE(QFileInfo::exists(presets + QStringLiteral("/General/Apply maximum noise reduction.kfp")));
        EXPECT_FALSE(QFileInfo::exists(presets + QStringLiteral("/Advanced/Repeated frames from in-camera NR")));
        EXPECT_FALSE(QFileInfo::exists(presets + QStringLiteral("/Advanced/Artifacts of compression and sharpening/Additionally clean up edges of objects.kfp")));
        EXPECT_TRUE(QFileInfo::exists(presets + QStringLiteral("/Advanced/Artifacts of compression and sharpening/Mine.kfp")));
        // The stored 12345 does not survive the first start of a new installation; the 0 is then
        // saved too, as the check on the file shows.
        EXPECT_EQ(started.options().lastUpdateCheckTime, 0);
    }
    const QString userFile = home.userStoreFile(QStringLiteral("BrelkaVideo5-PR-QX"));
    // The remembered ID is what keeps the next start from copying again.
    EXPECT_EQ(storedInt(userFile, "InstallID"), 7);
    EXPECT_EQ(storedInt(userFile, "LastUpdateCheckTime"), 0);

    // The same installation again: nothing is copied, even where the user removed a preset.
    writeInstallation(install, "v2");
    // With the source changed to v2 and one target missing, any copying at the next start would
    // show, either as a file that reappears or as new content.
    QFile::remove(presets + QStringLiteral("/Custom Default.kfp"));
    {
        StartedApplication started;
        EXPECT_EQ(applicationEnvironment()->startCount, 2);
        EXPECT_FALSE(QFileInfo::exists(presets + QStringLiteral("/Custom Default.kfp")));
        EXPECT_EQ(test::readFile(presets + QStringLiteral("/General/Light.kfp")), "light v1");
    }

    // A new installation is installed once more.
    writeSystemStore(home, install, 8);
    {
        StartedApplication started;
        EXPECT_EQ(applicationEnvironment()->startCount, 3);
        // The removed preset comes back and the kept one is replaced, so a new ID installs
        // everything again.
        EXPECT_EQ(test::readFile(presets + QStringLiteral("/Custom Default.kfp")), "custom v2");
        EXPECT_EQ(test::readFile(presets + QStringLiteral("/General/Light.kfp")), "light v2");
    }
    EXPECT_EQ(storedInt(userFile, "InstallID"), 8);
    EXPECT_TRUE(test::gpuInitSemaphoreFree());
    EXPECT_TRUE(reports.reports().empty());
}

TEST(StartUpTest, EqualAbsentInstallIdsInstallNothing) {
    TemporaryHome home;
    const QString install = home.path() + QStringLiteral("/installed");
    writeInstallation(install, "v1");
    {
        QSettings system(home.systemStoreFile(), QSettings::IniFormat);
        // Neither store has an ID. Two missing IDs compare as equal, so the installation counts as
        // seen and nothing is copied.
        system.setValue(QStringLiteral("InitDir"), install);  // no InstallID
    }
    StartedApplication started;
    EXPECT_EQ(initDir(), install);
    EXPECT_FALSE(QFileInfo::exists(defaultPresetFolder() + QStringLiteral("/Custom Default.kfp")));
}

TEST(StartUpTest, EmptyStoredPresetFolderInstallsNothing) {
    TemporaryHome home;
    const QString install = home.path() + QStringLiteral("/installed");
    writeInstallation(install, "v1");
    writeSystemStore(home, install, 3);
    {
        QSettings user(home.userStoreFile(QStringLiteral("BrelkaVideo5-PR-QX")), QSettings::IniFormat);
        // A key that is present but empty is not the same as an absent one: the default folder
        // under the documents is not substituted.
        user.setValue(QStringLiteral("PresetDir"), QString());
    }
    StartedApplication started;
    EXPECT_TRUE(started.options().presetDir.isEmpty());
    // Appending a preset's name to an empty folder would give a path at the root of the file
    // system, so these are the places where stray copies would land.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/Custom Default.kfp")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/General/Light.kfp")));
    // The installation counts as seen all the same.
    QSettings user(home.userStoreFile(QStringLiteral("BrelkaVideo5-PR-QX")), QSettings::IniFormat);
    // Read while the application is still running, so it is start-up that stores the ID, not
    // shutdown.
    EXPECT_EQ(user.value(QStringLiteral("InstallID")).toInt(), 3);
}

TEST(StartUpTest, MissingEnvironmentFolderSelectsTheNativeStores) {
    TemporaryHome home;
    qputenv(kSettingsFolderVariable, QFile::encodeName(home.path() + QStringLiteral("/missing")));
    {
        QSettings main(home.userStoreFile(QStringLiteral("BrelkaVideo5-PR-QX")), QSettings::IniFormat);
        // The other native-store tests put InitDir in the system store; here the user's main store
        // is the only one that has it.
        main.setValue(QStringLiteral("InitDir"), home.path());  // found in the main store
    }
    StartedApplication started;
    EXPECT_FALSE(applicationEnvironment()->fromEnvironmentFolder);
    EXPECT_EQ(mainStore()->fileName(), home.userStoreFile(QStringLiteral("BrelkaVideo5-PR-QX")));
    EXPECT_EQ(initDir(), home.path());
    // The store object exists even though this test wrote no system settings.
    EXPECT_NE(systemStore(), nullptr);
}

TEST(StartUpTest, PreviousVersionStoreIsReadButNeverWritten) {
    TemporaryHome home;
    const QString previousFile = home.userStoreFile(QStringLiteral("BrelkaVideo4-PR-QX"));
    {
        QSettings previous(previousFile, QSettings::IniFormat);
        // No other store has this key, so the first read below has to reach the older store.
        previous.setValue(QStringLiteral("ControlsMode"), 3);
    }
    StartedApplication started;
    bool found = false;
    EXPECT_EQ(readIntFromStores(readStores(), QStringLiteral("ControlsMode"), 0, &found), 3);
    EXPECT_TRUE(found);
    ASSERT_TRUE(writeInt(*writeStore(), QStringLiteral("ControlsMode"), 1));
    // storedInt opens the files on its own, so the value must be written out first.
    writeStore()->sync();
    // This version's store comes first in the list, so its 1 now hides the older 3, which stays
    // untouched in its file.
    EXPECT_EQ(readIntFromStores(readStores(), QStringLiteral("ControlsMode"), 0), 1);
    EXPECT_EQ(storedInt(previousFile, "ControlsMode"), 3);
    EXPECT_EQ(storedInt(home.userStoreFile(QStringLiteral("BrelkaVideo5-PR-QX")), "ControlsMode"), 1);
}

TEST(StartUpTest, ShutDownWithoutTheGpuKeepsTheLayerForTheNextStart) {
    EnvironmentFolder folder;
    // The options are created by hand here because the two shutdowns need different arguments.
    createApplicationOptions(test::sharingKeys(test::processTag()));
    startUp();
    shutDown(false);
    // With false the GPU layer stays alive between the runs, and the next startUp must cope with
    // finding it there.
    EXPECT_NE(gpuLayerManager(), nullptr);
    EXPECT_TRUE(test::gpuInitSemaphoreFree());
    startUp();
    EXPECT_NE(gpuLayerManager(), nullptr);
    EXPECT_EQ(applicationEnvironment()->startCount, 2);
    shutDown(true);
    EXPECT_EQ(gpuLayerManager(), nullptr);
    // The full shutdown also leaves the options' own GPU layer with no devices.
    EXPECT_EQ(optionsGpuLayer().deviceIds().size(), 0u);
    destroyApplicationOptions();
}

TEST(StartUpTest, DefaultPresetFileBecomesTheEngineDefaults) {
    EnvironmentFolder folder;
    const QString preset = folder.path() + QStringLiteral("/Custom Default.kfp");
    UserFilterParameters custom = kFactoryDefaultSettings;
    custom.temporalRadius = 4;
    ASSERT_EQ(saveFilterPresetFile(custom, preset.toLocal8Bit().constData()), StoreResult::Stored);
    {
        // Both keys must be in the file before the start, which is when the preset is loaded and
        // handed to the engine.
        QSettings store(folder.settingsFile(), QSettings::IniFormat);
        store.setValue(QStringLiteral("DefPresetMethod"), 1);
        store.setValue(QStringLiteral("DefaultPreset"), preset);
    }
    {
        StartedApplication started;
        const DefaultFilterSettings defaults = defaultFilterSettings();
        // The defaults are named after the file's path, while the built-in ones are called
        // "default", so the name tells which are in use.
        EXPECT_EQ(defaults.name, preset.toStdString());
        EXPECT_EQ(defaults.settings.temporalRadius, 4);

        // A file that is not a preset leaves the built-in settings.
        test::writeFile(preset, "not a preset");
        // Publishing reads the preset file again. The content is no longer a preset by now, so
        // name and settings both go back to the built-in ones.
        started.options().publishChanges();
        EXPECT_EQ(defaultFilterSettings().name, "default");
        EXPECT_EQ(defaultFilterSettings().settings.temporalRadius, kFactoryDefaultSettings.temporalRadius);
    }
}

TEST(StartUpTest, MisuseIsReportedAndChangesNothing) {
    testing::FatalReportRecorder reports;
    EnvironmentFolder folder;
    // Removes any options object left by an earlier test, so that startUp really finds none.
    destroyApplicationOptions();
    startUp();  // no preferences object
    EXPECT_FALSE(applicationStarted());
    shutDown(true);  // not started: nothing happens
    // One report for two calls: startUp without options is reported, shutDown without a start is
    // silent. take() also empties the recorder, so the count below covers the second misuse alone.
    ASSERT_EQ(reports.take().size(), 1u);

    StartedApplication started;
    startUp();  // already started
    EXPECT_TRUE(applicationStarted());
    // The refused second start must not raise the count.
    EXPECT_EQ(applicationEnvironment()->startCount, 1);
    EXPECT_EQ(reports.take().size(), 1u);
}

TEST(StartUpTest, FolderQueriesAssertOutsideTheStartedState) {
    testing::FatalReportRecorder reports;
    // Outside the started state each query files a report and answers an empty folder, so the
    // caller goes on running.
    EXPECT_TRUE(initDir().isEmpty());
    EXPECT_TRUE(defaultProfileFolder().isEmpty());
    EXPECT_TRUE(defaultPresetFolder().isEmpty());
    std::vector<uint64_t> ids;
    for (const FatalReport& report : reports.take()) {
        EXPECT_EQ(report.title, "Assertion failed");
        EXPECT_EQ(report.function, "");
        EXPECT_EQ(report.line, 0);
        EXPECT_EQ(report.id2, 0u);
        ids.push_back(report.id1);
    }
    // The reports arrive in the order of the three calls above, one for each.
    EXPECT_EQ(ids, (std::vector<uint64_t>{environment_check::kInitDirRead,
                                          environment_check::kDefaultProfileFolder,
                                          environment_check::kDefaultPresetFolder}));
}

// Works on an environment object directly, without startUp, so that the setters can be called too
// early and twice.
TEST(ApplicationEnvironmentTest, EachFolderGroupIsSetOnceAndReadOnlyWhenSet) {
    using namespace environment_check;
    testing::FatalReportRecorder reports;
    // Taking the reports empties the recorder, so each check sees just those filed since the
    // previous one.
    auto idsOf = [&reports] {
        std::vector<uint64_t> ids;
        for (const FatalReport& report : reports.take()) ids.push_back(report.id1);
        return ids;
    };

    ApplicationEnvironment env;
    EXPECT_TRUE(env.initDir().isEmpty());
    EXPECT_TRUE(env.profileDir().isEmpty());
    EXPECT_TRUE(env.presetDir().isEmpty());
    EXPECT_EQ(idsOf(), (std::vector<uint64_t>{kInitDirRead, kDefaultProfileFolder, kDefaultPresetFolder}));

    // Profile folders before the system folders: reported, and the values are kept.
    env.setProfileDirs(QStringLiteral("/p"), QStringLiteral("/p/g"), QStringLiteral("/s"));
    // The expected order is system folders first, then profile folders. Breaking it gives a
    // report, yet the call still takes effect.
    EXPECT_EQ(idsOf(), (std::vector<uint64_t>{kProfileDirsBeforeSystemDirs}));
    EXPECT_EQ(env.profileDir(), QStringLiteral("/p"));

    env.setInitDir(QStringLiteral("/a"));
    env.setSystemDirs(QStringLiteral("/d"), QStringLiteral("/data"), QStringLiteral("/support"));
    // The first setting of a group is silent, and so is setting the system folders after the
    // profile folders.
    EXPECT_TRUE(idsOf().empty());
    env.setInitDir(QStringLiteral("/b"));
    env.setSystemDirs(QStringLiteral("/d2"), QStringLiteral("/data2"), QStringLiteral("/support2"));
    env.setProfileDirs(QStringLiteral("/p2"), QStringLiteral("/p2/g"), QStringLiteral("/s2"));
    // One report per call, in call order. The profile call is reported only as a repeat, because
    // the system folders are set by now.
    EXPECT_EQ(idsOf(), (std::vector<uint64_t>{kInitDirSetTwice, kSystemDirsSetTwice, kProfileDirsSetTwice}));
    // Each report goes on with the new value.
    EXPECT_EQ(env.initDir(), QStringLiteral("/b"));
    EXPECT_EQ(env.documentsDir(), QStringLiteral("/d2"));
    EXPECT_EQ(env.presetDir(), QStringLiteral("/s2"));
    // Reading a group that has been set files nothing.
    EXPECT_TRUE(idsOf().empty());
}

}  // namespace
}  // namespace brelka
