// The noise-image operation: the noise that the spatial filter (spatial_filter.h) finds in a
// channel, as an image, for the noise component images of the profile pages.
//
// A component is the channel minus the channel filtered with its settings changed so that
// the filter removes the whole noise it detects in the component's bands (reduction 1 there
// and 0 elsewhere, no sharpening, no overall strength); the mode, the level count, the
// noise scales and the structure settings stay as the channel has them. One component
// holds every band; three hold every band, the fine bands (0 and 1) and the coarse bands
// (2 to 4), so that the first component is the same in both layouts and the other two add
// up to it.
#pragma once

#include "engine/core/noise_parameters.h"
#include "engine/core/plane_filter_settings.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/filter/job_progress.h"
#include "engine/filter/planes/pyramid_geometry.h"
#include "engine/filter/spatial/spatial_filter.h"

#include <cstdint>

namespace brelka {

inline constexpr int kNoiseImageFineBands = 2;

// Writes the noise image of `input` (a channel as filterChannelSpatial reads it; `channel`
// 0 luma or first plane, 1 and 2 the others) into `out`, `components` (1 or 3; any other
// count is taken as 1) interleaved floats per pixel. The filter runs once for one component
// and twice for three; its scratch and one plane of the result come from `buffers`. Answers
// true when `progress` (may be null) reported the job cancelled, with `out` incomplete.
[[nodiscard]] bool noiseImage(const SpatialChannel& input, int channel, int components, float* out,
                              JobProgress* progress, BufferSet& buffers);

}  // namespace brelka
