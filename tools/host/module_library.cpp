/*
 * Opens a shared library and looks up its entry function in the constructor, so a finished object
 * holds both; the entry pointer can be relied on only until the destructor closes the library.
 */
#include "tools/host/module_library.h"

#include "tools/host/host_error.h"

#include <dlfcn.h>

#include <filesystem>

namespace brelka::standin {

ModuleLibrary::ModuleLibrary(const std::string& path) : path_(path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw HostError("effect module '" + path + "' does not exist");
    }
    // A path without a slash would make dlopen search the library path instead.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    // Clears any older loader error, so that the text read after a failed dlopen belongs to this
    // call.
    dlerror();
    handle_ = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        throw HostError("cannot load effect module '" + path + "': " +
                        (reason ? reason : "unknown reason"));
    }
    void* symbol = dlsym(handle_, platform::hostapi::kEntryPointName);
    if (!symbol) {
        // The destructor does not run for a constructor that throws, so the handle is closed here.
        dlclose(handle_);
        throw HostError("effect module '" + path + "' has no entry function " +
                        platform::hostapi::kEntryPointName);
    }
    entry_ = reinterpret_cast<platform::hostapi::EntryPointFunction>(symbol);
}

ModuleLibrary::~ModuleLibrary() {
    if (handle_) dlclose(handle_);
}

}  // namespace brelka::standin
