// The luma pyramid's kernels (set B's luma fills, set D's cache-stage kernels) on the
// machine's OpenCL device against the CPU motion analysis: the detail pyramid level by level
// with its borders, for the three bit depths and a table of frame sizes; the launch rules; the
// argument counts and launch failures.
#include "engine/filter/motion/gpu_motion_pass.h"
#include "engine/filter/motion/motion_analysis.h"
#include "engine/filter/planes/padded_plane.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_support_kernels.h"
#include "engine/gpu/gpu_support_launchers.h"
#include "engine/gpu/opencl/gpu_filter_kernels_opencl.h"
#include "engine/gpu/opencl/gpu_opencl_api.h"
#include "engine/gpu/opencl/gpu_support_kernels_opencl.h"
#include "engine/runtime/memory_stack.h"
#include "platform/opencl/opencl_fault_injector.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <functional>
#include <random>
#include <vector>

namespace brelka {
namespace {

using platform::opencl::OpenCLEntry;
using platform::opencl::OpenCLFaultInjector;

// A frame of smooth structure plus noise in every plane, so that the detail planes are far
// from flat and the clamps of the detail are reached at the edges of bright spots.
std::unique_ptr<Image> texturedFrame(int64_t width, int64_t height, ImageBitDepth depth, uint32_t seed) {
    auto frame = std::make_unique<Image>();
    frame->Allocate(width, height, depth, false);
    // A fixed seed makes the noise repeatable, so a mismatch can be reproduced from the frame's
    // size, depth and seed.
    std::mt19937 engine(seed);
    std::normal_distribution<float> noise(0.0f, 12.0f);
    for (int p = 0; p < 3; ++p) {
        for (int64_t y = 0; y < height; ++y) {
            for (int64_t x = 0; x < width; ++x) {
                float v = 128.0f + 90.0f * std::sin(0.11f * x + 0.7f * p) * std::cos(0.07f * y) + noise(engine);
                // Brightens whole cells of 9 x 7 samples, one in eleven along a row of cells; the
                // cell at the top left corner is one of them.
                if ((x / 9 + y / 7) % 11 == 0) v += 120.0f;
                // Clamping comes before the conversions so that the rounded values fit their
                // types: 255 becomes 255 in 8 bits and 255 * 257 = 65535, the largest 16-bit
                // value.
                v = std::clamp(v, 0.0f, 255.0f);
                const int64_t i = y * width + x;
                switch (depth) {
                    case ImageBitDepth::UInt8: frame->planeAs<uint8_t>(p)[i] = static_cast<uint8_t>(std::lround(v)); break;
                    case ImageBitDepth::UInt16:
                        frame->planeAs<uint16_t>(p)[i] = static_cast<uint16_t>(std::lround(v * 257.0f));
                        break;
                    // The added 0.3 gives clamped samples a fraction and lifts the brightest to
                    // 255.3, just above the 8-bit scale.
                    case ImageBitDepth::Float: frame->planeAs<float>(p)[i] = v + 0.3f; break;
                }
            }
        }
    }
    if (depth == ImageBitDepth::Float) {
        // Samples outside the scale, a NaN and exact halves (rounded to even).
        const float specials[] = {std::nanf(""), -3.0f, 300.0f, 2.5f, 3.5f, 254.75f};
        // Writes the specials at samples 0, 7, 14, 21, 28 and 35 of each plane, which needs at
        // least 36 samples; the first row of the narrowest frame used here, 40 wide, holds them
        // all.
        for (int p = 0; p < 3; ++p)
            for (size_t k = 0; k < std::size(specials); ++k) frame->planeAs<float>(p)[k * 7] = specials[k];
    }
    // The samples were written straight through the plane pointers, so hashes kept by the frame
    // would no longer match them.
    frame->InvalidateHashes();
    return frame;
}

// The levels of one pyramid with their host memory.
struct HostPyramid {
    MotionGeometry geometry;
    std::array<PaddedPlane, kMotionMaxLevels> levels{};
    std::vector<std::vector<uint8_t>> memory;

    // The order is fixed: the geometry gives the level count, the plane geometry gives each
    // level's size, and only then can the memory be allocated and attached.
    explicit HostPyramid(const Image& frame) {
        setMotionPyramidGeometry(geometry, frame, 2, 0, false);
        setDetailPlaneGeometry(geometry, levels);
        for (int64_t l = 0; l < geometry.levelCount; ++l) {
            // Unwritten samples differ from anything the pyramid writes.
            memory.emplace_back(static_cast<size_t>(levels[l].sizeBytes), uint8_t{0xA5});
            // The attached pointer stays valid when `memory` grows, because moving the inner
            // vectors keeps their heap blocks. Copying the whole struct would leave the copy's
            // planes pointing into the original's memory.
            levels[l].attach(memory.back().data());
        }
    }
    std::span<PaddedPlane> span() { return {levels.data(), static_cast<size_t>(geometry.levelCount)}; }
    // Distance in bytes from the start of a level's block to its first picture sample. The device
    // buffers copy the same block, so this offset and the stride locate samples there too.
    int64_t originOffset(int64_t l) const { return levels[l].origin - memory[l].data(); }
};

// Counts differing bytes over the picture and its border on all four sides. Both blocks share the
// stride of `cpu`, so row r, column c lies at origin + r * stride + c, with negative r and c
// reaching into the top and left borders. Bytes between the right border and the next row are left
// out.
int64_t bordersMismatching(const PaddedPlane& cpu, const uint8_t* deviceBlock, int64_t origin) {
    int64_t mismatches = 0;
    for (int64_t r = -kMotionBorder; r < cpu.height + kMotionBorder; ++r)
        for (int64_t c = -kMotionBorder; c < cpu.width + kMotionBorder; ++c)
            if (cpu.row(r)[c] != deviceBlock[origin + r * cpu.stride + c]) ++mismatches;
    return mismatches;
}

// Runs the action and returns the GPUError it throws. Without one the test is marked as failed and
// a default error comes back, so the caller's checks still run; exceptions of other types pass
// through.
GPUError caught(const std::function<void()>& action) {
    try {
        action();
    } catch (const GPUError& error) {
        return error;
    }
    ADD_FAILURE() << "no GPUError";
    return GPUError{};
}

class LumaPyramidOnPoCL : public ::testing::Test {
protected:
    // One session serves the whole suite, so tests share its device state; each test must return
    // the buffers it allocates, which upload() and TearDown() take care of.
    static void SetUpTestSuite() { session_ = new test::PoCLSession; }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown() still runs; it then finds
        // no buffers and does not touch the device.
        if (!session_->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    }
    void TearDown() override {
        for (GPUBufferHandle buffer : buffers_) api().freeGPU(buffer);
        buffers_.clear();
    }
    GPUApi& api() { return session_->api(); }
    const GPUKernelLimits& limits() { return *session_->manager().currentKernelLimits(); }

    // Copies the bytes into a new device buffer that belongs to the test. The handle is recorded
    // before the copy, so TearDown() frees it even when a later assertion leaves the test early.
    GPUBufferHandle upload(const std::vector<uint8_t>& bytes) {
        GPUBufferHandle buffer = api().mallocGPU(bytes.size());
        buffers_.push_back(buffer);
        api().memcpyHtoD(bytes.data(), buffer, 0, bytes.size());
        api().synchronize();  // the copy may read the host memory until then
        return buffer;
    }
    std::vector<uint8_t> download(GPUBufferHandle buffer, size_t bytes) {
        std::vector<uint8_t> out(bytes);
        api().memcpyDtoH(buffer, 0, out.data(), bytes);
        // The read may still be under way when memcpyDtoH returns, so `out` must not be looked at
        // or handed back before this.
        api().synchronize();
        return out;
    }

    // Builds the pyramid on the CPU and on the device from the same luma picture and
    // compares every level with its borders.
    void expectPyramidsEqual(const Image& frame) {
        HostPyramid cpu(frame);
        // A failed ASSERT returns from this helper only; the calling loop goes on with its next
        // frame.
        ASSERT_GE(cpu.geometry.levelCount, 1);

        std::vector<GPULumaPlane> device;
        for (int64_t l = 0; l < cpu.geometry.levelCount; ++l) {
            const PaddedPlane& level = cpu.levels[l];
            // Uploaded before the CPU builds anything, so both sides start from the same 0xA5
            // bytes and a sample written on one side only shows up as a difference.
            device.push_back({upload(cpu.memory[l]), cpu.originOffset(l), static_cast<uint32_t>(level.stride),
                              static_cast<uint32_t>(level.width), static_cast<uint32_t>(level.height)});
        }
        // Sized for level 0 and filled with a different byte than the levels, so a result that
        // depended on leftover scratch contents would not match the CPU's.
        const GPUBufferHandle scratch = upload(std::vector<uint8_t>(cpu.memory[0].size(), uint8_t{0x5A}));
        // Level 0 from the frame's planes by the fill of its bit depth.
        std::array<GPUBuffer, 3> planes{};
        const size_t sampleBytes = frame.bitDepth() == ImageBitDepth::UInt8 ? 1 : frame.bitDepth() == ImageBitDepth::UInt16 ? 2 : 4;
        const size_t planeBytes = static_cast<size_t>(frame.width() * frame.height()) * sampleBytes;
        for (int p = 0; p < 3; ++p) {
            // Each plane sits a few samples into its buffer.
            std::vector<uint8_t> bytes(planeBytes + 3 * sampleBytes, 0);
            // The three leading samples stay zero, and the buffer reference below carries the
            // matching offset of 3, counted in samples: 12 bytes for float, 3 for 8 bits.
            std::memcpy(bytes.data() + 3 * sampleBytes, frame.plane(p), planeBytes);
            // The last field is the base-2 logarithm of the sample size: sizes 1, 2 and 4 give 0,
            // 1 and 2.
            planes[p] = GPUBuffer{upload(bytes), 3, static_cast<uint8_t>(std::countr_zero(sampleBytes))};
        }
        switch (frame.bitDepth()) {
            case ImageBitDepth::UInt8: launchLumaFillA(planes, device[0]); break;
            case ImageBitDepth::UInt16: launchLumaFillB(planes, device[0]); break;
            case ImageBitDepth::Float: launchLumaFillC(planes, device[0]); break;
        }
        // Needs level 0 filled by the launch above, since the coarser levels and the details all
        // derive from it.
        buildDeviceDetailPyramid(device, scratch);

        // The CPU's reference is built from the same frame, into the host memory whose earlier
        // contents were uploaded.
        buildLumaPicture(frame, cpu.levels[0]);
        GrowingMemoryStack stack;
        buildDetailPyramid(cpu.span(), stack);
        for (int64_t l = 0; l < cpu.geometry.levelCount; ++l) {
            const std::vector<uint8_t> block = download(device[l].buffer, cpu.memory[l].size());
            EXPECT_EQ(bordersMismatching(cpu.levels[l], block.data(), cpu.originOffset(l)), 0)
                << "level " << l << " of " << frame.width() << " x " << frame.height();
        }
    }

    static test::PoCLSession* session_;
    std::vector<GPUBufferHandle> buffers_;
    brelka::testing::FatalReportRecorder fatal_;
};
test::PoCLSession* LumaPyramidOnPoCL::session_ = nullptr;

struct FrameCase {
    // A level count of 0 means that the case does not check the count.
    int64_t width, height, levels;
};

// 40 x 40 has two levels, 64 x 30 one, 333 x 201 odd sizes on every level, 1920 x 1080 the
// full pyramid of a high-definition frame.
TEST_F(LumaPyramidOnPoCL, DetailPyramidEqualsTheCPUsForEveryDepthAndSize) {
    constexpr FrameCase kCases[] = {{40, 40, 2}, {64, 30, 1}, {333, 201, 0}, {1920, 1080, 0}};
    constexpr ImageBitDepth kDepths[] = {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float};
    uint32_t seed = 3;
    for (const FrameCase& c : kCases) {
        for (ImageBitDepth depth : kDepths) {
            // The seed advances with every frame, so no two combinations of size and depth share
            // their noise.
            const auto frame = texturedFrame(c.width, c.height, depth, seed++);
            if (c.levels != 0) {
                MotionGeometry g;
                setMotionPyramidGeometry(g, *frame, 2, 0, false);
                EXPECT_EQ(g.levelCount, c.levels);
            }
            expectPyramidsEqual(*frame);
        }
    }
}

// The block means of every level, measured on the device into whole-pyramid arrays, equal
// the CPU's level-0 means and their coarser averages bit for bit (float frames with NaN,
// negatives and values above the scale included); the block noise read from the scrambled
// tables equals the CPU's formula over the CPU's means bit for bit.
TEST_F(LumaPyramidOnPoCL, BlockMeansAndNoiseEqualTheCPUsOnEveryLevel) {
    constexpr FrameCase kCases[] = {{40, 40, 2}, {64, 30, 1}, {333, 201, 0}, {1920, 1080, 0}};
    constexpr ImageBitDepth kDepths[] = {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float};
    uint32_t seed = 40;
    for (const FrameCase& c : kCases) {
        for (ImageBitDepth depth : kDepths) {
            SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " depth " << int(depth));
            const auto frame = texturedFrame(c.width, c.height, depth, seed++);
            MotionGeometry g;
            setMotionPyramidGeometry(g, *frame, 2, 0, false);
            const size_t levels = static_cast<size_t>(g.levelCount);
            const std::span<const int64_t> bx(g.blocksX.data(), levels), by(g.blocksY.data(), levels);
            // Holds one start per level and then the total length, so starts.back() sizes an array
            // for the whole pyramid.
            const std::vector<uint64_t> starts = blockMeanStarts(bx, by);

            // The CPU's means, level by level.
            std::array<std::vector<float>, 3> cpu;
            // Levels are rounded up to 4 floats; the unused floats between them keep this zero and
            // are not compared later.
            for (auto& plane : cpu) plane.assign(static_cast<size_t>(starts.back()), 0.0f);
            measureBlockMeans(*frame, bx[0], by[0], cpu[0].data(), cpu[1].data(), cpu[2].data());
            // Each level is averaged from the one before it, so the levels must be made in rising
            // order, after the measured means of level 0.
            for (size_t l = 1; l < levels; ++l)
                for (auto& plane : cpu)
                    averageBlockMeans(plane.data() + starts[l - 1], bx[l - 1], by[l - 1], plane.data() + starts[l],
                                      bx[l], by[l]);

            const size_t sampleBytes = depth == ImageBitDepth::UInt8 ? 1 : depth == ImageBitDepth::UInt16 ? 2 : 4;
            const size_t planeBytes = static_cast<size_t>(c.width * c.height) * sampleBytes;
            // Per level: random variances, plane weights of the level's noise (the last level's
            // weights are all zero, which gives no noise).
            std::mt19937 random(seed);
            std::uniform_real_distribution<float> variance(0.0f, 40.0f);
            std::vector<MotionNoiseTables> tables(levels);
            for (size_t l = 0; l < levels; ++l) {
                for (auto& t : tables[l].variance)
                    for (float& v : t) v = variance(random);
                const float s = 1.5f + static_cast<float>(l);
                // With a single level the weights stay non-zero, so the 64 x 30 frame still tests
                // real noise. At level 0, s is 1.5 and the weights are 0.140625, 0.5625 and
                // 0.140625.
                tables[l].weight = l + 1 == levels && levels > 1 ? std::array<float, 3>{}
                                                                 : std::array<float, 3>{s * s * 0.0625f, s * s * 0.25f,
                                                                                        s * s * 0.0625f};
            }
            std::vector<float> cpuNoise(static_cast<size_t>(starts.back()), 0.0f);
            for (size_t l = 0; l < levels; ++l) {
                // Turns a mean into a table index from 0 to 256. The negated comparison sends NaN
                // to 0 along with the negatives, and the upper test comes before the conversion to
                // int, which could not hold huge values. Under the default rounding mode halves go
                // to even: 2.5 gives 2 and 3.5 gives 4.
                const auto index = [](float m) {
                    return !(m >= 0.0f) ? 0 : m >= 256.0f ? 256 : static_cast<int>(std::nearbyint(m));
                };
                const auto& w = tables[l].weight;
                // Float addition depends on its order and the results are compared bit for bit, so
                // the order 2, 1, 0 here and the order 2, 0, 1 of the numerator must be kept.
                const float denominator = w[2] + w[1] + w[0];
                for (int64_t i = 0; i < bx[l] * by[l]; ++i) {
                    const size_t k = starts[l] + static_cast<size_t>(i);
                    const float numerator = w[2] * tables[l].variance[2][index(cpu[2][k])] +
                                            w[0] * tables[l].variance[0][index(cpu[0][k])] +
                                            w[1] * tables[l].variance[1][index(cpu[1][k])];
                    // A level whose weights are all zero takes the 0 branch, which avoids a
                    // division of zero by zero.
                    cpuNoise[k] = denominator > 0.0f ? std::sqrt(std::max(numerator, 0.0f) / denominator) : 0.0f;
                }
            }
            const std::vector<uint32_t> packed = packMotionNoiseTables(tables);
            std::vector<uint8_t> packedBytes(packed.size() * 4 + 8, 0);
            // The tables start 8 bytes into the buffer, the 2 words of 4 bytes given as the offset
            // in the buffer reference below.
            std::memcpy(packedBytes.data() + 8, packed.data(), packed.size() * 4);
            const GPUBuffer tableBuffer{upload(packedBytes), 2, 2};
            const GPUBuffer noiseBuffer{upload(std::vector<uint8_t>((starts.back() + 4) * 4, uint8_t{0xA5})), 4, 2};

            std::array<GPUBuffer, 3> planes{}, means{};
            for (int p = 0; p < 3; ++p) {
                std::vector<uint8_t> bytes(planeBytes + 5 * sampleBytes, 0);
                std::memcpy(bytes.data() + 5 * sampleBytes, frame->plane(p), planeBytes);
                planes[p] = GPUBuffer{upload(bytes), 5, static_cast<uint8_t>(std::countr_zero(sampleBytes))};
                // The arrays start 4 floats into their buffers; unwritten floats are 0xA5 bytes.
                means[p] = GPUBuffer{upload(std::vector<uint8_t>((starts.back() + 4) * 4, uint8_t{0xA5})), 4, 2};
            }
            // One call fills the means of three planes and the noise for all levels, so the
            // uploads of planes, tables and output arrays must all come before it.
            measureDeviceBlockNoise(planes, static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height),
                                    static_cast<uint32_t>(c.width), bx, by, means, noiseBuffer, tableBuffer);
            for (int p = 0; p < 3; ++p) {
                const std::vector<uint8_t> bytes = download(means[p].buffer, (starts.back() + 4) * 4);
                for (size_t l = 0; l < levels; ++l) {
                    int64_t mismatches = 0;
                    for (int64_t i = 0; i < bx[l] * by[l]; ++i) {
                        // Compares bit patterns instead of floats: a float comparison would call
                        // two equal NaNs different and would accept -0 for +0.
                        uint32_t device = 0, host = 0;
                        // Skips the 4 floats ahead of the array, then the earlier levels, as the
                        // upload laid them out; the host array has no such lead.
                        std::memcpy(&device, bytes.data() + (4 + starts[l] + i) * 4, 4);
                        std::memcpy(&host, cpu[p].data() + starts[l] + i, 4);
                        if (device != host) ++mismatches;
                    }
                    EXPECT_EQ(mismatches, 0) << "plane " << p << " level " << l;
                }
            }
            // The noise array has the same layout as the means and is checked the same way, with
            // the lead of 4 floats.
            const std::vector<uint8_t> noiseBytes = download(noiseBuffer.buffer, (starts.back() + 4) * 4);
            for (size_t l = 0; l < levels; ++l) {
                int64_t mismatches = 0;
                for (int64_t i = 0; i < bx[l] * by[l]; ++i) {
                    uint32_t device = 0, host = 0;
                    std::memcpy(&device, noiseBytes.data() + (4 + starts[l] + i) * 4, 4);
                    std::memcpy(&host, cpuNoise.data() + starts[l] + i, 4);
                    if (device != host) ++mismatches;
                }
                EXPECT_EQ(mismatches, 0) << "noise, level " << l;
            }
        }
    }
}

TEST(LumaLaunchRules, GroupsAndGrids) {
    // n below the limit: one group of n threads.
    GPULaunchDimensions d = lumaHalveDimensions(20, 15, 256);
    EXPECT_EQ(d.local, (GPULaunchSize{20, 1, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{1, 15, 1}));
    // 960 is above the limit of 256, so the groups take 256 threads each and 4 of them cover 1024,
    // the last one partly outside the row.
    d = lumaHalveDimensions(960, 540, 256);
    EXPECT_EQ(d.local.x, 256);
    EXPECT_EQ(d.groups, (GPULaunchSize{4, 540, 1}));

    // The row mean's group is raised to (2r + t + 1) / 2 where that is larger.
    struct Blur {
        uint64_t width, limit;
        uint32_t radius;
        int32_t group, grid;
    };
    // Here t is the smaller of width and limit. Width 5 with radius 8 gives (16 + 5 + 1) / 2 = 11
    // threads; width 10 with limit 4 gives 21 / 2 = 10, above the limit passed in. At width 1920
    // the formula gives only 264, so the group stays at 512 and 4 groups cover the row.
    for (const Blur& b : {Blur{5, 512, 8, 11, 1}, Blur{16, 512, 8, 16, 1}, Blur{17, 512, 8, 17, 1},
                          Blur{10, 4, 8, 10, 1}, Blur{1920, 512, 8, 512, 4}, Blur{40, 512, 1, 40, 1}}) {
        d = lumaBlurDimensions(b.width, 7, b.limit, b.radius);
        EXPECT_EQ(d.local.x, b.group) << b.width << " / " << b.limit;
        EXPECT_EQ(d.groups.x, b.grid) << b.width << " / " << b.limit;
        EXPECT_EQ(d.groups.y, 7);
        // Whatever group size is chosen, the launch must reach the last sample of the row.
        EXPECT_GE(int64_t{d.local.x} * d.groups.x, static_cast<int64_t>(b.width));
    }

    // The side mirroring spans (2c, h + 2c) with groups inside the limit.
    d = lumaMirrorColumnsDimensions(30, 8, 256);
    // Both sides of 8 columns make 16, which leaves 256 / 16 = 16 rows per group; the 30 + 16 = 46
    // rows then need 3 groups.
    EXPECT_EQ(d.local, (GPULaunchSize{16, 16, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{1, 3, 1}));
    // With a limit of 4096 a group takes 256 rows, and 1096 rows have to be covered.
    d = lumaMirrorColumnsDimensions(1080, 8, 4096);
    EXPECT_EQ(d.local.x * d.local.y, 16 * 256);
    EXPECT_GE(int64_t{d.local.y} * d.groups.y, 1080 + 16);

    // Detail tiles: a group row per 16 rows.
    d = lumaTileDimensions(333, 201, 128, 16);
    // Three groups of 128 cover 384 of the 333 columns, and 13 group rows of 16 cover 208 of the
    // 201 rows; the surplus falls outside the picture.
    EXPECT_EQ(d.local, (GPULaunchSize{128, 1, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{3, 13, 1}));

    // Block means: sixteen work items per block, at most 16 blocks per group, three planes.
    d = coreKernelADimensions(3);
    EXPECT_EQ(d.local, (GPULaunchSize{48, 1, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{1, 3, 1}));
    // 120 * 68 = 8160 blocks at 16 per group make 510 groups of 16 * 16 = 256 work items, repeated
    // for each of the three planes.
    d = coreKernelADimensions(120 * 68);
    EXPECT_EQ(d.local, (GPULaunchSize{256, 1, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{510, 3, 1}));
    // Coarser means over the coarse blocks, within the kernel's limit.
    d = coreKernelFDimensions(3, 2, 4096);
    EXPECT_EQ(d.local, (GPULaunchSize{3, 2, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{1, 1, 1}));
    // A row of 60 blocks fits the limit of 256 four times (240 work items), so the 34 rows need 9
    // groups.
    d = coreKernelFDimensions(60, 34, 256);
    EXPECT_EQ(d.local, (GPULaunchSize{60, 4, 1}));
    EXPECT_EQ(d.groups, (GPULaunchSize{1, 9, 1}));

    // Whole-pyramid arrays: each level rounded up to 4 floats.
    const int64_t bx[] = {5, 3, 2}, by[] = {3, 2, 1};
    // The levels hold 15, 6 and 2 blocks, rounded up to 16, 8 and 4; the running sums are the
    // starts, and the final 28 is the total.
    EXPECT_EQ(blockMeanStarts(bx, by), (std::vector<uint64_t>{0, 16, 24, 28}));
}

TEST_F(LumaPyramidOnPoCL, LimitsAndArgumentCounts) {
    EXPECT_EQ(limits().entry(GPUKernelLimits::kLumaTileRowsEntry), 16u);
    EXPECT_LE(limits().entry(GPUKernelLimits::kLumaTileEntry), 128u);
    EXPECT_LE(limits().entry(GPUKernelLimits::kLumaBlurEntry), 512u);
    for (int entry : {GPUKernelLimits::kLumaHalveEntry, GPUKernelLimits::kLumaBlurEntry,
                      GPUKernelLimits::kLumaMirrorRowsEntry, GPUKernelLimits::kLumaMirrorColumnsEntry,
                      GPUKernelLimits::kLumaTileEntry})
        EXPECT_GT(limits().entry(entry), 0u) << entry;

    // The set's argument counts of every slot built.
    const std::map<int, int> expected = {{9, 8},   {18, 8},  {19, 6},  {24, 6},  {26, 9},  {21, 16}, {4, 14},
                                          {6, 29},  {23, 29}, {27, 29}, {29, 29}, {2, 24},  {20, 27}, {22, 24}, {13, 11}, {28, 5}, {11, 6},
                                          {15, 7},  {25, 7},  {14, 43}, {8, 52},  {17, 37}, {5, 27}};
    // The casts reach the concrete set behind the interface; kernel() and workGroupSizes() are
    // needed below, so a failed cast ends the test.
    const auto* set = dynamic_cast<const GPUSupportKernelsOpenCL*>(&supportKernelSets().current("test"));
    ASSERT_NE(set, nullptr);
    EXPECT_NE(dynamic_cast<const GPUSupportKernelsOpenCLAddr64Wf64*>(set), nullptr);
    const platform::opencl::OpenCLFunctions& cl = *platform::opencl::openCLFunctions();
    for (const GPUSupportKernelSlot& slot : kGPUSupportKernelSlots) {
        SCOPED_TRACE(slot.slot);
        // at() throws for a slot that has no entry in `expected`, so a slot added to the table
        // fails the test until its count is entered here.
        EXPECT_EQ(slot.argumentCount, expected.at(slot.slot));
        EXPECT_EQ(std::strlen(slot.operation), 10u);
        cl_uint arguments = 0;
        // Asks the OpenCL driver for the built kernel's own count, which ties the slot table to
        // the program source and not just to the list above.
        ASSERT_EQ(cl.clGetKernelInfo(set->kernel(slot.position()), CL_KERNEL_NUM_ARGS, sizeof arguments,
                                     &arguments, nullptr),
                  CL_SUCCESS);
        EXPECT_EQ(arguments, slot.argumentCount);
        EXPECT_GT(set->workGroupSizes()[slot.position()], 0u);
    }
    EXPECT_EQ(set->kernelCount(), kGPUSupportKernelCount);
    // Slots without a kernel (3, 7 and 16 among them) report no work-group size.
    for (int slot = 2; slot <= 29; ++slot) {
        // The size array starts at slot 2, hence the index slot - 2 for slots 2 to 29.
        if (gpuSupportKernelSlot(slot) == nullptr) {
            EXPECT_EQ(set->workGroupSizes()[slot - 2], 0u) << slot;
        }
    }

    // Set B's luma fills: 11 arguments each, and their capped limit.
    const auto* filter = dynamic_cast<const GPUFilterKernelsOpenCL*>(&filterKernelSets().current("test"));
    ASSERT_NE(filter, nullptr);
    for (const GPUFilterKernelSlot& slot : kGPUFilterKernelSlots) {
        // Only these three slots are luma fills; the set's other kernels are passed over.
        if (slot.slot != 33 && slot.slot != 26 && slot.slot != 62) continue;
        SCOPED_TRACE(slot.slot);
        cl_uint arguments = 0;
        ASSERT_EQ(cl.clGetKernelInfo(filter->kernel(slot.kernelPosition), CL_KERNEL_NUM_ARGS, sizeof arguments,
                                     &arguments, nullptr),
                  CL_SUCCESS);
        EXPECT_EQ(arguments, 11u);
        EXPECT_EQ(slot.argumentCount, 11u);
    }
    EXPECT_GT(limits().entry(GPUKernelLimits::kLumaFillEntry), 0u);
    EXPECT_LE(limits().entry(GPUKernelLimits::kLumaFillEntry), GPUKernelLimits::kFilterCap);
}

// The kernels enqueued while a recording table is installed, with their queues.
struct EnqueueRecord {
    const platform::opencl::OpenCLFunctions* real = nullptr;
    std::vector<std::pair<cl_command_queue, cl_kernel>> launches;
};
// The OpenCL entry has no parameter for user data, so the replacement function finds its record
// through this pointer. It must be set for as long as the recording table is installed.
EnqueueRecord* enqueueRecord = nullptr;

cl_int CL_API_CALL recordingEnqueue(cl_command_queue queue, cl_kernel kernel, cl_uint dimensions,
                                    const size_t* offsets, const size_t* global, const size_t* local,
                                    cl_uint waits, const cl_event* waitList, cl_event* event) {
    // Notes the launch before passing it on unchanged, so the kernels really run and a launch the
    // driver rejects is recorded as well.
    enqueueRecord->launches.emplace_back(queue, kernel);
    return enqueueRecord->real->clEnqueueNDRangeKernel(queue, kernel, dimensions, offsets, global, local, waits,
                                                       waitList, event);
}

// The normalisation of a compensated plane on the variant-3 leaf: slots 13, 28 and 11, in
// that order, on the calling thread's one queue; with the reciprocals made already, 11 alone.
TEST_F(LumaPyramidOnPoCL, TheNormalisationLaunchesSlots13And28And11InOrderOnOneQueue) {
    const auto* set = dynamic_cast<const GPUSupportKernelsOpenCLAddr64Wf64*>(&supportKernelSets().current("test"));
    ASSERT_NE(set, nullptr);
    constexpr uint32_t kWidth = 40, kHeight = 24;
    const GPUBufferHandle output = upload(std::vector<uint8_t>(kWidth * kHeight, 0));
    // The blend buffer takes 8 bytes for each sample of the plane, against 1 byte in the output.
    const GPUBufferHandle blend = upload(std::vector<uint8_t>(kWidth * kHeight * 8, 0));
    GPUCompensatedPlane plane;
    plane.output = output;
    plane.blend = blend;
    plane.width = kWidth;
    plane.height = kHeight;
    plane.blocksX = 3;
    plane.blocksY = 2;

    EnqueueRecord record;
    record.real = platform::opencl::openCLFunctions();
    // A copy of the full table with one entry replaced; the other calls go straight to the real
    // functions. The copy and the record are locals, so the table must be uninstalled before the
    // test returns.
    platform::opencl::OpenCLFunctions recording = *record.real;
    recording.clEnqueueNDRangeKernel = &recordingEnqueue;
    enqueueRecord = &record;
    const platform::opencl::OpenCLFunctions* previous = platform::opencl::installOpenCLFunctions(&recording);
    launchCoreKernelK(plane);
    launchCoreKernelK(plane, /*reciprocalsReady=*/true);  // a later plane: slot 11 alone
    api().synchronize();
    // The old table goes back before the pointer is cleared; the other way round, a launch in
    // between would go through a null record.
    platform::opencl::installOpenCLFunctions(previous);
    enqueueRecord = nullptr;

    // Three launches from the first call and one from the second; the count must hold before the
    // loop indexes the list.
    ASSERT_EQ(record.launches.size(), 4u);
    const cl_command_queue queue = getCurrentOpenCLQueue(api());
    int k = 0;
    for (int slot : {13, 28, 11, 11}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(record.launches[k].second, set->kernel(gpuSupportKernelSlot(slot)->position()));
        EXPECT_EQ(record.launches[k].first, queue);
        ++k;
    }
}

TEST_F(LumaPyramidOnPoCL, LaunchFailureNamesTheOperation) {
    const GPUBufferHandle plane = upload(std::vector<uint8_t>(64 * 40, 0));
    const GPUBufferHandle means = upload(std::vector<uint8_t>(64 * 40, 0));
    // The origin lies 8 rows and 8 columns into the block: 8 * 64 + 8 = 520. With the border of 8,
    // the picture of 40 x 20 spans 56 of the 64 columns and 36 of the 40 rows.
    const GPULumaPlane level{plane, 8 * 64 + 8, 64, 40, 20};
    OpenCLFaultInjector injector(*platform::opencl::openCLFunctions());
    injector.failCall(OpenCLEntry::clEnqueueNDRangeKernel, CL_OUT_OF_RESOURCES);
    const GPUError mirror = caught([&] { launchLumaPyramidPass(level, 8); });
    EXPECT_EQ(mirror.code, CL_OUT_OF_RESOURCES);
    // The detail tells the failing step apart: "E" for the launch itself, "A" with a number for
    // the argument of that index.
    EXPECT_STREQ(mirror.detail, "E");
    EXPECT_STREQ(mirror.operation, "vVagqKdoCi");
    // Argument 3 of the row means is its second buffer's offset.
    injector.failCall(OpenCLEntry::clSetKernelArg, CL_INVALID_ARG_VALUE, 4);
    GPULumaPlane rowMeans = level;
    rowMeans.buffer = means;
    const GPUError blur = caught([&] { launchLumaBlur(rowMeans, level, 8); });
    EXPECT_STREQ(blur.detail, "A3");
    EXPECT_STREQ(blur.operation, "vvcf4HwG06");
    // Still 1, from the mirroring: the blur gave up while setting its arguments and never reached
    // its launch.
    EXPECT_EQ(injector.calls(OpenCLEntry::clEnqueueNDRangeKernel), 1);
    // Argument 3 of the column mirroring (slot 24): the fourth argument set in the pass's
    // second launch, after the row mirroring's six.
    injector.failCall(OpenCLEntry::clSetKernelArg, CL_INVALID_ARG_VALUE, 6 + 4);
    // The row mirroring has to succeed first, so the error must carry the second launch's
    // operation name and not the first's.
    const GPUError columns = caught([&] { launchLumaPyramidPass(level, 8); });
    EXPECT_STREQ(columns.detail, "A3");
    EXPECT_STREQ(columns.operation, "v73Vo6WO2J");
}

// A grid rebalanced by balanceLargeGrid, launched with its multiplier in the groups' second
// component, reaches every work item of the original grid exactly once: a test kernel counts
// the visits of each item with an atomic increment.
TEST_F(LumaPyramidOnPoCL, ARebalancedGridReachesEveryItemOnce) {
    // Folds the second local dimension back into the group number: with a multiplier of 2, group
    // 34,999 and second local index 1 give original group 69,999. The test i < n drops the items
    // that rounding the grid up adds beyond the original.
    const char* kSource = R"(
        __kernel void count_items(__global uint* hits, uint n) {
            const size_t group = get_group_id(0) * get_local_size(1) + get_local_id(1);
            const size_t i = group * get_local_size(0) + get_local_id(0);
            if (i < n) atomic_inc(&hits[i]);
        })";
    const platform::opencl::OpenCLFunctions& cl = *platform::opencl::openCLFunctions();
    const cl_context context = getCurrentOpenCLContext(api());
    const cl_command_queue queue = getCurrentOpenCLQueue(api());
    cl_device_id deviceId = nullptr;
    // The program must be built for the device behind the session's own queue, since that queue
    // runs the kernel.
    ASSERT_EQ(cl.clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof deviceId, &deviceId, nullptr), CL_SUCCESS);
    const size_t length = std::strlen(kSource);
    cl_int status = CL_SUCCESS;
    cl_program program = cl.clCreateProgramWithSource(context, 1, &kSource, &length, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    // Without a callback the build finishes before the call returns, so the kernel can be created
    // right after.
    ASSERT_EQ(cl.clBuildProgram(program, 1, &deviceId, "-cl-std=CL1.2", nullptr, nullptr), CL_SUCCESS);
    cl_kernel kernel = cl.clCreateKernel(program, "count_items", &status);
    ASSERT_EQ(status, CL_SUCCESS);

    struct Case {
        uint64_t groups;
        int32_t threads;
        int32_t multiplier;
    };
    // The multiplier doubles until the groups fit 65,535. 65,535 itself needs none, 70,000 halves
    // to 35,000, and 131,071 halves to 65,536, one too many, so it needs 4. 1,000,000 needs 16,
    // which gives 62,500 groups; 8 would leave 125,000.
    for (const Case& c : {Case{65'535, 2, 1}, Case{70'000, 4, 2}, Case{131'071, 2, 4}, Case{200'001, 1, 4},
                          Case{1'000'000, 1, 16}}) {
        SCOPED_TRACE(c.groups);
        const GPULaunchDimensions d = balanceLargeGrid(c.groups, GPULaunchSize{c.threads, 1, 1});
        EXPECT_EQ(d.local.y, c.multiplier);
        EXPECT_LE(d.groups.x, 65'535);
        // The number of work items in the original grid, before balancing; it sizes the counters
        // and bounds the kernel's writes.
        const uint32_t n = static_cast<uint32_t>(c.groups * static_cast<uint64_t>(c.threads));
        const GPUBufferHandle hits = upload(std::vector<uint8_t>(size_t{n} * 4, 0));
        cl_mem memory = static_cast<cl_mem>(hits);
        ASSERT_EQ(cl.clSetKernelArg(kernel, 0, sizeof memory, &memory), CL_SUCCESS);
        ASSERT_EQ(cl.clSetKernelArg(kernel, 1, sizeof n, &n), CL_SUCCESS);
        const size_t local[3] = {size_t(d.local.x), size_t(d.local.y), size_t(d.local.z)};
        // OpenCL takes the global size in work items, not groups, so each group count is
        // multiplied by its local size.
        const size_t global[3] = {size_t(d.groups.x) * local[0], size_t(d.groups.y) * local[1],
                                  size_t(d.groups.z) * local[2]};
        ASSERT_EQ(cl.clEnqueueNDRangeKernel(queue, kernel, 3, nullptr, global, local, 0, nullptr, nullptr),
                  CL_SUCCESS);
        // download() also waits for the kernel, which was launched without an event to wait on.
        const std::vector<uint8_t> bytes = download(hits, size_t{n} * 4);
        std::vector<uint32_t> counts(n);
        std::memcpy(counts.data(), bytes.data(), bytes.size());
        // A missed item leaves 0 and a repeated one at least 2; either lowers the number of ones
        // below n.
        EXPECT_EQ(std::count(counts.begin(), counts.end(), 1u), static_cast<std::ptrdiff_t>(n));
    }
    cl.clReleaseKernel(kernel);
    cl.clReleaseProgram(program);
}

}  // namespace
}  // namespace brelka
