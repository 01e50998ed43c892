/*
 * Runs the spatial filter over one whole frame, either for a request with noise images and
 * neighbour frames or for a single preview image, and answers the tile size that previews align
 * to. Each entry point first takes the instance's job slot and a guard that restores its render
 * parameters. The two filtering jobs then check the profile, derive the noise model and plane
 * blocks, and prepare the destination. They describe the work in a SpatialStageData and a
 * StageContext and hand both to one shared pass loop. That loop owns the device lease, the tile
 * tree and the retries, so the jobs themselves run no tiles.
 */
#include "engine/profile/render/filter_jobs.h"

#include "engine/core/image.h"
#include "engine/runtime/error_log.h"
#include "engine/core/sample_convert.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/filter/stage_context.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/render_frame.h"
#include "engine/profile/render/render_road_p.h"
#include "engine/profile/render/stage_guard_p.h"

#include <algorithm>
#include <array>

namespace brelka {
namespace {

// A profile object alone is not enough: its noise model must also be marked as built. Any other
// case writes the warning, so callers just return 0.
bool profileBuilt(const FilterInstance& instance) {
    const DeviceNoiseProfile* profile = instance.profile();
    if (profile != nullptr && profile->noiseModel.built != 0) return true;
    writeErrorLog(kNoProfileWarning, nullptr, -1);
    return false;
}

// The noise model, the channel gains and the plane blocks of the job.
bool prepareInstance(FilterInstance& instance, bool gains, int32_t mode) {
    // The gains and plane blocks come after the noise model, and a failure here leaves both
    // unapplied. Any mode other than 0 gives the same derivation.
    if (!instance.deriveNoiseModel()) return false;
    instance.applyChannelGains(gains);
    return instance.derivePlaneParameters(mode != 0);
}

// One short side is enough: a wide image that is too low counts as too small.
bool tooSmall(const Image& image) {
    return image.width() < kMinimumFilterSize || image.height() < kMinimumFilterSize;
}

// The pass loop of both jobs over `data` (its tree and context set here): an attempt per
// lease, again while a device failed, at most renderAttemptLimit times, the last one on the
// CPU alone. The failure flag of every attempt is kept in gpuFailed.
int runFilterPasses(const StageRun& run, StageHandle handle, SpatialStageData& data, StageContext& context,
                    const Image& source) {
    JobProgress& job = run.job;
    // A copy, because `run` is const and its frame set must point at this job's context for the
    // tile pass.
    StageRun tiles = run;  // the tile pass also reads the job's frame set
    tiles.frames = data.context;
    const int64_t limit = renderAttemptLimit(offeredDevices());
    bool failedBefore = false;
    bool ok = false;
    for (int64_t attempt = 0; attempt < limit; ++attempt) {
        job.resetProgress();
        job.setProgressSpan(1.0f);
        // Saves the flag of the previous attempt before the next line clears it. If attempt 0
        // loses a device and attempt 1 succeeds, the job answers 1 and gpuFailed is still set at
        // the end.
        failedBefore = failedBefore || handle.gpuFailed();
        handle.clearFailureFlags();
        ok = false;
        // Lives for one attempt, so a retry starts with a new lease. The last attempt asks for no
        // GPU, which means a failing device cannot use up every try.
        DeviceLease lease(handle, context, attempt == limit - 1);
        if (lease.failed()) {
            handle.setGpuFailed();
            continue;
        }
        // Leaves with `ok` still false, as does a tree that cannot be built; neither is retried.
        if (job.cancelRequested()) break;
        const int64_t devices = lease.devices().deviceCount();
        if (!buildSpatialTree(handle, source, false, devices)) break;
        data.tree = &handle.spatialTileTree();
        data.devices = lease.devices();
        GpuRunControl control;
        data.control = &control;
        // One worker per device when only GPUs filter, otherwise one per CPU thread, but no more
        // than there are scratch stacks: 8 threads with 6 stacks give 6 workers. The call below
        // raises 0 to 1.
        const int64_t workers =
            std::min(lease.gpuOnly() ? devices : handle.cpuThreadCount(), handle.scratchStackCount());
        // The frame's repeated patterns, once for every tile and level of the pass.
        ok = guardedStage(handle, [&] {
            // Must finish before the tiles start, since they read these patterns from the context.
            // A cancellation during the analysis makes the guarded step false and the tile pass is
            // skipped.
            analyseFramePatterns(run, source, data.lumaOnly, handle.scratchStacks(), handle.cpuThreadCount(),
                                 context.patterns());
            return !job.cancelRequested();
        });
        if (ok) ok = runSpatialTiles(tiles, handle, data, std::max<int64_t>(workers, 1));
        // `control` ends with this iteration while `data` lives on, so the pointer must not
        // remain.
        data.control = nullptr;
        data.devices = GpuDeviceSet{};
        // Only a device failure leads to another attempt, even if the workers reported success;
        // any other failure ends the loop with its result.
        if (!handle.gpuFailed() || job.cancelRequested()) break;
    }
    if (failedBefore) handle.setGpuFailed();
    // Done on failure and cancellation too, because the samples may already have been partly
    // overwritten.
    data.output->InvalidateHashes();
    return ok && !job.cancelRequested() ? 1 : 0;
}

}  // namespace

int filterFrames(FilterInstance& instance, const FilterFramesRequest& request) {
    // The slot is taken first and therefore released last: the parameters are restored while other
    // jobs are still kept out.
    JobSlotGuard slot(instance);
    RenderParametersRestore restore(instance);
    instance.resetProgress();
    instance.clearFailureFlags();
    if (!profileBuilt(instance)) return 0;
    if (request.source == nullptr || request.destination == nullptr || !request.source->allocated()) return 0;
    const Image& source = *request.source;
    instance.ensureScratchStacks(instance.cpuThreadCount());
    if (!prepareInstance(instance, true, request.mode)) return 0;
    if (tooSmall(source)) return 0;

    // The destination and the noise images take the source's geometry.
    Image& destination = *request.destination;
    const bool fourth = source.hasFourthPlane();
    if (!destination.Allocate(source.width(), source.height(), request.destinationBitDepth, source.mono(), fourth))
        return 0;
    // The tile filter works on one or three planes, so the fourth is carried over here, converted
    // to the destination's sample type.
    if (fourth)
        ConvertSampleRows(source.plane(Image::kFourthPlane), source.bitDepth(), source.rowBytes(),
                          destination.plane(Image::kFourthPlane), destination.bitDepth(), destination.rowBytes(),
                          source.width(), source.height());
    destination.LabelField(source.field());
    destination.LabelGamma(source.gamma());
    // With lumaOnly the noise images are mono and hold just the removed noise; otherwise they have
    // room for the structure and filtered channel planes as well.
    for (Image* noise : {request.noiseImages.y, request.noiseImages.cb, request.noiseImages.cr})
        if (noise != nullptr && !noise->Allocate(source.width(), source.height(), ImageBitDepth::Float,
                                                 request.lumaOnly))
            return 0;

    const ValidatedSettings& settings = instance.filterSettings();
    StageContext context;
    if (!request.neighbourFrames.empty()) {
        // Frames on each side of the central one: 5 frames give 2, a lone frame gives 0. The
        // emptiness check above matters, as size() is unsigned and would wrap.
        const int32_t given = static_cast<int32_t>((request.neighbourFrames.size() - 1) / 2);
        createTemporalStageContext(context, request.neighbourFrames, renderRadius(settings, given),
                                   settings.colourMode == 1, settings.adaptToChangingNoise != 0,
                                   settings.spatialQualityMode, instance.workingProfile().noiseModel.sizeClass,
                                   instance.tileOverlap(), request.noiseImages.any());
    } else {
        createSpatialStageContext(context, source, settings.spatialQualityMode, instance.tileOverlap(),
                                  request.noiseImages.any());
    }

    SpatialStageData data;
    data.source = &source;
    data.original = request.secondSource != nullptr ? request.secondSource : &source;
    data.output = &destination;
    data.context = &context;
    data.lumaOnly = request.lumaOnly;
    data.noiseImages = request.noiseImages;
    data.mode = request.mode;
    return runFilterPasses(instance.stageRun(), instance.stageHandle(), data, context, source);
}

// Differs from filterFrames in its setup: the gains are off, the mode is 0, there are no
// neighbours or noise images, and luma-only filtering follows the settings instead of a request.
int filterOutputImage(FilterInstance& instance, const Image& source, Image& destination, uint32_t copyFlags) {
    JobSlotGuard slot(instance);
    RenderParametersRestore restore(instance);
    instance.resetProgress();
    instance.clearFailureFlags();
    if (!profileBuilt(instance)) return 0;
    if (!source.allocated()) return 0;
    instance.ensureScratchStacks(instance.cpuThreadCount());
    if (!prepareInstance(instance, false, 0)) return 0;

    // The whole source first: a frame too small for the filter is answered with it.
    const bool withFourthPlane = (copyFlags & 1u) != 0;
    // An allocated destination keeps its own sample type and receives converted samples; an
    // unallocated one takes the plain copy.
    const bool converted = destination.allocated() && destination.bitDepth() != source.bitDepth();
    const bool copied = converted ? source.CropConvert(0, 0, source.width(), source.height(), destination,
                                                       destination.bitDepth())
                                  : destination.CopyFrom(source, withFourthPlane);
    if (!copied) return 0;
    if (tooSmall(source)) return 1;

    const ValidatedSettings& settings = instance.filterSettings();
    StageContext context;
    createSpatialStageContext(context, source, settings.spatialQualityMode, instance.tileOverlap(), false);
    SpatialStageData data;
    data.source = &source;
    // There is no second source, so the colour mix blends with the source itself.
    data.original = &source;
    data.output = &destination;
    data.context = &context;
    data.lumaOnly = settings.colourMode == 1;
    return runFilterPasses(instance.stageRun(), instance.stageHandle(), data, context, source);
}

int64_t previewBlockSize(FilterInstance& instance, bool frequencyMode4) {
    JobSlotGuard slot(instance);
    RenderParametersRestore restore(instance);
    if (instance.settings() == nullptr || !instance.derivePlaneParameters(frequencyMode4)) return 0;
    // Read before the guards are destroyed, so the size belongs to the blocks just derived and not
    // to the restored parameters.
    return instance.tileSize();
}

}  // namespace brelka
