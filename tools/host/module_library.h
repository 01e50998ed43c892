// The effect module: a shared library loaded with dlopen and its entry function.
#pragma once

#include "platform/hostapi/effect_api.h"

#include <string>

namespace brelka::standin {

class ModuleLibrary {
public:
    // Loads the module (all symbols resolved at once, kept local to it) and resolves its
    // entry function. Throws HostError naming the path and the loader's reason.
    explicit ModuleLibrary(const std::string& path);
    ~ModuleLibrary();

    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    platform::hostapi::EntryPointFunction entry() const { return entry_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    platform::hostapi::EntryPointFunction entry_ = nullptr;
};

}  // namespace brelka::standin
