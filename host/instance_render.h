// The filtering part of the render command: the frame window of the instance (the central
// frame and its temporal neighbours, reused during sequential playback with one frame
// fetched ahead), the prepare request of the " Prepare " button served from the render,
// the engine render and the copy of its result into the host's output.
//
// Frame windows: per field parity the instance keeps 12 images. A render of radius r uses
// slots 0 .. 2r (times t - r .. t + r steps) and slot 2r + 1 for the frame after the window,
// fetched while the engine filters. The next sequential render (t + 1 step, same radius)
// rotates the slots by one, so every frame comes from the host once.
#pragma once

#include "engine/core/image_types.h"
#include "host/host_call.h"

#include <cstdint>

namespace brelka {

class FilterInstance;

class Image;
class PrFilterInstance;

inline constexpr char kMissingFramesText[] =
    "Premiere has failed to provide some of the source frames to Brelka Video. The source video file may be "
    "corrupted or not correctly read/decoded by Premiere.";

// How often and how long a render tries for the frames lock before it goes on without
// serving the prepare request.
inline constexpr int kFramesLockTries = 10;
inline constexpr int kFramesLockRetryMs = 10;
// Renders that keep a prepare request whose frames are low-resolution or not float.
inline constexpr int64_t kPrepareRetries = 3;
// The prepare window: the frames centre - 7 .. centre + 7 steps, centred as for a radius of 5.
inline constexpr int32_t kPrepareCentreRadius = 5;

// The timing of one render, from the host's in data and the settings.
struct RenderTiming {
    int parity = 0;        // 1 for the lower field, else 0
    int fieldCode = 0;     // 2 lower, 1 upper, 0 whole frame
    int64_t step = 0;      // one frame, or one field of an interlaced clip
    int64_t tolerance = 0; // step / 100, added to every checkout time
    int32_t radius = 0;    // temporal radius; 0 when the temporal filter is off
};
// `temporalRadius` is the settings' effective radius (ValidatedSettings::effectiveTemporalRadius),
// limited here to what the window holds.
RenderTiming renderTiming(const platform::hostapi::InData& in, int32_t temporalRadius);

// The centre of a window of `radius` steps on each side inside the clip [start, start +
// duration): the clip's middle frame when the clip is not longer than the window, otherwise
// `time` clamped so the window stays inside (a time outside the clip counts as the clip's
// start). `outside` tells whether `time` was outside the clip.
int64_t windowCentre(int64_t time, int64_t start, int64_t duration, int64_t radius, int64_t step, bool& outside);

// How a checked-out layer smaller than the wanted size is taken.
enum class SmallerLayer {
    Pad,   // the rest of the wanted size is zero (window frames match the input layer)
    Keep,  // the image keeps the layer's size (prepared frames: a profile must never be
           // measured on padding, and a low resolution must stay visible)
};

// Checks out the input layer at `time` into `target` at the wanted size (0 x 0: the
// layer's size). A failed checkout, or a layer without pixels, shows kMissingFramesText and
// answers the host's code (0 when only the size was 0; the target's planes are then
// released, so that it does not pass for this time's frame); 514 for a pixel format other
// than 8-bit and float ARGB.
platform::hostapi::ErrorCode checkoutFrame(HostCall& call, int64_t time, int64_t width, int64_t height,
                                           int fieldCode, Image& target, SmallerLayer smaller = SmallerLayer::Pad);

// Why a render passes its input through unfiltered (None: it filters). The one decision of
// the render road; the engine answers sets it cannot filter with their central frame itself.
enum class PassThrough {
    None,
    SetdownStarted,     // the global setdown began: nothing renders any more
    ProfileNotReady,    // the instance has no built noise profile
    ProcessingSkipped,  // the application layer skips processing
};
PassThrough passThroughReason(const PrFilterInstance& instance);

// The host's copy of the input layer into the output: what every render answers first (and
// all that a render that passes through does), before the engine's result goes over it.
platform::hostapi::ErrorCode copyInputToOutput(HostCall& call, const platform::hostapi::LayerWorld& input);

// The devices the preferences put in use (the GPU layer's settings, applied from them) and
// their GPU-only choice become the instance's for its next job; nothing without a GPU layer.
void adoptGpuPreferences(FilterInstance& filter);

// Steps after the instance lock is taken and the render noted: serves a pending prepare
// request, fills the frame window, runs the engine render and writes its result over the
// host's copy of the input. `depth` is the input layer's sample type. The caller holds the
// instance lock.
platform::hostapi::ErrorCode renderInstanceFrame(HostCall& call, PrFilterInstance& instance,
                                                 const platform::hostapi::LayerWorld& input, ImageBitDepth depth);

}  // namespace brelka
