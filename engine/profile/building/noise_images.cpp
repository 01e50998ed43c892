// Noise component images and their display ranges.
#include "engine/profile/building/noise_images.h"

#include "engine/core/image.h"
#include "engine/core/plane_filter_settings.h"
#include "engine/runtime/error_log.h"
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/numeric.h"
#include "engine/runtime/thread_counts.h"
#include "engine/core/sample_convert.h"
#include "engine/core/tile_tree.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/filter/noise_analysis/noise_analysis_images.h"
#include "engine/filter/planes/pyramid_geometry.h"
#include "engine/profile/render/cpu_tile_filter.h"
#include "engine/profile/filter_instance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace brelka {

namespace {

// The two tags keep apart buffer sets that live on the same stack at once: the worker's set spans
// its whole loop, and each tile's set is taken inside it.
constexpr uint32_t kNoiseWorkerTag = 0x7F11B401;
constexpr uint32_t kNoiseTileTag = 0x7F11B402;
constexpr const char* kNoProfileWarning = "Warning: calling filter without initialized profile.";
constexpr int kComponents = 3;
// Records of the tile tree per finest-size cell (enough for every geometry in practice; the
// build grows the block when a geometry needs more).
constexpr int64_t kRecordsPerCell = 4;

// One tile's noise images: the planes into the colour model, then per wanted output its
// channel's noise image (`components` interleaved floats per pixel of the padded tile).
// Answers true when the job was cancelled.
bool noiseImageTile(const StageRun& run, const TilePlanes& input, int planeCount,
                    const std::array<float*, 3>& outputs, int components, const TileRecord& tile,
                    GrowingMemoryStack& stack) {
    // All sizes here are those of the padded tile; only the region further down narrows the work
    // to the inner area.
    const int64_t w = tile.width, h = tile.height, n = w * h;
    const auto blocks = run.planes;
    int levels = 0;
    // The guides of all planes are built in one call, so the plane with the most levels decides
    // the depth.
    for (int c = 0; c < planeCount; ++c)
        levels = std::max(levels, static_cast<int>(checkedLevelCount(blocks[static_cast<size_t>(c)])));

    PyramidGeometry g;
    computePyramidGeometry(g, w, h);
    // Sizes are in bytes, four per float. The lower bound of one float keeps the level buffers
    // from being empty when size[1] is 0.
    const int64_t planeBytes = n * 4, levelBytes = std::max<int64_t>(g.size[1], 1) * 4;
    BufferSet buffers(stack);
    std::array<float*, 3> working{}, guide{}, level{}, coarser{};
    takeBuffers(buffers, kNoiseTileTag,
                {{&working[0], planeBytes}, {&working[1], planeBytes}, {&working[2], planeBytes},
                 {&guide[0], g.bufferFloats() * 4}, {&guide[1], g.bufferFloats() * 4}, {&guide[2], g.bufferFloats() * 4},
                 {&level[0], levelBytes}, {&level[1], levelBytes}, {&level[2], levelBytes},
                 {&coarser[0], levelBytes}, {&coarser[1], levelBytes}, {&coarser[2], levelBytes}});

    // The guides come from the input planes, not from the colour-transformed ones. The transform
    // below writes into separate buffers, so the input stays intact.
    buildTileNoiseGuides(run, input, planeCount, levels, g, guide, level, coarser);
    if (planeCount == 3) {
        const int model = checkedChannelMode(run.noise.colourModel);
        ForwardColourTransforms[static_cast<size_t>(model)](input.plane[0], input.plane[1], input.plane[2], working[0],
                                                            working[1], working[2], n);
    } else {
        // A frame without three planes skips the colour transform: its single plane serves as
        // channel 0 unchanged.
        std::copy(input.plane[0], input.plane[0] + n, working[0]);
    }

    // The rectangle takes its row offset before its column offset, but its width before its
    // height.
    const LevelRect region{tile.offsetY, tile.offsetX, tile.innerWidth, tile.innerHeight};
    for (int c = 0; c < 3; ++c) {
        const auto ci = static_cast<size_t>(c);
        // A null buffer marks an output nobody asked for. The index c runs in the colour model's
        // channel order, the same order as job.outputs.
        if (outputs[ci] == nullptr) continue;
        if (c >= planeCount) {
            // A mono frame has no colour noise.
            std::fill(outputs[ci], outputs[ci] + n * components, 0.0f);
            continue;
        }
        const SpatialChannel channel{working[ci], guide[ci], w, h, blocks[ci], unitBandNoise(), region};
        // A true answer means cancelled and leaves the remaining channels unfilled, so the caller
        // must not store the tile.
        if (noiseImage(channel, c, components, outputs[ci], &run.job, buffers))
            return true;
    }
    return false;
}

// Writes the inner area of a tile's interleaved noise buffer into the output's planes.
void storeNoiseTile(const float* buffer, int components, const TileRecord& tile, Image& output) {
    const int64_t frameWidth = output.width();
    for (int k = 0; k < components; ++k) {
        auto* plane = output.planeAs<float>(k);
        for (int64_t y = 0; y < tile.innerHeight; ++y) {
            // The buffer covers the padded tile, so both offsets are skipped before scaling by the
            // component count. With a tile width of 100, offsets of 8 and three components,
            // component 1 of the first inner row starts at (8 * 100 + 8) * 3 + 1 = 2425. The
            // padding is never written to the output.
            const float* in = buffer + ((tile.offsetY + y) * tile.width + tile.offsetX) * components + k;
            float* out = plane + (tile.innerY + y) * frameWidth + tile.innerX;
            for (int64_t x = 0; x < tile.innerWidth; ++x) out[x] = in[x * components];
        }
    }
}

}  // namespace

// Takes tiles from the shared tree until none is left and answers 1, or 0 once cancellation is
// seen. Several workers can run this on one tree, each with its own stack. The source and tree
// pointers are used unchecked, so callers must set both; runNoiseImagesJob tests them first.
int noiseImageTileWorker(const StageRun& run, const NoiseImageJob& job, GrowingMemoryStack& stack) {
    const Image& source = *job.source;
    TileTree& tree = *job.tree;
    const int planeCount = source.colourPlaneCount();
    const int components = job.lumaOnly ? 1 : kComponents;

    // The buffers are sized once for the largest finest tile, so the same set serves every tile of
    // the loop.
    const int64_t area = tree.largestFinestTileArea();
    const int64_t planeBytes = area * 4;
    TilePlanes in;
    std::array<float*, 3> out{};
    BufferSet buffers(stack);
    // Unused planes and unwanted outputs request zero bytes. An area of 10,000 pixels with three
    // components takes 120,000 bytes per wanted output.
    takeBuffers(buffers, kNoiseWorkerTag,
                {{&in.plane[0], planeBytes}, {&in.plane[1], planeCount == 3 ? planeBytes : 0},
                 {&in.plane[2], planeCount == 3 ? planeBytes : 0},
                 {&out[0], job.outputs[0] != nullptr ? planeBytes * components : 0},
                 {&out[1], job.outputs[1] != nullptr ? planeBytes * components : 0},
                 {&out[2], job.outputs[2] != nullptr ? planeBytes * components : 0}});

    const double frameArea = static_cast<double>(source.width()) * static_cast<double>(source.height());
    for (;;) {
        if (run.job.cancelRequested()) return 0;
        // A null tile means that the tree has nothing more to hand out, which is the worker's
        // normal end.
        TileRecord* tile = tree.takeTile(0, 0, nullptr);
        if (tile == nullptr) return 1;
        for (int p = 0; p < planeCount; ++p) loadTilePlane(source, p, *tile, in.plane[p]);
        // Cancelled inside the tile: it returns before storing, so a half-computed tile does not
        // reach the outputs.
        if (noiseImageTile(run, in, planeCount, out, components, *tile, stack)) return 0;
        for (int c = 0; c < 3; ++c)
            if (job.outputs[c] != nullptr) storeNoiseTile(out[static_cast<size_t>(c)], components, *tile, *job.outputs[c]);
        // Progress counts inner pixels only, because padding is shared with neighbouring tiles. A
        // 256 x 256 inner area in a 1024 x 1024 frame adds 0.0625.
        run.job.addProgress(static_cast<float>(static_cast<double>(tile->innerWidth * tile->innerHeight) / frameArea));
        if (run.job.cancelRequested()) return 0;
    }
}

// Adapts the worker to a job thread: incomplete arguments fail the job, and so does cancellation,
// since only the worker's 1 becomes true. Without a scratch stack the job makes one for its own
// duration.
bool runNoiseImagesJob(EngineJobThread& job) {
    const auto* args = job.arguments<NoiseImagesArgs>();
    const NoiseImageJob* work = args != nullptr ? args->work : nullptr;
    if (work == nullptr || args->run == nullptr || work->source == nullptr || work->tree == nullptr) return false;
    if (args->scratch != nullptr) return noiseImageTileWorker(*args->run, *work, *args->scratch) == 1;
    GrowingMemoryStack own;
    return noiseImageTileWorker(*args->run, *work, own) == 1;
}

// Answers 1 when all wanted images were written and 0 on a missing profile, failed preparation, an
// image that is unallocated or too small, failed allocation or cancellation. A null output image
// is simply skipped.
int buildNoiseImages(FilterInstance& instance, const Image& image, Image* imageY, Image* imageCb, Image* imageCr,
                     bool lumaOnly, int32_t mode) {
    const DeviceNoiseProfile* profile = instance.profile();
    if (profile == nullptr || profile->noiseModel.built == 0) {
        writeErrorLog(kNoProfileWarning, __func__, __LINE__);
        return 0;
    }
    // The instance prepared as for filtering.
    if (!instance.deriveNoiseModel()) return 0;
    // The gains are applied between the two derivations; the stage run taken further down has to
    // come after all three steps, as the workers read their plane parameters and noise model from
    // it.
    instance.applyChannelGains(true);
    if (!instance.derivePlaneParameters(mode != 0)) return 0;
    if (!image.allocated() || image.width() < kNoiseImageMinSide || image.height() < kNoiseImageMinSide) return 0;

    const int64_t workers = std::max<int64_t>(filterThreads(), 1);
    // One stack per worker, picked by worker index, so no two workers share scratch memory. The
    // array has exactly as many entries as the stage is given workers.
    const auto stacks = std::make_unique<GrowingMemoryStack[]>(static_cast<size_t>(workers));
    HeapTileTree tree;
    const int64_t tile = std::max<int64_t>(instance.tileSize(), 1);
    tree.setFrameTiling({image.width(), image.height(), tile, kNoiseImageOverlap, kNoiseImageMinSide, 1});
    // Room for four records per cell, so 100 cells start with 400. The levels must be built before
    // the tree is prepared for taking.
    if (!tree.allocateRecords(kRecordsPerCell * tree.cellCount()) || !tree.buildLevels()) return 0;
    tree.prepareForTaking();

    // Outputs by channel of the colour model: Y, Cr, Cb.
    NoiseImageJob job;
    job.source = &image;
    // The parameters arrive as Y, Cb, Cr but the slots follow the colour model, so Cr goes to slot
    // 1 and Cb to slot 2. Swapping them would put each colour's noise into the other's image.
    job.outputs[0] = imageY;
    job.outputs[1] = imageCr;
    job.outputs[2] = imageCb;
    job.lumaOnly = lumaOnly;
    job.tree = &tree;
    // Outputs are allocated before any worker starts, since the workers write straight into their
    // planes. With lumaOnly an output gets one component, matching the worker's component count.
    for (Image* output : job.outputs)
        if (output != nullptr && !output->Allocate(image.width(), image.height(), ImageBitDepth::Float, lumaOnly))
            return 0;

    instance.setProgress(0.0f);
    // The run, the job, the tree and the stacks are locals that the workers reach by pointer or
    // reference, so they must outlive the whole stage.
    const StageRun run = instance.stageRun();
    const bool ok = runParallelStage(
        instance.stageHandle(), EngineJobKind::NoiseImages, workers,
        [&](EngineJobThread& worker) {
            worker.setArguments(NoiseImagesArgs{&run, &job, &stacks[static_cast<size_t>(worker.workerIndex())]});
        },
        [&] { return noiseImageTileWorker(run, job, stacks[0]) == 1; });
    // The workers wrote through raw plane pointers, so the hashes are dropped here by hand. This
    // also happens after a failed or cancelled stage, when some tiles may already have been
    // stored.
    for (Image* output : job.outputs)
        if (output != nullptr) output->InvalidateHashes();
    return ok && !instance.cancelRequested() ? 1 : 0;
}

// ---- display ranges -----------------------------------------------------------------------------

namespace {

// Quantiles of the spread estimate and of the narrowing of the first plane.
constexpr double kLowQuantile = 0.3;
// Together with the 0.3 quantile this spans the middle 40 percent of the values, which a few
// extreme pixels barely move.
constexpr double kHighQuantile = 0.7;
// The tail quantiles only ever narrow the first plane's range, and only in wide mode.
constexpr double kTailLow = 0.01;
constexpr double kTailHigh = 0.99;
// The two estimates count as disagreeing when one spread is more than this many times the other.
constexpr double kEstimateDisagreement = 20.0;
// Values of the exact estimate: a regular subsample of at most this many.
constexpr int64_t kSubsampleValues = 65536;

// The exact q-quantile (order statistic) of a regular subsample of the values.
float subsampleQuantile(const std::vector<float>& values, double q) {
    const int64_t n = static_cast<int64_t>(values.size());
    // The step is rounded up so that the subsample stays within the limit: 65,536 values give step
    // 1, 65,537 give step 2 and 200,000 give step 4, which keeps 50,000 values.
    const int64_t step = std::max<int64_t>(1, (n + kSubsampleValues - 1) / kSubsampleValues);
    std::vector<float> sub;
    sub.reserve(static_cast<size_t>(n / step + 1));
    for (int64_t i = 0; i < n; i += step) sub.push_back(values[static_cast<size_t>(i)]);
    if (sub.empty()) return 0.0f;
    // The position is cut down to a whole index with no interpolation: 12 values at q = 0.3 give
    // 3.3, so index 3.
    const auto k = static_cast<size_t>(std::clamp<double>(q * static_cast<double>(sub.size() - 1), 0.0,
                                                          static_cast<double>(sub.size() - 1)));
    // A full sort is not needed, as only element k has to land in its sorted place. The reordering
    // touches the copy, not the caller's values.
    std::nth_element(sub.begin(), sub.begin() + static_cast<std::ptrdiff_t>(k), sub.end());
    return sub[k];
}

}  // namespace

// Sets a display range per plane, centred between its 0.3 and 0.7 quantiles and reaching out by a
// multiple of their distance. A plane without finite values keeps -1..1, and so do all three when
// the image is empty.
void noiseImageRanges(FilterInstance& instance, const Image& image, float (&low)[3], float (&high)[3], bool wide) {
    for (int p = 0; p < 3; ++p) {
        low[p] = -1.0f;
        high[p] = 1.0f;
    }
    if (!image.allocated() || image.width() <= 0 || image.height() <= 0) return;

    // The planes as floats; values that are not finite do not count.
    const size_t n = static_cast<size_t>(image.width() * image.height());
    // Each plane gets full size before the conversion writes into it. Removing non-finite values
    // afterwards can leave the three with different lengths, so later code asks each vector for
    // its own size.
    std::array<std::vector<float>, 3> planes;
    for (auto& p : planes) p.resize(n);
    image.ToFloatPlanes(planes[0].data(), planes[1].data(), planes[2].data());
    for (auto& p : planes) std::erase_if(p, [](float v) { return !std::isfinite(v); });

    // First estimate: the engine's quantile of every plane at 0.3 and 0.7, on six threads.
    float quantile[6] = {};
    // Job index / 2 picks the plane and the parity picks the quantile: index 3 is plane 1 at 0.7.
    // Each job writes its own slot of the result array, so no lock is needed.
    auto pass = [&](EngineJobThread& worker, int64_t index) {
        worker.setArguments(SampleQuantileArgs{planes[static_cast<size_t>(index / 2)],
                                               static_cast<float>(index % 2 == 0 ? kLowQuantile : kHighQuantile),
                                               &quantile[index]});
    };
    runParallelStage(
        instance.stageHandle(), EngineJobKind::SampleQuantile, 6, [&](EngineJobThread& worker) { pass(worker, worker.workerIndex()); },
        [&] {
            quantile[0] = sampleQuantile(planes[0].data(), static_cast<int64_t>(planes[0].size()), kLowQuantile);
            return true;
        });

    // Smallest spread used for scaling, so that a flat plane still gets a range of some width.
    const float e = wide ? 1.0f : 0.25f;
    for (int p = 0; p < 3; ++p) {
        const auto pi = static_cast<size_t>(p);
        if (planes[pi].empty()) continue;
        float lo = quantile[2 * p], hi = quantile[2 * p + 1];
        // Second estimate; the engine's quantile can stop short on values piled up at one
        // level, which an order statistic does not.
        const float lo2 = subsampleQuantile(planes[pi], kLowQuantile), hi2 = subsampleQuantile(planes[pi], kHighQuantile);
        // Compared as absolute values in double, so the order of the two quantiles does not matter
        // here.
        const double spread = std::abs(double(hi) - lo), spread2 = std::abs(double(hi2) - lo2);
        // Tested both ways because either estimate may be the collapsed one. Spreads of 0.01 and
        // 0.5 disagree, as 0.5 exceeds 20 * 0.01, and the bounds are averaged. Two zero spreads
        // count as agreeing.
        if (spread > kEstimateDisagreement * spread2 || spread2 > kEstimateDisagreement * spread) {
            lo = 0.5f * (lo + lo2);
            hi = 0.5f * (hi + hi2);
        }
        const float centre = 0.5f * (lo + hi);
        // Bounds of -0.5 and 0.5 give -4..4 when not wide. A flat plane at 10 gives 9..11 when not
        // wide; in wide mode it gives 6..14 for the first plane and 2..18 for the others.
        const float reach = (wide && p > 0 ? 8.0f : 4.0f) * std::max(hi - lo, e);
        low[p] = centre - reach;
        high[p] = centre + reach;
    }
    if (wide && !planes[0].empty()) {
        const int64_t count = static_cast<int64_t>(planes[0].size());
        const float tailLow = sampleQuantile(planes[0].data(), count, kTailLow);
        const float tailHigh = sampleQuantile(planes[0].data(), count, kTailHigh);
        // Nearly equal tails are ignored, as they would squeeze the range to almost nothing.
        if (tailHigh - tailLow > 0.01f) {
            // Each bound can only move inwards: a range of -4..4 with tails at -3 and 5 becomes
            // -3..4.
            low[0] = std::max(low[0], tailLow);
            high[0] = std::min(high[0], tailHigh);
        }
    }
}

// Writes one quantile through the result pointer. Empty values or a missing pointer fail the job
// and leave the target untouched.
bool runSampleQuantileJob(EngineJobThread& job) {
    const auto* args = job.arguments<SampleQuantileArgs>();
    if (args == nullptr || args->values.empty() || args->result == nullptr) return false;
    *args->result = sampleQuantile(args->values.data(), static_cast<int64_t>(args->values.size()), args->quantile);
    return true;
}

namespace {
// Registration runs as a side effect of initialising this constant during static initialisation.
// The second kind is registered only if the first call answered true.
[[maybe_unused]] const bool kJobsRegistered = registerEngineJob(EngineJobKind::NoiseImages, &runNoiseImagesJob) &&
                             registerEngineJob(EngineJobKind::SampleQuantile, &runSampleQuantileJob);
}  // namespace

}  // namespace brelka
