// The profile area check: the channels that fail the area test, named in the current
// profile's colour model, and the channels clipped over a third of the area.
#include "host/tasks/profile_area_check.h"

#include "engine/profile/colour_model_table.h"
#include "engine/profile/support/sample_frames.h"
#include "host/tasks/support/task_frames.h"
#include "host/tasks/zk_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace brelka {
namespace {

using test::TaskFrames;
using test::TaskFramesOptions;
using test::flatRect;

ProfileArea areaOf(const QRect& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

struct Checked {
    Checked() {
        TaskFramesOptions options;
        options.buildProfile = false;
        frames = std::make_unique<TaskFrames>(options);
        task.setVideoFrames(frames->frames);
    }
    std::unique_ptr<TaskFrames> frames;
    ZkTask task;
    ProfileAreaCheck check;
};

TEST(ColourModelTable, NamesTheChannelsOfEachModel) {
    EXPECT_STREQ(colourModelNames(0).channels[1].shortName, "G");
    EXPECT_STREQ(colourModelNames(1).channels[1].shortName, "Cr");
    EXPECT_STREQ(colourModelNames(2).name, "YCrCb Symmetric");
    EXPECT_STREQ(colourModelNames(2).channels[0].longName, "Luminance");
    EXPECT_STREQ(colourModelNames(7).name, "YCrCb") << "an unknown model reads as the default";
}

TEST(ProfileAreaCheck, AFlatAreaPassesInEveryChannel) {
    Checked c;
    EXPECT_FALSE(c.check.done);
    EXPECT_TRUE(c.check.area.empty());
    c.check.check(areaOf(flatRect()), c.task);
    EXPECT_TRUE(c.check.done);
    EXPECT_TRUE(c.check.failingChannels.isEmpty());
    EXPECT_TRUE(c.check.highChannels.isEmpty());
    EXPECT_EQ(c.check.areaImage->width(), flatRect().width());
    EXPECT_GT(c.check.score, 0.0f);
    c.check.reset();
    EXPECT_FALSE(c.check.done);
    EXPECT_FALSE(c.check.areaImage->allocated());
}

// Adds sharp-edged patches of `amplitude` to plane `plane` of the flat area.
void texturePlane(ImageIO& frame, int plane, float amplitude) {
    const QRect flat = flatRect();
    for (int y = flat.top(); y <= flat.bottom(); ++y)
        for (int x = flat.left(); x <= flat.right(); ++x) {
            uint8_t& v = frame.planeAs<uint8_t>(plane)[y * frame.width() + x];
            v = static_cast<uint8_t>(std::clamp(std::lround(v + sample_frames::texture(x, y, amplitude)), 0L, 255L));
        }
    frame.InvalidateHashes();
}

TEST(ProfileAreaCheck, FailingChannelsGoByTheProfilesColourModel) {
    const QRect flat = flatRect();
    struct Case {
        int model;
        int plane;  // the textured plane of the frame
        QStringList failing;
    };
    const Case cases[] = {
        {0, 1, {QStringLiteral("G")}},   // RGB: the second channel is green
        {0, 2, {QStringLiteral("B")}},
        {1, 0, {QStringLiteral("Y")}},   // red texture shows in the luma first
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.model << " plane " << k.plane);
        Checked c;
        texturePlane(*c.frames->frames[7], k.plane, 90.0f);
        c.task.currentProfile().profile.noiseModel.channelMode = k.model;
        c.check.check(areaOf(flat), c.task);
        ASSERT_TRUE(c.check.done);
        EXPECT_EQ(c.check.failingChannels, k.failing);
    }
    // The engine answers Y, Cb, Cr; green failing as the second channel shows that its
    // "Cr" byte is the second channel, which the YCrCb row names "Cr".
}

TEST(ProfileAreaCheck, ChannelsClippedOverAThirdAreHigh) {
    Checked c;
    ImageIO& frame = *c.frames->frames[7];
    // A 10 x 10 area: 33 clipped samples in red (exactly 0.33, not above), 34 in blue.
    const int x0 = 180, y0 = 50;
    for (int i = 0; i < 100; ++i) {
        const int64_t at = (y0 + i / 10) * frame.width() + x0 + i % 10;
        if (i < 33) frame.planeAs<uint8_t>(0)[at] = 255;
        if (i < 34) frame.planeAs<uint8_t>(2)[at] = 0;
    }
    frame.InvalidateHashes();
    c.check.check({x0, y0, x0 + 9, y0 + 9}, c.task);
    ASSERT_TRUE(c.check.done);
    EXPECT_FLOAT_EQ(c.check.measures[0], 0.33f);
    EXPECT_EQ(c.check.highChannels, QStringList{QStringLiteral("B")});
}

TEST(ProfileAreaCheck, AnAreaOutsideTheFrameIsNotChecked) {
    Checked c;
    c.check.check({300, 200, 339, 239}, c.task);
    EXPECT_FALSE(c.check.done);
    EXPECT_TRUE(c.check.failingChannels.isEmpty());
    EXPECT_TRUE(c.check.highChannels.isEmpty());
    EXPECT_FALSE(c.check.areaImage->allocated());
}

}  // namespace
}  // namespace brelka
