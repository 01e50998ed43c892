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

using testing::LegacyProfileShape;
using testing::legacyShape;
using testing::writeLegacyProfile;

// Reads from memory and hands back the result code. Loaded and NotRebuildable both mean that the
// profile was assigned, so only then must the reader have consumed exactly all the bytes; after
// other codes the position is not checked. needsRebuild is passed straight through, so a caller
// can see whether the reader touched it.
ProfileReadResult readBytes(DeviceNoiseProfile& profile, const std::vector<uint8_t>& bytes, bool& needsRebuild) {
    testing::SpanStorage storage(bytes);
    const ProfileReadResult result = readDeviceNoiseProfile(profile, storage, needsRebuild);
    if (result == ProfileReadResult::Loaded || result == ProfileReadResult::NotRebuildable) {
        EXPECT_EQ(storage.position(), bytes.size()) << "the whole profile is read";
    }
    return result;
}

// After a legacy read each noise table holds the default parameters, byte for byte, whatever the
// destination held before.
void expectDefaultNoiseTables(const DeviceNoiseProfile& p) {
    for (const NoiseParameters& table : p.noiseModel.tables) {
        EXPECT_EQ(0, std::memcmp(&table, &defaultNoiseParameters(), sizeof table));
    }
}

// Compares a loaded legacy profile with the shape it was written from, plus the values that the
// reader fills in itself. Sample, analysed size and user data depend on the case, so the callers
// check those.
void expectFileContent(const DeviceNoiseProfile& p, const LegacyProfileShape& shape) {
    EXPECT_STREQ(p.deviceText(), shape.deviceText.c_str());
    EXPECT_STREQ(p.description(), shape.description.c_str());
    EXPECT_EQ(p.noiseModel.channelMode, shape.channelMode);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(0, std::memcmp(&p.matrices.matrices[c], &shape.matrices[c], sizeof(ProfileMatrix))) << c;
    }
    EXPECT_EQ(p.matrices.channelCount, 3);
    // Versions that store four hash bytes keep just the low half: 0x1122334455667788 would come
    // back as 0x55667788.
    const uint64_t hash = storedSourceHashBytes(shape.version) == 4 ? shape.sourceImageHash & 0xFFFFFFFFu
                                                                    : shape.sourceImageHash;
    EXPECT_EQ(p.sourceImageHash, hash);
    // Frame values are compared from version 9 on; for earlier versions the frame size must read
    // as zero.
    if (shape.version >= 9) {
        EXPECT_EQ(p.frameFieldMode, shape.frameValues[0]);
        EXPECT_EQ(p.frameWidth, shape.frameValues[1]);
        EXPECT_EQ(p.frameHeight, shape.frameValues[2]);
        EXPECT_EQ(p.frameLinearGamma, shape.frameValues[3]);
    } else {
        EXPECT_EQ(p.frameWidth, 0);
        EXPECT_EQ(p.frameHeight, 0);
    }
    EXPECT_EQ(0, std::memcmp(p.filterDefaults, kFilterDefaults, sizeof kFilterDefaults));
    EXPECT_EQ(p.userValue, 0);
    const auto embedded = p.embeddedImage();
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), shape.embeddedImage.begin(), shape.embeddedImage.end()));
    expectDefaultNoiseTables(p);
    // The default tables do not describe the device yet, so the model must not count as built.
    EXPECT_EQ(p.noiseModel.built, 0);
}

// With a sample present, each legacy version loads and sets the rebuild flag, since the noise
// tables have to be computed again from that sample.
TEST(LegacyProfile, WithSampleLoadsForRebuilding) {
    for (int version = 5; version <= 12; ++version) {
        SCOPED_TRACE(version);
        const LegacyProfileShape shape = legacyShape(version, true);
        DeviceNoiseProfile loaded;
        // A value that differs from the expected 0, so the check in expectFileContent() shows that
        // the read really replaced it.
        loaded.userValue = 9;
        bool rebuild = false;
        ASSERT_EQ(readBytes(loaded, writeLegacyProfile(shape), rebuild), ProfileReadResult::Loaded);
        EXPECT_TRUE(rebuild);
        expectFileContent(loaded, shape);
        ASSERT_TRUE(loaded.hasSample());
        EXPECT_EQ(loaded.sampleWidth(), shape.sampleWidth);
        EXPECT_EQ(loaded.sampleHeight(), shape.sampleHeight);
        for (int i = 0; i < 3; ++i) {
            const auto plane = loaded.samplePlane(i);
            EXPECT_TRUE(std::equal(plane.begin(), plane.end(), shape.planes[i].begin(), shape.planes[i].end()));
        }
        // The analysed area is the sample's.
        EXPECT_EQ(loaded.analysedWidth, shape.sampleWidth);
        EXPECT_EQ(loaded.analysedHeight, shape.sampleHeight);
    }
}

// Without a sample there is nothing to rebuild the tables from. The read still replaces the whole
// destination, which starts as a filled profile so that leftovers would show up.
TEST(LegacyProfile, WithoutSampleIsAssignedButCannotBeRebuilt) {
    for (int version = 5; version <= 12; ++version) {
        SCOPED_TRACE(version);
        const LegacyProfileShape shape = legacyShape(version, false);
        // Both starting values are needed: with one alone, a reader that always stored that value
        // would pass unnoticed.
        for (bool before : {false, true}) {
            DeviceNoiseProfile loaded = testing::richProfile();
            bool rebuild = before;
            ASSERT_EQ(readBytes(loaded, writeLegacyProfile(shape), rebuild), ProfileReadResult::NotRebuildable);
            EXPECT_EQ(rebuild, before) << "left as it was";
            expectFileContent(loaded, shape);
            EXPECT_FALSE(loaded.hasSample());
            // Versions up to 11 had no analysed size; version 12 keeps the stored one.
            EXPECT_EQ(loaded.analysedWidth, version == 12 ? shape.frameValues[4] : 0);
            EXPECT_EQ(loaded.analysedHeight, version == 12 ? shape.frameValues[5] : 0);
            for (uint8_t b : loaded.userData) ASSERT_EQ(b, 0);
        }
    }
}

// Loading from memory gives the same code as reading from storage, and leaves the content hash to
// be computed when it is next asked for.
TEST(LegacyProfile, LoadThroughTheFileEntryPoints) {
    const LegacyProfileShape shape = legacyShape(8, false);
    const auto bytes = writeLegacyProfile(shape);
    DeviceNoiseProfile loaded;
    bool rebuild = false;
    EXPECT_EQ(loadDeviceNoiseProfileMemory(loaded, bytes, rebuild), ProfileReadResult::NotRebuildable);
    EXPECT_FALSE(loaded.hashValid());
    EXPECT_STREQ(loaded.deviceText(), shape.deviceText.c_str());
}

TEST(LegacyProfile, OldTextsBecomeUtf8) {
    for (int version : {5, 11, 12}) {
        LegacyProfileShape shape = legacyShape(version, true);
        // A lone E9 byte followed by a letter is not valid UTF-8, so up to version 11 it is taken
        // as ISO 8859-1 and becomes the two bytes C3 A9.
        shape.deviceText = "Cam\xE9ra";                   // ISO 8859-1
        shape.description = "Caf\xC3\xA9 \xE2\x82\xAC";  // UTF-8
        DeviceNoiseProfile loaded;
        bool rebuild = false;
        ASSERT_EQ(readBytes(loaded, writeLegacyProfile(shape), rebuild), ProfileReadResult::Loaded);
        if (version <= 11) {
            EXPECT_STREQ(loaded.deviceText(), "Cam\xC3\xA9ra");
        } else {
            // Version 12 stores UTF-8 and is taken as it is.
            EXPECT_STREQ(loaded.deviceText(), "Cam\xE9ra");
            EXPECT_STREQ(loaded.description(), "Caf\xC3\xA9 \xE2\x82\xAC");
        }
    }
    // Converting can lengthen a text; it is cut to its field without splitting a character.
    LegacyProfileShape shape = legacyShape(9, true);
    // Fifty E9 bytes become 100 bytes of UTF-8. The device text field has 51 bytes with its NUL,
    // so 50 bytes remain, which is exactly 25 two-byte characters.
    shape.deviceText = std::string(50, '\xE9');
    DeviceNoiseProfile loaded;
    bool rebuild = false;
    ASSERT_EQ(readBytes(loaded, writeLegacyProfile(shape), rebuild), ProfileReadResult::Loaded);
    std::string expected;
    for (int i = 0; i < 25; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(std::string(loaded.deviceText()), expected);
}

TEST(LegacyProfile, Utf8ConversionNeverFails) {
    EXPECT_EQ(legacyTextToUtf8("plain"), "plain");
    EXPECT_EQ(legacyTextToUtf8(""), "");
    // FF FE is not valid UTF-8, so each byte is converted by itself: U+00FF gives C3 BF and U+00FE
    // gives C3 BE.
    EXPECT_EQ(legacyTextToUtf8("\xFF\xFE"), "\xC3\xBF\xC3\xBE");
    // The explicit length carries the NUL and the "b" into the function; the text must still end
    // at the NUL.
    EXPECT_EQ(legacyTextToUtf8(std::string_view("a\0b", 3)), "a");
}

// Cuts the data at each length from zero to one byte short of complete. No cut may load, set the
// rebuild flag or change the destination.
TEST(LegacyProfile, TruncationAtEveryByte) {
    for (int version : {5, 7, 8, 12}) {
        const auto bytes = writeLegacyProfile(legacyShape(version, true));
        const DeviceNoiseProfile untouched = testing::richProfile();
        const auto before = testing::plainBytes(untouched);
        // One destination serves all the cuts of a version, so the single comparison after the
        // loop covers the whole series of failed reads.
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
