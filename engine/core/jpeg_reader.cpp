#include "engine/core/jpeg_reader.h"

#include "engine/core/exif.h"
#include "engine/core/image_io.h"
#include "engine/tiff/tiff_image_file.h"
#include "engine/runtime/user_files.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace brelka {

namespace {

// libjpeg's own work memory for one file (the whole-image buffers of progressive files
// above all). A file that needs more fails instead of exhausting the host's memory.
constexpr long kMaxDecoderMemory = 1L << 30;

constexpr double kCentimetresPerInch = 2.54;

// libjpeg's error manager, with the jump back into decodeJpeg. Warnings are not printed.
struct ErrorManager {
    jpeg_error_mgr base;  // first: libjpeg sees a jpeg_error_mgr*
    std::jmp_buf jump;
};

[[noreturn]] void errorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// A file that ends before its image data, or whose coded data end before the frame its
// header claims is complete, is a failed read, not a frame padded with made-up rows (a
// small file claiming a huge frame would otherwise be decoded row by row into gigabytes).
void emitMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) errorExit(info);
    ++info->err->num_warnings;
}

void outputMessage(j_common_ptr) {}

// The decompressor and its file, released on every way out.
struct Decoder {
    Decoder() { std::memset(static_cast<void*>(&info), 0, sizeof info); }
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
        if (file != nullptr) std::fclose(file);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    jpeg_decompress_struct info;
    ErrorManager error;
    std::FILE* file = nullptr;
    bool created = false;
};

struct DecodeResult {
    bool ok = false;
    bool mono = false;
    uint32_t width = 0;  // of the file (header-only reads)
    uint32_t height = 0;
};

// Every libjpeg call of a read. Between the jump point and a libjpeg call no object with
// a destructor is alive in this frame, so the error exit may jump back here.
DecodeResult decodeJpeg(Decoder& decoder, ImageIO& image, std::vector<JpegMarker>& markers,
                        bool reduced, bool withPixels, float& xResolution, float& yResolution) {
    jpeg_decompress_struct& info = decoder.info;
    if (setjmp(decoder.error.jump) != 0) return {};

    info.err = jpeg_std_error(&decoder.error.base);
    decoder.error.base.error_exit = errorExit;
    decoder.error.base.emit_message = emitMessage;
    decoder.error.base.output_message = outputMessage;
    decoder.created = true;
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_stdio_src(&info, decoder.file);
    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    for (int n = 0; n < 16; ++n) jpeg_save_markers(&info, JPEG_APP0 + n, 0xFFFF);
    jpeg_read_header(&info, TRUE);

    markers.clear();
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr && markers.size() < ImageIO::kMaxMarkers;
         m = m->next) {
        markers.emplace_back(static_cast<uint8_t>(m->marker),
                             std::span<const uint8_t>(m->data, m->data_length));
    }

    if (info.image_width == 0 || info.image_height == 0) return {};
    if (info.num_components != 1 && info.num_components != 3) return {};
    const bool mono = info.num_components == 1;

    xResolution = ImageIO::kDefaultResolution;
    yResolution = ImageIO::kDefaultResolution;
    // A density of 0 is not a resolution; such a header keeps the default.
    if (info.saw_JFIF_marker && info.X_density != 0 && info.Y_density != 0) {
        if (info.density_unit == 1) {
            xResolution = info.X_density;
            yResolution = info.Y_density;
        } else if (info.density_unit == 2) {
            xResolution = static_cast<float>(info.X_density * kCentimetresPerInch);
            yResolution = static_cast<float>(info.Y_density * kCentimetresPerInch);
        }
    }

    if (!withPixels) return {true, mono, info.image_width, info.image_height};

    if (reduced) {
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
        info.do_block_smoothing = FALSE;
        info.scale_num = 1;
        info.scale_denom = static_cast<unsigned int>(jpegReducedScale(info.image_width));
    }
    jpeg_start_decompress(&info);
    const int components = mono ? 1 : 3;
    if (info.output_components != components || info.output_width == 0 || info.output_height == 0)
        return {};
    // A frame too large for memory fails the read rather than the host.
    if (!image.Allocate(info.output_width, info.output_height, ImageBitDepth::UInt8, mono, false,
                        /*mayFail=*/true))
        return {};

    const size_t width = info.output_width;
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(width * components), 1);
    auto* plane0 = image.planeAs<uint8_t>(0);
    auto* plane1 = image.planeAs<uint8_t>(1);
    auto* plane2 = image.planeAs<uint8_t>(2);
    bool stopped = false;
    while (info.output_scanline < info.output_height) {
        if (image.abortRequested()) {
            jpeg_abort_decompress(&info);
            stopped = true;
            break;
        }
        const size_t y = info.output_scanline;
        if (jpeg_read_scanlines(&info, row, 1) != 1) return {};
        const JSAMPLE* in = row[0];
        if (mono) {
            // The planes of a mono image are one buffer.
            std::memcpy(plane1 + y * width, in, width);
        } else {
            uint8_t* r = plane0 + y * width;
            uint8_t* g = plane1 + y * width;
            uint8_t* b = plane2 + y * width;
            for (size_t x = 0; x < width; ++x) {
                r[x] = in[3 * x];
                g[x] = in[3 * x + 1];
                b[x] = in[3 * x + 2];
            }
        }
    }
    if (!stopped) jpeg_finish_decompress(&info);
    return {true, mono, info.output_width, info.output_height};
}

}  // namespace

int jpegReducedScale(uint32_t width) {
    if (width <= 1025) return 1;
    if (width <= 2051) return 2;
    if (width <= 4103) return 4;
    return 8;
}

uint32_t readJpeg(ImageIO& image, const char* path, bool reduced, bool withPixels) {
    bool ok = false;
    float xResolution = ImageIO::kDefaultResolution;
    float yResolution = ImageIO::kDefaultResolution;
    try {
        Decoder decoder;
        decoder.file = openUserFileStream(path);
        if (decoder.file != nullptr) {
            const DecodeResult result = decodeJpeg(decoder, image, image.markers_, reduced,
                                                   withPixels, xResolution, yResolution);
            ok = result.ok && (withPixels || image.describeHeader(result.width, result.height,
                                                                   ImageBitDepth::UInt8, result.mono));
        }
    } catch (const std::exception&) {
        ok = false;  // no memory for the markers
    }
    if (!ok) {
        image.clear();
        return kImageJpegFailed;
    }
    image.setFileType(ImageFileType::Jpeg);
    image.setResolution(xResolution, yResolution);

    // The camera data of an APP1 "Exif" block; a broken block leaves the record as it is.
    if (const JpegMarker* app1 = image.findMarker(JPEG_APP0 + 1)) {
        try {
            if (std::unique_ptr<TiffImageFile> exif = openExifBlock(app1->data())) {
                readExif(image.exif_, exif->directory(0));
                const ExifRecord& record = image.exif_;
                if (record.xResolution != 0.0f && record.yResolution != 0.0f)
                    image.setResolution(record.xResolution, record.yResolution);
            }
        } catch (const std::exception&) {
        }
    }
    return kImageReadOk;
}

}  // namespace brelka
