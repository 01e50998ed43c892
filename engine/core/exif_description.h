// The user-facing description of a camera's EXIF record, as noise profiles store it.
#pragma once

#include "engine/core/exif_record.h"

#include <string>

namespace brelka {

enum class ExifTextPart : int {
    All = 0,       // "Device maker: ...\nDevice model: ...\n" and the shooting details
    Device = 1,    // "Device maker: " and the maker and model joined by a space
    Shooting = 2,  // the shooting details, one line per value present
};

// The description of `exif` (UTF-8). Device: empty without maker and model. Shooting:
// "Software: ", "ISO level: ", "Exposure Index: ", "Compression: ", "Sharpness: ",
// "High ISO NR: ", "Exposure time: ", "White balance: " and the resolution, each line only
// for a value present, without a final line break.
std::string deviceDescriptionText(const ExifRecord& exif, ExifTextPart part);

}  // namespace brelka
