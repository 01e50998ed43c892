#include "engine/runtime/zk_static.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"

#include <algorithm>
#include <cstdlib>

namespace brelka {
namespace {

constinit ZkStatic<ZkCommonCriticalSection> commonSection{5, 0xC0AA5E05};

}  // namespace

ZkStaticManager::ZkStaticManager() noexcept {
    lock_.init();
    count_ = 0;
    initialised_ = true;
}

ZkStaticManager& ZkStaticManager::global() {
    // Kept on the heap and never deleted: the teardown registered here must find the
    // manager whole, whatever static destructors ran before it.
    static ZkStaticManager* manager = [] {
        auto* m = new ZkStaticManager;
        std::atexit([] { global().destroyAll(); });
        return m;
    }();
    return *manager;
}

// Each failure below is a programming error: the report is shown and the call does not go
// on (a repeated report would change nothing).
void ZkStaticManager::ensure(BaseZkStatic& holder) {
    if (!initialised_)
        reportAndThrow(kTitleAssertion, "ZkStaticManager not initialized", __func__, __LINE__,
                       0x8470E193, holder.id());

    LockGuard<RecursiveSpinLock> guard(lock_);
    switch (holder.state_.load(std::memory_order_relaxed)) {
        case BaseZkStatic::kNotCreated: {
            if (holder.priority_ == 0)
                reportAndThrow(kTitleAssertion, "ZkStatic not initialized", __func__, __LINE__,
                               0x31A46B14, holder.id());
            holder.create();
            if (count_ >= kCapacity) {
                // Not registered, so it could never be destroyed: undo the creation.
                holder.destroy();
                reportAndThrow(kTitleAssertion, "numStaticsF out of range", __func__, __LINE__,
                               0x5501F2A1, holder.id());
            }
            entries_[count_++] = &holder;
            holder.state_.store(BaseZkStatic::kLive, std::memory_order_release);
            break;
        }
        case BaseZkStatic::kDestroyed:
            reportAndThrow(kTitleAssertion, "Global object already destroyed", __func__, __LINE__,
                           0x59E19A10, holder.id());
        default:
            break;
    }
}

void ZkStaticManager::destroyAll() noexcept {
    if (count_ > 0) {
        std::sort(entries_, entries_ + count_, [](const BaseZkStatic* a, const BaseZkStatic* b) {
            return a->priority_ < b->priority_;
        });
        for (int64_t i = count_ - 1; i >= 0; --i) {
            BaseZkStatic& holder = *entries_[i];
            if (holder.state_.load() == BaseZkStatic::kDestroyed) {
                reportFatal(kTitleAssertion, "Global object already destroyed", __func__, __LINE__,
                            0x51A49EC1, holder.id());
            } else if (holder.state_.load() == BaseZkStatic::kLive) {
                LockGuard<RecursiveSpinLock> guard(lock_);
                if (holder.state_.load() == BaseZkStatic::kLive) {
                    holder.destroy();
                    holder.state_.store(BaseZkStatic::kDestroyed, std::memory_order_release);
                }
            }
            --count_;
        }
    }
    lock_.destructionCheck();
}

int64_t ZkStaticManager::count() {
    LockGuard<RecursiveSpinLock> guard(lock_);
    return count_;
}

CriticalSection& commonCriticalSection() { return commonSection.get(); }

}  // namespace brelka
