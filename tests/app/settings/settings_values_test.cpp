/*
 * Checks the typed read and write helpers over QSettings and the choice of the main settings
 * store. In the fixture, an environment variable names a temporary folder, so open() yields a
 * store over an INI file there. A case either writes through the helpers, syncs and reopens, or
 * plants raw INI text with writeIni before opening. The two cases outside the fixture set up their
 * own stores, to check the search order of a store list and the fallback to the native user store.
 */
#include "app/settings/settings_stores.h"
#include "app/settings/settings_values.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace brelka {
namespace {

// A temporary settings folder named by "Ts5PR_QX_PATH" for the test's lifetime.
class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no case runs against a folder
        // that was not created.
        ASSERT_TRUE(folder_.isValid());
        qputenv(kSettingsFolderVariable, QFile::encodeName(folder_.path()));
    }
    // The variable belongs to the whole process and would otherwise carry over into later tests.
    void TearDown() override { qunsetenv(kSettingsFolderVariable); }

    QString iniPath() const { return folder_.filePath(QString::fromLatin1(kSettingsFileName)); }

    // Hands the caller sole ownership of a newly opened store. The origin check is not fatal, so
    // the store is returned even when it fails.
    std::unique_ptr<QSettings> open() {
        MainSettingsStore main = openMainSettingsStore();
        EXPECT_TRUE(main.fromEnvironmentFolder);
        return std::move(main.store);
    }

    // Replaces the settings file with hand-written INI text.
    void writeIni(const char* text) {
        // The text goes in unescaped, so quoting is up to the caller. Call it before open(), so
        // that the store finds the planted text.
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QByteArray iniText() const {
        QFile file(iniPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }

    // gtest builds a new fixture for each test, so each one starts with an empty folder, deleted
    // with the fixture.
    QTemporaryDir folder_;
};

TEST_F(SettingsFolderTest, MainStoreIsTheIniFileOfTheEnvironmentFolder) {
    auto store = open();
    EXPECT_EQ(store->format(), QSettings::IniFormat);
    EXPECT_EQ(QDir::cleanPath(store->fileName()), QDir::cleanPath(iniPath()));
    // With fallbacks on, QSettings would answer a missing key from other locations, and "absent"
    // would depend on the machine.
    EXPECT_FALSE(store->fallbacksEnabled());
}

TEST_F(SettingsFolderTest, EveryValueTypeRoundTripsThroughTheFile) {
    // The zeros inside and at index 4 show that the length does not come from the first zero byte;
    // 255 covers the top of the byte range.
    const std::array<unsigned char, 6> blob = {1, 0, 255, 7, 0, 9};
    {
        auto store = open();
        EXPECT_TRUE(writeInt(*store, "Int", -123456));
        EXPECT_TRUE(writeInt(*store, "IntMax", std::numeric_limits<int>::max()));
        EXPECT_TRUE(writeInt64(*store, "Time", 1700000000123LL));
        EXPECT_TRUE(writeInt64(*store, "Int64Min", std::numeric_limits<int64_t>::min()));
        EXPECT_TRUE(writeBool(*store, "True", true));
        EXPECT_TRUE(writeBool(*store, "False", false));
        // Comma, semicolon, equals sign and backslash have a meaning in INI syntax, and the last
        // two characters are not ASCII, so this covers escaping and encoding.
        EXPECT_TRUE(writeString(*store, "Text", QStringLiteral("a, b; c=d \\ \u00e9\u4e2d")));
        EXPECT_TRUE(writeString(*store, "Empty", QString()));
        EXPECT_TRUE(writePath(*store, "Dir", QStringLiteral("/tmp/Brelka Video/Presets")));
        EXPECT_TRUE(writeBlob(*store, "Blob", blob.data(), static_cast<int>(blob.size())));
        // Write errors show in status() after the data has gone to the file, so the sync comes
        // first.
        store->sync();
        EXPECT_EQ(store->status(), QSettings::NoError);
    }
    auto store = open();
    bool found = false;
    EXPECT_EQ(readInt(*store, "Int", 0, &found), -123456);
    EXPECT_TRUE(found);
    EXPECT_EQ(readInt(*store, "IntMax", 0), std::numeric_limits<int>::max());
    EXPECT_EQ(readInt64(*store, "Time", 0, &found), 1700000000123LL);
    EXPECT_TRUE(found);
    EXPECT_EQ(readInt64(*store, "Int64Min", 0), std::numeric_limits<int64_t>::min());
    // The defaults here are the opposite of the stored values, so a read that fell back to its
    // default would fail.
    EXPECT_TRUE(readBool(*store, "True", false, &found));
    EXPECT_TRUE(found);
    EXPECT_FALSE(readBool(*store, "False", true, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(readString(*store, "Text", "x"), QStringLiteral("a, b; c=d \\ \u00e9\u4e2d"));
    // A stored empty text counts as present, so the default "x" is not used. QString compares null
    // and empty as equal.
    EXPECT_EQ(readString(*store, "Empty", "x"), QString());
    EXPECT_EQ(readPath(*store, "Dir"), QStringLiteral("/tmp/Brelka Video/Presets"));
    std::array<unsigned char, 6> back{};
    EXPECT_EQ(readBlob(*store, "Blob", back.data(), static_cast<int>(back.size())), 6);
    EXPECT_EQ(back, blob);
    // Booleans are stored as the integers 0 and 1.
    EXPECT_EQ(store->value("True").toString(), QStringLiteral("1"));
    EXPECT_EQ(store->value("False").toString(), QStringLiteral("0"));
}

TEST_F(SettingsFolderTest, AbsentAndMalformedValuesReadAsThePartsSay) {
    // QSettings keeps keys without a group in the General section, so they are read by their plain
    // names.
    writeIni("[General]\n"
             "Word=abc\n"
             "Fraction=1.5\n"
             "Two=2\n"
             "MinusOne=-1\n"
             "One=1\n"
             "Huge=99999999999999999999\n"
             "Blank=\n"
             "List=a, b\n");
    auto store = open();
    struct IntCase {
        const char* key;
        int expected;
        bool found;
    };
    // An absent key gives the default; a present value that is not an integer gives 0.
    for (const IntCase& c : {IntCase{"Missing", 42, false}, IntCase{"Word", 0, false},
                             IntCase{"Fraction", 0, false}, IntCase{"Blank", 0, false},
                             IntCase{"Huge", 0, false}, IntCase{"Two", 2, true},
                             IntCase{"MinusOne", -1, true}}) {
        // Starting from true proves that the call itself clears the flag in the rows that expect
        // false. "Huge" has 20 digits, too many for an int, and ends like "Word": 0 and not found.
        bool found = true;
        EXPECT_EQ(readInt(*store, c.key, 42, &found), c.expected) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
    }
    bool found = true;
    EXPECT_EQ(readInt64(*store, "Missing", -7, &found), -7);
    EXPECT_FALSE(found);
    EXPECT_EQ(readInt64(*store, "Word", -7, &found), 0);
    EXPECT_FALSE(found);

    // Three outcomes without a usable value: an absent key gives the default, a non-integer gives
    // false even when the default is true, and an integer other than 0 and 1 gives the default.
    // Found is true for 0 and 1.
    struct BoolCase {
        const char* key;
        bool defaultValue;
        bool expected;
        bool found;
    };
    for (const BoolCase& c : {BoolCase{"Missing", true, true, false},
                              BoolCase{"Missing", false, false, false},
                              BoolCase{"Word", true, false, false},  // not an integer: false
                              BoolCase{"Two", true, true, false},    // out of range: default
                              BoolCase{"Two", false, false, false},
                              BoolCase{"MinusOne", true, true, false},
                              BoolCase{"One", false, true, true}}) {
        // Starting from the opposite of the expected flag proves that readBool sets it in each
        // row.
        found = !c.found;
        EXPECT_EQ(readBool(*store, c.key, c.defaultValue, &found), c.expected) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
    }

    EXPECT_EQ(readString(*store, "Missing", "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(readString(*store, "Word", "dflt"), QStringLiteral("abc"));
    EXPECT_EQ(readString(*store, "Two", "dflt"), QStringLiteral("2"));
    // The INI reader turns an unquoted list into several texts, which is not one text.
    EXPECT_EQ(readString(*store, "List", "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(readPath(*store, "Missing", "/a/b"), QStringLiteral("/a/b"));

    char buffer[4] = {};
    EXPECT_EQ(readBlob(*store, "Missing", buffer, 4), 0);
    // Absent is 0 but present and unusable is -1. A blank value lacks even the trailing zero that
    // a stored empty blob has.
    EXPECT_EQ(readBlob(*store, "Blank", buffer, 4), -1);
    EXPECT_EQ(readBlob(*store, "List", buffer, 4), -1);
}

TEST_F(SettingsFolderTest, BlobHeaderAndCapacity) {
    auto store = open();
    const char at[] = "@ByteArray(x)";
    const char plain[] = "plain";
    const char lookalike[] = "Brelka Video Data!";
    // The lengths leave out the literal's terminator: 13 of the 14 bytes in the array.
    ASSERT_TRUE(writeBlob(*store, "At", at, 13));
    ASSERT_TRUE(writeBlob(*store, "Plain", plain, 5));
    ASSERT_TRUE(writeBlob(*store, "Lookalike", lookalike, 18));
    ASSERT_TRUE(writeBlob(*store, "Empty", nullptr, 0));

    // The stored bytes: header only in front of "@", always one trailing zero.
    EXPECT_EQ(store->value("At").toByteArray(),
              QByteArray("Brelka Video Data@ByteArray(x)", 30) + QByteArray(1, '\0'));
    // Taking 6 bytes of a five-letter literal includes its terminator, which matches the stored
    // trailing zero.
    EXPECT_EQ(store->value("Plain").toByteArray(), QByteArray("plain", 6));
    EXPECT_EQ(store->value("Empty").toByteArray(), QByteArray(1, '\0'));

    store->sync();
    // The new store is opened before the assignment destroys the old one, so the data must have
    // been synced by now.
    store = open();
    char buffer[32] = {};
    EXPECT_EQ(readBlob(*store, "At", buffer, sizeof buffer), 13);
    EXPECT_EQ(std::string(buffer, 13), "@ByteArray(x)");
    // A blob that itself begins with the header comes back whole.
    EXPECT_EQ(readBlob(*store, "Lookalike", buffer, sizeof buffer), 18);
    EXPECT_EQ(std::string(buffer, 18), lookalike);
    EXPECT_EQ(readBlob(*store, "Empty", buffer, sizeof buffer), 0);

    // A small capacity copies only that much but answers the full length.
    char small[3] = {'#', '#', '#'};
    // The capacity is 2 while the array has 3 bytes, so the last '#' shows whether the read went
    // past its limit.
    EXPECT_EQ(readBlob(*store, "Plain", small, 2), 5);
    EXPECT_EQ(small[0], 'p');
    EXPECT_EQ(small[1], 'l');
    EXPECT_EQ(small[2], '#');
    // A null buffer with capacity 0 is a way to ask for the length alone.
    EXPECT_EQ(readBlob(*store, "Plain", nullptr, 0), 5);
}

// The value is the 17 header characters with no blob and no trailing zero after them, which is an
// error and not an empty blob.
TEST_F(SettingsFolderTest, BlobMadeOfTheHeaderAloneIsMalformed) {
    writeIni("[General]\nHeaderOnly=Brelka Video Data\n");
    auto store = open();
    char buffer[8] = {};
    EXPECT_EQ(readBlob(*store, "HeaderOnly", buffer, sizeof buffer), -1);
}

TEST(SettingsStores, ReadIntFromStoresTakesTheFirstStoreHoldingTheKey) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings current(folder.filePath("current.ini"), QSettings::IniFormat);
    QSettings previous(folder.filePath("previous.ini"), QSettings::IniFormat);
    writeInt(current, "Both", 5);
    writeInt(previous, "Both", 4);
    writeInt(previous, "OnlyPrevious", 40);
    // Set directly, because writeInt can store nothing but integers.
    current.setValue("Broken", "x");
    writeInt(previous, "Broken", 9);
    // The order of the pointers is the search order.
    const std::array<QSettings*, 2> stores = {&current, &previous};

    bool found = false;
    EXPECT_EQ(readIntFromStores(stores, "Both", -1, &found), 5);
    EXPECT_TRUE(found);
    EXPECT_EQ(readIntFromStores(stores, "OnlyPrevious", -1, &found), 40);
    EXPECT_TRUE(found);
    EXPECT_EQ(readIntFromStores(stores, "Nowhere", -1, &found), -1);
    EXPECT_FALSE(found);
    // The first store that has the key answers, even when its value does not convert.
    EXPECT_EQ(readIntFromStores(stores, "Broken", -1, &found), 0);
    EXPECT_FALSE(found);
    // An empty list behaves like a key that no store holds.
    EXPECT_EQ(readIntFromStores({}, "Both", -1, &found), -1);
}

TEST(SettingsStores, MissingEnvironmentFolderSelectsTheNativeUserStore) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // setPath affects QSettings objects made afterwards, so it must come before the store is
    // opened.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    qputenv(kSettingsFolderVariable, QFile::encodeName(home.filePath("does-not-exist")));
    // A variable that names a missing folder counts the same as an unset one, which the last check
    // covers.
    EXPECT_TRUE(settingsFolderFromEnvironment().isEmpty());
    MainSettingsStore main = openMainSettingsStore();
    EXPECT_FALSE(main.fromEnvironmentFolder);
    EXPECT_FALSE(main.store->fallbacksEnabled());
    EXPECT_EQ(QDir::cleanPath(main.store->fileName()),
              QDir::cleanPath(home.filePath("Ostrand/BrelkaVideo5-PR-QX.conf")));
    qunsetenv(kSettingsFolderVariable);
    EXPECT_TRUE(settingsFolderFromEnvironment().isEmpty());
}

}  // namespace
}  // namespace brelka
