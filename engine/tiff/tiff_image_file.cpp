/*
 * Opens a TIFF from a path or a memory block, keeps the list of its directories and writes them
 * back on closing. Both ways of opening end in openCommon, which turns the mode letters into
 * handle flags and then either writes a fresh header or reads the existing one and follows the
 * chain of directories. The byte order has to be settled before the chain is read, since every
 * offset and count depends on it. The directories keep a pointer to the handle, so they are
 * destroyed before it.
 */
#include "engine/tiff/tiff_image_file.h"

#include "engine/tiff/tiff_bytes_p.h"
#include "engine/tiff/tiff_error.h"

#include <set>

namespace brelka {

namespace {

using namespace tiff_bytes;

// Mode strings are taken up to this length.
constexpr size_t kMaxModeLength = 23;

}  // namespace

// Does not call write() on the directories; close() does that and must come first if changes are
// to be kept.
TiffImageFile::~TiffImageFile() {
    directories_.clear();
    handle_.reset();
}

void TiffImageFile::open(const std::string& path, std::string_view mode) {
    if (handle_) throw TiffError(TiffError::kOpen, "TIFF file is already open: " + name_);
    mode = mode.substr(0, kMaxModeLength);
    handle_ = TiffIO::open(path, mode);
    name_ = path;
    openCommon(mode);
}

void TiffImageFile::openMemory(void* buffer, int32_t size, std::string_view mode) {
    if (handle_) throw TiffError(TiffError::kOpen, "TIFF file is already open: " + name_);
    // A memory block is never treated as mapped.
    std::string copy(mode.substr(0, kMaxModeLength));
    for (char& c : copy)
        if (c == 'M') c = 'm';
    const uint32_t openFlags = tiffOpenFlagsFromMode(copy);
    handle_ = std::make_unique<TiffIO>(static_cast<uint8_t*>(buffer), size, openFlags);
    name_.clear();
    openCommon(copy);
}

void TiffImageFile::openCommon(std::string_view mode) {
    TiffIO& io = *handle_;
    const bool readOnly = io.isReadOnly();
    const bool create = (io.openFlags() & TiffOpenFlags::Create) != 0;
    uint32_t flags = TiffFlags::FillOrderMsbFirst | (readOnly ? TiffFlags::StripChop : 0);
    // Letters apply from left to right on top of the defaults, so the last of two conflicting ones
    // wins: "rLB" ends with the most significant bit first.
    for (char c : mode) {
        switch (c) {
            case 'B':
            case 'H': flags = (flags & ~TiffFlags::FillOrderMask) | TiffFlags::FillOrderMsbFirst; break;
            case 'L': flags = (flags & ~TiffFlags::FillOrderMask) | TiffFlags::FillOrderLsbFirst; break;
            case 'C':
                if (readOnly) flags |= TiffFlags::StripChop;
                break;
            case 'c':
                if (readOnly) flags &= ~TiffFlags::StripChop;
                break;
            case 'M': flags |= TiffFlags::Mapped; break;
            case 'm': flags &= ~TiffFlags::Mapped; break;
            case 'b':
                // Takes effect only when creating, where writeNewHeader reads the flag to choose
                // big-endian output.
                if (create) flags |= TiffFlags::SwapBytes;
                break;
            default: break;
        }
    }
    io.setFlags(flags);

    if (!readOnly) {
        bool isNew = (io.openFlags() & TiffOpenFlags::Truncate) != 0;
        if (!isNew) {
            try {
                // In update mode, data too short for a header is treated as new. Eight readable
                // bytes with a wrong mark or version are not overwritten; they reach the checks
                // below and raise.
                isNew = !readHeader();
            } catch (...) {
                isNew = true;
            }
        }
        if (isNew) {
            writeNewHeader();
            return;
        }
    } else if (!readHeader()) {
        throw TiffError(TiffError::kHeader, "Could not read TIFF header from file: " + name_);
    }
    establishByteOrder();
    if (version_ != 42) throw TiffError(TiffError::kHeader, "Not a TIFF file: " + name_);
    io.setFlag(TiffFlags::OwnBuffer, true);
    readChain();
}

bool TiffImageFile::readHeader() {
    uint8_t bytes[8];
    try {
        if (handle_->readUpTo(bytes, 8) != 8) return false;
    } catch (const TiffError&) {
        return false;  // a memory block shorter than a header
    }
    // The mark consists of two equal bytes, so it can be read before the byte order is known. The
    // fields after it depend on that order.
    byteOrder_ = load16(bytes, false);
    const bool big = byteOrder_ == kBigEndian;
    version_ = load16(bytes + 2, big);
    firstOffset_ = load32(bytes + 4, big);
    return true;
}

void TiffImageFile::establishByteOrder() {
    TiffIO& io = *handle_;
    if (byteOrder_ != kBigEndian && byteOrder_ != kLittleEndian)
        throw TiffError(TiffError::kHeader, "Tiff magic number not found: " + name_);
    io.setBigEndian(byteOrder_ == kBigEndian);
    // Set exactly when the data is big-endian, whatever the mode string asked for.
    io.setFlag(TiffFlags::SwapBytes, io.bigEndian());
}

void TiffImageFile::writeNewHeader() {
    TiffIO& io = *handle_;
    // The swap flag must be read before establishByteOrder sets it again from byteOrder_.
    byteOrder_ = io.swapBytes() ? kBigEndian : kLittleEndian;
    version_ = 42;
    // Zero means that there is no directory yet.
    firstOffset_ = 0;
    establishByteOrder();
    uint8_t bytes[8];
    store16(bytes, byteOrder_, false);
    store16(bytes + 2, version_, io.bigEndian());
    store32(bytes + 4, firstOffset_, io.bigEndian());
    // A short, non-TIFF file that was read in part still gets its header at the start.
    if (io.seek(0) != 0 || io.writeUpTo(bytes, 8) != 8)
        throw TiffError(TiffError::kHeader, "Could not write TIFF header to file: " + name_);
}

// Follows the links from directory to directory until a zero offset, a repeated offset, a failed
// read or the limit kMaxDirectories.
void TiffImageFile::readChain() {
    TiffIO& io = *handle_;
    const bool big = io.bigEndian();
    // Offsets of the chain already read: a link back to one of them ends the chain.
    std::set<uint64_t> chain;
    auto readAt = [&io](uint64_t at, uint8_t* buffer, uint64_t n) {
        try {
            return io.seek(at) == at && io.readUpTo(buffer, n) == n;
        } catch (const TiffError&) {
            return false;
        }
    };
    uint64_t offset = firstOffset_;
    try {
        while (offset != 0 && directories_.size() < kMaxDirectories) {
            if (!chain.insert(offset).second) break;
            uint8_t countBytes[2];
            if (!readAt(offset, countBytes, 2)) break;
            // An unreadable next-directory field ends the chain after this directory.
            uint8_t nextBytes[4];
            // The link follows a 2-byte entry count and 12 bytes per entry: a directory at 8 with
            // 3 entries has it at 8 + 2 + 36 = 46.
            const uint64_t nextField = offset + 2 + uint64_t{load16(countBytes, big)} * 12;
            const uint64_t next = readAt(nextField, nextBytes, 4) ? load32(nextBytes, big) : 0;
            // Added before read() runs, so a directory whose read() throws remains as the last one
            // in the list.
            directories_.push_back(std::make_unique<TiffDirectory>(
                &io, 0, offset, static_cast<int16_t>(directories_.size())));
            visited_.clear();
            directories_.back()->read(visited_);
            offset = next;
        }
    } catch (...) {
        // A broken directory ends the chain; what was read before it stays available.
    }
}

TiffDirectory* TiffImageFile::directory(uint16_t index) {
    return index < directories_.size() ? directories_[index].get() : nullptr;
}

// The list holds pointers, so the returned directory stays at its address when more are added,
// until close() destroys it.
TiffDirectory* TiffImageFile::addDirectory() {
    directories_.push_back(std::make_unique<TiffDirectory>(
        handle_.get(), 0, static_cast<int16_t>(directories_.size())));
    return directories_.back().get();
}

// Directories are written while the handle is still open, and the size is taken after that so it
// includes them. Without an open handle sizeOut is left untouched.
void TiffImageFile::close(int32_t* sizeOut) {
    if (handle_ && handle_->isWritable())
        for (auto& dir : directories_) dir->write();
    directories_.clear();
    visited_.clear();
    if (!handle_) return;
    if (sizeOut) *sizeOut = static_cast<int32_t>(handle_->io().size());
    // Moving the handle out first leaves this object closed even if closing the descriptor throws,
    // so it can be opened again.
    std::unique_ptr<TiffIO> handle = std::move(handle_);
    handle->close();
}

}  // namespace brelka
