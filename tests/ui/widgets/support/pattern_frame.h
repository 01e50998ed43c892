// The views' test frames: an 8-bit colour frame whose sample at (x, y) of plane p (0 to 2)
// is pattern(p, x, y), with its hashes made afresh.
#pragma once

#include "engine/core/image.h"

#include <cstdint>
#include <memory>

namespace brelka::test {

template <typename Pattern>
std::unique_ptr<Image> patternFrame(int width, int height, Pattern pattern) {
    auto image = std::make_unique<Image>();
    image->Allocate(width, height, ImageBitDepth::UInt8, false, false);
    for (int p = 0; p < 3; ++p) {
        auto* data = image->planeAs<uint8_t>(p);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) data[int64_t(y) * width + x] = uint8_t(pattern(p, x, y));
    }
    image->InvalidateHashes();
    return image;
}

}  // namespace brelka::test
