/*
 * Loads the OpenCL entry points from the system's ICD loader at run time and shares them as one
 * table, or null if the library or a symbol is missing.
 */
#include "platform/metal/metal_opencl_p.h"

#include <dlfcn.h>

namespace platform::metal::detail {
namespace {

const ClFunctions* load() {
    void* library = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static ClFunctions table;
    bool complete = true;
#define BRELKA_METAL_CL_RESOLVE(name)                                           \
    table.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));    \
    complete = complete && table.name != nullptr;
    BRELKA_METAL_CL_ENTRY_POINTS(BRELKA_METAL_CL_RESOLVE)
#undef BRELKA_METAL_CL_RESOLVE
    return complete ? &table : nullptr;
}

}  // namespace

const ClFunctions* clFunctions() {
    // Initialized once, even with concurrent first callers; a null result is kept too.
    static const ClFunctions* table = load();
    return table;
}

}  // namespace platform::metal::detail
