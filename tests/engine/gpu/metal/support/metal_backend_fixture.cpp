#include "metal_backend_fixture.h"

#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_completion.h"
#include "engine/gpu/gpu_memory_stats.h"
#include "platform/host_memory.h"
#include "platform/metal/test_library.h"

#include <array>
#include <cstring>

namespace brelka::test {
namespace {

namespace mtl = platform::metal;

std::array<TestProvider, TestProvider::kCount>& providers() {
    static std::array<TestProvider, TestProvider::kCount> all;
    return all;
}

// Shared pointers keep the functions and pipelines alive until release() erases the slot.
struct SlotObjects {
    std::map<std::string, std::shared_ptr<mtl::Function>> functions;
    std::map<std::string, std::shared_ptr<mtl::ComputePipelineState>> pipelines;
};

// Guards the map behind slots(). setUp, release and the two lookup functions take it before they
// touch the map.
std::mutex slotsMutex;
std::map<uint8_t, SlotObjects>& slots() {
    static std::map<uint8_t, SlotObjects> all;
    return all;
}

// Static because getBinary hands out a raw pointer into this vector, which has to outlive the
// call.
const std::vector<uint8_t>& libraryData() {
    static const std::vector<uint8_t> data = mtl::testLibraryData();
    return data;
}

const std::vector<uint8_t>& damagedData() {
    static const std::vector<uint8_t> data = [] {
        mtl::LibraryImage image = mtl::testLibraryImage();
        // Only the source inside the image is spoiled, and the image is then written in the normal
        // way. The failure therefore comes from building the library, not from reading a malformed
        // image.
        image.source += "\nkernel void broken( { this does not compile }\n";
        return mtl::writeLibraryImage(image);
    }();
    return data;
}

// The provider table takes plain functions with no argument to tell providers apart. The template
// index gives each provider its own set of functions, bound to TestProvider::at(I).
template <int I>
struct ProviderFunctions {
    static bool hasBinary(const char* name) {
        TestProvider& p = TestProvider::at(I);
        // Recorded before answering, so a test can see which names were asked for even when the
        // answer is no.
        p.names.emplace_back(name);
        return p.hasBinary;
    }
    static bool getBinary(const char*, int32_t& variant, const uint8_t*& data, size_t& size) {
        TestProvider& p = TestProvider::at(I);
        // On failure the output arguments stay untouched.
        if (!p.getBinary) return false;
        const std::vector<uint8_t>& bytes = p.damagedLibrary ? damagedData() : libraryData();
        variant = I;
        data = bytes.data();
        size = bytes.size();
        return true;
    }
    static bool setUp(uint8_t, uint8_t slot, int32_t, const std::shared_ptr<mtl::Device>& device,
                      const std::shared_ptr<mtl::Library>& library) {
        TestProvider& p = TestProvider::at(I);
        if (!p.setUp) return false;
        // Counted before the pipelines are built, so a setup that fails further down is included.
        ++p.setUps;
        if (I == 0) {
            // Filled outside the lock and stored only once both kernels have a pipeline, so a
            // failed setup leaves no half-filled slot behind.
            SlotObjects objects;
            for (const char* name : {"scaled_copy", "reduce_sum"}) {
                auto function = library->newFunctionWithName(name);
                if (!function) return false;
                std::string error;
                auto pipeline = device->newComputePipelineStateWithFunction(function, &error);
                if (!pipeline) return false;
                objects.functions[name] = function;
                objects.pipelines[name] = pipeline;
            }
            std::lock_guard<std::mutex> guard(slotsMutex);
            slots()[slot] = std::move(objects);
        }
        return true;
    }
    static void release(uint8_t slot) {
        // Every call is counted, even for a slot that was never set up. Erasing an absent slot
        // does nothing.
        ++TestProvider::at(I).releases;
        if (I == 0) {
            std::lock_guard<std::mutex> guard(slotsMutex);
            slots().erase(slot);
        }
    }
    static MetalProgramProvider table() { return {hasBinary, getBinary, setUp, release}; }
};

}  // namespace

mtl::DeviceDescription standInDevice(const std::string& name, uint64_t memoryBytes, bool unified,
                                     bool lowPower) {
    mtl::DeviceDescription d;
    d.name = name;
    d.memoryBytes = memoryBytes;
    d.unifiedMemory = unified;
    d.lowPower = lowPower;
    return d;
}

// The index is not checked and must lie between 0 and kCount - 1.
TestProvider& TestProvider::at(int index) { return providers()[static_cast<size_t>(index)]; }

MetalProgramProvider TestProvider::functions(int index) {
    // A template argument has to be a compile-time constant, so the switch turns the run-time
    // index into one of the three instantiations. Any index other than 0 and 1 gets provider 2.
    switch (index) {
    case 0: return ProviderFunctions<0>::table();
    case 1: return ProviderFunctions<1>::table();
    default: return ProviderFunctions<2>::table();
    }
}

void TestProvider::resetAll() {
    for (int i = 0; i < kCount; ++i) {
        // Unregistered before its state is reset, so any release counted on the way out is cleared
        // too.
        unregisterMetalProgramProvider(functions(i));
        at(i) = TestProvider{};
    }
}

std::shared_ptr<mtl::ComputePipelineState> testPipeline(uint8_t slot, const std::string& name) {
    std::lock_guard<std::mutex> guard(slotsMutex);
    auto found = slots().find(slot);
    // Null for a slot that is not set up. An unknown name also gives null, though operator[] then
    // leaves an empty entry in the map.
    return found == slots().end() ? nullptr : found->second.pipelines[name];
}

std::shared_ptr<mtl::Function> testFunction(uint8_t slot, const std::string& name) {
    std::lock_guard<std::mutex> guard(slotsMutex);
    auto found = slots().find(slot);
    return found == slots().end() ? nullptr : found->second.functions[name];
}

void encodeScaledCopy(MetalQueue& queue, uint8_t slot, mtl::Device& device,
                      const std::shared_ptr<mtl::Buffer>& dst, const std::shared_ptr<mtl::Buffer>& src,
                      float scale, uint32_t count, std::vector<std::shared_ptr<mtl::Buffer>>& arguments) {
    auto function = testFunction(slot, "scaled_copy");
    auto pipeline = testPipeline(slot, "scaled_copy");
    // A fatal assertion returns from this function only, so the caller goes on with nothing
    // encoded.
    ASSERT_TRUE(function && pipeline);
    auto encoder = function->newArgumentEncoderWithBufferIndex(0);
    auto argumentBuffer = device.newBuffer(encoder->encodedLength(), mtl::kResourceCPUCacheModeWriteCombined);
    encoder->setArgumentBuffer(argumentBuffer, 0);
    encoder->setBuffer(dst, 0, 0);
    encoder->setBuffer(src, 0, 2);
    // The two scalars are written straight into the argument buffer, so setArgumentBuffer has to
    // come first.
    std::memcpy(encoder->constantDataAtIndex(4), &scale, 4);
    std::memcpy(encoder->constantDataAtIndex(5), &count, 4);
    auto commands = queue.commandBuffer();
    auto compute = commands->computeCommandEncoder();
    compute->setComputePipelineState(pipeline);
    compute->setBuffer(argumentBuffer, 0, 0);
    // The kernel reaches both buffers only through the argument buffer, where Metal does not see
    // them by itself. useResource declares them and how they are used.
    compute->useResource(dst, mtl::kResourceUsageRead | mtl::kResourceUsageWrite);
    compute->useResource(src, mtl::kResourceUsageRead);
    // Rounds up to whole groups of 64: a count of 100 gives 2 groups, or 128 threads, and the
    // kernel receives the count itself as an argument.
    compute->dispatchThreadgroups({(count + 63) / 64, 1, 1}, {64, 1, 1});
    compute->endEncoding();
    // The commands are only encoded here, not committed, so the argument buffer has to outlive
    // this call.
    arguments.push_back(std::move(argumentBuffer));
}

std::vector<mtl::DeviceDescription> MetalBackEndTest::devices() const {
    return {standInDevice("AMD Radeon Pro Vega 56")};
}

void MetalBackEndTest::SetUp() {
    mtl::testing::reset();
    TestProvider::resetAll();
    resetMallocGPUStats();
    mtl::setDiagnosticHandler([this](const std::string& text) {
        // The text may arrive from another thread, so the list is locked here and in
        // diagnostics().
        std::lock_guard<std::mutex> guard(diagnosticsMutex_);
        diagnostics_.push_back(text);
    });
    previousInfo_ = platform::setProcessInfo(std::make_unique<VersionInfo>(systemVersion()));
    fatal_ = std::make_unique<testing::FatalReportRecorder>();
    setGPUReportCollector(&reports_);
    mtl::Configuration configuration;
    configuration.devices = devices();
    ASSERT_TRUE(mtl::setConfiguration(configuration));
    if (mtl::copyAllDevices().size() != configuration.devices.size()) GTEST_SKIP() << "no OpenCL device";
    if (startBackEnd()) makeBackEnd();
}

void MetalBackEndTest::makeBackEnd() {
    api_ = std::make_unique<GPUMetalApi>();
    // The back end is made known globally before init() runs.
    setGPUBackEnd(kGPUBackEndMetal, api_.get());
    api_->init(nullptr);
}

void MetalBackEndTest::deleteBackEnd() {
    // The global pointer is cleared first, so it never refers to a deleted back end.
    setGPUBackEnd(kGPUBackEndMetal, nullptr);
    api_.reset();
}

void MetalBackEndTest::TearDown() {
    // The back end and the providers have to go before the counters are read, or the objects they
    // hold would count as alive. After a skipped SetUp there is no back end and this does nothing.
    deleteBackEnd();
    setGPUReportCollector(nullptr);
    fatal_.reset();
    TestProvider::resetAll();
    const mtl::testing::Counters c = mtl::testing::counters();
    EXPECT_EQ(c.liveObjects, 0);
    EXPECT_EQ(c.workerThreads, 0);
    for (const auto& d : c.devices) EXPECT_EQ(d.liveBuffers, 0);
    mtl::testing::reset();
    // The handler captured this fixture, so it must be removed before the fixture is destroyed.
    mtl::setDiagnosticHandler(nullptr);
    platform::setPageStatistics(std::nullopt);
    platform::setPageLockFailure(false);
    platform::setProcessInfo(std::move(previousInfo_));
    resetMallocGPUStats();
}

std::vector<std::string> MetalBackEndTest::diagnostics() {
    std::lock_guard<std::mutex> guard(diagnosticsMutex_);
    return diagnostics_;
}

std::vector<std::string> MetalBackEndTest::takeReports() {
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits at newlines. "a\nb" and "a\nb\n" both give two lines, while an empty line in the
    // middle is kept as an empty string.
    while (start < reports_.size()) {
        const size_t end = reports_.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(reports_.substr(start));
            break;
        }
        lines.push_back(reports_.substr(start, end - start));
        start = end + 1;
    }
    reports_.clear();
    return lines;
}

}  // namespace brelka::test
