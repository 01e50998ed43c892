#include "engine/runtime/memory_stack.h"
#include "engine/kernels/motion_kernels.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/support/motion_fixtures.h"
#include "engine/filter/support/plane_check.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace brelka {
namespace {

using test::FakeMotionInstance;
using test::makeFrame;

// The estimation's zero-vector outcome: every block keeps the vector 0 with its
// zero-motion cost, and the synthesis copies the neighbour. Counts the neighbours it saw.
class ZeroMotionSteps : public NeighbourMotionSteps {
public:
    bool estimate(MotionCompensator& compensator, const FrameAnalysis& neighbour, const FrameAnalysis& central,
                  std::span<MotionBlock* const> blocks, int64_t index, int64_t topLevel) override {
        EXPECT_EQ(topLevel, compensator.geometry().levelCount - 1);
        const MotionGeometry& g = compensator.geometry();
        const PaddedPlane& a = central.level(0);
        const PaddedPlane& b = neighbour.level(0);
        for (int64_t j = 0; j < g.blocksY[0]; ++j)
            for (int64_t i = 0; i < g.blocksX[0]; ++i) {
                MotionBlock& block = blocks[0][j * g.blocksX[0] + i];
                block.x = static_cast<int32_t>(motionBlockOrigin(i, a.width));
                block.y = static_cast<int32_t>(motionBlockOrigin(j, a.height));
                block.vectorX = block.vectorY = 0.0f;
                block.sad = motionKernels().sad16(a.at<uint8_t>(block.x, block.y), b.at<uint8_t>(block.x, block.y),
                                                  a.stride);
            }
        std::lock_guard<std::mutex> guard(mutex);
        estimated.push_back(index);
        return !compensator.cancelRequested();
    }
    bool synthesise(MotionCompensator&, const Image& neighbour, Image& output, const MotionBlock*, int64_t, int64_t,
                    NeighbourMotionResult&, GrowingMemoryStack&) override {
        return output.CopyFrom(neighbour, false);
    }
    void dampFit(NeighbourMotionResult&) override { damped.fetch_add(1); }

    std::mutex mutex;
    std::vector<int64_t> estimated;
    std::atomic<int> damped{0};
};

std::unique_ptr<Image> texturedFrame(uint32_t seed, int64_t w = 64, int64_t h = 48,
                                     ImageBitDepth depth = ImageBitDepth::UInt8) {
    const test::Texture t(seed);
    return makeFrame(w, h, depth, false, [&](int64_t x, int64_t y, int p) { return t(x + p, y); });
}

// A frame set of a clip: frames[k] is the clip's frame k; a render of position c takes the
// neighbours c+1, c-1, c+2, c-2, ... (engine order).
struct Render {
    std::vector<const Image*> neighbours;
    std::vector<std::unique_ptr<Image>> outputs;
    std::vector<Image*> outputPointers;
    std::vector<NeighbourMotionResult> results;
    const Image* central = nullptr;

    Render(const std::vector<std::unique_ptr<Image>>& clip, int64_t c, int64_t radius) {
        central = clip[c].get();
        for (int64_t d = 1; d <= radius; ++d) {
            neighbours.push_back(clip[c + d].get());
            neighbours.push_back(clip[c - d].get());
        }
        for (size_t i = 0; i < neighbours.size(); ++i) {
            outputs.push_back(std::make_unique<Image>());
            outputPointers.push_back(outputs.back().get());
        }
        results.resize(neighbours.size());
    }
};

struct CompensatorFixture : ::testing::Test {
    CompensatorFixture() : stacks(std::make_unique<GrowingMemoryStack[]>(kStacks)) {
        compensator.setSteps(&steps);
    }

    int run(Render& r, int32_t field = 0, GpuDeviceSet devices = {}) {
        return compensator.compensateNeighbours(r.neighbours, r.outputPointers, *r.central, field, false, 0,
                                                r.results, devices, std::span(stacks.get(), kStacks));
    }
    int64_t computed(int state = 0) const { return compensator.fieldState(state).analysesComputed(); }

    static constexpr size_t kStacks = 8;
    FakeMotionInstance instance;
    JobProgress progress;
    MotionCompensator compensator{&progress, instance, 0.2f};
    ZeroMotionSteps steps;
    std::unique_ptr<GrowingMemoryStack[]> stacks;
};

TEST(MotionGeometry, LevelCountsAndBlockOrigins) {
    struct Case {
        int64_t w, h, levels;
        std::vector<int64_t> widths, heights;
    };
    const Case cases[] = {
        {40, 40, 2, {40, 20}, {40, 20}},
        {64, 30, 1, {64}, {30}},
        {64, 64, 3, {64, 32, 16}, {64, 32, 16}},
        {1920, 1080, 7, {1920, 960, 480, 240, 120, 60, 30}, {1080, 540, 270, 135, 67, 33, 16}},
    };
    for (const Case& c : cases) {
        Image frame;
        ASSERT_TRUE(frame.Allocate(c.w, c.h, ImageBitDepth::UInt8, false));
        MotionGeometry g;
        setMotionPyramidGeometry(g, frame, 4, 2, true);
        ASSERT_EQ(g.levelCount, c.levels) << c.w << "x" << c.h;
        for (int64_t l = 0; l < c.levels; ++l) {
            EXPECT_EQ(g.levelWidth[l], c.widths[l]);
            EXPECT_EQ(g.levelHeight[l], c.heights[l]);
            EXPECT_EQ(g.blocksX[l], (c.widths[l] + 15) / 16);
        }
        EXPECT_EQ(g.fieldStep, 2);
        EXPECT_EQ(g.fillOutside, 1);
        EXPECT_EQ(g.alignment, 32);
        clearMotionPyramidGeometry(g);
        EXPECT_EQ(g.levelCount, 0);
        EXPECT_EQ(g.neighbourCount, 0);
    }
    // The last block of a 40-pixel row starts at 24 and overlaps its neighbour.
    EXPECT_EQ(motionBlockOrigin(1, 40), 16);
    EXPECT_EQ(motionBlockOrigin(2, 40), 24);
    EXPECT_EQ(motionBlockOrigin(0, 16), 0);
}

TEST(MotionLanes, Assignment) {
    struct Case {
        int64_t neighbours, devices, threads;
        bool gpuOnly;
        int64_t limit;
        int64_t gpuLanes, cpuThreads;
        std::vector<int64_t> lanes;
    };
    const Case cases[] = {
        // Three neighbours, two devices and four threads: device 0, device 1, the CPU lanes
        // (one CPU thread: min(3, 4) - 2).
        {3, 2, 4, false, 8, 2, 1, {0, 1, -1}},
        {6, 2, 4, false, 8, 2, 2, {0, 1, -1, 0, 1, -1}},
        // The CPU road: every neighbour on the CPU lanes, at most one thread per neighbour.
        {4, 0, 8, false, 8, 0, 4, {-1, -1, -1, -1}},
        {4, 0, 3, false, 8, 0, 3, {-1, -1, -1, -1}},
        // No more threads than memory stacks.
        {4, 0, 8, false, 2, 0, 2, {-1, -1, -1, -1}},
        // GPU only: no CPU lanes; more devices than neighbours use one per neighbour.
        {4, 2, 8, true, 8, 2, 0, {0, 1, 0, 1}},
        {2, 4, 8, true, 8, 2, 0, {0, 1}},
        // As many threads as devices: the devices take everything.
        {3, 2, 2, false, 8, 2, 0, {0, 1, 0}},
        {0, 2, 4, false, 8, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const MotionLanes lanes = assignMotionLanes(c.neighbours, c.devices, c.threads, c.gpuOnly, c.limit);
        EXPECT_EQ(lanes.gpuLanes, c.gpuLanes) << c.neighbours << " " << c.devices << " " << c.threads;
        EXPECT_EQ(lanes.cpuThreads, c.cpuThreads) << c.neighbours << " " << c.devices << " " << c.threads;
        EXPECT_EQ(lanes.laneOfNeighbour, c.lanes) << c.neighbours << " " << c.devices << " " << c.threads;
    }
}

TEST(MotionLanes, NeighbourTowardsCentre) {
    // Engine order +1, -1, +2, -2, +3, -3: +1 and -1 compare with the central frame, +2 with
    // +1, -2 with -1, +3 with +2.
    EXPECT_EQ(neighbourTowardsCentre(0), -1);
    EXPECT_EQ(neighbourTowardsCentre(1), -1);
    EXPECT_EQ(neighbourTowardsCentre(2), 0);
    EXPECT_EQ(neighbourTowardsCentre(3), 1);
    EXPECT_EQ(neighbourTowardsCentre(4), 2);
}

// Without a lease (or with one that holds nothing) a thread stays on the CPU and its binding
// record is left as it was.
TEST(GpuThreadBinding, NoDevicesMeansTheCpu) {
    GPUManager manager;
    GPUJobDevices lease;  // holds nothing (id -1)
    for (const GpuDeviceSet& devices : {GpuDeviceSet{}, GpuDeviceSet{&manager, &lease}}) {
        EXPECT_EQ(devices.deviceCount(), 0);
        EXPECT_FALSE(devices.gpuOnly());
        GpuThreadBinding binding;
        bool failed = false;
        EXPECT_EQ(bindThreadToDevice(binding, devices, failed), GPUBindResult::None);
        EXPECT_FALSE(failed);
        EXPECT_EQ(binding.lease, nullptr);
        EXPECT_EQ(binding.device, kNoGPUDevice);
        EXPECT_EQ(currentGpuContext(binding), nullptr);
        unbindThread(binding);
        EXPECT_FALSE(binding.bound());
    }
}

// Two consecutive renders share the analyses of the frames common to both sets; a frame
// fed ahead of the render is not analysed again.
TEST_F(CompensatorFixture, ConsecutiveRendersReuseAnalyses) {
    std::vector<std::unique_ptr<Image>> clip;
    for (uint32_t k = 0; k < 8; ++k) clip.push_back(texturedFrame(100 + k));

    Render first(clip, 3, 2);  // frames 1..5
    ASSERT_EQ(run(first), 1);
    EXPECT_EQ(computed(), 5);
    EXPECT_EQ(compensator.fieldState(0).slotCount(), 6);

    Render second(clip, 4, 2);  // frames 2..6: only frame 6 is new
    ASSERT_EQ(run(second), 1);
    EXPECT_EQ(computed(), 6);
    int64_t inUse = 0;
    for (int s = 0; s < 6; ++s) inUse += compensator.fieldState(0).slotInUse(s) > 0 ? 1 : 0;
    EXPECT_EQ(inUse, 5);

    compensator.precompute(*clip[7], 0);  // the frame feed hands in the next frame early
    EXPECT_EQ(computed(), 7);
    Render third(clip, 5, 2);  // frames 3..7
    ASSERT_EQ(run(third), 1);
    EXPECT_EQ(computed(), 7);

    // Every neighbour of each render was estimated once, damped and counted in progress.
    EXPECT_EQ(steps.estimated.size(), 12u);
    EXPECT_EQ(steps.damped.load(), 12);
    EXPECT_NEAR(progress.progress(), 3 * 0.2f, 1e-5f);
    for (Render* r : {&first, &second, &third})
        for (size_t i = 0; i < r->neighbours.size(); ++i) {
            EXPECT_EQ(r->results[i].unusable, 0);
            EXPECT_EQ(r->outputs[i]->ContentHash(), r->neighbours[i]->ContentHash());
        }
}

TEST_F(CompensatorFixture, LanesShareTheNeighboursAcrossThreads) {
    instance.threads = 3;
    std::vector<std::unique_ptr<Image>> clip;
    for (uint32_t k = 0; k < 11; ++k) clip.push_back(texturedFrame(300 + k));
    Render r(clip, 5, 5);
    ASSERT_EQ(run(r), 1);
    EXPECT_EQ(compensator.cpuThreads(), 3);
    std::vector<int64_t> seen = steps.estimated;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(computed(), 11);
    EXPECT_NEAR(progress.progress(), 0.2f, 1e-5f);
}

// A field-2 frame uses the second cache; a whole-frame run releases it.
TEST_F(CompensatorFixture, FieldsUseTheirOwnCache) {
    std::vector<std::unique_ptr<Image>> clip;
    for (uint32_t k = 0; k < 3; ++k) clip.push_back(texturedFrame(200 + k));
    Render r(clip, 1, 1);

    EXPECT_EQ(compensator.analysisStatus(2), 0);
    ASSERT_EQ(run(r, 2), 1);
    EXPECT_EQ(compensator.analysisStatus(2), 1);
    EXPECT_EQ(compensator.analysisStatus(1), 0);
    EXPECT_EQ(computed(1), 3);
    EXPECT_EQ(computed(0), 0);
    EXPECT_EQ(compensator.geometry().field, 2);
    EXPECT_EQ(compensator.geometry().fieldStep, 2);

    ASSERT_EQ(run(r, 1), 1);  // field 1 shares the first cache with whole frames
    EXPECT_EQ(computed(0), 3);
    EXPECT_EQ(compensator.fieldState(1).slotCount(), 4) << "a field-1 run keeps the field-2 cache";

    ASSERT_EQ(run(r, 0), 1);
    EXPECT_EQ(computed(0), 3) << "whole frames reuse the first cache";
    EXPECT_EQ(compensator.fieldState(1).slotCount(), 0);
    EXPECT_EQ(compensator.analysisStatus(2), 0);
    EXPECT_EQ(compensator.analysisStatus(0), 1);

    compensator.invalidate();
    EXPECT_EQ(compensator.analysisStatus(0), 0);
}

// When another thread takes the free slots while the render runs, the neighbours that find
// no slot are left out: unusable, their outputs unchanged copies, the run still succeeds.
TEST_F(CompensatorFixture, SlotExhaustionLeavesNeighboursOut) {
    std::vector<std::unique_ptr<Image>> clip;
    for (uint32_t k = 0; k < 3; ++k) clip.push_back(texturedFrame(400 + k));
    std::vector<std::unique_ptr<Image>> others;
    for (uint32_t k = 0; k < 3; ++k) others.push_back(texturedFrame(500 + k));
    Render r(clip, 1, 1);  // two neighbours: four slots

    bool fed = false;
    instance.onBlockNoise = [&](int64_t) {
        if (fed) return;
        fed = true;  // during the central frame's analysis, the frame feed fills the other slots
        for (auto& frame : others) compensator.precompute(*frame, 0);
    };
    ASSERT_EQ(run(r), 1);
    EXPECT_EQ(computed(), 4);
    EXPECT_TRUE(steps.estimated.empty());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(r.results[i].unusable, 1);
        EXPECT_EQ(r.results[i].fit[0].gain, 1.0f);
        EXPECT_EQ(r.results[i].temporalDifference, -1);
        EXPECT_EQ(r.outputs[i]->ContentHash(), r.neighbours[i]->ContentHash());
    }

    // The next run frees the feed's slots again (they are not in the set).
    instance.onBlockNoise = nullptr;
    Render again(clip, 1, 1);
    ASSERT_EQ(run(again), 1);
    EXPECT_EQ(again.results[0].unusable, 0);
    EXPECT_EQ(again.results[1].unusable, 0);
}

TEST_F(CompensatorFixture, StaticSceneStatistics) {
    std::vector<std::unique_ptr<Image>> clip;
    for (int k = 0; k < 5; ++k) clip.push_back(texturedFrame(600));
    clip[4] = texturedFrame(601);  // the frame two steps ahead differs
    Render r(clip, 2, 2);
    for (auto& result : r.results) result.wantTemporalDifference = 1;
    r.results[3].wantTemporalDifference = 0;
    ASSERT_EQ(run(r), 1);
    EXPECT_EQ(computed(), 2) << "identical frames share one analysis";
    for (size_t i = 0; i < 4; ++i) {
        // Costs 0 everywhere: no block is reliable and the mean vector is (0, 0).
        EXPECT_EQ(r.results[i].meanVectorX, 0.0f);
        EXPECT_EQ(r.results[i].meanVectorY, 0.0f);
        EXPECT_EQ(r.results[i].unusable, 0);
    }
    EXPECT_EQ(r.results[0].meanSad, 0.0f);
    EXPECT_EQ(r.results[0].temporalDifference, 0);  // +1 against the centre
    EXPECT_EQ(r.results[1].temporalDifference, 0);  // -1 against the centre
    EXPECT_GT(r.results[2].meanSad, 0.0f);          // +2 differs from the centre
    EXPECT_GT(r.results[2].temporalDifference, 0);  // and from +1
    EXPECT_EQ(r.results[3].temporalDifference, -1);
}

TEST_F(CompensatorFixture, CancellationAndBadInput) {
    struct Cancel : CancellationSource {
        bool cancelRequested() override { return true; }
    } cancel;
    std::vector<std::unique_ptr<Image>> clip;
    for (uint32_t k = 0; k < 3; ++k) clip.push_back(texturedFrame(700 + k));
    Render r(clip, 1, 1);
    compensator.setCancel(&cancel);
    EXPECT_EQ(run(r), 0);
    compensator.setCancel(nullptr);

    // A neighbour of another size is left out; the other neighbour is compensated.
    auto odd = texturedFrame(710, 32, 32);
    r.neighbours[1] = odd.get();
    ASSERT_EQ(run(r), 1);
    EXPECT_EQ(r.results[0].unusable, 0);
    EXPECT_EQ(r.results[1].unusable, 1);
    EXPECT_EQ(r.outputs[1]->width(), 32);

    // Fewer results than neighbours is refused with a report.
    testing::FatalReportRecorder reports;
    EXPECT_EQ(compensator.compensateNeighbours(r.neighbours, r.outputPointers, *r.central, 0, false, 0,
                                               std::span(r.results).first(1), {}, std::span(stacks.get(), kStacks)),
              0);
    EXPECT_EQ(reports.reports().size(), 1u);

    // A frame below one block: nothing to match, every neighbour left out.
    auto tinyCentral = texturedFrame(720, 12, 40);
    auto tinyNeighbour = texturedFrame(721, 12, 40);
    const Image* tinyNeighbours[] = {tinyNeighbour.get()};
    Image tinyOut;
    Image* tinyOutputs[] = {&tinyOut};
    NeighbourMotionResult tinyResult;
    EXPECT_EQ(compensator.compensateNeighbours(tinyNeighbours, tinyOutputs, *tinyCentral, 0, false, 0,
                                               std::span(&tinyResult, 1), {}, std::span(stacks.get(), kStacks)),
              1);
    EXPECT_EQ(tinyResult.unusable, 1);
    EXPECT_EQ(tinyOut.ContentHash(), tinyNeighbour->ContentHash());
}

}  // namespace
}  // namespace brelka
