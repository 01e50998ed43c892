/*
 * Fills both spans whole; the NoiseParameters overload forwards only its analysis floats, so the
 * integer span falls to its empty default.
 */
#include "engine/filter/noise_analysis/level_record.h"

#include <algorithm>

namespace brelka {

void initLevelRecord(std::span<float> floats, std::span<int32_t> integers) {
    std::fill(floats.begin(), floats.end(), kAnalysisUnset);
    std::fill(integers.begin(), integers.end(), int32_t{-1});
}

void initLevelRecord(NoiseParameters& record) { initLevelRecord(std::span<float>(record.analysis)); }

}  // namespace brelka
