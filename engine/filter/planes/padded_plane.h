// Padded planes: a picture with a border of extra rows and columns on every side, so that
// neighbourhood passes (block matching, motion search, compensated-frame synthesis) can
// read a few pixels outside the picture without testing every access. The border is
// filled by mirroring the picture's edge.
//
// PaddedPlane is a plain descriptor: geometry plus two pointers, no ownership. The owner of
// the memory (usually a memory stack) sets the geometry, takes sizeBytes bytes and attaches
// them; the descriptor can be copied freely.
//
//   PaddedPlane plane;
//   plane.setGeometry(width, height, /*border=*/8, sizeof(float), /*alignment=*/32);
//   MemoryStackScope scratch(stack, kTag, {{&block, plane.sizeBytes}});
//   plane.attach(block);
//   plane.importPicture(pixels);
//   plane.mirrorBorders(8);
//
// Row r of the picture (0 <= r < height) starts at origin + r * stride, border row -k at
// origin - k * stride; pixel c of a row (-border <= c < width + border) is at byte
// c * sampleSize of the row.
#pragma once

#include <cstdint>

namespace brelka {

struct PaddedPlane {
    uint8_t* memory = nullptr;  // the attached block; null while none is attached
    int64_t sizeBytes = 0;      // bytes the block must have: alignment + stride (height + 2 border)
    uint8_t* origin = nullptr;  // pixel (0, 0); null while no block is attached
    int64_t width = 0;
    int64_t height = 0;
    int64_t border = 0;         // extra pixels on each side, extra rows above and below
    int64_t stride = 0;         // sampleSize (width + 2 border) rounded up to the alignment
    int64_t sampleSize = 0;     // bytes per pixel (1, 2 or 4)
    int64_t rowBytes = 0;       // width * sampleSize
    int64_t alignment = 0;      // a power of two

    // Sets every field to zero.
    void clear();
    // The layout of `other` with no memory.
    void copyGeometry(const PaddedPlane& other);
    // Stores the geometry and computes rowBytes, stride and sizeBytes; no memory attached.
    // A size that is negative, a sample size below 1 or an alignment that is not a power of
    // two is reported and throws EngineError.
    void setGeometry(int64_t width, int64_t height, int64_t border, int64_t sampleSize, int64_t alignment);
    // Places the picture in a block of at least sizeBytes bytes: origin = block +
    // ((sampleSize + stride) border) rounded up to the alignment.
    void attach(void* block);

    // Mirrors k border rows and columns about the edge pixel, without repeating it: the
    // pixel at distance j outside an edge takes the value of the pixel at distance j
    // inside. Rows first, then the columns of every row from -k to height - 1 + k, so the
    // corners are mirrors of the mirrored rows. Columns are mirrored for sample sizes 1, 2
    // and 4 only. The picture must be wider and taller than k; a k outside 0..border, or a
    // plane without memory, is reported and nothing is written.
    void mirrorBorders(int64_t k);
    // The row step of mirrorBorders only.
    void mirrorTopBottom(int64_t k);

    // Copies the picture rows of `source` into this plane (last row first); both must have
    // the same height and row bytes, strides may differ. A mismatch is reported and
    // nothing is copied.
    void copyPictureFrom(const PaddedPlane& source);
    // Writes the picture rows one after the other into `destination` (row r at r rowBytes).
    void exportPicture(void* destination) const;
    // Reads contiguous rows of rowBytes into the picture rows; the borders stay untouched.
    void importPicture(const void* source);

    // Exchanges picture row r with row height - 1 - r in place.
    void flipVertical();
    // Reverses the pixels of every picture row in place. A sample size other than 1, 2 or
    // 4 is reported ("FlipHor: Unsupported image shape") and the plane is left as it is.
    void FlipHor();

    uint8_t* row(int64_t r) const { return origin + r * stride; }
    template <class T>
    T* rowAs(int64_t r) const {
        return reinterpret_cast<T*>(origin + r * stride);
    }
    template <class T>
    T* at(int64_t x, int64_t y) const {
        return reinterpret_cast<T*>(origin + y * stride + x * sampleSize);
    }
    bool attached() const { return origin != nullptr; }
};

}  // namespace brelka
