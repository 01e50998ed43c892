// The preview calculation on the task frames with a built profile: the two stages against
// the engine called directly, the temporal cache serving a second rectangle, the block grid
// and the cut back, missing neighbours, stops and refusals.
#include "host/tasks/zk_preview.h"

#include "engine/core/user_filter_parameters.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/filter_instance_tables.h"
#include "engine/profile/render/filter_jobs.h"
#include "engine/profile/render/temporal_preview.h"
#include "host/tasks/preview_cache_memory_manager.h"
#include "host/tasks/support/task_frames.h"
#include "host/tasks/zq_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace brelka {
namespace {

using test::TaskFrames;
using test::TaskFramesOptions;

// 2^30, shifted as a 64-bit value. Both the scene's manager and the one in the destruction test
// are made with it.
constexpr int64_t kBudget = int64_t{1} << 30;

// Starts from the factory defaults so that the tests differ only in what they set themselves. A
// radius r makes the temporal stage work on 2r + 1 frames: 3 for radius 1, 5 for radius 2.
UserFilterParameters settingsWithRadius(int radius) {
    UserFilterParameters s = factoryDefaultSettings();
    s.temporalFilterOn = 1;
    s.temporalRadius = radius;
    s.adaptToChangingNoise = 0;
    return s;
}

QRect rectOf(int x, int y, int w, int h) { return QRect(x, y, w, h); }

// Compares bit for bit, without any tolerance. The geometry, depth and mono checks must come
// first: memcmp reads planeBytes() of the first image from both, which is only in bounds when the
// planes have the same size.
bool samePlanes(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.bitDepth() != b.bitDepth() || a.mono() != b.mono())
        return false;
    for (int p = 0; p < a.colourPlaneCount(); ++p) {
        if (std::memcmp(a.plane(p), b.plane(p), static_cast<size_t>(a.planeBytes())) != 0) return false;
    }
    return true;
}

// Float images of one geometry whose samples differ by at most `tolerance`.
bool nearPlanes(const Image& a, const Image& b, float tolerance) {
    // Both images must be Float before planeAs<float> reads them, and equal sizes let one index
    // walk both planes.
    if (a.width() != b.width() || a.height() != b.height() || a.bitDepth() != ImageBitDepth::Float ||
        b.bitDepth() != ImageBitDepth::Float || a.mono() != b.mono())
        return false;
    const int64_t n = a.width() * a.height();
    for (int p = 0; p < a.colourPlaneCount(); ++p) {
        for (int64_t i = 0; i < n; ++i) {
            if (std::abs(a.planeAs<float>(p)[i] - b.planeAs<float>(p)[i]) > tolerance) return false;
        }
    }
    return true;
}

// A task on the task frames with the built profile, and a preview whose signals are recorded.
struct PreviewScene {
    explicit PreviewScene(const TaskFramesOptions& options = {}) : frames(options) {
        // The task receives the plain pointers that `frames` owns, so the frames have to outlive
        // it; the member order below ensures this.
        task.setVideoFrames(frames.frames);
        task.currentProfile().profile = frames.profile;
        QObject::connect(&preview, &ZkPreview::calculationFinished, [this](Bool success) {
            ++finished;
            this->success = success;
        });
        QObject::connect(&preview, &ZkPreview::calculationStopped, [this] { ++stopped; });
        QObject::connect(&preview, &ZkPreview::progressChanged, [this](float p) { progress.push_back(p); });
    }

    // Must run before each new calculation, since ends() and waitForEnd() would otherwise count
    // the signals of the previous one.
    void reset() {
        finished = stopped = 0;
        success = false;
        progress.clear();
    }
    int ends() const { return finished + stopped; }

    // Runs the event loop until the calculation has ended (the guard only ends a broken run).
    void waitForEnd() {
        // A refused request emits its signal inside startCalculation. That signal is already gone
        // when the loop would start, so waiting for it would last until the guard fires.
        if (ends() > 0) return;
        QEventLoop loop;
        // The loop is the receiver, so these connections disappear with it and do not pile up over
        // several waits.
        QObject::connect(&preview, &ZkPreview::calculationFinished, &loop, &QEventLoop::quit);
        QObject::connect(&preview, &ZkPreview::calculationStopped, &loop, &QEventLoop::quit);
        // After 120000 ms, two minutes, the loop quits with both counters still 0, so compute()
        // returns false instead of hanging the test program.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        // Whatever the worker still posted is delivered before the checks.
        QCoreApplication::processEvents();
    }

    bool compute(PreviewCacheEntryT& entry, const UserFilterParameters& settings, const QRect& rect, int freqMode = 0,
                 int filterMode = 0) {
        reset();
        // As in the editor, the settings are the task's current preset's.
        task.currentPreset().current = settings;
        preview.startCalculation(&task, &entry, settings, rect, freqMode, 0, filterMode);
        waitForEnd();
        // Demands exactly one finished signal, no stopped signal and a success flag. A calculation
        // that ends twice counts as a failure here.
        return finished == 1 && stopped == 0 && success;
    }

    // The temporal result of the whole frame in the cache.
    const TemporalCacheEntryT* cachedTemporal() {
        const QRect whole(0, 0, static_cast<int>(frames.width()), static_cast<int>(frames.height()));
        // The key comes from the preview itself, so call this after the calculation whose result
        // is wanted. The rectangle is the whole frame because the temporal stage covers it
        // whatever rectangle was requested.
        TemporalCacheEntryT* entry = preview.temporalCache().acquire(preview.temporalKey(), whole);
        // acquire() locks the entry. Releasing it at once keeps this lookup from disturbing the
        // tests that count evictable entries; the pointer is used afterwards while the entry stays
        // in the cache.
        if (entry != nullptr) preview.temporalCache().release(entry);  // stays cached, unlocked
        return entry;
    }

    // filterFrames called directly on the rectangle of the temporal result, as the spatial
    // stage calls it.
    std::unique_ptr<Image> directSpatial(const UserFilterParameters& settings, const TemporalCacheEntryT& temporal,
                                         const QRect& rect, const Image* second = nullptr) {
        Image crop;
        auto out = std::make_unique<Image>();
        EXPECT_TRUE(temporal.colour.CropConvert(rect.left(), rect.top(), rect.width(), rect.height(), crop,
                                                ImageBitDepth::Float));
        // The instance is given addresses, so the profile and the settings are local copies
        // declared before it and destroyed after it.
        DeviceNoiseProfile profile = task.currentProfile().profile;
        UserFilterParameters s = settings;
        FilterInstance instance;
        instance.setProfile(&profile);
        instance.setParameterTemplate(&kDefaultPlaneTemplate);
        instance.setSettings(&s);
        // Rebuilds the state that the temporal stage left behind from the statistics stored in its
        // cache entry: values 0 to 2 are the colour gains and value 3 is the temporal strength.
        // Without it the direct call would start from a default state and its samples could not be
        // expected to match.
        FrameState state;
        state.framesUntilEstimate = temporal.statistics.count;
        state.lastPosition = temporal.statistics.limit;
        std::copy_n(temporal.statistics.values, 3, state.colourGains);
        state.temporalStrength = temporal.statistics.values[3];
        state.noiseKey = temporal.statistics.word;
        instance.setFrameState(state);
        // framesAround fills the window in clip order with the working frame in the middle, at
        // index `temporalRadius`.
        std::vector<Image*> set(static_cast<size_t>(2 * settings.temporalRadius + 1));
        bool missing = false;
        task.framesAround(set.data(), &missing, settings.temporalRadius);
        // The engine wants the central frame first and then the neighbours in pairs, the later one
        // before the earlier one. For radius 2 the window indices are taken as 2, 3, 1, 4, 0.
        std::vector<const Image*> engineOrder{set[static_cast<size_t>(settings.temporalRadius)]};
        for (int k = 1; k <= settings.temporalRadius; ++k) {
            engineOrder.push_back(set[static_cast<size_t>(settings.temporalRadius + k)]);
            engineOrder.push_back(set[static_cast<size_t>(settings.temporalRadius - k)]);
        }
        FilterFramesRequest request;
        request.source = &crop;
        // Without a separate second input the temporal crop serves as both inputs, which is the
        // case of no mixing with the original.
        request.secondSource = second != nullptr ? second : &crop;
        request.destination = out.get();
        request.destinationBitDepth = ImageBitDepth::Float;
        request.neighbourFrames = engineOrder;
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_EQ(filterFrames(instance, request), 1);
        return out;
    }

    // The order of these members matters. They are destroyed from the bottom up, so the preview
    // goes before the manager it points to, and the task goes before the frames it was given.
    TaskFrames frames;
    ZkTask task;
    PreviewCacheMemoryManagerT manager{kBudget};
    ZkPreview preview{nullptr, &manager};
    int finished = 0;
    int stopped = 0;
    bool success = false;
    std::vector<float> progress;
};

TEST(ZkPreview, FirstCalculationFiltersTheTemporalResultOfTheWholeFrame) {
    for (const int radius : {1, 2}) {
        SCOPED_TRACE(radius);
        // A new scene for each radius starts with an empty cache, so the job count of 1 below
        // holds for both passes.
        PreviewScene s;
        const UserFilterParameters settings = settingsWithRadius(radius);
        const QRect rect = rectOf(64, 48, 128, 96);
        PreviewCacheEntryT entry;
        ASSERT_TRUE(s.compute(entry, settings, rect));
        EXPECT_EQ(s.preview.temporalJobCount(), 1);
        // Strictly between 0 and 1, because both stages ran and share the progress range.
        EXPECT_LT(s.preview.spatialShare(), 1.0f);
        EXPECT_GT(s.preview.spatialShare(), 0.0f);
        ASSERT_FALSE(s.progress.empty());
        // Progress may repeat a value but must not step back, also where the temporal stage hands
        // over to the spatial one.
        for (size_t i = 1; i < s.progress.size(); ++i) EXPECT_GE(s.progress[i], s.progress[i - 1]) << i;
        EXPECT_EQ(s.progress.back(), 1.0f);

        const TemporalCacheEntryT* temporal = s.cachedTemporal();
        ASSERT_NE(temporal, nullptr);
        // The request was only 128 pixels wide, yet the cached temporal result has the full frame
        // width. This is what lets other rectangles reuse it.
        EXPECT_EQ(temporal->colour.width(), TaskFrames::kWidth);
        ASSERT_TRUE(entry.preview);
        EXPECT_TRUE(samePlanes(*entry.preview, *s.directSpatial(settings, *temporal, rect)));

        // The rough image is the temporal result scaled to the rough size.
        ASSERT_NE(entry.shared.entry(), nullptr);
        const SharedTemporalCacheEntryT& shared = *entry.shared.entry();
        Image scaled, rough;
        // Scale first and convert to 8 bits second. In the other order the samples would be
        // rounded before the scaling and the exact comparison below could fail.
        ASSERT_TRUE(temporal->colour.DownscaleTo(scaled, shared.rough.width(), shared.rough.height()));
        ASSERT_TRUE(scaled.CropConvert(0, 0, scaled.width(), scaled.height(), rough, ImageBitDepth::UInt8));
        EXPECT_TRUE(samePlanes(shared.rough, rough));
        EXPECT_EQ(shared.roughSourceFingerprint, temporal->colour.ContentHash());
        EXPECT_FALSE(shared.maskHoldsData());
    }
}

TEST(ZkPreview, TheMaskComesOnlyInTheMaskModes) {
    for (const int mode : {0, 1, 5, 6}) {
        SCOPED_TRACE(mode);
        // Each mode gets its own scene, so a mask computed for one mode cannot be found in the
        // cache by the next.
        PreviewScene s;
        PreviewCacheEntryT entry;
        ASSERT_TRUE(s.compute(entry, settingsWithRadius(1), rectOf(0, 0, 100, 100), 0, mode));
        ASSERT_NE(entry.shared.entry(), nullptr);
        EXPECT_EQ(entry.shared.entry()->maskHoldsData(), mode == 5 || mode == 6);
    }
}

TEST(ZkPreview, AnotherRectangleIsServedFromTheTemporalCache) {
    PreviewScene s;
    const UserFilterParameters settings = settingsWithRadius(2);
    PreviewCacheEntryT first, second;
    ASSERT_TRUE(s.compute(first, settings, rectOf(0, 0, 160, 120)));
    // Columns 96 to 295 and rows 80 to 219, while the first rectangle ended at column 159 and row
    // 119. The two overlap only in part, so a temporal result limited to the first rectangle could
    // not serve the second.
    const QRect other = rectOf(96, 80, 200, 140);
    ASSERT_TRUE(s.compute(second, settings, other));
    // Still 1 after two calculations: the second found its temporal result in the cache.
    EXPECT_EQ(s.preview.temporalJobCount(), 1);
    EXPECT_EQ(s.preview.spatialShare(), 1.0f);
    // With the spatial stage the whole work, the progress runs from 0 to 1 over it.
    ASSERT_FALSE(s.progress.empty());
    EXPECT_EQ(s.progress.back(), 1.0f);

    // The same samples as that rectangle computed with empty caches.
    PreviewScene fresh;
    PreviewCacheEntryT alone;
    ASSERT_TRUE(fresh.compute(alone, settings, other));
    EXPECT_EQ(fresh.preview.temporalJobCount(), 1);
    EXPECT_TRUE(samePlanes(*second.preview, *alone.preview));
}

TEST(ZkPreview, SmallRectanglesAndFrequencyModesAreComputedOnTheBlockGrid) {
    PreviewScene s;
    const UserFilterParameters settings = settingsWithRadius(1);
    struct Case {
        const char* name;
        QRect rect;
        int freqMode;
    };
    // The offsets and sizes are irregular on purpose of the check: the preview has to widen them
    // to the grid for the calculation and cut the result back to exactly what was asked.
    const Case cases[] = {
        {"47 x 200", rectOf(5, 3, 47, 200), 0},
        {"200 x 47", rectOf(101, 150, 200, 47), 0},
        {"frequency mode, large", rectOf(37, 21, 250, 200), 1},
        {"frequency mode 4", rectOf(37, 21, 150, 100), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole frame in the same mode.
        PreviewCacheEntryT whole;
        // Computed first, so this run does the temporal stage for a new mode and the smaller
        // rectangle after it only needs the spatial stage.
        ASSERT_TRUE(s.compute(whole, settings, rectOf(0, 0, TaskFrames::kWidth, TaskFrames::kHeight), c.freqMode));
        PreviewCacheEntryT entry;
        ASSERT_TRUE(s.compute(entry, settings, c.rect, c.freqMode));
        // The widening to the block grid must not show outside: the reported rectangle and the
        // image sizes are those of the request.
        EXPECT_EQ(s.preview.calcRect(), c.rect);
        ASSERT_TRUE(entry.preview);
        ASSERT_EQ(entry.preview->width(), c.rect.width());
        ASSERT_EQ(entry.preview->height(), c.rect.height());
        // On the block grid the rectangle is cut into the frame's own tiles: the samples are
        // the whole frame's.
        Image expected;
        ASSERT_TRUE(whole.preview->CropConvert(c.rect.left(), c.rect.top(), c.rect.width(), c.rect.height(), expected,
                                               ImageBitDepth::Float));
        // All five levels (mode 4) sum the bands of a smaller area in another order: equal
        // within float rounding.
        const float tolerance = c.freqMode == 4 ? 1e-3f : 0.0f;
        // In modes 0 and 1 the tolerance is 0, so any measurable difference from the whole frame's
        // samples fails.
        EXPECT_TRUE(nearPlanes(*entry.preview, expected, tolerance));
        if (c.freqMode != 0) {
            ASSERT_TRUE(entry.frequency);
            Image expectedFrequency;
            ASSERT_TRUE(whole.frequency->CropConvert(c.rect.left(), c.rect.top(), c.rect.width(), c.rect.height(),
                                                     expectedFrequency, ImageBitDepth::Float));
            EXPECT_TRUE(nearPlanes(*entry.frequency, expectedFrequency, tolerance));
            // The components were written.
            float largest = 0.0f;
            // Two images full of zeros would also pass the comparison above, so at least one
            // component has to differ from zero.
            for (int p = 0; p < entry.frequency->colourPlaneCount(); ++p) {
                const float* plane = entry.frequency->planeAs<float>(p);
                for (int64_t i = 0; i < entry.frequency->width() * entry.frequency->height(); ++i)
                    largest = std::max(largest, std::abs(plane[i]));
            }
            EXPECT_GT(largest, 0.0f);
        } else {
            EXPECT_FALSE(entry.frequency);
        }
    }
    // One temporal stage per frequency mode, each shared by its rectangles.
    EXPECT_EQ(s.preview.temporalJobCount(), 3);
}

TEST(ZkPreview, MissingNeighboursAtTheStartOfTheClipAreCopiesOfTheFirstFrame) {
    TaskFramesOptions options;
    options.missing = {0};
    PreviewScene s(options);
    // With slot 1 as the working frame and radius 2 the window asks for slots -1 to 3. Slot -1
    // lies before the clip and slot 0 was left out by the options.
    ASSERT_TRUE(s.task.setWorkingImageIndex(1));
    const UserFilterParameters settings = settingsWithRadius(2);
    PreviewCacheEntryT entry;
    ASSERT_TRUE(s.compute(entry, settings, rectOf(0, 0, 160, 120)));
    const TemporalCacheEntryT* temporal = s.cachedTemporal();
    ASSERT_NE(temporal, nullptr);

    // The temporal stage of slots (1, 1, 1, 2, 3): the two missing ones are the first
    // available frame, slot 1.
    std::vector<Image*> set = {s.frames.frames[1], s.frames.frames[1], s.frames.frames[1], s.frames.frames[2],
                               s.frames.frames[3]};
    DeviceNoiseProfile profile = s.task.currentProfile().profile;
    UserFilterParameters copy = settings;
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setParameterTemplate(&kDefaultPlaneTemplate);
    instance.setSettings(&copy);
    // The noise estimate of the central frame has to be in the instance before the temporal
    // rendering uses it.
    ASSERT_TRUE(estimateFrameNoise(instance, *s.frames.frames[1]));
    Image direct;
    // One weight for each pixel of the frame.
    std::vector<float> weights(static_cast<size_t>(TaskFrames::kWidth * TaskFrames::kHeight));
    ASSERT_TRUE(renderTemporalPreview(instance, set, direct, weights.data(), nullptr, nullptr));
    EXPECT_TRUE(samePlanes(temporal->colour, direct));
}

TEST(ZkPreview, StopsEndInExactlyOneStoppedSignalAndCacheNothingOfTheStoppedStage) {
    PreviewScene s;
    const UserFilterParameters settings = settingsWithRadius(2);
    PreviewCacheEntryT entry;

    // Idle: at once.
    s.preview.stopCalculation(false);
    EXPECT_EQ(s.stopped, 1);
    EXPECT_EQ(s.finished, 0);

    // During the temporal stage.
    s.reset();
    s.preview.startCalculation(&s.task, &entry, settings, rectOf(0, 0, 160, 120), 0, 0, 0);
    ASSERT_TRUE(s.preview.isCalculating());
    // Does not wait for the worker; the stopped signal arrives later through the event loop, hence
    // waitForEnd().
    s.preview.stopCalculation(false);
    s.waitForEnd();
    EXPECT_EQ(s.stopped, 1);
    EXPECT_EQ(s.finished, 0);
    EXPECT_FALSE(s.preview.isCalculating());
    // A temporal result that was cut short must not be served as a complete one, so the cache
    // stays empty. The entry itself is kept aside as the build entry.
    EXPECT_EQ(s.preview.temporalCache().count, 0);
    const TemporalCacheEntryT* kept = s.preview.buildEntry();
    ASSERT_NE(kept, nullptr);

    // The next calculation computes into the kept entry.
    ASSERT_TRUE(s.compute(entry, settings, rectOf(0, 0, 160, 120)));
    // The same address shows that the kept entry was filled and moved into the cache. There is no
    // build entry afterwards, because the cache now holds it.
    EXPECT_EQ(s.cachedTemporal(), kept);
    EXPECT_EQ(s.preview.buildEntry(), nullptr);

    // During the spatial stage (the temporal one served from the cache), waiting.
    s.reset();
    // The settings are those of the calculation before and only the rectangle differs, so the
    // temporal stage is skipped and the stop hits the spatial one.
    s.preview.startCalculation(&s.task, &entry, settings, rectOf(10, 10, 200, 200), 0, 0, 0);
    ASSERT_TRUE(s.preview.isCalculating());
    // The waiting stop delivers the signal before it returns, so the checks follow without an
    // event loop.
    s.preview.stopCalculation(true);
    EXPECT_EQ(s.stopped, 1);
    EXPECT_EQ(s.finished, 0);
    EXPECT_FALSE(s.preview.isCalculating());
    ASSERT_FALSE(s.progress.empty());
    EXPECT_EQ(s.progress.back(), 0.0f);
    // The temporal result was complete before the stop and stays cached.
    EXPECT_EQ(s.preview.temporalCache().count, 1);
    // Nothing stays locked: the cached entry can be evicted.
    EXPECT_EQ(s.preview.temporalCache().evictableCount(), 1);
}

TEST(ZkPreview, DestroyingWhileCalculatingWaitsAndEmitsNothing) {
    PreviewScene s;
    // The scene supplies only the task here. This manager and the entry are declared before the
    // preview, so they are still alive when it is destroyed.
    PreviewCacheMemoryManagerT manager(kBudget);
    PreviewCacheEntryT entry;
    int emitted = 0;
    auto preview = std::make_unique<ZkPreview>(nullptr, &manager);
    QObject::connect(preview.get(), &ZkPreview::calculationFinished, [&](Bool) { ++emitted; });
    QObject::connect(preview.get(), &ZkPreview::calculationStopped, [&] { ++emitted; });
    preview->startCalculation(&s.task, &entry, settingsWithRadius(2), rectOf(0, 0, 160, 120), 0, 0, 0);
    ASSERT_TRUE(preview->isCalculating());
    preview.reset();
    // Would deliver a signal the worker had queued before it ended; the counter must still be 0
    // after it.
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(entry.shared.entry(), nullptr);
}

TEST(ZkPreview, EmptyRequestsFailAtOnce) {
    PreviewScene s;
    const UserFilterParameters settings = settingsWithRadius(1);
    PreviewCacheEntryT entry;
    // QRect counts its corners inclusively: from column 10 to column 9 the width is 9 - 10 + 1 =
    // 0, so the rectangle is empty although it has 31 rows.
    s.preview.startCalculation(&s.task, &entry, settings, QRect(QPoint(10, 10), QPoint(9, 40)), 0, 0, 0);
    EXPECT_EQ(s.finished, 1);
    EXPECT_FALSE(s.success);
    EXPECT_FALSE(s.preview.isCalculating());

    // A region of interest: a request outside it fails, one across it is limited to it.
    ASSERT_TRUE(s.task.regionOfInterestImage().Allocate(8, 8, ImageBitDepth::UInt8, true));
    s.task.setRegionOfInterest(rectOf(100, 100, 80, 60));
    s.reset();
    // Columns and rows 0 to 89 have no pixel in common with the region, which starts at 100 in
    // both directions.
    s.preview.startCalculation(&s.task, &entry, settings, rectOf(0, 0, 90, 90), 0, 0, 0);
    EXPECT_EQ(s.finished, 1);
    EXPECT_FALSE(s.success);
    // Neither refusal got as far as the temporal stage.
    EXPECT_EQ(s.preview.temporalJobCount(), 0);
    // The request covers columns 120 to 219 and rows 80 to 179, the region columns 100 to 179 and
    // rows 100 to 159. Their common part starts at (120, 100) and measures 60 x 60.
    ASSERT_TRUE(s.compute(entry, settings, rectOf(120, 80, 100, 100)));
    EXPECT_EQ(s.preview.requestRect(), rectOf(120, 100, 60, 60));
    EXPECT_EQ(entry.preview->width(), 60);
    EXPECT_EQ(entry.preview->height(), 60);
}

TEST(ZkPreview, ColourFactorsMixTheWorkingFrameBackIn) {
    PreviewScene s;
    UserFilterParameters settings = settingsWithRadius(1);
    settings.mixWithOriginalOn = 1;
    settings.mixAmount = 0.5f;
    const QRect rect = rectOf(32, 32, 160, 120);
    PreviewCacheEntryT mixed;
    ASSERT_TRUE(s.compute(mixed, settings, rect));
    const TemporalCacheEntryT* temporal = s.cachedTemporal();
    ASSERT_NE(temporal, nullptr);
    Image original;
    // Taken from the unfiltered working frame, unlike the first input, which is cut from the
    // temporal result.
    ASSERT_TRUE(s.task.workingImage()->CropConvert(rect.left(), rect.top(), rect.width(), rect.height(), original,
                                                   ImageBitDepth::Float));
    EXPECT_TRUE(samePlanes(*mixed.preview, *s.directSpatial(settings, *temporal, rect, &original)));

    // All factors 1.0 (or the switch off): the temporal result is the second input.
    settings.mixAmount = 1.0f;
    PreviewCacheEntryT neutral;
    ASSERT_TRUE(s.compute(neutral, settings, rect));
    EXPECT_TRUE(samePlanes(*neutral.preview, *s.directSpatial(settings, *temporal, rect)));
    // Shows that the mixing changes the samples at all; if both calculations ignored the amount,
    // they would be equal.
    EXPECT_FALSE(samePlanes(*neutral.preview, *mixed.preview));
}

}  // namespace
}  // namespace brelka
