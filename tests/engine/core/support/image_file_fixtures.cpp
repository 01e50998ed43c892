/*
 * Builds JPEG and TIFF images in memory for image tests and offers helpers for temporary
 * directories, whole-file access and shell commands. JPEG data is encoded through libjpeg from a
 * shape and a sample function. TIFF data goes through two stages: the field makers encode values
 * in the chosen byte order, then the layout step works out where each directory and strip will
 * lie, fills in those offsets and writes the parts in that order. The sizes computed ahead must
 * agree with the bytes written, and the layout step throws if they don't.
 */
#include "engine/core/support/image_file_fixtures.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/wait.h>

#include <jpeglib.h>

namespace brelka::imagetest {

// ---- files --------------------------------------------------------------------------------

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brelka-image-XXXXXX").string();
    // `mkdtemp` replaces the X characters in place, which is why the pattern is a writable string;
    // afterwards it holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code is used so that a failed removal doesn't throw out of the
    // destructor, which would end the process.
    std::filesystem::remove_all(path_, ignored);
}

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one check covers opening as well
    // as writing.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Returns the exit code of the shell, or -1 if it didn't end by a normal exit. Output is
// discarded.
int runCommand(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool toolAvailable(const char* name) {
    // `command -v` is built into the shell and exits with 0 only if the name can be resolved.
    return runCommand(std::string("command -v ") + name) == 0;
}

// ---- JPEG ---------------------------------------------------------------------------------

uint8_t smoothSample(uint32_t x, uint32_t y, int c) {
    // The sum wraps at 256: x = 100, y = 10, c = 1 gives 300 + 20 + 60 = 380, stored as 124. Each
    // component is shifted by 60, so mixed-up channels can be told apart.
    return static_cast<uint8_t>((x * 3 + y * 2 + static_cast<uint32_t>(c) * 60) & 0xFF);
}

std::vector<uint8_t> encodeJpeg(const JpegShape& shape) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before `jpeg_create_compress`, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the output itself and grows it as
    // needed; the caller has to free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = shape.width;
    info.image_height = shape.height;
    info.input_components = shape.components;
    info.in_color_space = shape.components == 1 ? JCS_GRAYSCALE : shape.components == 4 ? JCS_CMYK : JCS_RGB;
    // Reads the input colour space to choose the JPEG one, so it must come after the lines above.
    // It also resets the fields set below, such as the density and the JFIF flag, so those must
    // come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, shape.quality, TRUE);
    if (shape.progressive) jpeg_simple_progression(&info);
    info.arith_code = shape.arithmetic ? TRUE : FALSE;
    info.write_JFIF_header = shape.jfif ? TRUE : FALSE;
    info.density_unit = static_cast<UINT8>(shape.densityUnit);
    info.X_density = shape.xDensity;
    info.Y_density = shape.yDensity;
    jpeg_start_compress(&info, TRUE);
    // Extra markers are accepted only after the start of compression and before the first
    // scanline.
    for (const auto& [code, data] : shape.markers)
        jpeg_write_marker(&info, code, data.data(), static_cast<unsigned int>(data.size()));

    const auto sample = shape.sample ? shape.sample : smoothSample;
    std::vector<uint8_t> row(size_t{shape.width} * shape.components);
    // The library advances `next_scanline` with each row written, so the loop needs no counter of
    // its own.
    while (info.next_scanline < info.image_height) {
        const uint32_t y = info.next_scanline;
        for (uint32_t x = 0; x < shape.width; ++x)
            for (int c = 0; c < shape.components; ++c) row[size_t{x} * shape.components + c] = sample(x, y, c);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Pointer and size are final only after `jpeg_finish_compress`, as the buffer may have moved
    // while growing.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // Destroying the compressor doesn't release the memory destination's buffer.
    std::free(buffer);
    return bytes;
}

// ---- TIFF values ----------------------------------------------------------------------------

void TiffFields::put16(std::vector<uint8_t>& out, uint16_t v) const {
    if (big_) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
}

// Orders the two halves and leaves the bytes within each to `put16`: 0x11223344 becomes 11 22 33
// 44 in big-endian order and 44 33 22 11 in little-endian order.
void TiffFields::put32(std::vector<uint8_t>& out, uint32_t v) const {
    if (big_) {
        put16(out, static_cast<uint16_t>(v >> 16));
        put16(out, static_cast<uint16_t>(v));
    } else {
        put16(out, static_cast<uint16_t>(v));
        put16(out, static_cast<uint16_t>(v >> 16));
    }
}

// Overwrites two bytes that already exist; `at + 2` must not pass the end, since nothing is
// appended.
void TiffFields::set16(std::vector<uint8_t>& out, size_t at, uint16_t v) const {
    std::vector<uint8_t> bytes;
    put16(bytes, v);
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

void TiffFields::set32(std::vector<uint8_t>& out, size_t at, uint32_t v) const {
    std::vector<uint8_t> bytes;
    put32(bytes, v);
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

TiffField TiffFields::shorts(uint16_t tag, std::vector<uint16_t> values) const {
    // The second member is the TIFF type number and the third counts values, not bytes: three
    // shorts give a count of 3 and six bytes.
    TiffField field{tag, 3, static_cast<uint32_t>(values.size()), {}, {}};
    for (uint16_t v : values) put16(field.value, v);
    return field;
}

TiffField TiffFields::longs(uint16_t tag, std::vector<uint32_t> values) const {
    TiffField field{tag, 4, static_cast<uint32_t>(values.size()), {}, {}};
    for (uint32_t v : values) put32(field.value, v);
    return field;
}

TiffField TiffFields::sshorts(uint16_t tag, std::vector<int16_t> values) const {
    TiffField field{tag, 8, static_cast<uint32_t>(values.size()), {}, {}};
    // The cast keeps the bits, so -1 is stored as 0xFFFF.
    for (int16_t v : values) put16(field.value, static_cast<uint16_t>(v));
    return field;
}

TiffField TiffFields::rationals(uint16_t tag, std::vector<std::pair<uint32_t, uint32_t>> values) const {
    // A pair counts as one value of eight bytes, so even a single rational is too big for the
    // entry and is stored behind the directory.
    TiffField field{tag, 5, static_cast<uint32_t>(values.size()), {}, {}};
    for (auto [n, d] : values) {
        put32(field.value, n);
        put32(field.value, d);
    }
    return field;
}

TiffField TiffFields::srationals(uint16_t tag, std::vector<std::pair<int32_t, int32_t>> values) const {
    TiffField field{tag, 10, static_cast<uint32_t>(values.size()), {}, {}};
    for (auto [n, d] : values) {
        put32(field.value, static_cast<uint32_t>(n));
        put32(field.value, static_cast<uint32_t>(d));
    }
    return field;
}

TiffField TiffFields::ascii(uint16_t tag, const std::string& text) const {
    // The count includes the closing zero byte: "abc" counts 4 and still fits into the entry.
    TiffField field{tag, 2, static_cast<uint32_t>(text.size() + 1), {}, {}};
    field.value.assign(text.begin(), text.end());
    field.value.push_back(0);
    return field;
}

TiffField TiffFields::undefined(uint16_t tag, std::vector<uint8_t> bytes) const {
    // Members in braces are evaluated from left to right, so the size is read before the bytes are
    // moved away.
    TiffField field{tag, 7, static_cast<uint32_t>(bytes.size()), std::move(bytes), {}};
    return field;
}

// ---- TIFF layout ------------------------------------------------------------------------------

namespace {

size_t even(size_t n) { return (n + 1) & ~size_t{1}; }

// Must follow the same rule as `writeDirectory`: values of up to 4 bytes sit in the entry, longer
// ones take an even number of bytes behind it. Otherwise the positions computed in `buildTiff`
// would be wrong.
size_t outOfLineBytes(const std::vector<TiffField>& fields) {
    size_t total = 0;
    for (const TiffField& f : fields)
        if (f.value.size() > 4) total += even(f.value.size());
    return total;
}

// Two bytes for the entry count, 12 for each entry and 4 for the next-directory offset: three
// entries take 42 bytes.
size_t directoryBytes(const std::vector<TiffField>& fields) { return 2 + 12 * fields.size() + 4; }

// Writes a directory at out.size() with its values right behind it.
void writeDirectory(const TiffFields& put, std::vector<TiffField> fields, std::vector<uint8_t>& out) {
    // TIFF requires entries in ascending tag order. The stable sort keeps fields with the same tag
    // in the order they were given.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
    const size_t start = out.size();
    size_t data = start + directoryBytes(fields);
    put.put16(out, static_cast<uint16_t>(fields.size()));
    std::vector<uint8_t> values;
    for (TiffField& f : fields) {
        put.put16(out, f.tag);
        put.put16(out, f.type);
        put.put32(out, f.count);
        if (f.value.size() <= 4) {
            // The callback gets the position the value will have in the file, here the entry's own
            // value slot. It runs before the bytes are copied out, and must keep their number,
            // because the count is already written and the positions are computed from the size.
            if (f.patch) f.patch(f.value, static_cast<uint32_t>(out.size()), put.bigEndian());
            std::vector<uint8_t> inline4 = f.value;
            // Short values fill the slot from the left in both byte orders, with zeros behind
            // them.
            inline4.resize(4, 0);
            out.insert(out.end(), inline4.begin(), inline4.end());
        } else {
            // `out` starts with the file header, so a position in it is also the file offset.
            const auto offset = static_cast<uint32_t>(data + values.size());
            if (f.patch) f.patch(f.value, offset, put.bigEndian());
            put.put32(out, offset);
            values.insert(values.end(), f.value.begin(), f.value.end());
            if (f.value.size() % 2) values.push_back(0);
        }
    }
    put.put32(out, 0);
    out.insert(out.end(), values.begin(), values.end());
}

}  // namespace

std::vector<uint8_t> buildTiff(const TiffLayout& layout) {
    const TiffFields put(layout.bigEndian);
    std::vector<TiffField> main = layout.main;
    const bool withExif = layout.withExifDirectory || !layout.exif.empty();
    const size_t strips = layout.strips.size();
    if (strips > 0) {
        // Zeros stand in for the offsets at first. The directory's size depends on the number of
        // strips but not on the values, so the positions can be computed before the offsets are
        // known.
        main.push_back(put.longs(273, std::vector<uint32_t>(strips, 0)));
        std::vector<uint32_t> counts;
        for (const auto& s : layout.strips) counts.push_back(static_cast<uint32_t>(s.size()));
        main.push_back(put.longs(279, counts));
    }
    if (withExif) main.push_back(put.longs(34665, {0}));

    // Positions: header, main directory and values, EXIF directory and values, strips.
    const size_t mainAt = 8;
    // With 10 entries that all fit inline, this is 8 + 2 + 120 + 4 = 134.
    const size_t exifAt = mainAt + directoryBytes(main) + outOfLineBytes(main);
    const size_t stripsAt = exifAt + (withExif ? directoryBytes(layout.exif) + outOfLineBytes(layout.exif) : 0);
    std::vector<uint32_t> stripOffsets;
    size_t at = stripsAt;
    for (const auto& s : layout.strips) {
        stripOffsets.push_back(static_cast<uint32_t>(at));
        at += even(s.size());
    }
    // The replacements have the same tag and count as the placeholders, so no position changes.
    // The guards leave a field of the caller alone when there are no strips or no EXIF directory.
    for (TiffField& f : main) {
        if (f.tag == 273 && strips > 0) f = put.longs(273, stripOffsets);
        if (f.tag == 34665 && withExif) f = put.longs(34665, {static_cast<uint32_t>(exifAt)});
    }

    std::vector<uint8_t> out;
    out.push_back(layout.bigEndian ? 'M' : 'I');
    out.push_back(layout.bigEndian ? 'M' : 'I');
    put.put16(out, 42);
    put.put32(out, static_cast<uint32_t>(mainAt));
    writeDirectory(put, main, out);
    if (withExif) {
        // Catches any difference between the computed and the written size, for example from a
        // callback that changed a value's length; the stored offset would then point to the wrong
        // place.
        if (out.size() != exifAt) throw std::logic_error("EXIF directory misplaced");
        writeDirectory(put, layout.exif, out);
    }
    if (out.size() != stripsAt) throw std::logic_error("strips misplaced");
    for (const auto& s : layout.strips) {
        out.insert(out.end(), s.begin(), s.end());
        if (s.size() % 2) out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> buildTiffImage(const TiffImageShape& shape) {
    const TiffFields put(shape.bigEndian);
    TiffLayout layout;
    layout.bigEndian = shape.bigEndian;
    // A sample count of 0 leaves out tag 277, while the per-sample fields below are still built
    // for one sample.
    const int samples = shape.samples > 0 ? shape.samples : 1;
    layout.main.push_back(put.longs(256, {shape.width}));
    layout.main.push_back(put.longs(257, {shape.height}));
    layout.main.push_back(put.shorts(258, std::vector<uint16_t>(static_cast<size_t>(samples), shape.bits)));
    if (shape.compression > 0) layout.main.push_back(put.shorts(259, {static_cast<uint16_t>(shape.compression)}));
    layout.main.push_back(put.shorts(262, {shape.photometric}));
    if (shape.samples > 0) layout.main.push_back(put.shorts(277, {static_cast<uint16_t>(shape.samples)}));
    layout.main.push_back(put.shorts(284, {shape.planar}));
    // 32-bit samples are marked as floating point (format 3), with one entry per sample.
    if (shape.bits == 32) layout.main.push_back(put.shorts(339, std::vector<uint16_t>(static_cast<size_t>(samples), 3)));
    for (const TiffField& f : shape.extra) layout.main.push_back(f);
    if (shape.planar == 2) {
        // Separate planes must follow one another in the data, all of the same size: 12 bytes with
        // 3 samples give three strips of 4. Each strip holds the full height of one sample.
        const size_t plane = shape.data.size() / static_cast<size_t>(samples);
        layout.main.push_back(put.longs(278, {shape.height}));
        for (int s = 0; s < samples; ++s)
            layout.strips.emplace_back(shape.data.begin() + static_cast<std::ptrdiff_t>(plane * s),
                                       shape.data.begin() + static_cast<std::ptrdiff_t>(plane * (s + 1)));
    } else {
        layout.main.push_back(put.longs(278, {shape.height}));
        layout.strips.push_back(shape.data);
    }
    return buildTiff(layout);
}

std::vector<uint8_t> samples16(const std::vector<uint16_t>& values, bool bigEndian) {
    const TiffFields put(bigEndian);
    std::vector<uint8_t> out;
    for (uint16_t v : values) put.put16(out, v);
    return out;
}

std::vector<uint8_t> samplesFloat(const std::vector<float>& values, bool bigEndian) {
    const TiffFields put(bigEndian);
    std::vector<uint8_t> out;
    // Goes through the bit pattern so that floats use the same byte order code as integers: 1.0f
    // is 0x3F800000, written as 00 00 80 3F in little-endian order.
    for (float v : values) put.put32(out, std::bit_cast<uint32_t>(v));
    return out;
}

std::vector<uint8_t> exifBlock(const std::vector<uint8_t>& tiff) {
    // The offsets inside the TIFF data count from its own header, so these six bytes in front
    // don't change them.
    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), tiff.begin(), tiff.end());
    return block;
}

}  // namespace brelka::imagetest
