// The engine allocator: every large engine buffer is a 128-byte aligned block, taken from
// the host's memory functions when installed and from the system heap otherwise. Pinned
// blocks are page aligned and registered with the GPU interfaces that can pin host memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brelka {

inline constexpr size_t kEngineBlockAlignment = 128;
inline constexpr size_t kPinnedPageSize = 4096;
// Blocks of this size or more never come from the system heap.
inline constexpr size_t kSystemHeapLimit = 0xFFFFFFFF;
// The caller identifier that lets an allocation fail: engineAllocate answers null instead of
// reporting the shortage.
inline constexpr uint32_t kAllocationMayFail = 1;

// The host's allocation pair; installed once at start-up (both must be given, a later call
// is ignored). Answers whether this call installed them.
using HostAllocateFunction = void* (*)(size_t size);
using HostFreeFunction = void (*)(void* block);
bool setHostMemoryFunctions(HostAllocateFunction allocate, HostFreeFunction free);

// A 128-byte aligned block of `size` bytes. `id` names the caller in the out-of-memory
// report. On a shortage the report is shown and the allocation tried once more; then it
// answers null for kAllocationMayFail and throws EngineError for every other caller.
void* engineAllocate(size_t size, uint32_t id);

// A 4096-byte aligned block of `size` bytes whose pages are pinned with each installed GPU
// interface that has room under its limit. Fails as engineAllocate does.
void* enginePinnedAllocate(size_t size, uint32_t id);

// Returns a block of engineAllocate or enginePinnedAllocate; null is ignored.
void engineFree(void* block) noexcept;

struct EngineMemoryCounters {
    int64_t liveBlocks = 0;
    int64_t bytesInUse = 0;
    int64_t peakBytes = 0;
};
EngineMemoryCounters engineMemoryCounters();

// A GPU interface that can pin host memory for faster transfers. The GPU layer installs
// one per interface slot; until then pinned blocks are plain page-aligned memory.
class PinnedMemoryRegistrar {
public:
    virtual ~PinnedMemoryRegistrar() = default;
    // The most bytes the interface keeps pinned at once.
    virtual size_t pinnedLimit() const = 0;
    // Pins the pages [start, start + size); false when the interface refuses them.
    virtual bool pinPages(void* start, size_t size) = 0;
    virtual void unpinPages(void* start, size_t size) = 0;
};

inline constexpr int kPinnedInterfaceCount = 3;

// Installs the registrar of interface slot `index` (0..2), or removes it with null. The
// registrar must stay alive until it is removed. Blocks it pinned and that are freed after
// its removal are not handed back to it (nor to a later registrar of the same slot): an
// interface unpins its memory when it shuts down. Answers false for a bad index.
bool setPinnedMemoryRegistrar(int index, PinnedMemoryRegistrar* registrar);
// Bytes currently pinned through interface slot `index`.
size_t pinnedBytes(int index);

// The allocation interface handed to the in-memory file.
class BaseAllocator {
public:
    virtual void* allocate(size_t size, uint32_t id) = 0;
    virtual void free(void* block) = 0;
    virtual ~BaseAllocator() = default;
};

// BaseAllocator on the engine allocator.
class StandardAllocator final : public BaseAllocator {
public:
    void* allocate(size_t size, uint32_t id) override { return engineAllocate(size, id); }
    void free(void* block) override { engineFree(block); }
};

}  // namespace brelka
