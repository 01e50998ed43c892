// The engine's 16-bit word generator: a fixed sequence that feeds the dither table, the
// dithered row output and the noise rows, so that their results are the same on every run.
//
// The state holds the two latest words: the newest in the high half, the one before it in
// the low half. A step makes the next word from both and shifts it in.
#pragma once

#include <cstdint>

namespace brelka {

class WordGenerator {
public:
    constexpr explicit WordGenerator(uint32_t state) : state_(state) {}

    // The word after the newest one: ((state + newest) * 257 + (newest >> 8)) mod 65536.
    static constexpr uint16_t nextWord(uint32_t state) {
        const uint32_t newest = state >> 16;
        return static_cast<uint16_t>((state + newest) * 257u + (newest >> 8));
    }
    // The state one step on.
    static constexpr uint32_t advance(uint32_t state) {
        return (uint32_t(nextWord(state)) << 16) | (state >> 16);
    }

    constexpr uint32_t state() const { return state_; }
    constexpr uint16_t newest() const { return static_cast<uint16_t>(state_ >> 16); }

    // Steps once and answers the new newest word.
    constexpr uint16_t next() {
        state_ = advance(state_);
        return newest();
    }

private:
    uint32_t state_;
};

}  // namespace brelka
