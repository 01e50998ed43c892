/*
 * Checks the parser of OpenCL version strings, the parser of driver versions and the naming of
 * error codes. Tables of inputs give the exact results, refusals included, while truncated and
 * random texts are checked only for bounds or for returning at all. Both parsers return whether
 * the text was accepted and fill a structure passed by reference. The tests share no state and can
 * run in any order.
 */
#include "engine/gpu/opencl/opencl_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace brelka {
namespace {

TEST(OpenCLVersionText, ParsesVersionsAndBuildStamps) {
    struct Case {
        const char* text;
        bool ok;
        int32_t version, date, time;
    };
    // The version is major * 100 + minor, so "1.2" gives 102. The stamp is packed as decimal
    // digits: 2019 * 10000 + 10 * 100 + 28 = 20191028, and 20:19:41 gives 201941. It needs exactly
    // six tokens in parentheses; otherwise date and time stay 0 and the version still counts. An
    // unknown month contributes 0.
    const Case cases[] = {
        {"OpenCL 1.2 (Oct 28 2019 20:19:41)", true, 102, 20191028, 201941},
        {"OpenCL 1.2 (Xyz 28 2019 20:19:41)", true, 102, 20190028, 201941},  // unknown month
        {"OpenCL 2.0 (Oct 28 2019 20:19)", true, 200, 0, 0},                 // five tokens
        {"OpenCL 1.1 (a b c d e f g)", true, 101, 0, 0},                     // seven tokens
        {"OpenCL 1.2 Oct 28 2019 20:19:41", true, 102, 0, 0},                // no parenthesis
        {"OpenCL 3.0 PoCL 3.1+debian  Linux, None+Asserts", true, 300, 0, 0},
        {"OpenCL 1.0", true, 100, 0, 0},
        {"OpenCL 12", false, 0, 0, 0},     // no dot
        {"OpenCL12.1", false, 0, 0, 0},    // no "OpenCL "
        {"Metal 1.2", false, 0, 0, 0},
        {"OpenCL .2", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {nullptr, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // A new structure for each case, so the zeros expected after a refusal cannot hide values
        // left by the case before.
        OpenCLVersion v;
        EXPECT_EQ(parseOpenCLVersion(c.text, v), c.ok);
        EXPECT_EQ(v.version, c.version);
        EXPECT_EQ(v.date, c.date);
        EXPECT_EQ(v.time, c.time);
    }
}

TEST(OpenCLVersionText, ParsesDriverVersions) {
    struct Case {
        const char* text;
        bool ok;
        int32_t major, minor;
        bool lc;
    };
    // Major and minor stay separate here, so "3110.6" gives 3110 and 6. The number must open the
    // text, which rules out "x1.2", and whatever follows the minor is ignored apart from the flag.
    const Case cases[] = {
        {"1.2 (Oct 28 2019,LC)", true, 1, 2, true},
        {"3110.6 (PAL,LC)", true, 3110, 6, true},
        {"2906.7 (PAL,HSAIL)", true, 2906, 7, false},
        {"1.2(abc,LC)", true, 1, 2, true},
        {"1.2 (abc, LC)", true, 1, 2, false},  // the flag follows the comma at once
        {"3.1+debian", true, 3, 1, false},
        {"1.2 (no comma LC)", true, 1, 2, false},
        {"12", false, 0, 0, false},
        {"x1.2", false, 0, 0, false},
        {nullptr, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        OpenCLDriverVersion v;
        EXPECT_EQ(parseDriverVersion(c.text, v), c.ok);
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.lc, c.lc);
    }
}

// Truncated and random texts never read outside the text (run under the asan preset too).
TEST(OpenCLVersionText, SurvivesTruncatedAndRandomTexts) {
    const std::string full = "OpenCL 1.2 (Oct 28 2019 20:19:41)";
    const std::string driver = "3110.6 (PAL,LC)";
    // The bounds include both the empty text and the complete one. A cut can only shorten the
    // numbers, so no prefix may exceed 102.
    for (size_t n = 0; n <= full.size(); ++n) {
        OpenCLVersion v;
        parseOpenCLVersion(full.substr(0, n).c_str(), v);
        EXPECT_LE(v.version, 102);
    }
    for (size_t n = 0; n <= driver.size(); ++n) {
        OpenCLDriverVersion d;
        parseDriverVersion(driver.substr(0, n).c_str(), d);
    }
    // The fixed seed yields the same 2000 texts on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::string alphabet = "OpenCL 0123456789.:() ,LC";
    for (int i = 0; i < 2000; ++i) {
        // Every second text gets the required opening, as random characters alone would hardly
        // ever get past the parser's first check.
        std::string text = i % 2 ? "OpenCL " : "";
        const int length = static_cast<int>(random() % 40);
        for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
        OpenCLVersion v;
        OpenCLDriverVersion d;
        parseOpenCLVersion(text.c_str(), v);
        parseDriverVersion(text.c_str(), d);
        // A signed overflow would typically show up as a negative version.
        EXPECT_GE(v.version, 0);
    }
    // Huge numbers saturate instead of overflowing.
    OpenCLVersion v;
    EXPECT_TRUE(parseOpenCLVersion("OpenCL 99999999999999.99999999999 (Jan 99999999999 1 1 1 1)", v));
    EXPECT_EQ(v.version, INT32_MAX);
    EXPECT_EQ(v.date, INT32_MAX);  // the day saturates
    // Here the year and the hour are the huge tokens, so the date and the time must saturate
    // independently of each other.
    EXPECT_TRUE(parseOpenCLVersion("OpenCL 1.2 (Jan 1 99999999999 99999999999 1 1)", v));
    EXPECT_EQ(v.date, INT32_MAX);
    EXPECT_EQ(v.time, INT32_MAX);
}

TEST(OpenCLErrorNames, NamesTheOpenCL12Codes) {
    EXPECT_STREQ(openCLErrorString(0), "CL_SUCCESS");
    EXPECT_STREQ(openCLErrorString(-1), "CL_DEVICE_NOT_FOUND");
    EXPECT_STREQ(openCLErrorString(-4), "CL_MEM_OBJECT_ALLOCATION_FAILURE");
    EXPECT_STREQ(openCLErrorString(-19), "CL_KERNEL_ARG_INFO_NOT_AVAILABLE");
    // OpenCL 1.2 leaves -20 to -29 unassigned. Checking both edges, -19 and -30, catches a name
    // table that is shifted across this gap.
    for (int code = -29; code <= -20; ++code) {
        EXPECT_STREQ(openCLErrorString(code), "Unknown OpenCL error") << code;
    }
    EXPECT_STREQ(openCLErrorString(-30), "CL_INVALID_VALUE");
    EXPECT_STREQ(openCLErrorString(-54), "CL_INVALID_WORK_GROUP_SIZE");
    EXPECT_STREQ(openCLErrorString(-68), "CL_INVALID_DEVICE_PARTITION_COUNT");
    // -69 was first assigned in OpenCL 2.0 and -1001 belongs to an extension, so both lie outside
    // the 1.2 names.
    EXPECT_STREQ(openCLErrorString(-69), "Unknown OpenCL error");
    EXPECT_STREQ(openCLErrorString(1), "Unknown OpenCL error");
    EXPECT_STREQ(openCLErrorString(-1001), "Unknown OpenCL error");
}

}  // namespace
}  // namespace brelka
