// Byte storages with a current position: the interface of the BaseStorage family and the
// growable in-memory file through which profiles, presets and images pass between the
// engine and its callers.
#pragma once

#include "engine/runtime/allocator.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace brelka {

class BaseStorage {
public:
    virtual ~BaseStorage() = default;

    // Writes `size` bytes at the position and moves the position behind them. Answers
    // false, writing nothing, when the storage cannot take them.
    virtual bool write(const void* data, size_t size) = 0;
    // Copies `size` bytes from the position and moves the position behind them. Answers
    // false, copying nothing and keeping the position, when fewer bytes remain.
    virtual bool read(void* data, size_t size) = 0;
    // Sets the position; a position past the end is refused (false, position kept).
    virtual bool seek(size_t position) = 0;
    virtual size_t position() const = 0;
    virtual size_t size() const = 0;

    size_t remaining() const { return size() - position(); }
};

// Result of MemFile::storeFile.
enum class StoreResult : int {
    Stored = 0,
    CannotOpen = 1,  // the file cannot be opened for writing
    ShortWrite = 2,  // fewer bytes were written than the storage holds
};

class MemFile final : public BaseStorage {
public:
    // An empty file with room for `initialCapacity` bytes, whose memory comes from
    // `allocator` (the engine allocator when none is given; a given allocator must outlive
    // the file).
    explicit MemFile(size_t initialCapacity = 0, BaseAllocator* allocator = nullptr);
    // A file holding a copy of `bytes`, position 0.
    explicit MemFile(std::span<const uint8_t> bytes, BaseAllocator* allocator = nullptr);
    ~MemFile() override;
    MemFile(MemFile&& other) noexcept;
    MemFile& operator=(MemFile&& other) noexcept;
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    // Overwrites or extends the content at the position. The capacity grows from c to
    // 2c + 16 bytes until the data fits. False only when the size cannot be represented or
    // the allocator answered no memory.
    bool write(const void* data, size_t size) override;
    bool read(void* data, size_t size) override;
    bool seek(size_t position) override;
    size_t position() const override { return position_; }
    size_t size() const override { return size_; }
    size_t capacity() const { return capacity_; }

    // Reads a NUL-terminated text into `field`: the bytes up to and including the NUL,
    // which must lie within field.size() bytes; the rest of the field is zeroed. Answers
    // false, keeping the position and the field, when the data end first or the text does
    // not fit.
    bool readCString(std::span<char> field);

    // Empties the file (position 0); the capacity stays.
    void clear();
    // Replaces the content by a copy of `bytes`, position 0.
    bool assign(std::span<const uint8_t> bytes);

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    std::span<uint8_t> bytes() { return {data_, size_}; }
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

    // Replaces the content by the whole file at `path`, position 0. Answers false, keeping
    // the content, when the file cannot be opened or read completely, is not a regular file
    // (refused without blocking), or does not fit in memory.
    bool loadFile(const char* path);
    // Replaces the file at `path` by the whole content, or leaves it as it was on failure
    // (replaceUserFile).
    StoreResult storeFile(const char* path) const;

private:
    enum class Growth { Exact, Doubling };
    bool reserve(size_t needed, Growth growth, uint32_t allocationId);
    void release() noexcept;

    BaseAllocator* allocator_;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t position_ = 0;
};

}  // namespace brelka
