// The filtering jobs outside the host's render road: filterFrames runs the spatial filter of a
// filter instance over a whole frame for the editor's filter jobs (with the temporal stage's
// neighbour frames in its stage context and optional noise component images), and
// filterOutputImage filters one preview request. Both cut the frame into the instance's
// spatial tiles, run the spatial stage driver on the calling thread and on job threads (kind
// 1), repeat the pass when a GPU device fails (a bounded number of times, the last attempt on
// the CPU alone), and answer 1 only when every worker succeeded and nobody cancelled.
//
// Both hold the instance's job slot for their whole run: they share the instance's job
// threads, scratch stacks, tile trees and compensator with the render, so a job started while
// another job of the instance runs waits for it.
//
//   FilterFramesRequest request;
//   request.source = &frame;
//   request.destination = &filtered;
//   request.destinationBitDepth = ImageBitDepth::Float;
//   if (filterFrames(instance, request) == 1) ...
#pragma once

#include "engine/core/image_types.h"
#include "engine/profile/render/cpu_tile_filter.h"

#include <cstdint>
#include <span>

namespace brelka {

class FilterInstance;
class Image;

struct FilterFramesRequest {
    const Image* source = nullptr;
    // The frame the colour mix blends with (null: the source); the previous stage's image of
    // an editor job.
    const Image* secondSource = nullptr;
    Image* destination = nullptr;
    ImageBitDepth destinationBitDepth = ImageBitDepth::UInt8;
    // The frame set for the stage context, in engine order (central, +1, -1, ...); empty:
    // the source alone.
    std::span<const Image* const> neighbourFrames;
    TileNoiseImages noiseImages;  // allocated here with the source's size, float samples
    bool lumaOnly = false;
    // The parameter mode: not 0 derives the plane blocks with all five levels.
    int32_t mode = 0;
};

// Filters request.source into request.destination (allocated here with the source's size and
// mono flag in destinationBitDepth, with the source's fourth plane converted into it when the
// source has one). Answers 0 with the warning "Warning: calling filter without initialized
// profile." in the error log when the profile is not built, 0 for a source narrower or lower
// than 48 pixels or without destination, 0 on failure or cancellation (the destination then
// holds partial output); 1 on success. gpuFailed tells afterwards whether a device failed in
// any attempt.
int filterFrames(FilterInstance& instance, const FilterFramesRequest& request);

// Filters one preview request: `source` (the request's image) is first copied whole into
// `destination` (with its fourth plane when bit 0 of `copyFlags` is set; converted when the
// destination is allocated in another sample type), then, unless the source is narrower or
// lower than 48 pixels (answer 1 at once), filtered over it with the channel gains off and
// parameter mode 0. Answers as filterFrames.
int filterOutputImage(FilterInstance& instance, const Image& source, Image& destination, uint32_t copyFlags);

// The size preview rectangles are aligned to: the spatial stage's tile size for the
// instance's current profile and settings, as filterFrames (`frequencyMode4` true: its
// parameter mode other than 0, all five levels) and filterOutputImage (false) cut the frame.
// A rectangle aligned to it is cut into the same tiles as the whole frame, and so are the
// noise component images. Holds the instance's job slot while it derives the plane blocks;
// 0 without settings.
int64_t previewBlockSize(FilterInstance& instance, bool frequencyMode4);

}  // namespace brelka
