// The CPU side of the spatial filter stage: every worker of a filtering job takes tiles
// from the stage's shared TileTree until none is left, converts each padded tile of the
// source into float planes (0..255 scale), filters it in the instance's colour space with
// the spatial filter, and writes the tile's own area back into the destination and the
// optional noise images.
//
//   // on every worker, each with its own scratch stack:
//   filterTilesOnCpu(instance.stageRun(), source, nullptr, destination, {}, false, tree, stack);
#pragma once

#include "engine/core/image_types.h"
#include "engine/core/noise_parameters.h"
#include "engine/core/tile_tree.h"
#include "engine/filter/planes/pyramid_geometry.h"
#include "engine/profile/stage_run.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

namespace brelka {

class GrowingMemoryStack;
class Image;
class StageContext;
struct SADAnalysis;
class TileChannelBoard;

// The noise images of a filtering job, one per channel of the colour space (each may be
// null): float images of the frame's size with, per pixel, the noise the filter removed
// from the channel in plane 0 and, unless the job is luma-only (mono noise images), the
// structure the filter detected in plane 1 and the filtered channel in plane 2.
struct TileNoiseImages {
    Image* y = nullptr;
    Image* cb = nullptr;
    Image* cr = nullptr;
    bool any() const { return y != nullptr || cb != nullptr || cr != nullptr; }
};

// Filters tiles of `tree` (built and prepared for taking) from `source` into
// `destination` (allocated with the source's size and planes) until none is left, and
// answers 1. A cancelled job ends with ProcessingStop, which the stage driver catches.
// `secondSource` (may be null) is the unfiltered frame the colour mix blends with. With
// `lumaOnly` the colour channels are passed through unfiltered. The tiles read the pattern
// analysis of the run's frame set for the block-matching stage (without a frame set, that
// stage passes the channels through). Images whose size or plane
// count do not match the source are reported and throw EngineError before any tile is
// taken. With `board` (one for all the run's workers) a worker's tiles are shared out by
// channel once the tree is empty, and a worker answers only when no tile is open.
int filterTilesOnCpu(const StageRun& run, const Image& source, const Image* secondSource, Image& destination,
                     TileNoiseImages noiseImages, bool lumaOnly, TileTree& tree, GrowingMemoryStack& stack,
                     TileChannelBoard* board = nullptr);

// The repeated-pattern analysis of a frame set for the block-matching stage: resets
// `analysis`, then analyses every channel whose filter runs block matching (with
// `lumaOnly`, the first channel only) on the whole `source` in the instance's colour space
// (0..255 scale, the channel plane its own companion). Channels run side by side, one per
// stack, the rows of each on their share of `threads`. Answers the number of channels
// analysed. Scratch memory failures throw EngineError.
int analyseFramePatterns(const StageRun& run, const Image& source, bool lumaOnly,
                         std::span<GrowingMemoryStack> stacks, int64_t threads, SADAnalysis& analysis);

// The float planes of one padded tile.
struct TilePlanes {
    float* plane[3] = {};
};

// The planes of one tile's filtering: the input planes (0..255 scale, colour planes in the
// frame's order), the output planes, the unfiltered planes of the second source for the
// colour mix (null planes: no mix) and the noise buffers (null: none; each 3 planes of the
// tile's size, or 1 with lumaOnly). The first `planeCount` (1 or 3) of each are used.
// The bytes of a tile's scratch: one plane, one channel's noise guide (all levels) and one
// level-1 plane. A worker sizes every tile's scratch for the largest tile of its tree, so
// that its stack holds the same blocks at the same depths from the first tile on.
struct TileScratchSizes {
    int64_t plane = 0, guide = 0, level = 0;
    static TileScratchSizes of(int64_t width, int64_t height);
    TileScratchSizes atLeast(const TileScratchSizes& other) const;
};

// The planes of one tile's filtering: the input planes (0..255 scale, colour planes in the
// frame's order), the output planes, the unfiltered planes of the second source for the
// colour mix (null planes: no mix) and the noise buffers (null: none; each 3 planes of the
// tile's size, or 1 with lumaOnly). The first `planeCount` (1 or 3) of each are used.
// `scratch` is the least the tile's scratch is sized for (zero: the tile's own sizes).
struct TileFilterPlanes {
    TilePlanes input, output, unfiltered, noise;
    int planeCount = 3;
    TileScratchSizes scratch;
};

struct TileChannelWork;

// The channels of the tiles in progress, open to every worker of one run of the tile
// filter: a worker that finds no tile left in the tree filters a channel of a tile that
// another worker holds (with its own scratch stack, into that tile's planes), so that the
// last tiles of a frame are shared out by channel and the workers end close together. A
// channel gives the same samples whoever filters it. The workers of a run share one board,
// which outlives them; without one, every worker filters its tiles' channels itself.
class TileChannelBoard {
public:
    // Tiles open at once (one per worker); a tile beyond that keeps its channels to itself.
    static constexpr int kMaxOpen = 256;

    TileChannelBoard() = default;
    TileChannelBoard(const TileChannelBoard&) = delete;
    TileChannelBoard& operator=(const TileChannelBoard&) = delete;

    // Counts a tile that a worker took from the tree and has not opened (or given up) yet:
    // the workers that help wait for it while there is one.
    class Preparation {
    public:
        explicit Preparation(TileChannelBoard* board);
        ~Preparation() { done(); }
        Preparation(const Preparation&) = delete;
        Preparation& operator=(const Preparation&) = delete;
        TileChannelBoard* board() const { return board_; }
        // The tile is open on the board, or is filtered without it.
        void done();

    private:
        TileChannelBoard* board_;
        bool counted_ = false;
    };

    // Opens the unclaimed channels of `work`; false (nothing opened) when the board is full.
    bool open(TileChannelWork& work);
    // The next unclaimed channel of `work`, claimed; -1 when none is left.
    int claim(TileChannelWork& work);
    // Closes `work`: its unclaimed channels are dropped, and this waits until every claimed
    // one has finished, filtering other tiles' channels on `stack` meanwhile when `help`.
    void close(TileChannelWork& work, GrowingMemoryStack& stack, bool help);
    // Filters open channels of other workers' tiles on `stack` until none is open and no
    // tile is being prepared (call it once the tree is empty); false when the job was
    // cancelled.
    bool helpUntilDone(GrowingMemoryStack& stack);

private:
    // The open tile with an unclaimed channel and that channel, claimed; null when none.
    TileChannelWork* claimAny(int& channel);

    std::mutex lock_;
    std::array<TileChannelWork*, kMaxOpen> open_{};
    int openCount_ = 0;
    std::atomic<int> preparing_{0};
};

// Filters one tile's planes. Adds `weight` to the job's progress in thirds. Answers true
// when the job was cancelled (the outputs are then incomplete). With `preparation` (its
// board's), the tile's channels are opened to the other workers once they are ready.
bool filterTile(const StageRun& run, const TileFilterPlanes& planes, const TileRecord& tile, float weight,
                bool lumaOnly, GrowingMemoryStack& stack, TileChannelBoard::Preparation* preparation = nullptr);

// The channels' noise values for band noise of unit standard deviation at every level: the
// guides below divide each band by its noise, so one set of values serves every channel.
const NoiseParameters& unitBandNoise();

// The per-pixel noise of each colour-space channel at every level of a tile, laid out like
// the channel's pyramid (geometry `g` of the padded tile): sqrt(sum_p V[c][p] var_p(level,
// v_p)), with var_p the instance's plane noise table of colour plane p at the plane's 8-bit
// level v_p (the input planes reduced to the level by 2 x 2 means) and V the forward
// variance matrix of the colour model. `level` and `coarser` are scratch planes of a
// level-1 plane each.
void buildTileNoiseGuides(const StageRun& run, const TilePlanes& input, int planeCount, int levels,
                          const PyramidGeometry& g, const std::array<float*, 3>& guide, std::array<float*, 3> level,
                          std::array<float*, 3> coarser);

// Writes the `area` of the image plane (its x and y in the plane) from the float tile plane,
// whose sample (innerX, innerY) lands on the area's first sample, through the sample
// conversion (float to 16-bit as rint(v x 257), to 8-bit rounded, both clamped). An area
// outside the plane or the tile is reported and nothing is written.
void storeTilePlane(const FloatPlaneView& tile, int64_t innerX, int64_t innerY, const SamplePlaneView& plane,
                    const PlaneRect& area);

// Reads the padded area of `tile` from plane `plane` of `image` as floats on the 0..255
// scale, `tile.width` floats per row.
void loadTilePlane(const Image& image, int plane, const TileRecord& tile, float* out);

}  // namespace brelka
