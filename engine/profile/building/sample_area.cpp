// Size classes and clipped fractions of sample areas.
#include "engine/profile/building/sample_area.h"

#include "engine/core/image.h"

#include <algorithm>

namespace brelka {

namespace {

// Both bounds themselves count as clipped. The rectangle is not checked here, so the caller must
// have kept it inside the plane; rowPixels is the step between rows in samples, not bytes. A NaN
// float fails both comparisons and is not counted.
template <class Sample>
int64_t countClipped(const Sample* plane, int64_t rowPixels, int64_t x, int64_t y, int64_t width, int64_t height,
                     Sample low, Sample high) {
    int64_t clipped = 0;
    for (int64_t row = y; row < y + height; ++row) {
        const Sample* s = plane + row * rowPixels + x;
        for (int64_t k = 0; k < width; ++k) clipped += (s[k] <= low || s[k] >= high) ? 1 : 0;
    }
    return clipped;
}

}  // namespace

float sizeClassPosition(int64_t width, int64_t height) {
    const int64_t m = std::min(width, height);
    if (m < kSizeClassSides.front()) return 0.0f;
    if (m >= kSizeClassSides.back()) return 5.0f;
    // The two returns above leave 16 <= m < 256, so the walk ends at the last side at the latest
    // and needs no index check. For m = 48 it stops at k = 2 with lower = 32, giving 2 + 16 / 32 =
    // 2.5.
    size_t k = 1;
    while (m >= kSizeClassSides[k]) ++k;
    const int64_t lower = kSizeClassSides[k - 1];
    return static_cast<float>(k) + static_cast<float>(m - lower) / static_cast<float>(kSizeClassSides[k] - lower);
}

std::array<float, 3> sampleClippedFractions(const Image& image, int64_t x, int64_t y, int64_t width,
                                            int64_t height) {
    std::array<float, 3> fractions{};
    // Comparing x with image.width() - width avoids the sum x + width, which could overflow for
    // large arguments. A rectangle wider than the image makes the difference negative, so even x =
    // 0 is rejected. Requiring positive sides also keeps the area divided by below from being 0.
    if (image.plane(0) == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || x > image.width() - width ||
        y > image.height() - height) {
        return fractions;
    }
    const double area = static_cast<double>(width) * static_cast<double>(height);
    for (int c = 0; c < 3; ++c) {
        int64_t clipped = 0;
        switch (image.bitDepth()) {
            case ImageBitDepth::UInt8:
                clipped = countClipped<uint8_t>(image.planeAs<uint8_t>(c), image.width(), x, y, width, height, 0, 255);
                break;
            case ImageBitDepth::UInt16:
                clipped =
                    countClipped<uint16_t>(image.planeAs<uint16_t>(c), image.width(), x, y, width, height, 0, 65535);
                break;
            case ImageBitDepth::Float:
                clipped = countClipped<float>(image.planeAs<float>(c), image.width(), x, y, width, height, 0.0f, 255.0f);
                break;
        }
        fractions[static_cast<size_t>(c)] = static_cast<float>(static_cast<double>(clipped) / area);
    }
    return fractions;
}

std::array<float, 3> sampleClippedFractions(const Image& image) {
    return sampleClippedFractions(image, 0, 0, image.width(), image.height());
}

}  // namespace brelka
