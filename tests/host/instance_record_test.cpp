/*
 * Checks that a fixed-size instance record carries a noise profile, filter settings and two names
 * through writeRecord and readRecord. Small builders make a filled profile and changed settings,
 * and restore() reads a record back into a Restored, whose fields start with values that a read
 * has to replace. The tests compare the result by content hash, raw bytes and the report's flags.
 * They also feed in records that are cut short, garbled, of an older version or freshly cleared,
 * where the reader must fall back to defaults part by part.
 */
#include "host/instance_record.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/files/dnp_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace brelka {
namespace {

using Record = std::vector<uint8_t>;

// The record must already hold kRecordSize bytes, because a fixed-extent span does not check the
// length it is given.
std::span<uint8_t, kRecordSize> whole(Record& record) { return std::span<uint8_t, kRecordSize>(record.data(), kRecordSize); }

// A profile that looks built: texts, some noise levels, matrices and frame values.
DeviceNoiseProfile builtProfile() {
    DeviceNoiseProfile profile;
    profile.setDeviceText("Camera X-100");
    profile.setDescription("Built from frame 12 of a test clip");
    profile.noiseModel.built = 1;
    for (int i = 0; i < 50; ++i) profile.noiseModel.tables[0].levels[i] = 0.5f + float(i);
    profile.matrices.matrices[1].rows[2].level = 3.25f;
    profile.frameWidth = 1920;
    profile.frameHeight = 1080;
    profile.analysedWidth = 256;
    profile.analysedHeight = 128;
    profile.sourceImageHash = 0x1122334455667788ull;
    profile.userValue = 7;
    // The fields above are assigned directly, so the hash is invalidated before a test compares
    // contentHash().
    profile.invalidateHash();
    return profile;
}

UserFilterParameters changedSettings() {
    UserFilterParameters settings;
    settings.temporalRadius = 4;
    settings.overallNoiseLevel = 1.75f;
    settings.sharpeningOn = 1;
    std::strcpy(settings.description, "Night scenes");
    return settings;
}

// The side is also the random seed, so one size gives the same sample bytes on each run.
// ASSERT_TRUE in a helper leaves only the helper; the calling test goes on after a failure.
void addSample(DeviceNoiseProfile& profile, int32_t side) {
    std::array<ByteBlock, 3> planes;
    std::mt19937 random(side);
    for (ByteBlock& plane : planes) {
        for (uint8_t& b : plane.allocate(size_t(side) * size_t(side))) b = uint8_t(random());
    }
    ASSERT_TRUE(profile.setSample(side, side, std::move(planes)));
}

void addEmbeddedImage(DeviceNoiseProfile& profile, size_t size) {
    std::vector<uint8_t> bytes(size);
    // The bytes step by 7 and wrap at 256: index 36 gives 252, index 37 gives 3.
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7);
    ASSERT_TRUE(profile.setEmbeddedImage(bytes));
}

struct Restored {
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    // Neither "x" nor "y" is a result that a test expects, so a read that leaves a name untouched
    // shows up.
    std::string profileName = "x";
    std::string presetName = "y";
    RecordReadReport report;
};

Restored restore(std::span<const uint8_t> stored) {
    Restored r;
    // The last two arguments are the fallbacks for settings and preset name. The fallback "no
    // profile" is not passed in; readRecord supplies it.
    r.report = readRecord(stored, r.profile, r.settings, r.profileName, r.presetName,
                          kFactoryDefaultSettings, "default");
    return r;
}

TEST(InstanceRecord, WriteAndReadGiveTheSameStateAndTheSameBytes) {
    const DeviceNoiseProfile profile = builtProfile();
    const UserFilterParameters settings = changedSettings();
    // The 0xA5 fill makes bytes that nobody wrote differ from bytes that were written as zero.
    Record record(kRecordSize, 0xA5);
    clearNewRecord(whole(record));
    EXPECT_EQ(writeRecord(whole(record), profile, settings, "/profiles/cam.dnp", "Night"),
              RecordProfileForm::Complete);

    Restored r = restore(record);
    EXPECT_TRUE(r.report.complete());
    EXPECT_EQ(r.report.profileResult, 0);
    EXPECT_EQ(r.profile.contentHash(), profile.contentHash());
    EXPECT_EQ(r.profile.noiseModel.built, 1);
    // This compares the whole object representation, so every byte of the settings has to survive,
    // not only the changed members.
    EXPECT_EQ(std::memcmp(&r.settings, &settings, sizeof settings), 0);
    EXPECT_EQ(r.profileName, "/profiles/cam.dnp");
    EXPECT_EQ(r.presetName, "Night");

    // Starting from a copy keeps the unwritten bytes equal, so a difference can only come from
    // what the second writeRecord stores.
    Record again(record);
    writeRecord(whole(again), r.profile, r.settings, r.profileName, r.presetName);
    EXPECT_EQ(again, record);
}

TEST(InstanceRecord, TheLayoutPutsEachPartInItsPlace) {
    Record record(kRecordSize, 0xA5);
    clearNewRecord(whole(record));
    const UserFilterParameters settings = changedSettings();
    writeRecord(whole(record), builtProfile(), settings, "p", "q");
    EXPECT_EQ(std::memcmp(record.data(), "50d", 3), 0);  // the profile format's magic
    EXPECT_EQ(std::memcmp(record.data() + kRecordSettingsOffset, &settings, sizeof settings), 0);
    // The dialog toggle and the zero area after it are checked as one run that must have lost the
    // 0xA5 fill.
    for (size_t i = kRecordDialogToggleOffset; i < kRecordZeroOffset + kRecordZeroSize; ++i) {
        EXPECT_EQ(record[i], 0) << i;
    }
    for (size_t i = kRecordZeroOffset + kRecordZeroSize; i < kRecordProfileNameOffset; ++i) {
        EXPECT_EQ(record[i], 0xA5) << i;  // not written
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + kRecordProfileNameOffset), "p");
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + kRecordPresetNameOffset), "q");
    // This is the last byte of the profile name field. After the 0xA5 fill, a zero here shows that
    // a one-letter name is padded to the field's end.
    EXPECT_EQ(record[kRecordPresetNameOffset - 1], 0);
    EXPECT_EQ(record[kRecordSize - 1], 0);
}

TEST(InstanceRecord, AProfileWithAFullSampleIsStoredWithoutTheSample) {
    DeviceNoiseProfile profile = builtProfile();
    // Three planes of 512 x 512 bytes are 786432 bytes, far more than the whole record holds, so
    // the writer has to choose a smaller form.
    addSample(profile, 512);
    addEmbeddedImage(profile, 4000);
    Record record(kRecordSize, 0);
    EXPECT_EQ(writeRecord(whole(record), profile, changedSettings(), "a", "b"), RecordProfileForm::WithoutSample);

    Restored r = restore(record);
    EXPECT_TRUE(r.report.profileRead);
    EXPECT_FALSE(r.report.needsRebuild);
    EXPECT_EQ(r.profile.contentHash(), profile.contentHash());  // the model, texts and values
    EXPECT_EQ(r.profile.noiseModel.built, 1);
    EXPECT_FALSE(r.profile.hasSample());
    EXPECT_EQ(r.profile.embeddedImage().size(), 4000u);
}

TEST(InstanceRecord, ALargeEmbeddedImageIsLeftOutToo) {
    DeviceNoiseProfile profile = builtProfile();
    addSample(profile, 512);
    // setEmbeddedImage still accepts an image of exactly this size, but the record has no room for
    // it. Dropping the sample is then not enough and the image goes as well.
    addEmbeddedImage(profile, kMaxEmbeddedImageBytes);
    Record record(kRecordSize, 0);
    EXPECT_EQ(writeRecord(whole(record), profile, changedSettings(), "a", "b"),
              RecordProfileForm::WithoutSampleImage);
    Restored r = restore(record);
    EXPECT_TRUE(r.report.profileRead);
    // The hashes agree although sample and image are gone, so contentHash() identifies the model,
    // not its attachments.
    EXPECT_EQ(r.profile.contentHash(), profile.contentHash());
    EXPECT_TRUE(r.profile.embeddedImage().empty());
    EXPECT_TRUE(r.profile.hasSample() == false);
}

TEST(InstanceRecord, TheLongestTextsFitWithoutSample) {
    DeviceNoiseProfile profile = builtProfile();
    // Both texts exceed their fields by 20 bytes, which gives the longest texts a profile can
    // hold. The hash is compared with the profile as its setters left it.
    profile.setDeviceText(std::string(kDeviceTextSize + 20, 'd'));
    profile.setDescription(std::string(kDescriptionSize + 20, 'e'));
    Record record(kRecordSize, 0);
    EXPECT_EQ(writeRecord(whole(record), profile, changedSettings(), "a", "b"), RecordProfileForm::Complete);
    EXPECT_EQ(restore(record).profile.contentHash(), profile.contentHash());
}

TEST(InstanceRecord, TheProfileAreaIsZeroAfterTheProfile) {
    DeviceNoiseProfile profile = builtProfile();
    addEmbeddedImage(profile, 3000);
    Record record(kRecordSize, 0);
    writeRecord(whole(record), profile, changedSettings(), "a", "b");
    // The second write is shorter than the first into the same record. Leftover image bytes behind
    // the shorter profile would make it differ from a record written once.
    profile.clearEmbeddedImage();
    writeRecord(whole(record), profile, changedSettings(), "a", "b");
    Record fresh(kRecordSize, 0);
    writeRecord(whole(fresh), profile, changedSettings(), "a", "b");
    EXPECT_EQ(record, fresh);
}

TEST(InstanceRecord, NamesAreCutTo255BytesWithoutSplittingACharacter) {
    struct Case {
        std::string name;
        std::string stored;
    };
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";  // U+00E9, two bytes
    // The accented name has 400 bytes. A cut at 255 would keep half of the 128th character, so 127
    // whole characters, 254 bytes, remain. The last name holds a zero byte and ends there.
    const Case cases[] = {
        {"", ""},
        {"no profile", "no profile"},
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(300, 'a'), std::string(255, 'a')},
        {accents, accents.substr(0, 254)},
        {std::string("cut\0here", 8), "cut"},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, kRecordNameSize> field;
        field.fill(0xEE);
        writeNameField(field, c.name);
        EXPECT_EQ(readNameField(field), c.stored);
        EXPECT_EQ(field[255], 0);
        // The tail must be zero, not just terminated: neither the 0xEE fill nor the "here" after
        // the embedded zero may reach the record.
        for (size_t i = c.stored.size(); i < field.size(); ++i) EXPECT_EQ(field[i], 0);
    }
}

TEST(InstanceRecord, AnUnterminatedNameFieldIsReadWithinIt) {
    std::array<uint8_t, kRecordNameSize> field;
    field.fill('z');
    // All 256 bytes are 'z', yet 255 come back: the last byte is reserved for the terminator and
    // is not read as text.
    EXPECT_EQ(readNameField(field), std::string(255, 'z'));
}

// Every cut of a saved record restores what lies before the cut and defaults for the rest.
TEST(InstanceRecord, TruncatedRecordsRestoreDefaultsForWhatIsMissing) {
    Record record(kRecordSize, 0);
    writeRecord(whole(record), builtProfile(), changedSettings(), "prof", "pre");
    // Several cuts sit on both sides of a border: the settings end at 62828 and the profile name
    // at 63216. A cut at 63215 lacks one byte of the name field, and the whole name then falls
    // back.
    const size_t cuts[] = {0,     1,     11,    12,    5000,  54000, 59999, 60000, 60001,
                           62827, 62828, 62960, 63215, 63216, 63300, 63471, kRecordSize};
    for (const size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const Restored r = restore(std::span<const uint8_t>(record.data(), cut));
        const bool settingsThere = cut >= kRecordDialogToggleOffset;
        EXPECT_EQ(r.report.settingsRead, settingsThere);
        const UserFilterParameters expected = settingsThere ? changedSettings() : kFactoryDefaultSettings;
        EXPECT_EQ(std::memcmp(&r.settings, &expected, sizeof expected), 0);
        EXPECT_EQ(r.profileName, cut >= kRecordPresetNameOffset ? "prof" : "no profile");
        EXPECT_EQ(r.presetName, cut >= kRecordSize ? "pre" : "default");
        // Cuts inside the profile area may or may not leave a readable profile. A profile that is
        // not read has to equal a default one, with nothing half filled in.
        if (!r.report.profileRead) {
            EXPECT_EQ(r.profile.contentHash(), DeviceNoiseProfile().contentHash());
        }
    }
    EXPECT_FALSE(restore(std::span<const uint8_t>(record.data(), 5000)).report.profileRead);
    EXPECT_TRUE(restore(std::span<const uint8_t>(record.data(), 60000)).report.profileRead);
}

TEST(InstanceRecord, GarbledRecordsNeverCrashAndKeepEveryFieldInRange) {
    Record saved(kRecordSize, 0);
    writeRecord(whole(saved), builtProfile(), changedSettings(), "prof", "pre");
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 random(26);
    for (int round = 0; round < 60; ++round) {
        Record record = saved;
        if (round < 20) {
            for (uint8_t& b : record) b = uint8_t(random());
        } else {
            // Up to 40 single bits change here. This leaves most of the record plausible and gets
            // further into the reader than the fully random rounds.
            for (int flips = 0; flips < 40; ++flips) record[random() % record.size()] ^= uint8_t(1u << (random() % 8));
        }
        const Restored r = restore(record);
        // The checked value equals the stored one only if readRecord has already brought the field
        // into range.
        EXPECT_EQ(checkedTemporalRadius(r.settings), r.settings.temporalRadius);
        EXPECT_EQ(checkedColourMode(r.settings), r.settings.colourMode);
        EXPECT_LE(r.profileName.size(), 255u);
        EXPECT_LE(r.presetName.size(), 255u);
    }
}

TEST(InstanceRecord, StoredSettingsOfAnOlderVersionAreUpgraded) {
    Record record(kRecordSize, 0);
    UserFilterParameters old = changedSettings();
    std::memset(old.formatMagic, 0, sizeof old.formatMagic);  // a record older than version 10
    // The writer stores the settings as given, without the magic; the upgrade happens on reading.
    writeRecord(whole(record), builtProfile(), old, "a", "b");
    const Restored r = restore(record);
    // Four bytes are compared, so the terminating zero after "50d" counts too.
    EXPECT_EQ(std::memcmp(r.settings.formatMagic, "50d", 4), 0);
}

TEST(InstanceRecord, AnEmptyProfileAreaGivesTheDefaultProfile) {
    Record record(kRecordSize, 0);
    clearNewRecord(whole(record));
    const Restored r = restore(record);
    EXPECT_FALSE(r.report.profileRead);
    // A cleared profile area is reported as no profile, while the settings area is still read:
    // each part is judged by itself.
    EXPECT_EQ(r.report.profileResult, int(ProfileReadResult::NotAProfile));
    EXPECT_EQ(r.profile.noiseModel.built, 0);
    EXPECT_TRUE(r.report.settingsRead);
}

TEST(InstanceRecord, TheDialogToggleIsReadAndWrittenWithinTheRecord) {
    Record record(kRecordSize, 0);
    EXPECT_EQ(recordDialogToggle(record), 0u);
    EXPECT_TRUE(setRecordDialogToggle(record, 1));
    EXPECT_EQ(recordDialogToggle(record), 1u);
    // The value 1 sits in the first byte, so the toggle is stored with its low byte first.
    EXPECT_EQ(record[kRecordDialogToggleOffset], 1);
    // This record ends three bytes into the toggle. Writing is refused and reading gives 0, so
    // neither goes past the end.
    Record shortRecord(kRecordDialogToggleOffset + 3, 0);
    EXPECT_FALSE(setRecordDialogToggle(shortRecord, 1));
    EXPECT_EQ(recordDialogToggle(shortRecord), 0u);
}

}  // namespace
}  // namespace brelka
