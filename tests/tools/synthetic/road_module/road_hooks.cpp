// The plug-in module with the OpenCL road test's hooks (road_hooks.h): its device-check
// report, and a hold on a device launch so that a test can keep one render's devices leased
// while another instance renders.
#include "tests/tools/synthetic/road_module/road_hooks.h"

#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_layer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#define ROAD_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Bounds the wait, so a test that ends without releasing the hold delays the render by a minute at
// most.
constexpr std::chrono::seconds kHoldLimit{60};

std::mutex holdMutex;
std::condition_variable holdChanged;
// Guarded by holdMutex. `held` stays true after the release or the time-out until the next arming,
// so one arming stops one launch.
bool armed = false, held = false, released = false;

void holdLaunch(int, const brelka::GPULaunchSize&, const brelka::GPULaunchSize&) {
    std::unique_lock<std::mutex> lock(holdMutex);
    // A second launch finds `held` set and passes at once; that lets another instance render while
    // the first one waits.
    if (!armed || held) return;
    held = true;
    holdChanged.notify_all();
    // The wait gives up holdMutex, so roadWaitUntilHeld and roadReleaseHold can take it while the
    // launch stands here.
    holdChanged.wait_for(lock, kHoldLimit, [] { return released; });
}

}  // namespace

ROAD_MODULE_EXPORT size_t roadDetectionLog(char* buffer, size_t size) {
    const std::string log = brelka::gpuDetectionLog();
    if (buffer != nullptr && size > 0) {
        // One byte is kept for the terminator: with size 8 and a log of 20 characters, 7 are
        // copied and 20 is returned, which tells the caller that the text was cut.
        const size_t n = std::min(size - 1, log.size());
        std::memcpy(buffer, log.data(), n);
        buffer[n] = '\0';
    }
    return log.size();
}

ROAD_MODULE_EXPORT void roadArmHold() {
    {
        std::lock_guard<std::mutex> lock(holdMutex);
        armed = true;
        held = false;
        released = false;
    }
    brelka::setGPULaunchObserver(&holdLaunch);
}

ROAD_MODULE_EXPORT bool roadWaitUntilHeld(int seconds) {
    std::unique_lock<std::mutex> lock(holdMutex);
    return holdChanged.wait_for(lock, std::chrono::seconds(seconds), [] { return held; });
}

ROAD_MODULE_EXPORT void roadReleaseHold() {
    {
        std::lock_guard<std::mutex> lock(holdMutex);
        released = true;
        armed = false;
        holdChanged.notify_all();
    }
    brelka::setGPULaunchObserver(nullptr);
}
