// The effect's parameters in the host's effect controls: the input layer the host adds,
// an invisible slider that carries the prepare stamp, and the three buttons.
#pragma once

#include "host/host_call.h"

#include <cstdint>

namespace brelka {

enum EffectParam : int32_t {
    kParamInput = 0,    // the host's input layer
    kParamStamp = 1,    // invisible float slider holding the prepare stamp
    kParamPrepare = 2,  // " Prepare "
    kParamBuild = 3,    // " Build... "
    kParamAdjust = 4,   // " Adjust... "
    kEffectParamCount = 5,
};

inline constexpr char kStampParamName[] = ".";
inline constexpr double kStampMax = 4294967296.0;
inline constexpr char kPrepareCaption[] = "Input Frames";
inline constexpr char kPrepareLabel[] = " Prepare ";
inline constexpr char kBuildCaption[] = "< Not Ready >";
inline constexpr char kBuildLabel[] = " Build... ";
inline constexpr char kAdjustCaption[] = "Filter Settings:";
inline constexpr char kAdjustLabel[] = " Adjust... ";
// The captions of the build button once the instance is known.
inline constexpr char kProfileReadyCaption[] = "< Profile Ready >";
inline constexpr char kProfileNotReadyCaption[] = "< Profile Not Ready >";

// Parameter setup: appends the four parameters after the input layer and sets num_params to
// 5. Answers the first error of the host's add_param (0 when all were added).
platform::hostapi::ErrorCode addEffectParams(HostCall& call);

}  // namespace brelka
