/*
 * Opens a TIFF file or wraps a caller's memory block, and gives both the same reading, writing and
 * byte swapping. For a file, the mode string becomes open flags, these decide how the descriptor
 * is obtained, and the constructor builds the back end that does the transfers. The swap helpers
 * look at the handle's flag on each call, so it has to be set before data is converted.
 */
#include "engine/tiff/tiff_io.h"

#include "engine/runtime/user_files.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_types.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace brelka {

uint32_t tiffOpenFlagsFromMode(std::string_view mode) {
    const char first = mode.empty() ? '\0' : mode[0];
    switch (first) {
        case 'r':
            // The plus sign counts only directly after the r: r+ opens for writing, while rb+
            // stays read-only.
            return mode.size() > 1 && mode[1] == '+' ? TiffOpenFlags::ReadWrite
                                                     : TiffOpenFlags::ReadOnly;
        case 'w':
            return TiffOpenFlags::ReadWrite | TiffOpenFlags::Create | TiffOpenFlags::Truncate;
        case 'a': return TiffOpenFlags::ReadWrite | TiffOpenFlags::Create;
        default:
            throw TiffError(TiffError::kOpen,
                            std::string("Invalid file mode specification: ") +
                                (first ? std::string(1, first) : std::string()));
    }
}

namespace {

int posixFlags(uint32_t openFlags) {
    int flags = (openFlags & TiffOpenFlags::ReadWrite) ? O_RDWR : O_RDONLY;
    if (openFlags & TiffOpenFlags::Create) flags |= O_CREAT;
    if (openFlags & TiffOpenFlags::Truncate) flags |= O_TRUNC;
    return flags | O_CLOEXEC;
}

}  // namespace

TiffIO::TiffIO(std::string name, uint32_t openFlags, int fd)
    : name_(std::move(name)), openFlags_(openFlags), fd_(fd) {
    // The back end is given the address of fd_, so the handle must stay where it was built.
    io_ = std::make_unique<TiffFileIO>(this, &fd_);
}

TiffIO::TiffIO(uint8_t* buffer, int32_t size, uint32_t openFlags) : openFlags_(openFlags) {
    // A null block counts as empty, whatever size was passed.
    io_ = std::make_unique<TiffMemoryIO>(this, buffer, buffer ? size : 0, openFlags);
}

std::unique_ptr<TiffIO> TiffIO::open(const std::string& path, std::string_view mode) {
    const uint32_t openFlags = tiffOpenFlagsFromMode(mode);
    // A file opened only for reading is a user's file: never blocks, regular files only.
    int fd = openFlags == TiffOpenFlags::ReadOnly ? openUserFileDescriptor(path.c_str())
                                                  : ::open(path.c_str(), posixFlags(openFlags), 0666);
    // Descriptor 0 stands for "no descriptor"; move a file that got it elsewhere.
    if (fd == 0) {
        // The duplicate gets the lowest free number from 1 up. If that fails, moved is -1 and the
        // check below reports a failed open.
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        fd = moved;
    }
    if (fd < 0) throw TiffError(TiffError::kOpen, "Could not open file: " + path);
    return std::unique_ptr<TiffIO>(new TiffIO(path, openFlags, fd));
}

TiffIO::~TiffIO() {
    try {
        io_->close();
    } catch (...) {
        // A destructor cannot report; callers that care call close() first.
    }
}

void TiffIO::close() { io_->close(); }

// Swapping is its own inverse, so the same call serves values just read and values about to be
// written.
void TiffIO::swap16(uint16_t* p) const {
    if (swapBytes()) SwapBytes16(p);
}
void TiffIO::swap32(uint32_t* p) const {
    if (swapBytes()) SwapBytes32(p);
}
void TiffIO::swapArray16(uint16_t* p, size_t n) const {
    if (swapBytes()) SwapArray16(p, n);
}
void TiffIO::swapArray32(uint32_t* p, size_t n) const {
    if (swapBytes()) SwapArray32(p, n);
}
void TiffIO::swapArray64(uint64_t* p, size_t n) const {
    if (swapBytes()) SwapArray64(p, n);
}

namespace {
// 2^30 fits an int32_t, so a request of 2.5 GiB goes out as 1, 1 and 0.5 GiB when no transfer
// falls short.
constexpr uint64_t kChunk = 1u << 30;
}

uint64_t TiffIO::readUpTo(void* buffer, uint64_t n) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < n) {
        const auto chunk = static_cast<int32_t>(std::min(n - done, kChunk));
        const int64_t got = io_->read(bytes + done, chunk);
        // End of data and a read error both end the loop; a caller notices either by comparing the
        // result with n.
        if (got <= 0) break;
        done += static_cast<uint64_t>(got);
    }
    return done;
}

uint64_t TiffIO::writeUpTo(const void* buffer, uint64_t n) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < n) {
        const auto chunk = static_cast<int32_t>(std::min(n - done, kChunk));
        const int64_t put = io_->write(bytes + done, chunk);
        if (put <= 0) break;
        done += static_cast<uint64_t>(put);
    }
    return done;
}

void TiffIO::chargeDecoding(uint64_t bytes) {
    // 16 MiB plus 16 times the readable size: a readable size of 1 MiB allows 32 MiB in total.
    const uint64_t budget = (uint64_t{16} << 20) + 16 * io_->readableSize();
    // Testing bytes first keeps budget - bytes from wrapping below zero. A refused charge is not
    // added to the sum.
    if (bytes > budget || decodingSpent_ > budget - bytes)
        throw TiffError(TiffError::kDirectory, "Directory data exceeds what the file can hold.");
    decodingSpent_ += bytes;
}

}  // namespace brelka
