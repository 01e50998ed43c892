/*
 * Renders the temporal filter's result for one central frame, and separately re-estimates a
 * frame's channel gains, both while holding the instance's job slot. The preview checks and
 * reorders the frames, derives the noise model and plane parameters, then runs attempts that
 * compensate the neighbours' motion before the temporal stage averages them. A raised gpuFailed
 * flag makes the loop try again, and the last attempt runs on the CPU alone. The preview puts the
 * per-frame state back after its attempts, whereas a new noise estimate replaces it.
 */
#include "engine/profile/render/temporal_preview.h"

#include "engine/core/image.h"
#include "engine/runtime/error_log.h"
#include "engine/filter/stage_context.h"
#include "engine/profile/building/block_statistics.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/frame_set.h"
#include "engine/profile/render/render_frame.h"
#include "engine/profile/render/render_road_p.h"

#include <algorithm>
#include <cmath>

namespace brelka {
namespace {

// The comparison mode of a whole frame's block measurement (lenient, for arbitrary content).
constexpr int kFrameNoiseMode = 2;
// The preview's motion compensator damping, when the preview makes the compensator.
constexpr float kPreviewMotionWeight = 0.5f;
// The temporal stage's share of the preview's progress.
constexpr float kPreviewTemporalShare = 0.5f;

// Writes through a reference into the live per-frame state; the fill alone changes just the stored
// numbers, so the gains are applied afterwards.
void resetGains(FilterInstance& instance) {
    FrameState& state = instance.frameState();
    std::fill(std::begin(state.colourGains), std::end(state.colourGains), 1.0f);
    instance.applyChannelGains(true);
}

// What one attempt of the preview works on: the frames in engine order, the radius, the
// outputs (the report may be null), the stage context and whether the attempt runs on the
// CPU alone.
struct PreviewPass {
    std::span<Image* const> frames;
    int32_t radius = 0;
    Image* output = nullptr;
    float* weights = nullptr;
    TemporalPreviewData* report = nullptr;
    const StageContext* context = nullptr;
    bool cpuOnly = false;
};

// One attempt of the preview; false when it failed (a GPU failure raises gpuFailed).
bool previewAttempt(const StageRun& run, StageHandle handle, const ValidatedSettings& settings, const PreviewPass& pass,
                    float& strength) {
    // The lease is a local, so it ends with this attempt and a retry takes a new one.
    DeviceLease lease(handle, *pass.context, pass.cpuOnly);
    if (lease.failed()) {
        // The raised flag is what makes the caller's loop try again; a plain false would end it.
        handle.setGpuFailed();
        return false;
    }
    if (run.job.cancelRequested()) return false;
    const Image& central = *pass.frames[0];

    TemporalStageData data;
    NeighbourCompensation job;
    job.frames = pass.frames;
    job.radius = pass.radius;
    job.stacks = handle.scratchStacks();
    job.measureDifferences = pass.report != nullptr && pass.report->measureFrameDifferences;
    if (!compensateNeighbours(run, handle, settings, job, data, lease.devices())) return false;
    // With the flag raised the caller discards this attempt whatever it answers, so it stops
    // before allocating and filtering.
    if (handle.gpuFailed()) return false;
    prepareTemporalPass(data, settings);
    // The attempt first touches the output here, after compensation has succeeded.
    if (!pass.output->Allocate(central.width(), central.height(), central.bitDepth(), central.mono())) return false;
    data.output = pass.output;
    data.weights = pass.weights;
    run.job.setProgressSpan(kPreviewTemporalShare);
    const int64_t cpu = handle.cpuThreadCount();
    // No more workers than scratch stacks: 8 threads with 6 stacks give 6 workers. The max in the
    // call below still asks for one worker when the smaller count is 0.
    const int64_t workers = std::min<int64_t>(cpu, handle.scratchStackCount());
    if (!runTemporalStage(run, handle, data, std::max<int64_t>(workers, 1))) return false;

    // Strength and report are handed out after the stage has succeeded, so a failed attempt leaves
    // both as they were.
    strength = data.strength;
    if (pass.report != nullptr) {
        pass.report->flags = data.flags;
        pass.report->motion = job.results;
        pass.report->excluded = 0;
        // A neighbour counts once whatever its nonzero flag is: flags 0, 2, 0, 1 at radius 2 give
        // 2 excluded.
        for (int32_t i = 0; i < 2 * pass.radius; ++i) pass.report->excluded += data.flags[static_cast<size_t>(i)] != 0;
    }
    return true;
}

}  // namespace

bool renderTemporalPreview(FilterInstance& instance, std::span<Image* const> frames, Image& output, float* weights,
                           TemporalPreviewData* data, float* strengthOut) {
    // The slot is taken before the cancel, progress and failure states are cleared, so that this
    // does not wipe those of a job still holding it.
    JobSlotGuard slot(instance);
    instance.clearCancel();
    instance.resetProgress();
    instance.setProgressSpan(1.0f);
    instance.clearFailureFlags();
    // Must come before the radius is worked out: size() - 1 is unsigned and would wrap for an
    // empty span.
    if (frames.empty()) return false;

    // 1. The render's radius; the central frame is the middle one of the frames given.
    const ValidatedSettings& settings = instance.filterSettings();
    // Seven frames give (7 - 1) / 2 = 3. If the render's radius is 2, the set below starts at
    // index 3 - 2 = 1, which keeps the same frame in the middle.
    const int32_t given = static_cast<int32_t>(std::min<size_t>((frames.size() - 1) / 2, kMaxFrameSetRadius));
    const int32_t radius = renderRadius(settings, given);
    const std::span<Image* const> set =
        frames.subspan(static_cast<size_t>(given - radius), static_cast<size_t>(frameSetSize(radius)));
    if (!validateFrameSet(set, radius, "Temporal Preview")) return false;
    DeviceNoiseProfile* profile = instance.profile();
    if (profile == nullptr || profile->noiseModel.built == 0) {
        writeErrorLog(kNoProfileWarning, nullptr, -1);
        return false;
    }

    // 2.
    std::array<Image*, kMaxFrameSetSize> engine{};
    if (!toEngineOrder(set, radius, engine)) return false;
    // This span views the local array, so the array has to outlive the attempts. Index 0 is now
    // the central frame.
    const std::span<Image* const> engineSet(engine.data(), set.size());
    const Image& central = *engineSet[0];
    instance.ensureScratchStacks(instance.cpuThreadCount());
    instance.ensureCompensator(kPreviewMotionWeight);
    // The caller's request sits in the same struct as the results, so it is saved before the reset
    // and put back after it.
    const bool measureDifferences = data != nullptr && data->measureFrameDifferences;
    if (data != nullptr) {
        *data = TemporalPreviewData{};
        data->measureFrameDifferences = measureDifferences;
    }

    // 3. Frames too small for the filter pass through: no neighbour contributes.
    const int64_t pixels = central.width() * central.height();
    if (central.width() < kMinimumFilterSize || central.height() < kMinimumFilterSize) {
        // The output is the central frame itself, so its share of the average is 1 at every pixel.
        if (weights != nullptr) std::fill(weights, weights + pixels, 1.0f);
        if (strengthOut != nullptr) *strengthOut = 1.0f;
        return copyCentralFrame(&central, output);
    }

    // 4.
    if (!instance.deriveNoiseModel() || !instance.derivePlaneParameters(false, radius)) return false;
    instance.ensureNeighbourImages(2 * radius);
    instance.applyChannelGains(true);
    if (instance.cancelRequested()) return false;

    // 5. Attempts as in the render: again while a GPU device failed, the last on the CPU.
    std::array<const Image*, kMaxFrameSetSize> contextFrames{};
    // Empty places get the central frame, so the context receives no null pointer; engineSet keeps
    // its nulls for the attempts.
    for (size_t k = 0; k < engineSet.size(); ++k) contextFrames[k] = engineSet[k] != nullptr ? engineSet[k] : &central;
    StageContext context;
    // Created after step 4 because the tile overlap belongs to the derived plane parameters.
    createTemporalStageContext(context, std::span<const Image* const>(contextFrames.data(), engineSet.size()), radius,
                               settings.colourMode == 1, settings.adaptToChangingNoise != 0,
                               settings.spatialQualityMode, instance.workingProfile().noiseModel.sizeClass,
                               instance.tileOverlap(), false);
    const FrameState saved = instance.frameState();
    const int64_t limit = renderAttemptLimit(offeredDevices());
    float strength = 1.0f;
    bool ok = false;
    for (int64_t attempt = 0; attempt < limit; ++attempt) {
        // An earlier attempt may have altered the per-frame state, so every attempt starts from
        // the saved copy.
        instance.setFrameState(saved);
        instance.resetProgress();
        instance.clearFailureFlags();
        // With a limit of 3, attempts 0 and 1 may use GPUs and attempt 2 is CPU only; with a limit
        // of 1 the first attempt already is.
        const PreviewPass pass{engineSet, radius, &output, weights, data, &context, attempt == limit - 1};
        ok = previewAttempt(instance.stageRun(), instance.stageHandle(), settings, pass, strength);
        if (!instance.gpuFailed() || instance.cancelRequested()) break;
        // A result made while a device failed does not count, even if the attempt answered true or
        // was the last one.
        ok = false;
    }
    // The preview leaves the render's per-frame state as it found it.
    instance.setFrameState(saved);
    if (!ok || instance.cancelRequested()) return false;

    // 6.
    output.LabelField(central.field());
    output.LabelGamma(central.gamma());
    // The stage has written new pixels, so hashes kept from earlier content would no longer match.
    output.InvalidateHashes();
    // A strength of 2 is reported as 0.5.
    if (strengthOut != nullptr) *strengthOut = 1.0f / strength;
    return true;
}

bool estimateFrameNoise(FilterInstance& instance, const Image& image) {
    JobSlotGuard slot(instance);
    if (instance.filterSettings().adaptToChangingNoise == 0) {
        resetGains(instance);
        return true;
    }
    const DeviceNoiseProfile* profile = instance.profile();
    if (profile == nullptr || image.plane(0) == nullptr) return false;
    const uint64_t key = image.ContentHash() + FilterInstance::profileContentHash(*profile);
    if (key == instance.frameState().noiseKey) return true;
    if (!instance.deriveNoiseModel()) return false;
    float gains[3] = {-1.0f, -1.0f, -1.0f};
    // On failure this function has not yet stored a new state or key.
    if (!analyseFrameNoise(instance, image, nullptr, kFrameNoiseMode, gains)) return false;
    FrameState state;
    // The gains start at -1 as a mark for "not measured". A result of 1.2, -1, NaN sets channel 0
    // and leaves the other two at FrameState's defaults.
    for (int p = 0; p < 3; ++p)
        if (gains[p] >= 0.0f && std::isfinite(gains[p])) state.colourGains[p] = gains[p];
    state.noiseKey = key;
    instance.setFrameState(state);
    instance.applyChannelGains(true);
    return true;
}

}  // namespace brelka
