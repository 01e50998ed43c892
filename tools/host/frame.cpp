/*
 * Sizes a frame's packed pixel storage and converts single channels between stored 8-bit or 16-bit
 * integers and the 0..1 scale.
 */
#include "tools/host/frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brelka::standin {

Frame::Frame(int32_t w, int32_t h, int32_t bitsPerChannel, bool alpha)
    : width(w), height(h), bits(bitsPerChannel), hasAlpha(alpha) {
    data.assign(size_t(w) * size_t(h) * bytesPerPixel(), 0);
}

double Frame::sample(int32_t x, int32_t y, int c) const {
    const uint8_t* p = row(y) + size_t(x) * bytesPerPixel();
    if (bits == 16) {
        uint16_t v;
        // The rows are plain bytes, so a 16-bit value is copied out instead of read through a cast
        // pointer.
        std::memcpy(&v, p + 2 * c, 2);
        return v / 65535.0;
    }
    return p[c] / 255.0;
}

void Frame::setSample(int32_t x, int32_t y, int c, double value) {
    if (!(value > 0)) value = 0;  // also NaN
    value = std::min(value, 1.0);
    uint8_t* p = row(y) + size_t(x) * bytesPerPixel();
    if (bits == 16) {
        // Rounds to nearest: 0.5 gives 32767.5, stored as 32768.
        const auto v = uint16_t(std::lround(value * 65535.0));
        std::memcpy(p + 2 * c, &v, 2);
    } else {
        p[c] = uint8_t(std::lround(value * 255.0));
    }
}

}  // namespace brelka::standin
