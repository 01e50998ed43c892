// The host's side of one entry call and the callback tables handed to the effect.
#pragma once

#include "platform/hostapi/effect_api.h"
#include "platform/hostapi/suites.h"
#include "tools/host/effect_host.h"
#include "tools/host/layer_buffer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::hostapi {

// The object behind effect_ref: what the host knows about the call in progress.
struct EffectCall {
    brelka::standin::CallContext* context = nullptr;
};

}  // namespace platform::hostapi

namespace brelka::standin {

struct CallContext {
    platform::hostapi::EffectCall ref{this};
    Host* host = nullptr;
    EffectInstance* instance = nullptr;
    int32_t command = 0;

    // in_data of the call.
    int32_t numParams = 0;
    platform::hostapi::TimeValue currentTime = 0;
    platform::hostapi::TimeValue timeStep = 0;
    platform::hostapi::TimeValue totalTime = 0;
    platform::hostapi::TimeScale timeScale = 0;
    int32_t field = platform::hostapi::kFieldFrame;
    int32_t width = 0;
    int32_t height = 0;
    platform::hostapi::Handle sequenceData = nullptr;

    // Render: the layers of the call (input and output) and the format frames come in.
    platform::hostapi::PixelFormat renderFormat = platform::hostapi::kPixelFormatArgb8;
    LayerBuffer* input = nullptr;
    LayerBuffer* output = nullptr;
    // Frames checked out and not yet checked in.
    std::vector<std::unique_ptr<LayerBuffer>> checkouts;
    // Suites acquired minus released on the calling thread during the call.
    std::map<std::string, int64_t> suites;
    // Trace lines of callbacks, printed after the command's own line.
    std::vector<std::string> traceLines;

    platform::hostapi::EffectRef effectRef() { return &ref; }
};

// The calling thread's call in progress (null outside an entry call).
CallContext* currentCall();
void setCurrentCall(CallContext* call);

const platform::hostapi::InteractCallbacks& interactCallbacks();
const platform::hostapi::UtilCallbacks& utilCallbacks();
const platform::hostapi::BasicSuite& basicSuite();

}  // namespace brelka::standin
