// Private helpers of the sample converters and the image container.
#pragma once

#include <cstdint>

namespace brelka::detail {

// Round to nearest, ties to even, for |x| < 2^22: adding and removing 1.5 * 2^23 leaves the
// float rounded at the unit place. Branch-free, so loops over it vectorise.
inline float roundToEven(float x) {
    constexpr float kMagic = 12582912.0f;
    return (x + kMagic) - kMagic;
}

}  // namespace brelka::detail
