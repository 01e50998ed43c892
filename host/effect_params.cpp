/*
 * Builds the stamp slider and the three buttons, then registers them with the host one after
 * another. The array follows the order of the EffectParam numbers from 1 to 4.
 */
#include "host/effect_params.h"

namespace brelka {

namespace api = platform::hostapi;

namespace {

api::ParamDef buttonDef(HostCall& call, int32_t id, const char* caption, const char* label) {
    api::ParamDef def;
    def.uu.id = id;
    def.param_type = api::kParamButton;
    def.flags = api::kParamFlagSupervise;
    call.copyText(def.name, sizeof def.name, caption);
    // Unlike the name, the label is kept as a pointer, so its text must outlive the definition;
    // the string constants passed in do.
    def.u.button_d.label = label;
    return def;
}

}  // namespace

api::ErrorCode addEffectParams(HostCall& call) {
    api::ParamDef stamp;
    stamp.uu.id = kParamStamp;
    stamp.param_type = api::kParamFloatSlider;
    stamp.ui_flags = api::kUiFlagNoEcwUi | api::kUiFlagInvisible;
    call.copyText(stamp.name, sizeof stamp.name, kStampParamName);
    stamp.u.fs_d.value = 0;
    stamp.u.fs_d.valid_min = 0;
    stamp.u.fs_d.valid_max = kStampMax;
    stamp.u.fs_d.slider_min = 0;
    stamp.u.fs_d.slider_max = kStampMax;
    stamp.u.fs_d.default_value = 0;
    stamp.u.fs_d.precision = 0;

    api::ParamDef defs[] = {
        stamp,
        buttonDef(call, kParamPrepare, kPrepareCaption, kPrepareLabel),
        buttonDef(call, kParamBuild, kBuildCaption, kBuildLabel),
        buttonDef(call, kParamAdjust, kAdjustCaption, kAdjustLabel),
    };
    const api::InteractCallbacks& inter = call.in().inter;
    if (!inter.add_param) return api::kErrInvalidCallback;
    for (api::ParamDef& def : defs) {
        const api::ErrorCode error = inter.add_param(call.in().effect_ref, -1, &def);
        // An error ends the setup with num_params unset; parameters already added are not taken
        // back here.
        if (error != api::kErrNone) return error;
    }
    // Four were added above; the fifth is the input layer.
    call.out().num_params = kEffectParamCount;
    return api::kErrNone;
}

}  // namespace brelka
