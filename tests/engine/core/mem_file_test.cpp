/*
 * Exercises MemFile, a growable byte buffer with one position shared by reads, writes and seeks,
 * so the steps inside a test depend on their order. The failure cases check that a refused call
 * leaves the content, the position or both as they were. A counting allocator defined here can
 * refuse memory on demand, and the last test goes through real files in the temporary folder.
 */
#include "engine/core/mem_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace brelka {
namespace {

std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    // The factor 7 is odd, so the pattern repeats only after 256 bytes, and a copy taken from a
    // wrong offset within that distance shows as a mismatch.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

std::string tempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    // The process id keeps test processes that run at the same time from sharing a file.
    return std::string(dir != nullptr ? dir : "/tmp") + "/brelka_memfile_" + std::to_string(getpid()) + "_" + name;
}

TEST(MemFile, WritesReadsAndSeeks) {
    MemFile file;
    const auto bytes = counting(100);
    ASSERT_TRUE(file.write(bytes.data(), bytes.size()));
    EXPECT_EQ(file.size(), 100u);
    EXPECT_EQ(file.position(), 100u);

    ASSERT_TRUE(file.seek(10));
    uint8_t out[20];
    ASSERT_TRUE(file.read(out, sizeof out));
    EXPECT_EQ(0, std::memcmp(out, bytes.data() + 10, sizeof out));
    EXPECT_EQ(file.position(), 30u);

    // A write inside the content overwrites it; one across the end extends it.
    const uint8_t patch[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    // Four bytes from 98 cover 98 to 101: two are overwritten, two are new, and the size goes from
    // 100 to 102.
    ASSERT_TRUE(file.seek(98));
    ASSERT_TRUE(file.write(patch, sizeof patch));
    EXPECT_EQ(file.size(), 102u);
    EXPECT_EQ(file.data()[97], bytes[97]);
    EXPECT_EQ(file.data()[98], 0xAA);
    EXPECT_EQ(file.data()[101], 0xDD);
    EXPECT_EQ(file.remaining(), 0u);
}

TEST(MemFile, ReadPastTheEndFailsCleanly) {
    // The vector is a temporary that dies with this statement, so the later reads depend on the
    // file having copied the bytes.
    MemFile file(std::span<const uint8_t>(counting(10)));
    ASSERT_TRUE(file.seek(6));
    uint8_t out[8];
    std::memset(out, 0x5A, sizeof out);
    // Four bytes are left at position 6; a request for 5 delivers none of them, and the 0x5A fill
    // would reveal a partial copy.
    EXPECT_FALSE(file.read(out, 5));
    EXPECT_EQ(file.position(), 6u);
    for (uint8_t b : out) EXPECT_EQ(b, 0x5A);
    EXPECT_TRUE(file.read(out, 4));
    EXPECT_FALSE(file.read(out, 1));
    EXPECT_TRUE(file.read(out, 0));

    // The position may equal the size, here 10, but not pass it, and a refused seek does not move
    // it.
    EXPECT_FALSE(file.seek(11));
    EXPECT_EQ(file.position(), 10u);
    EXPECT_TRUE(file.seek(10));
}

TEST(MemFile, CapacityGrowsFromCToTwoCPlusSixteen) {
    MemFile file;
    EXPECT_EQ(file.capacity(), 0u);
    const uint8_t b = 1;
    file.write(&b, 1);
    // Growth from 0 gives 2 x 0 + 16 = 16; the 17th byte then gives 2 x 16 + 16 = 48.
    EXPECT_EQ(file.capacity(), 16u);
    const auto bytes = counting(40);
    file.write(bytes.data(), 16);  // 17 bytes
    EXPECT_EQ(file.capacity(), 48u);
    file.write(bytes.data(), 40);  // 57 bytes: 48 -> 112
    EXPECT_EQ(file.capacity(), 112u);

    MemFile sized(1024);
    EXPECT_EQ(sized.capacity(), 1024u);
    EXPECT_EQ(sized.size(), 0u);
}

TEST(MemFile, ReadsNulTerminatedTextsWithinTheirField) {
    const char data[] = "abc\0defghij";  // "abc", then 7 bytes and the array's NUL
    MemFile file(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), sizeof data));

    std::array<char, 8> field;
    // The fill makes it visible that a successful read also clears the rest of the field after the
    // text.
    field.fill('#');
    ASSERT_TRUE(file.readCString(field));
    EXPECT_STREQ(field.data(), "abc");
    for (size_t i = 4; i < field.size(); ++i) EXPECT_EQ(field[i], '\0');
    EXPECT_EQ(file.position(), 4u);

    // "defghij" needs 8 bytes with its NUL: too long for a field of 7.
    std::array<char, 7> small;
    small.fill('#');
    EXPECT_FALSE(file.readCString(small));
    EXPECT_EQ(file.position(), 4u);
    EXPECT_EQ(small[0], '#');
    // With its NUL the text fills all 8 bytes, and it can still be read because the failed try did
    // not move the position.
    ASSERT_TRUE(file.readCString(field));
    EXPECT_STREQ(field.data(), "defghij");

    // Data that end before the NUL.
    MemFile cut(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("xyz"), 3));
    // The length 3 leaves out the literal's own NUL.
    EXPECT_FALSE(cut.readCString(field));
    EXPECT_EQ(cut.position(), 0u);
}

TEST(MemFile, AssignCopiesEvenFromItsOwnContent) {
    MemFile file(std::span<const uint8_t>(counting(64)));
    const auto expected = counting(64);
    // The source lies inside the buffer being replaced, so assign must not release or overwrite
    // those bytes before it has copied them.
    ASSERT_TRUE(file.assign(file.bytes().subspan(16, 8)));
    ASSERT_EQ(file.size(), 8u);
    EXPECT_EQ(file.position(), 0u);
    EXPECT_EQ(0, std::memcmp(file.data(), expected.data() + 16, 8));

    file.clear();
    EXPECT_EQ(file.size(), 0u);
    EXPECT_GE(file.capacity(), 8u);
}

TEST(MemFile, MovesItsContent) {
    MemFile a(std::span<const uint8_t>(counting(20)));
    a.seek(5);
    MemFile b(std::move(a));
    EXPECT_EQ(b.size(), 20u);
    EXPECT_EQ(b.position(), 5u);
    // Reading the moved-from object is intended: MemFile has to leave it empty, not merely in some
    // unspecified state.
    EXPECT_EQ(a.size(), 0u);
    MemFile c;
    c = std::move(b);
    EXPECT_EQ(c.size(), 20u);
    EXPECT_EQ(c.data()[3], counting(20)[3]);
}

// Counts the blocks handed out and not yet returned, and imitates exhausted memory by returning
// null while refuse is set. A refused request does not change the count, whereas each call of free
// lowers it.
class CountingAllocator : public BaseAllocator {
public:
    void* allocate(size_t size, uint32_t) override {
        if (refuse) return nullptr;
        ++live;
        return std::malloc(size);
    }
    void free(void* block) override {
        --live;
        std::free(block);
    }
    int live = 0;
    bool refuse = false;
};

TEST(MemFile, UsesTheGivenAllocatorAndReportsItsRefusal) {
    // Declared outside the block because the file's destructor still returns memory to it; the
    // count is checked after that.
    CountingAllocator allocator;
    {
        MemFile file(0, &allocator);
        const auto bytes = counting(100);
        ASSERT_TRUE(file.write(bytes.data(), bytes.size()));
        EXPECT_EQ(allocator.live, 1);
        allocator.refuse = true;
        std::vector<uint8_t> more(1000);
        EXPECT_FALSE(file.write(more.data(), more.size()));
        EXPECT_EQ(file.size(), 100u);
        EXPECT_EQ(file.position(), 100u);
        EXPECT_EQ(0, std::memcmp(file.data(), bytes.data(), 100));
    }
    EXPECT_EQ(allocator.live, 0);
}

TEST(MemFile, StoresAndLoadsFiles) {
    const std::string path = tempPath("round_trip");
    MemFile file(std::span<const uint8_t>(counting(3000)));
    ASSERT_EQ(file.storeFile(path.c_str()), StoreResult::Stored);

    MemFile loaded(std::span<const uint8_t>(counting(5)));
    loaded.seek(3);
    ASSERT_TRUE(loaded.loadFile(path.c_str()));
    EXPECT_EQ(loaded.position(), 0u);
    ASSERT_EQ(loaded.size(), 3000u);
    EXPECT_EQ(0, std::memcmp(loaded.data(), file.data(), 3000));
    std::remove(path.c_str());

    // Failures keep the content.
    EXPECT_FALSE(loaded.loadFile(path.c_str()));
    EXPECT_FALSE(loaded.loadFile("/"));
    EXPECT_FALSE(loaded.loadFile(nullptr));
    EXPECT_EQ(loaded.size(), 3000u);

    EXPECT_EQ(file.storeFile("/nonexistent-folder/x.dnp"), StoreResult::CannotOpen);
    EXPECT_EQ(file.storeFile(nullptr), StoreResult::CannotOpen);
    // A device is no file to replace: refused before anything is written (full file systems
    // are tried in the file-save fault tests).
    EXPECT_EQ(file.storeFile("/dev/full"), StoreResult::CannotOpen);

    // An empty file stores and loads as empty.
    MemFile empty;
    ASSERT_EQ(empty.storeFile(path.c_str()), StoreResult::Stored);
    // The object still holds 3000 bytes, so a size of 0 shows that loading an empty file replaces
    // them and is no failure.
    ASSERT_TRUE(loaded.loadFile(path.c_str()));
    EXPECT_EQ(loaded.size(), 0u);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace brelka
