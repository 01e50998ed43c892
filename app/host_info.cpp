/*
 * Keeps the process-wide host object in a function-local static that is never null, so hostInfo()
 * can dereference it without a check.
 */
#include "app/host_info.h"

#include <utility>

namespace brelka {
namespace {

std::unique_ptr<ZkHostInfo>& installed() {
    static std::unique_ptr<ZkHostInfo> info = std::make_unique<ZkHostInfo>();
    return info;
}

}  // namespace

ZkHostInfo& hostInfo() { return *installed(); }

std::unique_ptr<ZkHostInfo> setHostInfo(std::unique_ptr<ZkHostInfo> info) {
    return std::exchange(installed(), info ? std::move(info) : std::make_unique<ZkHostInfo>());
}

}  // namespace brelka
