// The profile writer, the scrambler and the file and memory entry points.
#include "engine/profile/files/dnp_file.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/noise_levels.h"
#include "engine/profile/files/dnp_file_p.h"
#include "engine/runtime/user_files.h"


#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace brelka {

int formatVersionFromMagic(std::span<const uint8_t> magic) {
    // A span shorter than the magic answers -1 before its bytes are read; in a longer one only the
    // first kProfileMagicSize bytes count.
    if (magic.size() < kProfileMagicSize) return -1;
    return decodeVersionTag({reinterpret_cast<const char*>(magic.data()), kProfileMagicSize});
}

// The mask depends on the plain bytes already passed, taken two at a time. With d = 10, bytes 3
// and 5 and addend A: the first becomes 3 ^ 10 = 9, t is 13 + A, the second becomes 5 ^ t, and the
// next d is 18 + 2A, all modulo 256. Key 0 leaves the bytes as they are.
void ByteScrambler::scramble(std::span<uint8_t> bytes) {
    if (key_ == 0) return;
    uint8_t d = running_;
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const uint8_t x0 = bytes[i];
        const uint8_t x1 = bytes[i + 1];
        const auto t = static_cast<uint8_t>(d + x0 + kScrambleAddend);
        bytes[i] = x0 ^ d;
        bytes[i + 1] = x1 ^ t;
        d = static_cast<uint8_t>(t + x1 + kScrambleAddend);
    }
    // A last odd byte is masked but doesn't advance d. Data split over several calls therefore
    // matches a single call only if every part but the last has an even length.
    if (i < bytes.size()) bytes[i] ^= d;
    running_ = d;
}

// The inverse of scramble. Each plain byte must be recovered before the next mask is computed,
// because the masks are built from plain bytes: 9 ^ 10 gives back 3, and only then is t known.
void ByteScrambler::unscramble(std::span<uint8_t> bytes) {
    if (key_ == 0) return;
    uint8_t d = running_;
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const auto x0 = static_cast<uint8_t>(bytes[i] ^ d);
        const auto t = static_cast<uint8_t>(d + x0 + kScrambleAddend);
        const auto x1 = static_cast<uint8_t>(bytes[i + 1] ^ t);
        bytes[i] = x0;
        bytes[i + 1] = x1;
        d = static_cast<uint8_t>(t + x1 + kScrambleAddend);
    }
    if (i < bytes.size()) bytes[i] ^= d;
    running_ = d;
}

// A random draw of 0 is not used, since key 0 would switch scrambling off; the default key takes
// its place. Without `random` the key is fixed, so equal profiles serialise to equal bytes.
uint8_t chooseScrambleKey(bool random) {
    if (random) {
        const auto key = static_cast<uint8_t>(std::rand() & 0xFF);
        if (key != 0) return key;
    }
    return kDefaultScrambleKey;
}

namespace {

// Appends items to a storage, scrambled ones through a small buffer, and remembers whether
// every write was taken.
class ItemWriter {
public:
    ItemWriter(BaseStorage& storage, uint8_t key) : storage_(storage), key_(key) {}

    // Once a write has failed, later ones are skipped, so callers can write everything and test
    // ok() once at the end.
    void plain(const void* data, size_t size) { ok_ = ok_ && storage_.write(data, size); }

    // Writes the value's bytes as they lie in memory. The layout of T is thus part of the file
    // format, and changing a stored struct changes the file.
    template <class T>
    void plainValue(const T& value) {
        plain(&value, sizeof value);
    }

    // Each item gets a new scrambler that starts from the key, so its bytes don't depend on the
    // items before it. Within an item the state runs on from one buffer to the next.
    void scrambled(const void* data, size_t size) {
        ByteScrambler scrambler(key_);
        const auto* in = static_cast<const uint8_t*>(data);
        std::array<uint8_t, 4096> buffer;  // even, so only the item's last part can be odd
        while (ok_ && size > 0) {
            const size_t part = std::min(size, buffer.size());
            std::memcpy(buffer.data(), in, part);
            scrambler.scramble({buffer.data(), part});
            plain(buffer.data(), part);
            in += part;
            size -= part;
        }
    }

    template <class T>
    void scrambledValue(const T& value) {
        scrambled(&value, sizeof value);
    }

    bool ok() const { return ok_; }

private:
    BaseStorage& storage_;
    uint8_t key_;
    bool ok_ = true;
};

}  // namespace

bool sampleFitsFile(const DeviceNoiseProfile& profile) {
    // The limits are inclusive: a side or plane exactly at its maximum still fits.
    if (profile.sampleWidth() > kMaxStoredSampleSide || profile.sampleHeight() > kMaxStoredSampleSide) return false;
    for (int i = 0; i < 3; ++i) {
        if (profile.samplePlane(i).size() > kMaxStoredSamplePlaneBytes) return false;
    }
    return true;
}

// The order of the writes is the file layout: plain header and texts, scrambled noise model, the
// optional sample and embedded image, then plain closing values. On a failed write it answers
// false, and the storage keeps what it had taken until then.
bool writeDeviceNoiseProfileWithKey(const DeviceNoiseProfile& source, BaseStorage& storage, bool includeSample,
                                    uint8_t key) {
    // A private copy, so the owner may change its profile once the copy is taken.
    const auto profile = std::make_unique<DeviceNoiseProfile>(source);
    const NoiseModel& model = profile->noiseModel;
    // A sample beyond the stored limits would make the whole file unreadable; it is left out.
    const bool withSample = includeSample && profile->hasSample() && sampleFitsFile(*profile);
    const auto embedded = profile->embeddedImage();

    // The optional sections carry no marker of their own, so these flags must be set under the
    // same conditions that later decide whether the sections are written.
    uint8_t flags = kProfileBuiltFlagKnown;
    if (withSample) flags |= kProfileHasSample;
    if (!embedded.empty()) flags |= kProfileHasEmbeddedImage;
    if (model.built != 0) flags |= kProfileBuilt;

    // Starts zeroed, so header bytes not set below are stored as 0.
    uint8_t header[kProfileHeaderSize] = {};
    std::memcpy(header, kProfileFormatVersions[kCurrentProfileFormatVersion].magic, kProfileMagicSize);
    // The signature goes out low byte first whatever the machine's byte order: 0x1234 would be
    // stored as 0x34, 0x12.
    header[kProfileSignatureOffset] = kProfileSignature & 0xFF;
    header[kProfileSignatureOffset + 1] = kProfileSignature >> 8;
    header[kProfileFlagsOffset] = flags;
    // The key is stored in plain, so the file itself carries what unscrambling it needs.
    header[kProfileKeyOffset] = key;

    ItemWriter out(storage, key);
    out.plain(header, sizeof header);
    // The + 1 stores the terminating zero, which marks the end of the text; an empty text takes
    // one byte.
    out.plain(profile->deviceText(), std::strlen(profile->deviceText()) + 1);
    out.plain(profile->description(), std::strlen(profile->description()) + 1);
    out.plainValue(static_cast<uint8_t>(model.channelMode & 0xFF));
    for (const NoiseParameters& table : model.tables) out.scrambledValue(table);
    for (const AFT_NoiseParams& params : model.channelParams) out.scrambledValue(params);
    out.scrambledValue(model.auxBlock);
    out.scrambledValue(model.sizeClass);
    // Each warning is an item of its own and restarts from the key. Scrambling the whole array in
    // one call would give different bytes; the same holds for the statistics below.
    for (uint8_t warning : model.warnings) out.scrambledValue(warning);
    for (float statistic : model.statistics) out.scrambledValue(statistic);
    for (const ProfileMatrix& matrix : profile->matrices.matrices) out.scrambledValue(matrix);
    out.scrambledValue(uint8_t{1});  // end of the noise model

    if (withSample) {
        out.plainValue(profile->sampleWidth());
        out.plainValue(profile->sampleHeight());
        for (int i = 0; i < 3; ++i) {
            const auto plane = profile->samplePlane(i);
            // Each plane is preceded by its byte count, so planes may differ in size.
            out.plainValue(static_cast<uint32_t>(plane.size()));
            out.plain(plane.data(), plane.size());
        }
    }
    if (!embedded.empty()) {
        out.plainValue(static_cast<uint32_t>(embedded.size()));
        out.scrambled(embedded.data(), embedded.size());
    }

    // These closing values are written whatever the flags say.
    out.plainValue(profile->sourceImageHash);
    const int32_t frameValues[6] = {profile->frameFieldMode,   profile->frameWidth,    profile->frameHeight,
                                    profile->frameLinearGamma, profile->analysedWidth, profile->analysedHeight};
    out.plainValue(frameValues);
    out.plainValue(profile->filterDefaults);
    out.plainValue(profile->userValue);
    out.plainValue(profile->userData);
    return out.ok();
}

bool writeDeviceNoiseProfile(const DeviceNoiseProfile& profile, BaseStorage& storage, bool includeSample,
                             bool randomKey) {
    return writeDeviceNoiseProfileWithKey(profile, storage, includeSample, chooseScrambleKey(randomKey));
}

namespace {

inline constexpr size_t kSerialiseCapacity = 262144;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Drops the profile's hash after the two results tested here; after the others the hash stays as
// it was.
ProfileReadResult loadAndInvalidate(DeviceNoiseProfile& profile, MemFile& file, bool& needsRebuild) {
    const ProfileReadResult result = readDeviceNoiseProfile(profile, file, needsRebuild);
    if (result == ProfileReadResult::Loaded || result == ProfileReadResult::NotRebuildable) {
        profile.invalidateHash();
    }
    return result;
}

}  // namespace

// Reads at most `limit` bytes from the start of the file. The caller's `file` is replaced only
// after everything was read, so a failure leaves it untouched.
bool loadFileHead(MemFile& file, const char* path, size_t limit) {
    uint64_t fileSize = 0;
    std::unique_ptr<std::FILE, FileCloser> handle(openUserFileStream(path, &fileSize));
    if (handle == nullptr) return false;
    // The minimum is taken in 64 bits before the cast, so a very large file can't wrap to a small
    // count.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(fileSize, limit));

    MemFile loaded(count);
    std::array<uint8_t, 65536> buffer;
    size_t left = count;
    while (left > 0) {
        const size_t part = std::min(left, buffer.size());
        // A short read fails the load, for example when the file shrank after its size was taken.
        // A count of 100000 is read as 65536 and then 34464 bytes.
        if (std::fread(buffer.data(), 1, part, handle.get()) != part) return false;
        if (!loaded.write(buffer.data(), part)) return false;
        left -= part;
    }
    if (std::ferror(handle.get())) return false;
    // The writes moved the position to the end; the caller is to read from the start.
    loaded.seek(0);
    file = std::move(loaded);
    return true;
}

ProfileReadResult loadDeviceNoiseProfileFile(DeviceNoiseProfile& profile, const char* path, bool& needsRebuild) {
    MemFile file;
    if (!loadFileHead(file, path, kMaxProfileBytes)) return ProfileReadResult::Unreadable;
    return loadAndInvalidate(profile, file, needsRebuild);
}

ProfileReadResult loadDeviceNoiseProfileMemory(DeviceNoiseProfile& profile, std::span<const uint8_t> bytes,
                                               bool& needsRebuild) {
    // Bytes beyond kMaxProfileBytes are ignored, as they are for a file, rather than refused here.
    MemFile file(bytes.first(std::min(bytes.size(), kMaxProfileBytes)));
    return loadAndInvalidate(profile, file, needsRebuild);
}

// The profile is serialised in memory first, so a failure there returns before storeFile is called
// for the path.
StoreResult saveDeviceNoiseProfileFile(const DeviceNoiseProfile& profile, const char* path, bool includeSample) {
    MemFile file(kSerialiseCapacity);
    if (!writeDeviceNoiseProfile(profile, file, includeSample, true)) return StoreResult::ShortWrite;
    return file.storeFile(path);
}

ByteBlock serializeDeviceNoiseProfile(const DeviceNoiseProfile& profile, bool includeSample) {
    MemFile file(kSerialiseCapacity);
    ByteBlock block;
    // If writing fails, the block is returned without content.
    if (writeDeviceNoiseProfile(profile, file, includeSample, false)) block.assign(file.bytes());
    return block;
}

ProfileCopyResult copyDeviceNoiseProfileBytes(const DeviceNoiseProfile& profile, std::span<uint8_t> buffer,
                                              size_t& length, bool includeSample) {
    // A MemFile on the engine allocator does not refuse a write: a shortage is reported and
    // thrown by the allocator.
    MemFile file(kSerialiseCapacity);
    writeDeviceNoiseProfile(profile, file, includeSample, false);
    // Set before the size check, so a caller can pass an empty buffer to learn the length, then
    // call again with one large enough.
    length = file.size();
    if (buffer.size() < length) return ProfileCopyResult::BufferTooSmall;
    if (length > 0) std::memcpy(buffer.data(), file.data(), length);
    return ProfileCopyResult::Copied;
}

}  // namespace brelka
