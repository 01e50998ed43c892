// The EXIF record from TIFF directories, and the EXIF stream: the camera data of an image
// written as a small TIFF structure in memory.
#pragma once

#include "engine/core/exif_record.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace brelka {

class ImageIO;
class TiffDirectory;
class TiffImageFile;
class TiffTagEntry;

// The value of a one-element integer entry: SHORT and LONG unsigned, SSHORT and SLONG
// signed; 0 for any other entry and for none.
int64_t tagInteger(const TiffTagEntry* entry);

// Fills `record` from a first directory and its EXIF sub-directory: maker, model,
// software, orientation, size, resolution, exposure, ISO speed (also from the maker notes
// of Canon, Nikon, Casio and Pentax cameras), flash, light source and picture settings.
// Values are added to what the record holds. A null directory does nothing. Malformed
// values and maker notes are skipped; TIFF errors of the resolution skip the resolution.
void readExif(ExifRecord& record, const TiffDirectory* directory);

// Opens the TIFF stream of a JPEG APP1 block that starts with "Exif" and a zero byte
// (the stream begins at byte 6). None for any other block or a stream that cannot be
// opened. The file reads from `block`, which must outlive it.
std::unique_ptr<TiffImageFile> openExifBlock(std::span<const uint8_t> block);

// Writes the camera data of `image` (the kept TIFF directory of a TIFF file, or the first
// directory of the EXIF block of a JPEG file) as a TIFF stream into `buffer`, adding
// Compression 1 for uncompressed sources and the ISO speed of the record when the EXIF
// directory does not give it. Answers the stream's size; 0 when the image has no such data
// or the stream does not fit the buffer (nothing is written past it).
int32_t writeExifStream(const ImageIO& image, std::span<uint8_t> buffer);

// Reads a stream written by writeExifStream (or any TIFF data) into `record`. Nothing
// happens for no data; every failure is swallowed.
void readExifStream(ExifRecord& record, const uint8_t* data, size_t size);

}  // namespace brelka
