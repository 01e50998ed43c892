/*
 * Keeps the table of GPU back ends and the parts that back ends share: the list of thread
 * contexts, the checks made before an operation, error raising and device names. contexts_ owns
 * the context records, and ownerThread says which thread holds one, with 0 meaning detached. A
 * record enters through addContext, can be detached and claimed by another thread, and leaves
 * through takeContext or the destructor, with contextsLock_ held for each step. Device names are
 * looked up with fallbacks, and makeUniqueDeviceNames fills in the numbered display names that the
 * lookup prefers for kind 2.
 */
#include "engine/gpu/gpu_api.h"

#include "engine/runtime/fatal_error.h"
#include "engine/runtime/thread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>

namespace brelka {
namespace {

// One character of the capacity is kept for the terminating null.
constexpr size_t kNameLength = kGPUDeviceNameCapacity - 1;

// The table does not own its back ends: replacing an entry frees nothing. The release store in
// setGPUBackEnd pairs with the acquire load in gpuBackEnd, so a thread that sees the pointer also
// sees the object as it was before registration.
std::array<std::atomic<GPUApi*>, kGPUBackEndCount> backEnds{};

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// The device number counts from 0 here, and snprintf cuts the text to the buffer if the back end's
// name is long.
std::string fallbackName(const GPUApi& api, uint8_t device) {
    char buffer[kGPUDeviceNameCapacity];
    std::snprintf(buffer, sizeof buffer, "%s device %d", api.getName(), static_cast<int>(device));
    return buffer;
}

std::string cut(const std::string& text) {
    return text.size() > kNameLength ? text.substr(0, kNameLength) : text;
}

}  // namespace

GPUApi* gpuBackEnd(int32_t index) {
    if (index < 0 || index >= kGPUBackEndCount) return nullptr;
    return backEnds[static_cast<size_t>(index)].load(std::memory_order_acquire);
}

void setGPUBackEnd(int32_t index, GPUApi* api) {
    if (index < 0 || index >= kGPUBackEndCount) return;
    backEnds[static_cast<size_t>(index)].store(api, std::memory_order_release);
}

GPUApi::~GPUApi() {
    // Contexts still in the list belong to threads that never destroyed them; their back end
    // is gone, so only the records are freed.
    LockGuard<CriticalSection> guard(contextsLock_);
    contexts_.clear();
}

// The pointer is used after the lock is dropped. Growth of the list does not move the record,
// because the vector holds unique_ptr; the pointer ends only when the record is taken out and
// freed.
GPUApi::BaseThreadData* GPUApi::currentThreadData() const {
    if (!initialised_) return nullptr;
    const int64_t self = currentThread();
    LockGuard<CriticalSection> guard(contextsLock_);
    for (const auto& context : contexts_) {
        if (context->ownerThread == self) return context.get();
    }
    return nullptr;
}

size_t GPUApi::contextCount() const {
    LockGuard<CriticalSection> guard(contextsLock_);
    return contexts_.size();
}

// Handles are collected under the lock and handled after it is released, because attaching and
// destroying work on the same list and lock. Contexts held by a thread, or without a handle, are
// left alone.
void GPUApi::destroyDetachedContexts() {
    std::vector<GPUContextHandle> handles;
    {
        LockGuard<CriticalSection> guard(contextsLock_);
        for (const auto& context : contexts_) {
            if (context->ownerThread == 0 && context->getHandle()) {
                handles.push_back(context->getHandle());
            }
        }
    }
    for (GPUContextHandle handle : handles) {
        // The try block sits inside the loop so that a failure with one context is reported and
        // the remaining ones are still destroyed.
        try {
            attachContext(handle);
            destroyContext();
        } catch (const GPUError& error) {
            reportGPUError(error, nullptr);
        }
    }
}

GPUApi::BaseThreadData& GPUApi::requireContext(const char* operation) const {
    if (BaseThreadData* context = currentThreadData()) return *context;
    // If reportFatal returns, raise throws, so no reference is ever formed from a null pointer.
    // The two checks below use the same pair of calls.
    reportFatal(kTitleAssertion, "No GPU context on the calling thread", operation, __LINE__,
                0x6A0C7001, static_cast<uint64_t>(getApiIndex()));
    raise(kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0, "No context", operation);
}

void GPUApi::requireDevice(uint8_t device, const char* operation) const {
    // Valid indices run from 0 to the count minus 1, so with no devices even index 0 fails.
    if (device < getDeviceCount()) return;
    reportFatal(kTitleAssertion, "GPU device index out of range", operation, __LINE__,
                0x6A0C7002, device);
    raise(device, GPUErrorKind::NoDeviceFound, 0, "Bad device", operation);
}

void GPUApi::requireNoContext(const char* operation) const {
    if (!currentThreadData()) return;
    reportFatal(kTitleAssertion, "The calling thread already holds a GPU context", operation,
                __LINE__, 0x6A0C7003, static_cast<uint64_t>(getApiIndex()));
    raise(kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0, "Context present", operation);
}

GPUApi::BaseThreadData& GPUApi::addContext(std::unique_ptr<BaseThreadData> context) {
    // The owner is set before the record becomes visible in the list; with an owner of 0 another
    // thread could take it for a detached context.
    context->ownerThread = currentThread();
    LockGuard<CriticalSection> guard(contextsLock_);
    contexts_.push_back(std::move(context));
    return *contexts_.back();
}

// The record is matched by address and ownership passes to the caller, so dropping the result
// frees it. Null means the context was not in the list.
std::unique_ptr<GPUApi::BaseThreadData> GPUApi::takeContext(BaseThreadData& context) {
    LockGuard<CriticalSection> guard(contextsLock_);
    for (auto it = contexts_.begin(); it != contexts_.end(); ++it) {
        if (it->get() == &context) {
            // The pointer must be moved out before erase, which would otherwise destroy the
            // record.
            std::unique_ptr<BaseThreadData> taken = std::move(*it);
            contexts_.erase(it);
            return taken;
        }
    }
    return nullptr;
}

// The test for owner 0 and the new owner are one step under the lock, so two threads cannot both
// claim the same handle. Null means that no detached context has it.
GPUApi::BaseThreadData* GPUApi::claimDetachedContext(GPUContextHandle handle) {
    LockGuard<CriticalSection> guard(contextsLock_);
    for (const auto& context : contexts_) {
        if (context->ownerThread == 0 && context->getHandle() == handle) {
            context->ownerThread = currentThread();
            return context.get();
        }
    }
    return nullptr;
}

// The record stays in the list, where claimDetachedContext or destroyDetachedContexts can find it
// later.
void GPUApi::detachContext(BaseThreadData& context) {
    LockGuard<CriticalSection> guard(contextsLock_);
    context.ownerThread = 0;
}

void GPUApi::raise(uint8_t device, GPUErrorKind kind, int32_t code, const char* detail,
                   const char* operation) const {
    const GPUError error(getApiIndex(), device, kind, code, detail, operation);
    reportGPUError(error, nullptr);
    throwGPUError(error);
}

// Text is appended to the report, never cleared, and the result is false only when the memory size
// cannot be found. The heading counts devices from 1, so device 0 is shown as GPU 1.
bool GPUApi::checkDevice(uint8_t device, const std::string& /*temporaryFolder*/,
                         std::string& report) {
    char line[2 * kGPUDeviceNameCapacity + 64];
    std::snprintf(line, sizeof line, "Checking %s GPU %d:\n", getName(),
                  static_cast<int>(device) + 1);
    report += line;

    std::string name = getDeviceNameText(*this, device, GPUDeviceNameKind::Name);
    const std::string full = getDeviceNameText(*this, device, GPUDeviceNameKind::FullName);
    if (full != name) name += " (" + full + ")";
    report += "GPU device name is: " + name + "\n";

    bool limited = false;
    uint64_t total = 0;
    uint64_t available = kUnknownMemory;
    bool known = false;
    // A GPUError from the query is treated like a plain failure, so it ends as a line in the
    // report and does not reach the caller.
    try {
        known = getDeviceMemory(device, limited, total, available, true);
    } catch (const GPUError&) {
        known = false;
    }
    if (!known) {
        report += "Could not determine the amount of GPU memory\n";
        return false;
    }
    // The text begins with a comma because it continues either line below: after the total, or
    // inside the brackets after the available amount. Sizes are shifted from bytes to MB, so
    // 8589934592 prints as 8192.
    const char* limit = limited ? ", limited to 1024 MB in 32-bit mode" : "";
    const long long totalMB = static_cast<long long>(total >> 20);
    if (available == kUnknownMemory) {
        std::snprintf(line, sizeof line, "%lld MB total%s\n", totalMB, limit);
    } else {
        std::snprintf(line, sizeof line, "%lld MB total (%lld MB available during initialization%s)\n",
                      totalMB, static_cast<long long>(available >> 20), limit);
    }
    report += line;
    return true;
}

// Each kind falls back to the next non-empty name, and an unknown kind or a device without names
// gets the back end's name with the index. A bad index is reported and, if that returns, also gets
// the fallback.
std::string getDeviceNameText(const GPUApi& api, uint8_t device, int kind) {
    if (device >= api.getDeviceCount()) {
        reportFatal(kTitleAssertion, "GPU device index out of range", "getDeviceNameText",
                    __LINE__, 0x6A0C7004, device);
        return fallbackName(api, device);
    }
    const GPUApi::BaseDeviceInfo& info = api.getDeviceInfo(device);
    const std::optional<std::string>* chosen = nullptr;
    switch (kind) {
        case 2:
            chosen = present(info.displayName) ? &info.displayName
                     : present(info.name)      ? &info.name
                     : present(info.fullName)  ? &info.fullName
                                               : nullptr;
            break;
        case 1:
            chosen = present(info.fullName) ? &info.fullName
                     : present(info.name)   ? &info.name
                                            : nullptr;
            break;
        case 0:
            chosen = present(info.name) ? &info.name : nullptr;
            break;
        default:
            break;
    }
    return chosen ? cut(**chosen) : fallbackName(api, device);
}

// Works in three passes: collect base names, number the equal ones, then store the display names.
// Devices named A, B and A become A #1, B and A #2.
void makeUniqueDeviceNames(GPUApi& api) {
    // Index 255 names no device, so at most 255 devices are named.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(api.getDeviceCount(), 255));
    std::vector<std::string> base(count);
    for (size_t i = 0; i < count; ++i) {
        const GPUApi::BaseDeviceInfo& info = api.getDeviceInfo(static_cast<uint8_t>(i));
        if (present(info.name)) {
            base[i] = *info.name;
        } else if (info.fullName) {
            base[i] = *info.fullName;
        }
    }

    std::vector<int> number(count, 0);
    for (size_t i = 0; i < count; ++i) {
        // Devices already numbered as someone's duplicate are skipped. Empty names are too, since
        // their fallback text already contains the index.
        if (number[i] != 0 || base[i].empty()) continue;
        int next = 2;
        for (size_t j = i + 1; j < count; ++j) {
            if (number[j] == 0 && base[j] == base[i]) number[j] = next++;
        }
        // next moves past 2 only if a duplicate was found, so a name that occurs once keeps number
        // 0 and gets no suffix.
        if (next > 2) number[i] = 1;
    }

    for (size_t i = 0; i < count; ++i) {
        const uint8_t device = static_cast<uint8_t>(i);
        std::string display;
        if (base[i].empty()) {
            display = fallbackName(api, device);
        } else {
            const std::string suffix = number[i] > 0 ? " #" + std::to_string(number[i]) : "";
            // The base is shortened by the suffix length before joining, so a long name loses its
            // own tail and not the number that tells the devices apart.
            display = base[i].substr(0, kNameLength - suffix.size()) + suffix;
        }
        api.getDeviceInfo(device).displayName = std::move(display);
    }
}

}  // namespace brelka
