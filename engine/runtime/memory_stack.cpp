/*
 * Keeps scratch blocks in one row of slots per memory kind and reuses them across pushes. Slots
 * below a kind's depth are in use and those from the depth up hold spare blocks, so a pop only
 * lowers the depth and frees nothing. The order of pushes over both kinds is recorded, which tells
 * a pop whose depth to lower. The scope class counts the groups it took and pops that many.
 */
#include "engine/runtime/memory_stack.h"

#include "engine/runtime/allocator.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"

#include <limits>
#include <string>

namespace brelka {
namespace {

// The mask needs a power-of-two alignment: 130 with 128 gives 257 with the low seven bits cleared,
// 256. Sizes too close to the maximum saturate.
size_t roundUp(size_t size, size_t alignment) {
    if (size > std::numeric_limits<size_t>::max() - (alignment - 1))
        return std::numeric_limits<size_t>::max();
    return (size + alignment - 1) & ~(alignment - 1);
}

// A wrapped total would request a small block for large buffers, so the sum stops at the maximum.
size_t saturatingAdd(size_t a, size_t b) {
    return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b;
}

}  // namespace

GrowingMemoryStack::~GrowingMemoryStack() {
    if (pushCount_ > 0) {
        const std::string message = "Balance: " + std::to_string(pushCount_);
        reportFatal(kTitleError, message.c_str(), "~GrowingMemoryStack", __LINE__, 0xBA1A0CE1,
                    static_cast<uint64_t>(pushCount_));
    }
    for (Kind& kind : kinds_) {
        for (Slot& slot : kind.cached) engineFree(slot.block);
    }
}

void* GrowingMemoryStack::push(size_t size, StackMemory kindCode, uint32_t id) {
    Kind& kind = kinds_[index(kindCode)];
    const int i = kind.depth;
    if (i >= kSlots)
        reportAndThrow(kTitleAssertion, "Memory stack overflow!", __func__, __LINE__, 0x1491A015,
                       static_cast<uint64_t>(i));

    Slot& slot = kind.cached[i];
    if (slot.block == nullptr || slot.capacity < size) {
        // Best fit among the cached blocks from this level up; the first on equal sizes.
        int best = -1;
        for (int j = i; j < kSlots; ++j) {
            const Slot& candidate = kind.cached[j];
            if (candidate.block == nullptr || candidate.capacity < size) continue;
            if (best < 0 || candidate.capacity < kind.cached[best].capacity) best = j;
        }
        // For 1000 bytes at level 2, with 500, 4000 and 2000 cached at levels 2 to 4, the 2000
        // block moves down and the 500 one takes its place at level 4.
        if (best > i) std::swap(slot, kind.cached[best]);
    }
    if (slot.block == nullptr || slot.capacity < size) {
        engineFree(slot.block);
        // The slot is emptied before allocating, so a failure leaves no pointer to the freed
        // block.
        slot = Slot{};
        void* block = kindCode == StackMemory::Pinned ? enginePinnedAllocate(size, id)
                                                      : engineAllocate(size, id);
        if (block == nullptr) return nullptr;
        slot = Slot{block, size};
    }
    ++kind.depth;
    pushes_[pushCount_++] = kindCode;
    return slot.block;
}

bool GrowingMemoryStack::pushMany(uint32_t id, std::span<const StackBuffer> buffers) {
    size_t total = 0;
    for (const StackBuffer& buffer : buffers) total = saturatingAdd(total, roundUp(buffer.size(), kBufferAlignment));
    char* block = static_cast<char*>(push(total, StackMemory::Engine, id));
    if (block == nullptr) {
        for (const StackBuffer& buffer : buffers) buffer.set(nullptr);
        return false;
    }
    size_t offset = 0;
    for (const StackBuffer& buffer : buffers) {
        // Sizes 100, 0 and 300 take 128, 0 and 384 bytes: offset 0, null and offset 128 in a block
        // of 512.
        buffer.set(buffer.size() == 0 ? nullptr : block + offset);
        offset += roundUp(buffer.size(), kBufferAlignment);
    }
    return true;
}

void GrowingMemoryStack::pop() {
    if (pushCount_ == 0) {
        reportFatal(kTitleAssertion, "CPU stack imbalance", __func__, __LINE__, 0x91A98401, 0);
        return;
    }
    --kinds_[index(pushes_[--pushCount_])].depth;
}

void GrowingMemoryStack::trim() {
    for (Kind& kind : kinds_) {
        // Starting at the depth spares the blocks that are still pushed.
        for (int j = kind.depth; j < kSlots; ++j) {
            engineFree(kind.cached[j].block);
            kind.cached[j] = Slot{};
        }
    }
}

size_t GrowingMemoryStack::slotCapacity(StackMemory kind, int slot) const {
    if (slot < 0 || slot >= kSlots) return 0;
    return kinds_[index(kind)].cached[slot].capacity;
}

bool MemoryStackScope::take(uint32_t id, std::span<const StackBuffer> buffers) {
    if (!stack_.pushMany(id, buffers)) return false;
    ++groups_;
    return true;
}

void* MemoryStackScope::push(size_t size, StackMemory kind, uint32_t id) {
    void* block = stack_.push(size, kind, id);
    // Only successful pushes are counted, so release never pops a level this scope did not take.
    if (block != nullptr) ++groups_;
    return block;
}

void MemoryStackScope::release() {
    // Pops act on the top of the shared stack, so later pushes by others must already be popped.
    // The count ends at 0, which makes a second call do nothing.
    for (; groups_ > 0; --groups_) stack_.pop();
}

}  // namespace brelka
