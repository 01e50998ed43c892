// Internals of the profile and preset files shared by their sources and tests.
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/mem_file.h"
#include "engine/core/noise_parameters.h"
#include "engine/core/profile_matrix_set.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brelka {

// Stored numbers are the in-memory little-endian representation.
static_assert(std::endian::native == std::endian::little, "the file formats are little-endian");

inline constexpr size_t kProfileHeaderSize = 12;
inline constexpr size_t kProfileMagicSize = 3;
inline constexpr size_t kProfileSignatureOffset = 4;
inline constexpr size_t kProfileFlagsOffset = 6;
inline constexpr size_t kProfileKeyOffset = 7;

inline constexpr size_t kStoredMatrixBytes = sizeof(ProfileMatrix);  // 9 rows of 32 bytes
// Versions 5 to 8 store matrix rows of 28 bytes: five floats, the count, three flag bytes
// and a pad byte.
inline constexpr size_t kLegacyMatrixRowBytes = 28;
inline constexpr size_t kLegacyMatrixBytes = kProfileBands * kLegacyMatrixRowBytes;

// The noise model of versions 5 to 12, which is skipped on reading (the model is built again
// from the sample).
constexpr size_t legacyNoiseModelBytes(int version) {
    if (version <= 6) return 864;
    if (version == 7) return 2400;
    if (version == 8) return 4279;
    return 48751;
}
// The source image hash has 4 bytes in versions 7 to 12 and 8 bytes otherwise.
constexpr size_t storedSourceHashBytes(int version) { return version >= 7 && version <= 12 ? 4 : 8; }

// The longest profile the writer can produce; nothing a reader uses lies beyond it.
inline constexpr size_t kMaxProfileBytes =
    kProfileHeaderSize + kDeviceTextSize + kDescriptionSize + 1 +
    kNoiseTableCount * sizeof(NoiseParameters) + 3 * sizeof(AFT_NoiseParams) + sizeof(MotionNoiseFloors) + 4 +
    3 + 3 * 4 + kProfileChannels * kStoredMatrixBytes + 1 + 8 + 3 * (4 + 262144) + 4 + 786432 + 8 + 6 * 4 +
    kFilterDefaultCount * 4 + 4 + kProfileUserDataSize;

// Whether the profile's sample lies within the limits that the reader accepts.
bool sampleFitsFile(const DeviceNoiseProfile& profile);

// writeDeviceNoiseProfile with a given scramble key (0: nothing scrambled).
bool writeDeviceNoiseProfileWithKey(const DeviceNoiseProfile& profile, BaseStorage& storage, bool includeSample,
                                    uint8_t key);

// Replaces the content of `file` by the first `limit` bytes of the regular file at `path`
// (all of it when shorter), position 0. False, keeping the content, when the file cannot be
// opened, is not a regular file or cannot be read.
bool loadFileHead(MemFile& file, const char* path, size_t limit);

// A text of an older profile, stored in the user's local 8-bit or multibyte encoding, as
// UTF-8. The code set of the user's locale is tried first; a text it cannot convert is read
// as ISO 8859-1, which converts every byte. Never fails.
std::string legacyTextToUtf8(std::string_view text);

}  // namespace brelka
