// Small types shared by the plane kernels and their callers.
#pragma once

#include <cstdint>

namespace brelka {

// How the neighbourhood kernels treat values outside the picture.
enum class EdgePolicy : uint8_t {
    Zero,       // values outside the picture are 0
    Replicate,  // values outside take the nearest edge value
};

// Byte copy modes of CopyBytes (the numbers are the codes callers pass around).
enum class CopyMode : int {
    Plain = 0,      // ordinary loads and stores
    Streaming = 1,  // stores that bypass the cache (16-byte aligned destinations only)
    Prefetch = 2,   // the source is prefetched for one-time use
};

}  // namespace brelka
