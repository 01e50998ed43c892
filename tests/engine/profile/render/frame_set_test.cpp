/*
 * Checks how a frame set is put into the engine's order and how its frames are compared before
 * use. The ordering tests compare image pointers only, so their images are left without samples.
 * The validation tests share a fixture: make() builds equal frames in time order, a test spoils
 * one through at() or nulls a pointer in frames_, and validate() runs the check over those
 * pointers. The log capture gathers the error texts over a whole test, as make() does not clear
 * it.
 */
#include "engine/profile/render/frame_set.h"

#include "engine/core/image.h"
#include "engine/profile/support/log_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace brelka {
namespace {

TEST(FrameSet, EngineOrderIsCentralThenAlternatingNeighbours) {
    // Time offsets of the engine positions, for every radius the engine uses.
    const std::vector<std::vector<int64_t>> expected = {
        {0},
        {0, 1, -1},
        {0, 1, -1, 2, -2},
        {0, 1, -1, 2, -2, 3, -3},
        {0, 1, -1, 2, -2, 3, -3, 4, -4},
        {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5},
    };
    std::array<Image, kMaxFrameSetSize> images;
    for (int32_t r = 0; r <= 5; ++r) {
        std::vector<Image*> caller(frameSetSize(r));
        for (int64_t i = 0; i < frameSetSize(r); ++i) caller[i] = &images[i];  // images[i] is offset i - r
        std::array<Image*, kMaxFrameSetSize> engine{};
        ASSERT_TRUE(toEngineOrder(caller, r, engine));
        ASSERT_EQ(static_cast<int64_t>(expected[r].size()), frameSetSize(r));
        for (int64_t k = 0; k < frameSetSize(r); ++k) {
            EXPECT_EQ(engineTimeOffset(k), expected[r][k]) << "r " << r << " position " << k;
            EXPECT_EQ(enginePosition(expected[r][k]), k);
            // For r = 2, position 3 has offset 2 and must hold images[4], while position 4 has
            // offset -2 and must hold images[0].
            EXPECT_EQ(engine[k], &images[r + expected[r][k]]) << "r " << r << " position " << k;
        }
        // The same mapping seen from the neighbours: odd positions hold later frames, even ones
        // earlier frames. With r = 3 and d = 2, engine[3] is caller[5] and engine[4] is caller[1].
        for (int32_t d = 1; d <= r; ++d) {
            EXPECT_EQ(engine[2 * d - 1], caller[r + d]) << "later neighbour " << d;
            EXPECT_EQ(engine[2 * d], caller[r - d]) << "earlier neighbour " << d;
        }
        // The array starts out null, so this shows that nothing is written past the set.
        for (int64_t k = frameSetSize(r); k < kMaxFrameSetSize; ++k) EXPECT_EQ(engine[k], nullptr);
    }
}

TEST(FrameSet, EngineOrderRefusesShortArraysAndKeepsMissingFrames) {
    Image a, b, c;
    std::vector<Image*> caller = {&a, nullptr, &c};
    // Radius 1 needs three places, so two are refused, and the first place must still be null
    // afterwards.
    std::array<Image*, 2> small{};
    EXPECT_FALSE(toEngineOrder(caller, 1, small));
    EXPECT_EQ(small[0], nullptr);
    EXPECT_FALSE(toEngineOrder(std::span<Image* const>(caller).first(2), 1, std::span<Image*>()));
    caller = {&a, &b, nullptr};
    std::array<Image*, 3> engine{};
    ASSERT_TRUE(toEngineOrder(caller, 1, engine));
    // The central frame is caller[1]. The null later neighbour is carried to position 1 instead of
    // being refused or closed up.
    EXPECT_EQ(engine[0], &b);
    EXPECT_EQ(engine[1], nullptr);
    EXPECT_EQ(engine[2], &a);
    ASSERT_TRUE(toEngineOrder(caller, -3, engine));  // a negative radius is a set of one
}

// A set of 2r + 1 equal frames that a test then spoils one at a time.
class ValidationTest : public ::testing::Test {
protected:
    // Both vectors are emptied first, so a test can call this again in a loop. images_ owns the
    // frames and frames_ only borrows them in time order, so nulling an entry of frames_ destroys
    // no image.
    void make(int32_t r, int64_t width = 64, int64_t height = 48) {
        images_.clear();
        frames_.clear();
        for (int64_t i = 0; i < frameSetSize(r); ++i) {
            images_.push_back(std::make_unique<Image>());
            EXPECT_TRUE(images_.back()->Allocate(width, height, ImageBitDepth::UInt16, false));
            frames_.push_back(images_.back().get());
        }
        radius_ = r;
    }
    // The offset must lie between -radius_ and radius_. The lookup goes through images_, so it
    // still finds a frame whose entry in frames_ is null.
    Image& at(int64_t offset) { return *images_[radius_ + offset]; }
    bool validate(const char* caller) { return validateFrameSet(frames_, radius_, caller); }

    test::LogCapture log_;
    std::vector<std::unique_ptr<Image>> images_;
    std::vector<Image*> frames_;
    int32_t radius_ = 0;
};

TEST_F(ValidationTest, MatchingFramesPassAndRadiusZeroOrBelowAlwaysPasses) {
    make(3);
    EXPECT_TRUE(validate("Rendering frame"));
    EXPECT_TRUE(validateFrameSet({}, 0, "Rendering frame"));
    EXPECT_TRUE(validateFrameSet({}, -2, "Rendering frame"));
    // Without side frames there is nothing to compare, so even a central frame that holds no
    // samples passes here.
    Image empty;
    Image* lone[] = {&empty};
    EXPECT_TRUE(validateFrameSet(lone, 0, "Rendering frame"));
    EXPECT_TRUE(log_.texts().empty());
}

TEST_F(ValidationTest, EachDifferingAttributeFails) {
    struct Case {
        const char* name;
        void (*spoil)(Image&);
    };
    const Case cases[] = {
        {"width", [](Image& i) { i.Allocate(65, 48, ImageBitDepth::UInt16, false); }},
        {"height", [](Image& i) { i.Allocate(64, 47, ImageBitDepth::UInt16, false); }},
        {"mono", [](Image& i) { i.Allocate(64, 48, ImageBitDepth::UInt16, true); }},
        {"bit depth", [](Image& i) { i.Allocate(64, 48, ImageBitDepth::Float, false); }},
        {"field", [](Image& i) { i.LabelField(ImageField::Upper); }},
        {"gamma", [](Image& i) { i.LabelGamma(ImageGamma::Linear); }},
        {"no samples", [](Image& i) { i.Release(); }},
    };
    for (const Case& c : cases) {
        // A fresh set for each case keeps the previous case's damage from causing the failure.
        make(2);
        c.spoil(at(1));
        EXPECT_FALSE(validate(nullptr)) << c.name;
        EXPECT_FALSE(validate("Temporal Preview")) << c.name;
    }
    // Fourteen calls fail, but only the seven with a label log a text.
    EXPECT_EQ(log_.texts().size(), std::size(cases)) << "one text per labelled failure, none without a label";
}

TEST_F(ValidationTest, MessageNamesTheFirstFailingOffsetFromTheEarliest) {
    make(3, 64, 48);
    at(2).Allocate(32, 48, ImageBitDepth::UInt16, false);
    at(-2).Allocate(64, 48, ImageBitDepth::Float, false);
    at(-2).LabelGamma(ImageGamma::Linear);
    // This leaves the central frame as it was: with any other field label, the untouched frame at
    // -3 would be the first to differ, not the one at -2.
    at(0).LabelField(ImageField::Whole);
    at(1).Release();
    ASSERT_FALSE(validate("Rendering frame"));
    ASSERT_EQ(log_.texts().size(), 1u);
    EXPECT_EQ(log_.texts()[0],
              "Rendering frame: Incorrect Input Data.\n"
              "Central Frame (0): Width=64, Height=48, BitDepth=1, Field=0, Gamma=0 \n"
              "   Side Frame (-2): Width=64, Height=48, BitDepth=2, Field=0, Gamma=1");
}

TEST_F(ValidationTest, SideFrameWithoutSamplesFailsEvenWhenItsSizeMatches) {
    make(1);
    ASSERT_TRUE(at(-1).Discard());  // gives its planes up and keeps its geometry
    ASSERT_EQ(at(-1).width(), at(0).width());
    ASSERT_EQ(at(-1).height(), at(0).height());
    ASSERT_FALSE(validate("Setup Open"));
    ASSERT_EQ(log_.texts().size(), 1u);
    EXPECT_NE(log_.texts()[0].find("Side Frame (-1): Width=64, Height=48, BitDepth=1"), std::string::npos);
}

TEST_F(ValidationTest, MissingSideFramesAreSkipped) {
    // Radius 7 gives 15 frames, so entries 0, 1 and 14 are the offsets -7, -6 and 7.
    make(7);
    frames_[0] = nullptr;  // clip start: the earliest frames do not exist
    frames_[1] = nullptr;
    frames_[14] = nullptr;
    EXPECT_TRUE(validate("Setup Open"));
    // Skipping the missing frames must not end the check early: a frame that is present further on
    // is still compared.
    at(3).LabelGamma(ImageGamma::SquareRoot);
    EXPECT_FALSE(validate("Setup Open"));
    EXPECT_NE(log_.texts().back().find("Side Frame (3)"), std::string::npos);
}

TEST_F(ValidationTest, CentralFrameMustHoldSamples) {
    make(1);
    at(0).Release();
    EXPECT_FALSE(validate("Rendering frame"));
    ASSERT_EQ(log_.texts().size(), 1u);
    EXPECT_NE(log_.texts()[0].find("Central Frame (0): Width=0, Height=0"), std::string::npos);
    // The text gives offset 0 as the failing side frame too, although the frame at -1 also differs
    // in size, so the central frame's samples are checked ahead of the neighbours.
    EXPECT_NE(log_.texts()[0].find("Side Frame (0)"), std::string::npos);
    frames_[1] = nullptr;
    EXPECT_FALSE(validate(nullptr));
}

TEST_F(ValidationTest, ShortArrayIsReportedAndFails) {
    make(1);
    // Two pointers cannot make up a set of radius 1. This is reported as a fatal assertion rather
    // than as a mismatch between frames.
    EXPECT_FALSE(validateFrameSet(std::span<Image* const>(frames_).first(2), 1, "Rendering frame"));
    const auto reports = log_.fatal.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Assertion failed");
}

}  // namespace
}  // namespace brelka
