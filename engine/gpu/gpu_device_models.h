// The device model table: which GPU models the kernel programs are built for, with their
// generation, architecture code and wavefront width. Both the OpenCL and the Metal back end
// look a device's name up here.
#pragma once

#include <cstdint>
#include <span>

namespace brelka {

struct GPUDeviceModel {
    const char* pattern;  // word pattern of the device name (matchesWord)
    int32_t generation;
    int32_t archCode;
    int32_t wavefrontWidth;
};

// The 76 rows in search order: the first row whose pattern matches the name wins, so
// "M290" comes before "M290X" and "RX 6800 XT" before "RX 6800". Rows of generations 11 and
// 12 run 32-wide wavefronts, all others 64-wide.
std::span<const GPUDeviceModel> gpuDeviceModels();

// The first matching row, or null for an unknown model (generation 0, wavefront width 0).
const GPUDeviceModel* findGPUDeviceModel(const char* deviceName);

// The model of an OpenCL CPU device (accepted only when the engine allows it; it never
// matches a row of the table): generation 1, architecture code 100, which gives tuning
// class 1, and a wavefront width of 64, so CPU devices load the 64-wide program variants.
inline constexpr GPUDeviceModel kCPUDeviceModel{"CPU", 1, 100, 64};

}  // namespace brelka
