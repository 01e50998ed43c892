// Byte packing: any byte string coded with the adaptive range coder after a delta step, and
// the byte-order swap of stored 32-bit values.
//
// The packed form is stored in noise-profile files; it must stay bit for bit the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/runtime/coder.h"

namespace brelka {

// Packs `data` into `output`: a 256-symbol adaptive model (initial counts 1, increment 4,
// limit 0xFFFF) codes the first byte as it is and every further byte as its difference to the
// byte before it (modulo 256). Answers the number of bytes written, at least 4 (the coder's
// final bytes), or 0 when `output` is too small to hold them all.
size_t packBytes(std::span<const uint8_t> data, std::span<uint8_t> output);

// Restores exactly `output.size()` bytes from `packed`. Never reads past `packed` nor writes
// past `output`. Answers None, Stream when `packed` ended early (missing bytes were read as
// 0), or SymbolOutOfRange when the input is corrupt (the rest of `output` is then zeroed).
CoderError unpackBytes(std::span<const uint8_t> packed, std::span<uint8_t> output);

constexpr uint32_t byteSwap32(uint32_t v) { return __builtin_bswap32(v); }

// Reverses the byte order of each 32-bit float in place.
void byteSwapFloats(std::span<float> values);

}  // namespace brelka
