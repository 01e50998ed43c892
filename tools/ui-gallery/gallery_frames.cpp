/*
 * Fills 8-bit images plane by plane: one function computes a frame from formulas, the others read
 * a source and write a newly allocated image that the caller owns. Rows are taken as packed, so
 * sample (x, y) is at y * width + x; planes 0 to 2 hold red, green and blue, plane 3 alpha. Hashes
 * are invalidated last, after the writes through the plane pointers.
 */
#include "tools/ui-gallery/gallery_frames.h"

#include "engine/core/image.h"

#include <cstdint>
#include <cstring>

namespace brelka::gallery {

std::unique_ptr<Image> makeTestFrame() {
    constexpr int w = 360;
    constexpr int h = 270;
    auto frame = std::make_unique<Image>();
    frame->Allocate(w, h, ImageBitDepth::UInt8, false, true);
    uint8_t* planes[4];
    for (int p = 0; p < 4; ++p) planes[p] = frame->planeAs<uint8_t>(p);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            // Multiplying before the integer division lets the ramp reach both ends: x = 0 gives
            // 0, 180 gives 127 and 359 gives 255.
            uint8_t r = uint8_t(x * 255 / (w - 1));
            uint8_t g = uint8_t(y * 255 / (h - 1));
            uint8_t b = 96;
            if (x >= 120 && x < 200 && y >= 90 && y < 170) r = g = b = 240;
            if (y >= 200 && y < 230) r = g = b = ((x + y) & 1) ? 230 : 20;
            planes[0][i] = r;
            planes[1][i] = g;
            planes[2][i] = b;
            planes[3][i] = (x >= w - 60 && y < 60) ? 0 : 255;
        }
    }
    frame->InvalidateHashes();
    return frame;
}

std::unique_ptr<Image> makeProcessedCopy(const Image& source) {
    const int w = int(source.width());
    const int h = int(source.height());
    auto copy = std::make_unique<Image>();
    copy->Allocate(w, h, ImageBitDepth::UInt8, false, true);
    for (int p = 0; p < 4; ++p) {
        const uint8_t* in = source.planeAs<uint8_t>(p);
        uint8_t* out = copy->planeAs<uint8_t>(p);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                int count = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int sx = x + dx;
                        const int sy = y + dy;
                        // Neighbours outside the image are left out of count as well; the centre
                        // is always inside, so count is never 0.
                        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                        sum += in[sy * w + sx];
                        ++count;
                    }
                // Both divisions truncate: a flat 240 becomes 240 * 7 / 8 = 210. Alpha is copied
                // unsmoothed.
                out[y * w + x] = uint8_t(p == 3 ? in[y * w + x] : sum / count * 7 / 8);
            }
        }
    }
    copy->InvalidateHashes();
    return copy;
}

std::unique_ptr<Image> crop(const Image& source, const QRect& rect) {
    auto part = std::make_unique<Image>();
    part->Allocate(rect.width(), rect.height(), ImageBitDepth::UInt8, false, true);
    // Source rows are w samples apart, those of the part rect.width(). Nothing clips rect, so it
    // must lie inside the source.
    const int w = int(source.width());
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(part->planeAs<uint8_t>(p) + y * rect.width(),
                        source.planeAs<uint8_t>(p) + (rect.top() + y) * w + rect.left(), size_t(rect.width()));
    part->InvalidateHashes();
    return part;
}

}  // namespace brelka::gallery
