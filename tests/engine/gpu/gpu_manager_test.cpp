/*
 * Exercises GPUManager from start-up through jobs, errors and changes of settings, on fake back
 * ends that a ManagerHarness builds from a HarnessConfig. A job acquires devices, a worker thread
 * binds one of their slots, uses its memory stack and unbinds, and the job is then released.
 * Errors reported by a bound thread are kept with its slot and counted as one failed use when the
 * job ends; three in a row disable the device. Settings changed while a job runs wait for the last
 * release, so the order of acquire, bind, unbind and release matters throughout.
 */
#include "engine/gpu/gpu_manager.h"

#include "engine/runtime/locks.h"
#include "engine/runtime/thread.h"
#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/gpu_memory_stats.h"
#include "support/manager_harness.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <thread>

namespace brelka {
namespace {

using test::devicesNamed;
using test::FakeDevice;
using test::HarnessConfig;
using test::ManagerHarness;

// 64 bits wide, since a product such as 4 * GB does not fit in 32 bits.
constexpr uint64_t GB = uint64_t{1} << 30;

// Names count from zero while the report counts devices from one, so "GPU 16" is the seventeenth
// device. Distinct names also keep number suffixes out of the display names.
std::vector<FakeDevice> manyDevices(int n) {
    std::vector<FakeDevice> devices;
    for (int i = 0; i < n; ++i) {
        FakeDevice d;
        d.name = "GPU " + std::to_string(i);
        devices.push_back(d);
    }
    return devices;
}

TEST(GPUManagerStart, ReportListsEveryCheck) {
    HarnessConfig config;
    config.opencl = devicesNamed({"RX 580", "Odd"});
    // A device that fails its check appears in the report but gets no manager index, so the Metal
    // device becomes device 1 and not 2.
    config.opencl[1].passesCheck = false;
    config.withMetal = true;
    config.metal = devicesNamed({"Vega 56"});
    config.metal[0].totalBytes = 8 * GB;
    // Differing total and available figures bring the extra text into the report: 8 GB is 8192 MB
    // and 6 GB is 6144 MB. The OpenCL devices leave the available amount unset and show the total
    // alone.
    config.metal[0].availableBytes = 6 * GB;
    ManagerHarness h(config, {}, "Brelka Video 5.6.1");
    EXPECT_EQ(h.manager.report(),
              "Brelka Video 5.6.1\n\n"
              "OpenCL initialized successfully.\n"
              "Checking OpenCL GPU 1:\nGPU device name is: RX 580\n4096 MB total\n"
              "Check passed - will attempt to use the device\n"
              "Checking OpenCL GPU 2:\nGPU device name is: Odd\n4096 MB total\n"
              "This device is not supported\nCheck failed - will not use the device\n"
              "\n"
              "Metal initialized successfully.\n"
              "Checking Metal GPU 1:\nGPU device name is: Vega 56\n"
              "8192 MB total (6144 MB available during initialization)\n"
              "Check passed - will attempt to use the device\n");
    EXPECT_EQ(h.manager.deviceCount(), 2);
    EXPECT_EQ(h.manager.backEndDeviceCount(kGPUBackEndOpenCL), 1);
    EXPECT_EQ(h.manager.backEndDeviceCount(kGPUBackEndMetal), 1);
    EXPECT_EQ(h.manager.getDeviceDisplayName(0), "RX 580");
    EXPECT_EQ(h.manager.getDeviceDisplayName(1), "Vega 56");
    // An index past the last device gives a fixed text instead of failing. 255 is also what
    // findDevice returns when nothing matches.
    EXPECT_EQ(h.manager.getDeviceDisplayName(2), "Unsupported device");
    EXPECT_EQ(h.manager.getDeviceDisplayName(255), "Unsupported device");
    // Manager index 1 maps to device 0 within its own back end.
    EXPECT_EQ(h.manager.backEndDevice(1), 0);
    EXPECT_EQ(gpuBackEnd(kGPUBackEndMetal), h.metal);
}

// A configured limit of 20 does not lift the ceiling of 16. The device beyond it is still named
// and measured in the report before it is turned down.
TEST(GPUManagerStart, AtMostSixteenDevicesOverBothBackEnds) {
    HarnessConfig config;
    config.opencl = manyDevices(17);
    config.deviceLimit = 20;
    {
        ManagerHarness h(config);
        EXPECT_EQ(h.manager.deviceCount(), 16);
        const std::string& report = h.manager.report();
        const std::string seventeenth = "Checking OpenCL GPU 17:\nGPU device name is: GPU 16\n4096 MB total\n"
                                        "Too many GPUs -- will not use the device\n";
        EXPECT_NE(report.find(seventeenth), std::string::npos);
        // find returns the first occurrence, so this shows that no earlier device was turned down
        // for the same reason.
        EXPECT_EQ(report.find("Too many GPUs"), report.find(seventeenth) + seventeenth.find("Too many"));
    }
    config.opencl = manyDevices(10);
    config.withMetal = true;
    config.metal = manyDevices(10);
    // The limit is shared and filled in back-end order: OpenCL takes 10 of 12, which leaves 2 of
    // the 10 Metal devices.
    config.deviceLimit = 12;
    ManagerHarness h(config);
    EXPECT_EQ(h.manager.backEndDeviceCount(kGPUBackEndOpenCL), 10);
    EXPECT_EQ(h.manager.backEndDeviceCount(kGPUBackEndMetal), 2);
}

// A back end that fails while being enumerated is dropped as a whole, and the next one starts as
// usual.
TEST(GPUManagerStart, FailingBackEndContributesNoDevices) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A", "B"});
    config.withMetal = true;
    config.metal = devicesNamed({"M"});
    GPUManagerOptions options;
    // OpenCL's enumeration fails.
    options.backEnds.push_back(GPUBackEndEntry{
        kGPUBackEndOpenCL, [](std::string*, bool&) { return true; }, [] {
            auto api = std::make_unique<test::FakeGPUApi>(kGPUBackEndOpenCL, devicesNamed({"A"}));
            api->failOperation("init");
            return std::unique_ptr<GPUApi>(std::move(api));
        }});
    // Keeps the harness from adding an OpenCL back end of its own beside the failing one in
    // options.
    config.withOpenCL = false;
    ManagerHarness h(config, std::move(options));
    EXPECT_EQ(h.manager.deviceCount(), 1);
    EXPECT_EQ(h.manager.backEnd(kGPUBackEndOpenCL), nullptr);
    EXPECT_EQ(gpuBackEnd(kGPUBackEndOpenCL), nullptr);
    // The failure comes before a device is known, so the message has "?" in place of a name, and
    // the line about successful initialization is absent.
    EXPECT_EQ(h.manager.report(),
              "GPU error on ?: FAKE_FAILURE (-5) in init(F)\n"
              "\n"
              "Metal initialized successfully.\n"
              "Checking Metal GPU 1:\nGPU device name is: M\n4096 MB total\n"
              "Check passed - will attempt to use the device\n");
}

// An error during a check differs from a check that says no: a refused device is left out by
// itself, while an error removes the back end and both its devices.
TEST(GPUManagerStart, ErrorDuringChecksDropsTheBackEndsDevices) {
    GPUManagerOptions options;
    options.backEnds.push_back(GPUBackEndEntry{
        kGPUBackEndOpenCL, [](std::string*, bool&) { return true; }, [] {
            auto api = std::make_unique<test::FakeGPUApi>(kGPUBackEndOpenCL, devicesNamed({"A", "B"}));
            api->failOperation("checkDevice", 1);
            return std::unique_ptr<GPUApi>(std::move(api));
        }});
    HarnessConfig config;
    config.withOpenCL = false;
    ManagerHarness h(config, std::move(options));
    EXPECT_EQ(h.manager.deviceCount(), 0);
    EXPECT_EQ(h.manager.backEnd(kGPUBackEndOpenCL), nullptr);
}

// The before hook decides whether a back end is started at all. The guard's result is handed on to
// the after hook, which runs once the back end has been dealt with.
TEST(GPUManagerStart, HooksSurroundEachStartedBackEnd) {
    std::vector<std::string> calls;
    GPUManagerOptions options;
    options.hooks.before = [&](int32_t index) {
        calls.push_back("before " + std::to_string(index));
        // Refuses OpenCL, so index 1 shows up in the calls with nothing after it and its device is
        // not counted.
        return index == kGPUBackEndMetal;
    };
    options.hooks.guard = [&] {
        calls.push_back("guard");
        return true;
    };
    options.hooks.after = [&](int32_t index, bool guard) {
        calls.push_back("after " + std::to_string(index) + (guard ? " true" : " false"));
    };
    HarnessConfig config;
    config.opencl = devicesNamed({"A"});
    config.withMetal = true;
    config.metal = devicesNamed({"M"});
    {
        // options is passed as an lvalue and not moved, because the second half changes it and
        // uses it again.
        ManagerHarness h(config, options);
        EXPECT_EQ(calls, (std::vector<std::string>{"before 1", "before 2", "guard", "after 2 true"}));
        EXPECT_EQ(h.manager.deviceCount(), 1);
    }

    // A start-up check that asks to keep the hooks skips the after-hook; a failed check
    // creates no back end.
    calls.clear();
    options.hooks.before = [&](int32_t index) {
        calls.push_back("before " + std::to_string(index));
        return true;
    };
    options.backEnds.push_back(GPUBackEndEntry{
        kGPUBackEndOpenCL, [](std::string*, bool& keep) {
            keep = true;
            return false;
        },
        [] { return std::unique_ptr<GPUApi>(); }});
    config.withOpenCL = false;
    config.withMetal = false;
    ManagerHarness h(config, options);
    // The before hook agreed this time, yet neither guard nor after follows, because keep was set.
    EXPECT_EQ(calls, (std::vector<std::string>{"before 1"}));
    EXPECT_EQ(h.manager.deviceCount(), 0);
}

// Settings are written as name=use,percent and joined by semicolons. Equals signs and semicolons
// inside a name get a backslash, and devices with the same name are told apart by #1 and #2.
TEST(GPUManagerSettings, StringsUseTheDisplayNames) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A=B;D", "Twin", "Twin"});
    ManagerHarness h(config);
    GPUDeviceSettings s;
    s.use[0] = 1;
    s.memoryPercent[1] = 60;
    // The use flags are set directly, so count has to be brought into line with them by hand.
    s.recount();
    EXPECT_EQ(h.manager.formatDeviceSettings(s), "A\\=B\\;D=1,100;Twin #1=0,60;Twin #2=0,100");

    GPUDeviceSettings parsed;
    // Entries are matched by name, so their order in the string does not matter. A percentage out
    // of range is dropped alone: the use flag beside it still applies, which is why all three
    // devices count.
    h.manager.parseDeviceSettings("Twin #2=1,3;A\\=B\\;D=1,250;Twin #1=1,45", parsed);
    EXPECT_EQ(parsed.use[0], 1);
    EXPECT_EQ(parsed.memoryPercent[0], 100);  // 250 ignored
    EXPECT_EQ(parsed.memoryPercent[1], 45);
    EXPECT_EQ(parsed.memoryPercent[2], 100);  // 3 ignored
    EXPECT_EQ(parsed.count, 3);
}

// GPU-only mode with no device selected would leave nothing to work with. The change is refused
// with one fatal message, and the earlier settings stay in force.
TEST(GPUManagerSettings, GpuOnlyWithoutDevicesIsRefused) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A"});
    ManagerHarness h(config);
    test::FatalRecorder fatal;
    GPUDeviceSettings s;
    s.useOnlyGPU = 1;
    EXPECT_FALSE(h.manager.applySettings(s));
    EXPECT_EQ(fatal.messages().size(), 1u);
    EXPECT_EQ(h.manager.settings().useOnlyGPU, 0);
}

TEST(GPUManagerJobs, AcquireSetsUpContextsOnceAndReusesThem) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A", "B"});
    ManagerHarness h(config);
    h.useAllDevices();
    // The address of this tag is all that matters; the test checks that the same pointer reaches
    // the factory.
    const int settingsTag = 7;

    GPUJobDevices job;
    // Both flags start as true, so the expectations below show that the call itself sets them to
    // false.
    bool failed = true;
    bool changed = true;
    EXPECT_TRUE(h.manager.acquireJobDevices(job, nullptr, &settingsTag, false, failed, changed));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(job.count, 2);
    EXPECT_EQ(h.opencl->createdContexts(), 2);
    EXPECT_EQ(h.factory.liveLimits, 2);
    EXPECT_EQ(h.factory.liveCaches, 2);
    EXPECT_EQ(h.factory.cacheSettings[0], &settingsTag);
    EXPECT_EQ(h.manager.currentSlot(), -1);  // the contexts wait detached
    EXPECT_EQ(h.opencl->currentThreadData(), nullptr);
    EXPECT_EQ(h.manager.jobsInProgress(), 1);

    // A second job finds every device taken and runs on the CPU, even in GPU-only mode.
    GPUDeviceSettings mask = h.manager.settings();
    // GPU-only mode is asked for while both devices are taken. The job gets none, so the flag is
    // cleared in the job and changed reports the difference.
    mask.useOnlyGPU = 1;
    GPUJobDevices other;
    EXPECT_TRUE(h.manager.acquireJobDevices(other, &mask, nullptr, false, failed, changed));
    EXPECT_EQ(other.count, 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(other.useOnlyGPU, 0);
    h.manager.releaseJobDevices(other);

    h.manager.releaseJobDevices(job);
    EXPECT_EQ(job.id, -1);
    EXPECT_EQ(h.manager.jobsInProgress(), 0);
    GPUJobDevices again;
    EXPECT_TRUE(h.manager.acquireJobDevices(again, nullptr, nullptr, false, failed, changed));
    EXPECT_EQ(again.count, 2);
    // createdContexts is a running total. Still 2 after a second full acquisition, it proves that
    // the contexts were kept and not rebuilt.
    EXPECT_EQ(h.opencl->createdContexts(), 2);
    EXPECT_EQ(h.factory.liveCaches, 2);
    h.manager.releaseJobDevices(again);
}

// A job gets the devices that both the settings and its mask allow: {1,1,0} with {0,1,1} leaves
// device 1 alone. copyFallback is set when a device of the job lacks rectangle copies, and so
// stays 0 while the third device is left out.
TEST(GPUManagerJobs, MaskAndCopyFallback) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A", "B", "C"});
    config.opencl[2].rectCopies = false;
    ManagerHarness h(config);
    GPUDeviceSettings s;
    s.use = {1, 1, 0};
    s.recount();
    h.manager.applySettings(s);

    GPUDeviceSettings mask;
    mask.use = {0, 1, 1};
    mask.recount();
    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    EXPECT_TRUE(h.manager.acquireJobDevices(job, &mask, nullptr, false, failed, changed));
    EXPECT_EQ(job.use[0], 0);
    EXPECT_EQ(job.use[1], 1);
    EXPECT_EQ(job.use[2], 0);  // not used by the settings
    EXPECT_FALSE(changed);
    EXPECT_EQ(job.copyFallback, 0);
    h.manager.releaseJobDevices(job);

    s.use = {0, 0, 1};
    s.recount();
    h.manager.applySettings(s);
    // acquireDevice takes a single device by index. The third one has no rectangle copies, so the
    // job must now carry the fallback.
    EXPECT_TRUE(h.manager.acquireDevice(job, 2, nullptr, failed, changed));
    EXPECT_EQ(job.count, 1);
    EXPECT_EQ(job.copyFallback, 1);
    h.manager.releaseJobDevices(job);
}

TEST(GPUManagerJobs, WorkersBindOneDeviceEach) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A", "B"});
    ManagerHarness h(config);
    h.useAllDevices();
    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    ASSERT_TRUE(h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed));

    // Holds the bound workers until all three have tried. Without it an early unbind could free a
    // slot, and the third worker would find a device after all.
    SpinBarrier bound(3);
    // Keeps each thread alive until the others have unbound too.
    SpinBarrier done(3);
    std::vector<GPUBindResult> results(3);
    // -2 is neither a slot nor the -1 of an unbound thread, so an element that was not written
    // would show.
    std::vector<int> slots(3, -2);
    std::vector<std::thread> workers;
    // Workers bind one at a time, in turn, so that the third finds no device left.
    std::mutex turnMutex;
    std::condition_variable turnChanged;
    int turn = 0;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&, w] {
            {
                std::unique_lock<std::mutex> lock(turnMutex);
                turnChanged.wait(lock, [&] { return turn == w; });
            }
            // Each worker writes its own element, and the main thread reads after the joins, so
            // the two vectors need no lock.
            results[w] = h.manager.bindThread(job);
            slots[w] = h.manager.currentSlot();
            {
                std::lock_guard<std::mutex> lock(turnMutex);
                ++turn;
            }
            // All waiters are woken because each waits for a different turn. Waking a single one
            // could pick the wrong worker, which would sleep again while the right one is never
            // told.
            turnChanged.notify_all();
            if (results[w] == GPUBindResult::Bound) {
                GrowingMemoryStackGPU* stack = h.manager.currentMemoryStack();
                GPUBuffer b;
                stack->allocate(1, b, 1000);
                h.manager.currentApi()->memcpyHtoD("abc", b, 3);
                // The stack is popped before the slot is given back, but its memory stays with the
                // slot for later use.
                stack->pop();
                EXPECT_NE(h.manager.currentKernelLimits(), nullptr);
                EXPECT_NE(h.manager.currentFrameCache(), nullptr);
            }
            bound.wait();
            h.manager.unbindThread();
            done.wait();
        });
    }
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(results[0], GPUBindResult::Bound);
    EXPECT_EQ(results[1], GPUBindResult::Bound);
    EXPECT_EQ(results[2], GPUBindResult::None);
    // Which worker gets which device is left open; what matters is that no two share one.
    EXPECT_NE(slots[0], slots[1]);
    EXPECT_EQ(slots[2], -1);
    // The request for 1000 bytes made the stack take 8 MB, still counted after the pop and after
    // the worker has ended.
    EXPECT_EQ(mallocGPUStats(0).currentBytes, 8 << 20);
    h.manager.releaseJobDevices(job);
    // One use for each device; the worker that found none adds nothing.
    EXPECT_EQ(h.manager.slotUseCount(0) + h.manager.slotUseCount(1), 2);
}

// Releasing a job does not pull a slot from under the thread bound to it. The slot stays taken
// until that thread unbinds, and the next acquisition can have it.
TEST(GPUManagerJobs, JobReleasedWhileAThreadHoldsASlotFreesItAtUnbind) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A"});
    ManagerHarness h(config);
    h.useAllDevices();
    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    ASSERT_TRUE(h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed));
    ASSERT_EQ(h.manager.bindThread(job), GPUBindResult::Bound);
    GPUJobDevices copy = job;
    // The release runs on another thread, so the binding of the test's own thread stays in place.
    std::thread([&] { h.manager.releaseJobDevices(copy); }).join();
    GPUJobDevices next;
    h.manager.acquireJobDevices(next, nullptr, nullptr, false, failed, changed);
    EXPECT_EQ(next.count, 0);  // still held
    h.manager.releaseJobDevices(next);
    h.manager.unbindThread();
    h.manager.acquireJobDevices(next, nullptr, nullptr, false, failed, changed);
    EXPECT_EQ(next.count, 1);
    h.manager.releaseJobDevices(next);
}

// One job whose worker fails on device 0.
void failingUse(ManagerHarness& h, bool reportAsYouGo, const char* detail) {
    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    h.manager.acquireJobDevices(job, nullptr, nullptr, reportAsYouGo, failed, changed);
    // Binding belongs to a thread, so the work is done on a separate one. It is joined before the
    // release, which then finds the slot already unbound and can settle the use at once.
    std::thread([&] {
        // The first free device of the job is device 0.
        if (h.manager.bindThread(job) != GPUBindResult::Bound) return;
        // Once device 0 is disabled, the worker binds another device or none, and no further error
        // is reported.
        if (h.manager.currentSlot() == 0) {
            reportGPUError(h.manager, GPUError(1, 0, GPUErrorKind::NativeError, -5, detail, "memcpyHtoD"));
        }
        h.manager.unbindThread();
    }).join();
    h.manager.releaseJobDevices(job);
}

// No thread is bound, yet acquiring and releasing already counts as a use without errors.
void goodUse(ManagerHarness& h) {
    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed);
    h.manager.releaseJobDevices(job);
}

// The count for device 0 runs 1, 0, 1, 2 and reaches 3 on the last call, which disables the
// device.
TEST(GPUManagerErrors, ThirdFailedUseInARowDisablesTheDevice) {
    HarnessConfig config;
    config.opencl = devicesNamed({"Radeon", "Radeon"});
    ManagerHarness h(config);
    h.useAllDevices();
    test::LogRecorder log;

    failingUse(h, false, "1");
    goodUse(h);  // a use without errors restarts the count
    EXPECT_EQ(h.manager.slotFailedUses(0), 0);
    failingUse(h, false, "2");
    failingUse(h, false, "3");
    EXPECT_EQ(h.manager.slotFailedUses(0), 2);
    // Without immediate reporting the errors are held back. The one from "1" never appears, since
    // the good use cleared it.
    EXPECT_TRUE(log.lines().empty());
    failingUse(h, false, "4");
    // The third failure writes out the whole series at once, with the attempts left counted down
    // from 2. One processing thread and one remaining device give the singular wording of the last
    // line.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "GPU error on Radeon #1: FAKE_FAILURE (-5) in memcpyHtoD(2)",
                               "Will make 2 more attempt(s) to use 'Radeon #1'.",
                               "GPU error on Radeon #1: FAKE_FAILURE (-5) in memcpyHtoD(3)",
                               "Will make 1 more attempt(s) to use 'Radeon #1'.",
                               "GPU error on Radeon #1: FAKE_FAILURE (-5) in memcpyHtoD(4)",
                               "Too many GPU errors, disabling the use of 'Radeon #1' by Brelka Video.",
                               "Brelka Video will be using CPU core and the other GPU for further processing.",
                           }));
    EXPECT_EQ(h.manager.settings().use[0], 0);
    EXPECT_EQ(h.manager.settings().count, 1);
    EXPECT_EQ(h.manager.formatDeviceSettings(h.manager.settings()), "Radeon #1=0,100;Radeon #2=1,100");
    // Disabling the device starts its count again at zero, so it would have its full number of
    // attempts if it were switched on later.
    EXPECT_EQ(h.manager.slotFailedUses(0), 0);
    EXPECT_GE(h.factory.resets, 4);

    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed);
    EXPECT_EQ(job.use[0], 0);
    EXPECT_EQ(job.count, 1);
    h.manager.releaseJobDevices(job);
}

TEST(GPUManagerErrors, ReportingAsTheyComeWritesEachFailure) {
    HarnessConfig config;
    config.opencl = devicesNamed({"Radeon", "Other", "Third"});
    // Eight threads and two remaining devices give the plurals "cores" and "GPUs" in the last
    // line.
    config.processingThreads = 8;
    ManagerHarness h(config);
    h.useAllDevices();
    test::LogRecorder log;
    failingUse(h, true, "1");
    failingUse(h, true, "2");
    failingUse(h, true, "3");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "GPU error on Radeon: FAKE_FAILURE (-5) in memcpyHtoD(1)",
                               "Will make 2 more attempt(s) to use 'Radeon'.",
                               "GPU error on Radeon: FAKE_FAILURE (-5) in memcpyHtoD(2)",
                               "Will make 1 more attempt(s) to use 'Radeon'.",
                               "GPU error on Radeon: FAKE_FAILURE (-5) in memcpyHtoD(3)",
                               "Too many GPU errors, disabling the use of 'Radeon' by Brelka Video.",
                               "Brelka Video will be using CPU cores and other GPUs for further processing.",
                           }));
}

// While another device is left, GPU-only mode stays on and the line leaves out the CPU. When the
// last one is disabled, the mode is cleared and the work falls back to the CPU. The thread count
// chooses between core and cores.
TEST(GPUManagerErrors, GpuOnlyModeMessages) {
    struct Case {
        std::vector<FakeDevice> devices;
        int threads;
        std::string line;
        bool gpuOnlyAfter;
    };
    const Case cases[] = {
        {devicesNamed({"A", "B"}), 1, "Brelka Video will be using the other GPU for further processing.", true},
        {devicesNamed({"A", "B", "C"}), 1, "Brelka Video will be using other GPUs for further processing.", true},
        {devicesNamed({"A"}), 4, "Brelka Video will be using CPU cores for further processing.", false},
        {devicesNamed({"A"}), 1, "Brelka Video will be using CPU core for further processing.", false},
    };
    for (const Case& c : cases) {
        HarnessConfig config;
        config.opencl = c.devices;
        config.processingThreads = c.threads;
        ManagerHarness h(config);
        h.useAllDevices(true);
        test::LogRecorder log;
        for (int i = 0; i < 3; ++i) failingUse(h, false, "x");
        // Ends the test before back() is called on an empty list, which would be undefined.
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back(), c.line);
        EXPECT_EQ(h.manager.settings().useOnlyGPU != 0, c.gpuOnlyAfter);
    }
}

// A slot holds three errors. Of five, the first two are dropped and counted, and 3, 4 and 5 remain
// with the oldest in front.
TEST(GPUManagerErrors, MoreThanThreeRecordsKeepTheLatest) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A"});
    ManagerHarness h(config);
    h.useAllDevices();
    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed);
    ASSERT_EQ(h.manager.bindThread(job), GPUBindResult::Bound);
    for (int i = 1; i <= 5; ++i) {
        const std::string detail = std::to_string(i);
        // The string ends with each pass and the text is read back later, so the record has to
        // hold its own copy of it.
        reportGPUError(h.manager, GPUError(1, 0, GPUErrorKind::NativeError, -5, detail.c_str(), "op"));
    }
    const std::vector<GPUError> errors = h.manager.slotErrors(0);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_STREQ(errors[0].detail, "3");
    EXPECT_STREQ(errors[2].detail, "5");
    EXPECT_EQ(h.manager.slotDroppedErrors(0), 2);
    h.manager.unbindThread();
    h.manager.releaseJobDevices(job);
    EXPECT_EQ(h.manager.slotFailedUses(0), 1);  // one failed use, however many errors
}

// A failed use can leave allocations on the stack that nobody will pop. Releasing the job empties
// the stack and gives back its extra memory, so the next job starts from depth 0.
TEST(GPUManagerErrors, FailedUseEmptiesAndShrinksTheMemoryStack) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A"});
    ManagerHarness h(config);
    h.useAllDevices();
    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed);
    ASSERT_EQ(h.manager.bindThread(job), GPUBindResult::Bound);
    GPUBuffer small, large;
    h.manager.currentMemoryStack()->allocate(1, small, 1 << 20);
    h.manager.currentMemoryStack()->allocate(2, large, 30 << 20);  // left pushed by the failure
    // The 1 MB request holds 8 MB and the 30 MB request holds 32 MB, together 41943040 bytes.
    EXPECT_EQ(h.manager.currentMemoryStack()->heldBytes(), uint64_t{8 + 32} << 20);
    reportGPUError(h.manager, GPUError(1, 0, GPUErrorKind::NativeError, -5, "", "op"));
    h.manager.unbindThread();
    // Taken after the unbind, so the one additional reset belongs to the release.
    const int resetsBefore = h.factory.resets;
    h.manager.releaseJobDevices(job);
    EXPECT_EQ(h.factory.resets, resetsBefore + 1);

    h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed);
    ASSERT_EQ(h.manager.bindThread(job), GPUBindResult::Bound);
    EXPECT_EQ(h.manager.currentMemoryStack()->depth(), 0);
    // 8388608 bytes are 8 MB: the first piece is kept for reuse and the larger one is freed.
    EXPECT_EQ(h.manager.currentMemoryStack()->heldBytes(), 8388608u);
    h.manager.unbindThread();
    h.manager.releaseJobDevices(job);
}

// An error is charged to the slot of the reporting thread. With nothing bound there is no slot to
// charge, and device 0 stays clear even though the error names it.
TEST(GPUManagerErrors, UnboundThreadReportsNothing) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A"});
    ManagerHarness h(config);
    reportGPUError(h.manager, GPUError(1, 0, GPUErrorKind::NativeError, -5, "", "op"));
    EXPECT_TRUE(h.manager.slotErrors(0).empty());
}

// A context that cannot be made fails the whole acquisition and counts as a failed use of that
// device, so three of them disable it just as errors in a worker do.
TEST(GPUManagerErrors, FailedSetUpFailsTheAcquisitionAndCounts) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A", "B"});
    ManagerHarness h(config);
    h.useAllDevices();
    test::LogRecorder log;
    for (int use = 0; use < 3; ++use) {
        // The failure is armed again for each pass and hits the first device set up, which is A.
        h.opencl->failOperation("createContext", 1);
        GPUJobDevices job;
        bool failed = false;
        bool changed = true;
        EXPECT_FALSE(h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed));
        EXPECT_TRUE(failed);
        EXPECT_EQ(h.opencl->currentThreadData(), nullptr);
        EXPECT_FALSE(h.manager.slotHasContext(0));
        // A job is released even when its acquisition failed.
        h.manager.releaseJobDevices(job);
    }
    EXPECT_TRUE(log.contains("Too many GPU errors, disabling the use of 'A' by Brelka Video."));
    EXPECT_EQ(h.manager.settings().use[0], 0);

    // A factory failure frees what the set-up had made.
    h.factory.failCreateContext = true;
    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    EXPECT_FALSE(h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed));
    EXPECT_EQ(h.factory.liveLimits, 0);
    EXPECT_EQ(h.opencl->contextCount(), 0u);
    h.manager.releaseJobDevices(job);
}

// A change made while a job runs is stored as one pending operation, and the last release carries
// it out. Until then the job keeps working under the old settings.
TEST(GPUManagerSettings, ChangesWaitForTheLastJob) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A", "B"});
    ManagerHarness h(config);
    h.useAllDevices();
    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed);
    EXPECT_EQ(h.opencl->createdContexts(), 2);

    GPUDeviceSettings s;
    s.use[1] = 1;
    s.recount();
    bool deferred = false;
    // Returns true whether the change is applied now or later; deferred tells the two apart.
    EXPECT_TRUE(h.manager.applySettings(s, &deferred));
    EXPECT_TRUE(deferred);
    EXPECT_EQ(h.manager.pendingOperation(), GPUManager::kApplySettings);
    EXPECT_EQ(h.manager.settings().count, 2);
    // There is room for a single pending operation, and the first one keeps its place.
    h.manager.releaseAll();  // another operation is pending: nothing changes
    EXPECT_EQ(h.manager.pendingOperation(), GPUManager::kApplySettings);
    h.manager.releaseJobDevices(job);
    EXPECT_EQ(h.manager.pendingOperation(), GPUManager::kNoOperation);
    EXPECT_EQ(h.manager.settings(), s);
    EXPECT_EQ(h.opencl->destroyedContexts(), 2);  // slots are set up again by the next job
    EXPECT_EQ(h.factory.liveCaches, 0);

    h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed);
    h.manager.releaseAll();
    EXPECT_EQ(h.manager.pendingOperation(), GPUManager::kReleaseAll);
    h.manager.releaseJobDevices(job);
    // Two contexts went with the earlier change. The new settings use one device, so one more was
    // made and destroyed: 2 + 1 = 3.
    EXPECT_EQ(h.opencl->destroyedContexts(), 3);
    EXPECT_FALSE(h.manager.slotHasContext(1));

    // Without jobs a change applies at once.
    s.use[0] = 1;
    s.recount();
    EXPECT_TRUE(h.manager.applySettings(s, &deferred));
    // deferred still holds true from the earlier call, so this also shows that the call writes it.
    EXPECT_FALSE(deferred);
    EXPECT_EQ(h.manager.settings(), s);
}

// The usable amount is what the driver reports as available, limited for a 32-bit device. A job's
// share is a percentage of the total, held down to the usable amount.
TEST(GPUManagerDevices, MemoryFigures) {
    HarnessConfig config;
    config.opencl = devicesNamed({"Known", "Unknown", "Limited"});
    config.opencl[0].totalBytes = 4 * GB;
    config.opencl[0].availableBytes = 1 * GB;
    config.opencl[2].totalBytes = 4 * GB;
    config.opencl[2].availableBytes = 3 * GB;
    config.opencl[2].limited32Bit = true;
    ManagerHarness h(config);
    h.useAllDevices();
    uint64_t total = 0;
    uint64_t usable = 0;
    bool known = false;
    EXPECT_TRUE(h.manager.getDeviceMemory(0, total, usable, known));
    EXPECT_EQ(total, 4 * GB);
    EXPECT_EQ(usable, 1 * GB);
    EXPECT_TRUE(known);
    EXPECT_TRUE(h.manager.getDeviceMemory(1, total, usable, known));
    // With no available figure the amount is a marker value and known is false, so callers must
    // look at the flag before calculating with it.
    EXPECT_EQ(usable, GPUApi::kUnknownMemory);
    EXPECT_FALSE(known);
    EXPECT_TRUE(h.manager.getDeviceMemory(2, total, usable, known));
    EXPECT_EQ(usable, GPUManager::k32BitMemoryLimit);
    EXPECT_FALSE(h.manager.getDeviceMemory(9, total, usable, known));

    // What the slot's stack holds counts as usable.
    GPUJobDevices job;
    bool failed = false;
    bool changed = false;
    h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed);
    ASSERT_EQ(h.manager.bindThread(job), GPUBindResult::Bound);
    GPUBuffer b;
    h.manager.currentMemoryStack()->allocate(1, b, 100);
    // The pop gives nothing back to the device: the 8 MB stay with the slot, where a later job can
    // use them. That is why they are added to the 1 GB below.
    h.manager.currentMemoryStack()->pop();
    h.manager.unbindThread();
    h.manager.releaseJobDevices(job);
    h.manager.getDeviceMemory(0, total, usable, known);
    EXPECT_EQ(usable, 1 * GB + (8 << 20));

    GPUDeviceSettings s = h.manager.settings();
    s.memoryPercent[0] = 20;  // 20 % of 4 GB is below the usable amount
    s.memoryPercent[1] = 50;
    h.manager.applySettings(s);
    // 20 % of 4 GB is 858993459 bytes, less than the 1 GB and 8 MB usable, so the percentage
    // decides.
    EXPECT_EQ(h.manager.getJobDeviceMemory(0), 4 * GB / 5);
    // Nothing is known about available memory here, so half of the 4 GB total is used as it is.
    EXPECT_EQ(h.manager.getJobDeviceMemory(1), 2 * GB);
    // The full 100 % would be 4 GB, but the 32-bit limit is lower and wins.
    EXPECT_EQ(h.manager.getJobDeviceMemory(2), GPUManager::k32BitMemoryLimit);
}

TEST(GPUManagerDevices, FindDeviceByNativeObject) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A", "B"});
    config.opencl[1].uid = 0xBEEF;
    ManagerHarness h(config);
    EXPECT_EQ(h.manager.findDevice(reinterpret_cast<GPUNativeDevice>(0xBEEF), kGPUBackEndOpenCL), 1);
    // The first device keeps the uid the fake gives it, and 1000 matches it.
    EXPECT_EQ(h.manager.findDevice(reinterpret_cast<GPUNativeDevice>(1000), kGPUBackEndOpenCL), 0);
    EXPECT_EQ(h.manager.findDevice(reinterpret_cast<GPUNativeDevice>(7), kGPUBackEndOpenCL), 255);
    // The object exists, but under the other back end, so the search must compare both; 255 means
    // not found.
    EXPECT_EQ(h.manager.findDevice(reinterpret_cast<GPUNativeDevice>(0xBEEF), kGPUBackEndMetal), 255);
}

// Each job asks once. Five requests in a row are granted, the sixth is refused, and the refusal
// starts a new series, so the seventh succeeds.
TEST(GPUManagerDevices, RefreshIsGrantedForFiveJobsInARow) {
    HarnessConfig config;
    config.opencl = devicesNamed({"A"});
    ManagerHarness h(config);
    h.useAllDevices();
    std::vector<bool> granted;
    for (int i = 0; i < 7; ++i) {
        GPUJobDevices job;
        bool failed = false;
        bool changed = false;
        h.manager.acquireJobDevices(job, nullptr, nullptr, false, failed, changed);
        granted.push_back(h.manager.requestSlotRefresh(0, true));
        h.manager.releaseJobDevices(job);
    }
    EXPECT_EQ(granted, (std::vector<bool>{true, true, true, true, true, false, true}));
    EXPECT_FALSE(h.manager.requestSlotRefresh(0, false));
}

// Allocations are recorded by device, context and pointer, and a size of -1 stands for a release.
TEST(GPUMemoryStats, TracksLiveAllocationsPerDevice) {
    // The figures are shared by the whole process, so what other tests allocated is cleared first
    // and this test's own entries are cleared at the end.
    resetMallocGPUStats();
    test::LogRecorder log;
    int a = 0;
    int b = 0;
    UpdateMallocGPUStats(3, &a, &b, 100);
    UpdateMallocGPUStats(3, &a, &a, 50);
    UpdateMallocGPUStats(3, &a, &b, -1);
    // 100 + 50 gives the peak of 150, and releasing the 100 leaves 50 in one live allocation.
    EXPECT_EQ(mallocGPUStats(3).currentBytes, 50);
    EXPECT_EQ(mallocGPUStats(3).peakBytes, 150);
    EXPECT_EQ(mallocGPULiveCount(), 1);
    EXPECT_TRUE(log.lines().empty());
    // The pointer is live but was recorded under &a, so releasing it under &b is logged as an
    // error.
    UpdateMallocGPUStats(3, &b, &a, -1);  // wrong context
    UpdateMallocGPUStats(40, &a, &a, 10);  // no such device
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[0].find("UpdateMallocGPUStats Error!"), std::string::npos);
    EXPECT_NE(log.lines()[0].find("Func: UpdateMallocGPUStats"), std::string::npos);
    resetMallocGPUStats();
    EXPECT_EQ(mallocGPULiveCount(), 0);
}

}  // namespace
}  // namespace brelka
