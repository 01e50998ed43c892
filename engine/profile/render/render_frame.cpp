#include "engine/profile/render/render_frame.h"

#include "engine/core/image.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/error_log.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/render_hook.h"
#include "engine/runtime/thread.h"
#include "engine/runtime/timer.h"
#include "engine/runtime/worker_pool.h"
#include "engine/filter/job_progress.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/stage_context.h"
#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/profile/building/block_statistics.h"
#include "engine/profile/render/cpu_tile_filter.h"
#include "engine/profile/render/gpu_tile_filter.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/render_road_p.h"
#include "engine/profile/render/stage_guard_p.h"
#include "engine/profile/temporal/temporal_stage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace brelka {

namespace {

constexpr int64_t kUnknownPosition = std::numeric_limits<int64_t>::max();
constexpr uint64_t kNestedRenderJobId = 0x8F1A0031;
// Noise re-estimation: the comparison mode of its block measurement (lenient, as for a
// whole frame of arbitrary content) and the frames between two estimates.
constexpr int kNoiseEstimateMode = 2;
constexpr int64_t kFramesBetweenEstimates = 3;

// ---- frame helpers ----------------------------------------------------------------------

// A view of rows [firstRow, firstRow + rows) of an image's planes, labelled as one field.
class FieldView {
public:
    FieldView(const Image& image, int64_t firstRow, int64_t rows, ImageField field) {
        void* planes[3] = {};
        const int64_t offset = firstRow * image.rowBytes();
        for (int p = 0; p < image.colourPlaneCount(); ++p)
            planes[p] = const_cast<uint8_t*>(static_cast<const uint8_t*>(image.plane(p))) + offset;
        view_.AttachPlanes(planes[0], planes[1], planes[2], nullptr, image.width(), rows, image.bitDepth(),
                           image.mono());
        view_.LabelField(field);
        view_.LabelGamma(image.gamma());
    }
    Image& image() { return view_; }

private:
    Image view_;
};

// The continuity of a frame with the last one rendered (and the frame state's position
// moved on).
bool frameContinues(FrameState& state, const LastFrameInfo& last, const Image& central, int64_t position,
                    int32_t field) {
    if (position == kUnknownPosition || field == 2) return true;
    bool continues = false;
    if (state.lastPosition != kUnknownPosition) {
        const int64_t step = position > state.lastPosition ? position - state.lastPosition : state.lastPosition - position;
        continues = step >= 1 && step <= 4 && central.width() == last.width && central.height() == last.height;
    }
    state.lastPosition = position;
    return continues;
}

// The render's temporal strength: the settings' (settingsTemporalStrength); a measured one
// (mode 1) moves slowly from the last frame's (`old`) when the frame continues it.
float blendedTemporalStrength(const ValidatedSettings& settings, float strength, float old, bool continues) {
    if (settings.repeatRateMode != 1 || !continues || !std::isfinite(old)) return strength;
    return 0.1f * strength + 0.9f * old;
}

// ---- the stages of one pipeline pass ----------------------------------------------------

// What the stages of one pass of the pipeline work on: the settings view the render filters
// with, the frame set in engine order, the output, the scratch stacks, the field, the
// effective radius and whether the frame continues the last one.
struct FramePass {
    const ValidatedSettings& settings;
    std::span<Image* const> frames;
    Image& output;
    std::span<GrowingMemoryStack> stacks;
    int32_t field;
    int32_t radius;
    bool continues;
};

// A stage's answer and its time in microseconds (-1 when it did not get to run).
struct TimedStage {
    bool ok = false;
    int64_t elapsed = -1;
};

// Noise re-estimation while rendering is due on this frame when the settings ask for it and
// the frames counted down to it (counted here).
bool noiseEstimateDue(const ValidatedSettings& settings, FrameState& state) {
    if (settings.adaptToChangingNoise == 0) return false;
    if (state.framesUntilEstimate > 1) {
        --state.framesUntilEstimate;
        return false;
    }
    return true;
}

// The three colour gains follow the measured ones (0.3 new, 0.7 old when the frame continues
// the last one, wholly new otherwise; a gain not measured stays). The next estimate is due
// three frames later, or at once when a gain could not be measured.
void followMeasuredGains(FrameState& state, const float (&gains)[3], bool continues) {
    bool allMeasured = true;
    for (int p = 0; p < 3; ++p) {
        if (gains[p] < 0.0f || !std::isfinite(gains[p])) {
            allMeasured = false;
            continue;
        }
        state.colourGains[p] = continues ? 0.3f * gains[p] + 0.7f * state.colourGains[p] : gains[p];
    }
    state.framesUntilEstimate = allMeasured ? kFramesBetweenEstimates : 1;
}

// Motion compensation with the neighbour checks, and the temporal strength, which follows the
// last frame's in the frame state; false when cancelled.
bool compensatePass(const StageRun& run, StageHandle handle, const FramePass& pass, FrameState& state,
                    TemporalStageData& data, const GpuDeviceSet& devices) {
    NeighbourCompensation job;
    job.frames = pass.frames;
    job.radius = pass.radius;
    job.field = pass.field;
    job.stacks = pass.stacks;
    if (!compensateNeighbours(run, handle, pass.settings, job, data, devices)) return false;
    data.strength = blendedTemporalStrength(pass.settings, data.strength, state.temporalStrength, pass.continues);
    state.temporalStrength = data.strength;
    return true;
}

// The temporal stage over the compensated neighbours into `result`, which takes the central
// frame's geometry, field and gamma (pinned when devices take part).
TimedStage temporalPass(const StageRun& run, StageHandle handle, const FramePass& pass, TemporalStageData& data,
                        Image& result, const GpuDeviceSet& devices, int64_t workers) {
    const Image& central = *pass.frames[0];
    prepareTemporalPass(data, pass.settings);
    result.SetUsePinnedMemory(devices.deviceCount() > 0);
    if (!result.Allocate(central.width(), central.height(), central.bitDepth(), central.mono())) return {};
    result.LabelField(central.field());
    result.LabelGamma(central.gamma());
    data.output = &result;
    run.job.setProgressSpan(kTemporalProgressShare);
    const int64_t start = nowMicroseconds();
    const bool ok = runTemporalStage(run, handle, data, workers);
    return {ok, nowMicroseconds() - start};
}

// The spatial stage from `source` (the temporal result or the central frame) into the
// pass's output, over the rest of the job's progress. `run` carries the frame set's stage
// context, whose repeated patterns are analysed first.
TimedStage spatialPass(const StageRun& run, StageHandle handle, const FramePass& pass, const Image& source,
                       StageContext& context, int64_t workers, const GpuDeviceSet& devices) {
    SpatialStageData data;
    data.source = &source;
    data.original = pass.frames[0];
    data.output = &pass.output;
    data.context = &context;
    data.lumaOnly = pass.settings.colourMode == 1;
    data.tree = &handle.spatialTileTree();
    data.devices = devices;
    GpuRunControl control;
    data.control = &control;
    run.job.setProgressSpan(std::max(0.0f, 1.0f - run.job.progress()));
    handle.beginStage(StageTimer::Spatial);
    const int64_t start = nowMicroseconds();
    // The frame set's repeated patterns, once for every tile and level of the stage.
    if (!guardedStage(handle, [&] {
            analyseFramePatterns(run, source, data.lumaOnly, handle.scratchStacks(), handle.cpuThreadCount(),
                                 context.patterns());
            return !run.job.cancelRequested();
        }))
        return {};
    const bool ok = runSpatialTiles(run, handle, data, workers);
    const int64_t elapsed = nowMicroseconds() - start;
    handle.stampStageEnd(StageTimer::Spatial);
    pass.output.InvalidateHashes();
    return {ok, elapsed};
}

// True when a sample among count is no number (NaN or +-Inf: all exponent bits set). Works on
// the bits with adds and ors only, so the compiler makes it a vector loop.
bool holdsNonFinite(const float* samples, size_t count) {
    uint32_t found = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        found |= (bits & 0x7f800000u) + 0x00800000u;  // the top bit is set only by a full exponent
    }
    return (found & 0x80000000u) != 0;
}

// Float samples that are no numbers (NaN, +-Inf) become 0, as the host's frame copy makes
// them: one such sample would otherwise spread over the frame, or turn all of it into NaN.
// Frames that hold none, the usual case, are only read. Every frame of the set is read on
// every render, so the planes are cut into runs that the render's threads share.
void replaceNonFiniteSamples(std::span<Image* const> frames, int64_t threads) {
    constexpr size_t kRun = 4096;
    constexpr auto kFrames = static_cast<size_t>(kMaxFrameSetSize);
    struct PlaneRuns {
        float* samples;
        size_t count;
        size_t frame;
        int64_t firstRun;
    };
    std::array<PlaneRuns, kFrames * (Image::kFourthPlane + 1)> planes{};
    size_t planeCount = 0;
    int64_t runs = 0;
    for (size_t f = 0; f < frames.size() && f < kFrames; ++f) {
        Image* frame = frames[f];
        if (frame == nullptr || frame->bitDepth() != ImageBitDepth::Float) continue;
        const auto count = static_cast<size_t>(frame->width() * frame->height());
        for (int p = 0; p <= Image::kFourthPlane; ++p) {
            if (p >= frame->colourPlaneCount() && p != Image::kFourthPlane) continue;
            auto* samples = static_cast<float*>(frame->plane(p));
            if (samples == nullptr || count == 0) continue;
            planes[planeCount++] = {samples, count, f, runs};
            runs += static_cast<int64_t>((count + kRun - 1) / kRun);
        }
    }
    if (runs == 0) return;
    std::array<std::atomic<bool>, kFrames> changed{};
    parallelFor(runs, threads, [&](int64_t run) {
        size_t i = planeCount - 1;
        while (planes[i].firstRun > run) --i;
        const PlaneRuns& plane = planes[i];
        const size_t start = static_cast<size_t>(run - plane.firstRun) * kRun;
        float* samples = plane.samples + start;
        const size_t count = std::min(kRun, plane.count - start);
        if (!holdsNonFinite(samples, count)) return;
        for (size_t k = 0; k < count; ++k) {
            if (!std::isfinite(samples[k])) samples[k] = 0.0f;
        }
        changed[plane.frame].store(true, std::memory_order_relaxed);
    });
    for (size_t f = 0; f < frames.size() && f < kFrames; ++f) {
        if (changed[f].load(std::memory_order_relaxed)) frames[f]->InvalidateHashes();
    }
}

}  // namespace

// ---- the stages' job bodies -----------------------------------------------------------

bool spatialStage(const StageRun& run, StageHandle handle, const SpatialStageData& data, GrowingMemoryStack& stack) {
    if (data.source == nullptr || data.output == nullptr || data.tree == nullptr) return false;
    return guardedStage(handle, [&] {
        const StageWorker worker(handle, StageTimer::Spatial);
        const GpuDeviceSet& devices = data.devices;
        if (devices.deviceCount() > 0 && gpuTilesServe(run, *data.source, data.noiseImages, data.lumaOnly)) {
            bool bindFailed = false;
            ScopedGpuBinding binding(devices, bindFailed);
            if (bindFailed) {
                handle.setGpuFailed();
                return false;
            }
            if (binding.result() == GPUBindResult::Bound && deviceHoldsTileKernels()) {
                try {
                    filterTilesOnGpu(run, *data.source, data.original, *data.output, data.noiseImages, data.lumaOnly,
                                     *data.tree, GpuTileDevice{devices, data.control}, stack);
                } catch (const GPUError& error) {
                    // Reported while the thread still holds the device it failed on; the
                    // other device workers stop at their next tile.
                    if (data.control != nullptr) data.control->failed.store(1);
                    reportGPUError(*devices.manager, error);
                    handle.setGpuFailed();
                    return false;
                }
            } else if (binding.result() != GPUBindResult::Bound && devices.gpuOnly()) {
                return true;  // the tiles are the devices' workers'
            }
        }
        // The finest tiles left (every tile without a device).
        return filterTilesOnCpu(run, *data.source, data.original, *data.output, data.noiseImages, data.lumaOnly,
                                *data.tree, stack, data.board) == 1;
    });
}

bool runSpatialStageJob(EngineJobThread& job) {
    const auto* args = job.arguments<SpatialStageArgs>();
    if (job.instance == nullptr || args == nullptr || args->run == nullptr || args->data == nullptr ||
        args->scratch == nullptr)
        return false;
    return spatialStage(*args->run, job.instance->stageHandle(), *args->data, *args->scratch);
}

bool runRenderFrameJob(EngineJobThread& job) {
    const auto* args = job.arguments<RenderFrameArgs>();
    if (job.instance == nullptr || args == nullptr || args->output == nullptr) return false;
    return renderFrame(*job.instance, args->frameSet(), *args->output, args->position);
}

namespace {
[[maybe_unused]] const bool kJobRegistered = registerEngineJob(EngineJobKind::RenderFrame, &runRenderFrameJob);
}  // namespace

// ---- the render job ----------------------------------------------------------------------

bool startRenderJob(FilterInstance& instance, std::span<Image* const> frames, Image* output, int64_t position) {
    if (static_cast<int64_t>(frames.size()) > kMaxFrameSetSize) return false;
    const int64_t self = currentThread();
    if (instance.renderJobOwner().load() == self && instance.renderJob() != nullptr) {
        reportFatal(kTitleAssertion, "Render job started twice without waiting", __func__, __LINE__,
                    kNestedRenderJobId, 0);
        return false;
    }
    instance.acquireJobSlot();
    instance.renderJobOwner().store(self);
    instance.resetProgress();
    instance.compensatorState().store(1);
    // Made here, before the job's thread starts, so that the host thread that feeds it
    // (feedMotionCompensator) reads the pointer only after it was written.
    instance.ensureCompensator(kMotionProgressWeight);
    auto job = std::make_unique<EngineJobThread>(static_cast<int32_t>(EngineJobKind::RenderFrame), -1,
                                                 instance.jobTable());
    job->instance = &instance;
    RenderFrameArgs args;
    args.frameCount = static_cast<int64_t>(frames.size());
    std::copy(frames.begin(), frames.end(), args.frames.begin());
    args.output = output;
    args.position = position;
    job->setArguments(args);
    EngineJobThread& started = *job;
    instance.renderJob() = std::move(job);
    started.startOrRun();
    return true;
}

bool waitRenderJob(FilterInstance& instance) {
    std::unique_ptr<EngineJobThread> job = std::move(instance.renderJob());
    if (job == nullptr) return false;
    const bool result = job->finish();
    job.reset();
    instance.renderJobOwner().store(0);
    instance.releaseJobSlot();
    return result;
}

// ---- renderPipeline -------------------------------------------------------------------

bool renderPipeline(FilterInstance& instance, std::span<Image* const> engineFrames, Image& output, int64_t position,
                    std::span<GrowingMemoryStack> stacks, int32_t field) {
    if (engineFrames.empty() || engineFrames[0] == nullptr) return false;
    const Image& central = *engineFrames[0];
    // 1. Frames too small for the filter pass through.
    if (central.width() < kMinimumFilterSize || central.height() < kMinimumFilterSize)
        return copyCentralFrame(&central, output);

    ++instance.renderTimes().pipelines;
    const ValidatedSettings& settings = instance.filterSettings();
    const int32_t radius = static_cast<int32_t>((engineFrames.size() - 1) / 2);
    // 2. and 3. Continuity, settings and frame changes.
    const bool continues = frameContinues(instance.frameState(), instance.lastFrame(), central, position, field);
    const FramePass pass{settings, engineFrames, output, stacks, field, radius, continues};
    const uint64_t settingsHash = FilterInstance::settingsHash(settings);
    LastFrameInfo& last = instance.lastFrame();
    const bool frameChanged = central.width() != last.width || central.height() != last.height ||
                              static_cast<int32_t>(central.bitDepth()) != last.bitDepth;
    const bool settingsChanged = settingsHash != last.settingsHash;
    // 4.
    if (instance.cancelRequested()) return false;

    // 6. The stage context: missing neighbours stand in as the central frame (the checks
    // leave them out).
    std::array<const Image*, kMaxFrameSetSize> contextFrames{};
    for (size_t k = 0; k < engineFrames.size() && k < contextFrames.size(); ++k)
        contextFrames[k] = engineFrames[k] != nullptr ? engineFrames[k] : &central;
    StageContext context;
    createTemporalStageContext(context, std::span<const Image* const>(contextFrames.data(), engineFrames.size()),
                               radius, settings.colourMode == 1, settings.adaptToChangingNoise != 0,
                               settings.spatialQualityMode, instance.workingProfile().noiseModel.sizeClass,
                               instance.tileOverlap(), false);

    // Noise re-estimation while rendering: when due, the central frame's noise is measured
    // against the profile, the colour gains follow it and the noise tables take them. False
    // when cancelled.
    const auto reestimateNoise = [&] {
        if (!noiseEstimateDue(settings, instance.frameState())) return true;
        float gains[3] = {-1.0f, -1.0f, -1.0f};
        if (!analyseFrameNoise(instance, central, nullptr, kNoiseEstimateMode, gains))
            return !instance.cancelRequested();
        followMeasuredGains(instance.frameState(), gains, continues);
        instance.applyChannelGains(true);
        return true;
    };

    // One attempt: answers false when it failed (cancelled, a stage failed); a GPU failure
    // raises the instance's gpuFailed. The attempt holds the device lease and prepares the
    // instance's per-frame state; the stages work on the two views.
    const auto attempt = [&](bool cpuOnly) {
        const StageHandle handle = instance.stageHandle();
        DeviceLease lease(handle, context, cpuOnly);
        if (lease.failed()) {
            instance.setGpuFailed();
            return false;
        }
        if (instance.cancelRequested()) return false;

        const int64_t cpu = instance.cpuThreadCount();
        const int64_t workerLimit = std::max<int64_t>(instance.scratchStackCount(), 1);
        const auto temporalChoice = instance.temporalTuner().choose(cpu, cpu, frameChanged);
        const auto spatialChoice = instance.spatialTuner().choose(cpu, cpu, frameChanged);
        const int64_t temporalWorkers = std::min(temporalChoice.workers, workerLimit);
        const int64_t spatialWorkers = std::min(spatialChoice.workers, workerLimit);

        if (frameChanged || settingsChanged) {
            if (!instance.derivePlaneParameters(false, radius)) return false;
            instance.ensureNeighbourImages(2 * radius);
            instance.temporalResult();
            if (settings.adaptToChangingNoise == 0) {
                // Without noise re-estimation the profile's noise applies as it is.
                FrameState& state = instance.frameState();
                std::fill(std::begin(state.colourGains), std::end(state.colourGains), 1.0f);
                state.temporalStrength = 1.0f;
                instance.applyChannelGains(true);
            }
            last.width = central.width();
            last.height = central.height();
            last.bitDepth = static_cast<int32_t>(central.bitDepth());
        }
        const bool spatialOn = settings.spatialFilterOn != 0;
        const bool rebuild = frameChanged || settingsChanged || spatialChoice.changed || spatialOn != last.spatialStage;
        if (!buildSpatialTree(handle, central, rebuild, lease.devices().deviceCount())) return false;
        last.spatialStage = spatialOn;
        last.settingsHash = settingsHash;

        const Image* spatialSource = &central;
        if (radius >= 1) {
            TemporalStageData data;
            if (!compensatePass(instance.stageRun(), handle, pass, instance.frameState(), data, lease.devices()))
                return false;
            if (handle.gpuFailed()) return false;
            if (!reestimateNoise()) return false;
            Image& result = instance.temporalResult();
            const TimedStage temporal =
                temporalPass(instance.stageRun(), handle, pass, data, result, lease.devices(), temporalWorkers);
            if (temporal.elapsed >= 0) {
                instance.renderTimes().temporal += temporal.elapsed;
                instance.temporalTuner().record(temporal.elapsed);
            }
            if (!temporal.ok) return false;
            spatialSource = &result;
        }
        if (radius == 0 && !reestimateNoise()) return false;
        const TimedStage spatial =
            spatialPass(instance.stageRun(&context), handle, pass, *spatialSource, context, spatialWorkers,
                        lease.devices());
        if (spatial.elapsed >= 0) {
            instance.renderTimes().spatial += spatial.elapsed;
            instance.spatialTuner().record(spatial.elapsed);
        }
        lease.close();
        return spatial.ok;
    };

    // 7. Attempts: another one while a GPU device failed, at most three per device plus a
    // last one on the CPU alone.
    const FrameState saved = instance.frameState();
    const int64_t limit = renderAttemptLimit(offeredDevices());
    bool ok = false;
    for (int64_t n = 0; n < limit; ++n) {
        instance.setFrameState(saved);
        instance.resetProgress();
        instance.clearFailureFlags();
        ++instance.renderTimes().attempts;
        ok = attempt(n == limit - 1);
        if (!instance.gpuFailed() || instance.cancelRequested()) break;
        ok = false;
    }
    // 8.
    return ok && !instance.cancelRequested();
}

// ---- renderFrame ------------------------------------------------------------------------

bool renderFrame(FilterInstance& instance, std::span<Image* const> frames, Image& output, int64_t position) {
    callRenderHook();
    // 1.
    instance.clearCancel();
    instance.resetProgress();
    instance.setProgressSpan(1.0f);
    instance.clearFailureFlags();
    instance.beginStage(StageTimer::Frame);
    instance.renderTimes() = RenderStageTimes{};
    const int64_t frameStart = nowMicroseconds();
    struct StateIdle {
        FilterInstance& instance;
        ~StateIdle() { instance.compensatorState().store(0); }
    } idle{instance};

    if (frames.empty()) return false;
    // 2. The effective radius of the settings, limited to what the caller handed over: the
    // one decision of the frame's radius, which the pipeline and the stages follow. The
    // central frame is the middle one of the frames given.
    const ValidatedSettings& settings = instance.refreshSettings();
    const int32_t given = static_cast<int32_t>(std::min<size_t>((frames.size() - 1) / 2, kMaxFrameSetRadius));
    const int32_t radius = renderRadius(settings, given);
    const Image* central = frames[static_cast<size_t>(given)];
    const auto finish = [&](bool result) {
        instance.renderTimes().frame = nowMicroseconds() - frameStart;
        instance.stampStageEnd(StageTimer::Frame);
        return result;
    };

    // 3. and 4. Sets that cannot be filtered are answered with the central frame.
    const std::span<Image* const> set =
        frames.subspan(static_cast<size_t>(given - radius), static_cast<size_t>(frameSetSize(radius)));
    if (!validateFrameSet(set, radius, "Rendering frame")) return finish(copyCentralFrame(central, output));
    replaceNonFiniteSamples(set, instance.cpuThreadCount());
    DeviceNoiseProfile* profile = instance.profile();
    if (profile == nullptr || profile->noiseModel.built == 0) {
        writeErrorLog(kNoProfileWarning, nullptr, -1);
        return finish(copyCentralFrame(central, output));
    }

    // 5. and 6. The worker pool gets the workers this render needs at its busiest (the
    // render job, the stage workers or the search helpers of the motion lanes, and each
    // lane with its plane synthesis), so that no render after the first makes a thread.
    instance.ensureScratchStacks(instance.cpuThreadCount());
    WorkerPool::shared().reserve(2 + instance.cpuThreadCount() + 3 * (frameSetSize(radius) - 1));
    std::array<Image*, kMaxFrameSetSize> engine{};
    if (!toEngineOrder(set, radius, engine)) return finish(false);
    const std::span<Image* const> engineSet(engine.data(), set.size());

    // 7. The output takes the central frame's geometry, field and gamma.
    output.SetUsePinnedMemory(offeredDevices() > 0);
    if (!output.Allocate(central->width(), central->height(), central->bitDepth(), central->mono(), false, true))
        return finish(false);
    output.LabelField(central->field());
    output.LabelGamma(central->gamma());

    // 8. The noise model follows the profile.
    const uint64_t profileHash = FilterInstance::profileContentHash(*profile);
    if (profileHash != instance.lastFrame().profileHash) {
        instance.setFrameState(FrameState{});
        if (!instance.deriveNoiseModel()) return finish(copyCentralFrame(central, output));
        instance.applyChannelGains(true);
        instance.lastFrame().profileHash = profileHash;
        instance.lastFrame().settingsHash = 0;  // the plane parameters follow the new model
    }

    // 9. and 10.
    if (!instance.hasSpatialTileTree()) {
        instance.spatialTileTree();
        instance.lastFrame().width = 0;
        instance.lastFrame().height = 0;
    }
    MotionCompensator& compensator = instance.ensureCompensator(kMotionProgressWeight);
    if (radius >= 1) {
        compensator.invalidate();
        instance.compensatorState().store(2);
    } else {
        instance.compensatorState().store(0);
    }

    // 11. Both fields of an interlaced frame are filtered as two frames, the second only
    // after the first succeeded.
    const std::span<GrowingMemoryStack> stacks = instance.scratchStacks();
    bool result = false;
    if (central->field() == ImageField::Separated && central->height() >= 2) {
        const int64_t rows = central->height() / 2;
        for (int32_t field = 1; field <= 2; ++field) {
            const int64_t first = field == 1 ? 0 : rows;
            const ImageField label = field == 1 ? ImageField::Upper : ImageField::Lower;
            std::array<std::unique_ptr<FieldView>, kMaxFrameSetSize> views;
            std::array<Image*, kMaxFrameSetSize> fieldSet{};
            for (size_t k = 0; k < engineSet.size(); ++k) {
                if (engineSet[k] == nullptr) continue;
                views[k] = std::make_unique<FieldView>(*engineSet[k], first, rows, label);
                fieldSet[k] = &views[k]->image();
            }
            FieldView outputView(output, first, rows, label);
            result = renderPipeline(instance, std::span<Image* const>(fieldSet.data(), engineSet.size()),
                                    outputView.image(), position, stacks, field);
            if (!result) break;
        }
        if (result && (central->height() & 1) != 0) {
            // The odd last row belongs to neither field: it is passed through.
            const int64_t row = central->height() - 1;
            for (int p = 0; p < central->colourPlaneCount(); ++p)
                std::copy_n(static_cast<const uint8_t*>(central->plane(p)) + row * central->rowBytes(),
                            central->rowBytes(), static_cast<uint8_t*>(output.plane(p)) + row * output.rowBytes());
        }
        output.InvalidateHashes();
    } else {
        result = renderPipeline(instance, engineSet, output, position, stacks, 0);
    }
    // 12.
    return finish(result);
}

// ---- the frame feed ---------------------------------------------------------------------

void feedMotionCompensator(FilterInstance& instance, const Image& image) {
    MotionCompensator* compensator = instance.compensator();
    if (compensator == nullptr || image.plane(0) == nullptr) return;
    if (instance.filterSettings().temporalFilterOn == 0) return;

    const auto feed = [&](const Image& frame, int32_t field) {
        const int64_t start = nowMicroseconds() / 1000;
        for (;;) {
            const int32_t state = instance.compensatorState().load();
            if (state == 0) return false;  // the render left the compensator idle: give up
            if (state == 2 && compensator->analysisStatus(field) != 0) break;
            if (nowMicroseconds() / 1000 - start >= kFeedWaitMs) return false;
            yieldProcessor();
        }
        compensator->precompute(frame, field);
        return true;
    };
    if (image.field() == ImageField::Separated && image.height() >= 2) {
        const int64_t rows = image.height() / 2;
        FieldView first(image, 0, rows, ImageField::Upper);
        if (!feed(first.image(), 1)) return;
        FieldView second(image, rows, rows, ImageField::Lower);
        feed(second.image(), 2);
    } else {
        feed(image, 0);
    }
}

}  // namespace brelka
