#include "engine/profile/render/gpu_noise_tables.h"

#include <array>
#include <algorithm>
#include <bit>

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

void buildTileNoiseTables(const std::array<std::span<const float>, 3>& variance, const std::array<float, 9>& matrix,
                          std::span<uint32_t, BRELKA_GUIDE_WORDS> out) {
    std::fill(out.begin(), out.end(), 0u);
    for (size_t p = 0; p < 3; ++p) {
        for (size_t b = 0; b < BRELKA_GUIDE_BANDS; ++b) {
            std::array<uint32_t, kNoiseTableWords> words{};
            const size_t start = b * kNoiseTableWords;
            for (size_t k = 0; k < kNoiseTableWords; ++k)
                if (start + k < variance[p].size()) words[k] = std::bit_cast<uint32_t>(variance[p][start + k]);
            const std::span<uint32_t, kNoiseTableWords> block(out.data() + (p * BRELKA_GUIDE_BANDS + b) * kNoiseTableWords,
                                                             kNoiseTableWords);
            if (BRELKA_NOISE_TWIN(static_cast<unsigned>(p), static_cast<unsigned>(b)) != 0)
                scrambleNoiseTableTwin(BRELKA_NOISE_SEED_B, words, block);
            else
                scrambleNoiseTable(BRELKA_NOISE_SEED_A, words, block);
        }
    }
    for (size_t k = 0; k < 9; ++k) out[BRELKA_GUIDE_MATRIX + k] = std::bit_cast<uint32_t>(matrix[k]);
}

}  // namespace brelka
