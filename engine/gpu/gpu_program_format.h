// Layout of a packed GPU program, shared by the engine's unpacker and the packer tool:
//   bytes 0..3   unpacked size (uint32, little-endian)
//   bytes 4..7   packed size (uint32, little-endian)
//   bytes 8..12  the five LZMA property bytes
//   bytes 13..15 padding (zero)
//   bytes 16..   the packed LZMA data (no end marker needed)
#pragma once

#include <cstddef>
#include <cstdint>

namespace brelka::gpu_program {

inline constexpr size_t kPropertiesSize = 5;
inline constexpr size_t kUnpackedSizeOffset = 0;
inline constexpr size_t kPackedSizeOffset = 4;
inline constexpr size_t kPropertiesOffset = 8;
inline constexpr size_t kHeaderSize = 16;

inline uint32_t readUint32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline void writeUint32(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace brelka::gpu_program
