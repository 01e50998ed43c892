/*
 * Reads the first directory of a TIFF file into an ImageIO, either with its pixels or as a header
 * description. readTiff copies the tags to the image and has checkLayout turn them into a Layout
 * that the later steps share. For pixels, stripImage checks the sizes before memory is allocated,
 * then readPixels fetches scanlines and the split functions spread their samples over the planes.
 * A helper that rejects the file throws a Refusal, which readTiff turns into a result code after
 * clearing the image.
 */
#include "engine/core/tiff_reader.h"

#include "engine/core/exif.h"
#include "engine/core/image_io.h"
#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_image.h"
#include "engine/tiff/tiff_image_file.h"
#include "engine/tiff/tiff_tags.h"
#include "engine/tiff/tiff_types.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace brelka {

namespace {

constexpr uint32_t kImageSourceDataTag = 37724;
// ImageSourceData of at least this many bytes holds layers.
constexpr uint32_t kLayeredDataBytes = 128;
// PackBits codes at most 128 bytes in 2.
constexpr uint64_t kPackBitsMaxExpansion = 64;
constexpr float kFloatGammaExponent = 0.45454544f;  // 1 / 2.2
constexpr double kCentimetresPerInch = 2.54;

// A refused file, carrying its result code.
struct Refusal {
    uint32_t result;
};

// Ends the read from any call depth; the handler is in readTiff, so call this only from code that
// runs inside its try block.
[[noreturn]] void refuse(uint32_t result) { throw Refusal{result}; }

enum class Photometric : uint16_t { WhiteIsZero = 0, BlackIsZero = 1, Rgb = 2 };

// Tag values as checkLayout accepted them: samples is 1 or 2 for grey files and 3 or 4 for RGB,
// and extra is set for the even counts.
struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    ImageBitDepth depth = ImageBitDepth::UInt8;
    uint16_t samples = 1;
    bool mono = true;
    bool extra = false;    // a fourth plane for the extra sample
    bool planar = false;
    bool whiteIsZero = false;
};

// 32-bit float samples on the 0..255 scale with gamma 1/2.2, sign kept.
inline float floatToScale(float v) {
    // The power is taken of the magnitude, because std::pow gives NaN for a negative base with a
    // fractional exponent. So 1 becomes 255, 0.5 about 186 and -0.5 about -186.
    return v > 0.0f ? 255.0f * std::pow(v, kFloatGammaExponent)
                    : -255.0f * std::pow(-v, kFloatGammaExponent);
}

// Chunky scanline of `samples` interleaved samples to the image's planes. `invert` applies
// WhiteIsZero to the grey sample; an extra sample is stored as it is.
template <typename T>
void splitIntegerRow(const T* in, uint32_t width, uint16_t samples, T* const* out, bool invert) {
    // The largest value of T, 255 or 65535; the complement is computed on a promoted int, hence
    // the cast back.
    constexpr T kMax = static_cast<T>(~T{0});
    // With two samples only the first is a colour, so the extra one at index 1 is not flipped;
    // with four, index 3 is spared.
    const int colours = samples >= 3 ? 3 : 1;
    for (int c = 0; c < samples; ++c) {
        T* dst = out[c];
        const T* src = in + c;
        const bool flip = invert && c < colours;
        // A lone sample is already contiguous, so the row is copied whole; flipped or interleaved
        // samples need the loops below.
        if (samples == 1 && !flip) {
            std::memcpy(dst, in, sizeof(T) * width);
            continue;
        }
        uint32_t x = 0;
        // Two pixels go per step and the trailing loop takes the last one of an odd width: for
        // width 5, x is 0, 2 and then 4 alone.
        if (flip) {
            for (; x + 2 <= width; x += 2) {
                dst[x] = static_cast<T>(kMax - src[size_t{x} * samples]);
                dst[x + 1] = static_cast<T>(kMax - src[size_t{x + 1} * samples]);
            }
            for (; x < width; ++x) dst[x] = static_cast<T>(kMax - src[size_t{x} * samples]);
        } else {
            for (; x + 2 <= width; x += 2) {
                dst[x] = src[size_t{x} * samples];
                dst[x + 1] = src[size_t{x + 1} * samples];
            }
            for (; x < width; ++x) dst[x] = src[size_t{x} * samples];
        }
    }
}

void splitFloatRow(const float* in, uint32_t width, uint16_t samples, float* const* out, bool invert) {
    const int colours = samples >= 3 ? 3 : 1;
    for (int c = 0; c < samples; ++c) {
        float* dst = out[c];
        const float* src = in + c;
        const bool flip = invert && c < colours;
        for (uint32_t x = 0; x < width; ++x) {
            const float v = floatToScale(src[size_t{x} * samples]);
            // The flip comes after the gamma curve, on the 0..255 scale: a stored 0 becomes 255
            // and a stored 1 becomes 0. An extra sample goes through the curve too but is not
            // flipped.
            dst[x] = flip ? 255.0f - v : v;
        }
    }
}

// The image plane of sample k: colour planes first, the extra sample in the fourth plane
// (also for grey files, whose colour planes are one buffer).
void* planeOfSample(ImageIO& image, const Layout& layout, uint16_t sample) {
    const uint16_t colours = layout.mono ? 1 : 3;
    return sample < colours ? image.plane(sample) : image.fourthPlane();
}

// Throws a Refusal at the first test that fails, so the order of the tests decides which code is
// reported: a layered file that is also compressed gives kImageTiffLayered, not
// kImageTiffCompression.
Layout checkLayout(TiffDirectory& dir) {
    Layout layout;
    layout.width = dir.imageWidth();
    layout.height = dir.imageLength();
    if (layout.width == 0 || layout.height == 0) refuse(kImageTiffFailed);

    if (const TiffTagEntry* source = dir.findTag(kImageSourceDataTag)) {
        // A shorter entry, or one of another type, does not count as layers and the file is read
        // on.
        if (source->type() == TiffType::Undefined && source->count() >= kLayeredDataBytes)
            refuse(kImageTiffLayered);
    }
    if (dir.hasTag(TiffTag::Compression)) {
        const uint16_t compression = dir.compression();
        if (compression != TiffCompression::None && compression != TiffCompression::PackBits)
            refuse(kImageTiffCompression);
    }
    const uint16_t photometric = dir.photometricInterpretation();
    if (photometric > static_cast<uint16_t>(Photometric::Rgb)) refuse(kImageTiffFailed);
    const bool grey = photometric != static_cast<uint16_t>(Photometric::Rgb);

    const std::vector<uint16_t> bits = dir.bitsPerSample();
    if (bits.empty()) refuse(kImageTiffFailed);
    switch (bits.front()) {
        case 8: layout.depth = ImageBitDepth::UInt8; break;
        case 16: layout.depth = ImageBitDepth::UInt16; break;
        case 32: layout.depth = ImageBitDepth::Float; break;
        default: refuse(kImageTiffFailed);
    }

    if (dir.hasTag(TiffTag::SamplesPerPixel)) {
        layout.samples = dir.samplesPerPixel();
    } else {
        // One sample is assumed when the tag is absent, which fits grey files only.
        if (!grey) refuse(kImageTiffSamples);
        layout.samples = 1;
    }
    if (grey ? (layout.samples != 1 && layout.samples != 2)
             : (layout.samples != 3 && layout.samples != 4))
        refuse(kImageTiffSamples);
    layout.mono = grey;
    layout.extra = layout.samples == 2 || layout.samples == 4;
    layout.whiteIsZero = photometric == static_cast<uint16_t>(Photometric::WhiteIsZero);

    const uint16_t planar = dir.planarConfiguration();
    if (planar != 1 && planar != 2) refuse(kImageTiffFailed);
    layout.planar = planar == 2;
    return layout;
}

void readResolution(ImageIO& image, const TiffDirectory& dir) {
    if (!dir.hasTag(TiffTag::XResolution) || !dir.hasTag(TiffTag::YResolution)) return;
    try {
        // Both values are read before the image is touched, so a throw on the second does not
        // leave a half-set pair.
        float x = dir.xResolution();
        float y = dir.yResolution();
        // Unit 3 means pixels per centimetre: 100 per centimetre becomes 254 per inch.
        if (tagInteger(dir.findTag(TiffTag::ResolutionUnit)) == 3) {
            x = static_cast<float>(x * kCentimetresPerInch);
            y = static_cast<float>(y * kCentimetresPerInch);
        }
        image.setResolution(x, y);
    } catch (const TiffError&) {
        // Unreadable resolution values leave the default.
    }
}

// The strip image and its scanline size, checked against the samples each row must hold,
// and the strips' bytes against the image they must code.
TiffStripImage& stripImage(TiffDirectory& dir, const Layout& layout, uint32_t& rowBytes) {
    auto* strips = dynamic_cast<TiffStripImage*>(dir.imageData());
    if (strips == nullptr) refuse(kImageTiffFailed);
    rowBytes = strips->scanlineSize();
    const uint64_t rowSamples = uint64_t{layout.width} * (layout.planar ? 1 : layout.samples);
    const uint64_t needed = rowSamples * static_cast<uint64_t>(bytesPerSample(layout.depth));
    // The split functions read this many bytes from a buffer of rowBytes, so a shorter scanline
    // would be overrun. A chunky 16-bit RGB row of 100 pixels needs 100 * 3 * 2 = 600 bytes.
    if (rowBytes < needed) refuse(kImageTiffFailed);

    // The stored bytes must be able to yield the claimed image, which is tested before readTiff
    // allocates for those dimensions. With PackBits, 1000 stored bytes give at most 64000, so 200
    // rows of 600 bytes (120000) are refused.
    uint64_t stored = 0;
    for (uint32_t count : dir.stripByteCounts()) stored += count;
    const uint64_t planes = layout.planar ? layout.samples : 1;
    const uint64_t imageBytes = uint64_t{rowBytes} * layout.height * planes;
    const uint64_t expansion = dir.compression() == TiffCompression::PackBits ? kPackBitsMaxExpansion : 1;
    if (stored * expansion < imageBytes) refuse(kImageTiffFailed);
    return *strips;
}

// T must be the sample type of layout.depth, and the image must already be allocated, since rows
// are written straight into its planes.
template <typename T>
void readPixels(ImageIO& image, TiffStripImage& strips, const Layout& layout, uint32_t rowBytes) {
    std::vector<uint8_t> scanline(rowBytes);
    const size_t width = layout.width;
    // Plane rows lie width samples apart, without padding.
    auto rowOf = [&](void* plane, uint32_t y) { return static_cast<T*>(plane) + y * width; };

    if (layout.planar) {
        for (uint16_t s = 0; s < layout.samples; ++s) {
            void* plane = planeOfSample(image, layout, s);
            // Each plane is split as a one-sample row, which the split functions take for a
            // colour, so the extra plane has to be exempted from inversion here.
            const bool invert = layout.whiteIsZero && s == 0;
            for (uint32_t y = 0; y < layout.height; ++y) {
                // An abort returns normally instead of refusing: later rows stay unwritten, and
                // readTiff still goes on to the file type and exif steps.
                if (image.abortRequested()) return;
                if (strips.readScanline(std::span<uint8_t>(scanline), y, s) != 1)
                    refuse(kImageTiffFailed);
                T* out[1] = {rowOf(plane, y)};
                if constexpr (std::is_same_v<T, float>)
                    splitFloatRow(reinterpret_cast<const float*>(scanline.data()), layout.width, 1,
                                  out, invert);
                else
                    splitIntegerRow(reinterpret_cast<const T*>(scanline.data()), layout.width, 1,
                                    out, invert);
            }
        }
        return;
    }

    // Entries past layout.samples stay null; the split functions touch only the first
    // layout.samples of them.
    void* planes[4] = {};
    for (uint16_t s = 0; s < layout.samples; ++s) planes[s] = planeOfSample(image, layout, s);
    for (uint32_t y = 0; y < layout.height; ++y) {
        if (image.abortRequested()) return;
        if (strips.readScanline(std::span<uint8_t>(scanline), y, 0) != 1) refuse(kImageTiffFailed);
        T* out[4] = {};
        for (uint16_t s = 0; s < layout.samples; ++s) out[s] = rowOf(planes[s], y);
        if constexpr (std::is_same_v<T, float>)
            splitFloatRow(reinterpret_cast<const float*>(scanline.data()), layout.width,
                          layout.samples, out, layout.whiteIsZero);
        else
            splitIntegerRow(reinterpret_cast<const T*>(scanline.data()), layout.width,
                            layout.samples, out, layout.whiteIsZero);
    }
}

}  // namespace

uint32_t readTiff(ImageIO& image, const char* path, bool withPixels) {
    TiffImageFile file;
    try {
        file.open(path, "r");
        TiffDirectory* dir = file.directory(0);
        if (dir == nullptr) refuse(kImageTiffFailed);
        // Tile-organised files cannot be read by scanlines.
        if (file.handle()->flags() & TiffFlags::Tiled) refuse(kImageTiffFailed);

        TiffDirectory* copy = image.newTiffDirectoryCopy();
        copy->copyTagsFrom(*dir);
        // SubIFDs holds offsets into the source file, which mean nothing in a copy of the tags.
        copy->removeTag(TiffTag::SubIFDs);

        const Layout layout = checkLayout(*dir);
        if (withPixels) {
            uint32_t rowBytes = 0;
            TiffStripImage& strips = stripImage(*dir, layout, rowBytes);
            if (!image.Allocate(layout.width, layout.height, layout.depth, layout.mono, layout.extra,
                                /*mayFail=*/true))
                refuse(kImageTiffFailed);
            readResolution(image, *dir);
            switch (layout.depth) {
                case ImageBitDepth::UInt8: readPixels<uint8_t>(image, strips, layout, rowBytes); break;
                case ImageBitDepth::UInt16: readPixels<uint16_t>(image, strips, layout, rowBytes); break;
                case ImageBitDepth::Float: readPixels<float>(image, strips, layout, rowBytes); break;
            }
        } else {
            // The strip checks are not run on this path, so a header can be described for a file
            // whose pixel read would be refused.
            readResolution(image, *dir);
            if (!image.describeHeader(layout.width, layout.height, layout.depth, layout.mono))
                refuse(kImageTiffFailed);
        }

        image.setFileType(ImageFileType::Tiff);
        readExif(image.exif_, dir);
        // The fallback is set after readExif, so a valid value from the file wins.
        if (!image.exif_.compressedBitsPerPixelValid) {
            image.exif_.compressedBitsPerPixel = ExifRecord::kUncompressed;
            image.exif_.compressedBitsPerPixelValid = 1;
        }
        file.close();
        return kImageReadOk;
    } catch (const Refusal& refusal) {
        // Refusal does not derive from std::exception, so it needs this handler of its own to keep
        // its specific code.
        image.clear();
        return refusal.result;
    } catch (const std::exception&) {
        // Other failures, such as std::bad_alloc from the scanline buffer, share the general code.
        image.clear();
        return kImageTiffFailed;
    }
}

}  // namespace brelka
