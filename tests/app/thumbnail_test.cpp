// The frame thumbnail: its size rule, resampling only for a new source, clearing, and readers
// that never see an image half made.
#include "app/thumbnail.h"

#include "ui/common/high_dpi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace brelka {
namespace {

// A uniform 8-bit frame.
void uniformFrame(Image& image, int64_t width, int64_t height, uint8_t value) {
    // A failed ASSERT leaves only this helper, not the calling test, and needs a function that
    // returns void.
    ASSERT_TRUE(image.Allocate(width, height, ImageBitDepth::UInt8, false));
    for (int p = 0; p < 3; ++p) std::memset(image.plane(p), value, static_cast<size_t>(image.planeBytes()));
    // The planes were written directly through their pointers, so hashes computed from earlier
    // contents must not be kept.
    image.InvalidateHashes();
}

// The two times are fixed, so keys made here differ only by size and fingerprint, and equal
// arguments give equal keys.
ThumbnailKey keyOf(int64_t size, int64_t fingerprint) {
    ThumbnailKey key;
    key.birthTime = QDateTime::fromSecsSinceEpoch(1700000000);
    key.modificationTime = QDateTime::fromSecsSinceEpoch(1700000100);
    key.size = size;
    key.fingerprint = fingerprint;
    return key;
}

TEST(ThumbnailGeometry, TheBoxAtLeastTwiceWithoutScreens) {
    int width = 0, height = 0;
    double ratio = 0.0;
    thumbnailGeometry(&width, &height, &ratio);
    // These are the sizes before scaling: times the ratio 2.0 they give the 462 x 344 pixels that
    // the resampling test works with.
    EXPECT_EQ(width, 231);
    EXPECT_EQ(height, 172);
    EXPECT_EQ(ratio, 2.0);
}

TEST(Thumbnail, ResamplesIntoTheBoxOncePerSource) {
    Thumbnail thumbnail;
    EXPECT_EQ(thumbnail.boxWidth(), 231);
    EXPECT_EQ(thumbnail.boxHeight(), 172);
    EXPECT_EQ(thumbnail.scale(), 2.0);
    EXPECT_EQ(thumbnail.sourceKey(), ThumbnailKey());
    EXPECT_EQ(thumbnail.builtKey().fingerprint, 1);
    int dirty = 0;
    QObject::connect(&thumbnail, &Thumbnail::becameDirty, [&] { ++dirty; });

    // The fitted side is exact and the other is cut to a whole number: 1920 x 1080 gives 1080 *
    // 462 / 1920 = 259.875, so 259, and 1080 x 1920 gives 1080 * 344 / 1920 = 193.5, so 193. For
    // 4000 x 10 the height is 1.155, so 1.
    struct Case {
        int64_t width, height, thumbWidth, thumbHeight;
    };
    // Box 462 x 344: wide sources fill its width, tall ones its height.
    for (const Case& k : {Case{1920, 1080, 462, 259}, Case{1080, 1920, 193, 344}, Case{1000, 1000, 344, 344},
                          Case{4000, 10, 462, 1}}) {
        SCOPED_TRACE(k.width);
        Image frame;
        uniformFrame(frame, k.width, k.height, 90);
        const int64_t before = thumbnail.resampleCount();
        // The first two cases have the same product of width and height, so only the fingerprint
        // tells their keys apart.
        const ThumbnailKey key = keyOf(k.width * k.height, k.width);
        thumbnail.refresh(key, &frame, true);
        thumbnail.refresh(key, &frame, true);
        EXPECT_EQ(thumbnail.resampleCount(), before + 1) << "the same key resamples once";
        // The flag passed was true, yet a source that has an image is not pending.
        EXPECT_FALSE(thumbnail.pending());
        EXPECT_EQ(thumbnail.builtKey(), key);
        ThumbnailReader reader(thumbnail);
        EXPECT_EQ(reader.image().width(), k.thumbWidth);
        EXPECT_EQ(reader.image().height(), k.thumbHeight);
        // Resampling a uniform frame must keep its value, so one sample is enough here.
        EXPECT_EQ(reader.image().planeAs<uint8_t>(1)[0], 90);
    }
    // Eight refreshes give four signals: the repeated refresh with an unchanged key stays silent.
    EXPECT_EQ(dirty, 4);

    // Any part of the key that differs makes it anew.
    Image frame;
    uniformFrame(frame, 64, 48, 30);
    ThumbnailKey key = keyOf(1, 2);
    thumbnail.refresh(key, &frame, false);
    const int64_t count = thumbnail.resampleCount();
    // Only the time moves by a second; the frame, size and fingerprint stay the same, so the extra
    // resample comes from the key alone.
    key.modificationTime = key.modificationTime.addSecs(1);
    thumbnail.refresh(key, &frame, false);
    EXPECT_EQ(thumbnail.resampleCount(), count + 1);
}

TEST(Thumbnail, ASourceWithoutImageClearsItAndPendingFollowsTheFlag) {
    Thumbnail thumbnail;
    Image frame;
    uniformFrame(frame, 320, 240, 10);
    thumbnail.refresh(keyOf(5, 6), &frame, false);
    ASSERT_TRUE(ThumbnailReader(thumbnail).image().allocated());

    // Connected after the first refresh, so the count covers only what happens from the clearing
    // on.
    int dirty = 0;
    QObject::connect(&thumbnail, &Thumbnail::becameDirty, [&] { ++dirty; });
    // An image without allocated planes counts as no image, just like the null pointer passed
    // further down.
    const Image empty;
    thumbnail.refresh(keyOf(7, 8), &empty, true);
    EXPECT_FALSE(ThumbnailReader(thumbnail).image().allocated());
    // The built key falls back to the default while the source key records what was asked for.
    // That is why the later refresh with the same key can still build from a real frame.
    EXPECT_EQ(thumbnail.builtKey(), ThumbnailKey());
    EXPECT_EQ(thumbnail.sourceKey(), keyOf(7, 8));
    EXPECT_TRUE(thumbnail.pending());
    EXPECT_EQ(dirty, 1);
    thumbnail.refresh(keyOf(7, 8), nullptr, false);
    EXPECT_FALSE(thumbnail.pending());
    EXPECT_EQ(dirty, 1) << "nothing left to clear";
    // With an image the flag does not count.
    thumbnail.refresh(keyOf(7, 8), &frame, true);
    EXPECT_FALSE(thumbnail.pending());
}

TEST(Thumbnail, ReadersNeverSeeAnImageHalfMade) {
    Thumbnail thumbnail;
    // A wide dark source and a tall bright one: the size tells which one an image was made of.
    Image wide;
    uniformFrame(wide, 400, 200, 20);
    Image tall;
    uniformFrame(tall, 200, 400, 220);
    thumbnail.refresh(keyOf(1, 1), &wide, false);
    std::atomic<bool> done{false};
    std::atomic<int64_t> mismatches{0}, reads{0};
    std::vector<std::thread> readers;
    // The threads capture the locals by reference, so they must be joined before the test returns.
    // Mismatches go into an atomic and are judged on the test's thread.
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done.load()) {
                ThumbnailReader reader(thumbnail);
                const Image& image = reader.image();
                if (!image.allocated()) continue;
                // Resampling keeps the orientation, so the shape names the expected value; a size
                // from one source with samples of the other counts as a mismatch.
                const uint8_t expected = image.width() > image.height() ? 20 : 220;
                const uint8_t* samples = image.planeAs<uint8_t>(2);
                const int64_t n = image.width() * image.height();
                // The plane is taken as width * height samples in a row, of which the first,
                // middle and last are probed.
                if (samples[0] != expected || samples[n - 1] != expected || samples[n / 2] != expected) ++mismatches;
                ++reads;
            }
        });
    // Each key differs from the one built just before it, so every call resamples. Key (1, 1) does
    // return at i = 1, but (0, 0) was built in between. With the first refresh this makes 201.
    for (int i = 0; i < 200; ++i) thumbnail.refresh(keyOf(i, i), i % 2 == 0 ? &tall : &wide, false);
    // The flag must be set before joining, since the readers loop until they see it.
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(thumbnail.resampleCount(), 201);
}

}  // namespace
}  // namespace brelka
