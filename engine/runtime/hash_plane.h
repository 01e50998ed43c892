// Content hashes of image planes, written against a plain plane description so that the
// image container only has to describe its planes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brelka {

// One plane of samples. Rows are `width * bytesPerSample` bytes long and start `strideBytes`
// apart (equal to the row length for packed planes; may be negative for bottom-up storage).
// A plane without data or with a width or height not above 0 holds no bytes.
struct PlaneBytes {
    const void* data = nullptr;
    int64_t strideBytes = 0;
    int64_t width = 0;
    int64_t height = 0;
    int64_t bytesPerSample = 1;

    int64_t rowBytes() const { return width * bytesPerSample; }
    bool empty() const { return !data || width <= 0 || height <= 0 || bytesPerSample <= 0; }
};

// The packed plane of width * height samples at `data`.
inline PlaneBytes packedPlane(const void* data, int64_t width, int64_t height, int64_t bytesPerSample) {
    return {data, width * bytesPerSample, width, height, bytesPerSample};
}

// The two content hashes an image caches: A over hashBlock, B over hashBytes.
enum class ContentHashKind { A, B };

// Values that stand in for an image content hash that would come out below 2, so that 0 can
// mean "no image" and 1 "image of zeros / placeholder".
inline constexpr uint64_t kContentHashStandInA = 0x5E150319u;  // 1578435353
inline constexpr uint64_t kContentHashStandInB = 407667790u;

// The hash of the plane's rows taken one after the other, as if packed: for a packed plane
// this equals hashBlock (A) or hashBytes (B) over width * height * bytesPerSample bytes.
uint64_t hashPlane(const PlaneBytes& plane, ContentHashKind kind);

// h0 + h1 + h2 + 1 with 64-bit wrap-around, a result below 2 replaced by the stand-in of the kind.
uint64_t combinePlaneHashes(uint64_t h0, uint64_t h1, uint64_t h2, ContentHashKind kind);

// combinePlaneHashes of the three planes' hashPlane. A single-plane image passes its one plane
// three times; a fourth plane never enters the hash.
uint64_t imageContentHash(const PlaneBytes& plane0, const PlaneBytes& plane1, const PlaneBytes& plane2,
                          ContentHashKind kind);

}  // namespace brelka
