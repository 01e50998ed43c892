/*
 * Turns bytes into differences to their predecessor and range-codes them with an adaptive model,
 * and undoes this by summing the decoded differences. Both directions start from an identical
 * PackModel and update it symbol by symbol, so they stay in step. The packed form holds no length:
 * the caller must know it.
 */
#include "engine/runtime/byte_pack.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace brelka {

namespace {

constexpr uint32_t kPackSymbols = 256;
constexpr uint32_t kPackIncrement = 4;
constexpr uint32_t kPackLimit = 0xFFFF;

// The adaptive model of byte differences that packing and unpacking both start from. The
// model points into the counts, so it is neither copied nor moved.
struct PackModel {
    PackModel() { modelInit(model, kPackSymbols, counts, {}, kPackIncrement, kPackLimit, true); }
    PackModel(const PackModel&) = delete;
    PackModel& operator=(const PackModel&) = delete;

    std::array<uint32_t, kPackSymbols> counts;
    FrequencyModel model;
};

}  // namespace

size_t packBytes(std::span<const uint8_t> data, std::span<uint8_t> output) {
    PackModel pack;
    RangeEncoder encoder;
    encoderInit(encoder, nullptr, output.data(), output.size());
    uint8_t previous = 0;
    for (const uint8_t byte : data) {
        // The first byte against 0 is the byte itself.
        encodeSymbol(encoder, pack.model, static_cast<uint8_t>(byte - previous));
        // 250 followed by 4 is coded as 10, and unpacking gets 4 back from 250 + 10 modulo 256.
        previous = byte;
        if (encoder.error != CoderError::None) return 0;
    }
    flush(encoder);
    // The final bytes may run out of room too, so the error is looked at again.
    return encoder.error == CoderError::None ? encoder.bytesWritten : 0;
}

CoderError unpackBytes(std::span<const uint8_t> packed, std::span<uint8_t> output) {
    PackModel pack;
    RangeDecoder decoder;
    decoderInit(decoder, nullptr, packed.data(), packed.size());
    uint8_t previous = 0;
    for (size_t i = 0; i < output.size(); ++i) {
        const int32_t symbol = decodeSymbol(decoder, pack.model);
        if (symbol < 0) {
            std::fill(output.begin() + static_cast<std::ptrdiff_t>(i), output.end(), uint8_t{0});
            return CoderError::SymbolOutOfRange;
        }
        previous = static_cast<uint8_t>(previous + symbol);
        output[i] = previous;
    }
    // An input that ran out does not stop the loop; that error shows up only here.
    return decoder.error;
}

void byteSwapFloats(std::span<float> values) {
    for (float& value : values) {
        uint32_t bits;
        // The swap works on the integer pattern: 1.0f, 0x3F800000, becomes 0x0000803F.
        std::memcpy(&bits, &value, sizeof bits);
        bits = byteSwap32(bits);
        std::memcpy(&value, &bits, sizeof bits);
    }
}

}  // namespace brelka
