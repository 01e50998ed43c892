/*
 * Moves image planes between host memory and GPU buffers, converts them between stored samples and
 * floats, and copies or mirrors rectangles within device memory. Uploads and downloads first
 * resolve the requested rectangle against the image, then choose a single copy, a pitched
 * rectangle copy, a row loop or a staging buffer; on the device side the rectangle is packed, with
 * no gap between rows. Conversions and device copies run on the kernel set that filterKernelSets()
 * returns as current, after sizes and offsets have been checked. Some host copies may still be
 * running when a call returns, so the staged paths that reuse or read the staging buffer
 * synchronize first.
 */
#include "engine/gpu/gpu_plane_transfers.h"

#include "engine/core/image.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_filter_kernels.h"
#include "engine/gpu/gpu_kernel_set_table.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace brelka {
namespace {

// The conversions and rectangle copies run 256 work items per group.
constexpr uint64_t kTransferThreads = 256;

// A rectangle in samples, already checked against the image. The fields are 64-bit so that
// products such as width * height are formed without 32-bit overflow.
struct Rect {
    int64_t x, y, width, height;
    // True when the rectangle covers the full image, which lets callers use one contiguous copy.
    bool whole;
};

// Turns a requested rectangle into a checked one. A width or height of zero or less selects the
// whole image, whatever x and y hold. Otherwise the rectangle must lie fully inside: for an image
// 100 wide, x = 90 with width 20 ends at 110 and is raised, not clipped.
Rect resolve(const Image& image, const GPUPlaneRect& r, const char* operation) {
    if (r.width <= 0 || r.height <= 0) return {0, 0, image.width(), image.height(), true};
    if (r.x < 0 || r.y < 0 || r.x + r.width > image.width() || r.y + r.height > image.height()) {
        raiseGPUInvariant("Plane rectangle outside the image", operation, 0x6A0C4801,
                          static_cast<uint64_t>(r.x + r.width));
    }
    // A rectangle spelled out by the caller that happens to cover the image also counts as whole,
    // so it takes the same single-copy path as an empty one.
    return {r.x, r.y, r.width, r.height, r.x == 0 && r.y == 0 && r.width == image.width() && r.height == image.height()};
}

// Gives the first byte of a plane, raising when the index is out of range or the plane has no
// memory, so callers can do pointer arithmetic on the result without a check.
const uint8_t* planeBytes(const Image& image, int plane, const char* operation) {
    if (plane < 0 || plane >= image.colourPlaneCount() || image.plane(plane) == nullptr) {
        raiseGPUInvariant("Image plane missing", operation, 0x6A0C4802, static_cast<uint64_t>(plane));
    }
    return static_cast<const uint8_t*>(image.plane(plane));
}

// Narrows a count for the kernels, which take 32-bit arguments. The bound is the signed maximum,
// 2147483647, so an accepted value also fits a signed 32-bit integer.
uint32_t count32(uint64_t n, const char* operation) {
    if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        raiseGPUInvariant("Transfer too large", operation, 0x6A0C4803, n);
    return static_cast<uint32_t>(n);
}

// The element offset of a buffer in units of `unit` bytes (which must divide it).
int64_t unitOffset(const GPUBuffer& buffer, uint64_t unit, const char* operation) {
    // Kernels index from the buffer in elements, so the byte offset has to divide exactly: offset
    // 12 with unit 4 gives element 3, while offset 10 is raised instead of being rounded down.
    const uint64_t bytes = buffer.byteOffset();
    if (bytes % unit != 0) raiseGPUInvariant("Misaligned device plane", operation, 0x6A0C4804, bytes);
    return static_cast<int64_t>(bytes / unit);
}

}  // namespace

// Maps a bit depth code to its sample size: codes 1 and 3 take 2 bytes, code 2 takes 4, and any
// other value, unknown ones included, falls back to 1.
uint64_t gpuBytesPerSample(int32_t bitDepthCode) {
    switch (bitDepthCode) {
        case 1:
        case 3: return 2;
        case 2: return 4;
        default: return 1;
    }
}

// Uploads one plane's rectangle so that its rows lie packed in the destination, which must have
// room for width * height samples from its offset on.
void uploadImagePlane(GPUApi& api, const Image& image, int plane, const GPUBuffer& destination,
                      const GPUPlaneRect& rect) {
    const Rect r = resolve(image, rect, "uploadImagePlane");
    const uint8_t* base = planeBytes(image, plane, "uploadImagePlane");
    const uint64_t bps = static_cast<uint64_t>(image.bytesPerSample());
    const uint64_t rowBytes = static_cast<uint64_t>(r.width) * bps;
    // One copy of rowBytes * height bytes reads the host plane as a contiguous block, so it relies
    // on the image's rows following one another without padding.
    if (r.whole) {
        api.memcpyHtoD(base, destination, rowBytes * static_cast<uint64_t>(r.height));
    } else if (api.supportsRectCopies()) {
        // The horizontal start is given in bytes and the vertical one in rows. The host side steps
        // by the image's row size and the device side by the packed rowBytes.
        api.memcpyHtoDRect(base, static_cast<uint64_t>(r.x) * bps, static_cast<uint64_t>(r.y),
                           static_cast<uint64_t>(image.rowBytes()), destination, 0, 0, rowBytes, rowBytes,
                           static_cast<uint64_t>(r.height));
    } else {
        // Without rectangle copies each row is sent separately. With 2-byte samples, 400-byte
        // image rows, x = 10 and y = 4, the first row is read from byte 4 * 400 + 20 = 1620 and
        // lands at the destination's own offset.
        for (int64_t row = 0; row < r.height; ++row) {
            const uint8_t* source = base + (r.y + row) * image.rowBytes() + r.x * static_cast<int64_t>(bps);
            api.memcpyHtoD(source, destination.buffer, destination.byteOffset() + static_cast<uint64_t>(row) * rowBytes,
                           rowBytes);
        }
    }
}

// Packs the rectangle into the staging buffer on the host, then sends it with one copy. There is
// no wait here, so the caller must leave the staging buffer alone until it has synchronized.
void uploadImagePlaneStaged(GPUApi& api, const Image& image, int plane, const GPUBuffer& destination,
                            std::span<uint8_t> staging, const GPUPlaneRect& rect) {
    const Rect r = resolve(image, rect, "uploadImagePlaneStaged");
    const uint8_t* base = planeBytes(image, plane, "uploadImagePlaneStaged");
    const uint64_t bps = static_cast<uint64_t>(image.bytesPerSample());
    const uint64_t rowBytes = static_cast<uint64_t>(r.width) * bps;
    const uint64_t total = rowBytes * static_cast<uint64_t>(r.height);
    // The check comes before any row is packed, since the loop below writes exactly total bytes.
    if (staging.size() < total) raiseGPUInvariant("Staging buffer too small", "uploadImagePlaneStaged", 0x6A0C4805, total);
    for (int64_t row = 0; row < r.height; ++row)
        std::memcpy(staging.data() + static_cast<uint64_t>(row) * rowBytes,
                    base + (r.y + row) * image.rowBytes() + r.x * static_cast<int64_t>(bps), rowBytes);
    api.memcpyHtoD(staging.data(), destination, total);
}

namespace {

// Fills the second and third planes from the first by device copies, so destination[0] must have
// been uploaded beforehand. The size is that of the packed rectangle, not of the whole image.
void copyMonoPlanes(GPUApi& api, const Image& image, std::span<const GPUBuffer, 3> destination, const Rect& r) {
    const uint64_t bytes = static_cast<uint64_t>(r.width * r.height * image.bytesPerSample());
    api.memcpyDtoD(destination[0], destination[1], bytes);
    api.memcpyDtoD(destination[0], destination[2], bytes);
}

}  // namespace

void uploadImagePlanes(GPUApi& api, const Image& image, std::span<const GPUBuffer, 3> destination,
                       const GPUPlaneRect& rect) {
    // Resolving here rejects a bad rectangle before any plane is sent and supplies the size for
    // the mono copies; uploadImagePlane gets the original rect and resolves it again.
    const Rect r = resolve(image, rect, "uploadImagePlanes");
    for (int p = 0; p < image.colourPlaneCount(); ++p) uploadImagePlane(api, image, p, destination[p], rect);
    if (image.mono()) copyMonoPlanes(api, image, destination, r);
}

// Uploads the planes one after another through a single staging buffer, which therefore needs room
// for one packed plane only.
void uploadImagePlanesStaged(GPUApi& api, const Image& image, std::span<const GPUBuffer, 3> destination,
                             std::span<uint8_t> staging, const GPUPlaneRect& rect) {
    const Rect r = resolve(image, rect, "uploadImagePlanesStaged");
    for (int p = 0; p < image.colourPlaneCount(); ++p) {
        uploadImagePlaneStaged(api, image, p, destination[p], staging, rect);
        // The copy may still read the staging buffer: wait before it is filled again (or
        // handed back).
        api.synchronize();
    }
    if (image.mono()) copyMonoPlanes(api, image, destination, r);
}

// Converts count stored samples per plane to floats, pairing raw[p] with floats[p]; surplus
// entries in the longer span are ignored. Offsets are checked as each plane's turn comes, so a
// misaligned later plane raises after earlier ones have been launched.
void convertInputPlanes(std::span<const GPUBuffer> raw, std::span<const GPUBuffer> floats, ImageBitDepth depth,
                        uint64_t count) {
    if (count == 0) return;
    const char* operation = "convertInputPlanes";
    GPUFilterKernels& set = filterKernelSets().current(operation);
    const GPULaunchDimensions d = launchDimensions(count, kTransferThreads);
    const uint32_t n = count32(count, operation);
    const size_t planes = std::min(raw.size(), floats.size());
    for (size_t p = 0; p < planes; ++p) {
        const GPUBuffer& in = raw[p];
        const int64_t out = unitOffset(floats[p], 4, operation);
        // The depth sets both the kernel and the alignment the raw plane needs: any byte offset
        // for UInt8, an even one for UInt16, a multiple of 4 for Float.
        switch (depth) {
            case ImageBitDepth::UInt8:
                set.bytesToFloats(d.groups, d.local, in.buffer, unitOffset(in, 1, operation), floats[p].buffer, out, n);
                break;
            case ImageBitDepth::UInt16:
                set.wordsToFloats(d.groups, d.local, in.buffer, unitOffset(in, 2, operation), floats[p].buffer, out, n);
                break;
            case ImageBitDepth::Float:
                set.copyFloatsIn(d.groups, d.local, in.buffer, unitOffset(in, 4, operation), floats[p].buffer, out, n);
                break;
        }
    }
}

// The reverse of convertInputPlanes, with the same pairing, zero-count and alignment rules. The
// raw planes must have room for count samples of the given depth.
void convertOutputPlanes(std::span<const GPUBuffer> floats, std::span<const GPUBuffer> raw, ImageBitDepth depth,
                         uint64_t count) {
    if (count == 0) return;
    const char* operation = "convertOutputPlanes";
    GPUFilterKernels& set = filterKernelSets().current(operation);
    const GPULaunchDimensions d = launchDimensions(count, kTransferThreads);
    const uint32_t n = count32(count, operation);
    const size_t planes = std::min(raw.size(), floats.size());
    for (size_t p = 0; p < planes; ++p) {
        const int64_t in = unitOffset(floats[p], 4, operation);
        const GPUBuffer& out = raw[p];
        switch (depth) {
            case ImageBitDepth::UInt8:
                set.floatsToBytes(d.groups, d.local, floats[p].buffer, in, out.buffer, unitOffset(out, 1, operation), n);
                break;
            case ImageBitDepth::UInt16:
                set.floatsToWords(d.groups, d.local, floats[p].buffer, in, out.buffer, unitOffset(out, 2, operation), n);
                break;
            case ImageBitDepth::Float:
                set.copyFloatsOut(d.groups, d.local, floats[p].buffer, in, out.buffer, unitOffset(out, 4, operation), n);
                break;
        }
    }
}

// Copies packed device planes into the image's rectangle, leaving samples outside it untouched. A
// non-empty staging buffer takes precedence over the direct routes, even for a whole image. The
// direct routes do not synchronize, so the caller has to do so before reading the pixels.
void downloadImagePlanes(GPUApi& api, std::span<const GPUBuffer> raw, Image& image, const GPUPlaneRect& rect,
                         std::span<uint8_t> staging) {
    const char* operation = "downloadImagePlanes";
    const Rect r = resolve(image, rect, operation);
    const uint64_t bps = static_cast<uint64_t>(image.bytesPerSample());
    const uint64_t rowBytes = static_cast<uint64_t>(r.width) * bps;
    const uint64_t total = rowBytes * static_cast<uint64_t>(r.height);
    const int planes = std::min<int>(image.colourPlaneCount(), static_cast<int>(raw.size()));
    for (int p = 0; p < planes; ++p) {
        // planeBytes returns a read-only pointer, but the image was passed in as modifiable and
        // its samples are the target here.
        auto* base = const_cast<uint8_t*>(planeBytes(image, p, operation));
        if (!staging.empty()) {
            // The same staging buffer serves each plane in turn, so it needs the size of one
            // packed rectangle; its contents are unpacked before the next plane overwrites them.
            if (staging.size() < total) raiseGPUInvariant("Staging buffer too small", operation, 0x6A0C4806, total);
            api.memcpyDtoH(raw[static_cast<size_t>(p)], staging.data(), total);
            api.synchronize();  // the copy may end after the call returns
            for (int64_t row = 0; row < r.height; ++row)
                std::memcpy(base + (r.y + row) * image.rowBytes() + r.x * static_cast<int64_t>(bps),
                            staging.data() + static_cast<uint64_t>(row) * rowBytes, rowBytes);
        } else if (r.whole) {
            api.memcpyDtoH(raw[static_cast<size_t>(p)], base, total);
        } else if (api.supportsRectCopies()) {
            api.memcpyDtoHRect(raw[static_cast<size_t>(p)], 0, 0, rowBytes, base, static_cast<uint64_t>(r.x) * bps,
                               static_cast<uint64_t>(r.y), static_cast<uint64_t>(image.rowBytes()), rowBytes,
                               static_cast<uint64_t>(r.height));
        } else {
            const GPUBuffer& source = raw[static_cast<size_t>(p)];
            for (int64_t row = 0; row < r.height; ++row)
                api.memcpyDtoH(source.buffer, source.byteOffset() + static_cast<uint64_t>(row) * rowBytes,
                               base + (r.y + row) * image.rowBytes() + r.x * static_cast<int64_t>(bps), rowBytes);
        }
    }
    // The pixels were written through plane pointers, behind the image's back, so it has to be
    // told that its hashes no longer hold.
    image.InvalidateHashes();
}

// Converts the float planes into raw at the image's own bit depth, then downloads raw. The
// conversion has to be launched first because the download reads its output, and both work on the
// packed rectangle, hence the count of r.width * r.height.
void downloadImage(GPUApi& api, std::span<const GPUBuffer> floats, std::span<const GPUBuffer> raw, Image& image,
                   const GPUPlaneRect& rect) {
    const Rect r = resolve(image, rect, "downloadImage");
    const size_t planes = std::min<size_t>(static_cast<size_t>(image.colourPlaneCount()), floats.size());
    convertOutputPlanes(floats.first(planes), raw.first(std::min(planes, raw.size())), image.bitDepth(),
                        static_cast<uint64_t>(r.width * r.height));
    downloadImagePlanes(api, raw, image, rect);
}

// Cuts the same window out of several device planes and writes each one packed. Pitch, x, y, width
// and height are in samples. Four-byte samples are moved as words, which requires 4-byte offsets;
// other sizes are moved as bytes.
void copyDevicePlanes(std::span<const GPUBuffer> source, uint64_t sourcePitch, uint64_t x, uint64_t y,
                      std::span<const GPUBuffer> destination, uint64_t width, uint64_t height,
                      uint64_t bytesPerSample) {
    if (width == 0 || height == 0) return;
    const char* operation = "copyDevicePlanes";
    GPUFilterKernels& set = filterKernelSets().current(operation);
    const bool words = bytesPerSample == 4;
    const uint64_t unit = words ? 4 : 1;
    const uint64_t scale = words ? 1 : bytesPerSample;  // elements per sample
    // With 2-byte samples a 100 x 10 window becomes 100 * 2 * 10 = 2000 byte elements in rows of
    // 200; with 4-byte samples it stays at 1000 word elements.
    const uint64_t elements = width * scale * height;
    const GPULaunchDimensions d = launchDimensions(elements, kTransferThreads);
    // Called only for its range check; the narrowed total is not needed, as the kernels take the
    // row length and the row count separately.
    count32(elements, operation);
    const uint32_t inPitch = count32(sourcePitch * scale, operation);
    const uint32_t rowElements = count32(width * scale, operation);
    const uint32_t rows = count32(height, operation);
    const size_t planes = std::min(source.size(), destination.size());
    for (size_t p = 0; p < planes; ++p) {
        // The window's start is worked out in samples and then scaled to elements: pitch 500, x =
        // 3, y = 2 and 2-byte samples add (2 * 500 + 3) * 2 = 2006 bytes.
        const int64_t in = unitOffset(source[p], unit, operation) +
                           static_cast<int64_t>((y * sourcePitch + x) * scale);
        const int64_t out = unitOffset(destination[p], unit, operation);
        if (words) {
            set.copyRectWords(d.groups, d.local, source[p].buffer, in, inPitch, destination[p].buffer, out, rowElements,
                              rowElements, rows);
        } else {
            set.copyRectBytes(d.groups, d.local, source[p].buffer, in, inPitch, destination[p].buffer, out, rowElements,
                              rowElements, rows);
        }
    }
}

// Copies one rectangle between device buffers with a separate pitch on each side, both in samples.
// The rectangle starts at each buffer's own offset, so a caller selects a position by adjusting
// that offset, as mirrorDeviceBorders does.
void copyDeviceRect(const GPUBuffer& source, uint64_t sourcePitch, const GPUBuffer& destination,
                    uint64_t destinationPitch, uint64_t width, uint64_t height, uint64_t bytesPerSample) {
    if (width == 0 || height == 0) return;
    const char* operation = "copyDeviceRect";
    GPUFilterKernels& set = filterKernelSets().current(operation);
    const bool words = bytesPerSample == 4;
    const uint64_t unit = words ? 4 : 1;
    const uint64_t scale = words ? 1 : bytesPerSample;
    const uint64_t elements = width * scale * height;
    const GPULaunchDimensions d = launchDimensions(elements, kTransferThreads);
    count32(elements, operation);
    const uint32_t inPitch = count32(sourcePitch * scale, operation);
    const uint32_t outPitch = count32(destinationPitch * scale, operation);
    const uint32_t rowElements = count32(width * scale, operation);
    const uint32_t rows = count32(height, operation);
    const int64_t in = unitOffset(source, unit, operation);
    const int64_t out = unitOffset(destination, unit, operation);
    if (words) {
        set.copyRectWords(d.groups, d.local, source.buffer, in, inPitch, destination.buffer, out, outPitch,
                          rowElements, rows);
    } else {
        set.copyRectBytes(d.groups, d.local, source.buffer, in, inPitch, destination.buffer, out, outPitch,
                          rowElements, rows);
    }
}

// Fills a border of k samples around a picture by reflection about its edge samples, which are not
// repeated themselves. origin addresses the picture's sample (0, 0), and the border must already
// have room around it in the buffer.
void mirrorDeviceBorders(const GPUBuffer& origin, uint64_t pitch, uint64_t width, uint64_t height, uint64_t k,
                         uint64_t bytesPerSample) {
    const char* operation = "mirrorDeviceBorders";
    if (k == 0) return;
    // Reflection reads up to k samples inward from an edge, so k must be smaller than both sides.
    // The pitch has to hold both side borders: width 5 and k = 2 need at least 9.
    if (k >= width || k >= height || pitch < width + 2 * k)
        raiseGPUInvariant("Mirror wider than the picture or its border", operation, 0x6A0C4805, k);
    const uint64_t rowBytes = pitch * bytesPerSample;
    const uint64_t start = origin.byteOffset();
    // The farthest sample written before the origin is (-k, -k). With pitch 100, 1-byte samples
    // and k = 2 the origin must lie at byte 202 or later.
    if (start < k * rowBytes + k * bytesPerSample)
        raiseGPUInvariant("Mirror before the start of the buffer", operation, 0x6A0C4806, start);
    // Gives a buffer record for sample (x, y) relative to the origin. The arithmetic is signed
    // because border coordinates are negative.
    auto at = [&](int64_t x, int64_t y) {
        const int64_t byte = static_cast<int64_t>(start) + y * static_cast<int64_t>(rowBytes) +
                             x * static_cast<int64_t>(bytesPerSample);
        return GPUBuffer{origin.buffer, byte, 0};
    };
    const int64_t w = static_cast<int64_t>(width), h = static_cast<int64_t>(height);
    // Rows above and below come first, over the picture's width only. For height 5 and j = 1, row
    // 1 goes to row -1 and row 3 to row 5.
    for (int64_t j = 1; j <= static_cast<int64_t>(k); ++j) {
        copyDeviceRect(at(0, j), pitch, at(0, -j), pitch, width, 1, bytesPerSample);
        copyDeviceRect(at(0, h - 1 - j), pitch, at(0, h - 1 + j), pitch, width, 1, bytesPerSample);
    }
    const int64_t top = -static_cast<int64_t>(k);
    const uint64_t rows = height + 2 * k;
    // The columns run over the full height + 2 * k rows, starting at the top border. They read the
    // border rows written above, which is how the corners get filled, so this pass must stay
    // second.
    for (int64_t j = 1; j <= static_cast<int64_t>(k); ++j) {
        copyDeviceRect(at(j, top), pitch, at(-j, top), pitch, 1, rows, bytesPerSample);
        copyDeviceRect(at(w - 1 - j, top), pitch, at(w - 1 + j, top), pitch, 1, rows, bytesPerSample);
    }
}

}  // namespace brelka
