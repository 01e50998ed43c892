// The GPU filter context on the machine's OpenCL device: frame caches found by content key,
// the replacement order, device crops, the stage machine, the memory stack's order and the
// masked noise tables.
#include "engine/filter/gpu_filter_context.h"

#include "engine/core/image.h"
#include "engine/filter/frame_cache_set.h"
#include "engine/filter/gpu_context_factory.h"
#include "engine/filter/motion/motion_analysis.h"
#include "engine/filter/motion/motion_geometry.h"
#include "engine/runtime/memory_stack.h"
#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/programs/table_masks.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace brelka {
namespace {

constexpr int64_t kW = 48, kH = 32;

// Builds an 8-bit frame whose pixels follow from the seed alone. Plane 0 of frame(1) starts 71,
// 84, 97 and its plane 1 starts at 76. Because 71 is odd, seeds that differ modulo 256 give
// different pixels, which the cache tests need to tell frames apart by content.
std::unique_ptr<Image> frame(int seed, bool mono = false, int64_t w = kW, int64_t h = kH) {
    auto image = std::make_unique<Image>();
    EXPECT_TRUE(image->Allocate(w, h, ImageBitDepth::UInt8, mono));
    for (int p = 0; p < image->colourPlaneCount(); ++p) {
        auto* s = static_cast<uint8_t*>(image->plane(p));
        for (int64_t i = 0; i < w * h; ++i) s[i] = static_cast<uint8_t>((i * 13 + seed * 71 + p * 5) & 0xFF);
    }
    // The pixels were written straight through the plane pointers, so hashes taken earlier would
    // no longer describe them. The grids are searched by ContentHash().
    image->InvalidateHashes();
    return image;
}

// Builds a three-plane frame with the same pattern at any of the depths. The x * y term keeps the
// picture from being a plain ramp. With w = 40, seed 3 and plane 1, the pixel at x = 10, y = 4 has
// v = 70 + 12 + 5 + 29 + 33 = 149 and i = 170, so it is stored as 149, as 149 * 257 + 2 = 38295,
// or as 149.5.
std::unique_ptr<Image> depthFrame(int64_t w, int64_t h, ImageBitDepth depth, int seed) {
    auto image = std::make_unique<Image>();
    EXPECT_TRUE(image->Allocate(w, h, depth, false));
    for (int p = 0; p < 3; ++p) {
        for (int64_t i = 0; i < w * h; ++i) {
            const int64_t x = i % w, y = i / w;
            const int v = static_cast<int>((x * 7 + y * 3 + ((x * y) >> 3) + p * 29 + seed * 11) % 256);
            switch (depth) {
                case ImageBitDepth::UInt8: image->planeAs<uint8_t>(p)[i] = static_cast<uint8_t>(v); break;
                case ImageBitDepth::UInt16: image->planeAs<uint16_t>(p)[i] = static_cast<uint16_t>(v * 257 + (i & 7)); break;
                case ImageBitDepth::Float: image->planeAs<float>(p)[i] = static_cast<float>(v) + 0.25f * static_cast<float>(i % 4); break;
            }
        }
    }
    image->InvalidateHashes();
    return image;
}

// Runs the tests of the suite on one shared session, while each test owns the contexts it makes.
// The depth of the device memory stack is noted before a test and compared after it, so a context
// that keeps device memory fails the test that made it.
class GPUFilterContextOnPoCL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new test::PoCLSession; }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
        // Read only when the session is ready, since stack() dereferences the current memory
        // stack.
        depth_ = stack().depth();
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when there is no stack to look at.
        if (!session_->ready()) return;
        // Contents are destroyed explicitly before the depth is compared. Some tests have already
        // done this for their contexts, so a second destroyContents() has to be harmless.
        for (auto& c : contexts_) c->destroyContents();
        contexts_.clear();
        EXPECT_EQ(stack().depth(), depth_);
    }

    GPUApi& api() { return session_->api(); }
    GrowingMemoryStackGPU& stack() { return *session_->manager().currentMemoryStack(); }

    // The vector holds pointers, so a reference returned here stays valid when further contexts
    // are made.
    GPUFilterContext& makeContext() {
        contexts_.push_back(std::make_unique<GPUFilterContext>());
        return *contexts_.back();
    }
    GPUFrameSetRequest request(const Image& central, std::vector<const Image*> neighbours) {
        GPUFrameSetRequest r;
        r.frameSet = makeFrameSetDesc(central, neighbours, 0);
        // A fixed figure instead of the device's own, so that the cache modes chosen from it do
        // not depend on the machine.
        r.deviceMemory = uint64_t{1} << 30;
        r.api = &api();
        r.stack = &stack();
        r.limits = session_->manager().currentKernelLimits();
        return r;
    }
    std::vector<uint8_t> read(const GPUBuffer& b, size_t bytes) {
        std::vector<uint8_t> out(bytes);
        api().memcpyDtoH(b, out.data(), bytes);
        // The bytes are handed out only after synchronize(), so a copy that was merely queued has
        // finished writing into out.
        api().synchronize();
        return out;
    }

    static test::PoCLSession* session_;
    int depth_ = 0;
    std::vector<std::unique_ptr<GPUFilterContext>> contexts_;
    // Collects the fatal reports, so that a test can clear them before a refused call and count
    // what that call added.
    testing::FatalReportRecorder reports_;
};
test::PoCLSession* GPUFilterContextOnPoCL::session_ = nullptr;

// The first set uploads a, b and c, which makes 3. The second set finds a and b by their content
// and uploads only d, which makes 4.
TEST_F(GPUFilterContextOnPoCL, AFrameSharedByTwoFrameSetsIsUploadedOnce) {
    auto a = frame(1), b = frame(2), c = frame(3), d = frame(4);
    GPUFilterContext& context = makeContext();
    context.beginFrame(request(*a, {b.get(), c.get()}));
    EXPECT_EQ(context.modes().rgbCacheMode, 2);  // the whole set fits in a gigabyte
    EXPECT_EQ(context.wholeFrameGrid().columns, 3);
    context.beginMotionStage();
    // Each handle is released before the stage ends. The frames stay in the grid without a user,
    // which is what lets the later stage and the next set find them again.
    for (const Image* f : {a.get(), b.get(), c.get()}) {
        GPUPlaneSet set = context.getSourceRGB(*f);
        context.releaseUse(set.use, 1);
    }
    EXPECT_EQ(context.uploads(), 3);
    context.endStage(GPUFilterContext::kMotionStage);
    context.beginFilterStage();
    context.setJob(GPUJobRect{0, 0, kW, kH, {}});
    GPUPlaneSet central = context.getCentralRGB(*a);  // the whole frame from the motion stage's grid
    EXPECT_EQ(context.uploads(), 3);
    // Plane 1 is compared byte for byte, kW * kH = 1536 bytes, so a mix-up of planes shows: the
    // pattern shifts by 5 from plane to plane.
    EXPECT_EQ(read(central.planes[1], kW * kH), std::vector<uint8_t>(static_cast<const uint8_t*>(a->plane(1)),
                                                                      static_cast<const uint8_t*>(a->plane(1)) + kW * kH));
    context.releaseUse(central.use, 1);
    context.endStage(GPUFilterContext::kFilterStage);
    context.endFrame();

    // The next set: b in the middle, a and d beside it; c leaves, d takes its slot.
    context.beginFrame(request(*b, {a.get(), d.get()}));
    context.beginMotionStage();
    for (const Image* f : {b.get(), a.get(), d.get()}) {
        GPUPlaneSet set = context.getSourceRGB(*f);
        context.releaseUse(set.use, 1);
    }
    EXPECT_EQ(context.uploads(), 4);
    int cSlots = 0;
    // Counts the slots still holding c's key. None may be left, because d needed a place in a grid
    // of three columns.
    for (int i = 0; i < context.wholeFrameGrid().columns; ++i) cSlots += context.wholeFrameGrid().slots[0][i].key == c->ContentHash();
    EXPECT_EQ(cSlots, 0);
    context.endStage(GPUFilterContext::kMotionStage);
    context.endFrame();
}

// Fills a grid of twelve columns and then asks for more frames, to see which slot is given up each
// time. Slots in use are never given up; among the free ones, frames outside the set go first, the
// oldest release before the others.
TEST_F(GPUFilterContextOnPoCL, ReplacementOrderAndAFullRow) {
    std::vector<std::unique_ptr<Image>> frames;
    for (int i = 0; i < 14; ++i) frames.push_back(frame(10 + i));
    Image& x = *frames[0];
    Image& y = *frames[1];
    Image& z = *frames[2];
    GPUFilterContext& context = makeContext();
    // The set is x with frames 12 and 13, so y and z, also cached below, are outside it.
    context.beginFrame(request(x, {frames[12].get(), frames[13].get()}));
    context.beginFilterStage();
    context.setJob(GPUJobRect{0, 0, kW, kH, {}});
    // x, y and z are released in that order, x as a frame of the set; nine more stay in use.
    for (Image* f : {&x, &y, &z}) {
        GPUPlaneSet set = context.getSideRGB(*f);
        context.releaseUse(set.use, f == &x ? 1 : -1);
    }
    std::vector<GPUPlaneSet> held;
    // Nine held frames and the released x, y and z fill all twelve columns, so every new frame
    // from here on has to replace one of those three.
    for (int i = 3; i < 12; ++i) held.push_back(context.getSideRGB(*frames[i]));
    const GPURGBCacheGrid& grid = context.jobGrid();
    ASSERT_EQ(grid.columns, 12);
    // Looks a frame up by its content key; -1 means that it has been replaced.
    const auto slotOf = [&](const Image& f) {
        for (int i = 0; i < grid.columns; ++i)
            if (grid.slots[0][i].key == f.ContentHash()) return i;
        return -1;
    };
    // The slots are noted before anything is replaced, since afterwards y and z can no longer be
    // found by key.
    const int ySlot = slotOf(y), zSlot = slotOf(z);
    // A new frame replaces y: outside the set, and older than z.
    GPUPlaneSet w = context.getSideRGB(*frames[12]);
    EXPECT_EQ(slotOf(*frames[12]), ySlot);
    EXPECT_EQ(slotOf(z), zSlot);
    EXPECT_GE(slotOf(x), 0);
    // Then z, then x, the frame of the set, last.
    held.push_back(w);
    held.push_back(context.getSideRGB(*frames[13]));
    EXPECT_EQ(slotOf(*frames[13]), zSlot);
    EXPECT_GE(slotOf(x), 0);
    // Every slot is in use now: a further frame cannot be placed.
    reports_.clear();
    // y was replaced above, so it comes back as a new frame and takes the last slot without a
    // user.
    held.push_back(context.getSideRGB(y));  // takes x's slot
    EXPECT_EQ(slotOf(x), -1);
    // The refusal is both thrown and reported, exactly once. It must not disturb the held slots,
    // which go on being used below.
    EXPECT_THROW(context.getSideRGB(x), GPUError);
    EXPECT_EQ(reports_.take().size(), 1u);
    // One released: it is taken.
    context.releaseUse(held.front().use, -1);
    GPUPlaneSet again = context.getSideRGB(x);
    EXPECT_GE(slotOf(x), 0);
    held.push_back(again);
    // A second release of one handle does nothing.
    GPUCacheUse first = held.front().use;
    const int64_t count = first.slot->useCount;
    context.releaseUse(held.front().use, -1);
    EXPECT_EQ(first.slot->useCount, count);
    // Starts at 1 because entry 0 has already been released.
    for (size_t i = 1; i < held.size(); ++i) context.releaseUse(held[i].use, -1);
    context.endStage(GPUFilterContext::kFilterStage);
    context.endFrame();
}

// A mono frame has one plane on the host, yet all three device planes must read back as that
// plane, both for the whole frame and for a job's crop of it.
TEST_F(GPUFilterContextOnPoCL, MonoFramesAndJobCropsOfTheWholeFrame) {
    auto mono = frame(5, true);
    GPUFilterContext& context = makeContext();
    context.beginFrame(request(*mono, {}));
    context.beginMotionStage();
    GPUPlaneSet whole = context.getSourceRGB(*mono);
    const std::vector<uint8_t> plane0(static_cast<const uint8_t*>(mono->plane(0)),
                                      static_cast<const uint8_t*>(mono->plane(0)) + kW * kH);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(read(whole.planes[p], kW * kH), plane0) << p;
    context.releaseUse(whole.use, 1);
    context.endStage(GPUFilterContext::kMotionStage);
    context.beginFilterStage();
    // The job lies inside the 48 x 32 frame and starts away from its corner, so a wrong offset or
    // row length shows in the pixels.
    const GPUJobRect job{9, 5, 20, 12, {}};
    context.setJob(job);
    GPUPlaneSet crop = context.getCentralRGB(*mono);
    EXPECT_EQ(context.uploads(), 1);  // copied on the device
    std::vector<uint8_t> expected;
    // Cuts the same rectangle on the host. The first pixel is at 5 * 48 + 9 = 249 and the last at
    // 16 * 48 + 28 = 796, which makes 20 * 12 = 240 bytes.
    for (int64_t y = 0; y < job.height; ++y)
        for (int64_t x = 0; x < job.width; ++x) expected.push_back(plane0[static_cast<size_t>((job.y + y) * kW + job.x + x)]);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(read(crop.planes[p], expected.size()), expected) << p;
    context.releaseUse(crop.use, 1);
    context.endStage(GPUFilterContext::kFilterStage);
    context.endFrame();
}

// The motion stage held by a frame cache set: its users' busy counter, a release below zero
// (reported once, raised, the set still usable), and the stage ended once, by finish() or
// by the destructor.
TEST_F(GPUFilterContextOnPoCL, FrameCacheSetHoldsTheMotionStage) {
    auto a = frame(21), b = frame(22);
    GPUFilterContext& context = makeContext();
    context.beginFrame(request(*a, {b.get()}));
    {
        // Constructing the set begins the motion stage and leaving this scope ends it, so the test
        // calls neither beginMotionStage() nor endStage() itself.
        FrameCacheSet caches(context);
        EXPECT_EQ(context.stage(), GPUFilterContext::kMotionStage);
        caches.acquire();
        caches.acquire();
        GPUPlaneSet source = caches.context().getSourceRGB(*b);
        caches.context().releaseUse(source.use, 1);
        caches.release();
        caches.release();
        EXPECT_EQ(caches.busy(), 0);
        reports_.clear();
        // Both acquires have been released, so this third release has nothing to match. The
        // counter must stay at 0 rather than go to -1, or the next acquire would leave it at 0
        // while there is a user.
        EXPECT_THROW(caches.release(), GPUError);
        EXPECT_EQ(reports_.take().size(), 1u);
        EXPECT_EQ(caches.busy(), 0);
        caches.acquire();
        EXPECT_EQ(caches.busy(), 1);
        caches.release();
        // A busy counter back at 0 does not end the stage; only finish() or the destructor does.
        EXPECT_EQ(context.stage(), GPUFilterContext::kMotionStage);
    }
    EXPECT_EQ(context.stage(), GPUFilterContext::kMotionDone);
    context.endFrame();

    context.beginFrame(request(*a, {b.get()}));
    // This set lives until the end of the test, so its destructor runs after finish() and even
    // after endFrame(). It must then leave the stage alone.
    FrameCacheSet caches(context);
    caches.finish();
    EXPECT_TRUE(caches.finished());
    EXPECT_EQ(context.stage(), GPUFilterContext::kMotionDone);
    caches.finish();  // nothing more to end
    EXPECT_EQ(context.stage(), GPUFilterContext::kMotionDone);
    context.endFrame();
}

// The Y grid's pyramids equal the CPU's detail pyramid on every level with its borders.
TEST_F(GPUFilterContextOnPoCL, LumaPyramidEqualsTheCPUsDetailPyramid) {
    // levels is the expected number of pyramid levels, or -1 where the count is only compared with
    // the geometry's.
    struct Case {
        int64_t width, height, levels;
    };
    for (const ImageBitDepth depth : {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float}) {
        for (const Case& c : {Case{40, 40, 2}, Case{64, 30, 1}, Case{333, 201, -1}, Case{1920, 1080, -1}}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(depth) << " " << c.width << " x " << c.height);
            auto image = depthFrame(c.width, c.height, depth, 3);
            GPUFilterContext& context = makeContext();
            context.beginFrame(request(*image, {}));
            context.beginMotionStage();
            GPULumaPyramid pyramid = context.getLumaPyramid(*image);

            // From here the CPU builds its own pyramid of the same image, as the reference: the
            // geometry first, then the planes' sizes, then their memory, then the pixels.
            MotionGeometry geometry;
            setMotionPyramidGeometry(geometry, *image, 0, 0, false);
            ASSERT_EQ(context.getLumaLevels(), geometry.levelCount);
            if (c.levels > 0) {
                EXPECT_EQ(geometry.levelCount, c.levels);
            }
            std::array<PaddedPlane, kMotionMaxLevels> levels{};
            setDetailPlaneGeometry(geometry, levels);
            std::vector<std::vector<uint8_t>> memory;
            // sizeBytes is known only after the plane geometry has been set. When memory grows,
            // the inner vectors are moved and keep their storage, so the pointers attached earlier
            // stay valid.
            for (int64_t l = 0; l < geometry.levelCount; ++l) {
                memory.emplace_back(static_cast<size_t>(levels[l].sizeBytes));
                levels[l].attach(memory.back().data());
            }
            // Level 0 has to hold the luma picture before buildDetailPyramid() runs, since the
            // other levels are derived from it.
            buildLumaPicture(*image, levels[0]);
            GrowingMemoryStack stack;
            buildDetailPyramid({levels.data(), static_cast<size_t>(geometry.levelCount)}, stack);

            ASSERT_EQ(pyramid.levels.size(), static_cast<size_t>(geometry.levelCount));
            for (int64_t l = 0; l < geometry.levelCount; ++l) {
                const GPULumaPlane& device = pyramid.levels[static_cast<size_t>(l)];
                const PaddedPlane& cpu = levels[l];
                // Equal strides let the device block be indexed with the CPU plane's own stride
                // below.
                ASSERT_EQ(device.stride, cpu.stride);
                // origin is the offset of pixel (0, 0). The block starts kMotionBorder rows above
                // it and kMotionBorder bytes to its left, at the corner of the border.
                const int64_t first = device.origin - kMotionBorder * cpu.stride - kMotionBorder;
                const size_t bytes = static_cast<size_t>((cpu.height + 2 * kMotionBorder) * cpu.stride);
                std::vector<uint8_t> block(bytes);
                api().memcpyDtoH(device.buffer, static_cast<uint64_t>(first), block.data(), bytes);
                api().synchronize();
                int64_t mismatches = 0;
                // Walks the picture with its borders. Row and column -kMotionBorder fall on byte 0
                // of the block. Bytes of a row beyond the right border are padding and are not
                // compared.
                for (int64_t r = -kMotionBorder; r < cpu.height + kMotionBorder; ++r)
                    for (int64_t x = -kMotionBorder; x < cpu.width + kMotionBorder; ++x)
                        if (cpu.row(r)[x] != block[static_cast<size_t>((r + kMotionBorder) * cpu.stride + x + kMotionBorder)])
                            ++mismatches;
                // Mismatches are counted and checked once a level, so a bad level gives one
                // message instead of one for each pixel.
                EXPECT_EQ(mismatches, 0) << "level " << l;
            }
            context.releaseLuma(pyramid, 1);
            context.endStage(GPUFilterContext::kMotionStage);
            context.endFrame();
            context.destroyContents();  // each case's context gives its memory back in turn
        }
    }
}

// A frame of two consecutive frame sets is filled once; a second release of a handle does
// nothing; the pyramids go with the whole-frame grid when it is allocated again.
TEST_F(GPUFilterContextOnPoCL, APyramidSharedByTwoFrameSetsIsFilledOnce) {
    auto a = frame(31), b = frame(32), c = frame(33);
    GPUFilterContext& context = makeContext();
    // Runs one whole frame set with two frames and only its motion stage. Every pyramid is
    // released twice on purpose.
    const auto run = [&](const Image& central, const Image& side) {
        context.beginFrame(request(central, {&side}));
        context.beginMotionStage();
        for (const Image* f : {&central, &side}) {
            GPULumaPyramid p = context.getLumaPyramid(*f);
            EXPECT_EQ(p.levels.size(), static_cast<size_t>(context.getLumaLevels()));
            context.releaseLuma(p, 1);
            context.releaseLuma(p, 1);
        }
        context.endStage(GPUFilterContext::kMotionStage);
        context.endFrame();
    };
    // a and b are both new, which makes two fills.
    run(*a, *b);
    EXPECT_EQ(context.lumaFills(), 2);
    // b is still in the grid from the set before, so only c adds a fill.
    run(*b, *c);
    EXPECT_EQ(context.lumaFills(), 3);
    // A frame set of another size: both grids again, then b's pyramid is built anew.
    auto wide = frame(34, false, 2 * kW, kH);
    // The width doubles to 96, so the grids no longer fit the frames. This set adds the fourth
    // fill.
    context.beginFrame(request(*wide, {}));
    context.beginMotionStage();
    GPULumaPyramid p = context.getLumaPyramid(*wide);
    EXPECT_GE(p.levels.size(), 1u);
    context.releaseLuma(p, 1);
    context.endStage(GPUFilterContext::kMotionStage);
    context.endFrame();
    // Going back to the first size drops the grids again, so b and c are both rebuilt: fills five
    // and six.
    run(*b, *c);
    EXPECT_EQ(context.lumaFills(), 6);
}

// A prefetched frame is uploaded once: its planes and its pyramid come from that upload.
TEST_F(GPUFilterContextOnPoCL, APrefetchedSourceFrameIsUploadedOnce) {
    // The counters are read before and after the two gets. The prefetch accounts for the single
    // upload, so the planes and the pyramid must both be served from it.
    auto a = frame(51), b = frame(52);
    GPUFilterContext& context = makeContext();
    context.beginFrame(request(*a, {b.get()}));
    context.beginMotionStage();
    context.prefetchSourceRGB(*b);
    EXPECT_EQ(context.uploads(), 1);
    GPUPlaneSet planes = context.getSourceRGB(*b);
    GPULumaPyramid pyramid = context.getLumaPyramid(*b);
    EXPECT_EQ(context.uploads(), 1);
    EXPECT_EQ(context.lumaFills(), 1);
    // Two handles were taken and two are released; the prefetch itself has no release of its own.
    context.releaseUse(planes.use, 1);
    context.releaseLuma(pyramid, 1);
    context.endStage(GPUFilterContext::kMotionStage);
    context.endFrame();
}

// The Y grid's slots per mode, and its reallocation with the whole-frame grid.
TEST_F(GPUFilterContextOnPoCL, TheYGridsSlotCountsPerMode) {
    auto a = frame(41), b = frame(42), c = frame(43);
    struct Case {
        int32_t mode;
        bool flag;
        int columns;
    };
    GPUFilterContext& context = makeContext();
    // The set has three frames throughout. Only in mode 1 does the flag given to
    // beginMotionStage() matter, raising the columns from 2 to 4; mode 2 has 3 either way. One
    // context runs all the cases, so the grid also has to follow a change of mode between frames.
    for (const Case& k : {Case{0, false, 2}, Case{1, false, 2}, Case{1, true, 4}, Case{2, false, 3}, Case{2, true, 3}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << k.mode << " flag " << k.flag);
        GPUFrameSetRequest r = request(*a, {b.get(), c.get()});
        r.settings.yCacheMode = k.mode;
        context.beginFrame(r);
        // A mode asked for in the settings must be taken as it is, otherwise the column count
        // below would be checked against the wrong case.
        ASSERT_EQ(context.modes().yCacheMode, k.mode);
        context.beginMotionStage(k.flag);
        EXPECT_EQ(context.lumaGrid().columns, k.columns);
        EXPECT_EQ(context.lumaGrid().levelCount, context.getLumaLevels());
        context.endStage(GPUFilterContext::kMotionStage);
        context.endFrame();
    }
    // The whole-frame grid allocated again takes the Y grid with it: a's pyramid is rebuilt.
    const auto fillOf = [&](int32_t rgbMode) {
        // Keeps the Y mode fixed and varies only the whole-frame grid's mode, so a new fill can
        // only come from that change. The result is the context's running total, not the fills of
        // this call.
        GPUFrameSetRequest r = request(*a, {b.get()});
        r.settings.yCacheMode = 0;
        r.settings.rgbCacheMode = rgbMode;
        context.beginFrame(r);
        context.beginMotionStage();
        GPULumaPyramid p = context.getLumaPyramid(*a);
        context.releaseLuma(p, 1);
        context.endStage(GPUFilterContext::kMotionStage);
        context.endFrame();
        return context.lumaFills();
    };
    // The first total is the base. The same mode again finds a's pyramid and adds nothing, while
    // another mode adds one fill.
    const int64_t first = fillOf(0);
    EXPECT_EQ(fillOf(0), first);
    EXPECT_EQ(fillOf(1), first + 1);
}

// Which operations each stage allows (1) or refuses (0).
TEST_F(GPUFilterContextOnPoCL, TheStageMachine) {
    auto a = frame(7);
    enum Op { BeginFrame, BeginMotion, BeginFilter, BeginOutput, End2, End4, End6, EndFrame, kOps };
    // The rows are stages and the columns operations. Row 0 lets a frame be ended that was never
    // begun, and row 1 lets the filter or the output stage begin without the stages before it.
    // While a stage is open, in rows 2, 4 and 6, only its own end is allowed.
    const int allowed[8][kOps] = {
        /* 0 */ {1, 0, 0, 0, 0, 0, 0, 1},
        /* 1 */ {0, 1, 1, 1, 0, 0, 0, 1},
        /* 2 */ {0, 0, 0, 0, 1, 0, 0, 0},
        /* 3 */ {0, 0, 1, 0, 0, 0, 0, 1},
        /* 4 */ {0, 0, 0, 0, 0, 1, 0, 0},
        /* 5 */ {0, 0, 0, 1, 0, 0, 0, 1},
        /* 6 */ {0, 0, 0, 0, 0, 0, 1, 0},
        /* 7 */ {0, 0, 0, 0, 0, 0, 0, 1},
    };
    // Brings a new context to the given stage through allowed calls only. Stages 4 and up skip the
    // motion stage. Stage 6, for instance, is reached by beginFrame, beginFilterStage, endStage(4)
    // and beginOutputStage.
    const auto drive = [&](GPUFilterContext& c, int stage) {
        if (stage == 0) return;
        c.beginFrame(request(*a, {}));
        if (stage == 2 || stage == 3) c.beginMotionStage();
        if (stage == 3) c.endStage(2);
        if (stage >= 4) c.beginFilterStage();
        if (stage >= 5) c.endStage(4);
        if (stage >= 6) c.beginOutputStage();
        if (stage == 7) c.endStage(6);
    };
    for (int stage = 0; stage < 8; ++stage) {
        for (int op = 0; op < kOps; ++op) {
            SCOPED_TRACE(::testing::Message() << "stage " << stage << " op " << op);
            // Each of the 64 pairs gets a new context, because an allowed operation moves the
            // stage on and would spoil the next pair.
            GPUFilterContext& c = makeContext();
            drive(c, stage);
            ASSERT_EQ(c.stage(), stage);
            // Cleared after the drive, so that only reports of the operation under test are
            // counted.
            reports_.clear();
            bool threw = false;
            try {
                switch (op) {
                    case BeginFrame: c.beginFrame(request(*a, {})); break;
                    case BeginMotion: c.beginMotionStage(); break;
                    case BeginFilter: c.beginFilterStage(); break;
                    case BeginOutput: c.beginOutputStage(); break;
                    case End2: c.endStage(2); break;
                    case End4: c.endStage(4); break;
                    case End6: c.endStage(6); break;
                    case EndFrame: c.endFrame(); break;
                }
            } catch (const GPUError&) {
                threw = true;
            }
            // A refusal has to show in both ways, as a GPUError and as one report; an allowed
            // operation must give neither.
            EXPECT_EQ(!threw, allowed[stage][op] == 1);
            EXPECT_EQ(reports_.take().size(), threw ? 1u : 0u);
            // The context may be in the middle of any stage here, and destroying it must still
            // give back all its device memory. Doing it at once also keeps the contexts from
            // piling up on the stack.
            c.destroyContents();
            EXPECT_EQ(stack().depth(), depth_);
        }
    }
}

TEST_F(GPUFilterContextOnPoCL, GridsAreKeptForTheSameFormatAndRemadeForAnother) {
    // large has a's seed but is 64 pixels wide, so it needs a grid of another format.
    auto a = frame(8), b = frame(9), large = frame(8, false, kW + 16, kH);
    auto side1 = frame(30), side2 = frame(31);  // three columns: the set is one frame a side
    GPUFilterContext& context = makeContext();
    const auto run = [&](const Image& f) {
        context.beginFrame(request(f, {side1.get(), side2.get()}));
        context.beginMotionStage();
        GPUPlaneSet set = context.getSourceRGB(f);
        context.releaseUse(set.use, 1);
        context.endStage(2);
        context.endFrame();
    };
    run(*a);
    run(*b);
    run(*a);  // still cached: the format did not change
    // Only a and b were uploaded; the side frames are part of the set but are never asked for.
    EXPECT_EQ(context.uploads(), 2);
    run(*large);
    EXPECT_EQ(context.wholeFrameGrid().format.width, kW + 16);
    run(*a);  // the grid was remade twice since
    // large was the third upload, and a had to be sent again as the fourth.
    EXPECT_EQ(context.uploads(), 4);
    // The caches are released first and the contents destroyed after that; the stack must still
    // come back to its starting depth.
    context.releaseCaches();
    EXPECT_TRUE(context.wholeFrameGrid().released);
    context.destroyContents();
    EXPECT_EQ(stack().depth(), depth_);
}

TEST_F(GPUFilterContextOnPoCL, TablesUploadOnANewKeyAndReadBackUnmasked) {
    auto a = frame(11);
    GPUFilterContext& context = makeContext();
    context.beginFrame(request(*a, {}));
    std::vector<float> tables(GPUFilterContext::kNoiseTableFloats);
    // The values run in steps of 0.25 from -17, so no two entries are equal and an entry read from
    // the wrong place is noticed.
    for (size_t i = 0; i < tables.size(); ++i) tables[i] = 0.25f * static_cast<float>(i) - 17.0f;
    context.uploadTables(tables, 42);
    // The key is the same as before, so this call uploads nothing.
    context.uploadTables(tables, 42);
    EXPECT_EQ(context.tableUploads(), 1);
    // Each float takes two 32-bit words on the device, whose exclusive or gives back the float's
    // bits.
    const std::vector<uint8_t> bytes = read(context.constants().buffers[2], GPUConstantsSlot::kNoiseTableBytes);
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    const uint32_t fixed[BRELKA_TABLE_FIXED] = BRELKA_TABLE_FIXED_MASKS;
    size_t plain = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(std::bit_cast<float>(words[2 * i] ^ words[2 * i + 1]), tables[i]) << i;
        // The first word equals the float's own bits only where the second word, the mask, is 0.
        plain += words[2 * i] == std::bit_cast<uint32_t>(tables[i]);
        // The last entry of every run of BRELKA_TABLE_ENTRIES carries the last of the fixed masks.
        if (i % BRELKA_TABLE_ENTRIES == BRELKA_TABLE_ENTRIES - 1) {
            EXPECT_EQ(words[2 * i + 1], fixed[BRELKA_TABLE_FIXED - 1]);
        }
    }
    EXPECT_LT(plain, 4u);  // the buffer does not hold the floats as they are
    tables[100] = 3.0f;
    context.uploadTables(tables, 43);
    EXPECT_EQ(context.tableUploads(), 2);
    // The constant tables went up with the slot.
    std::vector<float> falloff(4);
    // 16 bytes are the first four floats of the falloff table.
    api().memcpyDtoH(context.constants().buffers[0], falloff.data(), 16);
    api().synchronize();
    EXPECT_EQ(falloff[0], 1.0f);
    EXPECT_EQ(falloff[3], gpuFalloffTable()[3]);
    context.endFrame();
}

TEST_F(GPUFilterContextOnPoCL, ContextLookupsAndTheFactory) {
    EXPECT_EQ(getKernelLimitsOfContext(nullptr), nullptr);
    GPUFilterContext& context = makeContext();
    // A context has no kernel limits until beginFrame() hands it those of the request.
    EXPECT_EQ(getKernelLimitsOfContext(&context), nullptr);
    auto a = frame(12);
    context.beginFrame(request(*a, {}));
    EXPECT_EQ(getKernelLimitsOfContext(&context), session_->manager().currentKernelLimits());
    context.endFrame();
    // The slot of the test thread has the factory's context; a thread without a slot none.
    EXPECT_NE(getGPUFilterContext(session_->manager()), nullptr);
    // Starts as a pointer that is not null, so the null seen after the join must have been written
    // by the thread.
    GPUFilterContext* other = reinterpret_cast<GPUFilterContext*>(1);
    std::thread([&] { other = getGPUFilterContext(session_->manager()); }).join();
    EXPECT_EQ(other, nullptr);

    // The factory's slots drive the context; destroying it gives its buffers back.
    CoreGPUContextFactory factory;
    // The depth is taken before the context is made, so that everything it allocates is counted.
    const int before = stack().depth();
    GPUFilterContext* made = factory.createFrameCache(nullptr);
    GPUFrameSetRequest r = request(*a, {});
    // Preparing begins a frame, and the context is destroyed below without ending it. Its buffers
    // must come back all the same.
    factory.prepareFrameCache(made, &r);
    EXPECT_EQ(made->stage(), GPUFilterContext::kFrameBegun);
    EXPECT_GT(stack().depth(), before);
    // A null context is accepted by both the reset and the destroy slot.
    factory.resetFrameCache(nullptr);
    factory.destroyFrameCache(made);
    factory.destroyFrameCache(nullptr);
    EXPECT_EQ(stack().depth(), before);
}

}  // namespace
}  // namespace brelka
