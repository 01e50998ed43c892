// The host's memory as the effect sees it: relocatable handles (sequence data) and the
// basic suite's blocks. Every pointer the effect passes back is looked up before it is used,
// so a stale, foreign or twice-disposed pointer is reported instead of touched.
#pragma once

#include "platform/hostapi/effect_api.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::hostapi {

// The host's side of a Handle.
struct HandleRecord {
    uint64_t size = 0;
    int32_t locks = 0;
    std::unique_ptr<uint8_t[]> bytes;
};

}  // namespace platform::hostapi

namespace brelka::standin {

class HandleTable {
public:
    enum class Status { Ok, Unknown, Disposed, NotLocked };

    // New bytes are filled with 0xA5, as a host does not clear them. Null when memory runs
    // out or the size is above kMaxHandleSize.
    platform::hostapi::Handle create(uint64_t size);
    // A handle holding a copy of `bytes` (sequence data the host restores).
    platform::hostapi::Handle adopt(const std::vector<uint8_t>& bytes);

    Status lock(platform::hostapi::Handle h, void** bytes);
    Status unlock(platform::hostapi::Handle h);
    Status dispose(platform::hostapi::Handle h, bool* wasLocked = nullptr);
    Status size(platform::hostapi::Handle h, uint64_t* size) const;

    bool isLive(platform::hostapi::Handle h) const;
    // A copy of a live handle's bytes (empty for an unknown handle).
    std::vector<uint8_t> bytes(platform::hostapi::Handle h) const;
    size_t liveCount() const;

    static constexpr uint64_t kMaxHandleSize = uint64_t(1) << 31;

private:
    Status find(platform::hostapi::Handle h) const;

    mutable std::mutex mutex_;
    std::unordered_map<platform::hostapi::Handle, std::unique_ptr<platform::hostapi::HandleRecord>>
        live_;
    // Disposed handles keep their (empty) record so that a second dispose is recognised.
    std::unordered_map<platform::hostapi::Handle, std::unique_ptr<platform::hostapi::HandleRecord>>
        disposed_;
};

// Blocks belong to the process, not to one host session: an effect may keep a block past
// the session that gave it (in a static of the module) and free it later, even after the
// host object is gone.
class BlockTable {
public:
    static BlockTable& process();

    void* allocate(size_t size);
    // False for a block this table did not hand out (nothing is freed then).
    bool free(void* block);
    size_t liveCount() const;
    size_t liveBytes() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<void*, size_t> live_;
};

}  // namespace brelka::standin
