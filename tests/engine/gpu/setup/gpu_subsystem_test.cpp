// The GPU road's start-up on the machine's OpenCL device: the context factory, the kernel
// limits, the first kernels of set B and their launchers; the launch-configuration lookup.
#include "engine/filter/gpu_context_factory.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/gpu_launch_config.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/metal/gpu_metal_api.h"
#include "engine/gpu/opencl/gpu_filter_kernels_opencl.h"
#include "engine/gpu/opencl/gpu_plane_kernels_opencl.h"
#include "engine/gpu/opencl/gpu_sad_kernels_opencl.h"
#include "engine/gpu/opencl/gpu_support_kernels_opencl.h"
#include "support/fatal_report_recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace brelka {
namespace {

using ::testing::HasSubstr;

struct LaunchRecord {
    int slot;
    GPULaunchSize groups;
    GPULaunchSize local;
};

class LaunchRecorder {
public:
    LaunchRecorder() {
        previous_ = setGPULaunchObserver([this](int slot, const GPULaunchSize& g, const GPULaunchSize& l) {
            launches.push_back({slot, g, l});
        });
    }
    ~LaunchRecorder() { setGPULaunchObserver(std::move(previous_)); }
    std::vector<LaunchRecord> launches;

private:
    GPULaunchObserver previous_;
};

class GPURoadOnPoCL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new test::PoCLSession; }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    }

    GPUApi& api() { return session_->api(); }
    const GPUKernelLimits& limits() { return *session_->manager().currentKernelLimits(); }
    uint64_t limit() { return limits().entry(GPUKernelLimits::kBufferKernelEntry); }

    template <class T>
    std::vector<T> read(GPUBufferHandle buffer, size_t count) {
        api().synchronize();
        std::vector<T> values(count);
        api().memcpyDtoH(buffer, 0, values.data(), count * sizeof(T));
        api().synchronize();
        return values;
    }
    template <class T>
    void write(GPUBufferHandle buffer, const std::vector<T>& values) {
        api().memcpyHtoD(values.data(), buffer, 0, values.size() * sizeof(T));
        api().synchronize();
    }

    static test::PoCLSession* session_;
    brelka::testing::FatalReportRecorder fatal_;
};
test::PoCLSession* GPURoadOnPoCL::session_ = nullptr;

TEST_F(GPURoadOnPoCL, StartUpChecksTheDeviceAndBuildsSetBAndTheLimits) {
    const std::string& report = session_->manager().report();
    EXPECT_THAT(report, HasSubstr("GPU device name is: pthread-"));
    EXPECT_THAT(report, HasSubstr("Check passed - will attempt to use the device\n"));
    const std::vector<OpenCLKernelModule> modules = registeredOpenCLKernelModules();
    ASSERT_EQ(modules.size(), 4u);
    EXPECT_TRUE(modules[0] == GPUSADKernelsOpenCLModule::callbacks());
    EXPECT_TRUE(modules[1] == GPUFilterKernelsOpenCLModule::callbacks());
    EXPECT_TRUE(modules[2] == GPUPlaneKernelsOpenCLModule::callbacks());
    EXPECT_TRUE(modules[3] == GPUSupportKernelsOpenCLModule::callbacks());
    EXPECT_TRUE(GPUFilterKernelsOpenCLModule::probe("LLVMIR_addr64_wf64"));

    const GPUFilterKernels& set = filterKernelSets().current("test");
    EXPECT_NE(dynamic_cast<const GPUFilterKernelsOpenCLAddr64Wf64*>(&set), nullptr);
    EXPECT_EQ(set.kernelCount(), kGPUFilterKernelCount);
    const GPUKernelLimits& l = limits();
    EXPECT_EQ(l.backEnd, kGPUBackEndOpenCL);
    EXPECT_EQ(l.wordFlag, 1);
    EXPECT_EQ(l.tuningClass, 1);
    EXPECT_EQ(l.classFlag, 1);
    EXPECT_EQ(l.flags, (std::array<uint8_t, 4>{0, 0, 0, 1}));
    // The buffer kernels' entry is the smallest limit of the four kernels.
    uint64_t smallest = ~uint64_t{0};
    for (const GPUFilterKernelSlot& slot : kGPUFilterKernelSlots) {
        if (slot.limitEntry != GPUKernelLimits::kBufferKernelEntry) continue;
        smallest = std::min<uint64_t>(smallest, set.workGroupSizes()[slot.sizePosition]);
    }
    EXPECT_EQ(limit(), smallest);
    EXPECT_GT(limit(), 1u);
}

TEST_F(GPURoadOnPoCL, ClearBufferZeroesEightMiB) {
    constexpr size_t kBytes = CoreGPUContextFactory::kClearBytes;
    GPUBufferHandle buffer = api().mallocGPU(kBytes + 64);
    std::vector<uint8_t> pattern(kBytes + 64);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 13 + 1);
    write(buffer, pattern);
    ASSERT_NE(gpuSubsystemFactory(), nullptr);
    gpuSubsystemFactory()->clearBuffer(session_->manager().currentKernelLimits(), GPUBuffer{buffer, 0, 0});
    const std::vector<uint8_t> back = read<uint8_t>(buffer, pattern.size());
    EXPECT_EQ(std::count(back.begin(), back.begin() + kBytes, 0), static_cast<long>(kBytes));
    EXPECT_TRUE(std::equal(back.begin() + kBytes, back.end(), pattern.begin() + kBytes));
    api().freeGPU(buffer);
}

TEST_F(GPURoadOnPoCL, BufferKernelClearsWholeWords) {
    GPUBufferHandle buffer = api().mallocGPU(64);
    write(buffer, std::vector<uint8_t>(64, 0xAB));
    LaunchRecorder recorder;
    launchBufferKernel(limits(), GPUBuffer{buffer, 0, 0}, 20);
    const std::vector<uint8_t> back = read<uint8_t>(buffer, 64);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(back[i], i < 32 ? 0 : 0xAB) << i;
    ASSERT_EQ(recorder.launches.size(), 1u);
    EXPECT_EQ(recorder.launches[0].slot, 22);
    EXPECT_EQ(recorder.launches[0].groups, (GPULaunchSize{1, 1, 1}));
    EXPECT_EQ(recorder.launches[0].local, (GPULaunchSize{2, 1, 1}));

    // An offset that is not a multiple of 16 is reported and clears nothing.
    write(buffer, std::vector<uint8_t>(64, 0xAB));
    EXPECT_THROW(launchBufferKernel(limits(), GPUBuffer{buffer, 4, 0}, 16), GPUError);
    EXPECT_EQ(fatal_.take().size(), 1u);
    const std::vector<uint8_t> untouched = read<uint8_t>(buffer, 64);
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0xAB), 64);
    api().freeGPU(buffer);
}

TEST_F(GPURoadOnPoCL, FillWritesGroupsOfFourOrExactlyNWhenMisaligned) {
    GPUBufferHandle buffer = api().mallocGPU(16 * sizeof(float));
    const std::vector<float> sentinel(16, -1.0f);
    {
        write(buffer, sentinel);
        LaunchRecorder recorder;
        fillGPUBuffer(GPUBuffer{buffer, 0, 2}, 5, 2.5f);
        const std::vector<float> back = read<float>(buffer, 16);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(back[i], i < 8 ? 2.5f : -1.0f) << i;
        ASSERT_EQ(recorder.launches.size(), 1u);
        EXPECT_EQ(recorder.launches[0].slot, 43);
        EXPECT_EQ(recorder.launches[0].groups.x * recorder.launches[0].local.x, 2);  // q = 2
        EXPECT_TRUE(fatal_.take().empty());
    }
    {
        write(buffer, sentinel);
        LaunchRecorder recorder;
        fillGPUBuffer(GPUBuffer{buffer, 1, 2}, 5, 7.0f);
        const std::vector<float> back = read<float>(buffer, 16);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(back[i], i >= 1 && i <= 5 ? 7.0f : -1.0f) << i;
        ASSERT_EQ(recorder.launches.size(), 1u);
        EXPECT_EQ(recorder.launches[0].slot, 24);
        const std::vector<FatalReport> reports = fatal_.take();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].title, std::string(kTitleAssertion));
    }
    api().freeGPU(buffer);
}

// Fill and clear against their CPU reference over a table of sizes and offsets: 1, small odd
// counts, the thread limit and one more, aligned and misaligned offsets.
TEST_F(GPURoadOnPoCL, BufferKernelsMatchTheCPUReference) {
    const uint64_t l = limit();
    const uint64_t sizes[] = {1, 3, 7, 4 * l, 4 * l + 1};
    const int64_t offsets[] = {0, 4, 1};  // in floats: 16-byte aligned, aligned, misaligned
    const size_t total = static_cast<size_t>(4 * l + 16);
    GPUBufferHandle buffer = api().mallocGPU(total * sizeof(float));
    const std::vector<float> sentinel(total, -3.0f);
    for (const uint64_t n : sizes) {
        for (const int64_t offset : offsets) {
            SCOPED_TRACE(::testing::Message() << "n " << n << " offset " << offset);
            const bool aligned = offset % 4 == 0;
            // Fill: whole groups of four from an aligned offset, exactly n otherwise.
            write(buffer, sentinel);
            fillGPUBuffer(GPUBuffer{buffer, offset, 2}, n, 0.75f);
            std::vector<float> expected = sentinel;
            const uint64_t filled = aligned ? (n + 3) / 4 * 4 : n;
            std::fill_n(expected.begin() + offset, filled, 0.75f);
            EXPECT_EQ(read<float>(buffer, total), expected);
            // Clear of 4n bytes: whole 16-byte words from an aligned offset, 4-byte words
            // otherwise.
            write(buffer, sentinel);
            clearGPUBuffer(GPUBuffer{buffer, offset, 2}, 4 * n);
            expected = sentinel;
            std::fill_n(expected.begin() + offset, aligned ? (n + 3) / 4 * 4 : n, 0.0f);
            EXPECT_EQ(read<float>(buffer, total), expected);
        }
    }
    fatal_.take();  // the misaligned cases report themselves
    api().freeGPU(buffer);
}

TEST_F(GPURoadOnPoCL, LaunchDimensionsFollowTheThreadLimit) {
    const uint64_t l = limit();
    GPUBufferHandle buffer = api().mallocGPU((l + 1) * 16);
    LaunchRecorder recorder;
    clearGPUBuffer(GPUBuffer{buffer, 0, 0}, 3 * 16);
    clearGPUBuffer(GPUBuffer{buffer, 0, 0}, (l + 1) * 16);
    ASSERT_EQ(recorder.launches.size(), 2u);
    EXPECT_EQ(recorder.launches[0].groups.x, 1);
    EXPECT_EQ(recorder.launches[0].local.x, 3);
    EXPECT_EQ(recorder.launches[1].groups.x, 2);
    EXPECT_EQ(recorder.launches[1].local.x, static_cast<int32_t>(l));
    api().freeGPU(buffer);

    const GPULaunchDimensions one = launchDimensions(1, 256);
    EXPECT_EQ(one.groups, (GPULaunchSize{1, 1, 1}));
    EXPECT_EQ(one.local, (GPULaunchSize{1, 1, 1}));
    const GPULaunchDimensions odd = launchDimensions(513, 256);
    EXPECT_EQ(odd.groups.x, 3);
    EXPECT_EQ(odd.local.x, 256);
}

TEST_F(GPURoadOnPoCL, GlobalSizeIsGroupsTimesLocal) {
    constexpr size_t kWords = 800;
    GPUBufferHandle buffer = api().mallocGPU(kWords * 16);
    write(buffer, std::vector<uint32_t>(kWords * 4, 0xFFFFFFFFu));
    // Groups (3, 1, 1) of (256, 1, 1): 768 work items, though the kernel is told 1000.
    filterKernelSets().current("test").zeroWords16({3, 1, 1}, {256, 1, 1}, buffer, 0, 1000);
    const std::vector<uint32_t> back = read<uint32_t>(buffer, kWords * 4);
    for (size_t word = 0; word < kWords; ++word) {
        EXPECT_EQ(back[word * 4], word < 768 ? 0u : 0xFFFFFFFFu) << word;
    }
    api().freeGPU(buffer);
}

TEST(GPUKernelLimits, TuningClassOfTheArchitecture) {
    EXPECT_EQ(tuningClassOfArchCode(801), 3);
    EXPECT_EQ(tuningClassOfArchCode(702), 1);
    EXPECT_EQ(tuningClassOfArchCode(650), 2);
    EXPECT_EQ(tuningClassOfArchCode(100), 1);
    EXPECT_EQ(tuningClassOfArchCode(1201), 3);
    EXPECT_EQ(tuningClassOfArchCode(599), 1);
}

TEST(GPULaunchConfig, LookupRules) {
    constexpr double pi = std::numbers::pi;
    GPUKernelLimits limits;
    GPULaunchConfig untouched;
    untouched.constant1 = 77;
    untouched.differenceA = 5;
    GPULaunchConfig out = untouched;
    EXPECT_EQ(findLaunchConfig(limits, 100, 100, 4, 0.1, out), 0);
    EXPECT_EQ(out.constant1, 77);
    EXPECT_EQ(out.differenceA, 5);

    EXPECT_EQ(findLaunchConfig(limits, 100, 100, 1, pi / 4, out), 3);
    EXPECT_EQ(findLaunchConfig(limits, 100, 100, 1, 3 * pi / 4 + 5e-7, out), 4);
    EXPECT_EQ(out.constant1, 77);

    EXPECT_EQ(findLaunchConfig(limits, 384, 256, 2, pi / 4, out), 2);
    EXPECT_EQ(findLaunchConfig(limits, 384, 256, 1, std::atan(0.5), out), 1);
    EXPECT_EQ(out.constant1, 256);
    EXPECT_EQ(out.constant2, 1);
    EXPECT_EQ(out.differenceA, 0.0);
    EXPECT_EQ(out.differenceB, 0.0);
    // Steep directions need two passes.
    EXPECT_EQ(findLaunchConfig(limits, 384, 256, 1, std::atan(2.0), out), 0);
    EXPECT_EQ(findLaunchConfig(limits, 384, 256, 2, std::atan(2.0), out), 1);
    // Too small a plane has no tuned configuration.
    EXPECT_EQ(findLaunchConfig(limits, 16, 16, 4, std::atan(0.5), out), 0);

    // a = 24 lies as far from 16 as from 48 (relative 0.5 each): the later entry, 48, wins.
    out = GPULaunchConfig{};
    findLaunchConfig(limits, 24, 256, 4, std::atan(0.5), out);
    EXPECT_EQ(out.differenceA, 0.5);
    EXPECT_EQ(out.entry, 5 + 2);  // width 48, height 256

    limits.tuningClass = 3;
    EXPECT_EQ(findLaunchConfig(limits, 3000, 900, 3, pi - std::atan(0.25), out), 1);
    EXPECT_EQ(out.constant1, 64);
    EXPECT_EQ(out.constant2, 4);
    EXPECT_EQ(directionClass(pi - std::atan(0.25)), 13);
    EXPECT_EQ(directionClass(1.0), -1);
}

TEST(GPUSubsystem, StartsAndStopsTwiceLeavingNothingBehind) {
    EXPECT_EQ(gpuKernelSetRegistrationOrder(),
              (std::vector<std::string>{"OpenCL A", "OpenCL B", "OpenCL C", "OpenCL D", "Metal B"}));
    EXPECT_EQ(gpuKernelSetUnregistrationOrder(),
              (std::vector<std::string>{"OpenCL B", "OpenCL C", "OpenCL A", "OpenCL D", "Metal B"}));
    brelka::testing::FatalReportRecorder fatal;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        setAcceptCPUOpenCLDevices(true);
        initGPUSubsystem();
        EXPECT_NE(gpuSubsystemFactory(), nullptr);
        ASSERT_EQ(registeredOpenCLKernelModules().size(), 4u);
        ASSERT_EQ(registeredMetalProgramProviders().size(), 1u);
        initGpuLayer("GPU subsystem test");
        ASSERT_NE(gpuLayerManager(), nullptr);
        GPUManager& manager = *gpuLayerManager();
        if (manager.deviceCount() > 0) {
            test::useAllGPUDevices(manager);
            GPUJobDevices job;
            bool failed = false, changed = false;
            EXPECT_TRUE(manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed));
            EXPECT_TRUE(manager.slotHasContext(0));
            manager.releaseJobDevices(job);
        }
        shutDownGpuLayer();
        deinitGPUSubsystem();
        setAcceptCPUOpenCLDevices(false);
        EXPECT_EQ(gpuSubsystemFactory(), nullptr);
        EXPECT_TRUE(registeredOpenCLKernelModules().empty());
        EXPECT_TRUE(registeredMetalProgramProviders().empty());
        EXPECT_EQ(gpuBackEnd(kGPUBackEndOpenCL), nullptr);
        EXPECT_EQ(gpuBackEnd(kGPUBackEndMetal), nullptr);
        for (size_t slot = 0; slot < kGPUKernelSetSlots; ++slot) {
            EXPECT_EQ(filterKernelSets().at(slot), nullptr) << slot;
            EXPECT_EQ(planeKernelSets().at(slot), nullptr) << slot;
            EXPECT_EQ(sadKernelSets().at(slot), nullptr) << slot;
            EXPECT_EQ(supportKernelSets().at(slot), nullptr) << slot;
        }
    }
    deinitGPUSubsystem();  // a second stop does nothing
    initGPUSubsystem();
    initGPUSubsystem();  // nor does a second start
    EXPECT_EQ(registeredOpenCLKernelModules().size(), 4u);
    deinitGPUSubsystem();
    EXPECT_TRUE(registeredOpenCLKernelModules().empty());
    EXPECT_TRUE(fatal.reports().empty());
}

// The build's OpenCL road on the machine: a CPU device is checked only when accepted.
TEST(GPUSubsystem, CPUDevicesAreCheckedOnlyWhenAccepted) {
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        setAcceptCPUOpenCLDevices(accept);
        initGPUSubsystem();
        initGpuLayer("GPU subsystem test");
        const std::string log = gpuDetectionLog();
        const int devices = gpuLayerManager() ? gpuLayerManager()->deviceCount() : -1;
        shutDownGpuLayer();
        deinitGPUSubsystem();
        setAcceptCPUOpenCLDevices(false);
        if (log.find("Checking OpenCL platform 1 (The pocl project):") == std::string::npos) {
            GTEST_SKIP() << "no PoCL platform on this machine";
        }
        EXPECT_EQ(log.find("GPU device name is: pthread-") != std::string::npos, accept) << log;
        EXPECT_EQ(log.find("Check passed - will attempt to use the device\n") != std::string::npos, accept);
        EXPECT_EQ(devices, accept ? 1 : 0);
    }
}

// Every program variant of sets B and C builds and runs (the variant forced on the device
// record).
TEST(SetBVariants, EveryVariantBuildsAndRuns) {
    setAcceptCPUOpenCLDevices(true);
    auto api = std::make_unique<GPUOpenCLApi>(OpenCLVendorRule::AnyVendor);
    api->init(nullptr);
    setAcceptCPUOpenCLDevices(false);
    if (api->getDeviceCount() == 0) GTEST_SKIP() << "no OpenCL device on this machine";
    setGPUBackEnd(kGPUBackEndOpenCL, api.get());
    GPUFilterKernelsOpenCLModule::registerKernelSet();
    GPUPlaneKernelsOpenCLModule::registerKernelSet();
    const std::pair<int32_t, int32_t> variants[] = {{32, 32}, {32, 64}, {64, 32}, {64, 64}};
    for (size_t v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        api->getDeviceInfo(0).addressBits = variants[v].first;
        api->getDeviceInfo(0).wavefrontWidth = variants[v].second;
        const uint8_t slot = static_cast<uint8_t>(10 + v);
        api->createContext(0, slot, "/tmp", false);
        GPUFilterKernels* set = filterKernelSets().at(slot);
        ASSERT_NE(set, nullptr);
        const bool leafMatches =
            v == 0   ? dynamic_cast<GPUFilterKernelsOpenCLAddr32Wf32*>(set) != nullptr
            : v == 1 ? dynamic_cast<GPUFilterKernelsOpenCLAddr32Wf64*>(set) != nullptr
            : v == 2 ? dynamic_cast<GPUFilterKernelsOpenCLAddr64Wf32*>(set) != nullptr
                     : dynamic_cast<GPUFilterKernelsOpenCLAddr64Wf64*>(set) != nullptr;
        EXPECT_TRUE(leafMatches);
        GPUPlaneKernels* plane = planeKernelSets().at(slot);
        ASSERT_NE(plane, nullptr);
        const bool planeLeafMatches =
            v == 0   ? dynamic_cast<GPUPlaneKernelsOpenCLAddr32Wf32*>(plane) != nullptr
            : v == 1 ? dynamic_cast<GPUPlaneKernelsOpenCLAddr32Wf64*>(plane) != nullptr
            : v == 2 ? dynamic_cast<GPUPlaneKernelsOpenCLAddr64Wf32*>(plane) != nullptr
                     : dynamic_cast<GPUPlaneKernelsOpenCLAddr64Wf64*>(plane) != nullptr;
        EXPECT_TRUE(planeLeafMatches);
        GPUBufferHandle buffer = api->mallocGPU(64);
        set->fillFloats({1, 1, 1}, {16, 1, 1}, buffer, 0, 1.5f, 16);
        std::vector<float> back(16);
        api->memcpyDtoH(buffer, 0, back.data(), 64);
        EXPECT_EQ(std::count(back.begin(), back.end(), 1.5f), 16);
        plane->scale({1, 1, 1}, {16, 1, 1}, buffer, 0, buffer, 0, 2.0f, 0, 16);
        api->memcpyDtoH(buffer, 0, back.data(), 64);
        EXPECT_EQ(std::count(back.begin(), back.end(), 3.0f), 16);
        api->freeGPU(buffer);
        api->destroyContext();
        EXPECT_EQ(filterKernelSets().at(slot), nullptr);
        EXPECT_EQ(planeKernelSets().at(slot), nullptr);
    }
    GPUFilterKernelsOpenCLModule::unregisterKernelSet();
    GPUPlaneKernelsOpenCLModule::unregisterKernelSet();
    setGPUBackEnd(kGPUBackEndOpenCL, nullptr);
}

}  // namespace
}  // namespace brelka
