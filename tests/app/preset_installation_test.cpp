// Copying the installed presets and removing those of earlier releases.
#include "app/preset_installation.h"

#include "support/app_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brelka {
namespace {

// Builds small preset trees in temporary folders, runs installPresets() or removeObsoletePresets()
// on them, and checks which files exist afterwards. Installing is checked for nested folders, file
// types, replaced files and the returned count; removing is checked for leaving other presets and
// non-empty folders alone.
TEST(PresetInstallationTest, CopiesEveryPresetWithItsFolders) {
    QTemporaryDir root;
    const QString source = root.path() + QStringLiteral("/installed/Presets/");
    const QString target = root.path() + QStringLiteral("/user/Presets/");  // trailing "/" dropped
    test::writeFile(source + QStringLiteral("Custom Default.kfp"), "custom");
    test::writeFile(source + QStringLiteral("General/A.kfp"), "a");
    // The extension in mixed case checks that presets are recognised regardless of case and that
    // the name is copied as it is spelled.
    test::writeFile(source + QStringLiteral("General/Deep/B.Kfp"), "b");
    test::writeFile(source + QStringLiteral("General/notes.txt"), "no");
    // Already present with other contents, so the copy has to replace it.
    test::writeFile(target + QStringLiteral("General/A.kfp"), "older a");

    // Counts Custom Default, A and B. The replaced A is included and notes.txt is not.
    EXPECT_EQ(installPresets(source, target), 3);
    EXPECT_EQ(test::readFile(target + QStringLiteral("Custom Default.kfp")), "custom");
    EXPECT_EQ(test::readFile(target + QStringLiteral("General/A.kfp")), "a");
    EXPECT_EQ(test::readFile(target + QStringLiteral("General/Deep/B.Kfp")), "b");
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("General/notes.txt")));

    // A missing source installs nothing and creates nothing.
    EXPECT_EQ(installPresets(root.path() + QStringLiteral("/none/"), root.path() + QStringLiteral("/other")), 0);
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/other")));
}

TEST(PresetInstallationTest, ObsoletePresetsGoAndTheirFoldersOnlyWhenEmpty) {
    QTemporaryDir root;
    const QString target = root.path();
    const QString repeated = target + QStringLiteral("/Advanced/Repeated frames from in-camera NR");
    const QString artifacts = target + QStringLiteral("/Advanced/Artifacts of compression and sharpening");
    test::writeFile(target + QStringLiteral("/General/Apply maximum noise reduction.kfp"), "x");
    test::writeFile(target + QStringLiteral("/General/Keep.kfp"), "x");
    // The three presets written to this folder are all obsolete, so it ends up empty and must
    // itself disappear.
    test::writeFile(repeated + QStringLiteral("/Each frame is repeated three times.kfp"), "x");
    test::writeFile(repeated + QStringLiteral("/Each frame is repeated two times.kfp"), "x");
    test::writeFile(repeated + QStringLiteral("/Use temporal filter only.kfp"), "x");
    test::writeFile(artifacts + QStringLiteral("/Additionally clean up edges of objects.kfp"), "x");
    // Not an obsolete preset, so it must survive and keep its folder in place although its
    // neighbour is removed.
    test::writeFile(artifacts + QStringLiteral("/Mine.kfp"), "x");

    // Called with a trailing slash here and without one below, so both spellings of the target are
    // covered.
    removeObsoletePresets(target + QStringLiteral("/"));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/General/Apply maximum noise reduction.kfp")));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/General/Keep.kfp")));
    // Checking the folder covers its three files as well.
    EXPECT_FALSE(QFileInfo::exists(repeated));
    EXPECT_FALSE(QFileInfo::exists(artifacts + QStringLiteral("/Additionally clean up edges of objects.kfp")));
    EXPECT_TRUE(QFileInfo::exists(artifacts + QStringLiteral("/Mine.kfp")));

    removeObsoletePresets(target);  // nothing left to remove: nothing happens
    EXPECT_TRUE(QFileInfo::exists(artifacts + QStringLiteral("/Mine.kfp")));
}

}  // namespace
}  // namespace brelka
