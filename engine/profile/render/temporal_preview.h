// The temporal result alone, for the editor's and the task's previews of the temporal filter
// before the spatial stage, and a fresh noise estimate of a frame.
//
//   TemporalPreviewData data;
//   std::vector<float> weights(width * height);
//   float strength = 0.0f;
//   if (renderTemporalPreview(instance, frames, output, weights.data(), &data, &strength)) ...
//   estimateFrameNoise(instance, frame);   // the gains follow the frame's noise
//
// Both hold the instance's job slot for their whole run, as every job of the instance does.
#pragma once

#include "engine/filter/motion/motion_compensator.h"
#include "engine/profile/temporal/temporal_stage.h"

#include <array>
#include <cstdint>
#include <span>

namespace brelka {

class FilterInstance;
class Image;

// What a temporal preview reports besides the frame: per neighbour (engine index 0..2r-1,
// time offset +1, -1, +2, ...) why it took no part and the compensator's result.
struct TemporalPreviewData {
    NeighbourFlags flags{};
    std::array<NeighbourMotionResult, kMaxNeighbours> motion{};
    int32_t excluded = 0;  // neighbours that took no part
    // Asked by the caller: each compensated neighbour's motion result also carries its
    // temporalDifference (the mean zero-motion block SAD to the next frame towards the
    // centre), so that neighbouring frames can be compared pair by pair.
    bool measureFrameDifferences = false;
};

// The temporal stage of the frame set (caller's order, the central frame in the middle) into
// `output`, as the render would run it (radius, neighbour checks and temporal strength of the
// render, without the render's continuity with the last frame). `weights` (width x height
// floats of the central frame) receives the central frame's share of the average per pixel;
// `data` (may be null) the neighbour report; `strengthOut` (may be null) 1 / temporal
// strength. A frame below 48 pixels on a side is answered with the central frame, weights 1
// and a cleared report. False, with "Temporal Preview" or the no-profile warning in the error
// log, for an invalid set or a profile that is not built; false when cancelled or when the
// output cannot be allocated.
bool renderTemporalPreview(FilterInstance& instance, std::span<Image* const> frames, Image& output, float* weights,
                           TemporalPreviewData* data, float* strengthOut);

// Makes the channel gains follow the noise of `image`: with the settings' noise re-estimation
// off the gains become 1. Otherwise, unless the image and the profile are the ones of the
// last estimate (the key: the image's content hash plus the profile's), the frame's noise is
// analysed against the profile and, on success, the per-frame state starts anew with every
// measured gain. Answers true when the gains are current.
bool estimateFrameNoise(FilterInstance& instance, const Image& image);

}  // namespace brelka
