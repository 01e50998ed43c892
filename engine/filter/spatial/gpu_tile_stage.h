// The per-tile operations of the GPU spatial filter on one worker's device: the tile's
// buffers on the device memory stack, the pass parameters (the scrambled noise tables, the
// colour model, the mix amounts), the geometry of the current tile, the upload of its float
// planes, the filter passes and the download of the result.
//
// The passes compute what the CPU tile filter computes: the per-pixel noise guide of every
// pyramid level from the source planes and the noise tables, the colour transform into the
// instance's colour model, the plane filter of each channel (plane 0 and, unless luma only
// or mono, planes 1 and 2), the colour mix with the unfiltered frame and the transform back.
//
//   GPUTileStage stage(api, context);
//   stage.setUpTileBuffers(layout);
//   stage.setPassParameters(parameters, tables);
//   for each tile:
//       stage.setTileGeometry(tile);
//       stage.uploadTilePlanes(source, second);          // host float planes of the padded tile
//       if (stage.runGpuFilterPasses(abort, &jobs)) ...  // stopped
//       stage.downloadTilePlanes(output, noise);
//   stage.releaseTileBuffers();                           // also on destruction
#pragma once

#include "engine/core/noise_parameters.h"
#include "engine/core/plane_filter_settings.h"
#include "engine/core/tile_tree.h"
#include "engine/filter/cancellation.h"
#include "engine/filter/spatial/gpu_plane_filter.h"
#include "engine/gpu/gpu_types.h"
#include "engine/gpu/programs/table_masks.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace brelka {

class GPUApi;
class GPUBufferGroup;
class GPUJobSet;

// The scrambled table block of the tile pass: per plane and band the 257 words of the
// plane's noise table, then the forward variance matrix (table_masks.h).
inline constexpr size_t kGPUGuideWords = BRELKA_GUIDE_WORDS;
using GPUGuideTables = std::array<uint32_t, kGPUGuideWords>;

// What a worker's tiles need room for on the device.
struct GPUTileLayout {
    int64_t capacity = 0;        // the largest padded tile area
    int planeCount = 3;          // 1 or 3
    bool secondSource = false;   // the colour mix's unfiltered planes
    std::array<bool, 3> noise{}; // noise buffers per channel
    // Planes per noise buffer: 1, the removed noise (luma only). The structure plane of the
    // three-plane noise images is the CPU filter's alone, so those tiles stay on the CPU.
    int noiseComponents = 1;
};

// The pass parameters of a worker's tiles.
struct GPUTilePassParameters {
    int colourModel = 0;  // 0 planes as they are, 1 weighted YCrCb, 2 equal-weight YCrCb
    bool lumaOnly = false;
    int levels = 0;       // pyramid levels of the noise guide (the most any plane filters)
    std::array<const PlaneFilterSettings*, 3> planes{};
    const NoiseParameters* bandNoise = nullptr;  // the channels' noise values of unit band noise
    std::array<float, 3> mixAmounts{1.0f, 1.0f, 1.0f};
    bool mix = false;
};

// A buffer reference as the kernels' argument records hold it: the buffer, its element
// offset, its size in bytes and the reference kind (3: a device buffer).
struct GPUBufferReference {
    GPUBufferHandle buffer = nullptr;
    int64_t offset = 0;
    uint64_t bytes = 0;
    uint32_t kind = 0;
};
void setBufferReference(GPUBufferReference& reference, const GPUBuffer& buffer, uint64_t bytes);

// A float in a two-word argument record: its bits in the first word, the second cleared.
struct GPUFloatPair {
    std::array<uint32_t, 2> words{};
};
void setFloatPair(GPUFloatPair& pair, float value);
float floatOfPair(const GPUFloatPair& pair);

class GPUTileStage {
public:
    GPUTileStage(GPUApi& api, const GPUPlaneFilterContext& context);
    ~GPUTileStage();
    GPUTileStage(const GPUTileStage&) = delete;
    GPUTileStage& operator=(const GPUTileStage&) = delete;

    // Pushes the worker's buffers in one group (GPUError on failure, nothing left pushed).
    // The plane filter's context capacity must hold the layout's capacity.
    void setUpTileBuffers(const GPUTileLayout& layout);
    // Uploads the table block and keeps the parameters for the tiles that follow.
    void setPassParameters(const GPUTilePassParameters& parameters, const GPUGuideTables& tables);
    // The current tile; a tile larger than the buffers is reported and raised as GPUError.
    void setTileGeometry(const TileRecord& tile);
    // Copies the padded tile's float planes (tile width x height each) to the device: the
    // source's, and the second source's when the layout has them (null planes: none).
    void uploadTilePlanes(const std::array<const float*, 3>& source, const std::array<const float*, 3>& second);
    // Filters the current tile; the tile's stages are booked with `jobs` (may be null).
    // Answers true when `abortCheck` (may be null) asked to stop (the output is then
    // unfinished).
    bool runGpuFilterPasses(CancellationSource* abortCheck, GPUJobSet* jobs);
    // Copies the filtered planes and the noise buffers (null: not wanted) of the current tile
    // back to the host, after the device finished them.
    void downloadTilePlanes(const std::array<float*, 3>& output, const std::array<float*, 3>& noise);
    // Pops the buffers (nothing when none are pushed).
    void releaseTileBuffers();

    const GPUFloatPair& mixAmount(int plane) const { return mixPairs_[static_cast<size_t>(plane)]; }
    const GPUBufferReference& tableReference() const { return tableReference_; }

private:
    GPUApi& api_;
    GPUPlaneFilterContext context_;
    GPUTileLayout layout_;
    GPUTilePassParameters parameters_;
    std::unique_ptr<GPUBufferGroup> group_;
    std::array<GPUBuffer, 3> input_{}, second_{}, working_{}, output_{}, guide_{}, levels_{}, noise_{};
    GPUBuffer tables_{};
    GPUBufferReference tableReference_;
    std::array<GPUFloatPair, 3> mixPairs_{};
    int64_t guideFloats_ = 0;
    int64_t width_ = 0;
    int64_t height_ = 0;
    bool parametersSet_ = false;
};

}  // namespace brelka
