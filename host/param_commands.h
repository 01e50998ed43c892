// The commands of the effect's buttons: user-changed-param and update-params-UI run the
// parameter handler (prepare marking, button captions and enabling), the dialog command and
// the " Build... " and " Adjust... " buttons run the dialog.
#pragma once

#include "host/host_call.h"

#include <cstdint>

namespace brelka {

// The parameter handler. `changedIndex` is the parameter the user changed (user-changed-
// param), or -1 (update-params-UI). " Prepare " draws a new stamp into parameter 1, which
// asks the host for a render that fills the prepared frames. Then the build button shows
// whether the profile is ready, and the build and adjust buttons are enabled when prepared
// frames are (or will be) there for this instance. 512 without sequence data or instance.
platform::hostapi::ErrorCode paramCommand(HostCall& call, int32_t changedIndex);

// The dialog for `button` (0 for the dialog command, kParamBuild or kParamAdjust). Ignores
// re-entry; in the home editor every second call is ignored (the host sends two). It waits
// in a progress window for the frames a " Prepare " asked for, runs the editor window on
// them (starting on the filter settings for " Adjust... ") and writes what the user applied
// back into the instance and its record, asking the host for a new render. Every interface
// step goes through the application services; without them the dialog ends after the
// toggle. 512 without sequence data or instance.
platform::hostapi::ErrorCode dialogCommand(HostCall& call, int32_t button);

}  // namespace brelka
