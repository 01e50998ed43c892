// Launchers of kernel set A (gpu_sad_kernels.h) on the calling thread's device.
#pragma once

#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_types.h"

#include <cstdint>

namespace brelka {

// The SADs of every block of a pass's grid (blocks of 16 or 32, n / 2 apart) against the
// `count` displacements of a near table (x values, then y values from entry `capacity`):
// one work group of 128 threads per block, groups (ceil(width / (n / 2)), ceil(height /
// (n / 2))). `plane` is the 8-bit plane at pixel (0, 0) with `pitch` bytes per row and a
// border of at least n / 4 (the kernel's offset is moved back by n / 4 (pitch + 1));
// sads holds `stride` 32-bit entries per block. The first-pass flag is clear on OpenCL, so
// slots 9 (n = 16) and 10 (n = 32) run. Another block size is reported and raised as
// GPUError.
void launchSADKernel6(const GPUBuffer& plane, const GPUBuffer& sads, const GPUBuffer& table,
                      uint64_t width, uint32_t height, uint32_t blockSize, int64_t pitch,
                      int64_t stride, uint32_t count, uint32_t capacity);

// The mean of `source` (width x height floats) at the `count` pattern displacements from
// entry `entry` of constant buffer 0 that fall inside the frame (slot 5; min(n, 256)
// threads per group).
void launchSADKernel5(const GPUBuffer& estimate, const GPUBuffer& source, uint64_t width,
                      uint32_t height, uint32_t entry, uint32_t count);

// The spread selection of `blocks` blocks (slot 7, one work item each, 256 threads per
// group): from each block's `count` SADs (sadStride entries apart) against a displacement
// table (x values, then y values from `capacity`), the K smallest into the block's list
// (listStride pairs apart, (0, 0) where fewer were measured) and the sums of those and of
// the M largest measured SADs into sums (two 64-bit words per block).
void launchSADKernel7(const GPUBuffer& sads, const GPUBuffer& lists, const GPUBuffer& sums,
                      const GPUBuffer& table, uint64_t blocks, uint32_t count, uint32_t capacity,
                      uint32_t K, uint32_t M, uint32_t radius, int64_t sadStride,
                      int64_t listStride);

// The directional selection of `blocks` blocks from their near-list SADs (slot 2, one work
// item each, 256 threads per group); binBase is 0 for pass 0's set and 16 for pass 1's (the
// entries of its counts in constant buffer 1).
void launchSADKernel2(const GPUBuffer& sads, const GPUBuffer& lists, const GPUBuffer& directions,
                      const GPUBuffer& bins, const GPUBuffer& table, uint64_t blocks, uint32_t K,
                      uint32_t dirBins, uint32_t capacity, int64_t sadStride, int64_t listStride,
                      int64_t binBase);

// The contrast weights of `blocks` blocks from their selection sums (slot 3, 256 threads per
// group).
void launchSADKernel3(const GPUBuffer& sums, const GPUBuffer& weights, uint64_t blocks, int64_t K,
                      int64_t M, float low, float high, float strength);
// The neighbourhood rule of the weights over a columns x rows block grid (slot 11, one
// (2 r + 1) x (2 r + 1) group per block, r at most 3): `out` must not be `in`.
void launchSADKernel11(const GPUBuffer& in, const GPUBuffer& directions, const GPUBuffer& out,
                       uint32_t columns, uint32_t rows, uint32_t radius, float limit,
                       float agreementLow, float agreementHigh, float tolerance);

// The block accumulation of a pass (slot 4): every frame pixel of `destination` becomes
// norm x the window-weighted sum, over the pass's blocks covering it, of weight (1 without
// weights) x the source at the pixel displaced by each of the block's first `count` list
// pairs (32 byte pairs per block). `destination` and `source` are float planes at pixel
// (0, 0) with `pitch` floats per row; the source has `sourceBorder` (at least n / 4) rows and
// columns around the frame, and pairs whose block would leave it are skipped and counted
// into the uint at `refused`. norm is a packed width x height plane, tent the pass's n x n
// window. One work item per pixel, groups of min(width, 256) x 1, a row of groups per frame
// row. The border of `destination` is not written.
void launchSADKernel4(const GPUBuffer& destination, const GPUBuffer& source, const GPUBuffer& tent,
                      const GPUBuffer& lists, const GPUBuffer* weights, const GPUBuffer& norm,
                      const GPUBuffer& refused, uint64_t width, uint32_t height, uint32_t pitch,
                      uint32_t blockSize, uint32_t count, uint32_t sourceBorder);

// For tests: observes every launch of these launchers (the set A slot and its dimensions).
GPULaunchObserver setGPUSADLaunchObserver(GPULaunchObserver observer);

}  // namespace brelka
