// The snapshot bytes of the profile and preset records that the undo histories keep.
#include "host/tasks/device_noise_profile_with_attrs.h"
#include "host/tasks/user_filter_parameters_with_attrs.h"

#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/kfp_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brelka {
namespace {

// Checks that profile and preset records survive being turned into bytes and back, and fixes where
// each value lies in those bytes. The helpers build records full of values unlike the defaults;
// the round-trip tests compare the record read back with the one written, and the layout tests
// read single values at fixed offsets with valueAt. A profile record is the serialized profile, 46
// bytes of attributes and the name in UTF-8. A preset record is kPresetFileSize bytes of settings,
// an eight-byte name length and the name.
constexpr int kSampleSide = 512;

// A profile with a full 512 x 512 sample, texts and frame attributes.
DeviceNoiseProfileWithAttrs sampleProfile(const QString& name) {
    DeviceNoiseProfileWithAttrs record;
    std::array<ByteBlock, 3> planes;
    for (int p = 0; p < 3; ++p) {
        std::span<uint8_t> bytes = planes[p].allocate(size_t(kSampleSide) * kSampleSide);
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The factor 3, 4 or 5 makes the planes differ. Alone it would repeat in each row,
            // since 512 times any of them is a multiple of 256; i / 511 breaks that. In plane 0
            // the first row starts with 0 and the second, at i = 512, with 1536 + 1, stored as 1.
            bytes[i] = uint8_t((i * (p + 3) + i / 511) & 0xFF);
        }
    }
    EXPECT_TRUE(record.profile.setSample(kSampleSide, kSampleSide, std::move(planes)));
    record.profile.setDeviceText("Test camera");
    record.profile.setDescription("ISO 3200, 1/50 s");
    record.profile.frameWidth = 1920;
    record.profile.frameHeight = 1080;
    record.profile.analysedWidth = kSampleSide;
    record.profile.analysedHeight = kSampleSide;
    record.profile.invalidateHash();
    // Given by its corners, which QRect counts as inside: 100 to 611 and -20 to 491 are 512 pixels
    // each. The negative top shows whether the sign survives.
    record.sampleArea = QRect(QPoint(100, -20), QPoint(611, 491));
    // Needs more than 32 bits, so a narrowed field would lose part of it; the checksum below also
    // uses its highest bit.
    record.sampleFrame = 0x123456789AB;
    record.sampleChecksum = 0xFEDCBA9876543210ull;
    record.sampleFlag = true;
    record.origin = -7;
    record.notSaved = true;
    record.name = name;
    return record;
}

QByteArray profileBytes(const DeviceNoiseProfile& profile) {
    const ByteBlock block = serializeDeviceNoiseProfile(profile, true);
    // This constructor copies the bytes, which is needed because the block ends with the function.
    return QByteArray(reinterpret_cast<const char*>(block.data()), int(block.size()));
}

// Copies with memcpy because the values are packed and may lie at unaligned offsets such as p +
// 33. The offset plus the size of T must lie within the bytes.
template <typename T>
T valueAt(const QByteArray& bytes, int offset) {
    T value{};
    std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return value;
}

class ProfileSnapshot : public ::testing::TestWithParam<const char*> {};

TEST_P(ProfileSnapshot, RoundTripKeepsTheProfileAndEveryAttribute) {
    const DeviceNoiseProfileWithAttrs written = sampleProfile(QString::fromUtf8(GetParam()));
    const QByteArray bytes = serializeProfileWithAttrs(written);

    DeviceNoiseProfileWithAttrs read;
    // The function returns the record it was given, not a copy.
    EXPECT_EQ(&deserializeProfileWithAttrs(read, bytes), &read);
    EXPECT_EQ(profileBytes(read.profile), profileBytes(written.profile));
    EXPECT_EQ(read.profile.contentHash(), written.profile.contentHash());
    ASSERT_TRUE(read.profile.hasSample());
    EXPECT_EQ(read.profile.sampleWidth(), kSampleSide);
    EXPECT_EQ(read.sampleArea, written.sampleArea);
    EXPECT_EQ(read.sampleFrame, written.sampleFrame);
    EXPECT_EQ(read.sampleChecksum, written.sampleChecksum);
    EXPECT_EQ(read.sampleFlag, written.sampleFlag);
    EXPECT_EQ(read.origin, written.origin);
    EXPECT_EQ(read.notSaved, written.notSaved);
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.name.isEmpty(), written.name.isEmpty());
}

// One empty name, and one with two-byte and three-byte characters, where the length in bytes
// differs from that in characters.
INSTANTIATE_TEST_SUITE_P(Names, ProfileSnapshot,
                         ::testing::Values("", "Camera \xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC"));

TEST(ProfileSnapshotLayout, AttributesFollowTheProfileAtTheirOffsets) {
    const QString name = QString::fromUtf8("Gr\xC3\xBCn");
    const DeviceNoiseProfileWithAttrs written = sampleProfile(name);
    const QByteArray bytes = serializeProfileWithAttrs(written);
    const QByteArray profile = profileBytes(written.profile);
    const int p = profile.size();
    // The later offsets all count from p, so the test stops here if the profile does not come
    // first.
    ASSERT_EQ(bytes.left(p), profile);

    EXPECT_EQ(valueAt<int32_t>(bytes, p + 0), 100);
    EXPECT_EQ(valueAt<int32_t>(bytes, p + 4), -20);
    EXPECT_EQ(valueAt<int32_t>(bytes, p + 8), 611);
    EXPECT_EQ(valueAt<int32_t>(bytes, p + 12), 491);
    EXPECT_EQ(valueAt<int64_t>(bytes, p + 16), 0x123456789AB);
    EXPECT_EQ(valueAt<uint64_t>(bytes, p + 24), 0xFEDCBA9876543210ull);
    EXPECT_EQ(valueAt<uint8_t>(bytes, p + 32), 1);
    // Follows the single byte at 32 directly, without padding.
    EXPECT_EQ(valueAt<int32_t>(bytes, p + 33), -7);
    EXPECT_EQ(valueAt<uint8_t>(bytes, p + 37), 1);
    // The length counts UTF-8 bytes: this name has four characters and takes five.
    EXPECT_EQ(valueAt<int64_t>(bytes, p + 38), name.toUtf8().size());
    EXPECT_EQ(bytes.mid(p + 46), name.toUtf8());
}

TEST(ProfileSnapshotLayout, NewRecordHasTheDefaultAttributes) {
    const DeviceNoiseProfileWithAttrs fresh;
    const QByteArray bytes = serializeProfileWithAttrs(fresh);
    const int p = profileBytes(fresh.profile).size();
    ASSERT_EQ(bytes.size(), p + 46);
    // The null sample area reads as the two 64-bit values 0 and -1.
    EXPECT_EQ(valueAt<int64_t>(bytes, p + 0), 0);
    // A null QRect has its right and bottom edges at -1, and two such 32-bit values together read
    // as a 64-bit -1.
    EXPECT_EQ(valueAt<int64_t>(bytes, p + 8), -1);
    EXPECT_EQ(valueAt<int64_t>(bytes, p + 16), -1);
    EXPECT_EQ(valueAt<uint64_t>(bytes, p + 24), 0u);
    EXPECT_EQ(valueAt<uint8_t>(bytes, p + 32), 0);
    EXPECT_EQ(valueAt<int32_t>(bytes, p + 33), 2);
    EXPECT_EQ(valueAt<uint8_t>(bytes, p + 37), 0);
    EXPECT_EQ(valueAt<int64_t>(bytes, p + 38), 0);

    // The target starts full, so reading must clear the old sample, area and name and not merely
    // add to them.
    DeviceNoiseProfileWithAttrs read = sampleProfile(QStringLiteral("old"));
    deserializeProfileWithAttrs(read, bytes);
    EXPECT_TRUE(read.sampleArea.isNull());
    EXPECT_FALSE(read.profile.hasSample());
    EXPECT_TRUE(read.name.isEmpty());
}

TEST(ProfileSnapshotLayout, TwoSnapshotsOfOneProfileAreByteIdentical) {
    const DeviceNoiseProfileWithAttrs record = sampleProfile(QStringLiteral("same"));
    EXPECT_EQ(serializeProfileWithAttrs(record), serializeProfileWithAttrs(record));
    DeviceNoiseProfileWithAttrs copy;
    deserializeProfileWithAttrs(copy, serializeProfileWithAttrs(record));
    // A record that was read back must also give the same bytes, so nothing may depend on how the
    // record came about.
    EXPECT_EQ(serializeProfileWithAttrs(copy), serializeProfileWithAttrs(record));
}

UserFilterParametersWithAttrs samplePreset(const QString& name) {
    UserFilterParametersWithAttrs preset;
    preset.parameters.spatialFilterOn = 0;
    preset.parameters.overallNoiseLevel = 1.35f;
    preset.parameters.temporalRadius = 4;
    std::strcpy(preset.parameters.description, "Night shots");
    preset.name = name;
    return preset;
}

class PresetSnapshot : public ::testing::TestWithParam<const char*> {};

TEST_P(PresetSnapshot, RoundTripKeepsTheSettingsAndTheName) {
    const UserFilterParametersWithAttrs written = samplePreset(QString::fromUtf8(GetParam()));
    const QByteArray bytes = serializePresetWithAttrs(written);
    const QByteArray name = written.name.toUtf8();
    // Fixes the total size before values are read at offsets beyond the settings.
    ASSERT_EQ(bytes.size(), int(kPresetFileSize) + 8 + name.size());
    EXPECT_EQ(valueAt<int64_t>(bytes, int(kPresetFileSize)), name.size());
    EXPECT_EQ(bytes.mid(int(kPresetFileSize) + 8), name);

    UserFilterParametersWithAttrs read;
    EXPECT_EQ(&deserializePresetWithAttrs(read, bytes), &read);
    // Compares the whole structure, so the settings left at their defaults are covered too.
    EXPECT_EQ(std::memcmp(&read.parameters, &written.parameters, sizeof(UserFilterParameters)), 0);
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(serializePresetWithAttrs(read), bytes);
}

// The last literal is split because a hex escape takes in all hex digits that follow, and the 2
// would become part of it.
INSTANTIATE_TEST_SUITE_P(Names, PresetSnapshot,
                         ::testing::Values("", "Pr\xC3\xA9r\xC3\xA9glage \xE2\x84\x96" "2"));

}  // namespace
}  // namespace brelka
