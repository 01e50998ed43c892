// The entries of the preview caches: sizes charged, rough previews limited and fitted, crops
// in the images' own formats with fresh fingerprints, the display levels of cropped frequency
// images, and shared references balanced across the four caches.
#include "host/tasks/preview_cache_entries.h"

#include "host/tasks/support/cache_invariants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace brelka {
namespace {

// Writes values from 0 to 250, which every sample type used here holds exactly. Neighbouring
// pixels differ by 7 and planes are offset by 13, so a crop taken one pixel off or from the wrong
// plane does not match. In a 40 pixel wide image one row down shifts the value by 280 % 251 = 29.
template <typename Sample>
void fillPattern(Image& image, int seed) {
    for (int p = 0; p < image.colourPlaneCount(); ++p) {
        Sample* samples = image.planeAs<Sample>(p);
        for (int64_t i = 0; i < image.width() * image.height(); ++i) samples[i] = Sample((i * 7 + p * 13 + seed) % 251);
    }
    // The samples were written through a raw pointer, so hashes taken earlier no longer describe
    // the image.
    image.InvalidateHashes();
}

// Tells whether copy equals the part of source that starts at (x, y). Sample must match the bit
// depth of the images and the region must lie inside source; neither is checked here.
template <typename Sample>
bool sameRegion(const Image& source, int64_t x, int64_t y, const Image& copy) {
    if (copy.bitDepth() != source.bitDepth() || copy.colourPlaneCount() != source.colourPlaneCount()) return false;
    for (int p = 0; p < source.colourPlaneCount(); ++p) {
        for (int64_t r = 0; r < copy.height(); ++r) {
            // Rows are compared one at a time because those of the source are usually longer than
            // those of the copy. For x = 5, y = 7 and a width of 40 the first row starts at sample
            // 7 * 40 + 5 = 285.
            const Sample* from = source.planeAs<Sample>(p) + (y + r) * source.width() + x;
            const Sample* to = copy.planeAs<Sample>(p) + r * copy.width();
            if (std::memcmp(from, to, size_t(copy.width()) * sizeof(Sample)) != 0) return false;
        }
    }
    return true;
}

TEST(PreviewCacheEntries, RoughPreviewsAreLimitedToTheFrameAndFitted) {
    // Each wanted side is first cut to the 320x240 frame, then the largest 4:3 image inside that
    // box is taken. 400x100 becomes 320x100, where the height decides: 100 * 4 / 3 gives 133x100.
    // 160x400 becomes 160x240, where the width decides: 160x120. A zero side gives an empty image,
    // yet initialise still succeeds.
    const struct {
        int64_t wantedWidth, wantedHeight;
        int64_t roughWidth, roughHeight;  // limited
        int64_t imageWidth, imageHeight;  // fitted to 4:3
    } cases[] = {
        {1000, 1000, 320, 240, 320, 240},
        {400, 100, 320, 100, 133, 100},
        {160, 400, 160, 240, 160, 120},
        {0, 100, 0, 100, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wantedWidth * 10000 + c.wantedHeight);
        SharedTemporalCacheEntryT entry;
        ASSERT_TRUE(entry.initialise(320, 240, c.wantedWidth, c.wantedHeight, false));
        EXPECT_EQ(entry.roughWidth, c.roughWidth);
        EXPECT_EQ(entry.roughHeight, c.roughHeight);
        EXPECT_EQ(entry.rough.width(), c.imageWidth);
        EXPECT_EQ(entry.rough.height(), c.imageHeight);
        EXPECT_FALSE(entry.maskHoldsData());
        // Three planes of one byte per sample plus a fixed 488, so 133x100 costs 39900 + 488 =
        // 40388 and the empty image still costs 488.
        EXPECT_EQ(entry.chargedSize(), c.imageWidth * c.imageHeight * 3 + 488);
    }
    SharedTemporalCacheEntryT withMask;
    ASSERT_TRUE(withMask.initialise(320, 240, 160, 120, true));
    EXPECT_TRUE(withMask.maskHoldsData());
    EXPECT_TRUE(withMask.mask.mono());
    EXPECT_EQ(withMask.maskOutput, withMask.mask.planeAs<uint8_t>(0));
    // The mask has the size of the frame, not of the rough image, with one byte per pixel: 57600 +
    // 76800 + 488 = 134888.
    EXPECT_EQ(withMask.chargedSize(), 160 * 120 * 3 + 320 * 240 + 488);
    // Initialises the same entry again, so state left from the first call has to go, including the
    // maskOutput pointer into the mask.
    ASSERT_TRUE(withMask.initialise(320, 240, 160, 120, false));
    EXPECT_FALSE(withMask.maskHoldsData()) << "a mask no longer wanted is freed";
    EXPECT_EQ(withMask.maskOutput, nullptr);
}

TEST(PreviewCacheEntries, ASharedCropKeepsTheWholeRoughImageAndCutsTheMask) {
    SharedTemporalCacheEntryT source;
    ASSERT_TRUE(source.initialise(64, 48, 32, 24, true));
    fillPattern<uint8_t>(source.rough, 1);
    fillPattern<uint8_t>(source.mask, 2);

    SharedTemporalCacheEntryT crop;
    // The rectangle is in frame coordinates, which are those of the 64x48 mask. The 32x24 rough
    // image has another scale and is copied whole.
    ASSERT_TRUE(crop.cropFrom(source, 10, 6, 20, 12));
    EXPECT_EQ(crop.rough.width(), 32);
    EXPECT_EQ(crop.rough.height(), 24);
    EXPECT_TRUE(sameRegion<uint8_t>(source.rough, 0, 0, crop.rough));
    ASSERT_TRUE(crop.maskHoldsData());
    EXPECT_EQ(crop.mask.width(), 20);
    EXPECT_EQ(crop.mask.height(), 12);
    EXPECT_TRUE(sameRegion<uint8_t>(source.mask, 10, 6, crop.mask));

    ASSERT_TRUE(source.initialise(64, 48, 32, 24, false));
    // The crop still holds the mask of its first use, so cropping from a source without one must
    // drop it.
    ASSERT_TRUE(crop.cropFrom(source, 10, 6, 20, 12));
    EXPECT_FALSE(crop.maskHoldsData());
}

TEST(PreviewCacheEntries, CropsKeepTheSampleFormatsAndGetFreshFingerprints) {
    PreviewCacheEntryT source;
    source.preview = std::make_unique<Image>();
    ASSERT_TRUE(source.preview->Allocate(40, 30, ImageBitDepth::UInt16, false));
    fillPattern<uint16_t>(*source.preview, 3);
    // A planted hash that the crop must not inherit, since its samples cover only a part of the
    // source.
    source.preview->SetContentHash(12345);
    source.frequency = std::make_unique<Image>();
    ASSERT_TRUE(source.frequency->Allocate(40, 30, ImageBitDepth::Float, false));
    fillPattern<float>(*source.frequency, 4);
    // Two bytes per sample for the preview, four for the frequency image, three planes each: 7200
    // + 14400 + 32 = 21632.
    EXPECT_EQ(source.chargedSize(), 40 * 30 * 2 * 3 + 40 * 30 * 4 * 3 + 32);

    PreviewCacheEntryT crop;
    ASSERT_TRUE(crop.cropFrom(source, 5, 7, 16, 9));
    ASSERT_TRUE(crop.preview && crop.frequency);
    EXPECT_TRUE(sameRegion<uint16_t>(*source.preview, 5, 7, *crop.preview));
    EXPECT_TRUE(sameRegion<float>(*source.frequency, 5, 7, *crop.frequency));
    EXPECT_NE(crop.preview->ContentHash(), 12345u);
    EXPECT_EQ(crop.preview->ContentHash(), crop.preview->RecomputeContentHash());

    // Without a frequency image the copy gets an empty one.
    source.frequency.reset();
    PreviewCacheEntryT second;
    ASSERT_TRUE(second.cropFrom(source, 0, 0, 8, 8));
    // The pointer is set but the image has no samples, so allocated() and not a null check tells
    // whether there is a frequency image.
    ASSERT_TRUE(second.frequency);
    EXPECT_FALSE(second.frequency->allocated());

    TemporalCacheEntryT temporal;
    ASSERT_TRUE(temporal.create(40, 30, false));
    EXPECT_TRUE(temporal.single.mono());
    EXPECT_EQ(temporal.single.bitDepth(), ImageBitDepth::Float);
    EXPECT_EQ(temporal.singleOutput, temporal.single.planeAs<float>(0));
    // Three float planes, one float plane and a fixed 512: 14400 + 4800 + 512 = 19712.
    EXPECT_EQ(temporal.chargedSize(), 40 * 30 * 4 * 3 + 40 * 30 * 4 + 512);
    fillPattern<float>(temporal.colour, 5);
    fillPattern<float>(temporal.single, 6);
    // The statistics belong to the whole image; a crop takes them over unchanged instead of
    // computing them for its region.
    temporal.statistics.count = 9;
    temporal.statistics.values[2] = 0.5f;
    TemporalCacheEntryT temporalCrop;
    ASSERT_TRUE(temporalCrop.cropFrom(temporal, 3, 4, 10, 10));
    EXPECT_TRUE(sameRegion<float>(temporal.colour, 3, 4, temporalCrop.colour));
    EXPECT_TRUE(sameRegion<float>(temporal.single, 3, 4, temporalCrop.single));
    EXPECT_EQ(temporalCrop.statistics.count, 9);
    EXPECT_EQ(temporalCrop.statistics.values[2], 0.5f);
    const TemporalStatistics fresh;
    EXPECT_EQ(fresh.limit, std::numeric_limits<int64_t>::max());
}

TEST(PreviewCacheEntries, ACroppedFrequencyImageKeepsItsDisplayLevels) {
    PreviewCacheMemoryManagerT manager(1 << 30);
    FrequencyImageCacheT cache(&manager, 0);
    // The test never deletes this image: insert hands it to the cache. It is still read below as
    // the source of the crop.
    auto* image = new ImageWithLevels;
    ASSERT_TRUE(image->Allocate(32, 32, ImageBitDepth::Float, false));
    fillPattern<float>(*image, 7);
    // Every channel gets its own pair, (-2, 2), (-3, 3) and (-4, 4), so mixed up channels or ends
    // would show in the checks.
    for (int i = 0; i < 3; ++i) {
        image->lowLevels[i] = -2.0f - float(i);
        image->highLevels[i] = 2.0f + float(i);
    }
    FreqImageBuildSettingsT settings = freqImageBuildSettings(1, 0, 0);
    cache.insert(settings, QRect(0, 0, 32, 32), image);
    EXPECT_EQ(cache.totalSize, 32 * 32 * 4 * 3);
    // The rectangle lies inside the stored one, so the cache answers with an 8x8 crop under the
    // same settings. The reference must be released once.
    ImageWithLevels* crop = cache.acquire(settings, QRect(4, 4, 8, 8));
    ASSERT_NE(crop, nullptr);
    EXPECT_TRUE(sameRegion<float>(*image, 4, 4, *crop));
    float low[3], high[3];
    crop->getLevels(low, high);
    EXPECT_EQ(low[1], -3.0f);
    EXPECT_EQ(high[2], 4.0f);
    cache.release(crop);
}

// The four caches with shared references, run at random and checked after every step.
class FourCaches : public ::testing::Test {
protected:
    template <typename Cache>
    static void expectConsistent(const Cache& cache) {
        test::expectCacheInvariants(cache);
    }

    // Declared before the caches that hold its address, so it outlives them. A frequency image in
    // this test takes up to 16 * 12 * 4 * 3 = 2304 bytes, so about 26 of that size fit, while the
    // test can ask for 108 combinations of digest and rectangle.
    PreviewCacheMemoryManagerT manager{60'000};
    SharedTemporalCacheT shared{&manager, 3};  // destroyed last: the others give back their references
    FrequencyImageCacheT frequency{&manager, 0};
    PreviewImageCacheT previews{&manager, 1};
    TemporalCacheT temporal{&manager, 2};
};

TEST_F(FourCaches, RandomUseKeepsEveryInvariantAndBalancesSharedReferences) {
    manager.setCacheProtected(0, false);
    // A fixed seed repeats the same run in a given build, so a failing step can be reproduced.
    std::mt19937 random(11);
    // Returns 0 to n - 1; n must not be zero, which is why the release branch first checks that
    // something is held.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // The index tells which type to cast the pointer back to. Only 0 to 2 occur, as objects of the
    // shared cache are never held directly.
    std::vector<std::pair<int, void*>> held;  // cache index, object
    bool sharedWasReferenced = false, copiesWereMade = false;

    for (int step = 0; step < 1500; ++step) {
        const int cacheIndex = pick(4);
        // Two digests and a coarse grid of rectangles make repeats and containment frequent: 8x8
        // at (4, 4) lies inside 16x12 at (0, 0), so a stored result can serve it as a crop.
        const uint64_t digest = uint64_t(1 + pick(2));
        const QRect rect(pick(3) * 4, pick(3) * 4, 8 + pick(3) * 4, 8 + pick(2) * 4);
        const int action = pick(7);
        if (action <= 1) {
            // A new result; caches 1 and 2 refer to shared data of cache 3 when there are any.
            PreviewImageBuildSettingsT key;
            key.digest = digest;
            // Taken for every insertion, whatever the cache, and null while the shared cache has
            // no such entry. Each case below must hand the reference on or release it exactly
            // once, or the final balance fails.
            SharedTemporalCacheEntryT* sharedEntry = shared.acquire(key, QRect(0, 0, 20, 16));
            switch (cacheIndex) {
                case 0: {
                    auto* image = new ImageWithLevels;
                    image->Allocate(rect.width(), rect.height(), ImageBitDepth::Float, false);
                    FreqImageBuildSettingsT s;
                    s.digest = digest;
                    frequency.insert(s, rect, image);
                    shared.release(sharedEntry);
                    break;
                }
                case 1: {
                    auto* entry = new PreviewCacheEntryT;
                    entry->preview = std::make_unique<Image>();
                    entry->preview->Allocate(rect.width(), rect.height(), ImageBitDepth::UInt8, false);
                    // The entry takes over the reference and gives it back when it goes away, so
                    // there is no release in this case.
                    entry->shared.adopt(&shared, sharedEntry);
                    PreviewImagePMBuildSettingsT s;
                    s.digest = digest;
                    previews.insert(s, rect, entry);
                    break;
                }
                case 2: {
                    auto* entry = new TemporalCacheEntryT;
                    entry->shared.adopt(&shared, sharedEntry);
                    entry->create(rect.width(), rect.height(), pick(2) == 0);
                    temporal.insert(key, rect, entry);
                    break;
                }
                default: {
                    // Released before the insertion below, which may bring a second entry under
                    // the same key and rectangle.
                    shared.release(sharedEntry);
                    auto* entry = new SharedTemporalCacheEntryT;
                    entry->initialise(20, 16, 10, 8, pick(2) == 0);
                    shared.insert(key, QRect(0, 0, 20, 16), entry);
                    break;
                }
            }
        } else if (action <= 3) {
            // Stays null for the shared cache and on a miss, and then nothing is held.
            void* object = nullptr;
            switch (cacheIndex) {
                case 0: {
                    FreqImageBuildSettingsT s;
                    s.digest = digest;
                    object = frequency.acquire(s, rect);
                    break;
                }
                case 1: {
                    PreviewImagePMBuildSettingsT s;
                    s.digest = digest;
                    object = previews.acquire(s, rect);
                    break;
                }
                case 2: {
                    PreviewImageBuildSettingsT s;
                    s.digest = digest;
                    object = temporal.acquire(s, rect);
                    break;
                }
                default: break;
            }
            if (object != nullptr) held.emplace_back(cacheIndex, object);
        } else if (action == 4 && !held.empty()) {
            const size_t i = size_t(pick(int(held.size())));
            const auto [index, object] = held[i];
            if (index == 0) frequency.release(static_cast<ImageWithLevels*>(object));
            if (index == 1) previews.release(static_cast<PreviewCacheEntryT*>(object));
            if (index == 2) temporal.release(static_cast<TemporalCacheEntryT*>(object));
            held.erase(held.begin() + std::ptrdiff_t(i));
        } else if (action == 5) {
            // Eviction is called directly, often while objects are held or shared data is
            // referenced, so it must respect both.
            manager.caches[size_t(cacheIndex)]->evict(1);
        } else if (pick(8) == 0) {
            // Reached by action 6, and by action 4 while nothing is held, one time in eight. Rare
            // purges let the caches fill up in between.
            manager.purgeAll();
        }
        // Record that the random run really reached shared references and cropped copies; without
        // them the test could pass without exercising either.
        sharedWasReferenced = sharedWasReferenced || !shared.locks.empty();
        copiesWereMade = copiesWereMade || !temporal.derived.empty() || !previews.derived.empty();
        expectConsistent(frequency);
        expectConsistent(previews);
        expectConsistent(temporal);
        expectConsistent(shared);
        // The expectations do not stop the test, so it leaves at the first bad step instead of
        // reporting the same damage up to 1500 times.
        if (HasFailure()) return;
    }

    EXPECT_TRUE(sharedWasReferenced);
    EXPECT_TRUE(copiesWereMade);
    // What the test still holds is released first, so the purges below meet no reference of its
    // own.
    for (const auto& [index, object] : held) {
        if (index == 0) frequency.release(static_cast<ImageWithLevels*>(object));
        if (index == 1) previews.release(static_cast<PreviewCacheEntryT*>(object));
        if (index == 2) temporal.release(static_cast<TemporalCacheEntryT*>(object));
    }
    // Every reference on the shared data comes back once the other caches let go.
    frequency.purge();
    previews.purge();
    temporal.purge();
    EXPECT_TRUE(shared.locks.empty());
    EXPECT_TRUE(shared.derived.empty());
    // The shared cache is purged last, when no entry elsewhere refers to its data, so nothing may
    // remain in it.
    shared.purge();
    EXPECT_EQ(shared.count, 0);
}

}  // namespace
}  // namespace brelka
