// The host's function suites: the basic suite reached through in_data->pica_basicP, which
// hands out the named suites below and the host's block allocator. A suite is acquired by
// name and version around each use and released afterwards; every acquire that succeeded
// needs its release.
#pragma once

#include "platform/hostapi/effect_api.h"

namespace platform::hostapi {

// ---- Basic suite ---------------------------------------------------------------------

struct BasicSuite {
    // Fills *suite with the suite's function table; non-zero when the host does not offer
    // that suite in that version (then *suite is left alone).
    ErrorCode (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    // Non-zero when the suite was not acquired.
    ErrorCode (*ReleaseSuite)(const char* name, int32_t version);
    // Host memory for the effect's own buffers; non-zero (and *block untouched) on failure.
    ErrorCode (*AllocateBlock)(size_t size, void** block);
    // Non-zero for a block the host did not hand out (nothing is freed then).
    ErrorCode (*FreeBlock)(void* block);
};

// ---- Pixel formats -------------------------------------------------------------------

// Four channels per pixel in memory order alpha, red, green, blue.
enum : PixelFormat {
    // 8 bits per channel, 0..255; bytes "argb" in memory.
    kPixelFormatArgb8 = 0x62677261,
    // 32-bit float per channel, 0..1 nominal (values outside are legal); bytes "ARgb".
    kPixelFormatArgbFloat = 0x62675241,
    // 16 bits per channel, 0..32768. The host's deep format; offered only to effects that
    // register it.
    kPixelFormatArgb16 = 0x36316762,
};

// Bytes per pixel of a known format; 0 for any other code.
constexpr int32_t bytesPerPixel(PixelFormat format) {
    switch (format) {
    case kPixelFormatArgb8: return 4;
    case kPixelFormatArgb16: return 8;
    case kPixelFormatArgbFloat: return 16;
    default: return 0;
    }
}

// ---- Named suites --------------------------------------------------------------------

inline constexpr const char* kPixelFormatSuiteName = "PF Pixel Format Suite";
inline constexpr int32_t kPixelFormatSuiteVersion = 1;

struct PixelFormatSuite1 {
    // Global setup: the formats the effect renders in, in order of preference.
    ErrorCode (*ClearSupportedPixelFormats)(EffectRef effect_ref);
    ErrorCode (*AddSupportedPixelFormat)(EffectRef effect_ref, PixelFormat format);
    // The format of a layer the host handed out in this call.
    ErrorCode (*GetPixelFormat)(const LayerWorld* world, PixelFormat* format);
};

inline constexpr const char* kUtilitySuiteName = "PF Utility Suite";
inline constexpr int32_t kUtilitySuiteVersion = 4;

using FilterInstanceId = int32_t;

struct UtilitySuite4 {
    // The host's id of the effect instance of an instance command (sequence commands,
    // render, parameter and dialog commands); kErrBadCallbackParam on global commands.
    ErrorCode (*GetFilterInstanceID)(EffectRef effect_ref, FilterInstanceId* id);
    // Global setup: checked-out frames come in the render's pixel format instead of the
    // host's 8-bit default.
    ErrorCode (*EffectWantsCheckedOutFramesToMatchRenderPixelFormat)(EffectRef effect_ref);
};

inline constexpr const char* kParamUtilsSuiteName = "PF Param Utils Suite";
inline constexpr int32_t kParamUtilsSuiteVersion = 2;

struct ParamUtilsSuite2 {
    // User-changed-param, update-params-UI and dialog commands: shows `def`'s name, button
    // label and ui_flags for parameter `index` (1 .. num_params - 1). The value is not
    // changed through this call.
    ErrorCode (*UpdateParamUI)(EffectRef effect_ref, int32_t index, const ParamDef* def);
};

inline constexpr const char* kAppInfoSuiteName = "MediaCore App Info Suite";
inline constexpr int32_t kAppInfoSuiteVersion = 1;

enum AppInfoSelector : int32_t {
    kAppInfoAppCode = 0,  // uint32_t four-character code: "PPro", "AME ", "PrEl"
    kAppInfoVersion = 1,  // int32_t major version
};

struct AppInfoSuite1 {
    // Writes the asked-for value (4 bytes) to *info; non-zero for an unknown selector.
    ErrorCode (*GetAppInfo)(int32_t selector, void* info);
};

// The application id the host puts into every in_data, and the application codes the
// app-info suite answers: the editor, the encoder and the home editor.
inline constexpr uint32_t kApplIdVideoHost = fourCC("PrMr");
inline constexpr uint32_t kAppCodeEditor = fourCC("PPro");
inline constexpr uint32_t kAppCodeEncoder = fourCC("AME ");
inline constexpr uint32_t kAppCodeHomeEditor = fourCC("PrEl");

}  // namespace platform::hostapi
