/*
 * Cuts a frame region into a tree of levels and hands its tiles to concurrent workers. buildLevels
 * first lets countRecords simulate the whole split, then gets storage for that many records and
 * writes each level directly behind the previous one, so a single array runs from coarse to fine.
 * Both passes cut through cutInner and must use the same split factors, or the count would not
 * match the records written. Taking then changes only flags, cursors and counters, under the lock.
 * The two storage classes at the end differ in where the records live.
 */
#include "engine/core/tile_tree.h"

#include "engine/runtime/allocator.h"
#include "engine/runtime/fatal_error.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace brelka {

namespace {

constexpr uint64_t kInvalidGeometryId = 0x711E7EE0;
constexpr uint64_t kTooManyLevelsId = 0x711E7EE1;
// Sizes above this are refused, so no product of two of them overflows.
constexpr int64_t kMaxTileGeometry = int64_t{1} << 30;
// Finest tiles above this are refused: no frame is cut that finely.
constexpr int64_t kMaxFinestTiles = int64_t{1} << 22;

struct InnerRect {
    int64_t x, y, width, height;
};

InnerRect innerOf(const TileRecord& tile) {
    return {tile.innerX, tile.innerY, tile.innerWidth, tile.innerHeight};
}

// The smallest multiple of `unit` that is not below v (v >= 0).
int64_t roundUpToUnit(int64_t v, int64_t unit) { return (v + unit - 1) / unit * unit; }

// Only the inner size counts; the margins may make the padded tile larger than the tile size.
bool isLarge(const TileTree& tree, const InnerRect& r) {
    return r.width > tree.tileWidth || r.height > tree.tileHeight;
}

// Cuts a large inner area into at most n parts along one axis; answers the parts written.
// Every cut lies on a multiple of the tile size from the area's start (and so from the
// region's origin); the last part takes the remainder.
int cutInner(const TileTree& tree, const InnerRect& r, int n, InnerRect* parts) {
    // Expects a large area. The longer side is cut, a square going to rows; rowSplit also lets a
    // wider area of full frame width be cut into rows once it has 256 rows per part.
    bool rows = (r.height >= r.width ||
                 (tree.rowSplit != 0 && r.height >= 256 * n && r.width == tree.frameWidth)) &&
                r.height > tree.tileHeight;
    // With a tile wider than high, an area can be too high but not too wide: cutting its
    // columns would give the area back unchanged, level after level.
    if (!rows && r.width <= tree.tileWidth) rows = true;
    const int64_t d = rows ? r.height : r.width;
    const int64_t unit = rows ? tree.tileHeight : tree.tileWidth;
    int count = 0;
    // For 1920 columns, unit 256 and n = 2, the raw cut 960 rounds up to 1024, giving parts of
    // 1024 and 896. Rounding can make two cuts meet: a length of 300 with n = 3 has raw cuts at
    // 100 and 200, both rounded to 256, so the middle part is empty and skipped, leaving 256 and
    // 44. Each start equals the end before it, so no gap arises.
    for (int j = 1; j <= n; ++j) {
        const int64_t start = std::min(roundUpToUnit((j - 1) * d / n, unit), d);
        const int64_t end = std::min(roundUpToUnit(j * d / n, unit), d);
        if (end == start) continue;
        InnerRect part = r;
        if (rows) {
            part.y = r.y + start;
            part.height = end - start;
        } else {
            part.x = r.x + start;
            part.width = end - start;
        }
        parts[count++] = part;
    }
    return count;
}

// Margins of an inner span [s, s + length) of a frame of size f along one axis.
void axisMargins(int64_t s, int64_t length, int64_t f, int64_t overlap, int64_t minPadded,
                 int64_t& origin, int64_t& padded, int64_t& offset) {
    // Both margins shrink at the frame's border. With f = 1000, s = 900, length 100, overlap 16
    // and minPadded 256, the far margin is 0 and the sum 116 is too small, so the near margin
    // grows to 156: origin 744, padded 256, offset 156.
    int64_t nearMargin = std::min(overlap, s);
    const int64_t farMargin = std::min(overlap, f - (s + length));
    if (nearMargin + length + farMargin < minPadded) {
        // Only the near side (left or top) grows, and never beyond the frame's origin.
        nearMargin = std::min(minPadded - length - farMargin, s);
    }
    origin = s - nearMargin;
    padded = nearMargin + length + farMargin;
    offset = nearMargin;
}

bool inRange(int64_t v, int64_t lo) { return v >= lo && v <= kMaxTileGeometry; }

}  // namespace

bool TileTree::geometryValid() const {
    // The order matters: each value is range-checked before it is added or used as a divisor, so
    // the sums cannot overflow and a tile size of 0 stops the chain before the division.
    return inRange(frameWidth, 1) && inRange(frameHeight, 1) && inRange(regionWidth, 1) &&
           inRange(regionHeight, 1) && inRange(regionX, 0) && inRange(regionY, 0) &&
           regionX + regionWidth <= frameWidth && regionY + regionHeight <= frameHeight &&
           inRange(tileWidth, 1) && inRange(tileHeight, 1) && inRange(overlap, 0) &&
           inRange(minPaddedSize, 0) &&
           ((regionWidth + tileWidth - 1) / tileWidth) * ((regionHeight + tileHeight - 1) / tileHeight) <=
               kMaxFinestTiles;
}

// Applies to the first split only; later ones halve. Six takers thus get levels of 1, 3 and 6
// tiles when the region is large enough, five also reach 6, and four get 1, 2 and 4.
int TileTree::firstSplitFactor() const {
    return takerCount == 3 || takerCount == 5 || takerCount == 6 ? 3 : 2;
}

void TileTree::setMargins(TileRecord& tile) const {
    axisMargins(tile.innerX, tile.innerWidth, frameWidth, overlap, minPaddedSize, tile.x, tile.width,
                tile.offsetX);
    axisMargins(tile.innerY, tile.innerHeight, frameHeight, overlap, minPaddedSize, tile.y, tile.height,
                tile.offsetY);
}

void TileTree::setFrameTiling(const FrameTiling& tiling) {
    frameWidth = tiling.width;
    frameHeight = tiling.height;
    regionX = 0;
    regionY = 0;
    regionWidth = tiling.width;
    regionHeight = tiling.height;
    tileWidth = tiling.tileSide;
    tileHeight = tiling.tileSide;
    overlap = tiling.overlap;
    minPaddedSize = tiling.minPaddedSize;
    rowSplit = 0;
    takerCount = tiling.takers;
    const int64_t side = std::max(tiling.tileSide + 2 * tiling.overlap, tiling.minPaddedSize);
    paddedTileArea = side * side;
}

int64_t TileTree::cellCount() const {
    if (tileWidth <= 0 || tileHeight <= 0) return 0;
    return ((regionWidth + tileWidth - 1) / tileWidth) * ((regionHeight + tileHeight - 1) / tileHeight);
}

// Scans the level because margins are cut at the frame's border and sizes differ. A failed
// buildLevels leaves levelCount at 0, so the answer is 0 then too.
int64_t TileTree::largestFinestTileArea() {
    if (levelCount <= 0) return 0;
    const TileLevel& finest = levels()[levelCount - 1];
    int64_t area = 0;
    for (int64_t i = 0; i < finest.count; ++i) area = std::max(area, finest.tiles[i].paddedArea());
    return area;
}

// A tile carried down counts again in each level. Example: a 600 x 256 region with 256 x 256 tiles
// and n = 2 gives 1 tile, then widths 512 and 88, then 256, 256 and 88, so 1 + 2 + 3 = 6 records
// for 3 finest tiles.
int64_t TileTree::countRecords() const {
    if (!geometryValid()) return -1;
    std::vector<InnerRect> level{{regionX, regionY, regionWidth, regionHeight}};
    std::vector<InnerRect> next;
    int64_t total = 1;
    int levels = 1;
    int n = firstSplitFactor();
    for (;;) {
        if (std::none_of(level.begin(), level.end(), [this](const InnerRect& r) { return isLarge(*this, r); })) {
            return total;
        }
        if (levels == kMaxTileLevels) return -1;
        next.clear();
        for (const InnerRect& r : level) {
            if (!isLarge(*this, r)) {
                next.push_back(r);
                continue;
            }
            InnerRect parts[3];
            const int count = cutInner(*this, r, n, parts);
            next.insert(next.end(), parts, parts + count);
        }
        total += static_cast<int64_t>(next.size());
        ++levels;
        level.swap(next);
        n = 2;
    }
}

bool TileTree::buildLevels() {
    // Reset before any check, so that after a failed build takeTile sees no level and answers
    // null.
    tilesUsed = 0;
    levelCount = 0;
    cpuOrder_.clear();
    if (!geometryValid()) {
        reportFatal(kTitleAssertion, "Invalid tile tree geometry", __func__, __LINE__, kInvalidGeometryId,
                    static_cast<uint64_t>(regionWidth));
        return false;
    }
    const int64_t needed = countRecords();
    if (needed < 0) {
        reportFatal(kTitleAssertion, "Tile tree needs too many levels", __func__, __LINE__, kTooManyLevelsId,
                    static_cast<uint64_t>(regionWidth));
        return false;
    }
    if (!provideStorage(needed)) return false;

    // Fetched only after provideStorage, which may have replaced the block these pointers lead
    // into.
    TileRecord* all = tiles();
    TileLevel* list = levels();
    TileRecord& root = all[0];
    root = TileRecord{};
    root.innerX = regionX;
    root.innerY = regionY;
    root.innerWidth = regionWidth;
    root.innerHeight = regionHeight;
    setMargins(root);
    list[0] = {all, 1};
    tilesUsed = 1;
    levelCount = 1;

    int n = firstSplitFactor();
    while (levelCount < kMaxTileLevels) {
        const TileLevel& last = list[levelCount - 1];
        // The new level starts right behind the records in use; takeTile's linear searches over
        // the array depend on this.
        std::span<TileRecord> destination(all + tilesUsed, static_cast<size_t>(tileCapacity - tilesUsed));
        const int64_t count = splitLevel({last.tiles, static_cast<size_t>(last.count)}, n, destination);
        if (count <= 0) break;
        list[levelCount] = {destination.data(), count};
        tilesUsed += count;
        ++levelCount;
        n = 2;
    }
    if (cpuLargestFirst != 0) orderCpuTakes();
    return true;
}

void TileTree::orderCpuTakes() {
    const TileLevel& finest = levels()[levelCount - 1];
    cpuOrder_.resize(static_cast<size_t>(finest.count));
    for (int64_t i = 0; i < finest.count; ++i) cpuOrder_[static_cast<size_t>(i)] = i;
    // Indices are sorted, not records: moving records would break the parent and child pointers.
    std::stable_sort(cpuOrder_.begin(), cpuOrder_.end(), [&](int64_t a, int64_t b) {
        return finest.tiles[a].paddedArea() > finest.tiles[b].paddedArea();
    });
}

int64_t TileTree::splitLevel(std::span<TileRecord> level, int n, std::span<TileRecord> destination) {
    // The upper bound also protects the three-element parts arrays here.
    n = std::clamp(n, 2, 3);
    size_t needed = 0;
    bool anyLarge = false;
    for (const TileRecord& tile : level) {
        const InnerRect inner = innerOf(tile);
        if (isLarge(*this, inner)) {
            anyLarge = true;
            InnerRect parts[3];
            needed += static_cast<size_t>(cutInner(*this, inner, n, parts));
        } else {
            needed += 1;
        }
    }
    // Tested before the room check, because buildLevels makes its last call with a destination
    // that may be empty, and a finished tree must answer 0 there, not -1.
    if (!anyLarge) return 0;
    if (needed > destination.size()) return -1;

    TileRecord* out = destination.data();
    for (TileRecord& tile : level) {
        const InnerRect inner = innerOf(tile);
        if (!isLarge(*this, inner)) {
            *out = tile;
            // The copy keeps the rectangles and margins, but its links still belong to the upper
            // level and must be set anew.
            out->parent = &tile;
            out->children = nullptr;
            out->childCount = 0;
            tile.children = out;
            tile.childCount = 1;
            ++out;
            continue;
        }
        InnerRect parts[3];
        const int count = cutInner(*this, inner, n, parts);
        tile.children = out;
        tile.childCount = count;
        for (int i = 0; i < count; ++i) {
            TileRecord child;
            child.innerX = parts[i].x;
            child.innerY = parts[i].y;
            child.innerWidth = parts[i].width;
            child.innerHeight = parts[i].height;
            // Margins are computed against the frame, not the parent, so neighbouring children
            // overlap each other across their common cut.
            setMargins(child);
            child.parent = &tile;
            *out++ = child;
        }
    }
    return out - destination.data();
}

// Recursion ends at the finest level, whose childCount is 0, so its depth is bounded by the number
// of levels.
void TileTree::markSubtree(TileRecord* tile, int32_t value) {
    if (tile == nullptr) return;
    tile->taken = value;
    for (int64_t i = 0; i < tile->childCount; ++i) markSubtree(tile->children + i, value);
}

void TileTree::prepareForTaking() {
    LockGuard guard(lock);
    TileRecord* all = tiles();
    for (int64_t i = 0; i < tilesUsed; ++i) all[i].taken = 0;
    cpuCursor = 0;
    passCounter = 0;
    gpuCursor = 0;
    const TileLevel* list = levels();
    // With six takers and levels of 1, 3, 6 and more tiles, the cursor starts at 4, the first
    // record of the six-tile level. The sequence number is not reset here and runs on.
    for (int64_t k = 0; k + 1 < levelCount && list[k].count < takerCount; ++k) gpuCursor += list[k].count;
}

TileRecord* TileTree::takeTile(int64_t maxArea, int64_t minArea, int64_t* sequenceOut) {
    LockGuard guard(lock);
    if (levelCount < 1 || maxArea < 0) return nullptr;
    TileRecord* all = tiles();
    TileRecord* chosen = nullptr;

    if (maxArea == 0) {
        const TileLevel& finest = levels()[levelCount - 1];
        // An empty order never matches, as a built level has at least one tile; level order is
        // used then.
        const bool ordered = static_cast<int64_t>(cpuOrder_.size()) == finest.count;
        while (cpuCursor < finest.count) {
            const int64_t index = ordered ? cpuOrder_[static_cast<size_t>(cpuCursor)] : cpuCursor;
            ++cpuCursor;
            TileRecord* tile = finest.tiles + index;
            // Tiles inside a subtree given to a GPU worker are already marked. The cursor has
            // moved past them, so they are not looked at again.
            if (tile->taken != 1) {
                chosen = tile;
                break;
            }
        }
        if (chosen == nullptr) return nullptr;
    } else {
        // The strict comparison keeps the first of equal areas, so a tile carried down is taken at
        // its coarsest copy. A search that finds nothing counts as a pass too.
        if (passCounter < 2) {
            for (int64_t i = gpuCursor; i < tilesUsed; ++i) {
                const int64_t area = all[i].paddedArea();
                if (all[i].taken != 1 && area <= maxArea && (chosen == nullptr || area > chosen->paddedArea())) {
                    chosen = all + i;
                }
            }
            ++passCounter;
        } else {
            // The cursor also moves past tiles that are taken or too large, and past one refused
            // below for minArea.
            int64_t i = gpuCursor;
            while (i < tilesUsed && (all[i].taken == 1 || all[i].paddedArea() > maxArea)) ++i;
            if (i < tilesUsed) chosen = all + i;
            gpuCursor = i < tilesUsed ? i + 1 : tilesUsed;
        }
        // Checked before anything is marked, which is what leaves a refused tile free.
        if (chosen == nullptr || chosen->paddedArea() < minArea) return nullptr;
        markSubtree(chosen, 1);
    }

    // Marking up to the root keeps a later GPU search from taking a coarse tile that contains this
    // one.
    for (TileRecord* t = chosen; t != nullptr; t = t->parent) t->taken = 1;
    if (sequenceOut != nullptr) *sequenceOut = sequence;
    ++sequence;
    return chosen;
}

// ---------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kTileRecordsAllocationId = 0x711E7EE2;

TileRecord* allocateTileRecords(int64_t count) {
    // Refuses counts whose size in bytes would overflow the multiplication below.
    if (count <= 0 || static_cast<uint64_t>(count) > PTRDIFF_MAX / sizeof(TileRecord)) return nullptr;
    void* block = engineAllocate(static_cast<size_t>(count) * sizeof(TileRecord), kAllocationMayFail);
    if (block == nullptr) return nullptr;
    auto* records = static_cast<TileRecord*>(block);
    // The raw block holds no objects yet; this gives each record its default member values.
    std::uninitialized_value_construct_n(records, static_cast<size_t>(count));
    return records;
}

}  // namespace

HeapTileTree::HeapTileTree() = default;

HeapTileTree::~HeapTileTree() { freeRecords(); }

void HeapTileTree::freeRecords() noexcept {
    if (records_ != nullptr) engineFree(records_);
    records_ = nullptr;
    tileCapacity = 0;
}

bool HeapTileTree::allocateRecords(int64_t count) {
    freeRecords();
    tilesUsed = 0;
    levelCount = 0;
    // The old entries point into the block just freed.
    std::fill(std::begin(levels_), std::end(levels_), TileLevel{});
    if (count <= 0) return true;
    records_ = allocateTileRecords(count);
    if (records_ == nullptr) return false;
    tileCapacity = count;
    return true;
}

bool HeapTileTree::provideStorage(int64_t count) {
    // A block that is large enough is reused with its old contents; buildLevels overwrites each
    // record it uses.
    if (records_ != nullptr && count <= tileCapacity) return true;
    return allocateRecords(count);
}

InlineTileTree::InlineTileTree() { tileCapacity = kInlineRecords; }

InlineTileTree::~InlineTileTree() { freeOverflow(); }

void InlineTileTree::freeOverflow() noexcept {
    if (overflow_ != nullptr) engineFree(overflow_);
    overflow_ = nullptr;
}

bool InlineTileTree::provideStorage(int64_t count) {
    if (count <= kInlineRecords) {
        // tiles() prefers the overflow block while one exists, so freeing it is what switches back
        // to the inline records.
        freeOverflow();
        tileCapacity = kInlineRecords;
        return true;
    }
    if (overflow_ != nullptr && count <= tileCapacity) return true;
    freeOverflow();
    // Set before allocating, so that capacity and tiles() still agree on the inline records if the
    // allocation fails.
    tileCapacity = kInlineRecords;
    overflow_ = allocateTileRecords(count);
    if (overflow_ == nullptr) return false;
    tileCapacity = count;
    return true;
}

}  // namespace brelka
