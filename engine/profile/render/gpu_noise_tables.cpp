#include "engine/profile/render/gpu_noise_tables.h"

#include <array>

namespace brelka {
namespace {

constexpr std::array<uint32_t, BRELKA_NOISE_CHAINED> kChainA = BRELKA_NOISE_CHAIN_A;
constexpr std::array<uint32_t, BRELKA_NOISE_CHAINED> kChainB = BRELKA_NOISE_CHAIN_B;

void scramble(uint32_t seed, std::span<const uint32_t, kNoiseTableWords> table, std::span<uint32_t, kNoiseTableWords> out,
              const std::array<uint32_t, BRELKA_NOISE_CHAINED>& chain) {
    std::array<uint32_t, kNoiseTableWords> in{};
    for (size_t i = 0; i < kNoiseTableWords; ++i) in[i] = table[i];
    // Words 256 down to 31 in pairs, each pair with one keystream word; word 30 alone.
    uint32_t state = seed;
    size_t i = kNoiseTableWords - 1;
    for (; i > BRELKA_NOISE_CHAINED; i -= 2) {
        state = BRELKA_NOISE_MIX(state);
        out[i] = in[i] ^ state;
        out[i - 1] = in[i - 1] ^ state;
    }
    state = BRELKA_NOISE_MIX(state);
    out[BRELKA_NOISE_CHAINED] = in[BRELKA_NOISE_CHAINED] ^ state;
    // Words 29 down to 0 chained to the scrambled word above them.
    for (size_t k = BRELKA_NOISE_CHAINED; k > 0; --k) out[k - 1] = out[k] ^ in[k - 1] ^ chain[k - 1];
}

}  // namespace

void scrambleNoiseTable(uint32_t seed, std::span<const uint32_t, kNoiseTableWords> table,
                        std::span<uint32_t, kNoiseTableWords> out) {
    scramble(seed, table, out, kChainA);
}

void scrambleNoiseTableTwin(uint32_t seed, std::span<const uint32_t, kNoiseTableWords> table,
                            std::span<uint32_t, kNoiseTableWords> out) {
    scramble(seed, table, out, kChainB);
}

}  // namespace brelka
