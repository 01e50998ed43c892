// The per-tile operations of the device spatial filter on the machine's OpenCL device: the
// float pair and buffer reference records, the order the operations need (refused with a
// GPUError otherwise), a tile larger than the buffers, and stops and failed launches in the
// middle of a tile, each leaving the device memory stack as it was.
#include "engine/filter/spatial/gpu_tile_stage.h"

#include "engine/core/noise_parameters.h"
#include "engine/filter/spatial/spatial_noise_levels.h"
#include "engine/gpu/gpu_error.h"
#include "engine/gpu/setup/support/device_plane_test.h"
#include "platform/opencl/opencl_functions.h"

#include <gtest/gtest.h>

#include <CL/cl.h>

#include <cmath>
#include <vector>

namespace brelka {
namespace {


// Drives the tile stage through whole tiles on a real OpenCL device and checks its results, its
// refusals and the depth of the device memory stack. The fixture owns one set of settings, noise,
// parameters, tables and a tile that fills its buffers exactly, and prepare() hands them over in
// the order the stage demands: buffers, parameters, geometry, planes. Tests then run the passes
// and download, or break the order, stop the run or fail a launch. The stack depth is the common
// measure: 1 while a stage holds its buffers, 0 once it has released them.
constexpr int64_t kWidth = 80, kHeight = 72;

// Stops at the poll after `polls` answers of false.
class StopAfter : public CancellationSource {
public:
    explicit StopAfter(int polls) : left_(polls) {}
    // Decrements before comparing: with 2 polls left_ goes 1, 0, -1, so the third poll is the
    // first to answer true, and with 0 the very first one is.
    bool cancelRequested() override { return --left_ < 0; }

private:
    int left_;
};

class GPUTileStageOnPoCL : public test::DevicePlaneTest {
protected:
    GPUTileStageOnPoCL() {
        settings_.mode = 0;
        settings_.levelCount = 3;
        for (int l = 0; l < kMaxPlaneLevels; ++l) settings_.noiseScale[l] = settings_.reduction[l] = 1.0f;
        writeSpatialNoiseLevels(noise_, 1.0f);
        parameters_.colourModel = 1;
        parameters_.levels = 3;
        // The parameters hold the addresses of fixture members, so settings_ and noise_ must live
        // as long as any stage using them. All three planes share one settings record.
        parameters_.planes = {&settings_, &settings_, &settings_};
        parameters_.bandNoise = &noise_;
        parameters_.mixAmounts = {0.5f, 1.0f, 0.25f};
        parameters_.mix = true;
        tables_.fill(0);
        // 0x3F800000 is the bit pattern of 1.0f; the xor with k alters its low bits, so the words
        // differ from one another.
        for (size_t k = 0; k < BRELKA_GUIDE_MATRIX; ++k) tables_[k] = 0x3F800000u ^ static_cast<uint32_t>(k);
        tile_.width = kWidth;
        tile_.height = kHeight;
        tile_.innerWidth = kWidth;
        tile_.innerHeight = kHeight;
        plane_.assign(static_cast<size_t>(kWidth * kHeight), 100.0f);
        // Adds 0 to 22 in a scattered order (samples 0, 1 and 2 get 0, 14 and 5), which keeps
        // every input between 100 and 122.
        for (size_t i = 0; i < plane_.size(); ++i) plane_[i] += static_cast<float>((i * 37) % 23);
    }
    GPUTileLayout layout() const {
        GPUTileLayout l;
        l.capacity = kWidth * kHeight;
        l.secondSource = true;
        l.noise = {true, true, true};
        return l;
    }
    // Sets the stage up for the test tile with its planes uploaded.
    void prepare(GPUTileStage& stage) {
        stage.setUpTileBuffers(layout());
        stage.setPassParameters(parameters_, tables_);
        stage.setTileGeometry(tile_);
        const float* p = plane_.data();
        stage.uploadTilePlanes({p, p, p}, {p, p, p});
    }
    // The context's capacity equals the layout's, 80 * 72 = 5760 samples, so one sample more is
    // already too large.
    GPUPlaneFilterContext context() { return makeGPUPlaneFilterContext(api(), *stack_, kWidth * kHeight); }

    PlaneFilterSettings settings_;
    NoiseParameters noise_;
    GPUTilePassParameters parameters_;
    GPUGuideTables tables_{};
    TileRecord tile_;
    std::vector<float> plane_;
};

TEST(GPUTileRecords, FloatPairsAndBufferReferences) {
    GPUFloatPair pair;
    // A stale second word shows that setFloatPair clears it.
    pair.words[1] = 77;
    setFloatPair(pair, -0.75f);
    EXPECT_EQ(pair.words[0], 0xBF400000u);
    EXPECT_EQ(pair.words[1], 0u);
    EXPECT_EQ(floatOfPair(pair), -0.75f);
    GPUBufferReference reference;
    int handle = 0;
    // The offset counts samples and stays 12 in the reference; it is not scaled to bytes.
    setBufferReference(reference, GPUBuffer{&handle, 12, 2}, 4096);
    EXPECT_EQ(reference.buffer, &handle);
    EXPECT_EQ(reference.offset, 12);
    EXPECT_EQ(reference.bytes, 4096u);
    EXPECT_EQ(reference.kind, 3u);
}

TEST_F(GPUTileStageOnPoCL, ATileRunsAndDownloadsWithTheStackBackWhereItWas) {
    {
        GPUTileStage stage(api(), context());
        prepare(stage);
        EXPECT_EQ(stack_->depth(), 1) << "one group for the worker";
        // False means the passes ran to their end; a stopped run returns true.
        EXPECT_FALSE(stage.runGpuFilterPasses(nullptr, nullptr));
        std::vector<float> out[3], noise[3];
        for (int c = 0; c < 3; ++c) {
            // The inputs are all positive, so a -1 left after the download marks a sample that was
            // not written.
            out[c].assign(plane_.size(), -1.0f);
            noise[c].assign(plane_.size(), -1.0f);
        }
        stage.downloadTilePlanes({out[0].data(), out[1].data(), out[2].data()},
                                 {noise[0].data(), noise[1].data(), noise[2].data()});
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < plane_.size(); ++i) ASSERT_TRUE(std::isfinite(out[c][i]) && out[c][i] != -1.0f) << c;
        EXPECT_EQ(floatOfPair(stage.mixAmount(2)), 0.25f);
        EXPECT_EQ(stage.tableReference().kind, 3u);
        EXPECT_EQ(stage.tableReference().bytes, kGPUGuideWords * 4);
    }
    EXPECT_EQ(stack_->depth(), 0) << "popped when the stage ends";
}

TEST_F(GPUTileStageOnPoCL, OperationsOutOfOrderOrTooLargeAreRefused) {
    GPUTileStage stage(api(), context());
    EXPECT_THROW(stage.setPassParameters(parameters_, tables_), GPUError);
    GPUTileLayout tooLarge = layout();
    tooLarge.capacity = kWidth * kHeight + 1;  // beyond the plane filter's context
    EXPECT_THROW(stage.setUpTileBuffers(tooLarge), GPUError);
    GPUTileLayout threeComponents = layout();
    threeComponents.noiseComponents = 3;
    EXPECT_THROW(stage.setUpTileBuffers(threeComponents), GPUError);
    EXPECT_EQ(stack_->depth(), 0);
    // The refused layouts left nothing on the stack, and the same stage still accepts a valid one.
    stage.setUpTileBuffers(layout());
    EXPECT_THROW(stage.runGpuFilterPasses(nullptr, nullptr), GPUError) << "no parameters, no tile";
    stage.setPassParameters(parameters_, tables_);
    TileRecord large = tile_;
    // 73 rows of 80 samples need 5840, more than the 5760 the buffers hold.
    large.height = kHeight + 1;
    EXPECT_THROW(stage.setTileGeometry(large), GPUError);
    stage.releaseTileBuffers();
    EXPECT_EQ(stack_->depth(), 0);
    // The errors above were expected, so whatever the recorder gathered from them is dropped.
    fatal_.clear();
}

TEST_F(GPUTileStageOnPoCL, StopsAndFailedLaunchesInATileLeaveTheStackBalanced) {
    for (int polls : {0, 1, 2}) {
        SCOPED_TRACE(polls);
        GPUTileStage stage(api(), context());
        prepare(stage);
        StopAfter stop(polls);
        EXPECT_TRUE(stage.runGpuFilterPasses(&stop, nullptr));
        EXPECT_EQ(stack_->depth(), 1) << "the plane filter gave its buffers back";
    }
    EXPECT_EQ(stack_->depth(), 0);
    for (int call : {2, 12, 60}) {
        SCOPED_TRACE(call);
        {
            GPUTileStage stage(api(), context());
            prepare(stage);
            // Declared after prepare(), so the uploads run normally, and destroyed before the
            // stage, so the stage releases its buffers with launches working again.
            const test::FailedLaunches failing(session_->road(), call);
            EXPECT_THROW(stage.runGpuFilterPasses(nullptr, nullptr), GPUError);
        }
        EXPECT_EQ(stack_->depth(), 0);
        api().synchronize();
    }
    fatal_.clear();
}

}  // namespace
}  // namespace brelka
