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

}  // namespace brelka
