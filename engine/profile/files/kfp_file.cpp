// Preset files: header checks, reading and writing, and the upgrade of older records.
#include "engine/profile/files/kfp_file.h"

#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/dnp_file_p.h"

#include <cstring>

namespace brelka {

namespace {

inline constexpr size_t kPresetSaveCapacity = 1024;
inline constexpr size_t kPresetSignatureOffset = 4;

// Presets up to version 5 were signed with the profile signature.
inline constexpr int kLastProfileSignedPresetVersion = 5;
// The lowest version upgradeFilterPreset has a step for; lowering this limit would need further
// steps there.
inline constexpr int kOldestReadablePresetVersion = 9;

// Stamps the record's own magic, which is separate from the one in the file header and is the one
// that upgradeFilterPreset goes by.
void setCurrentMagic(UserFilterParameters& record) {
    std::memcpy(record.formatMagic, kProfileFormatVersions[kCurrentProfileFormatVersion].magic,
                sizeof record.formatMagic);
}

}  // namespace

// The header always names the current version, while the record goes out with whatever formatMagic
// it holds. An older record thus keeps its old magic and is upgraded when read back.
PresetWriteResult writeFilterPreset(const UserFilterParameters& record, BaseStorage* storage) {
    if (storage == nullptr) return PresetWriteResult::Unwritable;
    uint8_t header[kPresetHeaderSize] = {};
    std::memcpy(header, kProfileFormatVersions[kCurrentProfileFormatVersion].magic, kProfileMagicSize);
    header[kPresetSignatureOffset] = kPresetSignature & 0xFF;
    header[kPresetSignatureOffset + 1] = kPresetSignature >> 8;
    const UserFilterParameters copy = record;
    if (!storage->write(header, sizeof header) || !storage->write(&copy, sizeof copy)) {
        return PresetWriteResult::Unwritable;
    }
    return PresetWriteResult::Written;
}

// The preset is built in memory first, so a failed write there returns before `path` is touched.
StoreResult saveFilterPresetFile(const UserFilterParameters& record, const char* path) {
    MemFile file(kPresetSaveCapacity);
    if (writeFilterPreset(record, &file) != PresetWriteResult::Written) return StoreResult::ShortWrite;
    return file.storeFile(path);
}

// Works on a local record and assigns it last, so `record` keeps its content on every result but
// Loaded.
PresetReadResult readFilterPreset(UserFilterParameters& record, BaseStorage& storage) {
    uint8_t header[kPresetHeaderSize];
    if (!storage.read(header, sizeof header)) return PresetReadResult::ShortData;
    const int version = formatVersionFromMagic(header);
    const auto signature =
        static_cast<uint16_t>(header[kPresetSignatureOffset] | header[kPresetSignatureOffset + 1] << 8);
    // An unknown magic (-1) also passes the version test, so with either signature it ends as
    // TooNew. A version 13 header with the profile signature is a noise profile and gives
    // NotAPreset.
    const bool profileSigned = version <= kLastProfileSignedPresetVersion && signature == kProfileSignature;
    if (!profileSigned && signature != kPresetSignature) return PresetReadResult::NotAPreset;
    if (version == -1) return PresetReadResult::TooNew;
    if (version < kOldestReadablePresetVersion) return PresetReadResult::TooOld;

    UserFilterParameters read;
    if (!storage.read(&read, sizeof read)) return PresetReadResult::ShortData;
    upgradeFilterPreset(read);
    read.repair();
    record = read;
    return PresetReadResult::Loaded;
}

// Bytes beyond kPresetFileSize are ignored; a shorter file loads here and then fails as ShortData.
PresetReadResult loadFilterPresetFile(UserFilterParameters& record, const char* path) {
    MemFile file;
    if (!loadFileHead(file, path, kPresetFileSize)) return PresetReadResult::Unreadable;
    return readFilterPreset(record, file);
}

// A record with a zeroed magic counts as version 9, so it passes through every upgrade step; other
// unknown magics give -1.
int presetRecordVersion(const UserFilterParameters& record) {
    const auto* magic = reinterpret_cast<const uint8_t*>(record.formatMagic);
    if (magic[0] == 0 && magic[1] == 0 && magic[2] == 0) return 9;
    return formatVersionFromMagic({magic, kProfileMagicSize});
}

// The steps are cumulative: version 11 skips the first two and runs those for 11 and 12. The final
// magic makes a second call return at once.
void upgradeFilterPreset(UserFilterParameters& r) {
    const int w = presetRecordVersion(r);
    if (w >= kCurrentProfileFormatVersion) return;

    if (w <= 9) {
        // Records before version 10 have no temporal amount, and their dust filter mode 0
        // stands for a weaker dust filter.
        r.temporalAmount = 1.0f;
        // Must read dustMode before the next line clears it.
        r.dustAmount = r.dustMode == 0 ? 0.65f : 1.0f;
        r.dustMode = 0;
    }
    if (w <= 10) r.temporalQualityMode = static_cast<uint32_t>(r.spatialQualityMode);
    if (w <= 11) {
        r.groupCollapsed2[4] = 1;   // 244
        r.groupCollapsed[12] = 1;   // 184
        r.groupCollapsed[13] = 1;   // 185
    }
    if (w <= 12) {
        if (r.repeatRateMode == 1) {
            r.repeatRateMode = 0;
            r.repeatRate = 0.5f;
        }
        // Overrides the 0.5 set above: repeatRateMode 1 with legacyRepeatedFrames 0 ends at 1.0,
        // with 3 at 0.5. The field has to be tested before it is cleared.
        if (r.legacyRepeatedFrames == 0) r.repeatRate = 1.0f;
        r.legacyRepeatedFrames = 0;
        r.extendedJitter = 0;
        r.jitterThreshold = 0.0f;  // stored as the integer 0
        r.motionSmoothing = 0;
        r.framePairsOn = 0;
        r.groupCollapsed2[2] = 1;  // 242
        r.groupCollapsed2[3] = 1;  // 243
        r.groupCollapsed[7] = 1;   // 179
        r.groupCollapsed[14] = 1;  // 186
        r.groupCollapsed[15] = 1;  // 187
        r.groupCollapsed[16] = 1;  // 188
        r.motionScaleMode = 0;
        r.motionScale = 1.0f;
        for (float& scale : r.motionLevelScale) scale = 1.0f;
        for (int32_t& range : r.sharpeningRange) range = 1;
        r.localFlickerThreshold = 0.0f;
        r.frameFlickerThreshold = 0.0f;
        r.maskDisplayMode = 0;
    }
    // An unknown version has run through all steps by now; the defaults replace the whole record,
    // magic included, so the stamp must follow.
    if (w == -1) r = kFactoryDefaultSettings;
    setCurrentMagic(r);
}

// Takes a bare record without file header; extra bytes are ignored, and `target` is untouched on
// false.
bool copyAndUpgradeFilterPreset(UserFilterParameters& target, std::span<const uint8_t> source) {
    if (source.size() < sizeof(UserFilterParameters)) return false;
    UserFilterParameters copy;
    std::memcpy(&copy, source.data(), sizeof copy);
    upgradeFilterPreset(copy);
    copy.repair();
    target = copy;
    return true;
}

}  // namespace brelka
