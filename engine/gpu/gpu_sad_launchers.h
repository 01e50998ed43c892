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

// For tests: observes every launch of these launchers (the set A slot and its dimensions).
GPULaunchObserver setGPUSADLaunchObserver(GPULaunchObserver observer);

}  // namespace brelka
