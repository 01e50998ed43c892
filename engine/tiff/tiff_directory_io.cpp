// Reading a directory with its sub-directories from a handle, and writing it back.
#include "engine/tiff/tiff_bytes_p.h"
#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_directory_p.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_io.h"
#include "engine/tiff/tiff_tags.h"
#include "engine/tiff/tiff_types.h"

#include <algorithm>
#include <new>

namespace brelka {

namespace {

using namespace tiff_bytes;

[[noreturn]] void throwEntriesUnreadable() {
    throw TiffError(TiffError::kDirectory, "Read of directory entries from file failed.");
}

// Fails on a seek that lands elsewhere and on a short write alike, so a return means all n bytes
// were written at position.
void writeAt(TiffIO& io, uint64_t position, const uint8_t* data, size_t n) {
    if (io.seek(position) != position || io.writeUpTo(data, n) != n)
        throwTiffError(TiffError::kGeneral, "%s: Write error at offset %llu", io.name().c_str(),
                       static_cast<unsigned long long>(position));
}

// The single value, or all values, of an entry of LONG (or SHORT) class.
bool valuesOf(const TiffTagEntry* entry, std::vector<uint32_t>& out) {
    // Only the unsigned int classes match. A SHORT entry passes only if readDirectoryEntry()
    // widened it; for any other class the result is false and out stays untouched.
    if (auto* v = dynamic_cast<const TiffTagEntryT<unsigned int>*>(entry)) {
        out = {v->value()};
    } else if (auto* list = dynamic_cast<const TiffTagEntryT<std::vector<unsigned int>>*>(entry)) {
        out = list->value();
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Reads the table at offset_ in one go: a 2-byte count, 12 bytes per entry, then the 4-byte offset
// of the next directory, kept in nextOffset_. Values stored elsewhere are not fetched yet.
std::vector<TiffRawEntry> TiffDirectory::readRawEntries(TiffIO& io) {
    const bool big = io.bigEndian();
    uint8_t countBytes[2];
    if (io.seek(offset_) != offset_ || io.readUpTo(countBytes, 2) != 2) throwEntriesUnreadable();
    const uint16_t count = load16(countBytes, big);
    // Bounds the table before memory is allocated for it.
    if (count > kMaxEntries)
        throw TiffError(TiffError::kDirectory, "Too large number of directory entries.");

    std::vector<uint8_t> records(size_t{count} * 12);
    if (io.readUpTo(records.data(), records.size()) != records.size()) throwEntriesUnreadable();
    std::vector<TiffRawEntry> raw(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = records.data() + i * 12;
        // The value field is loaded as a 32-bit number whatever the type; readDirectoryEntry()
        // turns it back into bytes for inline values.
        raw[i] = {load16(r, big), load16(r + 2, big), load32(r + 4, big), load32(r + 8, big)};
    }

    // A missing next-directory field (a file cut after the entries) ends the chain here.
    uint8_t next[4];
    // Cleared first, so a short read and a TiffError from the handle both leave 0.
    nextOffset_ = 0;
    try {
        if (io.readUpTo(next, 4) == 4) nextOffset_ = load32(next, big);
    } catch (const TiffError&) {
    }
    return raw;
}

bool TiffDirectory::acceptPointer(const TiffTagEntry& entry, const TiffOffsetSet& visited) const {
    // Only LONG offsets can be followed.
    if (entry.type() != TiffType::Long) return false;
    // An Exif pointer has to name exactly one directory.
    if (entry.tag() == TiffTag::ExifIFD && entry.count() != 1) return false;
    std::vector<uint32_t> offsets;
    if (!valuesOf(&entry, offsets)) return false;
    // A pointer entry without offsets leads nowhere and can be kept.
    if (offsets.empty()) return true;
    // Caps both the fan-out of one tag and the nesting depth, which bounds the recursion in
    // read().
    if (offsets.size() > kMaxSubDirectoriesPerTag || depth_ >= kMaxDepth) return false;
    // One offset already visited rejects the whole entry, not just that offset.
    for (uint32_t offset : offsets)
        if (visited.count(offset)) return false;
    return true;
}

// visited is shared by the whole recursive walk. An offset of 0 means there is no directory to
// read.
void TiffDirectory::read(TiffOffsetSet& visited) {
    if (offset_ == 0) return;
    // A directory already read through another pointer would be a loop.
    if (!visited.insert(offset_).second) return;
    TiffIO& io = requireHandle();
    // The whole table is read up front, because decoding an entry may seek elsewhere for its
    // value.
    const std::vector<TiffRawEntry> raw = readRawEntries(io);

    for (const TiffRawEntry& record : raw) {
        try {
            std::unique_ptr<TiffTagEntry> entry = readDirectoryEntry(record);
            if (!entry) continue;
            const uint32_t tag = entry->tag();
            // Throws past the handler for bad entries below, so a low tag ends the reading of this
            // directory and is not merely skipped. Records that decode to null never reach this
            // test.
            if (parentTag_ == static_cast<int32_t>(TiffTag::ExifIFD) && tag < 32768)
                throw TiffChainAbort(tag);
            if (isSubDirectoryTag(tag)) {
                if (!acceptPointer(*entry, visited)) continue;
                // Charged per offset, before the entry is stored.
                io.chargeDecoding(uint64_t{512} * entry->count());
            }
            // The decoded entry does not carry its file position, so it is taken from the raw
            // record here.
            if (tag == TiffTag::MakerNote) makerNoteOffset_ = record.value;
            storeTag(std::move(entry));
        } catch (const TiffChainAbort&) {
            // These two handlers must precede the one for std::exception, which would otherwise
            // swallow the abort and the out-of-memory error as if one entry were bad.
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // This entry cannot be decoded; the others still can.
        }
    }

    if (hasTag(TiffTag::ImageWidth) && hasTag(TiffTag::ImageLength) &&
        (hasTag(TiffTag::StripOffsets) || hasTag(TiffTag::TileOffsets))) {
        // The count is computed even when StripChop is off, and outside the try block, so unusable
        // geometry such as a RowsPerStrip of 0 makes read() throw.
        const uint32_t pieces = isTiled() ? numberOfTiles() : numberOfStrips();
        // Compression 1 means uncompressed data, the only kind that can be cut at row boundaries
        // by arithmetic alone.
        if (io.hasFlag(TiffFlags::StripChop) && pieces == 1 && compression() == 1) chopStrips();
    }

    // Sub-directories are read once this directory's own entries are complete. If two of them
    // share an offset, the second returns at the visited test.
    for (auto& [tag, list] : subDirectories_)
        for (auto& sub : list) sub->read(visited);
}

// Replaces one large uncompressed strip or tile by consecutive pieces of whole rows, about 8 KB
// each, by rewriting the offset, byte count and RowsPerStrip entries. The image data stays where
// it is.
void TiffDirectory::chopStrips() {
    const bool tiled = isTiled();
    const uint32_t offsetsTag = tiled ? TiffTag::TileOffsets : TiffTag::StripOffsets;
    const uint32_t countsTag = tiled ? TiffTag::TileByteCounts : TiffTag::StripByteCounts;
    const TiffTagEntry* offsetsEntry = findTag(offsetsTag);
    if (!offsetsEntry) throwTiffError(TiffError::kTagNotFound, "Tag %d not found.", offsetsTag);
    const TiffTagEntry* countsEntry = findTag(countsTag);
    if (!countsEntry) throwTiffError(TiffError::kTagNotFound, "Tag %d not found.", countsTag);

    std::vector<uint32_t> offsets, counts;
    // Only one strip, given as one value each, is split.
    if (!valuesOf(offsetsEntry, offsets) || !valuesOf(countsEntry, counts) ||
        offsets.size() != 1 || counts.size() != 1)
        return;
    const uint64_t rowSize = tiled ? vTileSize(1) : scanlineSize();
    if (rowSize == 0) return;

    uint64_t rowsPerPiece = 1;
    uint64_t pieceBytes = rowSize;
    // Rows of 300 bytes give 8192 / 300 = 27 rows and 8100 bytes per piece. A row longer than 8192
    // bytes becomes a piece by itself.
    if (rowSize <= 8192) {
        rowsPerPiece = 8192 / rowSize;
        pieceBytes = rowSize * rowsPerPiece;
    }
    // The strip is already no taller than a piece would be.
    if (rowsPerPiece >= rowsPerStrip()) return;

    uint64_t byteCount = counts[0];
    uint64_t position = offsets[0];
    // Rounded up so that the remainder gets its own piece: 30000 bytes in pieces of 8100 make 4,
    // the last with 5700.
    const uint64_t pieces = (byteCount + pieceBytes - 1) / pieceBytes;
    // Each piece needs a 4-byte offset and a 4-byte count.
    requireHandle().chargeDecoding(8 * pieces);
    std::vector<unsigned int> newOffsets, newCounts;
    newOffsets.reserve(pieces);
    newCounts.reserve(pieces);
    for (uint64_t i = 0; i < pieces; ++i) {
        const uint64_t bytes = std::min(pieceBytes, byteCount);
        newOffsets.push_back(static_cast<unsigned int>(position));
        newCounts.push_back(static_cast<unsigned int>(bytes));
        position += bytes;
        byteCount -= bytes;
    }
    const auto n = static_cast<uint32_t>(pieces);
    // The old offset and count were copied into locals above; the entry pointers are not used from
    // here on.
    storeTag(std::make_unique<TiffTagEntryT<std::vector<unsigned int>>>(offsetsTag, TiffType::Long,
                                                                        n, std::move(newOffsets)));
    storeTag(std::make_unique<TiffTagEntryT<std::vector<unsigned int>>>(countsTag, TiffType::Long, n,
                                                                        std::move(newCounts)));
    const auto rows = static_cast<unsigned int>(rowsPerPiece);
    // An entry of this class is updated in place. Otherwise, as when rowsPerStrip() returned a
    // default, a new one is stored.
    if (auto* own = dynamic_cast<TiffTagEntryT<unsigned int>*>(findTag(TiffTag::RowsPerStrip)))
        own->setValue(rows);
    else
        storeTag(std::make_unique<TiffTagEntryT<unsigned int>>(TiffTag::RowsPerStrip, TiffType::Long,
                                                               1, rows));
}

// Children are written first, because their offsets, which this directory's pointer entries must
// hold, are known only afterwards.
void TiffDirectory::write() {
    TiffIO& io = requireHandle();
    for (auto& [tag, list] : subDirectories_)
        for (auto& sub : list) sub->write();

    const size_t n = entries_.size();
    // An empty directory writes nothing, and its offset of 0 is what a parent will then record for
    // it.
    if (n == 0) {
        offset_ = 0;
        return;
    }
    if (n > 0xFFFF)
        throwTiffError(TiffError::kGeneral, "%s: Too many entries in one directory",
                       io.name().c_str());
    const bool big = io.bigEndian();
    // The directory is appended at the end of the data. With p = 8 and 3 entries, the table starts
    // at 10, the link field is at 8 + 2 + 36 = 46, and out-of-line values start at 50.
    const uint64_t p = io.seek(0, 2);
    const uint64_t link = p + 2 + 12 * n;
    if (p == UINT64_MAX || link + 4 > UINT32_MAX)
        throwTiffError(TiffError::kGeneral, "%s: TIFF data beyond 4 GB cannot be written",
                       io.name().c_str());
    offset_ = p;
    entryPosition_ = p;
    dataPosition_ = link + 4;

    uint8_t countBytes[2];
    store16(countBytes, static_cast<uint16_t>(n), big);
    writeAt(io, entryPosition_, countBytes, 2);
    entryPosition_ += 2;

    for (auto& [tag, entry] : entries_) {
        auto subs = subDirectories_.find(tag);
        if (subs != subDirectories_.end() && !subs->second.empty()) {
            const DirectoryList& list = subs->second;
            // Offsets from reading no longer apply, so each pointer is replaced by the place where
            // its child was just written.
            if (auto* single = dynamic_cast<TiffTagEntryT<unsigned int>*>(entry.get())) {
                single->setValue(static_cast<unsigned int>(list.front()->offset()));
            } else if (auto* values =
                           dynamic_cast<TiffTagEntryT<std::vector<unsigned int>>*>(entry.get())) {
                // The shorter of the two lengths keeps both the value list and the directory list
                // within bounds.
                const size_t shared = std::min(values->value().size(), list.size());
                for (size_t i = 0; i < shared; ++i)
                    values->value()[i] = static_cast<unsigned int>(list[i]->offset());
            }
        }
        writeDirectoryEntry(*entry);
    }

    uint8_t word[4];
    // Only a directory without a parent tag belongs to the main chain. The previous link field is
    // pointed at it, and its own link field becomes the one the next directory will fill in.
    if (parentTag_ == 0) {
        store32(word, static_cast<uint32_t>(offset_), big);
        writeAt(io, io.linkOffset(), word, 4);
        io.setLinkOffset(link);
    }
    // A 0 ends the chain here unless a later directory overwrites it.
    store32(word, 0, big);
    writeAt(io, link, word, 4);
}

}  // namespace brelka
