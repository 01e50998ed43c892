// Carry-less range coder with an adaptive frequency model.
//
// Noise-profile files store sample and image blocks coded with it, so the byte stream it
// produces is a file format: every step below is reproduced bit for bit, and a change to the
// arithmetic (not to the symbol search) makes stored files unreadable.
//
// Typical use:
//   std::array<uint32_t, 256> counts;
//   FrequencyModel model;
//   modelInit(model, 256, counts, {}, 4, 0xFFFF, true);
//   RangeEncoder enc;
//   encoderInit(enc, nullptr, out, capacity);
//   for (uint8_t b : bytes) encodeSymbol(enc, model, b);
//   flush(enc);                      // enc.bytesWritten bytes, enc.error == CoderError::None
// and the mirror image with decoderInit / decodeSymbol on a model set up the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace brelka {

// Error state of an encoder or decoder. The numeric values are the ones callers compare with.
enum class CoderError : uint32_t {
    None = 0,
    SymbolOutOfRange = 1,  // symbol not codable by the model, or decoded value outside it
    Stream = 2,            // output full or write failure; input exhausted (zeros were read)
};

inline constexpr uint32_t kCoderMaxTotal = 65536;

// Adaptive frequency model over symbols 0..symbolCount-1. The counts live in a buffer owned
// by the caller, which must outlive the model and must not be changed while the model is in
// use. The model also keeps the running sums of the counts per group of symbols; they only
// speed up the symbol search and never change which symbol is found.
class FrequencyModel {
public:
    uint32_t symbolCount() const { return symbolCount_; }
    uint32_t total() const { return total_; }
    uint32_t increment() const { return increment_; }
    uint32_t limit() const { return limit_; }
    bool adaptive() const { return adaptive_; }
    // True after a successful modelInit.
    bool valid() const { return total_ != 0; }
    std::span<const uint32_t> freq() const { return {freq_, symbolCount_}; }

private:
    friend struct FrequencyModelAccess;  // the coder's own functions

    static constexpr uint32_t kMaxGroups = 256;

    uint32_t symbolCount_ = 0;
    uint32_t* freq_ = nullptr;
    uint32_t total_ = 0;
    uint32_t increment_ = 0;
    uint32_t limit_ = 0;
    bool adaptive_ = false;
    // Symbols are grouped by index >> groupShift_; groupCum_[g] is the sum of the counts
    // below group g, and groupCum_[groupCount_] the total.
    uint32_t groupShift_ = 0;
    uint32_t groupCount_ = 0;
    uint32_t groupCum_[kMaxGroups + 1] = {};
};

// Sets up `model` for `symbolCount` symbols with its counts in `freqBuffer` (at least
// symbolCount entries): the counts are copied from `initialFreqs` (at least symbolCount
// entries) or, when it is empty, all set to 1. Each coded symbol adds `increment` to its count
// when `adaptive`; when the total then exceeds `limit`, every count is halved (a count of 1
// stays 1).
// Answers false, leaving the model unusable (every coding call then fails with
// SymbolOutOfRange), when limit or the total of the counts exceeds 65536, the total is 0, a
// buffer is too short, or an adaptive model could grow its total past 65536
// (increment + symbolCount > 65536), which would collapse the coder's range.
bool modelInit(FrequencyModel& model, uint32_t symbolCount, std::span<uint32_t> freqBuffer,
               std::span<const uint32_t> initialFreqs, uint32_t increment, uint32_t limit,
               bool adaptive);

struct RangeEncoder {
    uint32_t low = 0;
    uint32_t range = 0xFFFFFFFFu;
    size_t bytesWritten = 0;
    CoderError error = CoderError::None;
    // Output: `file` when not null, otherwise memory[0..capacity).
    std::FILE* file = nullptr;
    uint8_t* memory = nullptr;
    size_t capacity = 0;
};

struct RangeDecoder {
    uint32_t low = 0;
    uint32_t code = 0;
    uint32_t range = 0xFFFFFFFFu;
    size_t bytesRead = 0;
    CoderError error = CoderError::None;
    // Input: at most `length` bytes of `file` when not null, otherwise memory[0..length).
    std::FILE* file = nullptr;
    const uint8_t* memory = nullptr;
    size_t length = 0;
};

// Starts an encoder writing to `file` (when not null) or to memory[0..capacity).
void encoderInit(RangeEncoder& encoder, std::FILE* file, uint8_t* memory, size_t capacity);

// Codes symbol `s`. A symbol outside the model, or one whose count is 0, sets
// SymbolOutOfRange and is skipped. Bytes beyond the output's capacity, and bytes the file
// refuses, set Stream and are dropped.
void encodeSymbol(RangeEncoder& encoder, FrequencyModel& model, uint32_t s);

// Writes the four bytes of `low`, most significant first. The stream is complete after it.
void flush(RangeEncoder& encoder);

// Starts a decoder on `file` (when not null, at most `length` bytes of it) or on
// memory[0..length), and reads the first four bytes into `code`. Bytes beyond the input read
// as 0 and set Stream.
void decoderInit(RangeDecoder& decoder, std::FILE* file, const uint8_t* memory, size_t length);

// Decodes one symbol with `model` (set up as the encoder's was) and updates the model as the
// encoder did. A value outside the model sets SymbolOutOfRange and answers -1, leaving
// decoder and model unchanged.
int32_t decodeSymbol(RangeDecoder& decoder, FrequencyModel& model);

}  // namespace brelka
