// The temporal stage of a frame set: the central frame is averaged with its
// motion-compensated neighbours, each pixel of each neighbour weighted by how well it
// matches the central frame, so that a neighbour that matches up to noise counts fully and
// one that does not (an occlusion, a failed compensation, a scene change) falls away and the
// central frame stands alone there. The result feeds the spatial stage.
//
// Before the stage the render road checks the neighbours: which ones are duplicates of
// another frame or missing, which ones are outliers (their match is far worse than the
// others'), how the neighbours pair up around the central frame, how their brightness is
// balanced against the central frame, and (when the settings measure it) how active the set
// is. The stage then runs over the instance's temporal tile tree on the calling thread and
// on job-kind-2 workers.
//
//   TemporalStageData data;            // central frame, compensated neighbours, radius
//   ... neighbour checks fill data.flags, data.balance, data.strength ...
//   prepareTemporalPass(data, settings);
//   bool ok = runTemporalStage(instance.stageRun(), instance.stageHandle(), data, workers);
//
// The weight formulas are described in docs/temporal-filter.md.
#pragma once

#include "engine/filter/gpu_thread_binding.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/profile/engine_job_kind.h"
#include "engine/profile/stage_handle.h"
#include "engine/profile/filter_instance_tables.h"
#include "engine/profile/render/frame_set.h"
#include "engine/profile/stage_run.h"

#include <array>
#include <cstdint>
#include <span>

namespace brelka {

class FilterInstance;
class GrowingMemoryStack;
class Image;
class TileTree;
struct TileRecord;
class EngineJobThread;
struct ValidatedSettings;

inline constexpr int kMaxNeighbours = 2 * kMaxFrameSetRadius;

// Why a neighbour takes no part in the stage (bits of one byte per neighbour).
enum NeighbourFlag : uint8_t {
    kNeighbourMissing = 1,    // no frame (near the end of a clip)
    kNeighbourDuplicate = 2,  // the same frame as the central frame or a nearer neighbour
    kNeighbourUnusable = 4,   // the compensator could not match it
    kNeighbourOutlier = 8,    // its match is far worse than the other neighbours'
    kNeighbourRepeat = 16,    // measured activity: a near repeat of the central frame
};
using NeighbourFlags = std::array<uint8_t, kMaxNeighbours>;

// Brightness correction of a neighbour: sample' = gain x sample + offset (8-bit units).
struct NeighbourBalance {
    std::array<float, 3> gain{1.0f, 1.0f, 1.0f};
    std::array<float, 3> offset{0.0f, 0.0f, 0.0f};
};

// For each distance d (1..r) the neighbours pairNeighbours chose: the nearest unflagged one
// at distance d or further on each side (neighbour indices 0..2r-1, -1 when none is left).
struct NeighbourPairs {
    std::array<int32_t, kMaxFrameSetRadius> later{};
    std::array<int32_t, kMaxFrameSetRadius> earlier{};
};

// ---- the neighbour checks ------------------------------------------------------------------
// Neighbour i (0..2r-1) is engine position i + 1: time offset +1, -1, +2, -2, ...

// Marks neighbours that are missing, or that are the same frame (the same image or the same
// content) as the central frame or as a nearer neighbour.
void markDuplicateNeighbours(const Image* central, std::span<const Image* const> neighbours, NeighbourFlags& flags);

// Flags outliers among the neighbours that are not duplicates: per neighbour the sum over the
// three channels of max(block statistic, the channel's noise floor) (the statistic is the
// brightness fit's remaining block error); the lower half of the sorted sums gives a mean m,
// and a neighbour above 3 m is an outlier. Answers true when the neighbour at +1 is a
// duplicate, false when the one at -1 is, else whether the +1 sum exceeds four times the -1
// sum (the later side changed).
bool detectOutlierNeighbours(std::span<const NeighbourMotionResult> stats, std::span<const float, 3> noiseFloor,
                             NeighbourFlags& flags, int32_t radius);

// For each distance d from 1 to r the nearest unflagged later neighbour (distance d or more)
// and the nearest unflagged earlier one; `excluded` receives the number of flagged ones.
void pairNeighbours(const NeighbourFlags& flags, int32_t radius, NeighbourPairs& pairs, int32_t& excluded);

// The brightness correction of every usable neighbour from its fit against the central frame,
// pulled toward no correction so that it changes no sample of 0..255 by more than `limit`
// 8-bit units; the gain and offset of the whole set (the central frame counting once with
// none) is the mean over the n = usable + 1 frames and is answered in `setMean`. Without
// usable neighbours or with limit <= 0 every correction is none.
void colourBalanceCorrection(std::span<const NeighbourMotionResult> stats, const NeighbourFlags& flags,
                             int32_t radius, std::span<NeighbourBalance> out, float limit,
                             NeighbourBalance* setMean = nullptr);

// The measured temporal strength of a set whose frames may repeat: the sorted motion
// residuals of the usable neighbours; the ratio of their mean to the mean of the lower half
// (the spread that repeats open up), raised to the power 0.25 and clamped to 1..2. Fewer than
// two usable neighbours give 1. Neighbours whose residual is at most half the mean are near
// repeats of the central frame and are flagged kNeighbourRepeat (the others take part). A
// residual the road did not measure (kMeanSadNotMeasured) takes no part.
float temporalActivity(std::span<const NeighbourMotionResult> stats, NeighbourFlags& flags, int32_t radius);

// The colour-balance limit of the settings: 64 with flicker mode 1, else
// (0.16 x frame flicker threshold) squared.
float colourBalanceLimit(const ValidatedSettings& settings);

// ---- the stage -----------------------------------------------------------------------------

// The pass settings the CPU temporal filter works with (prepareTemporalPass).
struct TemporalPass {
    int32_t radius = 0;           // R, the settings' radius (the set's radius)
    int32_t effectiveRadius = 1;  // min(R, int(strength + 0.95)), at least 1
    float noiseThreshold = 0.64f; // per neighbour: 0.64 x strength x temporal noise level
    float gamma = 1.0f;           // temporal gamma: steepens the fall of the weights
    std::array<float, 5> detailThreshold{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float flickerTolerance = 0.0f; // sqrt of the colour-balance limit (8-bit units)
    float changeScale = 1.0f;      // temporal noise level: widens the coarse change mask
    // The pairs to average together and the neighbours that go alone.
    std::array<std::array<int32_t, 2>, 4> pairs{};
    int32_t pairCount = 0;
    std::array<int32_t, kMaxNeighbours> alone{};
    int32_t aloneCount = 0;
};

// Everything a worker of the temporal stage reads (shared by all workers, not changed while
// they run).
struct TemporalStageData {
    const Image* central = nullptr;
    std::array<const Image*, kMaxNeighbours> neighbours{};  // compensated, by neighbour index
    int32_t radius = 0;
    NeighbourFlags flags{};
    NeighbourPairs pairs{};
    std::array<NeighbourBalance, kMaxNeighbours> balance{};
    float strength = 1.0f;
    // The compensator's result per neighbour (the GPU temporal driver reads them).
    std::array<NeighbourMotionResult, kMaxNeighbours> motion{};
    Image* output = nullptr;  // allocated like the central frame
    // The devices of the attempt: a worker that binds one runs its share on it.
    GpuDeviceSet devices;
    // Optional (null in the render): one float per pixel of the frame, the central frame's
    // share of the temporal average (1 where no neighbour contributes).
    float* weights = nullptr;
    TemporalPass pass;
};

// Fills data.pass from the settings, the strength and the checks' flags and pairs.
void prepareTemporalPass(TemporalStageData& data, const ValidatedSettings& settings);

// Margin of the temporal tiles (their inner size is kTemporalTileSize): room for the
// residual's box means and the coarse change mask's 8 x 8 blocks.
inline constexpr int64_t kTemporalTileOverlap = 16;

// Runs the stage over the run's settings and noise data (the run must outlive the call) with
// `workers` CPU workers (the calling thread and workers - 1 kind-2 threads, each with the
// handle's scratch stack of its index) over the handle's temporal tile tree, built here for
// the frame. Adds progressSpan to the progress. False when cancelled, when a worker failed,
// or when the instance's gpuFailed is set.
bool runTemporalStage(const StageRun& run, StageHandle handle, TemporalStageData& data, int64_t workers);

// One worker's part (job kind 2 and the calling thread): false when gpuFailed is set or the
// work failed (a cancel, an exhausted scratch stack).
bool temporalStage(const StageRun& run, StageHandle handle, const TemporalStageData& data, GrowingMemoryStack& stack);

// The arguments of job kind 2: the stage's run and data and the worker's scratch stack.
struct TemporalStageArgs {
    static constexpr EngineJobKind kKind = EngineJobKind::TemporalStage;
    const StageRun* run = nullptr;
    const TemporalStageData* data = nullptr;
    GrowingMemoryStack* scratch = nullptr;
};
bool runTemporalStageJob(EngineJobThread& job);

// The CPU temporal filter of one worker: takes tiles of `tree` (the stage's, built and
// prepared for taking) until none is left. Throws ProcessingStop when the job is cancelled.
void filterTemporalTilesOnCpu(const StageRun& run, const TemporalStageData& data, TileTree& tree,
                              GrowingMemoryStack& stack);
// The CPU filter of the finest tiles of `job`'s subtree: a job a device took (which marked
// the subtree) and left undone.
void filterTemporalSubtreeOnCpu(const StageRun& run, const TemporalStageData& data, TileTree& tree, TileRecord& job,
                                GrowingMemoryStack& stack);

}  // namespace brelka
