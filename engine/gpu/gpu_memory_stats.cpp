/*
 * Keeps a fixed table of live allocations per device and derives current, peak and live figures
 * from it. Back ends report each allocation and release through one function, which fills or
 * clears an entry and adjusts the totals; the query functions only copy them out. One lock guards
 * all tables, so the figures of a query belong together.
 */
#include "engine/gpu/gpu_memory_stats.h"

#include "engine/runtime/locks.h"
#include "engine/gpu/gpu_log_p.h"

#include <array>

namespace brelka {
namespace {

struct Entry {
    GPUBufferHandle buffer = nullptr;
    GPUContextHandle handle = nullptr;
    // Zero marks a free entry, which works because only sizes of 1 or more are recorded.
    int64_t size = 0;  // 0: free entry
};

struct DeviceTable {
    std::array<Entry, kGPUStatsEntries> entries{};
    int64_t current = 0;
    int64_t peak = 0;
    int64_t live = 0;
};

struct Stats {
    CriticalSection lock;
    std::array<DeviceTable, kGPUStatsDevices> devices{};
    int64_t live = 0;
};

// The instance is never deleted, so calls made during static destruction still find it.
Stats& stats() {
    static Stats* instance = new Stats;  // lives to the end of the process
    return *instance;
}

void logStatsError() {
    gpuLog("UpdateMallocGPUStats Error!", "UpdateMallocGPUStats", __LINE__);
}

}  // namespace

void UpdateMallocGPUStats(uint8_t device, GPUContextHandle handle, GPUBufferHandle buffer,
                          int64_t size) {
    if (device >= kGPUStatsDevices) {
        logStatsError();
        return;
    }
    Stats& s = stats();
    // Carries the outcome out of the locked scope, so the log is written without holding the lock.
    bool failed = false;
    {
        LockGuard<CriticalSection> guard(s.lock);
        DeviceTable& table = s.devices[device];
        if (size >= 1) {
            Entry* slot = nullptr;
            for (Entry& entry : table.entries) {
                if (entry.size == 0) {
                    slot = &entry;
                    break;
                }
            }
            if (slot) {
                *slot = Entry{buffer, handle, size};
                table.current += size;
                if (table.current > table.peak) table.peak = table.current;
                ++table.live;
                ++s.live;
            } else {
                // An allocation that finds no free entry is not counted, and its later release is
                // reported as well.
                failed = true;
            }
        } else {
            Entry* found = nullptr;
            for (Entry& entry : table.entries) {
                if (entry.size != 0 && entry.buffer == buffer && entry.handle == handle) {
                    found = &entry;
                    break;
                }
            }
            if (found) {
                // Subtracts the recorded size, since the size argument of a release is only a
                // marker. The peak stays.
                table.current -= found->size;
                *found = Entry{};
                --table.live;
                --s.live;
            } else {
                failed = true;
            }
        }
    }
    if (failed) logStatsError();
}

// Buffers still allocated are forgotten too, so releasing one afterwards is reported as unknown.
void resetMallocGPUStats() {
    Stats& s = stats();
    LockGuard<CriticalSection> guard(s.lock);
    s.devices.fill(DeviceTable{});
    s.live = 0;
}

GPUMemoryFigures mallocGPUStats(uint8_t device) {
    if (device >= kGPUStatsDevices) return {};
    Stats& s = stats();
    LockGuard<CriticalSection> guard(s.lock);
    const DeviceTable& table = s.devices[device];
    return GPUMemoryFigures{table.current, table.peak, table.live};
}

int64_t mallocGPULiveCount() {
    Stats& s = stats();
    LockGuard<CriticalSection> guard(s.lock);
    return s.live;
}

}  // namespace brelka
