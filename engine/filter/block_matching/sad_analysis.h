// The repeated-pattern analysis of one frame set for the block-matching stage: per channel
// the patterns found with their qualities, per pass the contrast levels. The analysis is
// made once per frame set (SADFilter::analysePatterns) and read by every tile and level.
#pragma once

#include <cstdint>

namespace brelka {

// One selected displacement.
struct SADDisplacement {
    int8_t dx = 0;
    int8_t dy = 0;
    bool operator==(const SADDisplacement&) const = default;
};

// Pairs stored per block list (the longest list, pass 1's, has 32).
inline constexpr int64_t kSADListLength = 32;

// The analysis of one frame set: per channel the repeated patterns with their qualities
// and per pass the contrast levels. reset() marks everything not analysed.
struct SADAnalysis {
    static constexpr int kChannels = 5;
    static constexpr int kSlots = 8;
    static constexpr int kPatternLength = 24;  // displacements used per slot

    float qualities[kChannels][kSlots];  // -1: not analysed; > 0: an accepted pattern
    SADDisplacement patterns[kChannels][kSlots][kSADListLength];
    float levelLow[2][kChannels];
    float levelHigh[2][kChannels];

    // Every float -1, every pattern byte 0xFF.
    void reset();
};

}  // namespace brelka
