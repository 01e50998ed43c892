// One processing combination: where frames are processed, with how many CPU threads and
// which GPU devices. Handed to the benchmark and the performance panel.
#pragma once

#include "engine/gpu/gpu_device_settings.h"

#include <cstdint>

namespace brelka {

// The GPU layer's selection record: per device a use flag and the allowed share of its
// memory in percent, the number of devices in use and the use-only-GPU flag.
using GPUDeviceSelection = GPUDeviceSettings;
inline constexpr int kMaxSelectionDevices = kMaxGPUDevices;

enum class ProcessingKind : int32_t { CpuOnly = 0, GpuOnly = 1, CpuAndGpu = 2 };

struct ProcessingParams {
    ProcessingKind kind = ProcessingKind::CpuOnly;
    int64_t threads = 0;
    GPUDeviceSelection selection;
};

// Steps to the next combination of the benchmark's enumeration for the search mode (0 all,
// 1 CPU only, 2 GPU only, 3 all but the smallest CPU-only thread counts), with at most
// `maxThreads` CPU threads and `devices` GPU devices (numbered in the GPU layer's order).
// CPU only counts the threads up to the maximum; GPU only steps through the device subsets
// (the use flags read as a binary counter, device 0 its lowest digit, subsets of more than
// `maxThreads` devices skipped); CPU and GPU counts the threads from the subset's size + 1
// up to the maximum for each subset. False when the enumeration is over.
// Identifies a processing configuration: the engine's block hash of the selection's fields
// (without the record's padding), plus the thread count unless the selection is GPU only.
uint64_t processingKey(const GPUDeviceSelection& selection, int64_t threads);

bool nextProcessingCombination(ProcessingParams& params, int mode, int64_t maxThreads,
                               int devices);

}  // namespace brelka
