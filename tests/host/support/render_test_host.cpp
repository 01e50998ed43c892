/*
 * Calls the render command directly with hand-built host records and answers its callbacks from a
 * clip generated in memory. The callbacks are plain functions, so they reach the host through one
 * global pointer that the constructor sets and the destructor clears. During a render, checkout
 * lends out a private copy of a frame and checkin releases it by its host_ref. One mutex guards
 * these loans, the log of checkouts and the sets of failing and empty frames, so renders may
 * overlap.
 */
#include "host/support/render_test_host.h"

#include "host/effect_params.h"
#include "host/host_call.h"
#include "host/render_command.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace brelka::hosttest {

namespace api = platform::hostapi;

namespace {

// Guards only the pointer, not the object behind it: the host must outlive every render that uses
// it.
std::mutex activeMutex;
RenderTestHost* activeHost = nullptr;

// The host's side of one render call: what effect_ref points at.
struct CallRecord {
    int64_t id = 0;
};

// Serves only parameter 0, the input layer. The time step and scale are ignored, because checkout
// finds the frame from the time alone.
api::ErrorCode checkoutParam(api::EffectRef, int32_t index, api::TimeValue time, api::TimeValue, api::TimeScale,
                             api::ParamDef* param) {
    if (index != 0 || !param) return api::kErrBadCallbackParam;
    return RenderTestHost::active()->checkout(time, param);
}

api::ErrorCode checkinParam(api::EffectRef, api::ParamDef* param) { return RenderTestHost::active()->checkin(param); }

// Ignores both rectangles and copies the rows and bytes the two layers have in common. It goes row
// by row because their strides may differ; row padding is copied as well.
api::ErrorCode copyLayer(api::EffectRef, const api::LayerWorld* src, api::LayerWorld* dst, const api::Rect*,
                         const api::Rect*) {
    if (!src || !dst || !src->data || !dst->data) return api::kErrBadCallbackParam;
    const int32_t rows = std::min(src->height, dst->height);
    const size_t bytes = size_t(std::min(src->rowbytes, dst->rowbytes));
    for (int32_t y = 0; y < rows; ++y) {
        std::memcpy(static_cast<uint8_t*>(dst->data) + int64_t(y) * dst->rowbytes,
                    static_cast<const uint8_t*>(src->data) + int64_t(y) * src->rowbytes, bytes);
    }
    return api::kErrNone;
}

// Cuts the text to fit and returns the length without the terminator: "abcdef" into 4 bytes gives
// "abc" and 3.
int32_t sizedStrcpy(char* buffer, size_t capacity, const char* source) {
    if (!buffer || capacity == 0) return 0;
    const size_t n = strnlen(source ? source : "", capacity - 1);
    std::memcpy(buffer, source, n);
    buffer[n] = 0;
    return int32_t(n);
}

int32_t sizedSprintf(char* buffer, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, capacity, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would need, so it is limited to what was stored:
    // 20 characters into 8 bytes give 7. A formatting error gives 0.
    return n < 0 ? 0 : int32_t(std::min<size_t>(size_t(n), capacity ? capacity - 1 : 0));
}

// Answers the configured format whatever the layer, which lets a test report a format that differs
// from the real samples.
api::ErrorCode getPixelFormat(const api::LayerWorld* world, api::PixelFormat* format) {
    if (!world || !format) return api::kErrBadCallbackParam;
    *format = RenderTestHost::active()->reportedFormat();
    return api::kErrNone;
}

// The reference is the address of the CallRecord on render's stack, so it is valid only during
// that call.
api::ErrorCode getFilterInstanceId(api::EffectRef ref, api::FilterInstanceId* id) {
    if (!ref || !id) return api::kErrBadCallbackParam;
    *id = api::FilterInstanceId(reinterpret_cast<const CallRecord*>(ref)->id);
    return api::kErrNone;
}

api::ErrorCode noCall(api::EffectRef) { return api::kErrNone; }
api::ErrorCode noFormat(api::EffectRef, api::PixelFormat) { return api::kErrNone; }

const api::PixelFormatSuite1 pixelFormatSuite{&noCall, &noFormat, &getPixelFormat};
const api::UtilitySuite4 utilitySuite{&getFilterInstanceId, &noCall};

// Name and version must both match; otherwise the answer is an error and *suite is left as it was.
// The suites are static tables, so releasing them has nothing to do.
api::ErrorCode acquireSuite(const char* name, int32_t version, const void** suite) {
    if (!name || !suite) return api::kErrBadCallbackParam;
    if (std::strcmp(name, api::kPixelFormatSuiteName) == 0 && version == api::kPixelFormatSuiteVersion) {
        *suite = &pixelFormatSuite;
        return api::kErrNone;
    }
    if (std::strcmp(name, api::kUtilitySuiteName) == 0 && version == api::kUtilitySuiteVersion) {
        *suite = &utilitySuite;
        return api::kErrNone;
    }
    return api::kErrBadCallbackParam;
}

api::ErrorCode releaseSuite(const char*, int32_t) { return api::kErrNone; }

}  // namespace

// Each row has 16 bytes of padding, so code that takes width times pixel size for the stride reads
// wrong samples. With 4 bytes per pixel, a width of 64 gives 272 bytes.
RenderTestHost::RenderTestHost(int32_t width, int32_t height, int32_t frames, api::PixelFormat format)
    : width_(width),
      height_(height),
      frames_(frames),
      format_(format),
      reportedFormat_(format),
      rowbytes_(int64_t(width) * api::bytesPerPixel(format) + 16),
      inWidth_(width),
      inHeight_(height) {
    // Frame k: red 10 k everywhere, green and blue a pattern over the frame, alpha opaque.
    for (int32_t k = 0; k < frames; ++k) {
        std::vector<uint8_t> bytes(size_t(rowbytes_ * height), 0);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                // Samples are in the order alpha, red, green, blue. Red fits 8 bits up to frame 25
                // (250); frame 26 would give 260 and wrap to 4 in an 8-bit clip.
                const int values[4] = {255, 10 * k, (7 * x + 3 * y + k) % 256, (x * y) % 256};
                uint8_t* pixel = bytes.data() + int64_t(y) * rowbytes_ + int64_t(x) * api::bytesPerPixel(format);
                for (int c = 0; c < 4; ++c) {
                    if (format == api::kPixelFormatArgbFloat) {
                        const float v = float(values[c]) / 255.0f;
                        std::memcpy(pixel + 4 * c, &v, sizeof v);
                    } else if (format == api::kPixelFormatArgb16) {
                        // Full scale here is 255 * 128 = 32,640.
                        const uint16_t v = uint16_t(values[c] * 128);
                        std::memcpy(pixel + 2 * c, &v, sizeof v);
                    } else {
                        pixel[c] = uint8_t(values[c]);
                    }
                }
            }
        }
        clip_.push_back(std::move(bytes));
    }
    utils_.copy = &copyLayer;
    utils_.ansi_sprintf = &sizedSprintf;
    utils_.ansi_strcpy = &sizedStrcpy;
    basic_.AcquireSuite = &acquireSuite;
    basic_.ReleaseSuite = &releaseSuite;
    std::lock_guard lock(activeMutex);
    // Set last, when the clip and the callbacks are ready for use.
    activeHost = this;
}

RenderTestHost::~RenderTestHost() {
    std::lock_guard lock(activeMutex);
    activeHost = nullptr;
}

RenderTestHost* RenderTestHost::active() {
    std::lock_guard lock(activeMutex);
    return activeHost;
}

// Expects red on the scale of 0 to 255 and rounds, so small changes by a render do no harm: 70 and
// 73 both give 7.
int32_t RenderTestHost::frameOf(double redSample) { return int32_t(std::lround(redSample / 10.0)); }

void RenderTestHost::setFailingCheckouts(std::set<int32_t> frames) {
    std::lock_guard lock(mutex_);
    failing_ = std::move(frames);
}

void RenderTestHost::setEmptyCheckouts(std::set<int32_t> frames) {
    std::lock_guard lock(mutex_);
    empty_ = std::move(frames);
}

std::vector<int32_t> RenderTestHost::checkouts() {
    std::lock_guard lock(mutex_);
    return checkouts_;
}

void RenderTestHost::clearCheckouts() {
    std::lock_guard lock(mutex_);
    checkouts_.clear();
}

api::ErrorCode RenderTestHost::checkout(api::TimeValue time, api::ParamDef* param) {
    // Times outside the clip give its first or last frame, and a time within a frame gives that
    // frame: 250 / 100 is frame 2.
    const int32_t k = std::clamp(time / kFrameTicks, 0, frames_ - 1);
    std::lock_guard lock(mutex_);
    // Logged before the failure check, so failed attempts are in the list too.
    checkouts_.push_back(k);
    if (failing_.count(k)) return api::kErrOutOfMemory;
    // A private copy for each checkout: writes by the effect do not reach the clip, and two
    // checkouts of one frame have different addresses.
    auto copy = std::make_unique<std::vector<uint8_t>>(clip_[size_t(k)]);
    *param = api::ParamDef{};
    param->param_type = api::kParamLayer;
    param->u.ld.data = copy->data();
    // An empty layer still has data and a host_ref, so it has to be checked in like the others.
    param->u.ld.width = empty_.count(k) ? 0 : width_;
    param->u.ld.height = empty_.count(k) ? 0 : height_;
    param->u.ld.rowbytes = int32_t(rowbytes_);
    param->u.ld.host_ref = copy->data();
    // The key is computed before the pointer is moved: std::move is only a cast, and the
    // assignment runs after both operands are evaluated.
    checkedOut_[copy->data()] = std::move(copy);
    return api::kErrNone;
}

// Erasing the entry frees the copy. A second checkin of the same layer finds nothing and gets an
// error.
api::ErrorCode RenderTestHost::checkin(api::ParamDef* param) {
    std::lock_guard lock(mutex_);
    return checkedOut_.erase(param->u.ld.host_ref) ? api::kErrNone : api::kErrBadCallbackParam;
}

// All records are locals of this call, which keeps concurrent renders apart. frameIndex is not
// clamped here and must lie within the clip.
RenderOutcome RenderTestHost::render(int64_t id, int32_t frameIndex, double stamp, int32_t field) {
    CallRecord record{id};
    api::InData in;
    in.inter.checkout_param = &checkoutParam;
    in.inter.checkin_param = &checkinParam;
    in.utils = &utils_;
    in.effect_ref = reinterpret_cast<api::EffectRef>(&record);
    in.appl_id = api::kApplIdVideoHost;
    in.num_params = kEffectParamCount;
    // A field lasts half a frame, and the lower one starts half a frame later: frame 3 gives time
    // 300 for a full frame or the upper field and 350 for the lower one, with a step of 50 for
    // fields.
    in.time_step = field == api::kFieldFrame ? kFrameTicks : kFrameTicks / 2;
    in.current_time = frameIndex * kFrameTicks + (field == api::kFieldLower ? kFrameTicks / 2 : 0);
    in.total_time = frames_ * kFrameTicks;
    in.time_scale = kTimeScale;
    in.field = field;
    in.width = inWidth_;
    in.height = inHeight_;
    in.pica_basicP = &basic_;

    std::vector<uint8_t> input = clip_[size_t(frameIndex)];
    std::vector<api::ParamDef> defs(kEffectParamCount);
    defs[kParamInput].param_type = api::kParamLayer;
    defs[kParamInput].u.ld.data = input.data();
    defs[kParamInput].u.ld.width = width_;
    defs[kParamInput].u.ld.height = height_;
    defs[kParamInput].u.ld.rowbytes = int32_t(rowbytes_);
    defs[kParamStamp].param_type = api::kParamFloatSlider;
    defs[kParamStamp].u.fs_d.value = stamp;
    for (int i = kParamPrepare; i < kEffectParamCount; ++i) defs[size_t(i)].param_type = api::kParamButton;
    api::ParamDef* params[kEffectParamCount];
    // The pointers lead into defs, which must not be resized from here on.
    for (int i = 0; i < kEffectParamCount; ++i) params[i] = &defs[size_t(i)];

    RenderOutcome outcome;
    // A recognizable filling, so that bytes the render did not write, row padding included, can be
    // told from written ones.
    outcome.output.assign(input.size(), 0xEE);
    api::LayerWorld output;
    output.data = outcome.output.data();
    output.width = width_;
    output.height = height_;
    output.rowbytes = int32_t(rowbytes_);

    api::OutData out;
    HostCall call(api::kCmdRender, &in, &out, params, &output, nullptr);
    outcome.error = renderCommand(call);
    if (out.out_flags & api::kOutFlagDisplayErrorMessage) outcome.message = out.return_msg;
    return outcome;
}

}  // namespace brelka::hosttest
