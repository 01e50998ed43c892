// ExifRecord: the camera data of an image file in one fixed-size record of 316 bytes.
//
// The record is filled from the TIFF directories of an image file or of the EXIF block of a
// JPEG file (exif.h). Every "...Valid" member is a byte flag that says whether the value
// before it was found; an empty record is all zero bytes (padding included), so records can
// be compared and stored as plain bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace brelka {

struct ExifRecord {
    static constexpr size_t kMakeSize = 32;      // with the terminating NUL
    static constexpr size_t kModelSize = 40;
    static constexpr size_t kSoftwareSize = 96;
    // Compressed bits per pixel of an uncompressed image.
    static constexpr int32_t kUncompressed = 255;

    // All zero bytes.
    ExifRecord() { clear(); }
    ExifRecord(const ExifRecord&) = default;
    ExifRecord& operator=(const ExifRecord&) = default;

    void clear() { std::memset(static_cast<void*>(this), 0, sizeof(ExifRecord)); }
    // Stores an ISO speed; marks it valid and the record as holding data.
    void setIso(int32_t value) {
        iso = value;
        isoValid = 1;
        hasData = 1;
    }
    bool operator==(const ExifRecord& other) const {
        return std::memcmp(this, &other, sizeof(ExifRecord)) == 0;
    }

    uint8_t hasData;
    char make[kMakeSize];          // NUL-terminated
    char model[kModelSize];        // NUL-terminated
    char software[kSoftwareSize];  // NUL-terminated
    int32_t height;                // pixels
    int32_t width;
    float xResolution;             // dots per inch
    float yResolution;
    int32_t orientation;           // 1-8
    uint8_t orientationValid;
    uint8_t exifDirectoryPresent;
    uint8_t flashFired;
    uint8_t flashValid;
    float exposureTime;            // seconds
    uint8_t exposureTimeValid;
    float fNumber;
    uint8_t fNumberValid;
    int32_t lightSource;           // EXIF light source code (the white balance of the texts)
    uint8_t lightSourceValid;
    int32_t meteringMode;
    uint8_t meteringModeValid;
    int32_t exposureProgram;
    uint8_t exposureProgramValid;
    int32_t iso;
    uint8_t isoValid;
    int32_t exposureIndex;
    uint8_t exposureIndexValid;
    int32_t compressedBitsPerPixel;  // kUncompressed for uncompressed data
    uint8_t compressedBitsPerPixelValid;
    int32_t sharpness;
    uint8_t sharpnessValid;
    int32_t contrast;
    uint8_t contrastValid;
    int32_t saturation;
    uint8_t saturationValid;
    int32_t noiseReduction;
    uint8_t noiseReductionValid;
    // Zero; brings the record to its fixed size.
    uint8_t reserved[27];
};

static_assert(sizeof(ExifRecord) == 316, "the EXIF record is 316 bytes");
static_assert(std::is_trivially_copyable_v<ExifRecord> && std::is_standard_layout_v<ExifRecord>);
static_assert(offsetof(ExifRecord, height) == 172);
static_assert(offsetof(ExifRecord, orientation) == 188);
static_assert(offsetof(ExifRecord, iso) == 236);
static_assert(offsetof(ExifRecord, noiseReductionValid) == 288);

}  // namespace brelka
