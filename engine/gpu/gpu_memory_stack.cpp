/*
 * Hands out aligned pieces of device memory in last-in, first-out groups and keeps the blocks
 * behind them for later pushes. A push asks for a position per request, which comes from the top
 * block, the one above it or a new one; a pop only drops records. Elements lie in order of block
 * and offset, so the last one alone tells where free space begins and which blocks are idle. The
 * held byte count changes together with the block list.
 */
#include "engine/gpu/gpu_memory_stack.h"

#include "engine/runtime/fatal_error.h"
#include "engine/gpu/gpu_api.h"

#include <algorithm>
#include <string>

namespace brelka {
namespace {

// The division truncates, so step - 1 is added first: 300 with step 256 gives 555 / 256 = 2, then
// 512. The step must not be zero.
uint64_t roundUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

}  // namespace

GrowingMemoryStackGPU::~GrowingMemoryStackGPU() {
    if (!groups_.empty()) {
        const std::string text = "Balance: " + std::to_string(groups_.size());
        reportFatal(kTitleError, text.c_str(), "~GrowingMemoryStackGPU", __LINE__, 0x6A0C7101,
                    groups_.size());
    }
    groups_.clear();
    elements_.clear();
    if (api_ && api_->currentThreadData()) freeBlocksFrom(0);
}

// Leaves by the exception of throwGPUError, which lets push() undo a half-made group in its catch
// block.
void GrowingMemoryStackGPU::fail(const char* message, uint64_t id, const char* detail) const {
    reportFatal(kTitleAssertion, message, "GrowingMemoryStackGPU", __LINE__, id, 0);
    const int32_t backEnd = api_ ? api_->getApiIndex() : kGPUBackEndNone;
    const GPUError error(backEnd, kNoGPUDevice, GPUErrorKind::OutOfPinnedBuffers, 0, detail,
                         "GrowingMemoryStackGPU");
    reportGPUError(error, nullptr);
    throwGPUError(error);
}

// Chooses the position and adds a block if needed, but push() must record the element before the
// next call, or the same space is handed out twice.
GrowingMemoryStackGPU::Element GrowingMemoryStackGPU::place(uint64_t bytes, uint64_t alignment) {
    size_t candidate = 0;
    if (!elements_.empty()) {
        const Element& top = elements_.back();
        const uint64_t offset = roundUp(top.offset + top.size, alignment);
        const Block& block = blocks_[static_cast<size_t>(top.block)];
        // The offset is tested first because the subtraction is unsigned and would wrap if the
        // aligned offset lay beyond the block's end.
        if (offset <= block.size && bytes <= block.size - offset) {
            return Element{top.block, offset, bytes};
        }
        candidate = static_cast<size_t>(top.block) + 1;
    }
    if (candidate < blocks_.size()) {
        if (blocks_[candidate].size >= bytes) {
            return Element{static_cast<int>(candidate), 0, bytes};
        }
        // Every block from here up is unused: replace them by one that fits.
        freeBlocksFrom(candidate);
    }
    if (candidate >= static_cast<size_t>(kMaxBlocks)) {
        fail("GPU Memory blocks overflow!", 0x6A0C7102, "GPU Memory blocks overflow!");
    }
    // Above an 8 MB block, a 1 MB request gives 10 MB, rounded up to 16 MB; the block after that
    // gives 20 MB, rounded to 24 MB.
    const uint64_t grown =
        candidate == 0 ? kBlockGranule : blocks_[candidate - 1].size + blocks_[candidate - 1].size / 4;
    const uint64_t size = roundUp(std::max(bytes, grown), kBlockGranule);
    GPUBufferHandle buffer = api_->mallocGPU(size);
    // Listed and counted only after mallocGPU succeeded, so a throw there leaves both in step.
    blocks_.push_back(Block{buffer, size});
    held_.fetch_add(size, std::memory_order_relaxed);
    return Element{static_cast<int>(candidate), 0, bytes};
}

void GrowingMemoryStackGPU::push(uint32_t /*tag*/, std::span<const Request> requests) {
    if (!api_) {
        const GPUError error(kGPUBackEndNone, kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0,
                             "No device", "GrowingMemoryStackGPU");
        reportGPUError(error, nullptr);
        throwGPUError(error);
    }
    if (groups_.size() >= static_cast<size_t>(kMaxElements)) {
        fail("GPU Memory elements overflow!", 0x6A0C7103, "GPU Memory elements overflow!");
    }
    const size_t before = elements_.size();
    try {
        for (const Request& request : requests) {
            if (!request.view) continue;
            *request.view = GPUBuffer{nullptr, 0, request.view->log2ElementSize};
            if (request.bytes == 0) continue;
            if (elements_.size() >= static_cast<size_t>(kMaxElements)) {
                fail("GPU Memory elements overflow!", 0x6A0C7103, "GPU Memory elements overflow!");
            }
            // Views with elements wider than the alignment keep whole elements.
            const uint8_t shift = request.view->log2ElementSize;
            // A shift of 2 keeps 256 bytes, so byte offset 1024 becomes element 256. A shift of 10
            // raises the alignment to 1024, so the later right shift loses no remainder.
            const uint64_t alignment =
                shift < 63 ? std::max(kAlignment, uint64_t{1} << shift) : kAlignment;
            const Element element = place(request.bytes, alignment);
            elements_.push_back(element);
            request.view->buffer = blocks_[static_cast<size_t>(element.block)].buffer;
            request.view->elementOffset = static_cast<int64_t>(element.offset >> shift);
        }
    } catch (...) {
        // Only the records go; blocks made for the failed group stay for reuse. Views already
        // filled are blanked too, as a later push may hand out their memory again.
        elements_.resize(before);
        for (const Request& request : requests) {
            if (request.view) *request.view = GPUBuffer{nullptr, 0, request.view->log2ElementSize};
        }
        throw;
    }
    // Recorded even with a count of 0, so every successful push has its pop.
    groups_.push_back(static_cast<int>(elements_.size() - before));
}

void GrowingMemoryStackGPU::pop() {
    if (groups_.empty()) {
        reportFatal(kTitleAssertion, "GPU stack imbalance", "GrowingMemoryStackGPU::pop",
                    __LINE__, 0x6A0C7104, 0);
        return;
    }
    elements_.resize(elements_.size() - static_cast<size_t>(groups_.back()));
    groups_.pop_back();
}

void GrowingMemoryStackGPU::freeBlocksFrom(size_t first) {
    while (blocks_.size() > first) {
        // Unlisted and uncounted before freeGPU, so a throwing free cannot leave the block listed.
        const Block block = blocks_.back();
        blocks_.pop_back();
        held_.fetch_sub(block.size, std::memory_order_relaxed);
        try {
            api_->freeGPU(block.buffer);
        } catch (const GPUError& error) {
            // Freeing is a clean-up path: the failure is reported and the block forgotten.
            reportGPUError(error, nullptr);
        }
    }
}

void GrowingMemoryStackGPU::discardGroups() {
    groups_.clear();
    elements_.clear();
}

void GrowingMemoryStackGPU::shrink(uint64_t maxBytes) {
    // With the top element in block 1, blocks 0 and 1 stay even if they exceed maxBytes.
    const size_t inUse = elements_.empty() ? 0 : static_cast<size_t>(elements_.back().block) + 1;
    while (blocks_.size() > inUse && heldBytes() > maxBytes) freeBlocksFrom(blocks_.size() - 1);
}

void GrowingMemoryStackGPU::releaseAll() {
    groups_.clear();
    elements_.clear();
    // Unlike the destructor, this does not test currentThreadData(), so the caller must hold the
    // context.
    if (api_) freeBlocksFrom(0);
}

GPUBuffer GrowingMemoryStackGPU::element(int index) const {
    if (index < 0 || index >= elementCount()) {
        reportFatal(kTitleAssertion, "ElemsCount out of range", "GrowingMemoryStackGPU::element",
                    __LINE__, 0x6A0C7105, static_cast<uint64_t>(index));
        return {};
    }
    const Element& e = elements_[static_cast<size_t>(index)];
    // The element size exponent is 0, so the offset is in bytes whatever view was pushed.
    return GPUBuffer{blocks_[static_cast<size_t>(e.block)].buffer, static_cast<int64_t>(e.offset), 0};
}

uint64_t GrowingMemoryStackGPU::usedBytes() const {
    if (elements_.empty()) return 0;
    const Element& top = elements_.back();
    // An element of 100 bytes at offset 256 in block 1, above an 8 MB block, gives 356 + 8388608 =
    // 8388964.
    uint64_t used = top.offset + top.size;
    for (int b = 0; b < top.block; ++b) used += blocks_[static_cast<size_t>(b)].size;
    return used;
}

}  // namespace brelka
