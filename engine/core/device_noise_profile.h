// DeviceNoiseProfile: the engine's record of one camera's noise. It holds the measured
// noise model, the three channel matrices the user can adjust, the noise sample the model
// was built from, an embedded copy of the source frame (a TIFF file in memory), attributes
// of the source frame and two texts that describe the device.
//
// The record has no lock: owners copy a profile under their own locks before they hand it
// to other threads. contentHash() caches its value inside the record, so even reading the
// hash of one profile from two threads at once needs the owner's lock.
#pragma once

#include "engine/core/byte_block.h"
#include "engine/core/noise_model.h"
#include "engine/core/profile_matrix_set.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace brelka {

class Image;

inline constexpr size_t kDeviceTextSize = 51;      // with the terminating NUL
inline constexpr size_t kDescriptionSize = 501;    // with the terminating NUL
inline constexpr size_t kProfileUserDataSize = 4096;
inline constexpr size_t kMaxEmbeddedImageBytes = 786432;
inline constexpr int kFilterDefaultCount = 10;
// Generic noise strength, overall factor, five frequency factors, three channel factors.
inline constexpr float kFilterDefaults[kFilterDefaultCount] = {25.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                                               1.0f,  1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr const char* kUnspecifiedDevice = "Unspecified device";

// The attributes of a source frame that a profile keeps.
struct SourceFrameInfo {
    uint64_t contentHash = 0;  // content hash of the frame's image
    int32_t fieldMode = 0;     // 0 progressive, 1 and 2 one field, 3 both fields
    int32_t width = 0;         // size as processed: one field has half the frame height
    int32_t height = 0;
    bool linearGamma = false;
};

class DeviceNoiseProfile {
public:
    // A profile that is not built: default noise model (channel mode 1, every table
    // initialised), default matrices, no sample, no embedded image, device text
    // "Unspecified device", empty description.
    DeviceNoiseProfile();
    DeviceNoiseProfile(const DeviceNoiseProfile& other);
    DeviceNoiseProfile& operator=(const DeviceNoiseProfile& other);
    ~DeviceNoiseProfile() = default;

    // Copies everything from `source`: the noise model and the matrices, the sample (this
    // profile's own sample is freed first, also when the source has none), the embedded
    // image, the source-frame attributes, the filter defaults, the user value and data and
    // both texts. Fields that select table entries are put back in range; the content hash
    // is then that of the copy and is marked valid.
    void assign(const DeviceNoiseProfile& source);

    // Forgets the analysis: default matrices, `built` 0, no sample, no embedded image,
    // source-frame attributes 0, default filter defaults. The noise tables, the analysed
    // size, the user value and data and the texts stay.
    void clearAnalysis();
    // Empties both texts, then clearAnalysis, then user value 0.
    void reset();
    // Frees the noise sample.
    void clearSample();

    // Takes the source-frame attributes, empties the embedded image and, when
    // `describeAsUnspecified`, describes the frame: the description becomes the frame
    // description and the device text "Unspecified device". Otherwise the texts come from
    // the camera data of the embedded image, which the image-file code stores together with
    // the frame; without camera data both texts stay.
    void setSourceFrame(const SourceFrameInfo& frame, bool describeAsUnspecified);
    // setSourceFrame with the attributes of `image`: its content hash, field, size and
    // gamma. When the image was read from a file (an ImageIO) its camera data become the
    // embedded image, an EXIF stream of at most kMaxEmbeddedImageBytes (camera data that do
    // not fit are left out); without `describeAsUnspecified` the device text (maker and
    // model) and the description (shooting details) are then taken from that stream when
    // it holds data. Other images leave the embedded image empty.
    void setSourceImage(const Image& image, bool describeAsUnspecified);

    // Writes the embedded image bytes to `path` (mode "wb"). False, doing nothing, when
    // there is no embedded image or the file cannot be opened; false also when the write
    // is short.
    bool writeSampleToFile(const char* path) const;

    // True when the filter defaults differ in any byte from kFilterDefaults.
    bool filterDefaultsChanged() const;

    // The profile's content hash: the engine's byte hash taken in order over the whole
    // noise model, the three matrices, the six values from frameFieldMode to
    // analysedHeight, the filter defaults and the two texts (each with its NUL). Computed
    // on the first request after the hash was invalidated, then cached.
    uint64_t contentHash() const;
    bool hashValid() const { return hashValid_; }
    // Every change not made through assign must end with this call.
    void invalidateHash() { hashValid_ = false; }

    // The noise sample: three planes (packed bytes) and the sample size in pixels.
    bool hasSample() const { return hasSample_; }
    int32_t sampleWidth() const { return sampleWidth_; }
    int32_t sampleHeight() const { return sampleHeight_; }
    std::span<const uint8_t> samplePlane(int index) const;
    int32_t samplePlaneBytes(int index) const;
    // Replaces the sample by the three blocks. Refused (false, nothing changed) unless the
    // sizes are positive and every block holds 1 to INT32_MAX bytes.
    bool setSample(int32_t width, int32_t height, std::array<ByteBlock, 3> planes);

    std::span<const uint8_t> embeddedImage() const { return embeddedImage_.bytes(); }
    // Replaces the embedded image by a copy of `bytes`; refused (false, nothing changed)
    // above kMaxEmbeddedImageBytes.
    bool setEmbeddedImage(std::span<const uint8_t> bytes);
    void clearEmbeddedImage() { embeddedImage_.reset(); }

    // The texts, always NUL-terminated within their fields.
    const char* deviceText() const { return deviceText_; }
    const char* description() const { return description_; }
    // Sets a text, cut to its field (50 and 500 bytes of text) without splitting a UTF-8
    // character; an embedded NUL ends the text.
    void setDeviceText(std::string_view text);
    void setDescription(std::string_view text);

    // Plain fields. Editing any of them must end with invalidateHash().
    NoiseModel noiseModel;
    ProfileMatrixSet matrices;
    uint64_t sourceImageHash = 0;
    int32_t frameFieldMode = 0;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t frameLinearGamma = 0;
    int32_t analysedWidth = 0;   // the analysed area; the sample's size when one is present
    int32_t analysedHeight = 0;
    float filterDefaults[kFilterDefaultCount];
    int32_t userValue = 0;
    // Carried, copied and stored unchanged; not part of the content hash. The task layer
    // keeps the profile's source type (0 built or loaded, 1 generic) in the first four
    // bytes (host/tasks/profile_fields.h).
    uint8_t userData[kProfileUserDataSize] = {};

private:
    uint64_t computeContentHash() const;

    std::array<ByteBlock, 3> samplePlanes_;
    int32_t sampleWidth_ = 0;
    int32_t sampleHeight_ = 0;
    bool hasSample_ = false;
    mutable bool hashValid_ = false;
    mutable uint64_t contentHash_ = 0;
    ByteBlock embeddedImage_;
    char deviceText_[kDeviceTextSize] = {};
    char description_[kDescriptionSize] = {};
};

}  // namespace brelka
