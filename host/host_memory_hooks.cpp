/*
 * Lets the engine allocate from the host through two fixed functions that look up the host's
 * current block functions at the moment of each call.
 */
#include "host/host_memory_hooks.h"

#include "engine/runtime/allocator.h"

#include <atomic>

namespace brelka {

namespace api = platform::hostapi;

namespace {

using AllocateBlockFunction = api::ErrorCode (*)(size_t, void**);
using FreeBlockFunction = api::ErrorCode (*)(void*);

std::atomic<AllocateBlockFunction> hostAllocateBlock{nullptr};
std::atomic<FreeBlockFunction> hostFreeBlock{nullptr};

void* allocateFromHost(size_t size) {
    const AllocateBlockFunction allocate = hostAllocateBlock.load(std::memory_order_acquire);
    void* block = nullptr;
    // A failed call answers null even if the host wrote to block.
    if (!allocate || allocate(size, &block) != api::kErrNone) return nullptr;
    return block;
}

void freeToHost(void* block) {
    if (const FreeBlockFunction free = hostFreeBlock.load(std::memory_order_acquire)) free(block);
}

}  // namespace

void refreshHostMemoryHooks(const api::BasicSuite* basic) {
    if (!basic || !basic->AllocateBlock || !basic->FreeBlock) return;
    // Both pointers are stored before the pair is offered, so the engine's first allocation
    // already finds them.
    hostAllocateBlock.store(basic->AllocateBlock, std::memory_order_release);
    hostFreeBlock.store(basic->FreeBlock, std::memory_order_release);
    setHostMemoryFunctions(&allocateFromHost, &freeToHost);
}

}  // namespace brelka
