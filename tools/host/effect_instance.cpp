#include "tools/host/effect_instance.h"

#include "tools/host/clip.h"
#include "tools/host/frame.h"
#include "tools/host/host_call_p.h"
#include "tools/host/host_error.h"
#include "tools/host/layer_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace brelka::standin {

namespace api = platform::hostapi;

namespace {

const char* stateName(EffectInstance::State state) {
    switch (state) {
    case EffectInstance::State::New: return "new";
    case EffectInstance::State::Live: return "live";
    case EffectInstance::State::Flat: return "flattened";
    case EffectInstance::State::SetDown: return "set down";
    }
    return "?";
}

std::string formatName(api::PixelFormat format) {
    switch (format) {
    case api::kPixelFormatArgb8: return "8-bit ARGB";
    case api::kPixelFormatArgb16: return "16-bit ARGB";
    case api::kPixelFormatArgbFloat: return "float ARGB";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", format);
        return text;
    }
    }
}

}  // namespace

// One command's records: the call context and the parameter array handed to the effect.
struct EffectInstance::Call {
    CallContext context;
    std::vector<api::ParamDef> copies;
    std::vector<api::ParamDef*> pointers;
    std::vector<std::string> labels;
    std::unique_ptr<LayerBuffer> input;
    std::unique_ptr<LayerBuffer> output;
    api::LayerWorld outputWorld;
};

EffectInstance::EffectInstance(Host& host, const Clip& clip, ClipTiming timing,
                               api::FilterInstanceId id)
    : host_(host), clip_(clip), timing_(timing), timeBase_(TimeBase::of(timing, clip.frameCount())),
      id_(id), renderFormat_(host.renderFormatFor(clip.bits())), params_(host.effect().params) {
    const auto& formats = host.effect().pixelFormats;
    const bool registered = std::find(formats.begin(), formats.end(), renderFormat_) != formats.end();
    if (!registered && !(formats.empty() && renderFormat_ == api::kPixelFormatArgb8)) {
        host.reportOnce("format:" + std::to_string(renderFormat_), Severity::Note,
                        "rendering in " + formatName(renderFormat_) +
                            ", a pixel format the effect did not register");
    }
}

EffectInstance::~EffectInstance() {
    if (state_ == State::Live || state_ == State::Flat) {
        host_.report(Severity::Note, "instance " + std::to_string(id_) +
                                         " was removed without sequence setdown");
    }
}

int32_t EffectInstance::paramCount() const {
    std::lock_guard lock(mutex_);
    return int32_t(params_.size());
}

bool EffectInstance::paramDef(int32_t index, api::ParamDef* def) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= int32_t(params_.size())) return false;
    *def = params_[size_t(index)].def;
    if (def->param_type == api::kParamButton) def->u.button_d.label = nullptr;
    return true;
}

std::vector<ParamState> EffectInstance::params() const {
    std::lock_guard lock(mutex_);
    return params_;
}

bool EffectInstance::setParamValue(int32_t index, double value) {
    std::lock_guard lock(mutex_);
    if (index < 1 || index >= int32_t(params_.size())) return false;
    api::ParamDef& def = params_[size_t(index)].def;
    if (def.param_type != api::kParamFloatSlider || !(value >= def.u.fs_d.valid_min) ||
        !(value <= def.u.fs_d.valid_max)) {
        return false;
    }
    def.u.fs_d.value = value;
    return true;
}

std::vector<double> EffectInstance::paramValues() const {
    std::lock_guard lock(mutex_);
    std::vector<double> values;
    for (size_t i = 1; i < params_.size(); ++i) {
        const api::ParamDef& def = params_[i].def;
        values.push_back(def.param_type == api::kParamFloatSlider ? def.u.fs_d.value : 0.0);
    }
    return values;
}

std::vector<EffectInstance::UiUpdate> EffectInstance::uiUpdates() const {
    std::lock_guard lock(mutex_);
    return uiUpdates_;
}

std::vector<uint8_t> EffectInstance::sequenceBytes() const {
    return sequence_ ? host_.handles().bytes(sequence_) : std::vector<uint8_t>{};
}

void EffectInstance::applyUiUpdate(int32_t command, int32_t index, const api::ParamDef& def) {
    std::lock_guard lock(mutex_);
    ParamState& param = params_.at(size_t(index));
    param.def.ui_flags = def.ui_flags;
    std::memcpy(param.def.name, def.name, sizeof param.def.name);
    if (def.param_type == api::kParamButton && def.u.button_d.label) {
        param.label = def.u.button_d.label;
    }
    uiUpdates_.push_back(UiUpdate{command, index, param.def.name, param.label, param.def.ui_flags});
    host_.trace("  parameter " + std::to_string(index) + " shows \"" + param.def.name + "\"" +
                (param.def.ui_flags & api::kUiFlagDisabled ? " (disabled)" : ""));
}

int32_t EffectInstance::outputWidth() const {
    FrameRegion region;
    region.downsample = std::max(1, host_.config().downsample);
    return region.width(clip_.width());
}

int32_t EffectInstance::outputHeight() const {
    FrameRegion region;
    region.downsample = std::max(1, host_.config().downsample);
    if (timing_.fieldOrder == FieldOrder::None) return region.height(clip_.height());
    region.fieldParity = 0;
    const int32_t upper = region.height(clip_.height());
    region.fieldParity = 1;
    return upper + region.height(clip_.height());
}

void EffectInstance::requireState(std::initializer_list<State> states, const char* command) const {
    if (std::find(states.begin(), states.end(), state_) == states.end()) {
        throw std::logic_error(std::string("a host does not send ") + command + " to a " +
                               stateName(state_) + " instance");
    }
}

CommandOutcome EffectInstance::run(Call& call, int32_t command, void* extra, api::Handle in) {
    CallContext& c = call.context;
    c.instance = this;
    c.command = command;
    c.totalTime = timeBase_.duration;
    c.timeScale = timeBase_.scale;
    c.width = clip_.width();
    c.height = clip_.height();
    c.sequenceData = in;
    c.renderFormat = renderFormat_;
    if (command != api::kCmdRender) {
        c.currentTime = currentFrame_ * timeBase_.frameStep;
        c.timeStep = timeBase_.frameStep;
        c.field = api::kFieldFrame;
    }
    {
        std::lock_guard lock(mutex_);
        call.copies.reserve(params_.size());
        call.labels.reserve(params_.size());
        for (const ParamState& param : params_) {
            call.copies.push_back(param.def);
            call.labels.push_back(param.label);
        }
    }
    c.numParams = int32_t(call.copies.size());
    for (size_t i = 0; i < call.copies.size(); ++i) {
        api::ParamDef& def = call.copies[i];
        def.uu.change_flags = 0;
        if (def.param_type == api::kParamButton) def.u.button_d.label = call.labels[i].c_str();
        call.pointers.push_back(&def);
    }
    if (call.input) call.copies[0].u.ld = call.input->world();
    api::LayerWorld* output = nullptr;
    if (call.output) {
        call.outputWorld = call.output->world();
        output = &call.outputWorld;
    }
    return host_.invoke(c, call.pointers.data(), output, extra);
}

void EffectInstance::adoptSequenceData(api::Handle before, api::Handle answered,
                                       const char* command) {
    HandleTable& handles = host_.handles();
    if (answered == before) {
        sequence_ = before;
        return;
    }
    if (answered && !handles.isLive(answered)) {
        host_.report(Severity::Error, std::string(command) +
                                          " answered a sequence-data handle the host does not "
                                          "know (or that was disposed)");
        answered = nullptr;
    }
    if (before && handles.isLive(before)) {
        host_.report(Severity::Warning,
                     std::string(command) + (answered ? " replaced" : " dropped") +
                         " the sequence data without disposing the old handle; the host disposes it");
        handles.dispose(before);
    }
    sequence_ = answered;
}

void EffectInstance::adoptValueChanges(const std::vector<api::ParamDef>& copies, int32_t command,
                                       CommandOutcome& outcome) {
    std::lock_guard lock(mutex_);
    for (size_t i = 1; i < copies.size() && i < params_.size(); ++i) {
        const api::ParamDef& changed = copies[i];
        if (!(changed.uu.change_flags & api::kChangeFlagChangedValue)) continue;
        ParamState& param = params_[i];
        if (command != api::kCmdUserChangedParam && command != api::kCmdDoDialog) {
            host_.report(Severity::Warning, "the effect changed parameter " + std::to_string(i) +
                                                " during " + Host::commandName(command) +
                                                "; a host ignores that");
            continue;
        }
        if (changed.param_type != param.def.param_type) {
            host_.report(Severity::Error, "the effect changed the type of parameter " +
                                              std::to_string(i));
            continue;
        }
        if (param.def.param_type != api::kParamFloatSlider) continue;
        double value = changed.u.fs_d.value;
        const api::FloatSliderDef& range = param.def.u.fs_d;
        if (std::isnan(value)) {
            host_.report(Severity::Error, "the effect set parameter " + std::to_string(i) +
                                              " to NaN");
            continue;
        }
        if (value < range.valid_min || value > range.valid_max) {
            host_.report(Severity::Warning, "the effect set parameter " + std::to_string(i) +
                                                " outside its valid range; the host clamps it");
            value = std::clamp(value, range.valid_min, range.valid_max);
        }
        param.def.u.fs_d.value = value;
        outcome.valueChanged = true;
        char text[96];
        std::snprintf(text, sizeof text, "  parameter %zu changed to %.17g", i, value);
        host_.trace(text);
    }
}

CommandOutcome EffectInstance::setup() {
    requireState({State::New, State::SetDown}, "sequence setup");
    Call call;
    CommandOutcome outcome = run(call, api::kCmdSequenceSetup, nullptr, nullptr);
    if (!outcome.ok()) {
        if (outcome.sequenceData && host_.handles().isLive(outcome.sequenceData)) {
            host_.handles().dispose(outcome.sequenceData);
        }
        return outcome;
    }
    adoptSequenceData(nullptr, outcome.sequenceData, "sequence setup");
    if (!sequence_ && (host_.effect().outFlags & api::kOutFlagSequenceDataNeedsFlattening)) {
        host_.report(Severity::Warning,
                     "sequence setup answered no sequence data although the effect says its "
                     "sequence data needs flattening");
    }
    state_ = State::Live;
    return outcome;
}

CommandOutcome EffectInstance::resetup(const std::vector<uint8_t>& flattened) {
    requireState({State::New, State::SetDown}, "sequence resetup");
    api::Handle handle = host_.handles().adopt(flattened);
    if (!handle) throw HostError("out of memory for the stored sequence data");
    Call call;
    CommandOutcome outcome = run(call, api::kCmdSequenceResetup, nullptr, handle);
    if (!outcome.ok()) {
        for (api::Handle h : {handle, outcome.sequenceData}) {
            if (h && host_.handles().isLive(h)) host_.handles().dispose(h);
        }
        return outcome;
    }
    adoptSequenceData(handle, outcome.sequenceData, "sequence resetup");
    state_ = State::Live;
    return outcome;
}

CommandOutcome EffectInstance::resetup() {
    requireState({State::Flat}, "sequence resetup");
    Call call;
    CommandOutcome outcome = run(call, api::kCmdSequenceResetup, nullptr, sequence_);
    if (!outcome.ok()) return outcome;
    adoptSequenceData(sequence_, outcome.sequenceData, "sequence resetup");
    state_ = State::Live;
    return outcome;
}

CommandOutcome EffectInstance::flatten(std::vector<uint8_t>* flattened) {
    requireState({State::Live}, "sequence flatten");
    Call call;
    CommandOutcome outcome = run(call, api::kCmdSequenceFlatten, nullptr, sequence_);
    if (!outcome.ok()) return outcome;
    adoptSequenceData(sequence_, outcome.sequenceData, "sequence flatten");
    if (!sequence_) host_.report(Severity::Error, "sequence flatten answered no sequence data");
    if (flattened) *flattened = sequenceBytes();
    state_ = State::Flat;
    return outcome;
}

CommandOutcome EffectInstance::getFlattened(std::vector<uint8_t>* flattened) {
    requireState({State::Live}, "get flattened sequence data");
    if (!(host_.effect().outFlags2 & api::kOutFlag2SupportsGetFlattenedSequenceData)) {
        host_.reportOnce("get-flattened", Severity::Note,
                         "get flattened sequence data sent to an effect that does not declare it");
    }
    Call call;
    CommandOutcome outcome = run(call, api::kCmdGetFlattenedSequenceData, nullptr, sequence_);
    const api::Handle answered = outcome.sequenceData;
    HandleTable& handles = host_.handles();
    if (answered == sequence_) {
        if (outcome.ok() && answered) {
            host_.report(Severity::Error,
                         "get flattened sequence data answered the instance's own handle instead "
                         "of a copy");
            if (flattened) *flattened = sequenceBytes();
        }
        return outcome;
    }
    if (!handles.isLive(answered)) {
        if (outcome.ok()) {
            host_.report(Severity::Error, answered ? "get flattened sequence data answered a "
                                                     "handle the host does not know"
                                                   : "get flattened sequence data answered no "
                                                     "handle");
        }
        return outcome;
    }
    if (outcome.ok() && flattened) *flattened = handles.bytes(answered);
    handles.dispose(answered);  // the copy belongs to the host
    return outcome;
}

CommandOutcome EffectInstance::setdown() {
    requireState({State::Live, State::Flat}, "sequence setdown");
    Call call;
    CommandOutcome outcome = run(call, api::kCmdSequenceSetdown, nullptr, sequence_);
    HandleTable& handles = host_.handles();
    if (outcome.sequenceData && outcome.sequenceData != sequence_) {
        host_.report(Severity::Warning, "sequence setdown answered new sequence data");
    }
    for (api::Handle h : {sequence_, outcome.sequenceData}) {
        if (h && handles.isLive(h)) {
            host_.report(Severity::Warning, "sequence setdown did not dispose the sequence data; "
                                            "the host disposes it");
            handles.dispose(h);
        }
    }
    sequence_ = nullptr;
    state_ = State::SetDown;
    return outcome;
}

CommandOutcome EffectInstance::userChangedParam(int32_t index) {
    requireState({State::Live}, "user changed parameter");
    if (index < 1 || index >= paramCount()) {
        throw std::out_of_range("parameter " + std::to_string(index) + " does not exist");
    }
    Call call;
    api::UserChangedParamExtra extra;
    extra.param_index = index;
    CommandOutcome outcome = run(call, api::kCmdUserChangedParam, &extra, sequence_);
    adoptSequenceData(sequence_, outcome.sequenceData, "user changed parameter");
    adoptValueChanges(call.copies, api::kCmdUserChangedParam, outcome);
    return outcome;
}

CommandOutcome EffectInstance::updateParamsUi() {
    requireState({State::Live}, "update parameters UI");
    Call call;
    CommandOutcome outcome = run(call, api::kCmdUpdateParamsUi, nullptr, sequence_);
    adoptSequenceData(sequence_, outcome.sequenceData, "update parameters UI");
    adoptValueChanges(call.copies, api::kCmdUpdateParamsUi, outcome);
    return outcome;
}

CommandOutcome EffectInstance::doDialog() {
    requireState({State::Live}, "dialog");
    if (!(host_.effect().outFlags & api::kOutFlagIDoDialog)) {
        host_.reportOnce("dialog", Severity::Note,
                         "dialog command sent to an effect that does not declare a dialog");
    }
    Call call;
    CommandOutcome outcome = run(call, api::kCmdDoDialog, nullptr, sequence_);
    adoptSequenceData(sequence_, outcome.sequenceData, "dialog");
    adoptValueChanges(call.copies, api::kCmdDoDialog, outcome);
    return outcome;
}

CommandOutcome EffectInstance::command(int32_t command, void* extra) {
    Call call;
    CommandOutcome outcome = run(call, command, extra, sequence_);
    if (state_ == State::Live) adoptSequenceData(sequence_, outcome.sequenceData, "command");
    return outcome;
}

CommandOutcome EffectInstance::render(int32_t frame, int32_t fieldIndex, Frame* output) {
    requireState({State::Live}, "render");
    if (frame < 0 || frame >= clip_.frameCount()) {
        throw std::out_of_range("frame " + std::to_string(frame) + " is outside the clip");
    }
    Call call;
    CallContext& c = call.context;
    FrameRegion region;
    region.downsample = std::max(1, host_.config().downsample);
    c.currentTime = frame * timeBase_.frameStep;
    if (timing_.fieldOrder == FieldOrder::None) {
        c.timeStep = timeBase_.frameStep;
        c.field = api::kFieldFrame;
    } else {
        region.fieldParity = fieldParity(timing_.fieldOrder, fieldIndex);
        c.currentTime += fieldIndex * timeBase_.fieldStep;
        c.timeStep = timeBase_.fieldStep;
        c.field = region.fieldParity == 0 ? api::kFieldUpper : api::kFieldLower;
    }
    const int32_t w = region.width(clip_.width()), h = region.height(clip_.height());
    // The layers of an earlier render of this size are used again; the input's pixels are all
    // written here, the output starts as a new output layer does.
    LayerPool& pool = host_.layerPool();
    const std::shared_ptr<const Frame> source = clip_.frame(frame);
    call.input = pool.take(renderFormat_, w, h, LayerRole::Input, true);
    frameToLayer(*source, region, *call.input);
    call.input->clipFrame = frame;
    if (host_.config().checkInputs) call.input->rememberContent();
    call.output = pool.take(renderFormat_, w, h, LayerRole::Output, false);
    c.input = call.input.get();
    c.output = call.output.get();
    host_.registerLayer(call.input.get());
    host_.registerLayer(call.output.get());

    CommandOutcome outcome = run(call, api::kCmdRender, nullptr, sequence_);

    host_.unregisterLayer(call.input.get());
    host_.unregisterLayer(call.output.get());
    if (outcome.sequenceData != sequence_) {
        host_.reportOnce("render-sequence", Severity::Warning,
                         "the effect replaced its sequence data during render; a host ignores "
                         "that");
    }
    adoptValueChanges(call.copies, api::kCmdRender, outcome);
    outcome.layerWidth = w;
    outcome.layerHeight = h;
    if (outcome.ok()) {
        outcome.outputUnchanged = call.output->samePixels(*call.input);
        if (output) layerToFrame(*call.output, *output, region.fieldParity);
    }
    pool.give(std::move(call.input));
    pool.give(std::move(call.output));
    return outcome;
}

}  // namespace brelka::standin
