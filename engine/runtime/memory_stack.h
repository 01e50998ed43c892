// Scratch memory of the filter passes: a stack of blocks that are kept for reuse between
// frames. A push hands out the cached block of its level (or a better-fitting cached block
// from above, or a new one); a pop gives the level back. A stack belongs to one thread or
// one filter pass at a time.
//
//   float* plane = nullptr;
//   int32_t* counts = nullptr;
//   MemoryStackScope scratch(stack, kTag, {{&plane, width * height * sizeof(float)},
//                                          {&counts, bins * sizeof(int32_t)}});
//   ... // both buffers go back when `scratch` leaves scope, also on an exception
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace brelka {

enum class StackMemory : uint8_t { Engine = 0, Pinned = 1 };

// One buffer of a group: the pointer to fill and the size in bytes.
class StackBuffer {
public:
    // Any integer size (a negative one cannot be satisfied and fails as a shortage does).
    template <class T, std::integral N>
    StackBuffer(T** out, N size) : out_(out), size_(static_cast<size_t>(size)), assign_(&assign<T>) {}

    size_t size() const { return size_; }
    void set(void* address) const { assign_(out_, address); }

private:
    template <class T>
    static void assign(void* out, void* address) {
        *static_cast<T**>(out) = static_cast<T*>(address);
    }

    void* out_;
    size_t size_;
    void (*assign_)(void*, void*);
};

class GrowingMemoryStack {
public:
    static constexpr int kSlots = 384;
    static constexpr size_t kBufferAlignment = 128;

    GrowingMemoryStack() = default;
    GrowingMemoryStack(const GrowingMemoryStack&) = delete;
    GrowingMemoryStack& operator=(const GrowingMemoryStack&) = delete;
    // Reports pushes that were never popped, then frees every block.
    ~GrowingMemoryStack();

    // A block of at least `size` bytes (128-byte aligned, page aligned for pinned memory).
    // More than 384 live pushes of one kind is reported and throws EngineError; a failed
    // allocation answers null for kAllocationMayFail and throws otherwise, with the stack
    // unchanged.
    void* push(size_t size, StackMemory kind = StackMemory::Engine, uint32_t id = 0);

    // One push holding all the buffers, each rounded up to 128 bytes and handed out in
    // order (a size of 0 gets null). Answers false, with every pointer null and nothing
    // pushed, only when a kAllocationMayFail allocation failed.
    bool pushMany(uint32_t id, std::span<const StackBuffer> buffers);
    bool pushMany(uint32_t id, std::initializer_list<StackBuffer> buffers) {
        return pushMany(id, std::span<const StackBuffer>(buffers.begin(), buffers.size()));
    }

    // Gives back the level of the latest push; with nothing pushed it reports the imbalance.
    void pop();

    // Frees the cached blocks above the current depth of each kind.
    void trim();

    int depth(StackMemory kind) const { return kinds_[index(kind)].depth; }
    int pushCount() const { return pushCount_; }
    // Capacity of the cached block in a slot (0 for an empty slot).
    size_t slotCapacity(StackMemory kind, int slot) const;

private:
    struct Slot {
        void* block = nullptr;
        size_t capacity = 0;
    };
    struct Kind {
        std::array<Slot, kSlots> cached{};
        int depth = 0;
    };

    static int index(StackMemory kind) { return static_cast<int>(kind); }

    std::array<Kind, 2> kinds_{};
    std::array<StackMemory, 2 * kSlots> pushes_{};
    int pushCount_ = 0;
};

// Pops, when it leaves scope, every group it took from the stack: the pass's buffers go
// back on every way out, also when an exception passes.
class MemoryStackScope {
public:
    explicit MemoryStackScope(GrowingMemoryStack& stack) : stack_(stack) {}
    MemoryStackScope(GrowingMemoryStack& stack, uint32_t id, std::initializer_list<StackBuffer> buffers)
        : stack_(stack) {
        take(id, buffers);
    }
    ~MemoryStackScope() { release(); }

    MemoryStackScope(const MemoryStackScope&) = delete;
    MemoryStackScope& operator=(const MemoryStackScope&) = delete;

    // One group of buffers (GrowingMemoryStack::pushMany).
    bool take(uint32_t id, std::span<const StackBuffer> buffers);
    bool take(uint32_t id, std::initializer_list<StackBuffer> buffers) {
        return take(id, std::span<const StackBuffer>(buffers.begin(), buffers.size()));
    }
    // One block (GrowingMemoryStack::push).
    void* push(size_t size, StackMemory kind = StackMemory::Engine, uint32_t id = 0);

    // Pops the groups taken so far, latest first.
    void release();

    GrowingMemoryStack& stack() const { return stack_; }
    int64_t groups() const { return groups_; }

private:
    GrowingMemoryStack& stack_;
    int64_t groups_ = 0;
};

}  // namespace brelka
