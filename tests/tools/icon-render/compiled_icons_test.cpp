// The compiled-in icons: the manifest reader, the rendered small, large and combined folders
// against the manifest, and the check that every icon name written in the interface's
// sources (ui/, app/) has its picture under ":/icons/small/".
#include "tools/icon-render/icon_manifest.h"

#include "app/resource_bundles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace brelka::icons {
namespace {

// Each folder path ends in a slash, so a file name is appended directly; the combined folder is
// split further into light/ and dark/.
const QString kSmall = QStringLiteral(":/icons/small/");
const QString kLarge = QStringLiteral(":/icons/large/");
const QString kCombined = QStringLiteral(":/icons/combined/");

// Joins a path relative to the source tree to the BRELKA_SOURCE_DIR literal, so these tests read
// the tree from disk at run time as well as the compiled-in resources.
QString sourcePath(const char* relative) {
    return QStringLiteral(BRELKA_SOURCE_DIR "/") + QLatin1String(relative);
}

// An unreadable manifest comes back as a Manifest with an error text and no entries, so a caller's
// single check of error covers both a missing file and a malformed line.
Manifest projectManifest() {
    QFile file(sourcePath("app/resources/icons/icons.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {{}, QStringLiteral("cannot read the manifest")};
    return parseManifest(QString::fromUtf8(file.readAll()));
}

// Registers the bundles before listing, since QDir sees nothing of a resource that is not
// registered. The result is sorted by name, which lets two folders be compared list against list.
QStringList files(const QString& folder) {
    registerResourceBundles();
    // The rendered icons are PNG files; the example dialog's JPEG pictures share the small
    // and large folders and are listed by hand in their own resource file.
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

// Drops the order of the listing, so that it can be compared with names gathered in manifest
// order.
QSet<QString> fileSet(const QString& folder) {
    const QStringList names = files(folder);
    return QSet<QString>(names.begin(), names.end());
}

// The good text covers a comment, a blank line and the three kinds plain, themed and combined; the
// bad lines then break one rule each.
TEST(IconManifest, ReadsEntriesAndRejectsMalformedLines) {
    const Manifest ok = parseManifest(QStringLiteral(
        "# comment\n\nUndo.png 16x16 plain disabled large\n"
        "Gear%1.png 14x14 themed - small-only\n"
        "CheckBoxHover.png 14x14 combined - large source=CheckBox state=hover\n"));
    // The entries are indexed below, so a parse error or a wrong count has to stop the test here.
    ASSERT_TRUE(ok.error.isEmpty()) << qPrintable(ok.error);
    ASSERT_EQ(ok.entries.size(), 3u);
    // The word disabled in the third column adds a Disabled twin in both folders; a dash there, as
    // in the Gear line, adds none.
    EXPECT_EQ(smallFileNames(ok.entries[0]), (QStringList{"Undo.png", "UndoDisabled.png"}));
    EXPECT_EQ(largeFileNames(ok.entries[0]), (QStringList{"Undo.png", "UndoDisabled.png"}));
    // For a themed entry %1 stands for the theme: Gear%1.png gives Gear.png for light and
    // GearDark.png for dark.
    EXPECT_EQ(smallFileNames(ok.entries[1]), (QStringList{"Gear.png", "GearDark.png"}));
    EXPECT_TRUE(largeFileNames(ok.entries[1]).isEmpty());
    // Without a source= option the source is the file name without its placeholder and extension;
    // the CheckBox entry names its source itself.
    EXPECT_EQ(ok.entries[1].source, QStringLiteral("Gear"));
    EXPECT_EQ(ok.entries[2].source, QStringLiteral("CheckBox"));
    EXPECT_EQ(ok.entries[2].state, QStringLiteral("hover"));

    // The error column is only a fragment of the expected message, since the parser puts the line
    // number in front of it.
    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"Undo.png 16x16 plain disabled", "expected five columns"},
        {"Undo.svg 16x16 plain - large", "not a .png name"},
        {"Undo.png 16 plain - large", "bad size"},
        {"Undo.png 0x16 plain - large", "bad size"},
        {"Undo.png 16x16 round - large", "unknown kind"},
        {"Undo%1.png 16x16 plain - large", "themed"},
        {"Undo.png 16x16 themed - large", "themed"},
        {"Undo.png 16x16 plain yes large", "disabled column"},
        {"Undo.png 16x16 plain - big", "large column"},
        {"Undo.png 16x16 plain - large colour=red", "unknown option"},
    };
    for (const auto& c : bad) {
        const Manifest m = parseManifest(QStringLiteral("Info.png 16x16 plain - large\n") + QLatin1String(c.line));
        EXPECT_TRUE(m.error.startsWith(QStringLiteral("line 2: "))) << c.line << ": " << qPrintable(m.error);
        EXPECT_TRUE(m.error.contains(QLatin1String(c.error))) << c.line << ": " << qPrintable(m.error);
        EXPECT_TRUE(m.entries.empty()) << c.line;
    }
}

// Collects the expected names while checking each picture's size, then compares the collected sets
// with the folders. A 16x16 entry must have a 16x16 small picture and, unless it is small-only, a
// 32x32 large one.
TEST(CompiledIcons, SmallAndLargeFoldersHoldTheManifestAtDesignAndTwiceTheSize) {
    const Manifest manifest = projectManifest();
    ASSERT_TRUE(manifest.error.isEmpty()) << qPrintable(manifest.error);
    QSet<QString> small, large;
    for (const IconEntry& entry : manifest.entries) {
        for (const QString& name : smallFileNames(entry)) {
            small.insert(name);
            const QImage image(kSmall + name);
            ASSERT_FALSE(image.isNull()) << qPrintable(name);
            EXPECT_EQ(image.size(), entry.size) << qPrintable(name);
            EXPECT_TRUE(image.hasAlphaChannel()) << qPrintable(name);
        }
        for (const QString& name : largeFileNames(entry)) {
            large.insert(name);
            // A missing large picture fails here too: a null QImage measures 0x0, and the parser
            // refuses a zero size in the manifest.
            EXPECT_EQ(QImage(kLarge + name).size(), entry.size * 2) << qPrintable(name);
        }
    }
    // Equality of sets works both ways: a PNG in the folder without a manifest entry fails just as
    // an entry without its PNG does.
    EXPECT_EQ(fileSet(kSmall), small);
    EXPECT_EQ(fileSet(kLarge), large);
    // Every large image is exactly twice its small image.
    for (const QString& name : files(kLarge)) {
        // The small folder must hold the same name, because a null small image would give 0x0.
        EXPECT_EQ(QImage(kLarge + name).size(), QImage(kSmall + name).size() * 2) << qPrintable(name);
    }
    // Facts the widgets rely on.
    EXPECT_TRUE(small.contains(QStringLiteral("UndoDisabled.png")));
    EXPECT_TRUE(large.contains(QStringLiteral("UndoDisabled.png")));
    // Info has no disabled twin, and the widgets must not expect one.
    EXPECT_FALSE(small.contains(QStringLiteral("InfoDisabled.png")));
    EXPECT_TRUE(small.contains(QStringLiteral("AddVariantDarkDisabled.png")));
    EXPECT_TRUE(small.contains(QStringLiteral("y15.png")));
    EXPECT_FALSE(large.contains(QStringLiteral("y15.png")));
    // Small-only entries such as y15.png keep the large set strictly smaller.
    EXPECT_LT(large.size(), small.size());
}

TEST(CompiledIcons, HandDrawnMessageBoxIconsAreCopiedAsTheyAre) {
    for (const char* name : {"064x064.png", "032x032.png"}) {
        // Comparing QImages also compares their pixel formats, so both sides are brought to ARGB32
        // first.
        const QImage compiled = QImage(kSmall + QLatin1String(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage drawn = QImage(sourcePath("app/resources/icons/small/") + QLatin1String(name))
                                 .convertToFormat(QImage::Format_ARGB32);
        // Two null images compare equal, so the drawing must be known to have loaded before the
        // comparison means anything.
        ASSERT_FALSE(drawn.isNull()) << name;
        EXPECT_EQ(compiled, drawn) << name;
        EXPECT_FALSE(QFile::exists(kLarge + QLatin1String(name))) << name;
    }
}

// Builds the full list of names instead of reading it from the manifest: 10 single names, 12 check
// box and 8 radio button looks make 30 stems, or 60 files in each theme folder with the @2x
// images.
TEST(CompiledIcons, LightAndDarkStyleSheetFoldersHoldTheSameNamesWithTwiceSizeImages) {
    const QStringList light = files(kCombined + QStringLiteral("light/"));
    const QStringList dark = files(kCombined + QStringLiteral("dark/"));
    EXPECT_EQ(light, dark);
    const QStringList sheetNames = {
        "ComboBoxPopupButton", "ComboBoxPopupButtonDisabled", "PopupDropdownArrow", "PopupDropdownArrowDisabled",
        "SizeGrip", "MenuChecked", "MenuCheckedSelected", "MenuExpand", "MenuExpandDisabled", "MenuExpandSelected"};
    QStringList expected = sheetNames;
    for (const char* state : {"Unchecked", "Checked", "Partial"}) {
        for (const char* look : {"", "Hover", "Disabled", "Pressed"}) {
            // The empty look is the normal state: Partial gives CheckBoxPartial.png, and Partial
            // with Hover gives CheckBoxPartialHover.png.
            expected << QStringLiteral("CheckBox%1%2").arg(QLatin1String(state), QLatin1String(look));
        }
    }
    // Radio buttons have no Partial state.
    for (const char* state : {"Unchecked", "Checked"}) {
        for (const char* look : {"", "Hover", "Disabled", "Pressed"}) {
            expected << QStringLiteral("RadioButton%1%2").arg(QLatin1String(state), QLatin1String(look));
        }
    }
    QStringList expectedFiles;
    for (const QString& stem : expected) expectedFiles << stem + QStringLiteral(".png") << stem + QStringLiteral("@2x.png");
    expectedFiles.sort();
    EXPECT_EQ(light, expectedFiles);
    for (const char* folder : {"light/", "dark/"}) {
        for (const QString& stem : expected) {
            const QString base = kCombined + QLatin1String(folder) + stem;
            const QImage one(base + QStringLiteral(".png"));
            // Must stop on a null image: with both files absent the size check below would compare
            // 0x0 with 0x0 and pass.
            ASSERT_FALSE(one.isNull()) << folder << qPrintable(stem);
            EXPECT_EQ(QImage(base + QStringLiteral("@2x.png")).size(), one.size() * 2) << folder << qPrintable(stem);
        }
    }
    // The two themes differ in colour, not only in name.
    EXPECT_NE(QImage(kCombined + QStringLiteral("light/CheckBoxChecked.png")),
              QImage(kCombined + QStringLiteral("dark/CheckBoxChecked.png")));
}

// Literals that compose names rather than name an icon.
const QSet<QString> kNameFragments = {QStringLiteral(".png"), QStringLiteral("Disabled.png"),
                                      QStringLiteral("@2x.png")};

// Scans the sources as text for quoted .png names, then adds by hand the names that are put
// together at run time, which no scan for whole literals can find.
TEST(CompiledIcons, EveryIconNameInTheInterfaceSourcesHasItsPicture) {
    registerResourceBundles();
    // Matches a string literal on one line that ends in .png and holds no backslash; group 1 is
    // the name without its quotes.
    const QRegularExpression literal(QStringLiteral("\"([^\"\\\\\\n]*\\.png)\""));
    QStringList missing;
    int checked = 0;
    // Looks up every name that themedVariants returns and gathers the misses with their origin, so
    // that one run reports all of them instead of stopping at the first.
    const auto check = [&](const QString& name, const QString& where) {
        const QStringList variants = themedVariants(name);
        for (const QString& variant : variants) {
            ++checked;
            if (!QFile::exists(kSmall + variant)) missing << variant + QStringLiteral(" (") + where + QLatin1Char(')');
        }
    };
    for (const char* folder : {"ui", "app"}) {
        QDirIterator it(sourcePath(folder), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = literal.globalMatch(text); match.hasNext();) {
                QString name = match.next().captured(1);
                if (kNameFragments.contains(name)) continue;
                // The prefix has to go before the test below, which would otherwise skip a full
                // small-icon path for its slash and colon.
                if (name.startsWith(kSmall)) name = name.mid(kSmall.size());
                // Other resource paths and names with other placeholders are not icon names.
                if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':')) ||
                    QString(name).remove(QStringLiteral("%1")).contains(QLatin1Char('%')))
                    continue;
                // Only a bare name arrives here, with %1 as its sole possible placeholder:
                // Gear%1.png passes, while GearSide%1%2%3.png is skipped because %2%3 remains.
                check(name, QFileInfo(file.fileName()).fileName());
            }
        }
    }
    // The names the widgets compose from parts.
    const Manifest manifest = projectManifest();
    ASSERT_TRUE(manifest.error.isEmpty());
    for (const char* bold : {"", "Bold"}) {
        for (const char* state : {"Enabled", "Disabled"}) {
            // The third argument puts a literal %1 back, giving for example
            // GearSideBoldEnabled%1.png, which check then expands by theme. The three-argument
            // form of arg replaces in one pass, so the inserted %1 is not filled again.
            check(QStringLiteral("GearSide%1%2%3.png").arg(QLatin1String(bold), QLatin1String(state), QStringLiteral("%1")),
                  QStringLiteral("group box gear"));
        }
    }
    for (const char* group : {"GroupExpand%1.png", "GroupCollapse%1.png", "GroupNotCollapsible%1.png"})
        check(QLatin1String(group), QStringLiteral("group box"));
    for (const char* scroll : {"SidePanelScrollUp%1.png", "SidePanelScrollDown%1.png", "SidePanelScrollUpInside%1.png",
                               "SidePanelScrollDownInside%1.png"})
        check(QLatin1String(scroll), QStringLiteral("scroll buttons"));
    // The level is padded to two digits: 5 gives y05.png and 15 gives y15.png.
    for (int level = 0; level < 16; ++level)
        check(QStringLiteral("y%1.png").arg(level, 2, 10, QLatin1Char('0')), QStringLiteral("level icons"));
    check(QStringLiteral("y_hole.png"), QStringLiteral("level icons"));
    check(QStringLiteral("y_hole_start.png"), QStringLiteral("level icons"));
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(missing.isEmpty()) << qPrintable(missing.join(QStringLiteral(", ")));
}

}  // namespace
}  // namespace brelka::icons
