#include "platform/opencl/opencl_functions.h"

#include <dlfcn.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace platform::opencl {
namespace {

constexpr const char* kEntryNames[] = {
#define BRELKA_OPENCL_NAME(name) #name,
    BRELKA_OPENCL_ENTRY_POINTS(BRELKA_OPENCL_NAME)
#undef BRELKA_OPENCL_NAME
};
static_assert(std::size(kEntryNames) == kOpenCLEntryCount);

struct LoaderState {
    std::mutex lock;
    std::string path = kOpenCLLibrary;
    bool attempted = false;
    const OpenCLFunctions* loaded = nullptr;
    std::string error;
    // Loaded tables are never freed: pointers handed out stay valid for the process.
    std::deque<OpenCLFunctions> tables;
};

LoaderState& state() {
    static LoaderState* instance = new LoaderState;  // lives to the end of the process
    return *instance;
}

std::atomic<const OpenCLFunctions*> installed{nullptr};

}  // namespace

const char* openCLEntryName(OpenCLEntry entry) {
    const auto index = static_cast<size_t>(entry);
    return index < kOpenCLEntryCount ? kEntryNames[index] : "?";
}

bool OpenCLFunctions::complete() const {
    bool all = true;
#define BRELKA_OPENCL_PRESENT(name) all = all && name != nullptr;
    BRELKA_OPENCL_ENTRY_POINTS(BRELKA_OPENCL_PRESENT)
#undef BRELKA_OPENCL_PRESENT
    return all;
}

bool loadOpenCLFunctions(const char* path, OpenCLFunctions& table, std::string* error) {
    table = OpenCLFunctions{};
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        if (error) {
            const char* reason = dlerror();
            *error = std::string("Cannot open ") + path + (reason ? std::string(": ") + reason : "");
        }
        return false;
    }
    std::string missing;
#define BRELKA_OPENCL_RESOLVE(name)                                              \
    table.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));     \
    if (!table.name) missing += missing.empty() ? #name : ", " #name;
    BRELKA_OPENCL_ENTRY_POINTS(BRELKA_OPENCL_RESOLVE)
#undef BRELKA_OPENCL_RESOLVE
    if (!missing.empty()) {
        // Without every entry point the library is not used at all.
        table = OpenCLFunctions{};
        dlclose(library);
        if (error) *error = std::string(path) + " lacks " + missing;
        return false;
    }
    return true;
}

const OpenCLFunctions* openCLFunctions(std::string* error) {
    if (const OpenCLFunctions* table = installed.load(std::memory_order_acquire)) return table;
    LoaderState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.attempted) {
        s.attempted = true;
        OpenCLFunctions table;
        if (loadOpenCLFunctions(s.path.c_str(), table, &s.error)) {
            s.tables.push_back(table);
            s.loaded = &s.tables.back();
            s.error.clear();
        }
    }
    if (!s.loaded && error) *error = s.error;
    return s.loaded;
}

const OpenCLFunctions* installOpenCLFunctions(const OpenCLFunctions* table) {
    return installed.exchange(table, std::memory_order_acq_rel);
}

void setOpenCLLibraryPath(const std::string& path) {
    LoaderState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.path = path.empty() ? kOpenCLLibrary : path;
}

void resetLoadedOpenCLFunctions() {
    LoaderState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.attempted = false;
    s.loaded = nullptr;
    s.error.clear();
}

}  // namespace platform::opencl
