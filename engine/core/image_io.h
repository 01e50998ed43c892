// ImageIO: an Image read from an image file, with the file's metadata.
//
// The file type follows the file name's extension (case-insensitive): JPEG files ("jpg",
// "jpe", "jpeg") and TIFF files ("tif", "tiff") are read; BMP, PNG and every other name are
// refused with kImageUnsupported. Besides the pixels the object keeps the file times, the
// resolution, the EXIF record, the JPEG markers (COM and APPn) or a copy of the TIFF
// directory, so that the camera data can be written out again (writeExifStream, exif.h).
//
//   ImageIO frame;
//   uint32_t result = frame.read(path, /*reduced=*/false, /*clearAbort=*/true);
//   if (result == kImageReadOk) use(frame.planeAs<uint8_t>(0), frame.exif().iso);
//
// Another thread may stop a running read with requestAbort(); the read then answers
// kImageAborted and leaves no pixels.
#pragma once

#include "engine/core/exif_record.h"
#include "engine/core/image.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brelka {

class TiffDirectory;
class TiffImageFile;

// File types by extension; the numbers are the codes stored and reported.
enum class ImageFileType : int32_t {
    None = 0,  // no extension (or not set)
    Bmp = 1,
    Jpeg = 2,
    Tiff = 3,
    Png = 4,
    Other = 5,
};

// Result codes of the reads.
inline constexpr uint32_t kImageReadOk = 0;
inline constexpr uint32_t kImageMissing = 1;          // no path, or the file does not exist
inline constexpr uint32_t kImageUnreadable = 2;       // exists but cannot be read as a file
inline constexpr uint32_t kImageJpegFailed = 3;
inline constexpr uint32_t kImageTiffFailed = 5;
inline constexpr uint32_t kImageTiffCompression = 6;  // compression other than none or PackBits
inline constexpr uint32_t kImageTiffLayered = 7;      // layered image-source data
inline constexpr uint32_t kImageTiffSamples = 9;      // samples per pixel not supported
inline constexpr uint32_t kImageUnsupported = 12;     // BMP, PNG, unknown or no extension
inline constexpr uint32_t kImageAborted = 13;

// The type of a file name: the text after the last dot (none: None), compared without case.
ImageFileType imageFileTypeFromPath(std::string_view path);
// "bmp", "jpg", "tif", "png" for Bmp..Png; "" otherwise.
const char* defaultExtension(ImageFileType type);

// One saved JPEG marker: its code and a copy of its data (engine memory).
class JpegMarker {
public:
    JpegMarker(uint8_t code, std::span<const uint8_t> data);
    JpegMarker(JpegMarker&&) noexcept = default;
    JpegMarker& operator=(JpegMarker&&) noexcept = default;

    uint8_t code() const { return code_; }
    uint32_t length() const { return length_; }
    std::span<const uint8_t> data() const { return {data_.get(), length_}; }

private:
    struct Free {
        void operator()(uint8_t* block) const noexcept;
    };
    std::unique_ptr<uint8_t, Free> data_;
    uint8_t code_;
    uint32_t length_;
};

class ImageIO : public Image {
public:
    // JPEG markers kept from one file.
    static constexpr size_t kMaxMarkers = 32;
    static constexpr float kDefaultResolution = 72.0f;
    static constexpr uint8_t kDefaultAuxByte = 255;

    ImageIO();
    // Clears as clear() does (the temporary file included).
    ~ImageIO() override;

    // Header-only read: geometry, sample type, mono flag, resolution and EXIF record, no
    // pixels. Starts with clear(); `clearAbort` first resets the abort flag. On success the
    // file times are stored. Answers a result code.
    uint32_t readInfo(const char* path, bool clearAbort);
    // Full read. `reduced` asks the JPEG reader for a scaled-down decode (1/2 to 1/8 by
    // width; TIFF files are always read whole).
    uint32_t read(const char* path, bool reduced, bool clearAbort);

    // Drops the metadata and the pixels: no TIFF objects, no markers, empty EXIF record,
    // resolution 72 x 72, aux byte 255, file type None, no file times; deletes the object's
    // temporary file.
    void clear();

    // clear(), then the metadata of `from`: the EXIF record when it holds data, the
    // resolution, the aux byte, the file type and the file times. Not the pixels, markers or
    // TIFF objects.
    void copyMetadata(const ImageIO& from);

    // The first saved marker whose code is the low byte of `code`, or none.
    const JpegMarker* findMarker(int code) const;
    const std::vector<JpegMarker>& markers() const { return markers_; }

    // The abort flag: set by another thread to stop a running read, tested before every
    // row; reset when a read ends.
    void requestAbort() { abort_.store(true, std::memory_order_release); }
    void resetAbort() { abort_.store(false, std::memory_order_release); }
    bool abortRequested() const { return abort_.load(std::memory_order_acquire); }

    // Temporary files. createTemporaryFile makes a new empty file (mode 0600) in the
    // system's temporary folder whose name ends with "." and `extension`, and answers its
    // path (empty on failure). setTemporaryPath gives such a file to this object, which then
    // deletes it when it is cleared or destroyed; any other path is refused (false), so the
    // object never deletes a file the program did not create. A file that was replaced
    // under the same name is left alone.
    static std::string createTemporaryFile(std::string_view extension);
    bool setTemporaryPath(const std::string& path);
    const std::string& temporaryPath() const { return temporaryPath_; }

    const ExifRecord& exif() const { return exif_; }
    ExifRecord& exif() { return exif_; }
    float xResolution() const { return xResolution_; }
    float yResolution() const { return yResolution_; }
    void setResolution(float x, float y) {
        xResolution_ = x;
        yResolution_ = y;
    }
    ImageFileType fileType() const { return fileType_; }
    // A byte that is kept with the metadata for the callers (255 after clear()).
    uint8_t auxByte() const { return auxByte_; }
    void setAuxByte(uint8_t value) { auxByte_ = value; }

    bool fileTimesValid() const { return fileTimesValid_; }
    int64_t accessTime() const { return accessTime_; }        // seconds
    int64_t modificationTime() const { return modificationTime_; }

    // The copy of the first directory of the TIFF file last read (its strip and SubIFDs
    // entries removed), or none.
    const TiffDirectory* tiffDirectory() const { return tiffDirectory_; }

private:
    friend uint32_t readJpeg(ImageIO& image, const char* path, bool reduced, bool withPixels);
    friend uint32_t readTiff(ImageIO& image, const char* path, bool withPixels);

    uint32_t load(const char* path, bool reduced, bool clearAbort, bool withPixels);
    // For the readers: the image's description without planes (header-only reads).
    bool describeHeader(int64_t width, int64_t height, ImageBitDepth bitDepth, bool mono);
    void dropTiffObjects();
    // Replaces the kept TIFF objects by a new container file with one empty directory.
    TiffDirectory* newTiffDirectoryCopy();
    void setFileType(ImageFileType type) { fileType_ = type; }
    void deleteTemporaryFile();

    int64_t accessTime_ = 0;
    int64_t modificationTime_ = 0;
    bool fileTimesValid_ = false;
    std::string temporaryPath_;
    uint64_t temporaryDevice_ = 0;
    uint64_t temporaryInode_ = 0;
    std::vector<JpegMarker> markers_;
    std::atomic<bool> abort_{false};
    std::unique_ptr<TiffImageFile> tiffFile_;
    TiffDirectory* tiffDirectory_ = nullptr;  // owned by tiffFile_
    uint8_t auxByte_ = kDefaultAuxByte;
    ExifRecord exif_;
    float xResolution_ = kDefaultResolution;
    float yResolution_ = kDefaultResolution;
    ImageFileType fileType_ = ImageFileType::None;
};

}  // namespace brelka
