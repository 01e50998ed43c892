// The render of one frame: the engine's road from a frame set that the host integration
// hands over to the filtered output image. The set is validated, the noise model and the
// filter parameters are kept in step with the profile and the settings, the neighbours are
// motion-compensated and combined with the central frame by the temporal stage, and the
// spatial stage filters the result into the output. A GPU failure repeats the attempt
// (a bounded number of times, the last attempt on the CPU alone).
//
// The host integration calls, for one frame:
//   startRenderJob(instance, frames, &output, position);   // job kind 5 runs renderFrame
//   feedMotionCompensator(instance, incomingFrame);         // optionally, while it waits
//   bool ok = waitRenderJob(instance);
#pragma once

#include "engine/filter/gpu_thread_binding.h"
#include "engine/profile/engine_job_kind.h"
#include "engine/profile/stage_handle.h"
#include "engine/profile/stage_run.h"
#include "engine/profile/render/cpu_tile_filter.h"
#include "engine/profile/filter_instance_tables.h"
#include "engine/profile/render/frame_set.h"

#include <array>
#include <cstdint>
#include <span>

namespace brelka {

class EngineJobThread;
class FilterInstance;
class GrowingMemoryStack;
class Image;
class StageContext;
class TileTree;

// The motion compensator's share of a render's progress.
inline constexpr float kMotionProgressWeight = 0.2f;
// The temporal stage's share of a render's progress.
inline constexpr float kTemporalProgressShare = 0.3f;
// How long the frame feed waits for the compensator to take a frame.
inline constexpr int64_t kFeedWaitMs = 3000;

// Attempts of one render: three per GPU device the layer offers plus one; the last one uses
// no device.
constexpr int64_t renderAttemptLimit(int64_t devices) { return (devices > 0 ? devices : 0) * 3 + 1; }

// The render job (kind 5). Frames in caller's order (time order, the central frame in the
// middle). Answers true when the output holds a valid frame: filtered, or a copy of the
// central frame when the set is invalid or the profile is not built (both written to the
// error log, as the host relies on a frame). False when the central frame holds no samples,
// when the output cannot take the frame, or when the job was cancelled.
bool renderFrame(FilterInstance& instance, std::span<Image* const> frames, Image& output, int64_t position);

// Filters one set in engine order (central, +1, -1, ..., +r, -r; r = (size - 1) / 2) into
// `output` (allocated like the central frame). `field` is 0 for a whole frame, 1 or 2 for a
// field of an interlaced frame (field 2 keeps the motion analyses apart and does not move
// the frame position on). `stacks` are the instance's scratch stacks.
bool renderPipeline(FilterInstance& instance, std::span<Image* const> engineFrames, Image& output, int64_t position,
                    std::span<GrowingMemoryStack> stacks, int32_t field = 0);

// Hands a frame that the host delivers while the render job waits for its frames to the
// motion compensator, so that its analysis is ready when the render needs it. Only with a
// compensator and the temporal filter on; waits, yielding, at most kFeedWaitMs for the
// compensator to run and take the frame's field (both fields of a separated frame, one
// after the other), and gives up when the render leaves the compensator idle.
void feedMotionCompensator(FilterInstance& instance, const Image& image);

// What a worker of the spatial stage reads.
struct SpatialStageData {
    const Image* source = nullptr;    // the temporal result, or the central frame
    const Image* original = nullptr;  // the second source: the frame the colour mix blends with
    Image* output = nullptr;
    const StageContext* context = nullptr;
    bool lumaOnly = false;
    TileTree* tree = nullptr;
    TileNoiseImages noiseImages;  // the job's noise component images (none in the render)
    int32_t mode = 0;             // the parameter mode the job derived the plane blocks for
    GpuDeviceSet devices;         // the attempt's leased devices (none: the CPU alone)
    GpuRunControl* control = nullptr;  // the stage's run control: a device worker that fails marks it
    TileChannelBoard* board = nullptr;  // the CPU workers' shared channels of the last tiles (none: each alone)
};

// One worker's part of the spatial stage (job kind 1 and the calling thread) over the run's
// settings and noise data: false when gpuFailed is set or the tiles failed (cancelled, a
// processing error, a device failure, which is reported to the GPU layer and raises
// gpuFailed). A worker that binds a leased device filters the tiles the device takes, then,
// like every other worker, the finest tiles left; with the lease on its GPUs alone, a worker
// without a device does nothing.
bool spatialStage(const StageRun& run, StageHandle handle, const SpatialStageData& data, GrowingMemoryStack& stack);

// The arguments of job kind 1: the stage's run and data and the worker's scratch stack.
struct SpatialStageArgs {
    static constexpr EngineJobKind kKind = EngineJobKind::SpatialStage;
    const StageRun* run = nullptr;
    const SpatialStageData* data = nullptr;
    GrowingMemoryStack* scratch = nullptr;
};
bool runSpatialStageJob(EngineJobThread& job);

// The arguments of job kind 5: the frame set in caller's order (copied into the record), the
// output image and the frame's position in the clip.
struct RenderFrameArgs {
    static constexpr EngineJobKind kKind = EngineJobKind::RenderFrame;
    std::array<Image*, kMaxFrameSetSize> frames{};
    int64_t frameCount = 0;
    Image* output = nullptr;
    int64_t position = 0;
    std::span<Image* const> frameSet() const { return {frames.data(), static_cast<size_t>(frameCount)}; }
};
bool runRenderFrameJob(EngineJobThread& job);

}  // namespace brelka
