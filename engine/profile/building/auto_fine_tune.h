// The automatic fine-tune: the noise profile's band rows follow the noise of a whole frame.
// The frame's blocks are measured against the profile as the render's frame noise estimate
// measures them (the same block grid, the same worker job); every channel and brightness
// band with enough flat blocks then gets the median of their noise ratios as its row level.
//
//   instance.beginJob();
//   if (autoFineTune(instance, frame, FineTuneFrame::OtherFrame)) ...   // rows updated
#pragma once

#include "engine/profile/stage_handle.h"

#include <cstdint>

namespace brelka {

class DeviceNoiseProfile;
class FilterInstance;
class Image;
struct StageRun;

// Whether the frame is the one the profile was just prepared from.
enum class FineTuneFrame : int32_t {
    // Another frame: each measured band is merged into its row (updateBandRow without mark).
    OtherFrame = 0,
    // The profile's own source frame: rows the build measured from its flat area stay as they
    // are, since that area gave a cleaner measurement than a whole frame's blocks; empty,
    // estimated and marked rows are set, and marked, so that a later fine-tune on another
    // frame replaces them.
    ProfileSource = 1,
};

// Blocks a band needs before its row is updated.
inline constexpr int64_t kAutoFineTuneBandSamples = 8;

// Measures `frame` against the instance's current profile (comparison mode 2, on the
// instance's CPU threads, while holding its job slot) and updates the band rows of the three
// channel matrices; bands with fewer samples keep their rows, and so do the weights of every
// row. The matrices are written back only when the measurement ran to its end: answers false,
// changing nothing, without a current profile with a built noise model, for a frame without
// samples, and when the job was cancelled. True otherwise (also when no band had enough
// samples); the profile's hash is invalidated when a row changed. The caller starts the job
// (beginJob) and sets its progress span; the measurement adds to the progress.
bool autoFineTune(FilterInstance& instance, const Image& frame, FineTuneFrame source);

// autoFineTune's measurement and row update of `profile` (null: none), without the job slot
// (the caller holds it): the blocks are measured with the run's progress and cancellation on
// the job threads and scratch stacks of `handle`.
bool fineTuneFromFrame(const StageRun& run, StageHandle handle, DeviceNoiseProfile* profile, const Image& frame,
                       FineTuneFrame source);

}  // namespace brelka
