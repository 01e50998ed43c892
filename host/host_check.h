// Which host applications the effect serves. Every call must come from the video host
// ("PrMr"); once per process the application behind it is asked for its code and version
// through the app-info suite, and the answer is kept for the life of the process.
#pragma once

#include "host/host_call.h"

#include <cstdint>

namespace brelka {

// Minimum major versions: the editor and the encoder from 6, the home editor from 12.
inline constexpr int32_t kMinEditorVersion = 6;
inline constexpr int32_t kMinHomeEditorVersion = 12;

// The verdict for an application code and version. `homeEditor` tells whether the code is
// the home editor's, whatever the version.
bool hostApplicationAccepted(uint32_t appCode, int32_t version, bool& homeEditor);

// The check of one call: false when in_data's application id is not the video host's or
// when the application was refused (now or by an earlier call of this process).
bool checkHost(HostCall& call);

// Set by the host check when the host is the home editor, also when it was refused.
bool hostIsElements();

}  // namespace brelka
