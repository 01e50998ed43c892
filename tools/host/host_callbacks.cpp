// The functions the host offers the effect: interaction and utility callbacks, the basic
// suite and the named suites. Each one checks its arguments against what the host handed
// out, reports misuse as an issue and answers an error code instead of touching anything
// it does not know. None of them lets an exception reach the effect.
#include "tools/host/host_call_p.h"

#include "tools/host/clip.h"
#include "tools/host/effect_instance.h"
#include "tools/host/host_error.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace brelka::standin {

namespace api = platform::hostapi;

namespace {

// The entry call running on this thread. It is per thread because renders run in parallel, and the
// suite acquire and release callbacks need it because they receive no effect_ref.
thread_local CallContext* tlsCall = nullptr;

constexpr api::ErrorCode kErrSuiteNotFound = api::kErrBadCallbackParam;

// The key for acquire and release counts, e.g. "Name v2". The version is part of it, so two
// versions of one suite are counted apart.
std::string suiteKey(const char* name, int32_t version) {
    return std::string(name) + " v" + std::to_string(version);
}

// Text the effect passed in, read within `capacity` bytes; false when not terminated.
bool boundedText(const char* text, size_t capacity, std::string* out) {
    // The terminator must lie inside the capacity: with 256 bytes the longest accepted text has
    // 255. On failure `out` is left as it was.
    const void* end = std::memchr(text, 0, capacity);
    if (!end) return false;
    out->assign(text, static_cast<const char*>(end));
    return true;
}

// Runs a callback body, turning any exception into a reported host failure.
template <typename F>
api::ErrorCode guarded(Host* host, const char* callback, F&& body) {
    // The order of the handlers matters: bad_alloc is itself a std::exception, so it has to be
    // caught before the general handler, which would record it as a host failure instead of a
    // warning.
    try {
        return body();
    } catch (const HostError& e) {
        if (host) host->failHost(e.what());
        return api::kErrOutOfMemory;
    } catch (const std::bad_alloc&) {
        if (host) host->report(Severity::Warning, std::string(callback) + ": out of memory");
        return api::kErrOutOfMemory;
    } catch (const std::exception& e) {
        if (host) host->failHost(std::string(callback) + ": " + e.what());
        return api::kErrBadCallbackParam;
    }
}

// Callbacks get no host pointer from the effect, so they look up the active host here. The result
// can be null and is checked before use.
Host* requireHost() { return Host::active(); }

// ---- Interaction callbacks --------------------------------------------------------------

api::ErrorCode checkoutParam(api::EffectRef ref, int32_t index, api::TimeValue whatTime,
                             api::TimeValue, api::TimeScale timeScale, api::ParamDef* param) {
    // Index 0 is the clip and produces a frame as a new layer; higher indexes answer the stored
    // definition and ignore the time arguments.
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    return guarded(host, "checkout_param", [&]() -> api::ErrorCode {
        CallContext* call = host->findCall(ref, "checkout_param");
        if (!call) return api::kErrBadCallbackParam;
        if (!call->instance) {
            host->report(Severity::Error, "checkout_param called during " +
                                              std::string(Host::commandName(call->command)) +
                                              ", which has no instance");
            return api::kErrBadCallbackParam;
        }
        if (!param) {
            host->report(Severity::Error, "checkout_param called without a parameter record");
            return api::kErrBadCallbackParam;
        }
        EffectInstance& instance = *call->instance;
        if (index < 0 || index >= instance.paramCount()) {
            host->report(Severity::Warning, "checkout_param of parameter " +
                                                std::to_string(index) + ", which does not exist");
            return api::kErrInvalidIndex;
        }
        // A checkout of a plain parameter is not recorded in the call, which is why checkinParam
        // accepts such a record without looking anything up.
        if (index != 0) {
            instance.paramDef(index, param);
            return api::kErrNone;
        }
        // Checked before the time base converts the time, since a time in units of scale 0 has no
        // meaning.
        if (timeScale == 0) {
            host->report(Severity::Error, "checkout_param with time scale 0");
            return api::kErrBadCallbackParam;
        }
        // This is only a warning, given once under its key; the checkout goes on and the effect
        // still gets the frame.
        const bool wide = host->effect().outFlags & api::kOutFlagWideTimeInput;
        if (!wide && whatTime != call->currentTime) {
            host->reportOnce("wide-time", Severity::Warning,
                             "the effect checks out frames at other times without declaring wide "
                             "time input");
        }

        const TimeBase& base = instance.timeBase();
        const ClipTiming& timing = instance.timing();
        const TimeBase::Position at = base.at(whatTime, timeScale);
        const Clip& clip = instance.clip();
        int64_t frame = at.frame;
        // For a clip of 100 frames, 0 to 99 are inside. A time that lands on frame 120 is outside,
        // and the configuration decides between an error, the nearest edge frame and a black
        // layer.
        const bool outside = frame < 0 || frame >= clip.frameCount();
        const HostConfig& config = host->config();
        if (outside && config.outsideFrames == OutsideFrames::Fail) return api::kErrOutOfMemory;
        if (outside && config.outsideFrames == OutsideFrames::Edge) {
            // With 100 frames, 120 becomes 99 and -3 becomes 0. `outside` stays true, so the steps
            // below still know that the request missed the clip.
            frame = std::clamp<int64_t>(frame, 0, clip.frameCount() - 1);
        }
        // Injected failures are listed by clip frame and apply to requests inside the clip only; a
        // request clamped to frame 99 does not set off a failure listed for 99.
        if (!outside && config.failures.failingCheckouts.count(int32_t(frame))) {
            host->trace("  checkout of frame " + std::to_string(frame) + " fails (injected)");
            return api::kErrOutOfMemory;
        }

        FrameRegion region;
        region.downsample = std::max(1, config.downsample);
        // The parity follows the field at the requested time, not the field being rendered, so a
        // checkout at another time can deliver the opposite field. Progressive clips and
        // whole-frame calls leave the region's parity at its default.
        if (timing.fieldOrder != FieldOrder::None && call->field != api::kFieldFrame) {
            region.fieldParity = fieldParity(timing.fieldOrder, at.field);
        }
        // An effect that did not ask for matching checkouts during global setup gets 8-bit ARGB
        // frames, even when the render itself uses another format.
        const api::PixelFormat format = host->effect().checkoutsMatchRenderFormat
                                            ? call->renderFormat
                                            : api::kPixelFormatArgb8;
        // Every pixel is written next (black or the frame).
        std::unique_ptr<LayerBuffer> layer = host->layerPool().take(
            format, region.width(clip.width()), region.height(clip.height()), LayerRole::Checkout, true);
        if (outside && config.outsideFrames == OutsideFrames::Black) {
            clearLayer(*layer);
        } else {
            frameToLayer(*clip.frame(int32_t(frame)), region, *layer);
            // For an edge request this is the clamped number, the frame whose pixels the layer
            // really holds.
            layer->clipFrame = int32_t(frame);
        }
        // Taken after the pixels are filled in and before the effect sees the layer; checkinParam
        // compares against it to detect writes. Any earlier and the host's own filling would count
        // as a change.
        if (config.checkInputs) layer->rememberContent();
        host->registerLayer(layer.get());

        // Built in a local record from the definition of parameter 0, then copied out whole, so a
        // refused or failed frame checkout leaves the effect's record untouched.
        api::ParamDef def;
        instance.paramDef(0, &def);
        def.u.ld = layer->world();
        *param = def;
        // The call owns the buffer from here on. Growing the vector moves the pointers but not the
        // buffers, so the host_ref in the effect's record still matches at check-in.
        call->checkouts.push_back(std::move(layer));
        return api::kErrNone;
    });
}

// Takes a frame back: finds its buffer among this call's checkouts, looks for forbidden writes and
// returns the buffer to the pool. A frame checked out in one call cannot be checked in through
// another.
api::ErrorCode checkinParam(api::EffectRef ref, api::ParamDef* param) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    return guarded(host, "checkin_param", [&]() -> api::ErrorCode {
        CallContext* call = host->findCall(ref, "checkin_param");
        if (!call) return api::kErrBadCallbackParam;
        if (!param) {
            host->report(Severity::Error, "checkin_param called without a parameter record");
            return api::kErrBadCallbackParam;
        }
        // Plain parameters hold no buffer, so there is nothing to give back.
        if (param->param_type != api::kParamLayer) return api::kErrNone;
        // The effect's host_ref is only compared with known buffers and never followed, so a stale
        // or invented pointer ends in the report below.
        auto it = std::find_if(call->checkouts.begin(), call->checkouts.end(),
                               [&](const auto& l) { return l.get() == param->u.ld.host_ref; });
        if (it == call->checkouts.end()) {
            host->report(Severity::Error,
                         "checkin_param of a frame that is not checked out in this call "
                         "(checked in twice?)");
            return api::kErrBadCallbackParam;
        }
        // The comparison needs the content remembered at checkout, which is taken under the same
        // setting. A write is reported, but the check-in still completes and the buffer is
        // returned.
        if (host->config().checkInputs && !(*it)->contentUnchanged()) {
            host->report(Severity::Error, "the effect wrote into a checked-out frame");
        }
        if (!(*it)->outsideIntact()) {
            host->report(Severity::Error, "the effect wrote outside a checked-out frame");
        }
        // This has to come before the move into the pool: afterwards the entry is null and get()
        // would no longer name the layer.
        host->unregisterLayer(it->get());
        host->layerPool().give(std::move(*it));
        call->checkouts.erase(it);
        // Clears the record so that a second check-in with it finds no buffer and is reported,
        // instead of matching one the pool has handed out again.
        param->u.ld = api::LayerWorld{};
        return api::kErrNone;
    });
}

// Appends one parameter to the effect's list during parameter setup. All checks work on a local
// ParamState and the list grows only at the end, so a refused definition leaves it unchanged.
api::ErrorCode addParam(api::EffectRef ref, int32_t index, api::ParamDef* def) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    return guarded(host, "add_param", [&]() -> api::ErrorCode {
        CallContext* call = host->findCall(ref, "add_param");
        if (!call) return api::kErrBadCallbackParam;
        if (call->command != api::kCmdParamsSetup) {
            host->report(Severity::Error, "add_param called outside parameter setup");
            return api::kErrBadCallbackParam;
        }
        if (!def) {
            host->report(Severity::Error, "add_param called without a definition");
            return api::kErrBadCallbackParam;
        }
        auto& params = host->mutableEffect().params;
        // Parameters are added in order, and -1 means the next position. With three entries
        // already in the list, 3 and -1 are accepted, while 2 and 4 are refused.
        if (index != -1 && index != int32_t(params.size())) {
            host->report(Severity::Error, "add_param at index " + std::to_string(index) +
                                              "; the next parameter is " +
                                              std::to_string(params.size()));
            return api::kErrInvalidIndex;
        }
        std::string name;
        if (!boundedText(def->name, api::kParamNameSize, &name)) {
            host->report(Severity::Error, "add_param: the name of parameter " +
                                              std::to_string(params.size()) +
                                              " is not terminated within 32 bytes");
            return api::kErrBadCallbackParam;
        }
        ParamState state;
        state.def = *def;
        // The id is kept in its own field, which the duplicate check below reads; the stored
        // definition starts without change flags.
        state.id = def->uu.id;
        state.def.uu.change_flags = 0;
        switch (def->param_type) {
        case api::kParamFloatSlider: {
            api::FloatSliderDef& fs = state.def.u.fs_d;
            // The comparisons are negated so that a NaN limit or default is refused too, since
            // comparing with NaN yields false. With a valid range of 0..200 a default of 250 is
            // refused. The slider range only has to be ordered; it is not compared with the valid
            // range.
            if (!(fs.valid_min <= fs.valid_max) || !(fs.slider_min <= fs.slider_max) ||
                !(fs.default_value >= fs.valid_min && fs.default_value <= fs.valid_max)) {
                host->report(Severity::Error, "add_param: float slider \"" + name +
                                                  "\" has a default outside its valid range");
                return api::kErrBadCallbackParam;
            }
            // The starting value is the default, whatever value the effect put into the record.
            fs.value = fs.default_value;
            break;
        }
        case api::kParamButton:
            if (!def->u.button_d.label ||
                !boundedText(def->u.button_d.label, 256, &state.label)) {
                host->report(Severity::Error, "add_param: button \"" + name +
                                                  "\" has no terminated label");
                return api::kErrBadCallbackParam;
            }
            // The text now lives in state.label. The stored definition drops the pointer because
            // it refers to the effect's memory, which may not outlive this call.
            state.def.u.button_d.label = nullptr;
            break;
        default:
            host->report(Severity::Error, "add_param: parameter \"" + name + "\" has type " +
                                              std::to_string(def->param_type) +
                                              ", which this host does not offer");
            return api::kErrUnrecognizedParamType;
        }
        // Starts at 1 because entry 0 is the clip's layer. A repeated id is only a warning, and
        // the parameter is still added.
        for (size_t i = 1; i < params.size(); ++i) {
            if (params[i].id == state.id) {
                host->report(Severity::Warning, "add_param: two parameters have id " +
                                                    std::to_string(state.id));
            }
        }
        params.push_back(std::move(state));
        return api::kErrNone;
    });
}

// ---- Utility callbacks ------------------------------------------------------------------

api::ErrorCode copyLayer(api::EffectRef ref, const api::LayerWorld* src, api::LayerWorld* dst,
                         const api::Rect* srcRect, const api::Rect* dstRect) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    return guarded(host, "copy", [&]() -> api::ErrorCode {
        CallContext* call = host->findCall(ref, "copy");
        if (!call) return api::kErrBadCallbackParam;
        // Both layers are looked up before either result is tested, so a call with two bad layers
        // gets a lookup for each.
        LayerBuffer* from = host->findLayer(src, "copy");
        LayerBuffer* to = host->findLayer(dst, "copy");
        if (!from || !to) return api::kErrBadCallbackParam;
        // The input and checked-out frames are read-only to the effect; only the output layer may
        // be a destination.
        if (to->role() != LayerRole::Output) {
            host->report(Severity::Error, "copy into a layer the effect may not write");
            return api::kErrBadCallbackParam;
        }
        if (from->format() != to->format()) {
            host->report(Severity::Error, "copy between layers of different pixel formats");
            return api::kErrBadCallbackParam;
        }
        // A null rectangle stands for the whole layer.
        const api::Rect s = srcRect ? *srcRect : api::Rect{0, 0, from->width(), from->height()};
        const api::Rect d = dstRect ? *dstRect : api::Rect{0, 0, to->width(), to->height()};
        const int32_t sx = std::max(0, s.left), sy = std::max(0, s.top);
        const int32_t dx = std::max(0, d.left), dy = std::max(0, d.top);
        const int32_t w = std::min({s.right, from->width()}) - sx;
        const int32_t h = std::min({s.bottom, from->height()}) - sy;
        // The copy does not scale; it takes the size that fits both sides. A source width of 100
        // copied to x = 10 of an 80-pixel layer, with the rectangle ending at 200, gives min(100,
        // 190, 70) = 70 pixels per row.
        const int32_t cw = std::min({w, d.right - dx, to->width() - dx});
        const int32_t ch = std::min({h, d.bottom - dy, to->height() - dy});
        // Rectangles that leave nothing to copy are not an error, and the destination stays as it
        // is.
        if (cw <= 0 || ch <= 0) return api::kErrNone;
        const size_t bpp = size_t(api::bytesPerPixel(from->format()));
        for (int32_t y = 0; y < ch; ++y) {
            // Source and destination may be the same output layer, so bytes within a row can
            // overlap; memcpy would not allow that.
            std::memmove(to->row(dy + y) + size_t(dx) * bpp, from->row(sy + y) + size_t(sx) * bpp,
                         size_t(cw) * bpp);
        }
        return api::kErrNone;
    });
}

api::Handle newHandle(uint64_t size) {
    Host* host = requireHost();
    if (!host) return nullptr;
    // The request takes its number before the size check, so one refused as too large counts
    // towards injected failures as well.
    const uint64_t n = host->nextHandleCall();
    if (host->config().failures.handleAllocations.fails(n)) {
        host->trace("  handle allocation " + std::to_string(n) + " fails (injected)");
        return nullptr;
    }
    if (size > HandleTable::kMaxHandleSize) {
        host->report(Severity::Warning, "host_new_handle of " + std::to_string(size) +
                                            " bytes refused (more than 2 GiB)");
        return nullptr;
    }
    return host->handles().create(size);
}

// Turns the handle table's answer into a report. Unknown and disposed handles are errors, while an
// unlock without a lock is only a warning.
void reportHandleStatus(Host* host, HandleTable::Status status, const char* callback) {
    switch (status) {
    case HandleTable::Status::Ok: break;
    case HandleTable::Status::Unknown:
        host->report(Severity::Error, std::string(callback) + " of a handle the host did not hand out");
        break;
    case HandleTable::Status::Disposed:
        host->report(Severity::Error, std::string(callback) + " of a handle that was disposed");
        break;
    case HandleTable::Status::NotLocked:
        host->report(Severity::Warning, std::string(callback) + " of a handle that is not locked");
        break;
    }
}

void* lockHandle(api::Handle h) {
    Host* host = requireHost();
    if (!host) return nullptr;
    // Starts as null, which is what the effect receives when the table fills in no address.
    void* bytes = nullptr;
    reportHandleStatus(host, host->handles().lock(h, &bytes), "host_lock_handle");
    return bytes;
}

void unlockHandle(api::Handle h) {
    Host* host = requireHost();
    if (!host) return;
    reportHandleStatus(host, host->handles().unlock(h), "host_unlock_handle");
}

void disposeHandle(api::Handle h) {
    Host* host = requireHost();
    // Disposing a null handle does nothing and is not reported, unlike locking or measuring one,
    // which goes to the table.
    if (!host || !h) return;
    reportHandleStatus(host, host->handles().dispose(h), "host_dispose_handle");
}

uint64_t handleSize(api::Handle h) {
    Host* host = requireHost();
    if (!host) return 0;
    // Remains 0 if the table refuses the handle and writes no size.
    uint64_t size = 0;
    reportHandleStatus(host, host->handles().size(h, &size), "host_get_handle_size");
    return size;
}

int32_t ansiSprintf(char* buffer, size_t capacity, const char* format, ...) {
    if (!buffer || capacity == 0) return 0;
    if (!format) {
        buffer[0] = 0;
        return 0;
    }
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, capacity, format, args);
    va_end(args);
    // After a formatting error the buffer's content is not dependable, so it is made an empty
    // string.
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    // vsnprintf answers the length the full text would have had. With capacity 8 and a text of 10
    // characters it gives 10, but 7 are stored before the terminator, so 7 is returned.
    return int32_t(std::min(size_t(n), capacity - 1));
}

int32_t ansiStrcpy(char* buffer, size_t capacity, const char* source) {
    if (!buffer || capacity == 0) return 0;
    // Reads no further than capacity - 1 bytes, which leaves room for the terminator: "abcdef"
    // with capacity 4 is stored as "abc" and answers 3. A null source gives an empty string.
    const size_t n = source ? strnlen(source, capacity - 1) : 0;
    if (n) std::memmove(buffer, source, n);
    buffer[n] = 0;
    return int32_t(n);
}

// ---- Basic suite ------------------------------------------------------------------------

api::ErrorCode clearSupportedPixelFormats(api::EffectRef ref);
// Declared ahead because the suite tables below take these addresses, while the definitions follow
// further down.
api::ErrorCode addSupportedPixelFormat(api::EffectRef ref, api::PixelFormat format);
api::ErrorCode getPixelFormat(const api::LayerWorld* world, api::PixelFormat* format);
api::ErrorCode getFilterInstanceId(api::EffectRef ref, api::FilterInstanceId* id);
api::ErrorCode wantsMatchingCheckouts(api::EffectRef ref);
api::ErrorCode updateParamUi(api::EffectRef ref, int32_t index, const api::ParamDef* def);
api::ErrorCode getAppInfo(int32_t selector, void* info);

// The entries of this table and the next ones are matched to the suite's function pointers by
// position, so their order must follow the suite's declaration.
const api::PixelFormatSuite1 kPixelFormatSuite = {clearSupportedPixelFormats,
                                                  addSupportedPixelFormat, getPixelFormat};
const api::UtilitySuite4 kUtilitySuite = {getFilterInstanceId, wantsMatchingCheckouts};
const api::ParamUtilsSuite2 kParamUtilsSuite = {updateParamUi};
const api::AppInfoSuite1 kAppInfoSuite = {getAppInfo};

struct OfferedSuite {
    const char* name;
    int32_t version;
    const void* table;
};
// A suite is found by exact name and version, so offering another version takes a row of its own.
const OfferedSuite kOfferedSuites[] = {
    {api::kPixelFormatSuiteName, api::kPixelFormatSuiteVersion, &kPixelFormatSuite},
    {api::kUtilitySuiteName, api::kUtilitySuiteVersion, &kUtilitySuite},
    {api::kParamUtilsSuiteName, api::kParamUtilsSuiteVersion, &kParamUtilsSuite},
    {api::kAppInfoSuiteName, api::kAppInfoSuiteVersion, &kAppInfoSuite},
};

api::ErrorCode acquireSuite(const char* name, int32_t version, const void** suite) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    return guarded(host, "AcquireSuite", [&]() -> api::ErrorCode {
        if (!name || !suite) {
            host->report(Severity::Error, "AcquireSuite called without a name or result pointer");
            return api::kErrBadCallbackParam;
        }
        std::string text;
        if (!boundedText(name, 256, &text)) {
            host->report(Severity::Error, "AcquireSuite with a name longer than 255 bytes");
            return api::kErrBadCallbackParam;
        }
        // Tested ahead of the table, so a suite this host does offer can be made to look absent.
        if (host->config().failures.missingSuites.count(text)) {
            host->trace("  suite \"" + text + "\" is missing (injected)");
            return kErrSuiteNotFound;
        }
        for (const OfferedSuite& offered : kOfferedSuites) {
            if (text == offered.name && version == offered.version) {
                *suite = offered.table;
                const std::string key = suiteKey(offered.name, version);
                // Two counts are kept: the host's, which releaseSuite checks against, and the
                // balance of the current call. Outside an entry call only the host's changes.
                host->suiteAcquired(key);
                if (CallContext* call = tlsCall) ++call->suites[key];
                return api::kErrNone;
            }
        }
        // Reported once per name and version, so an effect that asks again on each frame does not
        // fill the log. The result pointer is not written.
        host->reportOnce("suite:" + suiteKey(text.c_str(), version), Severity::Note,
                         "the effect asked for suite \"" + text + "\" version " +
                             std::to_string(version) + ", which this host does not offer");
        return kErrSuiteNotFound;
    });
}

api::ErrorCode releaseSuite(const char* name, int32_t version) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    return guarded(host, "ReleaseSuite", [&]() -> api::ErrorCode {
        std::string text;
        if (!name || !boundedText(name, 256, &text)) {
            host->report(Severity::Error, "ReleaseSuite called without a terminated name");
            return api::kErrBadCallbackParam;
        }
        const std::string key = suiteKey(text.c_str(), version);
        // The host's count decides whether a release is valid, so a suite acquired in one call may
        // be released in a later one.
        if (!host->suiteReleased(key)) {
            host->report(Severity::Error, "ReleaseSuite of \"" + key + "\", which is not acquired");
            return kErrSuiteNotFound;
        }
        // The balance can go below zero: releasing a suite that an earlier call acquired leaves -1
        // here.
        if (CallContext* call = tlsCall) --call->suites[key];
        // The injected failure comes after both counts have dropped, so the effect sees an error
        // although the suite counts as released.
        if (host->config().failures.failingReleases.count(text)) {
            host->trace("  release of suite \"" + text + "\" fails (injected)");
            return api::kErrBadCallbackParam;
        }
        return api::kErrNone;
    });
}

api::ErrorCode allocateBlock(size_t size, void** block) {
    Host* host = requireHost();
    if (!block) {
        if (host) host->report(Severity::Error, "AllocateBlock called without a result pointer");
        return api::kErrBadCallbackParam;
    }
    // A host is needed only for numbering and injected failures. The block table belongs to the
    // process, so allocation also works while no host is active.
    if (host) {
        const uint64_t n = host->nextBlockCall();
        if (host->config().failures.blockAllocations.fails(n)) {
            host->trace("  block allocation " + std::to_string(n) + " fails (injected)");
            return api::kErrOutOfMemory;
        }
    }
    void* p = BlockTable::process().allocate(size);
    // The result pointer is written only on success.
    if (!p) return api::kErrOutOfMemory;
    *block = p;
    return api::kErrNone;
}

api::ErrorCode freeBlock(void* block) {
    // Freeing null succeeds without a report, as with the C library's free.
    if (!block) return api::kErrNone;
    if (!BlockTable::process().free(block)) {
        // The block table works without a host, so an unknown block is refused even when there is
        // nobody to report it to.
        if (Host* host = requireHost()) {
            host->report(Severity::Error, "FreeBlock of a block the host did not hand out");
        }
        return api::kErrBadCallbackParam;
    }
    return api::kErrNone;
}

// ---- Named suites -----------------------------------------------------------------------

CallContext* globalSetupCall(Host* host, api::EffectRef ref, const char* callback) {
    // Shared check for callbacks that change what the effect declares about itself. Null means
    // either that findCall did not accept the reference or that the command is not global setup.
    CallContext* call = host->findCall(ref, callback);
    if (call && call->command != api::kCmdGlobalSetup) {
        host->report(Severity::Error, std::string(callback) + " called outside global setup");
        return nullptr;
    }
    return call;
}

api::ErrorCode clearSupportedPixelFormats(api::EffectRef ref) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    if (!globalSetupCall(host, ref, "ClearSupportedPixelFormats")) return api::kErrBadCallbackParam;
    // Drops whatever was declared before, so an effect has to clear first and add its formats
    // afterwards.
    host->mutableEffect().pixelFormats.clear();
    return api::kErrNone;
}

api::ErrorCode addSupportedPixelFormat(api::EffectRef ref, api::PixelFormat format) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    if (!globalSetupCall(host, ref, "AddSupportedPixelFormat")) return api::kErrBadCallbackParam;
    // A size of 0 bytes per pixel marks a format the host does not know.
    if (api::bytesPerPixel(format) == 0) {
        char text[80];
        std::snprintf(text, sizeof text, "AddSupportedPixelFormat of unknown format 0x%08X", format);
        host->report(Severity::Warning, text);
        return api::kErrBadCallbackParam;
    }
    auto& formats = host->mutableEffect().pixelFormats;
    // A format added twice is listed once, at its first position, and the second call still
    // succeeds.
    if (std::find(formats.begin(), formats.end(), format) == formats.end()) formats.push_back(format);
    return api::kErrNone;
}

api::ErrorCode getPixelFormat(const api::LayerWorld* world, api::PixelFormat* format) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    if (!format) {
        host->report(Severity::Error, "GetPixelFormat called without a result pointer");
        return api::kErrBadCallbackParam;
    }
    // Only the layer is needed here, not an effect_ref, so the format comes from the host's own
    // buffer rather than from the effect's record.
    LayerBuffer* layer = host->findLayer(world, "GetPixelFormat");
    if (!layer) return api::kErrBadCallbackParam;
    *format = layer->format();
    return api::kErrNone;
}

api::ErrorCode getFilterInstanceId(api::EffectRef ref, api::FilterInstanceId* id) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    CallContext* call = host->findCall(ref, "GetFilterInstanceID");
    if (!call) return api::kErrBadCallbackParam;
    if (!id) {
        host->report(Severity::Error, "GetFilterInstanceID called without a result pointer");
        return api::kErrBadCallbackParam;
    }
    // Some commands, such as global setup, concern the effect as a whole and have no instance
    // whose id could be answered.
    if (!call->instance) {
        host->report(Severity::Warning, std::string("GetFilterInstanceID during ") +
                                            Host::commandName(call->command) +
                                            ", which has no instance");
        return api::kErrBadCallbackParam;
    }
    *id = call->instance->id();
    return api::kErrNone;
}

api::ErrorCode wantsMatchingCheckouts(api::EffectRef ref) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    if (!globalSetupCall(host, ref, "EffectWantsCheckedOutFramesToMatchRenderPixelFormat")) {
        return api::kErrBadCallbackParam;
    }
    // checkoutParam reads this when it chooses the format of a checked-out frame. No callback here
    // sets it back.
    host->mutableEffect().checkoutsMatchRenderFormat = true;
    return api::kErrNone;
}

api::ErrorCode updateParamUi(api::EffectRef ref, int32_t index, const api::ParamDef* def) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    return guarded(host, "UpdateParamUI", [&]() -> api::ErrorCode {
        CallContext* call = host->findCall(ref, "UpdateParamUI");
        if (!call) return api::kErrBadCallbackParam;
        // Interface changes are accepted during three commands only: a changed parameter, an
        // interface update and the dialog. In particular, render threads cannot make them.
        if (!call->instance || (call->command != api::kCmdUserChangedParam &&
                                call->command != api::kCmdUpdateParamsUi &&
                                call->command != api::kCmdDoDialog)) {
            host->report(Severity::Error, std::string("UpdateParamUI called during ") +
                                              Host::commandName(call->command));
            return api::kErrBadCallbackParam;
        }
        EffectInstance& instance = *call->instance;
        // Starts at 1, unlike checkoutParam, because parameter 0 is the clip and has no control to
        // update.
        if (index < 1 || index >= instance.paramCount()) {
            host->report(Severity::Error, "UpdateParamUI of parameter " + std::to_string(index) +
                                              ", which does not exist");
            return api::kErrInvalidIndex;
        }
        if (!def) {
            host->report(Severity::Error, "UpdateParamUI called without a definition");
            return api::kErrBadCallbackParam;
        }
        api::ParamDef current;
        instance.paramDef(index, &current);
        std::string name;
        // An update may change how a parameter looks but not its type, so the record is compared
        // with the current definition first.
        if (def->param_type != current.param_type) {
            host->report(Severity::Error, "UpdateParamUI of parameter " + std::to_string(index) +
                                              " with another parameter type");
            return api::kErrBadCallbackParam;
        }
        // The copied name and label serve only as a check; applyUiUpdate receives the definition
        // itself, so its texts must be known to be terminated before that call.
        if (!boundedText(def->name, api::kParamNameSize, &name)) {
            host->report(Severity::Error, "UpdateParamUI: the name of parameter " +
                                              std::to_string(index) +
                                              " is not terminated within 32 bytes");
            return api::kErrBadCallbackParam;
        }
        std::string label;
        // A button without a label pointer passes here, whereas addParam insists on one.
        if (def->param_type == api::kParamButton && def->u.button_d.label &&
            !boundedText(def->u.button_d.label, 256, &label)) {
            host->report(Severity::Error, "UpdateParamUI: a button label is not terminated");
            return api::kErrBadCallbackParam;
        }
        instance.applyUiUpdate(call->command, index, *def);
        return api::kErrNone;
    });
}

api::ErrorCode getAppInfo(int32_t selector, void* info) {
    Host* host = requireHost();
    if (!host) return api::kErrInvalidCallback;
    if (!info) {
        host->report(Severity::Error, "GetAppInfo called without a result pointer");
        return api::kErrBadCallbackParam;
    }
    switch (selector) {
    case api::kAppInfoAppCode: {
        // The effect's pointer is untyped and its alignment unknown, so the four bytes are copied
        // rather than assigned. The effect must provide room for them.
        const uint32_t code = host->config().identity.appCode;
        std::memcpy(info, &code, sizeof code);
        return api::kErrNone;
    }
    case api::kAppInfoVersion: {
        const int32_t version = host->config().identity.appVersion;
        std::memcpy(info, &version, sizeof version);
        return api::kErrNone;
    }
    default:
        // An unknown selector gets an error code without a report, and the effect's memory is not
        // written.
        return api::kErrBadCallbackParam;
    }
}

// Filled by position like the suite tables, so a callback added to the interface must be added
// here at the same place.
const api::InteractCallbacks kInteract = {checkoutParam, checkinParam, addParam};
const api::UtilCallbacks kUtils = {copyLayer,  newHandle,   lockHandle, unlockHandle,
                                   disposeHandle, handleSize, ansiSprintf, ansiStrcpy};
const api::BasicSuite kBasicSuite = {acquireSuite, releaseSuite, allocateBlock, freeBlock};

}  // namespace

CallContext* currentCall() { return tlsCall; }
// Stores the bare pointer for this thread without owning it; the context must stay alive until the
// pointer is replaced or set to null.
void setCurrentCall(CallContext* call) { tlsCall = call; }

const api::InteractCallbacks& interactCallbacks() { return kInteract; }
const api::UtilCallbacks& utilCallbacks() { return kUtils; }
const api::BasicSuite& basicSuite() { return kBasicSuite; }

}  // namespace brelka::standin
