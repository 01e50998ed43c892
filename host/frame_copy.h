// Frame copy between the host's interleaved four-channel layers and the engine's planar
// Image, in both directions. Host pixels hold alpha, red, green and blue in memory order;
// red, green and blue go to image planes 0, 1 and 2, alpha to the fourth plane.
//
//   depth    host sample           image sample   host -> image            image -> host
//   UInt8    8-bit 0..255          8-bit          copied                   copied
//   UInt16   16-bit 0..32768       16-bit         min(v, 32767) * 2        v >> 1
//   Float    float 0..1 nominal    float 0..255   v * 255, or with a       v / 255, or w * |w|
//                                                 gamma sign(v)sqrt|v|*255 with w = v / 255
//
// Float input is made safe first: NaN becomes 0 and values are clamped to +-2.126e9.
//
// Rows are spread over the engine's render threads (renderThreads()) with ZkParallelFor,
// one row at a time from a shared counter; every thread writes only its own rows.
#pragma once

#include "engine/core/image_types.h"

#include <cstdint>

namespace brelka {

class Image;

enum class FrameCopyStatus {
    Copied = 0,
    // The layer description cannot be read or written safely: no pixels for a non-empty
    // size, a negative size, rows closer than one row of pixels, or pixels not aligned to
    // their sample size. Nothing is touched.
    BadLayer,
    // The destination's rows (|rowbytes|) are narrower than the rectangle; nothing written.
    DestinationTooNarrow,
    // A sample type outside the three; nothing copied.
    UnknownDepth,
    // The image refused its planes: out of memory, or still in use (both reported where
    // they happened).
    ImageRefused,
    // The source image holds no planes, or the rectangle lies outside it; nothing written.
    NothingToCopy,
};

// Host layer to image. `src` holds srcHeight rows of srcWidth pixels, row r at
// src + r * rowbytes (rowbytes may be negative for bottom-up layers).
//  - The image's pinned-allocation flag is set from `pinned` first.
//  - With width and height both non-zero, the image gets width x height samples (cleared
//    to zero when that is larger than the source in either direction) and
//    min(srcWidth, width) x min(srcHeight, height) pixels are copied; otherwise it gets and
//    copies the source's size.
//  - The image always gets the fourth plane. Its field label becomes Lower for `field` 2,
//    Upper for 1, Whole otherwise; a float image is labelled with `gamma` (other types
//    with AsDelivered), so that the way back undoes the same encoding.
//  - Its hashes are dropped and its content hash computed afresh.
FrameCopyStatus CopyAEToImage(const void* src, int64_t srcWidth, int64_t srcHeight, int64_t width,
                              int64_t height, int64_t rowbytes, ImageBitDepth depth, ImageGamma gamma,
                              int field, Image* image, bool pinned);

// Image rectangle to host layer: rows y .. y + height - 1 and columns x .. x + width - 1
// go to destination rows 0 .. height - 1 (row r at dst + r * rowbytes).
//  - Nothing is written when width * bytes per sample * 4 exceeds |rowbytes|.
//  - Only the first min(height, dstHeight) rows are written: a destination lower than the
//    rectangle is filled within its own rows and never past them.
//  - A rectangle reaching past the image is cut to the image.
//  - The float encoding follows the image's gamma label (AsDelivered: plain scale).
//  - Red, green and blue are written; alpha keeps the destination's value unless
//    `copyAlpha` is set and `alphaSource` has a fourth plane of the image's type covering
//    the rectangle, in which case alpha comes from that plane.
FrameCopyStatus CopyImageRectToAE(const Image* image, const Image* alphaSource, int64_t x, int64_t y,
                                  int64_t width, int64_t height, void* dst, int64_t rowbytes,
                                  int64_t dstHeight, bool copyAlpha);

}  // namespace brelka
