/*
 * Drives TiffImageFile through opening, reading, writing and closing, both on files in a temporary
 * directory and on memory blocks. The early tests feed it small hand-built streams and check the
 * header, the mode letters and where a chain of directories ends. The writing tests add
 * directories, close the file, then inspect the bytes or read them back with a fresh
 * TiffImageFile; the close matters, because directories reach the stream there and not in the
 * destructor. The peer tests exchange files with tiffdump, tiffinfo and tiffcp in both directions,
 * using writeSourceImage to produce images and expectPixels to compare them. The last test pushes
 * truncated and bit-flipped copies through readEverything, where TiffError is the one accepted
 * failure.
 */
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_image.h"
#include "engine/tiff/tiff_image_file.h"
#include "engine/tiff/tiff_tags.h"
#include "engine/tiff/tiff_types.h"
#include "engine/tiff/support/tiff_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brelka {
namespace {

using Bytes = std::vector<uint8_t>;
using tifftest::TempDir;
using tifftest::TiffBytes;
using tifftest::captureError;
using tifftest::setLong;
using tifftest::setShort;
using tifftest::setText;

// Assembles the value byte by byte, so the result does not depend on the byte order of the host.
// The bytes 08 00 00 00 give 8 with big false, and 00 00 00 08 give 8 with big true. The index is
// not checked, so at + 3 must lie inside b.
uint32_t load32(const Bytes& b, size_t at, bool big) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{b[at + i]} << (big ? 24 - 8 * i : 8 * i);
    return v;
}

// Joins the printed entries in the iteration order of entries(), with nothing between them. Two
// entries come out as {256,4,1,(1)}{305,2,4,(app)}: tag, type, count and value, where the count of
// a text includes its terminating zero.
std::string printedEntries(const TiffDirectory& dir) {
    std::ostringstream out;
    for (const auto& [tag, e] : dir.entries()) e->print(out);
    return out.str();
}

// --- header and open modes ---------------------------------------------------------------

TEST(TiffImageFileTest, NewMemoryStreamsStartWithAHeader) {
    for (const auto& [mode, expected] :
         {std::pair<const char*, Bytes>{"w", {0x49, 0x49, 0x2A, 0, 0, 0, 0, 0}},
          std::pair<const char*, Bytes>{"wb", {0x4D, 0x4D, 0, 0x2A, 0, 0, 0, 0}}}) {
        // The filler is not zero on purpose: the expected headers end in four zero bytes, and a
        // zeroed block would hide it if those were not written.
        Bytes block(16, 0xEE);
        TiffImageFile file;
        file.openMemory(block.data(), 16, mode);
        // For "w" mode[1] is the terminating zero and selects little-endian; for "wb" it is the
        // letter b.
        EXPECT_EQ(file.byteOrder(), mode[1] ? TiffImageFile::kBigEndian : TiffImageFile::kLittleEndian);
        EXPECT_EQ(file.handle()->bigEndian(), mode[1] == 'b');
        EXPECT_EQ(file.directoryCount(), 0u);
        // Starts at a value no close could report, so the 8 below must come from close. Without
        // directories the stream is just the header.
        int32_t size = -1;
        file.close(&size);
        EXPECT_EQ(size, 8);
        EXPECT_EQ(Bytes(block.begin(), block.begin() + 8), expected) << mode;
        EXPECT_FALSE(file.isOpen());
    }
    // The header is written while opening, so the limit shows up right there: 8 bytes are just
    // enough and 7 already raise kWrite.
    Bytes tight(8);
    TiffImageFile fits;
    EXPECT_NO_THROW(fits.openMemory(tight.data(), 8, "w"));
    Bytes tooSmall(7);
    TiffImageFile refused;
    EXPECT_EQ(captureError([&] { refused.openMemory(tooSmall.data(), 7, "w"); }).code(), TiffError::kWrite);
}

TEST(TiffImageFileTest, HeaderProblemsNameTheFile) {
    TempDir tmp;
    struct Case {
        Bytes bytes;
        const char* message;
    };
    // Each case breaks one thing. The first has a good byte order mark but 43 in place of 42, the
    // second has 42 but no valid mark, and the last two end before the 8 header bytes are
    // complete. The messages end in a colon and a space because the path is appended.
    const Case cases[] = {
        {{'I', 'I', 43, 0, 8, 0, 0, 0}, "Not a TIFF file: "},
        {{'X', 'Y', 42, 0, 8, 0, 0, 0}, "Tiff magic number not found: "},
        {{'I', 'I', 42, 0, 8}, "Could not read TIFF header from file: "},
        {{}, "Could not read TIFF header from file: "},
    };
    for (const Case& c : cases) {
        const std::string path = tmp.file("bad.tif");
        tifftest::writeFileBytes(path, c.bytes);
        TiffImageFile file;
        const TiffError e = captureError([&] { file.open(path, "r"); });
        EXPECT_EQ(e.code(), TiffError::kHeader);
        EXPECT_EQ(std::string(e.what()), c.message + path);
        // Memory blocks have no name.
        Bytes copy = c.bytes;
        // The same message is expected with nothing after the colon. For the empty case the
        // pointer may be null, with a size of 0.
        TiffImageFile memory;
        EXPECT_STREQ(captureError([&] { memory.openMemory(copy.data(), static_cast<int32_t>(copy.size()), "r"); }).what(),
                     c.message);
    }
    TiffImageFile file;
    const TiffError missing = captureError([&] { file.open(tmp.file("none.tif"), "r"); });
    EXPECT_EQ(missing.code(), TiffError::kOpen);
    EXPECT_EQ(std::string(missing.what()), "Could not open file: " + tmp.file("none.tif"));
    // Reuses the object whose open just failed, so a failed open must leave it closed and ready
    // for another attempt.
    Bytes block(16);
    EXPECT_STREQ(captureError([&] { file.openMemory(block.data(), 16, "x"); }).what(),
                 "Invalid file mode specification: x");
}

TEST(TiffImageFileTest, AppendModeTreatsAnEmptyOrShortFileAsNew) {
    TempDir tmp;
    // Both contents are shorter than a header. The two old bytes must be replaced and not kept in
    // front, so the result has 8 bytes and not 10.
    for (const Bytes& start : {Bytes{}, Bytes{'I', 'I'}}) {
        const std::string path = tmp.file("a.tif");
        tifftest::writeFileBytes(path, start);
        TiffImageFile file;
        file.open(path, "a");
        file.close();
        EXPECT_EQ(tifftest::readFileBytes(path), (Bytes{0x49, 0x49, 0x2A, 0, 0, 0, 0, 0}));
    }
}

TEST(TiffImageFileTest, OptionLettersSetTheHandleFlags) {
    // A complete header whose first offset is 0, so the file opens with no directories and just
    // the flags are of interest.
    Bytes bytes = {'I', 'I', 42, 0, 0, 0, 0, 0};
    struct Case {
        const char* mode;
        uint32_t expected;
    };
    // Letters take effect from left to right and the last one wins: in "rcC" the c removes
    // StripChop and the C brings it back, and in "rLH" the H replaces the fill order chosen by L.
    const Case cases[] = {
        {"r", TiffFlags::FillOrderMsbFirst | TiffFlags::StripChop},
        {"rc", TiffFlags::FillOrderMsbFirst},
        {"rcC", TiffFlags::FillOrderMsbFirst | TiffFlags::StripChop},
        {"rL", TiffFlags::FillOrderLsbFirst | TiffFlags::StripChop},
        {"rLH", TiffFlags::FillOrderMsbFirst | TiffFlags::StripChop},
        {"rb", TiffFlags::FillOrderMsbFirst | TiffFlags::StripChop},  // b only for new files
        {"rM", TiffFlags::FillOrderMsbFirst | TiffFlags::StripChop},  // memory is never mapped
    };
    for (const Case& c : cases) {
        TiffImageFile file;
        file.openMemory(bytes.data(), 8, c.mode);
        // OwnBuffer is masked out here and checked on its own below. Since the rest is compared
        // for equality, an unexpected extra flag such as Mapped fails the case too.
        EXPECT_EQ(file.handle()->flags() & ~TiffFlags::OwnBuffer, c.expected) << c.mode;
        EXPECT_TRUE(file.handle()->hasFlag(TiffFlags::OwnBuffer));
    }
    TempDir tmp;
    tifftest::writeFileBytes(tmp.file("m.tif"), bytes);
    // The counterpart to the "rM" case above: the same letter on a real file does set Mapped.
    TiffImageFile mapped;
    mapped.open(tmp.file("m.tif"), "rMc");
    EXPECT_TRUE(mapped.handle()->hasFlag(TiffFlags::Mapped));
    TiffImageFile writer;
    Bytes block(64);
    writer.openMemory(block.data(), 64, "wc");
    EXPECT_FALSE(writer.handle()->hasFlag(TiffFlags::StripChop));
}

// --- directory chains -------------------------------------------------------------------

// A chain of directories each with one LONG entry (tag 1000 + i), optionally broken.
Bytes chainOf(size_t n, bool big, size_t brokenAt = SIZE_MAX) {
    // Without a broken directory each one takes 18 bytes: 2 for the count, 12 for the entry and 4
    // for the link. Three of them start at 8, 26 and 44, and tests below patch bytes at positions
    // derived from this layout.
    TiffBytes b(big);
    b.header(8);
    for (size_t i = 0; i < n; ++i) {
        // Computed before the directory is appended, so b.size() is still its own start. At i = 0
        // the size is 8 and the link becomes 26; the last directory gets 0, which ends the chain.
        const auto next = static_cast<uint32_t>(i + 1 < n ? b.size() + 18 : 0);
        if (i == brokenAt) {
            // More than 256 entries: only the count is looked at before the refusal.
            b.put16(257);
            b.data().resize(b.size() + 257 * 12, 0);
            b.put32(0);
            continue;
        }
        b.directory({{static_cast<uint16_t>(1000 + i), TiffType::Long, 1, static_cast<uint32_t>(i)}}, next);
    }
    return b.data();
}

TEST(TiffImageFileTest, DirectoryChainIsReadInOrder) {
    for (bool big : {false, true}) {
        Bytes bytes = chainOf(3, big);
        TiffImageFile file;
        file.openMemory(bytes.data(), static_cast<int32_t>(bytes.size()), "r");
        ASSERT_EQ(file.directoryCount(), 3u);
        for (uint16_t i = 0; i < 3; ++i) {
            ASSERT_NE(file.directory(i), nullptr);
            EXPECT_EQ(file.directory(i)->index(), i);
            EXPECT_TRUE(file.directory(i)->hasTag(1000 + i));
        }
        // An index one past the end yields a null pointer and not an exception.
        EXPECT_EQ(file.directory(3), nullptr);
        EXPECT_EQ(file.firstOffset(), 8u);
    }
}

TEST(TiffImageFileTest, BrokenDirectoryEndsTheChainQuietly) {
    // The second directory (at 26) claims 257 entries; the third must not be read.
    Bytes broken = chainOf(3, false);
    // The header plus the first directory, so this is the position of the second count field, 26.
    const size_t second = 8 + 18;
    // In little-endian order the bytes 01 01 read as 257. That many entries would need 3084 bytes,
    // while the whole stream has 62.
    broken[second] = 0x01;  // count 257
    broken[second + 1] = 0x01;
    TiffImageFile file;
    ASSERT_NO_THROW(file.openMemory(broken.data(), static_cast<int32_t>(broken.size()), "r"));
    // The refused directory still counts, but as an empty one, so the result is 2 and not 1. The
    // third is intact at 44 yet out of reach, because its link sits in the directory that was
    // given up.
    ASSERT_EQ(file.directoryCount(), 2u);
    EXPECT_TRUE(file.directory(0)->hasTag(1000));
    EXPECT_TRUE(file.directory(1)->entries().empty());
}

TEST(TiffImageFileTest, LoopingOrDanglingLinksEndTheChain) {
    struct Case {
        uint32_t link;  // next of the second directory
        size_t expected;
    };
    // Back to itself, back to the first, beyond the data.
    for (const Case& c : {Case{26, 2}, Case{8, 2}, Case{0x7FFFFFF0u, 2}}) {
        Bytes bytes = chainOf(2, false);
        TiffBytes patch(false);
        patch.data() = bytes;
        // The link follows the count and the single entry, 2 + 12 bytes into the directory at 26.
        // That is position 40, the last four bytes of the stream.
        patch.patch32(26 + 14, c.link);
        bytes = patch.data();
        TiffImageFile file;
        file.openMemory(bytes.data(), static_cast<int32_t>(bytes.size()), "r");
        EXPECT_EQ(file.directoryCount(), c.expected) << c.link;
    }
}

TEST(TiffImageFileTest, ExifDirectoryWithBaselineTagEndsTheChain) {
    TiffBytes b(false);
    b.header(8);
    // Layout of the stream: main directories at 8 and 26, the Exif directory at 44 and a third
    // main directory at 62. The offsets are worked out in advance and hold only while each
    // directory has one entry with an inline value.
    const uint32_t exif = 8 + 18 + 18;
    const uint32_t third = exif + 18;
    b.directory({{1000, TiffType::Long, 1, 0}}, 26);
    b.directory({{TiffTag::ExifIFD, TiffType::Long, 1, exif}}, third);
    // Make is the baseline tag that spoils the Exif directory. In little-endian order the value
    // 'A' lies inline as the letter followed by a zero, which makes a proper text of count 2.
    b.directory({{TiffTag::Make, TiffType::Ascii, 2, 'A'}});
    b.directory({{1002, TiffType::Long, 1, 2}});
    Bytes bytes = b.data();
    TiffImageFile file;
    file.openMemory(bytes.data(), static_cast<int32_t>(bytes.size()), "r");
    // The third directory is well formed and correctly linked, but it is not read once the Exif
    // directory of the second has been refused.
    EXPECT_EQ(file.directoryCount(), 2u);
}

// --- writing ------------------------------------------------------------------------------

TEST(TiffImageFileTest, ClosingAWriterLinksTheDirectories) {
    for (bool big : {false, true}) {
        Bytes block(4096);
        TiffImageFile file;
        file.openMemory(block.data(), 4096, big ? "wb" : "w");
        TiffDirectory* first = file.addDirectory();
        setLong(*first, 256, 640);
        file.addDirectory();  // empty: neither written nor linked
        TiffDirectory* third = file.addDirectory();
        setText(*third, 270, "third");
        // The index counts added directories, including the empty one. After reading back, the
        // same directory is number 1, because the empty one left no trace in the stream.
        EXPECT_EQ(third->index(), 2);
        int32_t size = 0;
        file.close(&size);
        // Cuts the block to the reported size, so the reader does not see the unused rest of the
        // 4096 bytes.
        block.resize(static_cast<size_t>(size));
        EXPECT_EQ(load32(block, 4, big), 8u);  // directly after the header
        // The link of the first directory sits behind its count and one entry, at 8 + 2 + 12 = 22.
        // It must hold 26, the place right after the first directory, where the third one was
        // written.
        EXPECT_EQ(load32(block, 8 + 2 + 12, big), 8u + 18u);  // link to the third

        TiffImageFile reader;
        reader.openMemory(block.data(), size, "r");
        ASSERT_EQ(reader.directoryCount(), 2u);
        EXPECT_EQ(printedEntries(*reader.directory(0)), "{256,4,1,(640)}");
        // The count of 6 is the five letters plus the terminating zero.
        EXPECT_EQ(printedEntries(*reader.directory(1)), "{270,2,6,(third)}");
    }
}

TEST(TiffImageFileTest, UpdatingAFileAppendsFreshDirectories) {
    TempDir tmp;
    const std::string path = tmp.file("u.tif");
    {
        TiffImageFile file;
        file.open(path, "w");
        setLong(*file.addDirectory(), 256, 1);
        file.close();
    }
    const Bytes before = tifftest::readFileBytes(path);
    {
        TiffImageFile file;
        file.open(path, "r+");
        // Gives the directory an extra entry and adds a second directory, so the close has to
        // write one changed and one new directory.
        ASSERT_EQ(file.directoryCount(), 1u);
        setText(*file.directory(0), 305, "app");
        setLong(*file.addDirectory(), 256, 2);
        file.close();
    }
    const Bytes after = tifftest::readFileBytes(path);
    ASSERT_GT(after.size(), before.size());
    // The comparison skips the first 8 bytes because the header must change: its first offset
    // moves to the new directories.
    EXPECT_TRUE(std::equal(before.begin() + 8, before.end(), after.begin() + 8));  // old data kept
    // The new first directory begins exactly where the old file ended.
    EXPECT_EQ(load32(after, 4, false), before.size());
    TiffImageFile reader;
    reader.open(path, "r");
    ASSERT_EQ(reader.directoryCount(), 2u);
    // The appended copy carries the old entry along with the new one, so an update must not write
    // just the changes.
    EXPECT_EQ(printedEntries(*reader.directory(0)), "{256,4,1,(1)}{305,2,4,(app)}");
    EXPECT_EQ(reader.directory(1)->imageWidth(), 2u);
}

TEST(TiffImageFileTest, UpdatingAMemoryBlockNeverOverwritesIt) {
    Bytes block(64, 0);
    {
        TiffImageFile file;
        // Uses 8 + 18 = 26 bytes of the 64. The remaining 38 do not count as free space when the
        // block is opened again with size 64, which is why the close below fails.
        file.openMemory(block.data(), 64, "w");
        setLong(*file.addDirectory(), 256, 7);
        file.close();
    }
    const Bytes before = block;
    TiffImageFile file;
    file.openMemory(block.data(), 64, "r+");
    ASSERT_EQ(file.directoryCount(), 1u);
    // Nothing was changed since opening, yet the close still tries to write the directory again.
    EXPECT_EQ(captureError([&] { file.close(); }).code(), TiffError::kWrite);
    // The header is part of the comparison, so the first offset must not be altered before the
    // failure is noticed.
    EXPECT_EQ(block, before);
    EXPECT_TRUE(file.isOpen());  // a failed close keeps the file open
}

TEST(TiffImageFileTest, WriteErrorsPropagateAndTheDestructorWritesNothing) {
    Bytes block(30);
    {
        TiffImageFile file;
        file.openMemory(block.data(), 30, "w");
        // The header and a directory with one entry need 26 bytes and would fit into 30. The text
        // with its terminating zero needs 41 more and does not.
        setText(*file.addDirectory(), 270, std::string(40, 'x'));
        EXPECT_EQ(captureError([&] { file.close(); }).code(), TiffError::kWrite);
    }
    TempDir tmp;
    const std::string path = tmp.file("d.tif");
    {
        TiffImageFile file;
        file.open(path, "w");
        setLong(*file.addDirectory(), 256, 1);
        // A second open on an open object is refused and leaves the first stream as it was.
        EXPECT_THROW(file.open(path, "r"), TiffError);  // already open
    }
    // The object went out of scope without a close, so the file has the header from opening but
    // not the directory.
    EXPECT_EQ(tifftest::readFileBytes(path).size(), 8u);
}

// --- peer checks with libtiff's tools ----------------------------------------------------

class TiffPeerTest : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so machines without the tools report
    // these tests as skipped and not as failed.
    void SetUp() override {
        if (!tifftest::toolAvailable("tiffdump") || !tifftest::toolAvailable("tiffcp") ||
            !tifftest::toolAvailable("tiffinfo"))
            GTEST_SKIP() << "libtiff-tools not installed";
    }

    // Runs a tool; its output must hold no complaint.
    std::string clean(const std::string& command) {
        std::string out;
        EXPECT_EQ(tifftest::runCommand(command, &out), 0) << command << "\n" << out;
        // The first letters are missing so that both spellings match: "rror" is found in "Error"
        // and in "error".
        for (const char* word : {"rror", "arning", "ogus", "nvalid", "unknown"})
            EXPECT_EQ(out.find(word), std::string::npos) << command << "\n" << out;
        return out;
    }

    // The framework builds a new fixture object for each test, so files are not shared between
    // tests. Within one test, names such as out.tif are reused and overwritten.
    TempDir tmp;
};

// An EXIF block as the image file layer writes one: IFD0, Exif, interoperability and GPS.
Bytes exifStream(bool big, uint32_t* exifOffset) {
    Bytes block(4096);
    TiffImageFile file;
    file.openMemory(block.data(), 4096, big ? "wb" : "w");
    TiffDirectory& ifd0 = *file.addDirectory();
    setText(ifd0, TiffTag::Make, "Brelka");
    setText(ifd0, 272, "Camera One");
    setShort(ifd0, TiffTag::Orientation, 1);
    ifd0.setTag(TiffTagEntryT<float>(TiffTag::XResolution, TiffType::Rational, 1, 72.0f));
    ifd0.setTag(TiffTagEntryT<float>(TiffTag::YResolution, TiffType::Rational, 1, 72.0f));
    setShort(ifd0, TiffTag::ResolutionUnit, 2);
    setText(ifd0, 306, "2024:01:02 03:04:05");
    // The zeros are placeholders. Where the sub-directories end up is known only once they are
    // written, and closing the file puts the real offsets in.
    setLong(ifd0, TiffTag::ExifIFD, 0);
    setLong(ifd0, TiffTag::GPSIFD, 0);
    TiffDirectory& exif = *ifd0.subDirectory(TiffTag::ExifIFD, 0);
    exif.setTag(TiffTagEntryT<float>(33434, TiffType::Rational, 1, 0.008f));
    exif.setTag(TiffTagEntryT<float>(33437, TiffType::Rational, 1, 2.8f));
    setShort(exif, 34855, 400);
    exif.setTag(TiffTagEntryT<std::vector<char>>(36864, TiffType::Undefined, 4, {'0', '2', '3', '0'}));
    exif.setTag(TiffTagEntryT<float>(37377, TiffType::SRational, 1, -6.5f));
    // Twenty bytes do not fit into the 4-byte value field, so the note is stored outside the
    // entry. The uniform letters let the test recognise it by its offset.
    exif.setTag(TiffTagEntryT<std::vector<char>>(TiffTag::MakerNote, TiffType::Undefined, 20,
                                                 std::vector<char>(20, 'n')));
    setLong(exif, TiffTag::InteroperabilityIFD, 0);
    TiffDirectory& interop = *exif.subDirectory(TiffTag::InteroperabilityIFD, 0);
    setText(interop, 1, "R98");
    TiffDirectory& gps = *ifd0.subDirectory(TiffTag::GPSIFD, 0);
    gps.setTag(TiffTagEntryT<std::vector<unsigned char>>(0, TiffType::Byte, 4, {2, 2, 0, 0}));
    setText(gps, 1, "N");
    gps.setTag(TiffTagEntryT<std::vector<float>>(2, TiffType::Rational, 3, {52.0f, 31.0f, 12.5f}));
    int32_t size = 0;
    file.close(&size);
    block.resize(static_cast<size_t>(size));
    // The directories are gone with the file; the pointer entry tells where Exif went.
    TiffImageFile reader;
    reader.openMemory(block.data(), size, "r");
    // The cast yields null if the entry is missing or holds another type. The offset then becomes
    // 0, which the caller's check for more than 8 rejects.
    auto* pointer = dynamic_cast<const TiffTagEntryT<unsigned int>*>(reader.directory(0)->findTag(TiffTag::ExifIFD));
    *exifOffset = pointer ? pointer->value() : 0;
    return block;
}

TEST_F(TiffPeerTest, ExifStreamsAndDirectoryOnlyFilesPassTiffdump) {
    for (bool big : {false, true}) {
        uint32_t exifOffset = 0;
        Bytes stream = exifStream(big, &exifOffset);
        ASSERT_GT(exifOffset, 8u);
        const std::string path = tmp.file(big ? "exif-mm.tif" : "exif-ii.tif");
        tifftest::writeFileBytes(path, stream);
        const std::string top = clean("tiffdump " + path);
        EXPECT_NE(top.find(big ? "Magic: 0x4d4d <big-endian>" : "Magic: 0x4949 <little-endian>"), std::string::npos) << top;
        EXPECT_NE(top.find("Make (271) ASCII (2) 7<Brelka\\0>"), std::string::npos) << top;
        EXPECT_NE(top.find("XResolution (282) RATIONAL (5) 1<72>"), std::string::npos) << top;
        // Just the start of the entry is matched, since the offset behind the bracket depends on
        // the layout.
        EXPECT_NE(top.find("34665 (0x8769) LONG (4) 1<"), std::string::npos) << top;
        // The Exif directory is not part of the main chain, so tiffdump has to be pointed at it
        // with -o.
        const std::string exif = clean("tiffdump -o " + std::to_string(exifOffset) + " " + path);
        EXPECT_NE(exif.find("34855 (0x8827) SHORT (3) 1<400>"), std::string::npos) << exif;
        EXPECT_NE(exif.find("33434 (0x829a) RATIONAL (5) 1<0.008>"), std::string::npos) << exif;
        EXPECT_NE(exif.find("37377 (0x9201) SRATIONAL (10) 1<-6.5>"), std::string::npos) << exif;

        // Our own reader finds everything again.
        TiffImageFile reader;
        reader.openMemory(stream.data(), static_cast<int32_t>(stream.size()), "r");
        // One directory, although four were written: the sub-directories hang on their pointer
        // entries and do not appear in the chain.
        ASSERT_EQ(reader.directoryCount(), 1u);
        const TiffDirectory* readExif = reader.directory(0)->subDirectory(TiffTag::ExifIFD, 0);
        ASSERT_NE(readExif, nullptr);
        EXPECT_GT(readExif->makerNoteOffset(), 0u);
        // Shows that the offset counts from the start of the stream and not from the Exif
        // directory.
        EXPECT_EQ(std::memcmp(stream.data() + readExif->makerNoteOffset(), std::string(20, 'n').data(), 20), 0);
        ASSERT_NE(readExif->subDirectory(TiffTag::InteroperabilityIFD, 0), nullptr);
        EXPECT_NE(reader.directory(0)->subDirectory(TiffTag::GPSIFD, 0), nullptr);
    }
}

TEST_F(TiffPeerTest, DirectoryChainsWithEveryFieldTypePassTiffdump) {
    for (bool big : {false, true}) {
        const std::string path = tmp.file("types.tif");
        {
            TiffImageFile file;
            file.open(path, big ? "wb" : "w");
            TiffDirectory& first = *file.addDirectory();
            // The entries mix values that fit into the 4-byte field with longer ones: two shorts
            // in 60008 fill it exactly, while six bytes in 60001 must go elsewhere. The fractions
            // are exact in binary, so the tool prints them without rounding noise.
            first.setTag(TiffTagEntryT<unsigned char>(60000, TiffType::Byte, 1, 200));
            first.setTag(TiffTagEntryT<std::vector<unsigned char>>(60001, TiffType::Byte, 6, {1, 2, 3, 4, 5, 6}));
            setText(first, 60002, "text value");
            first.setTag(TiffTagEntryT<std::vector<unsigned short>>(60003, TiffType::Short, 3, {1, 2, 65535}));
            first.setTag(TiffTagEntryT<std::vector<unsigned int>>(60004, TiffType::Long, 2, {7, 4294967295u}));
            first.setTag(TiffTagEntryT<std::vector<float>>(60005, TiffType::Rational, 2, {0.5f, 300.0f}));
            first.setTag(TiffTagEntryT<char>(60006, TiffType::SByte, 1, static_cast<char>(-3)));
            first.setTag(TiffTagEntryT<std::vector<char>>(60007, TiffType::Undefined, 5, {1, 2, 3, 4, 5}));
            first.setTag(TiffTagEntryT<std::vector<short>>(60008, TiffType::SShort, 2, {-2, 3}));
            first.setTag(TiffTagEntryT<int>(60009, TiffType::SLong, 1, -100000));
            first.setTag(TiffTagEntryT<std::vector<float>>(60010, TiffType::SRational, 2, {-0.25f, 2.5f}));
            first.setTag(TiffTagEntryT<std::vector<float>>(60011, TiffType::Float, 2, {1.5f, -8.0f}));
            first.setTag(TiffTagEntryT<std::vector<double>>(60012, TiffType::Double, 2, {0.125, -1e10}));
            // A second directory proves the link as well; tiffdump counts from 0 and lists it as
            // "Directory 1:".
            setText(*file.addDirectory(), TiffTag::ImageDescription, "second");
            file.close();
        }
        const std::string out = clean("tiffdump " + path);
        for (const char* expected :
             {"60000 (0xea60) BYTE (1) 1<0xc8>", "60001 (0xea61) BYTE (1) 6<0x1 0x2 0x3 0x4 0x5 0x6>",
              "60002 (0xea62) ASCII (2) 11<text value\\0>", "60003 (0xea63) SHORT (3) 3<1 2 65535>",
              "60004 (0xea64) LONG (4) 2<7 4294967295>", "60005 (0xea65) RATIONAL (5) 2<0.5 300>",
              "60006 (0xea66) SBYTE (6) 1<-3>",
              "60007 (0xea67) UNDEFINED (7) 5<0x1 0x2 0x3 0x4 0x5>", "60008 (0xea68) SSHORT (8) 2<-2 3>",
              "60009 (0xea69) SLONG (9) 1<-100000>", "60010 (0xea6a) SRATIONAL (10) 2<-0.25 2.5>",
              "60011 (0xea6b) FLOAT (11) 2<1.5 -8>", "60012 (0xea6c) DOUBLE (12) 2<0.125 -1e+10>",
              "Directory 1:", "ImageDescription (270) ASCII (2) 7<second\\0>"})
            EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    }
}

// A source image written by our own writer, uncompressed unless asked; `pixels` are chunky
// host-order samples, stored chunky or as separate planes.
void writeSourceImage(const std::string& path, uint32_t width, uint32_t length, uint16_t bps,
                      const Bytes& pixels, uint16_t compression = TiffCompression::None,
                      bool big = false, uint16_t planar = 1) {
    TiffImageFile file;
    file.open(path, big ? "wb" : "w");
    TiffDirectory& dir = *file.addDirectory();
    setLong(dir, TiffTag::ImageWidth, width);
    setLong(dir, TiffTag::ImageLength, length);
    dir.setTag(TiffTagEntryT<std::vector<unsigned short>>(258, 3, 3, {bps, bps, bps}));
    setShort(dir, TiffTag::Compression, compression);
    setShort(dir, TiffTag::PhotometricInterpretation, 2);
    setShort(dir, TiffTag::SamplesPerPixel, 3);
    setShort(dir, TiffTag::PlanarConfiguration, planar);
    const uint32_t rows = 8;
    // Rounds up so that a partial strip counts: 37 rows in strips of 8 give (37 + 7) / 8 = 5.
    // Separate planes need that many for each of the three samples, 15 in total.
    const uint32_t perPlane = (length + rows - 1) / rows;
    const uint32_t strips = planar == 2 ? 3 * perPlane : perPlane;
    setLong(dir, TiffTag::RowsPerStrip, rows);
    // Offsets and byte counts get one slot per strip, zero until the strips are written. Their
    // length must agree with the strip count computed above.
    dir.setTag(TiffTagEntryT<std::vector<unsigned int>>(273, 4, strips, std::vector<unsigned int>(strips)));
    dir.setTag(TiffTagEntryT<std::vector<unsigned int>>(279, 4, strips, std::vector<unsigned int>(strips)));
    TiffImage* image = dir.imageData();
    // A failed ASSERT leaves just this helper; the calling test carries on and meets the
    // incomplete file.
    ASSERT_NE(image, nullptr);
    const size_t bytesPerSample = bps / 8;
    Bytes data = pixels;
    // The strip data must already be in the byte order of the file, so the two bytes of each
    // 16-bit sample change places for a big-endian file: 34 12 becomes 12 34. Samples of 8 bits
    // need nothing.
    if (big && bps == 16)
        for (size_t i = 0; i + 1 < data.size(); i += 2) std::swap(data[i], data[i + 1]);
    if (planar == 2) {
        // Plane after plane, each of width samples per row.
        Bytes planes(data.size());
        const size_t pixelsCount = size_t{width} * length;
        // Sample p of pixel i moves from position i * 3 + p to p * pixelsCount + i. With 4 pixels,
        // sample 2 of pixel 1 goes from 5 to 9.
        for (size_t p = 0; p < 3; ++p)
            for (size_t i = 0; i < pixelsCount; ++i)
                std::memcpy(&planes[(p * pixelsCount + i) * bytesPerSample], &data[(i * 3 + p) * bytesPerSample],
                            bytesPerSample);
        data = planes;
    }
    const size_t rowBytes = size_t{width} * (planar == 2 ? 1 : 3) * bytesPerSample;
    // Strips are numbered plane after plane, and the last one in each plane may be short. With 37
    // rows, strip 9 is number 4 of plane 1: it has 37 - 32 = 5 rows and its data starts 37 + 32 =
    // 69 rows into the buffer.
    for (uint32_t s = 0; s < strips; ++s) {
        const uint32_t inPlane = s % perPlane;
        const uint32_t n = std::min(rows, length - inPlane * rows);
        const size_t at = (size_t{s / perPlane} * length + size_t{inPlane} * rows) * rowBytes;
        ASSERT_TRUE(image->writeStrip(s, data.data() + at, static_cast<int64_t>(n * rowBytes)));
    }
    // Needed for a usable file, since the directory is written here and not by the destructor.
    file.close();
}

// Reads every scanline of `path` and compares with chunky `pixels` (host-order samples).
void expectPixels(const std::string& path, uint32_t width, uint32_t length, uint16_t bps,
                  const Bytes& pixels, const std::string& what) {
    TiffImageFile file;
    file.open(path, "r");
    ASSERT_GE(file.directoryCount(), 1u) << what;
    TiffDirectory& dir = *file.directory(0);
    EXPECT_EQ(dir.imageWidth(), width) << what;
    TiffImage* image = dir.imageData();
    ASSERT_NE(image, nullptr) << what;
    const size_t bytesPerSample = bps / 8;
    const size_t rowBytes = size_t{width} * 3 * bytesPerSample;
    // The branch follows what the file says, not what the caller asked for, so one helper serves
    // both layouts.
    if (dir.planarConfiguration() == 1) {
        Bytes row(image->rowSize());
        ASSERT_EQ(row.size(), rowBytes) << what;
        for (uint32_t r = 0; r < length; ++r) {
            ASSERT_EQ(image->readScanline(row.data(), r), 1) << what;
            // Rows come back in host order whatever the byte order of the file, so big-endian
            // 16-bit files compare directly with the same pixels.
            ASSERT_EQ(0, std::memcmp(row.data(), pixels.data() + r * rowBytes, rowBytes)) << what << " row " << r;
        }
    } else {
        Bytes row(image->rowSize());
        ASSERT_EQ(row.size(), rowBytes / 3) << what;
        for (uint16_t s = 0; s < 3; ++s)
            for (uint32_t r = 0; r < length; ++r) {
                ASSERT_EQ(image->readScanline(row.data(), r, s), 1) << what;
                // A separate row holds one sample per pixel, so each is looked up in the chunky
                // data. For 16 bits and width 61, sample 2 of pixel 0 in row 1 is at 366 + 4 =
                // 370.
                for (uint32_t x = 0; x < width; ++x)
                    ASSERT_EQ(0, std::memcmp(row.data() + x * bytesPerSample,
                                             pixels.data() + r * rowBytes + (x * 3 + s) * bytesPerSample,
                                             bytesPerSample))
                        << what << " sample " << s << " row " << r << " x " << x;
            }
    }
}

TEST_F(TiffPeerTest, FilesMadeByTiffcpReadWithTheSamePixels) {
    // Neither 8 nor 5 divides 37, so the sources end in a strip of 5 rows and the -r 5 copies in
    // one of 2.
    const uint32_t width = 61, length = 37;
    for (uint16_t bps : {8, 16}) {
        const Bytes pixels = tifftest::patternBytes(size_t{width} * length * 3 * bps / 8, bps);
        // libtiff converts between chunky and separate planes only for 8-bit samples.
        const std::string chunky = tmp.file("chunky.tif");
        const std::string separate = tmp.file("separate.tif");
        writeSourceImage(chunky, width, length, bps, pixels);
        // This source is big-endian and the chunky one little-endian, so tiffcp gets both byte
        // orders as input.
        writeSourceImage(separate, width, length, bps, pixels, TiffCompression::None, true, 2);
        // Checks the source with our reader first, so a mismatch in the loop below points to the
        // copy.
        expectPixels(separate, width, length, bps, pixels, "separate source");
        // With -D tiffinfo also reads and decompresses the image data, not just the tags.
        clean("tiffinfo -D " + chunky);
        clean("tiffinfo -D " + separate);
        for (const char* compression : {"none", "packbits"})
            for (const char* order : {"-L", "-B"})
                for (const char* planar : {"contig", "separate"})
                    for (const char* rows : {"", "-r 5", "-r 5 -f lsb2msb"}) {
                        // The output name is the same in each round, so this label is what
                        // identifies the failing combination.
                        const std::string what = std::string(compression) + " " + order + " " + planar +
                                                 " " + rows + " bps " + std::to_string(bps);
                        const std::string out = tmp.file("out.tif");
                        const std::string& source =
                            bps == 16 && std::string(planar) == "separate" ? separate : chunky;
                        clean("tiffcp -c " + std::string(compression) + " " + order + " -p " + planar + " " +
                              rows + " " + source + " " + out);
                        expectPixels(out, width, length, bps, pixels, what);
                    }
    }
}

TEST_F(TiffPeerTest, ImagesWrittenWithOurEncodersPassTiffinfo) {
    const uint32_t width = 45, length = 20;
    const Bytes pixels = tifftest::patternBytes(size_t{width} * length * 3, 9);
    for (uint16_t compression : {TiffCompression::None, TiffCompression::PackBits})
        for (bool big : {false, true}) {
            const std::string path = tmp.file("ours.tif");
            writeSourceImage(path, width, length, 8, pixels, compression, big);
            clean("tiffinfo -D " + path);
            // tiffcp decodes it; our reader gets the pixels back from tiffcp's copy.
            clean("tiffcp -c none " + path + " " + tmp.file("copy.tif"));
            // Comparing tiffcp's copy and not our own file keeps an encoder mistake from being
            // cancelled by a matching mistake in our decoder.
            expectPixels(tmp.file("copy.tif"), width, length, 8, pixels, "copy");
        }
}

// --- malformed files ------------------------------------------------------------------------

// Opens `bytes` and reads every scanline of every directory; only TiffError may escape.
void readEverything(Bytes bytes) {
    // The bytes are taken by value and outlive the file object, which works on their memory until
    // the end of the block.
    try {
        TiffImageFile file;
        file.openMemory(bytes.data(), static_cast<int32_t>(bytes.size()), "r");
        for (uint16_t d = 0; d < file.directoryCount(); ++d) {
            TiffDirectory* dir = file.directory(d);
            TiffImage* image = nullptr;
            // Caught here so that one unusable image skips its own directory and the loop goes on
            // with the next.
            try {
                image = dir->imageData();
            } catch (const TiffError&) {
            }
            if (!image) continue;
            // A damaged width can claim an enormous row. The buffer stops at 1 MiB, and the next
            // line skips images whose rows would need more.
            Bytes row(std::min<size_t>(image->rowSize(), 1 << 20));
            if (row.size() < image->rowSize()) continue;
            // The limits of 512 rows and 4 planes bound the running time when a flipped bit makes
            // the image look huge.
            const uint32_t length = std::min<uint32_t>(dir->imageLength(), 512);
            const uint16_t planes = dir->planarConfiguration() == 2 ? std::min<uint16_t>(dir->samplesPerPixel(), 4) : 1;
            for (uint16_t s = 0; s < planes; ++s)
                for (uint32_t r = 0; r < length; ++r) {
                    // A failure in one row does not end the loop, so later rows and strips are
                    // still tried after an error.
                    try {
                        image->readScanline(std::span<uint8_t>(row), r, s);
                    } catch (const TiffError&) {
                    }
                }
        }
        file.close();
    } catch (const TiffError&) {
    }
}

TEST_F(TiffPeerTest, TruncatedAndBitFlippedFilesFailCleanly) {
    const uint32_t width = 23, length = 11;
    const Bytes pixels = tifftest::patternBytes(size_t{width} * length * 3 * 2, 5);
    const std::string source = tmp.file("source.tif");
    writeSourceImage(source, width, length, 16, pixels);
    std::vector<Bytes> corpus = {tifftest::readFileBytes(source)};
    const std::string separate = tmp.file("separate.tif");
    writeSourceImage(separate, width, length, 16, pixels, TiffCompression::PackBits, true, 2);
    corpus.push_back(tifftest::readFileBytes(separate));
    for (const auto& [options, from] : {std::pair<const char*, std::string>{"-c packbits -B -r 3", separate},
                                        {"-c none -L", separate},
                                        {"-c packbits -L -p contig", source}}) {
        const std::string out = tmp.file("m.tif");
        clean(std::string("tiffcp ") + options + " " + from + " " + out);
        corpus.push_back(tifftest::readFileBytes(out));
    }
    // The call demands the offset, but here just the stream counts: it adds nested sub-directories
    // to the corpus.
    uint32_t exifOffset = 0;
    corpus.push_back(exifStream(true, &exifOffset));

    // The fixed start value makes each run damage the same bits, so a failure can be repeated. The
    // first number is 99 * 1664525 + 1013904223 = 1178692198; later ones wrap around at 32 bits,
    // which is well defined for unsigned values.
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const Bytes& valid : corpus) {
        // Keeps the number of cuts below 800 for files of whatever size: 799 bytes are cut at each
        // position, 4000 bytes at every tenth. The first cut leaves an empty stream.
        const size_t step = std::max<size_t>(1, valid.size() / 400);
        for (size_t cut = 0; cut < valid.size(); cut += step) readEverything(Bytes(valid.begin(), valid.begin() + cut));
        for (int round = 0; round < 400; ++round) {
            Bytes bytes = valid;
            // Between 1 and 6 flips. The first number drawn leaves 4 when divided by 6, so the
            // first round makes 5.
            const int flips = 1 + static_cast<int>(next() % 6);
            for (int f = 0; f < flips; ++f) {
                // Most flips land in the directories and values at the end of the file.
                const size_t tail = std::min<size_t>(bytes.size(), 600);
                // Half of the choice goes to the last 600 bytes, or to the whole file if it is
                // shorter; tail never exceeds the size, so the index cannot drop below 0.
                const size_t at = (next() & 1) ? bytes.size() - 1 - (next() % tail) : next() % bytes.size();
                // Two flips may hit the same bit and cancel out. That does no harm, as a valid
                // file has to pass as well.
                bytes[at] ^= static_cast<uint8_t>(1u << (next() % 8));
            }
            // Each round starts from a new copy of the valid file, so damage does not pile up and
            // the moved bytes are not needed again.
            readEverything(std::move(bytes));
        }
    }
}

}  // namespace
}  // namespace brelka
