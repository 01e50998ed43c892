// The OpenCL entry points the Metal stand-in runs on, taken at run time from the ICD loader
// so that nothing links an OpenCL library.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_2_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#endif
#include <CL/cl.h>

namespace platform::metal::detail {

#define BRELKA_METAL_CL_ENTRY_POINTS(X) \
    X(clGetPlatformIDs)                 \
    X(clGetDeviceIDs)                   \
    X(clGetDeviceInfo)                  \
    X(clCreateContext)                  \
    X(clReleaseContext)                 \
    X(clCreateCommandQueue)             \
    X(clReleaseCommandQueue)            \
    X(clFinish)                         \
    X(clCreateBuffer)                   \
    X(clReleaseMemObject)               \
    X(clEnqueueCopyBuffer)              \
    X(clEnqueueMapBuffer)               \
    X(clEnqueueUnmapMemObject)         \
    X(clCreateProgramWithSource)       \
    X(clBuildProgram)                  \
    X(clGetProgramBuildInfo)           \
    X(clReleaseProgram)                \
    X(clCreateKernel)                  \
    X(clReleaseKernel)                 \
    X(clSetKernelArg)                  \
    X(clGetKernelInfo)                 \
    X(clGetKernelArgInfo)              \
    X(clGetKernelWorkGroupInfo)        \
    X(clEnqueueNDRangeKernel)

struct ClFunctions {
#define BRELKA_METAL_CL_MEMBER(name) decltype(&::name) name = nullptr;
    BRELKA_METAL_CL_ENTRY_POINTS(BRELKA_METAL_CL_MEMBER)
#undef BRELKA_METAL_CL_MEMBER
};

// The loaded table; null when the loader or one of the entry points is missing.
const ClFunctions* clFunctions();

}  // namespace platform::metal::detail
