/*
 * Checks the text of the fatal alert and the route a failure takes to the hook and to the caller.
 * formatFatalText is called directly with invented frames and load addresses, so the whole text
 * can be compared. reportFatal collects a real stack, so those tests read the report through
 * FatalReportRecorder or a hook of their own and compare only the parts that stay the same between
 * runs. reportAndThrow is expected to deliver the same report once and then throw an EngineError
 * with the same values.
 */
#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/fatal_error_p.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace brelka {
namespace {

using testing::FatalReportRecorder;

// The output of %p differs between C libraries, above all for null, so expected texts are built
// with it instead of written out.
std::string pointerText(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

std::vector<void*> fakeFrames(int n) {
    std::vector<void*> frames;
    // The addresses are only printed, never followed. They are 0x10 apart, so each frame has its
    // own text.
    for (int i = 0; i < n; ++i) frames.push_back(reinterpret_cast<void*>(0x1000 + 0x10 * i));
    return frames;
}

TEST(FatalText, HeaderTakesLineAndFunctionOnlyWhenBothAreKnown) {
    struct Case {
        const char* function;
        int64_t line;
        const char* header;
    };
    const Case cases[] = {
        {"Allocate", 120, "Line: 120 Func: Allocate\nError: boom\nID1: 0xCE0B9916 ID2: 0x2A"},
        {"Allocate", 0, "Line: 0 Func: Allocate\nError: boom\nID1: 0xCE0B9916 ID2: 0x2A"},
        {nullptr, 120, "Error: boom\nID1: 0xCE0B9916 ID2: 0x2A"},
        {"Allocate", -1, "Error: boom\nID1: 0xCE0B9916 ID2: 0x2A"},
    };
    for (const Case& c : cases) {
        const std::string text = detail::formatFatalText("boom", c.function, c.line, 0xCE0B9916,
                                                         42, {}, 0);
        EXPECT_EQ(text, std::string(c.header) + "\n\nStack Trace:\nLoad Address: " +
                            pointerText(nullptr))
            << (c.function ? c.function : "(null)") << " " << c.line;
    }
}

TEST(FatalText, IdentifiersUseFullSixtyFourBits) {
    const std::string text =
        detail::formatFatalText("m", nullptr, -1, 0xFFFFFFFFFFFFFFFFull, 0x123456789ABCull, {}, 0);
    // The second identifier needs more than 32 bits; a 32-bit format would print it as 0x56789ABC.
    EXPECT_EQ(text.rfind("Error: m\nID1: 0xFFFFFFFFFFFFFFFF ID2: 0x123456789ABC\n", 0), 0u);
}

TEST(FatalText, FramesRunDownThreeColumnsAndMissingPositionsPrintNothing) {
    const std::vector<void*> frames = fakeFrames(7);
    const uintptr_t load = 0x400000;
    const std::string text = detail::formatFatalText("m", nullptr, -1, 1, 2, frames, load);
    const auto f = [&](int i) { return pointerText(frames[i]); };
    // Seven frames need three rows, and the index grows by the row count from one column to the
    // next: row 0 holds 0, 3 and 6. Rows 1 and 2 would continue with 7 and 8, which do not exist,
    // so their separator is left out too.
    const std::string expected = "Error: m\nID1: 0x1 ID2: 0x2\n\nStack Trace:"
                                 "\n00:" + f(0) + "|03:" + f(3) + "|06:" + f(6) +
                                 "\n01:" + f(1) + "|04:" + f(4) +
                                 "\n02:" + f(2) + "|05:" + f(5) +
                                 "\nLoad Address: " + pointerText(reinterpret_cast<void*>(load));
    EXPECT_EQ(text, expected);
}

TEST(FatalText, RowCountIsCeilingOfAThird) {
    for (int n : {1, 2, 3, 4, 6, 60}) {
        const std::vector<void*> frames = fakeFrames(n);
        const std::string text = detail::formatFatalText("m", nullptr, -1, 0, 0, frames, 0);
        size_t rows = 0;
        // The heading with its two newlines is 14 characters long, so pos starts on the newline
        // before the first row and then moves from newline to newline up to the load address. If
        // that last line were missing, pos would become npos and compare would throw, so the loop
        // cannot run on.
        for (size_t pos = text.find("\n\nStack Trace:") + 14; text.compare(pos, 6, "\nLoad ") != 0;
             pos = text.find('\n', pos + 1))
            ++rows;
        // Integer form of the ceiling: 4 frames give (4 + 2) / 3 = 2 rows, 60 give 20.
        EXPECT_EQ(rows, static_cast<size_t>((n + 2) / 3)) << n;
        // Every frame appears exactly once, with its two-digit index.
        for (int i = 0; i < n; ++i) {
            char tag[16];
            std::snprintf(tag, sizeof tag, "%02d:", i);
            EXPECT_NE(text.find(tag + pointerText(frames[i])), std::string::npos) << n << " " << i;
        }
    }
}

TEST(FatalText, LongTextsAreCutAt2047Characters) {
    const std::vector<void*> frames = fakeFrames(60);
    // The message alone overflows: nothing of the trace remains.
    const std::string huge(3000, 'x');
    std::string text = detail::formatFatalText(huge.c_str(), "f", 1, 0, 0, frames, 0);
    EXPECT_EQ(text.size(), 2047u);
    EXPECT_EQ(text.find("Stack Trace"), std::string::npos);
    EXPECT_EQ(text.rfind("Line: 1 Func: f\nError: xxx", 0), 0u);

    // The message fits, the trace is cut part of the way through.
    const std::string large(1900, 'y');
    // Message, identifiers and heading take roughly 1940 characters, which leaves about a hundred
    // for twenty rows. The cut therefore falls inside the rows, and the load address at the end is
    // lost.
    text = detail::formatFatalText(large.c_str(), nullptr, -1, 0, 0, frames, 0);
    EXPECT_EQ(text.size(), 2047u);
    EXPECT_NE(text.find("\n\nStack Trace:\n00:"), std::string::npos);
    EXPECT_EQ(text.find("Load Address"), std::string::npos);
}

TEST(ReportFatal, HookSeesTheAlertWithTheCallersStack) {
    FatalReportRecorder recorder;
    reportFatal(kTitleAssertion, "Image is still in use", "Allocate", 57, 0xCE0B9916, 3);
    const auto reports = recorder.reports();
    ASSERT_EQ(reports.size(), 1u);
    const FatalReport& r = reports[0];
    EXPECT_EQ(r.title, "Assertion failed");
    EXPECT_EQ(r.message, "Image is still in use");
    EXPECT_EQ(r.function, "Allocate");
    EXPECT_EQ(r.line, 57);
    EXPECT_EQ(r.id1, 0xCE0B9916u);
    EXPECT_EQ(r.id2, 3u);
    // Only the start of the trace is compared, because the addresses of a real stack change from
    // run to run.
    EXPECT_EQ(r.text.rfind("Line: 57 Func: Allocate\nError: Image is still in use\n"
                           "ID1: 0xCE0B9916 ID2: 0x3\n\nStack Trace:\n00:", 0), 0u);
    EXPECT_NE(r.text.find("\nLoad Address: 0x"), std::string::npos);
    EXPECT_LE(r.text.size(), 2047u);
}

TEST(ReportFatal, EmptyOrMissingMessageShowsTheTitleTwice) {
    FatalReportRecorder recorder;
    reportFatal("Error", "", nullptr, -1, 5, 6);
    reportFatal("Error", nullptr, nullptr, -1, 5, 6);
    for (const FatalReport& r : recorder.reports()) {
        EXPECT_EQ(r.title, "Error");
        EXPECT_EQ(r.message, "Error");
        EXPECT_EQ(r.text.rfind("Error: Error\nID1: 0x5 ID2: 0x6", 0), 0u);
    }
    // The loop above would also pass with no reports at all; this count rules that out.
    EXPECT_EQ(recorder.reports().size(), 2u);
}

TEST(ReportFatal, ThreeThousandCharacterMessageGivesA2047CharacterAlert) {
    FatalReportRecorder recorder;
    const std::string huge(3000, 'z');
    reportFatal(kTitleError, huge.c_str(), nullptr, -1, 0, 0);
    ASSERT_EQ(recorder.reports().size(), 1u);
    EXPECT_EQ(recorder.reports()[0].text.size(), 2047u);
    EXPECT_EQ(recorder.reports()[0].text.find("Stack Trace"), std::string::npos);
}

TEST(ReportFatal, AFailingHookDoesNotEscapeTheReporter) {
    FatalAlertHook previous = setFatalAlertHook([](const FatalReport&) {
        throw std::runtime_error("hook failed");
    });
    EXPECT_NO_THROW(reportFatal(kTitleError, "m", nullptr, -1, 0, 0));
    // The hook is shared by the whole process, so it must not stay installed for later tests.
    // EXPECT_NO_THROW does not end the test on failure, so this line is still reached.
    setFatalAlertHook(std::move(previous));
}

TEST(ReportAndThrow, ReportsOnceThenThrowsTheSameFailure) {
    FatalReportRecorder recorder;
    try {
        reportAndThrow(kTitleAssertion, "Memory stack overflow!", "push", 12, 0x1491A015, 384);
        // Reached only if the call returns normally, which would otherwise let the test pass
        // without checking the exception.
        FAIL() << "reportAndThrow returned";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "Memory stack overflow!");
        EXPECT_EQ(e.title(), "Assertion failed");
        EXPECT_EQ(e.id1(), 0x1491A015u);
        EXPECT_EQ(e.id2(), 384u);
    }
    ASSERT_EQ(recorder.messages(), std::vector<std::string>{"Memory stack overflow!"});

    // An empty message throws the title, as the alert shows it.
    EXPECT_THROW(
        try { reportAndThrow(kTitleError, "", nullptr, -1, 0, 0); } catch (const EngineError& e) {
            // The inner handler checks the text and rethrows, so that EXPECT_THROW can still check
            // the type.
            EXPECT_STREQ(e.what(), "Error");
            throw;
        },
        EngineError);
}

}  // namespace
}  // namespace brelka
