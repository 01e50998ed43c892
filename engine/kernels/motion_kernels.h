// Block kernels of motion work and of the block-matching stage: luma rows, block costs
// (sums of absolute differences), block sums, the box means of the 8-bit detail pyramid,
// window accumulation and normalisation of the synthesis, display pixel conversion, and the
// weighted block accumulation and cell copies of the block-matching stage.
//
// Like the plane kernels they are plain leaf loops: no allocation, no state, no locks. Each
// has a reference loop and vector forms; one table (MotionKernelTable) holds the widest
// forms that the active kernel features allow (kernel_table.h: reselectKernels applies to
// this table as well). Every form gives the same result as the reference, bit for bit:
// integer kernels by nature, float kernels by adding in the same order.
//
// Rows are addressed by a pointer and a stride in bytes. Block kernels take the top-left
// pointers of the blocks and one stride shared by both (blocks of one plane, or of two
// planes with equal strides); they read exactly the block and nothing around it. Row
// kernels read and write n elements unless stated otherwise.
#pragma once

#include "engine/kernels/kernel_table.h"

#include <cstdint>

namespace brelka {

struct MotionKernelTable {
    // ---- luma rows: three rows a, b, c of n samples to n bytes ----
    // (a + 2b + c) >> 2
    void (*lumaRow8)(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, int64_t n);
    // min((a + 2b + c) >> 10, 255)
    void (*lumaRow16)(const uint16_t* a, const uint16_t* b, const uint16_t* c, uint8_t* out, int64_t n);
    // ((a + 2b) + c) 0.25 clamped to [0, 255] (NaN to 0) and rounded to nearest, ties to even
    void (*lumaRowF)(const float* a, const float* b, const float* c, uint8_t* out, int64_t n);

    // ---- block costs of 8-bit blocks ----
    // Sum of absolute differences of 16 x 16 (32 x 32) samples; the second form takes its
    // blocks in the other order and gives the same result.
    uint32_t (*sad16)(const uint8_t* block, const uint8_t* candidate, int64_t stride);
    uint32_t (*sad16Swapped)(const uint8_t* candidate, const uint8_t* block, int64_t stride);
    uint32_t (*sad32)(const uint8_t* block, const uint8_t* candidate, int64_t stride);
    uint32_t (*sad32Swapped)(const uint8_t* candidate, const uint8_t* block, int64_t stride);
    // Both SADs of `block` against two candidates into out[0] and out[1]; answers 1 when
    // the second is strictly smaller, else 0.
    int (*pairSad16)(const uint8_t* block, const uint8_t* first, const uint8_t* second, int64_t stride,
                     uint32_t* out);
    int (*pairSad32)(const uint8_t* block, const uint8_t* first, const uint8_t* second, int64_t stride,
                     uint32_t* out);

    // ---- block sums ----
    uint32_t (*blockSum8)(const uint8_t* block, int64_t stride);    // 16 x 16 samples
    uint32_t (*blockSum16)(const uint16_t* block, int64_t stride);  // 16 x 16 samples
    // 16 x 16 (32 x 32) floats: every column summed down the rows, then the column sums
    // folded in halves (column c + column c + 8, then + 4, + 2, + 1; from 16 for 32 wide).
    float (*blockSumF)(const float* block, int64_t stride);
    float (*blockSumF32)(const float* block, int64_t stride);

    // ---- box means of the detail pyramid (8-bit) ----
    // dst[i] = (src[i - 1] + src[i] + src[i + 1]) 21845 >> 16; reads src[-1] to src[n].
    void (*boxRow3)(const uint8_t* src, uint8_t* dst, int64_t n);
    // dst[i] = (sum of src[i - r .. i + r]) (65536 / (2r + 1)) >> 16, the reciprocal an
    // integer; reads src[-r] to src[n - 1 + r]. 0 <= radius <= 127.
    void (*boxRowMean8)(const uint8_t* src, uint8_t* dst, int64_t n, int radius);
    // Down a strip of 32 (16) columns and `rows` rows: m = running mean of the 2r + 1
    // source rows around each row (as boxRowMean8, the sum carried from row to row), and
    // dst = clamp(128 + m - dst, 0, 255). Reads source rows -r to rows - 1 + r; src and
    // dst share the stride. 0 <= radius <= 127.
    void (*verticalDetail32)(const uint8_t* src, uint8_t* dst, int64_t stride, int64_t rows, int radius);
    void (*verticalDetail16)(const uint8_t* src, uint8_t* dst, int64_t stride, int64_t rows, int radius);

    // ---- window accumulation into ring rows, and normalisation ----
    // For the 32 x 32 block and a 32 x 32 window table (rows contiguous):
    // ring[row][column + k] += sample(row, k) weight(row, k), row and k in 0..31. Integer
    // sums wrap like their type.
    void (*accumulateWindow8)(const uint8_t* block, int64_t stride, const uint16_t* table,
                              uint16_t* const* ring, int64_t column);
    void (*accumulateWindow16)(const uint16_t* block, int64_t stride, const uint32_t* table,
                               uint32_t* const* ring, int64_t column);
    void (*accumulateWindowF)(const float* block, int64_t stride, const float* table, float* const* ring,
                              int64_t column);
    // clamp((int16(sum) int16(r)) >> 16, 0, 255): the signed 16 x 16 product.
    void (*normaliseRow8)(const uint16_t* sums, const uint16_t* reciprocals, uint8_t* out, int64_t n);
    // min((sum r) >> 32, 65535) with the 64-bit product of the unsigned values.
    void (*normaliseRow16)(const uint32_t* sums, const uint32_t* reciprocals, uint16_t* out, int64_t n);
    // sum r
    void (*normaliseRowF)(const float* sums, const float* reciprocals, float* out, int64_t n);

    // ---- display pixels (32-bit 0xAARRGGBB) ----
    // For every complete group of 4 pixels (a trailing group of fewer is left untouched):
    // v = (plane_p g_p + o_p) + dither[(index + i) & 255] for p = 0..2 and i = 0..3; with a
    // mask, w = mask / 255 and v = v w + k (1 - w); v clamped to [0, 255] and rounded to
    // nearest; pixel = 0xFF000000 | v0 << 16 | v1 << 8 | v2. The index advances by 4 per
    // group, modulo 256. mask may be null.
    void (*displayPixels)(const float* p0, const float* p1, const float* p2, const float* mask, uint32_t* out,
                          int64_t count, const float* gains, const float* offsets, float maskColour,
                          const float* dither, int* ditherIndex);
    // Per pixel: v = clamp(((p0 + p1) + p2) gain / 3 + offset, 0, 255), w = mask / 255;
    // red (1 - 0.7 w) v, green (0.9 - 0.45 w) v, blue 127 w + (0.75 - 0.25 w) v, each
    // rounded to nearest and clamped to [0, 255].
    void (*displayTint)(const float* p0, const float* p1, const float* p2, const float* mask, uint32_t* out,
                        int64_t count, float gain, float offset);

    // ---- block-matching stage ----
    // dst += (weight window) src over a 16 x 16 (32 x 32) float block; window rows are
    // contiguous, src and dst have their own strides.
    void (*accumulate16)(const float* src, int64_t srcStride, float* dst, int64_t dstStride, const float* window,
                         float weight);
    void (*accumulate32)(const float* src, int64_t srcStride, float* dst, int64_t dstStride, const float* window,
                         float weight);
    // Copies an 8 x 8 (16 x 16) float cell between two strided planes.
    void (*copyCell8)(const float* src, int64_t srcStride, float* dst, int64_t dstStride);
    void (*copyCell16)(const float* src, int64_t srcStride, float* dst, int64_t dstStride);
};

// A table for the wanted features, narrowed to what the processor offers.
MotionKernelTable makeMotionKernelTable(KernelFeatures wanted);
// The reference loops.
const MotionKernelTable& referenceMotionKernels();
// The table of the active kernel features (activeKernelFeatures()). Safe from any thread;
// callers in a loop fetch it once.
const MotionKernelTable& motionKernels();

// ---- drivers over whole rows and planes ----

// Largest radius of the detail box means (the window sums stay below 65536).
inline constexpr int kMaxDetailRadius = 127;

// Horizontal running mean of the detail pyramid over `rows` rows of `width` bytes:
// boxRow3 for radius 1, boxRowMean8 otherwise. Source rows are read from -radius to
// width - 1 + radius; rows do not overlap between source and destination. A radius outside
// 0..kMaxDetailRadius is reported and nothing is written (also for detailColumns).
void detailRowMeans(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int64_t width,
                    int64_t rows, int radius);
// Vertical pass of the detail pyramid over a plane of `width` columns: verticalDetail32 on
// 32-column strips when AVX2 is active and the row is at least 32 wide, then
// verticalDetail16 on 16-column strips, then the remaining columns one by one.
void detailColumns(const uint8_t* src, uint8_t* dst, int64_t stride, int64_t width, int64_t rows, int radius);

}  // namespace brelka
