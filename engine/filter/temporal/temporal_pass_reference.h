// The scalar reference of one job of the device temporal pass (docs/temporal-filter.md, "The
// device pass of a job"): the frame pairs' weight, the central frame's share, the side frames'
// weights and their average, with the float operations of the kernels in the same order.
#pragma once

#include "engine/core/noise_parameters.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/temporal/gpu_temporal_window.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brelka::temporal_reference {

using PlaneTriple = std::array<std::vector<float>, 3>;

// The frames of one job on the 0..255 float scale, packed to the job (width x height).
struct TemporalJobFrames {
    int64_t width = 0, height = 0;
    PlaneTriple central;
    // By side-frame number (1 .. 2N; entry 0 unused): empty planes for a frame that takes no
    // part (missing or excluded), and its motion record (may be null).
    std::array<PlaneTriple, 2 * kTemporalMaxSide + 1> side;
    std::array<const NeighbourMotionResult*, 2 * kTemporalMaxSide + 1> motion{};
};

// The pass's parameters as the driver's set-up derives them.
struct TemporalJobParameters {
    int32_t mode = 0;                          // the difference mode
    std::array<NoiseParameters, 3> channels{}; // luma first
    std::array<float, 5> frameBands{1, 1, 1, 1, 1};
    std::array<float, 5> pairBands{1, 1, 1, 1, 1};
    int quality = 0;                           // 0, 2 or 3
    float frameExponent = 1.0f;
    float pairExponent = 1.0f;
    std::vector<float> noiseWeights;           // 2N + 1 (temporalNoiseWeights)
    int r = 1;                                 // R
    int n = 1;                                 // N
    std::vector<TemporalPair> pairs;           // selectTemporalPairs
};

struct TemporalJobResult {
    PlaneTriple planes;
    std::vector<float> centralShare;  // the central frame's share of each pixel's average
    bool contributed = false;         // a pair or a side frame took part
};

// The share of the central frame before the normalisation: w0 (noise weight 0), lowered to
// w0 (1 - P / 2) where the pairs agree (P the combined pair weight).
inline constexpr float kPairCentralDrop = 0.5f;
// The band factors of the colour check (the multi-scale weights of the colour planes' own
// differences) relative to the frame band factors: one plane's |difference| is compared, so
// its noise is known without the mean over planes, and the check can be stricter.
inline constexpr float kColourCheckBands = 0.75f;

TemporalJobResult temporalJob(const TemporalJobFrames& frames, const TemporalJobParameters& parameters);

}  // namespace brelka::temporal_reference
