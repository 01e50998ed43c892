// The tile pass's noise-table scrambling: both variants undone by the kernels' routine give
// the tables back, every word is changed, and the variants and seeds differ.
#include "engine/profile/render/gpu_noise_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <random>

namespace brelka {
namespace {

using Table = std::array<uint32_t, kNoiseTableWords>;

Table noiseTable(uint32_t seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> variance(0.0f, 40.0f);
    Table t{};
    for (uint32_t& w : t) w = std::bit_cast<uint32_t>(variance(engine));
    return t;
}

TEST(GPUNoiseTables, TheKernelsRoutineUndoesBothVariants) {
    struct Variant {
        const char* name;
        uint32_t seed;
        void (*scramble)(uint32_t, std::span<const uint32_t, kNoiseTableWords>, std::span<uint32_t, kNoiseTableWords>);
        int twin;
    };
    const Variant variants[] = {{"A", BRELKA_NOISE_SEED_A, &scrambleNoiseTable, 0},
                                {"B", BRELKA_NOISE_SEED_B, &scrambleNoiseTableTwin, 1}};
    for (const uint32_t tableSeed : {1u, 2u, 3u}) {
        Table plain = noiseTable(tableSeed);
        plain[0] = 0;  // a zero word and a run of equal words are scrambled too
        plain[100] = plain[101] = plain[102];
        std::array<Table, 2> scrambled{};
        for (size_t v = 0; v < 2; ++v) {
            const Variant& variant = variants[v];
            SCOPED_TRACE(variant.name);
            variant.scramble(variant.seed, plain, scrambled[v]);
            int unchanged = 0;
            for (size_t i = 0; i < kNoiseTableWords; ++i) unchanged += scrambled[v][i] == plain[i] ? 1 : 0;
            EXPECT_EQ(unchanged, 0);
            Table undone = scrambled[v];
            brelka_unscramble_noise_table(undone.data(), variant.seed, variant.twin);
            EXPECT_EQ(undone, plain);
            // In place gives the same words.
            Table inPlace = plain;
            variant.scramble(variant.seed, inPlace, inPlace);
            EXPECT_EQ(inPlace, scrambled[v]);
        }
        // The variants differ in the chained words only; another seed changes the rest.
        for (size_t i = 0; i < BRELKA_NOISE_CHAINED; ++i) EXPECT_NE(scrambled[0][i], scrambled[1][i]) << i;
        Table otherSeed{};
        scrambleNoiseTable(BRELKA_NOISE_SEED_B, plain, otherSeed);
        for (size_t i = BRELKA_NOISE_CHAINED; i < kNoiseTableWords; ++i) EXPECT_NE(otherSeed[i], scrambled[0][i]) << i;
    }
}

}  // namespace
}  // namespace brelka
