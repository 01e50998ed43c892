// TileTree: the split of a frame region into overlapping tiles that several workers take
// until none is left.
//
// Level 0 is one tile covering the whole region; every further level splits each tile of
// the level above into two or three children (a tile that is already small enough is
// carried down as its own single child) until no tile of the finest level is larger than
// the tile size. CPU workers take the finest tiles one by one; GPU workers, which want large
// tiles, take whole subtrees from the coarse levels. A tile taken by either kind is never
// given to the other: taking a tile marks it, its ancestors and (for GPU takes) its
// descendants.
//
// Use: write the geometry fields, call buildLevels(), then prepareForTaking(), then let the
// workers call takeTile() until it answers none. The geometry and the rectangles are written
// only by buildLevels, before the workers start, and are read without the lock.
#pragma once

#include "engine/runtime/locks.h"

#include <cstdint>
#include <span>
#include <vector>

namespace brelka {

struct TileRecord {
    int64_t x = 0, y = 0;                      // origin of the padded tile in the frame
    int64_t width = 0, height = 0;             // padded size: inner area plus margins
    int64_t innerX = 0, innerY = 0;            // the part of the frame this tile owns
    int64_t innerWidth = 0, innerHeight = 0;
    int64_t offsetX = 0, offsetY = 0;          // left and top margins
    TileRecord* parent = nullptr;              // the tile this one was split from
    TileRecord* children = nullptr;            // the first child; children lie together
    int64_t childCount = 0;                    // 0 in the finest level
    int32_t taken = 0;                         // 1: this tile, an ancestor or a descendant is out

    int64_t paddedArea() const { return width * height; }
};

struct TileLevel {
    TileRecord* tiles = nullptr;
    int64_t count = 0;
};

inline constexpr int kMaxTileLevels = 32;

// How a tree covers a whole frame: square tiles of `tileSide` with `overlap` margins,
// padded tiles at least `minPaddedSize` on each side, and `takers` workers taking large tiles
// at once (see takerCount).
struct FrameTiling {
    int64_t width = 0;
    int64_t height = 0;
    int64_t tileSide = 0;
    int64_t overlap = 0;
    int64_t minPaddedSize = 0;
    int64_t takers = 0;
};

class TileTree {
public:
    TileTree(const TileTree&) = delete;
    TileTree& operator=(const TileTree&) = delete;
    virtual ~TileTree() = default;

    // The tile records of all levels in level order, and the level list.
    virtual TileRecord* tiles() = 0;
    virtual TileLevel* levels() = 0;

    // Sets the geometry fields for `tiling` (the region is the whole frame, rows are not
    // split) and the padded tile area that the workers' buffers are sized by: the padded side
    // (the tile and both margins, at least minPaddedSize) squared.
    void setFrameTiling(const FrameTiling& tiling);
    // Cells of the finest grid over the region: ceil(regionWidth / tileWidth) x
    // ceil(regionHeight / tileHeight); 0 without a tile size.
    int64_t cellCount() const;
    // The largest padded area of a tile of the finest level (what a CPU worker's tile
    // buffers hold); 0 before the levels are built.
    int64_t largestFinestTileArea();

    // Builds every level from the geometry fields; sets tilesUsed and levelCount and leaves
    // `taken` alone. The records the geometry needs are counted first and the storage is
    // grown to hold them, so nothing is ever written past it. Answers false, with no level
    // built, when the geometry is invalid (region outside the frame, empty region, a tile
    // size below 1 or more than 4,194,304 finest tiles) or needs more than kMaxTileLevels
    // levels (both reported), or when the storage cannot grow (the allocator reports it).
    bool buildLevels();

    // Records the geometry needs (all levels), or -1 when it is invalid or needs more than
    // kMaxTileLevels levels. Nothing is written.
    int64_t countRecords() const;

    // Writes the level that follows `level` into `destination` and answers its tile count,
    // or 0 when no tile of `level` is larger than the tile size. `n` (2 or 3) is the number
    // of parts a large tile is cut into. Answers -1, writing nothing, when `destination`
    // cannot hold the level.
    int64_t splitLevel(std::span<TileRecord> level, int n, std::span<TileRecord> destination);

    // Sets `taken` of the tile and of all its descendants.
    static void markSubtree(TileRecord* tile, int32_t value);

    // Clears every `taken` flag and the cursors, and starts the GPU search behind the
    // leading levels that hold fewer than takerCount tiles (the finest level excluded).
    void prepareForTaking();

    // Hands out one tile, or null when none is left for the caller. maxArea 0: the next
    // finest tile (CPU workers; in level order, or largest first with cpuLargestFirst). maxArea > 0: a tile whose padded area fits maxArea (GPU
    // workers): the two first searches pick the largest fitting tile, later ones the next
    // fitting tile from the cursor; a tile below minArea is not handed out and stays free
    // for the CPU workers. A negative maxArea gets none. When a tile is handed out and
    // sequenceOut is given, it receives the number of tiles handed out before.
    TileRecord* takeTile(int64_t maxArea, int64_t minArea, int64_t* sequenceOut);

    // Geometry, written by the caller before buildLevels.
    int64_t frameWidth = 0, frameHeight = 0;   // margins never leave the frame
    int64_t regionX = 0, regionY = 0;          // the region to cover (the root's inner area)
    int64_t regionWidth = 0, regionHeight = 0;
    int64_t tileWidth = 0, tileHeight = 0;     // largest inner size of a finest tile
    int64_t overlap = 0;                       // margin on each side where the frame allows
    int64_t minPaddedSize = 0;                 // smallest padded width and height
    int64_t reserved = 0;
    int64_t paddedTileArea = 0;                // filled by the caller for the workers' buffers
    uint8_t rowSplit = 0;   // split full-width tiles of at least 256 x n rows into rows
    // CPU workers take the finest tiles by falling padded area (equal areas in level order),
    // so that the last tiles handed out are the small ones and the workers end together.
    // Read by buildLevels.
    uint8_t cpuLargestFirst = 0;
    // Written by buildLevels.
    int64_t tilesUsed = 0;
    int64_t tileCapacity = 0;                  // records the storage holds
    int64_t levelCount = 0;
    // Taking state, guarded by `lock`.
    RecursiveSpinLock lock;
    int64_t gpuCursor = 0;
    int64_t passCounter = 0;
    int64_t cpuCursor = 0;
    int64_t sequence = 0;
    // Workers expected to take large tiles at once: 3, 5 and 6 make the first split three
    // parts, every other count two.
    int64_t takerCount = 0;

protected:
    TileTree() = default;

    // Makes tiles() hold at least `count` records (the old ones need not survive) and sets
    // tileCapacity; answers false when it cannot.
    virtual bool provideStorage(int64_t count) = 0;

private:
    void setMargins(TileRecord& tile) const;
    void orderCpuTakes();
    bool geometryValid() const;
    int firstSplitFactor() const;

    // The finest level's indices in the order CPU workers take them (empty: level order).
    std::vector<int64_t> cpuOrder_;
};

// Records in a block of the engine allocator. The caller sizes the block with
// allocateRecords (4 x ceil(regionWidth / tileWidth) x ceil(regionHeight / tileHeight)
// suits every geometry in practice); buildLevels replaces it by a larger one when the
// geometry needs more.
class HeapTileTree final : public TileTree {
public:
    HeapTileTree();
    ~HeapTileTree() override;

    TileRecord* tiles() override { return records_; }
    TileLevel* levels() override { return levels_; }

    // Replaces the block by one of `count` records (none for 0) and clears the levels.
    // False when the block cannot be allocated (the engine allocator reports the shortage).
    bool allocateRecords(int64_t count);

protected:
    bool provideStorage(int64_t count) override;

private:
    void freeRecords() noexcept;

    TileRecord* records_ = nullptr;
    TileLevel levels_[kMaxTileLevels];
};

// Records inside the object (the temporal stage's tree, which the filter instance embeds).
// A geometry that needs more than the inline records gets a block of the engine allocator
// instead, so large frames are split as well as small ones.
class InlineTileTree final : public TileTree {
public:
    static constexpr int64_t kInlineRecords = 448;

    InlineTileTree();
    ~InlineTileTree() override;

    TileRecord* tiles() override { return overflow_ != nullptr ? overflow_ : inline_; }
    TileLevel* levels() override { return levels_; }
    // True while the records lie in an allocated block.
    bool usesOverflowBlock() const { return overflow_ != nullptr; }

protected:
    bool provideStorage(int64_t count) override;

private:
    void freeOverflow() noexcept;

    TileRecord inline_[kInlineRecords];
    TileRecord* overflow_ = nullptr;
    TileLevel levels_[kMaxTileLevels];
};

}  // namespace brelka
