#include "engine/gpu/opencl/opencl_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brelka {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at text[at...]; moves `at` past it. Large values saturate.
bool readNumber(std::string_view text, size_t& at, int32_t& value) {
    if (at >= text.size() || !isDigit(text[at])) return false;
    int64_t number = 0;
    while (at < text.size() && isDigit(text[at])) {
        number = std::min<int64_t>(number * 10 + (text[at] - '0'), INT32_MAX);
        ++at;
    }
    value = static_cast<int32_t>(number);
    return true;
}

int32_t monthNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (size_t i = 0; i < kMonths.size(); ++i) {
        if (name == kMonths[i]) return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

int32_t tokenNumber(std::string_view token) {
    size_t at = 0;
    int32_t value = 0;
    return readNumber(token, at, value) ? value : 0;
}

// The date and time of a trailing "(Mon DD YYYY HH:MM:SS)" group.
void readBuildStamp(std::string_view text, OpenCLVersion& result) {
    if (text.empty() || text.back() != ')') return;
    const size_t open = text.rfind('(');
    if (open == std::string_view::npos) return;
    const std::string_view group = text.substr(open + 1);
    std::array<std::string_view, 6> tokens;
    size_t count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= group.size(); ++i) {
        const bool separator = i == group.size() || group[i] == ' ' || group[i] == ')' ||
                               group[i] == ':';
        if (!separator) continue;
        if (i > start) {
            if (count == tokens.size()) return;  // more than six tokens
            tokens[count++] = group.substr(start, i - start);
        }
        start = i + 1;
    }
    if (count != tokens.size()) return;
    // Out-of-range fields saturate instead of overflowing.
    const auto combine = [](int64_t high, int64_t middle, int64_t low) {
        return static_cast<int32_t>(std::min<int64_t>(high * 10000 + middle * 100 + low, INT32_MAX));
    };
    result.date = combine(tokenNumber(tokens[2]), monthNumber(tokens[0]), tokenNumber(tokens[1]));
    result.time = combine(tokenNumber(tokens[3]), tokenNumber(tokens[4]), tokenNumber(tokens[5]));
}

constexpr const char* kErrorNames[] = {
    "CL_SUCCESS",                                 // 0
    "CL_DEVICE_NOT_FOUND",                        // -1
    "CL_DEVICE_NOT_AVAILABLE",                    // -2
    "CL_COMPILER_NOT_AVAILABLE",                  // -3
    "CL_MEM_OBJECT_ALLOCATION_FAILURE",           // -4
    "CL_OUT_OF_RESOURCES",                        // -5
    "CL_OUT_OF_HOST_MEMORY",                      // -6
    "CL_PROFILING_INFO_NOT_AVAILABLE",            // -7
    "CL_MEM_COPY_OVERLAP",                        // -8
    "CL_IMAGE_FORMAT_MISMATCH",                   // -9
    "CL_IMAGE_FORMAT_NOT_SUPPORTED",              // -10
    "CL_BUILD_PROGRAM_FAILURE",                   // -11
    "CL_MAP_FAILURE",                             // -12
    "CL_MISALIGNED_SUB_BUFFER_OFFSET",            // -13
    "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST",  // -14
    "CL_COMPILE_PROGRAM_FAILURE",                 // -15
    "CL_LINKER_NOT_AVAILABLE",                    // -16
    "CL_LINK_PROGRAM_FAILURE",                    // -17
    "CL_DEVICE_PARTITION_FAILED",                 // -18
    "CL_KERNEL_ARG_INFO_NOT_AVAILABLE",           // -19
};

constexpr int32_t kFirstInvalidCode = -30;
constexpr const char* kInvalidNames[] = {
    "CL_INVALID_VALUE",                    // -30
    "CL_INVALID_DEVICE_TYPE",              // -31
    "CL_INVALID_PLATFORM",                 // -32
    "CL_INVALID_DEVICE",                   // -33
    "CL_INVALID_CONTEXT",                  // -34
    "CL_INVALID_QUEUE_PROPERTIES",         // -35
    "CL_INVALID_COMMAND_QUEUE",            // -36
    "CL_INVALID_HOST_PTR",                 // -37
    "CL_INVALID_MEM_OBJECT",               // -38
    "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR",  // -39
    "CL_INVALID_IMAGE_SIZE",               // -40
    "CL_INVALID_SAMPLER",                  // -41
    "CL_INVALID_BINARY",                   // -42
    "CL_INVALID_BUILD_OPTIONS",            // -43
    "CL_INVALID_PROGRAM",                  // -44
    "CL_INVALID_PROGRAM_EXECUTABLE",       // -45
    "CL_INVALID_KERNEL_NAME",              // -46
    "CL_INVALID_KERNEL_DEFINITION",        // -47
    "CL_INVALID_KERNEL",                   // -48
    "CL_INVALID_ARG_INDEX",                // -49
    "CL_INVALID_ARG_VALUE",                // -50
    "CL_INVALID_ARG_SIZE",                 // -51
    "CL_INVALID_KERNEL_ARGS",              // -52
    "CL_INVALID_WORK_DIMENSION",           // -53
    "CL_INVALID_WORK_GROUP_SIZE",          // -54
    "CL_INVALID_WORK_ITEM_SIZE",           // -55
    "CL_INVALID_GLOBAL_OFFSET",            // -56
    "CL_INVALID_EVENT_WAIT_LIST",          // -57
    "CL_INVALID_EVENT",                    // -58
    "CL_INVALID_OPERATION",                // -59
    "CL_INVALID_GL_OBJECT",                // -60
    "CL_INVALID_BUFFER_SIZE",              // -61
    "CL_INVALID_MIP_LEVEL",                // -62
    "CL_INVALID_GLOBAL_WORK_SIZE",         // -63
    "CL_INVALID_PROPERTY",                 // -64
    "CL_INVALID_IMAGE_DESCRIPTOR",         // -65
    "CL_INVALID_COMPILER_OPTIONS",         // -66
    "CL_INVALID_LINKER_OPTIONS",           // -67
    "CL_INVALID_DEVICE_PARTITION_COUNT",   // -68
};

}  // namespace

bool parseOpenCLVersion(const char* text, OpenCLVersion& result) {
    result = OpenCLVersion{};
    if (!text) return false;
    const std::string_view view(text);
    constexpr std::string_view kPrefix = "OpenCL ";
    if (view.substr(0, kPrefix.size()) != kPrefix) return false;
    if (view.find('.', kPrefix.size()) == std::string_view::npos) return false;
    size_t at = kPrefix.size();
    int32_t major = 0;
    int32_t minor = 0;
    if (!readNumber(view, at, major) || at >= view.size() || view[at] != '.') return false;
    ++at;
    if (!readNumber(view, at, minor)) return false;
    result.version = static_cast<int32_t>(std::min<int64_t>(int64_t{major} * 100 + minor, INT32_MAX));
    readBuildStamp(view, result);
    return true;
}

bool parseDriverVersion(const char* text, OpenCLDriverVersion& result) {
    result = OpenCLDriverVersion{};
    if (!text) return false;
    const std::string_view view(text);
    size_t at = 0;
    if (!readNumber(view, at, result.major) || at >= view.size() || view[at] != '.') {
        result = OpenCLDriverVersion{};
        return false;
    }
    ++at;
    if (!readNumber(view, at, result.minor)) {
        result = OpenCLDriverVersion{};
        return false;
    }
    if (at < view.size() && view[at] == ' ') ++at;
    if (at < view.size() && view[at] == '(') {
        const size_t comma = view.find(',', at + 1);
        if (comma != std::string_view::npos) {
            result.lc = view.substr(comma + 1, 3) == "LC)";
        }
    }
    return true;
}

const char* openCLErrorString(int32_t code) {
    if (code <= 0 && code > -static_cast<int32_t>(std::size(kErrorNames))) {
        return kErrorNames[-code];
    }
    const int32_t invalid = kFirstInvalidCode - code;
    if (invalid >= 0 && invalid < static_cast<int32_t>(std::size(kInvalidNames))) {
        return kInvalidNames[invalid];
    }
    return "Unknown OpenCL error";
}

}  // namespace brelka
