// A TIFF structure in a file or in a memory block: the header, the handle and the chain of
// top-level directories, read whole on opening and written on closing.
#pragma once

#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_io.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brelka {

class TiffImageFile {
public:
    // Byte order marks of the header.
    static constexpr uint16_t kLittleEndian = 0x4949;  // "II"
    static constexpr uint16_t kBigEndian = 0x4D4D;     // "MM"
    // Top-level directories read from one chain; directory() cannot address more.
    static constexpr size_t kMaxDirectories = 65536;

    TiffImageFile() = default;
    TiffImageFile(const TiffImageFile&) = delete;
    TiffImageFile& operator=(const TiffImageFile&) = delete;
    // Releases an open handle without writing anything.
    virtual ~TiffImageFile();

    // Opens `path` with a mode of TiffIO (r, r+, w, a) followed by option letters:
    // B, H, L fill order; C, c strip chopping (read-only); M, m mapped; b big-endian for a new
    // file; l little-endian. Reads the header and every directory (existing files) or writes
    // a new header. Raises TiffError 4001 or 5001.
    void open(const std::string& path, std::string_view mode);
    // The same on a caller's memory block of `size` bytes (kept by the caller, never grown).
    void openMemory(void* buffer, int32_t size, std::string_view mode);

    // The top-level directory at `index`, or none.
    TiffDirectory* directory(uint16_t index);
    size_t directoryCount() const { return directories_.size(); }
    // Appends a new, empty top-level directory.
    TiffDirectory* addDirectory();

    // Writes every directory (files opened for writing), destroys the directories and the
    // handle. `sizeOut`, when given, receives the size of the data; for a memory block
    // opened for writing that is the number of bytes of TIFF data produced. Errors of the
    // writing propagate and leave the file open.
    void close(int32_t* sizeOut = nullptr);

    bool isOpen() const { return handle_ != nullptr; }
    TiffIO* handle() const { return handle_.get(); }
    const std::string& name() const { return name_; }
    uint16_t byteOrder() const { return byteOrder_; }
    uint16_t version() const { return version_; }
    uint32_t firstOffset() const { return firstOffset_; }
    TiffOffsetSet& visited() { return visited_; }

private:
    void openCommon(std::string_view mode);
    bool readHeader();
    void establishByteOrder();
    void writeNewHeader();
    void readChain();

    uint16_t byteOrder_ = 0;
    uint16_t version_ = 0;
    uint32_t firstOffset_ = 0;
    std::unique_ptr<TiffIO> handle_;
    std::vector<std::unique_ptr<TiffDirectory>> directories_;
    std::string name_;
    TiffOffsetSet visited_;
};

}  // namespace brelka
