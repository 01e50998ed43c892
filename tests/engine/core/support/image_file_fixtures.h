// Image files made by the tests: JPEG files written with libjpeg, TIFF structures laid out
// byte by byte, temporary folders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace brelka::imagetest {

// A temporary folder, removed with its content by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool toolAvailable(const char* name);
int runCommand(const std::string& command);

// ---- JPEG ---------------------------------------------------------------------------------

struct JpegShape {
    uint32_t width = 64;
    uint32_t height = 48;
    int components = 3;        // 1 grey, 3 RGB, 4 CMYK
    int quality = 95;
    bool progressive = false;
    bool arithmetic = false;   // arithmetic instead of Huffman coding
    bool jfif = true;
    int densityUnit = 1;       // 0 none, 1 per inch, 2 per centimetre
    uint16_t xDensity = 72;
    uint16_t yDensity = 72;
    // Markers written after the JFIF header: code (0xE0 + n or 0xFE) and data.
    std::vector<std::pair<int, std::vector<uint8_t>>> markers;
    // Sample of component c at (x, y); a smooth default when empty.
    std::function<uint8_t(uint32_t x, uint32_t y, int c)> sample;
};

std::vector<uint8_t> encodeJpeg(const JpegShape& shape);
// The default sample of JpegShape.
uint8_t smoothSample(uint32_t x, uint32_t y, int c);

// ---- TIFF ---------------------------------------------------------------------------------

// One directory entry with its value in file order. `patch` may rewrite the value once its
// stream offset is known (maker notes whose inner offsets count from the stream start).
struct TiffField {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> value;
    std::function<void(std::vector<uint8_t>& value, uint32_t offset, bool bigEndian)> patch;
};

// Values in a byte order.
class TiffFields {
public:
    explicit TiffFields(bool bigEndian) : big_(bigEndian) {}
    bool bigEndian() const { return big_; }

    TiffField shorts(uint16_t tag, std::vector<uint16_t> values) const;
    TiffField longs(uint16_t tag, std::vector<uint32_t> values) const;
    TiffField sshorts(uint16_t tag, std::vector<int16_t> values) const;
    TiffField rationals(uint16_t tag, std::vector<std::pair<uint32_t, uint32_t>> values) const;
    TiffField srationals(uint16_t tag, std::vector<std::pair<int32_t, int32_t>> values) const;
    TiffField ascii(uint16_t tag, const std::string& text) const;
    TiffField undefined(uint16_t tag, std::vector<uint8_t> bytes) const;

    void put16(std::vector<uint8_t>& out, uint16_t v) const;
    void put32(std::vector<uint8_t>& out, uint32_t v) const;
    void set16(std::vector<uint8_t>& out, size_t at, uint16_t v) const;
    void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) const;

private:
    bool big_;
};

struct TiffLayout {
    bool bigEndian = false;
    std::vector<TiffField> main;              // first directory (sorted by the builder)
    std::vector<TiffField> exif;              // EXIF directory when not empty
    bool withExifDirectory = false;           // an EXIF directory even when `exif` is empty
    std::vector<std::vector<uint8_t>> strips; // StripOffsets/StripByteCounts are added
};

// Header, first directory, its values, EXIF directory, its values, strips.
std::vector<uint8_t> buildTiff(const TiffLayout& layout);

// A strip image of one strip with the usual entries.
struct TiffImageShape {
    bool bigEndian = false;
    uint32_t width = 4;
    uint32_t height = 3;
    uint16_t bits = 8;
    int samples = 3;               // <= 0: no SamplesPerPixel entry, 1 sample
    uint16_t photometric = 2;
    uint16_t planar = 1;
    int compression = 1;           // <= 0: no Compression entry
    std::vector<uint8_t> data;     // the strip as stored (one strip per plane for planar 2)
    std::vector<TiffField> extra;  // further main entries
};
std::vector<uint8_t> buildTiffImage(const TiffImageShape& shape);

// Samples in the file's byte order.
std::vector<uint8_t> samples16(const std::vector<uint16_t>& values, bool bigEndian);
std::vector<uint8_t> samplesFloat(const std::vector<float>& values, bool bigEndian);

// "Exif\0\0" and the stream: the data of an APP1 marker.
std::vector<uint8_t> exifBlock(const std::vector<uint8_t>& tiff);

}  // namespace brelka::imagetest
