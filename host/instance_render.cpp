#include "host/instance_render.h"

#include "engine/core/image.h"
#include "engine/runtime/thread.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/render/frame_set.h"
#include "engine/profile/render/pinned_frames.h"
#include "engine/profile/render/render_frame.h"
#include "host/application_services.h"
#include "host/effect_params.h"
#include "host/frame_copy.h"
#include "host/host_suites.h"
#include "host/plugin_state.h"
#include "host/pr_filter_instance.h"
#include "host/prepare_state.h"
#include "host/render_command.h"

#include <algorithm>
#include <array>
#include <limits>

namespace brelka {

namespace api = platform::hostapi;

namespace {

// Times are 32-bit for the host; window arithmetic runs in 64 bits and is brought back here.
api::TimeValue hostTime(int64_t time) {
    return static_cast<api::TimeValue>(std::clamp<int64_t>(time, std::numeric_limits<api::TimeValue>::min(),
                                                           std::numeric_limits<api::TimeValue>::max()));
}

api::ErrorCode copyFailure(FrameCopyStatus status) {
    switch (status) {
    case FrameCopyStatus::Copied:
    case FrameCopyStatus::NothingToCopy: return api::kErrNone;
    case FrameCopyStatus::ImageRefused: return api::kErrOutOfMemory;
    case FrameCopyStatus::UnknownDepth: return api::kErrUnrecognizedParamType;
    default: return api::kErrInternalStructDamaged;
    }
}

api::ErrorCode layerDepth(HostCall& call, const api::LayerWorld& layer, ImageBitDepth& depth) {
    api::PixelFormat format = 0;
    {
        PixelFormatSuite formats(call);
        if (!formats || !formats->GetPixelFormat) return api::kErrBadCallbackParam;
        if (const api::ErrorCode error = formats->GetPixelFormat(&layer, &format)) return error;
    }
    const int code = renderDepthCode(format);
    if (code < 0) return api::kErrUnrecognizedParamType;
    depth = ImageBitDepth(code);
    return api::kErrNone;
}

// The render job of the instance's filter, waited for on every way out of the render: the
// job reads the window's images, which must not change under it.
class RenderJob {
public:
    explicit RenderJob(FilterInstance& filter) : filter_(filter) {}
    ~RenderJob() { finish(); }
    RenderJob(const RenderJob&) = delete;
    RenderJob& operator=(const RenderJob&) = delete;

    void start(std::span<Image* const> frames, Image* output, int64_t position) {
        adoptGpuPreferences(filter_);
        started_ = startRenderJob(filter_, frames, output, position);
    }
    bool started() const { return started_; }
    // The job's answer: true when the output holds a filtered frame.
    bool finish() {
        if (started_) {
            result_ = waitRenderJob(filter_);
            started_ = false;
        }
        return result_;
    }

private:
    FilterInstance& filter_;
    bool started_ = false;
    bool result_ = false;
};

// Holds the frames lock when one of a few tries got it.
class FramesLockTry {
public:
    explicit FramesLockTry(CriticalSection& lock) : lock_(lock) {
        for (int attempt = 0; attempt < kFramesLockTries; ++attempt) {
            if (lock_.tryEnter()) {
                held_ = true;
                return;
            }
            sleepMs(kFramesLockRetryMs);
        }
    }
    ~FramesLockTry() { leave(); }
    FramesLockTry(const FramesLockTry&) = delete;
    FramesLockTry& operator=(const FramesLockTry&) = delete;

    bool held() const { return held_; }
    void leave() {
        if (held_) lock_.leave();
        held_ = false;
    }

private:
    CriticalSection& lock_;
    bool held_ = false;
};

// Fills the 15 prepared frames for a pending request and settles the request. The caller
// holds the frames lock.
void servePrepareRequest(HostCall& call, PrFilterInstance& instance, const api::LayerWorld& input,
                         ImageBitDepth depth, const RenderTiming& timing, PrepareState& state) {
    const api::InData& in = call.in();
    const int64_t wantedWidth = in.width;
    const int64_t wantedHeight = in.field != api::kFieldFrame ? in.height / 2 : in.height;
    ImageIO* central = state.frameBuffer[kCentralPreparedFrame].get();
    if (!central) return;  // the prepared frames exist between global setup and setdown

    bool outside = false;
    const int64_t centre = windowCentre(in.current_time, 0, in.total_time, kPrepareCentreRadius, timing.step, outside);
    const bool keep = central->allocated() && central->width() >= input.width && central->height() >= input.height &&
                      int(central->bitDepth()) >= int(depth);
    if (!keep) {
        for (int k = 0; k < kPreparedFrameCount; ++k) {
            ImageIO* frame = state.frameBuffer[size_t(k)].get();
            if (!frame) continue;
            const int64_t time = centre + timing.tolerance + int64_t(k - kCentralPreparedFrame) * timing.step;
            // Failures are only shown: the request goes on with the frames that came.
            checkoutFrame(call, time, wantedWidth, wantedHeight, timing.fieldCode, *frame, SmallerLayer::Keep);
        }
    }

    state.heldStamp = state.requestedStamp;
    const int64_t servedBefore = state.prepareRenderCount++;
    const bool poorFrames = !central->allocated() || central->width() < wantedWidth ||
                            central->height() < wantedHeight || central->bitDepth() != ImageBitDepth::Float;
    if (servedBefore > kPrepareRetries || !poorFrames) {
        state.requestedStamp = kNoStamp;
        instance.stamp = kNoStamp;
    }
}

// Whether this render is the next step of the last one of the same parity and radius.
bool sequentialRender(const PrFilterInstance& instance, const RenderTiming& timing, int64_t time) {
    const int64_t last = instance.lastTime[size_t(timing.parity)];
    if (last == kNoRenderTime || instance.lastRadius[size_t(timing.parity)] != timing.radius) return false;
    const int64_t gap = time - last - timing.step;
    return (gap < 0 ? -gap : gap) <= timing.tolerance;
}

// A window slot that a sequential render can keep.
bool reusable(const Image& image, ImageBitDepth depth, int64_t width, int64_t height, int fieldCode) {
    return image.allocated() && image.bitDepth() == depth && image.width() == width && image.height() == height &&
           int(image.field()) == fieldCode && image.ContentHash() != 1;
}

// The engine's result over the host's copy of the input. An output of another sample type
// than the layer (neighbours checked out in another format) is converted first.
void writeOutput(HostCall& call, const Image& output, const Image& alphaSource, ImageBitDepth depth) {
    api::LayerWorld* layer = call.output();
    if (!layer || !layer->data) return;
    const Image* source = &output;
    Image converted;
    if (output.bitDepth() != depth) {
        if (!output.CropConvert(0, 0, output.width(), output.height(), converted, depth)) return;
        converted.LabelGamma(output.gamma());
        source = &converted;
    }
    CopyImageRectToAE(source, &alphaSource, 0, 0, source->width(), source->height(), layer->data, layer->rowbytes,
                      layer->height, false);
}

}  // namespace

PassThrough passThroughReason(const PrFilterInstance& instance) {
    if (pluginState().setdownStarted.load(std::memory_order_acquire)) return PassThrough::SetdownStarted;
    if (!instance.profileReady()) return PassThrough::ProfileNotReady;
    ApplicationServices* services = applicationServices();
    if (services && services->processingSkipped()) return PassThrough::ProcessingSkipped;
    return PassThrough::None;
}

api::ErrorCode copyInputToOutput(HostCall& call, const api::LayerWorld& input) {
    const api::UtilCallbacks* utils = call.utils();
    if (!utils || !utils->copy || !call.output()) return api::kErrInvalidCallback;
    return utils->copy(call.in().effect_ref, &input, call.output(), nullptr, nullptr);
}

RenderTiming renderTiming(const api::InData& in, int32_t temporalRadius) {
    RenderTiming timing;
    timing.parity = in.field == api::kFieldLower ? 1 : 0;
    timing.fieldCode = in.field == api::kFieldLower ? 2 : (in.field == api::kFieldUpper ? 1 : 0);
    timing.step = in.field != api::kFieldFrame ? 2 * int64_t{in.time_step} : int64_t{in.time_step};
    timing.tolerance = timing.step / 100;
    timing.radius = std::clamp<int32_t>(temporalRadius, 0, (kWindowSlots - 2) / 2);
    return timing;
}

int64_t windowCentre(int64_t time, int64_t start, int64_t duration, int64_t radius, int64_t step, bool& outside) {
    outside = time < start || time >= start + duration;
    if (step <= 0 || duration <= step * (2 * radius + 1)) return start + step * (step > 0 ? duration / step / 2 : 0);
    const int64_t lower = start + radius * step;
    const int64_t upper = start + duration - (radius + 1) * step;
    if (outside) time = lower;
    return std::clamp(time, lower, std::max(lower, upper));
}

api::ErrorCode checkoutFrame(HostCall& call, int64_t time, int64_t width, int64_t height, int fieldCode,
                             Image& target, SmallerLayer smaller) {
    const api::InData& in = call.in();
    if (!in.inter.checkout_param || !in.inter.checkin_param) {
        call.showMessage(kMissingFramesText);
        return api::kErrInvalidCallback;
    }
    api::ParamDef frame;
    const api::ErrorCode error =
        in.inter.checkout_param(in.effect_ref, kParamInput, hostTime(time), in.time_step, in.time_scale, &frame);
    if (error != api::kErrNone) {
        call.showMessage(kMissingFramesText);
        return error;
    }

    const api::LayerWorld& layer = frame.u.ld;
    api::ErrorCode result = api::kErrNone;
    ImageBitDepth depth = ImageBitDepth::UInt8;
    if (layer.width == 0 || layer.height == 0) {
        // No frame: the target must not pass for this time's frame.
        call.showMessage(kMissingFramesText);
        target.Release();
    } else if ((result = layerDepth(call, layer, depth)) == api::kErrNone) {
        if (smaller == SmallerLayer::Keep && width != 0 && height != 0) {
            width = std::min<int64_t>(width, layer.width);
            height = std::min<int64_t>(height, layer.height);
        }
        result = copyFailure(CopyAEToImage(layer.data, layer.width, layer.height, width, height, layer.rowbytes, depth,
                                           ImageGamma::AsDelivered, fieldCode, &target, usePinnedFrames() != 0));
    }
    in.inter.checkin_param(in.effect_ref, &frame);
    return result;
}

api::ErrorCode renderInstanceFrame(HostCall& call, PrFilterInstance& instance, const api::LayerWorld& input,
                                   ImageBitDepth depth) {
    const api::InData& in = call.in();
    // The settings are read into the engine's validated view once per change; the window
    // takes its radius from there.
    const RenderTiming timing = renderTiming(in, instance.filter->refreshSettings().effectiveTemporalRadius());
    const int64_t time = in.current_time;

    // The prepare request of the " Prepare " button, when the frames lock can be had.
    {
        PrepareState& state = prepareState();
        FramesLockTry framesLock(state.framesLock);
        if (framesLock.held()) {
            const api::ParamDef* stampParam = call.param(kParamStamp, api::kParamFloatSlider);
            const double stamp = stampParam ? stampParam->u.fs_d.value : kNoStamp;
            if (state.requestedStamp != kNoStamp && state.requestedStamp == stamp) {
                servePrepareRequest(call, instance, input, depth, timing, state);
            }
            // This instance waits for its request, and the host renders a value from before
            // it: the frame is passed through unfiltered.
            if (state.requestedStamp != kNoStamp && state.requestedStamp == instance.stamp &&
                state.requestedStamp != stamp) {
                framesLock.leave();
                return copyInputToOutput(call, input);
            }
        }
    }

    const bool sequential = sequentialRender(instance, timing, time);
    instance.lastTime[size_t(timing.parity)] = time;
    instance.lastRadius[size_t(timing.parity)] = timing.radius;

    auto& window = instance.window[size_t(timing.parity)];
    const int32_t r = timing.radius;
    if (r > 0) std::rotate(window.begin(), window.begin() + 1, window.begin() + 2 * r + 2);
    Image& central = *window[size_t(r)];
    central.ContentHash();

    if (r == 0) {
        const FrameCopyStatus status = CopyAEToImage(input.data, input.width, input.height, 0, 0, input.rowbytes, depth,
                                                     ImageGamma::AsDelivered, timing.fieldCode, &central,
                                                     usePinnedFrames() != 0);
        if (const api::ErrorCode error = copyFailure(status)) return error;
    } else {
        for (int32_t k = 0; k <= 2 * r; ++k) {
            Image& slot = *window[size_t(k)];
            if (sequential && reusable(slot, depth, input.width, input.height, timing.fieldCode)) continue;
            const int64_t at = time + int64_t(k - r) * timing.step + timing.tolerance;
            if (const api::ErrorCode error = checkoutFrame(call, at, input.width, input.height, timing.fieldCode, slot)) {
                // The window is now part old, part new: the next render fetches all of it.
                instance.lastTime[size_t(timing.parity)] = kNoRenderTime;
                return error;
            }
        }
    }

    const bool filtering = passThroughReason(instance) == PassThrough::None;
    RenderJob job(*instance.filter);
    if (filtering) {
        std::array<Image*, kMaxFrameSetSize> frames{};
        // A neighbour the host did not deliver is left out of the set.
        for (int32_t k = 0; k <= 2 * r; ++k) {
            Image* frame = window[size_t(k)].get();
            frames[size_t(k)] = k == r || frame->allocated() ? frame : nullptr;
        }
        const int64_t position = timing.step != 0 ? time / timing.step : 0;
        job.start(std::span<Image* const>(frames.data(), size_t(2 * r + 1)), instance.output.get(), position);
    }

    // The frame after the window, fetched while the engine filters this one.
    api::ErrorCode result = api::kErrNone;
    if (r > 0) {
        Image& next = *window[size_t(2 * r + 1)];
        const int64_t at = time + int64_t(r + 1) * timing.step + timing.tolerance;
        result = checkoutFrame(call, at, input.width, input.height, timing.fieldCode, next);
        if (result != api::kErrNone) {
            next.Release();
        } else if (job.started()) {
            feedMotionCompensator(*instance.filter, next);
        }
    }
    // The input goes to the output layer (its alpha stays there) while the engine filters:
    // the engine writes into its own output image, and that goes over the copy only after
    // the job has finished.
    const api::ErrorCode copied = copyInputToOutput(call, input);
    if (result == api::kErrNone) result = copied;

    const bool finished = job.finish();
    if (filtering && finished) writeOutput(call, *instance.output, central, depth);
    return result;
}

void adoptGpuPreferences(FilterInstance& filter) {
    GPUManager* manager = gpuLayerManager();
    if (manager == nullptr) return;
    const GPUDeviceSettings settings = manager->settings();
    filter.deviceSelection() = settings;
    filter.setGpuOnlyChoice(settings.useOnlyGPU != 0);
}

}  // namespace brelka
