// Unpacking of the compressed GPU programs that the kernel sets carry.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace brelka {

struct UnpackedGPUProgram {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;

    explicit operator bool() const { return data != nullptr; }
};

// Unpacks one program blob (layout in gpu_program_format.h). A blob that is shorter than
// its header and packed size, has bad properties, does not decode or decodes to another
// length than its header states gives an empty result.
UnpackedGPUProgram unpackGPUProgram(std::span<const uint8_t> blob);

}  // namespace brelka
