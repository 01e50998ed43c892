// The host's global commands: global setup and setdown of the whole plug-in, and the
// registration of the effect's parameters.
#pragma once

#include "host/host_call.h"

#include <cstdint>

namespace brelka {

// my_version: version 4 in the host's packing, build 1.
inline constexpr uint32_t kEffectVersion = platform::hostapi::packVersion(4, 0, 0, 0, 1);
inline constexpr int32_t kGlobalOutFlags =
    platform::hostapi::kOutFlagWideTimeInput | platform::hostapi::kOutFlagSequenceDataNeedsFlattening |
    platform::hostapi::kOutFlagDeepColorAware | platform::hostapi::kOutFlagSendUpdateParamsUi;
inline constexpr int32_t kGlobalOutFlags2 =
    platform::hostapi::kOutFlag2ParamGroupStartCollapsed | platform::hostapi::kOutFlag2FloatColorAware |
    platform::hostapi::kOutFlag2AutomaticWideTimeInput |
    platform::hostapi::kOutFlag2SupportsGetFlattenedSequenceData;
static_assert(kEffectVersion == 0x00200001);
static_assert(kGlobalOutFlags == 0x06000012);
static_assert(kGlobalOutFlags2 == 0x00821008);

// How long global setdown waits for renders in progress: at most this many polls, this far
// apart.
inline constexpr int kSetdownPolls = 1001;
inline constexpr int kSetdownPollMs = 10;

// Creates the preferences, starts the application layer, seeds the stamp generator, creates
// the prepared frames, declares the version, flags and pixel formats. Answers 0 whatever the
// host's suites answered.
platform::hostapi::ErrorCode globalSetup(HostCall& call);

// Waits for running renders (about ten seconds at most); when they ended, deletes the
// prepared frames, stops the application layer and deletes the preferences. When renders are
// still running it leaves everything alive. Answers 0.
platform::hostapi::ErrorCode globalSetdown(HostCall& call);

}  // namespace brelka
