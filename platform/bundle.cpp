#include "platform/bundle.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace platform {
namespace {

std::optional<std::string> absolutePath(const char* path) {
    if (path == nullptr || *path == '\0') return std::nullopt;
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path, nullptr), &free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace

std::optional<std::string> bundleExecutablePath(const std::string& identifier) {
    if (identifier != kPluginBundleIdentifier) return std::nullopt;
    // The module whose code contains this function is the plug-in.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bundleExecutablePath), &info) == 0) return std::nullopt;
    return absolutePath(info.dli_fname);
}

std::optional<std::string> mainBundleExecutablePath() {
    char buffer[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) return std::nullopt;
    buffer[length] = '\0';
    return std::string(buffer);
}

}  // namespace platform
