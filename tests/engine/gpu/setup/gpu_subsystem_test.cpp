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

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace brelka {
namespace {

using ::testing::HasSubstr;

// Drives the OpenCL filter kernels on a PoCL device and compares what they write with values
// worked out on the CPU. The fixture shares one device session among its tests. A typical test
// writes a sentinel pattern, calls a launcher, reads the buffer back, and checks through a launch
// observer which kernel slot ran and with what group sizes. Buffers are longer than the range a
// kernel may touch, so stray writes show up. The plain tests at the end of the road start and stop
// the subsystem themselves, or force a program variant, and must put the process-wide switches and
// registries back.
struct LaunchRecord {
    int slot;
    GPULaunchSize groups;
    GPULaunchSize local;
};

// Collects launches for as long as it lives by replacing the process-wide launch observer, then
// hands the previous one back. The observer holds the recorder's own address, so a recorder must
// not be copied or moved, and nested ones must end in reverse order.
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

// Work on the device goes through one static session, while each test gets its own fixture object.
// Nothing resets the device between tests, so every test frees the buffers it allocates.
class GPURoadOnPoCL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new test::PoCLSession; }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    // The skip in SetUp also keeps the test body from running, so the accessors below can use the
    // session's manager and limits without checking for a missing device.
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    }

    GPUApi& api() { return session_->api(); }
    const GPUKernelLimits& limits() { return *session_->manager().currentKernelLimits(); }
    // Largest group size the buffer kernels may be launched with. It depends on the device, so
    // tests derive their sizes from it instead of fixing a number.
    uint64_t limit() { return limits().entry(GPUKernelLimits::kBufferKernelEntry); }

    template <class T>
    std::vector<T> read(GPUBufferHandle buffer, size_t count) {
        // Synchronising before the copy lets it see everything launched so far. Doing so again
        // afterwards makes the vector complete before it is returned, whether or not the copy
        // itself waits.
        api().synchronize();
        std::vector<T> values(count);
        api().memcpyDtoH(buffer, 0, values.data(), count * sizeof(T));
        api().synchronize();
        return values;
    }
    template <class T>
    void write(GPUBufferHandle buffer, const std::vector<T>& values) {
        // Copies the whole vector to the start of the buffer, which must be at least that long.
        // Callers pass temporaries, so the copy has to be finished before this returns.
        api().memcpyHtoD(values.data(), buffer, 0, values.size() * sizeof(T));
        api().synchronize();
    }

    static test::PoCLSession* session_;
    // Made anew for each test, so reports do not carry over. A test that provokes a report on
    // purpose takes or clears it.
    brelka::testing::FatalReportRecorder fatal_;
};
test::PoCLSession* GPURoadOnPoCL::session_ = nullptr;

TEST_F(GPURoadOnPoCL, StartUpChecksTheDeviceAndBuildsSetBAndTheLimits) {
    const std::string& report = session_->manager().report();
    EXPECT_THAT(report, HasSubstr("GPU device name is: pthread-"));
    EXPECT_THAT(report, HasSubstr("Check passed - will attempt to use the device\n"));
    const std::vector<OpenCLKernelModule> modules = registeredOpenCLKernelModules();
    ASSERT_EQ(modules.size(), 4u);
    // Positions are compared as well as presence, so a change in the order of registration fails
    // here.
    EXPECT_TRUE(modules[0] == GPUSADKernelsOpenCLModule::callbacks());
    EXPECT_TRUE(modules[1] == GPUFilterKernelsOpenCLModule::callbacks());
    EXPECT_TRUE(modules[2] == GPUPlaneKernelsOpenCLModule::callbacks());
    EXPECT_TRUE(modules[3] == GPUSupportKernelsOpenCLModule::callbacks());
    EXPECT_TRUE(GPUFilterKernelsOpenCLModule::probe("LLVMIR_addr64_wf64"));

    const GPUFilterKernels& set = filterKernelSets().current("test");
    // The leaf class shows which program variant the start-up chose: 64-bit addresses with a
    // wavefront width of 64. A device with other properties would get another leaf.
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
    // The minimum is worked out again from the slot table and the built set's own work group
    // sizes. It starts at the largest 64-bit value, so a table without a matching slot would fail
    // the comparison instead of passing by chance.
    for (const GPUFilterKernelSlot& slot : kGPUFilterKernelSlots) {
        if (slot.limitEntry != GPUKernelLimits::kBufferKernelEntry) continue;
        smallest = std::min<uint64_t>(smallest, set.workGroupSizes()[slot.sizePosition]);
    }
    EXPECT_EQ(limit(), smallest);
    EXPECT_GT(limit(), 1u);
}

TEST_F(GPURoadOnPoCL, ClearBufferZeroesEightMiB) {
    constexpr size_t kBytes = CoreGPUContextFactory::kClearBytes;
    // The 64 bytes past the cleared range are a guard that must keep its pattern.
    GPUBufferHandle buffer = api().mallocGPU(kBytes + 64);
    std::vector<uint8_t> pattern(kBytes + 64);
    // Since 13 is odd, the bytes run through all 256 values before they repeat (1, 14, 27, ...),
    // so a skipped stretch of more than one byte cannot pass for cleared.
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
    // The 20 bytes are rounded up to two 16-byte words, so 32 bytes are cleared by two work items
    // in one group. A caller must have room for the rounded size.
    launchBufferKernel(limits(), GPUBuffer{buffer, 0, 0}, 20);
    const std::vector<uint8_t> back = read<uint8_t>(buffer, 64);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(back[i], i < 32 ? 0 : 0xAB) << i;
    ASSERT_EQ(recorder.launches.size(), 1u);
    EXPECT_EQ(recorder.launches[0].slot, 22);
    EXPECT_EQ(recorder.launches[0].groups, (GPULaunchSize{1, 1, 1}));
    EXPECT_EQ(recorder.launches[0].local, (GPULaunchSize{2, 1, 1}));

    // An offset that is not a multiple of 16 is reported and clears nothing.
    write(buffer, std::vector<uint8_t>(64, 0xAB));
    // With a last field of 0 the offset counts bytes, so this is byte 4. The launcher both files a
    // fatal report and throws, and the pattern must survive whole.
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
        // A last field of 2 makes the offset count floats. Five floats from an aligned start
        // become (5 + 3) / 4 = 2 groups of four, so eight floats are written, three more than
        // asked for.
        fillGPUBuffer(GPUBuffer{buffer, 0, 2}, 5, 2.5f);
        const std::vector<float> back = read<float>(buffer, 16);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(back[i], i < 8 ? 2.5f : -1.0f) << i;
        ASSERT_EQ(recorder.launches.size(), 1u);
        EXPECT_EQ(recorder.launches[0].slot, 43);
        // Just the product is checked, which leaves open how the two work items are split into
        // groups.
        EXPECT_EQ(recorder.launches[0].groups.x * recorder.launches[0].local.x, 2);  // q = 2
        EXPECT_TRUE(fatal_.take().empty());
    }
    {
        write(buffer, sentinel);
        LaunchRecorder recorder;
        // Float 1 is byte 4, off the 16-byte grid, so another kernel writes exactly five floats.
        // Unlike the buffer kernel launcher above, this path files its report and still does the
        // work.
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
    // Each aligned work item covers four floats, so 4 * l fills one group exactly and 4 * l + 1
    // needs one item more. With l = 256 these are 1024 and 1025 floats.
    const uint64_t sizes[] = {1, 3, 7, 4 * l, 4 * l + 1};
    const int64_t offsets[] = {0, 4, 1};  // in floats: 16-byte aligned, aligned, misaligned
    // The furthest write starts at float 4 and rounds 4 * l + 1 up to 4 * l + 4, ending at 4 * l +
    // 8. Eight sentinels remain behind it, and the whole buffer is compared.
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
            // For n = 7 an aligned fill writes 8 floats, a misaligned one 7.
            const uint64_t filled = aligned ? (n + 3) / 4 * 4 : n;
            std::fill_n(expected.begin() + offset, filled, 0.75f);
            EXPECT_EQ(read<float>(buffer, total), expected);
            // Clear of 4n bytes: whole 16-byte words from an aligned offset, 4-byte words
            // otherwise.
            write(buffer, sentinel);
            // The clear takes its length in bytes, the fill in elements. Passing 4 * n makes both
            // cover the same floats: n = 3 is 12 bytes, rounded up to one 16-byte word.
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
    // Room for exactly l + 1 words, although the second clear launches two full groups, 2 * l work
    // items. The kernel's own count has to hold the surplus items back.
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
    // 513 items at 256 a group need three groups, which makes 768 work items. The group count is
    // rounded up and the group size stays at the limit.
    const GPULaunchDimensions odd = launchDimensions(513, 256);
    EXPECT_EQ(odd.groups.x, 3);
    EXPECT_EQ(odd.local.x, 256);
}

TEST_F(GPURoadOnPoCL, GlobalSizeIsGroupsTimesLocal) {
    // 800 lies between the 768 work items launched and the count of 1000. The launch stays inside
    // the buffer, and the last 32 words show whether the group counts were taken as groups or as
    // something larger.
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
    // The classes do not rise with the code: 650 gives 2, while 599 below it and 702 above it both
    // give 1. A simple threshold would not reproduce this.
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
    // Marker values that show whether a lookup without a result leaves the caller's record alone.
    untouched.constant1 = 77;
    untouched.differenceA = 5;
    GPULaunchConfig out = untouched;
    EXPECT_EQ(findLaunchConfig(limits, 100, 100, 4, 0.1, out), 0);
    EXPECT_EQ(out.constant1, 77);
    EXPECT_EQ(out.differenceA, 5);

    // The two diagonals return codes of their own, 3 and 4, when one pass is allowed, and fill in
    // no constants. The 5e-7 added to the second angle shows that directions are matched with a
    // tolerance.
    EXPECT_EQ(findLaunchConfig(limits, 100, 100, 1, pi / 4, out), 3);
    EXPECT_EQ(findLaunchConfig(limits, 100, 100, 1, 3 * pi / 4 + 5e-7, out), 4);
    EXPECT_EQ(out.constant1, 77);

    // With two passes allowed the same diagonal gives 2 instead of 3, so the result depends on the
    // pass count as well as the angle.
    EXPECT_EQ(findLaunchConfig(limits, 384, 256, 2, pi / 4, out), 2);
    EXPECT_EQ(findLaunchConfig(limits, 384, 256, 1, std::atan(0.5), out), 1);
    // Both differences are 0 because 384 by 256 is itself an entry of the table. Otherwise they
    // hold the relative distance to the entry chosen.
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
    // The distances are (24 - 16) / 16 = 0.5 and (48 - 24) / 48 = 0.5. The search therefore has to
    // replace its best entry on an equal distance, not just on a smaller one.
    findLaunchConfig(limits, 24, 256, 4, std::atan(0.5), out);
    EXPECT_EQ(out.differenceA, 0.5);
    EXPECT_EQ(out.entry, 5 + 2);  // width 48, height 256

    // The tuning class selects the set of constants, so changing it on the same limits record is
    // enough to reach other entries.
    limits.tuningClass = 3;
    EXPECT_EQ(findLaunchConfig(limits, 3000, 900, 3, pi - std::atan(0.25), out), 1);
    EXPECT_EQ(out.constant1, 64);
    EXPECT_EQ(out.constant2, 4);
    EXPECT_EQ(directionClass(pi - std::atan(0.25)), 13);
    // An angle that belongs to none of the known directions gives -1.
    EXPECT_EQ(directionClass(1.0), -1);
}

TEST(GPUSubsystem, StartsAndStopsTwiceLeavingNothingBehind) {
    // The two orders are pinned separately because stopping is not the reverse of starting: within
    // each back end the sets go in as A, B, C, D and come out as B, C, A, D.
    EXPECT_EQ(gpuKernelSetRegistrationOrder(),
              (std::vector<std::string>{"OpenCL A", "OpenCL B", "OpenCL C", "OpenCL D", "Metal A", "Metal B", "Metal C", "Metal D"}));
    EXPECT_EQ(gpuKernelSetUnregistrationOrder(), (std::vector<std::string>{"OpenCL B", "OpenCL C", "OpenCL A",
                                                                          "OpenCL D", "Metal B", "Metal C", "Metal A", "Metal D"}));
    brelka::testing::FatalReportRecorder fatal;
    // The second round shows that the first left no state behind that blocks or changes a new
    // start.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The switch is set before the start and put back after the stop, since it outlives both
        // and would otherwise change how later tests see CPU devices.
        setAcceptCPUOpenCLDevices(true);
        initGPUSubsystem();
        EXPECT_NE(gpuSubsystemFactory(), nullptr);
        ASSERT_EQ(registeredOpenCLKernelModules().size(), 4u);
        ASSERT_EQ(registeredMetalProgramProviders().size(), 4u);
        // The layer is started on top of the subsystem and is shut down before it.
        initGpuLayer("GPU subsystem test");
        ASSERT_NE(gpuLayerManager(), nullptr);
        GPUManager& manager = *gpuLayerManager();
        // A machine without a device still checks the start, the stop and the empty registries;
        // the job part alone is left out.
        if (manager.deviceCount() > 0) {
            test::useAllGPUDevices(manager);
            GPUJobDevices job;
            bool failed = false, changed = false;
            EXPECT_TRUE(manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed));
            EXPECT_TRUE(manager.slotHasContext(0));
            // The devices are given back before the layer that manages them is shut down.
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
        // Every slot is examined, because a kernel set left in any of them would outlive the
        // context it was built for.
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
        // The log and the device count are copied out while the layer is still up. A count of -1
        // stands for no manager and fails in both rounds, so it cannot be mistaken for zero
        // devices.
        const std::string log = gpuDetectionLog();
        const int devices = gpuLayerManager() ? gpuLayerManager()->deviceCount() : -1;
        shutDownGpuLayer();
        deinitGPUSubsystem();
        setAcceptCPUOpenCLDevices(false);
        // The skip returns from the test, so it comes after the shutdown and the reset of the
        // switch. The platform line is expected even when CPU devices are refused; what follows it
        // depends on the switch.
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
    // Acceptance is needed while init looks for devices. It is withdrawn at once, so that the skip
    // below cannot leave it set.
    setAcceptCPUOpenCLDevices(false);
    if (api->getDeviceCount() == 0) GTEST_SKIP() << "no OpenCL device on this machine";
    // The registry gets a plain pointer while the unique_ptr keeps ownership, so the entry has to
    // be cleared before the api object goes away at the end of the test.
    setGPUBackEnd(kGPUBackEndOpenCL, api.get());
    // Both modules are registered before the first context is created, because creating a context
    // is what fills the slot with their kernel sets.
    GPUFilterKernelsOpenCLModule::registerKernelSet();
    GPUPlaneKernelsOpenCLModule::registerKernelSet();
    const std::pair<int32_t, int32_t> variants[] = {{32, 32}, {32, 64}, {64, 32}, {64, 64}};
    for (size_t v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        // Overwriting the device record steers the choice of program without needing four devices.
        // It must happen before createContext, whose result is then checked by leaf class.
        api->getDeviceInfo(0).addressBits = variants[v].first;
        api->getDeviceInfo(0).wavefrontWidth = variants[v].second;
        const uint8_t slot = static_cast<uint8_t>(10 + v);
        api->createContext(0, slot, "/tmp", false);
        GPUFilterKernels* set = filterKernelSets().at(slot);
        ASSERT_NE(set, nullptr);
        // The arms follow the order of the variants table: 0 is 32/32, 1 is 32/64, 2 is 64/32 and
        // 3 is 64/64. Reordering the table means reordering both chains.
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
        // Scales in place, with the same buffer as source and target: 1.5 * 2 = 3. These values
        // are exact in binary, so they can be counted by equality.
        plane->scale({1, 1, 1}, {16, 1, 1}, buffer, 0, buffer, 0, 2.0f, 0, 16);
        api->memcpyDtoH(buffer, 0, back.data(), 64);
        EXPECT_EQ(std::count(back.begin(), back.end(), 3.0f), 16);
        api->freeGPU(buffer);
        // Destroying the context must empty the slot in both registries, or the next user of the
        // slot would find a stale set.
        api->destroyContext();
        EXPECT_EQ(filterKernelSets().at(slot), nullptr);
        EXPECT_EQ(planeKernelSets().at(slot), nullptr);
    }
    GPUFilterKernelsOpenCLModule::unregisterKernelSet();
    GPUPlaneKernelsOpenCLModule::unregisterKernelSet();
    setGPUBackEnd(kGPUBackEndOpenCL, nullptr);
}


// The element-wise passes of set B against scalar references with the same float operations:
// counts around the thread limit, buffers at odd offsets, ramps rising, falling and with
// ends so close that they are widened, a NaN taking the ramp's lower bound.
TEST_F(GPURoadOnPoCL, ElementWisePassesMatchTheirScalarReferences) {
    const uint64_t limit6 = limits().entry(6);
    ASSERT_GT(limit6, 1u);
    const std::vector<uint64_t> counts = {1, limit6, limit6 + 1, 1000};
    struct Ramp {
        float x0, x1, y0, y1;
    };
    // The first ramp falls, the second rises, and the third has equal ends, which would give a
    // slope with a zero divisor if they were not moved apart.
    const Ramp ramps[] = {{2.0f, 3.0f, 1.0f, 0.0f}, {-1.0f, 4.0f, 0.25f, 2.0f}, {5.0f, 5.0f, 0.0f, 1.0f}};
    for (const uint64_t n : counts) {
        SCOPED_TRACE(n);
        // The largest offset is 5, so n + 7 holds each input and still leaves a sentinel behind
        // the output, which starts at 1.
        const size_t total = static_cast<size_t>(n) + 7;
        std::vector<float> a(total), b(total), d(total, -9.0f);
        for (size_t i = 0; i < total; ++i) {
            a[i] = std::sin(0.37f * static_cast<float>(i)) * 6.0f;
            // Stays between 0.5 and 6.5, so the quotient below never has a divisor near zero.
            b[i] = std::cos(0.11f * static_cast<float>(i)) * 3.0f + 3.5f;
        }
        // Index 3 is where the first operand starts, so the NaN is item 0 and is met even when n
        // is 1.
        a[3] = std::numeric_limits<float>::quiet_NaN();
        GPUBufferHandle ha = api().mallocGPU(total * 4), hb = api().mallocGPU(total * 4), hd = api().mallocGPU(total * 4);
        write(ha, a);
        write(hb, b);
        const GPUBuffer ga{ha, 3, 2}, gb{hb, 5, 2}, gd{hd, 1, 2};
        // Refills the output, runs one launch and compares item i, made from a[3 + i] and b[5 +
        // i], with got[1 + i]. The match is exact, so a reference must keep the kernel's order of
        // float operations. A failed ASSERT leaves this lambda, not the test.
        auto run = [&](int slot, const auto& launch, const auto& reference) {
            write(hd, d);
            LaunchRecorder recorder;
            launch();
            const std::vector<float> got = read<float>(hd, total);
            ASSERT_EQ(recorder.launches.size(), 1u);
            EXPECT_EQ(recorder.launches[0].slot, slot);
            for (size_t i = 0; i < n; ++i) {
                const float expected = reference(a[3 + i], b[5 + i]);
                // NaN compares unequal to itself, so an expected NaN needs its own check.
                if (std::isnan(expected)) {
                    EXPECT_TRUE(std::isnan(got[1 + i])) << "slot " << slot << " item " << i;
                } else {
                    EXPECT_EQ(got[1 + i], expected) << "slot " << slot << " item " << i;
                }
            }
            EXPECT_EQ(got[0], -9.0f);
            EXPECT_EQ(got[1 + n], -9.0f);
        };
        run(2, [&] { launchFilterKernel2(gd, ga, gb, n); }, [](float x, float y) { return x + y; });
        run(50, [&] { launchFilterKernel50(gd, ga, gb, n); }, [](float x, float y) { return x - y; });
        run(32, [&] { launchFilterKernel32(gd, ga, gb, n, 0.25f, -1.5f); },
            [](float x, float y) { return 0.25f * x + -1.5f * y; });
        run(48, [&] { launchFilterKernel48(gd, ga, gb, n, 1e-4f); }, [](float x, float y) { return x / (y + 1e-4f); });
        for (const Ramp& r : ramps) {
            // The launcher's widening and slope, then the kernel's clamp (NaN to the lower bound).
            float x0 = r.x0, x1 = r.x1;
            // For the ramp from 5 to 5 the test is 0.00005 >= 0, and the ends move to about
            // 4.99994 and 5.00006. For 2 to 3 it is 0.00003 >= 1, so nothing changes.
            if (x1 * 1e-5f >= x1 - x0) {
                x0 = 0.99999f * x0 - 1e-5f;
                x1 = 1.00001f * x1 + 1e-5f;
            }
            const float slope = (r.y1 - r.y0) / (x1 - x0);
            const float lo = std::min(r.y0, r.y1), hi = std::max(r.y0, r.y1);
            // The launcher is given the ends as they stand and widens them itself; the reference
            // uses the widened x0 and slope.
            run(74, [&] { launchLinearRemapWeighted(gd, ga, gb, n, r.x0, r.x1, r.y0, r.y1); }, [&](float v, float w) {
                float t = (slope < 0.0f ? hi : lo) + slope * (v - x0);
                // The comparison is false for NaN, so t becomes the lower bound here and stays
                // there in the next line. A clamp that keeps t unless it is out of range would
                // pass the NaN on.
                t = t > lo ? t : lo;
                t = t < hi ? t : hi;
                return w * t;
            });
        }
        api().freeGPU(ha);
        api().freeGPU(hb);
        api().freeGPU(hd);
    }
    // The ramp (T, 2T, 1, 0): 1 up to T, 0 from 2T on, linear between.
    const std::vector<float> levels = {0.0f, 1.0f, 1.5f, 2.0f, 3.0f};
    GPUBufferHandle hv = api().mallocGPU(20), hw = api().mallocGPU(20), hd = api().mallocGPU(20);
    write(hv, levels);
    write(hw, std::vector<float>(5, 2.0f));
    launchLinearRemapWeighted(GPUBuffer{hd, 0, 2}, GPUBuffer{hv, 0, 2}, GPUBuffer{hw, 0, 2}, 5, 1.0f, 2.0f, 1.0f, 0.0f);
    // Each value is the ramp times the weight of 2: level 1.5 gives 0.5 and so 1.0, and level 3.0
    // lies past the end and gives 0.
    EXPECT_EQ(read<float>(hd, 5), (std::vector<float>{2.0f, 2.0f, 1.0f, 0.0f, 0.0f}));
    for (GPUBufferHandle h : {hv, hw, hd}) api().freeGPU(h);
}

// The two-stage minimum and maximum: one launch of partials (at most 256 groups of at most
// 256), one of the final pair, for vectors shorter than a group, exactly one, one more, and
// long enough for the 256-group cap.
TEST_F(GPURoadOnPoCL, TwoStageReductionFindsTheMinimumAndMaximum) {
    for (const uint64_t n : {uint64_t{1}, uint64_t{255}, uint64_t{256}, uint64_t{257}, uint64_t{70001}}) {
        SCOPED_TRACE(n);
        std::vector<float> values(static_cast<size_t>(n) + 2);
        for (size_t i = 0; i < values.size(); ++i) values[i] = std::sin(0.013f * static_cast<float>(i * i)) * 50.0f;
        values[0] = -1e9f;  // before the vector's offset: not counted
        // The partial pairs start at float 4 and take at most 256 * 2 = 512 floats, up to 515. The
        // final pair follows at 516 and 517, so the two stages do not overlap.
        GPUBufferHandle input = api().mallocGPU(values.size() * 4), work = api().mallocGPU(520 * 4);
        write(input, values);
        LaunchRecorder recorder;
        launchTwoStageReduction(GPUBuffer{input, 1, 2}, GPUBuffer{work, 4, 2}, GPUBuffer{work, 516, 2}, n);
        const std::vector<float> got = read<float>(work, 520);
        const auto range = std::minmax_element(values.begin() + 1, values.begin() + 1 + static_cast<long>(n));
        EXPECT_EQ(got[516], *range.first);
        EXPECT_EQ(got[517], *range.second);
        // The group size is n up to 256, and the group count is rounded up, then capped. n = 257
        // gives two groups of 256; n = 70001 would need 274 groups and gets 256, so each group has
        // to take in more than one value per work item.
        const uint64_t t = std::min<uint64_t>(n, 256), g = std::min<uint64_t>((n + t - 1) / t, 256);
        ASSERT_EQ(recorder.launches.size(), 2u);
        EXPECT_EQ(recorder.launches[0].slot, 41);
        EXPECT_EQ(recorder.launches[0].groups.x, static_cast<int32_t>(g));
        EXPECT_EQ(recorder.launches[0].local.x, static_cast<int32_t>(t));
        EXPECT_EQ(recorder.launches[1].slot, 9);
        EXPECT_EQ(recorder.launches[1].groups.x, 1);
        // The second launch is a single group with one work item for each group of the first,
        // since each of those left one partial pair.
        EXPECT_EQ(recorder.launches[1].local.x, static_cast<int32_t>(g));
        api().freeGPU(input);
        api().freeGPU(work);
    }
}

// The one-launch 8-bit normalisation refuses a border it cannot mirror or a plane without room
// for it, before anything runs.
TEST_F(GPURoadOnPoCL, NormalisationToBytesRefusesABorderItCannotHold) {
    GPUBufferHandle plane = api().mallocGPU(64 * 64), picture = api().mallocGPU(64 * 64 * 4);
    const GPUBuffer record{picture, 0, 2}, floats{picture, 0, 2};
    // The origin at row 4, column 4 leaves room for the border of 4, but a 4 by 4 picture is too
    // small to mirror it from.
    EXPECT_THROW(launchFilterKernel65(GPUBuffer{plane, 4 * 64 + 4, 0}, floats, record, 4, 4, 4, 64, 4), GPUError);
    // The picture is large enough here, but it starts at row 2, column 0, with too few rows above
    // and no columns to the left for the border.
    EXPECT_THROW(launchFilterKernel65(GPUBuffer{plane, 2 * 64, 0}, floats, record, 16, 16, 16, 64, 4), GPUError);
    // Starting at column 8, a width of 60 ends at 68, beyond the row of 64 even before the border
    // is added.
    EXPECT_THROW(launchFilterKernel65(GPUBuffer{plane, 8 * 64 + 8, 0}, floats, record, 60, 16, 60, 64, 4), GPUError);
    // Just the exceptions are checked here; the reports that come with them are dropped uncounted.
    fatal_.clear();
    api().freeGPU(plane);
    api().freeGPU(picture);
}

}  // namespace
}  // namespace brelka
