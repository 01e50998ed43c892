// The noise tables of the GPU tile pass in the form the kernels receive them: each table of
// 257 words scrambled by scrambleNoiseTable or its twin (the scheme and its shared seeds and
// constants are in engine/gpu/programs/table_masks.h, where brelka_unscramble_noise_table
// undoes it for the kernels). This keeps the tables from being read off the device as plain
// floats; it is obfuscation, not protection.
//
//   std::array<uint32_t, kNoiseTableWords> out;
//   scrambleNoiseTable(BRELKA_NOISE_SEED_A, table, out);
#pragma once

#include "engine/gpu/programs/table_masks.h"

#include <array>
#include <cstdint>
#include <span>

namespace brelka {

inline constexpr size_t kNoiseTableWords = BRELKA_NOISE_WORDS;

// Scrambles `table` into `out` (which may be the table) from the keystream of `seed`, with
// the chain constants of variant A.
void scrambleNoiseTable(uint32_t seed, std::span<const uint32_t, kNoiseTableWords> table,
                        std::span<uint32_t, kNoiseTableWords> out);
// The twin: the same with the chain constants of variant B.
void scrambleNoiseTableTwin(uint32_t seed, std::span<const uint32_t, kNoiseTableWords> table,
                            std::span<uint32_t, kNoiseTableWords> out);

// The table block of the tile pass (BRELKA_GUIDE_WORDS words): for each of the three planes
// and five bands the plane's noise table (257 floats as words, `variance[p]` holding the five
// bands one after the other) scrambled by variant BRELKA_NOISE_TWIN(p, band) with that
// variant's seed, then the nine floats of `matrix` (the colour model's forward variance
// matrix). A table shorter than five bands leaves the missing words 0 before scrambling.
void buildTileNoiseTables(const std::array<std::span<const float>, 3>& variance, const std::array<float, 9>& matrix,
                          std::span<uint32_t, BRELKA_GUIDE_WORDS> out);

}  // namespace brelka
