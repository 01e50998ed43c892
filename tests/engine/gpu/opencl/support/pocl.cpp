#include "engine/gpu/opencl/support/pocl.h"

#include <cstdlib>

// PoCL's compiler (LLVM) keeps allocations to the end of the process; under the asan preset
// the leak check ignores PoCL's own libraries, and only those.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpocl.so\nleak:libLLVM\nleak:libclang\n";
}

namespace brelka::test {

const platform::opencl::OpenCLFunctions* realOpenCL() {
    static const platform::opencl::OpenCLFunctions* table = [] {
#ifdef BRELKA_POCL_CACHE_DIR
        // Kernels compiled once are reused by later runs.
        setenv("POCL_CACHE_DIR", BRELKA_POCL_CACHE_DIR, 0);
#endif
        const platform::opencl::OpenCLFunctions* loaded = platform::opencl::openCLFunctions();
        if (!loaded) return loaded;
        cl_uint platforms = 0;
        if (loaded->clGetPlatformIDs(0, nullptr, &platforms) != CL_SUCCESS || platforms == 0) {
            return static_cast<const platform::opencl::OpenCLFunctions*>(nullptr);
        }
        return loaded;
    }();
    return table;
}

}  // namespace brelka::test
