// Helpers shared by the TIFF tests: raw TIFF bytes built by hand, memory handles over them.
#pragma once

#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_io.h"
#include "engine/tiff/tiff_tag_entry.h"
#include "engine/tiff/tiff_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brelka::tifftest {

// Bytes of a TIFF structure in either byte order, laid out by the test.
class TiffBytes {
public:
    explicit TiffBytes(bool bigEndian) : big_(bigEndian) {}

    bool bigEndian() const { return big_; }
    size_t size() const { return data_.size(); }
    std::vector<uint8_t>& data() { return data_; }

    // "II"/"MM", 42 and the first-directory offset.
    void header(uint32_t firstOffset);
    void put8(uint8_t v) { data_.push_back(v); }
    void put16(uint16_t v);
    void put32(uint32_t v);
    void putBytes(const std::vector<uint8_t>& bytes);
    void patch32(size_t at, uint32_t v);
    // Appends a directory (count, 12-byte records, next offset); returns its offset.
    size_t directory(const std::vector<TiffRawEntry>& entries, uint32_t next = 0);
    // The value field holding one 16-bit value inline, as a host-order number.
    uint32_t inlineShort(uint16_t v) const { return big_ ? uint32_t{v} << 16 : v; }
    uint32_t inlineByte(uint8_t v) const { return big_ ? uint32_t{v} << 24 : v; }

private:
    bool big_;
    std::vector<uint8_t> data_;
};

// A strip image laid out by hand: header, strip data, value arrays, one directory.
struct StripFileShape {
    bool bigEndian = false;
    uint32_t width = 0;
    uint32_t length = 0;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint16_t planar = 1;
    uint16_t compression = 1;
    uint16_t photometric = 1;
    uint16_t fillOrder = 0;       // 0: no FillOrder entry
    uint32_t rowsPerStrip = 0;    // 0: no RowsPerStrip entry
    std::vector<std::vector<uint8_t>> strips;  // raw bytes of each strip, as stored
    std::vector<TiffRawEntry> extra;           // further entries (values inline)
};
std::vector<uint8_t> buildStripFile(const StripFileShape& shape);

// Deterministic samples with runs and noise, for images of `bytes` bytes.
std::vector<uint8_t> patternBytes(size_t bytes, uint32_t seed);

// A handle over `bytes` with the byte order of its header, opened read-only with strip
// chopping on, as a file opened with "r" is.
std::unique_ptr<TiffIO> readHandle(std::vector<uint8_t>& bytes);

// Reads the directory at `offset` of `bytes` through `handle`.
std::unique_ptr<TiffDirectory> readDirectory(TiffIO& handle, uint64_t offset);

// A fresh memory handle for writing into `block`, with the 8-byte header already written.
std::unique_ptr<TiffIO> writeHandle(std::vector<uint8_t>& block, bool bigEndian);

// The size of the data written through a handle made by writeHandle.
size_t writtenSize(TiffIO& handle);

// Runs a command line; returns its exit status and puts its standard output into `out`.
int runCommand(const std::string& command, std::string* out = nullptr);
bool toolAvailable(const char* name);

// A temporary directory removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The error `f` raises; a test failure when it raises none.
template <typename F>
TiffError captureError(F&& f) {
    try {
        f();
    } catch (const TiffError& e) {
        return e;
    }
    ADD_FAILURE() << "no TiffError raised";
    return TiffError(0, "");
}

// One-value tags set on a directory.
inline void setLong(TiffDirectory& dir, uint32_t tag, uint32_t v) {
    dir.setTag(TiffTagEntryT<unsigned int>(tag, TiffType::Long, 1, v));
}
inline void setShort(TiffDirectory& dir, uint32_t tag, uint16_t v) {
    dir.setTag(TiffTagEntryT<unsigned short>(tag, TiffType::Short, 1, v));
}
inline void setText(TiffDirectory& dir, uint32_t tag, const std::string& text) {
    dir.setTag(TiffTagEntryT<std::string>(tag, TiffType::Ascii, static_cast<uint32_t>(text.size() + 1), text));
}

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace brelka::tifftest
