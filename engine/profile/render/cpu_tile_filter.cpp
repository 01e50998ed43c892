/*
 * Filters a frame in padded tiles on the CPU, several workers sharing one TileTree, and runs the
 * block-matching pattern analysis over a whole frame. For each tile filterTilesOnCpu loads float
 * planes, calls filterTile and stores the tile's inner area in the destination and in any noise
 * images. filterTile builds the noise guides, changes the colour space, filters the channels,
 * mixes in unfiltered pixels if wanted and transforms back. Workers share a TileChannelBoard,
 * where a tile's channels stand open, so that one without a tile can filter channels of another's.
 * Scratch comes from each worker's own GrowingMemoryStack.
 */
#include "engine/profile/render/cpu_tile_filter.h"

#include "engine/core/image.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/parallel_for.h"
#include "engine/runtime/thread.h"
#include "engine/core/sample_convert.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/kernels/colour_kernels.h"
#include "engine/kernels/plane_kernels.h"
#include "engine/filter/planes/plane_resample.h"
#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/spatial/spatial_filter.h"
#include "engine/filter/spatial/spatial_noise_levels.h"
#include "engine/filter/stage_context.h"

#include <algorithm>
#include <cmath>

namespace brelka {
namespace {

// Each tag belongs to one takeBuffers call. The request under kTileFilterTag is made from two
// places, by filterTile and by the end of filterTilesOnCpu, and both go through takeTileScratch so
// that its layout is the same.
constexpr uint32_t kTileWorkerTag = 0x7F11B001;
constexpr uint32_t kTileFilterTag = 0x7F11B002;
constexpr uint32_t kPatternFrameTag = 0x7F11B003;
constexpr uint32_t kTileChannelTag = 0x7F11B004;
constexpr int kNoiseComponents = 3;

void requireImage(bool ok, const char* message, uint64_t id) {
    if (!ok) reportAndThrow(kTitleAssertion, message, "filterTilesOnCpu", __LINE__, id, 0);
}

// The noise table entry of a sample: its nearest whole value (ties to even, as lrint in the
// default rounding) within the table, 0 for NaN and infinities. Clamping before rounding
// gives the same entry for every finite sample and needs no call: adding and taking away
// 2^23 rounds a float in [0, 2^23) to a whole number.
inline int noiseTableIndex(float s) {
    // NaN would pass through the clamp below, and converting it to int is undefined. An infinity
    // would clamp to an end of the table, so it is also caught here to give entry 0.
    if (!std::isfinite(s)) return 0;
    const float c = std::min(std::max(s, 0.0f), static_cast<float>(kNoiseTableEntries - 1));
    constexpr float kRound = 8388608.0f;
    // From 2^23 on, neighbouring floats are 1 apart, so the sum has no room for a fraction: 2.5
    // becomes 8388610 and gives 2, while 3.5 becomes 8388612 and gives 4. This holds only while
    // the sum is rounded to float and the compiler may not reassociate the two operations.
    return static_cast<int>((c + kRound) - kRound);
}

// Pixels per run of the noise guides' loop.
constexpr int64_t kGuideRun = 64;

// The order of the arguments matters: b may have more colour planes than a, but not fewer. Bit
// depths are not compared, because loading and storing a tile convert between the image's samples
// and float.
bool sameGeometry(const Image& a, const Image& b) {
    return a.width() == b.width() && a.height() == b.height() && a.colourPlaneCount() <= b.colourPlaneCount();
}


// Plane `p` of an image as a sample plane view.
SamplePlaneView imagePlane(Image& image, int p) {
    // The last value is the stride in samples, not bytes. It equals the width, so the rows are
    // taken as lying one after another without gaps, as loadTilePlane does when it finds a tile's
    // first sample.
    return {image.plane(p), image.bitDepth(), image.width(), image.height(), image.width()};
}

}  // namespace

// One tile's channels while its worker filters them: the tile's planes and what a channel
// needs, the channels to filter, how many are claimed (under the board's lock once open)
// and how many claimed ones are still being filtered.
struct TileChannelWork {
    const StageRun* run = nullptr;
    // The guide planes hold a whole pyramid, the others one level of the tile's size. A noise
    // pointer may be null when no noise is wanted; otherwise it leads to one plane for luma only,
    // or to three planes one after another, each width * height floats long.
    std::array<float*, 3> working{}, guide{}, filtered{}, noise{};
    int64_t width = 0, height = 0;
    int64_t structureBytes = 0;  // the structure plane a channel's worker takes
    LevelRect region{};
    bool lumaOnly = false;
    float third = 0.0f;
    std::array<int, 3> channels{};
    int count = 0;
    // The entries of channels before this index are taken, and 0 <= claimed <= count holds.
    // Setting it to count is how close makes sure that nobody gets another channel of this tile.
    int claimed = 0;
    // Starts at count, so it includes channels nobody has claimed yet; close takes those off
    // again. With 3 channels, 2 of them claimed when the tile is closed, 1 is dropped and the
    // owner waits for the other 2.
    std::atomic<int> unfinished{0};
    std::atomic<bool> stopped{false};  // a channel was cancelled (or failed)

    // A claimed channel is done; its planes are written before the owner can see it.
    void finish(bool cancelled) {
        // The flag is set before the release below. An owner that reads 0 from unfinished with
        // acquire therefore sees the flag as well as the pixels, and relaxed order is enough for
        // the flag itself.
        if (cancelled) stopped.store(true, std::memory_order_relaxed);
        unfinished.fetch_sub(1, std::memory_order_release);
    }
};

// Sizes in bytes for a tile of float samples: a full plane, a guide plane holding each pyramid
// level, and a plane for one decimated level. Level 1 is enough for the last, since level 0 is
// read straight from the input. The maximum with 1 keeps that request above zero when level 1 is
// empty.
TileScratchSizes TileScratchSizes::of(int64_t width, int64_t height) {
    PyramidGeometry g;
    computePyramidGeometry(g, width, height);
    return {width * height * 4, g.bufferFloats() * 4, std::max<int64_t>(g.size[1], 1) * 4};
}

// Takes the maximum of each size by itself, so the result may combine values from different tiles
// and fits both.
TileScratchSizes TileScratchSizes::atLeast(const TileScratchSizes& other) const {
    return {std::max(plane, other.plane), std::max(guide, other.guide), std::max(level, other.level)};
}

namespace {

// A tile's scratch planes, one group of `buffers`.
struct TileScratch {
    // The working planes hold the input in the colour space of the filter, and mixed holds the
    // unfiltered frame in that same space. level and coarser are the two buffers that
    // buildTileNoiseGuides alternates between while it decimates.
    std::array<float*, 3> working{}, filtered{}, guide{}, level{}, coarser{}, mixed{};
};

// The pointers in t are valid only as long as buffers lives. Equal sizes and an equal mix give an
// equal request, which the end of filterTilesOnCpu relies on to reach the same stack depth as
// filterTile.
void takeTileScratch(BufferSet& buffers, const TileScratchSizes& size, bool mix, TileScratch& t) {
    const int64_t mixBytes = mix ? size.plane : 0;
    takeBuffers(buffers, kTileFilterTag,
                {{&t.working[0], size.plane}, {&t.working[1], size.plane}, {&t.working[2], size.plane},
                 {&t.filtered[0], size.plane}, {&t.filtered[1], size.plane}, {&t.filtered[2], size.plane},
                 {&t.guide[0], size.guide}, {&t.guide[1], size.guide}, {&t.guide[2], size.guide},
                 {&t.level[0], size.level}, {&t.level[1], size.level}, {&t.level[2], size.level},
                 {&t.coarser[0], size.level}, {&t.coarser[1], size.level}, {&t.coarser[2], size.level},
                 {&t.mixed[0], mixBytes}, {&t.mixed[1], mixBytes}, {&t.mixed[2], mixBytes}});
}

// Filters channel c of a tile into its filtered plane and, when wanted, its noise planes,
// with scratch from `stack` that goes back when it returns, and adds the channel's third of
// the tile's progress. True when the job was cancelled.
bool filterTileChannel(const TileChannelWork& work, int c, GrowingMemoryStack& stack) {
    const auto ci = static_cast<size_t>(c);
    const int64_t n = work.width * work.height, planeBytes = n * 4;
    const StageRun& run = *work.run;
    BufferSet buffers(stack);
    float* structure = nullptr;
    // Taken from the stack of the worker that runs the channel, which need not be the tile's
    // owner. The size carried in the work is that of the owner's scratch planes, so tiles of
    // different sizes ask for the same amount and the stack need not grow between them.
    takeBuffers(buffers, kTileChannelTag, {{&structure, std::max(planeBytes, work.structureBytes)}});
    SpatialFilterOptions options;
    options.channel = c;
    options.matchAnalysis = run.frames != nullptr ? &run.frames->patterns() : nullptr;
    const SpatialChannel channel{work.working[ci], work.guide[ci], work.width, work.height, run.planes[ci],
                                 unitBandNoise(), work.region};
    // On cancellation the noise planes stay unwritten and no progress is added; the caller gives
    // up the whole tile.
    if (filterChannelSpatial(channel, work.filtered[ci], structure, options, &run.job, 0.0f, buffers)) return true;
    if (float* channelNoise = work.noise[ci]; channelNoise != nullptr) {
        // The layout of the noise planes is input minus result first, then the structure plane,
        // then the filtered channel. The offsets use this tile's own n, not the size of the
        // buffer, and filterTilesOnCpu steps by the same tileArea when it stores them.
        SubtractPlanes(work.working[ci], work.filtered[ci], channelNoise, n);
        if (!work.lumaOnly) {
            CopyBytes(channelNoise + n, structure, planeBytes);
            CopyBytes(channelNoise + 2 * n, work.filtered[ci], planeBytes);
        }
    }
    run.job.addProgress(work.third);
    return run.job.cancelRequested();
}

enum class Help { None, Done, Stopped };

// Runs the claimed channel c of `work` on `stack` and marks it finished on every way out.
Help runClaimedChannel(TileChannelWork& work, int c, GrowingMemoryStack& stack) {
    // An exception counts as a cancellation for the tile. If a helper fails in another worker's
    // channel, the exception goes on in the helper, while the owner finds stopped set and ends its
    // tile instead of waiting forever for a channel that will not finish.
    bool cancelled = true;
    try {
        cancelled = filterTileChannel(work, c, stack);
    } catch (...) {
        work.finish(true);
        throw;
    }
    work.finish(cancelled);
    return cancelled ? Help::Stopped : Help::Done;
}

// Filters the channels of `work`: alone, or with the other workers of the board once they
// are open there. False when the job was cancelled.
bool runTileChannels(TileChannelWork& work, GrowingMemoryStack& stack, TileChannelBoard::Preparation* preparation) {
    // Set before the tile is opened, because a helper may claim and finish a channel as soon as
    // open releases the lock.
    work.unfinished.store(work.count, std::memory_order_relaxed);
    TileChannelBoard* board = preparation != nullptr ? preparation->board() : nullptr;
    // A single channel leaves nothing to share, and a full board refuses the tile. In both cases
    // this worker filters the channels alone and never touches the counters again.
    const bool shared = board != nullptr && work.count > 1 && board->open(work);
    // Must come after open. If the count fell first, a worker in helpUntilDone could see nothing
    // in preparation and no open channel, and leave just before these channels appear.
    if (preparation != nullptr) preparation->done();
    if (!shared) {
        for (int k = 0; k < work.count; ++k)
            if (filterTileChannel(work, work.channels[static_cast<size_t>(k)], stack)) return false;
        return true;
    }
    // Closed on every way out: no channel stays open, and none is still being written into
    // this worker's planes when they go back to its stack.
    struct Closer {
        TileChannelBoard& board;
        TileChannelWork& work;
        GrowingMemoryStack& stack;
        // On the normal path the tile is already closed when this runs, and the second close finds
        // nothing to remove, drop or wait for. After an exception it is the only close, and it
        // takes on no further channels of other tiles.
        ~Closer() { board.close(work, stack, false); }
    } closer{*board, work, stack};
    for (int c = board->claim(work); c >= 0; c = board->claim(work))
        if (runClaimedChannel(work, c, stack) == Help::Stopped) break;
    // After a stop, close drops the channels not yet claimed. While others finish the claimed
    // ones, this worker filters channels of other tiles.
    board->close(work, stack, true);
    return !work.stopped.load(std::memory_order_relaxed);
}

}  // namespace

// ---- TileChannelBoard ---------------------------------------------------------------------

TileChannelBoard::Preparation::Preparation(TileChannelBoard* board) : board_(board) {
    if (board_ == nullptr) return;
    board_->preparing_.fetch_add(1, std::memory_order_relaxed);
    counted_ = true;
}

// Counts down at most once, so a second call does nothing. The release pairs with the acquire in
// helpUntilDone: whoever sees the lower count also finds the tile that was opened before it.
void TileChannelBoard::Preparation::done() {
    if (!counted_) return;
    counted_ = false;
    board_->preparing_.fetch_sub(1, std::memory_order_release);
}

bool TileChannelBoard::open(TileChannelWork& work) {
    std::lock_guard guard(lock_);
    if (openCount_ >= kMaxOpen) return false;
    work.claimed = 0;
    // The board keeps only a pointer, and the work is a local object of filterTile. It must
    // therefore be closed, with no channel still running, before that call returns.
    open_[static_cast<size_t>(openCount_++)] = &work;
    return true;
}

// The owner takes its channels through the same lock and index as the helpers, so no channel is
// handed out twice. -1 means that all are claimed, not that they are finished.
int TileChannelBoard::claim(TileChannelWork& work) {
    std::lock_guard guard(lock_);
    if (work.claimed >= work.count) return -1;
    return work.channels[static_cast<size_t>(work.claimed++)];
}

TileChannelWork* TileChannelBoard::claimAny(int& channel) {
    std::lock_guard guard(lock_);
    // The tile with the most channels left: the one that would otherwise end last.
    TileChannelWork* best = nullptr;
    for (int i = 0; i < openCount_; ++i) {
        TileChannelWork* work = open_[static_cast<size_t>(i)];
        // With one tile at 1 channel left and another at 2, the second is chosen; on a tie the one
        // found first stays.
        if (work->count - work->claimed > 0 && (best == nullptr || work->count - work->claimed > best->count - best->claimed))
            best = work;
    }
    if (best == nullptr) return nullptr;
    channel = best->channels[static_cast<size_t>(best->claimed++)];
    return best;
}

// Returns only when no other worker writes to the tile's planes. May be called again for the same
// work. With help set it spends the wait on other tiles' channels, using scratch from the caller's
// own stack.
void TileChannelBoard::close(TileChannelWork& work, GrowingMemoryStack& stack, bool help) {
    {
        std::lock_guard guard(lock_);
        for (int i = 0; i < openCount_; ++i) {
            if (open_[static_cast<size_t>(i)] != &work) continue;
            // The last entry fills the gap. This changes the order of the open tiles, which does
            // not matter because claimAny looks at each of them.
            open_[static_cast<size_t>(i)] = open_[static_cast<size_t>(--openCount_)];
            break;
        }
        const int dropped = work.count - work.claimed;
        work.claimed = work.count;
        if (dropped > 0) work.unfinished.fetch_sub(dropped, std::memory_order_relaxed);
    }
    // Acquire makes the pixels written by the helpers visible here before the owner goes on to
    // transform and store them.
    while (work.unfinished.load(std::memory_order_acquire) > 0) {
        int channel = -1;
        TileChannelWork* other = help ? claimAny(channel) : nullptr;
        if (other == nullptr) {
            yieldProcessor();
            continue;
        }
        // After a stop it takes no more channels, but still waits for its own: helpers may be
        // writing into its planes.
        if (runClaimedChannel(*other, channel, stack) == Help::Stopped) help = false;
    }
}

// Returns true once no tile was in preparation and then no channel was found open. Claimed
// channels may still be running at that time; their owners wait for them in close. False means the
// job was cancelled.
bool TileChannelBoard::helpUntilDone(GrowingMemoryStack& stack) {
    for (;;) {
        // Read before looking for channels: a tile counted as prepared is open by then.
        const bool preparing = preparing_.load(std::memory_order_acquire) > 0;
        int channel = -1;
        if (TileChannelWork* work = claimAny(channel); work != nullptr) {
            if (runClaimedChannel(*work, channel, stack) == Help::Stopped) return false;
            continue;
        }
        if (!preparing) return true;
        yieldProcessor();
    }
}

const NoiseParameters& unitBandNoise() {
    static const NoiseParameters noise = [] {
        NoiseParameters n;
        const SpatialNoiseResponse& r = spatialNoiseResponse();
        std::array<float, kSpatialLevels> sigma{};
        // Each level gets the inverse of its band's response, so that their product is 1: a
        // response of 0.5 gives a sigma of 2. The table is built once, on first use, and then
        // shared read-only by the workers.
        for (int l = 0; l < kSpatialLevels; ++l) sigma[static_cast<size_t>(l)] = 1.0f / r.bandRms[static_cast<size_t>(l)];
        writeSpatialNoiseLevels(n, sigma);
        return n;
    }();
    return noise;
}

// Writes the expected noise of each pixel as a standard deviation, for each channel and pyramid
// level. The tables are looked up with the input planes, before the colour transform, and the
// matrix carries the variances over to the filter's channels. Levels beyond those asked for are
// left unwritten.
void buildTileNoiseGuides(const StageRun& run, const TilePlanes& input, int planeCount, int levels,
                          const PyramidGeometry& g, const std::array<float*, 3>& guide, std::array<float*, 3> level,
                          std::array<float*, 3> coarser) {
    ColourMatrix variance = kIdentityVariance;
    if (planeCount == 3) ForwardVarianceMatrices[static_cast<size_t>(run.noise.colourModel)](variance);
    const auto tables = run.noiseTables;
    std::array<const float*, 3> current = {input.plane[0], input.plane[1], input.plane[2]};
    // Level 0 is built even when no channel asks for a level.
    for (int l = 0; l < std::max(levels, 1); ++l) {
        const auto li = static_cast<size_t>(l);
        if (l > 0) {
            for (int p = 0; p < planeCount; ++p) {
                decimateRows(current[static_cast<size_t>(p)], coarser[static_cast<size_t>(p)], g.width[li - 1],
                             g.height[li - 1]);
                current[static_cast<size_t>(p)] = coarser[static_cast<size_t>(p)];
            }
            // Level 1 is decimated from the input, level 2 from level 1, and so on. After the swap
            // the next round writes to the other buffer and does not overwrite the plane it reads.
            // The arrays are copies, so the caller's pointers stay as they were.
            std::swap(level, coarser);
        }
        // Levels deeper than the tables use the last band.
        const int band = std::min(l, kNoiseTableBands - 1);
        // In runs of pixels: the table values first, then the sums and roots of the whole run
        // (for three planes by the vector kernel, with the bits of the scalar loop).
        for (int64_t i0 = 0; i0 < g.size[li]; i0 += kGuideRun) {
            const int64_t count = std::min<int64_t>(kGuideRun, g.size[li] - i0);
            float v[kNoiseComponents][kGuideRun];
            for (int p = 0; p < planeCount; ++p) {
                const float* row = current[static_cast<size_t>(p)] + i0;
                const float* table = tables[static_cast<size_t>(p)].variance[band];
                for (int64_t j = 0; j < count; ++j) v[p][j] = table[noiseTableIndex(row[j])];
            }
            for (int c = 0; c < planeCount; ++c) {
                float* out = guide[static_cast<size_t>(c)] + g.offset[li] + i0;
                double weight[kNoiseComponents] = {};
                // Row c of the matrix holds the weights of channel c. Variances are summed and the
                // root comes last: weights 0.25, 0.5 and 0.25 on variances of 4 give a sum of 4
                // and a noise of 2. With fewer than three planes the matrix is the identity.
                for (int p = 0; p < planeCount; ++p) weight[p] = double(variance[static_cast<size_t>(3 * c + p)]);
                if (planeCount == kNoiseComponents) {
                    RootOfWeightedSum3(v[0], v[1], v[2], out, count, weight);
                } else {
                    for (int64_t j = 0; j < count; ++j) {
                        double sum = 0.0;
                        for (int p = 0; p < planeCount; ++p) sum += weight[p] * v[p][j];
                        out[j] = static_cast<float>(std::sqrt(std::max(sum, 0.0)));
                    }
                }
            }
        }
    }
}

// innerX and innerY place the area within the padded tile, area.x and area.y within the
// destination plane. The padding is not written, so neighbouring tiles do not overwrite each
// other's results as long as their inner areas are disjoint.
void storeTilePlane(const FloatPlaneView& tile, int64_t innerX, int64_t innerY, const SamplePlaneView& plane,
                    const PlaneRect& area) {
    const int64_t bps = bytesPerSample(plane.depth);
    const bool inside = bps > 0 && tile.data != nullptr && plane.data != nullptr && area.width >= 0 &&
                        area.height >= 0 && innerX >= 0 && innerY >= 0 && innerX + area.width <= tile.width &&
                        innerY + area.height <= tile.height && area.x >= 0 && area.y >= 0 &&
                        area.x + area.width <= plane.width && area.y + area.height <= plane.height;
    // An area that does not fit, a missing plane or an unknown sample size is reported, and
    // nothing is written.
    if (!inside) {
        reportFatal(kTitleAssertion, "Tile area outside its plane", __func__, __LINE__, 0x7F11E001,
                    static_cast<uint64_t>(area.x) << 32 | static_cast<uint64_t>(area.y));
        return;
    }
    ConvertSampleRows(tile.data + innerY * tile.stride + innerX, ImageBitDepth::Float, tile.stride * 4,
                      static_cast<uint8_t*>(plane.data) + (area.y * plane.stride + area.x) * bps, plane.depth,
                      plane.stride * bps, area.width, area.height);
}

// Loads the tile with its padding, packed at tile.width floats per row. The whole rectangle must
// lie within the image.
void loadTilePlane(const Image& image, int plane, const TileRecord& tile, float* out) {
    const int64_t bps = image.bytesPerSample();
    const auto* base = static_cast<const uint8_t*>(image.plane(plane));
    ConvertSampleRows(base + (tile.y * image.width() + tile.x) * bps, image.bitDepth(), image.rowBytes(), out,
                      ImageBitDepth::Float, tile.width * 4, tile.width, tile.height);
}

// Returns true when the job was cancelled; the output planes are then not filled. The input must
// already be loaded, and null unfiltered or noise planes mean that no mix or no noise is wanted.
bool filterTile(const StageRun& run, const TileFilterPlanes& planes, const TileRecord& tile, float weight,
                bool lumaOnly, GrowingMemoryStack& stack, TileChannelBoard::Preparation* preparation) {
    const TilePlanes& input = planes.input;
    const TilePlanes& output = planes.output;
    const TilePlanes& unfiltered = planes.unfiltered;
    const TilePlanes& noise = planes.noise;
    const int planeCount = planes.planeCount;
    const int64_t w = tile.width, h = tile.height, n = w * h;
    const int model = planeCount == 3 ? std::clamp(run.noise.colourModel, 0, 2) : 0;
    const auto blocks = run.planes;
    int levels = 0;
    // The guides are shared work for all channels, so they are built as deep as the channel with
    // the most levels needs.
    for (int c = 0; c < planeCount; ++c)
        levels = std::max(levels, static_cast<int>(checkedLevelCount(blocks[static_cast<size_t>(c)])));

    PyramidGeometry g;
    computePyramidGeometry(g, w, h);
    const int64_t planeBytes = n * 4;
    const bool mix = unfiltered.plane[0] != nullptr && planeCount == 3;
    const TileScratchSizes sizes = TileScratchSizes::of(w, h).atLeast(planes.scratch);
    BufferSet buffers(stack);
    TileScratch scratch;
    takeTileScratch(buffers, sizes, mix, scratch);
    const auto& [working, filtered, guide, level, coarser, mixed] = scratch;

    buildTileNoiseGuides(run, input, planeCount, levels, g, guide, level, coarser);
    if (planeCount == 3)
        ForwardColourTransforms[static_cast<size_t>(model)](input.plane[0], input.plane[1], input.plane[2], working[0],
                                                            working[1], working[2], n);
    else
        CopyBytes(working[0], input.plane[0], planeBytes);

    // The filtered channels (each with scratch of its own that goes back after it), then the
    // channels passed through.
    TileChannelWork work;
    work.run = &run;
    work.working = working;
    work.guide = guide;
    work.filtered = filtered;
    work.noise = {noise.plane[0], noise.plane[1], noise.plane[2]};
    work.width = w;
    work.height = h;
    work.structureBytes = sizes.plane;
    work.region = LevelRect{tile.offsetY, tile.offsetX, tile.innerWidth, tile.innerHeight};
    work.lumaOnly = lumaOnly;
    work.third = weight / 3.0f;
    for (int c = 0; c < planeCount; ++c)
        if (c == 0 || !lumaOnly) work.channels[static_cast<size_t>(work.count++)] = c;
    // The planes are complete only after this call, even when helpers did part of the work, so the
    // steps that read filtered must stay behind it.
    if (!runTileChannels(work, stack, preparation)) return true;
    for (int c = work.count; c < 3; ++c) {
        const auto ci = static_cast<size_t>(c);
        if (c < planeCount) {
            // Luma only: the colour channels pass through, their noise is the luma's.
            float* channelNoise = noise.plane[ci];
            CopyBytes(filtered[ci], working[ci], planeBytes);
            if (channelNoise != nullptr && noise.plane[0] != nullptr) CopyBytes(channelNoise, noise.plane[0], planeBytes);
        }
        // Added for planes the frame does not have as well, so that each tile adds three thirds of
        // its weight, whether one channel was filtered or three.
        run.job.addProgress(work.third);
    }
    if (run.job.cancelRequested()) return true;

    // Colour mix: a share of the unfiltered frame back in each channel.
    if (mix) {
        const ValidatedSettings* settings = run.settings;
        ForwardColourTransforms[static_cast<size_t>(model)](unfiltered.plane[0], unfiltered.plane[1],
                                                            unfiltered.plane[2], mixed[0], mixed[1], mixed[2], n);
        for (int c = 0; c < 3; ++c) {
            const auto ci = static_cast<size_t>(c);
            // The amount is the filtered share: 0.7 keeps 0.7 of the filtered channel and adds 0.3
            // of the unfiltered one. At 1 the channel stays as it is. Otherwise its noise is
            // computed again, since it must match the mixed result.
            const float amount = settings != nullptr ? settings->mixAmount * settings->channelMixAmount[ci] : 1.0f;
            if (amount == 1.0f) continue;
            LinearCombination2(mixed[ci], filtered[ci], filtered[ci], n, 1.0f - amount, amount);
            if (float* channelNoise = noise.plane[ci]; channelNoise != nullptr) {
                SubtractPlanes(working[ci], filtered[ci], channelNoise, n);
                if (!lumaOnly) CopyBytes(channelNoise + 2 * n, filtered[ci], planeBytes);
            }
        }
    }

    if (planeCount == 3)
        InverseColourTransforms[static_cast<size_t>(model)](filtered[0], filtered[1], filtered[2], output.plane[0],
                                                            output.plane[1], output.plane[2], n);
    else
        CopyBytes(output.plane[0], filtered[0], planeBytes);
    return false;
}

// Run by each worker with its own stack; tree and board are what the workers share. Returns 1 when
// the tree is empty and no help is needed any more; cancellation leaves as an exception, with the
// tiles stored so far in the destination.
int filterTilesOnCpu(const StageRun& run, const Image& source, const Image* secondSource, Image& destination,
                     TileNoiseImages noiseImages, bool lumaOnly, TileTree& tree, GrowingMemoryStack& stack,
                     TileChannelBoard* board) {
    const int planeCount = source.colourPlaneCount();
    requireImage(source.allocated() && destination.allocated() && sameGeometry(source, destination),
                 "Tile filtering needs a destination like its source", 0x7F11E002);
    if (secondSource != nullptr)
        requireImage(secondSource->allocated() && sameGeometry(source, *secondSource),
                     "Tile filtering needs a second source like its source", 0x7F11E003);
    Image* noiseImage[3] = {noiseImages.y, noiseImages.cb, noiseImages.cr};
    const int components = lumaOnly ? 1 : kNoiseComponents;
    for (int c = 0; c < 3; ++c)
        if (noiseImage[c] != nullptr)
            requireImage(c < planeCount && noiseImage[c]->allocated() && noiseImage[c]->width() == source.width() &&
                             noiseImage[c]->height() == source.height(),
                         "Noise image does not fit its frame", 0x7F11E004);

    // The largest padded tile sizes every buffer.
    const int64_t area = tree.largestFinestTileArea();
    const ValidatedSettings* settings = run.settings;
    const bool mix = secondSource != nullptr && planeCount == 3 && settings != nullptr && settings->mixesOriginal();

    const int64_t planeBytes = area * 4;
    TileFilterPlanes planes;
    planes.planeCount = planeCount;
    // Every tile's scratch is sized for the largest: the stack grows on the first tile only.
    const TileLevel& finest = tree.levels()[std::max<int64_t>(tree.levelCount, 1) - 1];
    for (int64_t i = 0; tree.levelCount > 0 && i < finest.count; ++i)
        planes.scratch = planes.scratch.atLeast(TileScratchSizes::of(finest.tiles[i].width, finest.tiles[i].height));
    TilePlanes &in = planes.input, &out = planes.output, &unfiltered = planes.unfiltered, &noise = planes.noise;
    BufferSet buffers(stack);
    takeBuffers(buffers, kTileWorkerTag,
                {{&in.plane[0], planeBytes}, {&in.plane[1], planeCount == 3 ? planeBytes : 0},
                 {&in.plane[2], planeCount == 3 ? planeBytes : 0},
                 {&out.plane[0], planeBytes}, {&out.plane[1], planeCount == 3 ? planeBytes : 0},
                 {&out.plane[2], planeCount == 3 ? planeBytes : 0},
                 {&unfiltered.plane[0], mix ? planeBytes : 0}, {&unfiltered.plane[1], mix ? planeBytes : 0},
                 {&unfiltered.plane[2], mix ? planeBytes : 0},
                 {&noise.plane[0], noiseImage[0] != nullptr ? planeBytes * components : 0},
                 {&noise.plane[1], noiseImage[1] != nullptr ? planeBytes * components : 0},
                 {&noise.plane[2], noiseImage[2] != nullptr ? planeBytes * components : 0}});

    const double frameArea = static_cast<double>(source.width()) * static_cast<double>(source.height());
    for (;;) {
        throwIfCancelled(run.job);
        // Counted before the take, so that a worker that finds the tree empty waits for it.
        TileChannelBoard::Preparation preparation(board);
        TileRecord* tile = tree.takeTile(0, 0, nullptr);
        if (tile == nullptr) break;
        for (int p = 0; p < planeCount; ++p) {
            loadTilePlane(source, p, *tile, in.plane[p]);
            if (mix) loadTilePlane(*secondSource, p, *tile, unfiltered.plane[p]);
        }
        // Only the inner area counts, because padding is processed more than once across tiles. A
        // 256 x 256 inner area in a 1024 x 1024 frame is 1/16 of the job's span, and each of its
        // channels adds 1/48.
        const float weight = static_cast<float>(static_cast<double>(tile->innerWidth * tile->innerHeight) / frameArea *
                                                run.job.progressSpan());
        if (filterTile(run, planes, *tile, weight, lumaOnly, stack, &preparation))
            throw ProcessingStop();
        throwIfCancelled(run.job);
        const int64_t tileArea = tile->width * tile->height;
        const PlaneRect area{tile->innerX, tile->innerY, tile->innerWidth, tile->innerHeight};
        for (int p = 0; p < planeCount; ++p)
            storeTilePlane({out.plane[p], tile->width, tile->height, tile->width}, tile->offsetX, tile->offsetY,
                           imagePlane(destination, p), area);
        for (int c = 0; c < 3; ++c) {
            Image* image = noiseImage[c];
            if (image == nullptr) continue;
            for (int k = 0; k < std::min(components, image->colourPlaneCount()); ++k)
                storeTilePlane({noise.plane[c] + k * tileArea, tile->width, tile->height, tile->width}, tile->offsetX,
                               tile->offsetY, imagePlane(*image, k), area);
        }
    }
    // The tree is empty: the channels of the tiles other workers still hold, filtered at
    // the depth of the stack where this worker filters its own (below a tile's scratch, which
    // it does not use), so that the stack's blocks keep their places.
    if (board != nullptr) {
        BufferSet tileDepth(stack);
        TileScratch unused;
        takeTileScratch(tileDepth, planes.scratch, mix && planeCount == 3, unused);
        if (!board->helpUntilDone(stack)) throw ProcessingStop();
    }
    throwIfCancelled(run.job);
    destination.InvalidateHashes();
    for (Image* image : noiseImage)
        if (image != nullptr) image->InvalidateHashes();
    return 1;
}

int analyseFramePatterns(const StageRun& run, const Image& source, bool lumaOnly,
                         std::span<GrowingMemoryStack> stacks, int64_t threads, SADAnalysis& analysis) {
    // Cleared first, so that an early return leaves an empty analysis and not the patterns of an
    // earlier frame.
    analysis.reset();
    const int planeCount = source.colourPlaneCount();
    const auto blocks = run.planes;
    std::array<int, 3> channels{};
    int count = 0;
    for (int c = 0; c < planeCount && c < 3; ++c)
        if ((c == 0 || !lumaOnly) && channelRunsBlockMatching(blocks[static_cast<size_t>(c)])) channels[count++] = c;
    if (count == 0 || stacks.empty() || !source.allocated()) return 0;

    // The frame in the colour space the tiles filter in.
    const int64_t w = source.width(), h = source.height(), n = w * h, planeBytes = n * 4;
    const bool colour = planeCount == 3;
    BufferSet buffers(stacks[0]);
    std::array<float*, 3> loaded{}, working{};
    takeBuffers(buffers, kPatternFrameTag,
                {{&loaded[0], planeBytes}, {&loaded[1], colour ? planeBytes : 0}, {&loaded[2], colour ? planeBytes : 0},
                 {&working[0], colour ? planeBytes : 0}, {&working[1], colour ? planeBytes : 0},
                 {&working[2], colour ? planeBytes : 0}});
    for (int p = 0; p < planeCount; ++p)
        ConvertSampleRows(source.plane(p), source.bitDepth(), source.rowBytes(), loaded[static_cast<size_t>(p)],
                          ImageBitDepth::Float, w * 4, w, h);
    if (colour) {
        const int model = std::clamp(run.noise.colourModel, 0, 2);
        ForwardColourTransforms[static_cast<size_t>(model)](loaded[0], loaded[1], loaded[2], working[0], working[1],
                                                            working[2], n);
    } else {
        // A frame without colour needs no transform, so the loaded plane itself is analysed and no
        // second one is taken.
        working[0] = loaded[0];
    }

    // One stage object per channel, each on a stack of its own.
    const int64_t sideBySide = std::min<int64_t>({count, static_cast<int64_t>(stacks.size()), std::max<int64_t>(threads, 1)});
    const int64_t rowThreads = std::max<int64_t>(threads, 1);
    ZkParallelFor(sideBySide, sideBySide, [&](int64_t slot) {
        // Each slot steps by the number of slots: with 3 channels and 2 slots, slot 0 takes
        // entries 0 and 2 and slot 1 takes entry 1. Slot 0 works above the frame planes already
        // held on stacks[0]. The slots write to the same analysis, each for different channels.
        for (int64_t k = slot; k < count; k += sideBySide) {
            const int c = channels[static_cast<size_t>(k)];
            SADFilter stage(w, h, stacks[static_cast<size_t>(slot)]);
            stage.setThreads(rowThreads);
            const float* plane = working[static_cast<size_t>(c)];
            stage.analysePatterns(plane, plane, w, h, c, analysis);
        }
    });
    return count;
}

}  // namespace brelka
