// The open-file handle of the TIFF library: owns an I/O back end and keeps the byte-order
// and state flags of the file.
#pragma once

#include "engine/tiff/tiff_handle_io.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace brelka {

// Open flags derived from a mode string.
struct TiffOpenFlags {
    static constexpr uint32_t ReadOnly = 0;
    static constexpr uint32_t ReadWrite = 1;
    static constexpr uint32_t Create = 2;
    static constexpr uint32_t Truncate = 4;
};

// State bits of TiffIO::flags().
struct TiffFlags {
    static constexpr uint32_t FillOrderMsbFirst = 0x01;
    static constexpr uint32_t FillOrderLsbFirst = 0x02;
    static constexpr uint32_t FillOrderMask = 0x03;
    // The file holds a tile-organised image (set when a directory stores a tile size);
    // such images cannot be read scanline by scanline.
    static constexpr uint32_t Tiled = 0x04;
    // The file's byte order differs from the host's.
    static constexpr uint32_t SwapBytes = 0x08;
    // Raw data buffers of the codecs are allocated by the library.
    static constexpr uint32_t OwnBuffer = 0x10;
    static constexpr uint32_t Mapped = 0x20;
    // A single uncompressed strip is split into smaller strips when a directory is read.
    static constexpr uint32_t StripChop = 0x40;
};

// "r" read-only, "r+" read-write, "w" create and truncate, "a" create. Raises TiffError 4001
// "Invalid file mode specification: " for any other first character.
uint32_t tiffOpenFlagsFromMode(std::string_view mode);

class TiffIO {
public:
    // Opens `path`; TiffError 4001 "Could not open file: <path>" when the system refuses.
    static std::unique_ptr<TiffIO> open(const std::string& path, std::string_view mode);

    // A handle over a caller's memory block of `size` bytes (not owned, never grown).
    TiffIO(uint8_t* buffer, int32_t size, uint32_t openFlags);

    TiffIO(const TiffIO&) = delete;
    TiffIO& operator=(const TiffIO&) = delete;
    // Closes the back end; a failing close is not reported from here (use close()).
    ~TiffIO();

    // Closes the back end; may raise TiffError 4001.
    void close();

    TiffHandleIO& io() { return *io_; }

    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    void setFlag(uint32_t bits, bool on) { flags_ = on ? (flags_ | bits) : (flags_ & ~bits); }
    bool hasFlag(uint32_t bits) const { return (flags_ & bits) != 0; }
    bool swapBytes() const { return hasFlag(TiffFlags::SwapBytes); }
    bool isTiled() const { return hasFlag(TiffFlags::Tiled); }

    uint32_t openFlags() const { return openFlags_; }
    bool isReadOnly() const {
        return (openFlags_ & (TiffOpenFlags::ReadWrite | TiffOpenFlags::Create)) == 0;
    }
    bool isWritable() const { return !isReadOnly(); }

    const std::string& name() const { return name_; }
    bool bigEndian() const { return bigEndian_; }
    void setBigEndian(bool bigEndian) { bigEndian_ = bigEndian; }
    int fd() const { return fd_; }

    uint64_t linkOffset() const { return linkOffset_; }
    void setLinkOffset(uint64_t offset) { linkOffset_ = offset; }

    // Swaps that act only when the swap-bytes flag is set.
    void swap16(uint16_t* p) const;
    void swap32(uint32_t* p) const;
    void swapArray16(uint16_t* p, size_t n) const;
    void swapArray32(uint32_t* p, size_t n) const;
    void swapArray64(uint64_t* p, size_t n) const;

    // Helpers over the back end.
    // Reads up to n bytes, looping over partial reads; returns the number read.
    uint64_t readUpTo(void* buffer, uint64_t n);
    // Writes n bytes, looping over partial writes; returns the number written.
    uint64_t writeUpTo(const void* buffer, uint64_t n);
    uint64_t seek(uint64_t offset, int whence = 0) { return io_->seek(offset, whence); }

    // Directory decoding keeps a budget of memory per handle, proportional to the data, so
    // that values referenced many times cannot make a small file allocate without bound.
    // Raises TiffError 3002 when the budget is spent.
    void chargeDecoding(uint64_t bytes);

private:
    TiffIO(std::string name, uint32_t openFlags, int fd);

    std::unique_ptr<TiffHandleIO> io_;
    uint32_t flags_ = 0;
    std::string name_;
    uint32_t openFlags_ = 0;
    bool bigEndian_ = false;
    int fd_ = 0;
    uint64_t linkOffset_ = 4;
    uint64_t decodingSpent_ = 0;
};

}  // namespace brelka
