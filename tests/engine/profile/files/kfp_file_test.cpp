/*
 * Checks how a filter preset is written, read back, upgraded from earlier record versions,
 * combined with preset modes, hashed and merged into another record. Most cases start from the
 * factory defaults or from distinctRecord, change a few fields or raw bytes, and compare the
 * outcome with a copy taken beforehand. Fields are reached largely by byte offset through at and
 * put, so these tests pin the memory layout of UserFilterParameters as well as its behaviour.
 * Reading goes through in-memory storage except where real files are the point, and a refused
 * input is expected to leave the target record as it was.
 */
#include "engine/profile/files/kfp_file.h"

#include "engine/core/user_filter_parameters.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/profile_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace brelka {
namespace {

using testing::SpanStorage;
using testing::tempPath;

// A record in which most bytes differ from the factory defaults.
UserFilterParameters distinctRecord() {
    // Since 13 is odd, i * 13 + 5 runs through all 256 byte values before it repeats, so
    // neighbouring offsets differ and a misplaced copy shows up. Byte 0 is 5 and byte 1 is 18, for
    // example. The magic is overwritten last, with its terminator, so that the record counts as
    // the current version.
    UserFilterParameters r;
    auto* bytes = reinterpret_cast<uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    std::memcpy(r.formatMagic, "50d", 4);
    return r;
}

// Copies the written bytes out of the local MemFile, so callers can patch or cut them after it is
// gone. A failed write is reported but does not stop the test, so callers that depend on the
// length assert it themselves.
std::vector<uint8_t> presetBytes(const UserFilterParameters& record) {
    MemFile file;
    EXPECT_EQ(writeFilterPreset(record, &file), PresetWriteResult::Written);
    return {file.bytes().begin(), file.bytes().end()};
}

// Copying through memcpy allows any offset, aligned or not, and avoids reading the record through
// a pointer of the wrong type. Nothing checks the range: offset + sizeof(T) must stay within the
// record.
template <class T>
T at(const UserFilterParameters& r, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&r) + offset, sizeof value);
    return value;
}

// The width written follows T, so callers name it: put<uint8_t> changes one byte, while a plain 0
// would be deduced as int and overwrite four.
template <class T>
void put(UserFilterParameters& r, size_t offset, T value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + offset, &value, sizeof value);
}

// Copies exactly four bytes, so the string must be three characters plus its terminator.
void setMagic(UserFilterParameters& r, const char* magic) { std::memcpy(r.formatMagic, magic, 4); }

TEST(PresetFile, WritesTheHeaderAndTheRecord) {
    const UserFilterParameters record = kFactoryDefaultSettings;
    const auto bytes = presetBytes(record);
    ASSERT_EQ(bytes.size(), kPresetFileSize);
    // The header is 14 bytes: the magic with its terminator, the signature 0x2DFA with its low
    // byte first (FA 2D), and eight zero bytes. The record follows at offset 14 as a plain memory
    // image.
    const uint8_t header[] = {'5', '0', 'd', 0, 0xFA, 0x2D, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes.data(), header, sizeof header));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 14, &record, sizeof record));
    EXPECT_EQ(writeFilterPreset(record, nullptr), PresetWriteResult::Unwritable);

    // Starts from a record unlike the one written, so that equality afterwards can come only from
    // the read.
    UserFilterParameters loaded = distinctRecord();
    SpanStorage storage(bytes);
    ASSERT_EQ(readFilterPreset(loaded, storage), PresetReadResult::Loaded);
    EXPECT_TRUE(filterPresetsEqual(loaded, record));
}

TEST(PresetFile, SavesAndLoadsFiles) {
    UserFilterParameters record = kFactoryDefaultSettings;
    record.temporalRadius = 4;
    // C3 A9 is one accented letter in UTF-8; text outside ASCII has to survive the round trip byte
    // for byte.
    std::strcpy(record.description, "Night shots \xC3\xA9");
    const std::string path = tempPath("preset.kfp");
    ASSERT_EQ(saveFilterPresetFile(record, path.c_str()), StoreResult::Stored);
    UserFilterParameters loaded;
    ASSERT_EQ(loadFilterPresetFile(loaded, path.c_str()), PresetReadResult::Loaded);
    EXPECT_TRUE(filterPresetsEqual(loaded, record));
    std::remove(path.c_str());

    // The file was removed just above, so the same path now stands for a missing file. The loads
    // that fail here return a result and do not throw.
    EXPECT_EQ(loadFilterPresetFile(loaded, path.c_str()), PresetReadResult::Unreadable);
    EXPECT_EQ(loadFilterPresetFile(loaded, nullptr), PresetReadResult::Unreadable);
    // The folders in this path do not exist, and the save reports that instead of creating them.
    EXPECT_EQ(saveFilterPresetFile(record, (path + ".d/none/x.kfp").c_str()), StoreResult::CannotOpen);
    // A device is no file to replace: refused before anything is written.
    EXPECT_EQ(saveFilterPresetFile(record, "/dev/full"), StoreResult::CannotOpen);
}

TEST(PresetFile, HeaderCases) {
    UserFilterParameters current = kFactoryDefaultSettings;
    current.temporalRadius = 3;
    const auto valid = presetBytes(current);
    struct Case {
        const char* magic;
        uint16_t signature;
        PresetReadResult expected;
    };
    // The magic and the signature are judged together. "50d" loads with 0x2DFA but is no preset
    // with 0xA38C, while "20q" is too old and "803" too new with either signature.
    const Case cases[] = {
        {"50d", 0x2DFA, PresetReadResult::Loaded},     {"800", 0x2DFA, PresetReadResult::Loaded},
        {"805", 0x2DFA, PresetReadResult::Loaded},     {"502", 0x2DFA, PresetReadResult::TooOld},
        {"20q", 0xA38C, PresetReadResult::TooOld},     {"20q", 0x2DFA, PresetReadResult::TooOld},
        {"@ .", 0xA38C, PresetReadResult::TooOld},     {"301", 0xA38C, PresetReadResult::NotAPreset},
        {"803", 0x2DFA, PresetReadResult::TooNew},     {"803", 0xA38C, PresetReadResult::TooNew},
        {"50d", 0xA38C, PresetReadResult::NotAPreset}, {"50d", 0x0000, PresetReadResult::NotAPreset},
        {"xyz", 0x1234, PresetReadResult::NotAPreset},
    };
    for (const Case& c : cases) {
        auto bytes = valid;
        // Patches the file header alone: three characters, leaving the terminator in byte 3, then
        // the signature with its low byte first, so 0x2DFA becomes FA in byte 4 and 2D in byte 5.
        // The magic inside the record stays "50d", so the differing results come from the header.
        std::memcpy(bytes.data(), c.magic, 3);
        bytes[4] = c.signature & 0xFF;
        bytes[5] = c.signature >> 8;
        UserFilterParameters loaded = distinctRecord();
        const UserFilterParameters before = loaded;
        SpanStorage storage(bytes);
        EXPECT_EQ(readFilterPreset(loaded, storage), c.expected) << c.magic << " " << std::hex << c.signature;
        // Every refusal, whatever its reason, must leave the caller's record unchanged.
        if (c.expected != PresetReadResult::Loaded) {
            EXPECT_TRUE(filterPresetsEqual(loaded, before));
        }
    }
}

TEST(PresetFile, TruncationsAreShortData) {
    const auto bytes = presetBytes(kFactoryDefaultSettings);
    const UserFilterParameters before = distinctRecord();
    UserFilterParameters loaded = before;
    // Covers every cut from an empty file to one byte short, both inside the 14-byte header and
    // inside the record. The same target is reused throughout, so the single comparison after the
    // loop would reveal a partial write by any of the reads.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SpanStorage storage({bytes.data(), length});
        ASSERT_EQ(readFilterPreset(loaded, storage), PresetReadResult::ShortData) << length;
    }
    EXPECT_TRUE(filterPresetsEqual(loaded, before));
}

TEST(PresetFile, ReadRecordsAreRepaired) {
    // Three kinds of bad value: a radius out of range returns to its factory default, a negative
    // display mode becomes 0, and a description without a terminator gets one in its last byte.
    // The read still reports Loaded, so a caller is not told that values were changed.
    UserFilterParameters record = kFactoryDefaultSettings;
    record.temporalRadius = 1000;
    record.maskDisplayMode = -4;
    std::memset(record.description, 'x', sizeof record.description);
    UserFilterParameters loaded;
    const auto bytes = presetBytes(record);
    SpanStorage storage(bytes);
    ASSERT_EQ(readFilterPreset(loaded, storage), PresetReadResult::Loaded);
    EXPECT_EQ(loaded.temporalRadius, kFactoryDefaultSettings.temporalRadius);
    EXPECT_EQ(loaded.maskDisplayMode, 0);
    EXPECT_EQ(loaded.description[sizeof loaded.description - 1], '\0');
}

// Which upgrade steps apply to a record of each version.
TEST(PresetUpgrade, StepsByRecordVersion) {
    // Each flag says whether that step is expected to run. The steps are cumulative: the later the
    // version, the more of the early ones are skipped, so "801" starts at step 3, "802" at step 4,
    // "805" at step 5, and "50d" needs none.
    struct Case {
        const char* magic;  // null: the zero magic of records before version 10
        bool step2, step3, step4, step5;
    };
    for (const Case c : {Case{nullptr, true, true, true, true}, Case{"800", true, true, true, true},
                         Case{"502", true, true, true, true}, Case{"801", false, true, true, true},
                         Case{"802", false, false, true, true}, Case{"805", false, false, false, true},
                         Case{"50d", false, false, false, false}}) {
        SCOPED_TRACE(c.magic != nullptr ? c.magic : "zero");
        UserFilterParameters r = distinctRecord();
        if (c.magic != nullptr) {
            setMagic(r, c.magic);
        } else {
            std::memset(r.formatMagic, 0, 4);
        }
        // These three inputs choose the branches inside the steps: dust mode 0 leads to 0.65 at
        // offset 300, and repeat rate mode 1 with the legacy byte set leads to a rate of 0.5 at
        // offset 236.
        put<int32_t>(r, 220, 0);   // dust mode 0
        put<int32_t>(r, 232, 1);   // repeat rate mode 1
        r.legacyRepeatedFrames = 1;
        // Taken after the magic and the chosen inputs are in place, so the comparisons below show
        // what the upgrade itself did.
        const UserFilterParameters before = r;
        upgradeFilterPreset(r);

        if (c.step2) {
            EXPECT_EQ(at<float>(r, 296), 1.0f);
            EXPECT_EQ(at<float>(r, 300), 0.65f);
            EXPECT_EQ(at<int32_t>(r, 220), 0);
        } else {
            // Compared as integers because the filler bytes are arbitrary: a pattern that happened
            // to be a NaN would not equal itself as a float.
            EXPECT_EQ(at<uint32_t>(r, 296), at<uint32_t>(before, 296));
            EXPECT_EQ(at<uint32_t>(r, 300), at<uint32_t>(before, 300));
        }
        // Step 3 copies the integer at 260 to 304 and leaves 260 alone. In the filler, byte 260 is
        // 0x39 and byte 304 is 0x75, so a missing copy cannot pass unnoticed.
        EXPECT_EQ(at<int32_t>(r, 304), c.step3 ? at<int32_t>(before, 260) : at<int32_t>(before, 304));
        for (size_t offset : {244, 184, 185}) EXPECT_EQ(at<uint8_t>(r, offset), c.step4 ? 1 : at<uint8_t>(before, offset));
        if (c.step5) {
            EXPECT_EQ(at<int32_t>(r, 232), 0);
            EXPECT_EQ(at<float>(r, 236), 0.5f);  // byte 228 was set
            EXPECT_EQ(at<uint8_t>(r, 228), 0);
            for (size_t offset : {308, 316, 317, 318}) EXPECT_EQ(at<uint8_t>(r, offset), 0) << offset;
            for (size_t offset : {242, 243, 179, 186, 187, 188}) EXPECT_EQ(at<uint8_t>(r, offset), 1) << offset;
            for (size_t offset : {312, 352, 356, 360}) EXPECT_EQ(at<int32_t>(r, offset), 0) << offset;
            for (size_t offset : {320, 324, 328, 332, 336}) EXPECT_EQ(at<float>(r, offset), 1.0f) << offset;
            for (size_t offset : {340, 344, 348}) EXPECT_EQ(at<int32_t>(r, offset), 1) << offset;
        } else {
            // Without step 5 the repeat rate mode keeps the 1 put in above, where the step would
            // have turned it into 0.
            EXPECT_EQ(at<int32_t>(r, 232), 1);
        }
        EXPECT_EQ(std::memcmp(r.formatMagic, "50d", 4), 0);
        // Nothing else changes.
        for (size_t offset : {0, 4, 100, 205, 208, 260, 400, 1000, 2000}) {
            EXPECT_EQ(at<uint8_t>(r, offset), at<uint8_t>(before, offset)) << offset;
        }
        // A record that is already current passes through the upgrade unchanged.
        if (!c.step2 && !c.step3 && !c.step4 && !c.step5) {
            EXPECT_TRUE(filterPresetsEqual(r, before));
        }
    }
}

TEST(PresetUpgrade, SingleRules) {
    // Dust mode other than 0 keeps the full dust amount.
    UserFilterParameters r = distinctRecord();
    // The zero magic selects all the steps, including step 2 with the dust rule. The mode is
    // folded into the amount at 300 and then reset to 0.
    std::memset(r.formatMagic, 0, 4);
    put<int32_t>(r, 220, 1);
    upgradeFilterPreset(r);
    EXPECT_EQ(at<float>(r, 300), 1.0f);
    EXPECT_EQ(at<int32_t>(r, 220), 0);

    // Without the legacy repeated-frames byte the repeat rate is 1.
    r = distinctRecord();
    // With "805" step 5 runs alone, so the repeat rate rule is tested without the earlier steps.
    setMagic(r, "805");
    put<int32_t>(r, 232, 1);
    r.legacyRepeatedFrames = 0;
    upgradeFilterPreset(r);
    EXPECT_EQ(at<float>(r, 236), 1.0f);
    EXPECT_EQ(at<int32_t>(r, 232), 0);

    // Repeat rate mode 2 is not converted: mode and rate both stay, even though the legacy byte is
    // set.
    r = distinctRecord();
    setMagic(r, "805");
    put<int32_t>(r, 232, 2);
    put<float>(r, 236, 0.25f);
    r.legacyRepeatedFrames = 3;
    upgradeFilterPreset(r);
    EXPECT_EQ(at<int32_t>(r, 232), 2);
    EXPECT_EQ(at<float>(r, 236), 0.25f);

    // A record of an unknown version becomes the factory defaults with the current magic.
    r = distinctRecord();
    setMagic(r, "999");
    upgradeFilterPreset(r);
    EXPECT_TRUE(filterPresetsEqual(r, kFactoryDefaultSettings));
    EXPECT_EQ(std::memcmp(r.formatMagic, "50d", 4), 0);
}

TEST(PresetUpgrade, CopyAndUpgrade) {
    UserFilterParameters source = kFactoryDefaultSettings;
    std::memset(source.formatMagic, 0, 4);
    source.temporalRadius = 77;
    std::vector<uint8_t> bytes(sizeof source);
    std::memcpy(bytes.data(), &source, sizeof source);

    UserFilterParameters target = distinctRecord();
    const UserFilterParameters before = target;
    // One byte less than a whole record is refused before the target is touched.
    EXPECT_FALSE(copyAndUpgradeFilterPreset(target, {bytes.data(), bytes.size() - 1}));
    EXPECT_TRUE(filterPresetsEqual(target, before));
    ASSERT_TRUE(copyAndUpgradeFilterPreset(target, bytes));
    EXPECT_EQ(std::memcmp(target.formatMagic, "50d", 4), 0);
    EXPECT_EQ(target.temporalAmount, 1.0f);
    // A radius of 77 is out of range, so the copy is repaired as well as upgraded.
    EXPECT_EQ(target.temporalRadius, kFactoryDefaultSettings.temporalRadius);  // repaired
}

TEST(PresetModes, SetTheFieldsOfTheirAlgorithms) {
    const UserFilterParameters source = distinctRecord();
    auto expectFloats = [](const UserFilterParameters& r, std::initializer_list<size_t> offsets, float value) {
        for (size_t offset : offsets) EXPECT_EQ(at<float>(r, offset), value) << offset;
    };

    // Mode 2 sets just the strengths listed here; byte 0 and the value at 296 still come from the
    // source.
    UserFilterParameters r;
    copyWithPresetMode(r, source, 2);
    expectFloats(r, {60, 64, 68}, 0.9f);
    expectFloats(r, {28, 32, 36, 40, 44}, 1.0f);
    EXPECT_EQ(at<uint8_t>(r, 0), at<uint8_t>(source, 0));
    EXPECT_EQ(at<uint32_t>(r, 296), at<uint32_t>(source, 296));

    // The same r is reused for each mode. That works because every call starts again from its
    // arguments, so nothing of the previous mode remains.
    copyWithPresetMode(r, source, 3);
    expectFloats(r, {60, 64, 68}, 0.9f);
    expectFloats(r, {28, 32, 36, 40, 44, 296, 4, 8, 12, 16, 20, 24, 48, 52, 56, 84, 88, 92}, 1.0f);
    expectFloats(r, {76, 80}, 1.5f);
    expectFloats(r, {100}, 0.5f);
    expectFloats(r, {104}, 0.3f);
    expectFloats(r, {116, 128, 132, 136, 140, 148, 160}, 1.0f);
    expectFloats(r, {108, 120, 124, 152, 156, 164, 168}, 0.0f);
    EXPECT_EQ(at<uint8_t>(r, 0), 1);
    EXPECT_EQ(at<uint8_t>(r, 72), 1);
    EXPECT_EQ(at<uint8_t>(r, 96), 0);
    EXPECT_EQ(at<uint8_t>(r, 112), 0);
    EXPECT_EQ(at<uint8_t>(r, 144), 0);
    EXPECT_EQ(at<uint8_t>(r, 145), 1);
    for (size_t offset : {340, 344, 348}) EXPECT_EQ(at<int32_t>(r, offset), 1);
    EXPECT_EQ(at<int32_t>(r, 260), 0);
    EXPECT_EQ(at<uint8_t>(r, 205), at<uint8_t>(source, 205));

    copyWithPresetMode(r, source, 4);
    // Mode 4 takes nothing from the source: it gives the factory defaults with mode 2 applied and
    // the temporal filter off. Byte 205 shows this, being 110 in the source and 0 in the result.
    UserFilterParameters expected = kFactoryDefaultSettings;
    applyPresetMode(expected, 2);
    expected.temporalFilterOn = 0;
    EXPECT_TRUE(filterPresetsEqual(r, expected));
    EXPECT_EQ(at<uint8_t>(r, 205), 0);

    for (int mode : {5, 6}) {
        copyWithPresetMode(r, source, mode);
        // The value at 360 is 1 for mode 5 and 2 for mode 6.
        EXPECT_EQ(at<int32_t>(r, 360), mode - 4);
        EXPECT_EQ(at<uint8_t>(r, 0), 0);
        EXPECT_EQ(at<uint8_t>(r, 217), 0);
        EXPECT_EQ(at<float>(r, 296), 1.0f);
        // Puts the source's values back into the four changed fields. If the result then equals
        // the source, the mode altered nothing else.
        UserFilterParameters rest = r;
        put<int32_t>(rest, 360, at<int32_t>(source, 360));
        put<uint8_t>(rest, 0, at<uint8_t>(source, 0));
        put<uint8_t>(rest, 217, at<uint8_t>(source, 217));
        put<uint32_t>(rest, 296, at<uint32_t>(source, 296));
        EXPECT_TRUE(filterPresetsEqual(rest, source)) << mode;
    }
    // Numbers without a preset of their own, negative or too large ones included, give a plain
    // copy.
    for (int mode : {-1, 0, 1, 7}) {
        copyWithPresetMode(r, source, mode);
        EXPECT_TRUE(filterPresetsEqual(r, source)) << mode;
    }
}

TEST(PresetModes, Switches) {
    UserFilterParameters r = kFactoryDefaultSettings;
    r.spatialFilterOn = 0;
    r.temporalFilterOn = 0;
    for (int mode : {2, 3, 4, 5, 6}) EXPECT_EQ(presetModeSwitch(r, mode), 0);
    // Modes 2 and 4 share the spatial switch, and modes 5 and 6 the temporal one. The spatial
    // switch alone is not enough for mode 3 to read as on.
    setPresetModeSwitch(r, 2);
    EXPECT_EQ(r.spatialFilterOn, 1);
    EXPECT_EQ(presetModeSwitch(r, 4), 1);
    EXPECT_EQ(presetModeSwitch(r, 3), 0);
    setPresetModeSwitch(r, 6);
    EXPECT_EQ(r.temporalFilterOn, 1);
    EXPECT_EQ(presetModeSwitch(r, 5), 1);
    const UserFilterParameters before = r;
    // Modes without a switch are ignored when set and read as 0, even though both filters are on
    // by now.
    setPresetModeSwitch(r, 1);
    setPresetModeSwitch(r, 7);
    EXPECT_TRUE(filterPresetsEqual(r, before));
    EXPECT_EQ(presetModeSwitch(r, 1), 0);
}

TEST(PresetHash, IgnoresTheUnhashedBlocks) {
    const UserFilterParameters a = distinctRecord();
    const uint64_t hash = presetContentHash(a);
    // The panel states (172 to 204, 240 to 256), the reserved block and the description do
    // not change a frame: the render's settings hash is the same hash.
    for (size_t offset : {364, 500, 775, 780, 1500, 2827, 240, 248, 255, 256, 172, 180, 188, 196, 204}) {
        // XOR with 0x41 changes the byte whatever it held, so each offset is a real difference.
        // The offsets sit on both sides of the block edges: 204 is left out of the hash and 205
        // counts, 363 counts and 364 does not, and 776, where the magic starts, counts between the
        // ignored 775 and 780.
        UserFilterParameters b = a;
        put<uint8_t>(b, offset, static_cast<uint8_t>(at<uint8_t>(a, offset) ^ 0x41));
        EXPECT_EQ(presetContentHash(b), hash) << offset;
        EXPECT_EQ(FilterInstance::settingsHash(b), FilterInstance::settingsHash(a)) << offset;
        EXPECT_FALSE(filterPresetsEqual(a, b)) << offset;
    }
    // The magic and the settings do count.
    for (size_t offset : {776, 0, 4, 205, 208, 296, 363}) {
        UserFilterParameters b = a;
        put<uint8_t>(b, offset, static_cast<uint8_t>(at<uint8_t>(a, offset) ^ 0x41));
        EXPECT_NE(presetContentHash(b), hash) << offset;
        EXPECT_NE(FilterInstance::settingsHash(b), FilterInstance::settingsHash(a)) << offset;
    }
}

TEST(PresetHash, SettingsOfSwitchedOffPartsDoNotCount) {
    UserFilterParameters on = kFactoryDefaultSettings;
    on.sharpeningOn = 1;
    on.mixWithOriginalOn = 1;
    on.dustFilterOn = 1;
    on.artifactRemovalOn = 1;
    on.edgeSmoothingOn = 1;
    // Pairs a switch with a setting that it governs. An offset may appear under two switches: 224
    // stands under both the dust filter and the temporal filter, so turning off either one takes
    // it out of the hash.
    struct Field {
        uint8_t UserFilterParameters::*flag;
        size_t offset;
    };
    const Field fields[] = {
        {&UserFilterParameters::sharpeningOn, 148},     {&UserFilterParameters::sharpeningOn, 344},
        {&UserFilterParameters::mixWithOriginalOn, 272}, {&UserFilterParameters::dustFilterOn, 224},
        {&UserFilterParameters::dustFilterOn, 300},     {&UserFilterParameters::artifactRemovalOn, 80},
        {&UserFilterParameters::edgeSmoothingOn, 104},  {&UserFilterParameters::temporalFilterOn, 208},
        {&UserFilterParameters::temporalFilterOn, 224},
    };
    for (const Field& f : fields) {
        UserFilterParameters a = on;
        UserFilterParameters b = on;
        // The two records differ in this one setting. The hashes must differ while the part is on
        // and meet once its switch is cleared in both.
        put<float>(b, f.offset, 0.123f);
        EXPECT_NE(presetContentHash(a), presetContentHash(b)) << f.offset;
        a.*f.flag = 0;
        b.*f.flag = 0;
        EXPECT_EQ(presetContentHash(a), presetContentHash(b)) << f.offset;
    }

    // Ignoring the first switch: records that differ only there hash alike.
    UserFilterParameters a = kFactoryDefaultSettings;
    UserFilterParameters b = a;
    b.spatialFilterOn = 0;
    EXPECT_NE(presetContentHash(a), presetContentHash(b));
    EXPECT_EQ(presetContentHashIgnoringFirstSwitch(a), presetContentHashIgnoringFirstSwitch(b));
    // The variant hashes the record as if the spatial filter were off, which is why it equals the
    // plain hash of b.
    EXPECT_EQ(presetContentHashIgnoringFirstSwitch(a), presetContentHash(b));
}

TEST(PresetRecords, AssignKeepsTheLocalPanelStates) {
    UserFilterParameters target = kFactoryDefaultSettings;
    const UserFilterParameters source = distinctRecord();
    const UserFilterParameters before = target;
    assignKeepingLocalFields(target, source);
    for (size_t offset = 0; offset < sizeof target; ++offset) {
        // The two ranges kept from the target, 172 to 204 and 240 to 256, are the panel states
        // that the content hash also ignores. All other bytes, the magic and description included,
        // must come from the source.
        const bool local = (offset >= 172 && offset < 205) || (offset >= 240 && offset < 257);
        ASSERT_EQ(at<uint8_t>(target, offset), at<uint8_t>(local ? before : source, offset)) << offset;
    }
}

}  // namespace
}  // namespace brelka
