// Device noise profile files (".dnp") and the same bytes kept in memory blocks: the writer
// of the current format and the reader of every stored version from 5 to 13.
//
// Layout, little-endian throughout:
//   header, 12 bytes: magic of the format version (3), 0, signature 0xA38C (2), content
//     flags, scramble key, four zero bytes
//   body: the device text and the description (NUL-terminated), the channel mode byte, the
//     noise model, the three channel matrices, an end byte, then optionally the noise
//     sample and the embedded source image, then the source-frame attributes, the filter
//     defaults and the user value and data.
// Parts of the body pass through the byte scrambler below. It is obfuscation that the
// format carries, not protection: its constants are fixed and known to every reader.
#pragma once

#include "engine/core/byte_block.h"
#include "engine/core/mem_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brelka {

class DeviceNoiseProfile;

// The versions of the profile and preset formats, with their version texts and the
// three-character magic that identifies them in a file.
struct ProfileFormatVersion {
    const char* text;
    char magic[4];
};

inline constexpr int kProfileFormatVersionCount = 14;
inline constexpr int kCurrentProfileFormatVersion = 13;
inline constexpr ProfileFormatVersion kProfileFormatVersions[kProfileFormatVersionCount] = {
    {"1.0 beta 3", "@ ."}, {"1.0 beta 4", "@ ;"}, {"1.0", "10h"},   {"1.1", "11h"},
    {"2.0b", "20p"},       {"2.0", "20q"},        {"2.1", "20r"},   {"4.0", "301"},
    {"5.0", "502"},        {"8.0", "800"},        {"zt4.1", "801"}, {"zk8.0", "802"},
    {"zk8.1", "805"},      {"zt5.0", "50d"},
};

// The version of the first three bytes of `magic` (fewer bytes: -1); -1 for every byte
// combination that is not in the table ("803" and "804" included).
int formatVersionFromMagic(std::span<const uint8_t> magic);

inline constexpr uint16_t kProfileSignature = 0xA38C;

// Content flags of the header.
inline constexpr uint8_t kProfileHasSample = 1;         // the noise sample is stored
inline constexpr uint8_t kProfileHasEmbeddedImage = 2;  // the embedded image block is stored
inline constexpr uint8_t kProfileBuiltFlagKnown = 4;    // set by every writer: the next bit counts
inline constexpr uint8_t kProfileBuilt = 8;             // the noise model was built

// Size limits of the stored blocks, checked before anything is allocated.
inline constexpr int32_t kMaxStoredSampleSide = 512;
inline constexpr uint32_t kMaxStoredSamplePlaneBytes = 262144;
inline constexpr uint32_t kMaxStoredEmbeddedImageBytes = 786432;

// The byte scrambler of the profile format (obfuscation only). Every scrambled item starts
// again from the header's key; a key of 0 leaves the bytes as they are. Bytes go in pairs:
// the first is XORed with the running key d, the second with t = d + first + addend, and
// then d = t + second + addend (all mod 256); an odd last byte is XORed with d.
inline constexpr uint8_t kScrambleAddend = 0x6D;
// The key of memory blocks, and of files when the random key comes out as 0.
inline constexpr uint8_t kDefaultScrambleKey = 0xA7;

class ByteScrambler {
public:
    explicit ByteScrambler(uint8_t key) : key_(key), running_(key) {}

    // Scramble or restore the next bytes of one item in place. An item may be handled in
    // several parts; every part but the item's last must have an even length.
    void scramble(std::span<uint8_t> bytes);
    void unscramble(std::span<uint8_t> bytes);

private:
    uint8_t key_;
    uint8_t running_;
};

inline void scrambleItem(std::span<uint8_t> bytes, uint8_t key) { ByteScrambler(key).scramble(bytes); }
inline void unscrambleItem(std::span<uint8_t> bytes, uint8_t key) { ByteScrambler(key).unscramble(bytes); }

// The key of a new write: the low byte of rand() when `random`, the default key when not
// or when that byte is 0.
uint8_t chooseScrambleKey(bool random);

// Results of the readers.
enum class ProfileReadResult : uint8_t {
    Loaded = 0,
    Unreadable = 1,     // the file does not exist or cannot be read
    FormatError = 2,    // short data or sizes out of range
    NotAProfile = 3,    // wrong signature, or an unknown magic without signature
    TooOld = 4,         // versions 0 to 4
    TooNew = 5,         // an unknown magic with the signature
    NotRebuildable = 6, // versions 5 to 12 without a noise sample: loaded, cannot be re-built
};

// Writes header and body at the storage's position from a private copy of `profile`. The
// sample is stored only when `includeSample` and the profile holds one within the limits
// above (a larger sample is left out, so that the file stays readable). False when the
// storage refused a write (a MemFile refuses only when memory runs out).
bool writeDeviceNoiseProfile(const DeviceNoiseProfile& profile, BaseStorage& storage, bool includeSample,
                             bool randomKey);

// Reads one profile from the storage's position. On Loaded and NotRebuildable the profile
// is assigned to `profile`; on every other result `profile` and `needsRebuild` are left
// as they were.
//
// `needsRebuild`: false after a version-13 profile; true after an older profile with a
// noise sample, whose noise model must be built again from the sample (its `built` flag is
// then 0). NotRebuildable (an older profile without sample) keeps the texts, matrices and
// frame values of the file with default noise tables, `built` 0, and leaves `needsRebuild`
// as it was.
ProfileReadResult readDeviceNoiseProfile(DeviceNoiseProfile& profile, BaseStorage& storage, bool& needsRebuild);

// readDeviceNoiseProfile on the whole file at `path` (Unreadable when it cannot be opened
// or read) or on a memory block; afterwards the profile's hash is marked invalid when the
// profile was assigned.
ProfileReadResult loadDeviceNoiseProfileFile(DeviceNoiseProfile& profile, const char* path, bool& needsRebuild);
ProfileReadResult loadDeviceNoiseProfileMemory(DeviceNoiseProfile& profile, std::span<const uint8_t> bytes,
                                               bool& needsRebuild);

// Writes the profile with a random key into the file at `path`.
StoreResult saveDeviceNoiseProfileFile(const DeviceNoiseProfile& profile, const char* path, bool includeSample);

// The profile written with the default key, in a block of exactly its length from the
// engine allocator.
ByteBlock serializeDeviceNoiseProfile(const DeviceNoiseProfile& profile, bool includeSample);

enum class ProfileCopyResult : uint8_t {
    Copied = 0,
    BufferTooSmall = 3,  // nothing copied; `length` says how much room is needed
};

// Serialises as above, sets `length` and copies the bytes into `buffer` when they fit.
ProfileCopyResult copyDeviceNoiseProfileBytes(const DeviceNoiseProfile& profile, std::span<uint8_t> buffer,
                                              size_t& length, bool includeSample);

}  // namespace brelka
