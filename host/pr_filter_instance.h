// One application of the effect to a clip: the noise profile, the filter settings and the
// names the instance keeps, the engine filter that renders with them, the frame windows of
// its renders and the lock that guards it all. The instance list owns the instances.
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/runtime/locks.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/filter_instance.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace brelka {

// Commands take the instance lock first, before every render.
inline constexpr int64_t kCommandPriority = -std::numeric_limits<int64_t>::max();
// lastTime of an instance that has not rendered yet.
inline constexpr int64_t kNoRenderTime = -std::numeric_limits<int64_t>::max();
// The slots of one frame window: up to 2 * 5 + 1 frames and one prefetch slot.
inline constexpr int kWindowSlots = 12;

// The lock of an instance: a priority critical section (smaller priorities enter first) that
// knows which thread holds it.
class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Waits; re-entry by the holder only counts.
    void enter(int64_t priority);
    // Takes the lock when it is free or already held by the caller.
    bool tryEnter();
    // Takes the lock only when it is free: false when it is held, by the caller too.
    bool tryEnterUnlessHeld();
    void leave();
    bool heldByCaller() const;

private:
    PriorityCriticalSection lock_;
    std::atomic<int64_t> owner_{0};
    int64_t depth_ = 0;  // changed by the holder only
};

class InstanceLockGuard {
public:
    InstanceLockGuard(InstanceLock& lock, int64_t priority) : lock_(lock) { lock_.enter(priority); }
    ~InstanceLockGuard() { lock_.leave(); }
    InstanceLockGuard(const InstanceLockGuard&) = delete;
    InstanceLockGuard& operator=(const InstanceLockGuard&) = delete;

private:
    InstanceLock& lock_;
};

class PrFilterInstance {
public:
    // A new instance: the default filter settings, an empty profile, empty frame windows, and
    // the engine filter connected to the profile, the engine's parameter template and the
    // settings.
    PrFilterInstance();
    ~PrFilterInstance();

    PrFilterInstance(const PrFilterInstance&) = delete;
    PrFilterInstance& operator=(const PrFilterInstance&) = delete;

    // Every window image and the output release their planes (the images stay) and the
    // filter drops its caches, so that an instance that is not rendered holds no frames.
    void releaseFrames();

    // The profile can be used for filtering.
    bool profileReady() const { return profile.noiseModel.built != 0; }

    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    std::string profileName;
    std::string presetName;

    // The hash of the record last written into or read from the host's handle.
    uint64_t flatChecksum = 0;
    bool flatChecksumKnown = false;

    // Per field parity (0 whole frame or upper field, 1 lower field): the time and temporal
    // radius of the last render, and the frame window.
    std::array<int64_t, 2> lastTime{kNoRenderTime, kNoRenderTime};
    std::array<int64_t, 2> lastRadius{-1, -1};
    std::array<std::array<std::unique_ptr<Image>, kWindowSlots>, 2> window;
    std::unique_ptr<Image> output;

    // Destroyed first: it waits for a render job that still uses the profile and settings.
    std::unique_ptr<FilterInstance> filter;

    // The prepare stamp this instance waits for; -1 none.
    double stamp = -1;

    InstanceLock lock;
};

}  // namespace brelka
