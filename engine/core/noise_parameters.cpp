/*
 * Fills a parameter block with unset markers, a different one for levels than for analysis
 * entries, and provides one shared default block.
 */
#include "engine/core/noise_parameters.h"

#include "engine/runtime/zk_static.h"

#include <algorithm>

namespace brelka {

namespace {
constinit ZkStatic<NoiseParameters> gDefaultNoiseParameters{50, 0x4E50A3B1};
}

void NoiseParameters::initialise() {
    clearLevelTable(levelTable());
    std::fill(std::begin(analysis), std::end(analysis), kAnalysisUnset);
}

const NoiseParameters& defaultNoiseParameters() { return gDefaultNoiseParameters.get(); }

}  // namespace brelka
