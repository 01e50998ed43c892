/*
 * Carries out the effect's button commands on the instance named by the host's sequence data. A
 * prepare click draws a stamp and stores it in the host's parameter, the shared prepare state and
 * the instance, and comparing these copies later tells whose frames are pending or held. The
 * dialog waits for those frames, lends them to the editor and writes applied results into the
 * instance and its record. Both commands take the instance lock before the frames lock, and the
 * dialog gives up both while a message box or the editor is open.
 */
#include "host/param_commands.h"

#include "host/application_services.h"
#include "host/effect_params.h"
#include "host/host_check.h"
#include "host/host_handle.h"
#include "host/host_suites.h"
#include "host/instance_list.h"
#include "host/instance_record.h"
#include "host/plugin_state.h"
#include "host/prepare_state.h"
#include "host/sequence_commands.h"
#include "engine/runtime/thread.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace brelka {

namespace api = platform::hostapi;

namespace {

// The instance of the call's sequence data; `error` says why there is none.
PrFilterInstance* commandInstance(HostCall& call, api::ErrorCode& error) {
    // Set before the first return, so a call without sequence data reports damage instead of
    // success. A failing id lookup replaces it with its own code.
    error = api::kErrInternalStructDamaged;
    if (!call.in().sequence_data) return nullptr;
    int64_t id = 0;
    if ((error = filterInstanceId(call, id)) != api::kErrNone) return nullptr;
    PrFilterInstance* instance = instanceList().find(id);
    error = instance ? api::kErrNone : api::kErrInternalStructDamaged;
    return instance;
}

// The messages of the dialog, as the host's users know them.
constexpr char kLowResolutionMessage[] =
    "Premiere provided Brelka Video with frames in low resolution.\n"
    "A noise profile built using such frames will be inaccurate.\n"
    "To correct that please use the following settings in Program Monitor\n"
    "(and in Reference Monitor or Source Monitor, if they are open):\n\n"
    "   1. Playback Resolution: Full;\n\n"
    "   2. Paused Resolution: Full;\n\n"
    "   3. High Quality Playback: Enabled.\n\n"
    "If BrelkaVideo is applied to an Adjustment layer, please make sure\n"
    "size of Adjustment layer (in pixels) matches Sequence size.\n\n"
    "Also please try to wait several seconds after clicking \"Prepare\".";
constexpr char kNoInputFramesMessage[] =
    "Premiere has not provided input frames from the video.\n\n"
    "Please make sure that:\n\n"
    "1. You click the \"Prepare\" button before using the \"Build...\" and \"Adjust...\" buttons;\n\n"
    "2. You wait several seconds after clicking \"Prepare\";\n\n"
    "3. The current frame is selected inside the clip where Brelka Video is applied (not outside that clip);\n\n"
    "4. Calmora v5 (QX) effect is enabled in the Effect Controls panel;\n\n"
    "5. Selected clip is visible in Program Monitor and not covered by content in upper tracks;\n\n"
    "6. Track Output is enabled in the timeline\n"
    "    (Program Monitor will show a black frame when it is disabled);\n\n"
    "7. The FX button (under the viewer in the latest versions of Premiere) is not pressed.";

// The wait for prepared frames polls this often, ends after this many polls without a
// render in progress, and makes at most waitSteps polls.
constexpr int64_t kWaitPollMs = 100;
// 20 polls of 100 ms are about two seconds without a render. When waitSteps gives fewer than 20,
// the step limit ends the wait first.
constexpr int64_t kIdlePollLimit = 20;
// A prepared frame with this fingerprint is a placeholder, not a frame of the clip.
constexpr uint64_t kPlaceholderFingerprint = 1;

// Grows with the frame area and stays within 10 to 200 polls, that is 1 to 20 seconds. For 1920 x
// 1080 the quotient is 9, plus 1 gives 10; for 3840 x 2160 it is 39, giving 40 polls or 4 seconds.
// The cast comes first so that the product is formed in 64 bits.
int64_t waitSteps(const api::InData& in) {
    const int64_t n = std::min<int64_t>(int64_t(in.width) * in.height * 5 / 1048576 + 1, 200);
    return std::max<int64_t>(n, 10);
}

// Holds the lock just for the comparison, so between two polls of the dialog a render can take it
// and serve the request.
bool requestPending(PrepareState& prepare) {
    LockGuard<CriticalSection> guard(prepare.framesLock);
    return prepare.requestedStamp != kNoStamp;
}

// The name as its record field keeps it: at most 255 bytes, no UTF-8 character split.
std::string fieldText(const std::string& name) {
    // The round trip through the field gives the instance the same name that a later read of its
    // record would give.
    std::array<uint8_t, kRecordNameSize> field{};
    writeNameField(field, name);
    return readNameField(field);
}

// Runs a function when the scope ends.
class ScopeExit {
public:
    // Several of these in one scope run in reverse order of declaration, which dialogCommand
    // depends on for its locks and its reference. The action must not throw, because it runs in a
    // destructor.
    explicit ScopeExit(std::function<void()> action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> action_;
};

bool disabled(const api::ParamDef& def) { return (def.ui_flags & api::kUiFlagDisabled) != 0; }

void setDisabled(api::ParamDef& def, bool value) {
    def.ui_flags = value ? def.ui_flags | api::kUiFlagDisabled : def.ui_flags & ~api::kUiFlagDisabled;
}

// Drawn under the frames lock and the instance lock: a new prepare request.
void markPrepare(PrepareState& prepare, PrFilterInstance& instance, api::ParamDef& stampParam) {
    // Frames of other instances are given up where their lock is free at once.
    instanceList().forEachInstance([](PrFilterInstance& other) {
        // The instance lock is re-entrant, so the caller's own instance passes this test too and
        // drops its frames. An instance locked by another thread is skipped rather than waited for
        // while the frames lock is held.
        if (other.lock.tryEnter()) {
            other.releaseFrames();
            other.lock.leave();
        }
    });
    const double stamp = drawStamp(prepare.stampState);
    stampParam.u.fs_d.value = stamp;
    stampParam.uu.change_flags = api::kChangeFlagChangedValue;
    prepare.requestedStamp = stamp;
    prepare.prepareRenderCount = 0;
    instance.stamp = stamp;
    prepare.releaseFrames();
    // The frames are gone, so their stamp must not match a parameter any more. The build button
    // stays enabled through the other test in paramCommand, where the requested stamp equals the
    // instance's.
    prepare.heldStamp = kNoStamp;
}

}  // namespace

api::ErrorCode paramCommand(HostCall& call, int32_t changedIndex) {
    api::ErrorCode error = api::kErrNone;
    PrFilterInstance* instance = commandInstance(call, error);
    if (!instance) return error;

    // Runs before the locks below are taken, since the dialog does its own locking and can stay
    // open for long. The captions and enabling that follow then reflect a profile the user has
    // just applied.
    if (changedIndex == kParamBuild || changedIndex == kParamAdjust) dialogCommand(call, changedIndex);

    ParamUtilsSuite suite(call);
    if (!suite || !suite->UpdateParamUI) return api::kErrNone;
    api::ParamDef* stampParam = call.param(kParamStamp, api::kParamFloatSlider);
    api::ParamDef* buildParam = call.param(kParamBuild, api::kParamButton);
    api::ParamDef* adjustParam = call.param(kParamAdjust, api::kParamButton);
    if (!stampParam || !buildParam || !adjustParam) return api::kErrInternalStructDamaged;

    PrepareState& prepare = prepareState();
    bool ready = false;
    bool buildEnabled = false;
    {
        InstanceLockGuard instanceGuard(instance->lock, kCommandPriority);
        LockGuard<CriticalSection> framesGuard(prepare.framesLock);
        if (changedIndex == kParamPrepare) markPrepare(prepare, *instance, *stampParam);
        ready = instance->profileReady();
        // Enabled either while this instance's own request is pending or once the held frames
        // carry the stamp in its parameter. The test against kNoStamp is needed because a finished
        // dialog leaves both stamps at kNoStamp, and that equal pair is no request.
        buildEnabled = prepare.requestedStamp != kNoStamp && prepare.requestedStamp == instance->stamp
                           ? true
                           : stampParam->u.fs_d.value == prepare.heldStamp;
    }

    const api::EffectRef ref = call.in().effect_ref;
    const char* caption = ready ? kProfileReadyCaption : kProfileNotReadyCaption;
    // The changes go into copies, and the locks are already released when the host is called.
    api::ParamDef build = *buildParam;
    call.copyText(build.name, sizeof build.name, caption);
    suite->UpdateParamUI(ref, kParamBuild, &build);
    if (disabled(*buildParam) != !buildEnabled) {
        // The second update carries the new caption as well, so the host keeps it.
        api::ParamDef enabling = *buildParam;
        call.copyText(enabling.name, sizeof enabling.name, caption);
        setDisabled(enabling, !buildEnabled);
        suite->UpdateParamUI(ref, kParamBuild, &enabling);
    }
    // Adjusting needs a built profile as well as frames; building needs just the frames.
    const bool adjustEnabled = buildEnabled && ready;
    if (disabled(*adjustParam) != !adjustEnabled) {
        api::ParamDef enabling = *adjustParam;
        setDisabled(enabling, !adjustEnabled);
        suite->UpdateParamUI(ref, kParamAdjust, &enabling);
    }
    return api::kErrNone;
}

api::ErrorCode dialogCommand(HostCall& call, int32_t button) {
    PrepareState& prepare = prepareState();
    // Tested before the toggle below, so a nested call cannot flip it and upset the pairing of the
    // host's two calls.
    if (prepare.dialogDepth > 0) return api::kErrNone;
    struct DepthScope {
        int64_t& depth;
        explicit DepthScope(int64_t& d) : depth(d) { ++depth; }
        ~DepthScope() { --depth; }
    } depthScope(prepare.dialogDepth);

    api::ErrorCode error = api::kErrNone;
    if (!commandInstance(call, error)) return error;

    if (hostIsElements()) {
        // The home editor sends the dialog command twice for one click.
        LockedHandle record(call.utils(), call.in().sequence_data, kRecordSize);
        // The first call finds 0, stores 1 and goes on; the second finds 1, stores 0 and ends
        // here. The handle is unlocked at the end of this block, before any window opens.
        if (recordDialogToggle(record.bytes()) != 0) {
            setRecordDialogToggle(record.bytes(), 0);
            return api::kErrNone;
        }
        setRecordDialogToggle(record.bytes(), 1);
    }

    // Without the application layer there is no interface to wait in or to edit with.
    ApplicationServices* services = applicationServices();
    if (!services) return api::kErrNone;
    int64_t id = 0;
    if ((error = filterInstanceId(call, id)) != api::kErrNone) return error;
    // The dialog's own reference: a setdown while the editor runs cannot free the instance
    // that the applied state is written back to.
    PrFilterInstance* instance = instanceList().acquireExisting(id);
    if (!instance) return api::kErrInternalStructDamaged;
    // Declared before the lock's scope exit, so it runs after it: the lock is left while the
    // instance is still referenced.
    const ScopeExit releaseInstance([id] { instanceList().release(id); });
    api::ParamDef* stampParam = call.param(kParamStamp, api::kParamFloatSlider);
    if (!stampParam) return api::kErrInternalStructDamaged;

    services->openApplication();
    const ScopeExit closeApplication([services] { services->closeApplication(); });

    const int64_t steps = waitSteps(call.in());
    services->startProgress(steps);
    if (requestPending(prepare)) {
        int64_t idlePolls = 0;
        for (int64_t poll = 1;; ++poll) {
            sleepMs(kWaitPollMs);
            // Cancelling leaves the request pending, so a later dialog can wait for the same
            // frames.
            if (services->progressCancelled()) {
                services->closeProgress();
                return api::kErrNone;
            }
            services->setProgress(poll - 1);
            if (pluginState().renderBusyCount.load(std::memory_order_acquire) > 0) {
                idlePolls = 0;
            } else if (++idlePolls >= kIdlePollLimit) {
                break;
            }
            if (poll >= steps || !requestPending(prepare)) break;
        }
    }

    instance->lock.enter(kCommandPriority);
    const ScopeExit leaveInstance([instance] { instance->lock.leave(); });
    prepare.framesLock.enter();
    // Tells the scope exit whether the frames lock is still held, as both paths below leave it
    // early.
    bool framesLocked = true;
    const ScopeExit leaveFrames([&] {
        if (framesLocked) prepare.framesLock.leave();
    });
    ImageIO* central = prepare.frameBuffer[kCentralPreparedFrame].get();
    const bool centralValid = central && central->allocated() && central->ContentHash() != kPlaceholderFingerprint;
    // The stamp must match too, because valid frames may have been prepared for another clip or an
    // earlier click.
    if (prepare.heldStamp != stampParam->u.fs_d.value || !centralValid) {
        services->closeProgress();
        prepare.framesLock.leave();
        framesLocked = false;
        instance->lock.leave();
        // Runs before leaveInstance, which needs the lock held again to leave it once more.
        const ScopeExit retake([instance] { instance->lock.enter(kCommandPriority); });
        services->showInformation(kNoInputFramesMessage);
        return api::kErrNone;
    }

    services->setProgress(steps);
    services->closeProgress();
    prepare.requestedStamp = kNoStamp;
    instance->stamp = kNoStamp;
    prepare.framesLock.leave();
    framesLocked = false;

    const api::InData& in = call.in();
    // A field image has half the rows: with a 1080-line input, 540 rows pass and 360 bring the
    // message. It is a warning, and the editor opens all the same.
    const int64_t wantedHeight = central->field() != ImageField::Whole ? in.height / 2 : in.height;
    if (central->width() < in.width || central->height() < wantedHeight) {
        services->showInformation(kLowResolutionMessage);
    }
    instanceList().forEachInstance([](PrFilterInstance& other) {
        if (other.lock.tryEnter()) {
            other.releaseFrames();
            other.lock.leave();
        }
    });

    EditorSession session;
    // Borrowed pointers: the prepare state keeps ownership, and the frames are released after the
    // editor has returned.
    for (int k = 0; k < kPreparedFrameCount; ++k) session.frames[size_t(k)] = prepare.frameBuffer[size_t(k)].get();
    session.profile = &instance->profile;
    session.profileName = instance->profileName;
    session.settings = &instance->settings;
    session.presetName = instance->presetName;
    session.startPage = button == kParamAdjust ? EditorStartPage::FilterSettings : EditorStartPage::NoiseProfile;
    const bool skippedBefore = services->processingSkipped();

    // Renders of the instance go on while the editor is open.
    instance->lock.leave();
    {
        const ScopeExit retake([instance] { instance->lock.enter(kCommandPriority); });
        services->runEditor(session);
    }

    // The lock is held again here. The editor's results arrive in separate members, so the live
    // profile and settings change under the lock, not while a render may be reading them.
    if (session.applied) {
        instance->profile.assign(session.appliedProfile);
        instance->settings = session.appliedSettings;
        instance->profileName = fieldText(session.appliedProfileName);
        instance->presetName = fieldText(session.appliedPresetName);
        LockedHandle record(call.utils(), call.in().sequence_data, kRecordSize);
        if (record.bytes().size() >= kRecordSize) {
            storeRecord(*instance, record.bytes().first<kRecordSize>());
        }
    }
    LockGuard<CriticalSection> framesGuard(prepare.framesLock);
    // Switching processing off or on changes the picture even when nothing was applied, so it asks
    // for a new render as well.
    if (session.applied || services->processingSkipped() != skippedBefore) {
        stampParam->u.fs_d.value = drawStamp(prepare.stampState);
        stampParam->uu.change_flags = api::kChangeFlagChangedValue;
        call.out().out_flags |= api::kOutFlagForceRerender;
    }
    prepare.releaseFrames();
    // With neither a request nor held frames, the build and adjust buttons go disabled until the
    // next prepare click.
    prepare.heldStamp = kNoStamp;
    return api::kErrNone;
}

}  // namespace brelka
