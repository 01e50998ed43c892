// The render command: finds the instance and keeps it alive for the render, checks the
// input layer and its pixel format, takes the instance lock in frame-time order and notes
// the render in the recent-render queue; the filtering itself (frame windows, the engine
// render, serving the prepare requests) is renderInstanceFrame (instance_render.h).
#pragma once

#include "host/host_call.h"

namespace brelka {

// 512 for an unknown instance, 514 for a pixel format other than 8-bit and float ARGB,
// otherwise the answer of the host's copy of the input into the output.
platform::hostapi::ErrorCode renderCommand(HostCall& call);

// The depth codes of the two pixel formats the effect registers; -1 for any other format.
int renderDepthCode(platform::hostapi::PixelFormat format);

}  // namespace brelka
