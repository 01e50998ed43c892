/*
 * Exercises the layer under the TIFF classes: the error type, the mode strings, and the TiffIO
 * handle over a memory block or a file descriptor. Both kinds are used through the same read,
 * write, seek and size calls, but they fail differently: the memory variant raises when a request
 * passes the end of the block, while the file variant hands back the short count or -1 of the
 * system. The close tests rely on the handle storing 0 as its descriptor once it has let go of the
 * real one. Byte swapping is steered by a flag on the handle.
 */
#include "engine/tiff/tiff_error.h"
#include "engine/tiff/tiff_io.h"
#include "engine/tiff/support/tiff_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace brelka {
namespace {

using tifftest::TempDir;
using tifftest::captureError;

// What the modes starting with "w" map to. The memory tests pass it directly to get a handle that
// counts its block as empty.
constexpr uint32_t kWriteFlags =
    TiffOpenFlags::ReadWrite | TiffOpenFlags::Create | TiffOpenFlags::Truncate;

TEST(TiffErrorTest, CarriesCodeAndMessageThroughBothConstructors) {
    const TiffError fromChars(4001, "Could not open file: x");
    const TiffError fromString(5001, std::string("Not a TIFF file: y"));
    EXPECT_EQ(fromChars.code(), 4001);
    EXPECT_STREQ(fromChars.what(), "Could not open file: x");
    EXPECT_STREQ(fromChars.message(), fromChars.what());
    EXPECT_EQ(fromString.code(), 5001);
    EXPECT_STREQ(fromString.what(), "Not a TIFF file: y");
    // Catching by std::exception must give the same text, so what() has to be the overridden
    // virtual function.
    const std::exception& base = fromString;
    EXPECT_STREQ(base.what(), "Not a TIFF file: y");
}

TEST(TiffErrorTest, FormattedMessagesAreNeverCutShort) {
    // The name alone is 5000 characters, so a formatter with a smaller fixed buffer would lose the
    // end of the text, where the scanline number stands.
    const std::string longName(5000, 'n');
    const TiffError e = captureError(
        [&] { throwTiffError(1, "%s: Read error at scanline %lu", longName.c_str(), 7ul); });
    EXPECT_EQ(std::string(e.what()), longName + ": Read error at scanline 7");
}

struct ModeCase {
    const char* mode;
    uint32_t flags;
};

// Later letters leave the flags alone, with one exception: a plus after "r" adds writing. After
// "w" it changes nothing, because that mode already reads and writes. "a" differs from "w" by not
// truncating.
TEST(TiffOpenModeTest, FirstCharacterDecidesTheOpenFlags) {
    const ModeCase cases[] = {
        {"r", TiffOpenFlags::ReadOnly},
        {"rc", TiffOpenFlags::ReadOnly},
        {"r+", TiffOpenFlags::ReadWrite},
        {"w", kWriteFlags},
        {"w+", kWriteFlags},
        {"wb", kWriteFlags},
        {"a", TiffOpenFlags::ReadWrite | TiffOpenFlags::Create},
    };
    for (const ModeCase& c : cases) EXPECT_EQ(tiffOpenFlagsFromMode(c.mode), c.flags) << c.mode;
}

TEST(TiffOpenModeTest, InvalidFirstCharacterIsRefused) {
    for (const char* mode : {"x", "xr", "+r", "R"}) {
        const TiffError e = captureError([&] { tiffOpenFlagsFromMode(mode); });
        EXPECT_EQ(e.code(), TiffError::kOpen);
        // Just the first character is quoted, so "xr" is reported as "x".
        EXPECT_EQ(std::string(e.what()), std::string("Invalid file mode specification: ") + mode[0]);
    }
    // An empty mode has no character to name, so the code alone is compared.
    EXPECT_EQ(captureError([] { tiffOpenFlagsFromMode(""); }).code(), TiffError::kOpen);
}

TEST(TiffMemoryIOTest, WriteStopsAtTheEndOfTheBlock) {
    std::vector<uint8_t> block(8, 0xEE);
    TiffIO handle(block.data(), 8, kWriteFlags);
    const uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    // Filling the block to its last byte is allowed; the limit is hit by the next one, since 8 + 1
    // is more than 8.
    EXPECT_EQ(handle.io().write(header, 8), 8);
    EXPECT_EQ(std::memcmp(block.data(), header, 8), 0);
    const TiffError e = captureError([&] { handle.io().write(header, 1); });
    EXPECT_EQ(e.code(), TiffError::kWrite);
    EXPECT_STREQ(e.what(),
                 "TiffMemoryIO::write - can't write beyond image buffer, current offset: 8, "
                 "size: 1, buffer size: 8");
    // The second argument of seek() is the origin: 0 for the start, 1 for the current position, 2
    // for the end. Moving by 0 from the current position just reports it.
    EXPECT_EQ(handle.io().seek(0, 1), 8u);  // position unchanged by the failure
}

TEST(TiffMemoryIOTest, ReadStopsAtTheEndOfTheBlockAndKeepsThePosition) {
    std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6};
    TiffIO handle(block.data(), 6, TiffOpenFlags::ReadOnly);
    uint8_t out[8] = {};
    EXPECT_EQ(handle.io().seek(2, 0), 2u);
    EXPECT_EQ(handle.io().read(out, 3), 3);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[2], 5);
    // One byte is left at offset 5, but a request for two is refused as a whole. Callers on memory
    // get all they asked for or an error, never a short count.
    const TiffError e = captureError([&] { handle.io().read(out, 2); });
    EXPECT_EQ(e.code(), TiffError::kRead);
    EXPECT_STREQ(e.what(),
                 "TiffMemoryIO::read - can't read beyond image buffer, current offset: 5, size: "
                 "2, buffer size: 6");
    EXPECT_EQ(handle.io().seek(0, 1), 5u);
    // Seeking far beyond the block never fails; the next read does.
    EXPECT_EQ(handle.io().seek(UINT64_MAX - 1, 0), UINT64_MAX - 1);
    EXPECT_EQ(captureError([&] { handle.io().read(out, 1); }).code(), TiffError::kRead);
    EXPECT_EQ(captureError([&] { handle.io().read(out, -1); }).code(), TiffError::kRead);
}

TEST(TiffMemoryIOTest, SeekToEndAndSizeFollowWhatWasWritten) {
    std::vector<uint8_t> block(256);
    TiffIO reader(block.data(), 256, TiffOpenFlags::ReadOnly);
    // Seeking from the end uses the extent of the data written so far, not the block size. A
    // handle opened for reading has written nothing and lands on 0, even though size() reports the
    // full 256.
    EXPECT_EQ(reader.io().seek(0, 2), 0u);
    EXPECT_EQ(reader.io().size(), 256u);

    TiffIO writer(block.data(), 256, kWriteFlags);
    // Create and truncate make the block count as empty, so its size starts at 0 and grows with
    // writing.
    EXPECT_EQ(writer.io().size(), 0u);
    std::vector<uint8_t> data(100, 7);
    writer.io().write(data.data(), 100);
    // Rewriting bytes 10 to 14 lies inside the 100 already written. The end must stay at the
    // furthest byte reached and not fall back to 15.
    writer.io().seek(10, 0);
    writer.io().write(data.data(), 5);
    EXPECT_EQ(writer.io().seek(0, 2), 100u);
    EXPECT_EQ(writer.io().size(), 100u);
    // The position was 100 after the seek to the end, so 20 more gives 120, which is allowed
    // although nothing is stored there.
    EXPECT_EQ(writer.io().seek(20, 1), 120u);
    EXPECT_EQ(writer.io().seek(3, 7), 3u);  // an unknown origin counts from the start
}

TEST(TiffMemoryIOTest, UpdatingABlockAppendsOnlyBehindItsData) {
    // A block opened for update already holds data up to its end: appending cannot
    // overwrite it and is refused once the block is full.
    std::vector<uint8_t> block(16, 1);
    TiffIO update(block.data(), 16, TiffOpenFlags::ReadWrite);
    EXPECT_EQ(update.io().seek(0, 2), 16u);
    const uint8_t byte = 9;
    EXPECT_EQ(captureError([&] { update.io().write(&byte, 1); }).code(), TiffError::kWrite);
    EXPECT_EQ(block, std::vector<uint8_t>(16, 1));
}

TEST(TiffFileIOTest, OpenReadWriteSeekAndSize) {
    TempDir dir;
    const std::string path = dir.file("a.tif");
    {
        auto handle = TiffIO::open(path, "w");
        EXPECT_EQ(handle->name(), path);
        // 0 is reserved for a closed handle, so an open one must show a larger number.
        EXPECT_GT(handle->fd(), 0);
        // The header of a classic TIFF holds the offset of the first directory in bytes 4 to 7.
        // That is where the first link has to be written.
        EXPECT_EQ(handle->linkOffset(), 4u);
        EXPECT_EQ(handle->io().write("abcdef", 6), 6);
        // Mode "w" opens for reading too, so the handle can read back what it has just written.
        // The inner scope then closes it before the file is opened again.
        EXPECT_EQ(handle->io().seek(2, 0), 2u);
        char two[2];
        EXPECT_EQ(handle->io().read(two, 2), 2);
        EXPECT_EQ(std::string(two, 2), "cd");
        EXPECT_EQ(handle->io().seek(0, 2), 6u);
        EXPECT_EQ(handle->io().size(), 6u);
    }
    auto reader = TiffIO::open(path, "r");
    char all[10];
    EXPECT_EQ(reader->io().read(all, 10), 6);  // a short read is a smaller count
    EXPECT_EQ(reader->io().write("x", 1), -1);  // read-only descriptor
}

TEST(TiffFileIOTest, OpenFailureNamesThePath) {
    TempDir dir;
    // The parent directory does not exist, so opening for reading has to fail in the system call.
    const std::string path = dir.file("missing/none.tif");
    const TiffError e = captureError([&] { TiffIO::open(path, "r"); });
    EXPECT_EQ(e.code(), TiffError::kOpen);
    EXPECT_EQ(std::string(e.what()), "Could not open file: " + path);
    EXPECT_EQ(captureError([&] { TiffIO::open(dir.file("x.tif"), "q"); }).code(), TiffError::kOpen);
}

TEST(TiffFileIOTest, ClosingTwiceClosesTheDescriptorOnce) {
    TempDir dir;
    auto handle = TiffIO::open(dir.file("c.tif"), "w");
    // Kept in a local because close() resets the handle's own number to 0.
    const int fd = handle->fd();
    handle->close();
    EXPECT_EQ(handle->fd(), 0);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // descriptor released
    // A descriptor opened now may reuse the number; the second close must leave it alone.
    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    handle->close();
    EXPECT_NE(::fcntl(other, F_GETFD), -1);
    ::close(other);
}

TEST(TiffFileIOTest, RefusedCloseRaisesAndNeverClosesAgain) {
    TempDir dir;
    auto handle = TiffIO::open(dir.file("d.tif"), "w");
    ::close(handle->fd());  // the system will refuse the handle's close
    const TiffError e = captureError([&] { handle->close(); });
    EXPECT_EQ(e.code(), TiffError::kOpen);
    // The system's refusal is passed on as an error that names the path.
    EXPECT_EQ(std::string(e.what()), "Could not close file: " + dir.file("d.tif"));
    // The number is given up even though closing failed. The descriptor may belong to someone else
    // by the next attempt, and the destructor finds nothing left to close.
    EXPECT_EQ(handle->fd(), 0);
    handle.reset();  // the destructor does not throw
}

TEST(TiffIOTest, ConditionalSwapsActOnlyWithTheSwapFlag) {
    std::vector<uint8_t> block(8);
    TiffIO handle(block.data(), 8, TiffOpenFlags::ReadOnly);
    uint16_t s = 0x0102;
    uint32_t l = 0x01020304;
    uint64_t q = 0x0102030405060708ull;
    // The flag is not set yet, so these calls must leave the values alone. They serve as the
    // starting point for the second half, where the same variables are swapped.
    handle.swap16(&s);
    handle.swap32(&l);
    handle.swapArray64(&q, 1);
    EXPECT_EQ(s, 0x0102);
    EXPECT_EQ(l, 0x01020304u);
    EXPECT_EQ(q, 0x0102030405060708ull);

    handle.setFlag(TiffFlags::SwapBytes, true);
    uint16_t shorts[2] = {0x0102, 0x0304};
    uint32_t longs[2] = {0x01020304, 0x05060708};
    handle.swap16(&s);
    handle.swap32(&l);
    // Counts are in elements, not bytes. The checks look at the last element to show that the loop
    // gets that far.
    handle.swapArray16(shorts, 2);
    handle.swapArray32(longs, 2);
    handle.swapArray64(&q, 1);
    EXPECT_EQ(s, 0x0201);
    EXPECT_EQ(l, 0x04030201u);
    EXPECT_EQ(shorts[1], 0x0403);
    EXPECT_EQ(longs[1], 0x08070605u);
    EXPECT_EQ(q, 0x0807060504030201ull);
}

}  // namespace
}  // namespace brelka
