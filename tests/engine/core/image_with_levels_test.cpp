// The image with display levels: levels "not measured" when new and after Release, reading
// them with a null destination, and deletion through the base.
#include "engine/core/image_with_levels.h"

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

TEST(ImageWithLevels, LevelsAreNotMeasuredWhenNewAndAfterRelease) {
    ImageWithLevels image;
    float low[3] = {}, high[3] = {};
    image.getLevels(low, high);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(low[i], ImageWithLevels::kLevelNotMeasured);
        EXPECT_EQ(high[i], ImageWithLevels::kLevelNotMeasured);
    }

    ASSERT_TRUE(image.Allocate(8, 4, ImageBitDepth::Float, false));
    for (int i = 0; i < 3; ++i) {
        image.lowLevels[i] = -1.0f - float(i);
        image.highLevels[i] = 1.0f + float(i);
    }
    float onlyHigh[3] = {};
    image.getLevels(nullptr, onlyHigh);  // the low triple skipped
    EXPECT_EQ(onlyHigh[2], 3.0f);

    // Through the base class, as the views and caches call it.
    Image& base = image;
    ASSERT_TRUE(base.Release());
    EXPECT_FALSE(image.allocated());
    image.getLevels(low, high);
    EXPECT_EQ(low[0], ImageWithLevels::kLevelNotMeasured);
    EXPECT_EQ(high[2], ImageWithLevels::kLevelNotMeasured);

    std::unique_ptr<Image> owned = std::make_unique<ImageWithLevels>();
    ASSERT_TRUE(owned->Allocate(4, 4, ImageBitDepth::UInt8, true));
    owned.reset();  // deleted through its base
}

}  // namespace
}  // namespace brelka
