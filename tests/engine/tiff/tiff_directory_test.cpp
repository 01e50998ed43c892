/*
 * Checks how TIFF directories are built in memory, written to bytes and read back, in both byte
 * orders. Most tests create entries with entry(), then either write them through DirectoryWriter
 * or lay out raw bytes with TiffBytes, and parse the result through DirectoryReader. Writer tests
 * also look at the exact bytes, while reader tests compare the text from printed(), since it shows
 * tag, type, count and value at once. The later tests feed in loops, oversized values, truncations
 * and bit flips, where the reader has to drop the entry, stop early or throw TiffError.
 */
#include "engine/tiff/tiff_directory.h"
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_io.h"
#include "engine/tiff/tiff_tags.h"
#include "engine/tiff/tiff_types.h"
#include "engine/tiff/support/tiff_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

namespace brelka {
namespace {

using tifftest::TiffBytes;

// T selects the entry class, so it must match what the field type and count call for. Scalars name
// T explicitly, because a bare 200 would deduce int and build TiffTagEntryT<int> instead of the
// unsigned char class; vectors and std::string values deduce correctly.
template <typename T>
std::unique_ptr<TiffTagEntry> entry(uint32_t tag, uint16_t type, uint32_t count, T value) {
    return std::make_unique<TiffTagEntryT<T>>(tag, type, count, std::move(value));
}

// Gives text such as {256,4,1,(640)}: tag, type, count, value. A null entry becomes "none", so
// comparing a missing tag fails with a readable message instead of dereferencing null. The text
// does not name the C++ class of the entry, which is why some tests add a typeid or dynamic_cast
// check.
std::string printed(const TiffTagEntry* e) {
    if (!e) return "none";
    std::ostringstream out;
    e->print(out);
    return out.str();
}

// Joins the entries in the order of entries(). The expected strings in the tests rely on that
// being ascending tag order, whatever order the tags were set in.
std::string printedAll(const TiffDirectory& dir) {
    std::string text;
    for (const auto& [tag, e] : dir.entries()) text += printed(e.get());
    return text;
}

// Assembles four bytes in the given byte order: 00 00 00 08 is 8 when big is true, 08 00 00 00 is
// 8 when it is false. Nothing checks the range, so the caller must make sure that at + 4 does not
// pass the end.
uint32_t load32(const std::vector<uint8_t>& bytes, size_t at, bool big) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{bytes[at + i]} << (big ? 24 - 8 * i : 8 * i);
    return v;
}

// The caller must keep at + n within the vector, as the iterators are not checked.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t at, size_t n) {
    return std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + n);
}

// A directory being built on a memory handle, written on finish().
struct DirectoryWriter {
    // The members depend on each other in declaration order: the handle is opened on block and dir
    // keeps a raw pointer to the handle. Reordering the fields would change the initialisation
    // order and break this, and destruction in reverse order lets dir go first.
    explicit DirectoryWriter(bool big, size_t capacity = 1 << 16)
        : block(capacity), handle(tifftest::writeHandle(block, big)),
          dir(std::make_unique<TiffDirectory>(handle.get(), 0, 0)) {}
    // The block has its full capacity until here, so it is cut to the written size after write();
    // without that, bytes.size() checks and truncation tests would see unused space at the end.
    // The caller gets a copy, and dir stays usable for checking offsets afterwards.
    std::vector<uint8_t> finish() {
        dir->write();
        block.resize(tifftest::writtenSize(*handle));
        return block;
    }
    std::vector<uint8_t> block;
    std::unique_ptr<TiffIO> handle;
    std::unique_ptr<TiffDirectory> dir;
};

// Reads the first directory of `bytes` (a structure made by DirectoryWriter or TiffBytes).
struct DirectoryReader {
    // The data is moved into the member first, because the handle has to be opened on memory that
    // lives as long as the reader. The directory offset comes from header bytes 4 to 7 in the
    // handle's byte order, so the data must hold at least 8 bytes.
    explicit DirectoryReader(std::vector<uint8_t> data) : bytes(std::move(data)) {
        handle = tifftest::readHandle(bytes);
        dir = std::make_unique<TiffDirectory>(handle.get(), 0,
                                              load32(bytes, 4, handle->bigEndian()), 0);
    }
    // Kept apart from the constructor so that a test can change handle flags before parsing, or
    // look at what remains in dir after read() has thrown. Each call starts with an empty set of
    // visited offsets.
    void read() {
        TiffOffsetSet visited;
        dir->read(visited);
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<TiffIO> handle;
    std::unique_ptr<TiffDirectory> dir;
};

// One entry of every class for every field type, as the reader creates them.
std::vector<std::unique_ptr<TiffTagEntry>> everyFieldType() {
    // Tags ascend and do not repeat, so the number of entries here equals the number stored in a
    // directory. Sizes fall on both sides of the four-byte value field: three bytes fit in it,
    // seven have to go elsewhere in the file.
    std::vector<std::unique_ptr<TiffTagEntry>> e;
    e.push_back(entry<unsigned char>(1000, TiffType::Byte, 1, 200));
    e.push_back(entry(1001, TiffType::Byte, 3, std::vector<unsigned char>{1, 2, 255}));
    e.push_back(entry(1002, TiffType::Byte, 7, std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7}));
    // ASCII counts include the terminating zero, which the string value itself leaves out: "abc"
    // has count 4 and "Hello TIFF!" with its 11 characters has count 12.
    e.push_back(entry(1003, TiffType::Ascii, 4, std::string("abc")));
    e.push_back(entry(1004, TiffType::Ascii, 12, std::string("Hello TIFF!")));
    e.push_back(entry<unsigned short>(1005, TiffType::Short, 1, 65535));
    e.push_back(entry(1006, TiffType::Short, 2, std::vector<unsigned short>{1, 2}));
    e.push_back(entry(1007, TiffType::Short, 5, std::vector<unsigned short>{1, 300, 65535, 0, 7}));
    e.push_back(entry<unsigned int>(1008, TiffType::Long, 1, 0xDEADBEEF));
    e.push_back(entry(1009, TiffType::Long, 3, std::vector<unsigned int>{0, 1, 4294967295u}));
    e.push_back(entry<float>(1010, TiffType::Rational, 1, 72.0f));
    e.push_back(entry(1011, TiffType::Rational, 3, std::vector<float>{0.5f, 2.75f, 0.0f}));
    e.push_back(entry<char>(1012, TiffType::SByte, 1, static_cast<char>(-5)));
    e.push_back(entry(1013, TiffType::SByte, 5, std::vector<char>{-128, -1, 0, 1, 127}));
    e.push_back(entry<char>(1014, TiffType::Undefined, 1, 'x'));
    e.push_back(entry(1015, TiffType::Undefined, 4, std::vector<char>{'0', '2', '3', '0'}));
    e.push_back(entry<short>(1016, TiffType::SShort, 1, -2));
    e.push_back(entry(1017, TiffType::SShort, 3, std::vector<short>{-32768, 0, 32767}));
    e.push_back(entry<int>(1018, TiffType::SLong, 1, -123456));
    e.push_back(entry(1019, TiffType::SLong, 2, std::vector<int>{-1, 2147483647}));
    e.push_back(entry<float>(1020, TiffType::SRational, 1, -0.5f));
    e.push_back(entry(1021, TiffType::SRational, 2, std::vector<float>{-2.25f, 3.0f}));
    e.push_back(entry<float>(1022, TiffType::Float, 1, 1.5f));
    e.push_back(entry(1023, TiffType::Float, 3, std::vector<float>{-1e30f, 0.1f, 3.25f}));
    e.push_back(entry<double>(1024, TiffType::Double, 1, 3.141592653589793));
    e.push_back(entry(1025, TiffType::Double, 2, std::vector<double>{-1e300, 0.125}));
    // Count 0 gives the vector class, also for types that never live in the value field.
    e.push_back(entry(1026, TiffType::Long, 0, std::vector<unsigned int>{}));
    e.push_back(entry(1027, TiffType::Rational, 0, std::vector<float>{}));
    e.push_back(entry(1028, TiffType::Double, 0, std::vector<double>{}));
    e.push_back(entry(1029, TiffType::Byte, 0, std::vector<unsigned char>{}));
    return e;
}

// The parameter is the byte order: true for big-endian, false for little-endian.
class TiffDirectoryByteOrderTest : public ::testing::TestWithParam<bool> {};

// The expected entries are built afresh for comparison and looked up by tag. Equal sizes rule out
// extra entries, and the loop then finds any that were lost or changed.
TEST_P(TiffDirectoryByteOrderTest, EveryFieldTypeSurvivesARoundTrip) {
    const bool big = GetParam();
    DirectoryWriter writer(big);
    for (const auto& e : everyFieldType()) writer.dir->setTag(*e);
    DirectoryReader reader(writer.finish());
    reader.read();

    ASSERT_EQ(reader.dir->entries().size(), everyFieldType().size());
    for (const auto& e : everyFieldType()) {
        const TiffTagEntry* got = reader.dir->findTag(e->tag());
        // Compared before the null check on purpose: printed() accepts null, so a lost entry is
        // reported together with the text that was expected.
        EXPECT_EQ(printed(got), printed(e.get()));
        ASSERT_NE(got, nullptr);
        // Compares the dynamic classes, because a scalar and a one-element vector could carry the
        // same tag, type and count.
        EXPECT_EQ(typeid(*got), typeid(*e)) << printed(e.get());
    }
    // Values that printing rounds are compared exactly.
    auto* pi = dynamic_cast<const TiffTagEntryT<double>*>(reader.dir->findTag(1024));
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->value(), 3.141592653589793);
    auto* floats = dynamic_cast<const TiffTagEntryT<std::vector<float>>*>(reader.dir->findTag(1023));
    ASSERT_NE(floats, nullptr);
    EXPECT_EQ(floats->value()[1], 0.1f);
}

// A value shorter than four bytes must occupy the first bytes of the value field, with zeros after
// it. Writing it as a 32-bit number instead would put a big-endian SHORT into the last two bytes,
// where a reader would not look for it.
TEST_P(TiffDirectoryByteOrderTest, InlineValuesAreLeftJustifiedInFileOrder) {
    const bool big = GetParam();
    DirectoryWriter writer(big);
    writer.dir->setTag(*entry(1, TiffType::Ascii, 4, std::string("abc")));
    writer.dir->setTag(*entry<unsigned char>(2, TiffType::Byte, 1, 5));
    writer.dir->setTag(*entry(3, TiffType::Short, 2, std::vector<unsigned short>{1, 2}));
    writer.dir->setTag(*entry<unsigned short>(4, TiffType::Short, 1, 0x1234));
    writer.dir->setTag(*entry<float>(5, TiffType::Float, 1, 1.5f));
    const std::vector<uint8_t> bytes = writer.finish();
    const size_t p = 8;  // directly after the header
    EXPECT_EQ(load32(bytes, 4, big), p);
    // A directory is a 2-byte count followed by 12-byte entries: tag (2), type (2), count (4),
    // value (4). The value field of entry 1 therefore starts at 8 + 2 + 12 + 8 = 30.
    auto valueField = [&](size_t i) { return slice(bytes, p + 2 + 12 * i + 8, 4); };
    using B = std::vector<uint8_t>;
    EXPECT_EQ(valueField(0), (B{'a', 'b', 'c', 0}));
    EXPECT_EQ(valueField(1), (B{5, 0, 0, 0}));
    EXPECT_EQ(valueField(2), big ? (B{0, 1, 0, 2}) : (B{1, 0, 2, 0}));
    // The SHORT 0x1234 is swapped within its own two bytes only; the two padding bytes stay behind
    // it in both orders.
    EXPECT_EQ(valueField(3), big ? (B{0x12, 0x34, 0, 0}) : (B{0x34, 0x12, 0, 0}));
    // 1.5f has the bit pattern 0x3FC00000, and a four-byte float fills the field, so here the
    // whole field is reversed between the two orders.
    EXPECT_EQ(valueField(4), big ? (B{0x3F, 0xC0, 0, 0}) : (B{0, 0, 0xC0, 0x3F}));
    // Tag, type and count in file order too.
    EXPECT_EQ(slice(bytes, p + 2, 8), big ? (B{0, 1, 0, 2, 0, 0, 0, 4}) : (B{1, 0, 2, 0, 4, 0, 0, 0}));
}

// With three entries the directory takes 2 + 36 + 4 = 42 bytes from offset 8, so the first value
// lies at 50.
TEST_P(TiffDirectoryByteOrderTest, WrittenLayoutPlacesValuesBehindTheDirectory) {
    const bool big = GetParam();
    DirectoryWriter writer(big);
    writer.dir->setTag(*entry<unsigned int>(TiffTag::ImageWidth, TiffType::Long, 1, 640));
    const std::string text = "twenty characters!!!";
    writer.dir->setTag(*entry(TiffTag::ImageDescription, TiffType::Ascii, 21, text));
    writer.dir->setTag(*entry(9, TiffType::Ascii, 5, std::string("abcd")));
    const std::vector<uint8_t> bytes = writer.finish();
    const size_t p = 8;
    EXPECT_EQ(writer.dir->offset(), p);
    // The count is a 16-bit number, so its low byte comes second in a big-endian file and first in
    // a little-endian one.
    EXPECT_EQ(bytes[p + (big ? 1 : 0)], 3);  // entry count
    EXPECT_EQ(load32(bytes, p + 2 + 36, big), 0u);  // next link, 0 at the end of the chain
    // Values follow the directory back to back in ascending tag order: 9, then 270.
    const size_t data = p + 2 + 36 + 4;
    // Tag 9 was set last but is entry 0 in the file, since entries are written sorted by tag.
    EXPECT_EQ(load32(bytes, p + 2 + 8, big), data);
    EXPECT_EQ(std::string(bytes.begin() + data, bytes.begin() + data + 5), std::string("abcd\0", 5));
    // Tag 270 is the third entry, 24 bytes into the list. Its text starts at 55, an odd offset:
    // values are packed without padding.
    EXPECT_EQ(load32(bytes, p + 2 + 24 + 8, big), data + 5);
    EXPECT_EQ(std::string(bytes.begin() + data + 5, bytes.begin() + data + 26), text + '\0');
    EXPECT_EQ(bytes.size(), data + 26);
}

// The reader and these checks see a rational as two 32-bit numbers, numerator then denominator.
// The float has to be turned into a fraction on writing, and the chosen values have one that is
// exact, except for 4e10.
TEST_P(TiffDirectoryByteOrderTest, RationalsAreWrittenAsExactFractions) {
    const bool big = GetParam();
    DirectoryWriter writer(big);
    writer.dir->setTag(*entry<float>(1, TiffType::Rational, 1, 72.0f));
    writer.dir->setTag(*entry<float>(2, TiffType::SRational, 1, -0.5f));
    writer.dir->setTag(*entry(3, TiffType::Rational, 2, std::vector<float>{0.25f, 4e10f}));
    const std::vector<uint8_t> bytes = writer.finish();
    // Each fraction takes 8 bytes, so tag 1 lies at 50, tag 2 at 58 and the two values of tag 3 at
    // 66 and 74.
    const size_t data = 8 + 2 + 36 + 4;
    EXPECT_EQ(load32(bytes, data, big), 72u);
    EXPECT_EQ(load32(bytes, data + 4, big), 1u);
    EXPECT_EQ(load32(bytes, data + 8, big), 4294967295u);  // -1
    EXPECT_EQ(load32(bytes, data + 12, big), 2u);
    EXPECT_EQ(load32(bytes, data + 16, big), 1u);
    EXPECT_EQ(load32(bytes, data + 20, big), 4u);
    // 4e10 does not fit an unsigned 32-bit numerator and is clamped to 4294967295/1 rather than
    // refused.
    EXPECT_EQ(load32(bytes, data + 24, big), 4294967295u);
    EXPECT_EQ(load32(bytes, data + 28, big), 1u);
    // The entry keeps its own value.
    auto* half = dynamic_cast<const TiffTagEntryT<float>*>(writer.dir->findTag(2));
    EXPECT_EQ(half->value(), -0.5f);
}

TEST_P(TiffDirectoryByteOrderTest, RawValuesDecodeByTheReaderRules) {
    const bool big = GetParam();
    TiffBytes b(big);
    b.header(8);
    // Seven entries put the first byte behind the directory at 8 + 2 + 84 + 4 = 98. The four
    // rationals of tag 20 fill 32 bytes, so the signed one of tag 21 follows at 130. Adding an
    // entry to the list means changing the 7 here.
    const uint32_t values = 8 + 2 + 12 * 7 + 4;
    b.directory({
        {TiffTag::ImageWidth, TiffType::Short, 1, b.inlineShort(640)},  // widened to LONG
        {TiffTag::Orientation, TiffType::Short, 1, b.inlineShort(6)},   // stays SHORT
        {20, TiffType::Rational, 4, values},
        {21, TiffType::SRational, 1, values + 32},
        {22, TiffType::Ascii, 4, big ? 0x61006200u : 0x00620061u},  // "a\0b" + last byte dropped
        {23, 99, 1, 5},                                              // unknown type: no entry
        {24, TiffType::Ascii, 0, 0},                                 // empty ASCII: no entry
    });
    // Read in pairs as 0/5, 5/0, 4294967295/1 and 3/4. The zero denominator has to give 0 rather
    // than infinity, and 4294967295 rounds to 4294967296 because a float cannot hold it.
    for (uint32_t v : {0u, 5u, 5u, 0u, 4294967295u, 1u, 3u, 4u}) b.put32(v);
    b.put32(static_cast<uint32_t>(-1));
    b.put32(2);
    DirectoryReader reader(b.data());
    reader.read();
    EXPECT_EQ(printed(reader.dir->findTag(256)), "{256,4,1,(640)}");
    // The class matters as well as the printed type: imageWidth() throws when the entry holds an
    // unsigned short, so widening in the reader is what lets files with a SHORT width work.
    EXPECT_NE(dynamic_cast<const TiffTagEntryT<unsigned int>*>(reader.dir->findTag(256)), nullptr);
    EXPECT_EQ(printed(reader.dir->findTag(274)), "{274,3,1,(6)}");
    auto* rationals = dynamic_cast<const TiffTagEntryT<std::vector<float>>*>(reader.dir->findTag(20));
    ASSERT_NE(rationals, nullptr);
    EXPECT_EQ(rationals->value(), (std::vector<float>{0.0f, 0.0f, 4294967296.0f, 0.75f}));
    EXPECT_EQ(printed(reader.dir->findTag(21)), "{21,10,1,(-0.5)}");
    auto* text = dynamic_cast<const TiffTagEntryT<std::string>*>(reader.dir->findTag(22));
    ASSERT_NE(text, nullptr);
    // The length is given explicitly because the literal would otherwise end at its embedded zero.
    // That zero belongs to the value; only the fourth and last byte is removed as the terminator.
    EXPECT_EQ(text->value(), std::string("a\0b", 3));
    EXPECT_FALSE(reader.dir->hasTag(23));
    EXPECT_FALSE(reader.dir->hasTag(24));
}

// The lambda turns the parameter into a readable suffix, so a failing test names its byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, TiffDirectoryByteOrderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST(TiffDirectoryWriteTest, UnwritableValuesAndMismatchedEntriesAreRefused) {
    // An unsigned rational cannot hold -1, and 1e-10 as 1/n would need n = 10000000000, above the
    // 32-bit maximum. Both are refused, in contrast to 4e10, which is clamped.
    for (float bad : {-1.0f, 1e-10f}) {
        DirectoryWriter writer(false);
        writer.dir->setTag(*entry<float>(1, TiffType::Rational, 1, bad));
        try {
            writer.dir->write();
            ADD_FAILURE() << bad;
        } catch (const TiffError& e) {
            EXPECT_EQ(e.code(), TiffError::kDirectory);
        }
    }
    // An entry whose class or vector size disagrees with its type and count.
    const std::function<std::unique_ptr<TiffTagEntry>()> mismatches[] = {
        [] { return entry(1, TiffType::Short, 3, std::vector<unsigned short>{1, 2}); },
        [] { return entry<unsigned int>(1, TiffType::Short, 1, 5); },
        [] { return entry(1, TiffType::Ascii, 2, std::string("long text")); },
        [] { return entry(1, TiffType::Ascii, 0, std::string()); },
    };
    // setTag() accepts these entries as they are; the check against type and count happens in
    // write(). The cases are two values under a count of 3, an unsigned int under SHORT, nine
    // characters under a count of 2, and ASCII with count 0. Other types may have count 0, as
    // everyFieldType() shows.
    for (const auto& make : mismatches) {
        DirectoryWriter writer(false);
        writer.dir->setTag(*make());
        EXPECT_THROW(writer.dir->write(), TiffError);
    }
}

// Type 13 is not one the directory can encode, so tag, type and count are kept while the value
// 0x12345678 is replaced by 0. The file is then just the header and a one-entry directory of 2 +
// 12 + 4 = 18 bytes, and reading it back drops the entry.
TEST(TiffDirectoryWriteTest, UnknownTypeIsWrittenWithAZeroValueField) {
    DirectoryWriter writer(false);
    writer.dir->setTag(*entry<unsigned int>(7, 13, 1, 0x12345678));
    const std::vector<uint8_t> bytes = writer.finish();
    EXPECT_EQ(bytes.size(), 8u + 18u);
    EXPECT_EQ(load32(bytes, 8 + 2 + 4, false), 1u);
    EXPECT_EQ(load32(bytes, 8 + 2 + 8, false), 0u);
    DirectoryReader reader(bytes);
    reader.read();
    EXPECT_TRUE(reader.dir->entries().empty());
}

// The header (8), the directory (18) and the text (30) need 56 bytes, but the block has 40. The
// failure must surface as a write error, distinct from the directory error for unwritable values.
TEST(TiffDirectoryWriteTest, TooSmallMemoryBlockFails) {
    DirectoryWriter writer(false, 40);
    writer.dir->setTag(*entry(1, TiffType::Ascii, 30, std::string(29, 'z')));
    try {
        writer.dir->write();
        ADD_FAILURE();
    } catch (const TiffError& e) {
        EXPECT_EQ(e.code(), TiffError::kWrite);
    }
}

// With no entries, write() succeeds but leaves just the 8-byte header. The offset stays 0, which
// marks the directory as not being in the file.
TEST(TiffDirectoryWriteTest, EmptyDirectoryIsNotWrittenOrLinked) {
    DirectoryWriter writer(false);
    const std::vector<uint8_t> bytes = writer.finish();
    EXPECT_EQ(bytes.size(), 8u);
    EXPECT_EQ(load32(bytes, 4, false), 0u);
    EXPECT_EQ(writer.dir->offset(), 0u);
}

TEST(TiffDirectoryWriteTest, SubDirectoriesAreWrittenFirstAndPointedTo) {
    for (bool big : {false, true}) {
        DirectoryWriter writer(big);
        TiffDirectory& top = *writer.dir;
        top.setTag(*entry<unsigned int>(TiffTag::ImageWidth, TiffType::Long, 1, 8));
        // Setting a pointer tag also creates its subdirectories, one for each value, so they can
        // be filled right away. The zeros are placeholders that write() replaces with the real
        // offsets.
        top.setTag(*entry<unsigned int>(TiffTag::ExifIFD, TiffType::Long, 1, 0));
        top.setTag(*entry(TiffTag::SubIFDs, TiffType::Long, 2, std::vector<unsigned int>{0, 0}));
        ASSERT_EQ(top.subDirectoryCount(TiffTag::SubIFDs), 2u);
        TiffDirectory* exif = top.subDirectory(TiffTag::ExifIFD, 0);
        ASSERT_NE(exif, nullptr);
        exif->setTag(*entry<unsigned short>(34855, TiffType::Short, 1, 400));
        exif->setTag(*entry<unsigned int>(TiffTag::InteroperabilityIFD, TiffType::Long, 1, 0));
        exif->subDirectory(TiffTag::InteroperabilityIFD, 0)
            ->setTag(*entry(1, TiffType::Ascii, 4, std::string("R98")));
        top.subDirectory(TiffTag::SubIFDs, 0)->setTag(*entry<unsigned int>(256, TiffType::Long, 1, 4));
        top.subDirectory(TiffTag::SubIFDs, 1)->setTag(*entry<unsigned int>(256, TiffType::Long, 1, 2));
        const std::vector<uint8_t> bytes = writer.finish();

        // Children lie before their parents; the header points at the top directory.
        EXPECT_LT(exif->offset(), top.offset());
        // The order follows from the pointers: a parent's value field needs the child's offset, so
        // the innermost directory is written first and the top one last.
        EXPECT_LT(exif->subDirectory(TiffTag::InteroperabilityIFD, 0)->offset(), exif->offset());
        EXPECT_EQ(load32(bytes, 4, big), top.offset());

        DirectoryReader reader(bytes);
        reader.read();
        const TiffDirectory* readExif = reader.dir->subDirectory(TiffTag::ExifIFD, 0);
        ASSERT_NE(readExif, nullptr);
        EXPECT_EQ(printed(readExif->findTag(34855)), "{34855,3,1,(400)}");
        const TiffDirectory* interop = readExif->subDirectory(TiffTag::InteroperabilityIFD, 0);
        ASSERT_NE(interop, nullptr);
        EXPECT_EQ(printed(interop->findTag(1)), "{1,2,4,(R98)}");
        EXPECT_EQ(interop->parentTag(), static_cast<int32_t>(TiffTag::InteroperabilityIFD));
        ASSERT_EQ(reader.dir->subDirectoryCount(TiffTag::SubIFDs), 2u);
        // The index of a subdirectory is its position within the pointer entry's values, and an
        // index past the end gives null, as checked below.
        EXPECT_EQ(reader.dir->subDirectory(TiffTag::SubIFDs, 1)->index(), 1);
        EXPECT_EQ(reader.dir->subDirectory(TiffTag::SubIFDs, 1)->imageWidth(), 2u);
        EXPECT_EQ(reader.dir->subDirectory(TiffTag::SubIFDs, 2), nullptr);
    }
}

TEST(TiffDirectoryTest, LookupsAndDefaults) {
    // Lookups, defaults and tag changes work without a file handle; reading and writing do not.
    TiffDirectory dir(nullptr, 0, 0);
    EXPECT_EQ(dir.findTag(278), nullptr);
    EXPECT_FALSE(dir.hasTag(278));
    // findTag() reports only what is stored, while findTagOrDefault() falls back to a default
    // where the tag has one. ImageWidth has none and stays null, which is why imageWidth() has to
    // throw while rowsPerStrip() can answer.
    EXPECT_EQ(printed(dir.findTagOrDefault(278)), "{278,4,1,(4294967295)}");
    EXPECT_EQ(printed(dir.findTagOrDefault(259)), "{259,3,1,(1)}");
    EXPECT_EQ(printed(dir.findTagOrDefault(296)), "{296,3,1,(2)}");
    EXPECT_EQ(dir.findTagOrDefault(256), nullptr);
    EXPECT_EQ(dir.rowsPerStrip(), 4294967295u);
    EXPECT_EQ(dir.samplesPerPixel(), 1);
    try {
        dir.imageWidth();
        ADD_FAILURE();
    } catch (const TiffError& e) {
        EXPECT_EQ(e.code(), TiffError::kTagNotFound);
        EXPECT_STREQ(e.what(), "Tag 256 not found.");
    }
    dir.setTag(*entry<unsigned short>(TiffTag::ImageWidth, TiffType::Short, 1, 5));
    // setTag() does not widen SHORT to LONG as the reader does, so the stored entry has the wrong
    // class for this getter even though the value 5 would fit.
    EXPECT_THROW(dir.imageWidth(), TiffError);  // wrong class
}

TEST(TiffDirectoryTest, SetTagStoresAClonesAndReplaces) {
    TiffDirectory dir(nullptr, 0, 0);
    TiffTagEntryT<std::string> mine(270, TiffType::Ascii, 4, "abc");
    dir.setTag(mine);
    // Changing the original afterwards must not reach the directory, which shows that setTag()
    // stored a copy.
    mine.setValue("xyz");
    EXPECT_EQ(printed(dir.findTag(270)), "{270,2,4,(abc)}");
    dir.setTag(*entry(270, TiffType::Ascii, 3, std::string("de")));
    EXPECT_EQ(dir.entries().size(), 1u);
    EXPECT_EQ(printed(dir.findTag(270)), "{270,2,3,(de)}");
    // The result tells whether there was an entry to remove, so a second call is harmless and
    // returns false.
    EXPECT_TRUE(dir.removeTag(270));
    EXPECT_FALSE(dir.removeTag(270));
    EXPECT_TRUE(dir.entries().empty());
}

TEST(TiffDirectoryTest, PointerEntriesOwnTheirSubDirectories) {
    std::vector<uint8_t> block(16);
    TiffIO handle(block.data(), 16, TiffOpenFlags::ReadOnly);
    TiffDirectory dir(&handle, 0, 0);
    // Three offsets create three subdirectory objects without reading them: 20 and 30 lie beyond
    // the 16-byte block and still cause no error here.
    dir.setTag(*entry(TiffTag::SubIFDs, TiffType::Long, 3, std::vector<unsigned int>{10, 20, 30}));
    ASSERT_EQ(dir.subDirectoryCount(TiffTag::SubIFDs), 3u);
    EXPECT_EQ(dir.subDirectory(TiffTag::SubIFDs, 2)->offset(), 30u);
    EXPECT_EQ(dir.subDirectory(TiffTag::SubIFDs, 2)->index(), 2);
    EXPECT_EQ(dir.subDirectory(TiffTag::SubIFDs, 3), nullptr);
    EXPECT_EQ(dir.subDirectory(TiffTag::ExifIFD, 0), nullptr);
    // Replacing a pointer entry discards the subdirectories of the old one, so pointers obtained
    // from subDirectory() must not be used after the tag is set again or removed.
    dir.setTag(*entry(TiffTag::SubIFDs, TiffType::Long, 0, std::vector<unsigned int>{}));
    EXPECT_EQ(dir.subDirectoryCount(TiffTag::SubIFDs), 0u);
    dir.setTag(*entry<unsigned int>(TiffTag::GPSIFD, TiffType::Long, 1, 40));
    EXPECT_EQ(dir.subDirectoryCount(TiffTag::GPSIFD), 1u);
    EXPECT_TRUE(dir.removeTag(TiffTag::GPSIFD));
    EXPECT_EQ(dir.subDirectory(TiffTag::GPSIFD, 0), nullptr);

    // A tile size marks the file as holding tiles.
    EXPECT_FALSE(handle.isTiled());
    // setTag() has an effect outside the directory here: it changes the state of the shared
    // handle, so this test needs a real handle rather than null.
    dir.setTag(*entry<unsigned int>(TiffTag::TileLength, TiffType::Long, 1, 16));
    EXPECT_TRUE(handle.isTiled());
    EXPECT_TRUE(dir.isTiled());
}

// Strip and tile locations describe where data lies in the source file and would be wrong in
// another one, so they are left out. Tags that exist only in the target, such as ImageLength here,
// are kept.
TEST(TiffDirectoryTest, CopyTagsSkipsStripDataAndFollowsSubDirectories) {
    TiffDirectory source(nullptr, 0, 0);
    source.setTag(*entry<unsigned int>(TiffTag::ImageWidth, TiffType::Long, 1, 10));
    source.setTag(*entry<unsigned int>(TiffTag::StripOffsets, TiffType::Long, 1, 8));
    source.setTag(*entry<unsigned int>(TiffTag::StripByteCounts, TiffType::Long, 1, 8));
    source.setTag(*entry<unsigned int>(TiffTag::TileOffsets, TiffType::Long, 1, 8));
    source.setTag(*entry<unsigned int>(TiffTag::TileByteCounts, TiffType::Long, 1, 8));
    source.setTag(*entry<unsigned int>(TiffTag::ExifIFD, TiffType::Long, 1, 100));
    source.subDirectory(TiffTag::ExifIFD, 0)->setTag(*entry<unsigned short>(34855, 3, 1, 800));

    TiffDirectory copy(nullptr, 0, 0);
    copy.setTag(*entry<unsigned int>(TiffTag::ImageLength, TiffType::Long, 1, 3));
    copy.copyTagsFrom(source);
    EXPECT_EQ(printedAll(copy), "{256,4,1,(10)}{257,4,1,(3)}{34665,4,1,(100)}");
    ASSERT_NE(copy.subDirectory(TiffTag::ExifIFD, 0), nullptr);
    // The subdirectory is a separate object with equal contents, so changing or destroying the
    // source does not affect the copy.
    EXPECT_NE(copy.subDirectory(TiffTag::ExifIFD, 0), source.subDirectory(TiffTag::ExifIFD, 0));
    EXPECT_EQ(printedAll(*copy.subDirectory(TiffTag::ExifIFD, 0)), "{34855,3,1,(800)}");

    // Copying into oneself changes nothing; into one's own parent or child is refused.
    copy.copyTagsFrom(copy);
    EXPECT_EQ(copy.entries().size(), 3u);
    EXPECT_THROW(copy.copyTagsFrom(*copy.subDirectory(TiffTag::ExifIFD, 0)), TiffError);
    EXPECT_THROW(copy.subDirectory(TiffTag::ExifIFD, 0)->copyTagsFrom(copy), TiffError);
}

TEST(TiffDirectoryTest, WithoutAFileReadingAndWritingFail) {
    TiffDirectory dir(nullptr, 0, 8, 0);
    TiffOffsetSet visited;
    EXPECT_THROW(dir.read(visited), TiffError);
    // An entry is needed to reach the failure, since an empty directory is left unwritten.
    dir.setTag(*entry<unsigned int>(1, TiffType::Long, 1, 1));
    EXPECT_THROW(dir.write(), TiffError);
}

// --- reading directories from raw bytes -------------------------------------------------

std::vector<TiffRawEntry> numberedEntries(size_t n) {
    // Gives tags 1 to n with values 0 to n - 1. A single LONG sits inside the entry, so no value
    // data has to follow the directory. Tags are 16 bits wide, so n must not exceed 65535.
    std::vector<TiffRawEntry> entries;
    for (size_t i = 0; i < n; ++i)
        entries.push_back({static_cast<uint16_t>(1 + i), TiffType::Long, 1, static_cast<uint32_t>(i)});
    return entries;
}

// The limit is inclusive: 256 entries pass and 257 fail. Both directories are complete in the
// data, so the refusal comes from the count and not from running out of bytes.
TEST(TiffDirectoryReadTest, AtMost256EntriesAreAccepted) {
    TiffBytes ok(false);
    ok.header(8);
    ok.directory(numberedEntries(256));
    DirectoryReader reader(ok.data());
    reader.read();
    EXPECT_EQ(reader.dir->entries().size(), 256u);

    TiffBytes tooMany(false);
    tooMany.header(8);
    tooMany.directory(numberedEntries(257));
    DirectoryReader refused(tooMany.data());
    try {
        refused.read();
        ADD_FAILURE();
    } catch (const TiffError& e) {
        EXPECT_EQ(e.code(), TiffError::kDirectory);
        EXPECT_STREQ(e.what(), "Too large number of directory entries.");
    }
}

TEST(TiffDirectoryReadTest, TruncatedEntriesFailAndMissingNextLinkEndsTheChain) {
    TiffBytes b(true);
    b.header(8);
    // The next link 0x1234 points far beyond this 50-byte block. Reading still succeeds, because
    // read() just records the link in nextOffset() and does not follow it.
    b.directory(numberedEntries(3), 0x1234);
    std::vector<uint8_t> bytes = b.data();
    {
        DirectoryReader whole(bytes);
        whole.read();
        EXPECT_EQ(whole.dir->nextOffset(), 0x1234u);
    }
    {
        // Dropping the last four bytes removes exactly the next link. The entries are intact, so
        // this counts as the end of the chain instead of an error.
        DirectoryReader noLink(std::vector<uint8_t>(bytes.begin(), bytes.end() - 4));
        noLink.read();
        EXPECT_EQ(noLink.dir->entries().size(), 3u);
        EXPECT_EQ(noLink.dir->nextOffset(), 0u);
    }
    // The count field covers bytes 8 and 9 and the first entry bytes 10 to 21. Cutting at 9 splits
    // the count, at 10 leaves no entries, and at 20 ends inside the first entry.
    for (size_t cut : {9u, 10u, 20u}) {
        DirectoryReader cutShort(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        try {
            cutShort.read();
            ADD_FAILURE() << cut;
        } catch (const TiffError& e) {
            EXPECT_TRUE(e.code() == TiffError::kDirectory || e.code() == TiffError::kRead) << cut;
        }
    }
}

// One bad value must not cost the rest of the directory. The 1000000000 doubles would take
// 8000000000 bytes, more than 32 bits can count, so the size has to be checked without wrapping
// around.
TEST(TiffDirectoryReadTest, UnreadableValuesDropOnlyTheirEntry) {
    TiffBytes b(false);
    b.header(8);
    b.directory({{1, TiffType::Long, 1, 7},
                 {2, TiffType::Long, 4, 0xFFFFFF00u},  // beyond the block
                 {3, TiffType::Double, 1000000000, 8},   // far more than the block holds
                 {TiffTag::MakerNote, TiffType::Undefined, 6, 8},
                 {5, TiffType::Short, 1, 9}});
    DirectoryReader reader(b.data());
    reader.read();
    // The maker note points at offset 8, the directory itself, so its six bytes are the entry
    // count 5, tag 1 and type 4 as little-endian SHORTs: 5,0,1,0,4,0.
    EXPECT_EQ(printedAll(*reader.dir), "{1,4,1,(7)}{5,3,1,(9)}{37500,7,6,([5,0,1,0,4,0])}");
    EXPECT_EQ(reader.dir->makerNoteOffset(), 8u);
}

TEST(TiffDirectoryReadTest, MalformedExifPointersAreDropped) {
    // An Exif or GPS pointer must be a single LONG. Anything else is removed along with its
    // subdirectory, while ordinary tags beside it survive.
    for (const TiffRawEntry pointer : {TiffRawEntry{TiffTag::ExifIFD, TiffType::Short, 1, 8},
                                       TiffRawEntry{TiffTag::ExifIFD, TiffType::Long, 2, 8},
                                       TiffRawEntry{TiffTag::GPSIFD, TiffType::Short, 1, 8}}) {
        TiffBytes b(false);
        b.header(8);
        b.directory({{1, TiffType::Long, 1, 7}, pointer});
        DirectoryReader reader(b.data());
        reader.read();
        EXPECT_FALSE(reader.dir->hasTag(pointer.tag));
        EXPECT_EQ(reader.dir->subDirectoryCount(pointer.tag), 0u);
        EXPECT_TRUE(reader.dir->hasTag(1));
    }
}

TEST(TiffDirectoryReadTest, PointersBackToReadDirectoriesAreDropped) {
    // GPS pointing at its own parent, an Exif IFD whose interoperability pointer leads back
    // to the Exif IFD, and SubIFDs listing the parent among other values.
    TiffBytes b(false);
    b.header(8);
    // Three entries place the Exif directory at 50. It takes 18 bytes, so the two SubIFDs values
    // lie at 68 and the fresh directory at 76.
    const uint32_t exif = 8 + 2 + 3 * 12 + 4;
    b.directory({{TiffTag::SubIFDs, TiffType::Long, 2, exif + 2 + 12 + 4},
                 {TiffTag::ExifIFD, TiffType::Long, 1, exif},
                 {TiffTag::GPSIFD, TiffType::Long, 1, 8}});
    b.directory({{TiffTag::InteroperabilityIFD, TiffType::Long, 1, exif}});
    b.put32(exif + 2 + 12 + 4 + 8);  // SubIFDs values: a fresh directory, then the parent
    b.put32(8);
    b.directory({{1, TiffType::Long, 1, 1}});
    DirectoryReader reader(b.data());
    reader.read();
    EXPECT_FALSE(reader.dir->hasTag(TiffTag::GPSIFD));
    // One value leading back to the parent removes the whole SubIFDs entry, although its first
    // value points at a good directory.
    EXPECT_FALSE(reader.dir->hasTag(TiffTag::SubIFDs));
    ASSERT_NE(reader.dir->subDirectory(TiffTag::ExifIFD, 0), nullptr);
    EXPECT_FALSE(reader.dir->subDirectory(TiffTag::ExifIFD, 0)->hasTag(TiffTag::InteroperabilityIFD));
}

// The error passes out of read() from the nested directory, but what was decoded before it stays
// available: tag 1 in the parent and 33434 in the Exif directory. Tag 40000 comes after the
// offending Make tag and is not reached.
TEST(TiffDirectoryReadTest, ExifDirectoryWithABaselineTagAbortsTheRead) {
    TiffBytes b(false);
    b.header(8);
    const uint32_t exif = 8 + 2 + 2 * 12 + 4;
    b.directory({{1, TiffType::Long, 1, 5}, {TiffTag::ExifIFD, TiffType::Long, 1, exif}});
    b.directory({{33434, TiffType::Long, 1, 1}, {TiffTag::Make, TiffType::Ascii, 2, 'A'},
                 {40000, TiffType::Long, 1, 2}});
    DirectoryReader reader(b.data());
    EXPECT_THROW(reader.read(), TiffError);
    EXPECT_TRUE(reader.dir->hasTag(1));
    const TiffDirectory* sub = reader.dir->subDirectory(TiffTag::ExifIFD, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(printedAll(*sub), "{33434,4,1,(1)}");
}

TEST(TiffDirectoryReadTest, DeepSubDirectoryNestingStops) {
    // Each directory's SubIFDs points at the next one: far deeper than any real file.
    TiffBytes b(false);
    b.header(8);
    // One-entry directories of 18 bytes lie back to back at 8, 26, 44 and so on, so directory i
    // points at 8 + (i + 1) * 18. No offset repeats, which leaves the depth limit, not loop
    // detection, to end the descent.
    const uint32_t size = 2 + 12 + 4;
    for (uint32_t i = 0; i < 100; ++i) b.directory({{TiffTag::SubIFDs, TiffType::Long, 1, 8 + (i + 1) * size}});
    b.directory({});
    DirectoryReader reader(b.data());
    reader.read();
    int depth = 0;
    // Counts the top directory as well, hence kMaxDepth + 1. The chain of 101 directories has to
    // stay longer than that for the limit to be what is measured.
    for (const TiffDirectory* d = reader.dir.get(); d; d = d->subDirectory(TiffTag::SubIFDs, 0)) ++depth;
    EXPECT_EQ(depth, TiffDirectory::kMaxDepth + 1);
}

TEST(TiffDirectoryReadTest, ValuesReferencedManyTimesCannotExhaustMemory) {
    // 256 entries all pointing at the same 1 MiB value: decoding stops within a budget
    // proportional to the data instead of allocating 256 MiB.
    TiffBytes b(false);
    b.header(8);
    // The shared value starts at 8 + 2 + 3072 + 4 = 3086, and the block is later extended by 1 MiB
    // to contain it. Each entry is thus valid by itself, and just their sum is excessive.
    const uint32_t value = 8 + 2 + 256 * 12 + 4;
    std::vector<TiffRawEntry> entries;
    for (uint16_t i = 0; i < 256; ++i) entries.push_back({static_cast<uint16_t>(i + 1), TiffType::Byte, 1 << 20, value});
    b.directory(entries);
    b.data().resize(value + (1 << 20), 0x55);
    DirectoryReader reader(b.data());
    reader.read();
    // The bounds are loose on purpose of the check: some repeated use must still be decoded, but
    // well under the 256 entries. The exact budget is not fixed here.
    EXPECT_GT(reader.dir->entries().size(), 10u);
    EXPECT_LT(reader.dir->entries().size(), 100u);
}

// Chopping splits one large strip into several by rewriting the offsets, byte counts and rows per
// strip. The block ends long before the strip offset 1000, so this works from the tags without
// reading pixel data.
TEST(TiffDirectoryReadTest, SingleUncompressedStripIsChopped) {
    // 100 x 100 RGB, 8 bits: a scanline of 300 bytes, one strip of 30000 bytes.
    auto build = [](uint32_t width, uint32_t length, uint32_t bytesPerStrip) {
        TiffBytes b(false);
        b.header(8);
        b.directory({{TiffTag::ImageWidth, TiffType::Long, 1, width},
                     {TiffTag::ImageLength, TiffType::Long, 1, length},
                     {TiffTag::BitsPerSample, TiffType::Short, 1, 8},
                     {TiffTag::StripOffsets, TiffType::Long, 1, 1000},
                     {TiffTag::SamplesPerPixel, TiffType::Short, 1, 3},
                     {TiffTag::RowsPerStrip, TiffType::Short, 1, length},
                     {TiffTag::StripByteCounts, TiffType::Long, 1, bytesPerStrip}});
        return b.data();
    };
    DirectoryReader reader(build(100, 100, 30000));
    reader.read();
    // 27 rows of 300 bytes make 8100, and each offset grows by that amount from 1000. Three such
    // strips cover 81 rows, and the last holds the remaining 19 rows, 5700 bytes.
    EXPECT_EQ(printed(reader.dir->findTag(273)), "{273,4,4,([1000,9100,17200,25300])}");
    EXPECT_EQ(printed(reader.dir->findTag(279)), "{279,4,4,([8100,8100,8100,5700])}");
    EXPECT_EQ(printed(reader.dir->findTag(278)), "{278,4,1,(27)}");
    EXPECT_EQ(reader.dir->numberOfStrips(), 4u);

    DirectoryReader unchopped(build(100, 100, 30000));
    // Must be cleared before read(), since chopping takes place during the read.
    unchopped.handle->setFlag(TiffFlags::StripChop, false);
    unchopped.read();
    EXPECT_EQ(printed(unchopped.dir->findTag(273)), "{273,4,1,(1000)}");

    // A scanline of 9000 bytes gives one row per strip.
    DirectoryReader wide(build(3000, 3, 27000));
    wide.read();
    EXPECT_EQ(printed(wide.dir->findTag(279)), "{279,4,3,([9000,9000,9000])}");
    EXPECT_EQ(printed(wide.dir->findTag(278)), "{278,4,1,(1)}");

    // Zero width: nothing to chop by.
    DirectoryReader empty(build(0, 100, 30000));
    empty.read();
    EXPECT_EQ(printed(empty.dir->findTag(279)), "{279,4,1,(30000)}");
}

// --- malformed input -------------------------------------------------------------------

// A directory tree with values of every kind, Exif, interoperability, GPS and SubIFDs.
std::vector<uint8_t> richStructure(bool big) {
    // Pointer tags are set before their subdirectories are filled, because setting the tag is what
    // creates them. The size and strip tags give the geometry calls in readMalformed() something
    // to compute from.
    DirectoryWriter writer(big);
    TiffDirectory& top = *writer.dir;
    for (const auto& e : everyFieldType()) top.setTag(*e);
    top.setTag(*entry<unsigned int>(TiffTag::ImageWidth, TiffType::Long, 1, 100));
    top.setTag(*entry<unsigned int>(TiffTag::ImageLength, TiffType::Long, 1, 100));
    top.setTag(*entry<unsigned short>(TiffTag::BitsPerSample, TiffType::Short, 1, 8));
    top.setTag(*entry<unsigned int>(TiffTag::StripOffsets, TiffType::Long, 1, 8));
    top.setTag(*entry<unsigned int>(TiffTag::StripByteCounts, TiffType::Long, 1, 10000));
    top.setTag(*entry<unsigned int>(TiffTag::ExifIFD, TiffType::Long, 1, 0));
    top.setTag(*entry<unsigned int>(TiffTag::GPSIFD, TiffType::Long, 1, 0));
    top.setTag(*entry(TiffTag::SubIFDs, TiffType::Long, 2, std::vector<unsigned int>{0, 0}));
    TiffDirectory* exif = top.subDirectory(TiffTag::ExifIFD, 0);
    exif->setTag(*entry<float>(33434, TiffType::Rational, 1, 0.125f));
    exif->setTag(*entry(TiffTag::MakerNote, TiffType::Undefined, 9, std::vector<char>(9, 'N')));
    exif->setTag(*entry<unsigned int>(TiffTag::InteroperabilityIFD, TiffType::Long, 1, 0));
    exif->subDirectory(TiffTag::InteroperabilityIFD, 0)->setTag(*entry(1, 2, 4, std::string("R98")));
    top.subDirectory(TiffTag::GPSIFD, 0)->setTag(*entry(2, TiffType::Rational, 3, std::vector<float>{1, 2, 3}));
    for (int i = 0; i < 2; ++i)
        top.subDirectory(TiffTag::SubIFDs, i)->setTag(*entry(3, TiffType::Short, 3, std::vector<unsigned short>{1, 2, 3}));
    return writer.finish();
}

// Reads `bytes`; anything but a TiffError escaping is a failure.
void readMalformed(std::vector<uint8_t> bytes) {
    // DirectoryReader cannot be used here, as it loads header bytes 4 to 7 unconditionally.
    // Shorter inputs get the directory offset 0 instead, and the handle works on the local copy
    // for the length of the call.
    auto handle = tifftest::readHandle(bytes);
    const uint32_t first = bytes.size() >= 8 ? load32(bytes, 4, handle->bigEndian()) : 0;
    TiffDirectory dir(handle.get(), 0, first, 0);
    TiffOffsetSet visited;
    try {
        dir.read(visited);
        // Whatever was read can be printed and its geometry asked for.
        for (const auto& [tag, e] : dir.entries()) printed(e.get());
        try {
            // Results are ignored. The inner try is separate because missing or damaged tags make
            // these calls throw quite normally.
            dir.scanlineSize();
            dir.numberOfStrips();
        } catch (const TiffError&) {
        }
    } catch (const TiffError&) {
    }
}

TEST(TiffDirectoryMalformedTest, TruncationsAndBitFlipsNeverEscapeAsAnythingButTiffError) {
    for (bool big : {false, true}) {
        const std::vector<uint8_t> valid = richStructure(big);
        {
            // Proves that the undamaged structure reads down to the maker note. If it did not, the
            // damaged variants would stop early and test little.
            DirectoryReader check(valid);
            check.read();
            ASSERT_NE(check.dir->subDirectory(TiffTag::ExifIFD, 0), nullptr);
            ASSERT_TRUE(check.dir->subDirectory(TiffTag::ExifIFD, 0)->hasTag(TiffTag::MakerNote));
        }
        // Tries each proper prefix, starting with the empty block.
        for (size_t cut = 0; cut < valid.size(); ++cut)
            readMalformed(std::vector<uint8_t>(valid.begin(), valid.begin() + cut));
        uint32_t seed = 12345;
        // A linear congruential generator with a fixed seed; unsigned arithmetic wraps at 32 bits,
        // so the same inputs come up on each run and a failure can be repeated.
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
        for (int round = 0; round < 3000; ++round) {
            std::vector<uint8_t> bytes = valid;
            // The top four bits give 0 to 15, so 1 to 16 flips. Each round starts from a fresh
            // copy, so damage does not build up.
            const int flips = 1 + static_cast<int>(next() >> 28);
            for (int f = 0; f < flips; ++f) {
                // Low bits are shifted out before use because in a generator of this kind they
                // repeat with very short periods.
                const size_t at = (next() >> 8) % bytes.size();
                bytes[at] ^= static_cast<uint8_t>(1u << ((next() >> 4) & 7));
            }
            readMalformed(std::move(bytes));
        }
    }
}

TEST(TiffDirectoryMalformedTest, LoopLinkedDirectoriesEndClean) {
    // Every pointer tag of a directory pointing at that directory or at each other.
    for (bool big : {false, true}) {
        TiffBytes b(big);
        b.header(8);
        const uint32_t a = 8;
        // Four entries put the second directory at 8 + 2 + 48 + 4 = 62. The next links of both
        // directories lead back to 8 as well.
        const uint32_t second = a + 2 + 4 * 12 + 4;
        b.directory({{TiffTag::SubIFDs, TiffType::Long, 1, a},
                     {TiffTag::ExifIFD, TiffType::Long, 1, second},
                     {TiffTag::GPSIFD, TiffType::Long, 1, second},
                     {TiffTag::InteroperabilityIFD, TiffType::Long, 1, second}},
                    a);
        // The Exif IFD links back to itself and to its parent.
        b.directory({{TiffTag::GPSIFD, TiffType::Long, 1, a},
                     {TiffTag::InteroperabilityIFD, TiffType::Long, 1, second}},
                    a);
        DirectoryReader reader(b.data());
        EXPECT_NO_THROW(reader.read());
        EXPECT_FALSE(reader.dir->hasTag(TiffTag::SubIFDs));
        const TiffDirectory* exif = reader.dir->subDirectory(TiffTag::ExifIFD, 0);
        ASSERT_NE(exif, nullptr);
        EXPECT_TRUE(exif->entries().empty());
        // Exif and GPS share the directory at 62, and both pointers are kept. It ends up empty in
        // each case, because its own entries lead back to 8 or to itself and are dropped.
        EXPECT_TRUE(reader.dir->subDirectory(TiffTag::GPSIFD, 0)->entries().empty());
    }
}

}  // namespace
}  // namespace brelka
