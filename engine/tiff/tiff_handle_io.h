// I/O back ends of a TIFF handle: a POSIX file descriptor or a caller's memory block.
#pragma once

#include <cstdint>

namespace brelka {

class TiffIO;

class TiffHandleIO {
public:
    explicit TiffHandleIO(TiffIO* owner) : owner_(owner) {}
    TiffHandleIO(const TiffHandleIO&) = delete;
    TiffHandleIO& operator=(const TiffHandleIO&) = delete;
    virtual ~TiffHandleIO() = default;

    // Reads up to `count` bytes; returns the number read (negative on a system error).
    virtual int64_t read(void* buffer, int32_t count) = 0;
    // Writes `count` bytes; returns the number written (negative on a system error).
    virtual int64_t write(const void* buffer, int32_t count) = 0;
    // whence: 0 from the start, 1 from the current position, 2 from the end. Returns the new
    // position (all bits set when the system refuses).
    virtual uint64_t seek(uint64_t offset, int whence) = 0;
    // Size of the data: the file size, or for a memory block what size() of TiffMemoryIO says.
    virtual uint64_t size() = 0;
    // Bytes that can be read from the start; offsets read from the data are checked against it.
    virtual uint64_t readableSize() = 0;
    virtual void close() = 0;

    TiffIO* owner() const { return owner_; }

private:
    TiffIO* owner_;
};

// Works on the descriptor stored in the owning handle (closing here clears it there too).
class TiffFileIO final : public TiffHandleIO {
public:
    TiffFileIO(TiffIO* owner, int* fd) : TiffHandleIO(owner), fd_(fd) {}
    ~TiffFileIO() override = default;

    int64_t read(void* buffer, int32_t count) override;
    int64_t write(const void* buffer, int32_t count) override;
    uint64_t seek(uint64_t offset, int whence) override;
    uint64_t size() override;
    uint64_t readableSize() override { return size(); }
    // Closes the descriptor once; a refused close raises TiffError 4001.
    void close() override;

private:
    int* fd_;
};

// A memory block of fixed size that is never reallocated and not owned.
class TiffMemoryIO final : public TiffHandleIO {
public:
    // `openFlags` are the handle's (TiffOpenFlags); they decide what size() reports.
    TiffMemoryIO(TiffIO* owner, uint8_t* buffer, int32_t bufferSize, uint32_t openFlags);
    ~TiffMemoryIO() override = default;

    // Reads and writes beyond the block raise TiffError 4002 and 4003.
    int64_t read(void* buffer, int32_t count) override;
    int64_t write(const void* buffer, int32_t count) override;
    // Never fails; whence 2 goes to the highest position written.
    uint64_t seek(uint64_t offset, int whence) override;
    // Opened for writing: the highest position written; otherwise the block size.
    uint64_t size() override;
    uint64_t readableSize() override { return static_cast<uint64_t>(bufferSize_); }
    void close() override {}

    uint64_t position() const { return position_; }
    int32_t highWater() const { return highWater_; }

private:
    uint8_t* buffer_;
    int32_t bufferSize_;
    int32_t highWater_ = 0;
    uint64_t position_ = 0;
    bool writing_;
};

}  // namespace brelka
