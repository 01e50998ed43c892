// The record of one instance that the host keeps in its project: a handle of 63,472 bytes.
//
//   offset      size   content
//   0           60,000 the noise profile in the profile format, zero after its end
//   60,000      2,828  the filter settings, as they are in memory
//   62,828      4      the dialog toggle of the home editor (32-bit, little-endian)
//   62,832      32     zero, not used
//   62,864      96     not written
//   62,960      256    the profile name, UTF-8, at most 255 bytes, always terminated
//   63,216      256    the preset name, UTF-8, at most 255 bytes, always terminated
//
// Records come from project files that may be old, damaged or hostile, so the reader takes
// any number of bytes and reads every field within its place: what cannot be read gets its
// default and is reported.
#pragma once

#include "engine/core/user_filter_parameters.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace brelka {

class DeviceNoiseProfile;

inline constexpr size_t kRecordSize = 63472;
inline constexpr size_t kRecordProfileOffset = 0;
inline constexpr size_t kRecordProfileSize = 60000;
inline constexpr size_t kRecordSettingsOffset = 60000;
inline constexpr size_t kRecordDialogToggleOffset = 62828;
inline constexpr size_t kRecordZeroOffset = 62832;
inline constexpr size_t kRecordZeroSize = 32;
inline constexpr size_t kRecordProfileNameOffset = 62960;
inline constexpr size_t kRecordPresetNameOffset = 63216;
inline constexpr size_t kRecordNameSize = 256;

static_assert(kRecordSettingsOffset + sizeof(UserFilterParameters) == kRecordDialogToggleOffset);
static_assert(kRecordPresetNameOffset + kRecordNameSize == kRecordSize);

// The names of a new instance.
inline constexpr char kNoProfileName[] = "no profile";

// How the profile went into a record.
enum class RecordProfileForm : uint8_t {
    Complete,            // everything, the noise sample and the embedded image included
    WithoutSample,       // the noise sample did not fit and was left out
    WithoutSampleImage,  // neither the sample nor the embedded source image fitted
};

// Writes the profile, the settings and the two names into a whole record. The profile
// always goes in: when the complete profile does not fit its 60,000 bytes, the noise sample
// is left out, and then the embedded source image too (the noise model, matrices, texts and
// frame values always fit). The rest of the profile area is zeroed. The dialog toggle and
// the unused bytes stay as they are.
RecordProfileForm writeRecord(std::span<uint8_t, kRecordSize> record, const DeviceNoiseProfile& profile,
                              const UserFilterParameters& settings, const std::string& profileName,
                              const std::string& presetName);

// Zeroes what a new record starts with: the profile area, the dialog toggle and the 32 zero
// bytes after it.
void clearNewRecord(std::span<uint8_t, kRecordSize> record);

// What a read of a stored record found.
struct RecordReadReport {
    bool profileRead = false;   // the profile reader accepted the profile area
    int profileResult = -1;     // the profile reader's result; -1 when the area was missing
    bool needsRebuild = false;  // an older profile whose noise model must be built again
    bool settingsRead = false;  // the settings were there (and were upgraded and checked)
    bool settingsRepaired = false;  // some setting was out of range and got its default
    bool profileNameRead = false;
    bool presetNameRead = false;
    // True when everything was there and readable.
    bool complete() const { return profileRead && settingsRead && profileNameRead && presetNameRead; }
};

// Reads a stored record of any length (a whole record has kRecordSize bytes; a longer one is
// read as far as the record goes). Every part that is missing or unusable gets the given
// defaults: the default-constructed profile, `defaultSettings`, "no profile" and
// `defaultPresetName`.
RecordReadReport readRecord(std::span<const uint8_t> stored, DeviceNoiseProfile& profile,
                            UserFilterParameters& settings, std::string& profileName,
                            std::string& presetName, const UserFilterParameters& defaultSettings,
                            const std::string& defaultPresetName);

// The dialog toggle, or 0 when the record is too short to hold it.
uint32_t recordDialogToggle(std::span<const uint8_t> stored);
// Sets the toggle; false (nothing written) when the record is too short.
bool setRecordDialogToggle(std::span<uint8_t> stored, uint32_t value);

// A name field: `name` cut to at most 255 bytes without splitting a UTF-8 character, then
// zero-filled to 256 bytes.
void writeNameField(std::span<uint8_t, kRecordNameSize> field, const std::string& name);
// The text of a name field up to its first zero, at most 255 bytes (the last byte of the
// field always ends it).
std::string readNameField(std::span<const uint8_t, kRecordNameSize> field);

}  // namespace brelka
