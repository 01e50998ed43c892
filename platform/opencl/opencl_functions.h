// The OpenCL entry points the system uses, reached through one function table. The module
// links no OpenCL library: at GPU start-up the ICD loader is opened at run time and every
// entry point is taken from it, so that the module also loads where OpenCL is missing.
//
// The table is also the test seam: tests install a scripted table of their own, or wrap the
// loaded one (OpenCLFaultInjector) to count calls and to make a chosen call fail.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_1_APIS
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#endif
#include <CL/cl.h>

#include <cstddef>
#include <string>

namespace platform::opencl {

// Every entry point of the table, in one list.
#define BRELKA_OPENCL_ENTRY_POINTS(X) \
    X(clGetPlatformIDs)               \
    X(clGetPlatformInfo)              \
    X(clGetDeviceIDs)                 \
    X(clGetDeviceInfo)                \
    X(clCreateContext)                \
    X(clReleaseContext)               \
    X(clGetContextInfo)               \
    X(clRetainContext)                \
    X(clCreateCommandQueue)           \
    X(clReleaseCommandQueue)          \
    X(clGetCommandQueueInfo)          \
    X(clFlush)                        \
    X(clFinish)                       \
    X(clCreateBuffer)                 \
    X(clReleaseMemObject)             \
    X(clEnqueueWriteBuffer)           \
    X(clEnqueueReadBuffer)            \
    X(clEnqueueWriteBufferRect)       \
    X(clEnqueueReadBufferRect)        \
    X(clEnqueueCopyBuffer)            \
    X(clEnqueueCopyBufferRect)        \
    X(clEnqueueMapBuffer)             \
    X(clEnqueueUnmapMemObject)        \
    X(clEnqueueMarker)                \
    X(clEnqueueMarkerWithWaitList)    \
    X(clEnqueueWaitForEvents)         \
    X(clSetEventCallback)             \
    X(clWaitForEvents)                \
    X(clReleaseEvent)                 \
    X(clGetEventInfo)                 \
    X(clGetEventProfilingInfo)        \
    X(clCreateProgramWithSource)      \
    X(clBuildProgram)                 \
    X(clGetProgramBuildInfo)          \
    X(clRetainProgram)                \
    X(clReleaseProgram)               \
    X(clCreateKernel)                 \
    X(clReleaseKernel)                \
    X(clSetKernelArg)                 \
    X(clGetKernelInfo)                \
    X(clGetKernelArgInfo)             \
    X(clGetKernelWorkGroupInfo)       \
    X(clEnqueueNDRangeKernel)

enum class OpenCLEntry : int {
#define BRELKA_OPENCL_ENUM(name) name,
    BRELKA_OPENCL_ENTRY_POINTS(BRELKA_OPENCL_ENUM)
#undef BRELKA_OPENCL_ENUM
        Count
};
inline constexpr size_t kOpenCLEntryCount = static_cast<size_t>(OpenCLEntry::Count);

// The name of an entry point ("clGetPlatformIDs"...).
const char* openCLEntryName(OpenCLEntry entry);

struct OpenCLFunctions {
#define BRELKA_OPENCL_MEMBER(name) decltype(&::name) name = nullptr;
    BRELKA_OPENCL_ENTRY_POINTS(BRELKA_OPENCL_MEMBER)
#undef BRELKA_OPENCL_MEMBER

    // True when every entry point is present.
    bool complete() const;
};

// The ICD loader opened by default.
inline constexpr const char* kOpenCLLibrary = "libOpenCL.so.1";

// The process-wide table: loads the library on the first call (later calls answer the same
// result) and answers null when the library or one of its entry points is missing; `error`
// then receives what was missing. An installed table (installOpenCLFunctions) is answered
// instead, without loading anything.
const OpenCLFunctions* openCLFunctions(std::string* error = nullptr);

// Loads a table from the library at `path` without touching the process-wide state; false
// (with the reason in `error`) when the library or an entry point is missing. The library
// stays open for the rest of the process.
bool loadOpenCLFunctions(const char* path, OpenCLFunctions& table, std::string* error);

// Installs a table in place of the loaded one (null goes back to the loaded library);
// answers the table installed before, null when none was. The table must outlive its use.
const OpenCLFunctions* installOpenCLFunctions(const OpenCLFunctions* table);

// For tests: the library that openCLFunctions opens on its first call (default
// kOpenCLLibrary), and forgetting the loaded result so that the next call loads again.
void setOpenCLLibraryPath(const std::string& path);
void resetLoadedOpenCLFunctions();

}  // namespace platform::opencl
