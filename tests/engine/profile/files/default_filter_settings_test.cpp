// The engine's default filter settings for new instances.
#include "engine/profile/files/default_filter_settings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brelka {
namespace {

// Compares the raw object bytes, so any padding counts as well as the fields.
bool sameBytes(const UserFilterParameters& a, const UserFilterParameters& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The default settings are state shared by the whole process. The first checks need that state
// untouched, and the reset at the end restores it for tests that run later in the same process.
TEST(DefaultFilterSettingsTest, BuiltInUntilReplacedAndAfterAReset) {
    DefaultFilterSettings initial = defaultFilterSettings();
    EXPECT_EQ(initial.name, "default");
    EXPECT_TRUE(sameBytes(initial.settings, kFactoryDefaultSettings));

    UserFilterParameters custom = kFactoryDefaultSettings;
    custom.temporalRadius = 4;
    // The given path comes back unchanged as the name, with neither folder nor extension removed.
    setDefaultFilterSettings(custom, "/presets/Custom Default.kfp");
    const DefaultFilterSettings changed = defaultFilterSettings();
    EXPECT_EQ(changed.name, "/presets/Custom Default.kfp");
    EXPECT_EQ(changed.settings.temporalRadius, 4);

    resetDefaultFilterSettings();
    EXPECT_EQ(defaultFilterSettings().name, "default");
    EXPECT_TRUE(sameBytes(defaultFilterSettings().settings, kFactoryDefaultSettings));
}

}  // namespace
}  // namespace brelka
