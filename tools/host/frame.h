// A decoded frame of a clip or a rendered output frame: four channels per pixel in memory
// order red, green, blue, alpha, 8 or 16 bits per channel, rows packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brelka::standin {

struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 8;       // 8 or 16 bits per channel
    bool hasAlpha = false;  // whether the file carries alpha (without it alpha is opaque)
    std::vector<uint8_t> data;

    Frame() = default;
    Frame(int32_t w, int32_t h, int32_t bitsPerChannel, bool alpha);

    size_t bytesPerPixel() const { return bits == 16 ? 8 : 4; }
    size_t rowBytes() const { return size_t(width) * bytesPerPixel(); }
    uint8_t* row(int32_t y) { return data.data() + size_t(y) * rowBytes(); }
    const uint8_t* row(int32_t y) const { return data.data() + size_t(y) * rowBytes(); }

    // Channel c (0 red .. 3 alpha) of pixel (x, y) scaled to 0..1.
    double sample(int32_t x, int32_t y, int c) const;
    // Sets channel c of pixel (x, y) from a 0..1 value (clamped, rounded).
    void setSample(int32_t x, int32_t y, int c, double value);
};

}  // namespace brelka::standin
