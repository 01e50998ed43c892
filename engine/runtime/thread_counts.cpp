#include "engine/runtime/thread_counts.h"

#include "engine/runtime/system_info.h"

#include <atomic>

namespace brelka {
namespace {

// 0 means "not set yet": the first read takes the physical core count.
std::atomic<int64_t> filterCount{0};
std::atomic<int64_t> renderCount{0};

int64_t readCount(std::atomic<int64_t>& count) {
    int64_t value = count.load(std::memory_order_acquire);
    if (value != 0) return value;
    int64_t expected = 0;
    value = systemInfo().physicalProcessors;
    if (!count.compare_exchange_strong(expected, value, std::memory_order_acq_rel)) {
        return expected;
    }
    return value;
}

// A count below 1 would mean "no thread at all"; the engine always runs at least one.
int64_t atLeastOne(int64_t count) { return count < 1 ? 1 : count; }

}  // namespace

int64_t filterThreads() { return readCount(filterCount); }
void setFilterThreads(int64_t count) {
    filterCount.store(atLeastOne(count), std::memory_order_release);
}

int64_t renderThreads() { return readCount(renderCount); }
void setRenderThreads(int64_t count) {
    renderCount.store(atLeastOne(count), std::memory_order_release);
}

}  // namespace brelka
