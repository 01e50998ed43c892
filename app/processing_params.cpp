#include "app/processing_params.h"

#include "engine/runtime/hash.h"

#include <algorithm>
#include <cstring>

namespace brelka {
namespace {

// Steps the device subset to the next one, the use flags read as a binary counter with
// device 0 as its lowest digit; subsets of more than `maxCount` devices are skipped. False
// when the counter wraps round to the empty set.
bool nextSubset(GPUDeviceSelection& selection, int devices, int64_t maxCount) {
    for (;;) {
        int i = 0;
        while (i < devices && selection.use[i] != 0) selection.use[i++] = 0;
        if (i >= devices) {
            selection.recount();
            return false;
        }
        selection.use[i] = 1;
        selection.recount();
        if (selection.count <= maxCount) return true;
    }
}

void selectOnlyFirstDevice(GPUDeviceSelection& selection) {
    selection.use.fill(0);
    selection.use[0] = 1;
    selection.recount();
}

}  // namespace

uint64_t processingKey(const GPUDeviceSelection& selection, int64_t threads) {
    uint8_t bytes[kMaxSelectionDevices + kMaxSelectionDevices * 8 + 8 + 1];
    size_t at = 0;
    std::memcpy(bytes + at, selection.use.data(), kMaxSelectionDevices);
    at += kMaxSelectionDevices;
    std::memcpy(bytes + at, selection.memoryPercent.data(), kMaxSelectionDevices * 8);
    at += kMaxSelectionDevices * 8;
    std::memcpy(bytes + at, &selection.count, 8);
    at += 8;
    bytes[at++] = selection.useOnlyGPU;
    const uint64_t key = hashBlock(bytes, at);
    return selection.useOnlyGPU == 0 ? key + static_cast<uint64_t>(threads) : key;
}

bool nextProcessingCombination(ProcessingParams& params, int mode, int64_t maxThreads,
                               int devices) {
    devices = std::clamp(devices, 0, kMaxSelectionDevices);
    const bool withMixed = mode == 0 || mode == 3;
    GPUDeviceSelection& selection = params.selection;
    switch (params.kind) {
        case ProcessingKind::CpuOnly:
            if (params.threads < maxThreads) {
                ++params.threads;
                return true;
            }
            if (devices == 0 || !withMixed) return false;
            params.kind = ProcessingKind::GpuOnly;
            selectOnlyFirstDevice(selection);
            selection.useOnlyGPU = 1;
            return true;
        case ProcessingKind::GpuOnly:
            if (nextSubset(selection, devices, maxThreads)) return true;
            // A CPU share needs at least one thread beside the device's: 2 threads.
            if (!withMixed || maxThreads < 2) return false;
            params.kind = ProcessingKind::CpuAndGpu;
            params.threads = 2;
            selection.useOnlyGPU = 0;
            selectOnlyFirstDevice(selection);
            return true;
        case ProcessingKind::CpuAndGpu:
            if (params.threads < maxThreads) {
                ++params.threads;
                return true;
            }
            if (!nextSubset(selection, devices, maxThreads - 1)) return false;
            params.threads = selection.count + 1;
            return true;
    }
    return false;
}

}  // namespace brelka
