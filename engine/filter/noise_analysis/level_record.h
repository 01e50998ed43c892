// The initialiser of the level-analysis records that the noise analyses fill: an entry
// that no analysis writes keeps the unset marker of the record (-1.0 for floats, -1 for
// integers).
#pragma once

#include "engine/core/noise_parameters.h"

#include <cstdint>
#include <span>

namespace brelka {

// Sets every float of the record to -1.0 and every integer to -1.
void initLevelRecord(std::span<float> floats, std::span<int32_t> integers = {});

// The analysis record of a noise parameter table (its level table is left alone).
void initLevelRecord(NoiseParameters& record);

}  // namespace brelka
