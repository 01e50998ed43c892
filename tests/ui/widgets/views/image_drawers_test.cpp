// The Bresenham drawer: zoom mapping, partial repaints against full ones with 1, 2 and 4
// workers, sample scales, the dither by absolute position, the preview rectangle, the blend
// mask, the preview-mask tint, alpha mode and the modes that draw nothing.
#include "ui/widgets/views/image_drawers.h"

#include "engine/core/dither_data.h"
#include "engine/core/image.h"
#include "engine/runtime/memory_stack.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace brelka {
namespace {

// A W x H image whose plane p holds f(p, x, y).
template <class Sample>
void fill(Image& image, int w, int h, ImageBitDepth depth, const std::function<double(int, int, int)>& f,
          bool mono = false, bool fourth = false) {
    // `Sample` has to match `depth`, as nothing here checks it. Rows are packed without padding,
    // so the width is also the stride. The fourth plane has its own index constant, but `f` is
    // still called with p = 3 for it.
    image.Allocate(w, h, depth, mono, fourth);
    const int planes = fourth ? 4 : (mono ? 1 : 3);
    for (int p = 0; p < planes; ++p) {
        auto* data = image.planeAs<Sample>(p < 3 ? p : Image::kFourthPlane);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) data[y * w + x] = Sample(f(p, x, y));
    }
}

QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // An unlikely colour marks the pixels a drawer leaves alone, so the tests can tell "not drawn"
    // from "drawn black".
    image.fill(qRgb(1, 2, 3));
    return image;
}

int red(const QImage& i, int x, int y) { return qRed(i.pixel(x, y)); }

TEST(BresenhamDrawer, ZoomsMapEverySourcePixelAsNearestSample) {
    Image image;
    // Each pixel carries its own position, red for the column and green for the row, so a wrong
    // mapping shows which source pixel was read. The largest value, 7 * 20 = 140, still fits 8
    // bits.
    fill<uint8_t>(image, 8, 6, ImageBitDepth::UInt8, [](int p, int x, int y) { return p == 0 ? x * 20 : p == 1 ? y * 20 : 7; });
    BresenhamDrawer drawer(&image);
    const struct {
        double zoom;
        int w, h;
        double scale;  // source pixels per destination pixel
    } cases[] = {{1, 8, 6, 1}, {2, 16, 12, 0.5}, {0.5, 4, 3, 2}};
    for (const auto& c : cases) {
        QImage dst = canvas(c.w + 3, c.h + 3);  // larger than the source: the rest stays
        drawer.draw(&dst, QRectF(0, 0, 8, 6), c.zoom);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                // The source index is cut off, not rounded: at zoom 2, destination column 5 reads
                // source column int(2.5) = 2, so red is 40.
                ASSERT_EQ(red(dst, x, y), int(x * c.scale) * 20) << c.zoom << " " << x << "," << y;
                ASSERT_EQ(qGreen(dst.pixel(x, y)), int(y * c.scale) * 20);
                ASSERT_EQ(qBlue(dst.pixel(x, y)), 7);
                ASSERT_EQ(qAlpha(dst.pixel(x, y)), 255);
            }
        }
        EXPECT_EQ(dst.pixel(c.w, 0), qRgb(1, 2, 3)) << c.zoom;
        EXPECT_EQ(dst.pixel(0, c.h), qRgb(1, 2, 3)) << c.zoom;
    }
}

TEST(BresenhamDrawer, APartialRepaintEqualsTheFullOneWithAnyWorkerCount) {
    Image image;
    fill<float>(image, 53, 37, ImageBitDepth::Float,
                [](int p, int x, int y) { return std::fmod(x * 3.37 + y * 1.13 + p * 50.2, 255.0); });
    BresenhamDrawer drawer(&image);
    drawer.viewerMode = 0;
    // A fractional zoom repeats source pixels unevenly, some once and some twice, so a repaint or
    // a worker that starts its stepping at the wrong phase differs from the full picture. The
    // canvas rounds 79.5 x 55.5 up to 80 x 56.
    const double zoom = 1.5;
    drawer.setThreadCount(1);
    QImage full = canvas(80, 56);
    drawer.draw(&full, QRectF(0, 0, 53, 37), zoom);
    for (int workers : {1, 2, 4}) {
        drawer.setThreadCount(workers);
        QImage again = canvas(80, 56);
        drawer.draw(&again, QRectF(0, 0, 53, 37), zoom);
        EXPECT_EQ(again, full) << workers;
        // A region starting at the odd destination position (7, 5).
        QImage part = canvas(31, 23);
        // The region is given in source pixels, so the destination offset is divided by the zoom:
        // column 7 starts at 4.67, inside source pixel 4. Both the stepping and the dither have to
        // carry on from there as in the full drawing.
        drawer.draw(&part, QRectF(7 / zoom, 5 / zoom, 31 / zoom, 23 / zoom), zoom);
        EXPECT_EQ(part, full.copy(7, 5, 31, 23)) << workers;
    }
}

TEST(BresenhamDrawer, TheDitherDependsOnTheAbsolutePositionOnly) {
    Image image;
    // A constant fractional sample leaves the dither as the only thing that varies. The 300
    // columns and 6 rows exceed the table's 256 columns and 4 rows, so both wrap-arounds are
    // covered.
    fill<float>(image, 300, 6, ImageBitDepth::Float, [](int, int, int) { return 100.4; });
    GrowingMemoryStack stack;
    BresenhamDrawer drawer(&image, &stack);
    EXPECT_EQ(drawer.threadCount(), 1);
    QImage dst = canvas(300, 6);
    drawer.draw(&dst, QRectF(0, 0, 300, 6), 1);
    const float* table = plainDitherData().data();
    int seen[2] = {0, 0};
    for (int y = 0; y < 6; ++y) {
        const int offset = BresenhamDrawer::ditherRowOffset(y);
        for (int x = 0; x < 300; ++x) {
            // The table is four rows of 256 values. Row y uses table row (y + 1) % 4, so y = 3
            // uses row 0, and the column is shifted by the row's offset and wrapped by & 255.
            const float d = table[((y + 1) % 4) * 256 + ((x + offset) & 255)];
            const int expected = int(std::nearbyint(100.4f + d));
            ASSERT_EQ(red(dst, x, y), expected) << x << "," << y;
            // The index is valid only while the dither keeps 100.4 rounding to 100 or 101; a wider
            // dither would need a larger array.
            ++seen[expected - 100];
        }
    }
    EXPECT_GT(seen[0], 0);  // both 100 and 101 occur: the dither is there
    EXPECT_GT(seen[1], 0);
}

TEST(BresenhamDrawer, SampleScalesAndMissingPlanes) {
    Image words;
    fill<uint16_t>(words, 4, 2, ImageBitDepth::UInt16, [](int, int x, int) { return x == 0 ? 65535 : 0; });
    BresenhamDrawer drawer(&words);
    QImage dst = canvas(4, 2);
    drawer.draw(&dst, QRectF(0, 0, 4, 2), 1);
    EXPECT_EQ(red(dst, 0, 0), 255);
    EXPECT_EQ(red(dst, 1, 0), 0);
    // A band mode without its frequency image reads 127 everywhere.
    drawer.viewerMode = 7;
    // The canvas is reused on purpose: row 1 still holds 255 and 0 from the first drawing, so
    // reading 127 there shows that the pixels were written, not skipped.
    drawer.draw(&dst, QRectF(0, 0, 4, 2), 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.pixel(x, 1), qRgb(127, 127, 127));
    // Modes 19 and above draw nothing.
    drawer.viewerMode = 19;
    QImage untouched = canvas(4, 2);
    drawer.draw(&untouched, QRectF(0, 0, 4, 2), 1);
    EXPECT_EQ(untouched, canvas(4, 2));
}

TEST(BresenhamDrawer, ThePreviewLandsOnTheSourcePixelsItReplaces) {
    Image source, preview;
    fill<uint8_t>(source, 40, 20, ImageBitDepth::UInt8, [](int, int, int) { return 10; });
    // The value 100 + x names the preview column it came from, and the source's constant 10 cannot
    // be mistaken for it.
    fill<uint8_t>(preview, 12, 6, ImageBitDepth::UInt8, [](int, int x, int) { return 100 + x; });
    BresenhamDrawer drawer(&source);
    drawer.setPreviewImage(QRect(10, 5, 12, 6), &preview);
    // The region starts inside the rectangle, at source column 15, zoom 2.
    QImage dst = canvas(40, 20);
    drawer.draw(&dst, QRectF(15, 3, 20, 10), 2);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Works back from the destination to the source pixel. Destination (0, 4) is source
            // (15, 5), the first preview row, and shows preview column 5, so 105; the rectangle
            // ends before column 22 and row 11.
            const int sx = 15 + x / 2, sy = 3 + y / 2;
            const bool inside = sx >= 10 && sx < 22 && sy >= 5 && sy < 11;
            ASSERT_EQ(red(dst, x, y), inside ? 100 + (sx - 10) : 10) << x << "," << y;
        }
    }
    drawer.useAlt = false;
    drawer.draw(&dst, QRectF(15, 3, 20, 10), 2);
    EXPECT_EQ(red(dst, 0, 10), 10);
    // A preview smaller than its rectangle is not read.
    drawer.useAlt = true;
    // The probed pixel, source (15, 8), would lie within the 12 x 6 preview, so getting the
    // source's 10 shows that the whole preview is refused, not just its missing columns.
    drawer.setPreviewImage(QRect(10, 5, 20, 6), &preview);
    drawer.draw(&dst, QRectF(15, 3, 20, 10), 2);
    EXPECT_EQ(red(dst, 0, 10), 10);
}

TEST(BresenhamDrawer, TheBlendMaskWeighsThePreviewInDrawAndPixelAt) {
    Image source, preview, floatPreview, mask;
    fill<uint8_t>(source, 3, 1, ImageBitDepth::UInt8, [](int, int, int) { return 0; });
    fill<uint8_t>(preview, 3, 1, ImageBitDepth::UInt8, [](int, int, int) { return 201; });
    fill<float>(floatPreview, 3, 1, ImageBitDepth::Float, [](int, int, int) { return 201; });
    fill<uint8_t>(mask, 3, 1, ImageBitDepth::UInt8, [](int, int x, int) { return x == 0 ? 0 : x == 1 ? 128 : 255; });
    BresenhamDrawer drawer(&source);
    drawer.setPreviewImage(QRect(0, 0, 3, 1), &preview);
    drawer.setBlendMask(&mask, QRect(0, 0, 3, 1));
    QImage dst = canvas(3, 1);
    drawer.draw(&dst, QRectF(0, 0, 3, 1), 1);
    EXPECT_EQ(red(dst, 0, 0), 0);
    // Over a source of 0 the blend is 128 * 201 / 255 = 100.89. The dither is added after the
    // blending, from table row 1 because y is 0, and then the sum is rounded.
    EXPECT_EQ(red(dst, 1, 0), int(std::nearbyint(128 * 201 / 255.0f + plainDitherData()[256 + ((1 + BresenhamDrawer::ditherRowOffset(0)) & 255)])));
    EXPECT_EQ(red(dst, 2, 0), 201);
    float r, g, b, a;
    int depth;
    drawer.pixelAt(0, 0, &r, &g, &b, &a, &depth);
    EXPECT_EQ(r, 0);
    drawer.pixelAt(1, 0, &r, &g, &b, &a, &depth);
    EXPECT_EQ(r, float(qRound(128 * 201 / 255.0f)));  // 8-bit preview: rounded
    EXPECT_EQ(a, 255);
    drawer.pixelAt(2, 0, &r, &g, &b, &a, &depth);
    EXPECT_EQ(r, 201);
    // The blend mask set earlier stays in force when the preview is replaced. The same pixel now
    // reads 100.89 instead of the rounded 101.
    drawer.setPreviewImage(QRect(0, 0, 3, 1), &floatPreview);
    drawer.pixelAt(1, 0, &r, &g, &b, &a, &depth);
    EXPECT_FLOAT_EQ(r, 128 * 201 / 255.0f);  // float preview: fractional
    EXPECT_EQ(depth, int(ImageBitDepth::Float));
    drawer.pixelAt(0, 0, &r, &g, &b, &a, &depth);
    EXPECT_EQ(depth, int(ImageBitDepth::UInt8));  // mask 0: the source's
}

TEST(BresenhamDrawer, PreviewMaskTintAndAlphaMode) {
    Image source, preview, tintMask;
    fill<uint8_t>(source, 2, 1, ImageBitDepth::UInt8, [](int, int, int) { return 120; });
    fill<uint8_t>(preview, 1, 1, ImageBitDepth::UInt8, [](int, int, int) { return 120; });
    fill<uint8_t>(tintMask, 2, 1, ImageBitDepth::UInt8, [](int, int x, int) { return x == 0 ? 0 : 255; });
    BresenhamDrawer drawer(&source);
    // The rectangle lies outside the 2 x 1 source, so no preview pixel is drawn and the colours
    // below come from the tint alone.
    drawer.setPreviewImage(QRect(5, 5, 1, 1), &preview);
    drawer.setPreviewMaskImage(&tintMask);
    QImage dst = canvas(2, 1);
    drawer.draw(&dst, QRectF(0, 0, 2, 1), 1);
    // grey 120: t = 0 gives (1, 0.9, 0.75) x 120; t = 1 gives (0.3, 0.45, 127 + 0.5) x 120.
    EXPECT_EQ(dst.pixel(0, 0), qRgb(120, 108, 90));
    // In blue the 127 is added, not multiplied: 127 + 0.5 * 120 = 187.
    EXPECT_EQ(dst.pixel(1, 0), qRgb(36, 54, 187));

    Image transparent;
    // Plane 3 holds the alpha: 0 in the first pixel, which shows the background alone, and 255 in
    // the second, which shows the colour 30 alone.
    fill<uint8_t>(transparent, 2, 1, ImageBitDepth::UInt8, [](int p, int x, int) { return p == 3 ? (x == 0 ? 0 : 255) : 30; },
                  false, true);
    BresenhamDrawer alpha(&transparent);
    alpha.alphaMode = true;
    QImage out = canvas(2, 1);
    alpha.draw(&out, QRectF(0, 0, 2, 1), 1);
    EXPECT_EQ(red(out, 0, 0), 192);  // the background level without a stylist
    EXPECT_EQ(red(out, 1, 0), 30);
}

}  // namespace
}  // namespace brelka
