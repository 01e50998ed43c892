/*
 * Holds a directory's entries in a map by tag and, beside it, lists of sub-directories under their
 * pointer tags. Each store passes through storeTag(), which drops the old entry with its
 * sub-directories and then creates empty ones for the new offsets; copying a directory relies on
 * this to have counterparts to fill. Lookups can fall back on a shared table of defaults. The
 * image data object is built from the entries on demand and kept until the directory is cleared.
 */
#include "engine/tiff/tiff_directory.h"

#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_image.h"
#include "engine/tiff/tiff_io.h"
#include "engine/tiff/tiff_tags.h"
#include "engine/tiff/tiff_types.h"

#include <algorithm>

namespace brelka {

namespace {

using DefaultTable = std::map<uint32_t, std::unique_ptr<TiffTagEntry>>;

// Built once, on first use (safe when several threads construct directories at once).
const DefaultTable& defaultTable() {
    static const DefaultTable table = [] {
        DefaultTable t;
        // The C++ value type goes with the TIFF type, because typed entries are told apart by
        // dynamic_cast, as in storeTag().
        auto addShort = [&t](uint32_t tag, unsigned short v) {
            t[tag] = std::make_unique<TiffTagEntryT<unsigned short>>(tag, TiffType::Short, 1, v);
        };
        auto addLong = [&t](uint32_t tag, unsigned int v) {
            t[tag] = std::make_unique<TiffTagEntryT<unsigned int>>(tag, TiffType::Long, 1, v);
        };
        addLong(TiffTag::NewSubfileType, 0);
        addShort(TiffTag::BitsPerSample, 1);
        addShort(TiffTag::Compression, 1);
        addShort(TiffTag::Threshholding, 1);
        addShort(TiffTag::FillOrder, 1);
        addShort(TiffTag::Orientation, 1);
        addShort(TiffTag::SamplesPerPixel, 1);
        // The largest 32-bit value, which puts the whole image in one strip.
        addLong(TiffTag::RowsPerStrip, 4294967295u);
        addShort(TiffTag::PlanarConfiguration, 1);
        addShort(TiffTag::GrayResponseUnit, 2);
        addShort(TiffTag::ResolutionUnit, 2);
        addLong(TiffTag::ImageDepth, 1);
        addLong(TiffTag::TileDepth, 1);
        return t;
    }();
    return table;
}

}  // namespace

const std::vector<uint32_t>& TiffDirectory::subDirectoryTags() {
    static const std::vector<uint32_t> tags = {TiffTag::SubIFDs,      TiffTag::Pointer33426,
                                               TiffTag::ExifIFD,      TiffTag::InteroperabilityIFD,
                                               TiffTag::GPSIFD,       TiffTag::Pointer33424};
    return tags;
}

bool TiffDirectory::isSubDirectoryTag(uint32_t tag) {
    const auto& tags = subDirectoryTags();
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

const TiffTagEntry* TiffDirectory::defaultEntry(uint32_t tag) {
    const auto& table = defaultTable();
    auto it = table.find(tag);
    return it == table.end() ? nullptr : it->second.get();
}

TiffDirectory::TiffDirectory(TiffIO* handle, int32_t parentTag, uint64_t offset, int16_t index)
    : handle_(handle), offset_(offset), parentTag_(parentTag), index_(index) {
    // Building both statics before the constructor ends means they are destroyed after any
    // directory that is itself static.
    defaultTable();
    subDirectoryTags();
}

TiffDirectory::TiffDirectory(TiffIO* handle, int32_t parentTag, int16_t index)
    : TiffDirectory(handle, parentTag, 0, index) {}

TiffDirectory::~TiffDirectory() { clear(); }

// A directory may be a mere container of entries without a file; work that needs the file goes
// through this check instead of using a null pointer.
TiffIO& TiffDirectory::requireHandle() const {
    if (!handle_) throw TiffError(TiffError::kGeneral, "The directory belongs to no open file.");
    return *handle_;
}

const TiffTagEntry* TiffDirectory::findTag(uint32_t tag) const {
    auto it = entries_.find(tag);
    return it == entries_.end() ? nullptr : it->second.get();
}

TiffTagEntry* TiffDirectory::findTag(uint32_t tag) {
    auto it = entries_.find(tag);
    return it == entries_.end() ? nullptr : it->second.get();
}

// The result belongs to this directory or to the shared default table. A stored entry is destroyed
// when its tag is replaced or removed, so the pointer should not be kept across such changes.
const TiffTagEntry* TiffDirectory::findTagOrDefault(uint32_t tag) const {
    if (const TiffTagEntry* entry = findTag(tag)) return entry;
    return defaultEntry(tag);
}

// Defaults do not count: a tag can be absent here and still be answered by findTagOrDefault().
bool TiffDirectory::hasTag(uint32_t tag) const { return entries_.count(tag) != 0; }

// The clone is made before the old entry is removed, so passing an entry of this same directory
// works.
void TiffDirectory::setTag(const TiffTagEntry& entry) { storeTag(entry.clone()); }

void TiffDirectory::storeTag(std::unique_ptr<TiffTagEntry> entry) {
    const uint32_t tag = entry->tag();
    // Removing first also drops the sub-directories of the old pointer entry; without it the new
    // ones would be appended behind them under wrong indexes. Pointers obtained from
    // subDirectory() for this tag end here.
    removeTag(tag);
    const TiffTagEntry& stored = *(entries_[tag] = std::move(entry));
    if ((tag == TiffTag::TileWidth || tag == TiffTag::TileLength) && handle_)
        handle_->setFlag(TiffFlags::Tiled, true);
    if (!isSubDirectoryTag(tag)) return;

    std::vector<uint32_t> offsets;
    // Only 32-bit values, single or as a list, lead to sub-directories; a pointer tag of another
    // type is stored as a plain entry.
    if (auto* single = dynamic_cast<const TiffTagEntryT<unsigned int>*>(&stored))
        offsets.push_back(single->value());
    else if (auto* list = dynamic_cast<const TiffTagEntryT<std::vector<unsigned int>>*>(&stored))
        offsets = list->value();
    if (offsets.empty()) return;
    DirectoryList& subs = subDirectories_[tag];
    // SubIFDs with the values 1000 and 2000 gives index 0 at offset 1000 and index 1 at offset
    // 2000. Nothing is read from the file at this point.
    for (size_t i = 0; i < offsets.size(); ++i) {
        auto sub = std::make_unique<TiffDirectory>(handle_, static_cast<int32_t>(tag), offsets[i],
                                                   static_cast<int16_t>(i));
        sub->depth_ = depth_ + 1;
        subs.push_back(std::move(sub));
    }
}

bool TiffDirectory::removeTag(uint32_t tag) {
    auto it = entries_.find(tag);
    if (it == entries_.end()) return false;
    entries_.erase(it);
    subDirectories_.erase(tag);
    return true;
}

TiffDirectory* TiffDirectory::subDirectory(uint32_t tag, size_t index) {
    auto it = subDirectories_.find(tag);
    if (it == subDirectories_.end() || index >= it->second.size()) return nullptr;
    return it->second[index].get();
}

const TiffDirectory* TiffDirectory::subDirectory(uint32_t tag, size_t index) const {
    // The cast is sound because the other overload only looks up and changes nothing.
    return const_cast<TiffDirectory*>(this)->subDirectory(tag, index);
}

size_t TiffDirectory::subDirectoryCount(uint32_t tag) const {
    auto it = subDirectories_.find(tag);
    return it == subDirectories_.end() ? 0 : it->second.size();
}

// Searches the whole tree below this directory, comparing by address and not by content.
bool TiffDirectory::containsDirectory(const TiffDirectory& other) const {
    for (const auto& [tag, list] : subDirectories_)
        for (const auto& sub : list)
            if (sub.get() == &other || sub->containsDirectory(other)) return true;
    return false;
}

void TiffDirectory::copyTagsFrom(const TiffDirectory& other) {
    if (&other == this) return;
    // Replacing a pointer entry here would destroy `other` while it is being read, and a
    // directory copied into its own sub-directory would nest without end.
    if (containsDirectory(other) || other.containsDirectory(*this))
        throw TiffError(TiffError::kGeneral,
                        "A directory cannot be copied into its own parent or sub-directory.");
    for (const auto& [tag, entry] : other.entries_) {
        // These entries say where the other image's data lies in its file, which does not hold for
        // this one. Entries here whose tags `other` lacks are kept.
        if (tag == TiffTag::StripOffsets || tag == TiffTag::StripByteCounts ||
            tag == TiffTag::TileOffsets || tag == TiffTag::TileByteCounts)
            continue;
        setTag(*entry);
    }
    // This has to follow the loop above, since setTag() creates the empty sub-directories that are
    // filled here. A source sub-directory without a counterpart is passed over.
    for (const auto& [tag, list] : other.subDirectories_)
        for (size_t i = 0; i < list.size(); ++i)
            if (TiffDirectory* mine = subDirectory(tag, i)) mine->copyTagsFrom(*list[i]);
}

void TiffDirectory::clear() {
    // The image object was built on a reference to this directory, so it goes first, while the
    // entries still exist.
    image_.reset();
    subDirectories_.clear();
    entries_.clear();
}

TiffImage* TiffDirectory::imageData() {
    // Once built, the object is returned as it is; changing entries afterwards does not rebuild
    // it, only clear() drops it.
    if (image_) return image_.get();
    TiffIO& io = requireHandle();
    std::unique_ptr<TiffImage> image;
    if (isTiled())
        image = std::make_unique<TiffTileImage>(*this, io);
    else
        image = std::make_unique<TiffStripImage>(*this, io);
    // The constructors run outside the try, so their errors reach the caller, while whatever
    // setup() throws becomes a null result. image_ is assigned only after success, so the next
    // call tries again.
    try {
        image->setup();
    } catch (...) {
        return nullptr;
    }
    image_ = std::move(image);
    return image_.get();
}

}  // namespace brelka
