/*
 * Wraps the host's handle callbacks, tolerating absent ones, and ties a lock to the lifetime of a
 * LockedHandle.
 */
#include "host/host_handle.h"

namespace brelka {

namespace api = platform::hostapi;

LockedHandle::LockedHandle(const api::UtilCallbacks* utils, api::Handle handle, size_t assumedSize)
    : utils_(utils), handle_(handle) {
    // Unlocking must be possible before anything is locked, or the destructor could not release
    // it.
    if (!utils || !handle || !utils->host_lock_handle || !utils->host_unlock_handle) return;
    data_ = static_cast<uint8_t*>(utils->host_lock_handle(handle));
    if (!data_) return;
    // assumedSize is taken on the caller's word when the host cannot report a size.
    size_ = utils->host_get_handle_size ? size_t(utils->host_get_handle_size(handle)) : assumedSize;
}

LockedHandle::~LockedHandle() {
    // data_ is set only by a successful lock, so a failed one is not unlocked.
    if (data_) utils_->host_unlock_handle(handle_);
}

api::Handle newHandle(const api::UtilCallbacks* utils, uint64_t size) {
    if (!utils || !utils->host_new_handle) return nullptr;
    return utils->host_new_handle(size);
}

void disposeHandle(const api::UtilCallbacks* utils, api::Handle handle) {
    if (utils && utils->host_dispose_handle && handle) utils->host_dispose_handle(handle);
}

}  // namespace brelka
