// The spatial filter of one plane of a tile on a GPU device: the device form of
// filterChannelSpatial (spatial_filter.h) over the whole tile and without a guide, as chains
// of kernel launches on the calling thread's device (kernel sets B and C).
//
// The plane is split into the pyramid of band planes, the levels are filtered from the
// coarsest to the finest by the level stages of their mode (gpu_level_stages.h: the
// directional block stages, block matching, the combination into the gain and the
// sharpening) and each level's gain is expanded into the next finer one. Every buffer is taken from the device's GPU memory stack in one group and
// given back on every way out (stop or exception). Each stage that ends is booked with the
// tile's GPUJobSet.
#pragma once

#include "engine/core/noise_parameters.h"
#include "engine/core/plane_filter_settings.h"
#include "engine/filter/block_matching/gpu_sad_filter.h"
#include "engine/filter/cancellation.h"
#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>

namespace brelka {

class GPUApi;
class GPUFilterContext;
class GPUJobSet;

// The device context of a render as the plane filter uses it: the device's memory stack, the
// filter context's job capacity N (elements of every plane buffer; a plane may not be
// larger) and whether weight maps are held as bytes (the device stores single bytes) or as
// floats.
// The frame set's repeated-pattern analysis and its tables on the device (record 0 of the
// last uploadSADFilterStatics) serve the block-matching stage of mode 4; without them the
// stage passes its levels through, as the CPU filter does without an analysis.
struct GPUPlaneFilterContext {
    GrowingMemoryStackGPU* stack = nullptr;
    int64_t capacity = 0;
    bool byteMaps = true;
    const SADAnalysis* matchAnalysis = nullptr;
    const std::array<GPUSADSetTables, 2>* sadTables = nullptr;
};

// The context of a device: byte maps when the device supports byte-addressable stores.
GPUPlaneFilterContext makeGPUPlaneFilterContext(GPUApi& api, GrowingMemoryStackGPU& stack, int64_t capacity);
// ... with the filter context's job capacity as N.
GPUPlaneFilterContext makeGPUPlaneFilterContext(GPUApi& api, GrowingMemoryStackGPU& stack,
                                                const GPUFilterContext& filterContext);

// True when filterPlaneGPU can filter the plane with these settings: a level count of 0 to
// 5 and a mode of 0 to 4.
bool gpuPlaneFilterCovers(const PlaneFilterSettings& settings);

// One plane on the device as filterPlaneGPU reads it: the width x height float plane, its
// level guide (may be empty), its channel of the block-matching analysis (0..2), and its
// settings and noise values.
struct GPUPlaneChannel {
    GPUBuffer plane;
    GPUBuffer guide;
    int64_t width = 0;
    int64_t height = 0;
    int planeIndex = 0;
    const PlaneFilterSettings& settings;
    const NoiseParameters& noise;
};

// Where filterPlaneGPU writes each level's filtered detail (an empty buffer: nowhere), and
// whether it sums them and scales them for sharpening.
struct GPUBandOutput {
    GPUBuffer bands;
    bool accumulate = false;
    bool sharpen = false;
};

// Filters the channel's width x height float plane into `output` (which may not be it):
// the pyramid is built into the level store, the gains of the levels are accumulated from
// the coarsest level on and the output is the plane plus their sum. The levels carry the
// maps of the mode (structure, block-matching mask, direction weight and index) to the finer
// ones.
// The channel's `guide` (may be empty) is the guide of filterChannelSpatial: per pyramid level the
// relative noise magnitude of every pixel, at the level offsets of PyramidGeometry; each band
// is divided by it (plus 0.0001) before the level filter and the gain multiplied by it after.
// When `bands.bands` is not empty it also receives each level's filtered detail (the level's
// result less the coarser part carried into it) expanded to width x height and scaled by the
// level scale, 1.25^level with `bands.sharpen` set and 1 otherwise: with
// `bands.accumulate` their sum (width x height floats), without it level k's at element offset
// k x width x height (levels x width x height floats).
// `abortCheck` (may be null) is asked after the level stages and every level; a true answer
// ends the call with the output unfinished. An out of range level count or mode is reported
// and raised as GPUError (nothing launched).
// A plane larger than the context's capacity or a context without a stack is refused the
// same way. Answers true when stopped.
bool filterPlaneGPU(const GPUPlaneChannel& channel, const GPUBuffer& output, const GPUBandOutput& bands,
                    GPUJobSet* jobs, const GPUPlaneFilterContext& context, CancellationSource* abortCheck);

// The frequency bands of the width x height float plane `input` at full resolution, for
// display: the detail of pyramid levels 0 to 4, each expanded back to the plane's size.
// Without `sumBands`, the bands of levels 0 to 2 land at element offsets 0, width x height
// and 2 width x height of `bands` (3 width x height floats); with it, `bands` (width x
// height floats) receives their sum over the five levels, level i scaled by 1.25^i when
// `scaleLevels` is set. `abortCheck` (may be null) is asked after every level; a true
// answer ends the call with `bands` unfinished. Answers true when stopped.
bool decomposePlaneGPU(CancellationSource* abortCheck, const GPUBuffer& input, const GPUBuffer& bands, bool sumBands,
                       bool scaleLevels, int64_t width, int64_t height, const GPUPlaneFilterContext& context);

}  // namespace brelka
