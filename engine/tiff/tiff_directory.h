// One image file directory held in memory: entries by tag, the sub-directories their
// pointer entries lead to, the directory's place in the file, reading and writing.
#pragma once

#include "engine/tiff/tiff_tag_entry.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace brelka {

class TiffIO;
class TiffImage;

// One 12-byte directory record with its numbers in host order.
struct TiffRawEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;  // the value itself, left-justified in file order, or its offset
};

// Directory offsets already read while reading one top-level directory.
using TiffOffsetSet = std::set<uint64_t>;

class TiffDirectory {
public:
    using EntryMap = std::map<uint32_t, std::unique_ptr<TiffTagEntry>>;
    using DirectoryList = std::vector<std::unique_ptr<TiffDirectory>>;

    // Entries accepted in one directory on reading.
    static constexpr uint32_t kMaxEntries = 256;
    // Sub-directories nest at most this deep below a top-level directory when read.
    static constexpr int kMaxDepth = 16;
    // A pointer entry read from a file leads to at most this many sub-directories.
    static constexpr uint32_t kMaxSubDirectoriesPerTag = 256;

    // A directory found in a file at `offset`. `handle` may be null for a directory that is
    // only a container of entries; reading and writing need one.
    TiffDirectory(TiffIO* handle, int32_t parentTag, uint64_t offset, int16_t index);
    // A new directory (offset 0).
    TiffDirectory(TiffIO* handle, int32_t parentTag, int16_t index);
    TiffDirectory(const TiffDirectory&) = delete;
    TiffDirectory& operator=(const TiffDirectory&) = delete;
    ~TiffDirectory();

    // Entry lookups; none when absent.
    const TiffTagEntry* findTag(uint32_t tag) const;
    TiffTagEntry* findTag(uint32_t tag);
    // The stored entry, else the library's default entry for the tag, else none.
    const TiffTagEntry* findTagOrDefault(uint32_t tag) const;
    bool hasTag(uint32_t tag) const;
    // Stores a clone of `entry`, replacing an entry of the same tag. A sub-directory pointer
    // entry of LONG values creates one empty sub-directory per value.
    void setTag(const TiffTagEntry& entry);
    // Removes the entry and every sub-directory under its tag; whether there was one.
    bool removeTag(uint32_t tag);

    TiffDirectory* subDirectory(uint32_t tag, size_t index);
    const TiffDirectory* subDirectory(uint32_t tag, size_t index) const;
    size_t subDirectoryCount(uint32_t tag) const;

    // Copies every entry of `other` except strip and tile offsets and byte counts, and the
    // entries of its sub-directories into the matching sub-directories here.
    void copyTagsFrom(const TiffDirectory& other);
    // Destroys all entries, sub-directories and image data.
    void clear();

    // The image data object (a TiffTileImage for a tiled directory, else a TiffStripImage),
    // created on first use. Errors of the geometry propagate; none when the codec cannot
    // be set up (an unsupported compression, for example). Needs a handle.
    TiffImage* imageData();

    const EntryMap& entries() const { return entries_; }
    // The value field of the MakerNote entry as read, 0 when there is none.
    uint64_t makerNoteOffset() const { return makerNoteOffset_; }
    uint64_t offset() const { return offset_; }
    uint64_t nextOffset() const { return nextOffset_; }
    int32_t parentTag() const { return parentTag_; }
    int16_t index() const { return index_; }
    TiffIO* handle() const { return handle_; }

    static bool isSubDirectoryTag(uint32_t tag);
    // The pointer tags in the library's order: 330, 33426, 34665, 40965, 34853, 33424.
    static const std::vector<uint32_t>& subDirectoryTags();
    // The default entry of `tag`, or none.
    static const TiffTagEntry* defaultEntry(uint32_t tag);

    // Reads the entries at offset() and then the sub-directories. Offsets in `visited` are
    // not read again. Failures raise TiffError (entries that cannot be decoded are dropped).
    void read(TiffOffsetSet& visited);
    // Appends the sub-directories and then this directory at the end of the data. A
    // top-level directory is linked into the chain through the handle's link offset.
    void write();

    // One raw record to an entry (none for an unknown type or an empty ASCII value).
    std::unique_ptr<TiffTagEntry> readDirectoryEntry(const TiffRawEntry& raw);
    // Writes the entry's value (out of line at the data position when it does not fit the
    // value field) and its 12-byte record at the entry position.
    void writeDirectoryEntry(const TiffTagEntry& entry);

    // Geometry from the entries. Each raises TiffError 3003 "Tag %d not found." when the
    // entry is missing or of another class.
    uint32_t imageWidth() const;
    uint32_t imageLength() const;
    std::vector<uint16_t> bitsPerSample() const;
    uint16_t compression() const;
    uint16_t photometricInterpretation() const;
    uint16_t fillOrder() const;
    uint16_t samplesPerPixel() const;
    uint32_t rowsPerStrip() const;
    float xResolution() const;
    float yResolution() const;
    uint16_t planarConfiguration() const;
    uint16_t resolutionUnit() const;
    uint32_t tileWidth() const;
    uint32_t tileLength() const;
    uint32_t imageDepth() const;
    uint32_t tileDepth() const;
    std::vector<uint32_t> stripOffsets() const;
    std::vector<uint32_t> stripByteCounts() const;
    std::vector<uint32_t> tileOffsets() const;
    std::vector<uint32_t> tileByteCounts() const;

    // Whether this directory describes a tile-organised image (it stores a tile size).
    bool isTiled() const;
    // Derived sizes; each raises TiffError 1 on the other organisation, and for values that
    // do not fit the library's 32-bit sizes or a division by a zero dimension.
    uint32_t scanlineSize() const;
    uint32_t tileRowSize() const;
    uint32_t vStripSize(uint32_t rows) const;  // rows 0xFFFFFFFF means the image length
    uint32_t vTileSize(uint32_t rows) const;
    uint32_t numberOfStrips() const;
    uint32_t numberOfTiles() const;

private:
    TiffIO& requireHandle() const;
    void storeTag(std::unique_ptr<TiffTagEntry> entry);
    std::vector<TiffRawEntry> readRawEntries(TiffIO& io);
    bool acceptPointer(const TiffTagEntry& entry, const TiffOffsetSet& visited) const;
    void chopStrips();
    bool containsDirectory(const TiffDirectory& other) const;

    std::unique_ptr<TiffImage> image_;
    TiffIO* handle_;
    uint64_t entryPosition_ = 0;
    uint64_t dataPosition_ = 0;
    uint64_t offset_ = 0;
    uint64_t nextOffset_ = 0;
    int32_t parentTag_;
    int16_t index_;
    int depth_ = 0;
    EntryMap entries_;
    std::map<uint32_t, DirectoryList> subDirectories_;
    uint64_t makerNoteOffset_ = 0;
};

}  // namespace brelka
