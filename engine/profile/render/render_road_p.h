// The pieces of the render road that every entry filtering whole frames shares (the render of
// one frame, the filtering jobs, the temporal preview): the device lease of an attempt, the
// spatial tile tree and stage driver, the motion compensation with the neighbour checks
// before the temporal stage, and the temporal strength of the settings. Private to
// engine/profile.
#pragma once

#include "engine/gpu/gpu_layer.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/temporal/temporal_stage.h"

#include <array>
#include <cstdint>
#include <span>

namespace brelka {

class GrowingMemoryStack;
class Image;
class StageContext;
struct SpatialStageData;
struct ValidatedSettings;

// The error-log text of a job whose profile has no built noise model.
inline constexpr const char* kNoProfileWarning = "Warning: calling filter without initialized profile.";

// Holds the instance's job slot for a scope: one job at a time per instance, since the jobs
// share its job threads, scratch stacks, tile trees and compensator.
class JobSlotGuard {
public:
    explicit JobSlotGuard(FilterInstance& instance) : instance_(instance) { instance_.acquireJobSlot(); }
    ~JobSlotGuard() { instance_.releaseJobSlot(); }
    JobSlotGuard(const JobSlotGuard&) = delete;
    JobSlotGuard& operator=(const JobSlotGuard&) = delete;

private:
    FilterInstance& instance_;
};

// Ends a job that derived the instance's plane blocks and noise tables its own way (another
// parameter mode, the channel gains off): the next render derives its plane blocks again, and
// the noise tables carry the stored gains as the render's do.
class RenderParametersRestore {
public:
    explicit RenderParametersRestore(FilterInstance& instance) : instance_(instance) {}
    ~RenderParametersRestore() {
        instance_.lastFrame().settingsHash = 0;
        if (instance_.noiseModel().valid) instance_.applyChannelGains(true);
    }
    RenderParametersRestore(const RenderParametersRestore&) = delete;
    RenderParametersRestore& operator=(const RenderParametersRestore&) = delete;

private:
    FilterInstance& instance_;
};

// Copies the central frame into the output (the answer of a set that cannot be filtered).
// False when the central frame holds no samples or the output refuses the copy.
bool copyCentralFrame(const Image* central, Image& output);

// GPU devices the GPU layer offers (0 without a layer).
int64_t offeredDevices();

// The device lease of one attempt: the devices the instance's selection allows (with the
// instance's GPU-only choice), unless `cpuOnly`; released on close or destruction.
class DeviceLease {
public:
    DeviceLease(FilterInstance& instance, const StageContext& context, bool cpuOnly);
    ~DeviceLease() { close(); }
    DeviceLease(const DeviceLease&) = delete;
    DeviceLease& operator=(const DeviceLease&) = delete;

    void close();
    bool failed() const { return !ok_ || failed_; }
    // The lease runs on its GPUs alone (no CPU share).
    bool gpuOnly() const { return held_ && lease_.count > 0 && lease_.useOnlyGPU != 0; }
    GpuDeviceSet devices() const { return held_ ? GpuDeviceSet{manager_, &lease_} : GpuDeviceSet{}; }

private:
    GPUManager* manager_ = nullptr;
    GPUJobDevices lease_;
    bool held_ = false;
    bool ok_ = true;
    bool failed_ = false;
};

// Builds the instance's spatial tile tree for the frame when `resize` or its geometry changed
// (4 x ceil(w / tile) x ceil(h / tile) records, `takers` GPU takers) and prepares it for
// taking. False when its records cannot be allocated.
bool buildSpatialTree(FilterInstance& instance, const Image& frame, bool resize, int64_t takers);

// Runs the spatial stage (job kind 1) over `data` and the run (which must outlive the call)
// with `workers` workers: the calling thread with the handle's scratch stack 0 and workers - 1
// job threads with their own stacks. True when every worker succeeded.
bool runSpatialTiles(const StageRun& run, StageHandle handle, const SpatialStageData& data, int64_t workers);

// The noise floor of each channel for the block statistics: the noise of a block mean of at
// least 8 x 8 pixels of the plane's mid level, from the plane noise tables.
std::array<float, 3> blockNoiseFloors(std::span<const PlaneNoiseTable, 3> tables);

// The temporal strength of the settings' repeat-rate mode: 1 in mode 2, the measured
// activity in mode 1, 1 / max(0.1, repeat rate) in mode 0.
float settingsTemporalStrength(const ValidatedSettings& settings, float measuredActivity);

// The temporal radius of a render: the settings' (0 with the temporal filter off), at most
// the radius of the frames given.
int32_t renderRadius(const ValidatedSettings& settings, int32_t given);

// What the motion compensation before a temporal stage works on.
struct NeighbourCompensation {
    std::span<Image* const> frames;        // engine order, the central frame first
    int32_t radius = 0;
    int32_t field = 0;                     // 0 a whole frame, 1 or 2 a field
    std::span<GrowingMemoryStack> stacks;  // the instance's scratch stacks
    bool measureDifferences = false;       // ask for every neighbour's temporalDifference
    // Filled in: the compensator's result per neighbour and the measured activity.
    std::array<NeighbourMotionResult, kMaxNeighbours> results{};
    float activity = 1.0f;
};

// Compensates the neighbours into the instance's neighbour images and runs the neighbour
// checks (duplicates, outliers, the measured activity in repeat-rate mode 1, pairs, colour
// balance) into `data`, with the settings' temporal strength (settingsTemporalStrength). A
// compensation that fails on a device raises gpuFailed. False when cancelled.
bool compensateNeighbours(FilterInstance& instance, const ValidatedSettings& settings, NeighbourCompensation& job,
                          TemporalStageData& data, const GpuDeviceSet& devices);

}  // namespace brelka
