// The host's effect plug-in interface as this code base sees it: the entry function, the
// command selectors, the records the host passes on every call, parameter definitions,
// layers ("worlds") and the callbacks the host offers. The stand-in host (tools/host) and
// the effect module are both built against this header, so the layout only has to agree
// between the two; sizes that stored data or the effect rely on are checked below.
//
// Conventions every host function follows: it answers an error code (0 success), writes
// its outputs only on success, and never keeps a pointer the effect passed in beyond the
// call. Everything the host hands out stays valid until the call that releases it
// (checkin_param, host_dispose_handle, the end of the entry call for the parameter array and
// layers).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::hostapi {

// Four-character codes are read in letter order as a big-endian 32-bit value:
// fourCC("PrMr") == 0x50724D72.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// ---- Error codes ---------------------------------------------------------------------

using ErrorCode = int32_t;

enum : ErrorCode {
    kErrNone = 0,
    kErrOutOfMemory = 4,
    kErrInternalStructDamaged = 512,  // no or damaged sequence data, unknown instance, no handle
    kErrInvalidIndex = 513,           // parameter index out of range
    kErrUnrecognizedParamType = 514,  // a parameter or layer the effect cannot handle
    kErrInvalidCallback = 515,        // wrong host, host too old, callback not offered
    kErrBadCallbackParam = 516,       // a callback or suite refused its arguments
};

// ---- Command selectors ---------------------------------------------------------------

enum Command : int32_t {
    kCmdAbout = 0,
    kCmdGlobalSetup = 1,
    kCmdGlobalSetdown = 3,
    kCmdParamsSetup = 4,
    kCmdSequenceSetup = 5,
    kCmdSequenceResetup = 6,
    kCmdSequenceFlatten = 7,
    kCmdSequenceSetdown = 8,
    kCmdDoDialog = 9,
    kCmdRender = 11,
    kCmdUserChangedParam = 13,
    kCmdUpdateParamsUi = 14,
    kCmdGetFlattenedSequenceData = 28,
};

// ---- Out flags (out_flags, set at global setup; per-call requests on other commands) ----

enum : int32_t {
    kOutFlagWideTimeInput = 1 << 1,                 // checks out frames at other times
    kOutFlagSequenceDataNeedsFlattening = 1 << 4,   // host must flatten before saving
    kOutFlagIDoDialog = 1 << 5,                     // the effect has a dialog command
    kOutFlagDisplayErrorMessage = 1 << 8,           // per call: show return_msg
    kOutFlagForceRerender = 1 << 22,                // per call: render the current frame again
    kOutFlagDeepColorAware = 1 << 25,               // handles 16-bit layers
    kOutFlagSendUpdateParamsUi = 1 << 26,           // wants the update-params-UI command
};

enum : int32_t {
    kOutFlag2ParamGroupStartCollapsed = 1 << 3,
    kOutFlag2FloatColorAware = 1 << 12,              // handles float layers
    kOutFlag2AutomaticWideTimeInput = 1 << 17,
    kOutFlag2SupportsGetFlattenedSequenceData = 1 << 23,
};

// ---- Basic value types ---------------------------------------------------------------

// Times are counts of 1 / time_scale seconds.
using TimeValue = int32_t;
using TimeScale = uint32_t;

// Opaque host objects. A Handle is relocatable memory: lock it to reach its bytes.
struct HandleRecord;
using Handle = HandleRecord*;
// Identifies the effect call the host is serving; passed back to every callback.
struct EffectCall;
using EffectRef = EffectCall*;

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

enum Field : int32_t {
    kFieldFrame = 0,  // progressive: the whole frame
    kFieldUpper = 1,  // rows 0, 2, 4, ...
    kFieldLower = 2,  // rows 1, 3, 5, ...
};

// A pixel format code; the layouts are listed in suites.h.
using PixelFormat = uint32_t;

// A layer: interleaved four-channel pixels, rows `rowbytes` apart starting at `data`. The
// pixel format is asked for through the pixel-format suite; `host_ref` identifies the layer
// to the host and must be passed back unchanged.
struct LayerWorld {
    int32_t world_flags = 0;
    int32_t rowbytes = 0;
    void* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    Rect extent_hint;
    void* host_ref = nullptr;
};

// ---- Parameters ----------------------------------------------------------------------

enum ParamType : int32_t {
    kParamLayer = 0,
    kParamFloatSlider = 10,
    kParamButton = 15,
};

enum : int32_t {
    kParamFlagSupervise = 1 << 6,  // changes are sent to the effect (user-changed-param)
};

enum : int32_t {
    kUiFlagNoEcwUi = 1 << 3,     // not shown in the effect controls
    kUiFlagDisabled = 1 << 5,    // shown greyed out
    kUiFlagInvisible = 1 << 9,   // not shown at all
};

enum : int32_t {
    kChangeFlagChangedValue = 1 << 0,  // the effect changed the value during the call
};

struct FloatSliderDef {
    double value = 0;
    double valid_min = 0;
    double valid_max = 0;
    double slider_min = 0;
    double slider_max = 0;
    double default_value = 0;
    int16_t precision = 0;
    int16_t display_flags = 0;
    int32_t slider_flags = 0;
};

struct ButtonDef {
    int32_t button_flags = 0;
    const char* label = nullptr;  // the text on the button; copied by add_param
};

inline constexpr size_t kParamNameSize = 32;

// One parameter: its definition at add_param, its current value and interface state in every
// command's parameter array. `id` is set when the parameter is added; `change_flags` is
// cleared by the host before each command and set by the effect when it changes the value.
struct ParamDef {
    union {
        int32_t id;
        int32_t change_flags;
    } uu = {0};
    int32_t ui_flags = 0;
    int32_t param_type = 0;
    char name[kParamNameSize] = {};
    int32_t flags = 0;
    int32_t reserved = 0;
    union Value {
        FloatSliderDef fs_d;
        ButtonDef button_d;
        LayerWorld ld;
        unsigned char bytes[120];
        Value() : bytes{} {}
    } u;
};

// ---- Callbacks -----------------------------------------------------------------------

struct InteractCallbacks {
    // A parameter's value at `what_time` (in 1 / time_scale seconds). For the input layer
    // (index 0) the host fills param->u.ld with the frame at that time; it stays valid until
    // checkin_param.
    ErrorCode (*checkout_param)(EffectRef effect_ref, int32_t index, TimeValue what_time,
                                TimeValue time_step, TimeScale time_scale, ParamDef* param);
    ErrorCode (*checkin_param)(EffectRef effect_ref, ParamDef* param);
    // Parameter setup only: appends `def` (index -1, or the next index).
    ErrorCode (*add_param)(EffectRef effect_ref, int32_t index, ParamDef* def);
};

struct UtilCallbacks {
    // Copies src to dst (both layers of this call, same pixel format); null rectangles mean
    // the whole layer; the copied area is clipped to both layers.
    ErrorCode (*copy)(EffectRef effect_ref, const LayerWorld* src, LayerWorld* dst,
                      const Rect* src_rect, const Rect* dst_rect);

    // Handles: null when the allocation fails. Lock answers the bytes (null for a handle the
    // host does not know); locks nest and each lock needs its unlock.
    Handle (*host_new_handle)(uint64_t size);
    void* (*host_lock_handle)(Handle handle);
    void (*host_unlock_handle)(Handle handle);
    void (*host_dispose_handle)(Handle handle);
    // The size of a handle's bytes; 0 for a handle the host does not know.
    uint64_t (*host_get_handle_size)(Handle handle);

    // Text helpers that never write past `capacity` bytes and always terminate the result
    // (when capacity > 0). They answer the length written, without the terminator.
    int32_t (*ansi_sprintf)(char* buffer, size_t capacity, const char* format, ...);
    int32_t (*ansi_strcpy)(char* buffer, size_t capacity, const char* source);
};

struct BasicSuite;

// ---- The records of every call -------------------------------------------------------

struct InData {
    InteractCallbacks inter{};
    const UtilCallbacks* utils = nullptr;
    EffectRef effect_ref = nullptr;
    uint32_t appl_id = 0;            // the host application's four-character code
    int32_t num_params = 0;
    TimeValue current_time = 0;
    TimeValue time_step = 0;         // one frame, or one field when `field` is not 0
    TimeValue total_time = 0;        // the clip's duration
    TimeScale time_scale = 0;
    int32_t field = kFieldFrame;
    int32_t width = 0;               // the clip's full frame size
    int32_t height = 0;
    Handle sequence_data = nullptr;  // the instance's data (instance commands only)
    const BasicSuite* pica_basicP = nullptr;
};

inline constexpr size_t kReturnMessageSize = 256;

struct OutData {
    uint32_t my_version = 0;
    int32_t num_params = 0;
    Handle sequence_data = nullptr;
    int32_t out_flags = 0;
    char return_msg[kReturnMessageSize] = {};
    int32_t out_flags2 = 0;
};

// The extra record of the user-changed-param command.
struct UserChangedParamExtra {
    int32_t param_index = 0;
};

// The module's one exported function.
using EntryPointFunction = ErrorCode (*)(int32_t command, InData* in_data, OutData* out_data,
                                         ParamDef* params[], LayerWorld* output, void* extra);
inline constexpr const char* kEntryPointName = "EntryPointFunc";

// Packs a version the way the host reads my_version.
constexpr uint32_t packVersion(uint32_t major, uint32_t minor, uint32_t bug, uint32_t stage,
                               uint32_t build) {
    return ((major & 0x7F) << 19) | ((minor & 0x0F) << 15) | ((bug & 0x0F) << 11) |
           ((stage & 0x03) << 9) | (build & 0x1FF);
}

static_assert(sizeof(ParamDef) == 176, "the parameter definition is 176 bytes");
static_assert(sizeof(OutData::return_msg) == 256);
static_assert(fourCC("PrMr") == 0x50724D72);

}  // namespace platform::hostapi
