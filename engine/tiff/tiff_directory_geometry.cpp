// Image geometry read from a directory's entries, and the byte sizes derived from it.
#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_io.h"
#include "engine/tiff/tiff_tags.h"

namespace brelka {

namespace {

// Used both for an absent tag and for one whose entry has an unexpected class.
[[noreturn]] void throwTagNotFound(uint32_t tag) {
    throwTiffError(TiffError::kTagNotFound, "Tag %d not found.", static_cast<int>(tag));
}

template <typename T>
const T& valueAs(const TiffTagEntry* entry, uint32_t tag) {
    // dynamic_cast of a null pointer gives null, so a missing entry and one of another class take
    // the same path. The reference returned points into the entry and must not outlive it.
    auto* typed = dynamic_cast<const TiffTagEntryT<T>*>(entry);
    if (!typed) throwTagNotFound(tag);
    return typed->value();
}

// LONG lists: the single value of a scalar entry, or the whole vector. SHORT entries (a
// TileOffsets entry is not widened on reading) are taken as they are.
std::vector<uint32_t> offsetList(const TiffTagEntry* entry, uint32_t tag) {
    if (auto* v = dynamic_cast<const TiffTagEntryT<unsigned int>*>(entry)) return {v->value()};
    if (auto* v = dynamic_cast<const TiffTagEntryT<std::vector<unsigned int>>*>(entry))
        return v->value();
    // SHORT offsets are widened element by element, so callers see 32-bit values whichever type
    // the file used.
    if (auto* v = dynamic_cast<const TiffTagEntryT<unsigned short>*>(entry)) return {v->value()};
    if (auto* v = dynamic_cast<const TiffTagEntryT<std::vector<unsigned short>>*>(entry))
        return std::vector<uint32_t>(v->value().begin(), v->value().end());
    throwTagNotFound(tag);
}

// b must not be 0; callers test that first. With 32-bit inputs the 64-bit sum cannot wrap. 100
// rows in strips of 16 give 115 / 16 = 7.
uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Products of 32-bit geometry values; a result beyond `limit` is refused.
uint64_t checkedProduct(std::initializer_list<uint64_t> factors, uint64_t limit, const char* what) {
    // The limit is tested after every factor, so a running product above it is refused even if a
    // later factor is 0.
    uint64_t result = 1;
    for (uint64_t f : factors)
        if (__builtin_mul_overflow(result, f, &result) || result > limit)
            throwTiffError(TiffError::kGeneral, "Integer overflow in %s", what);
    return result;
}

// Row sizes are handed to the codecs as signed 32-bit byte counts.
constexpr uint64_t kMaxRowBytes = 0x7FFFFFFF;

// The product is in bits, hence the limit times 8, and is rounded up to whole bytes: 10 pixels of
// 1 bit give 17 / 8 = 2 bytes. Even at the limit the result still fits a signed 32-bit integer.
uint32_t rowBytes(uint64_t bitsPerSample, uint64_t width, uint64_t samples, const char* what) {
    const uint64_t bits = checkedProduct({bitsPerSample, width, samples}, kMaxRowBytes * 8, what);
    return static_cast<uint32_t>((bits + 7) / 8);
}

}  // namespace

// Needs the scalar LONG class, which readDirectoryEntry() also produces for a SHORT width with a
// count of 1.
uint32_t TiffDirectory::imageWidth() const {
    return valueAs<unsigned int>(findTag(TiffTag::ImageWidth), TiffTag::ImageWidth);
}
uint32_t TiffDirectory::imageLength() const {
    return valueAs<unsigned int>(findTag(TiffTag::ImageLength), TiffTag::ImageLength);
}
// Several values come as a vector, a single one as a scalar that is wrapped here. The list can be
// empty when the entry's count is 0, so callers test it before using front().
std::vector<uint16_t> TiffDirectory::bitsPerSample() const {
    const TiffTagEntry* entry = findTag(TiffTag::BitsPerSample);
    if (auto* list = dynamic_cast<const TiffTagEntryT<std::vector<unsigned short>>*>(entry))
        return list->value();
    return {valueAs<unsigned short>(entry, TiffTag::BitsPerSample)};
}
// Goes through findTagOrDefault(), while photometricInterpretation() below uses plain findTag()
// and throws when there is no entry.
uint16_t TiffDirectory::compression() const {
    return valueAs<unsigned short>(findTagOrDefault(TiffTag::Compression), TiffTag::Compression);
}
uint16_t TiffDirectory::photometricInterpretation() const {
    return valueAs<unsigned short>(findTag(TiffTag::PhotometricInterpretation),
                                   TiffTag::PhotometricInterpretation);
}
uint16_t TiffDirectory::fillOrder() const {
    return valueAs<unsigned short>(findTagOrDefault(TiffTag::FillOrder), TiffTag::FillOrder);
}
uint16_t TiffDirectory::samplesPerPixel() const {
    return valueAs<unsigned short>(findTagOrDefault(TiffTag::SamplesPerPixel),
                                   TiffTag::SamplesPerPixel);
}
uint32_t TiffDirectory::rowsPerStrip() const {
    return valueAs<unsigned int>(findTagOrDefault(TiffTag::RowsPerStrip), TiffTag::RowsPerStrip);
}
// RATIONAL and FLOAT entries both hold float and are accepted; a DOUBLE entry holds another class
// and ends in the tag-not-found error.
float TiffDirectory::xResolution() const {
    return valueAs<float>(findTag(TiffTag::XResolution), TiffTag::XResolution);
}
float TiffDirectory::yResolution() const {
    return valueAs<float>(findTag(TiffTag::YResolution), TiffTag::YResolution);
}
uint16_t TiffDirectory::planarConfiguration() const {
    const TiffTagEntry* entry = findTagOrDefault(TiffTag::PlanarConfiguration);
    // The entry may hold an unsigned short or an int, so both classes are tried before giving up.
    if (auto* v = dynamic_cast<const TiffTagEntryT<unsigned short>*>(entry)) return v->value();
    return static_cast<uint16_t>(valueAs<int>(entry, TiffTag::PlanarConfiguration));
}
uint16_t TiffDirectory::resolutionUnit() const {
    return valueAs<unsigned short>(findTag(TiffTag::ResolutionUnit), TiffTag::ResolutionUnit);
}
uint32_t TiffDirectory::tileWidth() const {
    return valueAs<unsigned int>(findTag(TiffTag::TileWidth), TiffTag::TileWidth);
}
uint32_t TiffDirectory::tileLength() const {
    return valueAs<unsigned int>(findTag(TiffTag::TileLength), TiffTag::TileLength);
}
uint32_t TiffDirectory::imageDepth() const {
    return valueAs<unsigned int>(findTagOrDefault(TiffTag::ImageDepth), TiffTag::ImageDepth);
}
uint32_t TiffDirectory::tileDepth() const {
    return valueAs<unsigned int>(findTagOrDefault(TiffTag::TileDepth), TiffTag::TileDepth);
}
// One value or many, the result is a list, so callers need not care about the entry's class.
std::vector<uint32_t> TiffDirectory::stripOffsets() const {
    return offsetList(findTag(TiffTag::StripOffsets), TiffTag::StripOffsets);
}
std::vector<uint32_t> TiffDirectory::stripByteCounts() const {
    return offsetList(findTag(TiffTag::StripByteCounts), TiffTag::StripByteCounts);
}
std::vector<uint32_t> TiffDirectory::tileOffsets() const {
    return offsetList(findTag(TiffTag::TileOffsets), TiffTag::TileOffsets);
}
std::vector<uint32_t> TiffDirectory::tileByteCounts() const {
    return offsetList(findTag(TiffTag::TileByteCounts), TiffTag::TileByteCounts);
}

// One of the two tags is enough. An image with only TileWidth counts as tiled, and tileRowSize()
// then throws because TileLength is missing.
bool TiffDirectory::isTiled() const {
    return hasTag(TiffTag::TileWidth) || hasTag(TiffTag::TileLength);
}

uint32_t TiffDirectory::scanlineSize() const {
    if (isTiled()) throw TiffError(TiffError::kGeneral, "No scanline size for tile image");
    const std::vector<uint16_t> bps = bitsPerSample();
    if (bps.empty()) throwTagNotFound(TiffTag::BitsPerSample);
    // In configuration 1 the samples of a pixel lie side by side, otherwise each row holds one
    // sample per pixel. At 8 bits, 100 pixels and 3 samples a row takes 300 bytes or 100.
    const uint64_t samples = planarConfiguration() == 1 ? samplesPerPixel() : 1;
    // The first sample's bit depth stands for all samples.
    return rowBytes(bps.front(), imageWidth(), samples, "scanline size");
}

uint32_t TiffDirectory::tileRowSize() const {
    if (!isTiled()) throw TiffError(TiffError::kGeneral, "No tile row size for strip image");
    const uint32_t width = tileWidth();
    // A tile without area has rows of 0 bytes; this returns before BitsPerSample is needed, and
    // vTileSize() then yields 0 as well.
    if (width == 0 || tileLength() == 0) return 0;
    const std::vector<uint16_t> bps = bitsPerSample();
    if (bps.empty()) throwTagNotFound(TiffTag::BitsPerSample);
    const uint64_t samples = planarConfiguration() == 1 ? samplesPerPixel() : 1;
    return rowBytes(bps.front(), width, samples, "tile row size");
}

uint32_t TiffDirectory::vStripSize(uint32_t rows) const {
    if (isTiled()) throw TiffError(TiffError::kGeneral, "No vStripsize for tile image");
    // The all-ones value asks for a strip covering the whole image.
    if (rows == 0xFFFFFFFFu) rows = imageLength();
    return static_cast<uint32_t>(checkedProduct({rows, scanlineSize()}, UINT32_MAX, "strip size"));
}

// The tile depth is a factor too, so the size for one row covers that row in every depth layer of
// the tile.
uint32_t TiffDirectory::vTileSize(uint32_t rows) const {
    if (!isTiled()) throw TiffError(TiffError::kGeneral, "vTileSize for strip image");
    return static_cast<uint32_t>(
        checkedProduct({rows, tileRowSize(), tileDepth()}, UINT32_MAX, "tile size"));
}

uint32_t TiffDirectory::numberOfStrips() const {
    if (isTiled()) throw TiffError(TiffError::kGeneral, "No number of strips for tile image");
    const uint32_t rows = rowsPerStrip();
    const uint32_t length = imageLength();
    uint64_t strips;
    // All ones in RowsPerStrip means a single strip for the whole image; an image of length 0 has
    // none.
    if (rows == 0xFFFFFFFFu) {
        strips = length != 0 ? 1 : 0;
    } else {
        // Keeps ceilDiv() from dividing by 0.
        if (rows == 0) throw TiffError(TiffError::kGeneral, "Zero RowsPerStrip");
        strips = ceilDiv(length, rows);
    }
    // With separate planes each sample has its own set of strips: 7 strips and 3 samples make 21.
    // A 32-bit count times a 16-bit one cannot overflow 64 bits, so testing the range afterwards
    // is enough.
    if (planarConfiguration() == 2) strips *= samplesPerPixel();
    if (strips > UINT32_MAX) throwTiffError(TiffError::kGeneral, "Integer overflow in %s", "strips");
    return static_cast<uint32_t>(strips);
}

uint32_t TiffDirectory::numberOfTiles() const {
    if (!isTiled()) throw TiffError(TiffError::kGeneral, "No number of tiles for strip image");
    const uint32_t width = tileWidth();
    const uint32_t length = tileLength();
    const uint32_t depth = tileDepth();
    // Returns 0 tiles and at the same time keeps zero divisors away from ceilDiv().
    if (width == 0 || length == 0 || depth == 0) return 0;
    // Partly covered tiles count as whole ones: a 100 by 50 image in 32 by 32 tiles, one layer
    // deep, needs 4 * 2 * 1 = 8.
    uint64_t tiles = checkedProduct({ceilDiv(imageWidth(), width), ceilDiv(imageLength(), length),
                                     ceilDiv(imageDepth(), depth)},
                                    UINT32_MAX, "tiles");
    if (planarConfiguration() == 2) tiles = checkedProduct({tiles, samplesPerPixel()}, UINT32_MAX, "tiles");
    return static_cast<uint32_t>(tiles);
}

}  // namespace brelka
