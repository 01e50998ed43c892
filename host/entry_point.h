// The plug-in's entry: every command of the host comes through hostEntryPoint, which the
// module's exported EntryPointFunc calls. It checks the host, refreshes the host-memory
// hooks and dispatches by command selector; nothing escapes it as an exception.
#pragma once

#include "platform/hostapi/effect_api.h"

namespace brelka {

platform::hostapi::ErrorCode hostEntryPoint(int32_t command, platform::hostapi::InData* in,
                                            platform::hostapi::OutData* out,
                                            platform::hostapi::ParamDef* params[],
                                            platform::hostapi::LayerWorld* output, void* extra) noexcept;

}  // namespace brelka
