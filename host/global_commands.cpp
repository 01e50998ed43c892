/*
 * Brings the plug-in's process-wide state up on global setup and takes it down on global setdown.
 * Both work on the shared PluginState, PrepareState and application services, with the prepared
 * frames and stamps changed under framesLock. Setdown first raises setdownStarted, drains the
 * instance list and waits for renderBusyCount to fall to zero, because the frames and services
 * must outlive running renders.
 */
#include "host/global_commands.h"

#include "engine/runtime/thread.h"
#include "host/application_services.h"
#include "host/host_suites.h"
#include "host/instance_list.h"
#include "host/plugin_state.h"
#include "host/prepare_state.h"

#include <ctime>

namespace brelka {

namespace api = platform::hostapi;

api::ErrorCode globalSetup(HostCall& call) {
    PluginState& state = pluginState();
    // The host may set the module up again after a setdown without unloading it.
    state.setdownStarted.store(false, std::memory_order_release);

    if (ApplicationServices* services = applicationServices()) {
        // Options exist before startUp and are destroyed after shutDown, so setdown mirrors this
        // order.
        services->createOptions();
        services->startUp();
    }

    PrepareState& prepare = prepareState();
    {
        LockGuard<CriticalSection> frames(prepare.framesLock);
        prepare.stampState = seededStampState(prepare.stampState, uint32_t(std::time(nullptr)));
        for (auto& frame : prepare.frameBuffer) {
            // Only empty slots are filled: a setdown that gave up waiting leaves its frames
            // behind, and they are used again.
            if (!frame) frame = std::make_unique<ImageIO>();
        }
    }

    api::OutData& out = call.out();
    out.my_version = kEffectVersion;
    out.out_flags = kGlobalOutFlags;
    out.out_flags2 = kGlobalOutFlags2;

    state.cachedFramesText.store(kCachedProcessedFramesNotice, std::memory_order_release);
    state.uncachedFramesText.store(kCachedUnprocessedFramesNotice, std::memory_order_release);

    const api::EffectRef ref = call.in().effect_ref;
    if (PixelFormatSuite formats{call}) {
        // The list is cleared before the two formats are added, since clearing later would drop
        // them. Each function pointer is tested on its own, so a suite offering only part of them
        // is still used.
        if (formats->ClearSupportedPixelFormats) formats->ClearSupportedPixelFormats(ref);
        if (formats->AddSupportedPixelFormat) {
            formats->AddSupportedPixelFormat(ref, api::kPixelFormatArgb8);
            formats->AddSupportedPixelFormat(ref, api::kPixelFormatArgbFloat);
        }
    }
    if (UtilitySuite utility{call}) {
        if (utility->EffectWantsCheckedOutFramesToMatchRenderPixelFormat) {
            utility->EffectWantsCheckedOutFramesToMatchRenderPixelFormat(ref);
        }
    }
    return api::kErrNone;
}

api::ErrorCode globalSetdown(HostCall&) {
    PluginState& state = pluginState();
    state.setdownStarted.store(true, std::memory_order_release);
    instanceList().drain();

    for (int poll = 0; poll < kSetdownPolls; ++poll) {
        if (state.renderBusyCount.load(std::memory_order_acquire) <= 0) break;
        sleepMs(kSetdownPollMs);
    }
    // Read again because the loop also ends when the polls run out, after about 1001 * 10 ms.
    if (state.renderBusyCount.load(std::memory_order_acquire) > 0) return api::kErrNone;

    PrepareState& prepare = prepareState();
    {
        LockGuard<CriticalSection> frames(prepare.framesLock);
        for (auto& frame : prepare.frameBuffer) frame.reset();
        // The frames are gone, so both stamps are reset with them under the same lock.
        prepare.requestedStamp = kNoStamp;
        prepare.heldStamp = kNoStamp;
    }
    if (ApplicationServices* services = applicationServices()) {
        services->shutDown();
        services->destroyOptions();
    }
    return api::kErrNone;
}

}  // namespace brelka
