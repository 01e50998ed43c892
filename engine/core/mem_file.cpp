/*
 * Keeps a growable byte block with one position shared by reading and writing, and moves whole
 * files between disk and that block. Growth goes through reserve, which allocates a new block
 * before giving up the old one, so a refused allocation leaves content and position intact. The
 * position never passes the size, and the size never passes the capacity; the unsigned
 * subtractions here rely on that. Replacing content from a file is built in a second object and
 * moved in at the end.
 */
#include "engine/core/mem_file.h"

#include "engine/runtime/user_files.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace brelka {

namespace {

constexpr uint32_t kMemFileAllocationId = 0x3E3F11E0;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

BaseAllocator& standardAllocator() {
    static StandardAllocator allocator;
    return allocator;
}

}  // namespace

MemFile::MemFile(size_t initialCapacity, BaseAllocator* allocator)
    : allocator_(allocator != nullptr ? allocator : &standardAllocator()) {
    if (initialCapacity > 0) reserve(initialCapacity, Growth::Exact, kMemFileAllocationId);
}

MemFile::MemFile(std::span<const uint8_t> bytes, BaseAllocator* allocator) : MemFile(0, allocator) {
    assign(bytes);
}

MemFile::~MemFile() { release(); }

MemFile::MemFile(MemFile&& other) noexcept
    : allocator_(other.allocator_),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      position_(std::exchange(other.position_, 0)) {}

// The allocator travels with the block, because a block must go back to the allocator it came
// from. For the same reason the old block is released before allocator_ changes.
MemFile& MemFile::operator=(MemFile&& other) noexcept {
    if (this != &other) {
        release();
        allocator_ = other.allocator_;
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

void MemFile::release() noexcept {
    if (data_ != nullptr) allocator_->free(data_);
    data_ = nullptr;
    size_ = capacity_ = position_ = 0;
}

// Never shrinks: a request within the present capacity succeeds without allocating.
bool MemFile::reserve(size_t needed, Growth growth, uint32_t allocationId) {
    if (needed <= capacity_) return true;
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    size_t capacity = growth == Growth::Exact ? needed : capacity_;
    while (capacity < needed) {
        // From an empty file, a request for 100 bytes steps through 16 and 48 to 112. Where
        // doubling would overflow size_t, the exact need is taken, which also ends the loop.
        capacity = capacity > (kMax - 16) / 2 ? needed : 2 * capacity + 16;
    }
    auto* block = static_cast<uint8_t*>(allocator_->allocate(capacity, allocationId));
    if (block == nullptr) return false;
    if (size_ > 0) std::memcpy(block, data_, size_);
    if (data_ != nullptr) allocator_->free(data_);
    data_ = block;
    capacity_ = capacity;
    return true;
}

bool MemFile::write(const void* data, size_t size) {
    if (size == 0) return true;
    // Checked by subtraction, since position_ + size could wrap to a small number and pass as
    // fitting.
    if (size > std::numeric_limits<size_t>::max() - position_) return false;
    const size_t end = position_ + size;
    if (!reserve(end, Growth::Doubling, kMemFileAllocationId)) return false;
    std::memcpy(data_ + position_, data, size);
    position_ = end;
    // Overwriting inside the content leaves the size alone; only a write past the end extends it.
    if (end > size_) size_ = end;
    return true;
}

bool MemFile::read(void* data, size_t size) {
    if (size > size_ - position_) return false;
    if (size > 0) std::memcpy(data, data_ + position_, size);
    position_ += size;
    return true;
}

bool MemFile::seek(size_t position) {
    if (position > size_) return false;
    position_ = position;
    return true;
}

bool MemFile::readCString(std::span<char> field) {
    const size_t available = size_ - position_;
    const size_t limit = field.size() < available ? field.size() : available;
    const void* nul = limit > 0 ? std::memchr(data_ + position_, 0, limit) : nullptr;
    if (nul == nullptr) return false;
    // Counts the NUL: for "ab" in a field of 8, length is 3, the other 5 bytes are zeroed and the
    // position moves by 3.
    const size_t length = static_cast<const uint8_t*>(nul) - (data_ + position_) + 1;
    std::memcpy(field.data(), data_ + position_, length);
    std::memset(field.data() + length, 0, field.size() - length);
    position_ += length;
    return true;
}

void MemFile::clear() {
    size_ = 0;
    position_ = 0;
}

bool MemFile::assign(std::span<const uint8_t> bytes) {
    // memcpy must not be given overlapping ranges, hence the detour. The second file has no block
    // yet, so its own assign takes the plain path below.
    if (!bytes.empty() && bytes.data() >= data_ && bytes.data() < data_ + capacity_) {
        // A part of this file's own content: copy through a second file.
        MemFile copy(0, allocator_);
        if (!copy.assign(bytes)) return false;
        *this = std::move(copy);
        return true;
    }
    if (!reserve(bytes.size(), Growth::Exact, kMemFileAllocationId)) return false;
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
    position_ = 0;
    return true;
}

bool MemFile::loadFile(const char* path) {
    uint64_t fileSize = 0;
    FilePointer file(openUserFileStream(path, &fileSize));
    if (file == nullptr || fileSize > SIZE_MAX) return false;
    const auto count = static_cast<size_t>(fileSize);
    MemFile loaded(0, allocator_);
    if (count > 0) {
        // A file too large for memory fails the load instead of the engine.
        if (!loaded.reserve(count, Growth::Exact, kAllocationMayFail)) return false;
        if (std::fread(loaded.data_, 1, count, file.get()) != count) return false;
        // Set only after the full count has arrived; the position of the new file is still 0.
        loaded.size_ = count;
    }
    // A file that grew while it was read does not count as read completely.
    if (std::fgetc(file.get()) != EOF || std::ferror(file.get())) return false;
    *this = std::move(loaded);
    return true;
}

// Works on the whole content whatever the position is, and does not move it.
StoreResult MemFile::storeFile(const char* path) const {
    switch (replaceUserFile(path, bytes())) {
        case UserFileWriteResult::Written: return StoreResult::Stored;
        case UserFileWriteResult::CannotOpen: return StoreResult::CannotOpen;
        case UserFileWriteResult::ShortWrite: break;
    }
    return StoreResult::ShortWrite;
}

}  // namespace brelka
