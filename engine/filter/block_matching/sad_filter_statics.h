// The fixed tables of the block-matching (SAD) stage: the displacements it tries, their
// grouping by direction, and the windows with which matched blocks are overlap-added.
// They do not depend on the frame, so they are built once per process into one immutable
// object, created on first use by a static holder and read without locks by every worker
// and by the GPU upload.
//
//   const SADFilterStatics& statics = sadFilterStatics();
//   const SADDirectionalSet& set = *statics.passSet[params.setIndex];
#pragma once

#include "engine/runtime/allocator.h"

#include <array>
#include <cstdint>
#include <memory>

namespace brelka {

// An engine-allocator array (each with its own allocation tag).
struct EngineBlockDeleter {
    void operator()(void* block) const noexcept { engineFree(block); }
};
template <class T>
using EngineArray = std::unique_ptr<T[], EngineBlockDeleter>;

// A list of candidate displacements: `count` x offsets and as many y offsets.
struct SADCandidateList {
    const int32_t* dx = nullptr;
    const int32_t* dy = nullptr;
    int64_t count = 0;
};

// Two lists of integer displacements inside a disc, and two blending windows.
struct SADOffsetSet {
    EngineArray<int32_t> nearBuffer;  // x values of the near list, then its y values
    EngineArray<int32_t> farBuffer;   // the same for the far list
    int32_t* nearX = nullptr;         // nearBuffer
    int32_t* nearY = nullptr;         // nearBuffer + capacity
    int32_t* farX = nullptr;
    int32_t* farY = nullptr;
    int64_t nearCount = 0;
    int64_t farCount = 0;
    int64_t nearRadius = 0;
    int64_t farRadius = 0;
    int64_t windowSize = 0;  // side n of the windows
    int64_t capacity = 0;    // of each list
    int64_t countPow2 = 1;   // smallest power of two >= max(nearCount, farCount)
    EngineArray<float> tentWindow;   // n x n pyramid window, peak 1; windows n / 2 apart sum to 1
    EngineArray<float> countWindow;  // n x n, every element the fill value

    // Displacements (x, y), rows from y = -r up and x increasing within a row, with
    // a^2 <= x^2 + y^2 <= r (r + 1); the windows of side n. A list longer than the capacity
    // is reported and throws EngineError.
    void build(int64_t minRadius, int64_t nearRadius, int64_t farRadius, int64_t fill, int64_t windowSize,
               int64_t capacity);
    void release();

    SADCandidateList nearList() const { return {nearX, nearY, nearCount}; }
    SADCandidateList farList() const { return {farX, farY, farCount}; }
};

// An offset set and the direction bins of its near list.
struct SADDirectionalSet : SADOffsetSet {
    static constexpr int64_t kBinCapacity = 136;  // entries of one bin (a fixed row for the device)
    static constexpr int64_t kListCapacity = 896;

    EngineArray<int32_t> bins;       // binCount rows of 136 indices into the near list
    EngineArray<int32_t> binCounts;  // entries used in each bin
    int64_t maxBinCount = 0;         // largest primary-bin count seen while building
    int64_t maxBinCount32 = 0;       // maxBinCount rounded up to a multiple of 32
    int64_t maxBinCountPow2 = 1;     // smallest power of two >= maxBinCount
    int64_t binCount = 0;            // number of directions
    int64_t stripRadius = 0;         // the near radius of the build

    // Directions are taken modulo pi, so a displacement and its opposite share a bin; bin 0
    // is centred on the horizontal. With the neighbour rule each displacement also enters
    // the nearer neighbouring bin; every bin also takes the displacements of a strip about
    // its centre line. A bin never takes an index twice nor more than 136 indices: a pair
    // that does not fit is left out and the build reports it once.
    void build(int64_t minRadius, int64_t nearRadius, int64_t farRadius, int64_t binCount, bool neighbourRule,
               int64_t fill, int64_t windowSize);
    void release();

    const int32_t* bin(int64_t direction) const { return bins.get() + direction * kBinCapacity; }
};

class SADFilterStatics {
public:
    // setA (radius 8, 8 directions, windows of 16), setB (radius 16, 16 directions,
    // windows of 32), ring (radii 4 to 24, windows of 32). A failure releases what was built
    // and propagates.
    SADFilterStatics();
    ~SADFilterStatics();
    SADFilterStatics(const SADFilterStatics&) = delete;
    SADFilterStatics& operator=(const SADFilterStatics&) = delete;

    SADDirectionalSet setA;
    SADDirectionalSet setB;
    SADOffsetSet ring;
    // The set of each filter pass: setA for pass 0, setB for pass 1.
    std::array<const SADDirectionalSet*, 2> passSet{};
};

// The process-wide tables, created on first use.
const SADFilterStatics& sadFilterStatics();

}  // namespace brelka
