// Private helpers shared by the translation units of the block-matching stage.
#pragma once

#include "engine/runtime/memory_stack.h"
#include "engine/runtime/parallel_for.h"
#include "engine/filter/planes/padded_plane.h"
#include "engine/filter/block_matching/sad_filter.h"

#include <cstdint>
#include <vector>

namespace brelka::sad {

inline constexpr uint64_t kSite = 0x53414446'00000000ull;  // "SADF" call sites

// Memory stack tags of the stage's groups.
inline constexpr uint32_t kTagNorms = 0x53414410;
inline constexpr uint32_t kTagFilter = 0x53414411;
inline constexpr uint32_t kTagLevels = 0x53414412;
inline constexpr uint32_t kTagSmooth = 0x53414413;
inline constexpr uint32_t kTagPatterns = 0x53414414;
inline constexpr uint32_t kTagRemove = 0x53414415;
inline constexpr uint32_t kTagSearch = 0x53414416;

// Every block of the pass's grid lies within the frame and its n / 4 border only when the
// frame is at least one block step wide and high.
inline bool gridFits(const SADPassParams& p, int64_t width, int64_t height) {
    return width >= p.step() && height >= p.step();
}

// Bytes of a padded plane of the frame size (sampleSize 1 or 4, border `border`, alignment
// 32), with its geometry set.
inline int64_t planeBytes(PaddedPlane& plane, int64_t width, int64_t height, int64_t border, int64_t sampleSize) {
    plane.setGeometry(width, height, border, sampleSize, 32);
    return plane.sizeBytes;
}

// Normalises a float picture (rows `rowStride` floats apart) into the 8-bit plane:
// (v - min) 255 / (max - min) rounded, or 128 everywhere, border included, when the
// picture is constant.
void normaliseTo8(const float* rows, int64_t rowStride, PaddedPlane& plane8);

// Calls body(row, candidates) for rows 0 .. rows - 1, `candidates` being a buffer of
// `count` SADs. With threads 1 the rows run in order on the calling thread and share one
// buffer from the stack; with more, ZkParallelFor spreads them over the threads and every
// row has a buffer of its own, so a body must write only what belongs to its row.
template <class Body>
void forEachRow(int64_t rows, int64_t threads, int64_t count, GrowingMemoryStack& stack, const Body& body) {
    if (threads <= 1 || rows <= 1) {
        uint32_t* candidates = nullptr;
        MemoryStackScope scratch(stack, kTagSearch, {{&candidates, count * static_cast<int64_t>(sizeof(uint32_t))}});
        for (int64_t row = 0; row < rows; ++row) body(row, candidates);
        return;
    }
    ZkParallelFor(rows, threads, [&](int64_t row) {
        std::vector<uint32_t> candidates(static_cast<size_t>(count));
        body(row, candidates.data());
    });
}

}  // namespace brelka::sad
