/*
 * Checks the text helpers (numbers to text, bounded copies, trimming, word matching) and the file
 * search by wildcard. The text tests are mostly tables of inputs and expected results, with the
 * input printed on failure. The search tests each get a fresh folder tree on disk with links, a
 * link cycle and a hidden folder, and compare the paths that findFiles adds to a list.
 */
#include "engine/runtime/text.h"
#include "engine/runtime/text_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brelka {
namespace {

namespace fs = std::filesystem;

TEST(ToText, TableOfCases) {
    EXPECT_EQ(toText(0), "0");
    EXPECT_EQ(toText(-42), "-42");
    EXPECT_EQ(toText(2147483647), "2147483647");

    // Without a decimal count a float gets six significant digits, no trailing zeros and an
    // exponent when needed, so 1234567 is rounded to 1.23457e+06.
    EXPECT_EQ(toText(2.5f), "2.5");
    EXPECT_EQ(toText(100.0f), "100");
    EXPECT_EQ(toText(1e-5f), "1e-05");
    EXPECT_EQ(toText(1234567.0f), "1.23457e+06");

    struct Case {
        float value;
        int decimals;
        const char* text;
    };
    // With zero or fewer decimals the fraction is cut off toward zero, not rounded: 7.99 gives 7
    // and -2.5 gives -2. With one or more, trailing zeros stay, and 1e30f needs 33 characters,
    // which a short fixed buffer would not hold.
    const Case cases[] = {
        {2.5f, 0, "2"},
        {-2.5f, 0, "-2"},
        {7.99f, 0, "7"},
        {1.5f, -1, "1"},
        {2.0f, 2, "2.00"},
        {0.125f, 1, "0.1"},
        {3.0f, 1, "3.0"},
        {1e30f, 1, "1000000015047466219876688855040.0"},
        // Beyond the int range the nearest end, NaN 0 (no undefined conversion).
        {1e20f, 0, "2147483647"},
        {-1e20f, 0, "-2147483648"},
        {NAN, 0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(toText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

// The result is the number of characters copied without the terminator, so a buffer of 6 takes at
// most 5 of the 8 in "abcdefgh". A null source counts as empty text.
TEST(CopyToBuffer, TruncatesAndAlwaysTerminates) {
    char buffer[6];
    EXPECT_EQ(copyToBuffer("abc", buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(copyToBuffer("abcdefgh", buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(copyToBuffer(nullptr, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
    // The marker 'x' tells a written terminator from an untouched buffer: size 1 has room for the
    // terminator alone, size 0 for nothing.
    buffer[0] = 'x';
    EXPECT_EQ(copyToBuffer("abc", buffer, 1), 0u);
    EXPECT_EQ(buffer[0], '\0');
    buffer[0] = 'x';
    EXPECT_EQ(copyToBuffer("abc", buffer, 0), 0u);
    EXPECT_EQ(buffer[0], 'x');  // no room at all: nothing written
}

TEST(TrimAndSlash, TableOfCases) {
    struct Case {
        const char* in;
        const char* trimmed;
    };
    // Only the space character is trimmed; a tab or newline stays and also shields the spaces
    // behind it, as in "\ta ", which loses just its last character.
    const Case trims[] = {
        {"", ""}, {"   ", ""}, {"  a b  ", "a b"}, {"a", "a"}, {"\ta ", "\ta"}, {" x\n", "x\n"},
    };
    for (const Case& c : trims) EXPECT_EQ(trimSpaces(c.in), c.trimmed) << "[" << c.in << "]";

    // At most one slash is removed, so "a//" keeps one and the root folder "/" becomes empty text.
    const Case slashes[] = {
        {"", ""}, {"/", ""}, {"a/", "a"}, {"a//", "a/"}, {"/usr/lib", "/usr/lib"},
    };
    for (const Case& c : slashes) EXPECT_EQ(withoutTrailingSlash(c.in), c.trimmed) << c.in;
}

TEST(MatchesWord, TableOfCases) {
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    // A null text fails even against a null pattern, while a null pattern accepts any other text.
    // A plain pattern must begin at the start or after a space and finish at the end or before a
    // space. A leading '=' asks for the whole text to be equal, so a lone '=' matches empty text
    // only.
    const Case cases[] = {
        {nullptr, "x", false},
        {nullptr, nullptr, false},
        {"anything", nullptr, true},
        {"AMD Radeon Pro 580", "580", true},           // at the end after a space
        {"AMD Radeon Pro 5800", "580", false},         // followed by a digit
        {"Radeon Pro", "Radeon", true},                // at the start, followed by a space
        {"Radeon9 Pro", "Radeon", false},              // at the start, followed by a digit
        {"AMD Radeon Pro", "Radeon Pro", true},        // several words
        {"XRadeon Radeon", "Radeon", false},           // only the first occurrence counts
        {"Intel Iris", "Iris", true},
        {"Intel Iris", "=Intel Iris", true},           // exact match
        {"Intel Iris Pro", "=Intel Iris", false},
        {"Intel", "=", false},
        {"", "=", true},
        {"Intel", "", false},                          // empty pattern: at 0, followed by 'I'
        {"", "", true},
        {"a b", "a b c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesWord(c.text, c.pattern), c.matches)
            << (c.text ? c.text : "(null)") << " / " << (c.pattern ? c.pattern : "(null)");
}

// Builds a new tree for each test, so one test can change permissions without affecting the next.
class FindFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and root
        // is set only after that.
        std::string templ = (fs::temp_directory_path() / "brelka-find-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        root = templ;
        // root/a.DNP, root/readme.txt, root/sub/b.dnp, root/sub/deeper/c.dnp,
        // root/.svn/d.dnp, root/other/e.dnp, root/sub/loop -> root (cycle),
        // root/other/link.dnp -> root/sub/b.dnp, root/dangling.dnp -> nowhere
        fs::create_directories(root / "sub" / "deeper");
        fs::create_directories(root / ".svn");
        fs::create_directories(root / "other");
        for (const char* file : {"a.DNP", "readme.txt", "sub/b.dnp", "sub/deeper/c.dnp", ".svn/d.dnp", "other/e.dnp"})
            std::ofstream(root / file) << "x";
        fs::create_directory_symlink(root, root / "sub" / "loop");
        fs::create_symlink(root / "sub" / "b.dnp", root / "other" / "link.dnp");
        fs::create_symlink(root / "missing.dnp", root / "dangling.dnp");
    }
    void TearDown() override {
        // With an error code remove_all reports failure without throwing. It removes symbolic
        // links themselves and does not follow them, so sub/loop cannot lead it back to the root.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Folder entries come in no fixed order, so whole results are compared sorted.
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    fs::path root;
};

TEST_F(FindFilesTest, RecursiveWalkIsBreadthFirstAndEndsOnLinkCycles) {
    std::vector<std::string> found;
    findFiles(found, root.string(), "*.dnp", true);
    const std::string r = root.string();
    // The pattern ignores case, .svn is not entered, and the dangling link is left out. link.dnp
    // is listed under its own path although its target b.dnp is found too; the loop back to the
    // root adds no second copy of a.DNP.
    EXPECT_EQ(sorted(found), sorted({r + "/a.DNP", r + "/sub/b.dnp", r + "/other/e.dnp", r + "/other/link.dnp",
                                     r + "/sub/deeper/c.dnp"}));
    // Level by level: the root's file first, the file two levels down last.
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found.front(), r + "/a.DNP");
    EXPECT_EQ(found.back(), r + "/sub/deeper/c.dnp");
}

TEST_F(FindFilesTest, TrailingSlashGivesSingleSeparators) {
    // An entry is there beforehand to show that findFiles appends and does not clear the list.
    std::vector<std::string> found{"kept"};
    findFiles(found, root.string() + "/", "*.DnP", false);
    EXPECT_EQ(found, (std::vector<std::string>{"kept", root.string() + "/a.DNP"}));
}

TEST_F(FindFilesTest, PatternsAndMissingFolders) {
    std::vector<std::string> found;
    findFiles(found, root.string(), "readme.*", true);
    EXPECT_EQ(found, std::vector<std::string>{root.string() + "/readme.txt"});
    found.clear();
    // '?' stands for exactly one character, so a.DNP matches and dangling.dnp could not.
    findFiles(found, root.string(), "?.dnp", false);
    EXPECT_EQ(found, std::vector<std::string>{root.string() + "/a.DNP"});
    found.clear();
    findFiles(found, (root / "no-such-folder").string(), "*", true);
    findFiles(found, (root / "readme.txt").string(), "*", true);  // a file, not a folder
    findFiles(found, "", "*", true);
    EXPECT_TRUE(found.empty());
}

TEST_F(FindFilesTest, UnreadableFoldersAreSkipped) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
    fs::permissions(root / "sub", fs::perms::none);
    std::vector<std::string> found;
    findFiles(found, root.string(), "*.dnp", true);
    // Access is given back before the checks, since TearDown cannot empty the folder without it.
    fs::permissions(root / "sub", fs::perms::owner_all);
    EXPECT_EQ(sorted(found), sorted({root.string() + "/a.DNP", root.string() + "/other/e.dnp",
                                     root.string() + "/other/link.dnp"}));
}

}  // namespace
}  // namespace brelka
