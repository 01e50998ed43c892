// A small effect module that records every call of the host. It behaves like a careful
// effect: it checks the host, registers its pixel formats, adds a slider and two buttons,
// keeps sequence data that must be flattened, checks out neighbour frames at time offsets
// and writes the inverted input frame. Configurable faults let tests see that the host
// catches an effect that breaks the interface's rules.
#include "platform/hostapi/effect_api.h"
#include "platform/hostapi/suites.h"
#include "tests/tools/host/module/recording_module.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace api = platform::hostapi;

// What the module does in this run. The defaults describe a well-behaved effect; the switches each
// break one rule or change the output.
struct Config {
    // Neighbours checked out on each side of the current frame; 0 checks out none.
    int radius = 1;
    int sleepMs = 0;
    // Renders that should be running at once before they go on; 0 turns the waiting off.
    int waitConcurrency = 0;
    // Bytes of sequence data. Values too small for the fixed head are raised to its size.
    uint64_t seqSize = 1000;
    bool keepSuite = false, noCheckin = false, writeOutside = false, writeInput = false;
    bool freeForeign = false, doubleDispose = false, ownHandleCopy = false, throwRender = false;
    bool passThrough = false;  // render copies the input unchanged
};

// Guards the plain globals below; the two counters are atomic instead. It is not recursive, so
// code that holds it must not call record, handleName, config or describe, which lock it
// themselves.
std::mutex gMutex;
Config gConfig;
std::string gLog;
// Owns the text behind the pointer that RecordingModuleLog hands out, so that later records cannot
// move it.
std::string gLogCopy;
std::map<const void*, int> gHandleNames;  // stable small numbers for handles in the record
std::atomic<int> gInFlight{0};
std::atomic<int> gMaxInFlight{0};
// The verdict on the host is kept until a global setup or a reset clears the first flag.
bool gHostChecked = false, gHostAccepted = false;
// The host's memory block, held from global setup to global setdown.
void* gBlock = nullptr;

// Adds one whole line under the lock, so lines of concurrent renders do not mix. Their order is
// the order in which calls reach this point, not that in which they started.
void record(const std::string& line) {
    std::lock_guard lock(gMutex);
    gLog += line;
    gLog += '\n';
}

// Gives a handle a small number in order of first sight, so that records do not depend on
// addresses. Null is 0; the first handle is 1, the next 2, and the first seen again is still 1.
// The number belongs to the address, so a new handle at an old address shares it.
int handleName(const void* h) {
    if (!h) return 0;
    std::lock_guard lock(gMutex);
    // The size is read before the insertion, hence the + 1. For a known handle nothing is inserted
    // and its old number stays.
    auto [it, inserted] = gHandleNames.try_emplace(h, int(gHandleNames.size()) + 1);
    return it->second;
}

// Returns a copy, so a caller works with one consistent set of values and without holding the
// lock.
Config config() {
    std::lock_guard lock(gMutex);
    return gConfig;
}

constexpr uint32_t kMagic = 0x4D434552;  // "RECM"

// The sequence data: a fixed head, the rest a pattern derived from the instance id.
struct SequenceHead {
    uint32_t magic;
    int32_t instanceId;
    int32_t presses;
    char name[32];
};

// Condenses the sequence data to one number, so a record can show whether the bytes survived
// saving and loading. Each step depends on the ones before it, so order matters too. The product
// wraps at 64 bits, and no bytes give the starting value.
uint64_t hash(const uint8_t* p, uint64_t n) {
    uint64_t h = 1469598103934665603ull;
    for (uint64_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Acquires a suite for one scope and releases it afterwards, as the effect must.
template <typename Suite>
class ScopedSuite {
public:
    // On failure suite_ stays null, so users must test the object before using the arrow. Both
    // structures are kept by pointer and have to outlive the scope.
    ScopedSuite(const api::InData* in, api::OutData* out, const char* name, int32_t version)
        : in_(in), out_(out), name_(name), version_(version) {
        const void* table = nullptr;
        if (in->pica_basicP && in->pica_basicP->AcquireSuite(name, version, &table) == 0) {
            suite_ = static_cast<const Suite*>(table);
        } else {
            fail("Not able to acquire AEFX Suite.");
        }
    }
    // Releases only what was acquired, unless keep() was called. This runs as the function leaves,
    // when its error code is already chosen: a failed release adds a message but does not turn
    // success into an error.
    ~ScopedSuite() {
        if (suite_ && !keep_ && in_->pica_basicP->ReleaseSuite(name_, version_) != 0) {
            fail("Not able to release AEFX Suite.");
            releaseFailed_ = true;
        }
    }
    const Suite* operator->() const { return suite_; }
    explicit operator bool() const { return suite_ != nullptr; }
    // Leaves the suite acquired past the scope, to show a host an unbalanced acquire.
    void keep() { keep_ = true; }
    bool releaseFailed() const { return releaseFailed_; }

private:
    void fail(const char* text) {
        // Without an OutData the failure is only recorded.
        if (out_) {
            in_->utils->ansi_strcpy(out_->return_msg, sizeof out_->return_msg, text);
            out_->out_flags |= api::kOutFlagDisplayErrorMessage;
        }
        record(std::string("suite-failure name=\"") + name_ + "\" text=\"" + text + "\"");
    }
    const api::InData* in_;
    api::OutData* out_;
    const char* name_;
    int32_t version_;
    const Suite* suite_ = nullptr;
    bool keep_ = false;
    bool releaseFailed_ = false;
};

// Asks the host once for its application and version, then answers from the stored verdict. The
// lock is held throughout, so the suite is acquired by hand: ScopedSuite would call record on a
// failure and wait for this same lock forever.
bool hostAccepted(const api::InData* in) {
    std::lock_guard lock(gMutex);
    if (gHostChecked) return gHostAccepted;
    gHostChecked = true;
    // Set before the early returns, so a missing suite is remembered as a refusal.
    gHostAccepted = false;
    if (!in->pica_basicP) return false;
    const void* table = nullptr;
    if (in->pica_basicP->AcquireSuite(api::kAppInfoSuiteName, api::kAppInfoSuiteVersion, &table)) {
        return false;
    }
    const auto* info = static_cast<const api::AppInfoSuite1*>(table);
    uint32_t code = 0;
    int32_t version = 0;
    info->GetAppInfo(api::kAppInfoVersion, &version);
    info->GetAppInfo(api::kAppInfoAppCode, &code);
    in->pica_basicP->ReleaseSuite(api::kAppInfoSuiteName, api::kAppInfoSuiteVersion);
    // The editor and the encoder need version 6, the home editor 12. Another code matches neither
    // branch and leaves the verdict at false.
    if (code == api::kAppCodeEditor || code == api::kAppCodeEncoder) {
        gHostAccepted = version >= 6;
    } else if (code == api::kAppCodeHomeEditor) {
        gHostAccepted = version >= 12;
    }
    return gHostAccepted;
}

// Returns 0 when the utility suite is missing; the failure is then in the record and in the
// message of out.
int32_t instanceId(const api::InData* in, api::OutData* out) {
    ScopedSuite<api::UtilitySuite4> utility(in, out, api::kUtilitySuiteName, api::kUtilitySuiteVersion);
    api::FilterInstanceId id = 0;
    if (utility) utility->GetFilterInstanceID(in->effect_ref, &id);
    return id;
}

// Builds the common start of a record line. The handle appears under its small number, and getting
// that takes the lock, so this must run before the caller locks.
std::string describe(const char* event, const api::InData* in) {
    std::ostringstream s;
    s << event << " time=" << in->current_time << " step=" << in->time_step
      << " total=" << in->total_time << " scale=" << in->time_scale << " field=" << in->field
      << " width=" << in->width << " height=" << in->height << " params=" << in->num_params
      << " seq=" << handleName(in->sequence_data);
    return s.str();
}

// Channel c (0 alpha .. 3 blue) of pixel (x, y) in 8-bit units.
int sample8(const api::LayerWorld& world, api::PixelFormat format, int x, int y, int c) {
    // The row offset is computed in pointer width, so a tall layer with long rows cannot overflow
    // 32 bits.
    const auto* row = static_cast<const uint8_t*>(world.data) + ptrdiff_t(y) * world.rowbytes;
    switch (format) {
    case api::kPixelFormatArgb8: return row[x * 4 + c];
    case api::kPixelFormatArgb16: {
        uint16_t v;
        std::memcpy(&v, row + x * 8 + c * 2, 2);
        // Full scale is 32768 here, not 65535: 32768 gives 255 and 16384 gives 127.5, rounded to
        // 128.
        return int(std::lround(v * 255.0 / 32768.0));
    }
    default: {
        float v;
        std::memcpy(&v, row + x * 16 + c * 4, 4);
        return int(std::lround(v * 255.0));
    }
    }
}

api::ErrorCode globalSetup(const api::InData* in, api::OutData* out) {
    {
        // A new setup judges the host afresh. The lock ends with this block, because hostAccepted
        // takes it again.
        std::lock_guard lock(gMutex);
        gHostChecked = false;
    }
    if (!hostAccepted(in)) return api::kErrInvalidCallback;
    out->my_version = api::packVersion(1, 0, 0, 0, 1);
    out->out_flags = api::kOutFlagWideTimeInput | api::kOutFlagSequenceDataNeedsFlattening |
                     api::kOutFlagDeepColorAware | api::kOutFlagSendUpdateParamsUi;
    out->out_flags2 = api::kOutFlag2FloatColorAware | api::kOutFlag2SupportsGetFlattenedSequenceData;
    {
        ScopedSuite<api::PixelFormatSuite1> formats(in, out, api::kPixelFormatSuiteName,
                                                    api::kPixelFormatSuiteVersion);
        if (formats) {
            // Starts from an empty list, so that exactly the two formats render can handle are
            // registered. 16-bit layers are not among them, and render refuses them.
            formats->ClearSupportedPixelFormats(in->effect_ref);
            formats->AddSupportedPixelFormat(in->effect_ref, api::kPixelFormatArgb8);
            formats->AddSupportedPixelFormat(in->effect_ref, api::kPixelFormatArgbFloat);
        }
    }
    {
        ScopedSuite<api::UtilitySuite4> utility(in, out, api::kUtilitySuiteName, api::kUtilitySuiteVersion);
        // Asks for neighbour frames in the format of the render.
        if (utility) utility->EffectWantsCheckedOutFramesToMatchRenderPixelFormat(in->effect_ref);
    }
    // A block kept from an earlier setup that was never set down is given back first.
    void* earlier = nullptr;
    {
        // The pointer is swapped out under the lock and freed after it, so the host is not called
        // with the lock held.
        std::lock_guard lock(gMutex);
        std::swap(earlier, gBlock);
    }
    if (earlier) record("freed-earlier-block error=" + std::to_string(in->pica_basicP->FreeBlock(earlier)));
    void* block = nullptr;
    const api::ErrorCode blockError = in->pica_basicP->AllocateBlock(4096, &block);
    // A failed allocation leaves block null. It is stored and recorded but does not fail the
    // setup, and the setdown then has nothing to free.
    if (blockError == 0) std::memset(block, 0, 4096);
    {
        std::lock_guard lock(gMutex);
        gBlock = block;
    }
    record(describe("global-setup", in) + " appl=" + std::to_string(in->appl_id) +
           " block=" + std::to_string(blockError));
    // Global setup succeeds whatever the suites answered; the message may still be shown.
    out->out_flags &= ~api::kOutFlagDisplayErrorMessage;
    return api::kErrNone;
}

// Parameter 0 is the input layer, which the host supplies. The slider is therefore 1 and the
// buttons 2 and 3, and the other functions rely on these indices.
api::ErrorCode paramsSetup(const api::InData* in, api::OutData* out) {
    api::ParamDef slider;
    slider.uu.id = 1;
    slider.param_type = api::kParamFloatSlider;
    slider.ui_flags = api::kUiFlagNoEcwUi | api::kUiFlagInvisible;
    in->utils->ansi_strcpy(slider.name, sizeof slider.name, "Stamp");
    // Both maxima are 2^32, beyond what a 32-bit integer holds.
    slider.u.fs_d.valid_max = slider.u.fs_d.slider_max = 4294967296.0;
    in->inter.add_param(in->effect_ref, -1, &slider);

    const char* labels[] = {" Mark ", " Rename "};
    const char* names[] = {"Mark", "Name"};
    for (int i = 0; i < 2; ++i) {
        api::ParamDef button;
        button.uu.id = 2 + i;
        button.param_type = api::kParamButton;
        // Supervised, so that a press is reported to userChangedParam.
        button.flags = api::kParamFlagSupervise;
        in->utils->ansi_strcpy(button.name, sizeof button.name, names[i]);
        button.u.button_d.label = labels[i];
        in->inter.add_param(in->effect_ref, -1, &button);
    }
    // Counts the input layer along with the three parameters added here.
    out->num_params = 4;
    record(describe("params-setup", in));
    return api::kErrNone;
}

// Creates the data of one effect instance and hands the handle to the host in out, which brings it
// back as in->sequence_data. sequenceSetdown disposes of it.
api::ErrorCode sequenceSetup(const api::InData* in, api::OutData* out) {
    const int32_t id = instanceId(in, out);
    // The head takes 44 bytes, so even seq_size=0 leaves room for it.
    const uint64_t size = std::max<uint64_t>(config().seqSize, sizeof(SequenceHead));
    api::Handle h = in->utils->host_new_handle(size);
    if (!h) {
        record(describe("sequence-setup", in) + " handle=failed");
        return api::kErrInternalStructDamaged;
    }
    auto* bytes = static_cast<uint8_t*>(in->utils->host_lock_handle(h));
    SequenceHead head{kMagic, id, 0, {}};
    std::snprintf(head.name, sizeof head.name, "instance %d", id);
    std::memcpy(bytes, &head, sizeof head);
    // Fills the rest so that it differs between instances. Byte 44 of instance 1 is 44 * 7 + 1 =
    // 309, kept as 53.
    for (uint64_t i = sizeof head; i < size; ++i) bytes[i] = uint8_t(i * 7 + uint64_t(id));
    in->utils->host_unlock_handle(h);
    out->sequence_data = h;
    record(describe("sequence-setup", in) + " id=" + std::to_string(id) +
           " handle=" + std::to_string(handleName(h)));
    return api::kErrNone;
}

// Takes over sequence data that already exists, for example from a saved project, and records
// whether it arrived whole. Damaged data is reported as valid=0 and not as an error, so the
// session goes on and the test reads the record.
api::ErrorCode sequenceResetup(const api::InData* in, api::OutData* out) {
    const int32_t id = instanceId(in, out);
    // With no data to take over, the instance starts like a new one.
    if (!in->sequence_data) return sequenceSetup(in, out);
    const uint64_t size = in->utils->host_get_handle_size(in->sequence_data);
    auto* bytes = static_cast<uint8_t*>(in->utils->host_lock_handle(in->sequence_data));
    SequenceHead head{};
    // The order matters: the size is tested before the head is copied, and the comma lets the copy
    // happen inside the condition. Data that is too short leaves the head zeroed.
    const bool valid = bytes && size >= sizeof head &&
                       (std::memcpy(&head, bytes, sizeof head), head.magic == kMagic);
    std::ostringstream s;
    s << describe("sequence-resetup", in) << " id=" << id << " size=" << size
      << " valid=" << valid << " hash=" << (bytes ? hash(bytes, size) : 0);
    // The stored id belongs to the instance that made the data and can differ from the present
    // one.
    if (valid) {
        s << " stored-id=" << head.instanceId << " presses=" << head.presses;
    }
    in->utils->host_unlock_handle(in->sequence_data);
    record(s.str());
    return api::kErrNone;
}

// Hands back the same handle, so no memory changes owner.
api::ErrorCode sequenceFlatten(const api::InData* in, api::OutData* out) {
    record(describe("sequence-flatten", in));
    if (!in->sequence_data) return api::kErrInternalStructDamaged;
    out->sequence_data = in->sequence_data;  // the data is always flat
    return api::kErrNone;
}

// Returns a separate copy, unlike sequenceFlatten, so the instance goes on using its own data
// while the host keeps or disposes of the copy.
api::ErrorCode getFlattened(const api::InData* in, api::OutData* out) {
    record(describe("get-flattened", in));
    if (!in->sequence_data) return api::kErrInternalStructDamaged;
    // The configured fault: the live handle is returned as if it were a copy, leaving two owners
    // for one block.
    if (config().ownHandleCopy) {
        out->sequence_data = in->sequence_data;
        return api::kErrNone;
    }
    const uint64_t size = in->utils->host_get_handle_size(in->sequence_data);
    api::Handle copy = in->utils->host_new_handle(size);
    if (!copy) return api::kErrInternalStructDamaged;
    std::memcpy(in->utils->host_lock_handle(copy), in->utils->host_lock_handle(in->sequence_data), size);
    in->utils->host_unlock_handle(in->sequence_data);
    in->utils->host_unlock_handle(copy);
    out->sequence_data = copy;
    return api::kErrNone;
}

api::ErrorCode sequenceSetdown(const api::InData* in, api::OutData* out) {
    record(describe("sequence-setdown", in));
    if (in->sequence_data) {
        in->utils->host_dispose_handle(in->sequence_data);
        if (config().doubleDispose) in->utils->host_dispose_handle(in->sequence_data);
    }
    // The handle is gone, so the host must not find it in out again.
    out->sequence_data = nullptr;
    return api::kErrNone;
}

// Renders one frame: it counts itself as in flight, checks its data and the layer's format,
// samples the neighbours, then writes the output. The record line is built up along the way and
// written once at the end, or earlier when the format or a checkout fails. Renders may overlap, so
// shared state is touched only through the lock or the atomics.
api::ErrorCode render(const api::InData* in, api::OutData* out, api::ParamDef* params[],
                      api::LayerWorld* output) {
    const Config cfg = config();
    const int now = ++gInFlight;
    // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends once
    // the stored maximum is at least now. With 2 stored and now at 3 it writes 3, unless another
    // thread has already done so.
    for (int seen = gMaxInFlight.load(); now > seen && !gMaxInFlight.compare_exchange_weak(seen, now);) {
    }
    // Counts the render out on all ways out, the early returns and the exception included.
    struct Leave {
        ~Leave() { --gInFlight; }
    } leave;
    if (cfg.waitConcurrency > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Waits on the maximum, not the current count, so a level once reached lets later renders
        // pass at once. A host that renders one frame at a time runs into the two-second limit
        // instead of hanging.
        while (gMaxInFlight.load() < cfg.waitConcurrency && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (cfg.sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(cfg.sleepMs));
    // Thrown after the counting, so Leave still balances it. Nothing in the module catches it, so
    // it reaches the host.
    if (cfg.throwRender) throw std::runtime_error("render failed");

    std::ostringstream s;
    s << describe("render", in) << " id=" << instanceId(in, out);
    if (!in->sequence_data) return api::kErrInternalStructDamaged;

    ScopedSuite<api::PixelFormatSuite1> formats(in, out, api::kPixelFormatSuiteName,
                                                api::kPixelFormatSuiteVersion);
    if (!formats) return api::kErrBadCallbackParam;
    // The pointer stays usable below; only the release at the end is left out.
    if (cfg.keepSuite) formats.keep();
    const api::LayerWorld& input = params[0]->u.ld;
    api::PixelFormat format = 0;
    if (formats->GetPixelFormat(&input, &format) != 0) return api::kErrBadCallbackParam;
    if (format != api::kPixelFormatArgb8 && format != api::kPixelFormatArgbFloat) {
        record(s.str() + " format=unknown");
        return api::kErrUnrecognizedParamType;
    }
    s << " format=" << (format == api::kPixelFormatArgb8 ? "8" : "float")
      << " layer=" << input.width << "x" << input.height << " red=" << sample8(input, format, 0, 0, 1)
      << " green=" << sample8(input, format, 0, 0, 2) << " slider=" << params[1]->u.fs_d.value;

    // Neighbours at the same field parity, a hundredth of a step late so that rounding stays
    // inside the wanted frame.
    const api::TimeValue step = in->field ? 2 * in->time_step : in->time_step;
    s << " neighbours=";
    // With time 300, step 100 and radius 1 the times are 201 and 401. In a field render the step
    // doubles to 200, which gives 102 and 502.
    for (int k = -cfg.radius; k <= cfg.radius; ++k) {
        // The current frame is already there as params[0].
        if (k == 0) continue;
        const api::TimeValue t = in->current_time + k * step + step / 100;
        api::ParamDef frame;
        const api::ErrorCode err =
            in->inter.checkout_param(in->effect_ref, 0, t, in->time_step, in->time_scale, &frame);
        // The host's own code is passed back unchanged, so the session reports the number it
        // injected. Neighbours taken before this one are already checked in, unless no_checkin is
        // set.
        if (err) {
            in->utils->ansi_strcpy(out->return_msg, sizeof out->return_msg, "Neighbour frame missing.");
            out->out_flags |= api::kOutFlagDisplayErrorMessage;
            record(s.str() + " checkout-error=" + std::to_string(err));
            return err;
        }
        api::PixelFormat neighbourFormat = 0;
        formats->GetPixelFormat(&frame.u.ld, &neighbourFormat);
        s << (k == -cfg.radius ? "" : ",") << t << ":" << sample8(frame.u.ld, neighbourFormat, 0, 0, 1)
          << ":" << frame.u.ld.width << "x" << frame.u.ld.height;
        // With no_checkin the frame stays checked out, which the host should notice.
        if (!cfg.noCheckin) in->inter.checkin_param(in->effect_ref, &frame);
    }

    // Output: the inverted input (alpha kept), or the input itself.
    in->utils->copy(in->effect_ref, &input, output, nullptr, nullptr);
    for (int32_t y = 0; y < output->height && !cfg.passThrough; ++y) {
        auto* row = static_cast<uint8_t*>(output->data) + ptrdiff_t(y) * output->rowbytes;
        for (int32_t x = 0; x < output->width; ++x) {
            // Starts at 1 because channel 0 is alpha.
            for (int c = 1; c < 4; ++c) {
                if (format == api::kPixelFormatArgb8) {
                    row[x * 4 + c] = uint8_t(255 - row[x * 4 + c]);
                } else {
                    float v;
                    std::memcpy(&v, row + x * 16 + c * 4, 4);
                    // Not clamped: an input of 2.0 becomes -1.0.
                    v = 1.0f - v;
                    std::memcpy(row + x * 16 + c * 4, &v, 4);
                }
            }
        }
    }
    if (cfg.writeOutside) {
        // Hits a byte just below the last row. XOR makes sure that the value changes.
        static_cast<uint8_t*>(output->data)[ptrdiff_t(output->height) * output->rowbytes + 8] ^= 1;
    }
    // Changes one byte of the input's first pixel, which an effect must only read.
    if (cfg.writeInput) static_cast<uint8_t*>(input.data)[1] ^= 0xFF;
    record(s.str());
    return api::kErrNone;
}

// Handles the two buttons. Mark raises the hidden slider and counts the press in the sequence
// data; Name changes its own label and state through the suite. A call without extra counts as
// index -1 and does neither.
api::ErrorCode userChangedParam(const api::InData* in, api::OutData* out, api::ParamDef* params[],
                                const api::UserChangedParamExtra* extra) {
    const int index = extra ? extra->param_index : -1;
    record(describe("user-changed-param", in) + " index=" + std::to_string(index));
    if (!in->sequence_data) return api::kErrInternalStructDamaged;
    if (index == 2) {
        params[1]->u.fs_d.value += 1;
        // Marks the slider as changed, so that the host can tell that its new value is to be taken
        // over.
        params[1]->uu.change_flags = api::kChangeFlagChangedValue;
        auto* head = static_cast<SequenceHead*>(in->utils->host_lock_handle(in->sequence_data));
        ++head->presses;
        in->utils->host_unlock_handle(in->sequence_data);
    } else if (index == 3) {
        ScopedSuite<api::ParamUtilsSuite2> ui(in, out, api::kParamUtilsSuiteName,
                                              api::kParamUtilsSuiteVersion);
        // A missing suite is not an error here; the button then simply keeps its look.
        if (!ui) return api::kErrNone;
        // Works on a copy, because the change is to go through UpdateParamUI and not through the
        // parameter array.
        api::ParamDef def = *params[3];
        in->utils->ansi_strcpy(def.name, sizeof def.name, "Renamed");
        // Toggles the disabled state that the host passed in.
        def.ui_flags ^= api::kUiFlagDisabled;
        ui->UpdateParamUI(in->effect_ref, 3, &def);
    }
    return api::kErrNone;
}

// Shows the slider's value on the first button, so a value of 3 gives the label "Mark 3".
api::ErrorCode updateParamsUi(const api::InData* in, api::OutData* out, api::ParamDef* params[]) {
    record(describe("update-params-ui", in) + " slider=" + std::to_string(params[1]->u.fs_d.value));
    ScopedSuite<api::ParamUtilsSuite2> ui(in, out, api::kParamUtilsSuiteName, api::kParamUtilsSuiteVersion);
    if (!ui) return api::kErrNone;
    api::ParamDef def = *params[2];
    in->utils->ansi_sprintf(def.name, sizeof def.name, "Mark %d", int(params[1]->u.fs_d.value));
    ui->UpdateParamUI(in->effect_ref, 2, &def);
    return api::kErrNone;
}

}  // namespace

// Reads words of the form key=value separated by white space. It starts from the defaults, so
// nothing carries over from the last test, and null means all defaults.
extern "C" __attribute__((visibility("default"))) void RecordingModuleReset(const char* text) {
    Config cfg;
    std::istringstream s(text ? text : "");
    std::string pair;
    while (s >> pair) {
        const size_t eq = pair.find('=');
        // A word without an equals sign is skipped; an unknown key has no effect either.
        if (eq == std::string::npos) continue;
        const std::string key = pair.substr(0, eq);
        // In "radius=2" the sign is at 6, so the number is read from 7. Text that is not a number
        // gives 0.
        const long long value = std::atoll(pair.c_str() + eq + 1);
        if (key == "radius") cfg.radius = int(value);
        else if (key == "sleep_ms") cfg.sleepMs = int(value);
        else if (key == "wait_concurrency") cfg.waitConcurrency = int(value);
        else if (key == "seq_size") cfg.seqSize = uint64_t(value);
        else if (key == "keep_suite") cfg.keepSuite = value != 0;
        else if (key == "no_checkin") cfg.noCheckin = value != 0;
        else if (key == "write_outside") cfg.writeOutside = value != 0;
        else if (key == "write_input") cfg.writeInput = value != 0;
        else if (key == "free_foreign") cfg.freeForeign = value != 0;
        else if (key == "double_dispose") cfg.doubleDispose = value != 0;
        else if (key == "own_handle_copy") cfg.ownHandleCopy = value != 0;
        else if (key == "throw_render") cfg.throwRender = value != 0;
        else if (key == "pass_through") cfg.passThrough = value != 0;
    }
    // Configuration, record, handle numbers, maximum and verdict change together under the lock.
    // gBlock is left alone, since it still belongs to the host and must be freed by a later setup
    // or setdown.
    std::lock_guard lock(gMutex);
    gConfig = cfg;
    gLog.clear();
    gHandleNames.clear();
    gMaxInFlight = 0;
    gHostChecked = false;
}

// A program that loads the module (brelka-host) sets the behaviour through the environment.
const bool gConfiguredFromEnvironment = [] {
    // Runs while the module is loaded. The globals used by the reset are defined further up in the
    // same file and so are already constructed.
    if (const char* text = std::getenv("RECORDING_MODULE_CONFIG")) RecordingModuleReset(text);
    return true;
}();

// Returns the record so far with a closing line for the highest number of overlapping renders.
// That line goes only into the copy, so reading twice does not add it twice. The pointer holds
// until the next call.
extern "C" __attribute__((visibility("default"))) const char* RecordingModuleLog() {
    std::lock_guard lock(gMutex);
    gLogCopy = gLog + "max-in-flight count=" + std::to_string(gMaxInFlight.load()) + "\n";
    return gLogCopy.c_str();
}

// The one entry for the host's commands. The application id is tested first, then the stored
// verdict on the host, so a refused host gets the same answer to any command.
extern "C" __attribute__((visibility("default"))) api::ErrorCode EntryPointFunc(
    int32_t command, api::InData* in, api::OutData* out, api::ParamDef* params[],
    api::LayerWorld* output, void* extra) {
    if (in->appl_id != api::kApplIdVideoHost) {
        record("rejected appl=" + std::to_string(in->appl_id));
        return api::kErrInvalidCallback;
    }
    // Global setup is let through because it clears the old verdict and makes this check itself.
    if (command != api::kCmdGlobalSetup && !hostAccepted(in)) return api::kErrInvalidCallback;
    switch (command) {
    case api::kCmdGlobalSetup: return globalSetup(in, out);
    case api::kCmdGlobalSetdown: {
        record(describe("global-setdown", in));
        void* block = nullptr;
        {
            std::lock_guard lock(gMutex);
            std::swap(block, gBlock);
        }
        // Freed outside the lock, and only if the allocation had succeeded.
        if (block && in->pica_basicP) in->pica_basicP->FreeBlock(block);
        if (config().freeForeign && in->pica_basicP) {
            // The address of a variable that the host never allocated, to see whether the host
            // notices the wrong free.
            static int foreign;
            in->pica_basicP->FreeBlock(&foreign);
        }
        return api::kErrNone;
    }
    case api::kCmdParamsSetup: return paramsSetup(in, out);
    case api::kCmdSequenceSetup: return sequenceSetup(in, out);
    case api::kCmdSequenceResetup: return sequenceResetup(in, out);
    case api::kCmdSequenceFlatten: return sequenceFlatten(in, out);
    case api::kCmdSequenceSetdown: return sequenceSetdown(in, out);
    case api::kCmdGetFlattenedSequenceData: return getFlattened(in, out);
    case api::kCmdRender: return render(in, out, params, output);
    case api::kCmdUserChangedParam:
        return userChangedParam(in, out, params, static_cast<const api::UserChangedParamExtra*>(extra));
    case api::kCmdUpdateParamsUi: return updateParamsUi(in, out, params);
    case api::kCmdDoDialog:
        record(describe("dialog", in));
        out->out_flags |= api::kOutFlagForceRerender;
        return api::kErrNone;
    // Commands not handled above are recorded and answered with success.
    default:
        record(describe("other", in) + " command=" + std::to_string(command));
        return api::kErrNone;
    }
}
