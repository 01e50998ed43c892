// Private to the directory reader and the file's chain reader.
#pragma once

#include "engine/tiff/tiff_error.h"

#include <cstdint>

namespace brelka {

// An Exif IFD holding a tag below 32768 is not an Exif IFD: reading the file's directory
// chain ends at the directory that points to it. Only the chain reader catches this.
class TiffChainAbort : public TiffError {
public:
    explicit TiffChainAbort(uint32_t tag)
        : TiffError(kDirectory, tiffFormat("Tag %u is not allowed in an Exif directory.", tag)) {}
};

}  // namespace brelka
