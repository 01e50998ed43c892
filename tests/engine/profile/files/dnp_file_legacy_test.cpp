// Profiles of the versions 5 to 12, built from their stored layout.
#include "engine/core/device_noise_profile.h"
#include "engine/core/noise_parameters.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/dnp_file_p.h"
#include "engine/profile/support/profile_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace brelka {
namespace {

using testing::LegacyProfileSpec;
using testing::legacySpec;
using testing::writeLegacyProfile;

ProfileReadResult readBytes(DeviceNoiseProfile& profile, const std::vector<uint8_t>& bytes, bool& needsRebuild) {
    testing::SpanStorage storage(bytes);
    const ProfileReadResult result = readDeviceNoiseProfile(profile, storage, needsRebuild);
    if (result == ProfileReadResult::Loaded || result == ProfileReadResult::NotRebuildable) {
        EXPECT_EQ(storage.position(), bytes.size()) << "the whole profile is read";
    }
    return result;
}

void expectDefaultNoiseTables(const DeviceNoiseProfile& p) {
    for (const NoiseParameters& table : p.noiseModel.tables) {
        EXPECT_EQ(0, std::memcmp(&table, &defaultNoiseParameters(), sizeof table));
    }
}

void expectFileContent(const DeviceNoiseProfile& p, const LegacyProfileSpec& spec) {
    EXPECT_STREQ(p.deviceText(), spec.deviceText.c_str());
    EXPECT_STREQ(p.description(), spec.description.c_str());
    EXPECT_EQ(p.noiseModel.channelMode, spec.channelMode);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(0, std::memcmp(&p.matrices.matrices[c], &spec.matrices[c], sizeof(ProfileMatrix))) << c;
    }
    EXPECT_EQ(p.matrices.channelCount, 3);
    const uint64_t hash = storedSourceHashBytes(spec.version) == 4 ? spec.sourceImageHash & 0xFFFFFFFFu
                                                                    : spec.sourceImageHash;
    EXPECT_EQ(p.sourceImageHash, hash);
    if (spec.version >= 9) {
        EXPECT_EQ(p.frameFieldMode, spec.frameValues[0]);
        EXPECT_EQ(p.frameWidth, spec.frameValues[1]);
        EXPECT_EQ(p.frameHeight, spec.frameValues[2]);
        EXPECT_EQ(p.frameLinearGamma, spec.frameValues[3]);
    } else {
        EXPECT_EQ(p.frameWidth, 0);
        EXPECT_EQ(p.frameHeight, 0);
    }
    EXPECT_EQ(0, std::memcmp(p.filterDefaults, kFilterDefaults, sizeof kFilterDefaults));
    EXPECT_EQ(p.userValue, 0);
    const auto embedded = p.embeddedImage();
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), spec.embeddedImage.begin(), spec.embeddedImage.end()));
    expectDefaultNoiseTables(p);
    EXPECT_EQ(p.noiseModel.built, 0);
}

TEST(LegacyProfile, WithSampleLoadsForRebuilding) {
    for (int version = 5; version <= 12; ++version) {
        SCOPED_TRACE(version);
        const LegacyProfileSpec spec = legacySpec(version, true);
        DeviceNoiseProfile loaded;
        loaded.userValue = 9;
        bool rebuild = false;
        ASSERT_EQ(readBytes(loaded, writeLegacyProfile(spec), rebuild), ProfileReadResult::Loaded);
        EXPECT_TRUE(rebuild);
        expectFileContent(loaded, spec);
        ASSERT_TRUE(loaded.hasSample());
        EXPECT_EQ(loaded.sampleWidth(), spec.sampleWidth);
        EXPECT_EQ(loaded.sampleHeight(), spec.sampleHeight);
        for (int i = 0; i < 3; ++i) {
            const auto plane = loaded.samplePlane(i);
            EXPECT_TRUE(std::equal(plane.begin(), plane.end(), spec.planes[i].begin(), spec.planes[i].end()));
        }
        // The analysed area is the sample's.
        EXPECT_EQ(loaded.analysedWidth, spec.sampleWidth);
        EXPECT_EQ(loaded.analysedHeight, spec.sampleHeight);
    }
}

TEST(LegacyProfile, WithoutSampleIsAssignedButCannotBeRebuilt) {
    for (int version = 5; version <= 12; ++version) {
        SCOPED_TRACE(version);
        const LegacyProfileSpec spec = legacySpec(version, false);
        for (bool before : {false, true}) {
            DeviceNoiseProfile loaded = testing::richProfile();
            bool rebuild = before;
            ASSERT_EQ(readBytes(loaded, writeLegacyProfile(spec), rebuild), ProfileReadResult::NotRebuildable);
            EXPECT_EQ(rebuild, before) << "left as it was";
            expectFileContent(loaded, spec);
            EXPECT_FALSE(loaded.hasSample());
            // Versions up to 11 had no analysed size; version 12 keeps the stored one.
            EXPECT_EQ(loaded.analysedWidth, version == 12 ? spec.frameValues[4] : 0);
            EXPECT_EQ(loaded.analysedHeight, version == 12 ? spec.frameValues[5] : 0);
            for (uint8_t b : loaded.userData) ASSERT_EQ(b, 0);
        }
    }
}

TEST(LegacyProfile, LoadThroughTheFileEntryPoints) {
    const LegacyProfileSpec spec = legacySpec(8, false);
    const auto bytes = writeLegacyProfile(spec);
    DeviceNoiseProfile loaded;
    bool rebuild = false;
    EXPECT_EQ(loadDeviceNoiseProfileMemory(loaded, bytes, rebuild), ProfileReadResult::NotRebuildable);
    EXPECT_FALSE(loaded.hashValid());
    EXPECT_STREQ(loaded.deviceText(), spec.deviceText.c_str());
}

TEST(LegacyProfile, OldTextsBecomeUtf8) {
    for (int version : {5, 11, 12}) {
        LegacyProfileSpec spec = legacySpec(version, true);
        spec.deviceText = "Cam\xE9ra";                   // ISO 8859-1
        spec.description = "Caf\xC3\xA9 \xE2\x82\xAC";  // UTF-8
        DeviceNoiseProfile loaded;
        bool rebuild = false;
        ASSERT_EQ(readBytes(loaded, writeLegacyProfile(spec), rebuild), ProfileReadResult::Loaded);
        if (version <= 11) {
            EXPECT_STREQ(loaded.deviceText(), "Cam\xC3\xA9ra");
        } else {
            // Version 12 stores UTF-8 and is taken as it is.
            EXPECT_STREQ(loaded.deviceText(), "Cam\xE9ra");
            EXPECT_STREQ(loaded.description(), "Caf\xC3\xA9 \xE2\x82\xAC");
        }
    }
    // Converting can lengthen a text; it is cut to its field without splitting a character.
    LegacyProfileSpec spec = legacySpec(9, true);
    spec.deviceText = std::string(50, '\xE9');
    DeviceNoiseProfile loaded;
    bool rebuild = false;
    ASSERT_EQ(readBytes(loaded, writeLegacyProfile(spec), rebuild), ProfileReadResult::Loaded);
    std::string expected;
    for (int i = 0; i < 25; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(std::string(loaded.deviceText()), expected);
}

TEST(LegacyProfile, Utf8ConversionNeverFails) {
    EXPECT_EQ(legacyTextToUtf8("plain"), "plain");
    EXPECT_EQ(legacyTextToUtf8(""), "");
    EXPECT_EQ(legacyTextToUtf8("\xFF\xFE"), "\xC3\xBF\xC3\xBE");
    EXPECT_EQ(legacyTextToUtf8(std::string_view("a\0b", 3)), "a");
}

TEST(LegacyProfile, TruncationAtEveryByte) {
    for (int version : {5, 7, 8, 12}) {
        const auto bytes = writeLegacyProfile(legacySpec(version, true));
        const DeviceNoiseProfile untouched = testing::richProfile();
        const auto before = testing::plainBytes(untouched);
        DeviceNoiseProfile destination = testing::richProfile();
        for (size_t length = 0; length < bytes.size(); ++length) {
            bool rebuild = false;
            testing::SpanStorage storage({bytes.data(), length});
            ASSERT_EQ(readDeviceNoiseProfile(destination, storage, rebuild), ProfileReadResult::FormatError)
                << version << " " << length;
            ASSERT_FALSE(rebuild);
        }
        EXPECT_EQ(testing::plainBytes(destination), before);
    }
}

}  // namespace
}  // namespace brelka
