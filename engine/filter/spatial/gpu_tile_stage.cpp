/*
 * Takes padded tiles through the device one at a time: host planes go up into the input buffers, a
 * noise guide is built per pyramid level, and the planes enter a colour model, are filtered, can
 * be mixed with a second source and return before the download. All device memory comes from one
 * group that setUpTileBuffers pushes and releaseTileBuffers pops, so successive tiles reuse it.
 * Parameters and tile size are shared state: the passes refuse to run until both are set, and
 * releasing the buffers clears them, so a new layout needs both again.
 */
#include "engine/filter/spatial/gpu_tile_stage.h"

#include "engine/filter/gpu_engine_services.h"
#include "engine/filter/gpu_job_set.h"
#include "engine/filter/planes/pyramid_geometry.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_plane_launchers.h"

#include <algorithm>
#include <bit>

namespace brelka {
namespace {

constexpr uint32_t kTileStageTag = 0x6F11E201;
constexpr int kGuideBands = BRELKA_GUIDE_BANDS;

// The guide pyramid's floats for a plane of `capacity` pixels of any shape: each level
// holds at most a quarter of the one above, rounded up to 16.
int64_t guideFloatsFor(int64_t capacity) { return (capacity * 4) / 3 + 16 * (kPyramidLevels + 1); }

// Moves the start by a count of floats inside the same allocation; the result is a view and owns
// nothing.
GPUBuffer at(const GPUBuffer& buffer, int64_t floats) {
    return {buffer.buffer, buffer.elementOffset + floats, buffer.log2ElementSize};
}

uint32_t forwardMode(int model) { return model == 1 ? 1u : model == 2 ? 2u : 0u; }
// Models 1 and 2 add 4 to their forward code, so model 1 goes in with 1 and comes back with 5; any
// other model uses 0 both ways.
uint32_t inverseMode(int model) { return model == 1 ? 5u : model == 2 ? 6u : 0u; }

}  // namespace

void setBufferReference(GPUBufferReference& reference, const GPUBuffer& buffer, uint64_t bytes) {
    reference.buffer = buffer.buffer;
    reference.offset = buffer.elementOffset;
    reference.bytes = bytes;
    reference.kind = 3;
}

// Keeps the exact bits: 1.0f becomes the words 0x3F800000 and 0, and floatOfPair restores it from
// the first word alone.
void setFloatPair(GPUFloatPair& pair, float value) {
    pair.words[0] = std::bit_cast<uint32_t>(value);
    pair.words[1] = 0;
}

float floatOfPair(const GPUFloatPair& pair) { return std::bit_cast<float>(pair.words[0]); }

GPUTileStage::GPUTileStage(GPUApi& api, const GPUPlaneFilterContext& context) : api_(api), context_(context) {}

GPUTileStage::~GPUTileStage() { releaseTileBuffers(); }

// Checks the layout before touching anything, so a refused layout leaves the earlier buffers,
// parameters and tile in force. An accepted one drops all of them first.
void GPUTileStage::setUpTileBuffers(const GPUTileLayout& layout) {
    if (context_.stack == nullptr)
        raiseGPUInvariant("Tile buffers without a device memory stack", "setUpTileBuffers", 0x6F11E202, 0);
    if (layout.capacity <= 0 || layout.capacity > context_.capacity || (layout.planeCount != 1 && layout.planeCount != 3) ||
        layout.noiseComponents != 1)
        raiseGPUInvariant("Tile buffers of an unusable layout", "setUpTileBuffers", 0x6F11E203,
                          static_cast<uint64_t>(layout.capacity));
    releaseTileBuffers();
    layout_ = layout;
    const uint64_t plane = static_cast<uint64_t>(layout.capacity) * 4;
    guideFloats_ = guideFloatsFor(layout.capacity);
    const uint64_t guide = static_cast<uint64_t>(guideFloats_) * 4;
    // Planes 1 and 2 ask for zero bytes in a mono layout: with planeCount 1, colour(1, plane) is
    // 0, with planeCount 3 it is the full plane.
    const auto colour = [&](int p, uint64_t bytes) { return p < layout.planeCount ? bytes : uint64_t{0}; };
    const uint64_t noise = plane * static_cast<uint64_t>(std::max(layout.noiseComponents, 1));
    // Wipes the handles of the previous layout, because the passes later decide by empty() whether
    // a channel has a noise buffer. The 2 is the log2 of a four-byte element.
    for (auto* set : {&input_, &second_, &working_, &output_, &guide_, &levels_, &noise_})
        for (GPUBuffer& b : *set) b = GPUBuffer{nullptr, 0, 2};
    tables_ = GPUBuffer{nullptr, 0, 2};
    group_ = std::make_unique<GPUBufferGroup>(
        *context_.stack, kTileStageTag,
        std::initializer_list<GrowingMemoryStackGPU::Request>{
            {&input_[0], plane}, {&input_[1], colour(1, plane)}, {&input_[2], colour(2, plane)},
            {&second_[0], layout.secondSource ? plane : 0}, {&second_[1], layout.secondSource ? colour(1, plane) : 0},
            {&second_[2], layout.secondSource ? colour(2, plane) : 0},
            {&working_[0], plane}, {&working_[1], colour(1, plane)}, {&working_[2], colour(2, plane)},
            {&output_[0], plane}, {&output_[1], colour(1, plane)}, {&output_[2], colour(2, plane)},
            {&guide_[0], guide}, {&guide_[1], colour(1, guide)}, {&guide_[2], colour(2, guide)},
            {&levels_[0], guide}, {&levels_[1], colour(1, guide)}, {&levels_[2], colour(2, guide)},
            {&noise_[0], layout.noise[0] ? noise : 0}, {&noise_[1], layout.noise[1] ? colour(1, noise) : 0},
            {&noise_[2], layout.noise[2] ? colour(2, noise) : 0},
            {&tables_, kGPUGuideWords * 4}});
    // Refers to the table buffer without owning it, so it has to be set again after every push.
    setBufferReference(tableReference_, tables_, kGPUGuideWords * 4);
    parametersSet_ = false;
}

// Validates everything before storing, so a refused call keeps the earlier parameters. The plane
// settings and band noise are kept as pointers and must outlive the runs that use them.
void GPUTileStage::setPassParameters(const GPUTilePassParameters& parameters, const GPUGuideTables& tables) {
    if (!group_) raiseGPUInvariant("Pass parameters before the tile buffers", "setPassParameters", 0x6F11E204, 0);
    for (int c = 0; c < layout_.planeCount; ++c)
        if (parameters.planes[static_cast<size_t>(c)] == nullptr || !gpuPlaneFilterCovers(*parameters.planes[static_cast<size_t>(c)]))
            raiseGPUInvariant("Pass parameters without a plane's settings", "setPassParameters", 0x6F11E205,
                              static_cast<uint64_t>(c));
    if (parameters.bandNoise == nullptr)
        raiseGPUInvariant("Pass parameters without band noise", "setPassParameters", 0x6F11E206, 0);
    parameters_ = parameters;
    // Out of range models are clamped, so 7 becomes 2 and -1 becomes 0, and a mono tile has no
    // colour model at all.
    parameters_.colourModel = layout_.planeCount == 3 ? std::clamp(parameters.colourModel, 0, 2) : 0;
    // The mix needs both the second source's buffers and three planes; otherwise the request is
    // dropped without an error.
    parameters_.mix = parameters.mix && layout_.secondSource && layout_.planeCount == 3;
    for (size_t c = 0; c < 3; ++c) setFloatPair(mixPairs_[c], parameters_.mixAmounts[c]);
    api_.memcpyHtoD(tables.data(), tables_.buffer, tables_.byteOffset(), kGPUGuideWords * 4);
    parametersSet_ = true;
}

void GPUTileStage::setTileGeometry(const TileRecord& tile) {
    const int64_t n = tile.width * tile.height;
    // Only the area is compared with the capacity, not the shape: a capacity of 1000000 takes 1000
    // x 1000 as well as 2000 x 500. Empty tiles are refused, which lets width_ == 0 mean that no
    // tile is set.
    if (!group_ || tile.width <= 0 || tile.height <= 0 || n > layout_.capacity)
        raiseGPUInvariant("Tile larger than its buffers", "setTileGeometry", 0x6F11E207, static_cast<uint64_t>(n));
    width_ = tile.width;
    height_ = tile.height;
}

// Copy sizes come from the current geometry, so setTileGeometry has to come first for each tile.
void GPUTileStage::uploadTilePlanes(const std::array<const float*, 3>& source, const std::array<const float*, 3>& second) {
    const uint64_t bytes = static_cast<uint64_t>(width_ * height_) * 4;
    for (int p = 0; p < layout_.planeCount; ++p) {
        const auto pi = static_cast<size_t>(p);
        if (source[pi] == nullptr) raiseGPUInvariant("Tile upload without a plane", "uploadTilePlanes", 0x6F11E208, pi);
        api_.memcpyHtoD(source[pi], input_[pi], bytes);
        if (layout_.secondSource && second[pi] != nullptr) api_.memcpyHtoD(second[pi], second_[pi], bytes);
    }
}

bool GPUTileStage::runGpuFilterPasses(CancellationSource* abortCheck, GPUJobSet* jobs) {
    if (!parametersSet_ || width_ == 0)
        raiseGPUInvariant("Filter passes before the tile and its parameters", "runGpuFilterPasses", 0x6F11E209, 0);
    const int planes = layout_.planeCount;
    const int64_t w = width_, h = height_, n = w * h;
    const auto un = static_cast<uint64_t>(n);
    PyramidGeometry g;
    computePyramidGeometry(g, w, h);

    // The noise guide of every level, from the source planes reduced by 2 x 2 means.
    for (int l = 0; l < std::max(parameters_.levels, 1); ++l) {
        const auto li = static_cast<size_t>(l);
        std::array<GPUBuffer, 3> level = input_;
        if (l > 0) {
            for (int p = 0; p < planes; ++p) {
                const auto pi = static_cast<size_t>(p);
                // Level 0 is never copied into levels_: level 1 is reduced from the input planes
                // and each coarser level from the one before it, so the levels must be built in
                // ascending order.
                const GPUBuffer from = l == 1 ? input_[pi] : at(levels_[pi], g.offset[li - 1]);
                launchPlaneKernelByType(at(levels_[pi], g.offset[li]), from, static_cast<uint64_t>(g.width[li - 1]),
                                        static_cast<uint32_t>(g.height[li - 1]), 0, 1);
                level[pi] = at(levels_[pi], g.offset[li]);
            }
        }
        std::array<GPUBuffer, 3> guides{};
        for (int p = 0; p < planes; ++p) guides[static_cast<size_t>(p)] = at(guide_[static_cast<size_t>(p)], g.offset[li]);
        // The guide kernel takes three planes, so a mono tile passes plane 0 in all three places;
        // the plane count handed over below tells it so.
        if (planes == 1) guides[1] = guides[2] = guides[0], level[1] = level[2] = level[0];
        // Levels without pixels launch nothing. Levels beyond the last band of the noise tables
        // reuse that band.
        if (g.size[li] > 0)
            launchFilterKernel34(guides, level, tables_, static_cast<uint64_t>(g.size[li]),
                                 static_cast<uint32_t>(std::min(l, kGuideBands - 1)), static_cast<uint32_t>(planes));
    }

    // Into the colour model.
    if (planes == 3)
        launchFilterKernel56(working_, input_, un, forwardMode(parameters_.colourModel));
    else
        api_.memcpyDtoD(input_[0], working_[0], un * 4);

    for (int c = 0; c < planes; ++c) {
        const auto ci = static_cast<size_t>(c);
        if (c == 0 || !parameters_.lumaOnly) {
            // The empty band output asks for the filtered plane alone. A stop returns at once,
            // before any mix or inverse transform, so output_ may then hold planes still in the
            // colour model.
            if (filterPlaneGPU({working_[ci], guide_[ci], w, h, c, *parameters_.planes[ci], *parameters_.bandNoise},
                               output_[ci], {}, jobs, context_, abortCheck))
                return true;
            // Has to follow the plane filter, since it takes the plane both before and after
            // filtering.
            if (!noise_[ci].empty()) launchFilterKernel50(noise_[ci], working_[ci], output_[ci], un);
        } else {
            // Luma only: the colour channels pass through, their noise is the luma's.
            api_.memcpyDtoD(working_[ci], output_[ci], un * 4);
            // Relies on channel 0 having been handled in the first round of this loop.
            if (!noise_[ci].empty() && !noise_[0].empty()) api_.memcpyDtoD(noise_[0], noise_[ci], un * 4);
        }
        if (abortCheck != nullptr && abortCheck->cancelRequested()) return true;
    }

    // The colour mix: a share of the unfiltered frame back in each channel.
    if (parameters_.mix) {
        // The second source has to be in the same colour model as output_ when they are blended,
        // so this comes before the inverse transform. It works in place, so every run with a mix
        // needs the second planes uploaded anew.
        launchFilterKernel56(second_, second_, un, forwardMode(parameters_.colourModel));
        GPUFrameBlendPlanes blend;
        blend.filtered = output_;
        blend.unfiltered = second_;
        blend.working = working_;
        blend.noise = noise_;
        std::array<float, 3> amounts{};
        for (size_t c = 0; c < 3; ++c) amounts[c] = floatOfPair(mixPairs_[c]);
        launchFrameBlend(blend, amounts, un, planes, layout_.noiseComponents);
    }

    // Back from the colour model.
    if (planes == 3) launchFilterKernel56(output_, output_, un, inverseMode(parameters_.colourModel));
    // The launched work may still be running here; downloadTilePlanes does the waiting.
    return false;
}

void GPUTileStage::downloadTilePlanes(const std::array<float*, 3>& output, const std::array<float*, 3>& noise) {
    const uint64_t bytes = static_cast<uint64_t>(width_ * height_) * 4;
    // Waits for the filter passes, so that the copies read finished planes.
    api_.synchronize();
    for (int p = 0; p < layout_.planeCount; ++p) {
        const auto pi = static_cast<size_t>(p);
        if (output[pi] != nullptr) api_.memcpyDtoH(output_[pi].buffer, output_[pi].byteOffset(), output[pi], bytes);
        if (noise[pi] != nullptr && !noise_[pi].empty())
            api_.memcpyDtoH(noise_[pi].buffer, noise_[pi].byteOffset(), noise[pi],
                            bytes * static_cast<uint64_t>(std::max(layout_.noiseComponents, 1)));
    }
    // A second wait covers the copies themselves, so the host planes are complete on return.
    api_.synchronize();
}

// Can be called repeatedly, as resetting an empty group does nothing. Clearing the flag and the
// size makes runGpuFilterPasses refuse to run on popped buffers.
void GPUTileStage::releaseTileBuffers() {
    group_.reset();
    parametersSet_ = false;
    width_ = height_ = 0;
}

}  // namespace brelka
