// Scratch memory of one device slot: a stack of groups of device buffers carved out of a
// few large device blocks that are kept for reuse. Every element is aligned to 256 bytes;
// blocks start at 8 MB and each new block is a quarter larger than the one below it,
// rounded up to a multiple of 8 MB (and at least as large as the element it is made for).
//
// The stack allocates through its back end on the calling thread's context, so it is used
// only by the thread that holds the slot.
#pragma once

#include "engine/gpu/gpu_types.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace brelka {

class GPUApi;

class GrowingMemoryStackGPU {
public:
    static constexpr uint64_t kAlignment = 256;
    static constexpr uint64_t kBlockGranule = uint64_t{8} << 20;
    static constexpr uint64_t kShrinkBytes = 8388608;
    static constexpr int kMaxElements = 384;
    static constexpr int kMaxBlocks = 192;

    // One buffer of a group: the view to fill and its size in bytes (0 leaves it empty).
    struct Request {
        GPUBuffer* view = nullptr;
        uint64_t bytes = 0;
    };

    explicit GrowingMemoryStackGPU(GPUApi* api = nullptr) : api_(api) {}
    GrowingMemoryStackGPU(const GrowingMemoryStackGPU&) = delete;
    GrowingMemoryStackGPU& operator=(const GrowingMemoryStackGPU&) = delete;
    // Reports groups still pushed ("Balance: N") and frees the blocks when the calling
    // thread holds the context.
    ~GrowingMemoryStackGPU();

    void setApi(GPUApi* api) { api_ = api; }
    GPUApi* api() const { return api_; }

    // Pushes one group: each view receives its buffer and element offset (the byte offset
    // shifted right by the view's log2ElementSize). A failure (device allocation, more than
    // kMaxElements elements or kMaxBlocks blocks) gives back what the group had taken and
    // raises GPUError.
    void push(uint32_t tag, std::span<const Request> requests);
    void push(uint32_t tag, std::initializer_list<Request> requests) {
        push(tag, std::span<const Request>(requests.begin(), requests.size()));
    }
    // A group of one buffer.
    void allocate(uint32_t tag, GPUBuffer& view, uint64_t bytes) {
        push(tag, {Request{&view, bytes}});
    }
    // Gives back the most recent group; with none pushed reports "GPU stack imbalance".
    void pop();

    // Forgets every group (after a failed use of the slot); the blocks stay for reuse.
    void discardGroups();
    // Frees unused blocks from the top until at most maxBytes are held.
    void shrink(uint64_t maxBytes);
    // Forgets every group and frees every block.
    void releaseAll();

    // The element at `index` (0 = first pushed); outside the recorded count it is reported
    // ("ElemsCount out of range") and the answer is an empty view.
    GPUBuffer element(int index) const;

    int depth() const { return static_cast<int>(groups_.size()); }
    int elementCount() const { return static_cast<int>(elements_.size()); }
    int blockCount() const { return static_cast<int>(blocks_.size()); }
    uint64_t blockSize(int index) const { return blocks_.at(static_cast<size_t>(index)).size; }
    // Device memory held in blocks; safe to read from any thread.
    uint64_t heldBytes() const { return held_.load(std::memory_order_relaxed); }
    // Bytes up to the end of the top element, counting the blocks below it whole.
    uint64_t usedBytes() const;

private:
    struct Block {
        GPUBufferHandle buffer = nullptr;
        uint64_t size = 0;
    };
    struct Element {
        int block = 0;
        uint64_t offset = 0;
        uint64_t size = 0;
    };

    Element place(uint64_t bytes, uint64_t alignment);
    void freeBlocksFrom(size_t first);
    [[noreturn]] void fail(const char* message, uint64_t id, const char* detail) const;

    GPUApi* api_ = nullptr;
    std::vector<Block> blocks_;
    std::vector<Element> elements_;
    std::vector<int> groups_;  // elements per group
    std::atomic<uint64_t> held_{0};
};

}  // namespace brelka
