// Helpers of the tests that run on the OpenCL implementation of the machine (PoCL's CPU
// device in CI): the real function table, with PoCL's kernel cache kept in the build tree.
#pragma once

#include "platform/opencl/opencl_functions.h"

namespace brelka::test {

// The loaded OpenCL table, or null when the machine has no OpenCL platform with a CPU
// device (the test then skips).
const platform::opencl::OpenCLFunctions* realOpenCL();

}  // namespace brelka::test
