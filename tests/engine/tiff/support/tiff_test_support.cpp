/*
 * Builds TIFF bytes in either byte order, opens memory handles on them for reading or writing, and
 * runs the commands and file access that tests need around them. buildStripFile appends everything
 * to one buffer in a fixed order: header, strips, value arrays, directory. Offsets are taken from
 * the buffer's size as it grows, so moving a step changes what the entries must point to. The
 * header's directory offset is known last and is patched in at the end.
 */
#include "engine/tiff/support/tiff_test_support.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace brelka::tifftest {

// Overwrites the first eight bytes in place and grows the buffer only when it is shorter, so data
// already appended stays where it is.
void TiffBytes::header(uint32_t firstOffset) {
    if (data_.size() < 8) data_.resize(8);
    data_[0] = data_[1] = big_ ? 'M' : 'I';
    data_[2] = big_ ? 0 : 42;
    data_[3] = big_ ? 42 : 0;
    patch32(4, firstOffset);
}

// 0x0102 is stored as 01 02 in a big-endian file and as 02 01 in a little-endian one.
void TiffBytes::put16(uint16_t v) {
    if (big_) {
        data_.push_back(static_cast<uint8_t>(v >> 8));
        data_.push_back(static_cast<uint8_t>(v));
    } else {
        data_.push_back(static_cast<uint8_t>(v));
        data_.push_back(static_cast<uint8_t>(v >> 8));
    }
}

void TiffBytes::put32(uint32_t v) {
    // The shift runs 24, 16, 8, 0 for big-endian and 0, 8, 16, 24 for little-endian, whatever the
    // host's own order.
    for (int i = 0; i < 4; ++i)
        data_.push_back(static_cast<uint8_t>(v >> (big_ ? 24 - 8 * i : 8 * i)));
}

void TiffBytes::putBytes(const std::vector<uint8_t>& bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
}

// Replaces four bytes that must already exist; the buffer does not grow here.
void TiffBytes::patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        data_[at + i] = static_cast<uint8_t>(v >> (big_ ? 24 - 8 * i : 8 * i));
}

// Writes entries in the order given, so sorting is the caller's job. Each value goes out as a
// 32-bit number, so a 16-bit value must first pass through inlineShort: 8 becomes 0x00080000 in a
// big-endian file and is stored as 00 08 00 00.
size_t TiffBytes::directory(const std::vector<TiffRawEntry>& entries, uint32_t next) {
    const size_t at = data_.size();
    put16(static_cast<uint16_t>(entries.size()));
    for (const TiffRawEntry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        put32(e.value);
    }
    put32(next);
    return at;
}

std::vector<uint8_t> buildStripFile(const StripFileShape& shape) {
    TiffBytes b(shape.bigEndian);
    b.header(0);
    std::vector<uint32_t> offsets, counts;
    for (const auto& strip : shape.strips) {
        offsets.push_back(static_cast<uint32_t>(b.size()));
        counts.push_back(static_cast<uint32_t>(strip.size()));
        b.putBytes(strip);
    }
    // A single value is returned itself, to sit in the entry's value field; otherwise the values
    // are appended and their offset is returned. Strips of 10 and 6 bytes start at 8 and 18, so
    // the offsets array lands at 24 and the counts array at 32.
    auto longArray = [&b](const std::vector<uint32_t>& values) -> uint32_t {
        if (values.size() == 1) return values[0];
        const auto at = static_cast<uint32_t>(b.size());
        for (uint32_t v : values) b.put32(v);
        return at;
    };
    const uint32_t offsetsValue = longArray(offsets);
    const uint32_t countsValue = longArray(counts);
    uint32_t bitsValue;
    if (shape.samplesPerPixel == 1) {
        bitsValue = b.inlineShort(shape.bitsPerSample);
    } else if (shape.samplesPerPixel == 2) {
        // Equal halves give the same number in both byte orders, so no shift is needed: 8 bits
        // gives 0x00080008.
        bitsValue = uint32_t{shape.bitsPerSample} << 16 | shape.bitsPerSample;  // two equal values
    } else {
        // Three or more 16-bit values exceed the four-byte field, so they go into the file and the
        // entry holds their offset.
        bitsValue = static_cast<uint32_t>(b.size());
        for (int i = 0; i < shape.samplesPerPixel; ++i) b.put16(shape.bitsPerSample);
    }
    const auto n = static_cast<uint32_t>(shape.strips.size());
    std::vector<TiffRawEntry> entries = {
        {256, 4, 1, shape.width},
        {257, 4, 1, shape.length},
        {258, 3, shape.samplesPerPixel, bitsValue},
        {259, 3, 1, b.inlineShort(shape.compression)},
        {262, 3, 1, b.inlineShort(shape.photometric)},
    };
    if (shape.fillOrder) entries.push_back({266, 3, 1, b.inlineShort(shape.fillOrder)});
    entries.push_back({273, 4, n, offsetsValue});
    entries.push_back({277, 3, 1, b.inlineShort(shape.samplesPerPixel)});
    if (shape.rowsPerStrip) entries.push_back({278, 4, 1, shape.rowsPerStrip});
    entries.push_back({279, 4, n, countsValue});
    entries.push_back({284, 3, 1, b.inlineShort(shape.planar)});
    for (const TiffRawEntry& e : shape.extra) entries.push_back(e);
    // TIFF wants entries in ascending tag order, and the extra ones may carry any tag. An extra
    // entry does not replace one with the same tag: both are written, in unspecified relative
    // order.
    std::sort(entries.begin(), entries.end(),
              [](const TiffRawEntry& x, const TiffRawEntry& y) { return x.tag < y.tag; });
    const size_t at = b.directory(entries);
    b.patch32(4, static_cast<uint32_t>(at));
    return b.data();
}

std::vector<uint8_t> patternBytes(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> out(bytes);
    // Adding 1 gives seed 0 a non-zero start. Unsigned arithmetic wraps, so a seed yields the same
    // bytes on every platform.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes;) {
        state = state * 1103515245u + 12345u;
        const uint8_t value = static_cast<uint8_t>(state >> 16);
        // Every fourth step a run of up to 40 equal bytes, otherwise noise.
        const size_t run = ((state >> 8) & 3) == 0 ? 2 + ((state >> 24) % 39) : 1;
        // Runs are 2 to 40 bytes long, from 2 + (0..38). The second condition cuts the last run at
        // the requested size.
        for (size_t k = 0; k < run && i < bytes; ++k) out[i++] = value;
    }
    return out;
}

std::unique_ptr<TiffIO> readHandle(std::vector<uint8_t>& bytes) {
    auto handle = std::make_unique<TiffIO>(bytes.data(), static_cast<int32_t>(bytes.size()),
                                           TiffOpenFlags::ReadOnly);
    // Only the first byte decides the order, and input shorter than two bytes counts as
    // little-endian. Swapping is switched on for big-endian data, which fits a little-endian host.
    const bool big = bytes.size() >= 2 && bytes[0] == 'M';
    handle->setBigEndian(big);
    handle->setFlags(TiffFlags::FillOrderMsbFirst | TiffFlags::StripChop |
                     (big ? TiffFlags::SwapBytes : 0));
    return handle;
}

std::unique_ptr<TiffDirectory> readDirectory(TiffIO& handle, uint64_t offset) {
    auto dir = std::make_unique<TiffDirectory>(&handle, 0, offset, 0);
    // A new set for each call, so the same offset can be read again by a later call.
    TiffOffsetSet visited;
    dir->read(visited);
    return dir;
}

std::unique_ptr<TiffIO> writeHandle(std::vector<uint8_t>& block, bool bigEndian) {
    auto handle = std::make_unique<TiffIO>(
        block.data(), static_cast<int32_t>(block.size()),
        TiffOpenFlags::ReadWrite | TiffOpenFlags::Create | TiffOpenFlags::Truncate);
    handle->setBigEndian(bigEndian);
    handle->setFlags(TiffFlags::FillOrderMsbFirst | (bigEndian ? TiffFlags::SwapBytes : 0));
    TiffBytes header(bigEndian);
    // The first-directory offset is 0 because no directory exists yet.
    header.header(0);
    handle->io().write(header.data().data(), 8);
    return handle;
}

size_t writtenSize(TiffIO& handle) { return static_cast<size_t>(handle.io().size()); }

int runCommand(const std::string& command, std::string* out) {
    // The redirection sends error output into the same pipe, so the captured text holds both
    // streams. In a line of several commands it applies to the last one.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    // Called after the pipe has been read to its end, so the command cannot block on a full pipe.
    // A shell ended by a signal gives -1, as does a failed popen.
    const int status = ::pclose(pipe);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool toolAvailable(const char* name) {
    return runCommand(std::string("command -v ") + name + " >/dev/null") == 0;
}

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so the string must be writable and is copied to
    // path_ only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "brelka-tiff-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, a failed removal is ignored rather than thrown from the destructor,
    // which would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace brelka::tifftest
