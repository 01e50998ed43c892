/*
 * Places a 24-byte header directly in front of each block it hands out, and frees from that header
 * alone: it tells which allocator the memory came from, the pointer to give back and the interface
 * slots that pinned it. A pinned block is an ordinary block made two pages larger, with the header
 * copied in front of the page boundary inside it, so engineFree takes both kinds. The counters are
 * plain atomics, while the registrar table changes only under the common critical section.
 */
#include "engine/runtime/allocator.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/locks.h"
#include "engine/runtime/thread.h"
#include "engine/runtime/zk_static.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace brelka {
namespace {

enum class Origin : uint8_t { SystemHeap = 0, Host = 1 };

// Kept directly in front of every block (and copied in front of a pinned block's page).
struct BlockHeader {
    Origin origin;
    // Per interface slot: 0, or the slot's generation when the block's pages are pinned there.
    uint8_t pinned[kPinnedInterfaceCount];
    uint32_t reserved;
    uint64_t size;  // requested bytes
    void* raw;      // what goes back to the heap or the host
};
// The members fill 1 + 3 + 4 + 8 + 8 bytes without padding. Rounding raw + 24 up to a multiple of
// 128 adds at most 127 bytes, so 152 bytes of overhead cover the worst case.
static_assert(sizeof(BlockHeader) == 24);

// Header plus the worst-case distance to the next 128-byte boundary.
constexpr size_t kBlockOverhead = sizeof(BlockHeader) + kEngineBlockAlignment;  // 152
// One page covers moving the start up to a page boundary, the other rounding the length up to
// whole pages, so the pinned range stays inside the block: at most 3968 + 4095 bytes, below 8192.
constexpr size_t kPinnedExtra = 2 * kPinnedPageSize;

std::atomic<bool> hostClaimed{false};
// Set with release order after both pointers are stored, so a thread that sees it true also sees
// the pair.
std::atomic<bool> hostInstalled{false};
std::atomic<HostAllocateFunction> hostAllocate{nullptr};
std::atomic<HostFreeFunction> hostFree{nullptr};

std::atomic<int64_t> liveBlocks{0};
std::atomic<int64_t> bytesInUse{0};
std::atomic<int64_t> peakBytes{0};

// Registrars and their bookkeeping; changed and read under the common critical section.
struct PinnedInterface {
    PinnedMemoryRegistrar* registrar = nullptr;
    // Runs 1..255 and then starts again at 1; a 0 in a block's header means not pinned.
    uint8_t generation = 0;
    size_t pinnedBytes = 0;
};
PinnedInterface pinnedInterfaces[kPinnedInterfaceCount];
// Filled slots, read without the lock so that allocating and freeing skip it while there is no
// registrar; the table itself is checked again under the lock.
std::atomic<int> installedRegistrars{0};

uintptr_t alignUp(uintptr_t value, size_t alignment) {
    return (value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}

BlockHeader readHeader(const void* block) {
    BlockHeader header;
    std::memcpy(&header, static_cast<const char*>(block) - sizeof(BlockHeader), sizeof header);
    return header;
}

void writeHeader(void* block, const BlockHeader& header) {
    std::memcpy(static_cast<char*>(block) - sizeof(BlockHeader), &header, sizeof header);
}

// One attempt: host functions first, then the system heap. Null on failure.
void* tryAllocate(size_t size) {
    if (size > std::numeric_limits<size_t>::max() - kBlockOverhead) return nullptr;
    const size_t total = size + kBlockOverhead;
    void* raw = nullptr;
    Origin origin = Origin::SystemHeap;
    if (hostInstalled.load(std::memory_order_acquire)) {
        raw = hostAllocate.load(std::memory_order_relaxed)(total);
        origin = Origin::Host;
    }
    if (raw == nullptr) {
        if (size >= kSystemHeapLimit) return nullptr;
        raw = std::malloc(total);
        origin = Origin::SystemHeap;
        if (raw == nullptr) return nullptr;
    }
    // For raw = 0x1000 the block starts at 0x1080 (0x1018 rounded up) and its header at 0x1068.
    void* block = reinterpret_cast<void*>(
        alignUp(reinterpret_cast<uintptr_t>(raw) + sizeof(BlockHeader), kEngineBlockAlignment));
    BlockHeader header{};
    header.origin = origin;
    header.size = size;
    header.raw = raw;
    writeHeader(block, header);
    return block;
}

void countAllocation(size_t size) {
    atomicAdd(liveBlocks, 1);
    const int64_t now = atomicAdd(bytesInUse, static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this value is stored or another thread
    // has recorded one at least as high.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

// The header of a pinned block stores the enlarged request: 5000 bytes are kept as 13192, and the
// length comes out as 8192, two pages. Pinning and unpinning both use it and so name the same
// range.
size_t pinnedLength(const BlockHeader& header) {
    return static_cast<size_t>(alignUp(header.size - kPinnedExtra, kPinnedPageSize));
}

}  // namespace

bool setHostMemoryFunctions(HostAllocateFunction allocate, HostFreeFunction free) {
    if (allocate == nullptr || free == nullptr) return false;
    bool expected = false;
    if (!hostClaimed.compare_exchange_strong(expected, true)) return false;
    hostAllocate.store(allocate, std::memory_order_relaxed);
    hostFree.store(free, std::memory_order_relaxed);
    hostInstalled.store(true, std::memory_order_release);
    return true;
}

void* engineAllocate(size_t size, uint32_t id) {
    void* block = tryAllocate(size);
    if (block == nullptr) {
        if (id == kAllocationMayFail) return nullptr;
        char message[512];
        std::snprintf(message, sizeof message,
                      "Brelka Video (64 bit) cannot get free memory block from the operating "
                      "system (or plug-in host).\n(%zu-byte memory block is requested from: %x)"
                      "\n\nPlease make more memory available for application and retry.",
                      size, id);
        reportFatal(kTitleError, message, "Malloc", 283, id, size);
        // The user had the chance to free memory: one more attempt, then the caller fails.
        block = tryAllocate(size);
        if (block == nullptr) throw EngineError(kTitleError, message, id, size);
    }
    countAllocation(size);
    return block;
}

void* enginePinnedAllocate(size_t size, uint32_t id) {
    // An impossible size stays impossible instead of wrapping round.
    const size_t request = size > std::numeric_limits<size_t>::max() - kPinnedExtra
                               ? std::numeric_limits<size_t>::max()
                               : size + kPinnedExtra;
    void* base = engineAllocate(request, id);
    if (base == nullptr) return nullptr;
    void* block = reinterpret_cast<void*>(alignUp(reinterpret_cast<uintptr_t>(base), kPinnedPageSize));
    // base is 128-byte aligned, so block either equals base or lies at least 128 bytes beyond it;
    // both ways the 24 bytes in front of it belong to this allocation.
    BlockHeader header = readHeader(base);
    if (installedRegistrars.load(std::memory_order_acquire) > 0) {
        const size_t length = pinnedLength(header);
        LockGuard<CriticalSection> guard(commonCriticalSection());
        for (int i = 0; i < kPinnedInterfaceCount; ++i) {
            PinnedInterface& gpu = pinnedInterfaces[i];
            if (gpu.registrar == nullptr) continue;
            const size_t limit = gpu.registrar->pinnedLimit();
            // The first test keeps the subtraction from wrapping when the limit has dropped below
            // what is pinned. An interface without room, or one that refuses, is skipped and the
            // block stays usable unpinned.
            if (gpu.pinnedBytes > limit || length > limit - gpu.pinnedBytes) continue;
            if (!gpu.registrar->pinPages(block, length)) continue;
            gpu.pinnedBytes += length;
            header.pinned[i] = gpu.generation;
        }
    }
    writeHeader(block, header);
    return block;
}

void engineFree(void* block) noexcept {
    if (block == nullptr) return;
    const BlockHeader header = readHeader(block);
    const bool pinned = header.pinned[0] != 0 || header.pinned[1] != 0 || header.pinned[2] != 0;
    // With no registrar left there is nobody to hand the pages back to.
    if (pinned && installedRegistrars.load(std::memory_order_acquire) > 0) {
        const size_t length = pinnedLength(header);
        LockGuard<CriticalSection> guard(commonCriticalSection());
        for (int i = 0; i < kPinnedInterfaceCount; ++i) {
            PinnedInterface& gpu = pinnedInterfaces[i];
            // A generation that differs means the pages were pinned through an earlier registrar
            // of this slot.
            if (header.pinned[i] == 0 || header.pinned[i] != gpu.generation || gpu.registrar == nullptr)
                continue;
            gpu.registrar->unpinPages(block, length);
            gpu.pinnedBytes -= std::min(length, gpu.pinnedBytes);
        }
    }
    atomicAdd(liveBlocks, -1);
    atomicAdd(bytesInUse, -static_cast<int64_t>(header.size));
    // The memory goes back last, after its pages are unpinned, and to the allocator that supplied
    // it.
    if (header.origin == Origin::Host)
        hostFree.load(std::memory_order_relaxed)(header.raw);
    else
        std::free(header.raw);
}

EngineMemoryCounters engineMemoryCounters() {
    return {liveBlocks.load(), bytesInUse.load(), peakBytes.load()};
}

bool setPinnedMemoryRegistrar(int index, PinnedMemoryRegistrar* registrar) {
    if (index < 0 || index >= kPinnedInterfaceCount) return false;
    LockGuard<CriticalSection> guard(commonCriticalSection());
    PinnedInterface& gpu = pinnedInterfaces[index];
    // Installing the same registrar again keeps its generation and byte count, so its live blocks
    // still go back to it.
    if (gpu.registrar == registrar) return true;
    if (gpu.registrar != nullptr) installedRegistrars.fetch_sub(1, std::memory_order_release);
    // A new generation per installation, so blocks of an earlier registrar are never
    // handed to a later one (0 stays reserved for "not pinned").
    gpu.generation = static_cast<uint8_t>(gpu.generation % 255 + 1);
    gpu.registrar = registrar;
    // Blocks of the previous registrar are no longer subtracted, so the count starts over.
    gpu.pinnedBytes = 0;
    if (registrar != nullptr) installedRegistrars.fetch_add(1, std::memory_order_release);
    return true;
}

size_t pinnedBytes(int index) {
    if (index < 0 || index >= kPinnedInterfaceCount) return 0;
    LockGuard<CriticalSection> guard(commonCriticalSection());
    return pinnedInterfaces[index].pinnedBytes;
}

}  // namespace brelka
