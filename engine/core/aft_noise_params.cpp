/*
 * Hands out one process-wide parameter block from a constant-initialised holder, so callers share
 * the same object.
 */
#include "engine/core/aft_noise_params.h"

#include "engine/runtime/zk_static.h"

namespace brelka {

namespace {
constinit ZkStatic<AFT_NoiseParams> gDefaultChannelNoiseParams{50, 0x4E50A3B2};
}

const AFT_NoiseParams& defaultChannelNoiseParams() { return gDefaultChannelNoiseParams.get(); }

}  // namespace brelka
