// Per-device statistics of live device allocations, fed by the back ends' mallocGPU and
// freeGPU. Indexed by the device manager's index of the device.
#pragma once

#include "engine/gpu/gpu_types.h"

#include <cstdint>

namespace brelka {

inline constexpr int kGPUStatsDevices = 16;
inline constexpr int kGPUStatsEntries = 1024;

struct GPUMemoryFigures {
    int64_t currentBytes = 0;
    int64_t peakBytes = 0;
    int64_t liveAllocations = 0;
};

// size >= 1 records an allocation of `buffer` in the context `handle`; size < 1 (-1)
// records its release. An unknown release, a full table or a bad device index is written
// to the error log ("UpdateMallocGPUStats Error!").
void UpdateMallocGPUStats(uint8_t device, GPUContextHandle handle, GPUBufferHandle buffer,
                          int64_t size);
// Forgets every recorded allocation and the peaks.
void resetMallocGPUStats();

GPUMemoryFigures mallocGPUStats(uint8_t device);
// Live allocations over all devices.
int64_t mallocGPULiveCount();

}  // namespace brelka
