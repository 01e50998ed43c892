/*
 * Moves frames row by row between interleaved host layers and planar images. Both public functions
 * settle sizes, row pitch and alignment first, collect the plane pointers and stride in a small
 * struct, and hand the rows to ZkParallelFor, where the bit depth picks one of three row
 * functions. The row functions check no bounds themselves and rely on what was settled before the
 * loop. For float images CopyAEToImage stores the gamma as a label, and CopyImageRectToAE reads
 * that label to choose the matching inverse.
 */
#include "host/frame_copy.h"

#include "engine/core/image.h"
#include "engine/runtime/parallel_for.h"
#include "engine/runtime/thread_counts.h"
#include "engine/core/sample_convert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace brelka {
namespace {

constexpr int kChannels = 4;
// 1 / 255: float samples back to the host's 0..1 scale.
constexpr float kToHostScale = 0.003921569f;
constexpr float kFromHostScale = 255.0f;
// Host 16-bit samples run 0..32768; the image's 0..65535.
constexpr uint16_t kHostWordMax = 32767;
// Pixels per step of the image-to-host rows, whose kept alpha values wait on the stack.
constexpr int64_t kChunk = 256;

// Both directions ask this one function, so a label that selects the signed root on the way in
// also selects the signed square on the way out.
inline bool signedRootFor(ImageGamma gamma) { return gamma != ImageGamma::AsDelivered; }

// A host row of `pixels` pixels of `sampleBytes` samples starting at `base` + row * rowbytes.
template <class Sample>
inline Sample* hostRow(void* base, int64_t rowbytes, int64_t row) {
    // The offset is counted in bytes and is signed: with rowbytes -16, row 2 starts 32 bytes
    // before base.
    return reinterpret_cast<Sample*>(static_cast<unsigned char*>(base) + row * rowbytes);
}
template <class Sample>
inline const Sample* hostRow(const void* base, int64_t rowbytes, int64_t row) {
    return reinterpret_cast<const Sample*>(static_cast<const unsigned char*>(base) + row * rowbytes);
}

// Pixel rows are read through their sample type, so the rows must be aligned to it.
bool alignedRows(const void* base, int64_t rowbytes, int64_t alignment) {
    // A negative rowbytes works here too, because the remainder of a multiple is 0 for either
    // sign.
    return reinterpret_cast<uintptr_t>(base) % uintptr_t(alignment) == 0 && rowbytes % alignment == 0;
}

// The sample size the host rows are read or written with: 8-bit pixels as one 32-bit word.
int64_t hostAlignment(ImageBitDepth depth) { return depth == ImageBitDepth::UInt16 ? 2 : 4; }

// ---- host to image -------------------------------------------------------------------

struct ToImagePlanes {
    void* red;
    void* green;
    void* blue;
    void* alpha;
    int64_t stride;  // samples per image row
};

template <class Sample>
inline Sample* planeRow(void* plane, int64_t stride, int64_t row) {
    // Unlike hostRow, the stride counts samples of the type, not bytes.
    return static_cast<Sample*>(plane) + row * stride;
}

void rowToImage8(const void* src, int64_t rowbytes, const ToImagePlanes& p, int64_t row, int64_t count) {
    SplitPixels4x8(hostRow<uint32_t>(src, rowbytes, row), planeRow<uint8_t>(p.alpha, p.stride, row),
                   planeRow<uint8_t>(p.red, p.stride, row), planeRow<uint8_t>(p.green, p.stride, row),
                   planeRow<uint8_t>(p.blue, p.stride, row), count);
}

void rowToImage16(const void* src, int64_t rowbytes, const ToImagePlanes& p, int64_t row, int64_t count) {
    const uint16_t* in = hostRow<uint16_t>(src, rowbytes, row);
    uint16_t* planes[kChannels] = {planeRow<uint16_t>(p.alpha, p.stride, row), planeRow<uint16_t>(p.red, p.stride, row),
                                   planeRow<uint16_t>(p.green, p.stride, row),
                                   planeRow<uint16_t>(p.blue, p.stride, row)};
    for (int c = 0; c < kChannels; ++c) {
        uint16_t* out = planes[c];
        for (int64_t i = 0; i < count; ++i) {
            // The cap has to come before the doubling: a host value of 32768 would become 65536
            // and wrap to 0 in 16 bits, turning full intensity into black. With the cap, 32767 and
            // 32768 both give 65534.
            out[i] = static_cast<uint16_t>(std::min(in[kChannels * i + c], kHostWordMax) * 2);
        }
    }
}

// With signedRoot a colour sample of 0.25 becomes 0.5 * 255 = 127.5, and -0.25 becomes -127.5;
// without it 0.25 becomes 63.75.
void rowToImageFloat(const void* src, int64_t rowbytes, const ToImagePlanes& p, int64_t row, int64_t count,
                     bool signedRoot) {
    SplitPixels4xFloat(hostRow<float>(src, rowbytes, row), planeRow<float>(p.alpha, p.stride, row),
                       planeRow<float>(p.red, p.stride, row), planeRow<float>(p.green, p.stride, row),
                       planeRow<float>(p.blue, p.stride, row), signedRoot, kFromHostScale, count);
}

// ---- image to host -------------------------------------------------------------------

struct FromImagePlanes {
    const void* red;
    const void* green;
    const void* blue;
    const void* alpha;  // null: the destination keeps its alpha
    int64_t stride;     // samples per image row
    // Top left corner of the rectangle in image samples; sourceRow adds it, while the host side
    // starts at row 0.
    int64_t x;
    int64_t y;
};

// The same stride and offset serve the three colour planes and the alpha plane, so an alpha plane
// from another image must have the same width.
template <class Sample>
inline const Sample* sourceRow(const void* plane, const FromImagePlanes& p, int64_t row) {
    return static_cast<const Sample*>(plane) + (p.y + row) * p.stride + p.x;
}

void rowToHost8(void* dst, int64_t rowbytes, const FromImagePlanes& p, int64_t row, int64_t count) {
    uint32_t* out = hostRow<uint32_t>(dst, rowbytes, row);
    const uint8_t* red = sourceRow<uint8_t>(p.red, p, row);
    const uint8_t* green = sourceRow<uint8_t>(p.green, p, row);
    const uint8_t* blue = sourceRow<uint8_t>(p.blue, p, row);
    if (p.alpha) {
        MergePixels4x8(sourceRow<uint8_t>(p.alpha, p, row), red, green, blue, out, count);
        return;
    }
    // The merge writes whole pixels, so the destination's alpha is read out first and fed back in
    // as the alpha source. The fixed buffer is why the row goes in pieces: 600 pixels are done as
    // 256, 256 and 88.
    uint8_t kept[kChunk];
    for (int64_t start = 0; start < count; start += kChunk) {
        const int64_t n = std::min(kChunk, count - start);
        // Alpha is the first byte in memory, which is the low byte of a little-endian word: alpha
        // 0x80, red 0x10, green 0x20 and blue 0x30 load as 0x30201080, and the cast keeps 0x80.
        for (int64_t i = 0; i < n; ++i) kept[i] = static_cast<uint8_t>(out[start + i]);
        MergePixels4x8(kept, red + start, green + start, blue + start, out + start, n);
    }
}

void rowToHost16(void* dst, int64_t rowbytes, const FromImagePlanes& p, int64_t row, int64_t count) {
    uint16_t* out = hostRow<uint16_t>(dst, rowbytes, row);
    const uint16_t* planes[kChannels] = {p.alpha ? sourceRow<uint16_t>(p.alpha, p, row) : nullptr,
                                         sourceRow<uint16_t>(p.red, p, row), sourceRow<uint16_t>(p.green, p, row),
                                         sourceRow<uint16_t>(p.blue, p, row)};
    for (int c = 0; c < kChannels; ++c) {
        const uint16_t* in = planes[c];
        // Channels are written one at a time, so skipping a null alpha plane leaves the
        // destination's alpha as it was, without a buffer.
        if (!in) continue;
        // Halving undoes the doubling of rowToImage16 exactly for host values up to 32767; 32768
        // comes back as 32767 because it was capped on the way in.
        for (int64_t i = 0; i < count; ++i) out[kChannels * i + c] = static_cast<uint16_t>(in[i] >> 1);
    }
}

void rowToHostFloat(void* dst, int64_t rowbytes, const FromImagePlanes& p, int64_t row, int64_t count,
                    bool signedSquare) {
    float* out = hostRow<float>(dst, rowbytes, row);
    const float* red = sourceRow<float>(p.red, p, row);
    const float* green = sourceRow<float>(p.green, p, row);
    const float* blue = sourceRow<float>(p.blue, p, row);
    if (p.alpha) {
        MergePixels4xFloat(sourceRow<float>(p.alpha, p, row), red, green, blue, out, signedSquare, kToHostScale,
                           count);
        return;
    }
    // The merge converts all four channels; the destination's alpha is put back after it.
    float kept[kChunk];
    for (int64_t start = 0; start < count; start += kChunk) {
        const int64_t n = std::min(kChunk, count - start);
        // out points to single samples here, so the pixel offset is multiplied by four, whereas
        // rowToHost8 steps over whole pixels.
        float* chunk = out + kChannels * start;
        for (int64_t i = 0; i < n; ++i) kept[i] = chunk[kChannels * i];
        // Red also fills the alpha position, just to give the merge a readable row; what it writes
        // there is replaced by the loop below.
        MergePixels4xFloat(red + start, red + start, green + start, blue + start, chunk, signedSquare,
                           kToHostScale, n);
        for (int64_t i = 0; i < n; ++i) chunk[kChannels * i] = kept[i];
    }
}

ImageField fieldLabel(int field) {
    switch (field) {
    case 2: return ImageField::Lower;
    case 1: return ImageField::Upper;
    default: return ImageField::Whole;
    }
}

}  // namespace

FrameCopyStatus CopyAEToImage(const void* src, int64_t srcWidth, int64_t srcHeight, int64_t width, int64_t height,
                              int64_t rowbytes, ImageBitDepth depth, ImageGamma gamma, int field, Image* image,
                              bool pinned) {
    if (!image) return FrameCopyStatus::BadLayer;
    if (!isValidBitDepth(depth)) return FrameCopyStatus::UnknownDepth;
    if (srcWidth < 0 || srcHeight < 0 || width < 0 || height < 0) return FrameCopyStatus::BadLayer;

    // One zero is enough to fall back to the source's size: 640 x 0 asked of a 1920 x 1080 layer
    // gives 1920 x 1080.
    const bool wanted = width != 0 && height != 0;
    const int64_t imageWidth = wanted ? width : srcWidth;
    const int64_t imageHeight = wanted ? height : srcHeight;
    // Source and image are both limits: a 720 x 480 layer into a 640 x 576 image copies 640 x 480
    // pixels and leaves 96 rows without a source.
    const int64_t copyWidth = std::min(srcWidth, imageWidth);
    const int64_t copyHeight = std::min(srcHeight, imageHeight);
    const int64_t pixelBytes = kChannels * bytesPerSample(depth);
    // An empty source needs no pixels, so a null src passes when nothing will be read, and a
    // requested size then gives a cleared image.
    if (copyWidth > 0 && copyHeight > 0) {
        if (!src || std::llabs(rowbytes) < srcWidth * pixelBytes || !alignedRows(src, rowbytes, hostAlignment(depth))) {
            return FrameCopyStatus::BadLayer;
        }
    }

    // Set ahead of Release and Allocate, so the flag changes even when the answer is NothingToCopy
    // or ImageRefused.
    image->SetUsePinnedMemory(pinned);
    if (imageWidth == 0 || imageHeight == 0) {
        return image->Release() ? FrameCopyStatus::NothingToCopy : FrameCopyStatus::ImageRefused;
    }
    if (!image->Allocate(imageWidth, imageHeight, depth, /*mono=*/false, /*withFourthPlane=*/true,
                         /*mayFail=*/true)) {
        return FrameCopyStatus::ImageRefused;
    }
    // Clears the whole image, so it has to run before the rows are copied; afterwards it would
    // erase them.
    if (imageWidth > srcWidth || imageHeight > srcHeight) image->FillZero();

    // The stride is the image's width: plane rows follow one another without padding, an
    // assumption CopyImageRectToAE shares.
    const ToImagePlanes planes{image->plane(0), image->plane(1), image->plane(2), image->fourthPlane(), imageWidth};
    const bool signedRoot = signedRootFor(gamma);
    // The lambda holds references to locals, and the hash below reads the pixels, so all rows must
    // be finished when this call returns.
    ZkParallelFor(copyHeight, renderThreads(), [&](int64_t row) {
        switch (depth) {
        case ImageBitDepth::UInt8: rowToImage8(src, rowbytes, planes, row, copyWidth); break;
        case ImageBitDepth::UInt16: rowToImage16(src, rowbytes, planes, row, copyWidth); break;
        case ImageBitDepth::Float: rowToImageFloat(src, rowbytes, planes, row, copyWidth, signedRoot); break;
        }
    });

    image->LabelField(fieldLabel(field));
    image->LabelGamma(depth == ImageBitDepth::Float ? gamma : ImageGamma::AsDelivered);
    // Hashes are dropped after the pixels are in place, since one taken earlier would describe the
    // old content. The result of ContentHash is not used; the call is made to have the hash
    // computed now.
    image->InvalidateHashes();
    image->ContentHash();
    return FrameCopyStatus::Copied;
}

FrameCopyStatus CopyImageRectToAE(const Image* image, const Image* alphaSource, int64_t x, int64_t y, int64_t width,
                                  int64_t height, void* dst, int64_t rowbytes, int64_t dstHeight, bool copyAlpha) {
    if (!image || !image->allocated()) return FrameCopyStatus::NothingToCopy;
    const ImageBitDepth depth = image->bitDepth();
    if (!isValidBitDepth(depth)) return FrameCopyStatus::UnknownDepth;
    if (width < 0 || height < 0) return FrameCopyStatus::BadLayer;
    // Measures the requested width before any cut to the image: 100 pixels of 16-bit samples need
    // 100 * 2 * 4 = 800 bytes per row, even if the image could supply fewer.
    if (width * bytesPerSample(depth) * kChannels > std::llabs(rowbytes)) return FrameCopyStatus::DestinationTooNarrow;

    // The rectangle is cut to the image and its rows to the destination's.
    if (x < 0 || y < 0 || x >= image->width() || y >= image->height()) return FrameCopyStatus::NothingToCopy;
    // At x = 1900 in an image 1920 wide, a width of 100 is cut to 20 columns.
    const int64_t columns = std::min(width, image->width() - x);
    // A negative dstHeight counts as 0 rows and so ends in NothingToCopy.
    const int64_t rows = std::min({height, image->height() - y, std::max<int64_t>(dstHeight, 0)});
    if (columns <= 0 || rows <= 0) return FrameCopyStatus::NothingToCopy;
    if (!dst || !alignedRows(dst, rowbytes, hostAlignment(depth))) return FrameCopyStatus::BadLayer;

    const void* alpha = nullptr;
    // The widths must be equal because the alpha plane is read with the image's stride; the height
    // only has to reach the last row copied. If a condition fails, alpha stays null and the row
    // functions keep the destination's.
    if (copyAlpha && alphaSource && alphaSource->hasFourthPlane() && alphaSource->bitDepth() == depth &&
        alphaSource->width() == image->width() && alphaSource->height() >= y + rows) {
        alpha = alphaSource->fourthPlane();
    }
    const FromImagePlanes planes{image->plane(0), image->plane(1), image->plane(2), alpha, image->width(), x, y};
    const bool signedSquare = signedRootFor(image->gamma());
    ZkParallelFor(rows, renderThreads(), [&](int64_t row) {
        switch (depth) {
        case ImageBitDepth::UInt8: rowToHost8(dst, rowbytes, planes, row, columns); break;
        case ImageBitDepth::UInt16: rowToHost16(dst, rowbytes, planes, row, columns); break;
        case ImageBitDepth::Float: rowToHostFloat(dst, rowbytes, planes, row, columns, signedSquare); break;
        }
    });
    return FrameCopyStatus::Copied;
}

}  // namespace brelka
