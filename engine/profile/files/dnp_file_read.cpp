// The profile reader: the header checks, the body of every stored version from 5 to 13 and
// the upgrade of older versions. Everything is read into a private profile, which is
// assigned to the caller's profile only when the whole body was read.
#include "engine/core/device_noise_profile.h"
#include "engine/core/noise_levels.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/dnp_file_p.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace brelka {

namespace {

// Bounded reads of plain and scrambled items; every one answers false on short data.
class ItemReader {
public:
    ItemReader(BaseStorage& storage, uint8_t key) : storage_(storage), key_(key) {}

    bool plain(void* data, size_t size) { return storage_.read(data, size); }

    template <class T>
    bool plainValue(T& value) {
        return plain(&value, sizeof value);
    }

    bool scrambled(void* data, size_t size) {
        if (!storage_.read(data, size)) return false;
        unscrambleItem({static_cast<uint8_t*>(data), size}, key_);
        return true;
    }

    template <class T>
    bool scrambledValue(T& value) {
        return scrambled(&value, sizeof value);
    }

    bool skip(size_t size) { return storage_.remaining() >= size && storage_.seek(storage_.position() + size); }

    // A NUL-terminated text that must end within `field`; the rest of the field is zeroed.
    bool text(std::span<char> field) {
        std::fill(field.begin(), field.end(), '\0');
        for (char& c : field) {
            if (!storage_.read(&c, 1)) return false;
            if (c == '\0') return true;
        }
        return false;
    }

    size_t remaining() const { return storage_.remaining(); }

private:
    BaseStorage& storage_;
    uint8_t key_;
};

// Versions 5 to 8 store a matrix row as five floats, the count, three flags and a pad byte;
// the current row has a sixth float, 1.0 for the old rows.
bool readLegacyMatrix(ItemReader& in, ProfileMatrix& matrix) {
    std::array<uint8_t, kLegacyMatrixBytes> bytes;
    if (!in.scrambled(bytes.data(), bytes.size())) return false;
    for (int r = 0; r < kProfileBands; ++r) {
        const uint8_t* old = bytes.data() + r * kLegacyMatrixRowBytes;
        ProfileMatrixRow& row = matrix.rows[r];
        std::memcpy(&row.level, old, 4);
        std::memcpy(row.weights, old + 4, 4 * 4);
        row.weights[4] = 1.0f;
        std::memcpy(&row.count, old + 20, 4);
        row.estimated = old[24];
        row.marked = old[25];
        row.high = old[26];
        row.padding = 0;
    }
    return true;
}

bool readNoiseModel(ItemReader& in, NoiseModel& model) {
    for (NoiseParameters& table : model.tables) {
        if (!in.scrambledValue(table)) return false;
    }
    for (AFT_NoiseParams& params : model.channelParams) {
        if (!in.scrambledValue(params)) return false;
    }
    if (!in.scrambledValue(model.auxBlock) || !in.scrambledValue(model.sizeClass)) return false;
    for (uint8_t& warning : model.warnings) {
        if (!in.scrambledValue(warning)) return false;
    }
    for (float& statistic : model.statistics) {
        if (!in.scrambledValue(statistic)) return false;
    }
    return true;
}

bool readSample(ItemReader& in, DeviceNoiseProfile& profile) {
    int32_t width = 0;
    int32_t height = 0;
    if (!in.plainValue(width) || !in.plainValue(height)) return false;
    if (width <= 0 || height <= 0 || width > kMaxStoredSampleSide || height > kMaxStoredSampleSide) return false;
    std::array<ByteBlock, 3> planes;
    for (ByteBlock& plane : planes) {
        uint32_t bytes = 0;
        if (!in.plainValue(bytes)) return false;
        // The size is checked against the limit and the data left before anything is allocated.
        if (bytes == 0 || bytes > kMaxStoredSamplePlaneBytes || bytes > in.remaining()) return false;
        if (!in.plain(plane.allocate(bytes).data(), bytes)) return false;
    }
    return profile.setSample(width, height, std::move(planes));
}

bool readEmbeddedImage(ItemReader& in, DeviceNoiseProfile& profile) {
    uint32_t bytes = 0;
    if (!in.plainValue(bytes)) return false;
    if (bytes > kMaxStoredEmbeddedImageBytes || bytes > in.remaining()) return false;
    if (bytes == 0) return true;
    ByteBlock block;
    if (!in.scrambled(block.allocate(bytes).data(), bytes)) return false;
    return profile.setEmbeddedImage(block.bytes());
}

// The result of the header checks alone; Loaded when the body is to be read.
ProfileReadResult checkHeader(int version, uint16_t signature) {
    if (signature == kProfileSignature) {
        if (version == -1) return ProfileReadResult::TooNew;
    } else if (version == -1 || version > 2) {
        return ProfileReadResult::NotAProfile;  // version 2 files carry no signature
    }
    // Versions 0 to 4 cannot be read, whatever follows the header.
    if (version < 5) return ProfileReadResult::TooOld;
    return ProfileReadResult::Loaded;
}

// The body after the header into `profile`; false on short data or sizes out of range.
bool readBody(ItemReader& in, int version, uint8_t flags, DeviceNoiseProfile& profile) {
    std::array<char, kDeviceTextSize> deviceText;
    std::array<char, kDescriptionSize> description;
    uint8_t channelMode = 0;
    if (!in.text(deviceText) || !in.text(description) || !in.plainValue(channelMode)) return false;
    profile.noiseModel.channelMode = channelMode;

    if (version == kCurrentProfileFormatVersion) {
        if (!readNoiseModel(in, profile.noiseModel)) return false;
    } else if (!in.skip(legacyNoiseModelBytes(version))) {
        return false;
    }

    for (ProfileMatrix& matrix : profile.matrices.matrices) {
        if (version >= 9 ? !in.scrambledValue(matrix) : !readLegacyMatrix(in, matrix)) return false;
    }
    uint8_t endOfModel = 0;  // not checked
    if (!in.scrambledValue(endOfModel)) return false;

    if ((flags & kProfileHasSample) != 0 && !readSample(in, profile)) return false;
    if ((flags & kProfileHasEmbeddedImage) != 0 && !readEmbeddedImage(in, profile)) return false;

    uint8_t hash[8] = {};
    if (!in.plain(hash, storedSourceHashBytes(version))) return false;
    std::memcpy(&profile.sourceImageHash, hash, sizeof hash);

    if (version >= 9) {
        int32_t frameValues[6];
        if (!in.plainValue(frameValues)) return false;
        profile.frameFieldMode = frameValues[0];
        profile.frameWidth = frameValues[1];
        profile.frameHeight = frameValues[2];
        profile.frameLinearGamma = frameValues[3];
        profile.analysedWidth = frameValues[4];
        profile.analysedHeight = frameValues[5];
    }
    if (version == kCurrentProfileFormatVersion) {
        if (!in.plainValue(profile.filterDefaults) || !in.plainValue(profile.userValue) ||
            !in.plainValue(profile.userData)) {
            return false;
        }
    }

    // Upgrades of older versions.
    if (version <= 10) {
        for (NoiseParameters& table : profile.noiseModel.tables) upgradeUnsetMarkers(table.levelTable());
    }
    if (version <= 11) {
        profile.setDeviceText(legacyTextToUtf8(deviceText.data()));
        profile.setDescription(legacyTextToUtf8(description.data()));
        profile.analysedWidth = 0;
        profile.analysedHeight = 0;
        std::memset(profile.userData, 0, sizeof profile.userData);
    } else {
        profile.setDeviceText(deviceText.data());
        profile.setDescription(description.data());
    }
    if (version <= 12) std::copy(std::begin(kFilterDefaults), std::end(kFilterDefaults), profile.filterDefaults);

    if (profile.hasSample()) {
        profile.analysedWidth = profile.sampleWidth();
        profile.analysedHeight = profile.sampleHeight();
    }
    return true;
}

}  // namespace

ProfileReadResult readDeviceNoiseProfile(DeviceNoiseProfile& destination, BaseStorage& storage,
                                         bool& needsRebuild) {
    uint8_t header[kProfileHeaderSize];
    if (!storage.read(header, sizeof header)) return ProfileReadResult::FormatError;
    const int version = formatVersionFromMagic(header);
    const auto signature = static_cast<uint16_t>(header[kProfileSignatureOffset] |
                                                 header[kProfileSignatureOffset + 1] << 8);
    if (const ProfileReadResult checked = checkHeader(version, signature); checked != ProfileReadResult::Loaded) {
        return checked;
    }
    const uint8_t flags = header[kProfileFlagsOffset];

    const auto profile = std::make_unique<DeviceNoiseProfile>();
    ItemReader in(storage, header[kProfileKeyOffset]);
    if (!readBody(in, version, flags, *profile)) return ProfileReadResult::FormatError;

    destination.assign(*profile);
    const uint8_t assignedBuilt = destination.noiseModel.built;
    ProfileReadResult result = ProfileReadResult::Loaded;
    if (version < kCurrentProfileFormatVersion) {
        // The noise model of older versions was skipped: it is built again from the sample.
        destination.noiseModel.built = 0;
        if (destination.hasSample()) {
            needsRebuild = true;
        } else {
            result = ProfileReadResult::NotRebuildable;
        }
    } else {
        needsRebuild = false;
        const bool known = (flags & kProfileBuiltFlagKnown) != 0;
        destination.noiseModel.built = !known || (flags & kProfileBuilt) != 0 ? 1 : 0;
    }
    if (destination.noiseModel.built != assignedBuilt) destination.invalidateHash();
    return result;
}

}  // namespace brelka
