/*
 * Fills, copies and hashes a profile of a camera's noise. Source data come in from a frame or an
 * image, whose camera data are written to a byte stream, kept, and read back to fill the two
 * texts. Setters mark the cached content hash stale, and contentHash rebuilds it on demand from
 * the model, matrices, frame values, filter defaults and texts; the sample, embedded image and
 * user fields take no part. Copying allocates its blocks first and repairs the model and matrices
 * before it settles the hash.
 */
#include "engine/core/device_noise_profile.h"

#include "engine/core/exif.h"
#include "engine/core/exif_description.h"
#include "engine/core/frame_description.h"
#include "engine/core/image_io.h"
#include "engine/runtime/hash.h"
#include "engine/runtime/user_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace brelka {

namespace {

// Copies `text` into a NUL-terminated field of `size` bytes, zero-filled behind the text.
// The text ends at an embedded NUL and is cut so that no UTF-8 character is split.
void copyText(char* field, size_t size, std::string_view text) {
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    size_t length = std::min(text.size(), size - 1);
    // Only a cut text is examined, so text[length] exists. With a 51-byte field and a two-byte
    // character at bytes 49 and 50, length starts at 50, sees the continuation byte and drops to
    // 49.
    if (length < text.size()) {
        // Back up over continuation bytes to the start of the cut character.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, size - length);
}

// Without a NUL the whole field counts, so the scan stays inside it.
size_t textLength(const char* field, size_t size) {
    const void* nul = std::memchr(field, 0, size);
    return nul != nullptr ? static_cast<const char*>(nul) - field : size;
}

}  // namespace

DeviceNoiseProfile::DeviceNoiseProfile() {
    // filterDefaults has no initialiser of its own, so it would stay undefined without this copy.
    std::copy(std::begin(kFilterDefaults), std::end(kFilterDefaults), filterDefaults);
    setDeviceText(kUnspecifiedDevice);
}

// Runs the default constructor first, so assign works on a profile whose fields all hold values.
DeviceNoiseProfile::DeviceNoiseProfile(const DeviceNoiseProfile& other) : DeviceNoiseProfile() {
    assign(other);
}

DeviceNoiseProfile& DeviceNoiseProfile::operator=(const DeviceNoiseProfile& other) {
    assign(other);
    return *this;
}

void DeviceNoiseProfile::assign(const DeviceNoiseProfile& source) {
    if (&source == this) return;
    // Everything that allocates is copied first, so a shortage leaves this profile as it was.
    std::array<ByteBlock, 3> planes;
    if (source.hasSample_) {
        for (int i = 0; i < 3; ++i) planes[i].assign(source.samplePlanes_[i].bytes());
    }
    ByteBlock embedded;
    embedded.assign(source.embeddedImage_.bytes());

    samplePlanes_ = std::move(planes);
    hasSample_ = source.hasSample_;
    sampleWidth_ = source.hasSample_ ? source.sampleWidth_ : 0;
    sampleHeight_ = source.hasSample_ ? source.sampleHeight_ : 0;
    embeddedImage_ = std::move(embedded);

    noiseModel = source.noiseModel;
    matrices = source.matrices;
    sourceImageHash = source.sourceImageHash;
    frameFieldMode = source.frameFieldMode;
    frameWidth = source.frameWidth;
    frameHeight = source.frameHeight;
    frameLinearGamma = source.frameLinearGamma;
    analysedWidth = source.analysedWidth;
    analysedHeight = source.analysedHeight;
    std::copy(std::begin(source.filterDefaults), std::end(source.filterDefaults), filterDefaults);
    userValue = source.userValue;
    std::memcpy(userData, source.userData, sizeof userData);
    copyText(deviceText_, sizeof deviceText_, {source.deviceText_, textLength(source.deviceText_, sizeof deviceText_)});
    copyText(description_, sizeof description_,
             {source.description_, textLength(source.description_, sizeof description_)});

    // The single | runs both repairs; with || a repaired noise model would leave the matrices
    // unrepaired.
    const bool repaired = noiseModel.repair() | matrices.repair();
    // An unrepaired copy takes over the hash of its source, which computes and caches it now if it
    // was stale. A repair may change hashed bytes, so the hash is then built afresh from this
    // profile.
    contentHash_ = repaired ? computeContentHash() : source.contentHash();
    hashValid_ = true;
}

void DeviceNoiseProfile::clearAnalysis() {
    matrices.reset();
    noiseModel.built = 0;
    clearSample();
    embeddedImage_.reset();
    sourceImageHash = 0;
    frameFieldMode = 0;
    frameWidth = 0;
    frameHeight = 0;
    frameLinearGamma = 0;
    std::copy(std::begin(kFilterDefaults), std::end(kFilterDefaults), filterDefaults);
    hashValid_ = false;
}

void DeviceNoiseProfile::reset() {
    setDeviceText("");
    setDescription("");
    clearAnalysis();
    userValue = 0;
}

void DeviceNoiseProfile::clearSample() {
    for (ByteBlock& plane : samplePlanes_) plane.reset();
    hasSample_ = false;
    sampleWidth_ = 0;
    sampleHeight_ = 0;
    hashValid_ = false;
}

void DeviceNoiseProfile::setSourceFrame(const SourceFrameInfo& frame, bool describeAsUnspecified) {
    // The old embedded image belongs to the previous frame and must not outlive it.
    embeddedImage_.reset();
    sourceImageHash = frame.contentHash;
    frameFieldMode = frame.fieldMode;
    frameWidth = frame.width;
    frameHeight = frame.height;
    frameLinearGamma = frame.linearGamma ? 1 : 0;
    if (describeAsUnspecified) {
        setDescription(frameDescriptionText(frame.width, frame.height, frame.fieldMode, frame.linearGamma));
        setDeviceText(kUnspecifiedDevice);
    }
    hashValid_ = false;
}

void DeviceNoiseProfile::setSourceImage(const Image& image, bool describeAsUnspecified) {
    // Pins a size to 0..INT32_MAX before narrowing: -5 gives 0 and 3000000000 gives 2147483647.
    auto size32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
    };
    const SourceFrameInfo frame{image.ContentHash(), static_cast<int32_t>(image.field()), size32(image.width()),
                                size32(image.height()), image.gamma() == ImageGamma::Linear};
    // Comes before the camera data, because it empties the embedded image that setEmbeddedImage
    // fills below.
    setSourceFrame(frame, describeAsUnspecified);

    // The camera data of an image file travel with the profile as an EXIF stream.
    const auto* file = dynamic_cast<const ImageIO*>(&image);
    if (file == nullptr) return;
    ByteBlock work;
    // Room for the largest stream that may be embedded; only the part writeExifStream reports as
    // used is kept.
    const std::span<uint8_t> buffer = work.allocate(kMaxEmbeddedImageBytes);
    const int32_t size = writeExifStream(*file, buffer);
    // Without a stream the embedded image stays empty and the texts keep what they hold: those set
    // by setSourceFrame, or the earlier ones.
    if (size <= 0 || !setEmbeddedImage(buffer.first(static_cast<size_t>(size)))) return;
    if (describeAsUnspecified) return;
    ExifRecord exif;
    // Reads the stored stream rather than the image's own record, so the texts describe what
    // travels with the profile.
    readExifStream(exif, embeddedImage_.data(), embeddedImage_.size());
    if (!exif.hasData) return;
    setDeviceText(deviceDescriptionText(exif, ExifTextPart::Device));
    setDescription(deviceDescriptionText(exif, ExifTextPart::Shooting));
}

bool DeviceNoiseProfile::writeSampleToFile(const char* path) const {
    if (embeddedImage_.empty() || path == nullptr) return false;
    return replaceUserFile(path, embeddedImage_.bytes()) == UserFileWriteResult::Written;
}

bool DeviceNoiseProfile::filterDefaultsChanged() const {
    return std::memcmp(filterDefaults, kFilterDefaults, sizeof filterDefaults) != 0;
}

uint64_t DeviceNoiseProfile::contentHash() const {
    if (!hashValid_) {
        contentHash_ = computeContentHash();
        hashValid_ = true;
    }
    return contentHash_;
}

uint64_t DeviceNoiseProfile::computeContentHash() const {
    const int32_t frameValues[6] = {frameFieldMode, frameWidth,    frameHeight,
                                    frameLinearGamma, analysedWidth, analysedHeight};
    // Only the text before the NUL is hashed, not the rest of the field.
    const size_t deviceLength = textLength(deviceText_, sizeof deviceText_);
    const size_t descriptionLength = textLength(description_, sizeof description_);
    // Must match the puts below byte for byte, because put does no bounds check. The texts add
    // their lengths plus two NULs: "Unspecified device" with an empty description takes 18 + 1 + 0
    // + 1 = 20 bytes.
    const size_t total = sizeof noiseModel + sizeof matrices.matrices + sizeof frameValues +
                         sizeof filterDefaults + deviceLength + 1 + descriptionLength + 1;

    ByteBlock buffer;
    uint8_t* out = buffer.allocate(total).data();
    auto put = [&out](const void* data, size_t size) {
        std::memcpy(out, data, size);
        out += size;
    };
    put(&noiseModel, sizeof noiseModel);
    put(matrices.matrices, sizeof matrices.matrices);
    put(frameValues, sizeof frameValues);
    put(filterDefaults, sizeof filterDefaults);
    // The NUL after each text keeps the pair unambiguous: "ab" with "c" gives other bytes than "a"
    // with "bc".
    put(deviceText_, deviceLength);
    *out++ = 0;
    put(description_, descriptionLength);
    *out++ = 0;
    return hashBytes(buffer.data(), total);
}

std::span<const uint8_t> DeviceNoiseProfile::samplePlane(int index) const {
    if (index < 0 || index >= 3 || !hasSample_) return {};
    return samplePlanes_[index].bytes();
}

int32_t DeviceNoiseProfile::samplePlaneBytes(int index) const {
    // The cast holds, because setSample refuses planes above INT32_MAX bytes and assign copies its
    // planes from another profile.
    return static_cast<int32_t>(samplePlane(index).size());
}

// The blocks come by value: after a refusal they are freed with the parameter, not handed back.
bool DeviceNoiseProfile::setSample(int32_t width, int32_t height, std::array<ByteBlock, 3> planes) {
    if (width <= 0 || height <= 0) return false;
    for (const ByteBlock& plane : planes) {
        if (plane.empty() || plane.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            return false;
        }
    }
    samplePlanes_ = std::move(planes);
    sampleWidth_ = width;
    sampleHeight_ = height;
    hasSample_ = true;
    hashValid_ = false;
    return true;
}

bool DeviceNoiseProfile::setEmbeddedImage(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxEmbeddedImageBytes) return false;
    embeddedImage_.assign(bytes);
    hashValid_ = false;
    return true;
}

void DeviceNoiseProfile::setDeviceText(std::string_view text) {
    copyText(deviceText_, sizeof deviceText_, text);
    hashValid_ = false;
}

void DeviceNoiseProfile::setDescription(std::string_view text) {
    copyText(description_, sizeof description_, text);
    hashValid_ = false;
}

}  // namespace brelka
