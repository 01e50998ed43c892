/*
 * Runs the CPU tile filter over a synthetic noisy frame and checks its output, its noise images,
 * its colour mix and how it stops. The fixture prepares one filter instance; makeFrames() fills
 * the clean and noisy frames and has to come before run(), which takes its sample type from the
 * noisy one. Workers in a pass share the instance, the tile tree and the output, but each has a
 * scratch stack of its own. Most checks compare planes byte for byte, so a result that depends on
 * thread timing fails. The last test exercises the tile store on small arrays.
 */
#include "engine/profile/render/cpu_tile_filter.h"

#include "engine/core/image.h"
#include "engine/core/sample_convert.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/job_progress.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/render_scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace brelka {
namespace {

constexpr int64_t kWidth = 300, kHeight = 220;
constexpr float kSigma = 8.0f;

PlaneFilterSettings denoiseTemplate() {
    PlaneFilterSettings s;
    s.mode = 2;
    s.levelCount = 5;
    // The loop bound has to match levelCount, as only these five levels get a scale and a
    // reduction of 1.
    for (int l = 0; l < 5; ++l) {
        s.noiseScale[l] = 1.0f;
        s.reduction[l] = 1.0f;
    }
    return s;
}

// An instance ready for the spatial stage, and the frames of a test.
struct Fixture {
    // The profile, settings and template are handed over before the noise model and the plane
    // parameters are derived from them. The instance is given addresses of this object's members,
    // so a Fixture must stay where it was built and not be copied or moved.
    Fixture() {
        settings = factoryDefaultSettings();
        std::fill(std::begin(settings.channelReduction), std::end(settings.channelReduction), 1.0f);
        instance.setProfile(&profile);
        instance.setSettings(&settings);
        instance.setParameterTemplate(&parameters);
        EXPECT_TRUE(instance.deriveNoiseModel());
        instance.applyChannelGains(false);
        EXPECT_TRUE(instance.derivePlaneParameters(true));
        instance.beginJob();
    }

    // Returns void because the ASSERT macros need it; a failed allocation leaves only this
    // function, not the calling test. The fixed seed gives the same frames on each call. Clean
    // values run from 40 to about 209.7 (40 + 0.3 x 299 + 40 + 40 in plane 2), five sigmas or more
    // inside 0 to 255, so clamping hardly touches the noise.
    void makeFrames(ImageBitDepth depth) {
        ASSERT_TRUE(clean.Allocate(kWidth, kHeight, depth, false));
        ASSERT_TRUE(noisy.Allocate(kWidth, kHeight, depth, false));
        std::mt19937 engine(17);
        std::normal_distribution<float> gauss(0.0f, kSigma);
        // 257 is 65535 / 255, so 255 becomes 65535. Float frames keep the 0 to 255 range,
        // unrounded.
        const float scale = depth == ImageBitDepth::UInt16 ? 257.0f : 1.0f;
        for (int p = 0; p < 3; ++p)
            for (int64_t y = 0; y < kHeight; ++y)
                for (int64_t x = 0; x < kWidth; ++x) {
                    const float v = 40.0f + 0.3f * x + 20.0f * p + (x > 150 && y > 100 ? 40.0f : 0.0f);
                    // One draw is made per sample whatever the depth, so the three sample types
                    // carry the same noise.
                    const float n = std::clamp(v + gauss(engine), 0.0f, 255.0f);
                    // Indexing by kWidth relies on rows that follow one another without padding.
                    const size_t i = static_cast<size_t>(y * kWidth + x);
                    if (depth == ImageBitDepth::UInt8) {
                        clean.planeAs<uint8_t>(p)[i] = static_cast<uint8_t>(std::lrint(v));
                        noisy.planeAs<uint8_t>(p)[i] = static_cast<uint8_t>(std::lrint(n));
                    } else if (depth == ImageBitDepth::UInt16) {
                        clean.planeAs<uint16_t>(p)[i] = static_cast<uint16_t>(std::lrint(v * scale));
                        noisy.planeAs<uint16_t>(p)[i] = static_cast<uint16_t>(std::lrint(n * scale));
                    } else {
                        clean.planeAs<float>(p)[i] = v;
                        noisy.planeAs<float>(p)[i] = n;
                    }
                }
    }

    // Builds a tree whose region is the whole frame. The levels must exist before
    // prepareForTaking(), and both must be done before a worker starts. A pass uses its tree up,
    // so another pass needs a new one.
    std::unique_ptr<HeapTileTree> tree(int64_t side = 96) const {
        auto t = std::make_unique<HeapTileTree>();
        t->frameWidth = kWidth;
        t->frameHeight = kHeight;
        t->regionWidth = kWidth;
        t->regionHeight = kHeight;
        t->tileWidth = t->tileHeight = side;
        t->overlap = 32;
        t->minPaddedSize = 48;
        EXPECT_TRUE(t->buildLevels());
        t->prepareForTaking();
        return t;
    }

    // Filters `noisy` on `workers` threads into a new image (tiles of `side`, the workers
    // sharing the last tiles' channels on `board` when given).
    std::unique_ptr<Image> run(int workers, bool lumaOnly = false, const Image* second = nullptr,
                               TileNoiseImages noise = {}, int64_t side = 96, TileChannelBoard* board = nullptr) {
        auto out = std::make_unique<Image>();
        EXPECT_TRUE(out->Allocate(kWidth, kHeight, noisy.bitDepth(), false));
        auto t = tree(side);
        // Tests call run() repeatedly on one instance and the progress is checked against 1 below,
        // so a new job is opened for each pass.
        instance.beginJob();
        // Tests also edit `settings` after the constructor has run; refreshing before the threads
        // start lets the pass work with those edits.
        instance.refreshSettings();  // as a job does when it starts
        std::vector<std::unique_ptr<GrowingMemoryStack>> stacks;
        std::vector<std::thread> threads;
        // All stacks are made before the first thread starts, because the threads index this
        // vector and a later push_back could move its storage under them.
        for (int w = 0; w < workers; ++w) stacks.push_back(std::make_unique<GrowingMemoryStack>());
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                EXPECT_EQ(filterTilesOnCpu(instance.stageRun(), noisy, second, *out, noise, lumaOnly, *t, *stacks[w],
                                           board),
                          1);
            });
        // The tree, the progress and the output are read only after every worker has ended.
        for (std::thread& th : threads) th.join();
        // The last level is the finest. Its tile count must equal the number of tiles handed out,
        // and the taken marks show that none was skipped or given twice.
        const TileLevel& finest = t->levels()[t->levelCount - 1];
        EXPECT_EQ(t->sequence, finest.count) << "every tile is taken once";
        for (int64_t i = 0; i < finest.count; ++i) EXPECT_EQ(finest.tiles[i].taken, 1);
        EXPECT_NEAR(instance.progress(), 1.0f, 1e-4f) << "the tiles' shares cover the frame once";
        return out;
    }

    // Root mean square difference from the clean frame. It reads both as bytes, so it suits 8-bit
    // frames only.
    double error(const Image& image, int plane) const {
        double sum = 0.0;
        for (int64_t i = 0; i < kWidth * kHeight; ++i) {
            const double d = double(image.planeAs<uint8_t>(plane)[i]) - clean.planeAs<uint8_t>(plane)[i];
            sum += d * d;
        }
        return std::sqrt(sum / (kWidth * kHeight));
    }

    // Members are destroyed in reverse order, so the profile, settings and template outlive the
    // instance that was given their addresses.
    DeviceNoiseProfile profile = test::whiteNoiseProfile(kSigma, 0, false);
    UserFilterParameters settings;
    PlaneFilterSettings parameters = denoiseTemplate();
    FilterInstance instance;
    Image clean, noisy;
};

// The byte count comes from `a` alone, so `b` must have the same size and sample type.
bool sameSamples(const Image& a, const Image& b, int plane) {
    return std::memcmp(a.plane(plane), b.plane(plane), static_cast<size_t>(a.planeBytes())) == 0;
}

TEST(CpuTileFilter, OneOrManyWorkersGiveTheSameFrame) {
    Fixture f;
    f.makeFrames(ImageBitDepth::UInt8);
    const auto one = f.run(1);
    // hardware_concurrency() may return 0. The limits turn 0 into 2, keep 4 and cut 64 to 8, so
    // this run has several workers on any machine.
    const auto many = f.run(static_cast<int>(std::max(2u, std::min(8u, std::thread::hardware_concurrency()))));
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(sameSamples(*one, *many, p)) << "plane " << p;
        const double before = f.error(f.noisy, p), after = f.error(*one, p);
        // With a sigma of 8 the noisy error is close to 8, so the filtered plane has to come below
        // about 4.8.
        EXPECT_LT(after, 0.6 * before) << "plane " << p << ": " << after << " of " << before;
    }
}

TEST(CpuTileFilter, WorkersSharingTheLastTilesByChannelGiveTheSameFrame) {
    // Four tiles for six workers: two find the tree empty at once and filter channels of the
    // tiles the others hold; the frame, the noise images and the colour mix come out as one
    // worker alone makes them.
    Fixture f;
    f.makeFrames(ImageBitDepth::UInt8);
    f.settings.mixWithOriginalOn = 1;
    f.settings.mixAmount = 1.0f;
    // An amount of 1 keeps the filtered channel and 0 the unfiltered one, so at 0.5 this channel
    // needs both frames and a mix applied twice or left out would show.
    f.settings.channelMixAmount[2] = 0.5f;
    struct NoiseSet {
        Image y, cb, cr;
        // Hands out pointers into this set, which therefore has to outlive the run that writes
        // through them.
        TileNoiseImages images() { return {&y, &cb, &cr}; }
    };
    const auto makeNoise = [](NoiseSet& set) {
        for (Image* image : {&set.y, &set.cb, &set.cr})
            ASSERT_TRUE(image->Allocate(kWidth, kHeight, ImageBitDepth::Float, false));
    };
    NoiseSet alone;
    makeNoise(alone);
    const auto one = f.run(1, false, &f.noisy, alone.images(), 160);
    // Which worker helps with which channel depends on thread timing, so the shared pass is
    // repeated, with a new board and new noise images, and compared with the same single-worker
    // result.
    for (int round = 0; round < 3; ++round) {
        NoiseSet shared;
        makeNoise(shared);
        TileChannelBoard board;
        const auto many = f.run(6, false, &f.noisy, shared.images(), 160, &board);
        for (int p = 0; p < 3; ++p) {
            EXPECT_TRUE(sameSamples(*one, *many, p)) << "round " << round << " plane " << p;
            EXPECT_TRUE(sameSamples(alone.y, shared.y, p)) << "round " << round << " plane " << p;
            EXPECT_TRUE(sameSamples(alone.cb, shared.cb, p)) << "round " << round << " plane " << p;
            EXPECT_TRUE(sameSamples(alone.cr, shared.cr, p)) << "round " << round << " plane " << p;
        }
    }
    // Luma only keeps its one channel to itself, with or without a board.
    TileChannelBoard board;
    const auto lumaShared = f.run(4, true, nullptr, {}, 160, &board);
    const auto lumaAlone = f.run(1, true, nullptr, {}, 160);
    for (int p = 0; p < 3; ++p) EXPECT_TRUE(sameSamples(*lumaShared, *lumaAlone, p)) << "plane " << p;
}

TEST(CpuTileFilter, SampleFormatsRoundTrip) {
    // A 16-bit frame and the same samples as floats filter alike: the tiles read both as the
    // same floats, and the 16-bit store rounds to its step.
    Fixture f;
    f.makeFrames(ImageBitDepth::UInt16);
    const auto asWords = f.run(2);
    Image words;
    ASSERT_TRUE(words.Allocate(kWidth, kHeight, ImageBitDepth::UInt16, false));
    // The 16-bit samples are set aside first, since run() reads `noisy` and that image is about to
    // be allocated again as float.
    for (int p = 0; p < 3; ++p) std::memcpy(words.plane(p), f.noisy.plane(p), static_cast<size_t>(words.planeBytes()));
    ASSERT_TRUE(f.noisy.Allocate(kWidth, kHeight, ImageBitDepth::Float, false));
    for (int p = 0; p < 3; ++p)
        ConvertSampleRows(words.plane(p), ImageBitDepth::UInt16, words.rowBytes(), f.noisy.plane(p),
                          ImageBitDepth::Float, f.noisy.rowBytes(), kWidth, kHeight);
    const auto asFloat = f.run(2);
    double worst = 0.0;
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < kWidth * kHeight; ++i)
            worst = std::max(worst, std::fabs(asWords->planeAs<uint16_t>(p)[i] / 257.0 - asFloat->planeAs<float>(p)[i]));
    // Half a 16-bit step is 0.5 / 257, about 0.0019 on the 0 to 255 scale; the extra 1e-5 allows
    // for float arithmetic.
    EXPECT_LE(worst, 0.5 / 257.0 + 1e-5);
}

TEST(CpuTileFilter, LumaOnlyPassesTheColourChannelsThrough) {
    Fixture f;  // colour model 0: the channels are the planes
    f.makeFrames(ImageBitDepth::UInt8);
    const auto out = f.run(3, true);
    EXPECT_FALSE(sameSamples(*out, f.noisy, 0));
    EXPECT_TRUE(sameSamples(*out, f.noisy, 1));
    EXPECT_TRUE(sameSamples(*out, f.noisy, 2));
}

TEST(CpuTileFilter, ColourMixBlendsTheUnfilteredFrame) {
    Fixture f;
    f.makeFrames(ImageBitDepth::UInt8);
    const auto plain = f.run(2);
    f.settings.mixWithOriginalOn = 1;
    f.settings.mixAmount = 1.0f;  // every amount 1: nothing to mix
    // Passing the second frame must not alter a byte while all amounts are 1. Only then is plane 1
    // set to 0, which has to return the noisy plane exactly and leave plane 0 alone.
    const auto unchanged = f.run(2, false, &f.noisy);
    f.settings.channelMixAmount[1] = 0.0f;  // plane 1 all unfiltered
    const auto mixed = f.run(2, false, &f.noisy);
    for (int p = 0; p < 3; ++p) EXPECT_TRUE(sameSamples(*plain, *unchanged, p));
    EXPECT_TRUE(sameSamples(*mixed, *plain, 0));
    EXPECT_TRUE(sameSamples(*mixed, f.noisy, 1));
}

TEST(CpuTileFilter, NoiseImagesHoldTheRemovedNoise) {
    Fixture f;
    f.makeFrames(ImageBitDepth::UInt8);
    Image noiseY;
    ASSERT_TRUE(noiseY.Allocate(kWidth, kHeight, ImageBitDepth::Float, false));
    // Only the first channel's noise image is asked for; the null entries leave the other two out.
    const auto out = f.run(2, false, nullptr, TileNoiseImages{&noiseY, nullptr, nullptr});
    double worst = 0.0;
    for (int64_t i = 0; i < kWidth * kHeight; ++i) {
        const double removed = double(f.noisy.planeAs<uint8_t>(0)[i]) - out->planeAs<uint8_t>(0)[i];
        // Plane 0 of the noise image holds input minus filtered value and plane 2 the filtered
        // value, both before rounding. If 100 filters to 90.3, they hold 9.7 and 90.3 while the
        // output stores 90, so both comparisons are off by 0.3, within the half step allowed.
        worst = std::max(worst, std::fabs(removed - noiseY.planeAs<float>(0)[i]));
        worst = std::max(worst, std::fabs(double(out->planeAs<uint8_t>(0)[i]) - noiseY.planeAs<float>(2)[i]));
    }
    EXPECT_LE(worst, 0.5 + 1e-3) << "the 8-bit output rounds";
}

TEST(CpuTileFilter, MonoFramesFilterTheirOnePlane) {
    Fixture f;
    f.makeFrames(ImageBitDepth::UInt8);
    Image mono, out;
    ASSERT_TRUE(mono.Allocate(kWidth, kHeight, ImageBitDepth::UInt8, true));
    ASSERT_TRUE(out.Allocate(kWidth, kHeight, ImageBitDepth::UInt8, true));
    std::memcpy(mono.plane(0), f.noisy.plane(0), static_cast<size_t>(mono.planeBytes()));
    auto t = f.tree();
    GrowingMemoryStack stack;
    // The filter is called directly because run() allocates a three-plane output. The job opened
    // by the fixture's constructor serves this pass.
    EXPECT_EQ(filterTilesOnCpu(f.instance.stageRun(), mono, nullptr, out, {}, false, *t, stack), 1);
    // Colour model 0 filters each plane alone, so the mono plane comes out as plane 0 did.
    const auto colour = f.run(1);
    EXPECT_TRUE(sameSamples(out, *colour, 0));
}

TEST(CpuTileFilter, ACancelledJobStops) {
    Fixture f;
    f.makeFrames(ImageBitDepth::UInt8);
    Image out;
    ASSERT_TRUE(out.Allocate(kWidth, kHeight, ImageBitDepth::UInt8, false));
    auto t = f.tree();
    GrowingMemoryStack stack;
    // The cancel is requested before the filter is entered, so the worker must stop before it
    // takes a tile and the sequence stays 0.
    f.instance.requestCancel();
    EXPECT_THROW(filterTilesOnCpu(f.instance.stageRun(), f.noisy, nullptr, out, {}, false, *t, stack), ProcessingStop);
    EXPECT_EQ(t->sequence, 0);
    // The count of active workers has to drop even when the stage is left by an exception.
    EXPECT_EQ(f.instance.activeWorkers(), 0) << "the worker left the stage";
}

TEST(CpuTileFilter, ACancelWhileChannelsAreSharedStopsEveryWorker) {
    // The stop comes from the observer once a few channels are under way, whoever holds them:
    // every worker ends with the stop, none waits for ever on a channel another dropped.
    struct StopAfter final : TerminationObserver {
        mutable std::atomic<int> calls{0};
        // fetch_add returns the old value, so the first 12 polls answer no and the 13th and later
        // ones yes. The workers share the counter, hence the atomic; it is mutable because the
        // method is const.
        bool terminationRequested() const override { return calls.fetch_add(1) >= 12; }
    };
    Fixture f;
    f.makeFrames(ImageBitDepth::UInt8);
    for (int round = 0; round < 3; ++round) {
        Image out;
        ASSERT_TRUE(out.Allocate(kWidth, kHeight, ImageBitDepth::UInt8, false));
        auto t = f.tree(160);
        f.instance.beginJob();
        StopAfter observer;
        f.instance.setTerminationObserver(&observer);
        TileChannelBoard board;
        std::vector<std::unique_ptr<GrowingMemoryStack>> stacks;
        for (int w = 0; w < 6; ++w) stacks.push_back(std::make_unique<GrowingMemoryStack>());
        std::atomic<int> stopped{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < 6; ++w)
            threads.emplace_back([&, w] {
                // An exception that escapes a thread function ends the whole program, so the stop
                // is caught and counted inside the thread.
                try {
                    filterTilesOnCpu(f.instance.stageRun(), f.noisy, nullptr, out, {}, false, *t, *stacks[w], &board);
                } catch (const ProcessingStop&) {
                    stopped.fetch_add(1);
                }
            });
        // A worker still waiting for a dropped channel would show up here as a join that does not
        // return.
        for (std::thread& th : threads) th.join();
        // The observer lives only for this round, so the instance must let go of its address
        // before the round ends.
        f.instance.setTerminationObserver(nullptr);
        // A worker that returned normally would leave the count below 6.
        EXPECT_EQ(stopped.load(), 6) << "round " << round;
        for (auto& stack : stacks) EXPECT_EQ(stack->pushCount(), 0) << "every scratch group went back";
    }
}

TEST(CpuTileFilter, MismatchedImagesAreRefused) {
    Fixture f;
    f.makeFrames(ImageBitDepth::UInt8);
    Image small;
    // One column short, 299 against 300, is enough for a refusal, and it must come before any tile
    // is taken.
    ASSERT_TRUE(small.Allocate(kWidth - 1, kHeight, ImageBitDepth::UInt8, false));
    auto t = f.tree();
    GrowingMemoryStack stack;
    EXPECT_THROW(filterTilesOnCpu(f.instance.stageRun(), f.noisy, nullptr, small, {}, false, *t, stack), EngineError);
    EXPECT_EQ(t->sequence, 0);
}

TEST(StoreTilePlane, ConvertsTheInnerAreaAndRefusesAreasOutside) {
    const float tile[3 * 4] = {0, 1, 2, 3, 4, 5.5f, 300.0f, -2.0f, 8, 9, 10, 11};
    uint16_t frame[4 * 3] = {};
    const SamplePlaneView plane{frame, ImageBitDepth::UInt16, 4, 3, 4};
    // Copies a 2 x 2 block from tile position (1, 1) to column 2, row 0 of the frame. Frame row 0
    // receives 5.5 and 300 at indices 2 and 3, row 1 receives 9 and 10 at indices 6 and 7. 5.5 x
    // 257 is 1413.5, a tie that rint takes to the even 1414; 300 x 257 is 77100, beyond the 16-bit
    // range.
    storeTilePlane({tile, 4, 3, 4}, 1, 1, plane, {2, 0, 2, 2});
    EXPECT_EQ(frame[2], 1414);   // rint(5.5 x 257)
    EXPECT_EQ(frame[3], 65535);  // clamped
    EXPECT_EQ(frame[6], 2313);   // 9 x 257
    EXPECT_EQ(frame[7], 2570);
    EXPECT_EQ(frame[0], 0);
    uint16_t before[12];
    std::memcpy(before, frame, sizeof(frame));
    // In both calls 3 + 2 = 5 passes the 4 columns available. Such an area is dropped whole rather
    // than clipped, so the frame must still equal the snapshot.
    storeTilePlane({tile, 4, 3, 4}, 1, 1, plane, {3, 0, 2, 2});  // past the frame
    storeTilePlane({tile, 4, 3, 4}, 3, 1, plane, {0, 0, 2, 2});  // past the tile
    EXPECT_EQ(std::memcmp(before, frame, sizeof(frame)), 0);
}

}  // namespace
}  // namespace brelka
