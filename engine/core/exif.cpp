/*
 * Reads camera data from TIFF directories into an ExifRecord and writes them back as a TIFF stream
 * in memory. readExif takes the main directory, then the EXIF subdirectory, then the compression
 * tag, and this order decides which source wins. Inside the EXIF directory the exposure index and
 * ISO tags come before the maker notes, whose ISO rules look at both. writeExifStream copies the
 * tags of a TIFF or JPEG source and adds facts from the image's record, so that readExifStream
 * finds them again. These two catch library errors and answer 0 or keep what the record has so
 * far.
 */
#include "engine/core/exif.h"

#include "engine/core/exif_maker_notes_p.h"
#include "engine/core/image_io.h"
#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_image_file.h"
#include "engine/tiff/tiff_io.h"
#include "engine/tiff/tiff_tag_entry.h"
#include "engine/tiff/tiff_tags.h"
#include "engine/tiff/tiff_types.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace brelka {

namespace {

// EXIF tags read here (main directory tags are in TiffTag).
namespace tag {
constexpr uint32_t Model = 272;
constexpr uint32_t Software = 305;
constexpr uint32_t ExposureTime = 33434;
constexpr uint32_t ExposureProgram = 34850;
constexpr uint32_t Iso = 34855;
constexpr uint32_t SensitivityType = 34864;
constexpr uint32_t StandardOutputSensitivity = 34865;
constexpr uint32_t RecommendedExposureIndex = 34866;
constexpr uint32_t CompressedBitsPerPixel = 37122;
constexpr uint32_t ShutterSpeedValue = 37377;
constexpr uint32_t ApertureValue = 37378;
constexpr uint32_t MeteringMode = 37383;
constexpr uint32_t LightSource = 37384;
constexpr uint32_t Flash = 37385;
constexpr uint32_t PixelXDimension = 40962;
constexpr uint32_t PixelYDimension = 40963;
constexpr uint32_t ExposureIndex = 41493;
constexpr uint32_t Contrast = 41992;
constexpr uint32_t Saturation = 41993;
constexpr uint32_t Sharpness = 41994;
}  // namespace tag

// The top 16-bit value, treated as no usable speed. Speeds above it come from LONG values or maker
// notes.
constexpr uint32_t kIsoUnknown = 65535;
constexpr double kCentimetresPerInch = 2.54;
constexpr size_t kMakeCompared = 30;

// A number as int32: truncated, clamped to the range, NaN as 0.
int32_t toInt32(double value) {
    // NaN is the one value unequal to itself. It and the limits are handled before the cast, which
    // is undefined for a value outside int32.
    if (!(value == value)) return 0;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t clampToInt32(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value));
}

template <typename T>
bool firstOf(const TiffTagEntry* entry, double& value) {
    // An entry holds either one T or a vector of T, and the casts match only that exact T. value
    // is untouched when the answer is false.
    if (auto* one = dynamic_cast<const TiffTagEntryT<T>*>(entry)) {
        value = static_cast<double>(one->value());
        return true;
    }
    if (auto* list = dynamic_cast<const TiffTagEntryT<std::vector<T>>*>(entry)) {
        if (list->value().empty()) return false;
        value = static_cast<double>(list->value().front());
        return true;
    }
    return false;
}

// The (first) value of a numeric entry of any type; false for none or a non-numeric entry.
bool tagReal(const TiffTagEntry* entry, double& value) {
    if (entry == nullptr) return false;
    // The entry's class matches at most one of these, so the order does not change the result; a
    // text entry fails all six.
    return firstOf<float>(entry, value) || firstOf<double>(entry, value) ||
           firstOf<unsigned short>(entry, value) || firstOf<unsigned int>(entry, value) ||
           firstOf<short>(entry, value) || firstOf<int>(entry, value);
}

// The first value of a SHORT or LONG entry, 0 for anything else.
uint32_t firstUnsigned(const TiffTagEntry* entry) {
    double value = 0;
    if (entry == nullptr) return 0;
    if (entry->type() == TiffType::Short && firstOf<unsigned short>(entry, value))
        return static_cast<uint32_t>(value);
    if (entry->type() == TiffType::Long && firstOf<unsigned int>(entry, value))
        return static_cast<uint32_t>(value);
    return 0;
}

bool isOneValue(const TiffTagEntry* entry, uint16_t type) {
    return entry != nullptr && entry->type() == type && entry->count() == 1;
}

// Copies an ASCII entry into a NUL-terminated field; false when there is none.
bool copyAscii(const TiffTagEntry* entry, char* field, size_t size) {
    auto* text = dynamic_cast<const TiffTagEntryT<std::string>*>(entry);
    if (text == nullptr) return false;
    const std::string& value = text->value();
    // The shortest of three limits: the string, the field less its NUL, and the first embedded
    // NUL. "AB", NUL, "C" copies two bytes.
    const size_t length = std::min({value.size(), size - 1, std::strlen(value.c_str())});
    std::memcpy(field, value.data(), length);
    std::memset(field + length, 0, size - length);
    return true;
}

std::string upperText(const char* field, size_t size, size_t limit) {
    const size_t length = strnlen(field, std::min(size, limit));
    std::string text(field, length);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

void readCompressedBits(ExifRecord& record, const TiffTagEntry* entry) {
    double v = 0;
    if (!tagReal(entry, v)) return;
    // Values between 0 and 1 are scaled by 8 and the others truncated: 0.5 gives 4, 1.0 gives 1
    // and 4.7 gives 4.
    record.compressedBitsPerPixel = (v > 0.0 && v < 1.0) ? toInt32(8.0 * v) : toInt32(v);
    record.compressedBitsPerPixelValid = 1;
}

// An integer entry into a value and its valid flag.
void readInteger(const TiffDirectory& dir, uint32_t number, int32_t& value, uint8_t& valid) {
    const TiffTagEntry* entry = dir.findTag(number);
    // A missing tag leaves both value and flag alone, so an earlier reading survives.
    if (entry == nullptr) return;
    value = clampToInt32(tagInteger(entry));
    valid = 1;
}

// ISO speeds written by most makers in units of 1/200 below 50 (a make that gives none of
// these names is one of them).
bool scalesSmallIso(std::string_view make) {
    if (make.empty()) return false;
    // The match is case sensitive and the make arrives as stored, whereas readMakerNotes compares
    // in upper case.
    for (std::string_view name : {"Apple", "samsung", "SIGMA", "SONY", "NIKON"})
        if (contains(make, name)) return false;
    return true;
}

// Tells readExifDirectory whether the standard Sharpness tag may still be read.
struct MakerNoteResults {
    bool sharpnessFromNotes = false;  // the notes gave a sharpness (or answered "automatic")
};

// The maker notes of the EXIF directory, by the camera's make.
MakerNoteResults readMakerNotes(ExifRecord& record, const TiffDirectory& exif) {
    MakerNoteResults results;
    const TiffTagEntry* entry = exif.findTag(TiffTag::MakerNote);
    auto* bytes = dynamic_cast<const TiffTagEntryT<std::vector<char>>*>(entry);
    // A null cast also covers a missing entry. An offset of 0 counts as no note.
    if (bytes == nullptr || entry->type() != TiffType::Undefined || exif.makerNoteOffset() == 0)
        return results;
    exif_notes::MakerNote note;
    note.bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->value().data()),
                                          bytes->value().size());
    note.streamOffset = exif.makerNoteOffset();
    note.bigEndian = exif.handle() != nullptr && exif.handle()->bigEndian();

    const std::string make = upperText(record.make, sizeof record.make, kMakeCompared);
    const std::string model = upperText(record.model, sizeof record.model, sizeof record.model);
    const bool exposureIndex = record.exposureIndexValid != 0;
    // A note that cannot be parsed gives nothing; the rest of the record stays.
    try {
        // Canon's note only fills a gap: it is consulted when neither an ISO nor an exposure index
        // is known.
        if (contains(make, "CANON") && !record.isoValid && !exposureIndex) {
            if (const int32_t iso = exif_notes::canonIso(note)) record.setIso(iso);
        }
        if (contains(make, "NIKON")) {
            const exif_notes::NikonNotes nikon = exif_notes::nikonNotes(note, model);
            if (!exposureIndex) {
                // A speed above 65535 replaces even a valid ISO, because a 16-bit tag cannot hold
                // it: 102400 wins over an earlier ISO, while 800 is used only if there was none.
                if (nikon.iso > static_cast<int32_t>(kIsoUnknown) || (nikon.iso != 0 && !record.isoValid))
                    record.setIso(nikon.iso);
            }
            if (nikon.sharpnessFound) {
                // Set for a negative sharpness too: that is stored as not valid, and the standard
                // tag must not fill it in again.
                results.sharpnessFromNotes = true;
                record.sharpness = nikon.sharpness;
                record.sharpnessValid = nikon.sharpness >= 0 ? 1 : 0;
            }
            record.noiseReduction = nikon.noiseReductionFound ? nikon.noiseReduction : -1;
            record.noiseReductionValid = nikon.noiseReductionFound ? 1 : 0;
        }
        // Unlike Canon's, the Casio and Pentax notes are used even when an ISO is already valid; a
        // 0 changes nothing.
        if (contains(make, "CASIO") && !exposureIndex) {
            if (const int32_t iso = exif_notes::casioIso(note)) record.setIso(iso);
        }
        if ((contains(make, "PENTAX") || contains(make, "ASAHI")) && !exposureIndex) {
            if (const int32_t iso = exif_notes::pentaxIso(note)) record.setIso(iso);
        }
    } catch (const std::exception&) {
    }
    return results;
}

void readIso(ExifRecord& record, const TiffDirectory& exif) {
    const TiffTagEntry* iso = exif.findTag(tag::Iso);
    uint32_t value = firstUnsigned(iso);
    if (value != 0 && value != kIsoUnknown) {
        // A make outside the excluded names turns 2 into 400 and 49 into 9800; 50 and above pass
        // unchanged.
        if (value <= 49 && scalesSmallIso(std::string_view(record.make, strnlen(record.make, sizeof record.make))))
            value *= 200;
        record.setIso(clampToInt32(value));
    }
    if (record.isoValid) return;
    const TiffTagEntry* type = exif.findTag(tag::SensitivityType);
    const TiffTagEntry* sos = exif.findTag(tag::StandardOutputSensitivity);
    const TiffTagEntry* rei = exif.findTag(tag::RecommendedExposureIndex);
    // Sensitivity type 1 means standard output sensitivity in EXIF. Otherwise the recommended
    // index counts only above 65535, the speeds a 16-bit ISO tag cannot express: 102400 is taken,
    // 800 is not.
    if (isOneValue(type, TiffType::Short) && tagInteger(type) == 1 && isOneValue(sos, TiffType::Long) &&
        tagInteger(sos) != 0) {
        record.setIso(clampToInt32(tagInteger(sos)));
    } else if (isOneValue(rei, TiffType::Long) && tagInteger(rei) > kIsoUnknown) {
        record.setIso(clampToInt32(tagInteger(rei)));
    }
}

void readExifDirectory(ExifRecord& record, const TiffDirectory& exif) {
    record.exifDirectoryPresent = 1;
    // The main directory was read first, so the sizes here only fill in a width or height that is
    // still 0.
    if (record.width == 0 && exif.hasTag(tag::PixelXDimension))
        record.width = clampToInt32(tagInteger(exif.findTag(tag::PixelXDimension)));
    if (record.height == 0 && exif.hasTag(tag::PixelYDimension))
        record.height = clampToInt32(tagInteger(exif.findTag(tag::PixelYDimension)));

    double v = 0;
    float exposure = 0.0f;
    // A missing, zero or negative time falls back to the shutter speed, a base-2 logarithm: 7
    // gives 2^-7 = 1/128 s.
    if (tagReal(exif.findTag(tag::ExposureTime), v) && v > 0.0)
        exposure = static_cast<float>(v);
    else if (tagReal(exif.findTag(tag::ShutterSpeedValue), v))
        exposure = static_cast<float>(std::exp2(-v));
    // Extreme shutter values overflow to infinity or underflow to 0 and are dropped here.
    if (exposure > 0.0f && std::isfinite(exposure)) {
        record.exposureTime = exposure;
        record.exposureTimeValid = 1;
        record.hasData = 1;
    }

    if (tagReal(exif.findTag(tag::ExposureIndex), v)) {
        // Rounded first, because toInt32 truncates: 199.6 becomes 200.
        record.exposureIndex = toInt32(std::nearbyint(v));
        record.exposureIndexValid = 1;
        record.hasData = 1;
    }

    readIso(record, exif);
    const MakerNoteResults notes = readMakerNotes(record, exif);

    readInteger(exif, tag::ExposureProgram, record.exposureProgram, record.exposureProgramValid);
    readInteger(exif, tag::LightSource, record.lightSource, record.lightSourceValid);
    readInteger(exif, tag::MeteringMode, record.meteringMode, record.meteringModeValid);
    if (const TiffTagEntry* flash = exif.findTag(tag::Flash)) {
        // Any of the low three bits counts as fired: 25 & 7 = 1 gives 1, 24 & 7 = 0 gives 0.
        record.flashFired = (tagInteger(flash) & 7) != 0 ? 1 : 0;
        record.flashValid = 1;
    }
    // The f-number is 2^(v/2): 4 gives f/4 and 6 gives f/8. The limit keeps it below 2^6 = 64.
    if (tagReal(exif.findTag(tag::ApertureValue), v) && v < 12.0) {
        record.fNumber = static_cast<float>(std::exp2(v / 2.0));
        record.fNumberValid = 1;
    }
    if (!notes.sharpnessFromNotes)
        readInteger(exif, tag::Sharpness, record.sharpness, record.sharpnessValid);
    readInteger(exif, tag::Contrast, record.contrast, record.contrastValid);
    readInteger(exif, tag::Saturation, record.saturation, record.saturationValid);
    readCompressedBits(record, exif.findTag(tag::CompressedBitsPerPixel));
}

}  // namespace

// Goes by the stored type and the held class, and takes single values only: a list, text or real
// entry gives 0, as a missing one does. A caller that must tell these apart has to test the entry
// itself. The 64-bit result holds the whole signed and unsigned 32-bit ranges.
int64_t tagInteger(const TiffTagEntry* entry) {
    if (entry == nullptr) return 0;
    switch (entry->type()) {
        case TiffType::Short:
            if (auto* v = dynamic_cast<const TiffTagEntryT<unsigned short>*>(entry)) return v->value();
            break;
        case TiffType::Long:
            // SHORT values of the geometry tags are held as LONG.
            if (auto* v = dynamic_cast<const TiffTagEntryT<unsigned int>*>(entry)) return v->value();
            break;
        case TiffType::SShort:
            if (auto* v = dynamic_cast<const TiffTagEntryT<short>*>(entry)) return v->value();
            break;
        case TiffType::SLong:
            if (auto* v = dynamic_cast<const TiffTagEntryT<int>*>(entry)) return v->value();
            break;
        default: break;
    }
    return 0;
}

void readExif(ExifRecord& record, const TiffDirectory* dir) {
    if (dir == nullptr) return;
    if (copyAscii(dir->findTag(TiffTag::Make), record.make, sizeof record.make)) record.hasData = 1;
    if (copyAscii(dir->findTag(tag::Model), record.model, sizeof record.model)) record.hasData = 1;
    if (copyAscii(dir->findTag(tag::Software), record.software, sizeof record.software))
        record.hasData = 1;

    if (const TiffTagEntry* orientation = dir->findTag(TiffTag::Orientation)) {
        const int64_t v = tagInteger(orientation);
        // A present but unusable orientation resets the field to 0 and clears its flag, while a
        // missing tag changes nothing.
        const bool valid = v >= 1 && v <= 8 &&
                           (orientation->type() == TiffType::Short || orientation->type() == TiffType::Long);
        record.orientation = valid ? static_cast<int32_t>(v) : 0;
        record.orientationValid = valid ? 1 : 0;
    }
    readCompressedBits(record, dir->findTag(tag::CompressedBitsPerPixel));
    if (record.width == 0 && dir->hasTag(TiffTag::ImageWidth))
        record.width = clampToInt32(tagInteger(dir->findTag(TiffTag::ImageWidth)));
    if (record.height == 0 && dir->hasTag(TiffTag::ImageLength))
        record.height = clampToInt32(tagInteger(dir->findTag(TiffTag::ImageLength)));

    if (dir->hasTag(TiffTag::XResolution) && dir->hasTag(TiffTag::YResolution)) {
        try {
            // Both values are read into locals before the record changes, so a throw on either
            // leaves the pair untouched.
            float x = dir->xResolution();
            float y = dir->yResolution();
            // Unit 3 is per centimetre; 100 per centimetre becomes 254 per inch.
            if (tagInteger(dir->findTag(TiffTag::ResolutionUnit)) == 3) {
                x = static_cast<float>(x * kCentimetresPerInch);
                y = static_cast<float>(y * kCentimetresPerInch);
            }
            record.xResolution = x;
            record.yResolution = y;
            record.hasData = 1;
        } catch (const TiffError&) {
            // Resolution values of another class: the resolution is skipped.
        }
    }

    // Comes after make, model and size, which the code for the EXIF directory uses.
    if (const TiffDirectory* exif = dir->subDirectory(TiffTag::ExifIFD, 0))
        readExifDirectory(record, *exif);

    // Runs last so that compression 1, uncompressed data, overrides a bits-per-pixel value from
    // either directory.
    if (const TiffTagEntry* compression = dir->findTag(TiffTag::Compression);
        compression != nullptr && tagInteger(compression) == 1) {
        record.compressedBitsPerPixel = ExifRecord::kUncompressed;
        record.compressedBitsPerPixelValid = 1;
    }
}

std::unique_ptr<TiffImageFile> openExifBlock(std::span<const uint8_t> block) {
    static constexpr uint8_t kSignature[5] = {'E', 'x', 'i', 'f', 0};
    constexpr size_t kStreamStart = 6;
    // At least one byte must follow the six-byte prefix. Only five bytes are compared, so the
    // sixth may hold any value.
    if (block.size() <= kStreamStart || std::memcmp(block.data(), kSignature, sizeof kSignature) != 0)
        return nullptr;
    const size_t size = block.size() - kStreamStart;
    if (size > static_cast<size_t>(INT32_MAX)) return nullptr;
    auto file = std::make_unique<TiffImageFile>();
    try {
        // Opened for reading only: the library never writes to the block.
        file->openMemory(const_cast<uint8_t*>(block.data() + kStreamStart), static_cast<int32_t>(size), "r");
    } catch (const TiffError&) {
        return nullptr;
    }
    return file;
}

int32_t writeExifStream(const ImageIO& image, std::span<uint8_t> buffer) {
    if (buffer.empty() || buffer.size() > static_cast<size_t>(INT32_MAX)) return 0;
    try {
        // The camera data of the source file.
        std::unique_ptr<TiffImageFile> jpegExif;
        // May point into jpegExif, which is declared outside the branches to stay open until the
        // tags are copied.
        const TiffDirectory* source = nullptr;
        if (image.fileType() == ImageFileType::Tiff) {
            source = image.tiffDirectory();
        } else if (image.fileType() == ImageFileType::Jpeg) {
            // 0xE1 is the APP1 marker, which carries EXIF data; openExifBlock answers null for an
            // APP1 block with another signature.
            if (const JpegMarker* app1 = image.findMarker(0xE1)) {
                jpegExif = openExifBlock(app1->data());
                if (jpegExif) source = jpegExif->directory(0);
            }
        }
        if (source == nullptr) return 0;

        TiffImageFile stream;
        stream.openMemory(buffer.data(), static_cast<int32_t>(buffer.size()), "w");
        TiffDirectory* dir = stream.addDirectory();
        dir->copyTagsFrom(*source);

        const ExifRecord& record = image.exif();
        // Compression 1 makes readExif set kUncompressed again when the stream is read back.
        if (record.compressedBitsPerPixelValid && record.compressedBitsPerPixel == ExifRecord::kUncompressed)
            dir->setTag(TiffTagEntryT<unsigned short>(TiffTag::Compression, TiffType::Short, 1, 1));
        // Carries over a speed the copied ISO tag cannot give, such as one from the maker notes.
        // It is added only without an exposure index, and when the tag is missing or the speed is
        // above 65535; 102400 needs LONG, which firstUnsigned accepts.
        if (TiffDirectory* exif = dir->subDirectory(TiffTag::ExifIFD, 0);
            exif != nullptr && record.isoValid && record.iso > 0 && !exif->hasTag(tag::ExposureIndex) &&
            (!exif->hasTag(tag::Iso) || record.iso > static_cast<int32_t>(kIsoUnknown))) {
            exif->setTag(TiffTagEntryT<unsigned int>(tag::Iso, TiffType::Long, 1,
                                                     static_cast<unsigned int>(record.iso)));
        }
        int32_t size = 0;
        stream.close(&size);
        return size;
    } catch (const std::exception&) {
        // Among others TiffError 4003: the stream does not fit the buffer.
        return 0;
    }
}

void readExifStream(ExifRecord& record, const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) return;
    try {
        TiffImageFile file;
        // Opened for reading only: the library never writes to the data.
        file.openMemory(const_cast<uint8_t*>(data), static_cast<int32_t>(size), "r");
        // A failure partway keeps the fields filled so far, and the record is not cleared
        // beforehand.
        readExif(record, file.directory(0));
    } catch (const std::exception&) {
    }
}

}  // namespace brelka
