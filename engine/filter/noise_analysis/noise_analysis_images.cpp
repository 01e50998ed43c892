// The noise-image operation.
#include "engine/filter/noise_analysis/noise_analysis_images.h"

#include "engine/filter/spatial/spatial_filter.h"

#include <algorithm>

namespace brelka {

namespace {

// Runs the spatial filter on a copy of the channel's settings that removes noise only, and takes
// source minus result as the noise. Three components need a second run limited to the fine bands;
// the coarse part is then the difference of the two, not a third run. Both runs write the same
// scratch plane, so each result is subtracted into the output before the next run starts.
constexpr uint32_t kNoiseImageBuffersTag = 0x4E41494Du;  // "NAIM"

// The settings that remove the whole detected noise of levels [first, last) and nothing
// else.
PlaneFilterSettings noiseOnly(const PlaneFilterSettings& settings, int first, int last) {
    PlaneFilterSettings s = settings;
    s.repair();
    // The overrides come after repair(), so it cannot alter them.
    s.overallStrength = 0.0f;
    for (int l = 0; l < kMaxPlaneLevels; ++l) {
        s.reduction[l] = l >= first && l < last ? 1.0f : 0.0f;
        s.sharpening[l] = 0.0f;
    }
    return s;
}

}  // namespace

bool noiseImage(const SpatialChannel& input, int channel, int components, float* out, JobProgress* progress,
                BufferSet& buffers) {
    const float* plane = input.plane;
    const int64_t width = input.width, height = input.height;
    if (components != 3) components = 1;
    // Refused input also answers false, with out untouched.
    if (plane == nullptr || out == nullptr || width <= 0 || height <= 0) return false;
    const int64_t n = width * height;
    float* filtered = nullptr;
    takeBuffers(buffers, kNoiseImageBuffersTag, {{&filtered, n * int64_t{sizeof(float)}}});

    SpatialFilterOptions flags;
    flags.force = true;
    flags.channel = channel;
    const PlaneFilterSettings allBands = noiseOnly(input.settings, 0, kMaxPlaneLevels);
    if (filterChannelSpatial({plane, input.guide, width, height, allBands, input.noise, input.region}, filtered,
                             nullptr, flags, progress, 0.0f, buffers))
        return true;
    // With three components this fills slots 0, 3, 6 and so on.
    for (int64_t i = 0; i < n; ++i) out[i * components] = plane[i] - filtered[i];
    if (components == 1) return false;

    const PlaneFilterSettings fineBands = noiseOnly(input.settings, 0, kNoiseImageFineBands);
    if (filterChannelSpatial({plane, input.guide, width, height, fineBands, input.noise, input.region}, filtered,
                             nullptr, flags, progress, 0.0f, buffers))
        return true;
    for (int64_t i = 0; i < n; ++i) {
        float* p = out + i * 3;
        p[1] = plane[i] - filtered[i];
        // A total of 5 with a fine part of 3 leaves 2 for the coarse bands.
        p[2] = p[0] - p[1];
    }
    return false;
}

}  // namespace brelka
