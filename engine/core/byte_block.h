// An owned block of bytes from the engine allocator: a pointer and its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brelka {

class ByteBlock {
public:
    ByteBlock() = default;
    ~ByteBlock() { reset(); }
    ByteBlock(ByteBlock&& other) noexcept;
    ByteBlock& operator=(ByteBlock&& other) noexcept;
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;

    // Replaces the content by a zero-filled block of `size` bytes (none for 0) and answers
    // it. A shortage is reported by the engine allocator, which then throws EngineError;
    // the old content is freed first either way.
    std::span<uint8_t> allocate(size_t size);
    // Replaces the content by a copy of `bytes`.
    void assign(std::span<const uint8_t> bytes);
    // Frees the block.
    void reset() noexcept;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<uint8_t> bytes() { return {data_, size_}; }
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace brelka
