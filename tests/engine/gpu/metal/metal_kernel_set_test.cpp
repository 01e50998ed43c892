// The Metal kernel-set machinery: library variants and their cache, pipeline creation and its
// failures, and what one dispatch binds (on a family of test kernels over the stand-in's test
// library, and on kernel set B).
#include "support/metal_backend_fixture.h"

#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_program_format.h"
#include "engine/gpu/metal/gpu_filter_kernels_metal.h"
#include "engine/gpu/metal/metal_kernel_set.h"
#include "engine/gpu/support/recorders.h"
#include "platform/metal/test_library.h"

#include <cstring>
#include <thread>

namespace brelka::test {
namespace {

namespace mtl = platform::metal;
using K = GPUArgumentKind;

// The stand-in's test kernels as a family of four.
constexpr GPUKernelArgument kScaledCopy[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                             gpuBufferArgument(4, 2, 3, K::ReadBuffer), gpuOffsetArgument(3),
                                             gpuScalarArgument(4, 4), gpuScalarArgument(4, 5)};
// The source bound without its offset: at byte offset 0 whatever the offset entry holds.
constexpr GPUKernelArgument kScaledCopyNoOffset[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                     gpuBufferArgument(4, 2, kNoOffsetArgument, K::ReadBuffer),
                                                     gpuOffsetArgument(3), gpuScalarArgument(4, 4),
                                                     gpuScalarArgument(4, 5)};
constexpr GPUKernelArgument kScaledCopyAtZero[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                   gpuBufferArgument(4, 2, 3, K::ReadBufferAtZero),
                                                   gpuOffsetArgument(3), gpuScalarArgument(4, 4),
                                                   gpuScalarArgument(4, 5)};
constexpr GPUKernelArgument kPackConstants[] = {gpuBufferArgument(8, 0, 1), gpuOffsetArgument(1),
                                                gpuScalarArgument(1, 2), gpuScalarArgument(2, 3),
                                                gpuScalarArgument(4, 4), gpuScalarArgument(8, 5)};
constexpr GPUKernelArgument kNullMarker[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                             gpuBufferArgument(4, 2, kNoOffsetArgument, K::ReadBufferAtZero)};
static_assert(validKernelArguments(kScaledCopy) && validKernelArguments(kScaledCopyNoOffset) &&
              validKernelArguments(kScaledCopyAtZero) && validKernelArguments(kPackConstants) &&
              validKernelArguments(kNullMarker));
// What the compile-time check refuses.
constexpr GPUKernelArgument kOffsetAtAScalar[] = {gpuBufferArgument(4, 0, 1), gpuScalarArgument(4, 1)};
constexpr GPUKernelArgument kThreeByteScalar[] = {gpuScalarArgument(3, 0)};
constexpr GPUKernelArgument kRepeatedIndex[] = {gpuScalarArgument(4, 0), gpuScalarArgument(4, 0)};
static_assert(!validKernelArguments(kOffsetAtAScalar) && !validKernelArguments(kThreeByteScalar) &&
              !validKernelArguments(kRepeatedIndex));

constexpr MetalKernelEntry kTestEntries[] = {
    {"scaled_copy", 0, 0}, {"reduce_sum", 1, 1}, {"pack_constants", 2, 2}, {"null_marker", 3, 3}};

class TestKernels final : public MetalKernelSetBase<GPUKernelSet, 4> {
public:
    using MetalKernelObject::encodeDispatch;
};

class MetalKernelMachinery : public MetalBackEndTest {
protected:
    void SetUp() override {
        MetalBackEndTest::SetUp();
        if (IsSkipped()) return;
        api_->createContext(0, 4, "/tmp/", false);
        device_ = api_->getDeviceInfo(0).device;
        const std::vector<uint8_t> data = mtl::testLibraryData();
        std::string error;
        auto library = device_->newLibraryWithData(data.data(), data.size(), &error);
        ASSERT_TRUE(library) << error;
        kernels_ = std::make_unique<TestKernels>();
        ASSERT_TRUE(kernels_->createPipelines(0, 4, device_, library, kTestEntries));
    }
    void TearDown() override {
        for (GPUBufferHandle b : buffers_) api_->freeGPU(b);
        kernels_.reset();
        device_.reset();
        if (api_ && api_->currentThreadData()) api_->destroyContext();
        MetalBackEndTest::TearDown();
    }
    GPUBufferHandle upload(const void* data, size_t bytes) {
        GPUBufferHandle b = api_->mallocGPU(bytes);
        buffers_.push_back(b);
        api_->memcpyHtoD(data, b, 0, bytes);
        return b;
    }
    template <class T>
    std::vector<T> download(GPUBufferHandle b, size_t count) {
        api_->synchronize();
        std::vector<T> values(count);
        api_->memcpyDtoH(b, 0, values.data(), count * sizeof(T));
        return values;
    }
    void scaledCopy(std::span<const GPUKernelArgument> description, GPUBufferHandle dst, int64_t dstOffset,
                    GPUBufferHandle src, int64_t srcOffset, float scale, uint32_t count, uint32_t key1 = 0,
                    uint32_t key2 = 0) {
        const void* const values[] = {dst, &dstOffset, src, &srcOffset, &scale, &count};
        kernels_->encodeDispatch(0, {(static_cast<int32_t>(count) + 63) / 64, 1, 1}, {64, 1, 1}, values,
                                description, key1, key2);
    }

    std::shared_ptr<mtl::Device> device_;
    std::unique_ptr<TestKernels> kernels_;
    std::vector<GPUBufferHandle> buffers_;
};

std::vector<float> ramp(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    return v;
}

TEST_F(MetalKernelMachinery, DispatchBindsByTheDescription) {
    const std::vector<float> source = ramp(256);
    const std::vector<float> zeros(256, 0.0f);
    GPUBufferHandle src = upload(source.data(), 1024);
    GPUBufferHandle dst = upload(zeros.data(), 1024);
    GPUBufferHandle atZero = upload(zeros.data(), 1024);
    GPUBufferHandle noOffset = upload(zeros.data(), 1024);
    mtl::testing::setDispatchTrace(true);
    scaledCopy(kScaledCopy, dst, 3, src, 5, 2.0f, 100);
    scaledCopy(kScaledCopyAtZero, atZero, 3, src, 5, 2.0f, 100);
    scaledCopy(kScaledCopyNoOffset, noOffset, 3, src, 5, 2.0f, 100);
    const std::vector<float> bound = download<float>(dst, 256);
    const std::vector<float> zeroBound = download<float>(atZero, 256);
    const std::vector<float> unoffset = download<float>(noOffset, 256);
    const std::vector<mtl::testing::TracedDispatch> trace = mtl::testing::dispatchTrace();
    mtl::testing::setDispatchTrace(false);
    EXPECT_EQ(bound[3], 10.0f);      // src[5] * 2
    EXPECT_EQ(zeroBound[3], 0.0f);   // src[0] * 2
    EXPECT_EQ(unoffset[3 + 7], 14.0f);
    ASSERT_EQ(trace.size(), 3u);
    for (size_t d = 0; d < 3; ++d) {
        SCOPED_TRACE(d);
        ASSERT_EQ(trace[d].members.size(), 2u);
        EXPECT_EQ(trace[d].members[0].index, 0u);
        EXPECT_EQ(trace[d].members[0].byteOffset, 12u);
        EXPECT_EQ(trace[d].members[1].index, 2u);
        EXPECT_EQ(trace[d].members[1].byteOffset, d == 0 ? 20u : 0u);
        // Read-only buffers are declared for reading, the others for reading and writing.
        ASSERT_EQ(trace[d].resources.size(), 2u);
        EXPECT_EQ(trace[d].resources[0].usage, 3u);
        EXPECT_EQ(trace[d].resources[1].usage, 1u);
        EXPECT_EQ(trace[d].grid.width, 2u);
        EXPECT_EQ(trace[d].group.width, 64u);
    }
}

// An argument list dispatches like the value array when it is what the description expects;
// a list of another shape is refused before anything is encoded.
TEST_F(MetalKernelMachinery, ArgumentListsAreCheckedAgainstTheDescription) {
    const std::vector<float> source = ramp(256);
    const std::vector<float> zeros(256, 0.0f);
    GPUBufferHandle src = upload(source.data(), 1024);
    GPUBufferHandle dst = upload(zeros.data(), 1024);
    kernels_->encodeDispatch(0, {2, 1, 1}, {64, 1, 1},
                             MetalKernelArguments().buffer(dst, 3).buffer(src, 5).real(2.0f).word(100), kScaledCopy,
                             "scaledCopy");
    EXPECT_EQ(download<float>(dst, 256)[3], 10.0f);

    const MetalKernelArguments wrong[] = {
        MetalKernelArguments().buffer(dst, 3).buffer(src, 5).real(2.0f),                   // one short
        MetalKernelArguments().buffer(dst, 3).buffer(src, 5).wide(2).word(100),            // 8 bytes for 4
        MetalKernelArguments().buffer(dst, 3).handle(src).word(5).real(2.0f).word(100),    // offset as a word
        MetalKernelArguments().buffer(dst, 3).buffer(src, 5).real(2.0f).word(100).word(1)  // one more
    };
    mtl::testing::setDispatchTrace(true);
    for (const MetalKernelArguments& arguments : wrong) {
        EXPECT_THROW(kernels_->encodeDispatch(0, {2, 1, 1}, {64, 1, 1}, arguments, kScaledCopy, "scaledCopy"),
                     GPUError);
    }
    EXPECT_TRUE(mtl::testing::dispatchTrace().empty());
    mtl::testing::setDispatchTrace(false);
    ASSERT_EQ(fatal_->reports().size(), 4u);
    for (const auto& report : fatal_->reports()) EXPECT_EQ(report.title, "Assertion failed");
}

TEST_F(MetalKernelMachinery, NullBufferIsNeitherBoundNorDeclared) {
    const std::vector<int32_t> zeros(64, 0);
    GPUBufferHandle out = upload(zeros.data(), 256);
    mtl::testing::setDispatchTrace(true);
    const int64_t outOffset = 4;
    const void* const values[] = {out, &outOffset, nullptr};
    kernels_->encodeDispatch(3, {1, 1, 1}, {16, 1, 1}, values, kNullMarker);
    const std::vector<int32_t> marked = download<int32_t>(out, 64);
    const auto trace = mtl::testing::dispatchTrace();
    mtl::testing::setDispatchTrace(false);
    EXPECT_EQ(marked[4], mtl::kNullMarker);
    EXPECT_EQ(marked[3], 0);
    ASSERT_EQ(trace.size(), 1u);
    ASSERT_EQ(trace[0].members.size(), 2u);
    EXPECT_EQ(trace[0].members[1].buffer, nullptr);
    ASSERT_EQ(trace[0].resources.size(), 1u);
}

TEST_F(MetalKernelMachinery, ConstantsOfEverySizeReachTheKernel) {
    const std::vector<uint64_t> zeros(8, 0);
    GPUBufferHandle out = upload(zeros.data(), 64);
    const int64_t outOffset = 2;
    const uint8_t a = 200;
    const int16_t b = -1234;
    const float c = 1.5f;
    const int64_t d = -(int64_t{1} << 40);
    const void* const values[] = {out, &outOffset, &a, &b, &c, &d};
    kernels_->encodeDispatch(2, {1, 1, 1}, {1, 1, 1}, values, kPackConstants);
    const std::vector<uint64_t> packed = download<uint64_t>(out, 8);
    uint32_t bits = 0;
    std::memcpy(&bits, &c, 4);
    EXPECT_EQ(packed[2], 200u);
    EXPECT_EQ(packed[3], static_cast<uint64_t>(int64_t{-1234}));
    EXPECT_EQ(packed[4], bits);
    EXPECT_EQ(packed[5], static_cast<uint64_t>(d));
}

TEST_F(MetalKernelMachinery, MaskedIndexColumnsAreUnmaskedWithTheKeys) {
    constexpr uint32_t key1 = 0x9E3779B9u, key2 = 0x7F4A7C15u;
    std::array<GPUKernelArgument, 6> masked{};
    uint32_t m1 = 0, m2 = 0;
    for (size_t i = 0; i < masked.size(); ++i) {
        m1 += key1;
        m2 += key2;
        masked[i] = kScaledCopy[i];
        masked[i].index ^= m1;
        masked[i].offsetIndex = static_cast<int32_t>(static_cast<uint32_t>(masked[i].offsetIndex) ^ m2);
    }
    const std::vector<float> source = ramp(64);
    GPUBufferHandle src = upload(source.data(), 256);
    GPUBufferHandle dst = upload(std::vector<float>(64, 0.0f).data(), 256);
    scaledCopy(masked, dst, 1, src, 2, 3.0f, 10, key1, key2);
    const std::vector<float> out = download<float>(dst, 64);
    EXPECT_EQ(out[1], 6.0f);
    EXPECT_EQ(out[10], 33.0f);  // src[11] * 3
    EXPECT_EQ(out[11], 0.0f);
}

TEST_F(MetalKernelMachinery, ArgumentBuffersAreReusedOnceTheirWorkHasFinished) {
    const std::vector<float> source = ramp(64);
    GPUBufferHandle src = upload(source.data(), 256);
    std::vector<GPUBufferHandle> dst;
    for (int i = 0; i < 3; ++i) dst.push_back(upload(std::vector<float>(64, 0.0f).data(), 256));
    const int64_t before = mtl::testing::counters().devices[0].liveBuffers;
    mtl::testing::holdDevice(*device_);
    scaledCopy(kScaledCopy, dst[0], 0, src, 0, 1.0f, 64);
    scaledCopy(kScaledCopy, dst[1], 0, src, 0, 2.0f, 64);
    EXPECT_EQ(mtl::testing::counters().devices[0].liveBuffers - before, 2);
    const mtl::Buffer* first = kernels_->kernelSlot(0).argumentBuffers[0].get();
    api_->flushCurrentStream();
    mtl::testing::releaseDevice(*device_);
    api_->synchronize();
    scaledCopy(kScaledCopy, dst[2], 0, src, 0, 3.0f, 64);
    EXPECT_EQ(mtl::testing::counters().devices[0].liveBuffers - before, 2);
    ASSERT_EQ(kernels_->kernelSlot(0).argumentBuffers.size(), 2u);
    EXPECT_EQ(kernels_->kernelSlot(0).argumentBuffers[1].get(), first);
    for (int i = 0; i < 3; ++i) {
        const std::vector<float> out = download<float>(dst[static_cast<size_t>(i)], 64);
        EXPECT_EQ(out[63], 63.0f * static_cast<float>(i + 1)) << i;
    }
}

TEST_F(MetalKernelMachinery, DispatchAfterAFailedCommandBufferRaisesAndEncodesNothing) {
    const std::vector<float> source = ramp(64);
    GPUBufferHandle src = upload(source.data(), 256);
    GPUBufferHandle dst = upload(std::vector<float>(64, 0.0f).data(), 256);
    mtl::testing::failCommandBuffers(*device_, 1, 1, "lost");
    scaledCopy(kScaledCopy, dst, 0, src, 0, 1.0f, 64);
    api_->flushCurrentStream();
    while (mtl::testing::counters().commandBuffersFailed < 1) std::this_thread::yield();
    // The failure is counted before the queue's completion handler has recorded it.
    while (!api_->currentQueue().hasPendingFailure()) std::this_thread::yield();
    EXPECT_THROW(scaledCopy(kScaledCopy, dst, 0, src, 0, 1.0f, 64), GPUError);
    EXPECT_EQ(kernels_->kernelSlot(0).argumentBuffers.size(), 1u);
    takeReports();
}

// --- library variants ---

TEST(MetalLibraryVariants, OnlyTheTwoVariantsAreKnown) {
    EXPECT_EQ(metalVariantIndex("Metal_wf32"), 0);
    EXPECT_EQ(metalVariantIndex("Metal_wf64"), 1);
    EXPECT_EQ(metalVariantIndex("Metal_wf16"), kNoMetalVariant);
    EXPECT_EQ(metalVariantIndex(nullptr), kNoMetalVariant);
    EXPECT_EQ(metalVariantOfDevice("AMD Radeon Pro Vega 56"), "Metal_wf64");
    EXPECT_EQ(metalVariantOfDevice("AMD Radeon Pro 5500M"), "Metal_wf32");
    EXPECT_TRUE(GPUFilterKernelsMetalModule::probeMetalVariant("Anything at all"));
}

TEST(MetalLibraryVariants, ConcurrentCallersShareOneUnpack) {
    MetalProgramCache& cache = GPUFilterKernelsMetalModule::cache();
    cache.release();
    const int before = cache.unpackCount();
    const uint8_t* seen[2] = {};
    size_t sizes[2] = {};
    int32_t variants[2] = {-2, -2};
    std::thread a([&] { GPUFilterKernelsMetalModule::getMetalProgram("AMD Radeon Pro Vega 56", variants[0], seen[0], sizes[0]); });
    std::thread b([&] { GPUFilterKernelsMetalModule::getMetalProgram("AMD Radeon Pro Vega 56", variants[1], seen[1], sizes[1]); });
    a.join();
    b.join();
    EXPECT_EQ(cache.unpackCount() - before, 1);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(variants[0], 1);
    const MetalProgramBlob blob = GPUFilterKernelsMetalTraits::blobs()[1];
    EXPECT_EQ(sizes[0], gpu_program::readUint32(blob.data + gpu_program::kUnpackedSizeOffset));
    // The unpacked bytes are a library image with the set's kernels.
    std::string error;
    const auto image = mtl::readLibraryImage({seen[0], sizes[0]}, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_NE(image->source.find("#define BRELKA_WAVEFRONT_WIDTH 64"), std::string::npos);
    EXPECT_EQ(image->functions.size(), kGPUFilterKernelSlots.size());

    int32_t variant = 7;
    const uint8_t* data = seen[0];
    size_t size = 5;
    EXPECT_FALSE(cache.get(GPUFilterKernelsMetalTraits::blobs(), "Metal_wf16", variant, data, size));
    EXPECT_EQ(variant, -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    const std::array<MetalProgramBlob, 2> damaged = {MetalProgramBlob{blob.data, 20}, MetalProgramBlob{}};
    MetalProgramCache other;
    EXPECT_FALSE(other.get(damaged, "Metal_wf32", variant, data, size));
    EXPECT_EQ(size, 0u);

    GPUFilterKernelsMetalModule::getMetalProgram("AMD Radeon Pro 5500M", variant, data, size);
    EXPECT_EQ(variant, 0);
    GPUFilterKernelsMetalModule::registerKernelSet();
    GPUFilterKernelsMetalModule::unregisterKernelSet();
    EXPECT_FALSE(cache.holdsAny());
}

// --- set B's set-up on a context ---

class MetalFilterSetUp : public MetalBackEndTest {
protected:
    std::vector<mtl::DeviceDescription> devices() const override {
        return {standInDevice("AMD Radeon Pro Vega 56"), standInDevice("AMD Radeon Pro 5500M")};
    }
    void SetUp() override {
        MetalBackEndTest::SetUp();
        if (IsSkipped()) return;
        GPUFilterKernelsMetalModule::registerKernelSet();
    }
    void TearDown() override {
        if (api_ && api_->currentThreadData()) api_->destroyContext();
        GPUFilterKernelsMetalModule::unregisterKernelSet();
        mtl::testing::clearInjections();
        MetalBackEndTest::TearDown();
    }
};

TEST_F(MetalFilterSetUp, EachDeviceGetsTheLeafOfItsWavefront) {
    for (uint8_t device : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(device));
        api_->createContext(device, 7, "/tmp/", false);
        GPUFilterKernels* set = filterKernelSets().at(7);
        ASSERT_NE(set, nullptr);
        if (device == 0) {
            EXPECT_NE(dynamic_cast<GPUFilterKernelsMetalWf64*>(set), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<GPUFilterKernelsMetalWf32*>(set), nullptr);
        }
        const auto& metal = dynamic_cast<GPUFilterKernelsMetal&>(*set);
        for (const GPUFilterKernelSlot& slot : kGPUFilterKernelSlots) {
            EXPECT_GT(metal.maxThreadsPerKernel()[slot.slot - 2], 0u) << slot.slot;
            EXPECT_EQ(set->workGroupSizes()[slot.sizePosition], metal.maxThreadsPerKernel()[slot.slot - 2]);
        }
        // A slot without a kernel has no pipeline and no thread limit.
        int missing = 2;
        while (std::any_of(kGPUFilterKernelSlots.begin(), kGPUFilterKernelSlots.end(),
                           [&](const GPUFilterKernelSlot& slot) { return slot.slot == missing; })) {
            ++missing;
        }
        ASSERT_LE(missing, 74);
        EXPECT_EQ(metal.maxThreadsPerKernel()[static_cast<size_t>(missing - 2)], 0u) << missing;
        api_->destroyContext();
        EXPECT_EQ(filterKernelSets().at(7), nullptr);
    }
}

TEST_F(MetalFilterSetUp, ALibraryLackingAFunctionFailsTheContext) {
    struct Case {
        void (*inject)();
        const char* line;
    };
    const Case cases[] = {
        {[] { mtl::testing::failFunction("fill_floats"); }, "Metal fail: newFunctionWithName - fill_floats"},
        {[] { mtl::testing::failPipeline("zero_words4", "no pipeline"); },
         "Metal fail: newComputePipelineStateWithFunction - zero_words4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogRecorder log;
        mtl::testing::clearInjections();
        c.inject();
        try {
            api_->createContext(0, 9, "/tmp/", false);
            ADD_FAILURE() << "the context was made";
        } catch (const GPUError& error) {
            EXPECT_EQ(error.kind, static_cast<int32_t>(GPUErrorKind::InitModuleFailed));
        }
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(filterKernelSets().at(9), nullptr);
        EXPECT_EQ(api_->contextCount(), 0u);
        EXPECT_EQ(mtl::testing::counters().liveObjects, 0);
    }
}

TEST_F(MetalFilterSetUp, OutOfTableSlotsAndUnknownVariantsAreRefused) {
    const auto& device = api_->getDeviceInfo(0).device;
    std::string error;
    const std::vector<uint8_t> data = mtl::testLibraryData();
    auto library = device->newLibraryWithData(data.data(), data.size(), &error);
    EXPECT_FALSE(GPUFilterKernelsMetalModule::createMetalKernelSet(0, 34, 1, device, library));
    EXPECT_FALSE(GPUFilterKernelsMetalModule::createMetalKernelSet(0, 3, 2, device, library));
    EXPECT_FALSE(GPUFilterKernelsMetalModule::createMetalKernelSet(0, 3, -1, device, library));
    EXPECT_EQ(filterKernelSets().at(3), nullptr);
}

}  // namespace
}  // namespace brelka::test

namespace brelka::test {
namespace {

class MetalConstants : public MetalBackEndTest {
protected:
    void SetUp() override {
        MetalBackEndTest::SetUp();
        if (IsSkipped()) return;
        api_->createContext(0, 4, "/tmp/", false);
        device_ = api_->getDeviceInfo(0).device;
    }
    void TearDown() override {
        store_.release();
        device_.reset();
        if (api_ && api_->currentThreadData()) api_->destroyContext();
        MetalBackEndTest::TearDown();
    }
    std::vector<uint8_t> contents(uint32_t index, size_t bytes) {
        api_->synchronize();
        GPUMetalBuffer view{store_.buffer(index)};
        std::vector<uint8_t> out(bytes);
        api_->memcpyDtoH(&view, 0, out.data(), bytes);
        return out;
    }
    std::shared_ptr<mtl::Device> device_;
    MetalConstantsStore store_;
};

TEST_F(MetalConstants, UploadsGrowTheBufferUpToItsLimitAndNoFurther) {
    std::vector<uint8_t> table(30721);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 11 + 1);
    store_.upload(*api_, *device_, table.data(), 0, 1000);
    const mtl::Buffer* first = store_.buffer(0).get();
    EXPECT_EQ(store_.size(0), 1000u);
    EXPECT_EQ(store_.buffer(0)->resourceOptions(), mtl::kResourceStorageModePrivate);
    // A smaller upload reuses the buffer.
    std::vector<uint8_t> smaller(400, 0xAB);
    store_.upload(*api_, *device_, smaller.data(), 0, smaller.size());
    EXPECT_EQ(store_.buffer(0).get(), first);
    EXPECT_EQ(store_.size(0), 1000u);
    std::vector<uint8_t> expected(table.begin(), table.begin() + 1000);
    std::fill(expected.begin(), expected.begin() + 400, 0xAB);
    EXPECT_EQ(contents(0, 1000), expected);
    // Exactly the limit succeeds; one byte more reports and raises, and uploads nothing.
    store_.upload(*api_, *device_, table.data(), 0, 30720);
    EXPECT_EQ(store_.size(0), 30720u);
    store_.upload(*api_, *device_, table.data(), 1, 128);
    EXPECT_THROW(store_.upload(*api_, *device_, table.data(), 0, 30721), GPUError);
    EXPECT_THROW(store_.upload(*api_, *device_, table.data(), 1, 129), GPUError);
    EXPECT_THROW(store_.upload(*api_, *device_, table.data(), 2, 4), GPUError);
    EXPECT_EQ(store_.size(0), 30720u);
    EXPECT_EQ(store_.size(1), 128u);
    const std::vector<uint8_t> kept = contents(0, 30720);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), table.begin()));
    ASSERT_EQ(fatal_->reports().size(), 3u);
    for (const auto& report : fatal_->reports()) EXPECT_EQ(report.title, "Assertion failed");
}

TEST_F(MetalConstants, ReadingBeforeTheUploadIsRefused) {
    EXPECT_THROW(store_.requireUploaded(0, "sadKernel2"), GPUError);
    EXPECT_THROW(store_.requireUploaded(1, "sadKernel5"), GPUError);
    const uint32_t word = 7;
    store_.upload(*api_, *device_, &word, 1, 4);
    EXPECT_EQ(store_.requireUploaded(1, "sadKernel5"), store_.buffer(1));
    EXPECT_EQ(fatal_->reports().size(), 2u);
}

}  // namespace
}  // namespace brelka::test
