#include "engine/tiff/tiff_handle_io.h"

#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace brelka {

namespace {

// Raises TiffError `code` unless `count` bytes from `position` lie inside a block of
// `blockSize` bytes; `verb` ("read" or "write") names the access in the message.
void requireInBlock(uint64_t position, int32_t count, int32_t blockSize, int32_t code, const char* verb) {
    const uint64_t size = static_cast<uint64_t>(blockSize);
    if (count < 0 || position > size || static_cast<uint64_t>(count) > size - position)
        throwTiffError(code,
                       "TiffMemoryIO::%s - can't %s beyond image buffer, current offset: %ld, size: %ld, "
                       "buffer size: %ld",
                       verb, verb, static_cast<long>(position), static_cast<long>(count),
                       static_cast<long>(blockSize));
}

}  // namespace

int64_t TiffFileIO::read(void* buffer, int32_t count) {
    if (count < 0) return -1;
    return ::read(*fd_, buffer, static_cast<size_t>(count));
}

int64_t TiffFileIO::write(const void* buffer, int32_t count) {
    if (count < 0) return -1;
    return ::write(*fd_, buffer, static_cast<size_t>(count));
}

uint64_t TiffFileIO::seek(uint64_t offset, int whence) {
    const int mode = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    const off_t result = ::lseek(*fd_, static_cast<off_t>(offset), mode);
    return result < 0 ? UINT64_MAX : static_cast<uint64_t>(result);
}

uint64_t TiffFileIO::size() {
    struct stat info {};
    if (::fstat(*fd_, &info) != 0 || info.st_size < 0) return 0;
    return static_cast<uint64_t>(info.st_size);
}

void TiffFileIO::close() {
    if (*fd_ == 0) return;
    const int result = ::close(*fd_);
    // The descriptor is released by the system even when close reports an error; it must
    // never be closed a second time (it may already belong to another file).
    *fd_ = 0;
    if (result != 0) throw TiffError(TiffError::kOpen, "Could not close file: " + owner()->name());
}

TiffMemoryIO::TiffMemoryIO(TiffIO* owner, uint8_t* buffer, int32_t bufferSize, uint32_t openFlags)
    : TiffHandleIO(owner),
      buffer_(buffer),
      bufferSize_(bufferSize < 0 ? 0 : bufferSize),
      writing_((openFlags & (TiffOpenFlags::ReadWrite | TiffOpenFlags::Create)) != 0) {
    // A block opened for update without truncation already holds its data: its end is the
    // end of the block, so that appended data can never overwrite what is there.
    if (writing_ && !(openFlags & TiffOpenFlags::Truncate)) highWater_ = bufferSize_;
}

int64_t TiffMemoryIO::read(void* buffer, int32_t count) {
    requireInBlock(position_, count, bufferSize_, TiffError::kRead, "read");
    if (count > 0) std::memcpy(buffer, buffer_ + position_, static_cast<size_t>(count));
    position_ += static_cast<uint64_t>(count);
    return count;
}

int64_t TiffMemoryIO::write(const void* buffer, int32_t count) {
    requireInBlock(position_, count, bufferSize_, TiffError::kWrite, "write");
    if (count > 0) std::memmove(buffer_ + position_, buffer, static_cast<size_t>(count));
    position_ += static_cast<uint64_t>(count);
    if (position_ > static_cast<uint64_t>(highWater_)) highWater_ = static_cast<int32_t>(position_);
    return count;
}

uint64_t TiffMemoryIO::seek(uint64_t offset, int whence) {
    switch (whence) {
        case 1: position_ += offset; break;
        case 2: position_ = static_cast<uint64_t>(highWater_); break;
        default: position_ = offset; break;
    }
    return position_;
}

uint64_t TiffMemoryIO::size() {
    return writing_ ? static_cast<uint64_t>(highWater_) : static_cast<uint64_t>(bufferSize_);
}

}  // namespace brelka
