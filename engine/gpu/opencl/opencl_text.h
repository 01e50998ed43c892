// Parsers of the version texts that OpenCL platforms and drivers report, and the names of
// the OpenCL error codes.
#pragma once

#include <cstdint>

namespace brelka {

struct OpenCLVersion {
    int32_t version = 0;  // major * 100 + minor
    int32_t date = 0;     // year * 10000 + month * 100 + day, 0 when absent
    int32_t time = 0;     // hours * 10000 + minutes * 100 + seconds, 0 when absent
};

// Reads "OpenCL <major>.<minor> ..." and, when the text ends in a parenthesised group of
// exactly six tokens ("(Oct 28 2019 20:19:41)"), the build date and time (an unknown month
// counts as 0). False for a null text, one not beginning with "OpenCL " or without a dot.
bool parseOpenCLVersion(const char* text, OpenCLVersion& result);

struct OpenCLDriverVersion {
    int32_t major = 0;
    int32_t minor = 0;
    bool lc = false;  // "(..., LC)": the driver's newer compiler
};

// Reads "<major>.<minor>", optionally followed by " (", some text, a comma and "LC)".
// False when the two numbers joined by a dot are missing.
bool parseDriverVersion(const char* text, OpenCLDriverVersion& result);

// "CL_SUCCESS", "CL_DEVICE_NOT_FOUND"...; "Unknown OpenCL error" for codes without a name
// in OpenCL 1.2 (-20 to -29 among them).
const char* openCLErrorString(int32_t code);

}  // namespace brelka
