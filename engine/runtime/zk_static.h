// Static holders of the program's global services. A holder creates its object on first
// use, under the manager's lock, and the manager destroys every created object at process
// exit in priority order (larger priorities first).
//
//   constinit ZkStatic<NoiseTables> noiseTables{50, 0x1A2B3C4D};
//   NoiseTables& tables = noiseTables.get();
//
// Holders are constant-initialised and trivially destructible, so they can be used from
// any static initialiser and stay valid while the teardown runs.
#pragma once

#include "engine/runtime/locks.h"

#include <atomic>
#include <cstdint>

namespace brelka {

class BaseZkStatic {
public:
    enum State : int32_t { kNotCreated = 0, kLive = 1, kDestroyed = 2 };

    BaseZkStatic(const BaseZkStatic&) = delete;
    BaseZkStatic& operator=(const BaseZkStatic&) = delete;

    // Makes the object and stores its pointer.
    virtual void create() = 0;
    // Deletes the object.
    virtual void destroy() = 0;

    int32_t state() const { return state_.load(std::memory_order_acquire); }
    // Destruction rank: larger numbers are destroyed earlier; 0 marks a holder that was
    // never set up.
    int32_t priority() const { return priority_; }
    // Shown as ID2 in every report about the holder.
    uint64_t id() const { return id_; }

protected:
    constexpr BaseZkStatic(int32_t priority, uint64_t id) noexcept
        : priority_(priority), id_(id) {}
    ~BaseZkStatic() = default;

private:
    friend class ZkStaticManager;

    std::atomic<int32_t> state_{kNotCreated};
    int32_t priority_;
    uint64_t id_;
};

class ZkStaticManager {
public:
    static constexpr int kCapacity = 64;

    ZkStaticManager() noexcept;
    ZkStaticManager(const ZkStaticManager&) = delete;
    ZkStaticManager& operator=(const ZkStaticManager&) = delete;

    // The process-wide manager, set up on first use; its destroyAll runs at process exit.
    static ZkStaticManager& global();

    // Makes sure the holder's object exists. Reports and throws EngineError when the
    // holder was never set up, was already destroyed or the holder table is full.
    void ensure(BaseZkStatic& holder);

    // Destroys every live object, larger priorities first, then checks the lock.
    void destroyAll() noexcept;

    int64_t count();

private:
    bool initialised_ = false;
    RecursiveSpinLock lock_;
    BaseZkStatic* entries_[kCapacity] = {};
    int64_t count_ = 0;
};

template <class T>
class ZkStatic : public BaseZkStatic {
public:
    constexpr ZkStatic(int32_t priority, uint64_t id) noexcept : BaseZkStatic(priority, id) {}

    void create() override { instance = new T(); }
    void destroy() override {
        delete instance;
        instance = nullptr;
    }

    // The object, created on first use through the process-wide manager.
    T& get() {
        if (state() != kLive) ZkStaticManager::global().ensure(*this);
        return *instance;
    }

    // Valid while state() is kLive.
    T* instance = nullptr;
};

// The process-wide critical section for common locking (registration of pinned memory
// with the GPU interfaces, registries of the application layer). Priority 5: it outlives
// the services that lock it while they are destroyed.
struct ZkCommonCriticalSection : CriticalSection {};
CriticalSection& commonCriticalSection();

}  // namespace brelka
