// The preview cache keys: what each digest follows, and the two forms of the settings digest.
#include "host/tasks/preview_build_settings.h"

#include "engine/core/device_noise_profile.h"
#include "engine/runtime/hash.h"
#include "host/tasks/support/options_scope.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>

namespace brelka {
namespace {

// Fixture that gives each test its own temporary folder and options scope. The options pointer
// comes from the scope, so it may be used only between SetUp and TearDown.
class PreviewBuildSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The scope is built here rather than with the fixture, so the folder check above can end
        // the test first.
        scope.emplace(folder.path(), "preview-settings", test::OptionsScope::Start::Application);
        options = &scope->options();
    }
    void TearDown() override { scope.reset(); }

    QTemporaryDir folder;
    std::optional<test::OptionsScope> scope;
    BrelkaVideoOptions* options = nullptr;
};

TEST_F(PreviewBuildSettings, TheDigestsFollowEveryInput) {
    UserFilterParameters settings = kFactoryDefaultSettings;
    UserFilterParameters spatialOff = settings;
    spatialOff.spatialFilterOn = 0;
    // Only the first byte differs: the temporal results are shared, the final previews not.
    EXPECT_EQ(temporalSettingsDigest(settings), temporalSettingsDigest(spatialOff));
    EXPECT_NE(managerSettingsDigest(settings), managerSettingsDigest(spatialOff));

    DeviceNoiseProfile profile;
    profile.noiseModel.built = 1;
    const uint64_t profileDigest = profile.contentHash();
    profile.matrices.matrices[0].rows[2].level = 1.5f;  // an equalizer edit
    // The hash was already read before the edit, so the invalidation has to come between the edit
    // and the next read.
    profile.invalidateHash();
    EXPECT_NE(profile.contentHash(), profileDigest);

    // The first argument stands for the frame and the second for its slot; base is the reference
    // that each variant below is compared with.
    const uint64_t base = previewDigest(11, 7, profileDigest, managerSettingsDigest(settings), 0, 0);
    EXPECT_EQ(previewDigest(11, 7, profileDigest, managerSettingsDigest(settings), 0, 0), base);
    // Each entry changes exactly one of the six arguments, so a digest that ignored an argument
    // would give base again.
    const std::array<uint64_t, 6> others = {
        previewDigest(12, 7, profileDigest, managerSettingsDigest(settings), 0, 0),
        previewDigest(11, 8, profileDigest, managerSettingsDigest(settings), 0, 0),  // same frame, other slot
        previewDigest(11, 7, profile.contentHash(), managerSettingsDigest(settings), 0, 0),
        previewDigest(11, 7, profileDigest, managerSettingsDigest(spatialOff), 0, 0),
        previewDigest(11, 7, profileDigest, managerSettingsDigest(settings), 1, 0),
        previewDigest(11, 7, profileDigest, managerSettingsDigest(settings), 0, 1),
    };
    // A set drops duplicates, so six variants plus base must leave seven values. This also catches
    // two variants that collide with each other, such as (1, 0) and (0, 1) if the last two
    // arguments were simply added.
    std::set<uint64_t> distinct(others.begin(), others.end());
    distinct.insert(base);
    EXPECT_EQ(distinct.size(), others.size() + 1);

    // The processing preferences: another fingerprint changes every preview digest.
    const uint64_t fingerprint = options->processingFingerprint();
    // Picks a value that surely differs from the current one: 2 becomes 3, anything else becomes
    // 2.
    options->numThreads = options->numThreads == 2 ? 3 : 2;
    ASSERT_NE(options->processingFingerprint(), fingerprint);
    // The arguments are those of base, so the difference can only come from the options, which
    // previewDigest reads by itself.
    EXPECT_NE(previewDigest(11, 7, profileDigest, managerSettingsDigest(settings), 0, 0), base);

    // The words are hashed as the block hash of seven 64-bit words, 32-bit inputs widened.
    const std::array<uint64_t, 7> words = {11, 7, profileDigest, 5, 0xFFFFFFFFu, 2, options->processingFingerprint()};
    // 0xFFFFFFFF must widen to 0x00000000FFFFFFFF; sign extension would fill the upper half and
    // change the hash. The fingerprint in words is read after the thread count changed, as the
    // call reads it too.
    EXPECT_EQ(previewDigest(11, 7, profileDigest, 5, 0xFFFFFFFFu, 2), hashBytes64(words.data(), sizeof words));
}

TEST_F(PreviewBuildSettings, FrequencyImagesAreKeyedByFrameModeAndParameter) {
    const FreqImageBuildSettingsT a = freqImageBuildSettings(5, 1, 2);
    EXPECT_TRUE(a == freqImageBuildSettings(5, 1, 2));
    EXPECT_FALSE(a == freqImageBuildSettings(6, 1, 2));
    EXPECT_FALSE(a == freqImageBuildSettings(5, 2, 2));
    EXPECT_FALSE(a == freqImageBuildSettings(5, 1, 3));
    // The cast keeps the low 32 bits: a digest of 0x100000005 would hash to 5.
    EXPECT_EQ(a.hash(), uint32_t(a.digest));
    const std::array<uint64_t, 3> words = {5, 1, 2};
    EXPECT_EQ(a.digest, hashBytes64(words.data(), sizeof words));
}

}  // namespace
}  // namespace brelka
