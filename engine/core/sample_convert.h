// Row converters between the three sample types, the dithered float output, the
// four-channel interleave wrappers and the noise-row generators.
//
// Sample scales follow image_types.h: 8-bit and float on 0..255, 16-bit on 0..65535.
// Strides are in bytes and may differ between source and destination (and be negative for
// bottom-up rows). Nothing here allocates; the bulk of every row runs on the SIMD kernels.
#pragma once

#include "engine/core/image_types.h"
#include "engine/kernels/kernel_types.h"

#include <cstdint>

namespace brelka {

// Converts `rows` rows of `count` samples from `sourceType` to `destinationType`:
//
//   8-bit  -> 16-bit  v * 256 (255 becomes 65280)
//   8-bit  -> float   v
//   16-bit -> 8-bit   v >> 8
//   16-bit -> float   v * (1/257 in single precision)
//   float  -> 8-bit   round to nearest (ties to even), clamped to [0, 255]
//   float  -> 16-bit  rint(v * 257) (ties to even), clamped to [0, 65535]; NaN gives 0
//   same type         bytes copied; a float copy uses `copyMode`, the others a plain copy
//
// When both strides equal the row length a copy moves the whole block at once. A type
// outside the three, rows <= 0 or count <= 0 converts nothing. Source and destination must
// not overlap.
void ConvertSampleRows(const void* source, ImageBitDepth sourceType, int64_t sourceStride,
                       void* destination, ImageBitDepth destinationType,
                       int64_t destinationStride, int64_t count, int64_t rows,
                       CopyMode copyMode = CopyMode::Plain);

// Float rows to any sample type. A float destination is a plain copy; 8-bit and 16-bit
// destinations get a fixed dither pattern below one half of their step, so that flat areas
// do not band. Every call starts from the same pattern: equal input gives equal output.
void WriteFloatRowsDithered(const float* source, int64_t sourceStride, void* destination,
                            ImageBitDepth destinationType, int64_t destinationStride,
                            int64_t count, int64_t rows);

// 32-bit pixels to four 8-bit planes: plane k gets byte k of every pixel (byte 0 is the
// least significant).
void SplitPixels4x8(const uint32_t* pixels, uint8_t* plane0, uint8_t* plane1, uint8_t* plane2,
                    uint8_t* plane3, int64_t count);

// The inverse: pixel = p0 | p1 << 8 | p2 << 16 | p3 << 24.
void MergePixels4x8(const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                    const uint8_t* plane3, uint32_t* pixels, int64_t count);

// Four interleaved floats per pixel to four float planes. Every value is made safe first
// (NaN and +-Inf become 0, the rest is clamped to +-2.1260088e9), then with `signedRoot` replaced by
// sign(v) * sqrt(|v|), then multiplied by `scale`.
void SplitPixels4xFloat(const float* pixels, float* plane0, float* plane1, float* plane2,
                        float* plane3, bool signedRoot, float scale, int64_t count);

// Four float planes to interleaved floats: v * scale, and with `signedSquare` then w * |w|.
void MergePixels4xFloat(const float* plane0, const float* plane1, const float* plane2,
                        const float* plane3, float* pixels, bool signedSquare, float scale,
                        int64_t count);

// Noise samples with a bell-shaped distribution in 0..248 (mean 124): sample k is the sum
// of the low 5 bits of eight consecutive generator words, starting with the newest word
// held in `state`. `state` (see word_generator.h) is read and written back, so consecutive
// calls continue one sequence: 16 samples in one call equal 8 and 8 in two calls.
void NoiseRowBytes(uint8_t* destination, int64_t count, uint32_t& state);
void NoiseRowWords(uint16_t* destination, int64_t count, uint32_t& state);  // sum * 257
void NoiseRowFloats(float* destination, int64_t count, uint32_t& state);

}  // namespace brelka
