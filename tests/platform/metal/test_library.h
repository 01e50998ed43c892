// The stand-in's test library: four small kernels and their argument layouts.
#pragma once

#include "platform/metal/metal_library_format.h"

#include <cstdint>
#include <vector>

namespace platform::metal {

// scaled_copy(dst, dstOffset, src, srcOffset, float scale, uint count):
//     dst[dstOffset + i] = src[srcOffset + i] * scale
// reduce_sum(acc, accOffset, src, srcOffset, uint count): acc[accOffset] += sum of src
// pack_constants(out, outOffset, uchar a, short b, float c, long d): out[0..3] = a, b, bits of c, d
// null_marker(out, outOffset, optional): out[i] = optional ? optional[i] : kNullMarker
inline constexpr int32_t kNullMarker = -12345;

LibraryImage testLibraryImage();
std::vector<uint8_t> testLibraryData();

}  // namespace platform::metal
