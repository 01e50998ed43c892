// The process-wide list of effect instances, keyed by the host's filter instance id, with a
// reference count per instance: sequence setup and resetup add one, flatten and setdown take
// one, and a render holds one for its own length. An instance lives while its id has
// references.
//
// The list lock is never held while an instance lock is waited for; where both are needed
// under the list lock, the instance lock is only tried.
#pragma once

#include "engine/runtime/locks.h"
#include "host/pr_filter_instance.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace brelka {

class PrFilterInstanceList {
public:
    static constexpr int64_t kCapacity = 10000;
    // At most this many slots are used; the next new instance is refused.
    static constexpr int64_t kMaxSlots = kCapacity - 1;
    static constexpr int kRecentRenders = 16;
    static constexpr int64_t kFreeSlot = -1;

    // `maxSlots` (at most kMaxSlots) limits the list further, for tests.
    explicit PrFilterInstanceList(int64_t maxSlots = kMaxSlots);
    ~PrFilterInstanceList();

    PrFilterInstanceList(const PrFilterInstanceList&) = delete;
    PrFilterInstanceList& operator=(const PrFilterInstanceList&) = delete;

    // Adds a reference to the instance of `id`, creating it when the id has none. Null when
    // the list is full ("PRFilter list overflow" is reported).
    PrFilterInstance* acquire(int64_t id);
    // Adds a reference only when the id has an instance; null otherwise.
    PrFilterInstance* acquireExisting(int64_t id);
    // Takes a reference; the last one destroys the instance (true). An id without instance
    // answers false and, with `reportUnknown`, is reported ("PRFilter instance not found").
    bool release(int64_t id, bool reportUnknown = true);
    // The instance of `id`, or null.
    PrFilterInstance* find(int64_t id);
    int64_t references(int64_t id);
    // Slots in use, free ones between them included.
    int64_t slotCount();

    // Calls `visit` for every instance with references, under the list lock.
    void forEachInstance(const std::function<void(PrFilterInstance&)>& visit);

    // Enters and leaves the list lock, so that no list operation is half done afterwards.
    void drain();

    // A render of `id` happened: `id` joins the queue of the last 16 renders. The instance
    // that drops out of the queue without being in it any more releases its frames, when its
    // lock can be taken at once by a thread that does not hold it already.
    void noteRendered(int64_t id);

private:
    int64_t slotOf(int64_t id) const;  // under the lock; -1 when absent

    CriticalSection lock_;
    std::array<int64_t, kCapacity> ids_;
    std::array<int64_t, kCapacity> refs_;
    std::array<std::unique_ptr<PrFilterInstance>, kCapacity> instances_;
    int64_t count_ = 0;
    int64_t maxSlots_;

    CriticalSection recentLock_;
    std::array<int64_t, kRecentRenders> recent_;
};

// The list, created on first use and destroyed with the other static objects.
PrFilterInstanceList& instanceList();

}  // namespace brelka
