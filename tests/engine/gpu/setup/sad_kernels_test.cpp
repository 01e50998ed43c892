// Kernel set A on the machine's OpenCL device: the block SADs against the CPU stage's
// candidate search, the pattern mean against the CPU removal's estimate, the constant
// upload, the argument counts and launch failures.
#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/block_matching/sad_filter_statics.h"
#include "engine/filter/planes/padded_plane.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_sad_kernels.h"
#include "engine/gpu/gpu_sad_launchers.h"
#include "engine/gpu/opencl/gpu_filter_kernels_opencl.h"
#include "engine/gpu/opencl/gpu_opencl_api.h"
#include "engine/gpu/opencl/gpu_plane_kernels_opencl.h"
#include "engine/gpu/opencl/gpu_sad_kernels_opencl.h"
#include "engine/kernels/motion_kernels.h"
#include "engine/kernels/plane_kernels.h"
#include "platform/opencl/opencl_fault_injector.h"
#include "support/fatal_report_recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace brelka {
namespace {

using platform::opencl::OpenCLEntry;
using platform::opencl::OpenCLFaultInjector;

// Runs the SAD kernels on the device and holds their output to CPU results computed from the same
// input: the block SADs, the spread selection that reads those SADs, and the pattern mean that
// reads its displacements from constant buffer 0. These tests upload inputs, launch, then
// download; some outputs are prefilled so that untouched words can be told apart. The later tests
// cover constant uploads, argument counts, launch errors and context creation, where caught turns
// an expected GPUError into a value and records a test failure if none is thrown.
GPUError caught(const std::function<void()>& action) {
    try {
        action();
    } catch (const GPUError& error) {
        return error;
    }
    ADD_FAILURE() << "no GPUError";
    return GPUError{};
}

// One launch as the observer reports it, kept so that slot, group counts and local size can be
// checked after the launch returns.
struct LaunchRecord {
    int slot;
    GPULaunchSize groups;
    GPULaunchSize local;
};

// The session lasts for the suite, while buffers_ belongs to one test. TearDown also runs after a
// skip in SetUp; buffers_ is empty then, so it makes no API call.
class SADKernelsOnPoCL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new test::PoCLSession; }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    }
    void TearDown() override {
        for (GPUBufferHandle buffer : buffers_) api().freeGPU(buffer);
        buffers_.clear();
    }

    GPUApi& api() { return session_->api(); }
    GPUSADKernels& set() { return sadKernelSets().current("test"); }

    // Records the handle before the copy, so that TearDown frees the buffer even if the copy
    // throws. The wait at the end lets a caller pass memory that does not outlive the call.
    GPUBufferHandle upload(const void* data, size_t bytes) {
        GPUBufferHandle buffer = api().mallocGPU(bytes);
        buffers_.push_back(buffer);
        api().memcpyHtoD(data, buffer, 0, bytes);
        api().synchronize();
        return buffer;
    }
    // The offset counts elements of T, not bytes. The copy starts at the beginning of the buffer
    // and the leading elements are dropped afterwards: offset 3 with 851 floats reads 854 and
    // returns the last 851. The first synchronize waits for launched kernels, the second for the
    // copy.
    template <class T>
    std::vector<T> download(GPUBufferHandle buffer, size_t offset, size_t n) {
        std::vector<T> all(offset + n);
        api().synchronize();
        api().memcpyDtoH(buffer, 0, all.data(), all.size() * sizeof(T));
        api().synchronize();
        return std::vector<T>(all.begin() + static_cast<long>(offset), all.end());
    }

    static test::PoCLSession* session_;
    std::vector<GPUBufferHandle> buffers_;
    brelka::testing::FatalReportRecorder fatal_;
};
test::PoCLSession* SADKernelsOnPoCL::session_ = nullptr;

// Textured 8-bit planes (a repeated motif plus noise, borders included) for both passes'
// block sizes, against SADFilter::candidateSADs over the pass's near list.
TEST_F(SADKernelsOnPoCL, BlockSADsMatchTheCPUCandidateSearch) {
    const MotionKernelTable& k = motionKernels();
    struct Size {
        int64_t width, height;
    };
    for (const Size size : {Size{64, 48}, Size{37, 23}}) {
        for (int pass = 0; pass < 2; ++pass) {
            const SADPassParams& params = kSADPassParams[static_cast<size_t>(pass)];
            const SADDirectionalSet& statics = *sadFilterStatics().passSet[static_cast<size_t>(params.setIndex)];
            const int64_t n = params.blockSize, border = params.border();
            SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << " n " << n);
            PaddedPlane plane;
            plane.setGeometry(size.width, size.height, border, 1, 32);
            std::vector<uint8_t> block(static_cast<size_t>(plane.sizeBytes));
            plane.attach(block.data());
            std::mt19937 engine(static_cast<uint32_t>(7 + pass));
            std::uniform_int_distribution<int> noise(0, 40);
            // The fill covers the borders too, since displaced blocks near the edge read them.
            // Byte 100 gets 4 * 23 + 1 * 11 = 103 plus noise; the largest sum is 161 + 44 + 40 =
            // 245, so the mask drops nothing.
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<uint8_t>(((i % 8) * 23 + (i / 97) % 5 * 11 + noise(engine)) & 0xFF);

            const GPUBufferHandle devicePlane = upload(block.data(), block.size());
            // Distance from the start of the allocation to the frame's first pixel. The device
            // buffer begins with the border, so the kernel needs this offset to find the frame.
            const int64_t originOffset = plane.origin - plane.memory;
            const std::vector<int32_t> table(statics.nearBuffer.get(), statics.nearBuffer.get() + 2 * statics.capacity);
            const GPUBufferHandle deviceTable = upload(table.data(), table.size() * 4);
            const SADBlockGrid grid(params, size.width, size.height);
            // Three spare words per block follow the list's results. They keep the sentinel unless
            // the kernel writes past nearCount or takes a wrong step between blocks.
            const int64_t stride = statics.nearCount + 3;
            std::vector<uint32_t> sentinel(static_cast<size_t>(grid.count() * stride), 0xDEADBEEFu);
            const GPUBufferHandle sads = upload(sentinel.data(), sentinel.size() * 4);

            std::vector<LaunchRecord> launches;
            // The lambda holds launches by reference, a local of this loop body, so the previous
            // observer must be back in place before the body ends.
            GPULaunchObserver previous = setGPUSADLaunchObserver(
                [&](int slot, const GPULaunchSize& g, const GPULaunchSize& l) { launches.push_back({slot, g, l}); });
            launchSADKernel6(GPUBuffer{devicePlane, originOffset, 0}, GPUBuffer{sads, 0, 2},
                             GPUBuffer{deviceTable, 0, 2}, size.width, static_cast<uint32_t>(size.height),
                             static_cast<uint32_t>(n), plane.stride, stride,
                             static_cast<uint32_t>(statics.nearCount), static_cast<uint32_t>(statics.capacity));
            setGPUSADLaunchObserver(std::move(previous));
            ASSERT_EQ(launches.size(), 1u);
            EXPECT_EQ(launches[0].slot, n == 16 ? 9 : 10);
            EXPECT_EQ(launches[0].groups, (GPULaunchSize{static_cast<int32_t>(grid.columns),
                                                         static_cast<int32_t>(grid.rows), 1}));
            EXPECT_EQ(launches[0].local, (GPULaunchSize{128, 1, 1}));

            const std::vector<uint32_t> device = download<uint32_t>(sads, 0, sentinel.size());
            std::vector<uint32_t> expected(static_cast<size_t>(statics.nearCount));
            int64_t unmeasured = 0;
            for (int64_t by = 0; by < grid.rows; ++by) {
                for (int64_t bx = 0; bx < grid.columns; ++bx) {
                    SADFilter::candidateSADs(plane, grid.x0(bx), grid.y0(by),
                                             {params.dirRadius, n, border, k.*params.sad, k.*params.sadPair},
                                             statics.nearList(), expected.data());
                    // Results lie block after block, along a row of blocks first, each block
                    // stride words long. In a grid of 8 columns, block (2, 1) would start at word
                    // 10 * stride.
                    const size_t base = static_cast<size_t>((by * grid.columns + bx) * stride);
                    for (size_t i = 0; i < expected.size(); ++i) {
                        ASSERT_EQ(device[base + i], expected[i]) << "block " << bx << "," << by << " entry " << i;
                        unmeasured += expected[i] == kSADUnmeasured;
                    }
                    for (size_t i = expected.size(); i < static_cast<size_t>(stride); ++i) {
                        EXPECT_EQ(device[base + i], 0xDEADBEEFu);  // past the list: untouched
                    }
                }
            }
            EXPECT_GT(unmeasured, 0);  // the edge blocks have candidates out of range
        }
    }
}

// The spread search's selection on the device against SADFilter::selectSpread: the far
// list's SADs of both passes on a textured plane, then the K smallest and the sums.
TEST_F(SADKernelsOnPoCL, SpreadSelectionMatchesTheCPU) {
    const MotionKernelTable& k = motionKernels();
    const int64_t w = 64, h = 48;
    for (int pass = 0; pass < 2; ++pass) {
        const SADPassParams& params = kSADPassParams[static_cast<size_t>(pass)];
        const SADDirectionalSet& statics = *sadFilterStatics().passSet[static_cast<size_t>(params.setIndex)];
        const int64_t n = params.blockSize, border = params.border();
        SCOPED_TRACE(n);
        PaddedPlane plane;
        plane.setGeometry(w, h, border, 1, 32);
        std::vector<uint8_t> block(static_cast<size_t>(plane.sizeBytes));
        plane.attach(block.data());
        std::mt19937 engine(static_cast<uint32_t>(17 + pass));
        std::uniform_int_distribution<int> noise(0, 60);
        // Unlike the fill in the test above, this one can pass 255: 7 * 29 + 60 = 263 is stored as
        // 7.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(((i % 8) * 29 + noise(engine)) & 0xFF);
        const SADBlockGrid grid(params, w, h);
        const int64_t count = statics.farCount, stride = count;
        const GPUBufferHandle devicePlane = upload(block.data(), block.size());
        const std::vector<int32_t> table(statics.farBuffer.get(), statics.farBuffer.get() + 2 * statics.capacity);
        const GPUBufferHandle deviceTable = upload(table.data(), table.size() * 4);
        std::vector<uint32_t> zero(static_cast<size_t>(grid.count() * stride));
        const GPUBufferHandle sads = upload(zero.data(), zero.size() * 4);
        // Two signed bytes, dx then dy, per entry, with room for kSADListLength entries per block.
        // The 0xAA fill marks the entries past K that the kernel must leave alone.
        const size_t listBytes = static_cast<size_t>(grid.count() * kSADListLength * 2);
        std::vector<uint8_t> listInit(listBytes, 0xAA);
        const GPUBufferHandle lists = upload(listInit.data(), listInit.size());
        // Filled with 7, so that a sum left unwritten does not pass for a computed zero.
        std::vector<uint64_t> sumInit(static_cast<size_t>(2 * grid.count()), 7);
        const GPUBufferHandle sums = upload(sumInit.data(), sumInit.size() * 8);

        // This launch must come first, because kernel 7 selects from the SADs it writes. The CPU
        // side below takes the same two steps, candidateSADs and then selectSpread.
        launchSADKernel6(GPUBuffer{devicePlane, plane.origin - plane.memory, 0}, GPUBuffer{sads, 0, 2},
                         GPUBuffer{deviceTable, 0, 2}, w, h, static_cast<uint32_t>(n), plane.stride, stride,
                         static_cast<uint32_t>(count), static_cast<uint32_t>(statics.capacity));
        // K is one less than spreadCount, so a spreadCount of 8 would give 7 entries. Device and
        // CPU get the same K and M.
        const uint32_t K = static_cast<uint32_t>(params.spreadCount - 1), M = static_cast<uint32_t>(params.worstCount);
        launchSADKernel7(GPUBuffer{sads, 0, 2}, GPUBuffer{lists, 0, 0}, GPUBuffer{sums, 0, 3},
                         GPUBuffer{deviceTable, 0, 2}, static_cast<uint64_t>(grid.count()),
                         static_cast<uint32_t>(count), static_cast<uint32_t>(statics.capacity), K, M,
                         static_cast<uint32_t>(params.spreadRadius), stride, kSADListLength);
        const std::vector<uint8_t> deviceLists = download<uint8_t>(lists, 0, listBytes);
        const std::vector<uint64_t> deviceSums = download<uint64_t>(sums, 0, sumInit.size());

        std::vector<uint32_t> cpuSads(static_cast<size_t>(count));
        for (int64_t by = 0; by < grid.rows; ++by) {
            for (int64_t bx = 0; bx < grid.columns; ++bx) {
                const int64_t j = by * grid.columns + bx;
                SADFilter::candidateSADs(plane, grid.x0(bx), grid.y0(by),
                                         {params.spreadRadius, n, border, k.*params.sad, k.*params.sadPair},
                                         {statics.farX, statics.farY, count}, cpuSads.data());
                SADDisplacement expected[kSADListLength] = {};
                uint64_t sumBest = 0, sumWorst = 0;
                SADFilter::selectSpread(cpuSads.data(), {statics.farX, statics.farY, count},
                                        {K, M, params.spreadRadius, 1}, expected, sumBest, sumWorst);
                // Entries are compared by position, so device and CPU must agree on the order as
                // well, even between candidates with equal SADs. Entry 1 of block 2 has its dx at
                // byte (2 * kSADListLength + 1) * 2 and its dy in the byte after.
                for (uint32_t e = 0; e < K; ++e) {
                    const size_t at = static_cast<size_t>((j * kSADListLength + e) * 2);
                    ASSERT_EQ(static_cast<int8_t>(deviceLists[at]), expected[e].dx) << "block " << j << " entry " << e;
                    ASSERT_EQ(static_cast<int8_t>(deviceLists[at + 1]), expected[e].dy) << "block " << j << " entry " << e;
                }
                EXPECT_EQ(deviceSums[static_cast<size_t>(2 * j)], sumBest) << j;
                EXPECT_EQ(deviceSums[static_cast<size_t>(2 * j + 1)], sumWorst) << j;
                // Past the K entries the list is untouched.
                EXPECT_EQ(deviceLists[static_cast<size_t>((j * kSADListLength + K) * 2)], 0xAA);
            }
        }
    }
}

// The CPU removal's estimate: the mean of the plane at the displacements inside the frame.
std::vector<float> cpuPatternMean(const std::vector<float>& input, int64_t w, int64_t h,
                                  const SADDisplacement* pairs, int64_t count) {
    // The counts array marks where displacements start and stop being inside the row. A running
    // sum over it gives the number of displacements that reach each column, without touching every
    // column for every displacement.
    std::vector<float> estimate(input.size(), 0.0f), counts(static_cast<size_t>(w));
    for (int64_t y = 0; y < h; ++y) {
        float* e = estimate.data() + y * w;
        std::fill(counts.begin(), counts.end(), 0.0f);
        for (int64_t m = 0; m < count; ++m) {
            const int64_t dx = pairs[m].dx, dy = pairs[m].dy;
            // The columns whose displaced column x + dx stays in the frame. With w = 37, dx = 5
            // gives 0 to 32 and dx = -5 gives 5 to 37, the end excluded.
            const int64_t x0 = std::max<int64_t>(0, -dx), x1 = std::min(w, w - dx);
            if (x1 <= x0 || y + dy < 0 || y + dy >= h) continue;
            // Float sums depend on the order of addition. Displacements are added in list order,
            // and the test compares the device's means for exact equality.
            AddPlanes(e + x0, input.data() + (y + dy) * w + x0 + dx, e + x0, x1 - x0);
            counts[static_cast<size_t>(x0)] += 1.0f;
            // An end at w needs no mark: the running sum stops there, and counts has no element w.
            if (x1 < w) counts[static_cast<size_t>(x1)] -= 1.0f;
        }
        float inside = 0.0f;
        for (int64_t x = 0; x < w; ++x) {
            inside += counts[static_cast<size_t>(x)];
            // Pixels that no displacement reaches get 0, which also avoids a division by zero.
            e[x] = inside > 0.0f ? e[x] / inside : 0.0f;
        }
    }
    return estimate;
}

TEST_F(SADKernelsOnPoCL, PatternMeanReadsItsEntryOfConstantBufferZero) {
    // Patterns of three records: record r, channel c, slot k at ((r 5 + c) 8 + k) 32, the x
    // values in the first half and the y values in the second.
    std::vector<int32_t> constants(kGPUSADPatternHalf * 2, 0);
    std::mt19937 engine(5);
    std::uniform_int_distribution<int> offset(-20, 20);
    std::vector<std::array<SADDisplacement, 24>> patterns(120);
    // The 120 entries are 3 records * 5 channels * 8 slots. An entry has room for 32 values, of
    // which 24 are filled and the rest stay zero; twice 120 * 32 values of 4 bytes make the 30720
    // bytes uploaded below.
    for (uint32_t entry = 0; entry < 120; ++entry) {
        for (uint32_t m = 0; m < 24; ++m) {
            const SADDisplacement d{static_cast<int8_t>(offset(engine)), static_cast<int8_t>(offset(engine))};
            patterns[entry][m] = d;
            constants[entry * 32 + m] = d.dx;
            constants[kGPUSADPatternHalf + entry * 32 + m] = d.dy;
        }
    }
    set().uploadConstants(constants.data(), 0, 30720);

    const int64_t w = 37, h = 23;
    std::vector<float> input(static_cast<size_t>(w * h));
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (float& v : input) v = value(engine);
    const GPUBufferHandle source = upload(input.data(), input.size() * 4);
    const GPUBufferHandle estimate = upload(input.data(), (input.size() + 3) * 4);
    struct Case {
        int record, channel, slot, count;
    };
    // The cases take the first entry, one in the middle, the last, and one that uses 7 of its 24
    // displacements. Record 2, channel 4, slot 7 gives ((2 * 5 + 4) * 8 + 7) * 32 = 3808, and 3808
    // / 32 = 119 finds the same pattern on the host.
    for (const Case c : {Case{0, 0, 0, 24}, Case{1, 2, 5, 24}, Case{2, 4, 7, 24}, Case{2, 3, 1, 7}}) {
        const uint32_t entry = static_cast<uint32_t>(((c.record * 5 + c.channel) * 8 + c.slot) * 32);
        // The estimate starts at float 3 of its buffer, and the download skips the same three
        // floats, so a kernel that ignored the offset would give shifted results.
        launchSADKernel5(GPUBuffer{estimate, 3, 2}, GPUBuffer{source, 0, 2}, w, h, entry,
                         static_cast<uint32_t>(c.count));
        const std::vector<float> expected =
            cpuPatternMean(input, w, h, patterns[entry / 32].data(), c.count);
        const std::vector<float> device = download<float>(estimate, 3, expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(device[i], expected[i]) << "entry " << entry << " pixel " << i;
        }
    }
}

TEST_F(SADKernelsOnPoCL, ConstantUploadsAreBoundedAndReuseTheirBuffer) {
    GPUSADKernels& sad = set();
    std::vector<uint8_t> bytes(30721, 3);
    const int before = sad.constantAllocations();
    sad.uploadConstants(bytes.data(), 1, 128);
    sad.uploadConstants(bytes.data(), 1, 64);  // smaller: the same buffer
    sad.uploadConstants(bytes.data(), 0, 30720);
    sad.uploadConstants(bytes.data(), 0, 30720);  // equal: the same buffer
    const int after = sad.constantAllocations();
    // An upper bound, not an exact count: the kernel set outlives a single test, so a buffer may
    // already exist from an earlier one.
    EXPECT_LE(after - before, 2);

    // One byte too many is reported and refused; nothing is allocated or written.
    std::vector<int32_t> zero(kGPUSADPatternHalf * 2, 0);
    // Replaces the bytes of 3 with zeros, so that the launch at the end can tell whether a refused
    // upload got through.
    sad.uploadConstants(zero.data(), 0, 30720);
    const GPUError oversize = caught([&] { sad.uploadConstants(bytes.data(), 0, 30721); });
    EXPECT_EQ(oversize.kind, static_cast<int32_t>(GPUErrorKind::InitModuleFailed));
    const std::vector<FatalReport> reports = fatal_.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, std::string(kTitleAssertion));
    EXPECT_EQ(sad.constantAllocations(), after);
    const GPUError small = caught([&] { sad.uploadConstants(bytes.data(), 1, 129); });
    EXPECT_EQ(small.kind, static_cast<int32_t>(GPUErrorKind::InitModuleFailed));
    fatal_.take();
    // The zero patterns are still there: every displacement is (0, 0), the mean is the plane.
    const std::vector<float> plane = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    const GPUBufferHandle source = upload(plane.data(), 24), estimate = upload(plane.data(), 24);
    // Each pixel is summed 24 times and divided by 24, which gives the plane back exactly. Bytes
    // of 3 would read as displacements of 0x03030303, far outside the 3 by 2 frame, and the mean
    // would be 0.
    launchSADKernel5(GPUBuffer{estimate, 0, 2}, GPUBuffer{source, 0, 2}, 3, 2, 0, 24);
    EXPECT_EQ(download<float>(estimate, 0, 6), plane);
}

TEST_F(SADKernelsOnPoCL, LaunchOperationsHaveTheSetsArgumentCountsAndNameThemselvesInFailures) {
    const auto* object = dynamic_cast<const GPUSADKernelsOpenCL*>(&set());
    ASSERT_NE(object, nullptr);
    const std::map<int, int> expected = {{2, 19}, {3, 10}, {4, 18}, {5, 10}, {7, 18}, {9, 12}, {10, 12}, {11, 12}};
    const platform::opencl::OpenCLFunctions& cl = *platform::opencl::openCLFunctions();
    for (const GPUSADKernelSlot& slot : kGPUSADKernelSlots) {
        SCOPED_TRACE(slot.slot);
        EXPECT_EQ(slot.argumentCount, expected.at(slot.slot));
        cl_uint arguments = 0;
        // The slot table's count is checked above, the built kernel's here. Kernels are indexed by
        // position(), not by slot number, as the slot numbers have gaps.
        ASSERT_EQ(cl.clGetKernelInfo(object->kernel(slot.position()), CL_KERNEL_NUM_ARGS, sizeof arguments,
                                     &arguments, nullptr),
                  CL_SUCCESS);
        EXPECT_EQ(arguments, slot.argumentCount);
    }
    std::vector<uint8_t> plane(64 * 64, 1);
    const GPUBufferHandle devicePlane = upload(plane.data(), plane.size());
    std::vector<int32_t> table(2, 0);
    const GPUBufferHandle deviceTable = upload(table.data(), 8);
    const GPUBufferHandle sads = upload(plane.data(), plane.size());
    OpenCLFaultInjector injector(*platform::opencl::openCLFunctions());
    // The enqueue itself is made to fail, so the first launch, with block size 32, gets as far as
    // the OpenCL call before it throws.
    injector.failCall(OpenCLEntry::clEnqueueNDRangeKernel, CL_OUT_OF_RESOURCES);
    const GPUError error = caught([&] {
        launchSADKernel6(GPUBuffer{devicePlane, 64 * 8 + 8, 0}, GPUBuffer{sads, 0, 2}, GPUBuffer{deviceTable, 0, 2},
                         16, 16, 32, 64, 1, 1, 1);
    });
    EXPECT_STREQ(error.operation, "vudimt15rM");
    EXPECT_STREQ(error.detail, "E");
    const GPUError size = caught([&] {
        launchSADKernel6(GPUBuffer{devicePlane, 64 * 8 + 8, 0}, GPUBuffer{sads, 0, 2}, GPUBuffer{deviceTable, 0, 2},
                         16, 16, 24, 64, 1, 1, 1);
    });
    EXPECT_EQ(size.kind, static_cast<int32_t>(GPUErrorKind::InitModuleFailed));
    // The one call is the failed launch: block size 24 is refused before anything is enqueued.
    EXPECT_EQ(injector.calls(OpenCLEntry::clEnqueueNDRangeKernel), 1);
    fatal_.take();
}

// A program lacking one of set A's kernels fails the context and leaves the table empty.
TEST(SADKernelSet, AMissingKernelFailsTheContext) {
    // CPU devices are accepted only while init runs. The setting goes back before the skip, so
    // leaving early does not carry it into other tests.
    setAcceptCPUOpenCLDevices(true);
    auto api = std::make_unique<GPUOpenCLApi>(OpenCLVendorRule::AnyVendor);
    api->init(nullptr);
    setAcceptCPUOpenCLDevices(false);
    if (api->getDeviceCount() == 0) GTEST_SKIP() << "no OpenCL device on this machine";
    setGPUBackEnd(kGPUBackEndOpenCL, api.get());
    // The set must be registered before createContext, which builds its kernels; the failure below
    // comes from inside that call.
    GPUSADKernelsOpenCLModule::registerKernelSet();
    {
        // The injector has a block of its own, so the context created after it no longer meets the
        // injected failure.
        OpenCLFaultInjector injector(*platform::opencl::openCLFunctions());
        injector.failCall(OpenCLEntry::clCreateKernel, CL_INVALID_KERNEL_NAME, 2);  // the second kernel
        // Creation stops halfway, with one kernel already made. That kernel has to be released,
        // and entry 12 of the table must stay empty.
        const GPUError error = caught([&] { api->createContext(0, 12, "/tmp", false); });
        EXPECT_EQ(error.kind, static_cast<int32_t>(GPUErrorKind::InitModuleFailed));
        EXPECT_EQ(sadKernelSets().at(12), nullptr);
        EXPECT_EQ(injector.calls(OpenCLEntry::clReleaseKernel), 1);  // the first, created
    }
    api->createContext(0, 12, "/tmp", false);
    EXPECT_NE(dynamic_cast<GPUSADKernelsOpenCLAddr64Wf64*>(sadKernelSets().at(12)), nullptr);
    api->destroyContext();
    EXPECT_EQ(sadKernelSets().at(12), nullptr);
    GPUSADKernelsOpenCLModule::unregisterKernelSet();
    // The back end was set with a raw pointer from api, so it is cleared before the unique_ptr
    // destroys the object at the end of the test.
    setGPUBackEnd(kGPUBackEndOpenCL, nullptr);
}

}  // namespace
}  // namespace brelka
