// Noise component images for the viewer of the profile pages: per channel of the profile's
// colour model, an image of the noise the spatial filter would remove from the frame, and the
// display range of such images.
//
// Each image is a float image of the frame's size. With three components its planes hold the
// noise of every band, of the fine bands and of the coarse bands (the last two add up to the
// first); with one component (luma only) it is a mono image of the noise of every band (the
// noise-image operation of noise_analysis_images.h).
//
//   Image y, cb, cr;
//   if (buildNoiseImages(instance, frame, &y, &cb, &cr, false, 0) == 1) {
//       float low[3], high[3];
//       noiseImageRanges(instance, y, low, high, true);
//   }
#pragma once

#include "engine/profile/engine_job_kind.h"
#include "engine/profile/stage_run.h"

#include <cstdint>
#include <span>

namespace brelka {

class EngineJobThread;
class FilterInstance;
class GrowingMemoryStack;
class Image;
class TileTree;
struct TileRecord;

// Frames below this on either side get no noise images.
inline constexpr int64_t kNoiseImageMinSide = 48;
// Overlap of the noise-image tiles.
inline constexpr int64_t kNoiseImageOverlap = 64;

// The noise images of `image` (each output may be null): imageY of the first channel of
// the colour model, imageCr of the second (Cr, from red), imageCb of the third (Cb, from
// blue); for the RGB model red, green and blue in that order. The instance is
// prepared as for filtering (noise model derived from its profile, channel gains applied,
// plane parameters for `mode`: all five bands when `mode` is not 0), the frame is cut into
// tiles that the instance's CPU threads (job kind 4 and the calling thread) filter. Answers
// 1 on success; 0 when the frame is below 48 pixels on a side, the profile is not built,
// there are no settings, or the user cancelled (the outputs then hold part of the images).
// The colour channels of a mono frame have no noise: their images are zero.
int buildNoiseImages(FilterInstance& instance, const Image& image, Image* imageY, Image* imageCb, Image* imageCr,
                     bool lumaOnly, int32_t mode);

// What the noise-image workers share.
struct NoiseImageJob {
    const Image* source = nullptr;
    Image* outputs[3] = {};  // by channel of the colour model (Y, Cr, Cb); null: not wanted
    bool lumaOnly = false;
    TileTree* tree = nullptr;
};

// One worker (job kind 4 and the calling thread) over the run's plane parameters and noise
// data: takes tiles until none is left (1) or the job is cancelled (0); each tile's share of
// the frame area goes to the run's progress.
int noiseImageTileWorker(const StageRun& run, const NoiseImageJob& job, GrowingMemoryStack& stack);

// The arguments of job kind 4: the job's run, the shared work and the worker's scratch stack
// (null: the worker makes its own).
struct NoiseImagesArgs {
    static constexpr EngineJobKind kKind = EngineJobKind::NoiseImages;
    const StageRun* run = nullptr;
    const NoiseImageJob* work = nullptr;
    GrowingMemoryStack* scratch = nullptr;
};
// The body of job kind 4: noiseImageTileWorker of the arguments' work.
bool runNoiseImagesJob(EngineJobThread& job);

// The arguments of job kind 9: the values, the quantile to find and where it goes.
struct SampleQuantileArgs {
    static constexpr EngineJobKind kKind = EngineJobKind::SampleQuantile;
    std::span<const float> values;
    float quantile = 0.0f;
    float* result = nullptr;
};
// The body of kind 9: sampleQuantile of the values at the quantile, stored through the
// result address. False without values or result.
bool runSampleQuantileJob(EngineJobThread& job);

// Display range of the three planes of a noise image (a mono image's plane counts three
// times): per plane the 0.3 and 0.7 quantiles, estimated twice (by the engine's iterative
// quantile on six engine job threads, and exactly on a regular subsample; where the two
// spreads differ by more than a factor of 20 the two estimates are averaged); the range is
// the centre plus and minus 4 x max(spread, e), or 8 x for the second and third plane when
// `wide`, with e = 1.0 when `wide` and 0.25 otherwise. When `wide`, the first plane's range
// is narrowed to its 0.01 and 0.99 quantiles when they lie more than 0.01 apart. Without
// planes every range is -1 to 1.
void noiseImageRanges(FilterInstance& instance, const Image& image, float (&low)[3], float (&high)[3], bool wide);

}  // namespace brelka
