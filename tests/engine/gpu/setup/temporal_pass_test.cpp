// The device temporal pass on the machine's OpenCL device: the per-job arithmetic against its
// scalar reference (three and five frames, pairs off and on, the three difference modes), a
// set where nothing contributes, a job list with nothing that fits, a failure in the third
// job, a stop, the two new set B kernels, and the moving object's region falling back to the
// central frame.
#include "engine/core/image.h"
#include "engine/core/tile_tree.h"
#include "engine/filter/gpu_engine_services.h"
#include "engine/filter/gpu_filter_context.h"
#include "engine/filter/temporal/gpu_temporal_weights.h"
#include "engine/filter/temporal/temporal_pass_reference.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/setup/support/device_plane_test.h"

#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "platform/metal/metal_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace brelka {
namespace {

namespace ref = temporal_reference;

constexpr int64_t kW = 64, kH = 48;
constexpr float kSigma = 6.0f;

NoiseParameters levelRecord(float level) {
    NoiseParameters record;
    std::memcpy(reinterpret_cast<unsigned char*>(&record) + 32, &level, sizeof level);
    return record;
}

float cleanSample(int p, int64_t x, int64_t y) {
    return 60.0f + 40.0f * static_cast<float>(p) + 30.0f * std::sin(0.21f * static_cast<float>(x)) +
           25.0f * std::cos(0.17f * static_cast<float>(y));
}

// A float frame of the clean pattern with its own noise; `object` adds a bright square at
// (ox, 12), 16 x 16.
std::unique_ptr<Image> noisyFrame(uint32_t seed, int ox = -1) {
    auto image = std::make_unique<Image>();
    EXPECT_TRUE(image->Allocate(kW, kH, ImageBitDepth::Float, false));
    std::mt19937 engine(seed);
    std::normal_distribution<float> noise(0.0f, kSigma);
    for (int p = 0; p < 3; ++p) {
        auto* samples = static_cast<float*>(image->plane(p));
        for (int64_t y = 0; y < kH; ++y)
            for (int64_t x = 0; x < kW; ++x) {
                float v = cleanSample(p, x, y);
                if (ox >= 0 && x >= ox && x < ox + 16 && y >= 12 && y < 28) v += 90.0f;
                samples[y * kW + x] = v + noise(engine);
            }
    }
    image->InvalidateHashes();
    return image;
}

ref::PlaneTriple planesOf(const Image& image) {
    ref::PlaneTriple planes;
    for (int p = 0; p < 3; ++p) {
        const auto* samples = static_cast<const float*>(image.plane(p));
        planes[static_cast<size_t>(p)].assign(samples, samples + kW * kH);
    }
    return planes;
}

// The engine as the driver reads it: frames in engine order (+1, -1, +2, ...).
class FakeEngine final : public EngineFilterContext {
public:
    JobProgress progress;
    float share = 0.25f;
    std::vector<int64_t> slots;
    std::vector<const Image*> frames;
    std::vector<uint8_t> excluded;
    std::vector<NeighbourMotionResult> motion;
    int32_t mode = 0;
    std::array<NoiseParameters, 3> channels = {levelRecord(kSigma), levelRecord(kSigma), levelRecord(kSigma)};
    std::array<float, kBandTableEntries> table{};
    ValidatedSettings settings;
    float radius = 1.0f;
    std::atomic<int64_t> busy{0};
    std::atomic<int64_t> idleSince{0};
    bool failed = false;

    void setFrames(std::vector<const Image*> neighbours) {
        frames = std::move(neighbours);
        slots.clear();
        for (size_t i = 0; i < frames.size(); ++i) slots.push_back(frames[i] != nullptr ? static_cast<int64_t>(i) : -1);
        excluded.assign(frames.size(), 0);
        motion.assign(frames.size(), NeighbourMotionResult{});
        for (NeighbourMotionResult& m : motion)
            for (PlaneBrightnessFit& f : m.fit) f.gain = 1.0f, f.offset = 0.0f;
    }

    JobProgress& jobProgress() override { return progress; }
    float stageProgressShare() override { return share; }
    EngineTemporalFrames temporalFrames() override { return {slots, frames, excluded, motion}; }
    int32_t noiseDifferenceMode() override { return mode; }
    std::span<const NoiseParameters, 3> channelNoiseRecords() override { return channels; }
    std::span<const float, kBandTableEntries> bandTable(int, int) override { return table; }
    const ValidatedSettings& filterSettings() override { return settings; }
    float temporalRadius() override { return radius; }
    std::atomic<int64_t>& gpuBusyCounter() override { return busy; }
    std::atomic<int64_t>& gpuIdleSince() override { return idleSince; }
    bool gpuFailed() const override { return failed; }
    void setGpuFailed() override { failed = true; }
};

std::unique_ptr<HeapTileTree> tileTree(int64_t tile, int64_t overlap) {
    auto tree = std::make_unique<HeapTileTree>();
    tree->setFrameTiling({kW, kH, tile, overlap, 16, 1});
    EXPECT_TRUE(tree->buildLevels());
    tree->prepareForTaking();
    return tree;
}

std::unique_ptr<Image> outputLike(const Image& central) {
    auto out = std::make_unique<Image>();
    EXPECT_TRUE(out->Allocate(kW, kH, central.bitDepth(), false));
    return out;
}

double worst(const std::vector<float>& a, const float* b) {
    double w = 0.0;
    for (size_t i = 0; i < a.size(); ++i) w = std::max(w, std::fabs(double(a[i]) - double(b[i])));
    return w;
}

class TemporalPassOnPoCL : public test::DevicePlaneTest {
protected:
    void SetUp() override {
        test::DevicePlaneTest::SetUp();
        if (IsSkipped()) return;
        // The slot's first frame set allocates the context's constants, which stay.
        auto frame = noisyFrame(99);
        GPUFrameSetRequest request;
        request.frameSet = makeFrameSetDesc(*frame, {}, 0);
        request.api = &api();
        request.stack = session_->manager().currentMemoryStack();
        request.limits = session_->manager().currentKernelLimits();
        filterContext().beginFrame(request);
        filterContext().endFrame();
    }
    void TearDown() override {
        EXPECT_EQ(engine_.busy.load(), 0);
        test::DevicePlaneTest::TearDown();
    }

    // The reference of a whole-frame job with the engine's frames and the driver's set-up.
    ref::TemporalJobResult reference(const Image& central, int n) {
        ref::TemporalJobFrames frames;
        frames.width = kW;
        frames.height = kH;
        frames.central = planesOf(central);
        std::array<int64_t, 2 * kTemporalMaxSide> usable{};
        usable.fill(-1);
        for (int number = 1; number <= 2 * n; ++number) {
            const size_t i = static_cast<size_t>(number - 1);
            if (i >= engine_.frames.size() || engine_.frames[i] == nullptr || engine_.excluded[i] != 0) continue;
            frames.side[static_cast<size_t>(number)] = planesOf(*engine_.frames[i]);
            frames.motion[static_cast<size_t>(number)] = &engine_.motion[i];
            usable[i] = static_cast<int64_t>(i);
        }
        ref::TemporalJobParameters p;
        p.mode = engine_.mode;
        p.channels = engine_.channels;
        bandFactors(engine_.settings, p.frameBands);
        uniformBandFactors(engine_.settings, p.pairBands);
        p.quality = std::array<int, 3>{0, 2, 3}[std::min<size_t>(engine_.settings.temporalQualityMode, 2)];
        p.frameExponent = p.pairExponent = engine_.settings.temporalGamma;
        p.noiseWeights = temporalNoiseWeights(engine_.radius, n);
        p.r = temporalRadius(engine_.radius, n);
        p.n = n;
        if (engine_.settings.framePairsOn != 0)
            p.pairs = selectTemporalPairs(temporalPairTable(engine_.settings.framePairMode, n, p.r), p.r, n, usable).pairs;
        return ref::temporalJob(frames, p);
    }

    GPUFilterContext& filterContext() { return *getGPUFilterContext(session_->manager()); }
    // The slot's stack with the context's frame caches given back (its constants stay): what a
    // run must leave as it found it.
    int stackDepth() {
        filterContext().releaseCaches();
        return session_->manager().currentMemoryStack()->depth();
    }

    FakeEngine engine_;
};

// The pass of one whole-frame job equals its scalar reference within 1e-4 (0..255 scale): three
// and five frames, pairs off and on, the three difference modes, an exponent; the progress
// ends at the pass's share and the central frame's share lies in (0, 1].
TEST_F(TemporalPassOnPoCL, AWholeFrameJobMatchesTheReference) {
    auto central = noisyFrame(1);
    std::vector<std::unique_ptr<Image>> sides;
    for (uint32_t s = 0; s < 4; ++s) sides.push_back(noisyFrame(10 + s, s == 3 ? 20 : -1));
    struct Case {
        int n;
        int32_t mode;
        bool pairs;
        float gamma;
        float radius;
    };
    const Case cases[] = {{1, 0, false, 1.0f, 1.0f}, {1, 1, true, 1.0f, 1.0f}, {2, 2, true, 1.0f, 1.1f},
                          {2, 0, true, 2.0f, 1.1f},  {2, 1, false, 1.0f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " mode " << c.mode << " pairs " << c.pairs);
        std::vector<const Image*> frames;
        for (int i = 0; i < 2 * c.n; ++i) frames.push_back(sides[static_cast<size_t>(i)].get());
        engine_.setFrames(frames);
        engine_.mode = c.mode;
        engine_.settings.framePairsOn = c.pairs ? 1 : 0;
        engine_.settings.temporalGamma = c.gamma;
        engine_.radius = c.radius;
        engine_.progress.setProgress(0.0f);
        auto out = outputLike(*central);
        std::vector<float> share(static_cast<size_t>(kW * kH), -1.0f);
        auto tree = tileTree(256, 16);  // one tile: the whole frame
        GPUTemporalPassDriver driver = GPUTemporalPassDriver::create(engine_);
        const int depth = stackDepth();
        driver.run(*central, *out, *tree, share.data());
        EXPECT_EQ(stackDepth(), depth);
        const ref::TemporalJobResult expected = reference(*central, c.n);
        EXPECT_TRUE(expected.contributed);
        for (int p = 0; p < 3; ++p)
            EXPECT_LT(worst(expected.planes[static_cast<size_t>(p)], static_cast<const float*>(out->plane(p))), 1e-4)
                << "plane " << p;
        EXPECT_LT(worst(expected.centralShare, share.data()), 1e-5);
        EXPECT_NEAR(engine_.progress.progress(), engine_.share, 1e-6);
        for (float s : share) ASSERT_TRUE(s > 0.0f && s <= 1.0f) << s;
    }
}

// Side frames that match up to noise are averaged (the noise falls), the moving object's
// region keeps the central frame (no ghost of the square of the neighbour at +2).
TEST_F(TemporalPassOnPoCL, MatchesAverageAndAMovedObjectFallsBack) {
    auto central = noisyFrame(1, 40);
    std::vector<std::unique_ptr<Image>> sides;
    for (uint32_t s = 0; s < 4; ++s) sides.push_back(noisyFrame(20 + s, s == 2 ? 4 : 40));
    engine_.setFrames({sides[0].get(), sides[1].get(), sides[2].get(), sides[3].get()});
    engine_.radius = 2.0f;
    engine_.settings.framePairsOn = 1;
    auto out = outputLike(*central);
    auto tree = tileTree(256, 16);
    GPUTemporalPassDriver::create(engine_).run(*central, *out, *tree);
    double before = 0.0, after = 0.0, ghost = 0.0;
    int64_t count = 0, ghostCount = 0;
    for (int64_t y = 0; y < kH; ++y)
        for (int64_t x = 0; x < kW; ++x) {
            const bool object = x >= 40 && x < 56 && y >= 12 && y < 28;
            const float clean = cleanSample(0, x, y) + (object ? 90.0f : 0.0f);
            const float c = static_cast<const float*>(central->plane(0))[y * kW + x];
            const float o = static_cast<const float*>(out->plane(0))[y * kW + x];
            if (x >= 4 && x < 20 && y >= 12 && y < 28) {
                ghost += o - clean;  // where the +2 neighbour holds its square
                ++ghostCount;
            }
            before += (c - clean) * (c - clean);
            after += (o - clean) * (o - clean);
            ++count;
        }
    EXPECT_LT(std::sqrt(after / count), 0.7 * std::sqrt(before / count));
    EXPECT_LT(std::fabs(ghost / ghostCount), 3.0);
}

// A set where no pair or side frame contributes (every neighbour missing or excluded) copies
// the central planes, its share 1.
TEST_F(TemporalPassOnPoCL, NothingContributingCopiesTheCentralFrame) {
    auto central = noisyFrame(3), side = noisyFrame(4);
    engine_.setFrames({side.get(), nullptr});
    engine_.excluded[0] = 1;
    engine_.settings.framePairsOn = 1;
    auto out = outputLike(*central);
    std::vector<float> share(static_cast<size_t>(kW * kH), -1.0f);
    auto tree = tileTree(32, 8);
    GPUTemporalPassDriver::create(engine_).run(*central, *out, *tree, share.data());
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(std::memcmp(out->plane(p), central->plane(p), static_cast<size_t>(kW * kH) * sizeof(float)), 0);
    EXPECT_EQ(share, std::vector<float>(static_cast<size_t>(kW * kH), 1.0f));
}

// A job list with no job left ends the run at once: nothing written, every buffer back, the
// busy counter at 0 and the time stamp written; the filter context is idle again.
TEST_F(TemporalPassOnPoCL, NoJobThatFitsEndsTheRunAtOnce) {
    auto central = noisyFrame(3), side = noisyFrame(4);
    engine_.setFrames({side.get(), nullptr});
    auto tree = tileTree(32, 8);
    while (tree->takeTile(0, 0, nullptr) != nullptr) {
    }
    auto out = outputLike(*central);
    std::memset(out->plane(0), 0, static_cast<size_t>(kW * kH) * sizeof(float));
    const int depth = stackDepth();
    GPUTemporalPassDriver::create(engine_).run(*central, *out, *tree);
    EXPECT_EQ(filterContext().stage(), GPUFilterContext::kIdle);
    EXPECT_EQ(static_cast<const float*>(out->plane(0))[0], 0.0f);
    EXPECT_EQ(engine_.busy.load(), 0);
    EXPECT_GT(engine_.idleSince.load(), 0);
    EXPECT_EQ(stackDepth(), depth);
    EXPECT_EQ(engine_.progress.progress(), 0.0f);
}

// Jobs of several tiles cover the frame (each inner part once: the progress ends at the
// share); a launch failure in the third job leaves the run with GPUError and everything given
// back, the jobs taken so far marked; a stop leaves the untaken jobs undone.
TEST_F(TemporalPassOnPoCL, TilesAFailureAndAStop) {
    auto central = noisyFrame(5), a = noisyFrame(6), b = noisyFrame(7);
    engine_.setFrames({a.get(), b.get()});
    {
        auto tree = tileTree(24, 8);
        auto out = outputLike(*central);
        GPUTemporalPassDriver driver = GPUTemporalPassDriver::create(engine_);
        driver.setLargestJob(1600);
        engine_.progress.setProgress(0.0f);
        driver.run(*central, *out, *tree);
        EXPECT_NEAR(engine_.progress.progress(), engine_.share, 1e-5);
        EXPECT_EQ(tree->takeTile(0, 0, nullptr), nullptr);  // every tile was taken
    }
    {
        auto tree = tileTree(16, 8);
        auto out = outputLike(*central);
        GPUTemporalPassDriver driver = GPUTemporalPassDriver::create(engine_);
        driver.setLargestJob(1024);
        int jobs = 0;
        test::FailedLaunches injector(session_->road());
        // Each job of two side frames launches well over 100 kernels; the third job's fail.
        driver.onJob = [&] {
            if (++jobs == 3) injector.fail(5);
        };
        const int depth = stackDepth();
        EXPECT_THROW(driver.run(*central, *out, *tree), GPUError);
        EXPECT_EQ(jobs, 3);
        EXPECT_EQ(stackDepth(), depth);
        EXPECT_EQ(engine_.busy.load(), 0);
        fatal_.clear();
    }
    {
        auto tree = tileTree(16, 8);
        auto out = outputLike(*central);
        GPUTemporalPassDriver driver = GPUTemporalPassDriver::create(engine_);
        driver.setLargestJob(1024);
        int jobs = 0;
        driver.onJob = [&] {
            if (++jobs == 2) engine_.progress.requestCancel();
        };
        EXPECT_THROW(driver.run(*central, *out, *tree), ProcessingStop);
        EXPECT_EQ(jobs, 2);
        EXPECT_NE(tree->takeTile(0, 0, nullptr), nullptr);  // untaken tiles stay for the CPU
        engine_.progress.clearCancel();
    }
}

// On Metal a launch may also fail later, on the device: its command buffer ends in error
// after the launch returned. Such a fault in the second job still ends the run with GPUError
// (raised by a later launch or by the job's wait), with the stack and the busy count back.
TEST_F(TemporalPassOnPoCL, AFaultedCommandBufferFailsTheRun) {
    if (session_->road() != test::GPURoad::Metal) GTEST_SKIP() << "Metal road only";
    namespace mtl = platform::metal;
    auto central = noisyFrame(8), a = noisyFrame(9), b = noisyFrame(10);
    engine_.setFrames({a.get(), b.get()});
    auto tree = tileTree(16, 8);
    auto out = outputLike(*central);
    GPUTemporalPassDriver driver = GPUTemporalPassDriver::create(engine_);
    driver.setLargestJob(1024);
    int jobs = 0;
    driver.onJob = [&] {
        if (++jobs == 2) mtl::testing::failDispatches(7, 1, mtl::testing::DispatchFailure::Faulted, "injected fault");
    };
    const int depth = stackDepth();
    EXPECT_THROW(driver.run(*central, *out, *tree), GPUError);
    mtl::testing::clearInjections();
    EXPECT_EQ(jobs, 2);
    EXPECT_EQ(stackDepth(), depth);
    EXPECT_EQ(engine_.busy.load(), 0);
    EXPECT_GE(mtl::testing::counters().commandBuffersFailed, 1);
    fatal_.clear();
}

// The device's preferences change how a job runs, not its result: with the prefetch flag the
// uploads of the side frames start with the job (their cache slots filled ahead and given back
// once each); a device that is not synchronised once per frame is synchronised after each
// pair. Both leave the stack as they found it.
TEST_F(TemporalPassOnPoCL, DevicePreferencesLeaveTheResult) {
    auto central = noisyFrame(41);
    std::vector<std::unique_ptr<Image>> sides;
    std::vector<const Image*> frames;
    for (uint32_t s = 0; s < 4; ++s) {
        sides.push_back(noisyFrame(42 + s));
        frames.push_back(sides.back().get());
    }
    engine_.setFrames(frames);
    engine_.settings.framePairsOn = 1;
    engine_.settings.framePairMode = 1;
    engine_.radius = 1.0f;  // the long table: up to four pairs
    GPUKernelLimits& limits = *session_->manager().currentKernelLimits();
    const auto flags = limits.flags;
    auto runWith = [&](bool prefetch, bool perPair) {
        limits.flags[GPUKernelLimits::kPrefetchFlag] = prefetch ? 1 : 0;
        limits.flags[GPUKernelLimits::kFrameSyncFlag] = perPair ? 0 : 1;
        auto out = outputLike(*central);
        auto tree = tileTree(24, 8);
        GPUTemporalPassDriver driver = GPUTemporalPassDriver::create(engine_);
        driver.setLargestJob(1600);  // several jobs, each with its own prefetch
        const int depth = stackDepth();
        driver.run(*central, *out, *tree);
        EXPECT_EQ(stackDepth(), depth);
        limits.flags = flags;
        return out;
    };
    const auto base = runWith(false, false);
    const size_t bytes = static_cast<size_t>(kW * kH) * sizeof(float);
    for (const auto& [prefetch, perPair] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "prefetch " << prefetch << " per pair " << perPair);
        const auto out = runWith(prefetch, perPair);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(std::memcmp(base->plane(p), out->plane(p), bytes), 0) << "plane " << p;
    }
}

// The exponent and accumulation kernels against their scalar forms.
TEST_F(TemporalPassOnPoCL, ExponentAndAccumulationKernels) {
    const size_t n = 1001;
    std::vector<float> x(n), w(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = std::sin(0.37f * static_cast<float>(i));
        w[i] = 0.5f + 0.4f * std::cos(0.11f * static_cast<float>(i));
    }
    x[7] = std::nanf("");
    const GPUBuffer gx = upload(x), gd = upload(std::vector<float>(n, -1.0f));
    launchFilterKernel58(gd, gx, n, 1.7f);
    const std::vector<float> powered = download(gd, n);
    for (size_t i = 0; i < n; ++i) {
        const float expected = x[i] > 0.0f ? std::pow(x[i], 1.7f) : 0.0f;
        ASSERT_NEAR(powered[i], expected, 2e-6f) << i;
    }
    std::array<GPUBuffer, 3> acc, planes;
    std::vector<std::vector<float>> start(3), values(3);
    for (size_t c = 0; c < 3; ++c) {
        start[c].assign(n, static_cast<float>(c));
        values[c].resize(n);
        for (size_t i = 0; i < n; ++i) values[c][i] = static_cast<float>(i % 17) + static_cast<float>(c);
        acc[c] = upload(start[c]);
        planes[c] = upload(values[c]);
    }
    const GPUBuffer sum = upload(std::vector<float>(n, 1.0f)), gw = upload(w);
    launchFilterKernel36(acc, sum, planes, gw, n, 0.64f);
    const std::vector<float> gotSum = download(sum, n);
    for (size_t c = 0; c < 3; ++c) {
        const std::vector<float> got = download(acc[c], n);
        for (size_t i = 0; i < n; ++i) ASSERT_NEAR(got[i], start[c][i] + 0.64f * w[i] * values[c][i], 1e-4f);
    }
    for (size_t i = 0; i < n; ++i) ASSERT_NEAR(gotSum[i], 1.0f + 0.64f * w[i], 1e-6f);
}

// Two devices (POCL_DEVICES="pthread pthread"): a driver on each, on threads bound to the two
// devices of one job, share the tile tree; both filter jobs (the first job of each waits until
// the other has one too), every tile is taken and the progress ends at the pass's share.
TEST(TemporalPassOnTwoDevices, TwoDriversShareTheTileTree) {
#ifdef BRELKA_POCL_CACHE_DIR
    setenv("POCL_CACHE_DIR", BRELKA_POCL_CACHE_DIR, 0);
#endif
    setAcceptCPUOpenCLDevices(true);
    initGPUSubsystem();
    initGpuLayer("Temporal pass test");
    struct LayerEnd {
        ~LayerEnd() {
            shutDownGpuLayer();
            deinitGPUSubsystem();
            setAcceptCPUOpenCLDevices(false);
        }
    } layerEnd;
    GPUManager* manager = gpuLayerManager();
    if (manager == nullptr || manager->deviceCount() < 2) GTEST_SKIP() << "needs two OpenCL devices";
    test::useAllGPUDevices(*manager);
    GPUJobDevices job;
    bool failed = false, changed = false;
    ASSERT_TRUE(manager->acquireJobDevices(job, nullptr, nullptr, false, failed, changed) && !failed);
    ASSERT_GE(job.count, 2);

    auto central = noisyFrame(31), a = noisyFrame(32), b = noisyFrame(33);
    FakeEngine engine;
    engine.setFrames({a.get(), b.get()});
    auto tree = tileTree(16, 8);
    auto out = outputLike(*central);
    std::mutex mutex;
    std::condition_variable started;
    int starters = 0;
    std::array<int, 2> jobs{};
    std::array<bool, 2> ran{};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            if (manager->bindThread(job) != GPUBindResult::Bound) return;
            GPUTemporalPassDriver driver = GPUTemporalPassDriver::create(engine);
            driver.setLargestJob(1024);
            driver.onJob = [&] {
                if (jobs[t]++ > 0) return;
                std::unique_lock<std::mutex> lock(mutex);
                ++starters;
                started.notify_all();
                started.wait_for(lock, std::chrono::seconds(60), [&] { return starters == 2; });
            };
            try {
                driver.run(*central, *out, *tree);
                ran[t] = true;
            } catch (const GPUError&) {
            }
            manager->currentFrameCache()->releaseCaches();
            manager->unbindThread();
        });
    for (std::thread& thread : threads) thread.join();
    manager->releaseJobDevices(job);
    EXPECT_TRUE(ran[0] && ran[1]);
    EXPECT_GE(jobs[0], 1);
    EXPECT_GE(jobs[1], 1);
    EXPECT_EQ(tree->takeTile(0, 0, nullptr), nullptr);
    EXPECT_NEAR(engine.progress.progress(), engine.share, 1e-5);
    EXPECT_EQ(engine.busy.load(), 0);
    EXPECT_GT(engine.idleSince.load(), 0);
}

}  // namespace
}  // namespace brelka
