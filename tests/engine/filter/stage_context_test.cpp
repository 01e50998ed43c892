/*
 * Checks what the two builders put into a StageContext, which frames they keep and how they shrink
 * the temporal radius when frames are lacking. Also checks which part of a noise record
 * initLevelRecord resets.
 */
#include "engine/filter/stage_context.h"

#include "engine/core/image.h"
#include "engine/filter/noise_analysis/level_record.h"
#include "engine/filter/support/plane_check.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelka {
namespace {

TEST(StageContext, SpatialContextHoldsTheSourceAlone) {
    Image source;
    StageContext context;
    createSpatialStageContext(context, source, 4, 32, true);
    ASSERT_EQ(context.frames().size(), 1u);
    // The context refers to the caller's image instead of copying it, so the image has to outlive
    // the context.
    EXPECT_EQ(context.centralFrame(), &source);
    EXPECT_EQ(context.temporalRadius(), 0);
    EXPECT_EQ(context.sizeClass(), 4);
    EXPECT_EQ(context.tileOverlap(), 32);
    EXPECT_TRUE(context.noiseImages());
    EXPECT_FALSE(context.lumaOnly() || context.noiseEstimation());
}

TEST(StageContext, TemporalContextKeepsTheFramesItsRadiusNeeds) {
    std::vector<Image> images(7);
    std::vector<const Image*> frames;
    for (const Image& i : images) frames.push_back(&i);
    struct Case {
        int64_t radius;
        size_t count;
        int64_t wantRadius;
    };
    // A radius r needs 1 + 2r frames. Seven frames with radius 2 keep the first five; radius 3
    // needs seven, so five frames reduce it to 2; radius 1 needs three, so two frames leave radius
    // 0 and one frame. A negative radius counts as 0.
    for (const Case c : {Case{2, 5, 2}, Case{2, 7, 2}, Case{3, 5, 2}, Case{-1, 5, 0}, Case{1, 2, 0}}) {
        StageContext context;
        createTemporalStageContext(context, std::span(frames.data(), c.count), c.radius, true, true, 3, 5, 16, false);
        EXPECT_EQ(context.temporalRadius(), c.wantRadius) << c.radius << " " << c.count;
        ASSERT_EQ(context.frames().size(), static_cast<size_t>(1 + 2 * c.wantRadius));
        for (size_t i = 0; i < context.frames().size(); ++i) EXPECT_EQ(context.frames()[i], frames[i]);
        EXPECT_TRUE(context.lumaOnly() && context.noiseEstimation());
        EXPECT_EQ(context.mode(), 3);
        EXPECT_EQ(context.sizeClass(), 5);
        EXPECT_EQ(context.tileOverlap(), 16);
    }
}

TEST(StageContext, MissingFramesAreReported) {
    testing::FatalReportRecorder reports;
    Image a, b;
    const Image* withHole[] = {&a, nullptr, &b};
    StageContext context;
    // The hole at index 1 lies within the three frames needed, so the context falls back to the
    // first frame alone.
    createTemporalStageContext(context, withHole, 1, false, false, 0, 0, 0, false);
    EXPECT_EQ(context.frames().size(), 1u);
    EXPECT_EQ(context.temporalRadius(), 0);
    // The same context is filled again: the frame from the call above must be gone, not kept
    // beside an empty list.
    createTemporalStageContext(context, {}, 1, false, false, 0, 0, 0, false);
    EXPECT_TRUE(context.frames().empty());
    EXPECT_EQ(context.centralFrame(), nullptr);
    EXPECT_EQ(reports.reports().size(), 2u);
}

TEST(LevelRecord, EveryEntryBecomesUnset) {
    std::vector<float> floats(9, 3.0f);
    std::vector<int32_t> integers(4, 7);
    initLevelRecord(floats, integers);
    EXPECT_EQ(floats, std::vector<float>(9, -1.0f));
    EXPECT_EQ(integers, std::vector<int32_t>(4, -1));
    NoiseParameters record;
    record.analysis[12] = 5.0f;
    record.levels[3] = 2.0f;
    // Given a whole record, the reset covers the analysis values and leaves the noise levels as
    // they were.
    initLevelRecord(record);
    EXPECT_EQ(record.analysis[12], -1.0f);
    EXPECT_EQ(record.levels[3], 2.0f);
}

}  // namespace
}  // namespace brelka
