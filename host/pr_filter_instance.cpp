/*
 * Builds an instance around its engine filter and guards it with a re-entrant lock that records
 * its owning thread. The filter is handed the addresses of the instance's own profile and
 * settings, so later changes to these are made in place, under the lock.
 */
#include "host/pr_filter_instance.h"

#include "engine/runtime/thread.h"
#include "engine/profile/files/default_filter_settings.h"
#include "engine/profile/filter_instance_tables.h"

namespace brelka {

void InstanceLock::enter(int64_t priority) {
    lock_.enter(priority);
    if (depth_++ == 0) owner_.store(currentThread(), std::memory_order_release);
}

bool InstanceLock::tryEnter() {
    if (!lock_.tryEnter()) return false;
    if (depth_++ == 0) owner_.store(currentThread(), std::memory_order_release);
    return true;
}

bool InstanceLock::tryEnterUnlessHeld() {
    if (heldByCaller()) return false;
    return tryEnter();
}

void InstanceLock::leave() {
    // The owner is cleared while the lock is still held; done afterwards, it could wipe out the
    // mark of the next thread to enter. Nested leaves just lower the depth.
    if (--depth_ == 0) owner_.store(0, std::memory_order_release);
    lock_.leave();
}

bool InstanceLock::heldByCaller() const {
    return owner_.load(std::memory_order_acquire) == currentThread();
}

PrFilterInstance::PrFilterInstance() : settings(defaultFilterSettings().settings) {
    for (auto& parity : window) {
        for (auto& slot : parity) slot = std::make_unique<Image>();
    }
    output = std::make_unique<Image>();
    filter = FilterInstance::create();
    filter->setProfile(&profile);
    filter->setParameterTemplate(&kDefaultPlaneTemplate);
    filter->setSettings(&settings);
}

PrFilterInstance::~PrFilterInstance() = default;

void PrFilterInstance::releaseFrames() {
    for (auto& parity : window) {
        for (auto& slot : parity) slot->Release();
    }
    output->Release();
    filter->releaseResources();
}

}  // namespace brelka
