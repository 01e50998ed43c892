#include "engine/filter/planes/line_set.h"

#include "engine/runtime/engine_error.h"
#include "engine/filter/support/plane_check.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace brelka {
namespace {

constexpr float kPi = 3.14159265f;

// Linear indices of the inside samples of line k, in walking order.
std::vector<int64_t> lineSamples(const LineSet& set, int64_t k) {
    const LineSetLine& line = set.lines[k];
    std::vector<int64_t> samples;
    for (int32_t j = 0; j < line.count; ++j)
        samples.push_back(int64_t{line.start} + set.sampleOffset[line.firstSample + j]);
    return samples;
}

TEST(LineSet, AnglesNearZeroAndHalfPiArePlainRowsAndColumns) {
    auto set = std::make_unique<LineSet>();
    const struct {
        float angle;
        bool horizontal, vertical;
    } cases[] = {{0.0f, true, false}, {0.005f, true, false}, {-0.005f, true, false},
                 {1.575f, false, true}, {1.5708f, false, true}, {1.566f, false, true}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(buildLineSet(*set, 2000, 1500, c.angle), 0.01f) << c.angle;
        EXPECT_EQ(set->isHorizontal != 0, c.horizontal) << c.angle;
        EXPECT_EQ(set->isVertical != 0, c.vertical) << c.angle;
        EXPECT_EQ(set->width, 2000);
        EXPECT_EQ(set->height, 1500);
        EXPECT_EQ(set->angle, c.angle);
    }
    // Just outside the tolerance the set is a slanted one.
    EXPECT_NEAR(buildLineSet(*set, 64, 64, 0.011f), std::tan(0.011f), 1e-6);
    EXPECT_EQ(set->isHorizontal, 0);
    EXPECT_EQ(set->stepsAlongX, 1);
}

TEST(LineSet, DiagonalOfFourByFour) {
    auto set = std::make_unique<LineSet>();
    // 0.785398 lies just below pi/4 and steps along the columns; pi/4 in float lies just
    // above it and steps along the rows. Both give d = 0, 1, 2, 3, spread 3 and 7 lines.
    const struct {
        float angle;
        int32_t stepsAlongX;
        int64_t firstPixel;  // the one inside sample of line 0
    } cases[] = {{0.785398f, 1, 3}, {kPi / 4, 0, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(buildLineSet(*set, 4, 4, c.angle), 1.0f, 1e-5);
        EXPECT_EQ(set->stepsAlongX, c.stepsAlongX);
        EXPECT_EQ(set->sampleCount, 4);
        EXPECT_EQ(set->lineCount, 7);
        // Sample i one row and one column further: offsets 0, 5, 10, 15.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(set->sampleOffset[i], static_cast<uint32_t>(5 * i)) << i;
        // The first line holds one inside sample, the prototype's last one.
        EXPECT_EQ(set->lines[0].firstSample, 3);
        EXPECT_EQ(set->lines[0].count, 1);
        EXPECT_EQ(lineSamples(*set, 0), (std::vector<int64_t>{c.firstPixel}));
        EXPECT_EQ(lineSamples(*set, 3), (std::vector<int64_t>{0, 5, 10, 15}));
        EXPECT_EQ(lineSamples(*set, 6), (std::vector<int64_t>{15 - c.firstPixel}));
    }
}

TEST(LineSet, MirroredSetWalksFromTheRightEdge) {
    auto set = std::make_unique<LineSet>();
    // pi - atan(1/2): the mirror of a shallow line, walked from the last column leftwards
    // and one row down every second column.
    const float angle = 2.67795f;
    EXPECT_NEAR(buildLineSet(*set, 8, 6, angle), 0.5f, 1e-4);
    ASSERT_EQ(set->stepsAlongX, 1);
    for (int64_t k = 0; k < set->lineCount; ++k) {
        const std::vector<int64_t> samples = lineSamples(*set, k);
        const int64_t firstColumn = 7 - set->lines[k].firstSample;
        EXPECT_EQ(samples.front() % 8, firstColumn) << "line " << k;
        for (size_t j = 1; j < samples.size(); ++j) {
            EXPECT_EQ(samples[j] % 8, samples[j - 1] % 8 - 1) << "line " << k;
            EXPECT_GE(samples[j] / 8, samples[j - 1] / 8) << "line " << k;
        }
    }
    // 3 pi / 4 on 4 x 4: the lines are the anti-diagonals.
    buildLineSet(*set, 4, 4, 3 * kPi / 4);
    ASSERT_EQ(set->lineCount, 7);
    bool sawFullLine = false;
    for (int64_t k = 0; k < set->lineCount; ++k) {
        std::vector<int64_t> samples = lineSamples(*set, k);
        std::sort(samples.begin(), samples.end());
        for (size_t j = 1; j < samples.size(); ++j) EXPECT_EQ(samples[j] - samples[j - 1], 3) << "line " << k;
        if (samples == std::vector<int64_t>{3, 6, 9, 12}) sawFullLine = true;
    }
    EXPECT_TRUE(sawFullLine);
}

// Every angle a filter mode uses, the mirrored ones and steep ones, on planes wider than
// high and higher than wide: the lines cover every pixel exactly once, stay inside the
// plane, and each step moves one pixel along the main axis and at most one across.
TEST(LineSet, LinesVisitEveryPixelOnceInEightConnectedSteps) {
    const float angles[] = {0.244979f, 0.463648f, 0.643501f, 0.785398f, 0.927295f, 1.10715f, 1.32582f,
                            1.81578f,  2.03444f,  2.2143f,   2.35619f,  2.49809f,  2.67795f, 2.89661f,
                            0.02f,     1.55f,     3.13f,     kPi / 4};
    const struct {
        int64_t width, height;
    } sizes[] = {{17, 9}, {9, 17}, {32, 32}, {1, 5}, {5, 1}, {2, 2}, {300, 200}};
    auto set = std::make_unique<LineSet>();
    for (const float angle : angles) {
        for (const auto& size : sizes) {
            SCOPED_TRACE("angle " + std::to_string(angle) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            buildLineSet(*set, size.width, size.height, angle);
            ASSERT_EQ(set->isHorizontal | set->isVertical, 0);
            const bool alongX = set->stepsAlongX == 1;
            EXPECT_EQ(set->sampleCount, alongX ? size.width : size.height);
            std::vector<int> visits(static_cast<size_t>(size.width * size.height), 0);
            for (int64_t k = 0; k < set->lineCount; ++k) {
                const std::vector<int64_t> samples = lineSamples(*set, k);
                for (size_t j = 0; j < samples.size(); ++j) {
                    ASSERT_GE(samples[j], 0);
                    ASSERT_LT(samples[j], size.width * size.height);
                    ++visits[static_cast<size_t>(samples[j])];
                    if (j == 0) continue;
                    const int64_t dx = samples[j] % size.width - samples[j - 1] % size.width;
                    const int64_t dy = samples[j] / size.width - samples[j - 1] / size.width;
                    EXPECT_EQ(std::abs(alongX ? dx : dy), 1) << "line " << k;
                    EXPECT_LE(std::abs(alongX ? dy : dx), 1) << "line " << k;
                    // Lines of angles above pi/2 lean the other way.
                    if (dx != 0 && dy != 0) {
                        EXPECT_EQ((dx * dy > 0), angle < kPi / 2) << "line " << k;
                    }
                }
            }
            for (size_t i = 0; i < visits.size(); ++i) ASSERT_EQ(visits[i], 1) << "pixel " << i;
        }
    }
}

TEST(LineSet, SlopeOfTheLinesFollowsTheAngle) {
    auto set = std::make_unique<LineSet>();
    // atan(1/2): every second column one row down, the rounding bias starting the first
    // step at column 1 (1 * 0.5 + 0.26 rounds to 1).
    buildLineSet(*set, 8, 8, std::atan(0.5f));
    const int32_t rows[] = {0, 1, 1, 2, 2, 3, 3, 4};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(set->sampleOffset[i], static_cast<uint32_t>(8 * rows[i] + i)) << i;
    EXPECT_EQ(set->lineCount, 8 + 4);
    // atan 2 steps along the rows: every second row one column right.
    buildLineSet(*set, 8, 8, std::atan(2.0f));
    EXPECT_EQ(set->stepsAlongX, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(set->sampleOffset[i], static_cast<uint32_t>(8 * i + rows[i])) << i;
}

TEST(LineSet, OversizedTablesAndBadAnglesAreReported) {
    testing::FatalReportRecorder reports;
    auto set = std::make_unique<LineSet>();
    EXPECT_THROW(buildLineSet(*set, 600, 100, 0.3f), EngineError);   // 600 samples per line
    EXPECT_THROW(buildLineSet(*set, 100, 600, 1.2f), EngineError);   // 600 samples per column line
    EXPECT_THROW(buildLineSet(*set, 512, 900, 0.7f), EngineError);   // 900 + spread lines
    EXPECT_THROW(buildLineSet(*set, 64, 64, -0.5f), EngineError);
    EXPECT_THROW(buildLineSet(*set, 64, 64, 3.5f), EngineError);
    EXPECT_EQ(reports.reports().size(), 5u);
    // The largest tables that fit.
    EXPECT_NO_THROW(buildLineSet(*set, 512, 512, 0.785398f));
    EXPECT_EQ(set->lineCount, 1023);
}

TEST(LineSet, ResetAndBuildGivesTheSameSet) {
    auto a = std::make_unique<LineSet>();
    auto b = std::make_unique<LineSet>();
    buildLineSet(*a, 20, 12, 0.5f);
    buildLineSet(*b, 7, 7, 1.3f);
    resetAndBuildLineSet(*b, 20, 12, 0.5f);
    EXPECT_EQ(a->lineCount, b->lineCount);
    EXPECT_EQ(a->stepsAlongX, b->stepsAlongX);
    for (int64_t i = 0; i < a->sampleCount; ++i) EXPECT_EQ(a->sampleOffset[i], b->sampleOffset[i]);
    for (int64_t k = 0; k < a->lineCount; ++k) {
        EXPECT_EQ(a->lines[k].start, b->lines[k].start);
        EXPECT_EQ(a->lines[k].firstSample, b->lines[k].firstSample);
        EXPECT_EQ(a->lines[k].count, b->lines[k].count);
    }
}

}  // namespace
}  // namespace brelka
