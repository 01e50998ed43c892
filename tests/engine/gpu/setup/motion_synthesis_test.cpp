// Pass B's compensated planes on the machine's OpenCL device against the CPU synthesis, from
// the same level-0 blocks: 8-bit and 16-bit planes bit for bit, float planes within 1e-4,
// with and without the fill of blocks moved wholly outside (one of them 40 pixels beyond the
// left edge), windows overlapping the edges (mirrored), and the compensated means of the
// reliable blocks with the brightness fit made from them; the reductions of the result record
// (the reliability marks and the device fit with its rules) against the CPU's.
#include "engine/filter/motion/motion_analysis.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/motion/motion_synthesis.h"
#include "engine/filter/motion/synthesis_weights.h"
#include "engine/gpu/gpu_support_launchers.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace brelka {
namespace {

// Gives the same synthetic inputs to the CPU functions and to the device kernels, then compares
// planes, means, marks and fits. One session serves the whole suite, while each test owns the
// buffers it gets from upload, which TearDown frees. In the plane test the CPU result comes first,
// then the launches H, K and B run on one shared plane description before anything is downloaded.
// The two reduction tests skip the synthesis and start from made-up block records or means. The
// last two tests check only the launch sizes and need no device.
class MotionSynthesisOnPoCL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new test::PoCLSession; }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    // A skip here keeps the test body from running, but TearDown still runs. It then finds
    // buffers_ empty and makes no call on the session's API.
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    }
    void TearDown() override {
        for (GPUBufferHandle buffer : buffers_) session_->api().freeGPU(buffer);
        buffers_.clear();
    }
    // The handle is recorded before the copy, so TearDown frees the buffer even when an ASSERT
    // ends the test early. Callers pass vectors that soon go out of scope, hence the synchronise
    // before the return. Nothing is freed between cases, so the buffers of all planes and cases of
    // a test live side by side until it ends.
    GPUBufferHandle upload(const void* bytes, size_t size) {
        GPUBufferHandle buffer = session_->api().mallocGPU(size);
        buffers_.push_back(buffer);
        session_->api().memcpyHtoD(bytes, buffer, 0, size);
        session_->api().synchronize();
        return buffer;
    }
    // Size is in bytes, counted from the start of the buffer. The synchronise has to come before
    // the return, because the caller reads the bytes at once.
    std::vector<uint8_t> download(GPUBufferHandle buffer, size_t size) {
        std::vector<uint8_t> out(size);
        session_->api().memcpyDtoH(buffer, 0, out.data(), size);
        session_->api().synchronize();
        return out;
    }

    static test::PoCLSession* session_;
    std::vector<GPUBufferHandle> buffers_;
    brelka::testing::FatalReportRecorder fatal_;
};
test::PoCLSession* MotionSynthesisOnPoCL::session_ = nullptr;

// The same seed gives the same frame. EXPECT_TRUE is used for the allocation because the ASSERT
// forms return without a value and do not compile in a function that returns one.
std::unique_ptr<Image> randomFrame(int64_t w, int64_t h, ImageBitDepth depth, bool mono, uint32_t seed) {
    auto image = std::make_unique<Image>();
    EXPECT_TRUE(image->Allocate(w, h, depth, mono));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int p = 0; p < image->colourPlaneCount(); ++p)
        for (int64_t i = 0; i < w * h; ++i) {
            // A smooth wave plus noise, with the phase moved by 0.5 per plane so that the planes
            // differ. The value runs from 128 - 100 = 28 to 128 + 100 + 20 = 248, so an 8-bit
            // sample never reaches its clamp.
            const float v = 128.0f + 100.0f * std::sin(0.13f * static_cast<float>(i % w) + 0.5f * p) *
                                         std::cos(0.09f * static_cast<float>(i / w)) + 20.0f * unit(random);
            switch (depth) {
                case ImageBitDepth::UInt8: image->planeAs<uint8_t>(p)[i] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); break;
                case ImageBitDepth::UInt16: image->planeAs<uint16_t>(p)[i] = static_cast<uint16_t>(std::clamp(v * 257.0f, 0.0f, 65535.0f)); break;
                // Maps 28 to about 0.04 and 248 to about 1.16, so float frames can hold samples
                // above 1.
                case ImageBitDepth::Float: image->planeAs<float>(p)[i] = v / 255.0f * 1.3f - 0.1f; break;
            }
        }
    image->InvalidateHashes();
    return image;
}

// The fill flag goes to the geometry, the CPU synthesis and the device plane alike; the three must
// agree or the two sides would treat outside blocks differently.
struct Case {
    int64_t width, height;
    ImageBitDepth depth;
    bool mono;
    bool fill;
};

TEST_F(MotionSynthesisOnPoCL, CompensatedPlanesEqualTheCPUSynthesis) {
    const Case kCases[] = {
        {100, 70, ImageBitDepth::UInt8, false, false},  {100, 70, ImageBitDepth::UInt8, false, true},
        {100, 70, ImageBitDepth::UInt16, false, true},  {100, 70, ImageBitDepth::UInt16, true, false},
        {100, 70, ImageBitDepth::Float, false, true},   {100, 70, ImageBitDepth::Float, true, false},
        {40, 40, ImageBitDepth::UInt8, true, true},     {333, 130, ImageBitDepth::UInt16, false, false},
    };
    // Each case uses up three seeds, for the neighbour, the central frame and the blocks: 5, 6 and
    // 7 for the first case, 8, 9 and 10 for the second. Adding a case in the middle changes the
    // data of those after it.
    uint32_t seed = 5;
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " depth " << int(c.depth)
                                          << (c.mono ? " mono" : "") << (c.fill ? " fill" : ""));
        const auto neighbour = randomFrame(c.width, c.height, c.depth, c.mono, seed++);
        const auto central = randomFrame(c.width, c.height, c.depth, c.mono, seed++);
        MotionGeometry g;
        setMotionPyramidGeometry(g, *central, 1, 0, c.fill);
        const int64_t bx = g.blocksX[0], by = g.blocksY[0], count = bx * by;

        // Blocks: small vectors, some reaching over the edges, one 40 pixels beyond the left
        // edge, a few far outside; reliable at random.
        std::mt19937 random(seed++);
        std::uniform_real_distribution<float> small(-6.0f, 6.0f);
        std::vector<MotionBlock> blocks(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            MotionBlock& b = blocks[static_cast<size_t>(i)];
            b.x = static_cast<int32_t>(motionBlockOrigin(i % bx, c.width));
            b.y = static_cast<int32_t>(motionBlockOrigin(i / bx, c.height));
            b.vectorX = small(random);
            b.vectorY = small(random);
            b.sad = 100;
            // Blocks 0, 3, 6 and so on are left unreliable, so two in three can take part in the
            // means and the fit.
            b.reliable = (i % 3) != 0 ? 1 : 0;
            // Cancels the block's own position: a block at x = 64 gets -104 and so reads from
            // column -40. The index rules depend on this order, since the +9 below adds to
            // whatever is set here; an index that meets both, such as 38, ends at column -31.
            if (i % 11 == 5) b.vectorX = -static_cast<float>(b.x) - 40.0f;  // 40 beyond the left edge
            if (i % 13 == 7) b.vectorY = static_cast<float>(c.height);       // wholly below
            if (i % 7 == 3) b.vectorX += 9.0f;                                // partly outside at the right
        }
        // Index 0 meets none of the three rules above, so its far-left vector is set by hand. The
        // upload must stay after this line, or the device would work from other vectors than the
        // CPU.
        blocks[0].vectorX = -40.0f;
        const GPUBufferHandle records = upload(blocks.data(), blocks.size() * sizeof(MotionBlock));

        // The CPU's synthesis, plane by plane.
        SynthesisWeights weights;
        weights.build(g, false);
        std::vector<float> centralMeans[3];
        for (auto& m : centralMeans) m.assign(static_cast<size_t>(count), 0.0f);
        // With a mono frame all three pointers lead to the first vector, and the other two vectors
        // keep their zeros.
        measureBlockMeans(*central, bx, by, centralMeans[0].data(),
                          c.mono ? centralMeans[0].data() : centralMeans[1].data(),
                          c.mono ? centralMeans[0].data() : centralMeans[2].data());
        Image cpuOut;
        ASSERT_TRUE(cpuOut.Allocate(c.width, c.height, c.depth, c.mono));
        // Bytes per sample. A 100 x 70 plane takes 7,000 bytes at 8 bits, 14,000 at 16 bits and
        // 28,000 as float.
        const size_t sample = c.depth == ImageBitDepth::UInt8 ? 1 : c.depth == ImageBitDepth::UInt16 ? 2 : 4;
        const size_t planeBytes = static_cast<size_t>(c.width * c.height) * sample;
        for (int p = 0; p < neighbour->colourPlaneCount(); ++p) {
            SCOPED_TRACE(p);
            // The ring and the means are made anew for each plane, so nothing carries over from
            // the plane before.
            std::vector<uint8_t> ring(static_cast<size_t>(synthesisRingBytes(c.width, c.depth)));
            std::vector<float> cpuMeans(static_cast<size_t>(count));
            PlaneSynthesis s;
            s.neighbour = neighbour->plane(p);
            s.output = cpuOut.plane(p);
            s.width = c.width;
            s.height = c.height;
            s.bitDepth = c.depth;
            s.blocks = blocks.data();
            s.blocksX = bx;
            s.blocksY = by;
            s.ring = ring.data();
            s.weights = &weights;
            s.centralMeans = centralMeans[p].data();
            s.compensatedMeans = cpuMeans.data();
            s.fillOutside = c.fill;
            PlaneBrightnessFit cpuFit;
            synthesisePlane(s, cpuFit);

            // The device's, from a plane 3 samples into its buffer.
            std::vector<uint8_t> source(planeBytes + 3 * sample, 0);
            std::memcpy(source.data() + 3 * sample, neighbour->plane(p), planeBytes);
            GPUCompensatedPlane plane;
            plane.neighbour = upload(source.data(), source.size());
            // Counted in samples, whereas the copy above counts bytes: the same offset is 3 bytes
            // at 8 bits, 6 at 16 bits and 12 for float.
            plane.neighbourOffset = 3;
            // A sample the kernels leave unwritten keeps this pattern and shows up in the
            // comparison with the CPU plane.
            const std::vector<uint8_t> pattern(planeBytes, uint8_t{0xA5});
            plane.output = upload(pattern.data(), pattern.size());
            // The blend plane a few words into its buffer, over a pattern.
            const std::vector<uint8_t> blendPattern(static_cast<size_t>(c.width * c.height) * 8 + 20, uint8_t{0x5C});
            plane.blend = upload(blendPattern.data(), blendPattern.size());
            plane.blendOffset = 5;
            plane.records = records;
            plane.centralMeans = upload(centralMeans[p].data(), centralMeans[p].size() * 4);
            plane.width = static_cast<uint32_t>(c.width);
            plane.height = static_cast<uint32_t>(c.height);
            plane.blocksX = static_cast<uint32_t>(bx);
            plane.blocksY = static_cast<uint32_t>(by);
            plane.precision = c.depth == ImageBitDepth::UInt8 ? 0 : c.depth == ImageBitDepth::UInt16 ? 1 : 2;
            plane.fillOutside = c.fill;
            // Keep the order H, K, B. All three work from the same plane description, and its
            // output is downloaded only after the last launch.
            launchCoreKernelH(plane);
            launchCoreKernelK(plane);
            // The device means start at 7 while the CPU's vector starts at 0, so a block that
            // neither side writes fails the comparison instead of matching by chance.
            const std::vector<float> noMeans(static_cast<size_t>(count), 7.0f);
            const GPUBuffer means{upload(noMeans.data(), noMeans.size() * 4), 0, 2};
            launchCoreKernelB(plane, means);
            const std::vector<uint8_t> out = download(plane.output, planeBytes);
            std::vector<float> deviceMeans(static_cast<size_t>(count));
            // The downloaded vector is a temporary that lives until the end of this statement,
            // which is long enough for the copy.
            std::memcpy(deviceMeans.data(), download(means.buffer, deviceMeans.size() * 4).data(), deviceMeans.size() * 4);

            // Float planes may differ by rounding, so only the largest absolute difference over
            // the plane is held to the limit. Integer planes are compared as raw bytes.
            if (c.depth == ImageBitDepth::Float) {
                float worst = 0.0f;
                for (int64_t i = 0; i < c.width * c.height; ++i) {
                    float d = 0.0f;
                    std::memcpy(&d, out.data() + i * 4, 4);
                    worst = std::max(worst, std::fabs(d - cpuOut.planeAs<float>(p)[i]));
                }
                EXPECT_LE(worst, 1e-4f);
            } else {
                EXPECT_EQ(std::memcmp(out.data(), cpuOut.plane(p), planeBytes), 0);
            }
            // Bit for bit at every depth, even for float frames whose planes have a tolerance, and
            // over all blocks, not just the reliable ones.
            EXPECT_EQ(std::memcmp(deviceMeans.data(), cpuMeans.data(), deviceMeans.size() * 4), 0);
            PlaneBrightnessFit deviceFit;
            // This fit runs on the CPU but from the device's means, whereas cpuFit was made inside
            // synthesisePlane. It therefore checks that the device means lead to the same
            // brightness correction; the device's own fit has a separate test.
            fitPlaneBrightness(deviceMeans.data(), centralMeans[p].data(), count, deviceFit);
            EXPECT_NEAR(deviceFit.gain, cpuFit.gain, 1e-4);
            EXPECT_NEAR(deviceFit.offset, cpuFit.offset, 1e-4);
            EXPECT_NEAR(deviceFit.errorBefore, cpuFit.errorBefore, 1e-4);
            EXPECT_NEAR(deviceFit.errorAfter, cpuFit.errorAfter, 1e-4);
            EXPECT_EQ(deviceFit.reliablePercent, cpuFit.reliablePercent);
        }
    }
}

// The reliable bytes of level-0 blocks with costs spread around their mean (some without a
// match) equal the compensator's marks; the other bytes of the flag word stay. 700 and 2000
// blocks take two and four groups.
TEST_F(MotionSynthesisOnPoCL, ReliabilityMarksEqualTheCompensators) {
    for (int64_t count : {5, 700, 2000}) {
        SCOPED_TRACE(count);
        std::mt19937 random(static_cast<uint32_t>(count));
        std::uniform_int_distribution<uint32_t> cost(0, 6000);
        std::vector<MotionBlock> blocks(static_cast<size_t>(count));
        for (MotionBlock& b : blocks) {
            // About one block in ten has no match. The others draw a cost from 0 to 6000, so costs
            // fall on both sides of the mean.
            b.sad = random() % 10 == 0 ? kInvalidSad : cost(random);
            b.refined = static_cast<uint8_t>(random() & 1);
            // Starts at random, so the kernel has to clear marks as well as set them. The bytes
            // beside it are random too, which exposes a write that overwrites the whole word.
            b.reliable = static_cast<uint8_t>(random() & 1);
            b.reserved[0] = static_cast<uint8_t>(random() & 1);
        }
        // Copied before marking, because markReliable changes its blocks in place and the device
        // must get the unmarked input.
        std::vector<MotionBlock> expected = blocks;
        NeighbourMotionResult result;
        MotionCompensator::markReliable(expected.data(), count, result);

        const size_t bytes = blocks.size() * sizeof(MotionBlock);
        GPUBufferHandle records = upload(blocks.data(), bytes);
        // Sized for the largest number of groups, whatever the block count, and cleared before the
        // launch.
        const std::vector<uint64_t> none(kGPUReductionGroups * kGPUReductionPartialWords, 0);
        GPUBufferHandle partials = upload(none.data(), none.size() * sizeof(uint64_t));
        // The records are both input and output. The last number in each buffer goes with its
        // element size: 2 for 4-byte words, 3 for 8-byte words.
        launchCoreKernelE(GPUBuffer{records, 0, 2}, GPUBuffer{partials, 0, 3}, static_cast<uint32_t>(count));
        const std::vector<uint8_t> back = download(records, bytes);
        std::vector<MotionBlock> device(blocks.size());
        std::memcpy(device.data(), back.data(), bytes);
        int64_t differing = 0, reliable = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            // Counted and checked once after the loop, so a broken kernel gives one failure for
            // the marks and not up to 2000.
            if (device[i].reliable != expected[i].reliable) ++differing;
            reliable += expected[i].reliable;
            EXPECT_EQ(device[i].refined, blocks[i].refined);
            EXPECT_EQ(device[i].reserved[0], blocks[i].reserved[0]);
            EXPECT_EQ(device[i].sad, blocks[i].sad);
        }
        EXPECT_EQ(differing, 0);
        // Both outcomes must occur. If all blocks or none were reliable, a kernel that writes one
        // constant would pass.
        EXPECT_GT(reliable, 0);
        EXPECT_LT(reliable, count);
    }
}

// The device fit of three planes into the result record against the CPU's fit: a plain fit,
// a gain clamped at 1.5, an offset clamped at -64; then 30 % of the blocks (gain 1, offset 0)
// and compensated means that are all the same. Words 15 to 17 are cleared, word 18 stays.
TEST_F(MotionSynthesisOnPoCL, BrightnessFitsEqualTheCPUsWithTheirRules) {
    // 900 blocks make the shares whole numbers, such as 270 for 30 % and 279 for 31 %, and need
    // two groups at 512 blocks each, so partial sums have to be combined.
    constexpr int64_t kBlocks = 900;
    struct Plane {
        float share;  // of the blocks with a compensated mean
        float gain, offset;
        bool flat;
    };
    struct Case {
        const char* name;
        Plane planes[3];
    };
    const Case cases[] = {
        {"fit, gain clamp, offset clamp", {{0.8f, 1.1f, 5.0f, false}, {0.7f, 2.0f, 0.0f, false}, {0.9f, 1.0f, -100.0f, false}}},
        {"30 % and flat", {{0.3f, 1.2f, 3.0f, false}, {0.6f, 1.0f, 2.0f, true}, {0.31f, 0.9f, 4.0f, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::array<std::vector<float>, 3> h, central;
        std::array<GPUBuffer, 3> hOnDevice{}, centralOnDevice{};
        for (size_t p = 0; p < 3; ++p) {
            const Plane& plane = c.planes[p];
            h[p].resize(kBlocks);
            central[p].resize(kBlocks);
            // Exactly share x blocks carry a mean.
            const auto with = static_cast<int64_t>(std::lround(plane.share * kBlocks));
            // A shuffled order spreads the blocks that carry a mean over the whole range, so both
            // groups see blocks with and without one.
            std::vector<int64_t> order(kBlocks);
            for (int64_t b = 0; b < kBlocks; ++b) order[static_cast<size_t>(b)] = b;
            std::shuffle(order.begin(), order.end(), random);
            for (int64_t k = 0; k < kBlocks; ++k) {
                const size_t b = static_cast<size_t>(order[static_cast<size_t>(k)]);
                const float value = plane.flat ? 120.0f : 30.0f + 150.0f * unit(random);
                // The fit has to recover this line from its points. With gain 1.1 and offset 5, a
                // mean of 100 gives 115, plus noise of at most 1 either way.
                central[p][b] = plane.gain * value + plane.offset + 2.0f * (unit(random) - 0.5f);
                // -1 stands for a block without a compensated mean. Real values here are at least
                // 30, so the two cannot be confused; the central mean is filled in either way.
                h[p][b] = k < with ? value : -1.0f;
            }
            hOnDevice[p] = GPUBuffer{upload(h[p].data(), kBlocks * sizeof(float)), 0, 2};
            centralOnDevice[p] = GPUBuffer{upload(central[p].data(), kBlocks * sizeof(float)), 0, 2};
        }
        std::vector<uint32_t> record(kGPUMotionResultWords, 0xABABABABu);
        GPUBufferHandle recordOnDevice = upload(record.data(), record.size() * sizeof(uint32_t));
        const std::vector<uint64_t> none(kGPUReductionGroups * kGPUReductionPartialWords, 0);
        GPUBufferHandle partials = upload(none.data(), none.size() * sizeof(uint64_t));
        launchCoreKernelI(hOnDevice, centralOnDevice, GPUBuffer{partials, 0, 3}, GPUBuffer{recordOnDevice, 0, 2},
                          kBlocks);
        const std::vector<uint8_t> back = download(recordOnDevice, record.size() * sizeof(uint32_t));
        std::memcpy(record.data(), back.data(), back.size());

        for (size_t p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            PlaneBrightnessFit cpu;
            fitPlaneBrightness(h[p].data(), central[p].data(), kBlocks, cpu);
            // Each plane owns five words in a row: percent, gain, offset, error before and error
            // after. The gain of plane 2 is word 5 x 2 + 1 = 11, and the three planes end at word
            // 14.
            const auto word = [&](size_t k) { return std::bit_cast<float>(record[5 * p + k]); };
            EXPECT_EQ(word(0), cpu.reliablePercent);
            EXPECT_NEAR(word(1), cpu.gain, 1e-4);
            EXPECT_NEAR(word(2), cpu.offset, 1e-4);
            EXPECT_NEAR(word(3), cpu.errorBefore, 1e-4);
            EXPECT_NEAR(word(4), cpu.errorAfter, 1e-4);
        }
        for (size_t k : {15u, 16u, 17u}) EXPECT_EQ(record[k], 0u) << k;
        EXPECT_EQ(record[18], 0xABABABABu);
        const auto gain = [&](size_t p) { return std::bit_cast<float>(record[5 * p + 1]); };
        const auto offset = [&](size_t p) { return std::bit_cast<float>(record[5 * p + 2]); };
        // Tells the two cases apart by their first plane, whose share is 0.8 in one and 0.3 in the
        // other.
        if (c.planes[0].share > 0.5f) {
            // The noise on the central means keeps the fitted gain from being exactly 1.1. The
            // clamped values below are constants and so are compared exactly.
            EXPECT_NEAR(gain(0), 1.1f, 0.01f);
            EXPECT_EQ(gain(1), 1.5f);
            EXPECT_EQ(offset(2), -64.0f);
        } else {
            // 30 % exactly is too few; all compensated means the same gives no fit either.
            EXPECT_EQ(std::bit_cast<float>(record[0]), 30.0f);
            // Plane 0 has too few blocks. Plane 1 has enough, but equal means have no spread to
            // take a slope from, so it keeps offset 0 although its central means lie about 2
            // higher.
            for (size_t p : {0u, 1u}) {
                EXPECT_EQ(gain(p), 1.0f);
                EXPECT_EQ(offset(p), 0.0f);
            }
            EXPECT_NEAR(gain(2), 0.9f, 0.01f);  // 31 %: fitted
        }
    }
}

TEST(MotionSynthesisLaunchRules, ReductionsRunAtMost256Groups) {
    // One group takes 512 blocks: 131,071 / 512 rounds up to 256, the most allowed. The second
    // argument limits the group size, which stops at 256 even when 4096 is offered.
    GPULaunchDimensions d = coreReductionDimensions(131071, 256);
    EXPECT_EQ(d.groups, (GPULaunchSize{256, 1, 1}));
    EXPECT_EQ(d.local, (GPULaunchSize{256, 1, 1}));
    d = coreReductionDimensions(512, 4096);
    EXPECT_EQ(d.groups, (GPULaunchSize{1, 1, 1}));
    EXPECT_EQ(d.local.x, 256);
    d = coreReductionDimensions(513, 64);
    EXPECT_EQ(d.groups.x, 2);
    EXPECT_EQ(d.local.x, 64);
    // Here the group count follows the group size: 1000 / 128 rounds up to 8. A million blocks in
    // groups of 256 would need 3,907 groups and is cut to 256.
    d = coreKernelJDimensions(1000, 128);
    EXPECT_EQ(d.groups.x, 8);
    EXPECT_EQ(d.local.x, 128);
    EXPECT_EQ(coreKernelJDimensions(1000000, 256).groups.x, 256);
}

TEST(MotionSynthesisLaunchRules, OneWorkItemPerSample) {
    // Fewer samples than the usual 128 per group make one group of just that size. A full HD plane
    // has 2,073,600 samples, and divided by 128 that is 16,200 groups.
    GPULaunchDimensions d = coreKernelHDimensions(100);
    EXPECT_EQ(d.local, (GPULaunchSize{100, 1, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{1, 1, 1}));
    d = coreKernelHDimensions(1920 * 1080);
    EXPECT_EQ(d.local.x, 128);
    EXPECT_EQ(d.groups.x, 16200);
    d = coreKernelHDimensions(7680 * 4320);  // 259,200 groups: rebalanced
    // No more than 65,535 groups may lie along x, so the surplus moves into the local y size. The
    // product checked next shows that the rebalanced launch still covers all 33,177,600 samples;
    // rounding up may add a few work items.
    EXPECT_LE(d.groups.x, 65535);
    EXPECT_GE(int64_t{d.groups.x} * d.local.y * d.local.x, int64_t{7680} * 4320);
    // The normalisation: groups of the kernels' smallest limit, at most 256.
    d = coreKernelKDimensions(100, 1024);
    EXPECT_EQ(d.local, (GPULaunchSize{100, 1, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{1, 1, 1}));
    d = coreKernelKDimensions(1920 * 1080, 4096);
    EXPECT_EQ(d.local.x, 256);
    EXPECT_EQ(d.groups.x, 8100);
    // A limit below 256 is taken as it is, so the group shrinks to 64.
    EXPECT_EQ(coreKernelKDimensions(1920 * 1080, 64).local.x, 64);
    d = coreKernelKDimensions(7680 * 4320, 256);  // 129,600 groups: rebalanced
    EXPECT_LE(d.groups.x, 65535);
    EXPECT_GE(int64_t{d.groups.x} * d.local.y * d.local.x, int64_t{7680} * 4320);
}

}  // namespace
}  // namespace brelka
