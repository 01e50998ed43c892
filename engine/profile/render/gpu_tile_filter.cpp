#include "engine/profile/render/gpu_tile_filter.h"

#include "engine/core/image.h"
#include "engine/filter/block_matching/gpu_sad_filter.h"
#include "engine/filter/gpu_engine_services.h"
#include "engine/filter/gpu_job_set.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/filter/spatial/gpu_plane_filter.h"
#include "engine/filter/spatial/gpu_tile_stage.h"
#include "engine/filter/spatial/spatial_filter.h"
#include "engine/filter/stage_context.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/profile/derived_noise_model.h"
#include "engine/profile/render/gpu_noise_tables.h"
#include "engine/runtime/memory_stack.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace brelka {
namespace {

constexpr uint32_t kGpuTileHostTag = 0x7F11B101;

SamplePlaneView imagePlane(Image& image, int p) {
    return {image.plane(p), image.bitDepth(), image.width(), image.height(), image.width()};
}

// The frame set's block-matching tables on the device, popped on every way out.
class SADStatics {
public:
    SADStatics(GrowingMemoryStackGPU& stack, const SADAnalysis& analysis) : stack_(stack) {
        uploadSADFilterStatics({&analysis, nullptr, nullptr}, stack, tables_);
        pushed_ = true;
    }
    ~SADStatics() {
        if (pushed_) stack_.pop();
    }
    SADStatics(const SADStatics&) = delete;
    SADStatics& operator=(const SADStatics&) = delete;
    const std::array<GPUSADSetTables, 2>& tables() const { return tables_; }

private:
    GrowingMemoryStackGPU& stack_;
    std::array<GPUSADSetTables, 2> tables_{};
    bool pushed_ = false;
};

}  // namespace

bool gpuTilesServe(const StageRun& run, const Image& source, TileNoiseImages noiseImages, bool lumaOnly) {
    const int planeCount = source.colourPlaneCount();
    if (planeCount != 1 && planeCount != 3) return false;
    if (noiseImages.any() && !lumaOnly) return false;
    for (int c = 0; c < planeCount; ++c)
        if (!gpuPlaneFilterCovers(run.planes[static_cast<size_t>(c)])) return false;
    return true;
}

bool deviceHoldsTileKernels() {
    const uint8_t slot = currentGPUContextSlot();
    return slot != kNoGPUDevice && filterKernelSets().at(slot) != nullptr && planeKernelSets().at(slot) != nullptr &&
           sadKernelSets().at(slot) != nullptr;
}

int64_t gpuTileMinimum(TileTree& tree) { return tree.largestFinestTileArea() + 1; }

int64_t filterTilesOnGpu(const StageRun& run, const Image& source, const Image* secondSource, Image& destination,
                         TileNoiseImages noiseImages, bool lumaOnly, TileTree& tree, GpuTileDevice device,
                         GrowingMemoryStack& stack) {
    const GpuDeviceSet& devices = device.devices;
    GpuRunControl* control = device.control;
    GPUManager* manager = devices.manager;
    GPUApi* api = manager != nullptr ? manager->currentApi() : nullptr;
    GrowingMemoryStackGPU* deviceStack = manager != nullptr ? manager->currentMemoryStack() : nullptr;
    if (api == nullptr || deviceStack == nullptr)
        raiseGPUInvariant("Device tiles on a thread without a device", "filterTilesOnGpu", 0x7F11E101, 0);
    const int planeCount = source.colourPlaneCount();
    if (!source.allocated() || !destination.allocated() || destination.width() != source.width() ||
        destination.height() != source.height() || destination.colourPlaneCount() < planeCount ||
        !gpuTilesServe(run, source, noiseImages, lumaOnly))
        raiseGPUInvariant("Device tiles of a frame the device cannot serve", "filterTilesOnGpu", 0x7F11E102, 0);

    // The scrambled noise tables of the five bands of the three planes, and the colour model.
    const int model = planeCount == 3 ? std::clamp(run.noise.colourModel, 0, 2) : 0;
    ColourMatrix variance = kIdentityVariance;
    if (planeCount == 3) ForwardVarianceMatrices[static_cast<size_t>(model)](variance);
    std::array<uint32_t, BRELKA_GUIDE_WORDS> tables{};
    std::array<std::span<const float>, 3> planeTables{};
    for (size_t p = 0; p < 3; ++p)
        planeTables[p] = std::span<const float>(&run.noiseTables[p].variance[0][0],
                                                static_cast<size_t>(kNoiseTableBands * kNoiseTableEntries));
    buildTileNoiseTables(planeTables, variance, tables);

    GPUTilePassParameters parameters;
    parameters.colourModel = model;
    parameters.lumaOnly = lumaOnly;
    parameters.bandNoise = &unitBandNoise();
    for (int c = 0; c < planeCount; ++c) {
        parameters.planes[static_cast<size_t>(c)] = &run.planes[static_cast<size_t>(c)];
        parameters.levels =
            std::max(parameters.levels, static_cast<int>(checkedLevelCount(run.planes[static_cast<size_t>(c)])));
    }
    const ValidatedSettings* settings = run.settings;
    const bool mix = secondSource != nullptr && planeCount == 3 && settings != nullptr && settings->mixesOriginal();
    parameters.mix = mix;
    if (settings != nullptr)
        for (size_t c = 0; c < 3; ++c) parameters.mixAmounts[c] = settings->mixAmount * settings->channelMixAmount[c];

    // The device's tile size: at most the capacity, at least more than a finest tile.
    const int64_t capacity = kGpuTileCapacity;
    const int64_t minimum = gpuTileMinimum(tree);
    GPUPlaneFilterContext context = makeGPUPlaneFilterContext(*api, *deviceStack, capacity);
    std::optional<SADStatics> statics;
    const SADAnalysis* patterns = run.frames != nullptr ? &run.frames->patterns() : nullptr;
    bool matching = false;
    for (int c = 0; c < planeCount; ++c)
        matching = matching || ((c == 0 || !lumaOnly) && channelRunsBlockMatching(run.planes[static_cast<size_t>(c)]));
    if (matching && patterns != nullptr) {
        statics.emplace(*deviceStack, *patterns);
        context.matchAnalysis = patterns;
        context.sadTables = &statics->tables();
    }

    Image* noiseImage[3] = {noiseImages.y, noiseImages.cb, noiseImages.cr};
    GPUTileLayout layout;
    layout.capacity = capacity;
    layout.planeCount = planeCount;
    layout.secondSource = mix;
    for (int c = 0; c < planeCount; ++c) layout.noise[static_cast<size_t>(c)] = noiseImage[c] != nullptr;
    GPUTileStage stage(*api, context);
    stage.setUpTileBuffers(layout);
    stage.setPassParameters(parameters, tables);

    // The host side of the tiles: the padded tile's float planes on the worker's stack.
    const int64_t planeBytes = capacity * 4;
    TilePlanes in, out, unfiltered, noise;
    BufferSet buffers(stack);
    takeBuffers(buffers, kGpuTileHostTag,
                {{&in.plane[0], planeBytes}, {&in.plane[1], planeCount == 3 ? planeBytes : 0},
                 {&in.plane[2], planeCount == 3 ? planeBytes : 0},
                 {&out.plane[0], planeBytes}, {&out.plane[1], planeCount == 3 ? planeBytes : 0},
                 {&out.plane[2], planeCount == 3 ? planeBytes : 0},
                 {&unfiltered.plane[0], mix ? planeBytes : 0}, {&unfiltered.plane[1], mix ? planeBytes : 0},
                 {&unfiltered.plane[2], mix ? planeBytes : 0},
                 {&noise.plane[0], noiseImage[0] != nullptr ? planeBytes : 0},
                 {&noise.plane[1], planeCount == 3 && noiseImage[1] != nullptr ? planeBytes : 0},
                 {&noise.plane[2], planeCount == 3 && noiseImage[2] != nullptr ? planeBytes : 0}});

    const double frameArea = static_cast<double>(source.width()) * static_cast<double>(source.height());
    int64_t filtered = 0;
    for (;;) {
        // A stop request, or a device of the run that failed meanwhile, ends the worker.
        if (run.job.cancelRequested() || shouldStop(control, false)) throw ProcessingStop();
        TileRecord* tile = takeNextJob(tree, capacity, minimum, nullptr);
        if (tile == nullptr) break;
        stage.setTileGeometry(*tile);
        for (int p = 0; p < planeCount; ++p) {
            loadTilePlane(source, p, *tile, in.plane[p]);
            if (mix) loadTilePlane(*secondSource, p, *tile, unfiltered.plane[p]);
        }
        stage.uploadTilePlanes({in.plane[0], in.plane[1], in.plane[2]},
                               {unfiltered.plane[0], unfiltered.plane[1], unfiltered.plane[2]});

        // The tile's share of the progress goes through its job set.
        GPUJobTile jobTile;
        jobTile.manager = manager;
        jobTile.progress = &run.job;
        jobTile.share = static_cast<float>(static_cast<double>(tile->innerWidth * tile->innerHeight) / frameArea *
                                           run.job.progressSpan());
        jobTile.mono = planeCount == 1 || lumaOnly;
        for (int c = 0; c < 3; ++c) {
            jobTile.planes[static_cast<size_t>(c)] = &run.planes[static_cast<size_t>(std::min(c, planeCount - 1))];
            jobTile.planeData[static_cast<size_t>(c)] = parameters.bandNoise;
        }
        jobTile.width = tile->width;
        jobTile.height = tile->height;
        GPUJobSet jobs;
        jobs.prepare(jobTile);
        bool stopped = false;
        try {
            stopped = stage.runGpuFilterPasses(&run.job, &jobs);
            if (!stopped) stage.downloadTilePlanes({out.plane[0], out.plane[1], out.plane[2]},
                                                   {noise.plane[0], noise.plane[1], noise.plane[2]});
        } catch (...) {
            jobs.finish();
            throw;
        }
        jobs.finish();
        if (stopped || run.job.cancelRequested()) throw ProcessingStop();

        const PlaneRect area{tile->innerX, tile->innerY, tile->innerWidth, tile->innerHeight};
        for (int p = 0; p < planeCount; ++p)
            storeTilePlane({out.plane[p], tile->width, tile->height, tile->width}, tile->offsetX, tile->offsetY,
                           imagePlane(destination, p), area);
        for (int c = 0; c < planeCount; ++c) {
            Image* image = noiseImage[c];
            if (image == nullptr) continue;
            storeTilePlane({noise.plane[c], tile->width, tile->height, tile->width}, tile->offsetX, tile->offsetY,
                           imagePlane(*image, 0), area);
        }
        ++filtered;
    }
    stage.releaseTileBuffers();
    api->synchronize();
    destination.InvalidateHashes();
    for (Image* image : noiseImage)
        if (image != nullptr) image->InvalidateHashes();
    return filtered;
}

}  // namespace brelka
