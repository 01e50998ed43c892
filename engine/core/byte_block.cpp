/*
 * Keeps one engine allocation under a single owner: moves hand over pointer and length and leave
 * the source empty, and each path that replaces content goes through reset, which clears both
 * fields after freeing.
 */
#include "engine/core/byte_block.h"

#include "engine/runtime/allocator.h"

#include <cstring>
#include <utility>

namespace brelka {

namespace {
constexpr uint32_t kByteBlockAllocationId = 0x42B10C01;
}

ByteBlock::ByteBlock(ByteBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
    // Without this test a self-move would free the block and end up empty.
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

std::span<uint8_t> ByteBlock::allocate(size_t size) {
    reset();
    if (size == 0) return {};
    // If this throws, both fields still hold the null and 0 left by reset, so the block stays
    // consistent.
    data_ = static_cast<uint8_t*>(engineAllocate(size, kByteBlockAllocationId));
    size_ = size;
    std::memset(data_, 0, size);
    return {data_, size_};
}

void ByteBlock::assign(std::span<const uint8_t> bytes) {
    if (bytes.data() == data_ && bytes.size() == size_) return;
    // Copy first, so a source that lies inside this block stays readable.
    ByteBlock copy;
    std::span<uint8_t> target = copy.allocate(bytes.size());
    if (!bytes.empty()) std::memcpy(target.data(), bytes.data(), bytes.size());
    *this = std::move(copy);
}

void ByteBlock::reset() noexcept {
    if (data_ != nullptr) engineFree(data_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace brelka
