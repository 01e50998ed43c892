// The version operations.
#include "app/update_versions.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

TEST(UpdateVersionsTest, CompareVersions) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
        bool error;
    };
    // The result is the difference at the first part that differs, not just a sign: 5.6.1 against
    // 5.6.4 gives -3, and 5.10.0 against 5.9.9 gives 10 - 9 = 1. A failed comparison gives 0 as
    // well, so callers must look at the error flag before taking 0 for equal.
    const Case cases[] = {
        {"5.10.0", "5.9.9", 1, false},
        {"5.9.9", "5.10.0", -1, false},
        {"5.6.1", "5.6.1", 0, false},
        {"5.6.1", "5.6.4", -3, false},
        {"6.0.0", "5.6.1", 1, false},
        {"05.6.1", "5.6.1", 0, false},     // compared as numbers
        {"5.a.0", "5.1.0", 0, true},
        {"5.6", "5.6.1", 0, true},          // different part counts
        {"5.6.1.0", "5.6.1", 0, true},
        {"5..1", "5.6.1", 0, true},         // empty parts are kept and are no number
        {"", "", 0, true},
        {"5.6.-1", "5.6.1", 0, true},
        {"5.6. 1", "5.6.1", 0, true},
        {"99999999999999999999.0", "1.0", 0, true},
    };
    for (const Case& c : cases) {
        // The flag starts with the wrong value, so the function has to write it on success as well
        // as on failure.
        bool error = !c.error;
        EXPECT_EQ(compareVersions(c.a, c.b, error), c.expected) << c.a << " " << c.b;
        EXPECT_EQ(error, c.error) << c.a << " " << c.b;
    }
}

TEST(UpdateVersionsTest, MajorVersionDiffers) {
    struct Case {
        const char* a;
        const char* b;
        bool expected;
        bool error;
    };
    // Just the first parts are compared, as texts, so "05" differs from "5" although
    // compareVersions() finds them equal. "x" is accepted here, but both versions must have the
    // same number of parts.
    const Case cases[] = {
        {"6.0.0", "5.6.1", true, false},  {"5.7.0", "5.6.1", false, false},
        {"05.7.0", "5.6.1", true, false},  // compared as texts
        {"6.0", "5.6.1", false, true},    {"", "5.6.1", false, true},
        {"x.1.2", "x.3.4", false, false},
    };
    for (const Case& c : cases) {
        bool error = !c.error;
        EXPECT_EQ(majorVersionDiffers(c.a, c.b, error), c.expected) << c.a << " " << c.b;
        EXPECT_EQ(error, c.error) << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace brelka
