// Filter preset files (".kfp") and the record operations of preset variants.
//
// A preset file holds one UserFilterParameters record (2,828 bytes) behind a 14-byte header:
// the magic of the format version (3 bytes, "50d" when written), 0, the preset signature
// 0x2DFA (little-endian) and eight zero bytes. The record is stored as it is in memory. The
// versions and magics are those of the profile format (dnp_file.h).
#pragma once

#include "engine/core/mem_file.h"
#include "engine/core/user_filter_parameters.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace brelka {

inline constexpr uint16_t kPresetSignature = 0x2DFA;
inline constexpr size_t kPresetHeaderSize = 14;
inline constexpr size_t kPresetFileSize = kPresetHeaderSize + sizeof(UserFilterParameters);  // 2,842

enum class PresetReadResult : uint8_t {
    Loaded = 0,
    Unreadable = 1,   // the file does not exist or cannot be read
    ShortData = 2,    // the data end before the record does
    NotAPreset = 3,   // wrong signature
    TooOld = 4,       // a preset of a version below 9
    TooNew = 5,       // an unknown magic
};

enum class PresetWriteResult : uint8_t {
    Written = 0,
    Unwritable = 1,  // no storage was given, or it refused the bytes
};

// Writes the header and the record at the storage's position.
PresetWriteResult writeFilterPreset(const UserFilterParameters& record, BaseStorage* storage);
StoreResult saveFilterPresetFile(const UserFilterParameters& record, const char* path);

// Reads and checks one preset from the storage's position, upgrades it, puts the fields that
// select table entries back in range and copies it into `record`. On every other result than
// Loaded, `record` is unchanged.
PresetReadResult readFilterPreset(UserFilterParameters& record, BaseStorage& storage);
PresetReadResult loadFilterPresetFile(UserFilterParameters& record, const char* path);

// The version of a record: its own format magic (all zero bytes in records older than
// version 10, which count as version 9).
int presetRecordVersion(const UserFilterParameters& record);
// Brings a record of an older version up to date in place: the fields that later versions
// added get their neutral values, a record of an unknown version becomes the factory
// defaults, and the record's magic becomes the current one. Current records stay as they are.
void upgradeFilterPreset(UserFilterParameters& record);
// Copies a stored record (at least 2,828 bytes), upgrades it and puts the fields that select
// table entries back in range. False, `target` unchanged, when `source` is too short.
bool copyAndUpgradeFilterPreset(UserFilterParameters& target, std::span<const uint8_t> source);

// Preview modes of the preset variants:
//   2 spatial noise reduction at 90 % and full band amounts;
//   3 as 2, with the spatial filter on and its other settings neutral (repeated-frames check);
//   4 the factory defaults as in 2, with the temporal filter off;
//   5 and 6 the temporal filter alone, showing mask 1 or 2.
// Other modes change nothing.
void applyPresetMode(UserFilterParameters& record, int mode);
void copyWithPresetMode(UserFilterParameters& target, const UserFilterParameters& source, int mode);
// The switch a mode needs: the spatial filter switch for modes 2 and 4, the temporal filter
// switch for modes 3, 5 and 6. The getter answers 0 for other modes; the setter sets the
// switch to 1 and does nothing for other modes.
uint8_t presetModeSwitch(const UserFilterParameters& record, int mode);
void setPresetModeSwitch(UserFilterParameters& record, int mode);

// True when all 2,828 bytes are equal.
bool filterPresetsEqual(const UserFilterParameters& a, const UserFilterParameters& b);

// The engine's byte hash of a normalised copy of the record: the reserved block, the
// description and both blocks of panel states (bytes 172 to 204 and the second block) are
// zero in the copy, and so are the settings of every filter part that is switched off, so
// that records which filter alike hash alike. The render's settings hash, which decides
// whether frames must be filtered again, is this hash.
uint64_t presetContentHash(const UserFilterParameters& record);
// The same with the spatial filter switched off in the copy, so that no spatial setting
// counts.
uint64_t presetContentHashIgnoringFirstSwitch(const UserFilterParameters& record);

// Copies `source` into `target` but keeps the target's panel states, which belong to the
// editor that shows the record.
void assignKeepingLocalFields(UserFilterParameters& target, const UserFilterParameters& source);

}  // namespace brelka
