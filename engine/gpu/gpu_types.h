// Handles and small records shared by every part of the GPU compute layer.
#pragma once

#include <cstdint>

namespace brelka {

// Opaque objects of a back end (an OpenCL memory object, a Metal buffer, a queue...).
using GPUBufferHandle = void*;
using GPUStream = void*;
using GPUEvent = void*;
using GPUContextHandle = void*;
using GPUNativeDevice = void*;

// Device index of the device manager or of a back end: 255 names no device.
inline constexpr uint8_t kNoGPUDevice = 255;

// Indexes into the back-end table.
inline constexpr int32_t kGPUBackEndNone = 0;
inline constexpr int32_t kGPUBackEndOpenCL = 1;
inline constexpr int32_t kGPUBackEndMetal = 2;
inline constexpr int32_t kGPUBackEndCount = 3;

// Typed view of a device buffer: the byte offset is elementOffset << log2ElementSize.
struct GPUBuffer {
    GPUBufferHandle buffer = nullptr;
    int64_t elementOffset = 0;
    uint8_t log2ElementSize = 0;

    uint64_t byteOffset() const {
        return static_cast<uint64_t>(elementOffset) << log2ElementSize;
    }
    bool empty() const { return buffer == nullptr; }
};

}  // namespace brelka
