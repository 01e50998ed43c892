/*
 * Gives handlers bounds-checked access to the parameter array and writes text into the host's
 * records.
 */
#include "host/host_call.h"

#include <cstring>

namespace brelka {

namespace api = platform::hostapi;

api::ParamDef* HostCall::param(int32_t index, api::ParamType type) const {
    if (!params_ || index < 0 || index >= in_->num_params) return nullptr;
    api::ParamDef* def = params_[index];
    if (!def || def->param_type != type) return nullptr;
    return def;
}

void HostCall::copyText(char* field, size_t capacity, const char* text) const {
    if (!field || capacity == 0) return;
    if (!text) text = "";
    if (in_->utils && in_->utils->ansi_strcpy) {
        in_->utils->ansi_strcpy(field, capacity, text);
        field[capacity - 1] = 0;  // whatever the host did, the field ends within its size
        return;
    }
    // Leaves room for the terminator: with capacity 32, a text of 40 characters is cut to 31 and
    // the 0 goes to index 31.
    const size_t n = strnlen(text, capacity - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

void HostCall::showMessage(const char* text) {
    copyText(out_->return_msg, sizeof out_->return_msg, text);
    // Added with OR, so flags already set in the record survive.
    out_->out_flags |= api::kOutFlagDisplayErrorMessage;
}

void HostCall::suiteFailed(const char* text) {
    showMessage(text);
    // Kept apart from the message, because showMessage alone does not make the command fail.
    suiteFailed_ = true;
}

}  // namespace brelka
