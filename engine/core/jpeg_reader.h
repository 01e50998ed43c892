// JPEG reading into an ImageIO through libjpeg.
#pragma once

#include <cstdint>

namespace brelka {

class ImageIO;

// Reads the JPEG file at `path` into `image`: the COM and APPn markers (the first 32), the
// JFIF resolution, the EXIF record of an APP1 "Exif" block (whose resolution, when it gives
// both values, replaces the JFIF one) and, `withPixels`, the pixels as 8-bit planes (one
// for grey files, three for colour files). `reduced` decodes a wide image at 1/2, 1/4 or
// 1/8 of its size (widths above 1025, 2051 and 4103: a 4000-pixel-wide image at 1/4, a
// 5000-pixel-wide one at 1/8). Stops at the first row when the
// image's abort flag is set. Answers kImageReadOk or kImageJpegFailed (the image is then
// cleared); the caller turns an abort into kImageAborted.
uint32_t readJpeg(ImageIO& image, const char* path, bool reduced, bool withPixels);

// The scale denominator of a reduced decode of an image `width` pixels wide.
int jpegReducedScale(uint32_t width);

}  // namespace brelka
