// The OpenCL entry points the Metal stand-in runs on: the module's one table, loaded at run
// time from the ICD loader (platform/opencl). A device keeps the table that was current when
// it was made.
#pragma once

#include "platform/opencl/opencl_functions.h"

namespace platform::metal::detail {

using ClFunctions = platform::opencl::OpenCLFunctions;

// The loaded table; null when the loader or one of its entry points is missing.
inline const ClFunctions* clFunctions() { return platform::opencl::openCLFunctions(); }

}  // namespace platform::metal::detail
