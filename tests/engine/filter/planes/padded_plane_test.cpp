/*
 * Checks the memory layout, border mirroring, copies and flips of PaddedPlane on small numbered
 * pictures. A plane first gets its geometry, which fixes stride and block size, and is then
 * attached to a block of at least that size; samples are accessed after that. OwnedPlane bundles
 * both steps with its own storage, and the 0xEE fill makes stray writes visible. The refusal tests
 * expect a recorded report and unchanged samples, not an exception.
 */
#include "engine/filter/planes/padded_plane.h"

#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace brelka {
namespace {

using testing::FatalReportRecorder;

// A plane with its own block, picture samples numbered 1, 2, 3, ... row by row and the
// border filled with a marker.
template <class T>
struct OwnedPlane {
    // Points into block after the constructor, so block must not be resized or reallocated
    // afterwards.
    PaddedPlane plane;
    std::vector<uint8_t> block;

    OwnedPlane(int64_t width, int64_t height, int64_t border, int64_t alignment = 16) {
        plane.setGeometry(width, height, border, sizeof(T), alignment);
        // The size is known only after setGeometry, and attach needs the final address of the
        // block, which fixes the order of these steps.
        block.assign(static_cast<size_t>(plane.sizeBytes), 0xEE);
        plane.attach(block.data());
        // Counts in T, so a uint8_t picture needs at most 255 samples to keep its numbers
        // distinct; the largest one here has 18.
        T value = 1;
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) *plane.at<T>(x, y) = value++;
    }
    T at(int64_t x, int64_t y) const { return *plane.at<T>(x, y); }
    // Both ends are included, and columns below 0 or beyond the width read the border.
    std::vector<T> rowValues(int64_t y, int64_t from, int64_t to) const {
        std::vector<T> v;
        for (int64_t x = from; x <= to; ++x) v.push_back(at(x, y));
        return v;
    }
};

TEST(PaddedPlane, GeometryOfTheTenByFourPlane) {
    PaddedPlane plane;
    plane.setGeometry(10, 4, 3, 4, 16);
    EXPECT_EQ(plane.rowBytes, 40);
    // 40 picture bytes plus two side borders of 3 * 4 bytes give 64, already a multiple of 16.
    EXPECT_EQ(plane.stride, 64);
    // 4 picture rows and 6 border rows of 64 bytes make 640; the remaining 16 leave room for
    // aligning the origin.
    EXPECT_EQ(plane.sizeBytes, 656);
    EXPECT_EQ(plane.memory, nullptr);
    EXPECT_EQ(plane.origin, nullptr);

    alignas(64) static uint8_t block[656];
    plane.attach(block);
    EXPECT_EQ(plane.memory, block);
    // Three border rows and three border samples take 3 * 64 + 12 = 204 bytes, and the next
    // multiple of 16 is 208. The offset is exact because the block itself is aligned to 64.
    EXPECT_EQ(plane.origin - block, 208);
    // The last border byte lies inside the block.
    EXPECT_LE(plane.origin + (plane.height - 1 + plane.border) * plane.stride + (plane.width + plane.border) * 4,
              block + plane.sizeBytes);

    PaddedPlane copy;
    copy.copyGeometry(plane);
    EXPECT_EQ(copy.stride, 64);
    EXPECT_EQ(copy.sizeBytes, 656);
    EXPECT_EQ(copy.memory, nullptr);
    EXPECT_EQ(copy.origin, nullptr);

    copy.clear();
    EXPECT_EQ(copy.width, 0);
    EXPECT_EQ(copy.alignment, 0);
}

TEST(PaddedPlane, AttachAlignsTheOriginOfAnUnalignedBlock) {
    PaddedPlane plane;
    plane.setGeometry(5, 3, 2, 1, 32);
    std::vector<uint8_t> block(static_cast<size_t>(plane.sizeBytes) + 64);
    // Starting 7 bytes in shifts the whole block, and the 64 spare bytes keep sizeBytes available
    // behind that start.
    plane.attach(block.data() + 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plane.origin) % 32, 0u);
    // Alignment may only push the origin forward, since two border rows and two border bytes must
    // still fit in front of it.
    EXPECT_GE(plane.origin - (block.data() + 7), plane.stride * 2 + 2);
    EXPECT_LE(plane.origin + (3 + 2 - 1) * plane.stride + 5 + 2, block.data() + 7 + plane.sizeBytes);
}

TEST(PaddedPlane, MirroringDoesNotRepeatTheEdge) {
    OwnedPlane<float> p(5, 4, 3);
    p.plane.mirrorBorders(2);
    // Picture row 0 reads 1 2 3 4 5.
    EXPECT_EQ(p.rowValues(0, -2, 6), (std::vector<float>{3, 2, 1, 2, 3, 4, 5, 4, 3}));
    // Border row -1 equals picture row 1, row -2 picture row 2, row 4 picture row 2.
    EXPECT_EQ(p.rowValues(-1, -2, 6), p.rowValues(1, -2, 6));
    EXPECT_EQ(p.rowValues(-2, -2, 6), p.rowValues(2, -2, 6));
    EXPECT_EQ(p.rowValues(4, -2, 6), p.rowValues(2, -2, 6));
    // The third border ring was not asked for.
    uint32_t marker = 0xEEEEEEEE;
    float untouched;
    std::memcpy(&untouched, &marker, 4);
    // Compared as bytes, because the marker is a bit pattern and not a number of interest.
    EXPECT_EQ(std::memcmp(p.plane.at<float>(-3, 0), &untouched, 4), 0);
    EXPECT_EQ(std::memcmp(p.plane.at<float>(0, -3), &untouched, 4), 0);
}

TEST(PaddedPlane, MirroringWorksForEverySampleSize) {
    OwnedPlane<uint8_t> bytes(6, 3, 2);
    OwnedPlane<uint16_t> words(6, 3, 2);
    bytes.plane.mirrorBorders(2);
    words.plane.mirrorBorders(2);
    EXPECT_EQ(bytes.rowValues(2, -2, 7), (std::vector<uint8_t>{15, 14, 13, 14, 15, 16, 17, 18, 17, 16}));
    EXPECT_EQ(words.rowValues(-2, -2, 7), (std::vector<uint16_t>{15, 14, 13, 14, 15, 16, 17, 18, 17, 16}));

    // Another sample size mirrors the rows and keeps the side borders.
    PaddedPlane odd;
    odd.setGeometry(4, 3, 1, 3, 16);
    std::vector<uint8_t> block(static_cast<size_t>(odd.sizeBytes), 0xEE);
    odd.attach(block.data());
    // Rows of 4 * 3 = 12 bytes carry the values 1, 2 and 3. Border rows -1 and 3 both mirror row
    // 1, so they read 2.
    for (int64_t y = 0; y < 3; ++y) std::memset(odd.row(y), static_cast<int>(y + 1), 12);
    odd.mirrorBorders(1);
    EXPECT_EQ(odd.row(-1)[0], 2);
    EXPECT_EQ(odd.row(3)[11], 2);
    EXPECT_EQ(odd.row(0)[-1], 0xEE);
}

TEST(PaddedPlane, MirrorWiderThanTheBorderIsRefused) {
    OwnedPlane<float> p(8, 8, 2);
    const std::vector<uint8_t> before = p.block;
    FatalReportRecorder reports;
    // Asks for 3 samples from a border of 2; the negative count on the next line is refused too.
    p.plane.mirrorBorders(3);
    p.plane.mirrorTopBottom(-1);
    EXPECT_EQ(reports.messages().size(), 2u);
    EXPECT_EQ(p.block, before);
}

TEST(PaddedPlane, CopyExportAndImport) {
    OwnedPlane<uint16_t> source(7, 5, 2);
    PaddedPlane target;
    target.setGeometry(7, 5, 4, 2, 64);  // another border and stride
    std::vector<uint8_t> block(static_cast<size_t>(target.sizeBytes), 0xEE);
    target.attach(block.data());
    target.copyPictureFrom(source.plane);
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t x = 0; x < 7; ++x) EXPECT_EQ(*target.at<uint16_t>(x, y), source.at(x, y));
    EXPECT_EQ(*target.at<uint16_t>(-1, 0), 0xEEEE);

    // Export then import through the same buffer leaves the picture and borders as they were.
    source.plane.mirrorBorders(2);
    const std::vector<uint8_t> before = source.block;
    std::vector<uint16_t> flat(7 * 5);
    source.plane.exportPicture(flat.data());
    // Exported rows are packed without border or stride padding, so index 8 is row 1, column 1 of
    // the 7 wide picture.
    EXPECT_EQ(flat[8], source.at(1, 1));
    source.plane.importPicture(flat.data());
    EXPECT_EQ(source.block, before);

    // Pictures of different shapes are not copied.
    OwnedPlane<uint16_t> other(6, 5, 2);
    const std::vector<uint8_t> untouched = other.block;
    FatalReportRecorder reports;
    other.plane.copyPictureFrom(source.plane);
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(other.block, untouched);
}

TEST(PaddedPlane, Flips) {
    OwnedPlane<uint32_t> p(5, 3, 1);
    p.plane.FlipHor();
    EXPECT_EQ(p.rowValues(0, 0, 4), (std::vector<uint32_t>{5, 4, 3, 2, 1}));  // the middle stays
    p.plane.flipVertical();
    // Row 2 held 11 to 15 and was already reversed by FlipHor, so it arrives on top as 15 to 11.
    EXPECT_EQ(p.rowValues(0, 0, 4), (std::vector<uint32_t>{15, 14, 13, 12, 11}));
    EXPECT_EQ(p.rowValues(1, 0, 4), (std::vector<uint32_t>{10, 9, 8, 7, 6}));  // the middle row stays

    OwnedPlane<uint8_t> one(4, 1, 2);
    one.plane.flipVertical();
    EXPECT_EQ(one.rowValues(0, 0, 3), (std::vector<uint8_t>{1, 2, 3, 4}));
    one.plane.FlipHor();
    EXPECT_EQ(one.rowValues(0, 0, 3), (std::vector<uint8_t>{4, 3, 2, 1}));
    OwnedPlane<uint16_t> words(3, 2, 0);
    words.plane.FlipHor();
    EXPECT_EQ(words.rowValues(1, 0, 2), (std::vector<uint16_t>{6, 5, 4}));
}

TEST(PaddedPlane, FlipHorOfAnUnsupportedShapeReportsAndReturns) {
    PaddedPlane plane;
    // The 8 byte sample size is what gets refused; the flips above use samples of 1, 2 and 4
    // bytes.
    plane.setGeometry(3, 2, 0, 8, 16);
    std::vector<uint8_t> block(static_cast<size_t>(plane.sizeBytes));
    std::iota(block.begin(), block.end(), 0);
    plane.attach(block.data());
    const std::vector<uint8_t> before = block;
    FatalReportRecorder reports;
    plane.FlipHor();
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(reports.messages()[0], "FlipHor: Unsupported image shape");
    EXPECT_EQ(block, before);
}

}  // namespace
}  // namespace brelka
