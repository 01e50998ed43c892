/*
 * Maps host ids to instances through parallel arrays that share a slot index, where a reference
 * count above zero marks a slot as taken. The last release moves the instance out under the list
 * lock and destroys it once the lock is dropped. Renders also feed a short queue under its own
 * lock, which lets instances that have not rendered lately give up their frames.
 */
#include "host/instance_list.h"

#include "engine/runtime/fatal_error.h"
#include "engine/runtime/zk_static.h"

#include <algorithm>

namespace brelka {

namespace {

// Destroyed before the engine's tables (priority 50), which the instances use.
constinit ZkStatic<PrFilterInstanceList> listHolder{900, 0x5190BA00};

}  // namespace

PrFilterInstanceList& instanceList() { return listHolder.get(); }

PrFilterInstanceList::PrFilterInstanceList(int64_t maxSlots)
    : maxSlots_(std::clamp<int64_t>(maxSlots, 1, kMaxSlots)) {
    ids_.fill(kFreeSlot);
    refs_.fill(0);
    recent_.fill(kFreeSlot);
}

PrFilterInstanceList::~PrFilterInstanceList() = default;

int64_t PrFilterInstanceList::slotOf(int64_t id) const {
    for (int64_t i = 0; i < count_; ++i) {
        // The count is tested as well as the id, since a freed slot holds kFreeSlot and an id of
        // -1 would match it.
        if (refs_[size_t(i)] > 0 && ids_[size_t(i)] == id) return i;
    }
    return -1;
}

PrFilterInstance* PrFilterInstanceList::acquire(int64_t id) {
    LockGuard<CriticalSection> guard(lock_);
    int64_t slot = slotOf(id);
    if (slot >= 0) {
        ++refs_[size_t(slot)];
        return instances_[size_t(slot)].get();
    }
    // Freed slots are filled before the list grows: with slot 1 of 3 free, a new id goes there and
    // count_ stays 3.
    for (int64_t i = 0; i < count_ && slot < 0; ++i) {
        if (refs_[size_t(i)] == 0) slot = i;
    }
    if (slot < 0) {
        if (count_ >= maxSlots_) {
            reportFatal(kTitleAssertion, "PRFilter list overflow", __func__, __LINE__, 0x75919A81, 0);
            return nullptr;
        }
        slot = count_++;
    }
    instances_[size_t(slot)] = std::make_unique<PrFilterInstance>();
    refs_[size_t(slot)] = 1;
    ids_[size_t(slot)] = id;
    return instances_[size_t(slot)].get();
}

PrFilterInstance* PrFilterInstanceList::acquireExisting(int64_t id) {
    LockGuard<CriticalSection> guard(lock_);
    const int64_t slot = slotOf(id);
    if (slot < 0) return nullptr;
    ++refs_[size_t(slot)];
    return instances_[size_t(slot)].get();
}

bool PrFilterInstanceList::release(int64_t id, bool reportUnknown) {
    std::unique_ptr<PrFilterInstance> destroyed;
    {
        LockGuard<CriticalSection> guard(lock_);
        const int64_t slot = slotOf(id);
        if (slot < 0) {
            if (!reportUnknown) return false;
            reportFatal(kTitleAssertion, "PRFilter instance not found", __func__, __LINE__, 0x5190BA13,
                        uint64_t(id));
            return false;
        }
        if (--refs_[size_t(slot)] > 0) return false;
        ids_[size_t(slot)] = kFreeSlot;
        // With the count at 0 the slot is free, so an acquire of the same id may build a new
        // instance while this one is being destroyed.
        destroyed = std::move(instances_[size_t(slot)]);
    }
    // Destroyed outside the list lock: it may wait for the instance's engine work.
    destroyed.reset();
    return true;
}

// Adds no reference, so the pointer holds only as long as another holder keeps the instance alive.
PrFilterInstance* PrFilterInstanceList::find(int64_t id) {
    LockGuard<CriticalSection> guard(lock_);
    const int64_t slot = slotOf(id);
    return slot < 0 ? nullptr : instances_[size_t(slot)].get();
}

int64_t PrFilterInstanceList::references(int64_t id) {
    LockGuard<CriticalSection> guard(lock_);
    const int64_t slot = slotOf(id);
    return slot < 0 ? 0 : refs_[size_t(slot)];
}

int64_t PrFilterInstanceList::slotCount() {
    LockGuard<CriticalSection> guard(lock_);
    return count_;
}

void PrFilterInstanceList::forEachInstance(const std::function<void(PrFilterInstance&)>& visit) {
    LockGuard<CriticalSection> guard(lock_);
    for (int64_t i = 0; i < count_; ++i) {
        if (refs_[size_t(i)] > 0) visit(*instances_[size_t(i)]);
    }
}

void PrFilterInstanceList::drain() {
    lock_.enter();
    lock_.leave();
}

void PrFilterInstanceList::noteRendered(int64_t id) {
    LockGuard<CriticalSection> queueGuard(recentLock_);
    const int64_t dropped = recent_.back();
    std::copy_backward(recent_.begin(), recent_.end() - 1, recent_.end());
    recent_.front() = id;
    // Checked after the shift, so an id that drops from the back and is also the one just rendered
    // is found at the front and keeps its frames.
    if (dropped == kFreeSlot || std::find(recent_.begin(), recent_.end(), dropped) != recent_.end()) {
        return;
    }
    // recentLock_ is taken before lock_, an order other code must keep. Holding lock_ through
    // releaseFrames keeps a last release from destroying the instance meanwhile.
    LockGuard<CriticalSection> listGuard(lock_);
    const int64_t slot = slotOf(dropped);
    if (slot < 0) return;
    PrFilterInstance& instance = *instances_[size_t(slot)];
    if (instance.lock.tryEnterUnlessHeld()) {
        instance.releaseFrames();
        instance.lock.leave();
    }
}

}  // namespace brelka
