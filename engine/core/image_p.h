// Private helpers shared by the image container's sources.
#pragma once

#include "engine/core/image_types.h"

#include <cstdint>

namespace brelka::detail {

// Bytes of one plane of width x height samples; false for a negative size, an unknown
// bit depth, or when the bytes of four such planes would not fit 64 bits.
bool planeByteCount(int64_t width, int64_t height, ImageBitDepth bitDepth, int64_t& bytes);

// Sample `index` of a plane on the 0..255 scale (16-bit samples times 1/257).
inline float sampleOnByteScale(const void* plane, ImageBitDepth bitDepth, int64_t index) {
    switch (bitDepth) {
        case ImageBitDepth::UInt8:
            return static_cast<const uint8_t*>(plane)[index];
        case ImageBitDepth::UInt16:
            return static_cast<float>(static_cast<const uint16_t*>(plane)[index] * kWordToByteScale);
        case ImageBitDepth::Float:
            return static_cast<const float*>(plane)[index];
    }
    return 0.0f;
}

}  // namespace brelka::detail
