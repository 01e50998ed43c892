// AFT_NoiseParams: 51 floats per channel that describe how far local noise estimates of a
// plane deviate from the plane's noise model (root-mean-square relative deviations), laid
// out like the matching entries of the analysis record:
//   [0]                 the level
//   [1..8], [17..24]    the two rows of eight frequency weights
//   [33..40], [41..48]  the two rows of scale levels
//   [49], [50]          the two reference levels
// The entries between the weight rows are not used and stay 0.
#pragma once

#include <type_traits>

namespace brelka {

struct AFT_NoiseParams {
    static constexpr int kSize = 51;
    static constexpr int kLevel = 0;
    static constexpr int kRowLength = 8;
    static constexpr int kWeightRows[2] = {1, 17};
    static constexpr int kScaleRows[2] = {33, 41};
    static constexpr int kReferenceLevels[2] = {49, 50};

    float values[kSize] = {};
};

static_assert(sizeof(AFT_NoiseParams) == 204);
static_assert(std::is_trivially_copyable_v<AFT_NoiseParams>);

// The process-wide zero-filled block (a static holder of priority 50).
const AFT_NoiseParams& defaultChannelNoiseParams();

}  // namespace brelka
