// The thumbnail builder: the size rule, a build on its worker thread reported on the
// interface thread, and a builder destroyed during a build.
#include "app/image_thumb_builder.h"

#include "engine/core/image.h"
#include "support/app_fixture.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <cstring>

namespace brelka {
namespace {

TEST(ThumbSize, FitsTheBoxAndKeepsASideOnePixelShort) {
    struct Case {
        int64_t width, height, boxWidth, boxHeight, thumbWidth, thumbHeight;
    };
    const Case cases[] = {
        {1920, 1080, 160, 90, 160, 90},  // hf = 90 is not below h: wf = 160
        {1920, 1200, 160, 120, 160, 100},
        {1000, 1000, 160, 90, 90, 90},
        {1000, 562, 160, 90, 160, 90},   // hf = 89.9: one pixel short, the box height stays
        {500, 1000, 160, 90, 45, 90},
        {1000, 569, 160, 90, 158, 90},   // wf = 158.2 -> 158: more than one short
        {1000, 565, 160, 91, 160, 91},   // hf = 90.4 < 91 -> 90, which is h - 1: stays 91
    };
    for (const Case& k : cases) {
        int64_t w = 0, h = 0;
        thumbSize(k.width, k.height, k.boxWidth, k.boxHeight, &w, &h);
        EXPECT_EQ(w, k.thumbWidth) << k.width << "x" << k.height;
        EXPECT_EQ(h, k.thumbHeight) << k.width << "x" << k.height;
    }
}

TEST(ImageThumbBuilder, BuildsOnItsThreadAndReportsOnTheInterfaceThread) {
    test::ensureCoreApplication();
    Image source;
    ASSERT_TRUE(source.Allocate(1920, 1080, ImageBitDepth::UInt8, false));
    for (int p = 0; p < 3; ++p) std::memset(source.plane(p), 40 + 50 * p, static_cast<size_t>(source.planeBytes()));
    source.InvalidateHashes();
    Image thumb;
    ASSERT_TRUE(thumb.Allocate(160, 90, ImageBitDepth::UInt8, false));
    const uint64_t before = thumb.ContentHash();

    ImageThumbBuilder builder;
    Image* reported = nullptr;
    const void* data = nullptr;
    QThread* reportThread = nullptr;
    QEventLoop loop;
    QObject::connect(&builder, &ImageThumbBuilder::calculated, [&](Image* dst, const void* d) {
        reported = dst;
        data = d;
        reportThread = QThread::currentThread();
        loop.quit();
    });
    static const int token = 5;
    builder.build(&source, &thumb, &token);
    EXPECT_TRUE(builder.building());
    loop.exec();
    EXPECT_FALSE(builder.building()) << "the thread is gone before the report";
    EXPECT_EQ(reported, &thumb);
    EXPECT_EQ(data, &token);
    EXPECT_EQ(reportThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(thumb.width(), 160);
    EXPECT_EQ(thumb.height(), 90);
    EXPECT_EQ(thumb.planeAs<uint8_t>(2)[77], 140);
    EXPECT_NE(thumb.ContentHash(), before) << "the fingerprint is taken anew";
}

TEST(ImageThumbBuilder, DestroyingTheBuilderWaitsForTheBuild) {
    test::ensureCoreApplication();
    Image source;
    ASSERT_TRUE(source.Allocate(3840, 2160, ImageBitDepth::Float, false));
    for (int p = 0; p < 3; ++p) std::memset(source.plane(p), 0, static_cast<size_t>(source.planeBytes()));
    Image thumb;
    ASSERT_TRUE(thumb.Allocate(231, 172, ImageBitDepth::Float, false));
    {
        ImageThumbBuilder builder;
        builder.build(&source, &thumb, nullptr);
    }
    // The build ran to its end before the builder went: the thumbnail is complete.
    EXPECT_EQ(thumb.width(), 231);
    EXPECT_EQ(thumb.height(), 129);
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace brelka
