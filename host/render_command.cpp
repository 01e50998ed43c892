/*
 * Leads one render from the host call to renderInstanceFrame. The id, the reference, the input
 * layer and its format are settled in that order, and a failure there returns its code before the
 * instance lock is waited for. The reference outlives the lock, and the setdown state is tested
 * only once the lock is held.
 */
#include "host/render_command.h"

#include "engine/core/image_types.h"
#include "host/effect_params.h"
#include "host/host_suites.h"
#include "host/instance_list.h"
#include "host/instance_render.h"

namespace brelka {

namespace api = platform::hostapi;

namespace {

// Gives up the render's reference on every path.
class RenderReference {
public:
    explicit RenderReference(int64_t id) : id_(id) {}
    ~RenderReference() { instanceList().release(id_); }
    RenderReference(const RenderReference&) = delete;
    RenderReference& operator=(const RenderReference&) = delete;

private:
    int64_t id_;
};

}  // namespace

int renderDepthCode(api::PixelFormat format) {
    switch (format) {
    case api::kPixelFormatArgb8: return int(ImageBitDepth::UInt8);
    case api::kPixelFormatArgbFloat: return int(ImageBitDepth::Float);
    default: return -1;
    }
}

api::ErrorCode renderCommand(HostCall& call) {
    int64_t id = 0;
    if (const api::ErrorCode error = filterInstanceId(call, id)) return error;
    PrFilterInstance* instance = instanceList().acquireExisting(id);
    if (!instance) return api::kErrInternalStructDamaged;
    // Declared before the lock guard and so destroyed after it: the lock is given back while the
    // instance is still referenced.
    RenderReference reference(id);

    const api::ParamDef* inputParam = call.param(kParamInput, api::kParamLayer);
    if (!inputParam) return api::kErrInternalStructDamaged;
    const api::LayerWorld& input = inputParam->u.ld;
    // An empty layer counts as success and leaves the output untouched.
    if (input.rowbytes == 0 || input.width == 0 || input.height == 0) return api::kErrNone;

    api::PixelFormat format = 0;
    {
        PixelFormatSuite formats(call);
        if (!formats || !formats->GetPixelFormat) return api::kErrBadCallbackParam;
        if (const api::ErrorCode error = formats->GetPixelFormat(&input, &format)) return error;
    }
    if (renderDepthCode(format) < 0) return api::kErrUnrecognizedParamType;

    InstanceLockGuard guard(instance->lock, call.in().current_time);
    // Tested after the wait for the lock, during which setdown may have begun; such a render is
    // not noted in the list.
    if (passThroughReason(*instance) == PassThrough::SetdownStarted) return copyInputToOutput(call, input);
    instanceList().noteRendered(id);
    return renderInstanceFrame(call, *instance, input, ImageBitDepth(renderDepthCode(format)));
}

}  // namespace brelka
