// The multi-scale directional spatial filter of one colour channel of one tile.
//
// The channel is split into the bands of a pyramid (band_pyramid.h); each band is filtered
// from the coarsest level to the finest with directional box means steered by the
// channel's noise level (spatial_noise_levels.h), and the plane is rebuilt from the
// filtered bands. The channel's settings (PlaneFilterSettings) choose the mode (filter_modes.h),
// the number of levels and, per level, how much noise is removed and how much detail is
// enhanced.
//
//   BufferSet buffers(stack);
//   const SpatialChannel channel{src, nullptr, width, height, settings, noise, usefulArea};
//   const bool stopped = filterChannelSpatial(channel, dst, nullptr, SpatialFilterOptions{}, &job, share, buffers);
#pragma once

#include "engine/core/noise_parameters.h"
#include "engine/core/plane_filter_settings.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/filter/job_progress.h"
#include "engine/filter/planes/pyramid_geometry.h"

#include <cstdint>

namespace brelka {

struct SADAnalysis;

// One channel of a tile as the spatial filter reads it: the width x height float plane, its
// noise guide (may be null; see filterChannelSpatial), the channel's settings and noise
// values, and the tile's useful area.
struct SpatialChannel {
    const float* plane = nullptr;
    const float* guide = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    const PlaneFilterSettings& settings;
    const NoiseParameters& noise;
    LevelRect region;
};

struct SpatialFilterOptions {
    bool force = false;           // filter even when no level asks for it
    bool levelWeighting = false;  // weight the gain of level l by 1.25^l (coarse levels more)
    int channel = 0;              // 0 luma (or the first plane), 1 and 2: the others
    // The repeated patterns and contrast levels of the frame set for the block-matching
    // stage of mode 4, made once per frame set and read by every tile and level; null (or
    // the channel not analysed): the stage passes the channel through.
    const SADAnalysis* matchAnalysis = nullptr;
};

// Filters the channel's width x height float plane into `dst` (which may not be that plane).
//
// - `progress` (may be null): asked once per level whether the job was cancelled; each
//   level adds progressShare / levelCount to its progress.
// - `guide` (may be null): per pyramid level, the relative noise magnitude of every pixel,
//   laid out like the pyramid buffer of the plane (PyramidGeometry::offset); the band is
//   divided by it before the level filter and the gain multiplied by it after. Without a
//   guide every pixel has magnitude 1.
// - `noise`: the channel's noise values; a level whose magnitude is unset is left as it is
//   (sharpening apart), one whose stage-1 normalisers are unset takes the plain
//   (non-directional) noise part.
// - `region`: the useful area of the tile; levels whose margin-grown region does not reach
//   every edge are filtered inside that region only.
// - `structureOut` (may be null): receives the structure the filter detected at level 0
//   (0 where the mode detects none), or zeros when the channel needs no filtering.
//
// Answers true when the job was cancelled during the call (dst is then incomplete). The
// scratch buffers are taken from `buffers` in one group and stay there until the caller's
// BufferSet releases them.
[[nodiscard]] bool filterChannelSpatial(const SpatialChannel& channel, float* dst, float* structureOut,
                                        SpatialFilterOptions options, JobProgress* progress, float progressShare,
                                        BufferSet& buffers);

// True when the channel is to be filtered: the caller forces it, the overall strength is
// above 0, or a used level removes noise or sharpens. Otherwise the filter copies it.
bool channelNeedsFiltering(const PlaneFilterSettings& settings, bool force);

// True when the filter of the channel runs the block-matching stage at some level: the
// channel is filtered, its mode allows block matching and a used level's match strength is
// above 0. Only such channels need the frame set's pattern analysis.
bool channelRunsBlockMatching(const PlaneFilterSettings& settings);

}  // namespace brelka
