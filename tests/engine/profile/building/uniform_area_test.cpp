/*
 * Runs findUniformArea on synthetic frames and checks the answer code together with the square it
 * reports. A local helper gives each search a new profile and filter instance, so neither a cancel
 * request nor progress carries over to the next one. The frames vary in size, texture and
 * clipping, and they cover both the full search and the quick mode, which tries a single size
 * derived from the frame width.
 */
#include "engine/profile/building/sample_area.h"

#include "engine/core/image.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

using sample_frames::Region;

struct Search {
    // The -1 start values are neither a position nor a side of a real area, so outputs that a
    // search leaves unwritten can be told from found ones.
    int code = -1;
    int64_t x = -1, y = -1, width = -1, height = -1;
    float progress = 0.0f;
};

Search search(const Image& frame, bool quick = false, bool cancel = false) {
    DeviceNoiseProfile profile;
    FilterInstance instance;
    instance.setProfile(&profile);
    // The request is placed before the search starts, so the cancelled case needs no second thread
    // and no timing.
    if (cancel) instance.requestCancel();
    Search s;
    s.code = findUniformArea(instance, frame, quick, s.x, s.y, s.width, s.height);
    s.progress = instance.progress();
    return s;
}

// An area that ends exactly on the region's right or bottom edge still counts as inside. In a
// region at x 120 of width 344, a square of 320 may start anywhere from 120 to 144.
void expectInside(const Search& s, const Region& r) {
    EXPECT_GE(s.x, r.x);
    EXPECT_GE(s.y, r.y);
    EXPECT_LE(s.x + s.width, r.x + r.width);
    EXPECT_LE(s.y + s.height, r.y + r.height);
}

TEST(FindUniformArea, FindsTheFlatNoisyRegionAmongTexturedOnes) {
    const Region textured{0, 0, 480, 360, 90.0f, 4.0f, 40.0f};
    // This region lies within the textured one and is listed after it, so it has to cover it. All
    // three regions have the same noise sigma of 4: only texture tells them apart.
    const Region flat{120, 10, 344, 344, 120.0f, 4.0f};
    const Region otherTexture{0, 200, 100, 160, 150.0f, 4.0f, 25.0f};
    for (uint32_t seed : {31u, 32u, 33u}) {
        Image frame;
        sample_frames::fillImage(frame, 480, 360, ImageBitDepth::UInt8, {textured, flat, otherTexture}, seed);
        const Search s = search(frame);
        SCOPED_TRACE(seed);
        EXPECT_EQ(s.code, UniformAreaFound);
        EXPECT_EQ(s.width, 320);  // the largest size that fits the frame
        EXPECT_EQ(s.height, 320);
        expectInside(s, flat);
        EXPECT_NEAR(s.progress, 1.0f, 0.02f);
    }
}

TEST(FindUniformArea, UniformGreyFrameGivesTheLargestFittingSquare) {
    // The shorter side of the frame limits the square: 340 allows 320, and 150 allows 128. An area
    // of 96 is still reported with its size, but under the code for a small one.
    const struct {
        int64_t width, height;
        int64_t side;
        int code;
    } cases[] = {
        {400, 340, 320, UniformAreaFound},
        {200, 150, 128, UniformAreaFound},
        {120, 120, 96, UniformAreaSmall},
    };
    for (const auto& c : cases) {
        Image frame;
        sample_frames::flatNoiseImage(frame, c.width, c.height, 100.0f, 5.0f, 3, ImageBitDepth::UInt16);
        const Search s = search(frame);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.width, c.side);
        EXPECT_EQ(s.height, c.side);
        EXPECT_GE(s.x, 0);
        EXPECT_LE(s.x + s.width, c.width);
        EXPECT_LE(s.y + s.height, c.height);
    }
}

TEST(FindUniformArea, FramesWithoutRoomAnswerOne) {
    for (int64_t side : {40, 47, 5, 1}) {
        Image frame;
        sample_frames::flatNoiseImage(frame, side, side, 100.0f, 5.0f, 1);
        EXPECT_EQ(search(frame).code, UniformAreaTooSmall) << side;
    }
    Image empty;
    EXPECT_EQ(search(empty).code, UniformAreaTooSmall);
    // Quick mode: 0.18 of the width below 64 pixels, or a square taller than the frame.
    Image narrow, flatStrip;
    // The quick side would be 0.18 x 300 = 54, which is below 64.
    sample_frames::flatNoiseImage(narrow, 300, 300, 100.0f, 5.0f, 1);
    EXPECT_EQ(search(narrow, true).code, UniformAreaTooSmall);
    // Here the quick side would be 0.18 x 2000 = 360, far above the height of 100.
    sample_frames::flatNoiseImage(flatStrip, 2000, 100, 100.0f, 5.0f, 1);
    EXPECT_EQ(search(flatStrip, true).code, UniformAreaTooSmall);
}

TEST(FindUniformArea, QuickModeTriesOneSize) {
    const struct {
        int64_t width;
        // 0.18 x 640 is 115.2 and is cut to 115, which counts as small, while 144 does not. The
        // frame height of 400 has room for both, so it plays no part.
        int64_t side;  // trunc(0.18 x width)
        int code;
    } cases[] = {{800, 144, UniformAreaFound}, {640, 115, UniformAreaSmall}};
    for (const auto& c : cases) {
        Image frame;
        sample_frames::flatNoiseImage(frame, c.width, 400, 100.0f, 5.0f, 4);
        const Search s = search(frame, true);
        EXPECT_EQ(s.code, c.code) << c.width;
        EXPECT_EQ(s.width, c.side) << c.width;
        EXPECT_EQ(s.height, c.side) << c.width;
    }
}

TEST(FindUniformArea, ClippingDecidesTheCode) {
    // Flat areas clipped in two channels are refused: with nothing else, no candidate.
    Region twoClipped{0, 0, 360, 300, 120.0f, 4.0f};
    twoClipped.clipped[0] = twoClipped.clipped[1] = true;
    Image frame;
    sample_frames::fillImage(frame, 360, 300, ImageBitDepth::UInt8, {twoClipped}, 6);
    EXPECT_EQ(search(frame).code, UniformAreaTooSmall);

    // One clipped channel: a uniform area, but clipped.
    Region oneClipped{0, 0, 360, 300, 120.0f, 4.0f};
    oneClipped.clipped[2] = true;
    sample_frames::fillImage(frame, 360, 300, ImageBitDepth::UInt8, {oneClipped}, 6);
    const Search s = search(frame);
    EXPECT_EQ(s.code, UniformAreaClipped);
    EXPECT_EQ(s.width, 192);
}

TEST(FindUniformArea, TextureEverywhereIsNotUniform) {
    const Region textured{0, 0, 320, 240, 100.0f, 3.0f, 50.0f};
    Image frame;
    sample_frames::fillImage(frame, 320, 240, ImageBitDepth::Float, {textured}, 8);
    const Search s = search(frame);
    EXPECT_EQ(s.code, UniformAreaNotUniform);
    // A size is reported even though the area is not uniform, so callers must go by the code and
    // not by whether a width came back.
    EXPECT_GT(s.width, 0);
}

TEST(FindUniformArea, CancelledSearchAnswersFive) {
    Image frame;
    // There is room in both modes, as the quick side is 0.18 x 400 = 72. The code therefore comes
    // from the request and not from the frame size.
    sample_frames::flatNoiseImage(frame, 400, 300, 100.0f, 5.0f, 2);
    EXPECT_EQ(search(frame, false, true).code, UniformAreaCancelled);
    EXPECT_EQ(search(frame, true, true).code, UniformAreaCancelled);
}

}  // namespace
}  // namespace brelka
