#include "host/param_commands.h"

#include "host/effect_params.h"
#include "host/host_check.h"
#include "host/host_handle.h"
#include "host/host_suites.h"
#include "host/instance_list.h"
#include "host/instance_record.h"
#include "host/prepare_state.h"

namespace brelka {

namespace api = platform::hostapi;

namespace {

// The instance of the call's sequence data; `error` says why there is none.
PrFilterInstance* commandInstance(HostCall& call, api::ErrorCode& error) {
    error = api::kErrInternalStructDamaged;
    if (!call.in().sequence_data) return nullptr;
    int64_t id = 0;
    if ((error = filterInstanceId(call, id)) != api::kErrNone) return nullptr;
    PrFilterInstance* instance = instanceList().find(id);
    error = instance ? api::kErrNone : api::kErrInternalStructDamaged;
    return instance;
}

bool disabled(const api::ParamDef& def) { return (def.ui_flags & api::kUiFlagDisabled) != 0; }

void setDisabled(api::ParamDef& def, bool value) {
    def.ui_flags = value ? def.ui_flags | api::kUiFlagDisabled : def.ui_flags & ~api::kUiFlagDisabled;
}

// Drawn under the frames lock and the instance lock: a new prepare request.
void markPrepare(PrepareState& prepare, PrFilterInstance& instance, api::ParamDef& stampParam) {
    // Frames of other instances are given up where their lock is free at once.
    instanceList().forEachInstance([](PrFilterInstance& other) {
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
    prepare.heldStamp = kNoStamp;
}

}  // namespace

api::ErrorCode paramCommand(HostCall& call, int32_t changedIndex) {
    api::ErrorCode error = api::kErrNone;
    PrFilterInstance* instance = commandInstance(call, error);
    if (!instance) return error;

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
        buildEnabled = prepare.requestedStamp != kNoStamp && prepare.requestedStamp == instance->stamp
                           ? true
                           : stampParam->u.fs_d.value == prepare.heldStamp;
    }

    const api::EffectRef ref = call.in().effect_ref;
    const char* caption = ready ? kProfileReadyCaption : kProfileNotReadyCaption;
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
    const bool adjustEnabled = buildEnabled && ready;
    if (disabled(*adjustParam) != !adjustEnabled) {
        api::ParamDef enabling = *adjustParam;
        setDisabled(enabling, !adjustEnabled);
        suite->UpdateParamUI(ref, kParamAdjust, &enabling);
    }
    return api::kErrNone;
}

api::ErrorCode dialogCommand(HostCall& call, int32_t) {
    PrepareState& prepare = prepareState();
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
        if (recordDialogToggle(record.bytes()) != 0) {
            setRecordDialogToggle(record.bytes(), 0);
            return api::kErrNone;
        }
        setRecordDialogToggle(record.bytes(), 1);
    }
    // Waiting for the prepared frames and running the editor window on them belong to the
    // editor, which is not built into the module: the dialog ends here.
    return api::kErrNone;
}

}  // namespace brelka
