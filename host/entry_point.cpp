/*
 * Turns a host command into one handler call and reduces the outcome to a single error code.
 * hostEntryPoint rejects null records, wraps the arguments in a HostCall, has the host checked and
 * the memory hooks refreshed, and then lets dispatch pick the handler by selector. The HostCall
 * lives for one command, and a suite failure recorded in it is looked at after the handler has
 * returned.
 */
#include "host/entry_point.h"

#include "host/effect_params.h"
#include "host/global_commands.h"
#include "host/host_call.h"
#include "host/host_check.h"
#include "host/host_memory_hooks.h"
#include "host/param_commands.h"
#include "host/plugin_state.h"
#include "host/render_command.h"
#include "host/sequence_commands.h"

#include <new>

namespace brelka {

namespace api = platform::hostapi;

namespace {

api::ErrorCode dispatch(HostCall& call) {
    switch (call.command()) {
    case api::kCmdGlobalSetup: return globalSetup(call);
    case api::kCmdGlobalSetdown: return globalSetdown(call);
    case api::kCmdParamsSetup: return addEffectParams(call);
    case api::kCmdSequenceSetup: return sequenceSetup(call);
    case api::kCmdSequenceResetup: return sequenceResetup(call);
    case api::kCmdSequenceFlatten: return sequenceFlatten(call);
    case api::kCmdSequenceSetdown: return sequenceSetdown(call);
    case api::kCmdDoDialog: return dialogCommand(call, 0);
    case api::kCmdRender: {
        // Destroyed after renderCommand has produced its result, or while an exception unwinds, so
        // the scope spans the whole render.
        RenderBusyScope busy;
        return renderCommand(call);
    }
    case api::kCmdUserChangedParam: {
        const auto* extra = static_cast<const api::UserChangedParamExtra*>(call.extra());
        // Without an extra record the index is -1, the same value that kCmdUpdateParamsUi passes.
        return paramCommand(call, extra ? extra->param_index : -1);
    }
    case api::kCmdUpdateParamsUi: return paramCommand(call, -1);
    case api::kCmdGetFlattenedSequenceData: return getFlattenedSequenceData(call);
    // A selector without a case is answered as success and does nothing.
    default: return api::kErrNone;
    }
}

}  // namespace

api::ErrorCode hostEntryPoint(int32_t command, api::InData* in, api::OutData* out, api::ParamDef* params[],
                              api::LayerWorld* output, void* extra) noexcept {
    if (!in || !out) return api::kErrBadCallbackParam;
    HostCall call(command, in, out, params, output, extra);
    if (!checkHost(call)) return api::kErrInvalidCallback;
    refreshHostMemoryHooks(in->pica_basicP);

    api::ErrorCode result = api::kErrNone;
    // The function is noexcept, so an exception leaving it would end the process through
    // std::terminate.
    try {
        result = dispatch(call);
    } catch (const std::bad_alloc&) {
        result = api::kErrOutOfMemory;
    } catch (...) {
        // Engine failures were reported where they happened.
        result = api::kErrInternalStructDamaged;
    }
    // A suite that failed makes the command fail, except for global setup, which goes on
    // without the suite.
    if (result == api::kErrNone && call.hadSuiteFailure() && command != api::kCmdGlobalSetup) {
        result = api::kErrBadCallbackParam;
    }
    return result;
}

}  // namespace brelka
