// One command from the host: the records it passed and what went wrong with the host's
// suites while the command ran. Every handler gets the call; the entry function turns a
// suite failure into the command's answer.
#pragma once

#include "platform/hostapi/effect_api.h"
#include "platform/hostapi/suites.h"

#include <cstdint>

namespace brelka {

class HostCall {
public:
    HostCall(int32_t command, platform::hostapi::InData* in, platform::hostapi::OutData* out,
             platform::hostapi::ParamDef** params, platform::hostapi::LayerWorld* output, void* extra)
        : command_(command), in_(in), out_(out), params_(params), output_(output), extra_(extra) {}

    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

    int32_t command() const { return command_; }
    platform::hostapi::InData& in() const { return *in_; }
    platform::hostapi::OutData& out() const { return *out_; }
    platform::hostapi::LayerWorld* output() const { return output_; }
    void* extra() const { return extra_; }
    const platform::hostapi::BasicSuite* basicSuite() const { return in_->pica_basicP; }
    const platform::hostapi::UtilCallbacks* utils() const { return in_->utils; }

    // Parameter `index` of the command's parameter array, or null when the host passed
    // fewer parameters (or none) or the parameter is not of `type`.
    platform::hostapi::ParamDef* param(int32_t index, platform::hostapi::ParamType type) const;

    // Copies `text` into return_msg (through the host's strcpy when it offers one; always
    // terminated within the 256 bytes) and asks the host to show it.
    void showMessage(const char* text);

    // A suite could not be acquired or released: shows `text` and makes the command's
    // answer 516 (global setup ignores it).
    void suiteFailed(const char* text);
    bool hadSuiteFailure() const { return suiteFailed_; }

    // Copies `text` into a fixed-size text field of the host's records (a parameter name)
    // through the host's strcpy, cut and terminated within `capacity` bytes.
    void copyText(char* field, size_t capacity, const char* text) const;

private:
    int32_t command_;
    platform::hostapi::InData* in_;
    platform::hostapi::OutData* out_;
    platform::hostapi::ParamDef** params_;
    platform::hostapi::LayerWorld* output_;
    void* extra_;
    bool suiteFailed_ = false;
};

}  // namespace brelka
