// The preview calculation's rectangle on the block grid, the cut back to the request (in place
// from nine tenths of the image's sides, else into a new image) and the progress formula.
#include "host/tasks/preview_geometry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brelka {
namespace {

TEST(PreviewGeometry, SmallRequestsAndFrequencyModesUseTheBlockGrid) {
    const struct {
        QRect request;
        int32_t frequencyMode;
        // The corner form of QRect is inclusive: (0, 0) to (63, 223) is 64 x 224. For the first
        // case, columns 10 to 56 widen to 0 to 63 and rows 20 to 219 to 0 to 223.
        QRect expected;
    } cases[] = {
        {QRect(10, 20, 47, 200), 0, QRect(QPoint(0, 0), QPoint(63, 223))},     // narrower than 48
        {QRect(10, 20, 200, 47), 0, QRect(QPoint(0, 0), QPoint(223, 95))},     // lower than 48
        {QRect(10, 10, 100, 100), 0, QRect(10, 10, 100, 100)},                 // left as it is
        {QRect(10, 10, 100, 100), 1, QRect(QPoint(0, 0), QPoint(127, 127))},   // frequency mode
        {QRect(32, 64, 32, 32), 4, QRect(32, 64, 32, 32)},                     // already on the grid
        {QRect(300, 200, 20, 40), 2, QRect(QPoint(288, 192), QPoint(319, 239))},  // limited to the frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.left() * 1000 + c.request.width());
        // The frame height of 240 is no multiple of the block size 32. In the last case the grid
        // would end at row 255, so the frame's edge limits it to 239.
        EXPECT_EQ(previewCalculationRect(c.request, 320, 240, 32, c.frequencyMode), c.expected);
    }
}

// Writes a pattern that depends on position and plane. Values stay below 251 and fit every sample
// type used. A row of 100 samples shifts the pattern by 100, so wrong rows show up as well as
// wrong columns, and the planes differ by 31.
template <typename Sample>
void fill(Image& image) {
    const int planes = image.colourPlaneCount() + (image.hasFourthPlane() ? 1 : 0);
    for (int k = 0; k < planes; ++k) {
        // The fourth plane has its own index and does not simply follow the colour planes, so the
        // last k is mapped to it.
        Sample* s = image.planeAs<Sample>(k < image.colourPlaneCount() ? k : Image::kFourthPlane);
        for (int64_t i = 0; i < image.width() * image.height(); ++i) s[i] = Sample((i + 31 * k) % 251);
    }
}

// Recomputes the pattern of fill from the position in the uncut image, so no copy of the source is
// needed.
template <typename Sample>
void expectRegion(const Image& image, int64_t sourceWidth, int64_t dx, int64_t dy) {
    const int planes = image.colourPlaneCount() + (image.hasFourthPlane() ? 1 : 0);
    for (int k = 0; k < planes; ++k) {
        const Sample* s = image.planeAs<Sample>(k < image.colourPlaneCount() ? k : Image::kFourthPlane);
        for (int64_t y = 0; y < image.height(); ++y) {
            for (int64_t x = 0; x < image.width(); ++x) {
                // For offsets dx = 5 and dy = 8 at width 100, the first sample comes from index
                // 805, which holds 805 % 251 = 52 in plane 0.
                const int64_t i = (y + dy) * sourceWidth + x + dx;
                // Rows are expected to be packed at the new width, so a cut in place must move the
                // samples and not only change the dimensions.
                ASSERT_EQ(s[y * image.width() + x], Sample((i + 31 * k) % 251)) << k << " " << x << "," << y;
            }
        }
    }
}

TEST(PreviewGeometry, TheCutBackIsInPlaceFromNineTenthsOfTheImage) {
    // An origin away from zero makes sure that the offset is taken relative to the calculated
    // rectangle and not to the frame.
    const QRect calc(200, 100, 100, 100);
    const struct {
        int width, height;
        // Both sides must reach 90 of 100: 89 x 100 and 100 x 89 each fail on one side only.
        bool inPlace;
    } sizes[] = {{95, 92, true}, {90, 90, true}, {89, 100, false}, {100, 89, false}, {20, 20, false}};
    const struct {
        ImageBitDepth depth;
        bool mono, fourth;
    } kinds[] = {{ImageBitDepth::UInt8, false, false}, {ImageBitDepth::Float, true, false},
                 {ImageBitDepth::UInt16, false, true}, {ImageBitDepth::Float, true, true}};
    for (const auto& kind : kinds) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(size.width * 1000 + size.height);
            auto image = std::make_unique<Image>();
            ASSERT_TRUE(image->Allocate(100, 100, kind.depth, kind.mono, kind.fourth));
            if (kind.depth == ImageBitDepth::UInt8) fill<uint8_t>(*image);
            if (kind.depth == ImageBitDepth::UInt16) fill<uint16_t>(*image);
            if (kind.depth == ImageBitDepth::Float) fill<float>(*image);
            // Kept only to compare addresses; a cut into a new image may have destroyed the object
            // by then.
            const Image* before = image.get();
            const void* plane = image->plane(0);
            // Puts the request in the bottom right corner: 95 x 92 starts at (205, 108), an offset
            // of (5, 8). Each size therefore has a shift in at least one direction.
            const QRect request(calc.left() + 100 - size.width, calc.top() + 100 - size.height, size.width, size.height);
            ASSERT_TRUE(cropPreviewToRequest(image, calc, request));
            // In place means that both the image object and the memory of its first plane stay the
            // same.
            EXPECT_EQ(image.get() == before && image->plane(0) == plane, size.inPlace);
            EXPECT_EQ(image->width(), request.width());
            EXPECT_EQ(image->height(), request.height());
            EXPECT_EQ(image->bitDepth(), kind.depth);
            EXPECT_EQ(image->mono(), kind.mono);
            EXPECT_EQ(image->hasFourthPlane(), kind.fourth);
            const int64_t dx = 100 - size.width;
            const int64_t dy = 100 - size.height;
            if (kind.depth == ImageBitDepth::UInt8) expectRegion<uint8_t>(*image, 100, dx, dy);
            if (kind.depth == ImageBitDepth::UInt16) expectRegion<uint16_t>(*image, 100, dx, dy);
            if (kind.depth == ImageBitDepth::Float) expectRegion<float>(*image, 100, dx, dy);
        }
    }
}

TEST(PreviewGeometry, ACutBackThatCannotBeDoneChangesNothing) {
    auto image = std::make_unique<Image>();
    const QRect calc(0, 0, 50, 50);
    EXPECT_FALSE(cropPreviewToRequest(image, calc, QRect(0, 0, 10, 10))) << "no planes";
    ASSERT_TRUE(image->Allocate(50, 50, ImageBitDepth::UInt8, false));
    const Image* before = image.get();
    // 45 + 10 = 55 reaches beyond the 50 calculated columns and rows.
    EXPECT_FALSE(cropPreviewToRequest(image, calc, QRect(45, 45, 10, 10))) << "outside";
    // The request would fit, but the rectangle claims 60 columns where the image has 50, so
    // offsets into it could not be trusted.
    EXPECT_FALSE(cropPreviewToRequest(image, QRect(0, 0, 60, 50), QRect(0, 0, 10, 10))) << "other size";
    // The function takes the owning pointer and may exchange the image, so a failure must leave
    // the pointer as well as the size alone.
    EXPECT_EQ(image.get(), before);
    EXPECT_EQ(image->width(), 50);
}

TEST(PreviewGeometry, ProgressRunsThroughBothStages) {
    // The last argument is the second stage's share. The first stage fills the remaining 0.75, so
    // half of it gives 0.5 x 0.75 = 0.375.
    EXPECT_FLOAT_EQ(previewProgress(true, false, 0.5f, 0.25f), 0.375f);
    // In the second stage the first counts as complete: 0.75 + 0.5 x 0.25 = 0.875.
    EXPECT_FLOAT_EQ(previewProgress(true, true, 0.5f, 0.25f), 0.875f);
    EXPECT_FLOAT_EQ(previewProgress(true, true, 0.0f, 0.25f), 0.75f);
    // With a share of 1 nothing is left for the first stage, and the progress passes through
    // unchanged.
    EXPECT_FLOAT_EQ(previewProgress(true, true, 0.3f, 1.0f), 0.3f) << "temporal result from the cache";
    // With the first flag false the result is 0, whatever the other arguments say.
    EXPECT_FLOAT_EQ(previewProgress(false, true, 0.9f, 0.25f), 0.0f);
}

}  // namespace
}  // namespace brelka
