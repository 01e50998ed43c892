// The compensator's device road on the machine's OpenCL devices: the GPU lanes run Pass A of
// their neighbours on their own device and find the CPU's level-0 blocks, the CPU lanes'
// neighbours take the CPU road in the same run; a device serves one road call per run, which
// takes the lanes of threads that come after it; a cancellation between passes ends the run
// without an error; a failed launch fails the run and gives every buffer back.
#include "engine/filter/cancellation.h"
#include "engine/filter/gpu_filter_context.h"
#include "engine/filter/gpu_memory_planning.h"
#include "engine/filter/motion/gpu_motion_pass.h"
#include "engine/filter/motion/motion_noise_floor.h"
#include "engine/filter/support/motion_fixtures.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/runtime/memory_stack.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace brelka {
namespace {

using test::ShiftScene;

// The GPU layer with every device in use and one job holding them, no thread bound. On the
// Metal road (BRELKA_TEST_GPU_ROAD=metal) the job holds one stand-in Metal device alone.
class DeviceLease {
public:
    DeviceLease() {
#ifdef BRELKA_POCL_CACHE_DIR
        setenv("POCL_CACHE_DIR", BRELKA_POCL_CACHE_DIR, 0);
#endif
        setAcceptCPUOpenCLDevices(true);
        const bool metal = test::gpuRoadOfEnvironment() == test::GPURoad::Metal;
        if (metal && !standIn_.emplace().ready()) return;
        initGPUSubsystem();
        initGpuLayer("Motion road test");
        manager_ = gpuLayerManager();
        if (!manager_ || manager_->deviceCount() == 0) return;
        test::useAllGPUDevices(*manager_);
        bool failed = false, changed = false;
        held_ = metal ? test::acquireMetalDevice(*manager_, job_)
                      : manager_->acquireJobDevices(job_, nullptr, nullptr, false, failed, changed) && !failed;
    }
    ~DeviceLease() {
        if (held_) manager_->releaseJobDevices(job_);
        shutDownGpuLayer();
        deinitGPUSubsystem();
        setAcceptCPUOpenCLDevices(false);
    }
    bool ready() const { return held_; }
    GPUManager& manager() { return *manager_; }
    GPUJobDevices& job() { return job_; }

private:
    std::optional<test::MetalStandIn> standIn_;  // ends after the GPU layer
    GPUManager* manager_ = nullptr;
    GPUJobDevices job_;
    bool held_ = false;
};

// Binds one thread per device of the job; all hold their devices together (so that each gets
// its own), run the action one after another and unbind at the end.
void onEveryDevice(DeviceLease& lease, const std::function<void(GPUManager&)>& action) {
    GPUManager& manager = lease.manager();
    const int64_t count = lease.job().count;
    std::mutex mutex;
    std::condition_variable changed;
    int64_t bound = 0, done = 0;
    std::vector<std::thread> threads;
    for (int64_t d = 0; d < count; ++d)
        threads.emplace_back([&] {
            const bool ok = manager.bindThread(lease.job()) == GPUBindResult::Bound;
            std::unique_lock<std::mutex> lock(mutex);
            ++bound;
            changed.notify_all();
            changed.wait(lock, [&] { return bound == count; });
            if (ok) action(manager);
            ++done;
            changed.notify_all();
            changed.wait(lock, [&] { return done == count; });
            lock.unlock();
            if (ok) manager.unbindThread();
        });
    for (std::thread& t : threads) t.join();
}

// Begins the frame set on every device's filter context (the render road's driver does this
// before the motion work), each from a thread bound to that device; `finish` ends them.
class PreparedDevices {
public:
    PreparedDevices(DeviceLease& lease, const Image& central, std::vector<const Image*> neighbours)
        : lease_(lease) {
        run([&](GPUManager& manager) {
            GPUFrameSetRequest r;
            r.frameSet = makeFrameSetDesc(central, neighbours, 0);
            r.deviceMemory = uint64_t{1} << 30;
            r.api = manager.currentApi();
            r.stack = manager.currentMemoryStack();
            r.limits = manager.currentKernelLimits();
            // One motion stage before, so that the caches the stage keeps across frame sets (the
            // luma grid) exist and the stack's depth after a run shows what the run left.
            GPUFilterContext& context = *manager.currentFrameCache();
            context.beginFrame(r);
            context.beginMotionStage();
            context.endStage(GPUFilterContext::kMotionStage);
            context.endFrame();
            context.beginFrame(r);
            depths_[manager.currentSlot()] = manager.currentMemoryStack()->depth();
        });
    }
    ~PreparedDevices() {
        run([](GPUManager& manager) {
            GPUFilterContext* context = manager.currentFrameCache();
            context->endFrame();
            context->destroyContents();
        });
    }
    // The stage each device's context is in, and its memory stack's depth against the one
    // after beginFrame.
    std::vector<std::pair<int, int>> stagesAndDepthChanges() {
        std::vector<std::pair<int, int>> out;
        run([&](GPUManager& manager) {
            out.emplace_back(manager.currentFrameCache()->stage(),
                             manager.currentMemoryStack()->depth() - depths_[manager.currentSlot()]);
        });
        return out;
    }

private:
    void run(const std::function<void(GPUManager&)>& action) { onEveryDevice(lease_, action); }

    DeviceLease& lease_;
    std::map<int, int> depths_;  // by device slot
};

struct CancelAfter : CancellationSource {
    bool cancelRequested() override { return cancelled.load(); }
    std::atomic<bool> cancelled{false};
};

// Records each device-searched neighbour's level-0 blocks and the device slot that searched it.
struct Recorder {
    std::mutex mutex;
    std::map<int64_t, std::vector<MotionBlock>> blocks;
    std::map<int64_t, int> slot;
};

class MotionRoadOnPoCL : public ::testing::Test {
protected:
    void SetUp() override {
        if (!lease_.ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    }

    // The CPU road's level-0 blocks of each neighbour against the central frame.
    static std::vector<MotionBlock> cpuBlocks(const Image& central, const Image& neighbour) {
        test::MotionRunner runner;
        EXPECT_EQ(runner.run(central, neighbour), 1);
        return runner.level(0);
    }

    DeviceLease lease_;
    brelka::testing::FatalReportRecorder fatal_;
};

void expectSameBlocks(const std::vector<MotionBlock>& cpu, const std::vector<MotionBlock>& device) {
    ASSERT_EQ(cpu.size(), device.size());
    int64_t differing = 0;
    for (size_t i = 0; i < cpu.size(); ++i)
        if (cpu[i].vectorX != device[i].vectorX || cpu[i].vectorY != device[i].vectorY || cpu[i].sad != device[i].sad)
            ++differing;
    EXPECT_EQ(differing, 0);
}

// The scenes: one central frame and three neighbours moved by different amounts.
struct Scenes {
    ShiftScene a{96, 80, 2.0, -1.0, 0.0f, 11};
    ShiftScene b{96, 80, -3.0, 1.5, 0.0f, 11};
    ShiftScene c{96, 80, 1.25, 2.5, 0.0f, 11};
    const Image& central() const { return *a.central; }
    std::vector<const Image*> neighbours() const { return {a.neighbour.get(), b.neighbour.get(), c.neighbour.get()}; }
};

// The compensator whose lanes can be made to run one after another on the calling thread, as
// the pool runs them when it has no worker to spare: each lane's thread binds a device only
// after the one before has ended and unbound it.
class LaneOrderCompensator : public MotionCompensator {
public:
    using MotionCompensator::MotionCompensator;
    bool oneAfterAnother = false;

protected:
    void runLanes(int64_t count, const std::function<void(int64_t)>& lane) override {
        if (!oneAfterAnother) return MotionCompensator::runLanes(count, lane);
        for (int64_t k = 0; k < count; ++k) lane(k);
    }
};

// One compensator run over the scenes' neighbours with the device road installed.
struct RoadRun {
    RoadRun(DeviceLease& lease, const Scenes& scenes, bool gpuOnly, int64_t threads, int64_t neighbours)
        : compensator(&progress, instance, 0.2f), stacks(std::make_unique<GrowingMemoryStack[]>(8)) {
        instance.noise = 1.0f;
        instance.threads = threads;
        estimateMotionNoiseFloor(scenes.central(), instance.floors, stacks[0]);
        compensator.setSteps(&steps);
        road.onLevelZero = [this, &lease](int64_t i, std::vector<MotionBlock> b) {
            std::lock_guard<std::mutex> guard(recorder.mutex);
            recorder.blocks[i] = std::move(b);
            recorder.slot[i] = lease.manager().currentSlot();
        };
        compensator.setGpuRoad(&road);
        lease.job().useOnlyGPU = gpuOnly ? 1 : 0;
        devices = GpuDeviceSet{&lease.manager(), &lease.job()};
        frames = scenes.neighbours();
        frames.resize(static_cast<size_t>(neighbours));
        outputs = std::make_unique<Image[]>(frames.size());
        for (size_t k = 0; k < frames.size(); ++k) outputPointers.push_back(&outputs[k]);
        results.resize(frames.size());
    }
    int run(const Image& central) {
        return compensator.compensateNeighbours(frames, outputPointers, central, 0, false, 0, results, devices,
                                                std::span(stacks.get(), 8));
    }

    test::FakeMotionInstance instance;
    test::RecordingSteps steps;
    JobProgress progress;
    LaneOrderCompensator compensator;
    std::unique_ptr<GrowingMemoryStack[]> stacks;
    GpuMotionRoad road;
    Recorder recorder;
    GpuDeviceSet devices;
    std::vector<const Image*> frames;
    std::unique_ptr<Image[]> outputs;
    std::vector<Image*> outputPointers;
    std::vector<NeighbourMotionResult> results;
};

// One device and CPU lanes: neighbours 0 and 2 go to the device lane and match the CPU road;
// neighbour 1 takes the CPU road in the same run.
TEST_F(MotionRoadOnPoCL, TheDeviceLaneAndTheCPULanesShareARun) {
    if (lease_.job().count != 1) GTEST_SKIP() << "needs exactly one device";
    const Scenes scenes;
    PreparedDevices prepared(lease_, scenes.central(), scenes.neighbours());
    RoadRun road(lease_, scenes, false, 4, 3);
    ASSERT_EQ(road.run(scenes.central()), 1);
    EXPECT_FALSE(road.compensator.failed());
    EXPECT_EQ((std::set<int64_t>{0, 2}), (std::set<int64_t>{road.recorder.blocks.begin()->first,
                                                            road.recorder.blocks.rbegin()->first}));
    EXPECT_EQ(road.recorder.blocks.size(), 2u);
    EXPECT_EQ(road.steps.blocks.count(1), 1u);  // the CPU lane's neighbour
    EXPECT_EQ(road.steps.blocks.count(0) + road.steps.blocks.count(2), 0u);
    const auto neighbours = scenes.neighbours();
    for (int64_t i : {0, 2}) {
        SCOPED_TRACE(i);
        expectSameBlocks(cpuBlocks(scenes.central(), *neighbours[static_cast<size_t>(i)]), road.recorder.blocks[i]);
    }
    // The motion stage ended on the device; Pass A's buffers are back.
    for (const auto& [stage, depthChange] : prepared.stagesAndDepthChanges()) {
        EXPECT_EQ(stage, GPUFilterContext::kMotionDone);
        EXPECT_EQ(depthChange, 0);
    }
}

// No device is left inside the motion stage and every buffer of the passes is back. A device
// whose lane another device's road call took (or that a stopped run never reached) stays in
// the begun frame set, which the filter stage accepts as well. A device whose error is still
// pending takes no thread and is not looked at.
void expectNoMotionStageLeft(PreparedDevices& prepared, bool afterAFailure = false) {
    int64_t done = 0;
    for (const auto& [stage, depthChange] : prepared.stagesAndDepthChanges()) {
        EXPECT_TRUE(stage == GPUFilterContext::kMotionDone || stage == GPUFilterContext::kFrameBegun) << stage;
        EXPECT_EQ(depthChange, 0);
        done += stage == GPUFilterContext::kMotionDone ? 1 : 0;
    }
    EXPECT_GE(done, afterAFailure ? 0 : 1);
}

// Two devices (POCL_DEVICES="pthread pthread"), GPU only: the devices search the neighbours
// (a lane whose thread comes late is taken by the other device's road call), and what they
// find equals the CPU road (which one device finds as well, by the test above).
TEST_F(MotionRoadOnPoCL, TwoDevicesBothSearch) {
    if (lease_.job().count < 2) GTEST_SKIP() << "needs two devices";
    const Scenes scenes;
    PreparedDevices prepared(lease_, scenes.central(), scenes.neighbours());
    RoadRun road(lease_, scenes, true, 1, 2);
    ASSERT_EQ(road.run(scenes.central()), 1);
    ASSERT_EQ(road.recorder.blocks.size(), 2u);
    for (int64_t i : {0, 1}) EXPECT_GE(road.recorder.slot[i], 0);
    EXPECT_TRUE(road.steps.blocks.empty());
    EXPECT_TRUE(fatal_.messages().empty());
    const auto neighbours = scenes.neighbours();
    for (int64_t i : {0, 1}) {
        SCOPED_TRACE(i);
        expectSameBlocks(cpuBlocks(scenes.central(), *neighbours[static_cast<size_t>(i)]), road.recorder.blocks[i]);
    }
}

// The scenes as mono frames (plane 1 of each).
struct MonoScenes {
    explicit MonoScenes(const Scenes& scenes) {
        central = monoCopy(scenes.central());
        for (const Image* n : scenes.neighbours()) frames.push_back(monoCopy(*n));
    }
    static std::unique_ptr<Image> monoCopy(const Image& colour) {
        auto mono = std::make_unique<Image>();
        EXPECT_TRUE(mono->Allocate(colour.width(), colour.height(), colour.bitDepth(), true));
        std::memcpy(mono->plane(0), colour.plane(1), static_cast<size_t>(colour.planeBytes()));
        mono->InvalidateHashes();
        return mono;
    }
    std::vector<const Image*> neighbours() const {
        std::vector<const Image*> out;
        for (const auto& f : frames) out.push_back(f.get());
        return out;
    }
    std::unique_ptr<Image> central;
    std::vector<std::unique_ptr<Image>> frames;
};

// GPU only on the device road against the CPU road over the same frames: the compensated
// neighbours and their results are equal (the same blocks, the same synthesis, the same fits
// and temporal differences; the mean cost and vector are not measured there), and the
// shifted neighbours compensated back come close to the central frame away from the borders.
// Neighbour 2's difference is taken against neighbour 0, the others' against the centre;
// neighbour 1 does not ask for it.
void expectTheDeviceRoadCompensatesAsTheCPURoad(DeviceLease& lease, const Scenes& scenes, const Image& central,
                                                std::vector<const Image*> frames) {
    RoadRun road(lease, scenes, true, 1, 3);
    road.frames = frames;
    for (size_t i : {0u, 2u}) road.results[i].wantTemporalDifference = 1;
    ASSERT_EQ(road.run(central), 1);
    EXPECT_FALSE(road.compensator.failed());
    EXPECT_TRUE(road.steps.blocks.empty());  // nothing on the CPU
    EXPECT_EQ(road.recorder.blocks.size(), 3u);

    RoadRun cpu(lease, scenes, false, 1, 3);
    cpu.devices = GpuDeviceSet{};  // no devices: the CPU road
    cpu.frames = frames;
    for (size_t i : {0u, 2u}) cpu.results[i].wantTemporalDifference = 1;
    ASSERT_EQ(cpu.run(central), 1);
    EXPECT_EQ(cpu.steps.blocks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Image& d = road.outputs[i];
        const Image& c = cpu.outputs[i];
        ASSERT_EQ(d.width(), c.width());
        ASSERT_EQ(d.colourPlaneCount(), central.colourPlaneCount());
        for (int p = 0; p < d.colourPlaneCount(); ++p)
            EXPECT_EQ(std::memcmp(d.plane(p), c.plane(p), static_cast<size_t>(d.width() * d.height())), 0) << p;
        EXPECT_LT(test::meanAbsoluteDifference(d, central, 12), 12.5);
        const NeighbourMotionResult& a = road.results[i];
        const NeighbourMotionResult& b = cpu.results[i];
        for (int p = 0; p < 3; ++p) {
            EXPECT_NEAR(a.fit[p].gain, b.fit[p].gain, 1e-4);
            EXPECT_NEAR(a.fit[p].offset, b.fit[p].offset, 1e-4);
            EXPECT_NEAR(a.fit[p].errorBefore, b.fit[p].errorBefore, 1e-4);
            EXPECT_NEAR(a.fit[p].errorAfter, b.fit[p].errorAfter, 1e-4);
            EXPECT_EQ(a.fit[p].reliablePercent, b.fit[p].reliablePercent);
        }
        EXPECT_EQ(a.meanSad, kMeanSadNotMeasured);
        EXPECT_EQ(a.meanVectorX, 0.0f);
        EXPECT_EQ(a.meanVectorY, 0.0f);
        EXPECT_EQ(a.temporalDifference, b.temporalDifference);
        EXPECT_EQ(a.wantTemporalDifference, i != 1 ? 1 : 0);
        EXPECT_EQ(a.unusable, 0);
    }
    EXPECT_GT(cpu.results[0].temporalDifference, 0);
    EXPECT_EQ(road.results[1].temporalDifference, -1);
}

TEST_F(MotionRoadOnPoCL, TheDeviceRoadCompensatesAsTheCPURoad) {
    const Scenes scenes;
    PreparedDevices prepared(lease_, scenes.central(), scenes.neighbours());
    expectTheDeviceRoadCompensatesAsTheCPURoad(lease_, scenes, scenes.central(), scenes.neighbours());
}

// Mono frame sets take the device road too: plane 0 alone is compensated and its fit stands
// for the three planes, as on the CPU road.
TEST_F(MotionRoadOnPoCL, MonoFrameSetsTakeTheDeviceRoadAsTheCPURoad) {
    const Scenes scenes;
    const MonoScenes mono(scenes);
    PreparedDevices prepared(lease_, *mono.central, mono.neighbours());
    expectTheDeviceRoadCompensatesAsTheCPURoad(lease_, scenes, *mono.central, mono.neighbours());
}

// A neighbour that cannot be matched (another size) is left out with the compensator's
// unusable record (no fit); the final pass converts only the records the
// device wrote, so that record stays as it is, and the other neighbour's is converted.
TEST_F(MotionRoadOnPoCL, TheFinalPassConvertsOnlyTheRecordsWritten) {
    const Scenes scenes;
    PreparedDevices prepared(lease_, scenes.central(), scenes.neighbours());
    RoadRun road(lease_, scenes, true, 1, 2);
    ShiftScene small{64, 48, 1.0, 1.0, 0.0f, 5};
    road.frames[1] = small.neighbour.get();
    for (NeighbourMotionResult& r : road.results) r.wantTemporalDifference = 1;
    road.run(scenes.central());
    EXPECT_FALSE(road.compensator.failed());
    const NeighbourMotionResult& done = road.results[0];
    EXPECT_EQ(done.unusable, 0);
    EXPECT_EQ(done.meanSad, kMeanSadNotMeasured);
    EXPECT_GT(done.temporalDifference, 0);
    EXPECT_GT(done.fit[0].reliablePercent, 0.0f);
    const NeighbourMotionResult& left = road.results[1];
    EXPECT_EQ(left.unusable, 1);
    EXPECT_EQ(left.meanSad, 0.0f);
    EXPECT_EQ(left.fit[0].reliablePercent, 0.0f);
    EXPECT_EQ(left.temporalDifference, -1);
    EXPECT_EQ(left.wantTemporalDifference, 1);
    // The left-out neighbour's output is an unchanged copy, as the temporal stage expects.
    const Image& copy = road.outputs[1];
    ASSERT_EQ(copy.width(), 64);
    ASSERT_EQ(copy.height(), 48);
    ASSERT_EQ(copy.colourPlaneCount(), 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(std::memcmp(copy.plane(p), small.neighbour->plane(p), 64 * 48), 0) << p;
    expectNoMotionStageLeft(prepared);
}

// Without a frame set begun by a driver the road prepares the frame caches itself and ends
// that frame set after its motion stage (the context idle again; the caches kept across frame
// sets stay, and the stack grows no further from run to run), and consecutive runs reuse the
// device pyramids of the frames they share.
TEST_F(MotionRoadOnPoCL, ConsecutiveRunsReuseThePyramidsOfSharedFrames) {
    if (lease_.job().count != 1) GTEST_SKIP() << "needs exactly one device";
    const Scenes scenes;
    const auto after = [&](int64_t& fills, int64_t& depth) {
        onEveryDevice(lease_, [&](GPUManager& manager) {
            EXPECT_EQ(manager.currentFrameCache()->stage(), GPUFilterContext::kIdle);
            depth = manager.currentMemoryStack()->depth();
            fills = manager.currentFrameCache()->lumaFills();
        });
    };
    RoadRun road(lease_, scenes, true, 1, 2);
    const Image& c = scenes.central();
    const Image* a = scenes.a.neighbour.get();
    const Image* b = scenes.b.neighbour.get();
    std::array<int64_t, 3> fills{}, depths{};
    road.frames = {a, b};
    ASSERT_EQ(road.run(c), 1);
    after(fills[0], depths[0]);
    EXPECT_EQ(fills[0], 3);  // the central frame and both neighbours

    road.frames = {&c, b};  // the same three frames, another one in the centre
    ASSERT_EQ(road.run(*a), 1);
    after(fills[1], depths[1]);
    EXPECT_EQ(fills[1], fills[0]);

    road.frames = {&c, scenes.c.neighbour.get()};
    ASSERT_EQ(road.run(*a), 1);
    after(fills[2], depths[2]);
    EXPECT_EQ(fills[2], fills[1] + 1);  // only the new neighbour's pyramid
    EXPECT_EQ(depths[1], depths[0]);
    EXPECT_EQ(depths[2], depths[0]);
    EXPECT_FALSE(road.compensator.failed());
}

// A cancellation after the first neighbour's Pass A ends the run (answer 0) with no failure.
TEST_F(MotionRoadOnPoCL, ACancellationBetweenPassesEndsTheRunWithoutAnError) {
    const Scenes scenes;
    PreparedDevices prepared(lease_, scenes.central(), scenes.neighbours());
    RoadRun road(lease_, scenes, true, 1, 3);
    CancelAfter cancel;
    road.compensator.setCancel(&cancel);
    road.road.onLevelZero = [&](int64_t i, std::vector<MotionBlock> b) {
        road.recorder.blocks[i] = std::move(b);
        cancel.cancelled = true;
    };
    EXPECT_EQ(road.run(scenes.central()), 0);
    EXPECT_FALSE(road.compensator.failed());
    EXPECT_LE(road.recorder.blocks.size(), lease_.job().count > 1 ? 2u : 1u);
    expectNoMotionStageLeft(prepared);
}

// A failed Pass-A launch fails the run (answer 0, the compensator's failure flag set, the
// error reported); the motion stage still ends and every buffer of the pass is back.
TEST_F(MotionRoadOnPoCL, AFailedLaunchFailsTheRunAndReleasesEverything) {
    const Scenes scenes;
    PreparedDevices prepared(lease_, scenes.central(), scenes.neighbours());
    RoadRun road(lease_, scenes, true, 1, std::min<int64_t>(lease_.job().count, 3));  // every device runs
    // Every launch fails, the first being the central frame's block means.
    test::FailedLaunches injector(test::gpuRoadOfEnvironment(), 1, 1000);
    EXPECT_EQ(road.run(scenes.central()), 0);
    EXPECT_TRUE(road.compensator.failed());
    EXPECT_TRUE(road.recorder.blocks.empty());
    injector.clear();
    expectNoMotionStageLeft(prepared, true);
}

// A failure in Pass B (every launch after the first neighbour's Pass A fails) fails the run
// in the same way: answer 0, the failure flag, the motion stage ended and the pass's buffers
// back.
TEST_F(MotionRoadOnPoCL, AFailureInPassBFailsTheRunAndReleasesEverything) {
    const Scenes scenes;
    PreparedDevices prepared(lease_, scenes.central(), scenes.neighbours());
    RoadRun road(lease_, scenes, true, 1, 1);
    test::FailedLaunches injector(test::gpuRoadOfEnvironment());
    bool searched = false;
    road.road.onLevelZero = [&](int64_t, std::vector<MotionBlock>) {
        searched = true;
        injector.fail(1, 1000);
    };
    EXPECT_EQ(road.run(scenes.central()), 0);
    EXPECT_TRUE(searched);
    EXPECT_TRUE(road.compensator.failed());
    injector.clear();
    expectNoMotionStageLeft(prepared, true);
}

// Two GPU lanes whose threads run one after another: the first lane's thread binds the first
// free device and its road call takes both lanes; the next thread binds the same device again,
// whose frame set is past its motion stage, and leaves it alone (GPU only: nothing more to do;
// with CPU lanes: it joins them). A lease of two lanes on a one-device machine forces the same
// order. A cancellation in the first call ends the run without a second call on the device.
TEST_F(MotionRoadOnPoCL, AThreadThatBindsAServedDeviceAgainLeavesItAlone) {
    struct Case {
        const char* name;
        bool gpuOnly;
        bool cancel;
        std::set<int64_t> onDevice;
        std::set<int64_t> onCPU;
    };
    const Case cases[] = {
        {"GPU only", true, false, {0, 1, 2}, {}},
        {"with CPU lanes", false, false, {0, 1}, {2}},
        {"cancelled after the first search", true, true, {0}, {}},
    };
    const Scenes scenes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedDevices prepared(lease_, scenes.central(), scenes.neighbours());
        RoadRun road(lease_, scenes, c.gpuOnly, 4, 3);
        road.compensator.oneAfterAnother = true;
        GPUJobDevices twoLanes = lease_.job();
        twoLanes.count = 2;
        road.devices.lease = &twoLanes;
        CancelAfter cancel;
        if (c.cancel) {
            road.compensator.setCancel(&cancel);
            road.road.onLevelZero = [&](int64_t i, std::vector<MotionBlock> b) {
                road.recorder.blocks[i] = std::move(b);
                road.recorder.slot[i] = lease_.manager().currentSlot();
                cancel.cancelled = true;
            };
        }
        EXPECT_EQ(road.run(scenes.central()), c.cancel ? 0 : 1);
        EXPECT_EQ(road.compensator.lanes().gpuLanes, 2);
        EXPECT_FALSE(road.compensator.failed());
        EXPECT_TRUE(fatal_.take().empty());
        std::set<int64_t> searched, slots;
        for (const auto& [i, blocks] : road.recorder.blocks) searched.insert(i);
        for (const auto& [i, slot] : road.recorder.slot) slots.insert(slot);
        EXPECT_EQ(searched, c.onDevice);
        EXPECT_EQ(slots.size(), 1u);  // all on the one device
        std::set<int64_t> cpu;
        for (const auto& [i, blocks] : road.steps.blocks) cpu.insert(i);
        EXPECT_EQ(cpu, c.onCPU);
        EXPECT_EQ(road.compensator.activeLanes(), 0);
        if (!c.cancel) {
            for (int64_t i : c.onDevice) EXPECT_EQ(road.results[static_cast<size_t>(i)].unusable, 0) << i;
        }
        expectNoMotionStageLeft(prepared);
    }
}

}  // namespace
}  // namespace brelka
