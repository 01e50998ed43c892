/*
 * Hands out handles and memory blocks and records them, so that a pointer coming back is looked up
 * as a map key before anything behind it is read or freed. HandleTable moves a record from live_
 * to disposed_ on dispose, which lets find tell a stale handle from one it never saw. BlockTable
 * keeps malloc blocks with their sizes for the whole process. Each table guards its maps with its
 * own mutex.
 */
#include "tools/host/host_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace brelka::standin {

using platform::hostapi::Handle;
using platform::hostapi::HandleRecord;

Handle HandleTable::create(uint64_t size) {
    if (size > kMaxHandleSize) return nullptr;
    auto record = std::make_unique<HandleRecord>();
    record->size = size;
    // A size of 0 still gets one byte, so a live handle has a non-null buffer and null here can
    // only mean that memory ran out.
    record->bytes.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!record->bytes) return nullptr;
    std::memset(record->bytes.get(), 0xA5, size ? size : 1);
    Handle h = record.get();
    std::lock_guard lock(mutex_);
    live_.emplace(h, std::move(record));
    return h;
}

Handle HandleTable::adopt(const std::vector<uint8_t>& bytes) {
    Handle h = create(bytes.size());
    if (h && !bytes.empty()) std::memcpy(h->bytes.get(), bytes.data(), bytes.size());
    return h;
}

// Callers hold mutex_ already; it is not recursive, so locking again here would be an error.
HandleTable::Status HandleTable::find(Handle h) const {
    if (live_.count(h)) return Status::Ok;
    return disposed_.count(h) ? Status::Disposed : Status::Unknown;
}

HandleTable::Status HandleTable::lock(Handle h, void** bytes) {
    std::lock_guard lock(mutex_);
    const Status status = find(h);
    if (status != Status::Ok) return status;
    ++h->locks;
    *bytes = h->bytes.get();
    return Status::Ok;
}

HandleTable::Status HandleTable::unlock(Handle h) {
    std::lock_guard lock(mutex_);
    const Status status = find(h);
    if (status != Status::Ok) return status;
    if (h->locks == 0) return Status::NotLocked;
    --h->locks;
    return Status::Ok;
}

HandleTable::Status HandleTable::dispose(Handle h, bool* wasLocked) {
    std::lock_guard lock(mutex_);
    const Status status = find(h);
    if (status != Status::Ok) return status;
    // The record stays allocated while it changes maps, so no later create can get the same
    // address and make an old handle look live. Locks do not prevent disposal, they are only
    // reported.
    auto node = live_.extract(h);
    if (wasLocked) *wasLocked = node.mapped()->locks > 0;
    node.mapped()->bytes.reset();
    node.mapped()->size = 0;
    disposed_.emplace(h, std::move(node.mapped()));
    return Status::Ok;
}

HandleTable::Status HandleTable::size(Handle h, uint64_t* size) const {
    std::lock_guard lock(mutex_);
    const Status status = find(h);
    if (status == Status::Ok) *size = h->size;
    return status;
}

bool HandleTable::isLive(Handle h) const {
    std::lock_guard lock(mutex_);
    return h && live_.count(h);
}

std::vector<uint8_t> HandleTable::bytes(Handle h) const {
    std::lock_guard lock(mutex_);
    if (!live_.count(h)) return {};
    return std::vector<uint8_t>(h->bytes.get(), h->bytes.get() + h->size);
}

size_t HandleTable::liveCount() const {
    std::lock_guard lock(mutex_);
    return live_.size();
}

BlockTable& BlockTable::process() {
    // Never destroyed, so that frees during the process's exit still find it.
    static BlockTable* table = new BlockTable;
    return *table;
}

void* BlockTable::allocate(size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    std::lock_guard lock(mutex_);
    live_[block] = size;
    return block;
}

bool BlockTable::free(void* block) {
    {
        std::lock_guard lock(mutex_);
        // The entry goes before the memory: after std::free another thread could be given the same
        // address, and erasing then would drop that thread's new entry.
        if (!live_.erase(block)) return false;
    }
    std::free(block);
    return true;
}

size_t BlockTable::liveCount() const {
    std::lock_guard lock(mutex_);
    return live_.size();
}

size_t BlockTable::liveBytes() const {
    std::lock_guard lock(mutex_);
    size_t total = 0;
    for (const auto& [block, size] : live_) total += size;
    return total;
}

}  // namespace brelka::standin
