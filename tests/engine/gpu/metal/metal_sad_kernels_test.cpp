// Kernel set A on Metal: the leaf per device, the set's constant uploads and their guards,
// and every kernel against kernel set A on OpenCL (PoCL) with the same inputs and launch
// sizes.
#include "support/metal_backend_fixture.h"

#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/metal/gpu_sad_kernels_metal.h"
#include "engine/gpu/opencl/gpu_sad_kernels_opencl.h"
#include "engine/gpu/opencl/support/pocl.h"

#include <cstring>
#include <functional>
#include <random>

namespace brelka::test {
namespace {

namespace mtl = platform::metal;

// Both back ends register their sets in the one table behind sadKernelSets(), so they need
// different slots. The OpenCL set can then stay in place while Metal contexts come and go.
constexpr uint8_t kOpenCLSlot = 1;
constexpr uint8_t kMetalSlot = 2;

// Copies the object representation, so T has to be trivially copyable. Three floats become 12
// bytes in host byte order.
template <class T>
std::vector<uint8_t> bytesOf(const std::vector<T>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// One kernel launch over buffers made from `buffers`; both roads get the same bytes, the
// same constants and the same launch, and every buffer is read back afterwards.
struct SADCase {
    // Shown in the trace and in failure messages, so a mismatch can be tied to its kernel.
    const char* name;
    std::vector<std::vector<uint8_t>> buffers;
    // An empty vector means that run() uploads nothing for this buffer.
    std::vector<int32_t> patterns;   // constant buffer 0, when the kernel reads it
    std::vector<int32_t> binCounts;  // constant buffer 1, when the kernel reads it
    // Receives the handles in the order of `buffers`. The launches capture by value because they
    // run after sadCases() has returned and its locals are gone.
    std::function<void(GPUSADKernels&, const std::vector<GPUBufferHandle>&)> launch;
};

// Builds every case from one generator with a fixed seed. The draws are sequential, so adding or
// reordering a case changes the data of those after it. The comparison still holds, because both
// back ends are given the same finished vector.
std::vector<SADCase> sadCases() {
    std::mt19937 engine(41);
    // Both bounds are inclusive: ints(n, -3, 3) can yield -3 and 3.
    auto ints = [&](size_t n, int low, int high) {
        std::uniform_int_distribution<int> d(low, high);
        std::vector<int32_t> v(n);
        for (int32_t& x : v) x = d(engine);
        return v;
    };
    // The upper bound is exclusive, except that equal bounds fill the vector with that one value,
    // as floats(n, -9, -9) does below for a recognisable background.
    auto floats = [&](size_t n, float low, float high) {
        std::uniform_real_distribution<float> d(low, high);
        std::vector<float> v(n);
        for (float& x : v) x = d(engine);
        return v;
    };
    std::vector<SADCase> cases;

    {  // Slot 5: the mean at slot 5 of record 0, channel 1 (entry (1 x 8 + 5) x 32).
        // n is 391, so (391 + 63) / 64 gives 7 groups of 64, or 448 work items, and the kernel
        // also gets n itself. The buffers hold n + 3 and n + 5 floats to match the offsets 3 and
        // 5. The other cases pad their buffers in the same way, so a kernel that ignored an offset
        // would change the compared bytes.
        const uint32_t w = 23, h = 17, n = w * h;
        // 7680 integers are 30720 bytes, the largest upload that constant buffer 0 accepts.
        std::vector<int32_t> patterns = ints(30720 / 4, -3, 3);
        cases.push_back({"pattern mean",
                         {bytesOf(floats(n + 3, 0, 1)), bytesOf(floats(n + 5, 0, 255))},
                         patterns,
                         {},
                         [=](GPUSADKernels& set, const std::vector<GPUBufferHandle>& b) {
                             set.patternMean({static_cast<int32_t>((n + 63) / 64), 1, 1}, {64, 1, 1}, b[0], 3, b[1], 5, w, h,
                                             (8 + 5) * 32, 24, n);
                         }});
    }
    for (uint32_t blockSize : {16u, 32u}) {  // Slots 9 and 10 on a 45 x 37 plane.
        // Blocks overlap by half. Size 16 gives border 4 and step 8, size 32 gives border 8 and
        // step 16.
        const int64_t w = 45, h = 37, border = blockSize / 4, step = blockSize / 2;
        // The pitch is 3 wider than the bordered plane and the stride 3 wider than the count, so
        // code that confuses either pair reads or writes the wrong elements.
        const int64_t pitch = w + 2 * border + 3, count = 40, capacity = 64, stride = count + 3;
        // Rounds up so that the partial last step gets a block too: 6 x 5 blocks for size 16,
        // since (45 + 7) / 8 = 6 and (37 + 7) / 8 = 5, and 3 x 3 for size 32.
        const int64_t columns = (w + step - 1) / step, rows = (h + step - 1) / step;
        // Drawn as int because the standard does not define uniform_int_distribution for 8-bit
        // types. The values stay within 0 to 255, so narrowing them on the next line loses
        // nothing.
        std::vector<int32_t> plane = ints(static_cast<size_t>(pitch * (h + 2 * border) + 7), 0, 255);
        std::vector<uint8_t> planeBytes(plane.begin(), plane.end());
        cases.push_back({blockSize == 16 ? "block SADs 16" : "block SADs 32",
                         {planeBytes, bytesOf(std::vector<uint32_t>(static_cast<size_t>(columns * rows * stride + 2), 7)),
                          bytesOf(ints(static_cast<size_t>(2 * capacity + 1), -6, 6))},
                         {},
                         {},
                         [=](GPUSADKernels& set, const std::vector<GPUBufferHandle>& b) {
                             // One group of 128 work items per block of the grid.
                             const GPULaunchSize g{static_cast<int32_t>(columns), static_cast<int32_t>(rows), 1};
                             if (blockSize == 16) {
                                 set.blockSADs16(g, {128, 1, 1}, b[0], 7, b[1], 2, b[2], 1, pitch, stride, w, h,
                                                 count, capacity);
                             } else {
                                 set.blockSADs32(g, {128, 1, 1}, b[0], 7, b[1], 2, b[2], 1, pitch, stride, w, h,
                                                 count, capacity);
                             }
                         }});
    }
    {  // Slot 7: 50 blocks of 60 SADs, some unmeasured.
        // A single group of 64 work items covers the 50 blocks, which leaves 14 items without a
        // block.
        const uint32_t blocks = 50, count = 60, capacity = 64;
        const int64_t sadStride = 61, listStride = 32;
        std::vector<int32_t> sads = ints(blocks * sadStride + 3, 0, 900);
        // The largest int32 marks a SAD as unmeasured, far above the real values of at most 900.
        // As the stride 61 is no multiple of 7, the marks fall in different columns from one block
        // to the next.
        for (size_t i = 0; i < sads.size(); i += 7) sads[i] = 2147483647;
        // The outputs start as 0xAA bytes and nines instead of zeros, so an element that only one
        // back end writes shows up even if it writes 0.
        cases.push_back({"spread selection",
                         {bytesOf(sads), std::vector<uint8_t>(blocks * 64 + 5, 0xAA),
                          bytesOf(std::vector<uint64_t>(2 * blocks + 1, 9)),
                          bytesOf(ints(2 * capacity + 2, -7, 7))},
                         {},
                         {},
                         [=](GPUSADKernels& set, const std::vector<GPUBufferHandle>& b) {
                             set.spreadSelection({1, 1, 1}, {64, 1, 1}, b[0], 3, b[1], 5, b[2], 1, b[3], 2,
                                                 sadStride, listStride, 0, 0, 8, 6, 3, blocks, count, capacity);
                         }});
    }
    {  // Slot 2: 40 blocks, 8 direction bins of up to 20 near-list entries.
        const uint32_t blocks = 40, capacity = 64, dirBins = 8;
        // Entries are drawn from 0 to sadStride - 1, so each one is a valid column of a block's
        // SAD row.
        const int64_t sadStride = 48, listStride = 32, binRow = 136, binBase = 3;
        std::vector<int32_t> sads = ints(blocks * sadStride + 1, 0, 600);
        for (size_t i = 0; i < sads.size(); i += 11) sads[i] = 2147483647;
        // 32 counts are 128 bytes, exactly the limit of constant buffer 1. The launch uses binBase
        // 3 and 8 bins, which stays within them.
        std::vector<int32_t> counts = ints(32, 10, 20);
        counts[binBase + 2] = 3;  // too few entries for K = 4
        cases.push_back({"direction selection",
                         {bytesOf(sads), std::vector<uint8_t>(blocks * 64 + 5, 0xAA),
                          bytesOf(std::vector<int32_t>(blocks + 2, 5)),
                          bytesOf(ints(dirBins * binRow + 4, 0, sadStride - 1)),
                          bytesOf(ints(2 * capacity + 2, -7, 7))},
                         {},
                         counts,
                         [=](GPUSADKernels& set, const std::vector<GPUBufferHandle>& b) {
                             set.directionSelection({1, 1, 1}, {64, 1, 1}, b[0], 1, b[1], 5, b[2], 2, b[3], 4,
                                                    b[4], 2, sadStride, listStride, binBase, 4, dirBins, blocks,
                                                    capacity);
                         }});
    }
    {  // Slot 3: 100 blocks' sums.
        const uint32_t blocks = 100;
        // Two sums per block, after the 3 elements that the launch skips.
        std::vector<uint64_t> sums(2 * blocks + 3);
        std::uniform_int_distribution<uint64_t> d(0, 40000);
        for (uint64_t& s : sums) s = d(engine);
        cases.push_back({"contrast weights",
                         {bytesOf(sums), bytesOf(floats(blocks + 2, -1, 1))},
                         {},
                         {},
                         [=](GPUSADKernels& set, const std::vector<GPUBufferHandle>& b) {
                             set.contrastWeights({2, 1, 1}, {64, 1, 1}, b[0], 3, b[1], 2, 8, 6, 0.5f, 3.0f, 1.3f,
                                                 blocks);
                         }});
    }
    {  // Slot 11: a 9 x 7 grid, 7 x 7 neighbourhoods.
        // One 7 x 7 group per grid point, so each work item can take one neighbour. For points
        // near the edge, part of that window lies outside the grid.
        const uint32_t columns = 9, rows = 7, n = columns * rows;
        cases.push_back({"weight agreement",
                         {bytesOf(floats(n + 1, 0, 1)), bytesOf(ints(n + 3, -1, 7)),
                          bytesOf(floats(n + 2, -1, -1))},
                         {},
                         {},
                         [=](GPUSADKernels& set, const std::vector<GPUBufferHandle>& b) {
                             set.weightAgreement({static_cast<int32_t>(columns), static_cast<int32_t>(rows), 1}, {7, 7, 1}, b[0], 1, b[1], 3, b[2], 2, 0.4f,
                                                 0.2f, 0.8f, 1.5f, columns, rows);
                         }});
    }
    for (bool weighted : {false, true}) {  // Slot 4: blocks of 16 over a 37 x 29 frame.
        // The pitch is 37 + 12 + 1 = 50, one more than the bordered width.
        const uint32_t w = 37, h = 29, n = 16, count = 12, sourceBorder = 6, pitch = w + 2 * sourceBorder + 1;
        // The step is 8, which gives 5 x 4 = 20 blocks.
        const uint32_t step = n / 2, blocks = ((w + step - 1) / step) * ((h + step - 1) / step);
        // Skips 6 rows and 6 columns to reach the first pixel inside the border: 6 x 51 = 306. The
        // launch adds 2 for the padding at the front of the buffers.
        const int64_t originOffset = int64_t{sourceBorder} * (pitch + 1);
        std::vector<int32_t> pairs = ints(blocks * 64 + 4, -8, 8);
        // Narrowing keeps the low byte, so a negative value becomes its two's complement pattern:
        // -8 is stored as 248.
        std::vector<uint8_t> lists(pairs.begin(), pairs.end());
        std::vector<float> weights = floats(blocks + 1, 0, 1);
        // The launch passes offset 1 for the weights, so element 4 belongs to block 3.
        weights[4] = 0.0f;  // a block of weight 0 adds nothing
        // Packs four values into one byte each: block size, count, weighted flag and border. The
        // weighted case gives 0x06010C10, the other 0x06000C10. Any value above 255 would spill
        // into its neighbour.
        const uint32_t code = n | count << 8 | (weighted ? 1u : 0u) << 16 | sourceBorder << 24;
        cases.push_back({weighted ? "block accumulation, weighted" : "block accumulation",
                         {bytesOf(floats(pitch * (h + 2 * sourceBorder) + 2, -9, -9)),
                          bytesOf(floats(pitch * (h + 2 * sourceBorder) + 2, 0, 255)),
                          bytesOf(floats(n * n + 1, 0, 1)), lists, bytesOf(weights),
                          bytesOf(floats(w * h + 3, 0.5f, 1.5f)), bytesOf(std::vector<uint32_t>{0, 0})},
                         {},
                         {},
                         [=](GPUSADKernels& set, const std::vector<GPUBufferHandle>& b) {
                             // One group per row and one work item per pixel, hence the local
                             // width of 37.
                             set.blockAccumulate({1, static_cast<int32_t>(h), 1}, {static_cast<int32_t>(w), 1, 1}, b[0],
                                                 originOffset + 2, b[1], originOffset + 2, w, h, pitch, code, b[2],
                                                 1, b[3], 4, b[4], 1, b[5], 3, b[6], 1);
                         }});
    }
    return cases;
}

// Registers the Metal kernel set for each test and the OpenCL set only for a test that asks for
// it, so the tests of Metal alone do not depend on an OpenCL platform.
class MetalSADKernels : public MetalBackEndTest {
protected:
    // The order matters: the tests expect the 64-wide leaf on device 0 and the 32-wide one on
    // device 1.
    std::vector<mtl::DeviceDescription> devices() const override {
        return {standInDevice("AMD Radeon Pro Vega 56"), standInDevice("AMD Radeon Pro 5500M")};
    }
    void SetUp() override {
        MetalBackEndTest::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be checked here
        // before going on.
        if (IsSkipped()) return;
        GPUSADKernelsMetalModule::registerKernelSet();
    }
    // Also runs after a skip or a failed assertion, hence the null check and the check for a
    // context still current on this thread. Contexts go before their modules are unregistered, and
    // the base comes last because it counts the objects still alive.
    void TearDown() override {
        if (api_ && api_->currentThreadData()) api_->destroyContext();
        opencl_.reset();
        GPUSADKernelsMetalModule::unregisterKernelSet();
        if (openCLRegistered_) GPUSADKernelsOpenCLModule::unregisterKernelSet();
        MetalBackEndTest::TearDown();
    }

    bool startOpenCL() {
        if (!realOpenCL()) return false;
        GPUSADKernelsOpenCLModule::registerKernelSet();
        // Set as soon as the module is registered, so TearDown unregisters it even when no device
        // is found below.
        openCLRegistered_ = true;
        opencl_ = std::make_unique<PoCLBackend>();
        if ((*opencl_)->getDeviceCount() == 0) return false;
        (*opencl_)->createContext(0, kOpenCLSlot, "/tmp/", false);
        return true;
    }

    // Runs one case on a back end and answers every buffer's bytes afterwards.
    static std::vector<std::vector<uint8_t>> run(GPUApi& api, GPUSADKernels& set, const SADCase& c) {
        // Constants go up before the launch, because a kernel that reads them throws when its
        // buffer was never uploaded. The size is in bytes, four per value.
        if (!c.patterns.empty()) set.uploadConstants(c.patterns.data(), 0, static_cast<uint32_t>(c.patterns.size() * 4));
        if (!c.binCounts.empty()) {
            set.uploadConstants(c.binCounts.data(), 1, static_cast<uint32_t>(c.binCounts.size() * 4));
        }
        std::vector<GPUBufferHandle> handles;
        for (const std::vector<uint8_t>& bytes : c.buffers) {
            handles.push_back(api.mallocGPU(bytes.size()));
            api.memcpyHtoD(bytes.data(), handles.back(), 0, bytes.size());
        }
        c.launch(set, handles);
        // Waits for the launch to finish, so that the read-back sees its results.
        api.synchronize();
        std::vector<std::vector<uint8_t>> out;
        for (size_t i = 0; i < handles.size(); ++i) {
            // Reads the whole buffer, padding included, so writes outside the intended range are
            // compared as well.
            out.emplace_back(c.buffers[i].size());
            api.memcpyDtoH(handles[i], 0, out.back().data(), out.back().size());
            api.freeGPU(handles[i]);
        }
        return out;
    }

    std::unique_ptr<PoCLBackend> opencl_;
    bool openCLRegistered_ = false;
};

TEST_F(MetalSADKernels, EachDeviceGetsTheLeafOfItsWavefront) {
    for (uint8_t device : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(device));
        api_->createContext(device, 7, "/tmp/", false);
        // Creating the context puts a set into the table at its slot. Destroying it empties the
        // slot again, as the end of the loop checks.
        GPUSADKernels* set = sadKernelSets().at(7);
        ASSERT_NE(set, nullptr);
        if (device == 0) {
            EXPECT_NE(dynamic_cast<GPUSADKernelsMetalWf64*>(set), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<GPUSADKernelsMetalWf32*>(set), nullptr);
        }
        // The reference form throws on a wrong type, which fails the test before the limits are
        // read.
        const auto& metal = dynamic_cast<GPUSADKernelsMetal&>(*set);
        for (const GPUSADKernelSlot& slot : kGPUSADKernelSlots) {
            EXPECT_GT(metal.maxThreadsPerKernel()[slot.position()], 0u) << slot.slot;
            EXPECT_EQ(set->workGroupSizes()[slot.position()], metal.maxThreadsPerKernel()[slot.position()]);
        }
        // Positions start at slot 2, so slot 6 is position 4 and slot 8 is position 6.
        EXPECT_EQ(metal.maxThreadsPerKernel()[4], 0u);  // slot 6 has no kernel
        EXPECT_EQ(metal.maxThreadsPerKernel()[6], 0u);  // nor slot 8
        api_->destroyContext();
        EXPECT_EQ(sadKernelSets().at(7), nullptr);
    }
}

TEST_F(MetalSADKernels, ConstantUploadsAreBoundedAndPrecedeTheKernelsThatReadThem) {
    api_->createContext(0, 5, "/tmp/", false);
    GPUSADKernels& set = *sadKernelSets().at(5);
    // Serves only as a valid handle, since both launches below are rejected before they reach a
    // kernel.
    GPUBufferHandle buffer = api_->mallocGPU(4096);
    const GPULaunchSize one{1, 1, 1};
    // Slots 5 and 2 before their buffer was uploaded: reported and raised, nothing dispatched.
    EXPECT_THROW(set.patternMean(one, one, buffer, 0, buffer, 0, 1, 1, 0, 1, 1), GPUError);
    EXPECT_THROW(set.directionSelection(one, one, buffer, 0, buffer, 0, buffer, 0, buffer, 0, buffer, 0, 1, 32, 0,
                                        1, 1, 1, 1),
                 GPUError);
    // One byte more than the limit of buffer 0, so even the oversized upload below points at
    // memory that exists.
    std::vector<uint8_t> table(30721, 3);
    set.uploadConstants(table.data(), 0, 1000);
    set.uploadConstants(table.data(), 0, 400);  // smaller: the same buffer
    EXPECT_EQ(set.constantAllocations(), 1);
    // Larger than the 1000 bytes allocated so far, so buffer 0 is allocated anew. Together with
    // the first upload to buffer 1 the count goes from 1 to 3.
    set.uploadConstants(table.data(), 0, 30720);
    set.uploadConstants(table.data(), 1, 128);
    EXPECT_EQ(set.constantAllocations(), 3);
    EXPECT_THROW(set.uploadConstants(table.data(), 0, 30721), GPUError);
    EXPECT_THROW(set.uploadConstants(table.data(), 1, 129), GPUError);
    EXPECT_THROW(set.uploadConstants(table.data(), -1, 4), GPUError);
    // Rejected uploads allocate nothing.
    EXPECT_EQ(set.constantAllocations(), 3);
    // Two launches without constants and three rejected uploads.
    ASSERT_EQ(fatal_->reports().size(), 5u);
    for (const auto& report : fatal_->reports()) EXPECT_EQ(report.title, "Assertion failed");
    api_->freeGPU(buffer);
}

TEST_F(MetalSADKernels, EveryKernelWritesTheBytesOfTheOpenCLRoad) {
    if (!startOpenCL()) GTEST_SKIP() << "no OpenCL platform on this machine";
    GPUSADKernels* openclSet = sadKernelSets().at(kOpenCLSlot);
    ASSERT_NE(openclSet, nullptr);
    const std::vector<SADCase> cases = sadCases();
    // Indexed by case, then buffer, then byte.
    std::vector<std::vector<std::vector<uint8_t>>> expected;
    for (const SADCase& c : cases) {
        expected.push_back(run(**opencl_, *openclSet, c));
        // Without this check, two back ends that both did nothing would agree and the test would
        // pass.
        EXPECT_NE(expected.back(), c.buffers) << c.name << ": the kernel wrote nothing";
    }
    // Device 0 runs the 64-wide library (the variant PoCL runs on the OpenCL road), device 1
    // the 32-wide one; no kernel of the set depends on the width, so both match exactly.
    for (uint8_t device : {uint8_t{0}, uint8_t{1}}) {
        api_->createContext(device, kMetalSlot, "/tmp/", false);
        GPUSADKernels* metalSet = sadKernelSets().at(kMetalSlot);
        ASSERT_NE(metalSet, nullptr);
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "device " << int(device) << ": " << cases[i].name);
            const auto actual = run(*api_, *metalSet, cases[i]);
            // Has to stop the test on a mismatch, because the loop below indexes both lists with
            // the same b.
            ASSERT_EQ(actual.size(), expected[i].size());
            for (size_t b = 0; b < actual.size(); ++b) EXPECT_EQ(actual[b], expected[i][b]) << "buffer " << b;
        }
        api_->destroyContext();
    }
}

}  // namespace
}  // namespace brelka::test
