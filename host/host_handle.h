// A host handle locked for the length of a scope, with its bytes bounded by the size the
// host reports, so that a stored record is never read or written past its end.
#pragma once

#include "platform/hostapi/effect_api.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace brelka {

class LockedHandle {
public:
    // Locks `handle`; bytes() is empty when the handle is null or the host cannot lock it.
    // A host that cannot tell a handle's size is taken to hand out handles of
    // `assumedSize` bytes.
    LockedHandle(const platform::hostapi::UtilCallbacks* utils, platform::hostapi::Handle handle,
                 size_t assumedSize);
    ~LockedHandle();

    LockedHandle(const LockedHandle&) = delete;
    LockedHandle& operator=(const LockedHandle&) = delete;

    bool locked() const { return data_ != nullptr; }
    std::span<uint8_t> bytes() const { return {data_, size_}; }

private:
    const platform::hostapi::UtilCallbacks* utils_;
    platform::hostapi::Handle handle_;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// A new handle from the host, or null (also when the host offers no handle functions).
platform::hostapi::Handle newHandle(const platform::hostapi::UtilCallbacks* utils, uint64_t size);
void disposeHandle(const platform::hostapi::UtilCallbacks* utils, platform::hostapi::Handle handle);

}  // namespace brelka
