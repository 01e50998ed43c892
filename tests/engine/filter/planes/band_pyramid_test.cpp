/*
 * Checks that a plane split into band levels plus a residual can be put back together, that each
 * level matches the same kernels run by hand, and that cancellation and bad level counts are
 * handled. PyramidGeometry supplies the size and offset of each level inside one shared float
 * buffer: bands sit at levels 0 to n - 1 and the residual at level n. buildBandPyramid returns
 * true when it was cancelled, so normal runs assert false. The last test covers BufferSet, which
 * takes such work buffers from a memory stack and returns them when it is destroyed.
 */
#include "engine/filter/planes/band_pyramid.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/kernels/plane_kernels.h"
#include "engine/filter/planes/plane_resample.h"
#include "engine/filter/support/plane_check.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace brelka {
namespace {

using test::WorstError;

constexpr uint32_t kTag = 0x7E570001;

// Answers true from its `stopAt`-th question on (never when stopAt is 0).
class CountingCancellation : public CancellationSource {
public:
    explicit CountingCancellation(int stopAt) : stopAt_(stopAt) {}
    // The increment in the first comparison runs on every call, before the second operand reads
    // the count. With stopAt 3 the answers are false, false, true, true; with 0 neither side can
    // hold, since the count is at least 1.
    bool cancelRequested() override { return ++asked_ == stopAt_ || (stopAt_ > 0 && asked_ > stopAt_); }
    int asked() const { return asked_; }

private:
    int stopAt_;
    int asked_ = 0;
};

// The plane back from its pyramid: the residual expanded level by level with each band added.
std::vector<float> rebuild(const PyramidGeometry& g, int levelCount, const std::vector<float>& pyramid) {
    // With levelCount 0 the loop below does not run, and this copy of level 0 is the whole plane.
    std::vector<float> current(pyramid.begin() + g.offset[levelCount],
                               pyramid.begin() + g.offset[levelCount] + g.size[levelCount]);
    for (int l = levelCount - 1; l >= 0; --l) {
        std::vector<float> finer(static_cast<size_t>(g.size[l]));
        // Two neighbouring finer sizes share one coarse size, so the odd flags of the finer level
        // are needed to expand to the right width and height.
        expandPlane(current.data(), finer.data(), g.width[l + 1], g.height[l + 1], g.oddWidth[l] != 0,
                    g.oddHeight[l] != 0);
        // The sum is written over the expanded plane, so finer is both an input and the output.
        AddPlanes(finer.data(), pyramid.data() + g.offset[l], finer.data(), g.size[l]);
        current = std::move(finer);
    }
    return current;
}

// Buffers for one build, with work planes the size of levels 0 and 1. The NaN fill makes a read of
// unwritten memory spread into the results, and it lets the cancellation test recognise levels
// that were not reached.
struct Buffers {
    explicit Buffers(const PyramidGeometry& g)
        : pyramid(static_cast<size_t>(g.bufferFloats()), NAN),
          work0(static_cast<size_t>(g.size[0]), NAN),
          work1(static_cast<size_t>(g.size[1]), NAN) {}
    std::vector<float> pyramid, work0, work1;
};

TEST(BandPyramid, BandsAndResidualRebuildThePlane) {
    test::Random random(1);
    const struct {
        int64_t width, height;
    } sizes[] = {{37, 29}, {64, 64}, {9, 9}, {1, 1}, {5, 40}, {130, 3}};
    for (const auto& size : sizes) {
        PyramidGeometry g;
        computePyramidGeometry(g, size.width, size.height);
        const std::vector<float> plane = random.floats(g.size[0], 0.0f, 255.0f);
        // Each level count is a separate build into fresh buffers, from 0, where the plane is its
        // own residual, up to the highest count allowed.
        for (int levels = 0; levels < kPyramidLevels; ++levels) {
            Buffers b(g);
            ASSERT_FALSE(buildBandPyramid(g, levels, plane.data(), b.pyramid.data(), b.work0.data(),
                                          b.work1.data(), nullptr));
            const std::vector<float> back = rebuild(g, levels, b.pyramid);
            WorstError error;
            for (size_t i = 0; i < plane.size(); ++i) error.add(back[i], plane[i], 255.0, std::to_string(i));
            EXPECT_LE(error.worst(), 1e-6) << size.width << "x" << size.height << " levels " << levels << " "
                                           << error.text();
        }
    }
}

TEST(BandPyramid, LevelsHoldTheBandsOfTheReducedPlanes) {
    test::Random random(2);
    PyramidGeometry g;
    computePyramidGeometry(g, 45, 22);
    const std::vector<float> plane = random.floats(g.size[0], -1.0f, 1.0f);
    Buffers b(g);
    ASSERT_FALSE(buildBandPyramid(g, 2, plane.data(), b.pyramid.data(), b.work0.data(), b.work1.data(), nullptr));

    // The same steps by hand.
    auto rows0 = std::make_unique<LineSet>(), rows1 = std::make_unique<LineSet>();
    buildLineSet(*rows0, g.width[0], g.height[0], 0.0f);
    buildLineSet(*rows1, g.width[1], g.height[1], 0.0f);
    // scratch and band have the size of the full plane and are reused for the smaller level.
    std::vector<float> scratch(plane.size()), level1(g.size[1]), level2(g.size[2]), band(plane.size());
    reducePlane(*rows0, plane.data(), level1.data(), scratch.data());
    reducePlane(*rows1, level1.data(), level2.data(), scratch.data());
    splitBand(level1.data(), plane.data(), band.data(), g.width[1], g.height[1], g.oddWidth[0], g.oddHeight[0]);
    // Compared with exact equality, so the builder must run the same arithmetic as these steps.
    // This loop has to come before the next splitBand, which overwrites band.
    for (int64_t i = 0; i < g.size[0]; ++i) ASSERT_EQ(b.pyramid[g.offset[0] + i], band[i]) << i;
    splitBand(level2.data(), level1.data(), band.data(), g.width[2], g.height[2], g.oddWidth[1], g.oddHeight[1]);
    for (int64_t i = 0; i < g.size[1]; ++i) ASSERT_EQ(b.pyramid[g.offset[1] + i], band[i]) << i;
    // With two levels requested, the plane reduced twice is stored unchanged as the residual.
    for (int64_t i = 0; i < g.size[2]; ++i) ASSERT_EQ(b.pyramid[g.offset[2] + i], level2[i]) << i;
}

TEST(BandPyramid, ConstantPlaneHasZeroBands) {
    PyramidGeometry g;
    computePyramidGeometry(g, 70, 50);
    const std::vector<float> plane(static_cast<size_t>(g.size[0]), 80.0f);
    Buffers b(g);
    ASSERT_FALSE(buildBandPyramid(g, 5, plane.data(), b.pyramid.data(), b.work0.data(), b.work1.data(), nullptr));
    for (int l = 0; l < 5; ++l)
        for (int64_t i = 0; i < g.size[l]; ++i) ASSERT_NEAR(b.pyramid[g.offset[l] + i], 0.0f, 1e-4) << l << " " << i;
    // The whole constant ends up in the residual at level 5; the tolerance only allows for
    // rounding while reducing and expanding.
    for (int64_t i = 0; i < g.size[5]; ++i) ASSERT_NEAR(b.pyramid[g.offset[5] + i], 80.0f, 1e-4) << i;
}

TEST(BandPyramid, CancellationIsAskedOncePerLevel) {
    PyramidGeometry g;
    computePyramidGeometry(g, 40, 40);
    const std::vector<float> plane(static_cast<size_t>(g.size[0]), 1.0f);
    {
        Buffers b(g);
        CountingCancellation never(0);
        EXPECT_FALSE(buildBandPyramid(g, 4, plane.data(), b.pyramid.data(), b.work0.data(), b.work1.data(), &never));
        EXPECT_EQ(never.asked(), 4);
    }
    for (int stopAt = 1; stopAt <= 4; ++stopAt) {
        Buffers b(g);
        // The question comes before the work of a level. Stopping at question 3 leaves levels 0
        // and 1 built and level 2 still NaN; stopping at 1 leaves nothing built, so there is no
        // earlier level to look at.
        CountingCancellation cancel(stopAt);
        EXPECT_TRUE(buildBandPyramid(g, 4, plane.data(), b.pyramid.data(), b.work0.data(), b.work1.data(), &cancel));
        EXPECT_EQ(cancel.asked(), stopAt);
        // The levels before the cancelled one were built, nothing after it.
        if (stopAt > 1) {
            // A finished band of the constant plane is close to 0, which tells it apart from the
            // NaN fill.
            EXPECT_NEAR(b.pyramid[g.offset[stopAt - 2]], 0.0f, 1e-5);
        }
        EXPECT_TRUE(std::isnan(b.pyramid[g.offset[stopAt - 1]])) << stopAt;
    }
}

TEST(BandPyramid, LevelCountOutsideRangeIsReported) {
    // Created before the calls so that it is in place when they report.
    testing::FatalReportRecorder reports;
    PyramidGeometry g;
    computePyramidGeometry(g, 8, 8);
    Buffers b(g);
    const std::vector<float> plane(64, 1.0f);
    // 6 is the first count past the accepted range, as 5 is built successfully elsewhere in these
    // tests. Each of the two rejected calls must throw and add a report.
    EXPECT_THROW((void)buildBandPyramid(g, 6, plane.data(), b.pyramid.data(), b.work0.data(), b.work1.data(), nullptr),
                 EngineError);
    EXPECT_THROW((void)buildBandPyramid(g, -1, plane.data(), b.pyramid.data(), b.work0.data(), b.work1.data(), nullptr),
                 EngineError);
    EXPECT_EQ(reports.reports().size(), 2u);
}

TEST(BufferSet, OneCallTakesOneGroupReleasedOnEveryExit) {
    GrowingMemoryStack stack;
    PyramidGeometry g;
    computePyramidGeometry(g, 33, 17);
    const auto bytes = [](int64_t floats) { return floats * static_cast<int64_t>(sizeof(float)); };
    {
        BufferSet set(stack);
        float* work0 = nullptr;
        float* work1 = nullptr;
        float* pyramid = nullptr;
        uint8_t* mask = nullptr;
        // Sizes are in bytes, while the geometry counts floats. All the buffers of one call share
        // a single push on the stack.
        ASSERT_TRUE(takeBuffers(set, kTag, {{&work0, bytes(g.size[0])}, {&work1, bytes(g.size[1])},
                                            {&pyramid, bytes(g.bufferFloats())}, {&mask, 0}}));
        EXPECT_EQ(set.groups(), 1);
        EXPECT_EQ(stack.pushCount(), 1);
        ASSERT_NE(work0, nullptr);
        EXPECT_EQ(mask, nullptr);  // a size of 0 gets no buffer
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pyramid) % 64, 0u);
        // The buffers follow each other in the order requested and may not overlap. The distance
        // is a lower bound because alignment can add padding: 33 * 17 = 561 floats are 2244 bytes,
        // which is not a multiple of 64.
        EXPECT_GE(work1 - work0, g.size[0]);
        EXPECT_GE(pyramid - work1, g.size[1]);
        const std::vector<float> plane(static_cast<size_t>(g.size[0]), 2.0f);
        EXPECT_FALSE(buildBandPyramid(g, 5, plane.data(), pyramid, work0, work1, nullptr));
        float* more = nullptr;
        // A second call on the same set opens a new group with its own push and leaves the first
        // in place; both go when the set leaves its scope.
        ASSERT_TRUE(takeBuffers(set, kTag, {{&more, 256}}));
        EXPECT_EQ(set.groups(), 2);
        EXPECT_EQ(stack.pushCount(), 2);
    }
    EXPECT_EQ(stack.pushCount(), 0);

    // A pass that leaves by an exception gives its buffers back as well.
    try {
        BufferSet set(stack);
        float* work = nullptr;
        takeBuffers(set, kTag, {{&work, 1024}});
        EXPECT_EQ(stack.pushCount(), 1);
        // Unwinding destroys the set before the handler is entered, so the push is already undone
        // when the count is checked below.
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(stack.pushCount(), 0);
    EXPECT_EQ(stack.depth(StackMemory::Engine), 0);
}

}  // namespace
}  // namespace brelka
