// TIFF reading into an ImageIO through the engine's TIFF library.
#pragma once

#include <cstdint>

namespace brelka {

class ImageIO;

// Reads the first image of the TIFF file at `path` into `image`. Accepted: strip images,
// uncompressed or PackBits, grey (WhiteIsZero or BlackIsZero, 1 sample or 1 plus an extra
// sample) or RGB (3, or 3 plus an extra sample), 8 or 16-bit integer or 32-bit float
// samples, chunky or planar. The extra sample goes to the fourth plane; float samples are
// brought to the 0..255 scale with gamma 1/2.2. A copy of the first directory is kept in
// the image for writeExifStream, and the EXIF record is filled from it.
// Answers kImageReadOk, kImageTiffFailed, kImageTiffCompression, kImageTiffLayered or
// kImageTiffSamples; on failure the image is cleared. Stops before the next scanline when
// the image's abort flag is set (the caller turns that into kImageAborted).
uint32_t readTiff(ImageIO& image, const char* path, bool withPixels);

}  // namespace brelka
