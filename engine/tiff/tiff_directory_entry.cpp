// Conversion of one directory record to a typed entry and back.
#include "engine/tiff/tiff_bytes_p.h"
#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_io.h"
#include "engine/tiff/tiff_tags.h"
#include "engine/tiff/tiff_types.h"

#include <bit>
#include <cstring>

namespace brelka {

namespace {

using namespace tiff_bytes;

// SHORT values of these tags are held as LONG.
bool isPromotedTag(uint32_t tag) {
    // Getters such as imageWidth() and rowsPerStrip() cast to the unsigned int class alone, so a
    // SHORT under these tags has to be widened or they would throw. TileOffsets is not listed and
    // keeps its SHORT class, which offsetList() accepts.
    switch (tag) {
        case TiffTag::ImageWidth:
        case TiffTag::ImageLength:
        case TiffTag::StripOffsets:
        case TiffTag::RowsPerStrip:
        case TiffTag::StripByteCounts:
        case TiffTag::TileWidth:
        case TiffTag::TileLength:
        case TiffTag::TileByteCounts: return true;
        default: return false;
    }
}

// The scalar class for one element, the vector class for any other count.
template <typename E>
std::unique_ptr<TiffTagEntry> makeEntry(uint32_t tag, uint16_t type, uint32_t count,
                                        std::vector<E> values) {
    // values must hold exactly count elements, since front() needs one to exist. A count of 0
    // gives an entry with an empty vector, so code that takes front() of a list has to test for
    // that.
    if (count == 1)
        return std::make_unique<TiffTagEntryT<E>>(tag, type, count, values.front());
    return std::make_unique<TiffTagEntryT<std::vector<E>>>(tag, type, count, std::move(values));
}

// data must hold at least count * size bytes; load receives a pointer to the first byte of one
// element and does the byte swapping.
template <typename E, typename Load>
std::vector<E> decodeElements(const std::vector<uint8_t>& data, uint32_t count, uint32_t size,
                              Load load) {
    std::vector<E> values;
    values.reserve(count);
    // The index is widened before the multiplication, so the byte offset is computed in size_t and
    // not in 32 bits.
    for (uint32_t i = 0; i < count; ++i) values.push_back(load(data.data() + size_t{i} * size));
    return values;
}

float rationalToFloat(uint32_t numerator, uint32_t denominator, bool isSigned) {
    // A zero denominator gives 0 instead of infinity or NaN, so readers of the float need no
    // special case for it.
    if (numerator == 0 || denominator == 0) return 0.0f;
    // Signed halves arrive as raw 32-bit patterns and must be reinterpreted before the conversion:
    // 0xFFFFFFFF over 2 gives -0.5 here, but about 2147483648 if taken as unsigned.
    if (isSigned)
        return static_cast<float>(static_cast<int32_t>(numerator)) /
               static_cast<float>(static_cast<int32_t>(denominator));
    return static_cast<float>(numerator) / static_cast<float>(denominator);
}

// Raised while encoding, before writeDirectoryEntry() has put any byte of the entry into the file.
[[noreturn]] void throwMismatch(const TiffTagEntry& entry) {
    throwTiffError(TiffError::kGeneral, "Tag %u: the value does not match its type %u and count %u.",
                   entry.tag(), entry.type(), entry.count());
}

// The entry's elements of class E (scalar when the count is 1, else a vector of count).
template <typename E>
std::vector<E> elementsOf(const TiffTagEntry& entry) {
    // This mirrors makeEntry(): a one-element vector under a count of 1 is refused just as a
    // scalar under a count of 3 is.
    if (entry.count() == 1) {
        if (auto* scalar = dynamic_cast<const TiffTagEntryT<E>*>(&entry)) return {scalar->value()};
    } else if (auto* list = dynamic_cast<const TiffTagEntryT<std::vector<E>>*>(&entry)) {
        // The record takes its count field from entry.count() and its payload from the vector, so
        // a vector of another length would make the two disagree in the file.
        if (list->value().size() == entry.count()) return list->value();
    }
    throwMismatch(entry);
}

// Sizes data to exactly values.size() * size bytes; store must fill all size bytes of its element
// in file order.
template <typename E, typename Store>
void encodeElements(std::vector<uint8_t>& data, const std::vector<E>& values, uint32_t size,
                    Store store) {
    data.resize(values.size() * size);
    for (size_t i = 0; i < values.size(); ++i) store(data.data() + i * size, values[i]);
}

}  // namespace

// Returns null for a record that is to be skipped and throws for one whose value cannot be read;
// read() drops the entry in both cases. The checks run from cheap to costly: type, decoding
// charge, bounds, and only then the allocation for an out-of-line value.
std::unique_ptr<TiffTagEntry> TiffDirectory::readDirectoryEntry(const TiffRawEntry& raw) {
    const uint16_t type = raw.type;
    const uint32_t count = raw.count;
    // An ASCII count includes the terminator, so 0 is invalid, and count - 1 below would wrap
    // around.
    if (!tiffTypeKnown(type) || (type == TiffType::Ascii && count == 0)) return nullptr;
    TiffIO& io = requireHandle();
    const bool big = io.bigEndian();
    const uint32_t size = tiffTypeSize(type);
    // The product needs 64 bits: 0x20000000 DOUBLE values of 8 bytes take 0x100000000 bytes, which
    // 32 bits would turn into 0.
    const uint64_t bytes = uint64_t{size} * count;
    // In memory a value takes at most twice its file size (SHORT held as LONG), plus the entry.
    io.chargeDecoding(64 + 2 * bytes);

    std::vector<uint8_t> data;
    // raw.value was loaded as one 32-bit number, so storing it in the same byte order restores the
    // four file bytes. A big-endian SHORT 5 has the field 00 05 00 00, is held as 0x00050000, and
    // comes back as 00 05 00 00, from which load16() gets 5.
    if (tiffValueInline(type, count)) {
        data.resize(4);
        store32(data.data(), raw.value, big);
        // Cuts off the unused tail of the field; the byte cases below copy all of data and rely on
        // its length being the count.
        data.resize(bytes);
    } else if (bytes > 0) {
        const uint64_t offset = raw.value;
        // Testing the offset first keeps the subtraction from wrapping. With 1000 readable bytes
        // and an offset of 990, 10 remain, so a value of 16 bytes is refused. This comes before
        // the resize so that a huge count in a small file does not allocate.
        if (offset > io.io().readableSize() || bytes > io.io().readableSize() - offset)
            throwTiffError(TiffError::kRead, "%s: Value of tag %u lies beyond the end of the data",
                           io.name().c_str(), unsigned{raw.tag});
        data.resize(bytes);
        if (io.seek(offset) != offset || io.readUpTo(data.data(), bytes) != bytes)
            throwTiffError(TiffError::kRead, "%s: Read error in the value of tag %u",
                           io.name().c_str(), unsigned{raw.tag});
    }

    const uint32_t tag = raw.tag;
    switch (type) {
        case TiffType::Byte:
            return makeEntry<unsigned char>(tag, type, count, std::vector<unsigned char>(data));
        case TiffType::SByte:
        case TiffType::Undefined:
            return makeEntry<char>(tag, type, count, std::vector<char>(data.begin(), data.end()));
        // The last byte is taken to be the terminator and dropped unchecked: a count of 5 gives a
        // string of 4 characters. Zero bytes before it stay in the string.
        case TiffType::Ascii:
            return std::make_unique<TiffTagEntryT<std::string>>(
                tag, type, count,
                std::string(reinterpret_cast<const char*>(data.data()), count - 1));
        case TiffType::Short: {
            auto values = decodeElements<unsigned short>(
                data, count, size, [big](const uint8_t* p) { return load16(p, big); });
            // For the tags not listed in isPromotedTag() the entry keeps the SHORT type and class.
            if (!isPromotedTag(tag)) return makeEntry(tag, type, count, std::move(values));
            // The type changes together with the class, because writeDirectoryEntry() chooses the
            // class to cast to by the type. A width read as SHORT 640 is therefore written back as
            // LONG 640.
            return makeEntry(tag, TiffType::Long, count,
                             std::vector<unsigned int>(values.begin(), values.end()));
        }
        case TiffType::SShort:
            return makeEntry(tag, type, count,
                             decodeElements<short>(data, count, size, [big](const uint8_t* p) {
                                 // The cast keeps the bit pattern, so 0xFFFE becomes -2.
                                 return static_cast<short>(load16(p, big));
                             }));
        case TiffType::Long:
            return makeEntry(tag, type, count,
                             decodeElements<unsigned int>(
                                 data, count, size, [big](const uint8_t* p) { return load32(p, big); }));
        case TiffType::SLong:
            return makeEntry(tag, type, count,
                             decodeElements<int>(data, count, size, [big](const uint8_t* p) {
                                 return static_cast<int>(load32(p, big));
                             }));
        case TiffType::Float:
            return makeEntry(tag, type, count,
                             decodeElements<float>(data, count, size, [big](const uint8_t* p) {
                                 return std::bit_cast<float>(load32(p, big));
                             }));
        case TiffType::Rational:
        case TiffType::SRational: {
            // Both rational types end up as one float per pair, and the original numerator and
            // denominator are not kept. The numerator comes first, the denominator four bytes
            // after it.
            const bool isSigned = type == TiffType::SRational;
            return makeEntry(tag, type, count,
                             decodeElements<float>(data, count, size, [big, isSigned](const uint8_t* p) {
                                 return rationalToFloat(load32(p, big), load32(p + 4, big), isSigned);
                             }));
        }
        case TiffType::Double:
            return makeEntry(tag, type, count,
                             decodeElements<double>(data, count, size, [big](const uint8_t* p) {
                                 return std::bit_cast<double>(load64(p, big));
                             }));
    }
    return nullptr;
}

// Appends one 12-byte record at entryPosition_ and, if the value does not fit in it, the value at
// dataPosition_. write() must have set both positions beforehand; this method moves them on for
// the next entry.
void TiffDirectory::writeDirectoryEntry(const TiffTagEntry& entry) {
    TiffIO& io = requireHandle();
    const bool big = io.bigEndian();
    const uint16_t type = entry.type();
    const uint32_t count = entry.count();
    const uint32_t size = tiffTypeSize(type);

    // The value in file order.
    std::vector<uint8_t> data;
    switch (type) {
        case TiffType::Byte: {
            // Single bytes have no byte order, so they are copied without encodeElements().
            auto values = elementsOf<unsigned char>(entry);
            data.assign(values.begin(), values.end());
            break;
        }
        case TiffType::SByte:
        case TiffType::Undefined: {
            auto values = elementsOf<char>(entry);
            data.assign(values.begin(), values.end());
            break;
        }
        case TiffType::Ascii: {
            auto* text = dynamic_cast<const TiffTagEntryT<std::string>*>(&entry);
            // The count must include the terminator that the string leaves out: "abc" needs a
            // count of 4.
            if (!text || count == 0 || text->value().size() != count - 1) throwMismatch(entry);
            data.assign(text->value().begin(), text->value().end());
            data.push_back(0);
            break;
        }
        case TiffType::Short:
            encodeElements(data, elementsOf<unsigned short>(entry), size,
                           [big](uint8_t* p, unsigned short v) { store16(p, v, big); });
            break;
        case TiffType::SShort:
            encodeElements(data, elementsOf<short>(entry), size, [big](uint8_t* p, short v) {
                store16(p, static_cast<uint16_t>(v), big);
            });
            break;
        case TiffType::Long:
            encodeElements(data, elementsOf<unsigned int>(entry), size,
                           [big](uint8_t* p, unsigned int v) { store32(p, v, big); });
            break;
        case TiffType::SLong:
            encodeElements(data, elementsOf<int>(entry), size, [big](uint8_t* p, int v) {
                store32(p, static_cast<uint32_t>(v), big);
            });
            break;
        case TiffType::Float:
            encodeElements(data, elementsOf<float>(entry), size, [big](uint8_t* p, float v) {
                store32(p, std::bit_cast<uint32_t>(v), big);
            });
            break;
        case TiffType::Double:
            encodeElements(data, elementsOf<double>(entry), size, [big](uint8_t* p, double v) {
                store64(p, std::bit_cast<uint64_t>(v), big);
            });
            break;
        case TiffType::Rational:
            encodeElements(data, elementsOf<float>(entry), size, [big](uint8_t* p, float v) {
                uint32_t numerator = 0, denominator = 0;
                // The entry knows only the quotient, so a new pair is derived: one read as 144/2
                // is just 72 here, and the pair written need not be the one read.
                RationalFromDouble(v, numerator, denominator, kTiffRationalTolerance);
                store32(p, numerator, big);
                store32(p + 4, denominator, big);
            });
            break;
        case TiffType::SRational:
            encodeElements(data, elementsOf<float>(entry), size, [big](uint8_t* p, float v) {
                uint32_t numerator = 0, denominator = 0;
                // The pair is worked out for the magnitude, since the outputs are unsigned.
                RationalFromDouble(v < 0 ? -double{v} : double{v}, numerator, denominator,
                                   kTiffRationalTolerance);
                // Unsigned negation yields the two's complement pattern that rationalToFloat()
                // reads back: a numerator of 1 becomes 0xFFFFFFFF, which is -1 as a signed value.
                // The denominator stays positive.
                if (v < 0) numerator = 0u - numerator;
                store32(p, numerator, big);
                store32(p + 4, denominator, big);
            });
            break;
        default: break;  // unknown type: the value field stays 0
    }

    // Tag (2 bytes), type (2), count (4), value or offset (4). Starting from zeros pads an inline
    // value shorter than four bytes.
    uint8_t record[12] = {};
    store16(record, static_cast<uint16_t>(entry.tag()), big);
    store16(record + 2, type, big);
    store32(record + 4, count, big);
    if (tiffTypeKnown(type)) {
        if (tiffValueInline(type, count)) {
            // The bytes are already in file order and go to the start of the field, as the reader
            // expects. An empty vector may have a null data(), which memcpy must not be given.
            if (!data.empty()) std::memcpy(record + 8, data.data(), data.size());
        } else {
            // The value's position has to fit the record's 32-bit offset field.
            if (dataPosition_ + data.size() > UINT32_MAX)
                throwTiffError(TiffError::kGeneral, "%s: TIFF data beyond 4 GB cannot be written",
                               io.name().c_str());
            if (io.seek(dataPosition_) != dataPosition_ ||
                io.writeUpTo(data.data(), data.size()) != data.size())
                throwTiffError(TiffError::kGeneral, "%s: Write error at offset %llu",
                               io.name().c_str(), static_cast<unsigned long long>(dataPosition_));
            store32(record + 8, static_cast<uint32_t>(dataPosition_), big);
            // The next out-of-line value goes to the new end of the data. The handle is left
            // there, which is why the record below is preceded by its own seek.
            dataPosition_ = io.seek(0, 2);
        }
    }
    if (io.seek(entryPosition_) != entryPosition_ || io.writeUpTo(record, 12) != 12)
        throwTiffError(TiffError::kGeneral, "%s: Write error at offset %llu", io.name().c_str(),
                       static_cast<unsigned long long>(entryPosition_));
    // Moved on only after the record was written completely.
    entryPosition_ += 12;
}

}  // namespace brelka
