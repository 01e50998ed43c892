// The preset variant: default names under the preferences, loads and saves with their undo
// steps and announcements, the changed flag, the clamp of the quality mode, comparison and
// the failures that must change nothing.
#include "host/tasks/preset_variant.h"

#include "app/application.h"
#include "engine/profile/files/default_filter_settings.h"
#include "engine/profile/files/kfp_file.h"
#include "host/tasks/support/options_scope.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <optional>

namespace brelka {
namespace {

// Exercises a preset variant with real preset files in a temporary folder and options set up anew
// for each test. A variant holds its current settings and a reference, the settings last loaded or
// saved, and the changed flag tells whether the two differ. Tests edit by pushing the current
// settings to the history and then setting new ones; the push comes first because a step stores
// the state before the edit. Results are read from the settings, the history and the two signals.
// Settings are compared here through filterPresetsEqual; where every byte counts, memcmp is used.
bool sameBytes(const UserFilterParameters& a, const UserFilterParameters& b) { return filterPresetsEqual(a, b); }

// The fields stand in the order of the arguments of presetChanged, because the helper below fills
// them by position.
struct Announcement {
    bool dataChanged, nameChanged, loadedFromFile, changedFlagChanged;
};

// The index must be below the count of the spy, so the tests assert the count before they call
// this.
Announcement announcementAt(const QSignalSpy& spy, int index) {
    const QList<QVariant>& args = spy.at(index);
    return {args[0].toBool(), args[1].toBool(), args[2].toBool(), args[3].toBool()};
}

// These settings must stay different from the factory defaults in values that filter: several
// tests expect loading them to record a step.
UserFilterParameters nightSettings() {
    UserFilterParameters settings = kFactoryDefaultSettings;
    settings.overallNoiseLevel = 1.6f;
    settings.temporalRadius = 4;
    std::strcpy(settings.description, "Night shots");
    return settings;
}

class PresetVariantTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The options belong to this scope, so the pointer taken from it is valid only until
        // TearDown resets it.
        scope.emplace(folder.path(), "preset-variant", test::OptionsScope::Start::Application);
        options = &scope->options();
    }
    void TearDown() override {
        scope.reset();
        // The default preset is published for the whole process and not kept in the fixture, so
        // without this the next test would start from the preset of this one.
        resetDefaultFilterSettings();
    }

    QString path(const char* fileName) const { return folder.filePath(QString::fromUtf8(fileName)); }

    // Uses EXPECT because a fatal assertion cannot leave a function that returns a value. A failed
    // save is reported, and the path comes back all the same.
    QString writePreset(const char* fileName, const UserFilterParameters& settings) {
        const QString file = path(fileName);
        EXPECT_EQ(saveFilterPresetFile(settings, QFile::encodeName(file).constData()), StoreResult::Stored);
        return file;
    }

    // The preferences choose a default preset and publish it, as the preferences dialog does.
    void useDefaultPreset(int method, const QString& file) {
        // Both options are set before they are applied. Variants created afterwards start from the
        // result, so tests call this before they construct one.
        options->defPresetMethod = method;
        options->defaultPreset = file;
        options->applyDefaultPreset();
    }

    QTemporaryDir folder;
    std::optional<test::OptionsScope> scope;
    BrelkaVideoOptions* options = nullptr;
};

TEST_F(PresetVariantTest, ANewVariantIsNamedAfterTheDefaultPresetAndHoldsItsSettings) {
    const QString my = writePreset("My.kfp", nightSettings());
    // Method 1 takes the chosen file and shows its base name in brackets. With an empty file name,
    // or with method 0, the factory settings apply and the name is plain "default".
    const struct {
        int method;
        QString file;
        QString name, shown;
        bool holdsMine;
    } cases[] = {
        {1, my, my, QStringLiteral("default (My)"), true},
        {1, QString(), QStringLiteral("default"), QStringLiteral("default"), false},
        {0, my, QStringLiteral("default"), QStringLiteral("default"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + std::to_string(c.method));
        useDefaultPreset(c.method, c.file);
        const PresetVariant variant;
        EXPECT_EQ(variant.name, c.name);
        EXPECT_EQ(variant.displayName(), c.shown);
        EXPECT_EQ(variant.descriptionName(), c.shown);
        // Both "default" and "default (My)" must be recognised as default names.
        EXPECT_TRUE(PresetVariant::isDefaultName(variant.name));
        EXPECT_TRUE(sameBytes(variant.current, c.holdsMine ? nightSettings() : kFactoryDefaultSettings));
        EXPECT_TRUE(sameBytes(variant.reference, variant.current));
        EXPECT_FALSE(variant.isChanged());
        EXPECT_TRUE(variant.history.undoStack().empty());
    }
}

TEST_F(PresetVariantTest, LoadsRecordAStepOnlyWhenTheSettingsDiffer) {
    const QString same = writePreset("Same.kfp", kFactoryDefaultSettings);
    const QString night = writePreset("Night.v1.kfp", nightSettings());
    PresetVariant variant;
    QSignalSpy changed(&variant, &PresetVariant::presetChanged);
    QSignalSpy history(&variant, &PresetVariant::historyChanged);

    // The file holds what the variant already has, so there is nothing to undo and no step is
    // recorded. The name still changes to the full path, and the load is still announced.
    ASSERT_EQ(variant.loadPreset(same), 0);
    EXPECT_TRUE(variant.history.undoStack().empty());
    EXPECT_EQ(history.count(), 0);
    EXPECT_EQ(variant.name, same);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(announcementAt(changed, 0).loadedFromFile);
    EXPECT_TRUE(announcementAt(changed, 0).nameChanged);

    ASSERT_EQ(variant.loadPreset(night), 0);
    ASSERT_EQ(variant.history.undoStack().size(), 1u);
    // The step text takes the file name without its folder and last suffix only: "Night.v1.kfp"
    // becomes "Night.v1".
    EXPECT_EQ(variant.history.undoStack()[0]->undoText, QStringLiteral("Undo Load Preset: Night.v1"));
    EXPECT_EQ(variant.history.undoStack()[0]->redoText, QStringLiteral("Redo Load Preset: Night.v1"));
    // Counts both loads, so the first one, which recorded no step, must not have emitted the
    // signal either.
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(variant.displayName(), QStringLiteral("Night.v1"));
    EXPECT_TRUE(sameBytes(variant.current, nightSettings()));
    EXPECT_TRUE(sameBytes(variant.reference, nightSettings()));
}

TEST_F(PresetVariantTest, TheChangedFlagFollowsTheSettingsThatFilterAndTheDescription) {
    const QString night = writePreset("Night.kfp", nightSettings());
    PresetVariant variant;
    ASSERT_EQ(variant.loadPreset(night), 0);
    QSignalSpy changed(&variant, &PresetVariant::presetChanged);

    UserFilterParameters edited = variant.current;
    edited.overallNoiseLevel = 0.5f;
    variant.pushHistory(variant.current, QStringLiteral("Undo Noise Level"), QStringLiteral("Redo Noise Level"));
    // The second argument asks for silence: false announces the change, true stores the settings
    // without a signal.
    variant.setCurrent(edited, false);
    EXPECT_TRUE(variant.isChanged());
    EXPECT_EQ(variant.descriptionName(), QStringLiteral("custom preset"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(announcementAt(changed, 0).changedFlagChanged);

    ASSERT_EQ(variant.savePreset(path("Saved.kfp")), 0);
    EXPECT_FALSE(variant.isChanged());
    EXPECT_EQ(variant.descriptionName(), QStringLiteral("Saved"));
    ASSERT_EQ(changed.count(), 2);
    // Saving makes the current settings the new reference. The data stay as they were, but the
    // name changes and the changed flag drops, and one signal reports both.
    const Announcement saved = announcementAt(changed, 1);
    EXPECT_FALSE(saved.dataChanged);
    EXPECT_TRUE(saved.nameChanged);
    EXPECT_TRUE(saved.changedFlagChanged);

    // The third field tells whether the edit counts as a change. The text of the description
    // counts, but not a byte behind its terminator. Panel states, the reserved block and the
    // threshold of a part that is switched off have no effect on the result and do not count.
    const struct {
        const char* edit;
        void (*apply)(UserFilterParameters&);
        bool changes;
    } edits[] = {
        {"description", [](UserFilterParameters& s) { std::strcpy(s.description, "Night shots, darker"); }, true},
        {"the last description byte", [](UserFilterParameters& s) { s.description[kSettingsDescriptionSize - 1] = 'x'; },
         false},
        {"a panel state", [](UserFilterParameters& s) { s.groupCollapsed[3] ^= 1; }, false},
        {"the reserved block", [](UserFilterParameters& s) { s.reserved[10] = 7; }, false},
        {"a setting of a filter part switched off", [](UserFilterParameters& s) { s.dustThreshold = 3.0f; }, false},
        {"a setting that filters", [](UserFilterParameters& s) { s.temporalRadius = 1; }, true},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit);
        // Each edit starts again from the reference, so the flag reflects that edit alone.
        UserFilterParameters settings = variant.reference;
        e.apply(settings);
        variant.setCurrent(settings, true);
        EXPECT_EQ(variant.isChanged(), e.changes);
    }
}

TEST_F(PresetVariantTest, DefaultNamesAlwaysAnnounce) {
    PresetVariant variant;
    variant.setName(path("Mine.kfp"));
    QSignalSpy changed(&variant, &PresetVariant::presetChanged);
    // Repeating an ordinary name is silent, while repeating "default" below announces a name
    // change each time, even though the text stays the same.
    variant.setName(path("Mine.kfp"));
    EXPECT_EQ(changed.count(), 0);
    for (int i = 0; i < 2; ++i) variant.setName(QStringLiteral("default"));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(announcementAt(changed, 1).nameChanged);
    EXPECT_FALSE(announcementAt(changed, 1).dataChanged);
}

TEST_F(PresetVariantTest, UndoAcrossALoadRestoresTheNameAndReloadsTheReference) {
    UserFilterParameters first = nightSettings();
    // Only the radius sets the two presets apart, 3 against 4, so loading the second file gives
    // settings that differ from the first.
    first.temporalRadius = 3;
    const QString firstFile = writePreset("First.kfp", first);
    const QString secondFile = writePreset("Second.kfp", nightSettings());
    PresetVariant variant;
    ASSERT_EQ(variant.loadPreset(firstFile), 0);
    // An edit of the first preset, then the second preset.
    UserFilterParameters edited = first;
    edited.overallNoiseLevel = 0.9f;
    variant.pushHistory(variant.current, QStringLiteral("Undo Edit"), QStringLiteral("Redo Edit"));
    variant.setCurrent(edited, true);
    // The history now has three steps: id 1 holds the default settings, id 2 the first preset and
    // id 3 the edited one.
    ASSERT_EQ(variant.loadPreset(secondFile), 0);

    QSignalSpy changed(&variant, &PresetVariant::presetChanged);
    // With -1 the call moves a single step. Step 3 brings back the edited settings together with
    // the name of the first file.
    variant.undoRedo(true, -1);
    EXPECT_EQ(variant.name, firstFile);
    EXPECT_TRUE(sameBytes(variant.current, edited));
    EXPECT_TRUE(sameBytes(variant.reference, first)) << "read again from the file";
    // The reference is taken from the named file and not from the step, so it is the preset as
    // saved, and the restored edit counts as a change against it.
    EXPECT_TRUE(variant.isChanged());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(announcementAt(changed, 0).nameChanged);
    EXPECT_TRUE(announcementAt(changed, 0).changedFlagChanged);

    // Back to the second preset, the first file goes, and undo comes back to it.
    variant.undoRedo(false, -1);
    EXPECT_EQ(variant.name, secondFile);
    ASSERT_TRUE(QFile::remove(firstFile));
    // The name still comes from the history, but its file can no longer be read for the reference.
    variant.undoRedo(true, -1);
    EXPECT_EQ(variant.name, firstFile);
    EXPECT_TRUE(sameBytes(variant.reference, defaultFilterSettings().settings)) << "the defaults stand in";

    // Down to the start: the name "default" means the factory settings.
    useDefaultPreset(1, secondFile);
    // A number other than -1 is the id of a step: steps 2 and 1 are undone together, which empties
    // the undo stack.
    variant.undoRedo(true, 1);
    EXPECT_EQ(variant.name, QStringLiteral("default"));
    EXPECT_TRUE(sameBytes(variant.reference, kFactoryDefaultSettings));
    EXPECT_TRUE(variant.history.undoStack().empty());
}

TEST_F(PresetVariantTest, TheQualityModeIsClampedAndThePanelTabKept) {
    UserFilterParameters high = nightSettings();
    high.spatialQualityMode = 2;
    high.currentPanelTab = 2;
    useDefaultPreset(1, writePreset("High.kfp", high));
    PresetVariant variant;
    // The preset file asks for mode 2, and a new variant brings it down to 1 in both the current
    // settings and the reference. Lowering only one would leave the two different from the start.
    EXPECT_EQ(variant.current.spatialQualityMode, 1);
    EXPECT_EQ(variant.reference.spatialQualityMode, 1);

    variant.setCurrent(high, true);
    EXPECT_EQ(variant.current.spatialQualityMode, 2) << "a silent change announces nothing";
    // The same settings as above, this time announced, and now the mode is lowered from 2 to 1.
    variant.setCurrent(high, false);
    EXPECT_EQ(variant.current.spatialQualityMode, 1);

    UserFilterParameters edited = variant.current;
    edited.currentPanelTab = 1;
    edited.overallNoiseLevel = 0.3f;
    variant.setCurrent(edited, false);
    // Goes back to the published preset: the noise level returns from 0.3 to 1.6 and the mode is
    // again 1 instead of the stored 2. The tab stays at 1 although the preset says 2.
    variant.reset(false);
    EXPECT_EQ(variant.current.currentPanelTab, 1) << "reset keeps the panel tab";
    EXPECT_EQ(variant.current.overallNoiseLevel, nightSettings().overallNoiseLevel);
    EXPECT_EQ(variant.current.spatialQualityMode, 1);

    // Comparison: the other settings with this tab, then every byte back.
    PresetVariant other;
    ASSERT_EQ(other.loadPreset(writePreset("Other.kfp", kFactoryDefaultSettings)), 0);
    // Written directly into the other variant, so that a panel state wrongly taken over by the
    // comparison would show.
    other.current.groupCollapsed[0] = 1;
    // Taken before the comparison, as the current settings are replaced while it runs.
    const UserFilterParameters own = variant.current;
    const QString ownName = variant.name;
    variant.beginCompare(other);
    EXPECT_EQ(variant.comparing, 1);
    EXPECT_EQ(variant.name, other.name);
    EXPECT_EQ(variant.current.currentPanelTab, 1);
    EXPECT_EQ(variant.current.overallNoiseLevel, kFactoryDefaultSettings.overallNoiseLevel);
    EXPECT_EQ(variant.current.groupCollapsed[0], own.groupCollapsed[0]) << "the panel states stay";
    variant.endCompare();
    EXPECT_EQ(variant.comparing, 0);
    // Compares raw memory so that the tab and the panel states are covered as well as the settings
    // that filter.
    EXPECT_EQ(std::memcmp(&variant.current, &own, sizeof own), 0);
    EXPECT_EQ(variant.name, ownName);
    QSignalSpy changed(&variant, &PresetVariant::presetChanged);
    // No comparison is running any more, so a second end must do nothing and announce nothing.
    variant.endCompare();
    EXPECT_EQ(changed.count(), 0);

    // A variant that is added takes the editor's fields of the other one.
    variant.copyNonPresetFields(other);
    EXPECT_EQ(variant.current.currentPanelTab, other.current.currentPanelTab);
    EXPECT_EQ(variant.current.groupCollapsed[0], 1);
    EXPECT_EQ(variant.current.overallNoiseLevel, own.overallNoiseLevel);
}

TEST_F(PresetVariantTest, FailedLoadsAndSavesChangeNothing) {
    // The file has the full size of a preset, so it is the header that makes the load fail, with
    // code 3 and not the code 2 of a short file.
    QByteArray badHeader(int(kPresetFileSize), '\0');
    badHeader[0] = '5';
    badHeader[1] = '0';
    badHeader[2] = 'd';
    QFile bad(path("Bad header.kfp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(badHeader);
    // Closed here so that the bytes are in the file before it is loaded; otherwise it would stay
    // open until the test ends.
    bad.close();
    const QString whole = writePreset("Truncated.kfp", nightSettings());
    ASSERT_TRUE(QFile::resize(whole, qint64(kPresetFileSize) - 100));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("locked")));
    const QString locked = path("locked");
    // Read and search permission only, so no file can be created inside.
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0555), 0);

    PresetVariant variant;
    ASSERT_EQ(variant.loadPreset(writePreset("Night.kfp", nightSettings())), 0);
    UserFilterParameters edited = variant.current;
    edited.temporalRadius = 1;
    // Puts the variant into a state with a loaded name, settings that differ from the reference
    // and two steps. A failure that touches one of these then shows below.
    variant.pushHistory(variant.current, QStringLiteral("Undo"), QStringLiteral("Redo"));
    variant.setCurrent(edited, true);

    // Code 1 stands for a file that cannot be opened, whether for loading or for saving; 2 for a
    // record that ends early; 3 for a wrong header. Appending a name to the path of an ordinary
    // file gives a path that cannot be created.
    const struct {
        const char* what;
        bool save;
        QString file;
        int code;
    } cases[] = {
        {"missing file", false, path("Missing.kfp"), 1},
        {"bad header", false, path("Bad header.kfp"), 3},
        {"truncated record", false, whole, 2},
        {"into a file, not a folder", true, whole + QStringLiteral("/Inner.kfp"), 1},
        {"into a read-only folder", true, locked + QStringLiteral("/Saved.kfp"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The superuser writes into read-only folders.
        if (c.file.startsWith(locked) && geteuid() == 0) continue;
        const UserFilterParameters current = variant.current;
        const UserFilterParameters reference = variant.reference;
        const QString name = variant.name;
        // New spies for each case, so a count of 0 speaks for this case alone.
        QSignalSpy changed(&variant, &PresetVariant::presetChanged);
        QSignalSpy history(&variant, &PresetVariant::historyChanged);
        EXPECT_EQ(c.save ? variant.savePreset(c.file) : variant.loadPreset(c.file), c.code);
        EXPECT_TRUE(sameBytes(variant.current, current));
        EXPECT_TRUE(sameBytes(variant.reference, reference));
        EXPECT_EQ(variant.name, name);
        EXPECT_EQ(variant.history.undoStack().size(), 2u) << "the load and the edit";
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(history.count(), 0);
    }
    // The folder gets its write permission back before the fixture removes the temporary folder
    // with all it contains.
    chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST_F(PresetVariantTest, TheFullCopyTakesNumberAndHistory) {
    PresetVariant source;
    ASSERT_EQ(source.loadPreset(writePreset("Night.kfp", nightSettings())), 0);
    source.number = 3;
    PresetVariant copy;
    QSignalSpy changed(&copy, &PresetVariant::presetChanged);
    QSignalSpy history(&copy, &PresetVariant::historyChanged);
    // Takes the number 3 and the one step that the source recorded for its load, along with the
    // name and the settings. The second call below, with 0 and false, leaves number and history
    // alone.
    copy.copyFrom(source, 1, true, true);
    EXPECT_EQ(copy.number, 3);
    EXPECT_EQ(copy.name, source.name);
    EXPECT_TRUE(sameBytes(copy.current, source.current));
    EXPECT_EQ(copy.history.undoStack().size(), 1u);
    ASSERT_EQ(changed.count(), 1);
    const Announcement a = announcementAt(changed, 0);
    EXPECT_TRUE(a.dataChanged);
    EXPECT_TRUE(a.loadedFromFile);
    // The copy keeps the reference from its own construction, the default settings, so it counts
    // as changed although the source does not.
    EXPECT_TRUE(a.changedFlagChanged) << "the copy's own reference stays";
    EXPECT_EQ(history.count(), 1);

    PresetVariant plain;
    plain.copyFrom(source, 0, false, false);
    EXPECT_EQ(plain.number, 1);
    EXPECT_TRUE(plain.history.undoStack().empty());
}

}  // namespace
}  // namespace brelka
