// The test observer of one launcher family (buffer, plane or SAD launchers): set and called
// under its own lock, so a test may install it while another thread launches.
#pragma once

#include "engine/gpu/gpu_buffer_launchers.h"

#include <mutex>
#include <utility>

namespace brelka {

class GPULaunchObserverSlot {
public:
    GPULaunchObserver exchange(GPULaunchObserver observer) {
        std::lock_guard<std::mutex> guard(lock_);
        return std::exchange(observer_, std::move(observer));
    }
    void notify(int slot, const GPULaunchDimensions& dimensions) {
        std::lock_guard<std::mutex> guard(lock_);
        if (observer_) observer_(slot, dimensions.groups, dimensions.local);
    }

private:
    std::mutex lock_;
    GPULaunchObserver observer_;
};

// The slot of one launcher family, named by its kernel set: made on first use and kept to the
// end of the process (launches may still run while static objects go).
template <class Family>
GPULaunchObserverSlot& launchObservers() {
    static GPULaunchObserverSlot* slot = new GPULaunchObserverSlot;
    return *slot;
}

template <class Family>
void observeLaunch(int slot, const GPULaunchDimensions& dimensions) {
    launchObservers<Family>().notify(slot, dimensions);
}

}  // namespace brelka
