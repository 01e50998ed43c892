// Launchers of kernel set D's cache-stage kernels: each takes the calling thread's set D and
// kernel limits, chooses the groups and the grid, and runs its slot (or its two slots in
// turn). docs/gpu-kernels.md lists the slots and their rules.
#pragma once

#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_support_kernels.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brelka {

// An 8-bit padded plane in a device buffer: the byte offset of its first picture sample, the
// stride in bytes and the picture size. Its borders lie around the picture in the buffer.
struct GPULumaPlane {
    GPUBufferHandle buffer = nullptr;
    int64_t origin = 0;
    uint32_t stride = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The launch rules, shared with the tests.
// Halving: n = the coarse width, t = min(n, limit) across; one group row per coarse row.
GPULaunchDimensions lumaHalveDimensions(uint64_t coarseWidth, uint64_t coarseHeight, uint64_t limit);
// Row mean of radius r: t = min(n, limit), raised to (2r + t + 1) / 2 when that is larger;
// one group row per picture row.
GPULaunchDimensions lumaBlurDimensions(uint64_t width, uint64_t height, uint64_t limit, uint32_t radius);
// The side-border mirroring over (2c, h + 2c): x groups of min(2c, limit), y groups of
// min(h + 2c, limit / x group), so that a group stays within the kernel's limit.
GPULaunchDimensions lumaMirrorColumnsDimensions(uint64_t height, uint32_t c, uint64_t limit);
// Detail tiles: t = min(width, limit) across, one group row per tile of `tileRows` rows.
GPULaunchDimensions lumaTileDimensions(uint64_t width, uint64_t height, uint64_t limit, uint64_t tileRows);

// The luma picture (plane0 + 2 plane1 + plane2) / 4 of three dense width x height planes of
// 8-bit (A), 16-bit (B) or float (C) samples into the picture of `luma` (same size), with set
// B's fills: t = min(width, limit) across, one group row per row.
void launchLumaFillA(const std::array<GPUBuffer, 3>& planes, const GPULumaPlane& luma);
void launchLumaFillB(const std::array<GPUBuffer, 3>& planes, const GPULumaPlane& luma);
void launchLumaFillC(const std::array<GPUBuffer, 3>& planes, const GPULumaPlane& luma);

// coarse = fine averaged 2 x 2 (truncating), over the coarse picture.
void launchLumaHalve(const GPULumaPlane& coarse, const GPULumaPlane& fine);
// Mirrors c rows above and below the picture (one work item per column), then c columns on
// both sides of every row from -c to h + c - 1.
void launchLumaPyramidPass(const GPULumaPlane& plane, uint32_t c);
// means = the horizontal box mean of radius r of the plane's picture (same geometry).
void launchLumaBlur(const GPULumaPlane& means, const GPULumaPlane& plane, uint32_t radius);
// Each picture sample p of the level becomes clamp(128 + m - p), m the vertical box mean of
// radius r of `means` (top and bottom borders mirrored), in tiles of 16 rows.
void launchLumaTile(const GPULumaPlane& level, const GPULumaPlane& means, uint32_t radius);

// Block means of the motion search (8-bit units) for three planes of width x height samples
// (rows `stride` samples apart; the planes' element size gives their precision: bytes,
// 16-bit words or floats) into three arrays of ceil(width / 16) x ceil(height / 16) floats:
// sixteen work items per block, m = the block count, group min(m, 16) x 16, grid
// (ceil(16m / group), 3).
GPULaunchDimensions coreKernelADimensions(uint64_t blocks);
void launchCoreKernelA(const std::array<GPUBuffer, 3>& planes, uint32_t width, uint32_t height, uint32_t stride,
                       const std::array<GPUBuffer, 3>& means);
// The per-level kernel: the level's block means (from the finer level's when fineX > 0) and
// its block noise from the level's scrambled noise tables (`tables` at the level's first
// word), `means` and `noise` at the level's first element. Two-dimensional: per axis group =
// min(size, limit), the y group within limit / x group.
GPULaunchDimensions coreKernelFDimensions(uint64_t columns, uint64_t rows, uint64_t limit);
void launchCoreKernelF(const std::array<GPUBuffer, 3>& means, const GPUBuffer& noise, const GPUBuffer& tables,
                       uint32_t fineX, uint32_t fineY, uint32_t blocksX, uint32_t blocksY);

// The launches of the block search, per block of a level: m = the level's blocks, group
// min(m, perGroup) x itemsPerBlock, grid ceil(itemsPerBlock m / group), then
// balanceLargeGrid (C: 2 blocks of 32, D: 2 of 64, G: 8 of 32).
GPULaunchDimensions coreBlockDimensions(uint64_t blocks, uint64_t perGroup, uint64_t itemsPerBlock);
// The block search of one level (slot 23 when the limits' first flag is set, else 6).
void launchCoreKernelC(const GPUMotionLevel& level, const GPUBuffer& parents, uint32_t parentsX, uint32_t parentsY,
                       const GPUBuffer& noise, bool refine, float searchScale);
// The sub-pixel refinement of the kept predictions (slot 29 with the flag, else 27).
void launchCoreKernelD(const GPUMotionLevel& level, const GPUBuffer& noise, float refineScale);
// One smoothing phase at level 0 (factor 1, then 2).
void launchCoreKernelG(const GPUMotionLevel& level, float factor);

// The same buffer viewed as 32-bit elements (floats or words); raises when its byte offset is
// not a whole element.
GPUBuffer asWordBuffer(const GPUBuffer& buffer);

// Pass B, per plane: the windowed sums of the compensated samples into the blend plane (one
// work item per sample, group min(n, 128), grid ceil(n / group), then balanceLargeGrid), their
// normalisation into the output plane (K), and the compensated core means of the reliable
// blocks (group min(m, 16) x 16 for m blocks, grid ceil(16m / group)).
GPULaunchDimensions coreKernelHDimensions(uint64_t samples);
void launchCoreKernelH(const GPUCompensatedPlane& plane);
// K, after H: the window weights into the blend plane (slot 13), their reciprocals (slot 28),
// then output = sums x reciprocals (slot 11), on one queue in that order. With
// `reciprocalsReady` (the blend plane's second half holds them for this geometry and
// precision already, from an earlier plane) slot 11 alone. One work item per sample: group
// min(n, the three kernels' smallest limit, 256), grid ceil(n / group), then balanceLargeGrid.
GPULaunchDimensions coreKernelKDimensions(uint64_t samples, uint64_t limit);
void launchCoreKernelK(const GPUCompensatedPlane& plane, bool reciprocalsReady = false);
void launchCoreKernelB(const GPUCompensatedPlane& plane, const GPUBuffer& means);

// Pass B's two-step reductions (E, I and J): the first kernel runs `groups` groups of `local`
// work items (local = min(256, limit)) that stride over the n elements and leave one partial
// per group in `partials` (64-bit elements, kGPUReductionGroups x kGPUReductionPartialWords
// of them); the second folds them. E and I: groups = min(ceil(n / 512), 256).
GPULaunchDimensions coreReductionDimensions(uint64_t n, uint64_t limit);
// J: groups = min(ceil(n / local), 256).
GPULaunchDimensions coreKernelJDimensions(uint64_t n, uint64_t limit);
// E: the reliable bytes of `count` level-0 block records (slot 15, then 25).
void launchCoreKernelE(const GPUBuffer& blocks, const GPUBuffer& partials, uint32_t count);
// I: the three planes' brightness fits from the compensated and central level-0 means
// (floats, `count` blocks) into words 0 to 17 of the result record (slot 14, then 8 in one
// group).
void launchCoreKernelI(const std::array<GPUBuffer, 3>& compensated, const std::array<GPUBuffer, 3>& central,
                       const GPUBuffer& partials, const GPUBuffer& record, uint32_t count);
// J: the temporal difference of two level-0 detail planes of the same geometry into word 18
// of the result record (slot 17, then 5 in one work item).
void launchCoreKernelJ(const GPULumaPlane& a, const GPULumaPlane& b, uint32_t blocksX, uint32_t blocksY,
                       const GPUBuffer& partials, const GPUBuffer& record);

// The start (in floats) of each level's block means in a whole-pyramid array: the levels
// follow one another, each rounded up to a multiple of 4 floats; entry `levels` is the
// array's whole size.
std::vector<uint64_t> blockMeanStarts(std::span<const int64_t> blocksX, std::span<const int64_t> blocksY);
// The block means of every level (the CPU's level-0 means, then each coarser level from
// the one below) into three whole-pyramid arrays laid out by blockMeanStarts, and each level's
// block noise into `noise` (the same layout) from `tables` (kGPUMotionNoiseLevelWords per
// level, level after level).
void measureDeviceBlockNoise(const std::array<GPUBuffer, 3>& planes, uint32_t width, uint32_t height,
                             uint32_t stride, std::span<const int64_t> blocksX, std::span<const int64_t> blocksY,
                             const std::array<GPUBuffer, 3>& means, const GPUBuffer& noise, const GPUBuffer& tables);

}  // namespace brelka

namespace brelka {

// The detail pyramid of the motion search on the device, as the CPU builds it: `levels` hold
// the luma picture in level 0 (each further level half the size of the one before); every
// further level is made by halving, each level is then replaced by its detail (box mean of
// radius 8) and its borders are mirrored by 8. `scratch` is a buffer of at least level 0's
// size; each level uses it with its own origin and stride for the row means.
void buildDeviceDetailPyramid(std::span<const GPULumaPlane> levels, GPUBufferHandle scratch);
// The same with each level's row means in a plane of its own (the level's geometry).
void buildDeviceDetailPyramid(std::span<const GPULumaPlane> levels, std::span<const GPULumaPlane> means);

}  // namespace brelka
