/*
 * Packs an instance's profile, settings and names into fixed places of one byte record and unpacks
 * them again. Writing tries ever smaller forms of the profile until one fits, then zeroes what is
 * left of its area. Reading treats the parts separately: the profile reader gets whatever bytes
 * its area has, while the settings and names count only if the stored bytes reach their end. The
 * report tells which parts came from the record and which are defaults.
 */
#include "host/instance_record.h"

#include "engine/core/device_noise_profile.h"
#include "engine/runtime/fatal_error.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/kfp_file.h"

#include <algorithm>
#include <cstring>

namespace brelka {

namespace {

// The profile in its memory form, the sample included or not; false when it does not fit.
bool copyProfile(const DeviceNoiseProfile& profile, std::span<uint8_t> area, bool includeSample,
                 size_t& length) {
    return copyDeviceNoiseProfileBytes(profile, area, length, includeSample) == ProfileCopyResult::Copied;
}

// Byte i of a UTF-8 text continues a character.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

RecordProfileForm writeRecord(std::span<uint8_t, kRecordSize> record, const DeviceNoiseProfile& profile,
                              const UserFilterParameters& settings, const std::string& profileName,
                              const std::string& presetName) {
    const std::span<uint8_t> area = record.subspan(kRecordProfileOffset, kRecordProfileSize);
    size_t length = 0;
    RecordProfileForm form = RecordProfileForm::Complete;
    bool written = copyProfile(profile, area, true, length);
    if (!written) {
        form = RecordProfileForm::WithoutSample;
        written = copyProfile(profile, area, false, length);
    }
    if (!written) {
        // Only the embedded image can still be too large; the model itself always fits.
        DeviceNoiseProfile reduced(profile);
        reduced.clearSample();
        reduced.clearEmbeddedImage();
        form = RecordProfileForm::WithoutSampleImage;
        written = copyProfile(reduced, area, false, length);
    }
    if (!written) {
        reportFatal(kTitleAssertion, "Noise profile does not fit the instance record", __func__, __LINE__,
                    0x5190BA20, length);
        // Makes the fill below clear the whole area, so no partly written profile stays behind.
        length = 0;
    }
    // A shorter profile may replace a longer one: after a profile of 20,000 bytes, the remaining
    // 40,000 are cleared of old data.
    std::fill(area.begin() + std::ptrdiff_t(length), area.end(), uint8_t{0});

    // The struct ends exactly where the dialog toggle begins (60,000 + 2,828 = 62,828), so the
    // copy leaves the toggle alone.
    std::memcpy(record.data() + kRecordSettingsOffset, &settings, sizeof settings);
    writeNameField(record.subspan<kRecordProfileNameOffset, kRecordNameSize>(), profileName);
    writeNameField(record.subspan<kRecordPresetNameOffset, kRecordNameSize>(), presetName);
    return form;
}

void clearNewRecord(std::span<uint8_t, kRecordSize> record) {
    std::fill_n(record.begin() + kRecordProfileOffset, kRecordProfileSize, uint8_t{0});
    // Covers 36 bytes, 62,828 to 62,863; the settings and names are left for writeRecord.
    std::fill_n(record.begin() + kRecordDialogToggleOffset, 4 + kRecordZeroSize, uint8_t{0});
}

RecordReadReport readRecord(std::span<const uint8_t> stored, DeviceNoiseProfile& profile,
                            UserFilterParameters& settings, std::string& profileName,
                            std::string& presetName, const UserFilterParameters& defaultSettings,
                            const std::string& defaultPresetName) {
    RecordReadReport report;
    if (stored.size() > kRecordSize) stored = stored.first(kRecordSize);

    // The profile reader bounds every read by the area it is given.
    const std::span<const uint8_t> area = stored.first(std::min(stored.size(), kRecordProfileSize));
    if (!area.empty()) {
        bool needsRebuild = false;
        const ProfileReadResult result = loadDeviceNoiseProfileMemory(profile, area, needsRebuild);
        report.profileResult = static_cast<int>(result);
        report.profileRead = result == ProfileReadResult::Loaded || result == ProfileReadResult::NotRebuildable;
        report.needsRebuild = report.profileRead && needsRebuild;
    }
    // Replaces whatever a refused load or the caller left in the profile.
    if (!report.profileRead) profile = DeviceNoiseProfile();

    // Settings are all or nothing: a record of 62,827 bytes, one short, gets the defaults.
    if (stored.size() >= kRecordSettingsOffset + sizeof(UserFilterParameters)) {
        std::memcpy(&settings, stored.data() + kRecordSettingsOffset, sizeof settings);
        // Upgrading comes before repair, so the range check sees the values the upgrade produced.
        upgradeFilterPreset(settings);
        report.settingsRepaired = settings.repair();
        report.settingsRead = true;
    } else {
        settings = defaultSettings;
    }

    // Each name needs its whole field: a record of 63,300 bytes yields the profile name, which
    // ends at 63,216, but the default preset name.
    if (stored.size() >= kRecordProfileNameOffset + kRecordNameSize) {
        profileName = readNameField(stored.subspan<kRecordProfileNameOffset, kRecordNameSize>());
        report.profileNameRead = true;
    } else {
        profileName = kNoProfileName;
    }
    if (stored.size() >= kRecordPresetNameOffset + kRecordNameSize) {
        presetName = readNameField(stored.subspan<kRecordPresetNameOffset, kRecordNameSize>());
        report.presetNameRead = true;
    } else {
        presetName = defaultPresetName;
    }
    return report;
}

uint32_t recordDialogToggle(std::span<const uint8_t> stored) {
    if (stored.size() < kRecordDialogToggleOffset + 4) return 0;
    const uint8_t* p = stored.data() + kRecordDialogToggleOffset;
    // Built byte by byte, so the result does not depend on the machine's byte order or on
    // alignment: 01 02 00 00 gives 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool setRecordDialogToggle(std::span<uint8_t> stored, uint32_t value) {
    if (stored.size() < kRecordDialogToggleOffset + 4) return false;
    uint8_t* p = stored.data() + kRecordDialogToggleOffset;
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
    return true;
}

void writeNameField(std::span<uint8_t, kRecordNameSize> field, const std::string& name) {
    // The shortest of three limits wins: the string's size, its first zero byte, and 255, which
    // keeps room for the terminator.
    size_t length = std::min({name.size(), strnlen(name.c_str(), name.size()), kRecordNameSize - 1});
    // For 254 ASCII bytes and a two-byte character, length starts at 255, finds the second byte of
    // that character there and steps back to 254.
    if (length < name.size()) {
        // Cut before a character that would not fit whole.
        while (length > 0 && continuationByte(name[length])) --length;
    }
    std::memcpy(field.data(), name.data(), length);
    std::fill(field.begin() + std::ptrdiff_t(length), field.end(), uint8_t{0});
}

std::string readNameField(std::span<const uint8_t, kRecordNameSize> field) {
    const char* text = reinterpret_cast<const char*>(field.data());
    return std::string(text, strnlen(text, kRecordNameSize - 1));
}

}  // namespace brelka
